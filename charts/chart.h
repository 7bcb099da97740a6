#pragma once

#include "statistics/measuring.h"

#include <QChartView>
#include <QFuture>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class ProjektData;
class ProjektDataList;
class QAbstractAxis;
class QBarSet;
class QChart;
class QHorizontalBarSeries;
class QLineSeries;
class QVBoxLayout;
class QValueAxis;
struct ProjectToggle;

// One chart of the statistics dialog with its title above it: a horizontal bar chart of one
// count per project (kind 0) or a line chart of one series per project (kind 1). It measures in
// the background and draws when the measurement reports back.
//
// A computation is handed, when it starts, the projects it measures; each project is measured
// by a task of its own on the measurements' thread pool, so that projects are measured side by
// side. It never reads the dialog's switches or project list, and writes only into its own
// result, which showResults() puts into the chart on the user-interface thread. The chart counts as running
// from startCalc() until showResults() took the result, so a new computation can never overwrite a result
// that is still on its way to the user-interface thread.
class CHART : public QObject
{
    Q_OBJECT

public:
    enum Kind { BarChart = 0, LineChart = 1 };

    CHART(const QString &title, const QString &valueName, QVBoxLayout *statsLayout, ProjektDataList *projects,
          QStringList *categories, QList<ProjectToggle *> *toggles, int kind, CountFunction countFunction,
          QObject *parent = nullptr);
    CHART(const QString &title, const QString &valueName, QVBoxLayout *statsLayout, ProjektDataList *projects,
          QStringList *categories, QList<ProjectToggle *> *toggles, int kind, SeriesFunction seriesFunction,
          QObject *parent = nullptr);
    // Waits for a running computation (see cancelAndWait()).
    ~CHART() override;

    // Asked, in the same background task, for each project whose measure gave nothing; the chart
    // names those projects and the reasons below itself.
    void setEmptyReason(EmptyReasonFunction reason) { m_emptyReason = std::move(reason); }
    // The text below the chart: "Ohne Werte: <project>: <reason>", one line each; empty when no
    // project went without a reason.
    QString emptyNote() const { return m_noteLabel ? m_noteLabel->text() : QString(); }
    QLabel *noteLabel() const { return m_noteLabel; }

    // Starts measuring the projects that are not excluded now (user-interface thread).
    void startCalc();
    // Puts the finished computation's result into the chart (user-interface thread).
    void showResults();
    // Ranges for the data, and ticks for a chart shown this many pixels wide: as many as their
    // labels fit without being cut, on whole counts for the count axes. The ticks follow the
    // plot's own width once the chart is laid out.
    void updateAxes(int width);
    bool isExcluded(const ProjektData *project) const;
    bool isRunning() const;
    // Lets a running computation skip the projects it has not measured yet and waits for it.
    void cancelAndWait();

    int kind() const { return m_kind; }
    QString title() const { return m_title; }
    QString valueName() const { return m_valueName; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QChart *chart() const { return m_chart; }
    QChartView *chartView() const { return m_chartView; }
    QAbstractAxis *leftAxis() const { return m_leftAxis; }
    QAbstractAxis *bottomAxis() const { return m_bottomAxis; }
    QBarSet *barSet() const { return m_barSet; }
    QLineSeries *seriesOf(const ProjektData *project) const;
    double maxY() const { return m_maxY; }
    double minX() const { return m_minX; }
    double maxX() const { return m_maxX; }
    int maxTicks() const { return m_maxTicks; }

signals:
    void loadStatsFinishedSig(CHART *chart);

private:
    struct Computation;

    CHART(const QString &title, const QString &valueName, QVBoxLayout *statsLayout, ProjektDataList *projects,
          QStringList *categories, QList<ProjectToggle *> *toggles, int kind, QObject *parent);
    // Measures the project at index (worker thread); the last task to end reports back.
    void calcStatistics(Computation &computation, int index);
    void finishComputation(Computation &computation); // worker thread, after every measurement
    void discardSeries();
    void fitTicks();
    void fitCountAxis(QValueAxis *axis, double maximum, bool horizontal);
    static void setCountRange(QValueAxis *axis, double top);

    int m_kind = BarChart;
    CountFunction m_countFunction;
    SeriesFunction m_seriesFunction;
    EmptyReasonFunction m_emptyReason;
    QPointer<QLabel> m_noteLabel;
    QList<QFuture<void>> m_futures;             // one per project of the computation started last
    std::shared_ptr<Computation> m_computation; // the one started last, until showResults()
    ProjektDataList *m_projects = nullptr;
    QList<ProjectToggle *> *m_toggles = nullptr;
    QStringList *m_categories = nullptr;
    QString m_title;
    QString m_valueName;
    QPointer<QLabel> m_titleLabel;
    QChart *m_chart = nullptr;
    QPointer<QChartView> m_chartView;
    QVBoxLayout *m_statsLayout = nullptr;
    QHorizontalBarSeries *m_barSeries = nullptr;
    QBarSet *m_barSet = nullptr;
    QHash<const ProjektData *, QLineSeries *> m_seriesByProject;
    QList<QLineSeries *> m_seriesInOrder;
    QAbstractAxis *m_leftAxis = nullptr;
    QAbstractAxis *m_bottomAxis = nullptr;
    double m_maxY = 0;
    double m_minX = 0;
    double m_maxX = 0;
    int m_maxTicks = 0;
    double m_maxValue = 0; // the largest bar
};
