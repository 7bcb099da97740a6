/*
 * Draws one statistics chart, as horizontal bars with one value per project or as lines with one
 * series per project, and computes its numbers on a pool thread. startCalc() builds the empty
 * series in the user-interface thread, gathers the input in a shared Computation and starts
 * calcStatistics(), which fills in that object and emits a signal. showResults() then takes the
 * Computation and puts its values on the chart, after which updateAxes() can fit the axes to a
 * width. The worker touches no chart object; series and axes belong to the user-interface side.
 */
#include "statistics/chart.h"

#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "statistics/projecttoggle.h"
#include "widgets/switch.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDebug>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QSpacerItem>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

// What one computation measures and what it found. The worker thread reads only the first
// part and writes only the second; the user-interface thread reads the result once the
// computation reported back.
struct CHART::Computation
{
    QList<ProjektData *> projects; // included ones, in list order
    QStringList categories;        // the bar labels that go with them
    CountFunction countFunction;
    SeriesFunction seriesFunction;
    // Set by the user-interface thread and polled by the worker between two projects, hence
    // atomic; the other members need no lock because the two threads use them at different times.
    std::atomic_bool cancelled{false};

    QList<double> values;         // kind 0: from the last project to the first
    // Entry i belongs to m_seriesInOrder[i], so a project without data needs an entry too.
    QList<QList<QPointF>> series; // kind 1: one per project, in list order
    double maxY = 0;
    double minX = 0;
    double maxX = 0;
    int maxTicks = 0;
};

CHART::CHART(const QString &title, const QString &valueName, QVBoxLayout *statsLayout,
             ProjektDataList *projects, QStringList *categories, QList<ProjectToggle *> *toggles, int kind,
             QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_projects(projects)
    , m_toggles(toggles)
    , m_categories(categories)
    , m_title(title)
    , m_valueName(valueName)
    , m_statsLayout(statsLayout)
{
    // The signal carries a CHART pointer out of the worker thread, and Qt can queue an argument
    // only when its type is registered.
    qRegisterMetaType<CHART *>();

    m_titleLabel = new QLabel(QStringLiteral("Lade..."));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);

    m_chart = new QChart();
    m_chart->setAnimationOptions(QChart::SeriesAnimations);
    m_chart->legend()->setVisible(true);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chartView = new QChartView();
    m_chartView->setMinimumHeight(375);
    m_chartView->setRenderHint(QPainter::Antialiasing);

    statsLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    statsLayout->addWidget(m_titleLabel);
    statsLayout->addItem(new QSpacerItem(20, 15, QSizePolicy::Minimum, QSizePolicy::Fixed));
    statsLayout->addWidget(m_chartView);

    // Bar charts get both axes here. Line charts get their date axis in showResults(), and until
    // then the null m_bottomAxis makes updateAxes() return at once.
    if (kind == BarChart) {
        m_leftAxis = new QBarCategoryAxis();
        m_chart->addAxis(m_leftAxis, Qt::AlignLeft);
        m_bottomAxis = new QValueAxis();
        m_chart->addAxis(m_bottomAxis, Qt::AlignBottom);
    } else {
        auto *commits = new QValueAxis();
        commits->setTitleText(QStringLiteral("Anzahl an Commits"));
        m_leftAxis = commits;
        m_chart->addAxis(m_leftAxis, Qt::AlignLeft);
    }
    // The view comes with a chart of its own, which it gives up, not deletes, for this one.
    QChart *placeholder = m_chartView->chart();
    m_chartView->setChart(m_chart);
    delete placeholder;
}

// For kind BarChart: calcStatistics() calls the count function there without testing it, so kind
// and function must match.
CHART::CHART(const QString &title, const QString &valueName, QVBoxLayout *statsLayout,
             ProjektDataList *projects, QStringList *categories, QList<ProjectToggle *> *toggles, int kind,
             CountFunction countFunction, QObject *parent)
    : CHART(title, valueName, statsLayout, projects, categories, toggles, kind, parent)
{
    m_countFunction = std::move(countFunction);
}

// For the line kind, whose branch in calcStatistics() calls the series function untested.
CHART::CHART(const QString &title, const QString &valueName, QVBoxLayout *statsLayout,
             ProjektDataList *projects, QStringList *categories, QList<ProjectToggle *> *toggles, int kind,
             SeriesFunction seriesFunction, QObject *parent)
    : CHART(title, valueName, statsLayout, projects, categories, toggles, kind, parent)
{
    m_seriesFunction = std::move(seriesFunction);
}

CHART::~CHART()
{
    // The worker's task captures this, so it must have ended before members go. The series come
    // next, while those on the chart can still be asked for it; deleting the view first would
    // leave dangling pointers in the lists.
    cancelAndWait();
    discardSeries();
    // The view owns the chart with its series and axes; the layout keeps the spacers.
    delete m_titleLabel;
    delete m_chartView;
}

// Blocks until the worker returns. A count or series function that has begun is not interrupted,
// so the wait can last as long as one project takes.
void CHART::cancelAndWait()
{
    if (m_computation)
        m_computation->cancelled = true;
    m_future.waitForFinished();
}

bool CHART::isRunning() const
{
    // A finished future is not enough: the result may still wait for showResults(), which clears
    // m_computation.
    return m_future.isRunning() || m_computation != nullptr;
}

// A project without a toggle counts as included.
bool CHART::isExcluded(const ProjektData *project) const
{
    for (const ProjectToggle *toggle : std::as_const(*m_toggles)) {
        if (toggle->project == project)
            return !toggle->toggle->isChecked();
    }
    return false;
}

// Null for an excluded project, for a bar chart and before the first startCalc(). The next
// startCalc() deletes the series, so the pointer must not be kept beyond that.
QLineSeries *CHART::seriesOf(const ProjektData *project) const
{
    return m_seriesByProject.value(project, nullptr);
}

// Series that never reached the chart belong to nobody else.
void CHART::discardSeries()
{
    for (QLineSeries *series : std::as_const(m_seriesInOrder)) {
        if (!series->chart())
            delete series;
    }
    m_seriesInOrder.clear();
    m_seriesByProject.clear();
    if (m_barSeries && !m_barSeries->chart()) {
        // A series deletes the sets appended to it. Forgetting the set here prevents a second
        // delete below; a set that was never appended has no parent and is deleted there.
        if (m_barSet && m_barSeries->barSets().contains(m_barSet))
            m_barSet = nullptr;
        delete m_barSeries;
    }
    m_barSeries = nullptr;
    if (m_barSet && !m_barSet->parent())
        delete m_barSet;
    m_barSet = nullptr;
}

void CHART::startCalc()
{
    if (m_titleLabel)
        m_titleLabel->setText(QStringLiteral("Lade ") + m_title + QStringLiteral("..."));
    // Must come before removeAllSeries(), which deletes the series on the chart: discardSeries()
    // asks each series for its chart and would otherwise read freed objects.
    discardSeries();
    if (m_chart)
        m_chart->removeAllSeries();

    m_maxY = 0;
    m_maxX = 0;
    m_maxTicks = 0;
    // Starts at the present so that any earlier point lowers it in calcStatistics().
    m_minX = double(QDateTime::currentMSecsSinceEpoch());

    // Shared by the task and m_computation, so it lives until both have let go. It holds pointers
    // to the project records, not copies, so the records must outlive the calculation.
    auto computation = std::make_shared<Computation>();
    for (ProjektData *project : std::as_const(m_projects->records)) {
        if (!isExcluded(project))
            computation->projects.append(project);
    }
    computation->categories = *m_categories;
    computation->countFunction = m_countFunction;
    computation->seriesFunction = m_seriesFunction;
    computation->minX = m_minX;

    if (m_kind == BarChart) {
        m_barSeries = new QHorizontalBarSeries();
        m_barSet = new QBarSet(m_valueName);
    } else {
        for (const ProjektData *project : std::as_const(computation->projects)) {
            auto *series = new QLineSeries();
            series->setName(project->targetName());
            m_seriesByProject.insert(project, series);
            m_seriesInOrder.append(series);
        }
    }

    m_computation = computation;
    m_future = QtConcurrent::run(QThreadPool::globalInstance(),
                                 [this, computation] { calcStatistics(*computation); });
}

void CHART::calcStatistics(Computation &computation)
{
    qDebug("       calcStatistics()");
    if (m_kind == BarChart) {
        // From the last project to the first, as the categories: the horizontal chart draws
        // the first project of the list at the top.
        for (qsizetype i = computation.projects.size() - 1; i >= 0; --i) {
            if (computation.cancelled)
                return;
            // For projects A, B, C the values are stored as C, B, A.
            computation.values.append(double(computation.countFunction(computation.projects.at(i))));
        }
    } else {
        for (const ProjektData *project : std::as_const(computation.projects)) {
            if (computation.cancelled)
                return;
            const QList<QPointF> points = computation.seriesFunction(project);
            if (points.isEmpty()) {
                qDebug(" --> SKIPP is empty!");
                // One point at zero keeps the indexes aligned; without it, later projects' points
                // would land in the wrong series. It leaves the ranges and the tick count
                // untouched.
                computation.series.append({QPointF(double(QDateTime::currentMSecsSinceEpoch()), 0)});
                continue;
            }
            for (const QPointF &point : points) {
                computation.maxY = std::max(computation.maxY, point.y());
                computation.maxX = std::max(computation.maxX, point.x());
                computation.minX = std::min(computation.minX, point.x());
            }
            // The longest series decides. commitsPerMonth(), for example, gives one leading point
            // and two per month: three months make 7 points and (7 + 1) / 2 = 4 ticks.
            computation.maxTicks = std::max(computation.maxTicks, int((points.size() + 1) / 2));
            computation.series.append(points);
        }
    }
    // Queued to the dialog: everything that touches the chart runs on the user-interface thread.
    emit loadStatsFinishedSig(this);
}

void CHART::showResults()
{
    if (!m_computation)
        return;
    // Taking the pointer out makes a second call return at once and ends isRunning().
    const std::shared_ptr<Computation> computation = std::move(m_computation);
    m_computation.reset();
    if (m_titleLabel)
        m_titleLabel->setText(m_title);

    if (m_kind == BarChart) {
        // The casts rely on the constructor having created exactly these axis types for BarChart.
        auto *categoryAxis = static_cast<QBarCategoryAxis *>(m_leftAxis);
        auto *valueAxis = static_cast<QValueAxis *>(m_bottomAxis);
        m_barSet->append(computation->values);
        m_barSeries->append(m_barSet);
        categoryAxis->clear();
        // With no categories the bar series stays off the chart, so the next discardSeries() frees
        // it together with its set.
        if (computation->categories.isEmpty()) {
            categoryAxis->hide();
            return;
        }
        m_chart->addSeries(m_barSeries);
        categoryAxis->append(computation->categories);
        m_barSeries->attachAxis(categoryAxis);
        m_barSeries->attachAxis(valueAxis);
        // Rounds the range the axis already has, hence after the series is attached.
        valueAxis->applyNiceNumbers();
        categoryAxis->show();
        return;
    }

    m_maxY = computation->maxY;
    m_minX = computation->minX;
    m_maxX = computation->maxX;
    m_maxTicks = computation->maxTicks;
    for (qsizetype i = 0; i < m_seriesInOrder.size() && i < computation->series.size(); ++i) {
        m_seriesInOrder.at(i)->replace(computation->series.at(i));
        m_chart->addSeries(m_seriesInOrder.at(i));
    }
    // Created with the first result and reused later, since removing the series leaves the axes on
    // the chart.
    if (!m_bottomAxis) {
        auto *dates = new QDateTimeAxis();
        dates->setFormat(QStringLiteral("dd. MMM yy"));
        dates->setTitleText(QStringLiteral("Date"));
        m_chart->addAxis(dates, Qt::AlignBottom);
        m_bottomAxis = dates;
    }
    for (QLineSeries *series : std::as_const(m_seriesInOrder)) {
        // An axis can be attached only to a series that is on the chart.
        if (!series->chart())
            continue;
        series->attachAxis(m_bottomAxis);
        series->attachAxis(m_leftAxis);
        QPen pen = series->pen();
        pen.setWidth(5);
        series->setPen(pen);
    }
}

void CHART::updateAxes(int width)
{
    if (!m_bottomAxis)
        return;
    if (m_kind == BarChart) {
        // One tick per 80 pixels: a width of 850 gives 10.
        static_cast<QValueAxis *>(m_bottomAxis)->setTickCount(width / 80);
        return;
    }
    auto *dates = static_cast<QDateTimeAxis *>(m_bottomAxis);
    // At most one date per 100 pixels and no more than the data supports: width 850 with
    // m_maxTicks 4 gives min(8, 4) = 4.
    dates->setTickCount(std::min(width / 100, m_maxTicks));
    dates->setRange(QDateTime::fromMSecsSinceEpoch(qint64(m_minX)),
                    QDateTime::fromMSecsSinceEpoch(qint64(m_maxX)));
    // The extra 1 keeps the highest point below the upper edge and the range non-empty: a maximum
    // of 12 gives 0 to 13, a maximum of 0 gives 0 to 1.
    static_cast<QValueAxis *>(m_leftAxis)->setRange(0, int(m_maxY) + 1);
}
