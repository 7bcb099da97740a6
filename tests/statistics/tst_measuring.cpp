/*
 * Checks the line counts and commit statistics taken from a project's folder and its git history.
 * The tests lay out a folder with project(), fill it with source files or a generated repository,
 * and compare the results with fixed numbers or, for the monthly series, with PerMonthReference. A
 * generated history is a list of commits that name their parents by index, so parents stand before
 * their children. Each test uses its own subfolder of one temporary directory, and the git program
 * comes from a stored setting that init() puts back.
 */
#include "data/identity.h"
#include "data/projektdata.h"
#include "platform/settingsstore.h"
#include "statistics/measuring.h"

#include "tests/statistics/generatedhistory.h"
#include "tests/statistics/permonthreference.h"
#include "tests/support/messagecollector.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

// The histories travel through data columns as QList<GeneratedCommit>, so Qt's meta-type system
// has to know the element. The macro specialises a Qt template and therefore stands at global
// scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(GeneratedCommit)

namespace {

// Creates the folders on the way and replaces whatever the file held. A failing QVERIFY or
// QCOMPARE returns from this helper only: the failure is recorded, but the calling test goes on
// with its next line.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// The folder is made in both cases; with createProFile false only the .pro file is left out, so
// the record's path leads to nothing. The caller owns the record and keeps it alive while pointers
// from get() are in use.
std::unique_ptr<ProjektData> project(const QString &dir, const QString &name = QStringLiteral("App"),
                                     bool createProFile = true)
{
    auto record = std::make_unique<ProjektData>(QStringLiteral("1.3.0"));
    record->validityMagic = ProjektData::VALID_MAGIC;
    record->proFilePath = dir + QLatin1Char('/') + name + QStringLiteral(".pro");
    QDir().mkpath(dir);
    if (createProFile)
        writeFile(record->proFilePath, "TEMPLATE = app\n");
    return record;
}

// The value goes into the settings store and so outlives the test that wrote it. Tests may point
// it elsewhere without putting it back, because init() writes plain git before the next run.
void setGitProgram(const QString &path)
{
    Platform::settingsStore(Identity::organizationName, Identity::applicationName)
        .setValue(QStringLiteral("GitExePath"), path);
}

// Turns a wall clock time at a fixed UTC offset into seconds since the epoch: the time is read as
// UTC, then the offset is taken off. Midnight of 1 January 2023 with offset 60 gives 23:00 UTC on
// 31 December 2022; with -300 it gives 05:00 UTC.
qint64 at(int year, int month, int day, int hour, int minute, int second, int offsetMinutes)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc())
               .toSecsSinceEpoch() -
           offsetMinutes * 60;
}

// Fills GeneratedCommit by position, so the order here must follow the order of its fields.
// parents holds indexes into the history; an empty list makes a root, two or more entries make a
// merge.
GeneratedCommit commit(qint64 authored, int authorOffset, qint64 committed, int committerOffset,
                       QList<int> parents)
{
    return {authored, authorOffset, committed, committerOffset, parents};
}

// A commit authored and committed at the same instant in the same offset.
GeneratedCommit commit(qint64 when, int offset, QList<int> parents)
{
    return commit(when, offset, when, offset, parents);
}

// Merges, several roots, committer dates that go back in time along the history, author dates
// apart from committer dates, random offsets, over about three years.
QList<GeneratedCommit> randomHistory(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    const qint64 start = at(2021, 11, 20, 0, 0, 0, 0);
    const qint64 span = 3 * 365 * 86400LL;
    static const int offsets[] = {0, 60, 120, -300, 330, 345, -570, 840, -720};
    QList<GeneratedCommit> commits;
    qint64 clock = start;
    for (int i = 0; i < count; ++i) {
        // The step is drawn from zero up to twice the mean distance, so the clock covers about the
        // whole span. With 150 commits the bound is 2 * 94608000 / 150 = 1261440 seconds, or 14.6
        // days, and commits lie about a week apart.
        clock += qint64(random.bounded(2 * span / count));
        GeneratedCommit c;
        // The deviations below change this commit's date only. The clock stays as it was, so one
        // date that is far off does not shift the commits after it.
        c.committed = clock;
        // Now and then a committer clock that is off by up to two months, either way.
        if (random.bounded(6) == 0)
            c.committed += qint64(random.bounded(120 * 86400)) - 60 * 86400;
        // Exactly on a month boundary of some offset, now and then.
        if (random.bounded(8) == 0) {
            // Cuts the date back to the start of its month in UTC and takes off zero or one
            // second. A commit of 17 May lands on 1 May 00:00:00 or on 30 April 23:59:59, the two
            // sides of the boundary.
            const QDateTime t = QDateTime::fromSecsSinceEpoch(c.committed, QTimeZone::utc());
            c.committed = at(t.date().year(), t.date().month(), 1, 0, 0, 0, 0) - random.bounded(2);
        }
        c.authored = c.committed - qint64(random.bounded(10 * 86400));
        c.authorOffset = offsets[random.bounded(int(std::size(offsets)))];
        c.committerOffset = offsets[random.bounded(int(std::size(offsets)))];
        // The first commit must be a root; later ones become a further root in about one of twelve
        // cases. The first parent is one of the last four commits, and min(i, 4) keeps its index
        // from going below zero: for i = 2 it is 1 or 0.
        if (i > 0 && random.bounded(12) != 0) {
            c.parents.append(i - 1 - int(random.bounded(std::min(i, 4))));
            if (i > 2 && random.bounded(5) == 0) {
                const int other = int(random.bounded(i));
                if (!c.parents.contains(other))
                    c.parents.append(other);
            }
        }
        commits.append(c);
    }
    // One tip that reaches every commit, so that nothing generated is left out by accident.
    GeneratedCommit tip;
    // A commit whose own clock ran ahead can still be younger than this tip. The tip takes index
    // count, so the history holds count + 1 commits.
    tip.authored = tip.committed = clock + 3600;
    for (int i = 0; i < count; ++i)
        tip.parents.append(i);
    commits.append(tip);
    return commits;
}

QString describe(const QList<QPointF> &points)
{
    QStringList parts;
    for (const QPointF &point : points) {
        parts << QDateTime::fromMSecsSinceEpoch(qint64(point.x()), QTimeZone::utc()).toString(Qt::ISODate) +
                     QLatin1Char('=') + QString::number(point.y());
    }
    return parts.join(QLatin1Char(' '));
}

// Exact equality: a point off by a second is a wrong month boundary.
bool samePoints(const QList<QPointF> &a, const QList<QPointF> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Both coordinates are doubles that stand for whole numbers, milliseconds since the epoch
        // and a count. Compared as integers they get no tolerance.
        if (qint64(a.at(i).x()) != qint64(b.at(i).x()) || qint64(a.at(i).y()) != qint64(b.at(i).y()))
            return false;
    }
    return true;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot with _data at the end
// of its name is no test: it supplies the rows for the test it is named after, which runs once per
// row with init() before each run.
class TestMeasuring : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void lineRules_data();
    void lineRules();
    void sourceFolders();
    void missingProjectFile();
    void unreadableSource();

    void countCommits_data();
    void countCommits();
    void countCommitsWaitsForSlowGit();
    void countCommitsWithoutGit();

    void seriesEqualsReference_data();
    void seriesEqualsReference();
    void seriesOfCommitThisMonth();
    void seriesWithEmptyMonth();
    void seriesStartsAtEarliestRoot();
    void seriesWithoutCommits();
    void seriesFromSeveralThreads();

private:
    // Lasts as long as the test object. Tests and rows need different subfolder names, because
    // files left by an earlier one would be counted again.
    QTemporaryDir m_dir;
};

void TestMeasuring::init()
{
    setGitProgram(QStringLiteral("git"));
}

// The rows fix the counting rules by example. A line of blanks is empty, but a tab counts as
// content; a carriage return before the line end does not. A line counts once as a comment
// wherever two slashes stand in it, even inside a string, while block comments do not count.
void TestMeasuring::lineRules_data()
{
    // The rows spell out quint64(1) because a column takes only the exact type it was declared
    // with; a plain int would be refused at run time.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<quint64>("nonEmpty");
    QTest::addColumn<quint64>("comments");

    QTest::newRow("letter, empty line, two blanks") << QByteArray("a\n\n  \n") << quint64(1) << quint64(0);
    QTest::newRow("tab only") << QByteArray("\t\n") << quint64(1) << quint64(0);
    QTest::newRow("address in a string")
        << QByteArray("s = \"https://example.org\";\n") << quint64(1) << quint64(1);
    QTest::newRow("two comments on a line") << QByteArray("x(); // a // b\n") << quint64(1) << quint64(1);
    QTest::newRow("single slashes") << QByteArray("a / b; /* c */\n") << quint64(1) << quint64(0);
    QTest::newRow("windows line ends") << QByteArray("a\r\n\r\n// b\r\n") << quint64(2) << quint64(1);
    QTest::newRow("last line without line end") << QByteArray("a\n  b") << quint64(2) << quint64(0);
    QTest::newRow("empty file") << QByteArray() << quint64(0) << quint64(0);
}

void TestMeasuring::lineRules()
{
    QFETCH(QByteArray, content);
    QFETCH(quint64, nonEmpty);
    QFETCH(quint64, comments);
    const QString dir = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    const auto record = project(dir);
    writeFile(dir + QStringLiteral("/main.cpp"), content);
    // App.pro in the same folder holds a line of text too. The row with the empty file expects 0,
    // so the project file must stay out of the count.
    QCOMPARE(countNonEmptyLines(record.get()), nonEmpty);
    QCOMPARE(countSlashCommentLines(record.get()), comments);
}

void TestMeasuring::sourceFolders()
{
    const QString dir = m_dir.filePath(QStringLiteral("folders"));
    const auto record = project(dir);
    writeFile(dir + QStringLiteral("/main.cpp"), "// main\nint main() {}\n");
    writeFile(dir + QStringLiteral("/window.h"), "#pragma once\n");
    writeFile(dir + QStringLiteral("/ui_window.h"), "// generated\n// generated\n");
    // What moc and rcc write in an in-source build is not counted either.
    writeFile(dir + QStringLiteral("/moc_window.cpp"), "// generated\n");
    writeFile(dir + QStringLiteral("/moc_predefs.h"), "#define __GNUC__ 12\n");
    writeFile(dir + QStringLiteral("/qrc_resources.cpp"),
              "// generated\nstatic const unsigned char data[] = {0x1};\n");
    writeFile(dir + QStringLiteral("/notes.txt"), "// not a source\n");
    writeFile(dir + QStringLiteral("/deeper/other.cpp"), "// not in src\n");
    // Only the own folder and src/ are looked into, and the generated prefixes are case-sensitive.
    QCOMPARE(countNonEmptyLines(record.get()), quint64(3));
    QCOMPARE(countSlashCommentLines(record.get()), quint64(1));

    writeFile(dir + QStringLiteral("/src/window.cpp"), "// window\nvoid f() {}\n\n");
    writeFile(dir + QStringLiteral("/src/ui_form.h"), "// generated\n");
    writeFile(dir + QStringLiteral("/src/moc_form.cpp"), "// generated\n");
    writeFile(dir + QStringLiteral("/src/Moc_own.h"), "// own file\n");
    writeFile(dir + QStringLiteral("/src/UI_upper.h"), "// own file\n");
    writeFile(dir + QStringLiteral("/src/list.cpp.bak"), "// backup\n");
    // To the 3 lines and 1 comment from above come two lines of window.cpp and one each of
    // Moc_own.h and UI_upper.h, which makes 7, and their three comments make 4. The backup stays
    // out because its name ends in .bak.
    QCOMPARE(countNonEmptyLines(record.get()), quint64(7));
    QCOMPARE(countSlashCommentLines(record.get()), quint64(4));
}

// The folder exists and holds a source with one comment line, so a count that looked only at the
// folder would return 1.
void TestMeasuring::missingProjectFile()
{
    const QString dir = m_dir.filePath(QStringLiteral("missing"));
    const auto record = project(dir, QStringLiteral("App"), false);
    writeFile(dir + QStringLiteral("/main.cpp"), "// main\n");
    QCOMPARE(countNonEmptyLines(record.get()), quint64(0));
    QCOMPARE(countSlashCommentLines(record.get()), quint64(0));
}

void TestMeasuring::unreadableSource()
{
    const QString dir = m_dir.filePath(QStringLiteral("unreadable"));
    const auto record = project(dir);
    writeFile(dir + QStringLiteral("/main.cpp"), "// main\n");
    const QString locked = dir + QStringLiteral("/src/locked.h");
    writeFile(locked, "// locked\n");
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Taking the permissions away does not lock the file for everyone: root still reads it. The
    // probe finds out, and the test is skipped where the situation cannot be made.
    QFile probe(locked);
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("this user reads files without read permission");

    MessageCollector messages;
    // Nothing counted so far is kept.
    QCOMPARE(countNonEmptyLines(record.get()), quint64(0));
    QCOMPARE(countSlashCommentLines(record.get()), quint64(0));
    QVERIFY(messages.debugLines().contains(QStringLiteral("Failed to open file: ") + locked));
}

void TestMeasuring::countCommits_data()
{
    QTest::addColumn<QList<GeneratedCommit>>("history");
    QTest::addColumn<quint64>("expected");

    const qint64 t = at(2023, 4, 1, 12, 0, 0, 0);
    QTest::newRow("empty repository") << QList<GeneratedCommit>() << quint64(0);
    QTest::newRow("one commit") << QList<GeneratedCommit>{commit(t, 60, {})} << quint64(1);
    QTest::newRow("line of three") << QList<GeneratedCommit>{commit(t, 60, {}), commit(t + 60, 60, {0}),
                                                             commit(t + 120, 60, {1})}
                                   << quint64(3);
    QTest::newRow("two roots merged")
        << QList<GeneratedCommit>{commit(t, 0, {}), commit(t + 60, 0, {}), commit(t + 120, 0, {0, 1})}
        << quint64(3);
}

void TestMeasuring::countCommits()
{
    FENNWERK_NEEDS_REAL_GIT();
    QFETCH(QList<GeneratedCommit>, history);
    QFETCH(quint64, expected);
    const QString dir =
        m_dir.filePath(QStringLiteral("count-") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(GeneratedHistory::write(dir, history));
    const auto record = project(dir);
    // The leading colons select the function under test; inside the class the plain name means
    // this test slot.
    QCOMPARE(::countCommits(record.get()), expected);
}

void TestMeasuring::countCommitsWaitsForSlowGit()
{
    FENNWERK_NEEDS_REAL_GIT();
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    // A large repository takes git longer than a second; the count must not be cut off.
    const QString dir = m_dir.filePath(QStringLiteral("slow"));
    const qint64 t = at(2023, 4, 1, 12, 0, 0, 0);
    QVERIFY(GeneratedHistory::write(dir, {commit(t, 60, {}), commit(t + 60, 60, {0})}));
    const QString slowGit = m_dir.filePath(QStringLiteral("slow-git"));
    // Waits for 1.5 seconds, then becomes the real git with its arguments unchanged. The script's
    // own name is not git, so it does not find itself on the search path.
    writeFile(slowGit, "#!/bin/sh\nsleep 1.5\nexec git \"$@\"\n");
    QFile::setPermissions(slowGit, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setGitProgram(slowGit);
    const auto record = project(dir);
    QCOMPARE(::countCommits(record.get()), quint64(2));
}

void TestMeasuring::countCommitsWithoutGit()
{
    FENNWERK_NEEDS_REAL_GIT();
    const QString dir = m_dir.filePath(QStringLiteral("no-repository"));
    const auto record = project(dir);
    {
        MessageCollector messages;
        QCOMPARE(::countCommits(record.get()), quint64(0));
        QVERIFY(messages.debugLines().contains(QStringLiteral("  failed: git rev-list --count HEAD")));
    }
    // A git program that cannot be started: the setting cleared, or naming nothing. Only a git
    // that ran and failed is reported as failed; the series reports that its first command did
    // not finish.
    for (const QString &program : {QString(), m_dir.filePath(QStringLiteral("no-such-git"))}) {
        // Each pass has its own setting and a new collector, so a message from the pass before
        // cannot satisfy the checks.
        setGitProgram(program);
        MessageCollector messages;
        QCOMPARE(::countCommits(record.get()), quint64(0));
        QVERIFY(!messages.debugLines().contains(QStringLiteral("  failed: git rev-list --count HEAD")));
        QVERIFY(commitsPerMonth(record.get()).isEmpty());
        QVERIFY(messages.debugLines().contains(QStringLiteral("Failed to get the first commit.")));
    }
}

void TestMeasuring::seriesEqualsReference_data()
{
    QTest::addColumn<QList<GeneratedCommit>>("history");

    QTest::newRow("one commit") << QList<GeneratedCommit>{commit(at(2024, 5, 10, 12, 0, 0, 60), 60, {})};
    // Months are cut in the first commit's +01:00. The fourth commit falls at 00:30 on 1 January
    // there, so December holds two commits, January two and February one.
    QTest::newRow("across a year boundary") << QList<GeneratedCommit>{
        commit(at(2022, 12, 3, 9, 0, 0, 60), 60, {}),
        commit(at(2022, 12, 31, 23, 59, 59, 60), 60, {0}),
        commit(at(2023, 1, 1, 0, 0, 0, 60), 60, {1}),
        // 23:30 in UTC is already the new year in the first commit's offset.
        commit(at(2022, 12, 31, 23, 30, 0, 0), 0, {2}),
        commit(at(2023, 2, 14, 8, 0, 0, 60), 60, {3}),
    };
    // The month ends have 28, 31, 30 and 29 days, the last in a leap year. Each commit sits on the
    // first or last second of its month, so a boundary one second off moves it to a neighbour.
    QTest::newRow("last second of a month") << QList<GeneratedCommit>{
        commit(at(2023, 2, 1, 0, 0, 0, 120), 120, {}),
        commit(at(2023, 2, 28, 23, 59, 59, 120), 120, {0}),
        commit(at(2023, 3, 1, 0, 0, 0, 120), 120, {1}),
        commit(at(2023, 3, 31, 23, 59, 59, 120), 120, {2}),
        commit(at(2023, 4, 30, 23, 59, 59, 120), 120, {3}),
        commit(at(2024, 2, 29, 23, 59, 59, 120), 120, {4}),
    };
    // The fifth commit, 10:45 at +05:45, is 05:00 UTC and so the first second of August at -05:00,
    // right after the one that closes July. The last is midnight of 1 September at -09:30, which
    // is 04:30 on the same day at -05:00.
    QTest::newRow("other offsets than the first commit's") << QList<GeneratedCommit>{
        commit(at(2023, 6, 15, 12, 0, 0, -300), -300, {}),
        commit(at(2023, 7, 1, 0, 30, 0, 840), 840, {0}),     // still June in -05:00
        commit(at(2023, 6, 30, 23, 30, 0, -720), -720, {1}), // already July in -05:00
        commit(at(2023, 8, 1, 4, 59, 59, 0), 0, {2}),        // July's last second in -05:00
        commit(at(2023, 8, 1, 10, 45, 0, 345), 345, {3}),
        commit(at(2023, 9, 1, 0, 0, 0, -570), -570, {4}),
    };
    QTest::newRow("empty months") << QList<GeneratedCommit>{
        commit(at(2023, 1, 10, 10, 0, 0, 0), 0, {}),
        commit(at(2023, 4, 10, 10, 0, 0, 0), 0, {0}),
        commit(at(2023, 11, 10, 10, 0, 0, 0), 0, {1}),
    };
    // Of the three roots the earliest stands third in the list and has its own offset, so its
    // place in the list must not decide where the series starts.
    QTest::newRow("several roots") << QList<GeneratedCommit>{
        commit(at(2023, 3, 5, 10, 0, 0, 60), 60, {}),
        commit(at(2023, 3, 6, 10, 0, 0, 60), 60, {0}),
        commit(at(2022, 11, 20, 10, 0, 0, -300), -300, {}),
        commit(at(2022, 12, 20, 10, 0, 0, -300), -300, {2}),
        commit(at(2023, 4, 2, 10, 0, 0, 60), 60, {1, 3}),
        commit(at(2023, 1, 7, 10, 0, 0, 0), 0, {}),
        commit(at(2023, 5, 2, 10, 0, 0, 60), 60, {4, 5}),
    };
    // git stops walking at the first commit older than --since, so an older commit cuts off
    // the younger ones behind it.
    QTest::newRow("committer dates back in time") << QList<GeneratedCommit>{
        commit(at(2024, 1, 10, 10, 0, 0, 0), 0, {}),  commit(at(2024, 3, 5, 10, 0, 0, 0), 0, {0}),
        commit(at(2024, 2, 1, 10, 0, 0, 0), 0, {1}),  commit(at(2024, 3, 10, 10, 0, 0, 0), 0, {2}),
        commit(at(2024, 3, 20, 10, 0, 0, 0), 0, {0}), commit(at(2024, 3, 25, 10, 0, 0, 0), 0, {3, 4}),
    };
    // In the first three commits the two dates lie in different months, June and July, July and
    // September, October and May, so a series built on the wrong date would differ. The third is
    // even committed before the root.
    QTest::newRow("author and committer dates apart") << QList<GeneratedCommit>{
        commit(at(2022, 6, 30, 23, 0, 0, 0), 0, at(2022, 7, 2, 9, 0, 0, 0), 0, {}),
        commit(at(2022, 7, 20, 9, 0, 0, 0), 0, at(2022, 9, 1, 9, 0, 0, 120), 120, {0}),
        commit(at(2022, 10, 1, 9, 0, 0, 0), 0, at(2022, 5, 1, 9, 0, 0, 0), 0, {1}),
        commit(at(2022, 10, 2, 9, 0, 0, 0), 0, at(2022, 10, 2, 9, 0, 0, 0), 0, {2}),
    };
    // The dates hang on the current time, so the row stays in the future whenever it runs. Forty
    // days are longer than any month, which puts that commit beyond the current one.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QTest::newRow("commits in the future") << QList<GeneratedCommit>{
        commit(now - 400 * 86400LL, 60, {}),
        commit(now - 30 * 86400LL, 60, {0}),
        commit(now + 40 * 86400LL, 60, {1}),
        commit(now + 400 * 86400LL, 60, {2}),
    };
    QTest::newRow("first commit in the future") << QList<GeneratedCommit>{commit(now + 40 * 86400LL, 0, {})};
    for (quint32 seed = 1; seed <= 4; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("random history %1").arg(seed))) << randomHistory(seed, 150);
}

void TestMeasuring::seriesEqualsReference()
{
    FENNWERK_NEEDS_REAL_GIT();
    QFETCH(QList<GeneratedCommit>, history);
    const QString dir = m_dir.filePath(QStringLiteral("series-") +
                                       QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(GeneratedHistory::write(dir, history));
    const auto record = project(dir);
    const QList<QPointF> expected = PerMonthReference::commitsPerMonth(record.get());
    const QList<QPointF> points = commitsPerMonth(record.get());
    // Two empty series would compare as equal, and the row would prove nothing.
    QVERIFY2(!expected.isEmpty(), "the reference found no commits");
    QVERIFY2(samePoints(points, expected), qPrintable(QStringLiteral("\n   got: ") + describe(points) +
                                                      QStringLiteral("\nwanted: ") + describe(expected)));
}

void TestMeasuring::seriesOfCommitThisMonth()
{
    FENNWERK_NEEDS_REAL_GIT();
    const QString dir = m_dir.filePath(QStringLiteral("this-month"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(GeneratedHistory::write(dir, {commit(now, 0, {})}));
    const auto record = project(dir);
    const QList<QPointF> points = commitsPerMonth(record.get());

    const QDate today = QDateTime::fromSecsSinceEpoch(now, QTimeZone::utc()).date();
    const QDateTime monthStart(QDate(today.year(), today.month(), 1), QTime(0, 0), QTimeZone::utc());
    // The commit has offset 0, so its month is taken in UTC. For a run in May 2024 the points are
    // 30 April 23:59:59 with 0, 1 May 00:00:00 with 1 and 31 May 23:59:59 with 1.
    const QList<QPointF> expected = {
        {double(monthStart.addSecs(-1).toMSecsSinceEpoch()), 0},
        {double(monthStart.toMSecsSinceEpoch()), 1},
        {double(monthStart.addMonths(1).addSecs(-1).toMSecsSinceEpoch()), 1},
    };
    QVERIFY2(samePoints(points, expected), qPrintable(describe(points)));
}

void TestMeasuring::seriesWithEmptyMonth()
{
    FENNWERK_NEEDS_REAL_GIT();
    const QString dir = m_dir.filePath(QStringLiteral("empty-month"));
    QVERIFY(GeneratedHistory::write(dir, {commit(at(2023, 1, 10, 10, 0, 0, 60), 60, {}),
                                          commit(at(2023, 1, 11, 10, 0, 0, 60), 60, {0}),
                                          commit(at(2023, 3, 1, 0, 0, 0, 60), 60, {1})}));
    const auto record = project(dir);
    const QList<QPointF> points = commitsPerMonth(record.get());
    QVERIFY(points.size() > 7);
    const auto ms = [](int year, int month, int day, int hour, int minute, int second) {
        return double(at(year, month, day, hour, minute, second, 60)) * 1000.0;
    };
    // The series opens with a zero one second before the first month. Each month then has a point
    // on its first second and one on its last, both with the month's count, which gives level
    // steps in a chart. February has no commit and still keeps its two points.
    const QList<QPointF> start = {
        {ms(2022, 12, 31, 23, 59, 59), 0}, {ms(2023, 1, 1, 0, 0, 0), 2},     {ms(2023, 1, 31, 23, 59, 59), 2},
        {ms(2023, 2, 1, 0, 0, 0), 0},      {ms(2023, 2, 28, 23, 59, 59), 0}, {ms(2023, 3, 1, 0, 0, 0), 1},
        {ms(2023, 3, 31, 23, 59, 59), 1},
    };
    QVERIFY2(samePoints(points.first(7), start), qPrintable(describe(points.first(7))));
    // Up to and including the current month, two points for each month.
    QCOMPARE(points.size() % 2, qsizetype(1));
    // The last month must contain the present: its final point is not before now, its first not
    // after it.
    QVERIFY(points.constLast().x() >= double(QDateTime::currentMSecsSinceEpoch()));
    QVERIFY(points.at(points.size() - 2).x() <= double(QDateTime::currentMSecsSinceEpoch()));
}

void TestMeasuring::seriesStartsAtEarliestRoot()
{
    FENNWERK_NEEDS_REAL_GIT();
    // Merged histories have several root commits; the chart starts with the earliest one.
    const QString dir = m_dir.filePath(QStringLiteral("roots"));
    QVERIFY(GeneratedHistory::write(dir, {commit(at(2023, 5, 5, 10, 0, 0, 0), 0, {}),
                                          commit(at(2023, 2, 5, 10, 0, 0, 0), 0, {}),
                                          commit(at(2023, 6, 5, 10, 0, 0, 0), 0, {0, 1})}));
    const auto record = project(dir);
    const QList<QPointF> points = commitsPerMonth(record.get());
    QVERIFY(points.size() >= 3);
    QCOMPARE(qint64(points.at(0).x()), at(2023, 1, 31, 23, 59, 59, 0) * 1000);
    QCOMPARE(qint64(points.at(1).x()), at(2023, 2, 1, 0, 0, 0, 0) * 1000);
    QCOMPARE(points.at(1).y(), 1.0);
    // The month k places after the first starts at index 1 + 2k: February at 1, March at 3, April
    // at 5 and May at 7, where the other root counts.
    QCOMPARE(points.at(7).y(), 1.0); // May
}

void TestMeasuring::seriesWithoutCommits()
{
    FENNWERK_NEEDS_REAL_GIT();
    const QString plain = m_dir.filePath(QStringLiteral("plain-folder"));
    const auto notRepository = project(plain);
    {
        MessageCollector messages;
        QVERIFY(commitsPerMonth(notRepository.get()).isEmpty());
        QVERIFY(messages.debugLines().contains(QStringLiteral("Failed to get the first commit.")));
    }
    QVERIFY(PerMonthReference::commitsPerMonth(notRepository.get()).isEmpty());

    const QString empty = m_dir.filePath(QStringLiteral("no-commits"));
    // An empty history makes a repository without a commit, another case than the plain folder
    // above, where git finds no repository.
    QVERIFY(GeneratedHistory::write(empty, {}));
    const auto emptyRepository = project(empty);
    QVERIFY(commitsPerMonth(emptyRepository.get()).isEmpty());
    QVERIFY(PerMonthReference::commitsPerMonth(emptyRepository.get()).isEmpty());
}

// One thread's result is the yardstick. Eight runs then compute both figures from the same record,
// where state shared between calls could show as a different series or count.
void TestMeasuring::seriesFromSeveralThreads()
{
    FENNWERK_NEEDS_REAL_GIT();
    const QString dir = m_dir.filePath(QStringLiteral("threads"));
    QVERIFY(GeneratedHistory::write(dir, randomHistory(7, 300)));
    const auto record = project(dir);
    const QList<QPointF> expected = commitsPerMonth(record.get());
    const quint64 commits = ::countCommits(record.get());
    QVERIFY(!expected.isEmpty());

    QList<QFuture<bool>> runs;
    for (int i = 0; i < 8; ++i) {
        // The lambda returns a bool and leaves the verdict to the test function, since the bare
        // return inside QVERIFY does not fit here. It captures by reference, so the locals must
        // outlive the runs.
        runs.append(QtConcurrent::run([&] {
            return samePoints(commitsPerMonth(record.get()), expected) &&
                   ::countCommits(record.get()) == commits;
        }));
    }
    for (QFuture<bool> &run : runs)
        QVERIFY(run.result());
}

// The class has Q_OBJECT but is declared in a .cpp file, so moc's output has to be included here.
FENNWERK_TEST_MAIN(TestMeasuring)
#include "tst_measuring.moc"
