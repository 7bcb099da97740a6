#include "run/worker.h"

#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "data/toolpaths.h"
#include "platform/paths.h"
#include "platform/processfilelock.h"
#include "steps/installersteps.h"
#include "run/tasktimes.h"

#include "tests/support/kitsafetemporarydir.h"
#include "tests/support/messagecollector.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/stepharness.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using namespace StepTestTools;

namespace {

using RunResult = Worker::RunResult;

// What a worker reports, collected in the user-interface thread as the dialog sees it.
class RunLog : public QObject
{
public:
    explicit RunLog(Worker *worker)
    {
        // Made before the run starts: its clock started before the run's own.
        clock.start();
        // The closing summary of a release run is kept apart, so that the step lines can be
        // counted as they are.
        connect(worker, &Worker::newOutput, this, [this](const QString &text) {
            (text.startsWith(QLatin1String(" > Zusammenfassung")) ? summaries : output) << text;
        });
        connect(worker, &Worker::statusChanged, this, [this](int value) { statuses << value; });
        connect(worker, &Worker::newRemTime, this, [this](const QString &text) {
            remainingTimes << text;
            remainingTimesAt << clock.elapsed();
        });
        connect(worker, &Worker::runEnded, this, [this](Worker::RunResult result) { results << result; });
    }

    bool ended() const { return !results.isEmpty(); }
    QString text() const { return output.join(QString()); }
    int lastStatus() const { return statuses.isEmpty() ? -1 : statuses.constLast(); }

    QStringList output;
    QStringList summaries;
    QList<int> statuses;
    QStringList remainingTimes;
    QList<qint64> remainingTimesAt; // when each came, in ms of clock
    QList<RunResult> results;
    QElapsedTimer clock;
};

// A point in a step that the step passes only once the test has opened it, so that a run stays
// in its step for as long as the test needs, on a fast machine as on a slow one.
class Gate
{
public:
    void open()
    {
        QMutexLocker lock(&m_mutex);
        m_open = true;
        m_opened.wakeAll();
    }
    // Waits for the opening; false when the run is stopped first (so that a failed test's
    // worker still ends).
    bool pass(const StepContext &context)
    {
        QMutexLocker lock(&m_mutex);
        while (!m_open) {
            if (context.interruptionRequested())
                return false;
            m_opened.wait(&m_mutex, 10);
        }
        return true;
    }
    // Waits for the opening, whatever the run is asked meanwhile.
    void passIgnoringStop()
    {
        QMutexLocker lock(&m_mutex);
        while (!m_open)
            m_opened.wait(&m_mutex);
    }

private:
    QMutex m_mutex;
    QWaitCondition m_opened;
    bool m_open = false;
};

// A worker whose steps the test may replace; a step without a replacement is the real one. The
// replacements run in the worker thread with the run's own processes and runner.
class ControlledWorker : public Worker
{
public:
    using Step = std::function<bool(const StepContext &)>;
    using Worker::Worker;

    ~ControlledWorker() override
    {
        // The replacements belong to the test; the thread must be gone before they are.
        stopRun();
        wait();
    }

    Step restructure;
    Step git;
    Step installerFiles;
    Step versionUpdate;
    Step clean;
    Step swap;
    Step copy;

    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QString installerVersion() const
    {
        QMutexLocker lock(&m_mutex);
        return m_installerVersion;
    }

    // Whether the runner holds one of the run's programs, so that a stop ends it itself.
    bool holdsAProgram() const
    {
        const StepContext &context = stepContext();
        for (const QProcess *process :
             {context.logProcess, context.auxProcess, context.deployProcess, context.repoProcess}) {
            if (context.runner->isHolding(*process))
                return true;
        }
        return false;
    }
    // Waits, without an event loop, until the run waits for the user-interface thread to take
    // its log (Worker::waitingForTheLog).
    bool waitUntilTheLogIsBackedUp(int timeoutMs) { return m_logBackedUp.tryAcquire(1, timeoutMs); }

protected:
    void waitingForTheLog() override { m_logBackedUp.release(); }
    bool restructureProject() override
    {
        return call(QStringLiteral("restructureProject"), restructure,
                    [this] { return Worker::restructureProject(); });
    }
    bool gitSetup() override
    {
        return call(QStringLiteral("gitSetup"), git, [this] { return Worker::gitSetup(); });
    }
    bool createInstallerFiles(const QString &version) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_installerVersion = version;
        }
        return call(QStringLiteral("createInstallerFiles"), installerFiles,
                    [&] { return Worker::createInstallerFiles(version); });
    }
    bool runVersionUpdate() override
    {
        return call(QStringLiteral("runVersionUpdate"), versionUpdate,
                    [this] { return Worker::runVersionUpdate(); });
    }
    bool mingwclean() override
    {
        return call(QStringLiteral("mingwclean"), clean, [this] { return Worker::mingwclean(); });
    }
    bool swapExecutable(const QString &exe) override
    {
        return call(QStringLiteral("swapExecutable"), swap, [&] { return Worker::swapExecutable(exe); });
    }
    bool copyBuildFolder() override
    {
        return call(QStringLiteral("copyBuildFolder"), copy, [this] { return Worker::copyBuildFolder(); });
    }

private:
    bool call(const QString &name, const Step &replacement, const std::function<bool()> &real)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_calls << name;
        }
        return replacement ? replacement(stepContext()) : real();
    }

    mutable QMutex m_mutex;
    QStringList m_calls;
    QString m_installerVersion;
    QSemaphore m_logBackedUp;
};

ControlledWorker::Step succeed()
{
    return [](const StepContext &) { return true; };
}

ControlledWorker::Step fail()
{
    return [](const StepContext &context) {
        context.log(QStringLiteral(" !! step failed"));
        return false;
    };
}

// A step that runs program on the log process by the rules of every step.
ControlledWorker::Step runOnLogProcess(const QString &program, const QStringList &arguments)
{
    return [=](const StepContext &context) {
        const CommandRunner::Result result = context.runner->run(*context.logProcess, program, arguments);
        return !result.failed() && !context.interruptionRequested();
    };
}

// The stand-ins' sleeps carry a number of their own in their command line; only this test's
// own processes count (TestPlatform::ownProcessesWith), not those of a second copy of the suite.
using TestPlatform::isProcessAlive;
using TestPlatform::ownProcessesWith;

const QRegularExpression fertigLine(QStringLiteral("^\\n > Fertig! \\((\\d+(\\.\\d+)?(e[+-]\\d+)?)s\\)$"));

} // namespace

class TestWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void traceLines();
    void releaseRefusedBeforeAnyStep_data();
    void releaseRefusedBeforeAnyStep();
    void releaseRunNeedsExecutable_data();
    void releaseRunNeedsExecutable();
    void releaseRunOfOnlyTheExecutableCheck();
    void durationStoreHeldElsewhere_data();
    void durationStoreHeldElsewhere();
    void durationGivenUpIsReported_data();
    void durationGivenUpIsReported();
    void fullHistoryKeepsTheNewest();
    void releaseStageOrder_data();
    void releaseStageOrder();
    void copyOrSwap_data();
    void copyOrSwap();
    void setupRunSteps_data();
    void setupRunSteps();
    void failingStepEndsTheRun_data();
    void failingStepEndsTheRun();
    void progressStopsAtStageTargets();
    void remainingTime_data();
    void remainingTime();
    void outputOfTheLogProcessOnly();
    void outputCutByThePipe_data();
    void outputCutByThePipe();
    void longOutputArrivesWhole();
    void terminalFormOfEachPiece_data();
    void terminalFormOfEachPiece();
    void cancelWhileTheLogIsBackedUp();
    void startFailureFailsTheRun();
    void startRunRefusedWhileRunning();
    void stopRunOnIdleWorker();
    void cancelDuringLongCommand_data();
    void cancelDuringLongCommand();
    void cancelKillsEveryProcessInOrder();
    void runThatOutlastsTheStopWait();
    void recordChangeInTheUserInterfaceThread();
    void recordChangeWhileStopping();
    void recordChangeOfRemovedRecord();
    void recordChangeOnTheFileAsItIs();
    void eachRunWorksOnItsOwnRecord();
    void installerStage_data();
    void installerStage();
    void destroyedWhileRunning();
    void releaseRunOfOnlyTheVersionUpdate();
    void setupRunWithNothingChosen_data();
    void setupRunWithNothingChosen();
    void gitThatCannotStartEndsTheRelease();
    void severalRunsAtOnce();

private:
    std::unique_ptr<ProjektData> makeRecord(const QString &name = QStringLiteral("App"));
    void buildExecutable(const ProjektData &record);
    QString writeScript(const QString &name, const QByteArray &body);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWorker::initTestCase()
{
    FENNWERK_NEEDS_REAL_GIT();
    QVERIFY(!realGit().isEmpty());
}

void TestWorker::init()
{
    m_dir = std::make_unique<QTemporaryDir>(kitSafeTemporaryDir());
    QVERIFY(m_dir->isValid());
    isolateGit(m_dir->path());
    settingsStore().clear();
    QFile::remove(taskTimesFilePath());
}

void TestWorker::cleanup()
{
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

std::unique_ptr<ProjektData> TestWorker::makeRecord(const QString &name)
{
    const QString folder = m_dir->filePath(name);
    QDir().mkpath(folder);
    const QString pro = folder + QLatin1Char('/') + name + QStringLiteral(".pro");
    writeFile(pro, "SOURCES += main.cpp\n");
    std::unique_ptr<ProjektData> record = makeProject(pro);
    record->validityMagic = ProjektData::VALID_MAGIC;
    return record;
}

void TestWorker::buildExecutable(const ProjektData &record)
{
    QDir().mkpath(record.projectDirectory() + QStringLiteral("release"));
    const QString exe = record.projectDirectory() + QStringLiteral("release/") +
                        Platform::executableName(record.targetName());
    writeFile(exe, "PROGRAM");
    QVERIFY(!record.executablePath().isEmpty());
}

QString TestWorker::writeScript(const QString &name, const QByteArray &body)
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestWorker::traceLines()
{
    MessageCollector messages;
    {
        Worker worker(nullptr);
    }
    QCOMPARE(messages.debugLines(),
             QStringList({QStringLiteral("           Worker()"), QStringLiteral("           ~Worker()")}));
}

void TestWorker::releaseRunNeedsExecutable_data()
{
    QTest::addColumn<bool>("gitGroup");
    QTest::addColumn<bool>("cleanUp");

    QTest::newRow("nothing chosen") << false << false;
    QTest::newRow("only git steps") << true << false;
    QTest::newRow("clean and git") << true << true;
}

void TestWorker::releaseRunNeedsExecutable()
{
    QFETCH(bool, gitGroup);
    QFETCH(bool, cleanUp);

    auto record = makeRecord();
    ControlledWorker worker(record.get());
    worker.clean = succeed();
    worker.options.version = QStringLiteral("1.0.0");
    worker.options.gitGroup = gitGroup;
    worker.options.gitAddAll = gitGroup;
    worker.options.add_git_tag = gitGroup;
    worker.options.gitHochladen = gitGroup;
    worker.options.cleanUpProject = cleanUp;
    RunLog log(&worker);

    QVERIFY(worker.startRun(6));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Failed}));
    QCOMPARE(worker.runResult(), RunResult::Failed);
    QCOMPARE(log.output.size(), 2);
    QCOMPARE(log.output[0], QStringLiteral(" !! Failed: No Executable in /release/!"));
    QVERIFY(fertigLine.match(log.output[1]).hasMatch());
    QVERIFY(worker.calls().isEmpty());
    QVERIFY(!QFileInfo::exists(taskTimesFilePath()));
}

void TestWorker::releaseRunOfOnlyTheExecutableCheck()
{
    auto record = makeRecord();
    buildExecutable(*record);
    ControlledWorker worker(record.get());
    worker.options.version = QStringLiteral("2.0.0");
    RunLog log(&worker);

    MessageCollector messages;
    QElapsedTimer around;
    around.start();
    QVERIFY(worker.startRun(6));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    // The run measures itself within this: its closing line and its stored duration lie in it.
    const qint64 aroundMs = around.elapsed();
    QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));
    QVERIFY(worker.calls().isEmpty());

    // Progress from 0 to 100, the closing line, and an empty remaining time.
    QCOMPARE(log.statuses.constFirst(), 0);
    QCOMPARE(log.lastStatus(), 100);
    QCOMPARE(log.output.size(), 1);
    const QRegularExpressionMatch match = fertigLine.match(log.output[0]);
    QVERIFY2(match.hasMatch(), qPrintable(log.output[0]));
    const double seconds = match.captured(1).toDouble();
    QVERIFY2(seconds >= 0 && seconds * 1000 <= double(aroundMs) + 1,
             qPrintable(log.output[0] + QStringLiteral(" in %1 ms").arg(aroundMs)));
    QCOMPARE(log.remainingTimes.constLast(), QString());

    // The completed run is recorded, keys only, with its duration in tenths of a second.
    const QList<TaskOptions> times = loadTaskTimes();
    QCOMPARE(times.size(), 1);
    QVERIFY(sameKeys(times[0], TaskOptions()));
    QVERIFY2(times[0].time >= 0 && qint64(times[0].time) * 100 <= aroundMs,
             qPrintable(QStringLiteral("%1 tenths in %2 ms").arg(times[0].time).arg(aroundMs)));
    QVERIFY(messages.debugLines().contains(QStringLiteral("List of structs stored successfully.")));
}

void TestWorker::durationStoreHeldElsewhere_data()
{
    QTest::addColumn<bool>("fromTheStart");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("held when the run starts") << true
                                              << QStringList({QStringLiteral(" !> Die Laufzeitliste ") +
                                                              QDir::toNativeSeparators(taskTimesFilePath()) +
                                                              QStringLiteral(" ist seit über 2 s von einem "
                                                                             "anderen Lauf gesperrt: keine "
                                                                             "Zeitschätzung.")});
    QTest::newRow("taken while the run goes on") << false << QStringList();
}

void TestWorker::durationStoreHeldElsewhere()
{
    // Another process holds the duration store's lock for longer than a run waits for it: the
    // user interface never waits, a run that starts then says once that it has no estimate, and
    // the run completes without waiting for the store. Its duration is stored all the same, in
    // the background, once the lock is free.
    QFETCH(bool, fromTheStart);
    QFETCH(QStringList, lines);
    storeTaskTime(TaskOptions(), 5);
    const QByteArray before = readAll(taskTimesFilePath());
    ProcessFileLock other;
    if (fromTheStart)
        QVERIFY(other.lock(taskTimesFilePath() + QStringLiteral(".lock"), 0));

    auto record = makeRecord();
    buildExecutable(*record);
    Gate gate;
    std::atomic<bool> stepEntered{false};
    ControlledWorker worker(record.get());
    worker.options.version = QStringLiteral("2.0.0");
    worker.options.updateVersionInFile = true;
    worker.versionUpdate = [&](const StepContext &context) {
        stepEntered = true;
        return gate.pass(context);
    };
    RunLog log(&worker);

    QVERIFY(worker.startRun(6));
    // The estimate is read in the run's thread, not here: had this thread waited for the store's
    // lock, the line that says so would be in the log already (this thread's lines are emitted
    // at once); it comes from the run, after the start has returned (counted below).
    QVERIFY2(log.output.isEmpty(), qPrintable(log.text()));
    QTRY_VERIFY_WITH_TIMEOUT(stepEntered, 30000);
    if (!fromTheStart)
        QVERIFY(other.lock(taskTimesFilePath() + QStringLiteral(".lock"), 0));
    gate.open();
    // Ended while the lock is still held: the end does not wait for the store.
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));
    QCOMPARE(log.output.filter(QStringLiteral("Laufzeitliste")), lines);
    QCOMPARE(log.output.filter(QStringLiteral("Dauer")), QStringList());
    QCOMPARE(readAll(taskTimesFilePath()), before);

    other.unlock();
    QTRY_COMPARE_WITH_TIMEOUT(loadTaskTimes().size(), 2, 60000);
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(log.output.filter(QStringLiteral("Dauer")), QStringList());
    QVERIFY(!readAll(worker.runLogFile()).contains("Dauer nicht gespeichert"));
}

void TestWorker::durationGivenUpIsReported_data()
{
    QTest::addColumn<bool>("logOpen");
    QTest::newRow("while the run's log is open") << true;
    QTest::newRow("after the run's end") << false;
}

void TestWorker::durationGivenUpIsReported()
{
    // A duration store that cannot be made after its retries is reported once: in the run's log
    // while that is open, else at the end of the run's file and to a terminal; the run stays
    // completed either way.
    QFETCH(bool, logOpen);
    storeTaskTime(TaskOptions(), 5);
    const QByteArray before = readAll(taskTimesFilePath());
    ProcessFileLock other;
    QVERIFY(other.lock(taskTimesFilePath() + QStringLiteral(".lock"), 0));
    // Held beyond the retries: met without a minute's wait. After the run's end the retries have
    // the lock in time and meet a folder in the file's place, which takes no file.
    if (logOpen)
        setTaskTimesLockWaits(20, 200);

    auto record = makeRecord();
    buildExecutable(*record);
    ControlledWorker worker(record.get());
    worker.options.version = QStringLiteral("2.0.0");
    QMutex terminalMutex;
    QStringList terminal;
    worker.lateLine = [&](const QString &line) {
        QMutexLocker lock(&terminalMutex);
        terminal << line;
    };
    RunLog log(&worker);
    QVERIFY(worker.startRun(6));
    QString expected;
    if (logOpen) {
        // The user-interface thread takes nothing meanwhile: the run's end cannot come before the
        // store is given up.
        QVERIFY(worker.wait(QDeadlineTimer(QDeadlineTimer::Forever)));
        QThreadPool::globalInstance()->waitForDone();
        setTaskTimesLockWaits(2000, 60000);
        expected = QStringLiteral(" !> Dauer nicht gespeichert: der Speicher der Laufzeiten blieb gesperrt");
        QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
        other.unlock();
        QCOMPARE(log.output.count(expected), 1);
        // Before the closing line.
        QVERIFY(log.output.indexOf(expected) < log.output.size() - 1);
        QVERIFY(log.output.constLast().contains(QStringLiteral(" > Fertig! (")));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
        QVERIFY(QFile::remove(taskTimesFilePath()));
        QVERIFY(QDir().mkpath(taskTimesFilePath()));
        other.unlock();
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(QDir(taskTimesFilePath()).removeRecursively());
        QVERIFY(writeFile(taskTimesFilePath(), before));
        expected = QStringLiteral(" !> Dauer nicht gespeichert: ") +
                   QDir::toNativeSeparators(taskTimesFilePath()) + QStringLiteral(": ");
        QCOMPARE(log.output.filter(QStringLiteral("Dauer")), QStringList());
        QCOMPARE(terminal.size(), 1);
        QVERIFY2(terminal.constFirst().startsWith(expected), qPrintable(terminal.constFirst()));
        expected = terminal.constFirst();
    }
    QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));
    QCOMPARE(readAll(taskTimesFilePath()), before);

    // The run's file has the line once, at its end, and still tells of a completed run.
    const QString file = QString::fromUtf8(readAll(worker.runLogFile()));
    QCOMPARE(file.count(expected), 1);
    QVERIFY2(file.trimmed().endsWith(expected.trimmed()) || logOpen, qPrintable(file));
    QVERIFY(file.contains(QStringLiteral("\nErgebnis: Abgeschlossen\n")));
    if (logOpen)
        QCOMPARE(terminal, QStringList());
}

void TestWorker::fullHistoryKeepsTheNewest()
{
    // A store of 10,000 runs: the run's duration replaces the oldest entry.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << qint32(10000);
        for (qint32 i = 0; i < 10000; ++i) {
            out.writeRawData(QByteArray(10, '\0').constData(), 10);
            out << qint32(100000 + i);
        }
    }
    QVERIFY(writeFile(taskTimesFilePath(), bytes));

    auto record = makeRecord();
    buildExecutable(*record);
    ControlledWorker worker(record.get());
    worker.options.version = QStringLiteral("2.0.0");
    RunLog log(&worker);
    QVERIFY(worker.startRun(6));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));

    QCOMPARE(readAll(taskTimesFilePath()).size(), 4 + 14 * 10000);
    const QList<TaskOptions> kept = loadTaskTimes();
    QCOMPARE(kept.size(), 10000);
    QCOMPARE(kept.constFirst().time, 100001);
    QCOMPARE(kept.at(9998).time, 109999);
    QVERIFY(kept.constLast().time < 100000);
}

void TestWorker::releaseStageOrder_data()
{
    QTest::addColumn<bool>("updateVersion");
    QTest::addColumn<bool>("installerGroup");
    QTest::addColumn<bool>("cleanUp");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing") << false << false << false << QStringList();
    QTest::newRow("only the version update") << true << false << false << QStringList({"runVersionUpdate"});
    QTest::newRow("only the clean") << false << false << true << QStringList({"mingwclean"});
    QTest::newRow("installer files and copy")
        << false << true << false << QStringList({"createInstallerFiles", "copyBuildFolder"});
    QTest::newRow("everything") << true << true << true
                                << QStringList({"runVersionUpdate", "createInstallerFiles", "mingwclean",
                                                "copyBuildFolder"});
}

void TestWorker::releaseStageOrder()
{
    QFETCH(bool, updateVersion);
    QFETCH(bool, installerGroup);
    QFETCH(bool, cleanUp);
    QFETCH(QStringList, expected);

    auto record = makeRecord();
    buildExecutable(*record);
    ControlledWorker worker(record.get());
    worker.versionUpdate = worker.installerFiles = worker.clean = worker.copy = worker.swap = succeed();
    worker.options.version = QStringLiteral("3.1.4");
    worker.options.updateVersionInFile = updateVersion;
    worker.options.installerGroup = installerGroup;
    worker.options.cleanUpProject = cleanUp;
    RunLog log(&worker);

    QVERIFY(worker.startRun(6));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(worker.calls(), expected);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));
    if (installerGroup)
        QCOMPARE(worker.installerVersion(), QStringLiteral("3.1.4"));
    QCOMPARE(loadTaskTimes().size(), 1);
}

void TestWorker::copyOrSwap_data()
{
    QTest::addColumn<bool>("copyRelease");
    QTest::addColumn<bool>("dataFolderExists");
    QTest::addColumn<QString>("expected");

    QTest::newRow("swap into an existing package") << true << true << "swapExecutable";
    QTest::newRow("swap wanted, no package yet") << true << false << "copyBuildFolder";
    QTest::newRow("full copy") << false << true << "copyBuildFolder";
}

void TestWorker::copyOrSwap()
{
    QFETCH(bool, copyRelease);
    QFETCH(bool, dataFolderExists);
    QFETCH(QString, expected);

    auto record = makeRecord();
    buildExecutable(*record);
    if (dataFolderExists)
        QDir().mkpath(record->projectDirectory() + QStringLiteral("installer/packages/com.example.app/data"));
    ControlledWorker worker(record.get());
    worker.installerFiles = worker.copy = worker.swap = succeed();
    worker.options.version = QStringLiteral("1.0.0");
    worker.options.installerGroup = true;
    worker.options.copyRelease = copyRelease;
    RunLog log(&worker);

    QVERIFY(worker.startRun(6));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(worker.calls(), QStringList({QStringLiteral("createInstallerFiles"), expected}));
}

void TestWorker::setupRunSteps_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");

    const QStringList setup = {"restructureProject", "gitSetup", "createInstallerFiles"};
    QTest::newRow("mode 4") << 4 << setup;
    QTest::newRow("mode 5") << 5 << setup;
    QTest::newRow("mode 0") << 0 << QStringList();
    QTest::newRow("mode 7") << 7 << QStringList();
}

void TestWorker::setupRunSteps()
{
    QFETCH(int, mode);
    QFETCH(QStringList, expected);

    auto record = makeRecord();
    writeFile(record->projectDirectory() + QStringLiteral("version.h"), "#define APP_VERSION \"4.5.6\"\n");
    ControlledWorker worker(record.get());
    worker.restructure = worker.git = worker.installerFiles = succeed();
    RunLog log(&worker);

    QVERIFY(worker.startRun(mode));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(worker.calls(), expected);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));
    if (!expected.isEmpty())
        QCOMPARE(worker.installerVersion(),
                 QStringLiteral("4.5.6")); // the project's version, not the options'
    QCOMPARE(loadTaskTimes().size(), 1);
}

void TestWorker::failingStepEndsTheRun_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("restructure") << 4 << "restructureProject" << QStringList({"restructureProject"});
    QTest::newRow("git setup") << 5 << "gitSetup" << QStringList({"restructureProject", "gitSetup"});
    QTest::newRow("setup installer files")
        << 4 << "createInstallerFiles"
        << QStringList({"restructureProject", "gitSetup", "createInstallerFiles"});
    QTest::newRow("version update") << 6 << "runVersionUpdate" << QStringList({"runVersionUpdate"});
    QTest::newRow("release installer files")
        << 6 << "createInstallerFiles" << QStringList({"runVersionUpdate", "createInstallerFiles"});
    QTest::newRow("copy") << 6 << "copyBuildFolder"
                          << QStringList({"runVersionUpdate", "createInstallerFiles", "copyBuildFolder"});
}

void TestWorker::failingStepEndsTheRun()
{
    QFETCH(int, mode);
    QFETCH(QString, failing);
    QFETCH(QStringList, expected);

    auto record = makeRecord();
    record->installerEnabled = true; // a project without one ends its setup run early, see below
    buildExecutable(*record);
    ControlledWorker worker(record.get());
    worker.restructure = failing == QLatin1String("restructureProject") ? fail() : succeed();
    worker.git = failing == QLatin1String("gitSetup") ? fail() : succeed();
    worker.installerFiles = failing == QLatin1String("createInstallerFiles") ? fail() : succeed();
    worker.versionUpdate = failing == QLatin1String("runVersionUpdate") ? fail() : succeed();
    worker.copy = failing == QLatin1String("copyBuildFolder") ? fail() : succeed();
    worker.options.version = QStringLiteral("1.0.0");
    worker.options.updateVersionInFile = true;
    worker.options.installerGroup = true;
    worker.options.gitGroup = true;
    RunLog log(&worker);

    QVERIFY(worker.startRun(mode));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(worker.calls(), expected);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Failed}));
    QCOMPARE(log.output.size(), 2);
    QCOMPARE(log.output[0], QStringLiteral(" !! step failed"));
    QCOMPARE(log.lastStatus(), 100);
    QVERIFY(!QFileInfo::exists(taskTimesFilePath()));
}

void TestWorker::progressStopsAtStageTargets()
{
    // No history: a setup run is estimated at 10, one progress tick every 10 ms.
    auto record = makeRecord();
    Gate gates[3];
    ControlledWorker worker(record.get());
    worker.restructure = [&](const StepContext &context) { return gates[0].pass(context); };
    worker.git = [&](const StepContext &context) { return gates[1].pass(context); };
    worker.installerFiles = [&](const StepContext &context) { return gates[2].pass(context); };
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    QCOMPARE(log.statuses, QList<int>({0}));
    const int limits[3] = {33, 66, 99};
    for (int stage = 0; stage < 3; ++stage) {
        QTRY_COMPARE_WITH_TIMEOUT(log.lastStatus(), limits[stage], 30000);
        // The progress tick: the worker's timer that runs every 10 ms (the estimate's tenths).
        QList<QTimer *> ticking;
        for (QTimer *timer : worker.findChildren<QTimer *>()) {
            if (timer->isActive() && !timer->isSingleShot() && timer->interval() == 10)
                ticking << timer;
        }
        QCOMPARE(ticking.size(), 1);
        // Twenty further ticks while the stage is still going on change nothing (counted after
        // the worker's own handler of each tick, which was connected first).
        QObject counter;
        int ticks = 0;
        connect(ticking.constFirst(), &QTimer::timeout, &counter, [&ticks] { ++ticks; });
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 20, 30000);
        QCOMPARE(log.lastStatus(), limits[stage]);
        QVERIFY(!log.ended());
        gates[stage].open();
    }
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.lastStatus(), 100);

    // One step at a time, never beyond 99 before the end (the last stage repeats 99).
    for (qsizetype i = 1; i < log.statuses.size() - 1; ++i) {
        QVERIFY(log.statuses[i] - log.statuses[i - 1] <= 1);
        QVERIFY(log.statuses[i] >= log.statuses[i - 1]);
        QVERIFY(log.statuses[i] <= 99);
    }
    QCOMPARE(log.statuses.count(100), 1);
}

void TestWorker::remainingTime_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QList<qint32>>("history");
    QTest::addColumn<int>("estimate"); // tenths of a second

    QTest::newRow("release run, no history: 400") << "1.0.0" << QList<qint32>() << 400;
    QTest::newRow("setup run, no history: 10") << QString() << QList<qint32>() << 10;
    QTest::newRow("average of the history: 310") << "1.0.0" << QList<qint32>({300, 310, 320}) << 310;
    QTest::newRow("estimate already passed") << "1.0.0" << QList<qint32>({5}) << 5;
}

void TestWorker::remainingTime()
{
    QFETCH(QString, version);
    QFETCH(QList<qint32>, history);
    QFETCH(int, estimate);

    TaskOptions options;
    options.version = version;
    options.updateVersionInFile = !version.isEmpty();
    for (qint32 time : history)
        storeTaskTime(options, time);

    auto record = makeRecord();
    Gate gate;
    ControlledWorker worker(record.get());
    const ControlledWorker::Step blocked = [&](const StepContext &context) { return gate.pass(context); };
    worker.restructure = worker.versionUpdate = blocked;
    worker.git = worker.installerFiles = fail();
    worker.options = options;
    RunLog log(&worker);

    QVERIFY(worker.startRun(version.isEmpty() ? 4 : 6));
    QTRY_COMPARE_WITH_TIMEOUT(log.remainingTimes.size(), 2, 30000);
    // The text a tick shows after elapsedMs of the run: (estimate - elapsed tenths) / 10,
    // truncated, at least 1.
    const auto shownAfter = [estimate](qint64 elapsedMs) {
        return qMax(1, int((double(estimate) - double(elapsedMs) / 100.0) / 10.0));
    };
    // The first tick comes a second after the start (a coarse timer may be 5 % early), later on
    // a busy machine, but never later than this thread saw it on a clock started before the run's.
    const QString first = log.remainingTimes[0];
    const int shown = first.mid(3, first.size() - 4).toInt();
    QCOMPARE(first, QStringLiteral(" ~ %1s").arg(shown));
    QVERIFY2(shown >= shownAfter(log.remainingTimesAt[0]) && shown <= shownAfter(900),
             qPrintable(first + QStringLiteral(" after at most %1 ms").arg(log.remainingTimesAt[0])));
    // Once the estimate has passed, every tick says 1 s.
    if (shownAfter(900) == 1)
        QCOMPARE(log.remainingTimes[1], QStringLiteral(" ~ 1s"));
    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.remainingTimes.constLast(), QString());
}

void TestWorker::outputOfTheLogProcessOnly()
{
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    auto record = makeRecord();
    ControlledWorker worker(record.get());
    worker.restructure = [](const StepContext &context) {
        // What the auxiliary process prints is for the step only.
        const CommandRunner::Result probe =
            context.runner->run(*context.auxProcess, QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("echo verborgen")});
        return probe.succeeded() &&
               QString::fromUtf8(context.auxProcess->readAllStandardOutput()) == "verborgen\n";
    };
    worker.git = runOnLogProcess(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), QStringLiteral("printf 'eins\\nzwei Grüße\\n'")});
    worker.installerFiles = runOnLogProcess(QStringLiteral("/bin/sh"),
                                            {QStringLiteral("-c"), QStringLiteral("printf 'fehler\\n' >&2")});
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));
    const QString text = log.text();
    QVERIFY2(text.startsWith(QStringLiteral("    eins\nzwei Grüße\n    fehler\n\n > Fertig! (")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("verborgen")));
    for (const QString &piece : std::as_const(log.output))
        QVERIFY(piece.startsWith(QStringLiteral("    ")) ||
                piece.startsWith(QStringLiteral("\n > Fertig! (")));
}

void TestWorker::outputCutByThePipe_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    // At GATE the script waits until the run has read what it printed before: the pipe delivers
    // the text in two reads.
    QTest::newRow("line in two reads") << "printf 'hal'; GATE; printf 'lo\\nwelt\\n'"
                                       << "hallo\nwelt\n";
    QTest::newRow("character in two reads") << "printf 'Gr\\303'; GATE; printf '\\274n\\n'"
                                            << "Grün\n";
    QTest::newRow("last line without a break") << "printf 'eins\\n'; GATE; printf 'zwei'"
                                               << "eins\nzwei";
    QTest::newRow("output of a killed program") << "printf 'eins\\nzw'; kill -9 $$"
                                                << "eins\nzw";
}

void TestWorker::outputCutByThePipe()
{
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    QFETCH(QString, script);
    QFETCH(QString, expected);

    // The first read of the program's output, once the worker's own handler has taken it (it was
    // connected first), makes the file that the script waits for at GATE.
    const QString readOnce = m_dir->filePath(QStringLiteral("gelesen"));
    QString body = script;
    body.replace(QStringLiteral("GATE"), QStringLiteral("until [ -e \"$1\" ]; do sleep 0.01; done"));
    auto record = makeRecord();
    ControlledWorker worker(record.get());
    worker.restructure = [body, readOnce](const StepContext &context) {
        const QMetaObject::Connection read = QObject::connect(
            context.logProcess, &QProcess::readyReadStandardOutput, context.logProcess,
            [readOnce] { QFile(readOnce).open(QIODevice::WriteOnly); }, Qt::DirectConnection);
        context.runner->run(*context.logProcess, QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), body, QStringLiteral("sh"), readOnce});
        QObject::disconnect(read);
        context.log(QStringLiteral("|"));
        return false;
    };
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    // Each piece is indented once and, but for the program's last one, ends at a line break;
    // pieces may join what several reads brought.
    const QStringList pieces = log.output.mid(0, log.output.size() - 2);
    QString joined;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QVERIFY2(pieces[i].startsWith(QStringLiteral("    ")), qPrintable(pieces[i]));
        QVERIFY2(i == pieces.size() - 1 || pieces[i].endsWith(QLatin1Char('\n')), qPrintable(pieces[i]));
        joined += pieces[i].mid(4);
    }
    QCOMPARE(joined, expected);
    QCOMPARE(log.output.at(log.output.size() - 2), QStringLiteral("|"));
}

void TestWorker::terminalFormOfEachPiece_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain lines") << QByteArray("eins\nzwei\n") << QByteArray("    eins\n    zwei\n");
    QTest::newRow("no break at the end") << QByteArray("eins\nzwei") << QByteArray("    eins\n    zwei\n");
    QTest::newRow("empty lines") << QByteArray("\n\nx\n") << QByteArray("    \n    \n    x\n");
    // Kept as the program printed them: a terminal shows a carriage return as such.
    QTest::newRow("carriage returns") << QByteArray("10%\r20%\r\n") << QByteArray("    10%\r20%\r\n");
    QTest::newRow("Windows line ends")
        << QByteArray("eins\r\nzwei\r\n") << QByteArray("    eins\r\n    zwei\r\n");
    QTest::newRow("umlauts") << QByteArray("Gr\xc3\xbcn\nwei\xc3\x9f\n")
                             << QByteArray("    Gr\xc3\xbcn\n    wei\xc3\x9f\n");
}

// What a terminal prints of each piece is the piece with the lines after its first indented,
// ended by one line break, however the worker made it.
void TestWorker::terminalFormOfEachPiece()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, expected);

    // A program that prints exactly these bytes, on every system.
    StandInProgram printer(m_dir->filePath(QStringLiteral("bin")),
                           Platform::executableName(QStringLiteral("printer")));
    printer.setOutput(output);
    auto record = makeRecord();
    ControlledWorker worker(record.get());
    const QString program = printer.path();
    worker.restructure = [program](const StepContext &context) {
        context.log(QStringLiteral(" > vorher"));
        context.runner->run(*context.logProcess, program, {});
        context.log(QStringLiteral(" > nachher\nzweite Zeile"));
        return false;
    };
    QStringList pieces;
    QByteArrayList printed;
    connect(&worker, &Worker::newOutput, this, [&pieces](const QString &text) { pieces << text; });
    connect(&worker, &Worker::newOutputForTerminal, this,
            [&printed](const QByteArray &text) { printed << text; });
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(printed.size(), pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i)
        QCOMPARE(printed.at(i), Worker::terminalText(pieces.at(i)));
    const QByteArray all = printed.join();
    const QByteArray around = " > vorher\n" + expected + " > nachher\n    zweite Zeile\n";
    QVERIFY2(all.contains(around), all.constData());
}

void TestWorker::longOutputArrivesWhole()
{
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    // 50,000 numbered lines, one of them far longer than a piece of the log.
    const QString script =
        QStringLiteral("seq 1 25000; head -c 20000 /dev/zero | tr '\\0' x; echo; seq 25001 50000");
    QString expected;
    for (int i = 1; i <= 25000; ++i)
        expected += QString::number(i) + QLatin1Char('\n');
    expected += QString(20000, QLatin1Char('x')) + QLatin1Char('\n');
    for (int i = 25001; i <= 50000; ++i)
        expected += QString::number(i) + QLatin1Char('\n');

    auto record = makeRecord();
    ControlledWorker worker(record.get());
    worker.restructure = [script](const StepContext &context) {
        context.log(QStringLiteral(" > vorher"));
        const bool ok =
            context.runner
                ->run(*context.logProcess, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script})
                .succeeded();
        context.log(QStringLiteral(" > nachher"));
        return ok;
    };
    worker.git = worker.installerFiles = succeed();
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 60000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));
    QCOMPARE(log.output.constFirst(), QStringLiteral(" > vorher"));
    QCOMPARE(log.output.at(log.output.size() - 2), QStringLiteral(" > nachher"));
    QString joined;
    for (qsizetype i = 1; i < log.output.size() - 2; ++i) {
        const QString &piece = log.output[i];
        QVERIFY(piece.startsWith(QStringLiteral("    ")));
        QVERIFY(piece.endsWith(QLatin1Char('\n')));
        joined += piece.mid(4);
    }
    QCOMPARE(joined.size(), expected.size());
    QVERIFY(joined == expected);
    // Handed over in more than a few pieces, not one per read nor all at once.
    QVERIFY(log.output.size() > 10);
}

void TestWorker::cancelWhileTheLogIsBackedUp()
{
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    // The user-interface thread takes no log for a while, so the run waits for it; a cancel
    // must not wait for the log.
    auto record = makeRecord();
    ControlledWorker worker(record.get());
    worker.restructure = [](const StepContext &context) {
        return context.runner
            ->run(*context.logProcess, QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("exec yes Zeile")})
            .succeeded();
    };
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    // Without an event loop here until the run waits for this thread to take its log.
    QVERIFY(worker.waitUntilTheLogIsBackedUp(120000));

    MessageCollector messages;
    QVERIFY(worker.stopRun());
    QVERIFY(worker.isFinished());
    QVERIFY(!messages.debugLines().contains(QStringLiteral("Still running!")));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Cancelled}));
    QVERIFY(log.text().contains(QStringLiteral("    Zeile\nZeile\n")));
}

void TestWorker::startFailureFailsTheRun()
{
    auto record = makeRecord();
    ControlledWorker worker(record.get());
    const QString missing = m_dir->filePath(QStringLiteral("bin/git"));
    worker.restructure = runOnLogProcess(missing, {QStringLiteral("status")});
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Failed}));
    QCOMPARE(worker.calls(), QStringList({QStringLiteral("restructureProject")}));
    QVERIFY2(log.output[0].startsWith(QStringLiteral(" !! Programm konnte nicht gestartet werden: ") +
                                      missing + QStringLiteral(" (")),
             qPrintable(log.output[0]));
    QVERIFY(log.output[0].endsWith(QLatin1Char(')')));
    QVERIFY(!QFileInfo::exists(taskTimesFilePath()));
}

void TestWorker::startRunRefusedWhileRunning()
{
    auto record = makeRecord();
    Gate gate;
    ControlledWorker worker(record.get());
    worker.restructure = [&](const StepContext &context) { return gate.pass(context); };
    worker.git = worker.installerFiles = succeed();
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    QVERIFY(worker.isRunning());
    QVERIFY(!worker.startRun(6));
    QCOMPARE(log.statuses, QList<int>({0}));
    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(worker.calls(), QStringList({"restructureProject", "gitSetup", "createInstallerFiles"}));
    QCOMPARE(log.results.size(), 1);
}

void TestWorker::stopRunOnIdleWorker()
{
    auto record = makeRecord();
    Worker worker(record.get());
    RunLog log(&worker);
    MessageCollector messages;
    QVERIFY(worker.stopRun());
    QVERIFY(messages.debugLines().isEmpty());
    QVERIFY(log.output.isEmpty());
    QCOMPARE(worker.runResult(), RunResult::NotEnded);
}

void TestWorker::cancelDuringLongCommand_data()
{
    QTest::addColumn<bool>("realGit");
    QTest::newRow("git stand-in that sleeps") << false;
    QTest::newRow("real git waiting for its commit hook") << true;
}

void TestWorker::cancelDuringLongCommand()
{
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    QFETCH(bool, realGit);

    auto record = makeRecord();
    buildExecutable(*record);
    const QString repo = record->projectDirectory();
    QString program;
    QByteArray marker;
    if (realGit) {
        // "git commit" waits for the hook it started, a child of its own.
        program = StepTestTools::realGit();
        git(repo, {QStringLiteral("init"), QStringLiteral("-q")});
        marker = "100321";
        const QString hook =
            writeScript(QStringLiteral("App/.git/hooks/pre-commit"), "sleep " + marker + "\n");
        QCOMPARE(hook, repo + QStringLiteral(".git/hooks/pre-commit"));
    } else {
        marker = "100123";
        program = writeScript(QStringLiteral("bin/git"), "sleep " + marker + " &\nwait\n");
    }
    settingsStore().setValue(QStringLiteral("GitExePath"), program);
    QVERIFY(ownProcessesWith(marker).isEmpty());

    // The real steps (none is replaced).
    ControlledWorker worker(record.get());
    worker.options.version = QStringLiteral("1.0.0");
    worker.options.commitMessage = QStringLiteral("Release 1.0.0");
    worker.options.gitGroup = worker.options.gitAddAll = worker.options.add_git_tag = true;
    worker.options.gitHochladen = true;
    RunLog log(&worker);

    QVERIFY(worker.startRun(6));
    QTRY_VERIFY_WITH_TIMEOUT(!ownProcessesWith(marker).isEmpty(), 30000);
    const QList<qint64> started = ownProcessesWith(marker);
    // The stop below is to find the program that waits for it held by the runner, and end it
    // itself. (The runner takes its hold a moment after the start; a stop before that ends the
    // program from the worker thread instead, as tst_commandrunner shows.)
    QTRY_VERIFY_WITH_TIMEOUT(worker.holdsAProgram(), 30000);

    MessageCollector messages;
    QVERIFY(worker.stopRun());

    // The wait in the worker thread returned at once: the thread ended within stopRun's wait.
    QVERIFY(worker.isFinished());
    const QStringList debug = messages.debugLines();
    QCOMPARE(debug.constFirst(), QStringLiteral("Quit Worker!"));
    QCOMPARE(debug.mid(1, 4),
             QStringList({QStringLiteral(" KIlled: ") + program, QStringLiteral(" not running: "),
                          QStringLiteral(" not running: "), QStringLiteral(" not running: ")}));
    QCOMPARE(debug.at(5), QStringLiteral("Wait for Quit Worker!"));
    QVERIFY(!debug.contains(QStringLiteral("Still running!")));

    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Cancelled}));
    QVERIFY2(log.output.contains(QStringLiteral(" !> Killed: ") + program), qPrintable(log.text()));
    QVERIFY(!log.text().contains(QStringLiteral(" > git tag")));
    QVERIFY(fertigLine.match(log.output.constLast()).hasMatch());
    QVERIFY(!QFileInfo::exists(taskTimesFilePath()));

    // Neither the program nor what it started is left.
    for (qint64 pid : started)
        QTRY_VERIFY_WITH_TIMEOUT(!isProcessAlive(pid), 30000);
    QVERIFY(ownProcessesWith(marker).isEmpty());
}

void TestWorker::cancelKillsEveryProcessInOrder()
{
    // The installer stage runs three programs at once; a cancel ends them all, each with the
    // helper it started.
    auto record = makeRecord();
    StandInProgram sleeper(m_dir->filePath(QStringLiteral("bin")),
                           Platform::executableName(QStringLiteral("sleeper")));
    sleeper.setHang(true);
    sleeper.setDescendants(1);
    const QString program = sleeper.path();
    std::atomic<bool> allHeld{false};
    ControlledWorker worker(record.get());
    worker.restructure = [program, &allHeld](const StepContext &context) {
        const QList<QProcess *> processes = {context.auxProcess, context.deployProcess, context.repoProcess};
        for (QProcess *process : processes) {
            if (!context.runner->start(*process, program, {QStringLiteral("100456")}))
                return false;
        }
        // start() returns once the runner holds the program: the stop ends all three itself.
        allHeld = true;
        bool ok = true;
        for (QProcess *process : processes)
            ok = !context.runner->waitForEnd(*process).failed() && ok;
        return ok;
    };
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    QTRY_VERIFY_WITH_TIMEOUT(allHeld, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(sleeper.callCount(), 6, 30000);
    QList<qint64> sleeping;
    for (const StandInProgram::Call &call : sleeper.calls())
        sleeping << call.processId;
    MessageCollector messages;
    QVERIFY(worker.stopRun());
    QVERIFY(worker.isFinished());

    const QStringList debug = messages.debugLines();
    QCOMPARE(debug.mid(1, 4),
             QStringList({QStringLiteral(" not running: "), QStringLiteral(" KIlled: ") + program,
                          QStringLiteral(" KIlled: ") + program, QStringLiteral(" KIlled: ") + program}));
    QCOMPARE(log.output.mid(0, 3), QStringList(3, QStringLiteral(" !> Killed: ") + program));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Cancelled}));
    for (qint64 pid : sleeping)
        QTRY_VERIFY_WITH_TIMEOUT(!isProcessAlive(pid), 30000);
    QVERIFY(ownProcessesWith("100456").isEmpty());
}

void TestWorker::runThatOutlastsTheStopWait()
{
    auto record = makeRecord();
    Gate gate;
    std::atomic<bool> entered{false};
    ControlledWorker worker(record.get());
    // Whatever happens below: the worker's end waits for its thread, which waits for the gate.
    const auto openAtTheEnd = qScopeGuard([&gate] { gate.open(); });
    // A step that does not look at the stop request: it goes on only once the test lets it, after
    // stopRun() has given up waiting for it (3 s).
    worker.restructure = [&](const StepContext &) {
        entered = true;
        gate.passIgnoringStop();
        return true;
    };
    worker.git = worker.installerFiles = succeed();
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    QTRY_VERIFY_WITH_TIMEOUT(entered, 30000);
    MessageCollector messages;
    QVERIFY(worker.stopRun());
    QVERIFY(messages.debugLines().contains(QStringLiteral("Still running!")));
    QVERIFY(worker.isRunning());
    QVERIFY(!log.ended());

    // It goes on in the background and ends as any run does.
    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Cancelled}));
    QCOMPARE(log.lastStatus(), 100);
    QVERIFY(fertigLine.match(log.output.constLast()).hasMatch());
    // Only the steps look at the stop; these ones went on, but nothing is recorded.
    QCOMPARE(worker.calls(), QStringList({QStringLiteral("restructureProject"), QStringLiteral("gitSetup"),
                                          QStringLiteral("createInstallerFiles")}));
    QVERIFY(!QFileInfo::exists(taskTimesFilePath()));
}

void TestWorker::recordChangeInTheUserInterfaceThread()
{
    ProjektDataList list(m_dir->filePath(QStringLiteral("projectsList.settings")));
    ProjektData *record = makeRecord().release();
    list.append(record);

    ControlledWorker worker(record);
    std::atomic<QThread *> changeThread{nullptr};
    worker.restructure = [&](const StepContext &context) {
        context.changeRecord([&](ProjektData &project) {
            changeThread = QThread::currentThread();
            project.setAppIconPath(project.projectDirectory() + QStringLiteral("icons/appicon.ico"));
        });
        // The change is done when the call returns.
        return context.project->appIconPath.endsWith(QStringLiteral("icons/appicon.ico"));
    };
    worker.git = worker.installerFiles = succeed();
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));
    QCOMPARE(changeThread.load(), QThread::currentThread());

    // The list was saved with the change.
    ProjektDataList reread(list.filePath);
    QVERIFY(reread.load());
    QCOMPARE(reread.records.size(), 1);
    QCOMPARE(reread.records[0]->appIconPath, record->appIconPath);
}

void TestWorker::recordChangeWhileStopping()
{
    ProjektDataList list(m_dir->filePath(QStringLiteral("projectsList.settings")));
    ProjektData *record = makeRecord().release();
    list.append(record);

    MessageCollector messages;
    std::atomic<bool> entered{false};
    ControlledWorker worker(record);
    // The step asks for its record change just when the user-interface thread waits for the
    // thread in stopRun, which it says just before.
    worker.restructure = [&](const StepContext &context) {
        entered = true;
        const QDeadlineTimer deadline(60000);
        while (!messages.debugLines().contains(QStringLiteral("Wait for Quit Worker!"))) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(1);
        }
        context.changeRecord(
            [](ProjektData &project) { project.setUpdaterIconPath(QStringLiteral("u.png")); });
        return !context.interruptionRequested();
    };
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    QTRY_VERIFY_WITH_TIMEOUT(entered, 30000);
    QVERIFY(worker.stopRun());
    QVERIFY(!messages.debugLines().contains(QStringLiteral("Still running!")));
    QVERIFY(worker.isFinished());
    QCOMPARE(record->updaterIconPath, QStringLiteral("u.png"));
    ProjektDataList reread(list.filePath);
    QVERIFY(reread.load());
    QCOMPARE(reread.records[0]->updaterIconPath, QStringLiteral("u.png"));

    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Cancelled}));
}

void TestWorker::recordChangeOfRemovedRecord()
{
    ProjektDataList list(m_dir->filePath(QStringLiteral("projectsList.settings")));
    ProjektData *record = makeRecord().release();
    list.append(record);
    QVERIFY(list.remove(record)); // retired: still valid, no longer in the list

    ControlledWorker worker(record);
    worker.restructure = [](const StepContext &context) {
        context.changeRecord([](ProjektData &project) { project.setAppIconPath(QStringLiteral("a.ico")); });
        return true;
    };
    worker.git = worker.installerFiles = succeed();
    RunLog log(&worker);

    QVERIFY(worker.startRun(4));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));
    QCOMPARE(record->appIconPath, QStringLiteral("a.ico"));
    QVERIFY(!QFileInfo::exists(list.filePath));
}

// The list file is shared with other processes: a run's record change is made on the file as
// it is, by the record's id, and one that cannot get the list's lock is said in the run's log.
void TestWorker::recordChangeOnTheFileAsItIs()
{
    ProjektDataList list(m_dir->filePath(QStringLiteral("projectsList.settings")));
    ProjektData *record = makeRecord().release();
    list.append(record);
    QCOMPARE(list.transact([](ProjektDataList &) { return true; }, 0), ProjektDataList::FileResult::Done);
    {
        ProjektDataList other(list.filePath);
        QVERIFY(other.load());
        other.records.at(0)->description = QStringLiteral("von dort");
        QVERIFY(other.save());
        other.filePath.clear();
    }

    QString text;
    const auto runChangingTheIcon = [&](const QString &icon) {
        auto worker = std::make_unique<ControlledWorker>(record);
        worker->restructure = [icon](const StepContext &context) {
            context.changeRecord([icon](ProjektData &project) { project.setAppIconPath(icon); });
            return true;
        };
        worker->git = worker->installerFiles = succeed();
        auto log = std::make_unique<RunLog>(worker.get());
        worker->startRun(4);
        QTRY_VERIFY_WITH_TIMEOUT(log->ended(), 30000);
        QCOMPARE(log->results, QList<RunResult>({RunResult::Completed}));
        text = log->text();
    };

    runChangingTheIcon(QStringLiteral("a.ico"));
    QVERIFY2(!text.contains(QStringLiteral(" !! ")), qPrintable(text));
    ProjektDataList reread(list.filePath);
    QVERIFY(reread.load());
    QCOMPARE(reread.records.at(0)->description, QStringLiteral("von dort"));
    QCOMPARE(reread.records.at(0)->appIconPath, QStringLiteral("a.ico"));
    reread.filePath.clear();

    // Another process holds the list's lock: the step waits for it, the run says so once, the
    // user-interface thread goes on, and the change is saved as soon as the lock is free. A run
    // stopped while it waits gives the change up.
    const QString waiting =
        QStringLiteral(" ?> Die Änderung am Projekteintrag wartet, bis ein anderer Prozess "
                       "die Projektliste freigibt: ") +
        QDir::toNativeSeparators(list.lockFilePath());
    for (const bool stop : {false, true}) {
        const QByteArray before = readAll(list.filePath);
        auto holder = std::make_unique<ProcessFileLock>();
        QVERIFY(holder->lock(list.lockFilePath(), 0));
        const QString icon = stop ? QStringLiteral("c.ico") : QStringLiteral("b.ico");
        ControlledWorker worker(record);
        worker.restructure = [icon](const StepContext &context) {
            return context.changeRecord([icon](ProjektData &project) { project.setAppIconPath(icon); });
        };
        worker.git = worker.installerFiles = succeed();
        RunLog log(&worker);
        QVERIFY(worker.startRun(4));
        QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(waiting), 30000);
        bool eventLoopRan = false;
        QTimer::singleShot(0, this, [&eventLoopRan] { eventLoopRan = true; });
        QTRY_VERIFY(eventLoopRan);
        QVERIFY(!log.ended());
        QCOMPARE(readAll(list.filePath), before);
        if (stop) {
            worker.stopRun();
            QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
            QCOMPARE(log.results, QList<RunResult>({RunResult::Cancelled}));
            QVERIFY2(log.text().contains(QStringLiteral(" !! Die Änderung am Projekteintrag wurde nicht "
                                                        "gespeichert, die Projektliste blieb von einem "
                                                        "anderen Prozess gesperrt: ") +
                                         QDir::toNativeSeparators(list.lockFilePath())),
                     qPrintable(log.text()));
            QCOMPARE(readAll(list.filePath), before);
            continue;
        }
        holder.reset();
        QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
        QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));
        QCOMPARE(log.text().count(waiting), 1);
        QVERIFY2(!log.text().contains(QStringLiteral(" !! ")), qPrintable(log.text()));
        ProjektDataList saved(list.filePath);
        QVERIFY(saved.load());
        QCOMPARE(saved.records.at(0)->appIconPath, QStringLiteral("b.ico"));
        QCOMPARE(saved.records.at(0)->description, QStringLiteral("von dort"));
        saved.filePath.clear();
    }
}

void TestWorker::eachRunWorksOnItsOwnRecord()
{
    ProjektDataList list(m_dir->filePath(QStringLiteral("projectsList.settings")));
    ProjektData *record = makeRecord().release();
    list.append(record);
    const QString startIcon = record->appIconPath;
    const QString startName = record->projectName;

    // The second run holds its step open while the first one changes the shared project and the
    // user-interface thread renames it.
    std::atomic<bool> readingEntered{false};
    Gate readingGoesOn;
    ControlledWorker changing(record);
    ControlledWorker reading(record);
    // Only one run at a time may change a project; a dry run may go on beside it.
    reading.dryRun = true;
    const ProjektData *changingRecord = nullptr;
    const ProjektData *readingRecord = nullptr;
    QString changingSaw;
    QString readingSawIcon;
    QString readingSawName;
    changing.restructure = [&](const StepContext &context) {
        changingRecord = context.project;
        context.changeRecord([](ProjektData &project) { project.setAppIconPath(QStringLiteral("neu.ico")); });
        changingSaw = context.project->appIconPath;
        return true;
    };
    reading.restructure = [&](const StepContext &context) {
        readingRecord = context.project;
        readingEntered = true;
        if (!readingGoesOn.pass(context))
            return false;
        readingSawIcon = context.project->appIconPath;
        readingSawName = context.project->projectName;
        return true;
    };
    changing.git = changing.installerFiles = reading.git = reading.installerFiles = succeed();
    RunLog changingLog(&changing);
    RunLog readingLog(&reading);

    QVERIFY(reading.startRun(4));
    QTRY_VERIFY_WITH_TIMEOUT(readingEntered, 30000);
    record->projectName = QStringLiteral("umbenannt");
    QVERIFY(changing.startRun(4));
    QTRY_VERIFY_WITH_TIMEOUT(changingLog.ended(), 30000);
    readingGoesOn.open();
    QTRY_VERIFY_WITH_TIMEOUT(readingLog.ended(), 30000);
    QCOMPARE(changingLog.results, QList<RunResult>({RunResult::Completed}));
    QCOMPARE(readingLog.results, QList<RunResult>({RunResult::Completed}));

    // Neither run read the list's record; the change reached it, the changing run's own copy
    // and the list file, but not the copy of the run that was already going on.
    QVERIFY(changingRecord != record && readingRecord != record && changingRecord != readingRecord);
    QCOMPARE(changingSaw, QStringLiteral("neu.ico"));
    QCOMPARE(record->appIconPath, QStringLiteral("neu.ico"));
    QCOMPARE(readingSawIcon, startIcon);
    QCOMPARE(readingSawName, startName);
    ProjektDataList reread(list.filePath);
    QVERIFY(reread.load());
    QCOMPARE(reread.records.constFirst()->appIconPath, QStringLiteral("neu.ico"));
}

void TestWorker::installerStage_data()
{
    QTest::addColumn<QByteArray>("binarycreator");
    QTest::addColumn<QByteArray>("repogen");
    QTest::addColumn<bool>("installers");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("expected");
    // The offline build is still running when the stage ends (it wrote its process id beside
    // the program, binarycreator.offline, before it began to sleep).
    QTest::addColumn<bool>("offlineLeftRunning");

    const QByteArray fine = "exit 0\n";
    const QString header = QStringLiteral(" >  Create Installers...");
    const QString offline = QStringLiteral("    >  Create Offline Installer...");
    const QString online = QStringLiteral("    >  Create Online Installer...");
    const QString repository = QStringLiteral(" >  Create Repository...");
    const QString onlineDone = QStringLiteral("   ...created onlineInstaller successfully!");
    const QString repositoryDone = QStringLiteral("   ...repository has been created successfully!");
    const QString offlineDone = QStringLiteral("   ...created offlineInstaller successfully!");

    // Each build writes its installer, the last argument: the run lists the checksums of both.
    const QByteArray writesInstaller = "for a; do out=\"$a\"; done\nprintf '%s' \"$1\" > \"$out\"\n";
    QTest::newRow("all three, waited for online, repository, offline")
        << writesInstaller << fine << true << int(RunResult::Completed)
        << QStringList({header, offline, online, repository, onlineDone, repositoryDone, offlineDone,
                        QStringLiteral(" > SHA-256-Prüfsummen der Installer schreiben..."),
                        QStringLiteral("    ...2 Prüfsummen in App-1.0.0-SHA256SUMS.txt geschrieben")})
        << false;
    QTest::newRow("only the repository") << fine << fine << false << int(RunResult::Completed)
                                         << QStringList({repository, repositoryDone}) << false;
    // The first failed wait ends the stage; the offline build still running is ended with the run.
    // The online build fails only once the offline one is about to sleep.
    // (A build's failure line says why, here the exit code, and has the output on lines below.)
    QTest::newRow("online fails while offline runs")
        << QByteArray(
               "case \"$1\" in\n"
               "--online-only) until [ -e \"$0.offline\" ]; do sleep 0.01; done; printf kaputt; exit 1;;\n"
               "*) echo $$ > \"$0.part\"; mv \"$0.part\" \"$0.offline\"; exec sleep 100654;;\n"
               "esac\n")
        << fine << true << int(RunResult::Failed)
        << QStringList({header, offline, online, repository,
                        QStringLiteral("   ...failed to create onlineInstaller: Exit-Code 1\nkaputt")})
        << true;
    QTest::newRow("repository fails")
        << fine << QByteArray("echo fehlt >&2; exit 2\n") << true << int(RunResult::Failed)
        << QStringList({header, offline, online, repository, onlineDone,
                        QStringLiteral("   ...failed to create the repository: Exit-Code 2\nfehlt\n")})
        << false;
}

void TestWorker::installerStage()
{
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    QFETCH(QByteArray, binarycreator);
    QFETCH(QByteArray, repogen);
    QFETCH(bool, installers);
    QFETCH(int, result);
    QFETCH(QStringList, expected);
    QFETCH(bool, offlineLeftRunning);

    // The installer framework below the kit's Qt root, as the settings find it.
    const QString kit = m_dir->filePath(QStringLiteral("Qt/6.6.2/gcc_64/bin/"));
    QDir().mkpath(kit);
    writeScript(QStringLiteral("Qt/6.6.2/gcc_64/bin/qmake"), "exit 0\n");
    settingsStore().setValue(QStringLiteral("QtKitDirPath"), kit);
    forgetInstallerFrameworkBinDirectory();
    const QString creator =
        writeScript(QStringLiteral("Qt/Tools/QtInstallerFramework/4.7/bin/binarycreator"), binarycreator);
    writeScript(QStringLiteral("Qt/Tools/QtInstallerFramework/4.7/bin/repogen"), repogen);

    auto record = makeRecord();
    buildExecutable(*record);
    QDir().mkpath(record->projectDirectory() + QStringLiteral("installer"));
    ControlledWorker worker(record.get());
    worker.installerFiles = worker.copy = succeed();
    worker.options.version = QStringLiteral("1.0.0");
    worker.options.installerGroup = installers;
    worker.options.offline_installer = worker.options.online_installer = installers;
    worker.options.repoGroup = worker.options.update_updater_repo = true;
    RunLog log(&worker);

    QVERIFY(worker.startRun(6));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(int(log.results.constFirst()), result);
    QCOMPARE(log.output.mid(0, log.output.size() - 1), expected);
    const QString sums = record->projectDirectory() + QStringLiteral("installer/App-1.0.0-SHA256SUMS.txt");
    if (binarycreator.startsWith("for a;")) {
        const auto sha = [](const QByteArray &content) {
            return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        };
        QCOMPARE(readAll(sums), sha("--offline-only") + "  " + InstallerSteps::offlineInstallerName(*record).toUtf8() +
                                    "\n" + sha("--online-only") + "  " +
                                    InstallerSteps::onlineInstallerName(*record).toUtf8() + "\n");
    } else {
        QVERIFY(!QFileInfo::exists(sums));
    }
    const QByteArray offlinePid = readAll(creator + QStringLiteral(".offline")).trimmed();
    QCOMPARE(!offlinePid.isEmpty(), offlineLeftRunning);
    if (offlineLeftRunning)
        QTRY_VERIFY_WITH_TIMEOUT(!isProcessAlive(offlinePid.toLongLong()), 30000);
    QVERIFY(ownProcessesWith("100654").isEmpty());
    forgetInstallerFrameworkBinDirectory();
}

void TestWorker::destroyedWhileRunning()
{
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    auto record = makeRecord();
    buildExecutable(*record);
    settingsStore().setValue(QStringLiteral("GitExePath"),
                             writeScript(QStringLiteral("bin/git"), "exec sleep 100789\n"));
    auto worker = std::make_unique<Worker>(record.get());
    worker->options.version = QStringLiteral("1.0.0");
    worker->options.gitGroup = worker->options.gitAddAll = true;
    QVERIFY(worker->startRun(6));
    QTRY_COMPARE_WITH_TIMEOUT(ownProcessesWith("100789").size(), 1, 30000);
    const qint64 git = ownProcessesWith("100789").constFirst();

    // Without a stop first: the worker ends its programs and its thread itself.
    worker.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!isProcessAlive(git), 30000);
    QVERIFY(ownProcessesWith("100789").isEmpty());
}

void TestWorker::releaseRunOfOnlyTheVersionUpdate()
{
    auto record = makeRecord();
    buildExecutable(*record);
    const QString versionFile = record->projectDirectory() + QStringLiteral("version.h");
    writeFile(versionFile, "#define APP_VERSION \"1.0.0\"\n");
    Worker worker(record.get());
    worker.options.version = QStringLiteral("1.1.0");
    worker.options.updateVersionInFile = true;
    RunLog log(&worker);

    QVERIFY(worker.startRun(6));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));
    QCOMPARE(record->currentVersion(), QStringLiteral("1.1.0"));
    QVERIFY(!log.text().contains(QStringLiteral(" !! ")));
    const QList<TaskOptions> times = loadTaskTimes();
    QCOMPARE(times.size(), 1);
    QVERIFY(times[0].updateVersionInFile);
}

void TestWorker::setupRunWithNothingChosen_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("new project") << 4;
    QTest::newRow("changed project") << 5;
}

void TestWorker::setupRunWithNothingChosen()
{
    QFETCH(int, mode);

    // The real steps; without an installer the run ends after the git stage, which is no failure.
    auto record = makeRecord();
    const QByteArray pro = readAll(record->proFilePath);
    Worker worker(record.get());
    RunLog log(&worker);

    QVERIFY(worker.startRun(mode));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Completed}));
    QVERIFY2(!log.text().contains(QStringLiteral(" !! ")), qPrintable(log.text()));
    QVERIFY(fertigLine.match(log.output.constLast()).hasMatch());
    QCOMPARE(readAll(record->proFilePath), pro);
    QVERIFY(!QFileInfo::exists(record->projectDirectory() + QStringLiteral("installer")));
    QVERIFY(!QFileInfo::exists(taskTimesFilePath()));
}

void TestWorker::gitThatCannotStartEndsTheRelease()
{
    auto record = makeRecord();
    buildExecutable(*record);
    const QString missing = m_dir->filePath(QStringLiteral("nirgends/git"));
    settingsStore().setValue(QStringLiteral("GitExePath"), missing);
    Worker worker(record.get());
    worker.options.version = QStringLiteral("1.0.0");
    worker.options.gitGroup = worker.options.gitAddAll = worker.options.add_git_tag = true;
    worker.options.gitHochladen = true;
    RunLog log(&worker);

    QVERIFY(worker.startRun(6));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Failed}));
    const QString text = log.text();
    QVERIFY2(text.contains(QStringLiteral(" !! Programm konnte nicht gestartet werden: ") + missing),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral(" > git tag")));
    QVERIFY(!QFileInfo::exists(taskTimesFilePath()));
}

void TestWorker::severalRunsAtOnce()
{
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    ProjektDataList list(m_dir->filePath(QStringLiteral("projectsList.settings")));
    QList<ProjektData *> records;
    for (int i = 0; i < 7; ++i) {
        ProjektData *record = makeRecord(QStringLiteral("App%1").arg(i)).release();
        record->projectId += i;
        list.append(record);
        records << record;
        buildExecutable(*record);
    }

    // Eight runs, the last two on the same project, half setup runs, half release runs. Each
    // waits in its step until the test has seen the first seven going on at once.
    const int runs = 8;
    Gate together;
    std::vector<std::unique_ptr<ControlledWorker>> workers;
    std::vector<std::unique_ptr<RunLog>> logs;
    for (int i = 0; i < runs; ++i) {
        ProjektData *record = records[qMin(i, 6)];
        auto worker = std::make_unique<ControlledWorker>(record);
        const ControlledWorker::Step work = [i, &together](const StepContext &context) {
            if (!together.pass(context))
                return false;
            const CommandRunner::Result result =
                context.runner->run(*context.logProcess, QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), QStringLiteral("echo Lauf %1").arg(i)});
            context.changeRecord([i](ProjektData &project) {
                project.setAppIconPath(project.appIconPath + QString::number(i));
            });
            return result.succeeded();
        };
        worker->restructure = worker->versionUpdate = work;
        worker->git = worker->installerFiles = succeed();
        if (i % 2 == 1) {
            worker->options.version = QStringLiteral("1.0.%1").arg(i);
            worker->options.updateVersionInFile = true;
        }
        logs.push_back(std::make_unique<RunLog>(worker.get()));
        workers.push_back(std::move(worker));
    }
    // The eighth run's project is in the seventh's run: it is refused until that one has ended.
    for (int i = 0; i < runs - 1; ++i)
        QVERIFY(workers[i]->startRun(i % 2 == 1 ? 6 : 4));
    QVERIFY(!workers[7]->startRun(6));
    QVERIFY2(workers[7]->refusal().contains(QStringLiteral(" läuft schon ein Einrichtungslauf (gestartet ")),
             qPrintable(workers[7]->refusal()));
    QVERIFY(logs[7]->statuses.isEmpty());
    QVERIFY(std::all_of(workers.begin(), workers.end() - 1, [](const auto &w) { return w->isRunning(); }));
    together.open();
    QTRY_VERIFY_WITH_TIMEOUT(logs[6]->ended(), 60000);
    QVERIFY(workers[7]->startRun(6));
    QVERIFY(workers[7]->refusal().isEmpty());

    for (int i = 0; i < runs; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(logs[i]->ended(), 60000);
        QCOMPARE(logs[i]->results, QList<RunResult>({RunResult::Completed}));
        QVERIFY(logs[i]->text().startsWith(QStringLiteral("    Lauf %1\n").arg(i)));
    }
    QCOMPARE(loadTaskTimes().size(), runs);
    // Both changes to the shared project arrived, one after the other.
    const QString shared = records[6]->appIconPath;
    QCOMPARE(shared, QStringLiteral("67"));
    ProjektDataList reread(list.filePath);
    QVERIFY(reread.load());
    QCOMPARE(reread.records.size(), 7);
    QCOMPARE(reread.records[6]->appIconPath, shared);
}

void TestWorker::releaseRefusedBeforeAnyStep_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("folderGone");
    QTest::addColumn<QString>("refusal"); // %1: the project folder
    for (const char *version : {"1..4", "v1.0.4", "1.0.4-beta", " 1.0.4", "1.0", "１.0.4", "1.0.4 ", ""})
        QTest::addRow("version \"%s\"", version)
            << QString::fromUtf8(version) << false
            << QStringLiteral(" !! Ungültige Version: ") + QString::fromUtf8(version);
    QTest::newRow("project folder gone")
        << QStringLiteral("1.0.4") << true << QStringLiteral(" !! Der Projektordner fehlt: %1");
}

// A version not of the release form, or a project folder that is gone, ends the run before its
// first step: nothing is written, and no folder comes into being.
void TestWorker::releaseRefusedBeforeAnyStep()
{
    QFETCH(QString, version);
    QFETCH(bool, folderGone);
    QFETCH(QString, refusal);
    auto record = makeRecord();
    buildExecutable(*record);
    const QString dir = record->projectDirectory();
    writeFile(dir + QStringLiteral("version.h"), "#define APP_VERSION \"1.0.0\"\n");
    record->versionFile = QStringLiteral("version.h");
    record->installerEnabled = true;
    if (folderGone)
        QVERIFY(QDir(dir).removeRecursively());
    const auto before = snapshot(m_dir->path());

    ControlledWorker worker(record.get());
    worker.options = everyOption();
    worker.options.buildProject = true;
    worker.options.version = version;
    RunLog log(&worker);
    QVERIFY(worker.startRun(6));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 30000);
    QCOMPARE(log.results, QList<RunResult>({RunResult::Failed}));
    QCOMPARE(log.output.size(), 2);
    QCOMPARE(log.output[0], refusal.arg(dir));
    QVERIFY(fertigLine.match(log.output[1]).hasMatch());
    QVERIFY(worker.calls().isEmpty());
    QCOMPARE(snapshot(m_dir->path()), before);
    // The summary says that nothing was done.
    QCOMPARE(log.summaries.size(), 1);
    QVERIFY2(log.summaries[0].contains(QStringLiteral("\n- Version ") + version +
                                       QStringLiteral(" nicht in die Versionsdatei geschrieben\n")),
             qPrintable(log.summaries[0]));
    for (const QString &line :
         {QStringLiteral("\n- Programm nicht gebaut\n"), QStringLiteral("\n- kein Commit angelegt\n"),
          QStringLiteral("\n- Tag v") + version + QStringLiteral(" nicht angelegt\n")})
        QVERIFY2(log.summaries[0].contains(line), qPrintable(log.summaries[0]));
}

FENNWERK_TEST_MAIN(TestWorker)
#include "tst_worker.moc"
