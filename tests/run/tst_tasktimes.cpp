#include "run/tasktimes.h"

#include "platform/processfilelock.h"

#include "tests/support/messagecollector.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

TaskOptions releaseOptions(const QString &version = QStringLiteral("1.4.2"))
{
    TaskOptions options;
    options.version = version;
    options.commitMessage = QStringLiteral("Release");
    options.cleanUpProject = true;
    options.add_git_tag = true;
    options.gitAddAll = true;
    options.gitHochladen = true;
    options.installerGroup = true;
    options.gitGroup = true;
    return options;
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// A count, then entries of ten flag bytes and a time, as the store writes them.
QByteArray historyBytes(qint32 count, const QList<QPair<QByteArray, qint32>> &entries)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << count;
    for (const auto &entry : entries) {
        out.writeRawData(entry.first.constData(), int(entry.first.size()));
        out << entry.second;
    }
    return bytes;
}

// A store that must have been made. These tests store from one thread with nothing else
// holding the store's lock, so a store that says it did not get the lock shows a lock left held.
void storeOnce(const TaskOptions &options, qint32 time)
{
    bool locked = true;
    QVERIFY(storeTaskTime(options, time, nullptr, &locked));
    QVERIFY2(!locked, "the store's lock was not had, and nothing else held it");
}

// A store beside other stores, made once. One that did not get the lock in time (a loaded
// machine keeps it from a store now and then) is made by the store itself in the background;
// none may be given up, so the file must hold every entry, and one lost to a race between two
// stores shows as missing. False when the file could not be written; dropped counts the stores
// given up. Called from several threads: no checks of Qt Test in here.
bool storeBesideOthers(const TaskOptions &options, qint32 time, std::atomic<int> *dropped,
                       bool *deferred = nullptr)
{
    return storeTaskTime(options, time, nullptr, deferred, [dropped](const QString &) { ++*dropped; });
}

// Stores handed to the background are made on the global pool; the program's end waits for it.
void waitForBackgroundStores()
{
    QThreadPool::globalInstance()->waitForDone();
}

using KeyFlag = bool TaskOptions::*;
const KeyFlag keyFlags[] = {&TaskOptions::copyRelease,         &TaskOptions::cleanUpProject,
                            &TaskOptions::offline_installer,   &TaskOptions::online_installer,
                            &TaskOptions::add_git_tag,         &TaskOptions::update_updater_repo,
                            &TaskOptions::updateVersionInFile, &TaskOptions::commit_nad_push_u_repo,
                            &TaskOptions::gitAddAll,           &TaskOptions::gitHochladen};

} // namespace

class TestTaskTimes : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void emptyHistoryEstimates_data();
    void emptyHistoryEstimates();
    void averageOfEqualKeys();
    void sameKeysComparesTheFlagsAndTheBuild();
    void estimatesFromAStoreOfTheLastVersion_data();
    void estimatesFromAStoreOfTheLastVersion();
    void buildChoiceStaysReadableForTheLastVersion();
    void sameKeysTraceLines();
    void byteLayoutOfOneEntry();
    void keyOrderInTheFile();
    void storeAppendsAtTheEnd();
    void damagedFiles_data();
    void damagedFiles();
    void damagedCopyReplacesAnOlderOne();
    void wholeFileIsNotCopied();
    void trailingBytesAreNoDamage();
    void storeReplacesTheFileWhole();
    void unwritableFolderKeepsHistory();
    void eightThreadsStoreAtOnce();
    void processesStoreAtOnce();
    void keepsTheNewestEntries();
    void lockHeldElsewhere();
    void storeGivenUp_data();
    void storeGivenUp();

private:
    static void withoutDebugLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtDebugMsg)
            s_previousHandler(type, context, message);
    }

    static inline QtMessageHandler s_previousHandler = nullptr;
    QString m_path;
};

void TestTaskTimes::init()
{
    m_path = taskTimesFilePath();
    QFile::remove(m_path);
    QFile::remove(m_path + QStringLiteral("_damaged"));
}

void TestTaskTimes::emptyHistoryEstimates_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<quint32>("expected");

    QTest::newRow("release run, no file") << QStringLiteral("1.0.0") << false << 400u;
    QTest::newRow("setup run, no file") << QString() << false << 10u;
    QTest::newRow("release run, other keys only") << QStringLiteral("1.0.0") << true << 400u;
    QTest::newRow("setup run, other keys only") << QString() << true << 10u;
}

void TestTaskTimes::emptyHistoryEstimates()
{
    QFETCH(QString, version);
    QFETCH(bool, fileExists);
    QFETCH(quint32, expected);

    if (fileExists) {
        TaskOptions other;
        other.gitHochladen = true;
        storeOnce(other, 777);
    }
    TaskOptions options;
    options.version = version;

    // A missing file is an empty history; the warning says so, with the file and the reason.
    MessageCollector messages;
    QCOMPARE(estimatedTime(options), expected);
    QVERIFY(messages.debugLines().contains(QStringLiteral(" no saved time for this task!")));
    if (fileExists) {
        QCOMPARE(messages.warnings(), QStringList());
    } else {
        QCOMPARE(messages.warnings().size(), 2);
        QCOMPARE(messages.warnings().at(0), QStringLiteral("Failed to open file for reading."));
        QVERIFY2(messages.warnings().at(1).startsWith(QDir::toNativeSeparators(m_path) + QStringLiteral(": ")),
                 qPrintable(messages.warnings().at(1)));
    }
}

void TestTaskTimes::averageOfEqualKeys()
{
    TaskOptions options = releaseOptions();
    storeOnce(options, 300);
    // Version and commit message are not part of the key; the group flags neither.
    TaskOptions otherStrings = releaseOptions(QStringLiteral("2.0.0"));
    otherStrings.commitMessage = QStringLiteral("Anderer Text");
    otherStrings.repoGroup = true;
    otherStrings.installerGroup = false;
    storeOnce(otherStrings, 310);
    TaskOptions oneKeyDiffers = releaseOptions();
    oneKeyDiffers.copyRelease = true;
    storeOnce(oneKeyDiffers, 5000);
    storeOnce(options, 320);

    MessageCollector messages;
    QCOMPARE(estimatedTime(options), 310u);
    QVERIFY2(messages.debugLines().contains(QStringLiteral(" summed time: 930 entries: 3 avg: 310")),
             qPrintable(messages.debugLines().join(QLatin1Char('\n'))));

    // The average is truncated.
    storeOnce(options, 1);
    QCOMPARE(estimatedTime(options), 232u); // 931 / 4
}

void TestTaskTimes::sameKeysComparesTheFlagsAndTheBuild()
{
    const TaskOptions base;
    for (KeyFlag flag : keyFlags) {
        TaskOptions other;
        other.*flag = true;
        QVERIFY(!sameKeys(base, other));
        QVERIFY(!sameKeys(other, base));
    }
    TaskOptions notKeys;
    notKeys.version = QStringLiteral("9.9.9");
    notKeys.commitMessage = QStringLiteral("x");
    notKeys.installerGroup = notKeys.gitGroup = notKeys.repoGroup = true;
    notKeys.time = 42;
    QVERIFY(sameKeys(base, notKeys));
    // A run that builds the program takes longer than one that does not.
    TaskOptions built;
    built.buildProject = true;
    QVERIFY(!sameKeys(base, built));
    QVERIFY(!sameKeys(built, base));
}

void TestTaskTimes::sameKeysTraceLines()
{
    TaskOptions a;
    a.copyRelease = true;
    a.gitHochladen = true;
    TaskOptions b;
    b.online_installer = true;
    b.gitHochladen = true;

    MessageCollector messages;
    QVERIFY(!sameKeys(a, b));
    QVERIFY(sameKeys(a, a));
    QCOMPARE(messages.debugLines(),
             QStringList({QStringLiteral("Keys are different: copyRelease:1-0 cleanUpProject:0-0 "
                                         "offline_installer:0-0 online_installer:0-1 add_git_tag:0-0 "
                                         "update_updater_repo:0-0 updateVersionInFile:0-0 "
                                         "commit_nad_push_u_repo:0-0 gitAddAll:0-0 gitHochladen:1-1 "
                                         "buildProject:0-0"),
                          QStringLiteral("Keys are the same.")}));
}

// A store as the last version wrote it: entries of ten flags and the time, nothing after them.
// Its entries count for runs without the build; a run that builds has none of them.
void TestTaskTimes::estimatesFromAStoreOfTheLastVersion_data()
{
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<bool>("build");
    QTest::addColumn<QString>("version");
    QTest::addColumn<quint32>("expected");

    const QByteArray clean = QByteArray::fromHex("00010000000000000000");
    const QByteArray every = QByteArray(10, '\1');
    const QByteArray none(10, '\0');
    QTest::newRow("clean, without build") << clean << false << QStringLiteral("1.0.0") << 150u;
    QTest::newRow("clean, with build") << clean << true << QStringLiteral("1.0.0") << 400u;
    QTest::newRow("every option, without build") << every << false << QStringLiteral("1.0.0") << 1000u;
    QTest::newRow("every option, with build") << every << true << QStringLiteral("1.0.0") << 400u;
    QTest::newRow("setup run") << none << false << QString() << 7u;
    QTest::newRow("no option but the build") << none << true << QStringLiteral("1.0.0") << 400u;
}

void TestTaskTimes::estimatesFromAStoreOfTheLastVersion()
{
    QFETCH(QByteArray, flags);
    QFETCH(bool, build);
    QFETCH(QString, version);
    QFETCH(quint32, expected);

    const QByteArray clean = QByteArray::fromHex("00010000000000000000");
    writeFile(m_path,
              historyBytes(
                  4, {{clean, 100}, {QByteArray(10, '\1'), 1000}, {clean, 200}, {QByteArray(10, '\0'), 7}}));
    TaskOptions options;
    options.version = version;
    for (int k = 0; k < 10; ++k)
        options.*keyFlags[k] = flags.at(k) != 0;
    options.buildProject = build;
    QCOMPARE(estimatedTime(options), expected);
}

// Runs of this version with and without the build, stored into a file of the last version: the
// entries keep their bytes, the build choice follows them, and the last version, which reads
// the count and the entries only, still reads every run. When it rewrites the file, the block
// is gone and every run counts as one without the build.
void TestTaskTimes::buildChoiceStaysReadableForTheLastVersion()
{
    const QByteArray clean = QByteArray::fromHex("00010000000000000000");
    const QByteArray older = historyBytes(2, {{clean, 100}, {clean, 200}});
    writeFile(m_path, older);
    TaskOptions options;
    options.version = QStringLiteral("1.0.0");
    options.cleanUpProject = true;
    TaskOptions built = options;
    built.buildProject = true;
    storeOnce(built, 500);
    storeOnce(options, 300);
    storeOnce(built, 700);

    QCOMPARE(estimatedTime(built), 600u);
    QCOMPARE(estimatedTime(options), 200u);
    const QByteArray content = fileContent(m_path);
    QCOMPARE(content.left(4), QByteArray::fromHex("00000005"));
    QCOMPARE(content.mid(4, 28), older.mid(4));
    // The entries as the last version writes them, then the marks: entries 2 and 4 built.
    QCOMPARE(content.mid(4 + 2 * 14, 3 * 14),
             historyBytes(0, {{clean, 500}, {clean, 300}, {clean, 700}}).mid(4));
    QCOMPARE(content.mid(4 + 5 * 14), QByteArray("FWB1") + char(0x14));

    // The last version's reader: a count the entries fill, flags of 0 or 1, a time each.
    QDataStream in(content);
    qint32 count = 0;
    in >> count;
    QVERIFY(count <= (content.size() - 4) / 14);
    QList<qint32> times;
    for (qint32 i = 0; i < count; ++i) {
        QByteArray entry(10, '\0');
        QCOMPARE(in.readRawData(entry.data(), 10), 10);
        QCOMPARE(entry, clean);
        qint32 time = 0;
        in >> time;
        times << time;
    }
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(times, QList<qint32>({100, 200, 500, 300, 700}));

    // Rewritten by the last version: the same entries without the block.
    writeFile(m_path, content.left(4 + 5 * 14));
    QCOMPARE(estimatedTime(built), 400u);
    QCOMPARE(estimatedTime(options), 360u);
    // And a block that does not fit the entries (cut short) is not read either.
    writeFile(m_path, content.chopped(1));
    QCOMPARE(loadTaskTimes().size(), 5);
    QCOMPARE(estimatedTime(built), 400u);
}

void TestTaskTimes::byteLayoutOfOneEntry()
{
    TaskOptions options = releaseOptions();
    for (KeyFlag flag : keyFlags)
        options.*flag = false;

    MessageCollector messages;
    storeOnce(options, 123);
    QVERIFY(messages.debugLines().contains(QStringLiteral("List of structs stored successfully.")));

    const QByteArray expected = QByteArray::fromHex("00000001"
                                                    "00000000000000000000"
                                                    "0000007B");
    QCOMPARE(fileContent(m_path), expected);
}

void TestTaskTimes::keyOrderInTheFile()
{
    // Each key alone, so that a swapped pair of flags shows in the bytes.
    for (int i = 0; i < 10; ++i) {
        TaskOptions options;
        options.*keyFlags[i] = true;
        storeOnce(options, -i);
    }
    const QByteArray content = fileContent(m_path);
    QCOMPARE(content.size(), 4 + 10 * 14);
    QCOMPARE(content.left(4), QByteArray::fromHex("0000000A"));
    for (int i = 0; i < 10; ++i) {
        QByteArray flags(10, '\0');
        flags[i] = '\1';
        QCOMPARE(content.mid(4 + 14 * i, 10), flags);
    }

    const QList<TaskOptions> loaded = loadTaskTimes();
    QCOMPARE(loaded.size(), 10);
    for (int i = 0; i < 10; ++i) {
        for (int k = 0; k < 10; ++k)
            QCOMPARE(loaded[i].*keyFlags[k], k == i);
        QCOMPARE(loaded[i].time, -i);
        QVERIFY(loaded[i].version.isEmpty());
    }
}

void TestTaskTimes::storeAppendsAtTheEnd()
{
    QVERIFY(loadTaskTimes().isEmpty());
    for (qint32 time : {5, 6, 7}) {
        TaskOptions options = releaseOptions();
        options.time = 999; // replaced by the given time
        storeOnce(options, time);
    }
    const QList<TaskOptions> loaded = loadTaskTimes();
    QCOMPARE(loaded.size(), 3);
    QCOMPARE(loaded[0].time, 5);
    QCOMPARE(loaded[2].time, 7);
    QVERIFY(sameKeys(loaded[1], releaseOptions()));
    QVERIFY(!QFileInfo::exists(m_path + QStringLiteral("_damaged")));
}

void TestTaskTimes::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("content");

    const QByteArray zeros(10, '\0');
    QTest::newRow("count larger than the entries") << historyBytes(3, {{zeros, 1}, {zeros, 2}});
    QTest::newRow("entry cut short") << historyBytes(2, {{zeros, 1}, {zeros, 2}}).chopped(3);
    QTest::newRow("negative count") << historyBytes(-1, {{zeros, 1}});
    QTest::newRow("huge count") << historyBytes(0x7FFFFFFF, {{zeros, 1}});
    QTest::newRow("count cut short") << QByteArray::fromHex("0000");
}

void TestTaskTimes::damagedFiles()
{
    QFETCH(QByteArray, content);
    writeFile(m_path, content);

    // Read as an empty history, allocating nothing for the count.
    QVERIFY(loadTaskTimes().isEmpty());
    TaskOptions options;
    QCOMPARE(estimatedTime(options), 10u);

    // The next store starts a new history and keeps the damaged one beside it.
    const QString copyPath = m_path + QStringLiteral("_damaged");
    QTest::ignoreMessage(
        QtWarningMsg, qUtf8Printable(QStringLiteral("Die Laufzeitliste ") + QDir::toNativeSeparators(m_path) +
                                     QStringLiteral(" war beschädigt und ist als ") +
                                     QDir::toNativeSeparators(copyPath) + QStringLiteral(" aufbewahrt.")));
    storeOnce(options, 123);
    QCOMPARE(fileContent(m_path), QByteArray::fromHex("00000001000000000000000000000000007B"));
    QCOMPARE(fileContent(copyPath), content);

    // The new history is whole: the next store copies nothing.
    QFile::remove(copyPath);
    storeOnce(options, 1);
    QCOMPARE(loadTaskTimes().size(), 2);
    QVERIFY(!QFileInfo::exists(copyPath));
}

void TestTaskTimes::damagedCopyReplacesAnOlderOne()
{
    const QString copyPath = m_path + QStringLiteral("_damaged");
    writeFile(copyPath, QByteArray("older copy"));
    const QByteArray damaged = QByteArray::fromHex("00000005");
    writeFile(m_path, damaged);

    QTest::ignoreMessage(
        QtWarningMsg, qUtf8Printable(QStringLiteral("Die Laufzeitliste ") + QDir::toNativeSeparators(m_path) +
                                     QStringLiteral(" war beschädigt und ist als ") +
                                     QDir::toNativeSeparators(copyPath) + QStringLiteral(" aufbewahrt.")));
    storeOnce(TaskOptions(), 3);
    QCOMPARE(fileContent(copyPath), damaged);
    QCOMPARE(loadTaskTimes().size(), 1);
}

void TestTaskTimes::wholeFileIsNotCopied()
{
    storeOnce(TaskOptions(), 3);
    storeOnce(TaskOptions(), 4);
    QVERIFY(!QFileInfo::exists(m_path + QStringLiteral("_damaged")));
}

void TestTaskTimes::trailingBytesAreNoDamage()
{
    const QByteArray zeros(10, '\0');
    writeFile(m_path, historyBytes(1, {{zeros, 50}, {zeros, 60}}));
    const QList<TaskOptions> loaded = loadTaskTimes();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded[0].time, 50);
}

void TestTaskTimes::storeReplacesTheFileWhole()
{
    storeOnce(releaseOptions(), 300);
    const QByteArray before = fileContent(m_path);

    // A second name for the old file: a store that truncated and rewrote the file in place would
    // change what it shows; an atomic replacement leaves the old file untouched.
    const QString oldName = m_path + QStringLiteral(".old");
    QFile::remove(oldName);
    QVERIFY(TestPlatform::makeHardLink(m_path, oldName));
    storeOnce(releaseOptions(), 310);
    QCOMPARE(fileContent(oldName), before);
    QCOMPARE(loadTaskTimes().size(), 2);
    QFile::remove(oldName);
}

void TestTaskTimes::unwritableFolderKeepsHistory()
{
    if (!TestPlatform::hasPosixPermissions())
        QSKIP(TestPlatform::kNoPosixPermissions);
    if (TestPlatform::isSuperUser())
        QSKIP("root writes into read-only folders");
    storeOnce(releaseOptions(), 300);
    const QByteArray before = fileContent(m_path);

    const QString folder = QFileInfo(m_path).absolutePath();
    const QFile::Permissions permissions = QFile::permissions(folder);
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    QTest::ignoreMessage(QtWarningMsg, "Failed to open file for writing.");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("tasktimeslist\\.qt: .+")));
    QVERIFY(!storeTaskTime(releaseOptions(), 310));
    QFile::setPermissions(folder, permissions);

    // The rewrite goes through a new file; the old history was never truncated.
    QCOMPARE(fileContent(m_path), before);
}

void TestTaskTimes::eightThreadsStoreAtOnce()
{
    writeFile(m_path, historyBytes(0, {}));
    std::atomic<int> notWritten{0};
    std::atomic<int> dropped{0};
    std::atomic<int> shortLoads{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back(QThread::create([t, &notWritten, &dropped, &shortLoads] {
            TaskOptions options;
            options.gitAddAll = t % 2 == 0;
            qsizetype seenBefore = 0;
            qsizetype madeAtOnce = 0;
            for (int i = 0; i < 100; ++i) {
                bool deferred = false;
                if (!storeBesideOthers(options, t * 1000 + i, &dropped, &deferred))
                    ++notWritten;
                else if (!deferred)
                    ++madeAtOnce;
                if (i % 10 == 0) {
                    // Loads interleave with the stores. One that got the lock reads a whole
                    // history: at least this thread's stores made so far (one handed to the
                    // background may still be on its way), and never fewer than a load before.
                    bool locked = false;
                    const qsizetype size = loadTaskTimes(&locked).size();
                    if (!locked) {
                        if (size < seenBefore || size < madeAtOnce)
                            ++shortLoads;
                        seenBefore = size;
                    }
                }
            }
        }));
    }
    {
        // The store's own trace lines, thousands of them, say nothing here.
        s_previousHandler = qInstallMessageHandler(&TestTaskTimes::withoutDebugLines);
        for (auto &thread : threads)
            thread->start();
        // No bound: a thread that hangs is caught by the test's timeout, and a thread object
        // may not go while its thread runs.
        for (auto &thread : threads)
            thread->wait();
        waitForBackgroundStores();
        qInstallMessageHandler(s_previousHandler);
    }
    QCOMPARE(notWritten.load(), 0);
    QCOMPARE(dropped.load(), 0);
    QCOMPARE(shortLoads.load(), 0);

    bool locked = true;
    const QList<TaskOptions> loaded = loadTaskTimes(&locked);
    QVERIFY(!locked);
    QCOMPARE(loaded.size(), 800);
    // Every store is there once, and each thread's stores kept their order.
    QList<int> last(8, -1);
    QSet<qint32> seen;
    for (const TaskOptions &entry : loaded) {
        const int t = entry.time / 1000;
        const int i = entry.time % 1000;
        QVERIFY(t >= 0 && t < 8);
        QVERIFY(i > last[t]);
        last[t] = i;
        QCOMPARE(entry.gitAddAll, t % 2 == 0);
        seen.insert(entry.time);
    }
    QCOMPARE(seen.size(), 800);
}

void TestTaskTimes::processesStoreAtOnce()
{
    // Command-line runs and the window instance end runs at the same time: eight other
    // processes store while this one does, and every entry must survive. A store that did not
    // get the lock in time is made in the background and none is given up, so every store must
    // be in the file.
    writeFile(m_path, historyBytes(0, {}));
    constexpr int kProcesses = 8;
    constexpr int kEach = 100;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int p = 0; p < kProcesses; ++p) {
        writers.emplace_back(std::make_unique<QProcess>());
        writers.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers.back()->start(QStringLiteral(TASKTIMES_WRITER),
                              {QCoreApplication::organizationName(), QString::number(kEach)});
    }
    for (auto &writer : writers)
        QVERIFY(writer->waitForStarted(30000));
    {
        s_previousHandler = qInstallMessageHandler(&TestTaskTimes::withoutDebugLines);
        // This process's stores begin once the writers store, so that they meet theirs however
        // slowly the writers start.
        QTRY_VERIFY_WITH_TIMEOUT(!loadTaskTimes().isEmpty(), 60000);
        TaskOptions own;
        own.gitHochladen = true;
        // With a pause between the stores, as the writers make.
        int notWritten = 0;
        std::atomic<int> dropped{0};
        for (int i = 0; i < 100; ++i) {
            if (!storeBesideOthers(own, 5000 + i, &dropped))
                ++notWritten;
            QThread::msleep(2);
        }
        waitForBackgroundStores();
        qInstallMessageHandler(s_previousHandler);
        QCOMPARE(notWritten, 0);
        QCOMPARE(dropped.load(), 0);
    }
    for (auto &writer : writers) {
        QVERIFY(writer->waitForFinished(120000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
        QCOMPARE(writer->readAllStandardOutput().trimmed(), QByteArray::number(kEach));
    }

    bool locked = true;
    const QList<TaskOptions> loaded = loadTaskTimes(&locked);
    QVERIFY(!locked);
    QCOMPARE(loaded.size(), kProcesses * kEach + 100);
    int theirs = 0;
    QList<qint32> ours;
    for (const TaskOptions &entry : loaded) {
        if (entry.gitHochladen)
            ours << entry.time;
        else if (entry.cleanUpProject && entry.time == 7)
            ++theirs;
    }
    QCOMPARE(theirs, kProcesses * kEach);
    QCOMPARE(ours.size(), 100);
    QVERIFY(std::is_sorted(ours.cbegin(), ours.cend()));
}

void TestTaskTimes::keepsTheNewestEntries()
{
    // A history longer than what is kept (written by an older program): five old runs of an
    // hour, then 10,000 of a second, all with the same keys.
    const TaskOptions options = releaseOptions();
    QByteArray keys(10, '\0');
    for (int i = 0; i < 10; ++i)
        keys[i] = char(options.*keyFlags[i] ? 1 : 0);
    QList<QPair<QByteArray, qint32>> entries;
    for (int i = 0; i < 5; ++i)
        entries.append({keys, 36000});
    for (int i = 0; i < 10000; ++i)
        entries.append({keys, 10});
    writeFile(m_path, historyBytes(qint32(entries.size()), entries));

    // Read as its newest 10,000: the estimate is theirs alone.
    QCOMPARE(loadTaskTimes().size(), 10000);
    QCOMPARE(estimatedTime(options), 10u);

    // A store keeps the newest 10,000, the new one last, in the same layout.
    storeOnce(options, 20);
    const QByteArray stored = fileContent(m_path);
    QCOMPARE(stored.size(), 4 + 14 * 10000);
    QCOMPARE(stored.left(4), QByteArray::fromHex("00002710"));
    const QList<TaskOptions> kept = loadTaskTimes();
    QCOMPARE(kept.size(), 10000);
    QCOMPARE(kept.constLast().time, 20);
    QVERIFY(std::all_of(kept.cbegin(), kept.cend() - 1, [](const TaskOptions &e) { return e.time == 10; }));
    QVERIFY(sameKeys(kept.constFirst(), options));

    // And so on with every further store.
    storeOnce(options, 30);
    QCOMPARE(fileContent(m_path).size(), 4 + 14 * 10000);
    QCOMPARE(loadTaskTimes().constLast().time, 30);
    QVERIFY(!QFileInfo::exists(m_path + QStringLiteral("_damaged")));
}

void TestTaskTimes::lockHeldElsewhere()
{
    // Another process holds the store's lock beyond the wait: a load reads nothing and the
    // caller learns why; a store is made in the background once the lock is free, and keeps its
    // place before a store made after it. Nothing is said on its behalf.
    storeOnce(releaseOptions(), 300);
    const QByteArray before = fileContent(m_path);
    ProcessFileLock other;
    QVERIFY(other.lock(m_path + QStringLiteral(".lock"), 0));

    MessageCollector messages;
    bool locked = false;
    QVERIFY(loadTaskTimes(&locked).isEmpty());
    QVERIFY(locked);
    locked = false;
    QCOMPARE(estimatedTime(releaseOptions(), &locked), 400u);
    QVERIFY(locked);
    bool deferred = false;
    std::atomic<int> dropped{0};
    QVERIFY(storeBesideOthers(releaseOptions(), 310, &dropped, &deferred));
    QVERIFY(deferred);
    QCOMPARE(fileContent(m_path), before);

    other.unlock();
    // Made by the background or by this store, whichever gets the lock first: in order either way.
    QVERIFY(storeBesideOthers(releaseOptions(), 320, &dropped, &deferred));
    QVERIFY(!deferred);
    waitForBackgroundStores();
    QCOMPARE(dropped.load(), 0);
    const QList<TaskOptions> loaded = loadTaskTimes(&locked);
    QVERIFY(!locked);
    QList<qint32> times;
    for (const TaskOptions &entry : loaded)
        times << entry.time;
    QCOMPARE(times, QList<qint32>({300, 310, 320}));
    QCOMPARE(estimatedTime(releaseOptions()), 310u);
    QCOMPARE(messages.warnings(), QStringList());
}

void TestTaskTimes::storeGivenUp_data()
{
    QTest::addColumn<bool>("writeFails");
    QTest::newRow("lock held beyond the retries") << false;
    QTest::newRow("write fails once the lock is free") << true;
}

void TestTaskTimes::storeGivenUp()
{
    // A store handed to the background that cannot be made after all is given up: its caller
    // hears why, once, and so does the diagnostic output; the history stays as it was.
    QFETCH(bool, writeFails);
    storeOnce(releaseOptions(), 300);
    const QByteArray before = fileContent(m_path);
    ProcessFileLock other;
    QVERIFY(other.lock(m_path + QStringLiteral(".lock"), 0));
    // Short waits, so that a lock held beyond the retries is met without waiting a minute; the
    // failed write keeps the long ones, its lock is freed long before.
    if (!writeFails)
        setTaskTimesLockWaits(20, 300);

    std::atomic<int> calls{0};
    QString reason; // written before calls is counted
    bool deferred = false;
    MessageCollector messages;
    QVERIFY(storeTaskTime(releaseOptions(), 310, nullptr, &deferred, [&](const QString &why) {
        reason = why;
        ++calls;
    }));
    setTaskTimesLockWaits(2000, 60000);
    QVERIFY(deferred);
    if (writeFails) {
        // A folder in the file's place takes no new file, for root neither.
        QVERIFY(QFile::remove(m_path));
        QVERIFY(QDir().mkpath(m_path));
        other.unlock();
    }
    waitForBackgroundStores();
    other.unlock();

    QCOMPARE(calls.load(), 1);
    if (writeFails) {
        QVERIFY2(reason.startsWith(QDir::toNativeSeparators(m_path) + QStringLiteral(": ")),
                 qPrintable(reason));
        QVERIFY(QFileInfo(m_path).isDir());
        QVERIFY(QDir(m_path).removeRecursively());
        writeFile(m_path, before);
    } else {
        QCOMPARE(reason, QStringLiteral("der Speicher der Laufzeiten blieb gesperrt"));
    }
    QVERIFY2(messages.warnings().contains(QStringLiteral("Die Dauer eines Laufs wurde nicht gespeichert: ") +
                                          reason),
             qPrintable(messages.warnings().join(QLatin1Char('\n'))));
    QCOMPARE(fileContent(m_path), before);

    // The store is not tried again later.
    storeOnce(releaseOptions(), 320);
    QCOMPARE(loadTaskTimes().size(), 2);
}

FENNWERK_TEST_MAIN(TestTaskTimes)
#include "tst_tasktimes.moc"
