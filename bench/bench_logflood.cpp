// A flood of program output through the real progress window and as a terminal prints it: git
// prints 5,000,000 lines (or FENNWERK_FLOOD_LINES) during a release run, three rounds each.
// Figures: the run's time against the printer's own read through a pipe (goal: at most 1.5
// times), the longest gap of a 10 ms timer in the user-interface thread (under 100 ms), the peak
// memory of the process (under 400 MB); then what the window shows and what the run history kept.
#include "data/projektdata.h"
#include "resources/resourcebundles.h"
#include "run/runhistory.h"
#include "progress/taskmanager.h"
#include "run/worker.h"

#include "tests/support/testmain.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace StepTestTools;

namespace {

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The process's peak resident memory so far, in MB (0 where the system does not tell).
double peakMegabytes()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
#else
    return 0;
#endif
}

QByteArray floodLine(long number)
{
    return QStringLiteral("create mode 100644 src/module%1/file%2.cpp")
        .arg(number % 1000, 3, 10, QLatin1Char('0'))
        .arg(number, 7, 10, QLatin1Char('0'))
        .toUtf8();
}

} // namespace

class BenchLogFlood : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void floodThroughTheWindow();

private:
    QTemporaryDir m_work;
    long m_lines = 5000000;
};

void BenchLogFlood::initTestCase()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg &&
            !message.startsWith(QLatin1String("Failed to open file")))
            fprintf(stderr, "%s\n", qPrintable(message));
    });
    ResourceBundles::registerAll();
    const QByteArray lines = qgetenv("FENNWERK_FLOOD_LINES");
    if (!lines.isEmpty())
        m_lines = lines.toLong();
    qputenv("FENNWERK_FLOOD_LINES", QByteArray::number(qlonglong(m_lines)));
    QVERIFY(QFile::exists(QStringLiteral(FLOOD_PRINTER)));
    settingsStore().clear();
    settingsStore().setValue(QStringLiteral("GitExePath"), QStringLiteral(FLOOD_PRINTER));
}

void BenchLogFlood::floodThroughTheWindow()
{
    const QString printer = QStringLiteral(FLOOD_PRINTER);
    const QStringList add{QStringLiteral("add"), QStringLiteral(".")};

    // The printer's own time: into the null device, and read through a pipe by a plain process
    // that throws the output away.
    QList<double> alone;
    QList<double> piped;
    for (int round = 0; round < 3; ++round) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(printer, add);
        QVERIFY(process.waitForFinished(-1));
        alone << milliseconds(timer);

        QProcess reader;
        qint64 bytes = 0;
        connect(&reader, &QProcess::readyReadStandardOutput, &reader,
                [&] { bytes += reader.readAllStandardOutput().size(); });
        timer.start();
        reader.start(printer, add);
        QVERIFY(reader.waitForFinished(-1));
        bytes += reader.readAllStandardOutput().size();
        piped << milliseconds(timer);
        QVERIFY(bytes > m_lines * 40);
    }
    std::sort(alone.begin(), alone.end());
    std::sort(piped.begin(), piped.end());
    const double own = alone.at(1);

    // A project with its built program; git is the printer.
    const QString folder = m_work.filePath(QStringLiteral("App"));
    QDir().mkpath(folder + QStringLiteral("/release"));
    writeFile(folder + QStringLiteral("/App.pro"), "SOURCES += main.cpp\n");
    writeFile(folder + QStringLiteral("/version.h"), "#define APP_VERSION \"1.0.0\"\n");
    writeFile(folder + QStringLiteral("/release/App"), "#!/bin/sh\n");
    std::unique_ptr<ProjektData> project = makeProject(folder + QStringLiteral("/App.pro"));
    project->validityMagic = ProjektData::VALID_MAGIC;
    TaskOptions options;
    options.version = QStringLiteral("1.1.0");
    options.commitMessage = QStringLiteral("Release");
    options.gitGroup = options.gitAddAll = true;

    // What a run in the terminal does with the log (console/consoleprogram.cpp): the worker with
    // every piece written out as the terminal gets it (here into the null device), no window.
    QList<double> terminal;
    for (int round = 0; round < 3; ++round) {
        Worker worker(project.get());
        worker.options = options;
        QFile out(QProcess::nullDevice());
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        qint64 printed = 0;
        connect(&worker, &Worker::newOutputForTerminal, &worker, [&out, &printed](const QByteArray &text) {
            out.write(text);
            printed += text.size();
        });
        QEventLoop loop;
        connect(&worker, &Worker::runEnded, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(worker.startRun(6));
        loop.exec();
        terminal << milliseconds(timer);
        QCOMPARE(worker.runResult(), Worker::RunResult::Completed);
        QVERIFY(printed > m_lines * 40);
    }
    fprintf(stderr, "Terminal-like runs: %.1f %.1f %.1f ms\n", terminal.at(0), terminal.at(1),
            terminal.at(2));
    std::sort(terminal.begin(), terminal.end());

    // Through the window, offscreen, as the user sees it. The run has ended when the window shows
    // its end (the button "Schließen").
    QList<double> runs;
    QList<double> ends;
    double longestGap = 0;
    double memoryPeak = 0;
    const double memoryBefore = peakMegabytes();
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        auto *dialog = new TaskManager(project.get());
        Worker *worker = dialog->taskWorker();
        QElapsedTimer clock;
        double lastTick = 0;
        double gap = 0;
        QTimer beat;
        beat.setInterval(10);
        connect(&beat, &QTimer::timeout, dialog, [&] {
            const double now = milliseconds(clock);
            gap = std::max(gap, now - lastTick);
            lastTick = now;
        });
        auto *close = dialog->findChild<QWidget *>(QStringLiteral("pushButton_close"));
        QVERIFY(close);
        double ended = 0;
        QEventLoop loop;
        connect(worker, &Worker::runEnded, &loop, [&] { ended = milliseconds(clock); });
        QTimer watch;
        connect(&watch, &QTimer::timeout, &loop, [&] {
            if (!close->isHidden())
                loop.quit();
        });
        clock.start();
        beat.start();
        watch.start(1);
        QVERIFY(dialog->startTasks(6, options));
        loop.exec();
        const double shown = milliseconds(clock);
        // A little after the end too.
        QTest::qWait(200);
        gap = std::max(gap, milliseconds(clock) - lastTick);
        beat.stop();
        memoryPeak = std::max(memoryPeak, peakMegabytes());
        QCOMPARE(worker->runResult(), Worker::RunResult::Completed);
        runs << ended;
        ends << shown;
        longestGap = std::max(longestGap, gap);

        // The window: the newest lines, in order, the closing line last, below the count of the
        // ones left out.
        const auto *edit = dialog->findChild<QPlainTextEdit *>(QStringLiteral("textEdit"));
        QVERIFY(edit);
        const QStringList view = edit->toPlainText().split(QLatin1Char('\n'));
        const QString historyFile = worker->runLogFile();
        delete dialog;
        QVERIFY(view.size() - 1 <= TaskManager::kShownLines);
        QVERIFY(view.constLast().startsWith(QLatin1String("     > Fertig! (")));
        const QString last = QStringLiteral("    ") + QString::fromUtf8(floodLine(m_lines));
        const auto lastFlood = std::find_if(view.crbegin(), view.crend(), [](const QString &line) {
            return line.startsWith(QLatin1String("    create mode"));
        });
        QVERIFY(lastFlood != view.crend());
        QCOMPARE(*lastFlood, last);
        fprintf(stderr, "Round %d: view of %lld lines, first: %s\n", round + 1, qlonglong(view.size()),
                qPrintable(view.constFirst()));

        // The run history: every line, in order.
        if (round > 0)
            continue;
        QFile file(historyFile);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(historyFile));
        long next = 1;
        QByteArray expected = "    " + floodLine(next) + '\n';
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            if (line.startsWith("    create mode")) {
                QCOMPARE(line, expected);
                expected = "    " + floodLine(++next) + '\n';
            }
        }
        QCOMPARE(next - 1, m_lines);
        fprintf(stderr, "Run history file: %.1f MB, all %ld lines in order\n",
                double(file.size()) / 1048576.0, m_lines);
    }
    fprintf(stderr, "Window runs (at their end): %.1f %.1f %.1f ms\n", ends.at(0), ends.at(1), ends.at(2));
    std::sort(runs.begin(), runs.end());
    std::sort(ends.begin(), ends.end());
    const double run = runs.at(1);
    const double end = ends.at(1);

    const double pipe = piped.at(1);
    fprintf(
        stderr,
        "Log flood, %ld lines, medians of 3: printer alone %.1f ms (into the null device), %.1f ms (read "
        "through a pipe)\n"
        "  terminal-like run %.1f ms, ratio %.2f to the pipe\n"
        "  through the window: run %.1f ms (runEnded), window at its end %.1f ms, ratio %.2f to the pipe\n"
        "  longest event-loop gap %.1f ms; peak memory %.1f MB (%.1f MB before the window runs)\n",
        m_lines, own, pipe, terminal.at(1), terminal.at(1) / pipe, run, end, end / pipe, longestGap,
        memoryPeak, memoryBefore);
    QVERIFY2(longestGap < 100, "the user interface stopped answering");
    QVERIFY2(terminal.at(1) <= 1.5 * pipe,
             "the terminal run took more than 1.5 times the printer through a pipe");
    QVERIFY2(end <= 1.5 * pipe, "the window's run took more than 1.5 times the printer through a pipe");
    QVERIFY2(memoryPeak < 400, "peak memory of 400 MB or more");
}

FENNWERK_TEST_MAIN(BenchLogFlood)
#include "bench_logflood.moc"
