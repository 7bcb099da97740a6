/*
 * Runs the statistics window around four charts that share one list of category names and one list
 * of switches, both owned by the dialog and handed to the charts by address. Showing the dialog,
 * the reload button and a switch click all lead to startCalculation(), which rebuilds the names,
 * matches the switches to the current records and then starts the charts. Each chart reports back
 * through a queued signal, and loadStatsFinished() then draws that chart alone. Until the last of
 * them has been drawn, the shared lists stay as they are.
 */
#include "charts/statisticsdialog.h"
#include "ui_statisticsdialog.h"

#include "charts/chart.h"
#include "charts/projecttoggle.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "statistics/measuring.h"
#include "widgets/switch.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSpacerItem>

#include <algorithm>

StatisticsDialog::StatisticsDialog(ProjektDataList *projects, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::StatisticsDialog)
    , projects(projects)
{
    ui->setupUi(this);
    qDebug("   StatisticsDialog()");
    ui->splitter->setSizes({180, 500});

    // The charts get the addresses of categories and toggles, not copies, so later changes to both
    // lists reach them without another call.
    QVBoxLayout *stats = ui->verticalLayout_stats;
    charts.append(new CHART(QStringLiteral("Anzahl an Git Commits pro Monat"),
                            QStringLiteral("Anzahl an Git Commits pro Monat"), stats, projects, &categories,
                            &toggles, CHART::LineChart, SeriesFunction(commitsPerMonth), this));
    charts.append(new CHART(QStringLiteral("Anzahl an Codezeilen"),
                            QStringLiteral("Anzahl an nicht leeren Code Zeilen"), stats, projects,
                            &categories, &toggles, CHART::BarChart, CountFunction(countNonEmptyLines), this));
    charts.append(new CHART(QStringLiteral("Anzahl an Git Commits"), QStringLiteral("Anzahl an Git Commits"),
                            stats, projects, &categories, &toggles, CHART::BarChart,
                            CountFunction(countCommits), this));
    charts.append(new CHART(QStringLiteral("Anzahl an Kommentaren"),
                            QStringLiteral("Anzahl an // Kommentaren"), stats, projects, &categories,
                            &toggles, CHART::BarChart, CountFunction(countSlashCommentLines), this));
    // A chart of git's history without values says why: git missing, no repository, git failed.
    charts.at(0)->setEmptyReason(EmptyReasonFunction(gitHistoryProblem));
    // The indexes follow the order of the append() calls above: 0 is commits per month, 2 the
    // commit count. Inserting or moving a chart means adapting them.
    charts.at(2)->setEmptyReason(EmptyReasonFunction(gitHistoryProblem));
    for (CHART *chart : std::as_const(charts)) {
        // Emitted on a worker thread; the chart is drawn on this one.
        connect(chart, &CHART::loadStatsFinishedSig, this, &StatisticsDialog::loadStatsFinished,
                Qt::QueuedConnection);
    }
}

StatisticsDialog::~StatisticsDialog()
{
    // Let every measurement end first: none may outlive the charts it reports to.
    for (CHART *chart : std::as_const(charts))
        chart->cancelAndWait();
    // The charts hold pointers into ui, categories and toggles, so they go first. Deleting a child
    // also takes it off the dialog's child list, so QDialog won't delete it again.
    qDeleteAll(charts);
    charts.clear();
    delete ui;
    ui = nullptr;
    // Frees only the structs; the row widgets are children of the dialog's widgets and go with
    // them.
    qDeleteAll(toggles);
    toggles.clear();
    qDebug("   ~StatisticsDialog()");
}

// A project without a switch counts as included. loadCategories() relies on this, as it runs
// before updateToggles() has made switches for new projects.
bool StatisticsDialog::isExcluded(const ProjektData *project) const
{
    for (const ProjectToggle *toggle : toggles) {
        if (toggle->project == project)
            return !toggle->toggle->isChecked();
    }
    return false;
}

// One chart still measuring, or finished but not yet drawn, is enough to hold back a new start for
// all of them.
bool StatisticsDialog::isCalculating() const
{
    return std::any_of(charts.cbegin(), charts.cend(), [](const CHART *chart) { return chart->isRunning(); });
}

void StatisticsDialog::startCalculation(QObject *origin)
{
    qDebug("       startCalculation()");
    // Checked before the categories and switches change: a running measurement is drawn with
    // them once it reports back.
    if (isCalculating()) {
        // The click has already flipped the switch, so it is flipped back to match the running
        // measurement. The reload button or a null origin matches no switch, and the request is
        // simply dropped.
        for (ProjectToggle *toggle : std::as_const(toggles)) {
            if (toggle->toggle == origin) {
                toggle->toggle->setChecked(!toggle->toggle->isChecked());
                break;
            }
        }
        return;
    }
    loadCategories();
    updateToggles();
    for (CHART *chart : std::as_const(charts))
        chart->startCalc();
}

// Goes from the last record to the first and keeps the names unique. Three included projects all
// named "App" give "App", then "App_", "App", and finally "App_", "App__", "App": the one nearest
// the top of the list keeps its plain name.
void StatisticsDialog::loadCategories()
{
    qDebug("           loadCategories()");
    categories.clear();
    const QList<ProjektData *> &records = projects->records;
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        const ProjektData *project = records.at(i);
        if (isExcluded(project))
            continue;
        const QString name = project->targetName();
        QString unique = name;
        while (categories.contains(unique))
            unique += QLatin1Char('_');
        // The entry added earlier (a project further down the list) takes the underscores.
        const qsizetype earlier = categories.indexOf(name);
        if (earlier >= 0)
            categories[earlier] = unique;
        categories.append(name);
    }
}

void StatisticsDialog::updateToggles()
{
    // Backwards, so that removeAt() doesn't shift entries still to be visited.
    for (qsizetype i = toggles.size() - 1; i >= 0; --i) {
        ProjectToggle *toggle = toggles.at(i);
        // Compared by pointer: a record replaced by a new object loses its row and gets a fresh
        // one, switched on, while untouched records keep their switch position.
        if (projects->records.contains(toggle->project))
            continue;
        ui->buttons->removeWidget(toggle->row);
        delete toggle->row;
        delete toggle;
        toggles.removeAt(i);
    }

    for (ProjektData *project : std::as_const(projects->records)) {
        const bool shown =
            std::any_of(toggles.cbegin(), toggles.cend(),
                        [project](const ProjectToggle *toggle) { return toggle->project == project; });
        if (shown)
            continue;
        auto *toggle = new ProjectToggle;
        toggle->project = project;
        toggle->row = new QWidget(ui->verticalWidget_2);
        toggle->layout = new QHBoxLayout(toggle->row);
        toggle->label = new QLabel(project->targetName(), toggle->row);
        toggle->toggle = new Switch(toggle->row);
        // Set before the connect below, so that the initial state can't start a calculation.
        toggle->toggle->setChecked(true);
        toggle->layout->addWidget(toggle->label);
        toggle->layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        toggle->layout->addWidget(toggle->toggle);
        connect(toggle->toggle, &Switch::clicked, this, &StatisticsDialog::projectToglebtntoggled);
        // Behind the top spacer and the rows before it, ahead of the spacer and the buttons.
        ui->buttons->insertWidget(ui->buttons->count() - 4, toggle->row);
        toggles.append(toggle);
    }
}

void StatisticsDialog::loadStatsFinished(CHART *chart)
{
    qDebug("       loadStatsFinished()");
    // Compares only the pointer, before anything is called on the chart.
    if (!charts.contains(chart))
        return;
    chart->showResults();
    // Comes after showResults(), because the ranges depend on the data just put in.
    chart->updateAxes(width());
}

void StatisticsDialog::projectToglebtntoggled(bool checked)
{
    // The new state isn't needed here: isExcluded() reads it from the switch itself.
    Q_UNUSED(checked);
    startCalculation(sender());
}

void StatisticsDialog::on_pushButtonreload_clicked()
{
    startCalculation(sender());
}

void StatisticsDialog::on_pushButtonclose_clicked()
{
    accept();
}

void StatisticsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window,
    // and don't measure again.
    if (!event->spontaneous())
        startCalculation(nullptr);
}

void StatisticsDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    for (CHART *chart : std::as_const(charts))
        chart->updateAxes(event->size().width());
}
