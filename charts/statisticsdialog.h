#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class CHART;
class ProjektData;
class ProjektDataList;
class QObject;
struct ProjectToggle;

namespace Ui {
class StatisticsDialog;
}

// "Statistiken": commits per month as one line per project, and bars per project for code
// lines, commits and "//" comments, beside a column of switches that leave projects out.
// Every showing, "Reload" and switch click measure everything anew in the background; while a
// measurement runs, nothing new starts and a switch click is undone.
//
// The project list belongs to the main window. Its records stay valid while the program runs
// (a removed or replaced record is retired, not destroyed), and each measurement takes the
// records it measures when it starts, so the list may change meanwhile. The destructor waits
// for running measurements.
class StatisticsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit StatisticsDialog(ProjektDataList *projects, QWidget *parent = nullptr);
    ~StatisticsDialog() override;

    bool isExcluded(const ProjektData *project) const;
    bool isCalculating() const;

    const QList<CHART *> &chartList() const { return charts; }
    const QList<ProjectToggle *> &toggleList() const { return toggles; }
    const QStringList &categoryList() const { return categories; }

public slots:
    void loadStatsFinished(CHART *chart);
    void projectToglebtntoggled(bool checked);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void on_pushButtonreload_clicked();
    void on_pushButtonclose_clicked();

private:
    // origin: the object whose signal asked for it (a switch when one was clicked), or null.
    void startCalculation(QObject *origin);
    void loadCategories();
    void updateToggles();

    Ui::StatisticsDialog *ui = nullptr;
    ProjektDataList *projects = nullptr;
    QList<CHART *> charts;
    QList<ProjectToggle *> toggles;
    QStringList categories;
};
