// Commits per month on a generated history of 20,000 commits over 16 years: the one-pass
// series against one git process per month (the reference it must equal) and against a bare
// git log that prints the same dates.
//
//   bench_statistics                      the three as Qt benchmarks, in the isolated HOME
//   bench_statistics --write DIR          writes the history to DIR, for timing whole processes:
//   bench_statistics --series DIR         the one-pass series of DIR, once
//   bench_statistics --reference DIR      the per-month series of DIR, once
//   git -C DIR log --format=%cI HEAD      the bare log to compare with
// For example: /usr/bin/time -v bench_statistics --series /tmp/history
#include "data/projektdata.h"
#include "statistics/measuring.h"

#include "tests/statistics/generatedhistory.h"
#include "tests/statistics/permonthreference.h"
#include "tests/support/testenvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimeZone>

#include <cstdio>
#include <memory>

namespace {

constexpr int kCommits = 20000;

QList<GeneratedCommit> history()
{
    const qint64 from = QDateTime(QDate(2010, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    const qint64 to = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    return GeneratedHistory::linear(kCommits, from, to, 20000);
}

std::unique_ptr<ProjektData> projectAt(const QString &dir)
{
    auto record = std::make_unique<ProjektData>(QStringLiteral("1.3.0"));
    record->validityMagic = ProjektData::VALID_MAGIC;
    record->proFilePath = QDir(dir).absoluteFilePath(QStringLiteral("History.pro"));
    return record;
}

qsizetype commitSum(const QList<QPointF> &points)
{
    qsizetype sum = 0;
    for (qsizetype i = 1; i < points.size(); i += 2)
        sum += qsizetype(points.at(i).y());
    return sum;
}

} // namespace

class BenchStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onePass();
    void perMonth();
    void bareGitLog();

private:
    QString m_dir;
    std::unique_ptr<ProjektData> m_project;
};

void BenchStatistics::initTestCase()
{
    m_dir = TestEnvironment::root() + QStringLiteral("/history");
    QVERIFY(GeneratedHistory::write(m_dir, history()));
    m_project = projectAt(m_dir);
}

void BenchStatistics::onePass()
{
    QList<QPointF> points;
    QBENCHMARK
    {
        points = commitsPerMonth(m_project.get());
    }
    QVERIFY(points.size() > 2 * 16 * 12);
}

void BenchStatistics::perMonth()
{
    QList<QPointF> points;
    QBENCHMARK_ONCE
    {
        points = PerMonthReference::commitsPerMonth(m_project.get());
    }
    // The measure is only worth its time when it is the same.
    QCOMPARE(points, commitsPerMonth(m_project.get()));
    QCOMPARE(commitSum(points), qsizetype(kCommits));
}

void BenchStatistics::bareGitLog()
{
    QBENCHMARK
    {
        QProcess git;
        git.setWorkingDirectory(m_dir);
        git.start(QStringLiteral("git"),
                  {QStringLiteral("log"), QStringLiteral("--format=%cI"), QStringLiteral("HEAD")});
        QVERIFY(git.waitForFinished(60000));
        QCOMPARE(git.readAllStandardOutput().count('\n'), qsizetype(kCommits));
    }
}

int main(int argc, char **argv)
{
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1).startsWith(QLatin1String("--"))) {
        const QString mode = arguments.at(1);
        const QString dir = arguments.at(2);
        if (mode == QLatin1String("--write")) {
            if (!GeneratedHistory::write(dir, history())) {
                std::fprintf(stderr, "cannot write the history to %s\n", qUtf8Printable(dir));
                return 1;
            }
            return 0;
        }
        const auto project = projectAt(dir);
        QList<QPointF> points;
        QElapsedTimer timer;
        timer.start();
        if (mode == QLatin1String("--series"))
            points = commitsPerMonth(project.get());
        else if (mode == QLatin1String("--reference"))
            points = PerMonthReference::commitsPerMonth(project.get());
        else {
            std::fprintf(stderr, "unknown mode %s\n", qUtf8Printable(mode));
            return 2;
        }
        std::printf("%lld points, %lld commits, %lld ms\n", qlonglong(points.size()),
                    qlonglong(commitSum(points)), qlonglong(timer.elapsed()));
        return points.isEmpty() ? 1 : 0;
    }
    BenchStatistics bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_statistics.moc"
