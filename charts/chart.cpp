#include "charts/chart.h"

#include "charts/projecttoggle.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "widgets/switch.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDebug>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QSpacerItem>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent/QtConcurrentRun>

#include <QFontMetricsF>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Room between two axis labels, so that neighbours never touch.
constexpr double kLabelGap = 14;

// The smallest step of the form 1, 2 or 5 times a power of ten that is at least raw; never
// below 1, since the axes count whole things.
double integerStep(double raw)
{
    if (raw <= 1)
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw)
            return factor * power;
    }
    return 10 * power;
}

// The threads the measurements share. Most of a measurement's time is spent waiting for git,
// which works in a process of its own, so the pool may hold more threads than there are cores:
// then the operating system shares the cores among all measurements at once, instead of the
// last projects waiting for a thread until others are done. Bounded all the same, so that a
// long list of projects never starts more git processes at once than that.
QThreadPool *measuringPool()
{
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool(QCoreApplication::instance());
        threads->setMaxThreadCount(2 * std::max(1, QThread::idealThreadCount()));
        return threads;
    }();
    return pool;
}

// How many gaps between labels of this width fit along length; at least one.
int intervalsThatFit(double length, double labelExtent)
{
    return std::max(1, int(std::floor(length / (labelExtent + kLabelGap))));
}

} // namespace

// What one computation measures and what it found. Each project is measured by a task of its
// own; a task reads only the first part and writes only its own project's slot of the second.
// The task that finishes last puts the slots together, in list order, as one pass over the
// projects would, and reports back. The user-interface thread reads the result only then.
struct CHART::Computation
{
    QList<ProjektData *> projects; // included ones, in list order
    QStringList categories;        // the bar labels that go with them
    CountFunction countFunction;
    SeriesFunction seriesFunction;
    EmptyReasonFunction emptyReason;
    std::atomic_bool cancelled{false};
    std::atomic_bool started{false};
    std::atomic_int remaining{0};

    QList<quint64> counts;          // kind 0: one per project, in list order
    QList<QList<QPointF>> measured; // kind 1: one per project, in list order
    QStringList reasons;            // why a project gave nothing, in list order (empty: no reason)

    QList<double> values;         // kind 0: from the last project to the first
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
    m_noteLabel = new QLabel();
    m_noteLabel->setObjectName(QStringLiteral("labelEmptyReason"));
    m_noteLabel->setWordWrap(true);
    m_noteLabel->setTextFormat(Qt::PlainText);
    m_noteLabel->hide();
    statsLayout->addWidget(m_noteLabel);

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
    // The labels must stay whole: the ticks follow the plot's width whenever it changes.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { fitTicks(); });
    // The view comes with a chart of its own, which it gives up, not deletes, for this one.
    QChart *placeholder = m_chartView->chart();
    m_chartView->setChart(m_chart);
    delete placeholder;
}

CHART::CHART(const QString &title, const QString &valueName, QVBoxLayout *statsLayout,
             ProjektDataList *projects, QStringList *categories, QList<ProjectToggle *> *toggles, int kind,
             CountFunction countFunction, QObject *parent)
    : CHART(title, valueName, statsLayout, projects, categories, toggles, kind, parent)
{
    m_countFunction = std::move(countFunction);
}

CHART::CHART(const QString &title, const QString &valueName, QVBoxLayout *statsLayout,
             ProjektDataList *projects, QStringList *categories, QList<ProjectToggle *> *toggles, int kind,
             SeriesFunction seriesFunction, QObject *parent)
    : CHART(title, valueName, statsLayout, projects, categories, toggles, kind, parent)
{
    m_seriesFunction = std::move(seriesFunction);
}

CHART::~CHART()
{
    cancelAndWait();
    discardSeries();
    // The view owns the chart with its series and axes; the layout keeps the spacers.
    delete m_titleLabel;
    delete m_chartView;
    delete m_noteLabel;
}

void CHART::cancelAndWait()
{
    if (m_computation)
        m_computation->cancelled = true;
    for (QFuture<void> &future : m_futures)
        future.waitForFinished();
}

bool CHART::isRunning() const
{
    return m_computation != nullptr || std::any_of(m_futures.cbegin(), m_futures.cend(),
                                                   [](const QFuture<void> &f) { return f.isRunning(); });
}

bool CHART::isExcluded(const ProjektData *project) const
{
    for (const ProjectToggle *toggle : std::as_const(*m_toggles)) {
        if (toggle->project == project)
            return !toggle->toggle->isChecked();
    }
    return false;
}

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
    discardSeries();
    if (m_chart)
        m_chart->removeAllSeries();

    m_maxY = 0;
    m_maxX = 0;
    m_maxTicks = 0;
    m_minX = double(QDateTime::currentMSecsSinceEpoch());

    auto computation = std::make_shared<Computation>();
    for (ProjektData *project : std::as_const(m_projects->records)) {
        if (!isExcluded(project))
            computation->projects.append(project);
    }
    computation->categories = *m_categories;
    computation->countFunction = m_countFunction;
    computation->seriesFunction = m_seriesFunction;
    computation->emptyReason = m_emptyReason;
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

    const qsizetype count = computation->projects.size();
    computation->reasons.resize(count);
    if (m_kind == BarChart)
        computation->counts.resize(count);
    else
        computation->measured.resize(count);
    // Without a project there is still one task: it reports the empty result.
    const int tasks = int(std::max<qsizetype>(count, 1));
    computation->remaining = tasks;
    m_computation = computation;
    m_futures.clear();
    // Projects are measured side by side; the four charts' tasks share the pool's threads.
    for (int index = 0; index < tasks; ++index) {
        m_futures.append(QtConcurrent::run(
            measuringPool(), [this, computation, index] { calcStatistics(*computation, index); }));
    }
}

void CHART::calcStatistics(Computation &computation, int index)
{
    if (!computation.started.exchange(true))
        qDebug("       calcStatistics()");
    if (!computation.cancelled && index < computation.projects.size()) {
        const ProjektData *project = computation.projects.at(index);
        bool empty = false;
        if (m_kind == BarChart) {
            computation.counts[index] = computation.countFunction(project);
            empty = computation.counts.at(index) == 0;
        } else {
            computation.measured[index] = computation.seriesFunction(project);
            empty = computation.measured.at(index).isEmpty();
        }
        if (empty && computation.emptyReason)
            computation.reasons[index] = computation.emptyReason(project);
    }
    if (computation.remaining.fetch_sub(1) != 1)
        return;
    // The last task to finish sees what every other one wrote (the counter orders it).
    if (computation.cancelled)
        return;
    finishComputation(computation);
    // Queued to the dialog: everything that touches the chart runs on the user-interface thread.
    emit loadStatsFinishedSig(this);
}

void CHART::finishComputation(Computation &computation)
{
    if (m_kind == BarChart) {
        // From the last project to the first, as the categories: the horizontal chart draws
        // the first project of the list at the top.
        for (qsizetype i = computation.counts.size() - 1; i >= 0; --i)
            computation.values.append(double(computation.counts.at(i)));
        return;
    }
    for (const QList<QPointF> &points : std::as_const(computation.measured)) {
        if (points.isEmpty()) {
            qDebug(" --> SKIPP is empty!");
            computation.series.append({QPointF(double(QDateTime::currentMSecsSinceEpoch()), 0)});
            continue;
        }
        for (const QPointF &point : points) {
            computation.maxY = std::max(computation.maxY, point.y());
            computation.maxX = std::max(computation.maxX, point.x());
            computation.minX = std::min(computation.minX, point.x());
        }
        computation.maxTicks = std::max(computation.maxTicks, int((points.size() + 1) / 2));
        computation.series.append(points);
    }
}

void CHART::showResults()
{
    if (!m_computation)
        return;
    const std::shared_ptr<Computation> computation = std::move(m_computation);
    m_computation.reset();
    if (m_titleLabel)
        m_titleLabel->setText(m_title);
    if (m_noteLabel) {
        QStringList lines;
        for (qsizetype i = 0; i < computation->reasons.size() && i < computation->projects.size(); ++i) {
            if (computation->reasons.at(i).isEmpty())
                continue;
            const ProjektData *project = computation->projects.at(i);
            const QString name =
                project->projectName.isEmpty() ? project->targetName() : project->projectName;
            lines << QStringLiteral("Ohne Werte: ") + name + QStringLiteral(": ") +
                         computation->reasons.at(i);
        }
        m_noteLabel->setText(lines.join(QLatin1Char('\n')));
        m_noteLabel->setVisible(!lines.isEmpty());
    }

    if (m_kind == BarChart) {
        auto *categoryAxis = static_cast<QBarCategoryAxis *>(m_leftAxis);
        auto *valueAxis = static_cast<QValueAxis *>(m_bottomAxis);
        m_barSet->append(computation->values);
        m_barSeries->append(m_barSet);
        categoryAxis->clear();
        if (computation->categories.isEmpty()) {
            categoryAxis->hide();
            return;
        }
        m_chart->addSeries(m_barSeries);
        categoryAxis->append(computation->categories);
        m_barSeries->attachAxis(categoryAxis);
        m_barSeries->attachAxis(valueAxis);
        m_maxValue = computation->values.isEmpty()
                         ? 0
                         : *std::max_element(computation->values.cbegin(), computation->values.cend());
        fitCountAxis(valueAxis, m_maxValue, true);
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
    if (!m_bottomAxis) {
        auto *dates = new QDateTimeAxis();
        dates->setFormat(QStringLiteral("dd. MMM yy"));
        dates->setTitleText(QStringLiteral("Date"));
        m_chart->addAxis(dates, Qt::AlignBottom);
        m_bottomAxis = dates;
    }
    for (QLineSeries *series : std::as_const(m_seriesInOrder)) {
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
    Q_UNUSED(width)
    if (!m_bottomAxis)
        return;
    if (m_kind == LineChart) {
        auto *dates = static_cast<QDateTimeAxis *>(m_bottomAxis);
        dates->setRange(QDateTime::fromMSecsSinceEpoch(qint64(m_minX)),
                        QDateTime::fromMSecsSinceEpoch(qint64(m_maxX)));
        setCountRange(static_cast<QValueAxis *>(m_leftAxis), int(m_maxY) + 1);
    }
    // The plot area has the new width only once the chart is laid out; the chart reports that.
    fitTicks();
}

void CHART::fitTicks()
{
    if (!m_bottomAxis || !m_chart)
        return;
    const QRectF plot = m_chart->plotArea();
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    if (m_kind == BarChart) {
        fitCountAxis(static_cast<QValueAxis *>(m_bottomAxis), m_maxValue, true);
        return;
    }

    // Dates: as many ticks as labels fit side by side, never more than there are months.
    auto *dates = static_cast<QDateTimeAxis *>(m_bottomAxis);
    const QFontMetricsF metrics(dates->labelsFont());
    const QLocale locale = m_chart->locale();
    const QDate first = dates->min().date();
    const QDate last = dates->max().date();
    double widest = 0;
    for (const QDate &year : {first, last}) {
        for (int month = 1; month <= 12; ++month) {
            const QDateTime sample(QDate(year.year(), month, 28), QTime(12, 0));
            widest = std::max(widest, metrics.horizontalAdvance(locale.toString(sample, dates->format())));
        }
    }
    const int ticks = std::max(2, std::min(intervalsThatFit(plot.width(), widest) + 1, m_maxTicks));
    if (dates->tickCount() != ticks)
        dates->setTickCount(ticks);

    fitCountAxis(static_cast<QValueAxis *>(m_leftAxis), int(m_maxY) + 1, false);
}

void CHART::fitCountAxis(QValueAxis *axis, double maximum, bool horizontal)
{
    if (!axis || !m_chart)
        return;
    const QRectF plot = m_chart->plotArea();
    const QFontMetricsF metrics(axis->labelsFont());
    const QString format = QStringLiteral("%d");
    double top = std::max(1.0, maximum);
    double step = 1;
    // Twice: rounding the top up to a whole step may make its label wider.
    for (int pass = 0; pass < 2; ++pass) {
        const double extent =
            horizontal ? metrics.horizontalAdvance(QString::number(qint64(top))) : 2 * metrics.height();
        const double length = horizontal ? plot.width() : plot.height();
        const int intervals = length > 0 ? intervalsThatFit(length, extent) : 4;
        step = integerStep(std::max(1.0, maximum) / intervals);
        // A bar axis ends on a whole step; the line chart keeps its range up to the top count.
        if (horizontal)
            top = std::max(step, std::ceil(std::max(1.0, maximum) / step) * step);
    }
    if (horizontal && (axis->min() != 0 || axis->max() != top))
        setCountRange(axis, top);
    if (axis->labelFormat() != format)
        axis->setLabelFormat(format);
    if (axis->tickType() == QValueAxis::TicksDynamic && axis->tickInterval() == step &&
        axis->tickAnchor() == 0)
        return;
    // Fixed ticks while the interval changes: a small interval over the old, wide range would
    // lay out a tick for every step of it first.
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    // What the ticks come to, for anyone who reads the count.
    axis->setTickCount(std::max(2, int(std::floor(axis->max() / step)) + 1));
    // Small steps between whole counts would only repeat the same label.
    axis->setMinorTickCount(0);
    axis->setTickType(QValueAxis::TicksDynamic);
}

void CHART::setCountRange(QValueAxis *axis, double top)
{
    if (axis->min() == 0 && axis->max() == top)
        return;
    // A wider range with the old interval would lay out a tick for every old step.
    if (axis->tickType() == QValueAxis::TicksDynamic)
        axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(0, top);
}
