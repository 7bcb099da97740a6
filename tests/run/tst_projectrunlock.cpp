#include "run/projectrunlock.h"

#include "data/appdatadirectory.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/processfilelock.h"

#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

constexpr qint64 kId = 1712345678901;

// Beyond the largest process id Linux hands out: no process runs with it.
constexpr qint64 kEndedProcess = 4194304 + 4711;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestProjectRunLock : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void secondLockIsRefusedAndNamesTheFirst_data();
    void secondLockIsRefusedAndNamesTheFirst();
    void unlockLetsTheNextOneIn();
    void noteOfAnEndedProcessIsNoHolder();
    void heldWithoutANote();
    void lockFileThatCannotBeOpened();
    void leftoverNotesAreRemoved();

private:
    QString m_base; // the lock folder + the project id
};

void TestProjectRunLock::init()
{
    m_base = ProjectRunLock::lockFolder() + QString::number(kId);
    QFile::remove(m_base + QStringLiteral(".holder"));
    QDir(m_base + QStringLiteral(".lock")).removeRecursively();
    QFile::remove(m_base + QStringLiteral(".lock"));
}

void TestProjectRunLock::secondLockIsRefusedAndNamesTheFirst_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("run");
    QTest::newRow("release") << 6 << QStringLiteral("ein Release-Lauf");
    QTest::newRow("setup of a new project") << 4 << QStringLiteral("ein Einrichtungslauf");
    QTest::newRow("setup after a change") << 5 << QStringLiteral("ein Einrichtungslauf");
}

void TestProjectRunLock::secondLockIsRefusedAndNamesTheFirst()
{
    QFETCH(int, mode);
    QFETCH(QString, run);

    // In the application's data folder, never in a project.
    QCOMPARE(ProjectRunLock::lockFolder(),
             appDataDirectory() + QStringLiteral("runlocks") + Platform::nativeFolderSeparator());
    // The note keeps whole seconds.
    const QDateTime beforeLock = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    ProjectRunLock first;
    QVERIFY(first.tryLock(kId, mode));
    QVERIFY(first.isLocked());
    QCOMPARE(first.refusal(QStringLiteral("App")), QString());
    QVERIFY(QFileInfo::exists(m_base + QStringLiteral(".lock")));
    const QByteArray note = readAll(m_base + QStringLiteral(".holder"));
    QVERIFY2(note.startsWith("pid=" + QByteArray::number(QCoreApplication::applicationPid()) + "\nstarted="),
             note.constData());
    QVERIFY2(note.endsWith("\nfrom=window\nmode=" + QByteArray::number(mode) + "\n"), note.constData());

    // Another lock of the same project, in this process as in any other, is refused at once.
    ProjectRunLock second;
    QVERIFY(!second.tryLock(kId, 6));
    QVERIFY(!second.isLocked());
    QCOMPARE(second.holder().pid, QCoreApplication::applicationPid());
    QCOMPARE(second.holder().mode, mode);
    QVERIFY(!second.holder().terminal);
    // The first lock's start, however long the machine took between the two.
    const QDateTime started = second.holder().started;
    QVERIFY2(started >= beforeLock && started <= QDateTime::currentDateTime(),
             qPrintable(started.toString(Qt::ISODate) + QStringLiteral(" not from ") +
                        beforeLock.toString(Qt::ISODate) + QStringLiteral(" on")));
    QCOMPARE(second.refusal(QStringLiteral("App")),
             QStringLiteral("Für „App“ läuft schon ") + run + QStringLiteral(" (gestartet ") +
                 started.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                 QStringLiteral(" in diesem Programmfenster, Prozess ") +
                 QString::number(QCoreApplication::applicationPid()) + QStringLiteral(")."));

    // Another project is free.
    ProjectRunLock other;
    QVERIFY(other.tryLock(kId + 1, 6));
}

void TestProjectRunLock::unlockLetsTheNextOneIn()
{
    {
        ProjectRunLock first;
        QVERIFY(first.tryLock(kId, 6));
    }
    // Gone with its holder: the note too, the lock file stays for the next one.
    QVERIFY(!QFileInfo::exists(m_base + QStringLiteral(".holder")));
    ProjectRunLock next;
    QVERIFY(next.tryLock(kId, 6));
    next.unlock();
    QVERIFY(!next.isLocked());
    QVERIFY(next.tryLock(kId, 6));
}

void TestProjectRunLock::noteOfAnEndedProcessIsNoHolder()
{
    // A holder killed before it could remove its note: the lock is free, the note is replaced.
    QFile note(m_base + QStringLiteral(".holder"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("pid=999999999\nstarted=2026-01-01T10:00:00\nfrom=terminal\nmode=6\n");
    note.close();
    ProjectRunLock lock;
    QVERIFY(lock.tryLock(kId, 4));
    QVERIFY(readAll(m_base + QStringLiteral(".holder"))
                .startsWith("pid=" + QByteArray::number(QCoreApplication::applicationPid()) + "\n"));
}

void TestProjectRunLock::heldWithoutANote()
{
    // Held, but its holder wrote no note (or a stale one of an ended process lies there): after a
    // short wait for the note the run is refused all the same, without a name.
    QFile stale(m_base + QStringLiteral(".holder"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("pid=999999999\nstarted=2026-01-01T10:00:00\nfrom=terminal\nmode=6\n");
    stale.close();
    ProcessFileLock held;
    QVERIFY(held.lock(m_base + QStringLiteral(".lock"), 0));
    ProjectRunLock lock;
    QVERIFY(!lock.tryLock(kId, 6));
    QCOMPARE(lock.refusal(QStringLiteral("App")),
             QStringLiteral("Für „App“ läuft schon ein Lauf in einem anderen Fennwerk-Prozess."));
}

void TestProjectRunLock::lockFileThatCannotBeOpened()
{
    // A folder where the lock file belongs cannot be opened, not even by root.
    QVERIFY(QDir().mkpath(m_base + QStringLiteral(".lock")));
    ProjectRunLock lock;
    QVERIFY(!lock.tryLock(kId, 6));
    QCOMPARE(lock.refusal(QStringLiteral("App")),
             QStringLiteral("Für „App“ kann kein Lauf beginnen: die Sperrdatei ") +
                 QDir::toNativeSeparators(m_base + QStringLiteral(".lock")) +
                 QStringLiteral(" lässt sich nicht öffnen."));
    QVERIFY(QDir(m_base + QStringLiteral(".lock")).removeRecursively());
}

void TestProjectRunLock::leftoverNotesAreRemoved()
{
    // A run killed while it wrote its note left the note's temporary file; the next run takes it
    // away, but never the file of a note that a save of a running process is writing.
    QVERIFY(!TestPlatform::isProcessAlive(kEndedProcess));
    const QString leftover = m_base + QStringLiteral(".holder.") + QString::number(kEndedProcess) +
                             QStringLiteral("-1") + AtomicFile::temporarySuffix();
    QFile file(leftover);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("pid=") == 4);
    file.close();
    const qint64 otherId = kId + 1;
    AtomicFile running(ProjectRunLock::lockFolder() + QString::number(otherId) + QStringLiteral(".holder"));
    QVERIFY(running.open());
    const QStringList live =
        QDir(ProjectRunLock::lockFolder())
            .entryList({QString::number(otherId) + QStringLiteral(".holder.*")}, QDir::Files);
    QCOMPARE(live.size(), qsizetype(1));

    ProjectRunLock lock;
    QVERIFY(lock.tryLock(kId, 6));
    QVERIFY(!QFileInfo::exists(leftover));
    QVERIFY(QFileInfo::exists(ProjectRunLock::lockFolder() + live.constFirst()));
    QVERIFY(running.write("pid=1\n") && running.commit());
    QCOMPARE(readAll(ProjectRunLock::lockFolder() + QString::number(otherId) + QStringLiteral(".holder")),
             QByteArray("pid=1\n"));
    QFile::remove(ProjectRunLock::lockFolder() + QString::number(otherId) + QStringLiteral(".holder"));
}

FENNWERK_TEST_MAIN(TestProjectRunLock)
#include "tst_projectrunlock.moc"
