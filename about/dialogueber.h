#pragma once

#include <QColor>
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>

class Kestrup;
class QAction;
class QMenu;
class StyleHandler;

namespace Ui {
class DialogUeber;
}

// The program's About dialog. Besides name, version, description, licence and build
// information it is the owner and the view of the self-update client: it shows every status
// change with one button that fits the status, and keeps an update log. It also creates the
// theme handler, so both services live exactly as long as the dialog the main window keeps.
class DialogUeber : public QDialog
{
    Q_OBJECT

public:
    DialogUeber(const QString &maintenanceToolPath, const QString &organizationName,
                const QString &applicationName, const QString &version, const QColor &accentColor,
                QWidget *parent, bool keepRunningWithoutWindows, bool hideUpdaterWhenNotInstalled,
                bool enableQDarkStyle, const QStringList &allowedStyles);
    ~DialogUeber() override;

    Kestrup *updater() const { return m_updater; }
    StyleHandler *styleHandler() const { return m_styleHandler; }

    void setDescription(const QString &websiteUrl, const QString &description, const QString &linkText);
    void setDescriptionFromFile(const QString &websiteUrl, const QString &file, const QString &linkText);
    void setLicence(QString text, bool asHtml);
    void setLicenceFromFile(const QString &file, bool asHtml);
    void setIcon(const QString &path);
    void setIconPixmap(const QPixmap &pixmap);
    void showContributors();
    void setIssueWebsite(const QString &url);
    void setUpdateInfoFile(const QString &path);

private slots:
    void updaterStatusChanged();
    void on_pushButtonUpdaterButton_clicked();
    void on_pushButtonClose_clicked();
    void on_pushButtonMenueAutoUpdate_clicked();
    void onActionAutoUSearchClicked();
    void onActionStartMaintanaceToolCliecked();

private:
    QString linkHtml(const QString &url, const QString &text) const;

    Ui::DialogUeber *ui;
    QMenu *autoUpdateMenu = nullptr;
    QAction *autoSearchAction = nullptr;
    QAction *startMaintenanceToolAction = nullptr;
    Kestrup *m_updater = nullptr;
    StyleHandler *m_styleHandler = nullptr;
    QString version;
    QColor accentColor;
    QString updateInfoFile;
    bool hideUpdaterWhenNotInstalled = false;
};
