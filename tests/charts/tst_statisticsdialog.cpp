/*
 * Checks the statistics dialog and its charts against projects generated on disk. addProject()
 * writes a source file, a .pro file and, if asked, a git history whose counts are known in
 * advance, then puts a record into m_list. A test shows a dialog on that list, runs the event loop
 * through waitUntilDone() and compares bars, series, axes and notes with the known counts.
 * TraceLines counts debug lines to show how often a step ran. Which git program runs comes from a
 * stored setting, so init() resets it and some tests put a slow or failing script in its place.
 */
#include "app/mainwindow.h"
#include "data/appdatadirectory.h"
#include "data/identity.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "platform/settingsstore.h"
#include "resources/resourcebundles.h"
#include "charts/chart.h"
#include "statistics/measuring.h"
#include "charts/projecttoggle.h"
#include "charts/statisticsdialog.h"
#include "widgets/switch.h"

#include "tests/statistics/generatedhistory.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QValueAxis>

#include <QDeadlineTimer>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <memory>

namespace {

// The debug lines of every thread; the charts measure on worker threads.
class TraceLines
{
public:
    TraceLines()
    {
        // Set before the handler is installed: another thread may log right after that, and
        // handle() drops lines while the pointer is null. Only one instance may live at a time,
        // because a second one would take over the pointer and clear it in its destructor.
        s_current = this;
        m_previous = qInstallMessageHandler(&TraceLines::handle);
    }
    ~TraceLines()
    {
        // The old handler goes back first, so that new messages no longer arrive here when the
        // pointer is cleared.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // The handler finds the object by its address, and the destructor restores the old handler; a
    // copy would do the latter a second time.
    TraceLines(const TraceLines &) = delete;
    TraceLines &operator=(const TraceLines &) = delete;

    // Compares whole lines, leading blanks included, so the expected text has to repeat the exact
    // indentation of the logged line. Used after a step, it gives the number of times that step
    // was entered since this object was created.
    int count(const QString &line) const
    {
        const QMutexLocker locker(&m_mutex);
        return int(m_lines.count(line));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Read once, so that the null test and the uses below work on the same value.
        TraceLines *self = s_current;
        if (!self)
            return;
        // Debug lines end here: they are collected and not passed on to the previous handler. The
        // lock covers just the append, since several worker threads may log at once.
        if (type == QtDebugMsg) {
            const QMutexLocker locker(&self->m_mutex);
            self->m_lines << message;
        }
        // Warnings still reach the test environment's fault checks.
        if (type != QtDebugMsg && self->m_previous)
            self->m_previous(type, context, message);
    }

    // Static because Qt takes a plain function pointer as message handler, with no place for an
    // object to go with it.
    static inline TraceLines *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    // Mutable so that the const count() can lock it too.
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Creates the parent folders first, because QFile::open() does not. An existing file is replaced,
// which lets useSlowGit() write its script again with another delay.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

// The value is stored in the settings and not in a test object, so it stays in effect after the
// test that set it; init() therefore puts plain "git" back.
void setGitProgram(const QString &path)
{
    Platform::settingsStore(Identity::organizationName, Identity::applicationName)
        .setValue(QStringLiteral("GitExePath"), path);
}

// Gives the bars in the order of the chart, which is the list of projects backwards. A chart
// without a bar set gives an empty list, as the null check is part of the loop condition.
QList<double> barValues(const CHART *chart)
{
    QList<double> values;
    for (int i = 0; chart->barSet() && i < chart->barSet()->count(); ++i)
        values << chart->barSet()->at(i);
    return values;
}

} // namespace

class TestStatisticsDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots by itself: initTestCase() once, then init() and cleanup()
    // around each test function, and around each row where a slot ending in _data supplies rows.
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void showingMeasuresEveryProject();
    void equalTargetNames_data();
    void equalTargetNames();
    void togglesFollowTheList();
    void clickDuringComputationIsUndone();
    void uncheckingLeavesProjectOut();
    void projectWithoutRepository();
    void emptyGitChartsSayWhy_data();
    void emptyGitChartsSayWhy();
    void ticksAtNarrowWidth();
    void projectsAreMeasuredSideBySide_data();
    void projectsAreMeasuredSideBySide();
    void closedAndDestroyedWhileComputing();
    void mainWindowOpensIt();

private:
    // A project folder with lines of code and a history of commits, one a month back from now.
    ProjektData *addProject(const QString &folder, const QString &target, int codeLines, int commits);
    void useSlowGit(double seconds);
    bool waitUntilDone(StatisticsDialog &dialog);

    // Shared by all tests and removed with its content when the test object goes. Files of earlier
    // tests are therefore still there, and names have to differ where tests must not meet.
    QTemporaryDir m_dir;
    std::unique_ptr<ProjektDataList> m_list;
    // Never set back between tests; it keeps folders and project ids apart for the whole run.
    int m_projects = 0;
};

void TestStatisticsDialog::initTestCase()
{
    ResourceBundles::registerAll();
}

void TestStatisticsDialog::init()
{
    // A test before this one may have left a slow, failing or missing git program in the settings.
    setGitProgram(QStringLiteral("git"));
    m_list = std::make_unique<ProjektDataList>(m_dir.filePath(QStringLiteral("projectsList.settings")));
}

void TestStatisticsDialog::cleanup()
{
    // Runs after the test function has returned, when its local dialogs are already destroyed, so
    // no dialog is left reading the list.
    m_list.reset();
}

// The numbers a test expects follow from the arguments: codeLines non-empty lines, (codeLines + 1)
// / 2 comments and one commit per month. With codeLines 6 and commits 5 the bars are 6, 3 and 5.
// With commits 0 no repository is written at all, which is a case of its own and not an empty
// history.
ProjektData *TestStatisticsDialog::addProject(const QString &folder, const QString &target, int codeLines,
                                              int commits)
{
    // The counter gives each project its own parent folder (p1/A, p2/A), so equal folder names do
    // not overwrite each other.
    const QString dir = m_dir.filePath(QStringLiteral("p%1/").arg(++m_projects) + folder);
    QByteArray code;
    // Even lines carry a comment and are followed by a blank line, odd ones do neither. The blank
    // lines must not be counted: codeLines 4 writes six lines, of which four are code and two have
    // a comment.
    for (int i = 0; i < codeLines; ++i)
        code += i % 2 == 0 ? "int f(); // note\n\n" : "int g();\n";
    writeFile(dir + QStringLiteral("/src/main.cpp"), code);
    writeFile(dir + QLatin1Char('/') + target + QStringLiteral(".pro"), "TEMPLATE = app\n");
    if (commits > 0) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QList<GeneratedCommit> history;
        for (int i = 0; i < commits; ++i) {
            GeneratedCommit commit;
            // Oldest first: with 3 commits they lie 93, 62 and 31 days back. A step of 31 days,
            // the length of the longest month, keeps two commits out of the same UTC calendar
            // month, so the tests can expect a maximum of one per month. The cast to qint64 keeps
            // the seconds from overflowing an int, which would happen from 802 commits on.
            commit.authored = commit.committed = now - qint64(commits - i) * 31 * 86400;
            // Parents are given as positions in the history; the first commit has none, and each
            // later one follows the one before it, which makes a straight line without merges.
            if (i > 0)
                commit.parents = {i - 1};
            history << commit;
        }
        GeneratedHistory::write(dir, history);
    }
    auto *record = new ProjektData(QStringLiteral("1.3.0"));
    record->validityMagic = ProjektData::VALID_MAGIC;
    record->projectName = target;
    // The counter makes the id of each record different.
    record->projectId = 1700000000000 + m_projects;
    record->proFilePath = dir + QLatin1Char('/') + target + QStringLiteral(".pro");
    m_list->append(record);
    return record;
}

// Makes each git call last at least the given time, so that a test can act while a measurement is
// surely still running. It needs a POSIX shell, which is why the tests using it skip themselves
// without one. The setting has to be in place before the dialog is shown, as showing it starts the
// measuring.
void TestStatisticsDialog::useSlowGit(double seconds)
{
    const QString path = m_dir.filePath(QStringLiteral("slow-git"));
    // No exec: the shell stays until git has ended, so its command line marks the whole call.
    writeFile(path, "#!/bin/sh\nsleep " + QByteArray::number(seconds) + "\ngit \"$@\"\n");
    // A newly written file is not executable; without the owner's execute bit the script could not
    // be started as a program.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setGitProgram(path);
}

bool TestStatisticsDialog::waitUntilDone(StatisticsDialog &dialog)
{
    // qWaitFor() keeps processing events while it polls. That is needed because the results reach
    // the dialog through this thread's event loop; a plain sleep would leave it calculating. False
    // means that a minute was not enough.
    return QTest::qWaitFor([&] { return !dialog.isCalculating(); }, 60000);
}

void TestStatisticsDialog::construction()
{
    FENNWERK_NEEDS_REAL_GIT();
    addProject(QStringLiteral("A"), QStringLiteral("App"), 3, 2);
    // Created before the dialog and destroyed after it, so that it sees the lines of both the
    // constructor and the destructor. The dialog is held by a pointer for the same reason: reset()
    // ends it while the trace still listens.
    TraceLines trace;
    auto dialog = std::make_unique<StatisticsDialog>(m_list.get());
    QCOMPARE(trace.count(QStringLiteral("   StatisticsDialog()")), 1);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Statistiken"));
    QCOMPARE(dialog->size(), QSize(791, 663));
    QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonreload"))->text(),
             QStringLiteral("Reload"));
    QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonclose"))->text(),
             QStringLiteral("Schließen"));

    const QList<CHART *> &charts = dialog->chartList();
    QCOMPARE(charts.size(), qsizetype(4));
    const QStringList titles = {
        QStringLiteral("Anzahl an Git Commits pro Monat"), QStringLiteral("Anzahl an Codezeilen"),
        QStringLiteral("Anzahl an Git Commits"), QStringLiteral("Anzahl an Kommentaren")};
    const QStringList valueNames = {QStringLiteral("Anzahl an Git Commits pro Monat"),
                                    QStringLiteral("Anzahl an nicht leeren Code Zeilen"),
                                    QStringLiteral("Anzahl an Git Commits"),
                                    QStringLiteral("Anzahl an // Kommentaren")};
    // Chart 0 is the line chart of commits per month, charts 1 to 3 are the bar charts for code
    // lines, commits and comments. The other tests rely on these positions.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(charts.at(i)->title(), titles.at(i));
        QCOMPARE(charts.at(i)->valueName(), valueNames.at(i));
        QCOMPARE(charts.at(i)->kind(), i == 0 ? int(CHART::LineChart) : int(CHART::BarChart));
        QCOMPARE(charts.at(i)->titleLabel()->text(), QStringLiteral("Lade..."));
        QVERIFY(charts.at(i)->titleLabel()->font().bold());
        QVERIFY(charts.at(i)->chartView()->minimumHeight() >= 375);
    }
    // The line chart gets its date axis with its first results.
    QVERIFY(!charts.at(0)->bottomAxis());
    QCOMPARE(charts.at(0)->leftAxis()->titleText(), QStringLiteral("Anzahl an Commits"));
    // The bars lie on their side: project names are on the left axis and counts on the bottom one,
    // the other way round than in the line chart.
    QVERIFY(qobject_cast<QBarCategoryAxis *>(charts.at(1)->leftAxis()));
    QVERIFY(qobject_cast<QValueAxis *>(charts.at(1)->bottomAxis()));
    // Nothing is measured before the dialog is shown.
    QCOMPARE(trace.count(QStringLiteral("       calcStatistics()")), 0);
    QVERIFY(!dialog->isCalculating());
    QVERIFY(dialog->toggleList().isEmpty());

    dialog.reset();
    QCOMPARE(trace.count(QStringLiteral("   ~StatisticsDialog()")), 1);
}

void TestStatisticsDialog::showingMeasuresEveryProject()
{
    FENNWERK_NEEDS_REAL_GIT();
    ProjektData *first = addProject(QStringLiteral("A"), QStringLiteral("Alpha"), 4, 3);
    ProjektData *second = addProject(QStringLiteral("B"), QStringLiteral("Beta"), 6, 5);
    StatisticsDialog dialog(m_list.get());
    TraceLines trace;
    dialog.show();
    // Holds right after show(), without an event loop in between, so the calculation is started by
    // the show itself.
    QVERIFY(dialog.isCalculating());
    QCOMPARE(dialog.chartList().at(1)->titleLabel()->text(), QStringLiteral("Lade Anzahl an Codezeilen..."));
    QVERIFY(waitUntilDone(dialog));
    QCOMPARE(trace.count(QStringLiteral("       startCalculation()")), 1);
    QCOMPARE(trace.count(QStringLiteral("           loadCategories()")), 1);
    // One calculation and one finished report for each chart, not for each project: four charts
    // give 4, even though two projects are measured.
    QCOMPARE(trace.count(QStringLiteral("       calcStatistics()")), 4);
    QCOMPARE(trace.count(QStringLiteral("       loadStatsFinished()")), 4);

    const QList<CHART *> &charts = dialog.chartList();
    for (CHART *chart : charts)
        QCOMPARE(chart->titleLabel()->text(), chart->title());
    // Bars from the last project to the first, so that the first one is drawn at the top.
    QCOMPARE(dialog.categoryList(), QStringList({QStringLiteral("Beta"), QStringLiteral("Alpha")}));
    QCOMPARE(barValues(charts.at(1)), QList<double>({6, 4}));
    QCOMPARE(barValues(charts.at(2)), QList<double>({5, 3}));
    QCOMPARE(barValues(charts.at(3)), QList<double>({3, 2}));
    QCOMPARE(charts.at(1)->barSet()->label(), QStringLiteral("Anzahl an nicht leeren Code Zeilen"));
    QCOMPARE(static_cast<QBarCategoryAxis *>(charts.at(1)->leftAxis())->categories(), dialog.categoryList());
    QVERIFY(charts.at(1)->leftAxis()->isVisible());

    const CHART *perMonth = charts.at(0);
    QCOMPARE(perMonth->chart()->series().size(), qsizetype(2));
    for (ProjektData *project : {first, second}) {
        QLineSeries *series = perMonth->seriesOf(project);
        QVERIFY(series);
        QCOMPARE(series->name(), project->targetName());
        QCOMPARE(series->points(), commitsPerMonth(project));
        QCOMPARE(series->pen().width(), 5);
        QCOMPARE(series->attachedAxes().size(), qsizetype(2));
    }
    auto *dates = qobject_cast<QDateTimeAxis *>(perMonth->bottomAxis());
    QVERIFY(dates);
    QCOMPARE(dates->format(), QStringLiteral("dd. MMM yy"));
    QCOMPARE(dates->titleText(), QStringLiteral("Date"));
    QCOMPARE(perMonth->maxY(), 1.0);
    // Both ends come from Beta, whose five commits reach further back than Alpha's three.
    QCOMPARE(perMonth->maxX(), perMonth->seriesOf(second)->points().constLast().x());
    QCOMPARE(perMonth->minX(), perMonth->seriesOf(second)->points().constFirst().x());
    // At most one tick for two months, rounded up: a series of 5 points allows (5 + 1) / 2 = 3
    // ticks, one of 4 points allows 2.
    QCOMPARE(perMonth->maxTicks(), int((perMonth->seriesOf(second)->points().size() + 1) / 2));
    QCOMPARE(dates->min().toMSecsSinceEpoch(), qint64(perMonth->minX()));
    QCOMPARE(dates->max().toMSecsSinceEpoch(), qint64(perMonth->maxX()));
    QCOMPARE(static_cast<QValueAxis *>(perMonth->leftAxis())->max(), 2.0);

    // "Reload" measures anew; "Schließen" only closes.
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonreload")), Qt::LeftButton);
    QVERIFY(dialog.isCalculating());
    QVERIFY(waitUntilDone(dialog));
    // Four more calculations on top of the first four. The series counts below show that the new
    // results replace the old ones and are not added next to them.
    QCOMPARE(trace.count(QStringLiteral("       calcStatistics()")), 8);
    QCOMPARE(perMonth->chart()->series().size(), qsizetype(2));
    QCOMPARE(charts.at(1)->chart()->series().size(), qsizetype(1));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonclose")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestStatisticsDialog::equalTargetNames_data()
{
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QStringList>("categories");

    // The entry added later (a project further up the list) keeps the plain name; the one
    // before it takes the underscores.
    QTest::newRow("two equal") << QStringList{"App", "App"} << QStringList{"App_", "App"};
    // Traced from the last project to the first: App is entered, then Other. The second App turns
    // the entry App into App_. The first App then renames the entry now called App, and as App_ is
    // taken it becomes App__.
    QTest::newRow("three equal, another between")
        << QStringList{"App", "App", "Other", "App"} << QStringList{"App_", "Other", "App__", "App"};
    // Here App_ is the real name of the middle project, so the entry that has to give way skips it
    // and takes two underscores.
    QTest::newRow("a name with the underscore already")
        << QStringList{"App", "App_", "App"} << QStringList{"App__", "App_", "App"};
}

void TestStatisticsDialog::equalTargetNames()
{
    QFETCH(QStringList, targets);
    QFETCH(QStringList, categories);
    QList<double> lines;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        // Project i gets 2 * i + 1 code lines, so no two projects have bars of equal length and a
        // bar under the wrong label would show. Prepending gives the order of the chart: three
        // projects give 5, 3, 1.
        addProject(QStringLiteral("P%1").arg(i), targets.at(i), int(2 * i + 1), 1);
        lines.prepend(double(2 * i + 1));
    }
    StatisticsDialog dialog(m_list.get());
    dialog.show();
    QVERIFY(waitUntilDone(dialog));
    QCOMPARE(dialog.categoryList(), categories);
    // Bar i carries label i.
    QCOMPARE(barValues(dialog.chartList().at(1)), lines);
    QCOMPARE(static_cast<QBarCategoryAxis *>(dialog.chartList().at(1)->leftAxis())->categories(), categories);
}

void TestStatisticsDialog::togglesFollowTheList()
{
    ProjektData *first = addProject(QStringLiteral("A"), QStringLiteral("Alpha"), 1, 1);
    ProjektData *second = addProject(QStringLiteral("B"), QStringLiteral("Beta"), 1, 1);
    StatisticsDialog dialog(m_list.get());
    dialog.show();
    QVERIFY(waitUntilDone(dialog));
    QCOMPARE(dialog.toggleList().size(), qsizetype(2));
    dialog.hide();

    // While the dialog is hidden the main window removes one project and adds another.
    m_list->remove(first);
    ProjektData *third = addProject(QStringLiteral("C"), QStringLiteral("Gamma"), 1, 1);
    // Taken while the dialog is hidden and still has its old rows. The QPointer turns null once
    // the row widget is deleted, which shows that the row is gone and not merely hidden.
    QPointer<QWidget> removedRow = dialog.toggleList().at(0)->row;
    dialog.show();
    QVERIFY(waitUntilDone(dialog));

    // Fetched after the second show, which has brought the toggles in line with the list: Beta's
    // moves up to position 0 and Gamma's, new and switched on, follows it.
    const QList<ProjectToggle *> &toggles = dialog.toggleList();
    QCOMPARE(toggles.size(), qsizetype(2));
    QCOMPARE(toggles.at(0)->project, second);
    QCOMPARE(toggles.at(1)->project, third);
    QVERIFY(toggles.at(1)->toggle->isChecked());
    QCOMPARE(toggles.at(1)->label->text(), QStringLiteral("Gamma"));
    QVERIFY(removedRow.isNull());
    // The rows follow the top spacer in list order, ahead of the spacer and the buttons.
    auto *buttons = dialog.findChild<QVBoxLayout *>(QStringLiteral("buttons"));
    // Two project rows and five other items. A larger number would mean that the removed project
    // left something behind in the layout.
    QCOMPARE(buttons->count(), 7);
    QCOMPARE(buttons->indexOf(toggles.at(0)->row), 1);
    QCOMPARE(buttons->indexOf(toggles.at(1)->row), 2);
    QCOMPARE(dialog.categoryList(), QStringList({QStringLiteral("Gamma"), QStringLiteral("Beta")}));
}

void TestStatisticsDialog::clickDuringComputationIsUndone()
{
    FENNWERK_NEEDS_REAL_GIT();
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    addProject(QStringLiteral("A"), QStringLiteral("Alpha"), 1, 1);
    addProject(QStringLiteral("B"), QStringLiteral("Beta"), 1, 1);
    StatisticsDialog dialog(m_list.get());
    // Each git call now takes a second or more, which leaves time for both clicks below while the
    // first calculation is running.
    useSlowGit(1.0);
    TraceLines trace;
    dialog.show();
    QVERIFY(dialog.isCalculating());
    Switch *beta = dialog.toggleList().at(1)->toggle;
    beta->click();
    // The click switched it off, and the dialog switched it back on before click() returned.
    QVERIFY(beta->isChecked());
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonreload")), Qt::LeftButton);
    QVERIFY(waitUntilDone(dialog));
    QVERIFY(beta->isChecked());
    // startCalculation() is entered for the show, for the switch and for "Reload", but just the
    // first of the three starts the four charts. Requests during a calculation are dropped and not
    // kept for later, or there would be 8 calculations by now.
    QCOMPARE(trace.count(QStringLiteral("       startCalculation()")), 3);
    QCOMPARE(trace.count(QStringLiteral("       calcStatistics()")), 4);
    QCOMPARE(dialog.categoryList().size(), qsizetype(2));
}

void TestStatisticsDialog::uncheckingLeavesProjectOut()
{
    ProjektData *first = addProject(QStringLiteral("A"), QStringLiteral("Alpha"), 2, 1);
    ProjektData *second = addProject(QStringLiteral("B"), QStringLiteral("Beta"), 4, 1);
    StatisticsDialog dialog(m_list.get());
    dialog.show();
    QVERIFY(waitUntilDone(dialog));

    // The click itself measures anew, without the project.
    dialog.toggleList().at(0)->toggle->click();
    QVERIFY(dialog.isCalculating());
    QVERIFY(waitUntilDone(dialog));
    QVERIFY(dialog.isExcluded(first));
    QCOMPARE(dialog.categoryList(), QStringList({QStringLiteral("Beta")}));
    QCOMPARE(barValues(dialog.chartList().at(1)), QList<double>({4}));
    // A project left out has no series at all, not an empty one, so the lookup gives null.
    QVERIFY(!dialog.chartList().at(0)->seriesOf(first));
    QVERIFY(dialog.chartList().at(0)->seriesOf(second));
    QCOMPARE(dialog.chartList().at(0)->chart()->series().size(), qsizetype(1));

    // With every project left out the bar charts show neither bars nor labels.
    dialog.toggleList().at(1)->toggle->click();
    QVERIFY(waitUntilDone(dialog));
    QVERIFY(dialog.categoryList().isEmpty());
    for (int i = 1; i < 4; ++i) {
        QVERIFY(dialog.chartList().at(i)->chart()->series().isEmpty());
        QVERIFY(!dialog.chartList().at(i)->leftAxis()->isVisible());
    }
    QVERIFY(dialog.chartList().at(0)->chart()->series().isEmpty());

    // Switching a project on again has to bring back both the bar and the name axis, which was
    // hidden while there was nothing to label.
    dialog.toggleList().at(0)->toggle->click();
    QVERIFY(waitUntilDone(dialog));
    QVERIFY(dialog.chartList().at(1)->leftAxis()->isVisible());
    QCOMPARE(dialog.categoryList(), QStringList({QStringLiteral("Alpha")}));
}

void TestStatisticsDialog::projectWithoutRepository()
{
    FENNWERK_NEEDS_REAL_GIT();
    ProjektData *withHistory = addProject(QStringLiteral("A"), QStringLiteral("Alpha"), 1, 4);
    ProjektData *without = addProject(QStringLiteral("B"), QStringLiteral("Beta"), 1, 0);
    StatisticsDialog dialog(m_list.get());
    TraceLines trace;
    // Lower bound for the lonely point below: its time is taken during the measuring, so it lies
    // between this moment and the comparison.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    dialog.show();
    QVERIFY(waitUntilDone(dialog));
    QCOMPARE(trace.count(QStringLiteral(" --> SKIPP is empty!")), 1);

    const CHART *perMonth = dialog.chartList().at(0);
    // A project without history still gets a series, with a single point of value 0 at the current
    // time.
    const QList<QPointF> lonely = perMonth->seriesOf(without)->points();
    QCOMPARE(lonely.size(), qsizetype(1));
    QCOMPARE(lonely.at(0).y(), 0.0);
    QVERIFY(lonely.at(0).x() >= double(before) &&
            lonely.at(0).x() <= double(QDateTime::currentMSecsSinceEpoch()));
    // The lonely point leaves the extent to the real history.
    const QList<QPointF> real = perMonth->seriesOf(withHistory)->points();
    // The lonely point lies at or after "before"; if it counted, the right end of the axis would
    // move there.
    QCOMPARE(perMonth->maxX(), real.constLast().x());
    QCOMPARE(perMonth->minX(), real.constFirst().x());
    QCOMPARE(perMonth->maxY(), 1.0);
    QCOMPARE(perMonth->maxTicks(), int((real.size() + 1) / 2));
    // Beta comes first as the later project: no repository counts as 0 commits, and its place
    // among the bars is kept.
    QCOMPARE(barValues(dialog.chartList().at(2)), QList<double>({0, 4}));
}

void TestStatisticsDialog::emptyGitChartsSayWhy_data()
{
    QTest::addColumn<QString>("git"); // "real", "missing" or "failing"
    QTest::addColumn<int>("commits");
    QTest::addColumn<QString>("reason"); // %GIT% is the git program; empty: no note
    QTest::newRow("history") << "real" << 3 << QString();
    QTest::newRow("no repository") << "real" << 0 << "kein Git-Repository";
    // There is no repository here either, yet the expected reason is the missing program: a git
    // that cannot be started is reported ahead of what it would have found.
    QTest::newRow("git missing") << "missing" << 0 << "git wurde nicht gefunden: %GIT%";
#ifndef Q_OS_WIN
    // Left out on Windows because the failing program is a shell script. The note is to carry what
    // the script writes to its error output.
    QTest::newRow("git fails") << "failing" << 0 << "git ist fehlgeschlagen: fatal: kaputt";
#endif
}

// A chart of git's history that stays empty for a project says below itself why.
void TestStatisticsDialog::emptyGitChartsSayWhy()
{
    QFETCH(QString, git);
    QFETCH(int, commits);
    QFETCH(QString, reason);
    FENNWERK_NEEDS_REAL_GIT();
    addProject(QStringLiteral("A"), QStringLiteral("Alpha"), 2, commits);
    QString program = QStringLiteral("git");
    if (git == QLatin1String("missing")) {
        // Nothing in this test creates this folder, so the program cannot be started.
        program = m_dir.filePath(QStringLiteral("kein-git/git"));
    } else if (git == QLatin1String("failing")) {
        program = m_dir.filePath(QStringLiteral("failing-git"));
        writeFile(program, "#!/bin/sh\necho 'fatal: kaputt' >&2\nexit 128\n");
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    setGitProgram(program);
    // The note shows the path with the separators of the platform. Reasons without the placeholder
    // stay as they are.
    reason.replace(QLatin1String("%GIT%"), QDir::toNativeSeparators(program));

    StatisticsDialog dialog(m_list.get());
    dialog.show();
    QVERIFY(waitUntilDone(dialog));
    const QString note = reason.isEmpty() ? QString() : QStringLiteral("Ohne Werte: Alpha: ") + reason;
    // Charts 0 and 2 are the two that read git's history.
    for (int chart : {0, 2}) {
        QCOMPARE(dialog.chartList().at(chart)->emptyNote(), note);
        // isVisible() is true only if the parents are shown as well, so this has to be asked while
        // the dialog is open.
        QCOMPARE(dialog.chartList().at(chart)->noteLabel()->isVisible(), !note.isEmpty());
    }
    // The source counts need no git.
    QCOMPARE(dialog.chartList().at(1)->emptyNote(), QString());
    QCOMPARE(barValues(dialog.chartList().at(1)), QList<double>({2}));
}

// Whether the labels of an axis have room: between two ticks there is at least the widest
// label's width (horizontal) or twice its height (vertical).
bool labelsFit(const CHART *chart, const QAbstractAxis *axis, const QStringList &labels, int ticks,
               bool horizontal)
{
    const QRectF plot = chart->chart()->plotArea();
    const QFontMetricsF metrics(axis->labelsFont());
    double widest = 0;
    for (const QString &label : labels)
        widest = std::max(widest, horizontal ? metrics.horizontalAdvance(label) : 2 * metrics.height());
    const double length = horizontal ? plot.width() : plot.height();
    return ticks >= 2 && (ticks - 1) * widest <= length;
}

// Works out the label texts for a given number of ticks, spread evenly from the axis minimum to
// its maximum. That also answers for a number the axis does not have at present, which checkAll()
// needs for its test with twice as many.
QStringList dateLabels(const QDateTimeAxis *axis, int ticks)
{
    QStringList labels;
    const qint64 from = axis->min().toMSecsSinceEpoch();
    const qint64 to = axis->max().toMSecsSinceEpoch();
    // With 5 ticks, tick 2 lies at 2 / 4 of the range, in the middle. The lower limit of 1 avoids
    // a division by zero for a single tick, which then stands at the start.
    for (int i = 0; i < ticks; ++i)
        labels << QLocale().toString(
            QDateTime::fromMSecsSinceEpoch(from + (to - from) * i / std::max(1, ticks - 1)), axis->format());
    return labels;
}

// No label is cut at any width: the date axis gets as many ticks as its labels fit (never more
// than there are months), the count axes whole steps whose labels fit.
void TestStatisticsDialog::ticksAtNarrowWidth()
{
    FENNWERK_NEEDS_REAL_GIT();
    // Ten years of history: every label carries its year.
    addProject(QStringLiteral("A"), QStringLiteral("Alpha"), 4000, 120);
    addProject(QStringLiteral("B"), QStringLiteral("Beta"), 1, 2);
    StatisticsDialog dialog(m_list.get());
    dialog.resize(799, 663);
    dialog.show();
    QVERIFY(waitUntilDone(dialog));
    QCOMPARE(dialog.width(), 799);
    const CHART *perMonth = dialog.chartList().at(0);
    auto *dates = static_cast<QDateTimeAxis *>(perMonth->bottomAxis());
    // Checks all axes at the present width. The result is the number of date ticks if all is well;
    // otherwise a negative number tells the failure: -1 date labels too tight or too many, -2 too
    // few, -3 to -6 wrong tick settings on the count axis of chart 0 to 3, -10 to -13 no room for
    // the labels on it.
    const auto checkAll = [&]() -> int {
        const int ticks = dates->tickCount();
        if (!labelsFit(perMonth, dates, dateLabels(dates, ticks), ticks, true) ||
            ticks > perMonth->maxTicks())
            return -1;
        // The room is used: twice as many would not fit (unless the months are all used).
        if (2 * ticks <= perMonth->maxTicks() &&
            labelsFit(perMonth, dates, dateLabels(dates, 2 * ticks), 2 * ticks, true))
            return -2;
        for (int i = 0; i < 4; ++i) {
            const CHART *chart = dialog.chartList().at(i);
            // The counts of the line chart stand on its left axis, those of the bar charts on the
            // bottom one, so only chart 0 is checked by height.
            auto *counts = static_cast<QValueAxis *>(i == 0 ? chart->leftAxis() : chart->bottomAxis());
            if (counts->tickType() != QValueAxis::TicksDynamic || counts->tickAnchor() != 0 ||
                counts->tickInterval() < 1 || counts->tickInterval() != std::floor(counts->tickInterval()) ||
                counts->labelFormat() != QLatin1String("%d"))
                return -3 - i;
            // Ticks start at the anchor 0: a maximum of 4000 with steps of 1000 has ticks at 0,
            // 1000, 2000, 3000 and 4000, so 5. Testing the label of the maximum is enough, since
            // no other has more digits.
            const int countTicks = int(counts->max() / counts->tickInterval()) + 1;
            if (!labelsFit(chart, counts, {QString::number(qint64(counts->max()))}, countTicks, i != 0))
                return -10 - i;
        }
        return ticks;
    };
    // Tried repeatedly, because layout and plot area settle in the event loop after the dialog is
    // shown. The message gives the code from checkAll(), the ticks, their limit and the plot
    // width.
    QTRY_VERIFY2(checkAll() > 0, qPrintable(QString::number(checkAll()) + QLatin1Char(' ') +
                                            QString::number(dates->tickCount()) + QLatin1Char(' ') +
                                            QString::number(perMonth->maxTicks()) + QLatin1Char(' ') +
                                            QString::number(perMonth->chart()->plotArea().width())));
    const int narrow = checkAll();
    for (const QString &label : dateLabels(dates, narrow))
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d\\. .+ \\d\\d$")).match(label).hasMatch(),
                 qPrintable(label));
    // The bars end on a whole step above the largest value.
    auto *lines = static_cast<QValueAxis *>(dialog.chartList().at(1)->bottomAxis());
    QVERIFY(lines->max() >= 4000);
    QCOMPARE(std::fmod(lines->max(), lines->tickInterval()), 0.0);

    dialog.resize(1600, 663);
    // The same checks must hold at the larger width, and with more date ticks than before.
    QTRY_VERIFY(checkAll() > narrow);

    // Never more ticks than the longest series has months.
    m_list->remove(m_list->records.first());
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonreload")), Qt::LeftButton);
    QVERIFY(waitUntilDone(dialog));
    QCOMPARE(perMonth->maxTicks(),
             int((perMonth->seriesOf(m_list->records.first())->points().size() + 1) / 2));
    // A series of two points has a limit of 1, but an axis needs a tick at both ends, hence at
    // least 2.
    QTRY_COMPARE(dates->tickCount(), std::max(2, perMonth->maxTicks()));
}

void TestStatisticsDialog::projectsAreMeasuredSideBySide_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("bars") << int(CHART::BarChart);
    QTest::newRow("lines") << int(CHART::LineChart);
}

// Each project is measured by a task of its own; the results come out as one pass over the
// projects in list order would give them, whichever task ends first.
void TestStatisticsDialog::projectsAreMeasuredSideBySide()
{
    QFETCH(int, kind);
    constexpr int kProjects = 12;
    for (int i = 0; i < kProjects; ++i)
        addProject(QStringLiteral("P%1").arg(i), QStringLiteral("Projekt%1").arg(i), 1, 0);

    // A measure that finishes in the reverse order of the list and only once a second one is
    // inside it at the same time: measured one after another, it would wait for nothing.
    std::atomic_int inside{0};
    std::atomic_int mostAtOnce{0};
    // Called from several worker threads at once, so it shares just atomics with this thread and
    // reads a list that does not change meanwhile. It returns the position of the project, counted
    // from 1, which makes each result tell which project it belongs to.
    const auto measure = [&](const ProjektData *project) -> int {
        const int now = ++inside;
        int seen = mostAtOnce.load();
        // Raises the maximum without a lock. If another thread was faster, the failed exchange
        // loads its value into "seen", and the loop ends as soon as that value is no smaller than
        // this one's count.
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
        }
        // The limit keeps a call from waiting for ever if no second one ever joins it.
        QDeadlineTimer deadline(10000);
        while (mostAtOnce.load() < 2 && !deadline.hasExpired())
            QThread::msleep(1);
        // Searches by pointer, so the chart has to hand over the record of the list itself; a copy
        // would not be found and would give 0.
        const int position = int(m_list->records.indexOf(project)) + 1;
        // The first of 12 projects sleeps 24 ms, the last 2 ms. Results stored in the order of
        // arrival would therefore come out wrong.
        QThread::msleep(quint64(2 * (kProjects + 1 - position)));
        --inside;
        return position;
    };
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    QStringList categories;
    QList<ProjectToggle *> toggles;
    // Declared after the host, the categories, the toggles and the counters, all of which it uses
    // by reference or pointer, so it is destroyed before them.
    std::unique_ptr<CHART> chart;
    if (kind == CHART::BarChart)
        chart = std::make_unique<CHART>(
            QStringLiteral("Zahl"), QStringLiteral("Zahl"), layout, m_list.get(), &categories, &toggles, kind,
            CountFunction([&](const ProjektData *p) { return quint64(measure(p)); }));
    else
        chart =
            std::make_unique<CHART>(QStringLiteral("Reihe"), QStringLiteral("Reihe"), layout, m_list.get(),
                                    &categories, &toggles, kind, SeriesFunction([&](const ProjektData *p) {
                                        const double n = double(measure(p));
                                        return QList<QPointF>{{n * 1000, n}, {n * 1000 + 1, n}};
                                    }));
    // Without a dialog the test has to fill in the names itself, in the same order from last to
    // first.
    for (int i = kProjects - 1; i >= 0; --i)
        categories << QStringLiteral("Projekt%1").arg(i);
    // Listens before the start, so that an early report is not missed.
    QSignalSpy finished(chart.get(), &CHART::loadStatsFinishedSig);
    chart->startCalc();
    QVERIFY(chart->isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    // The report alone does not draw anything; with no dialog to react to it, the test has to ask
    // for the results to be shown.
    chart->showResults();
    QVERIFY(!chart->isRunning());
    QVERIFY2(mostAtOnce.load() >= 2, "the projects were measured one after another");

    if (kind == CHART::BarChart) {
        QList<double> expected;
        for (int i = kProjects; i >= 1; --i)
            expected << double(i);
        QCOMPARE(barValues(chart.get()), expected);
    } else {
        for (int i = 0; i < kProjects; ++i) {
            const double n = i + 1;
            QCOMPARE(chart->seriesOf(m_list->records.at(i))->points(),
                     (QList<QPointF>{{n * 1000, n}, {n * 1000 + 1, n}}));
        }
        QCOMPARE(chart->maxY(), double(kProjects));
        // The extent covers all series: project 1 starts at 1 * 1000, project 12 ends at 12 * 1000
        // + 1. Each series has two points, so the limit is (2 + 1) / 2 = 1 tick.
        QCOMPARE(chart->minX(), 1000.0);
        QCOMPARE(chart->maxX(), kProjects * 1000.0 + 1);
        QCOMPARE(chart->maxTicks(), 1);
    }
}

void TestStatisticsDialog::closedAndDestroyedWhileComputing()
{
    FENNWERK_NEEDS_REAL_GIT();
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    for (int i = 0; i < 3; ++i)
        addProject(QStringLiteral("P%1").arg(i), QStringLiteral("Projekt%1").arg(i), 5, 3);
    useSlowGit(0.3);
    // The script's path appears in the command line of its shell, which is how the running git
    // calls are found below.
    const QByteArray slowGit = m_dir.filePath(QStringLiteral("slow-git")).toLocal8Bit();
    auto dialog = std::make_unique<StatisticsDialog>(m_list.get());
    dialog->show();
    QVERIFY(dialog->isCalculating());
    // Closed while a git call of a measurement runs. Its results need this thread's event loop
    // to arrive, so the dialog is still computing once one was seen. Asked once per look: a
    // call may be gone the moment after (QTRY_VERIFY would ask again).
    QVERIFY(
        QTest::qWaitFor([&slowGit] { return !TestPlatform::ownProcessesWith(slowGit).isEmpty(); }, 30000));
    QVERIFY(dialog->isCalculating());
    dialog->close();
    // The list changes under the running measurements; they keep the records they started with.
    m_list->remove(m_list->records.first());
    // Blocks until the measurements under way have ended, even though the dialog was closed and
    // one of their projects was removed from the list.
    dialog.reset();
    // The dialog waited for its measurements: none of their git calls outlives it.
    QCOMPARE(TestPlatform::ownProcessesWith(slowGit), QList<qint64>());
    m_list.reset();

    // Destroyed while its results are on their way: every chart has reported from its worker
    // thread, and the reports wait in this thread's event queue, which does not run meanwhile.
    m_list = std::make_unique<ProjektDataList>(m_dir.filePath(QStringLiteral("second.settings")));
    addProject(QStringLiteral("Q"), QStringLiteral("Quick"), 1, 1);
    setGitProgram(QStringLiteral("git"));
    dialog = std::make_unique<StatisticsDialog>(m_list.get());
    std::atomic_int reported{0};
    // The direct connection runs the counter in the thread that sends the signal. A queued one
    // would need this thread's event loop, which must stand still here.
    for (CHART *chart : dialog->chartList())
        connect(
            chart, &CHART::loadStatsFinishedSig, chart, [&reported] { ++reported; }, Qt::DirectConnection);
    TraceLines trace;
    dialog->show();
    QDeadlineTimer deadline(60000);
    // Sleeps on purpose instead of using waitUntilDone(): processing events would deliver the
    // reports and end the very state to be tested.
    while (reported.load() < int(dialog->chartList().size()) && !deadline.hasExpired())
        QThread::msleep(5);
    QCOMPARE(reported.load(), int(dialog->chartList().size()));
    // All charts have reported, but the dialog has not yet received any of it.
    QVERIFY(dialog->isCalculating());
    QCOMPARE(trace.count(QStringLiteral("       loadStatsFinished()")), 0);
    dialog.reset();
    QCOMPARE(trace.count(QStringLiteral("   ~StatisticsDialog()")), 1);
    // What was queued for the dialog went with it: nothing reaches the destroyed dialog.
    QObject context;
    bool reached = false;
    // Events queued for a thread arrive in the order they were posted. Once this marker is
    // through, whatever was waiting before it has been delivered or dropped, so the count below is
    // final.
    QMetaObject::invokeMethod(
        &context, [&reached] { reached = true; }, Qt::QueuedConnection);
    QVERIFY(QTest::qWaitFor([&reached] { return reached; }, 20000));
    QCOMPARE(trace.count(QStringLiteral("       loadStatsFinished()")), 0);
}

void TestStatisticsDialog::mainWindowOpensIt()
{
    FENNWERK_NEEDS_REAL_GIT();
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    // A project in the list the main window loads, measured slowly.
    ProjektData *sample = addProject(QStringLiteral("M"), QStringLiteral("Main"), 2, 2);
    {
        // The block ends before the main window is created, so the saved file is complete and this
        // list is gone when the window loads its own.
        ProjektDataList stored(appDataDirectory() + QStringLiteral("projectsList.settings"));
        // A record of its own with the same data, since the sample stays in m_list.
        auto *copy = new ProjektData(QStringLiteral("1.3.0"));
        copy->validityMagic = ProjektData::VALID_MAGIC;
        copy->projectName = sample->projectName;
        copy->projectId = sample->projectId;
        copy->proFilePath = sample->proFilePath;
        stored.append(copy);
        QVERIFY(stored.save());
    }
    useSlowGit(0.5);

    auto window = std::make_unique<MainWindow>();
    QCOMPARE(window->projects()->records.size(), qsizetype(1));
    StatisticsDialog *dialog = window->statistics();
    QVERIFY(dialog);
    QVERIFY(!dialog->isVisible());
    // Without a parent, Qt's object tree does not delete the dialog along with the window; the
    // window has to do it itself.
    QVERIFY(!dialog->parent());
    window->findChild<QAction *>(QStringLiteral("actionStatistiken"))->trigger();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->toggleList().size(), qsizetype(1));
    QVERIFY(dialog->isCalculating());
    // The program ends while the dialog measures: the dialog goes before the list it reads.
    window.reset();
}

// A class with Q_OBJECT in a .cpp file needs its generated .moc file included after the class
// definition, which is why that include stands at the end.
FENNWERK_TEST_MAIN(TestStatisticsDialog)
#include "tst_statisticsdialog.moc"
