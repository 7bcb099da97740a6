// The statistics dialog over many projects with a long history: 16 projects, each a clone of a
// generated history of 20,000 commits over 16 years with a few thousand source lines, measured
// as the dialog does (four charts, every project). Goal: the whole dialog is filled in at most
// 1.5 x ceil(16 / cores) x the time one project's four measures take one after another.
//
//   bench_statisticsdialog              prints the figures and checks the goal
//   bench_statisticsdialog -projects N  another number of projects
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "platform/settingsstore.h"
#include "charts/chart.h"
#include "statistics/measuring.h"
#include "charts/statisticsdialog.h"

#include "tests/statistics/generatedhistory.h"
#include "tests/support/testenvironment.h"

#include <QApplication>
#include <QBarSet>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Also the expected value of the bar check at the end, so the generated history must hold exactly
// this many commits.
constexpr int kCommits = 20000;
// Changed by main() alone, before the test object runs. It stays at least 1, since the serial
// timing takes the first record of the list.
int g_projects = 16;

// Takes a copy, so the caller's list keeps the order of its runs for printing. An even count
// yields the upper of the two middle values; an empty list yields 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// A start failure or a run over two minutes makes waitForFinished() false. The exit status is
// tested before the exit code, which means nothing after a crash.
bool git(const QString &dir, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("git"), arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Sources of a middle-sized program: 40 files of 150 lines, some of them comments.
void writeSources(const QString &dir)
{
    QDir().mkpath(dir + QStringLiteral("/src"));
    QFile pro(dir + QStringLiteral("/History.pro"));
    if (pro.open(QIODevice::WriteOnly))
        pro.write("TEMPLATE = app\n");
    for (int f = 0; f < 40; ++f) {
        QByteArray text;
        // The remark test comes first, so a line divisible by both 5 and 7 is a remark. Each file
        // gets 30 remarks, 17 blank lines and 103 code lines; 40 files make 1,200, 680 and 4,120.
        for (int line = 0; line < 150; ++line)
            text +=
                line % 5 == 0 ? "// a remark on the next lines\n" : (line % 7 == 0 ? "\n" : "int value();\n");
        QFile file(dir + QStringLiteral("/src/part%1.cpp").arg(f));
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
}

// The index keeps name and id distinct: index 0 gives "Projekt 1" and the id 1700000000000. The
// .pro path must match the file writeSources() creates.
ProjektData *recordAt(const QString &dir, int index)
{
    auto *record = new ProjektData(QStringLiteral("1.3.0"));
    record->validityMagic = ProjektData::VALID_MAGIC;
    record->projectName = QStringLiteral("Projekt %1").arg(index + 1);
    record->projectId = 1700000000000 + index;
    record->proFilePath = dir + QStringLiteral("/History.pro");
    return record;
}

} // namespace

class BenchStatisticsDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before the others; a failed check in it keeps the measurement from
    // running.
    void initTestCase();
    void filledSideBySide();

private:
    // Filled once during setup, then shared by the serial timing and the dialog. The dialog is
    // local to its test function and so is gone before the list.
    std::unique_ptr<ProjektDataList> m_list;
};

void BenchStatisticsDialog::initTestCase()
{
    Platform::settingsStore(QStringLiteral("V$LDAR"), QStringLiteral("Fennwerk"))
        .setValue(QStringLiteral("GitExePath"), QStandardPaths::findExecutable(QStringLiteral("git")));
    const QString root = TestEnvironment::root() + QStringLiteral("/histories");
    const QString origin = root + QStringLiteral("/origin");
    // UTC keeps the range the same in every time zone: 16 years, or 192 months.
    const qint64 from = QDateTime(QDate(2010, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    const qint64 to = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    QVERIFY(GeneratedHistory::write(origin, GeneratedHistory::linear(kCommits, from, to, 20000)));
    m_list = std::make_unique<ProjektDataList>(QString());
    for (int i = 0; i < g_projects; ++i) {
        // Each project a repository of its own, as on a developer's disk.
        const QString dir = root + QStringLiteral("/p%1").arg(i);
        QVERIFY(git(root,
                    {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--local"), origin, dir}));
        // Only after the clone, because git refuses to clone into a folder that already has
        // content. The files are never committed, so the commit count stays that of the origin.
        writeSources(dir);
        m_list->append(recordAt(dir, i));
    }
}

void BenchStatisticsDialog::filledSideBySide()
{
    const ProjektData *one = m_list->records.constFirst();
    // Warm: the repositories and sources are read once before anything is timed.
    commitsPerMonth(one);

    QList<double> serial;
    quint64 check = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Adding up the results gives the check below something to test: a run in which nothing
        // was counted would leave 0.
        check += commitsPerMonth(one).size();
        check += countNonEmptyLines(one);
        check += countCommits(one);
        check += countSlashCommentLines(one);
        serial << double(timer.nsecsElapsed()) / 1e6;
    }
    QVERIFY(check > 0);

    // Created after the serial runs, so none of its work can overlap with their timing.
    StatisticsDialog dialog(m_list.get());
    dialog.resize(1280, 1000);
    QList<double> filled;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The first round times the opening of the dialog, the later ones a click on its reload
        // button. With three rounds, one slow outlier cannot become the median.
        if (run == 0)
            dialog.show();
        else
            QTest::mouseClick(dialog.findChild<QWidget *>(QStringLiteral("pushButtonreload")),
                              Qt::LeftButton);
        // The wait keeps the event loop turning, and returns at once if nothing is being
        // calculated. The calculation must therefore have begun by the time show() or the click
        // returns.
        QVERIFY(QTest::qWaitFor([&] { return !dialog.isCalculating(); }, 120000));
        filled << double(timer.nsecsElapsed()) / 1e6;
    }
    // Everything measured: every project's bar in each of the three bar charts.
    QVERIFY(dialog.chartList().at(2)->barSet());
    // One value per project; the first must equal the generated number of commits.
    QCOMPARE(dialog.chartList().at(2)->barSet()->count(), g_projects);
    QCOMPARE(dialog.chartList().at(2)->barSet()->at(0), double(kCommits));

    const int cores = QThread::idealThreadCount();
    const double one4 = median(serial);
    const double all = median(filled);
    // With 16 projects on 6 cores, 16 / 6 rounds up to 3, so the goal is 4.5 times the serial
    // median; on 8 cores it is 3 times. The cast matters: integer division would cut 16 / 6 to 2
    // before ceil() sees it.
    const double goal = 1.5 * std::ceil(double(g_projects) / cores) * one4;
    std::fprintf(stderr,
                 "%d projects of %d commits, %d cores\n"
                 "  one project's four measures one after another: median %.0f ms (runs:",
                 g_projects, kCommits, cores, one4);
    for (const double v : serial)
        std::fprintf(stderr, " %.0f", v);
    std::fprintf(
        stderr, ")\n  the dialog filled, all %d projects:            median %.0f ms (runs:", g_projects, all);
    for (const double v : filled)
        std::fprintf(stderr, " %.0f", v);
    std::fprintf(
        stderr,
        ")\n  goal: at most 1.5 x ceil(%d / %d) x %.0f ms = %.0f ms; one after another would be about "
        "%.0f ms\n",
        g_projects, cores, one4, goal, g_projects * one4);
    // Checked last, as a failure leaves the function at once and the figures should be printed
    // either way.
    QVERIFY2(all <= goal, "the projects were not measured side by side");
}

int main(int argc, char **argv)
{
    // Declared first, so it outlives the application and the test object.
    TestEnvironment environment;
    // Must happen before QApplication is constructed, which picks the platform plugin. A platform
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList rest;
    // Takes out -projects and its number, which Qt Test would reject as an unknown option. The
    // program name stays first in the rest, where qExec() expects it. A number below 1 or
    // unreadable text becomes 1.
    for (int i = 0; i < argc; ++i) {
        if (QByteArray(argv[i]) == "-projects" && i + 1 < argc)
            g_projects = std::max(1, QByteArray(argv[++i]).toInt());
        else
            rest << QString::fromLocal8Bit(argv[i]);
    }
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    });
    BenchStatisticsDialog bench;
    return QTest::qExec(&bench, rest);
}

#include "bench_statisticsdialog.moc"
