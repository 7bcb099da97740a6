/*
 * Runs releases twice on the same project, first as a dry run and then for real, and checks that
 * the dry run leaves every snapshot unchanged while its listing matches what the real run does.
 * runWorker() drives one run through an ObservedWorker and returns the result, the log lines and
 * the commands, which the tests then compare. The smaller tests look at the two parts this rests
 * on: the command runner, which lists changes but runs probes, and the file gate, which keeps a
 * pretended state of the disk. Expected listings are worked out here independently of the
 * program's own marking and quoting.
 */
#include "run/worker.h"

#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "platform/paths.h"
#include "steps/commandrunner.h"
#include "steps/filegate.h"
#include "steps/installersteps.h"
#include "run/tasktimes.h"

#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/releasefixture.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace StepTestTools;

// Needed so that a TaskOptions value can be stored in a test data column and taken out again with
// QFETCH.
Q_DECLARE_METATYPE(TaskOptions)

namespace {

using RunResult = Worker::RunResult;

// A dry run must print exactly this as its first line. The log comparison relies on that when it
// drops the first line before comparing with the real run.
const QString kDryRunLine =
    QStringLiteral(" ?> Probelauf: nichts wird verändert, Befehle und Dateien werden nur aufgelistet.");

// A worker that notes every command its runner starts or lists, in the order it happens.
class ObservedWorker : public Worker
{
public:
    // The observer is set before the run starts, so no command is missed. It captures this, so it
    // works only as long as the worker lives.
    explicit ObservedWorker(ProjektData *project)
        : Worker(project)
    {
        // Called for listed commands as well as started ones; call.listed tells them apart. The
        // lock lets the observer and calls() be used from different threads.
        stepContext().runner->setObserver([this](const CommandRunner::Call &call) {
            QMutexLocker lock(&m_mutex);
            m_calls << call;
        });
    }

    QList<CommandRunner::Call> calls()
    {
        // The copy is made while the lock is held, so the caller gets a list that no longer
        // changes.
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    // Guards m_calls, which the observer appends to and calls() copies.
    QMutex m_mutex;
    QList<CommandRunner::Call> m_calls;
};

// What one run left to compare. The result stays NotEnded and calls stays empty when the run did
// not start or did not end in time; output then still has the lines that arrived.
struct RunRecord
{
    RunResult result = RunResult::NotEnded;
    QStringList output;
    QList<CommandRunner::Call> calls;
};

// Runs one worker to its end and blocks until then. The spy's wait keeps the event loop going, so
// lines emitted from another thread still reach the record. The default mode is for the release
// runs; the setup test passes 4.
RunRecord runWorker(ProjektData *project, const TaskOptions &options, bool dryRun, int mode = 6)
{
    RunRecord record;
    ObservedWorker worker(project);
    worker.options = options;
    worker.dryRun = dryRun;
    // As the context of the connection it makes the lambda run in the calling thread, so
    // record.output is touched by that thread only.
    QObject receiver;
    QObject::connect(&worker, &Worker::newOutput, &receiver,
                     [&record](const QString &text) { record.output << text; });
    // Has to exist before startRun(), or a run that ends quickly could send its signal unseen and
    // the wait would run into its limit.
    QSignalSpy ended(&worker, &Worker::runEnded);
    // A refused start or a wait beyond 120 seconds gives back NotEnded, which no test accepts as
    // Completed or Failed, so the caller's comparison fails.
    if (!worker.startRun(mode) || !ended.wait(120000))
        return record;
    record.result = ended.constFirst().constFirst().value<RunResult>();
    record.calls = worker.calls();
    return record;
}

// What git does without touching the repository or the remote, judged here on its own rather
// than by how the steps mark their calls.
bool readsOnly(const CommandRunner::Call &call)
{
    const QStringList &a = call.arguments;
    // baseName() cuts at the first dot, so git.exe counts as git too. Any other program is taken
    // to change something, and so are calls without arguments.
    if (a.isEmpty() || QFileInfo(call.program).baseName() != QLatin1String("git"))
        return false;
    // With a leading -C the verb comes after the folder: "-C /p status" gives "status". The size
    // check keeps at(2) in range; a bare "-C /p" yields "-C" as the verb, which counts as a
    // change.
    const QString verb = a.constFirst() == QLatin1String("-C") && a.size() > 2 ? a.at(2) : a.constFirst();
    // config reads only with --get; without it the call may set a value and is expected in the
    // listing.
    return verb == QLatin1String("show") || verb == QLatin1String("status") ||
           verb == QLatin1String("rev-parse") || verb == QLatin1String("symbolic-ref") ||
           (verb == QLatin1String("config") && a.contains(QLatin1String("--get")));
}

// Joins the words with a bar so that their borders stay visible: one argument "a b" and two
// arguments "a" and "b" give different texts. Whether the call was listed is left out on purpose,
// so that a dry run's call equals the same call of the real run.
QString describe(const CommandRunner::Call &call)
{
    return call.program + QLatin1Char('|') + call.arguments.join(QLatin1Char('|')) + QStringLiteral(" @ ") +
           call.workingDirectory;
}

// As strings, two lists of calls can be compared with QCOMPARE, which then shows the first line
// that differs.
QStringList described(const QList<CommandRunner::Call> &calls)
{
    QStringList lines;
    for (const CommandRunner::Call &call : calls)
        lines << describe(call);
    return lines;
}

// The listing line as a reader expects it, quoting done independently of the runner's own.
QString expectedListing(const CommandRunner::Call &call)
{
    // Puts a word in quotes when it is empty or has a blank, a quote or a line break, and doubles
    // the quotes inside. Release "1.1" becomes "Release ""1.1""", and an empty argument becomes ""
    // so that it stays visible.
    auto word = [](const QString &w) {
        if (!w.isEmpty() && !w.contains(QLatin1Char(' ')) && !w.contains(QLatin1Char('"')) &&
            !w.contains(QLatin1Char('\n')))
            return w;
        return QLatin1Char('"') + QString(w).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    };
    QStringList words{word(call.program)};
    for (const QString &argument : call.arguments)
        words << word(argument);
    // The working directory is appended as it is, without quotes even when it has a blank, as it
    // does in the project folder used here.
    return QStringLiteral(" ?> Befehl: ") + words.join(QLatin1Char(' ')) + QStringLiteral("   [in ") +
           call.workingDirectory + QStringLiteral("]");
}

// The paths the listing names after prefix (" ?> Datei schreiben: " ...); for copies and moves
// the target.
QSet<QString> listedPaths(const QStringList &output, const QString &prefix)
{
    // A set, since order and repeats do not matter here: a file listed twice, as when two steps
    // write it, counts once.
    QSet<QString> paths;
    for (const QString &line : output) {
        if (!line.startsWith(prefix))
            continue;
        QString path = line.mid(prefix.size());
        // Copies and moves are listed as "source -> target". The four characters of the arrow are
        // skipped with the source, so "/p/a.cpp -> /p/src/a.cpp" gives "/p/src/a.cpp".
        const qsizetype arrow = path.indexOf(QStringLiteral(" -> "));
        if (arrow >= 0)
            path = path.mid(arrow + 4);
        // Cleaned so that the paths can be compared with those of a snapshot: a trailing slash and
        // a "./" in the middle go away, and "/p/./src/" becomes "/p/src".
        paths << QDir::cleanPath(path);
    }
    return paths;
}

// Gives a missing file a content of its own, so that a run which creates it, even empty, is
// noticed as a change just like one that rewrites it.
QByteArray fileOrMissing(const QString &path)
{
    return QFileInfo::exists(path) ? readAll(path) : QByteArray("<missing>");
}

} // namespace

// The tools are set up once for all tests, the run folders anew for each test and each data row,
// so a real run in one row does not reach into the next.
class TestDryRun : public QObject, private ReleaseFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listingLine_data();
    void listingLine();
    void runnerListsChangesAndRunsProbes();
    void gateShowsWhatARealRunWouldFind();

    void dryRunChangesNothingAndListsTheRealRun_data();
    void dryRunChangesNothingAndListsTheRealRun();
    void existingTagIsProbedNotListed();
    void badVersionFailsAsInARealRun();
    void dryRunBeforeTheFirstBuild();
    void drySetupRunChangesNothing();

private:
    // A new project as the wizard leaves it: sources beside the .pro file, every setup choice on.
    ProjektData *makeNewProject();
    // A project as the setup run leaves it (sources in src/, a git repository pushed to the bare
    // remote, the installer files), built: release/ holds the program, a Makefile is there.
    ProjektData *makeBuiltProject();

    // The folder of the current project, with a slash at its end so that relative names can be
    // appended directly. makeNewProject() sets it, so a test must create its project before using
    // it.
    QString d;
};

void TestDryRun::initTestCase()
{
    // The runs commit, tag and push with a real git.
    FENNWERK_NEEDS_REAL_GIT();
    // The installer tools here are shell scripts around the stand-ins.
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    setUpTools(BinaryCreator::InFramework);
    // A failed check inside setUpTools() only returns from that function. Without this question
    // the setup would go on with tools that are not there.
    if (QTest::currentTestFailed())
        return;
    // repogen leaves the update repository behind, which the publication then adds to git.
    const QString repogen = m_framework + QStringLiteral("/repogen");
    QVERIFY(writeFile(repogen, "#!/bin/sh\n'" + m_repogen->path().toLocal8Bit() +
                                   "' \"$@\" || exit $?\n"
                                   "mkdir -p repository && echo '<Updates/>' > repository/Updates.xml\n"));
    // A newly written file is not executable, so without this the runner could not start the
    // script.
    QVERIFY(QFile::setPermissions(repogen,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void TestDryRun::init()
{
    setUpRunFolders();
}

void TestDryRun::cleanup()
{
    tearDownRunFolders();
}

ProjektData *TestDryRun::makeNewProject()
{
    // The blank in the folder name makes the steps and the listing deal with paths that need care
    // in quoting.
    d = m_dir->path() + QStringLiteral("/Mein Projekt/");
    writeFile(d + QStringLiteral("app.pro"), "QT += widgets\nSOURCES += main.cpp\n");
    writeFile(d + QStringLiteral("main.cpp"), "int main() { return 0; }\n");
    writeFile(d + QStringLiteral("version.h"), "#define APP_VERSION \"1.0.0\"\n");

    ProjektData *p = addNewProject(d + QStringLiteral("app.pro"), setupIconPath());
    // Writes the project list to disk, so that the tests have a saved state to compare with after
    // a dry run.
    m_list->save();
    return p;
}

// Does a real setup run and then puts down by hand what a build would leave. Returns null if the
// setup did not complete, so callers check the pointer before anything else.
ProjektData *TestDryRun::makeBuiltProject()
{
    ProjektData *p = makeNewProject();
    Worker setup(p);
    QSignalSpy ended(&setup, &Worker::runEnded);
    // The checks build on each other: the result may be read only once the wait has seen the
    // signal, because constFirst() needs an entry in the spy.
    if (!setup.startRun(4) || !ended.wait(60000) ||
        ended.constFirst().constFirst().value<RunResult>() != RunResult::Completed)
        return nullptr;

    writeFile(d + QStringLiteral("release/") + Platform::executableName(QStringLiteral("app")), "PROGRAM");
    writeFile(d + QStringLiteral("release/plugins/libhelper.so.1"), "HELPER");
    writeFile(d + QStringLiteral("Makefile"), "clean:\n");
    writeFile(d + QStringLiteral(".qmake.stash"), "stash\n");
    // The installer icons are copied again, which the record notes.
    p->updaterIconPath = setupIconPath();
    m_list->save();
    return p;
}

void TestDryRun::listingLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain words") << QStringLiteral("/usr/bin/git") << QStringList{QStringLiteral("push")}
                                 << QStringLiteral(" ?> Befehl: /usr/bin/git push   [in /p]");
    // Each argument tries one quoting rule. The quotes in Release "1.1" are doubled inside an
    // outer pair, the empty argument shows as "", and the line break stays in the text as it is,
    // so one listing entry can span two lines.
    QTest::newRow("blank, quote, empty, line break")
        << QStringLiteral("/usr/bin/git")
        << QStringList{QStringLiteral("commit"), QStringLiteral("-m"), QStringLiteral("Release \"1.1\""),
                       QString(), QStringLiteral("a\nb")}
        << QStringLiteral(
               " ?> Befehl: /usr/bin/git commit -m \"Release \"\"1.1\"\"\" \"\" \"a\nb\"   [in /p]");
    // The program is quoted by the same rule as the arguments; here the blank in "Program Files"
    // is the reason, not the colon or the slashes.
    QTest::newRow("program in a folder with a blank")
        << QStringLiteral("C:/Program Files/Git/bin/git.exe") << QStringList{QStringLiteral("tag")}
        << QStringLiteral(" ?> Befehl: \"C:/Program Files/Git/bin/git.exe\" tag   [in /p]");
}

void TestDryRun::listingLine()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    CommandRunner::Call call;
    call.program = program;
    call.arguments = arguments;
    call.workingDirectory = QStringLiteral("/p");
    QCOMPARE(CommandRunner::listingLine(call), expected);
}

void TestDryRun::runnerListsChangesAndRunsProbes()
{
    QTemporaryDir dir;
    QStringList log;
    CommandRunner runner([&log](const QString &text) { log << text; });
    runner.setDryRun(true);
    QProcess process;
    const QString sh = QStringLiteral("/bin/sh");
    const QString marker = dir.path() + QStringLiteral("/ran");

    // A change is not started and counts as a success without output.
    const QStringList change{QStringLiteral("-c"), QStringLiteral("touch ran; echo out; exit 3")};
    // Had the command run, it would show in three ways: the file "ran", the output "out" and the
    // exit code 3. A success with neither output nor file therefore proves that it was not
    // started.
    const CommandRunner::Result changed = runner.run(process, sh, change, dir.path());
    QVERIFY(changed.succeeded());
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QVERIFY(!QFileInfo::exists(marker));
    QCOMPARE(log,
             QStringList{QStringLiteral(" ?> Befehl: /bin/sh -c \"touch ran; echo out; exit 3\"   [in ") +
                         dir.path() + QStringLiteral("]")});

    // The start and wait of a build, on a process without a folder of its own: it keeps the last.
    QVERIFY(runner.start(process, sh, change));
    // The process was never started, so the wait has to answer from what start() only listed, with
    // success and without blocking.
    QVERIFY(runner.waitForEnd(process).succeeded());
    QVERIFY(log.constLast().endsWith(QStringLiteral("   [in ") + dir.path() + QStringLiteral("]")));
    QVERIFY(!QFileInfo::exists(marker));

    // A probe runs and tells its real result.
    log.clear();
    // The same process object is used again after the listed calls, so they must leave it in a
    // state from which a program can still be started. The exit code 3 arrives unchanged and does
    // not turn into a success.
    const CommandRunner::Result probed =
        runner.run(process, sh, {QStringLiteral("-c"), QStringLiteral("echo out; exit 3")}, dir.path(),
                   CommandRunner::Probe);
    QVERIFY(probed.finished);
    QCOMPARE(probed.exitCode, 3);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("out\n"));
    // A probe is not listed, since it changes nothing the reader would need to know of.
    QCOMPARE(log, QStringList());
}

void TestDryRun::gateShowsWhatARealRunWouldFind()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + QStringLiteral("/data/old.txt"), "OLD");
    writeFile(root + QStringLiteral("/data/sub/deep.txt"), "DEEP");
    writeFile(root + QStringLiteral("/keep.txt"), "KEEP");
    // Compared at the end with the same folder: everything in between may happen in the gate's
    // view only.
    const auto before = snapshot(root);

    QStringList listing;
    FileGate gate([&listing](const QString &text) { listing << text; });
    gate.begin(true);
    bool ok = false;

    // A removed folder is gone with everything in it; created again, it is empty.
    QVERIFY(gate.removeFolder(root + QStringLiteral("/data/")));
    // The file is still on disk. The gate has to answer from the removal of the folder above it,
    // not from the file system.
    QVERIFY(!gate.exists(root + QStringLiteral("/data/sub/deep.txt")));
    QVERIFY(gate.makePath(root + QStringLiteral("/data/")));
    QVERIFY(gate.isDir(root + QStringLiteral("/data")));
    QVERIFY(!gate.exists(root + QStringLiteral("/data/old.txt")));
    QVERIFY(gate.makePath(root + QStringLiteral("/data"))); // there now: not listed again
    // Copies and writes can be read back; a copy may not replace a file.
    QVERIFY(gate.copyFile(root + QStringLiteral("/keep.txt"), root + QStringLiteral("/data/old.txt")));
    QCOMPARE(gate.read(root + QStringLiteral("/data/old.txt"), &ok), QByteArray("KEEP"));
    QVERIFY(ok);
    QVERIFY(!gate.copyFile(root + QStringLiteral("/keep.txt"), root + QStringLiteral("/data/old.txt")));
    // Unlike a copy, a write may replace a file. The next read must return the new content while
    // the disk still holds "KEEP".
    QVERIFY(gate.writeFile(root + QStringLiteral("/keep.txt"), "NEW"));
    QCOMPARE(gate.read(root + QStringLiteral("/keep.txt"), &ok), QByteArray("NEW"));
    QVERIFY(!gate.writeFile(root + QStringLiteral("/none/x.txt"), "X")); // no such folder
    QVERIFY(gate.removeFile(root + QStringLiteral("/keep.txt")));
    QVERIFY(!gate.isFile(root + QStringLiteral("/keep.txt")));
    // A second removal finds nothing and fails, as it would on a real disk.
    QVERIFY(!gate.removeFile(root + QStringLiteral("/keep.txt")));
    // Also creates the parent: /a exists afterwards, yet the listing has a single line for /a/b.
    QVERIFY(gate.makePath(root + QStringLiteral("/a/b")));
    QVERIFY(gate.isDir(root + QStringLiteral("/a")));
    QVERIFY(gate.moveFile(root + QStringLiteral("/data/old.txt"), root + QStringLiteral("/a/b/moved.txt")));
    // The content has followed the file through a copy and a move without ever being at either
    // place on disk.
    QCOMPARE(gate.read(root + QStringLiteral("/a/b/moved.txt"), &ok), QByteArray("KEEP"));
    QVERIFY(!gate.exists(root + QStringLiteral("/data/old.txt")));

    QCOMPARE(snapshot(root), before);
    // Seven lines in the order of the calls. The calls that failed and the makePath() for a folder
    // already there left none, and a path is listed as it was passed, with its trailing slash if
    // it had one.
    QCOMPARE(listing, QStringList({
                          QStringLiteral(" ?> Ordner entfernen: ") + root + QStringLiteral("/data/"),
                          QStringLiteral(" ?> Ordner anlegen: ") + root + QStringLiteral("/data/"),
                          QStringLiteral(" ?> Datei kopieren: ") + root + QStringLiteral("/keep.txt -> ") +
                              root + QStringLiteral("/data/old.txt"),
                          QStringLiteral(" ?> Datei schreiben: ") + root + QStringLiteral("/keep.txt"),
                          QStringLiteral(" ?> Datei entfernen: ") + root + QStringLiteral("/keep.txt"),
                          QStringLiteral(" ?> Ordner anlegen: ") + root + QStringLiteral("/a/b"),
                          QStringLiteral(" ?> Datei verschieben: ") + root +
                              QStringLiteral("/data/old.txt -> ") + root + QStringLiteral("/a/b/moved.txt"),
                      }));

    // A new run forgets what the last one listed.
    gate.begin(true);
    // On disk the file was never removed and /a never made, so after begin() the gate sees the
    // true state again.
    QVERIFY(gate.isFile(root + QStringLiteral("/keep.txt")));
    QVERIFY(!gate.exists(root + QStringLiteral("/a")));
}

void TestDryRun::dryRunChangesNothingAndListsTheRealRun_data()
{
    QTest::addColumn<TaskOptions>("options");
    // The old package folder data/ before the run: none, or one with an old program in it.
    QTest::addColumn<bool>("oldData");

    const TaskOptions every = everyOption();
    // Each row starts from all options and changes a few, so that a difference between two rows
    // can be traced to these.
    TaskOptions fullCopy = every;
    fullCopy.copyRelease = false;
    TaskOptions installerOff = every;
    installerOff.installerGroup = installerOff.offline_installer = installerOff.online_installer = false;
    installerOff.copyRelease = false;
    TaskOptions gitOff = every;
    gitOff.gitGroup = false;
    // Built up from the defaults instead, so version and commit message have to be carried over by
    // hand.
    TaskOptions repoOnly;
    repoOnly.version = every.version;
    repoOnly.commitMessage = every.commitMessage;
    repoOnly.repoGroup = repoOnly.update_updater_repo = repoOnly.commit_nad_push_u_repo = true;

    TaskOptions withBuild = every;
    withBuild.buildProject = true;
    TaskOptions withText = every;
    withText.addUpdateText = true;
    withText.updateText = QStringLiteral("- Export als CSV\n- Absturz beim Öffnen & Speichern behoben");

    QTest::newRow("every option") << every << false;
    QTest::newRow("every option with the build") << withBuild << false;
    QTest::newRow("every option, program swapped into old data") << every << true;
    QTest::newRow("full copy over old data") << fullCopy << true;
    QTest::newRow("installer off") << installerOff << false;
    QTest::newRow("git off") << gitOff << false;
    QTest::newRow("repository only") << repoOnly << false;
    QTest::newRow("every option with an update text") << withText << false;
}

void TestDryRun::dryRunChangesNothingAndListsTheRealRun()
{
    QFETCH(TaskOptions, options);
    QFETCH(bool, oldData);
    ProjektData *p = makeBuiltProject();
    QVERIFY(p);
    const QString data = d + QStringLiteral("installer/packages/com.example.app/data/");
    const QString program = Platform::executableName(QStringLiteral("app"));
    // Old files give the run something to replace or remove, which the removal checks further down
    // then find in the listing.
    if (oldData) {
        QVERIFY(writeFile(data + program, "OLD PROGRAM"));
        QVERIFY(writeFile(data + QStringLiteral("plugins/libold.so"), "OLD"));
    }

    // The stand-in builds no installer: these stand for what its builds make, so that the real
    // run has installers to write the checksums of.
    const QStringList installers{d + QStringLiteral("installer/") + InstallerSteps::offlineInstallerName(*p),
                                 d + QStringLiteral("installer/") + InstallerSteps::onlineInstallerName(*p)};
    for (const QString &installer : installers)
        QVERIFY(writeFile(installer, "INSTALLER"));

    // All states are taken after the project and the installer files are in place, and right
    // before the dry run, so that any difference afterwards comes from it.
    const auto project = snapshot(d);
    const auto remote = snapshot(m_remote);
    const QByteArray list = readAll(m_list->filePath);
    const QByteArray durations = fileOrMissing(taskTimesFilePath());
    const QString iconBefore = p->updaterIconPath;

    const RunRecord dry = runWorker(p, options, true);
    QCOMPARE(dry.result, RunResult::Completed);
    QVERIFY(!dry.output.isEmpty());
    QCOMPARE(dry.output.constFirst(), kDryRunLine);
    // Lines with " !! " report errors; a run that completes must not have written one.
    QCOMPARE(dry.output.filter(QStringLiteral(" !! ")), QStringList());

    // Nothing changed: every file of the project and its repository, the remote, the saved list,
    // the record and the duration store.
    QCOMPARE(snapshot(d), project);
    QCOMPARE(snapshot(m_remote), remote);
    QCOMPARE(readAll(m_list->filePath), list);
    QCOMPARE(fileOrMissing(taskTimesFilePath()), durations);
    QCOMPARE(p->updaterIconPath, iconBefore);
    for (StandInProgram *tool : standIns())
        QCOMPARE(tool->callCount(), 0);

    // Starts from the same state as the dry run, which the checks above have just proved. Only
    // then can commands and logs be compared one by one.
    const RunRecord real = runWorker(p, options, false);
    QCOMPARE(real.result, RunResult::Completed);
    QCOMPARE(real.output.filter(QStringLiteral(" !! ")), QStringList());

    // The same commands in the same order: the probes ran, every other one was listed, just the
    // ones that change something.
    QCOMPARE(described(dry.calls), described(real.calls));
    QList<CommandRunner::Call> changing;
    for (const CommandRunner::Call &call : real.calls) {
        // Two ways to the same list: here the changing commands are picked from the real run by
        // looking at their arguments, below from the dry run by the runner's own mark. A command
        // wrongly marked as a probe makes the two differ.
        if (!readsOnly(call))
            changing << call;
    }
    QList<CommandRunner::Call> listed;
    QStringList expectedLines;
    for (const CommandRunner::Call &call : dry.calls) {
        if (call.listed)
            listed << call;
    }
    for (const CommandRunner::Call &call : changing)
        expectedLines << expectedListing(call);
    QCOMPARE(described(listed), described(changing));
    // The build's two commands are among them: qmake on the project file, then make.
    const QStringList builds = described(listed).filter(m_qmake->path() + QLatin1Char('|'));
    QCOMPARE(builds.size(), qsizetype(options.buildProject ? 1 : 0));
    // The bar before -j matches the start of an argument, here that of make, and not a "-j"
    // somewhere inside a word.
    QCOMPARE(described(listed).filter(QStringLiteral("|-j")).size(), qsizetype(options.buildProject ? 1 : 0));
    QCOMPARE(dry.output.filter(QStringLiteral(" ?> Befehl: ")), expectedLines);

    // Apart from the listing, the log reads like the real run's (program output aside).
    QStringList dryLines = dry.output.mid(1);
    dryLines.removeIf([](const QString &line) { return line.startsWith(QLatin1String(" ?> ")); });
    QStringList realLines = real.output;
    auto stepLinesOnly = [](QStringList &lines) {
        // Program output is indented by four blanks, but so are some messages of the steps, which
        // go on with three dots. So "    out" is dropped while "    ...skip: Tag already exists!"
        // stays.
        lines.removeIf([](const QString &line) {
            return line.startsWith(QLatin1String("    ")) && !line.startsWith(QLatin1String("    ..."));
        });
        lines.removeLast(); // the closing line with its duration
        lines.removeLast(); // the summary, which says what was gone through or done
    };
    stepLinesOnly(dryLines);
    stepLinesOnly(realLines);
    // Where the real run reports a build made, the dry run, which made nothing, says what the
    // build would do.
    const bool buildsGroup = options.installerGroup || options.repoGroup;
    const int installersBuilt =
        int(buildsGroup && options.offline_installer) + int(buildsGroup && options.online_installer);
    const QString checksums = QStringLiteral(" Prüfsummen in app-") + options.version +
                              QStringLiteral("-SHA256SUMS.txt ");
    // Pairs of lines: what the real run reports, then what the dry run says in its place.
    const QList<QPair<QString, QString>> builtOrNot{
        {QStringLiteral("   ...created offlineInstaller successfully!"),
         QStringLiteral("   ...würde den Offline Installer bauen")},
        {QStringLiteral("   ...created onlineInstaller successfully!"),
         QStringLiteral("   ...würde den Online Installer bauen")},
        {QStringLiteral("   ...repository has been created successfully!"),
         QStringLiteral("   ...würde das Repository bauen")},
        {QStringLiteral("    ...2") + checksums + QStringLiteral("geschrieben"),
         QStringLiteral("   ...würde 2") + checksums + QStringLiteral("schreiben")},
    };
    // Has the same order as the pairs above, entry by entry. The checksum text has a fixed 2 in
    // it, so it is expected only when both installers are chosen; a row with a single one would
    // need its own text.
    const QList<bool> chosen{buildsGroup && options.offline_installer,
                             buildsGroup && options.online_installer,
                             buildsGroup && options.update_updater_repo, installersBuilt == 2};
    for (qsizetype i = 0; i < builtOrNot.size(); ++i) {
        const auto &[built, wouldBuild] = builtOrNot.at(i);
        QCOMPARE(dryLines.count(built), qsizetype(0));
        QCOMPARE(dryLines.count(wouldBuild), qsizetype(chosen.at(i) ? 1 : 0));
        QCOMPARE(realLines.count(built), qsizetype(chosen.at(i) ? 1 : 0));
        // Done after the counts, since it removes the lines they look for. With the build reports
        // exchanged, the two logs have to be equal line by line.
        std::replace(realLines.begin(), realLines.end(), built, wouldBuild);
    }
    QCOMPARE(dryLines, realLines);

    // Every file the real run wrote, copied or removed in the project folder is listed (apart
    // from what git and the repository build did themselves), and nothing else.
    const auto after = snapshot(d);
    const QSet<QString> written = listedPaths(dry.output, QStringLiteral(" ?> Datei schreiben: ")) +
                                  listedPaths(dry.output, QStringLiteral(" ?> Datei kopieren: "));
    const QSet<QString> removedFiles = listedPaths(dry.output, QStringLiteral(" ?> Datei entfernen: "));
    const QSet<QString> removedFolders = listedPaths(dry.output, QStringLiteral(" ?> Ordner entfernen: "));
    const QSet<QString> createdFolders = listedPaths(dry.output, QStringLiteral(" ?> Ordner anlegen: "));
    // Compared as prefixes: this leaves out .git/index as well as a .gitignore, and everything
    // below installer/repository.
    auto byTools = [](const QString &relative) {
        return relative.startsWith(QLatin1String(".git")) ||
               relative.startsWith(QLatin1String("installer/repository"));
    };
    auto underRemoved = [&](const QString &path) {
        for (const QString &folder : removedFolders) {
            // The slash keeps a neighbour out: "/p/data2" does not lie under "/p/data". The listed
            // paths were cleaned, so they do not end in a slash themselves.
            if (path.startsWith(folder + QLatin1Char('/')))
                return true;
        }
        return false;
    };
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const QString path = QDir::cleanPath(d + it.key());
        if (byTools(it.key()))
            continue;
        // Either new or with another content than before the runs; files that are the same need no
        // line in the listing.
        const bool changed = !project.contains(it.key()) || project.value(it.key()) != it.value();
        if (!changed)
            continue;
        // A snapshot holds "<dir>" as the content of a folder. A new folder is covered by its own
        // line or by that of a folder below it: a line for /a/b explains /a too.
        if (it.value() == "<dir>")
            QVERIFY2(
                createdFolders.contains(path) ||
                    [&] {
                        for (const QString &folder : createdFolders) {
                            if (folder.startsWith(path + QLatin1Char('/')))
                                return true;
                        }
                        return false;
                    }(),
                qPrintable(path));
        else
            QVERIFY2(written.contains(path), qPrintable(path));
    }
    for (auto it = project.cbegin(); it != project.cend(); ++it) {
        const QString path = QDir::cleanPath(d + it.key());
        // Files within a removed folder have no line of their own, so the folder's line has to
        // cover them.
        if (!after.contains(it.key()) && !byTools(it.key()))
            QVERIFY2(removedFiles.contains(path) || removedFolders.contains(path) || underRemoved(path),
                     qPrintable(path));
    }
    // The other direction: a write or copy that was listed must have left a file, or the dry run
    // promised something the real run does not do.
    for (const QString &path : written)
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));

    // The record change is listed, and made only by the real run, which also keeps its duration.
    const QString marker = d + QStringLiteral("installer/config/installerIcon.ico");
    // makeBuiltProject() pointed the record at the icon's source, so the change to the copy is
    // visible both in the record and in the saved list. Without the installer group there is no
    // such step to check.
    if (options.installerGroup) {
        QVERIFY(dry.output.contains(QStringLiteral(" ?> Projekteintrag ändern: Updater-Icon = ") + marker));
        QCOMPARE(p->updaterIconPath, marker);
        QVERIFY(readAll(m_list->filePath) != list);
    }
    QVERIFY(fileOrMissing(taskTimesFilePath()) != durations);
}

void TestDryRun::existingTagIsProbedNotListed()
{
    ProjektData *p = makeBuiltProject();
    QVERIFY(p);
    int code = -1;
    // Made with git directly, so the run meets a tag it knows nothing of and can find only by
    // asking.
    git(d, {QStringLiteral("tag"), QStringLiteral("v1.1.0")}, &code);
    QCOMPARE(code, 0);

    const RunRecord dry = runWorker(p, everyOption(), true);
    QCOMPARE(dry.result, RunResult::Completed);
    QString missing;
    const qsizetype tag = dry.output.indexOf(QStringLiteral(" > git tag v1.1.0"));
    // Not found gives -1, and position 0 belongs to the announcement of the dry run, so a real hit
    // is above zero.
    QVERIFY(tag > 0);
    // value() gives an empty string past the end, so a log that stops here fails the comparison
    // instead of the program.
    QCOMPARE(dry.output.value(tag + 1), QStringLiteral("    ...skip: Tag already exists!"));
    bool probed = false;
    for (const CommandRunner::Call &call : dry.calls) {
        if (call.arguments == QStringList{QStringLiteral("show"), QStringLiteral("v1.1.0")}) {
            probed = true;
            QVERIFY(!call.listed);
        }
        // Holds for every call, listed or started: once the probe has found the tag, no tag
        // command may follow.
        QVERIFY2(!call.arguments.contains(QStringLiteral("tag")), qPrintable(describe(call)));
    }
    QVERIFY(probed);
    QCOMPARE(dry.output.filter(QStringLiteral(" tag ")).filter(QStringLiteral(" ?> Befehl: ")),
             QStringList());

    // Without the tag the same run lists it.
    git(d, {QStringLiteral("tag"), QStringLiteral("-d"), QStringLiteral("v1.1.0")}, &code);
    QCOMPARE(code, 0);
    const RunRecord untagged = runWorker(p, everyOption(), true);
    // Shows that the check above did not pass merely because tagging is never listed: now the
    // command appears exactly once.
    QCOMPARE(
        untagged.output.filter(QStringLiteral(" ?> Befehl: ")).filter(QStringLiteral(" tag v1.1.0")).size(),
        1);
}

void TestDryRun::badVersionFailsAsInARealRun()
{
    ProjektData *p = makeBuiltProject();
    QVERIFY(p);
    TaskOptions options = everyOption();
    options.version = QStringLiteral("1.0 beta");
    const auto project = snapshot(d);

    const RunRecord dry = runWorker(p, options, true);
    QCOMPARE(dry.result, RunResult::Failed);
    // Refused before any step, as a real run refuses it.
    QCOMPARE(dry.output.mid(0, 2), QStringList({
                                       kDryRunLine,
                                       QStringLiteral(" !! Ungültige Version: 1.0 beta"),
                                   }));
    // Not even a probe ran, so the version is checked before the first command.
    QVERIFY(dry.calls.isEmpty());
    QCOMPARE(snapshot(d), project);

    // The real run fails with the same line.
    const RunRecord real = runWorker(p, options, false);
    QCOMPARE(real.result, RunResult::Failed);
    // Searched in the whole log rather than at a fixed place, because the real run has no
    // announcement before it.
    QVERIFY(real.output.contains(dry.output.at(1)));
    QCOMPARE(snapshot(d), project);
}

void TestDryRun::dryRunBeforeTheFirstBuild()
{
    // Set up, never built: no release/ folder, no program. The run with the build makes both.
    ProjektData *p = makeNewProject();
    {
        // The block ends the setup worker before the dry run creates its own.
        Worker setup(p);
        QSignalSpy ended(&setup, &Worker::runEnded);
        QVERIFY(setup.startRun(4));
        QVERIFY(ended.wait(60000));
        QCOMPARE(ended.constFirst().constFirst().value<RunResult>(), RunResult::Completed);
    }
    QVERIFY(!QFileInfo::exists(d + QStringLiteral("release")));
    TaskOptions options = everyOption();
    options.buildProject = true;
    options.copyRelease = false; // the whole build folder goes into the package
    const auto project = snapshot(d);

    const RunRecord dry = runWorker(p, options, true);
    QVERIFY2(dry.result == RunResult::Completed, qPrintable(dry.output.join(QLatin1Char('\n'))));
    QCOMPARE(dry.output.filter(QStringLiteral(" !! ")), QStringList());
    // With no release/ on disk the files cannot be named one by one, so the folder is listed as a
    // whole, with the note that it stands for what the build puts there.
    QVERIFY2(dry.output.contains(QStringLiteral(" ?> Ordner kopieren: ") + d + QStringLiteral("release/ -> ") + d +
                                 QStringLiteral("installer/packages/com.example.app/data/ (was der Build dort ablegt)")),
             qPrintable(dry.output.join(QLatin1Char('\n'))));
    QCOMPARE(snapshot(d), project);
    // Without the build the same dry run fails where the real one would.
    options.buildProject = false;
    // Shows that the success above came from the listed build: without it nothing would fill the
    // missing folder.
    QCOMPARE(runWorker(p, options, true).result, RunResult::Failed);
}

void TestDryRun::drySetupRunChangesNothing()
{
    // Only releases are offered as dry runs; a setup run with the switch still changes nothing.
    ProjektData *p = makeNewProject();
    // Taken of the whole test folder and not just the project, since a setup run also reads the
    // icon that lies beside it.
    const auto project = snapshot(m_dir->path());
    const QByteArray list = readAll(m_list->filePath);
    const QByteArray durations = fileOrMissing(taskTimesFilePath());
    const auto remote = snapshot(m_remote);

    const RunRecord dry = runWorker(p, TaskOptions(), true, 4);
    QCOMPARE(dry.output.value(0), kDryRunLine);
    QCOMPARE(snapshot(m_dir->path()), project);
    QCOMPARE(readAll(m_list->filePath), list);
    QCOMPARE(fileOrMissing(taskTimesFilePath()), durations);
    // The listing below announces src/version.h as the new version file, but the record must still
    // have the old value.
    QCOMPARE(p->versionFile, QStringLiteral("version.h"));
    QCOMPARE(snapshot(m_remote), remote);
    // Each line only has to occur somewhere in the listing. Order is not checked, further lines
    // are allowed, and the repeated line for app.pro is satisfied by one occurrence.
    const QStringList expected{
        QStringLiteral(" ?> Ordner anlegen: ") + d + QStringLiteral("icons/"),
        QStringLiteral(" ?> Datei kopieren: ") + m_dir->path() + QStringLiteral("/setup icon.ico -> ") + d +
            QStringLiteral("icons/appicon.ico"),
        QStringLiteral(" ?> Projekteintrag ändern: App-Icon = ") + d + QStringLiteral("icons/appicon.ico"),
        QStringLiteral(" ?> Datei schreiben: ") + d + QStringLiteral("app.pro"),
        QStringLiteral(" ?> Datei schreiben: ") + d + QStringLiteral("app.pro"),
        QStringLiteral(" ?> Ordner anlegen: ") + d + QStringLiteral("./src/"),
        QStringLiteral(" ?> Datei verschieben: ") + d + QStringLiteral("main.cpp -> ") + d +
            QStringLiteral("src/main.cpp"),
        QStringLiteral(" ?> Datei verschieben: ") + d + QStringLiteral("version.h -> ") + d +
            QStringLiteral("src/version.h"),
        QStringLiteral(" ?> Projekteintrag ändern: Versionsdatei = src/version.h"),
        QStringLiteral(" ?> Datei schreiben: ") + d + QStringLiteral("README.md"),
    };
    const QStringList listing = dry.output.filter(QStringLiteral(" ?> "));
    for (const QString &line : expected)
        QVERIFY2(listing.contains(line),
                 qPrintable(line + QStringLiteral("\n") + listing.join(QLatin1Char('\n'))));
}

FENNWERK_TEST_MAIN(TestDryRun)
#include "tst_dryrun.moc"
