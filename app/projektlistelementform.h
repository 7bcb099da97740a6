#pragma once

#include <QWidget>

class ProjektData;
class QAction;
class QPixmap;
class QResizeEvent;

namespace Ui {
class ProjektListElementForm;
}

// The row of one project in the main window's list: icon, name and current version, and the
// buttons that start the built program, open the project folder, git and Qt Creator, make a
// release and open the project's settings. The record belongs to the project list; the row
// only points to it.
class ProjektListElementForm : public QWidget
{
    Q_OBJECT

public:
    ProjektListElementForm(ProjektData *record, const QPixmap &pixmap, QWidget *parent = nullptr);
    ~ProjektListElementForm() override;

    // Shows the project as its files are now: the version, whether the folder is there, whether
    // a built program is there to start. Called whenever a run ends or the files change (a run
    // in a terminal, another window, a build, the folder moved away or back).
    void refresh();

signals:
    void settingsClicked(unsigned long long projectId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_toolButton_clicked();
    void on_toolButton_2_clicked();
    void on_toolButton_3_clicked();
    void on_toolButton_4_clicked();
    void on_toolButton_5_clicked();
    void on_toolButtonsettings_clicked();
    void on_toolButton_triggered(QAction *action);

private:
    // The version from the version file, or the project shown as missing when its folder is gone.
    void showVersion();
    void deployQtLibraries();
    void startProgram();
    void updateStartButton();
    void setButtonToolTips();
    QString gitButtonToolTip() const;
    // Starts program detached; when it does not start, a message box names it and where it was
    // looked for (places: what to name when the program is not where the start looked).
    void startOrReport(const QString &name, const QString &program, const QStringList &arguments,
                       const QString &workingDirectory, const QString &hint = QString(),
                       const QStringList &places = QStringList());

    Ui::ProjektListElementForm *ui;
    ProjektData *record;
};
