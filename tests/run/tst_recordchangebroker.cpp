/*
 * Checks that RecordChangeBroker applies a change to a project's record and to the run's copy in
 * the thread that owns them, whichever thread asks, and reports whether it was saved. Fixture
 * builds a list with one record and wires log, stop and run copy to the broker. A change asked for
 * in another thread blocks there until the test's thread serves it, through its event loop or
 * through serveWhileWaiting(). The tests save the list first, so savedIcon() can tell a change in
 * memory from one that reached the file.
 */
#include "run/recordchangebroker.h"

#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "platform/processfilelock.h"

#include "tests/support/stepharness.h"
#include "tests/support/testmain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace StepTestTools;

namespace {

const QString kIcon = QStringLiteral("neu.ico");

// A list file with one record, the broker for it, and what the broker logs.
class Fixture
{
public:
    Fixture()
        : list(dir.filePath(QStringLiteral("projectsList.settings")))
    {
        ProjektData *created = makeProject(dir.filePath(QStringLiteral("App/App.pro"))).release();
        created->validityMagic = ProjektData::VALID_MAGIC;
        list.append(created);
        record = created;
        // A separate object, so the tests can see that a change reaches both the record and the
        // run's copy.
        runCopy = record->detachedCopy();
        broker = std::make_unique<RecordChangeBroker>(record, save);
        broker->log = [this](const QString &line) { lines << line; };
        broker->stopRequested = [this] { return stop.load(); };
        broker->setRunCopy(runCopy.get());
    }

    // The change every test asks for; it notes the thread it was made in.
    RecordChangeBroker::Change change()
    {
        return [this](ProjektData &project) {
            changedIn = QThread::currentThread();
            project.setAppIconPath(kIcon);
        };
    }
    // Reads the file into a list of its own, so it shows what is on disk, not what the fixture's
    // record holds. A failed load or an empty list gives a null string, which compares equal to an
    // icon that was not set.
    QString savedIcon() const
    {
        ProjektDataList saved(list.filePath);
        const QString icon =
            saved.load() && !saved.records.isEmpty() ? saved.records.at(0)->appIconPath : QString();
        saved.filePath.clear();
        return icon;
    }

    // Must stay before list, whose path is taken from it during construction.
    QTemporaryDir dir;
    ProjektDataList list;
    ProjektData *record = nullptr;
    std::unique_ptr<ProjektData> runCopy;
    RecordChangeBroker::Save save;
    std::unique_ptr<RecordChangeBroker> broker;
    QStringList lines;
    std::atomic<bool> stop{false};
    std::atomic<QThread *> changedIn{nullptr};
};

} // namespace

class TestRecordChangeBroker : public QObject
{
    Q_OBJECT

private slots:
    void changeInTheOwningThread_data();
    void changeInTheOwningThread();
    void changeOfAnotherThreadIsServedByTheOwner();
    void changeWaitsForTheListsLock_data();
    void changeWaitsForTheListsLock();
    void waitForTheThreadServesAndTimesOut();
};

void TestRecordChangeBroker::changeInTheOwningThread_data()
{
    QTest::addColumn<QString>("saver"); // "list", "caller", "caller fails"
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("fileIcon");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("the record's list saves it") << "list" << true << kIcon << QStringList();
    // The file keeps its empty icon because the test's save function counts the call and writes
    // nothing.
    QTest::newRow("the caller saves it") << "caller" << true << QString() << QStringList();
    QTest::newRow("the caller's save fails")
        << "caller fails" << false << QString()
        << QStringList{QStringLiteral(" !! Die Projektliste konnte nicht gespeichert werden: Platte voll")};
}

void TestRecordChangeBroker::changeInTheOwningThread()
{
    QFETCH(QString, saver);
    QFETCH(bool, saved);
    QFETCH(QString, fileIcon);
    QFETCH(QStringList, lines);

    Fixture fixture;
    QVERIFY(fixture.list.save());
    int callerSaves = 0;
    if (saver != QLatin1String("list")) {
        // Set after the broker was made: it is read at each change.
        const bool fails = saver == QLatin1String("caller fails");
        fixture.save = [&callerSaves, fails](const RecordChangeBroker::Change &, QString *error) {
            ++callerSaves;
            if (fails)
                *error = QStringLiteral("Platte voll");
            return !fails;
        };
    }
    QCOMPARE(fixture.broker->change(fixture.change()), saved);
    QCOMPARE(fixture.changedIn.load(), QThread::currentThread());
    // Expected in the failing row too: a change whose save fails stays in both records.
    QCOMPARE(fixture.record->appIconPath, kIcon);
    QCOMPARE(fixture.runCopy->appIconPath, kIcon);
    QCOMPARE(callerSaves, saver == QLatin1String("list") ? 0 : 1);
    QCOMPARE(fixture.savedIcon(), fileIcon);
    QCOMPARE(fixture.lines, lines);

    // Without a record there is nothing to change.
    RecordChangeBroker none(nullptr, fixture.save);
    bool called = false;
    QVERIFY(none.change([&called](ProjektData &) { called = true; }));
    QVERIFY(!called);
}

void TestRecordChangeBroker::changeOfAnotherThreadIsServedByTheOwner()
{
    Fixture fixture;
    QVERIFY(fixture.list.save());
    std::atomic<bool> result{false};
    std::unique_ptr<QThread> step(
        QThread::create([&] { result = fixture.broker->change(fixture.change()); }));
    // From here the test must turn its event loop, as QTRY does: a plain step->wait() would block
    // the thread that has to make the change.
    step->start();
    // The step waits until this thread's event loop has done the change.
    QTRY_VERIFY_WITH_TIMEOUT(step->isFinished(), 30000);
    QVERIFY(result.load());
    QCOMPARE(fixture.changedIn.load(), QThread::currentThread());
    QCOMPARE(fixture.runCopy->appIconPath, kIcon);
    QCOMPARE(fixture.savedIcon(), kIcon);
    QVERIFY(fixture.lines.isEmpty());
}

void TestRecordChangeBroker::changeWaitsForTheListsLock_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("saved once the lock is free") << false;
    QTest::newRow("a stop gives it up") << true;
}

void TestRecordChangeBroker::changeWaitsForTheListsLock()
{
    QFETCH(bool, stopped);

    Fixture fixture;
    QVERIFY(fixture.list.save());
    // Held by pointer so that reset() can drop the lock in the middle of the test. It plays the
    // other process that has the list locked.
    auto holder = std::make_unique<ProcessFileLock>();
    QVERIFY(holder->lock(fixture.list.lockFilePath(), 0));
    const QString waiting =
        QStringLiteral(" ?> Die Änderung am Projekteintrag wartet, bis ein anderer Prozess "
                       "die Projektliste freigibt: ") +
        QDir::toNativeSeparators(fixture.list.lockFilePath());

    std::atomic<bool> result{!stopped};
    std::unique_ptr<QThread> step(
        QThread::create([&] { result = fixture.broker->change(fixture.change()); }));
    step->start();
    // Said once; the records have the change, the file not yet, and this thread goes on.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.lines, QStringList{waiting}, 30000);
    bool eventLoopRan = false;
    // A timer of 0 ms fires only if this thread gets back to its event loop, so it proves that the
    // owner is not blocked while the step waits for the lock.
    QTimer::singleShot(0, this, [&eventLoopRan] { eventLoopRan = true; });
    QTRY_VERIFY(eventLoopRan);
    QVERIFY(!step->isFinished());
    QCOMPARE(fixture.record->appIconPath, kIcon);
    QCOMPARE(fixture.savedIcon(), QString());

    if (stopped)
        fixture.stop = true;
    else
        holder.reset();
    QTRY_VERIFY_WITH_TIMEOUT(step->isFinished(), 30000);
    QCOMPARE(result.load(), !stopped);
    if (stopped) {
        QCOMPARE(fixture.lines.size(), 2);
        QVERIFY2(fixture.lines.at(1).startsWith(
                     QStringLiteral(" !! Die Änderung am Projekteintrag wurde nicht gespeichert, ")),
                 qPrintable(fixture.lines.at(1)));
        holder.reset();
    }
    // Checked with the lock free in both rows, so a missing icon after a stop comes from the
    // broker giving up, not from a lock still held.
    QCOMPARE(fixture.savedIcon(), stopped ? QString() : kIcon);
    QCOMPARE(fixture.lines.count(waiting), 1);
}

void TestRecordChangeBroker::waitForTheThreadServesAndTimesOut()
{
    Fixture fixture;
    QVERIFY(fixture.list.save());
    // Keeps the thread alive after its change, so that a wait with a time limit has something to
    // give up on.
    QSemaphore mayEnd;
    std::atomic<bool> changed{false};
    std::unique_ptr<QThread> run(QThread::create([&] {
        changed = fixture.broker->change(fixture.change());
        mayEnd.acquire();
    }));
    run->start();
    // No event loop runs: the wait itself serves the change, and gives up on a thread that
    // goes on after it.
    const QDeadlineTimer deadline(30000);
    // Each call waits up to 50 ms and returns false, since the thread is held by mayEnd even after
    // the change. The deadline keeps a change that is never served from looping forever.
    while (!changed && !deadline.hasExpired())
        QVERIFY(!fixture.broker->serveWhileWaiting(*run, 50));
    QVERIFY(changed.load());
    QVERIFY(!fixture.broker->serveWhileWaiting(*run, 50));
    mayEnd.release();
    // With the thread let go, the wait without a limit returns true.
    QVERIFY(fixture.broker->serveWhileWaiting(*run, -1));
    QCOMPARE(fixture.savedIcon(), kIcon);
}

FENNWERK_TEST_MAIN(TestRecordChangeBroker)
#include "tst_recordchangebroker.moc"
