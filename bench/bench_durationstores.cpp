// Runs that end at the same time in several processes, each storing its duration: 8 processes
// store 100 durations each into one duration store, as fast as they can, ten rounds (or
// FENNWERK_STORE_WRITERS, FENNWERK_STORE_COUNT, FENNWERK_STORE_ROUNDS). Every round the store
// must hold every one of them, once, with its build choice; a store that did not get the lock
// in time is made in the background, and the writer waits for those at its end as the program
// does. Figures per round: entries kept, stores that went to the background, stores given up,
// the round's time. scripts/bench-duration-stores runs it beside a disk load (stress-ng --hdd).
//
// The writers are this program again ("bench_durationstores --writer <organization> <writer>
// <count> <gate file>"): they start storing together once the gate file exists, and print how
// many of their stores went to the background and how many were given up.
#include "run/tasktimes.h"

#include "tests/support/testenvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

int setting(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The duration of store n of writer w: unique within a round, so that a lost or doubled entry
// shows.
qint32 durationOf(int writer, int n)
{
    return writer * 100000 + n;
}

int writerMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Inherits the HOME of the benchmark, which runs in the same test mode.
    QStandardPaths::setTestModeEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 6)
        return 2;
    QCoreApplication::setOrganizationName(arguments.at(2));
    const int writer = arguments.at(3).toInt();
    const int count = arguments.at(4).toInt();
    if (const int waitMs = setting("FENNWERK_STORE_LOCK_WAIT_MS", 0); waitMs > 0)
        setTaskTimesLockWaits(waitMs, 60000);
    while (!QFileInfo::exists(arguments.at(5)))
        QThread::msleep(1);

    std::atomic<int> dropped{0};
    int deferred = 0;
    int failed = 0;
    for (int n = 0; n < count; ++n) {
        TaskOptions options;
        options.cleanUpProject = true;
        options.gitAddAll = writer % 2 == 0;
        options.buildProject = n % 2 == 1;
        bool wentToBackground = false;
        if (!storeTaskTime(options, durationOf(writer, n), nullptr, &wentToBackground,
                           [&dropped](const QString &) { ++dropped; }))
            ++failed;
        if (wentToBackground)
            ++deferred;
    }
    // As the program's end does.
    QThreadPool::globalInstance()->waitForDone();
    std::printf("%d %d %d\n", deferred, int(dropped), failed);
    return 0;
}

} // namespace

class BenchDurationStores : public QObject
{
    Q_OBJECT

private slots:
    void processesStoreAtOnce();
};

void BenchDurationStores::processesStoreAtOnce()
{
    const int writers = setting("FENNWERK_STORE_WRITERS", 8);
    const int count = setting("FENNWERK_STORE_COUNT", 100);
    const int rounds = setting("FENNWERK_STORE_ROUNDS", 10);

    int complete = 0;
    for (int round = 1; round <= rounds; ++round) {
        const QString organization = QStringLiteral("Stores%1").arg(round);
        QCoreApplication::setOrganizationName(organization);
        const QString path = taskTimesFilePath();
        QFile::remove(path);
        const QString gate = path + QStringLiteral(".go");
        QFile::remove(gate);

        std::vector<std::unique_ptr<QProcess>> processes;
        for (int w = 1; w <= writers; ++w) {
            processes.push_back(std::make_unique<QProcess>());
            QProcess &process = *processes.back();
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(
                QCoreApplication::applicationFilePath(),
                {QStringLiteral("--writer"), organization, QString::number(w), QString::number(count), gate});
            QVERIFY2(process.waitForStarted(60000), qPrintable(process.errorString()));
        }
        QElapsedTimer timer;
        timer.start();
        {
            QFile go(gate);
            QVERIFY(go.open(QIODevice::WriteOnly));
        }
        int deferred = 0;
        int dropped = 0;
        int failed = 0;
        for (const std::unique_ptr<QProcess> &process : processes) {
            QVERIFY(process->waitForFinished(-1));
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(process->exitCode(), 0);
            const QList<QByteArray> said = process->readAllStandardOutput().trimmed().split(' ');
            QCOMPARE(said.size(), 3);
            deferred += said.at(0).toInt();
            dropped += said.at(1).toInt();
            failed += said.at(2).toInt();
        }
        const double seconds = double(timer.elapsed()) / 1000.0;

        // Every duration once, with the build choice it was stored with.
        QHash<qint32, int> seen;
        int wrongBuild = 0;
        const QList<TaskOptions> entries = loadTaskTimes();
        for (const TaskOptions &entry : entries) {
            ++seen[entry.time];
            if (entry.buildProject != (entry.time % 2 == 1))
                ++wrongBuild;
        }
        int kept = 0;
        for (int w = 1; w <= writers; ++w) {
            for (int n = 0; n < count; ++n)
                kept += seen.value(durationOf(w, n)) == 1 ? 1 : 0;
        }
        const int expected = writers * count;
        std::printf(
            "Runde %2d: %d von %d Dauern gespeichert (Einträge in der Datei: %lld, falsche "
            "Bauwahl: %d), %d im Hintergrund nachgeholt, %d aufgegeben, %d nicht geschrieben, %.1f s\n",
            round, kept, expected, qlonglong(entries.size()), wrongBuild, deferred, dropped, failed, seconds);
        std::fflush(stdout);
        if (kept == expected && entries.size() == expected && wrongBuild == 0)
            ++complete;
        QFile::remove(gate);
    }
    std::printf("%d von %d Runden vollständig\n", complete, rounds);
    QCOMPARE(complete, rounds);
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--writer") == 0)
        return writerMain(argc, argv);
    int result = 0;
    {
        TestEnvironment environment;
        QCoreApplication app(argc, argv);
        {
            BenchDurationStores bench;
            result = QTest::qExec(&bench, argc, argv);
        }
        QThreadPool::globalInstance()->waitForDone();
    }
    return result;
}

#include "bench_durationstores.moc"
