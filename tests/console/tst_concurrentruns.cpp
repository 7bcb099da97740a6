#include "data/appdatadirectory.h"
#include "data/identity.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "run/projectrunlock.h"
#include "progress/taskmanager.h"
#include "widgets/messagebox.h"

#include "tests/console/terminaltools.h"
#include "tests/support/kitsafetemporarydir.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace StepTestTools;

// Runs that change one project from several processes at once: two terminals, a terminal and
// the window (this test process plays the window), and a terminal that is killed.

namespace {

// The record made in init() and the locks taken by hand use this one id; with different ids they
// would not compete for the same lock.
constexpr qint64 kAppId = 1700000000001;

// What one child left behind. A run that was killed after the time limit keeps exitCode at -1,
// which neither a check for 0 nor one for 1 accepts.
struct ConsoleResult
{
    qint64 pid = 0;
    int exitCode = -1;
    QString out;
    QString err;
};

// The program as a terminal starts it, with this test's home and the test mode's configuration
// folder as the user's; no display.
void startFennwerk(QProcess &process, const QStringList &arguments)
{
    process.setProcessEnvironment(terminalEnvironment());
    process.start(QStringLiteral(FENNWERK_PROGRAM), arguments);
}

ConsoleResult finish(QProcess &process)
{
    ConsoleResult result;
    result.pid = process.processId();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(-1);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = consoleText(process.readAllStandardOutput());
    result.err = consoleText(process.readAllStandardError());
    return result;
}

// With build, installer and repository switched off, the clean step is the one place where such a
// run calls make. That makes the call count a measure of how many runs got past the lock.
QStringList releaseArguments(const QString &version)
{
    return {QStringLiteral("--no-build"),
            QStringLiteral("--release"),
            QStringLiteral("app"),
            QStringLiteral("--version"),
            version,
            QStringLiteral("--tag"),
            QStringLiteral("--no-installer"),
            QStringLiteral("--no-repo")};
}

// The whole content of version.h, last newline included, so that files can be compared byte for
// byte.
QByteArray versionLine(const QString &version)
{
    return "#define APP_VERSION \"" + version.toUtf8() + "\"\n";
}

} // namespace

// The tools are set up once for all tests; project, remote and list are made anew in init() and
// removed in cleanup(). So each test starts at version 1.0.0 with no tag on the remote.
class TestConcurrentRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void twoTerminalReleasesAtOnce();
    void terminalBesideTheWindow();
    void windowBesideATerminal();
    void lockGoesWithAKilledProgram();

private:
    QString versionFile() const { return m_app + QStringLiteral("version.h"); }

    QTemporaryDir m_tools = kitSafeTemporaryDir();
    std::unique_ptr<StandInProgram> m_qmake;
    std::unique_ptr<StandInProgram> m_make;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjektDataList> m_list;
    QString m_app;    // the project's folder, ends with "/"
    QString m_remote; // its bare remote
};

void TestConcurrentRuns::initTestCase()
{
    QVERIFY(m_tools.isValid());
    FENNWERK_NEEDS_REAL_GIT();
    QVERIFY(!realGit().isEmpty());
    isolateGit(TestEnvironment::root());

    // Fills m_qmake and m_make. If this fails QtTest skips the test functions, so init() does not
    // meet null pointers.
    QVERIFY(setUpTerminalTools(m_tools.path(), m_qmake, m_make));
}

void TestConcurrentRuns::init()
{
    m_make->clearCalls();
    m_make->setHang(false);
    // Each release lasts at least this long (its clean step), so that two started together
    // surely overlap, however slowly the programs start.
    m_make->setDelayMs(1000);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());

    // The window's list file, taken before the organization name as the program does; the lock
    // files lie in the organization's folder, where both processes look for them.
    QCoreApplication::setOrganizationName(QString());
    m_list = std::make_unique<ProjektDataList>(appDataDirectory() + QStringLiteral("projectsList.settings"));
    QCoreApplication::setOrganizationName(Identity::organizationName);

    m_app = m_dir->path() + QStringLiteral("/Mein Projekt/");
    writeFile(m_app + QStringLiteral("app.pro"), "QT += widgets\nSOURCES += main.cpp\n");
    writeFile(m_app + QStringLiteral("main.cpp"), "int main() { return 0; }\n");
    writeFile(versionFile(), versionLine(QStringLiteral("1.0.0")));
    writeFile(m_app + QStringLiteral("release/") + Platform::executableName(QStringLiteral("app")),
              "PROGRAM");
    writeFile(m_app + QStringLiteral("Makefile"), "clean:\n");
    writeFile(m_app + QStringLiteral(".gitignore"), "release/\nMakefile\n");
    m_remote = m_dir->path() + QStringLiteral("/remote.git");
    QVERIFY(QDir().mkpath(m_remote));
    int code = -1;
    git(m_remote, {QStringLiteral("init"), QStringLiteral("--bare"), QStringLiteral("-q")}, &code);
    QCOMPARE(code, 0);
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("init"), QStringLiteral("-q")},
          QStringList{QStringLiteral("add"), QStringLiteral(".")},
          QStringList{QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                      QStringLiteral("start")},
          QStringList{QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), m_remote},
          QStringList{QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"),
                      QStringLiteral("origin"), QStringLiteral("master")}}) {
        git(m_app, arguments, &code);
        QCOMPARE(code, 0);
    }

    ProjektData *record = makeProject(m_app + QStringLiteral("app.pro")).release();
    record->projectId = kAppId;
    record->projectName = QStringLiteral("Mein Projekt");
    record->gitAddRemote = true;
    record->gitRemoteUrl = m_remote;
    m_list->append(record);
    QVERIFY(m_list->save());
}

void TestConcurrentRuns::cleanup()
{
    // Copied first because the list is gone after the reset. The file is removed only then, so
    // that nothing the list writes at its end stays behind.
    const QString listPath = m_list->filePath;
    m_list.reset();
    QFile::remove(listPath);
    QCoreApplication::setOrganizationName(QString());
    // After a failure the project and its remote stay on disk to be looked at.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

void TestConcurrentRuns::twoTerminalReleasesAtOnce()
{
    // Two releases of one project started together, twenty times: one runs, the other is
    // refused at once, naming the first; the tag on the remote holds the version of its own run.
    for (int trial = 0; trial < 20; ++trial) {
        // The clean step removes the Makefile; without it the run would not wait in make.
        QVERIFY(writeFile(m_app + QStringLiteral("Makefile"), "clean:\n"));
        const QString versions[2] = {QStringLiteral("2.%1.0").arg(trial),
                                     QStringLiteral("3.%1.0").arg(trial)};
        QProcess processes[2];
        for (int i = 0; i < 2; ++i)
            startFennwerk(processes[i], releaseArguments(versions[i]));
        ConsoleResult results[2];
        for (int i = 0; i < 2; ++i)
            results[i] = finish(processes[i]);

        // The error outputs first: they are short, and a long message is cut off at its end.
        const QString about = QStringLiteral("trial %1 (exit codes %2, %3):\n%4\n---\n%5\n---\n%6\n---\n%7")
                                  .arg(trial)
                                  .arg(results[0].exitCode)
                                  .arg(results[1].exitCode)
                                  .arg(results[0].err, results[1].err, results[0].out, results[1].out);
        QVERIFY2((results[0].exitCode == 0) != (results[1].exitCode == 0), qPrintable(about));
        const int ran = results[0].exitCode == 0 ? 0 : 1;
        const int refused = 1 - ran;
        QVERIFY2(results[refused].exitCode == 1, qPrintable(about));
        QCOMPARE(results[refused].out, QString());
        const QString expected =
            QStringLiteral("Fennwerk: Für „Mein Projekt“ läuft schon ein Release-Lauf (gestartet ");
        QVERIFY2(results[refused].err.startsWith(expected), qPrintable(about));
        QVERIFY2(results[refused].err.endsWith(QStringLiteral(" im Terminal, Prozess %1). Ein zweiter Lauf "
                                                              "desselben Projekts wird nicht gestartet; ein "
                                                              "Probelauf (--dry-run) geht.\n")
                                                   .arg(results[ran].pid)),
                 qPrintable(about));

        const QString tag = QStringLiteral("v") + versions[ran];
        QCOMPARE(git(m_remote, {QStringLiteral("show"), tag + QStringLiteral(":version.h")}) +
                     QLatin1Char('\n'),
                 QString::fromUtf8(versionLine(versions[ran])));
        QCOMPARE(git(m_remote,
                     {QStringLiteral("tag"), QStringLiteral("-l"), QStringLiteral("v") + versions[refused]}),
                 QString());
        QCOMPARE(readAll(versionFile()), versionLine(versions[ran]));
        QCOMPARE(git(m_app, {QStringLiteral("status"), QStringLiteral("--porcelain")}), QString());
    }
    QCOMPARE(m_make->callCount(), 20);
}

// This process holds the lock itself while three children try one after the other: a release is
// refused, a dry run passes, and after unlock() the same release goes through.
void TestConcurrentRuns::terminalBesideTheWindow()
{
    // This process is the window, in a release of the project.
    ProjectRunLock window;
    QVERIFY(window.tryLock(kAppId, 6));

    QProcess process;
    startFennwerk(process, releaseArguments(QStringLiteral("2.0.0")));
    ConsoleResult result = finish(process);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.startsWith(QStringLiteral("Fennwerk: Für „Mein Projekt“ läuft schon ein Release-Lauf "
                                                  "(gestartet ")),
             qPrintable(result.err));
    // The bracket after the number closes the id, so 123 does not match a message that names 1234.
    QVERIFY2(result.err.contains(
                 QStringLiteral(" im Programmfenster, Prozess %1).").arg(QCoreApplication::applicationPid())),
             qPrintable(result.err));
    QCOMPARE(readAll(versionFile()), versionLine(QStringLiteral("1.0.0")));
    QCOMPARE(m_make->callCount(), 0);

    // A dry run changes nothing and may go on beside it.
    startFennwerk(process, releaseArguments(QStringLiteral("2.0.0")) << QStringLiteral("--dry-run"));
    result = finish(process);
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    QVERIFY(result.err.endsWith(QStringLiteral("Probelauf beendet – nichts wurde verändert.\n")));

    // Once the window's run is over the terminal's runs.
    window.unlock();
    startFennwerk(process, releaseArguments(QStringLiteral("2.0.0")));
    result = finish(process);
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    QCOMPARE(readAll(versionFile()), versionLine(QStringLiteral("2.0.0")));
}

void TestConcurrentRuns::windowBesideATerminal()
{
    // A terminal release holds the project while its clean step runs.
    m_make->setHang(true);
    QProcess process;
    startFennwerk(process, releaseArguments(QStringLiteral("2.0.0")));
    QVERIFY(process.waitForStarted(30000));
    // The call to make shows that the child holds the lock and sits in its clean step; a fixed
    // wait could be too short on a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(m_make->callCount(), 1, 60000);

    // The window's release of the same project is refused with a box; its window goes.
    MessageBox::clearShownBoxes();
    ProjektData *record = m_list->records.constFirst();
    // A refused TaskManager deletes itself a little later in the event loop. The QPointer turns
    // null then, which the check after startTasks() waits for.
    QPointer<TaskManager> run = new TaskManager(record, nullptr);
    TaskOptions options;
    options.version = QStringLiteral("3.0.0");
    options.updateVersionInFile = true;
    QVERIFY(!run->startTasks(6, options));
    QTRY_VERIFY(run.isNull());
    const QList<MessageBox::Shown> boxes = MessageBox::shownBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Lauf nicht gestartet"));
    QVERIFY2(boxes[0].text.startsWith(
                 QStringLiteral("Für „Mein Projekt“ läuft schon ein Release-Lauf (gestartet ")),
             qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(QStringLiteral(" im Terminal, Prozess %1).").arg(process.processId())),
             qPrintable(boxes[0].text));
    // The terminal's run wrote 2.0.0 before it reached the clean step; 3.0.0 here would mean that
    // the refused run had touched the file.
    QCOMPARE(readAll(versionFile()), versionLine(QStringLiteral("2.0.0")));

    // The terminal's run ends: the window's runs.
    QVERIFY(TestPlatform::killProcess(process.processId()));
    QVERIFY(process.waitForFinished(30000));
    // The next run calls make as well and would hang just like the first.
    m_make->setHang(false);
    m_make->setDelayMs(0);
    QPointer<TaskManager> next = new TaskManager(record, nullptr);
    QVERIFY(next->startTasks(6, options));
    QTRY_VERIFY_WITH_TIMEOUT(!next->taskWorker()->isRunning(), 60000);
    QCOMPARE(next->taskWorker()->runResult(), Worker::RunResult::Completed);
    QCOMPARE(readAll(versionFile()), versionLine(QStringLiteral("3.0.0")));
    // Deleting through the QPointer does no harm if the object has already gone: the pointer is
    // null then.
    delete next;
}

void TestConcurrentRuns::lockGoesWithAKilledProgram()
{
    m_make->setHang(true);
    QProcess process;
    startFennwerk(process, releaseArguments(QStringLiteral("2.0.0")));
    QVERIFY(process.waitForStarted(30000));
    QTRY_COMPARE_WITH_TIMEOUT(m_make->callCount(), 1, 60000);
    ProjectRunLock probe;
    // The failed attempt is what fills holder(), so it has to come before the two checks on it.
    QVERIFY(!probe.tryLock(kAppId, 6));
    QCOMPARE(probe.holder().pid, process.processId());
    QVERIFY(probe.holder().terminal);

    // Killed without a chance to clean up: the system frees the lock with the process.
    QVERIFY(TestPlatform::killProcess(process.processId()));
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    m_make->setHang(false);
    m_make->setDelayMs(0);
    // A version of its own tells the two runs apart.
    startFennwerk(process, releaseArguments(QStringLiteral("2.0.1")));
    const ConsoleResult result = finish(process);
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    QCOMPARE(readAll(versionFile()), versionLine(QStringLiteral("2.0.1")));
    // The killed run stopped in its clean step, ahead of commit and tag, so the remote holds the
    // second run's tag alone.
    QCOMPARE(git(m_remote, {QStringLiteral("tag")}), QStringLiteral("v2.0.1"));
}

FENNWERK_TEST_MAIN(TestConcurrentRuns)
#include "tst_concurrentruns.moc"
