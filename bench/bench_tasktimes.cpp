// The duration store with a history of 7,000,000 runs (98 MB, as an older program that kept
// every run leaves it): the estimate at a run's start, the store at its end (which trims the file
// to the newest 10,000) and the estimate after it. Each figure is printed; the goals (each step
// well under a second, the process's peak memory not grown by more than 64 MB) are checked.
#include "run/tasktimes.h"

#include "tests/support/testmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstdio>

namespace {

// The peak resident memory of this process in KiB, -1 where the system does not tell.
qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

} // namespace

class BenchTaskTimes : public QObject
{
    Q_OBJECT

private slots:
    void longHistory();
};

void BenchTaskTimes::longHistory()
{
    // The store's trace lines would measure the terminal.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    constexpr qint32 kEntries = 7000000;
    const QString path = taskTimesFilePath();
    {
        // Big-endian count, then entries of ten flag bytes and a time of 50, written in pieces so
        // that the writing itself needs little memory.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const char count[4] = {char(kEntries >> 24), char((kEntries >> 16) & 0xFF),
                               char((kEntries >> 8) & 0xFF), char(kEntries & 0xFF)};
        QCOMPARE(file.write(count, 4), 4);
        const char entry[14] = {0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 50};
        QByteArray piece;
        for (int i = 0; i < 100000; ++i)
            piece.append(entry, 14);
        for (int written = 0; written < kEntries; written += 100000)
            QCOMPARE(file.write(piece), piece.size());
    }
    QCOMPARE(QFileInfo(path).size(), 4 + 14 * qint64(kEntries));

    TaskOptions options;
    options.version = QStringLiteral("1.0.0");
    options.cleanUpProject = options.add_git_tag = options.updateVersionInFile = true;
    options.gitAddAll = options.gitHochladen = true;

    const qint64 memoryBefore = peakMemoryKiB();
    QElapsedTimer timer;
    timer.start();
    const quint32 first = estimatedTime(options);
    const qint64 estimateMs = timer.restart();
    storeTaskTime(options, 70);
    const qint64 storeMs = timer.restart();
    const quint32 second = estimatedTime(options);
    const qint64 afterMs = timer.elapsed();
    const qint64 memoryAfter = peakMemoryKiB();

    const qint64 size = QFileInfo(path).size();
    std::fprintf(stderr,
                 "Duration store of %d entries: estimate %lld ms, store %lld ms (file then %lld bytes), "
                 "estimate after it %lld ms; peak memory %lld KiB before, %lld KiB after\n",
                 kEntries, estimateMs, storeMs, size, afterMs, memoryBefore, memoryAfter);
    QCOMPARE(first, 50u);
    QCOMPARE(second, 50u); // (9,999 × 50 + 70) / 10,000, truncated
    QCOMPARE(size, 4 + 14 * qint64(10000));
    QVERIFY2(estimateMs < 500 && storeMs < 1000 && afterMs < 500, "a step took too long");
    if (memoryBefore > 0)
        QVERIFY2(memoryAfter - memoryBefore < 64 * 1024, "the store needed too much memory");
    QFile::remove(path);
}

FENNWERK_TEST_MAIN(BenchTaskTimes)
#include "bench_tasktimes.moc"
