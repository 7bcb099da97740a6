#include "run/worker.h"

#include "steps/setupjournal.h"
#include "steps/userfile.h"

#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "platform/installericons.h"
#include "platform/installernames.h"
#include "platform/paths.h"

#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/unwritablepath.h"
#include "tests/support/releasefixture.h"
#include "tests/support/stepharness.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace StepTestTools;

namespace {

using RunResult = Worker::RunResult;

// One run through the real worker, its signals collected in this thread as the dialog gets them.
struct RunRecord
{
    // Stays NotEnded when the worker does not start or does not end in time, so a comparison with
    // Completed or Failed then fails.
    RunResult result = RunResult::NotEnded;
    QStringList output;
    // Read from the worker after its end, since the worker is gone once runWorker() returns.
    bool refusedBeforeChange = false;
};

// beforeStart, when given, sets up the worker before the run starts.
RunRecord runWorker(ProjektData *project, int mode, const TaskOptions &options,
                    const std::function<void(Worker &)> &beforeStart = {})
{
    RunRecord record;
    Worker worker(project);
    worker.options = options;
    if (beforeStart)
        beforeStart(worker);
    // As the context object, receiver makes the lambda run in this thread, so output needs no
    // lock. It is declared after the worker and therefore destroyed before it, which cuts the
    // connection while record still exists.
    QObject receiver;
    QObject::connect(&worker, &Worker::newOutput, &receiver,
                     [&record](const QString &text) { record.output << text; });
    // The spy has to exist before the start, or an early end of the run could be missed.
    QSignalSpy ended(&worker, &Worker::runEnded);
    if (!worker.startRun(mode))
        return record;
    // The wait runs this thread's event loop, which also delivers the output lines. After 120
    // seconds the record goes back with the output so far and the result still NotEnded.
    if (!ended.wait(120000))
        return record;
    // The first emission's first argument is the run's result.
    record.result = ended.constFirst().constFirst().value<RunResult>();
    record.refusedBeforeChange = worker.refusedBeforeChange();
    return record;
}

// Whether every line of expected occurs in lines, in this order (other lines may come between).
bool inOrder(const QStringList &lines, const QStringList &expected, QString *missing)
{
    // Walks through lines once and does not go back. With lines A, B, C and expected C, A, the
    // index stops at 2 for C and moves on to 3; A is then looked for from the end and is reported
    // as missing.
    qsizetype at = 0;
    for (const QString &line : expected) {
        while (at < lines.size() && lines.at(at) != line)
            ++at;
        if (at == lines.size()) {
            *missing = line;
            return false;
        }
        // Moving past the match means that a line expected twice must also occur twice, as the two
        // pushes of main in the release log do.
        ++at;
    }
    return true;
}

// Makes folder a repository of its own: its README.md committed, origin set to the given address.
void commitWithOrigin(const QString &folder, const QString &origin)
{
    // README.md has to exist in the folder already, or the add fails. Nothing is pushed, so the
    // address may point to nothing.
    const QList<QStringList> commands{
        {QStringLiteral("init"), QStringLiteral("-q")},
        {QStringLiteral("add"), QStringLiteral("README.md")},
        {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("README")},
        {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), origin}};
    for (const QStringList &arguments : commands) {
        int code = -1;
        git(folder, arguments, &code);
        // A failed check only leaves this function. Callers therefore ask
        // QTest::currentTestFailed() before they go on.
        QVERIFY2(code == 0, qPrintable(arguments.join(QLatin1Char(' '))));
    }
}

// Puts text into single quotes for sh. A single quote inside closes the quoting, follows as an
// escaped character and opens it again: App's becomes 'App'\''s'.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A program in folder that notes when each call starts and ends (with its first argument) in
// timeline, runs the stand-in that records the call, and can leave an update repository behind
// as repogen does.
void writeTimedTool(const QString &folder, const QString &name, const StandInProgram &standIn,
                    const QString &timeline, bool writesRepository)
{
    QString script = QStringLiteral("#!/bin/sh\n"
                                    "echo \"%1:$1 start $(date +%s%N)\" >> %2\n"
                                    "%3 \"$@\"\n"
                                    "rc=$?\n")
                         .arg(name, shellQuoted(timeline), shellQuoted(standIn.path()));
    // The repository folder is made relative to the working directory of the call, so the worker
    // has to start repogen in the installer folder. The time as content makes the file differ from
    // call to call.
    if (writesRepository)
        script += QStringLiteral("mkdir -p repository && date +%s%N > repository/Updates.xml\n");
    script += QStringLiteral("echo \"%1:$1 end $(date +%s%N)\" >> %2\n"
                             "exit $rc\n")
                  .arg(name, shellQuoted(timeline));
    const QString path = folder + QLatin1Char('/') + name;
    writeFile(path, script.toUtf8());
    // The worker starts the script as a program, so the owner needs the right to execute it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

class TestTaskRuns : public QObject, private ReleaseFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setupThenRelease();
    void badInput_data();
    void badInput();
    void everyRewriteKeepsTheFilesBytes_data();
    void everyRewriteKeepsTheFilesBytes();
    void setupRefusedBeforeAnyChange_data();
    void setupRefusedBeforeAnyChange();
    void setupCheckLetsThrough_data();
    void setupCheckLetsThrough();
    void refusalNamesWhatWasChangedBefore_data();
    void refusalNamesWhatWasChangedBefore();
    void cutOffGitStageIsFinished_data();
    void cutOffGitStageIsFinished();
    void publishesOnlyWhatIsComplete_data();
    void publishesOnlyWhatIsComplete();
    void failingBuildEndsBeforeTheCopy();

private:
    // A new project as the wizard leaves it: sources beside the .pro file, the version in a
    // header that already lies in src/, every setup choice on; the record belongs to a list.
    ProjektData *makeNewProject(const QString &folderName);
    // What a build leaves in release/, and the Makefile the clean step runs.
    void buildProgram();

    QString m_timeline; // when each installer build began and ended
    // The project folder with a slash at its end, set by makeNewProject(); nothing that uses it,
    // buildProgram() included, may run before that. Where a path without the slash is needed, the
    // tests take d.chopped(1).
    QString d;
};

// A skip in here skips all tests of the class, so none of them has to ask again for git or a
// shell.
void TestTaskRuns::initTestCase()
{
    // The runs commit, tag and push with a real git.
    FENNWERK_NEEDS_REAL_GIT();
    // The installer tools here are shell scripts around the stand-ins.
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    setUpTools(BinaryCreator::AmongRecorders);
    // A failed check in setUpTools() only returns from that function; without this test the
    // scripts would be written although the tools are not ready.
    if (QTest::currentTestFailed())
        return;
    // Set before the scripts are written, because each script carries this path in its text.
    m_timeline = m_tools.path() + QStringLiteral("/timeline.txt");
    // Both scripts take the names under which the worker looks for the tools in m_framework, and
    // both pass the call on to their recorder. Only repogen's also leaves a repository behind.
    writeTimedTool(m_framework, QStringLiteral("binarycreator"), *m_binaryCreator, m_timeline, false);
    writeTimedTool(m_framework, QStringLiteral("repogen"), *m_repogen, m_timeline, true);
}

void TestTaskRuns::init()
{
    for (StandInProgram *program : standIns())
        program->setDelayMs(0);
    // The scripts append to the timeline, so events of an earlier test would otherwise be counted
    // with those of the next.
    QFile::remove(m_timeline);
    setUpRunFolders();
}

void TestTaskRuns::cleanup()
{
    tearDownRunFolders();
}

ProjektData *TestTaskRuns::makeNewProject(const QString &folderName)
{
    // The four sources lie beside the .pro file and only version.h is already in src/, so a setup
    // has files to move and one entry to leave as it is. The blank in the icon's name makes an
    // unquoted path show.
    const QString root = m_dir->path();
    d = root + QLatin1Char('/') + folderName + QLatin1Char('/');
    writeFile(d + QStringLiteral("app.pro"), "QT += widgets\n"
                                             "SOURCES += main.cpp mainwindow.cpp\n"
                                             "HEADERS += mainwindow.h src/version.h\n"
                                             "FORMS += mainwindow.ui\n");
    writeFile(d + QStringLiteral("main.cpp"), "int main() { return 0; }\n");
    writeFile(d + QStringLiteral("mainwindow.cpp"), "#include \"mainwindow.h\"\n");
    writeFile(d + QStringLiteral("mainwindow.h"), "#pragma once\n");
    writeFile(d + QStringLiteral("mainwindow.ui"), "<ui version=\"4.0\"/>\n");
    writeFile(d + QStringLiteral("src/version.h"), "#define APP_VERSION \"1.0.0\"\n");
    writeFile(root + QStringLiteral("/app icon.ico"), "APP-ICON");

    // The list owns the record, so callers use the returned pointer only as long as m_list holds
    // it.
    ProjektData *p = addNewProject(d + QStringLiteral("app.pro"), root + QStringLiteral("/app icon.ico"));
    p->versionFile = QStringLiteral("src/version.h");
    p->startMenuDir = QStringLiteral("App");
    p->onlineRepoUrl = QStringLiteral("https://example.com/repo");
    p->addStartMenuLink = p->addDesktopLink = p->startAfterInstall = true;
    // Saves the fields set above, so that the list's file matches the record before a run. Fields
    // a test changes later are in memory only.
    m_list->save();
    return p;
}

// Stands for a finished build and needs d, so makeNewProject() comes first. The library beside the
// program shows whether the release copies the whole folder or the program alone. The Makefile has
// to be there for the clean step to call make at all.
void TestTaskRuns::buildProgram()
{
    writeFile(d + QStringLiteral("release/") + Platform::executableName(QStringLiteral("app")), "PROGRAM");
    writeFile(d + QStringLiteral("release/libhelper.so.1"), "HELPER");
    writeFile(d + QStringLiteral("Makefile"), "clean:\n");
}

// Takes one project through a setup, the same setup again and a release with every option, and
// compares the state after each. The release reuses what the setup left, so a wrong setup can show
// up only in the later checks.
void TestTaskRuns::setupThenRelease()
{
    // Long enough that three builds run one after another could never overlap.
    m_binaryCreator->setDelayMs(1500);
    m_repogen->setDelayMs(1500);
    ProjektData *p = makeNewProject(QStringLiteral("Mein Projekt"));

    const RunRecord setup = runWorker(p, 4, TaskOptions());
    QCOMPARE(setup.result, RunResult::Completed);
    // Lines with " !! " report failures. Comparing the filtered list with an empty one prints the
    // offending lines when the check fails, which a plain count would not.
    QCOMPARE(setup.output.filter(QStringLiteral(" !! ")), QStringList());
    for (const QString &source : {QStringLiteral("main.cpp"), QStringLiteral("mainwindow.cpp"),
                                  QStringLiteral("mainwindow.h"), QStringLiteral("mainwindow.ui")}) {
        QVERIFY2(QFileInfo::exists(d + QStringLiteral("src/") + source), qPrintable(source));
        // The source must be gone from its old place: the setup moves files, it doesn't copy them.
        QVERIFY(!QFileInfo::exists(d + source));
    }
    const QByteArray pro = readAll(d + QStringLiteral("app.pro"));
    QVERIFY(pro.contains("SOURCES += src/main.cpp src/mainwindow.cpp\n"));
    QVERIFY(pro.contains("win32:RC_ICONS += icons/appicon.ico\n"));
    QVERIFY(pro.contains("-lKestrup"));
    QCOMPARE(readAll(d + QStringLiteral("icons/appicon.ico")), QByteArray("APP-ICON"));
    // The remote ends at the README while the project already has the .gitignore commit on top.
    // That second commit stays local until the release pushes main.
    QCOMPARE(git(m_remote, {QStringLiteral("log"), QStringLiteral("--format=%s"), QStringLiteral("main")}),
             QStringLiteral("add README"));
    QCOMPARE(git(d, {QStringLiteral("log"), QStringLiteral("--format=%s")}),
             QStringLiteral("add gitignore\nadd README"));
    const QString installer = d + QStringLiteral("installer");
    const QString meta = installer + QStringLiteral("/packages/com.example.app/meta/");
    for (const QString &file :
         {installer + QStringLiteral("/config/config.xml"), meta + QStringLiteral("package.xml"),
          meta + QStringLiteral("license.txt"), meta + QStringLiteral("installscript.qs"),
          installer + QStringLiteral("/config/") + Platform::installerIconNames().application.fileName,
          installer + QStringLiteral("/config/") + Platform::installerIconNames().window.fileName})
        QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
    QCOMPARE(readXml(installer + QStringLiteral("/config/config.xml")).value(QStringLiteral("Publisher")),
             QStringLiteral("Müller & Söhne"));
    // Both record changes reached the saved list.
    {
        // Read into a second list from disk, because p would show the changes even if the worker
        // had not saved them.
        ProjektDataList reread(m_list->filePath);
        QVERIFY(reread.load());
        QCOMPARE(reread.records.size(), 1);
        QCOMPARE(reread.records.constFirst()->updaterIconPath,
                 installer + QStringLiteral("/config/installerIcon.ico"));
        QCOMPARE(reread.records.constFirst()->appIconPath, d + QStringLiteral("icons/appicon.ico"));
    }

    // A second setup run (after the settings were edited) completes and changes nothing.
    const QString setupHead = git(d, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    const QString packageXml = QStringLiteral("installer/packages/com.example.app/meta/package.xml");
    // The second argument names the part to leave out. Git's own files may change without a new
    // commit, so the history is compared by its HEAD instead.
    auto afterSetup = snapshot(d, d + QStringLiteral(".git"));
    const RunRecord again = runWorker(p, 5, TaskOptions());
    QCOMPARE(again.result, RunResult::Completed);
    QCOMPARE(again.output.filter(QStringLiteral(" !! ")), QStringList());
    QCOMPARE(git(d, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}), setupHead);
    auto afterAgain = snapshot(d, d + QStringLiteral(".git"));
    // package.xml carries today's date, which may have moved on between the two runs.
    afterAgain.remove(packageXml);
    // Taken out of both snapshots, since an entry missing on one side only would make them differ.
    afterSetup.remove(packageXml);
    QCOMPARE(afterAgain, afterSetup);

    buildProgram();
    const RunRecord release = runWorker(p, 6, everyOption());
    QCOMPARE(release.result, RunResult::Completed);
    QCOMPARE(release.output.filter(QStringLiteral(" !! ")), QStringList());
    QString missing;
    // The log holds more lines than these; only their order counts. The three builds run side by
    // side, but their success lines are expected in one fixed order: online installer, repository,
    // offline installer. The push of main appears twice, once for the release commit and once for
    // the repository commit, and inOrder() needs an occurrence for each.
    QVERIFY2(inOrder(release.output,
                     {QStringLiteral(" > Aktualisere Version in Datei..."),
                      QStringLiteral(" > Copy Icons..."), QStringLiteral(" > Create Install Script..."),
                      QStringLiteral(" > Clean Project..."), QStringLiteral(" > Copy Programm Data..."),
                      QStringLiteral("    ...copied Application Folder into components folder"),
                      QStringLiteral(" > git add ."), QStringLiteral(" > git commit -m 'Release 1.1.0'"),
                      QStringLiteral(" > git tag v1.1.0"), QStringLiteral(" >  Create Installers..."),
                      QStringLiteral("    >  Create Offline Installer..."),
                      QStringLiteral("    >  Create Online Installer..."),
                      QStringLiteral(" >  Create Repository..."),
                      QStringLiteral("   ...created onlineInstaller successfully!"),
                      QStringLiteral("   ...repository has been created successfully!"),
                      QStringLiteral("   ...created offlineInstaller successfully!"),
                      // Pushed only once everything is built.
                      QStringLiteral(" > git push origin main"), QStringLiteral(" > git push origin v1.1.0"),
                      QStringLiteral(" > Updating git Repo..."), QStringLiteral(" > git add ./repository/"),
                      QStringLiteral(" > git commit -m \"update repository to version 1.1.0 --quiet\""),
                      QStringLiteral(" > git push origin main")},
                     &missing),
             qPrintable(missing));

    // The version file, the package and the installer configuration carry the new version.
    QCOMPARE(readAll(d + QStringLiteral("src/version.h")), QByteArray("#define APP_VERSION \"1.1.0\"\n"));
    QVERIFY(readAll(meta + QStringLiteral("package.xml")).contains("   <Version>1.1.0</Version>\n"));
    QVERIFY(
        readAll(installer + QStringLiteral("/config/config.xml")).contains("    <Version>1.1.0</Version>\n"));

    // The package's data/ holds the program and what lay beside it.
    const QString program = Platform::executableName(QStringLiteral("app"));
    const QString data = installer + QStringLiteral("/packages/com.example.app/data/");
    QCOMPARE(readAll(data + program), QByteArray("PROGRAM"));
    QCOMPARE(readAll(data + QStringLiteral("libhelper.so.1")), QByteArray("HELPER"));

    // The remote has the release commit with its tag and the repository commit on top.
    QCOMPARE(git(m_remote, {QStringLiteral("log"), QStringLiteral("--format=%s"), QStringLiteral("main")}),
             QStringLiteral("Update repository to version 1.1.0\nRelease 1.1.0\nadd gitignore\nadd README"));
    // ^{commit} follows the tag to its commit, whether the tag is an object of its own or a plain
    // reference. The repository commit lies on top, so the release commit is main~1.
    QCOMPARE(git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("v1.1.0^{commit}")}),
             git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("main~1")}));
    QCOMPARE(git(m_remote, {QStringLiteral("show"),
                            QStringLiteral("main:installer/packages/com.example.app/data/") + program}),
             QStringLiteral("PROGRAM"));
    QVERIFY(!git(m_remote, {QStringLiteral("show"), QStringLiteral("main:installer/repository/Updates.xml")})
                 .isEmpty());
    // An empty status means that the release left no changed file uncommitted and no new file that
    // git does not ignore.
    QCOMPARE(git(d, {QStringLiteral("status"), QStringLiteral("--porcelain")}), QString());

    // Every tool was called with the arguments and in the folder the release prescribes.
    const QString projectFolder = d.chopped(1);
    const auto makeCalls = m_make->calls();
    QCOMPARE(makeCalls.size(), 1); // the second clean finds no Makefile any more
    QCOMPARE(makeCalls.constFirst().arguments, QStringList{QStringLiteral("clean")});
    QCOMPARE(makeCalls.constFirst().workingDirectory, projectFolder);
    const auto deployCalls = m_deployTool->calls();
    // One call although the package holds two files: the deploy tool is run for the program, not
    // for the library beside it.
    QCOMPARE(deployCalls.size(), 1);
    QCOMPARE(deployCalls.constFirst().arguments, QStringList{d + QStringLiteral("release/") + program});
    const auto creatorCalls = m_binaryCreator->calls();
    QCOMPARE(creatorCalls.size(), 2);
    // The offline installer gets an absolute target path, the online installer only a file name,
    // which ends up in the working directory. Both read config and packages by relative paths, so
    // the check of the working directory below belongs to these arguments.
    const QStringList offline{
        QStringLiteral("--offline-only"),    QStringLiteral("-c"),
        QStringLiteral("config/config.xml"), QStringLiteral("-p"),
        QStringLiteral("packages"),          d + QStringLiteral("installer/") +
                                                      Platform::offlineInstallerName(QStringLiteral("app"))};
    const QStringList online{QStringLiteral("--online-only"),     QStringLiteral("-c"),
                             QStringLiteral("config/config.xml"), QStringLiteral("-p"),
                             QStringLiteral("packages"),          Platform::onlineInstallerName(QStringLiteral("app"))};
    // Both start at once, so the order in which they note their calls is open.
    const QList<QStringList> creatorArguments{creatorCalls.at(0).arguments, creatorCalls.at(1).arguments};
    QVERIFY(creatorArguments.contains(offline));
    QVERIFY(creatorArguments.contains(online));
    // The relative paths in the arguments mean the right files only from the installer folder.
    for (const auto &call : creatorCalls)
        QCOMPARE(call.workingDirectory, installer);
    const auto repoCalls = m_repogen->calls();
    QCOMPARE(repoCalls.size(), 1);
    QCOMPARE(repoCalls.constFirst().arguments,
             QStringList({QStringLiteral("-p"), QStringLiteral("packages"), QStringLiteral("repository")}));
    QCOMPARE(repoCalls.constFirst().workingDirectory, installer);

    // The three builds ran at the same time: each began before any of them ended.
    QFile timelineFile(m_timeline);
    QVERIFY(timelineFile.open(QIODevice::ReadOnly));
    QList<qint64> starts, ends;
    // The newline at the end is trimmed off first, because split() would make an empty event of
    // it, and that would fail the check for three parts.
    const QList<QByteArray> events = timelineFile.readAll().trimmed().split('\n');
    for (const QByteArray &event : events) {
        // An event is the tool with its first argument, the word start or end, and the time. None
        // of the first arguments used here holds a blank, so a split at blanks gives three parts.
        const QList<QByteArray> parts = event.split(' ');
        QCOMPARE(parts.size(), 3);
        (parts.at(1) == "start" ? starts : ends) << parts.at(2).toLongLong();
    }
    // Three events of each kind: two calls of binarycreator and one of repogen.
    QCOMPARE(starts.size(), 3);
    QCOMPARE(ends.size(), 3);
    // The latest start must lie before the earliest end. Starts at 10, 20 and 30 ms with ends at
    // 1510, 1520 and 1530 pass, as 30 < 1510. Builds in a row, starting at 0, 1500 and 3000 and
    // ending at 1500, 3000 and 4500, fail, as 3000 is not below 1500.
    QVERIFY2(*std::max_element(starts.cbegin(), starts.cend()) <
                 *std::min_element(ends.cbegin(), ends.cend()),
             events.join(" | ").constData());
}

void TestTaskRuns::everyRewriteKeepsTheFilesBytes_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<QByteArray>("comment"); // a first line of the version file

    QTest::newRow("LF") << QByteArray("\n") << QByteArray("// Version");
    QTest::newRow("CR LF") << QByteArray("\r\n") << QByteArray("// Version");
    // These bytes are not valid UTF-8, so a rewrite that decodes the file as text and encodes it
    // again would change them. The literal is split before the e because a hex escape takes in all
    // hex digits that follow, and e is one.
    QTest::newRow("CR LF, Windows-1252") << QByteArray("\r\n")
                                         << QByteArray("// Gr\xF6\xDF"
                                                       "e");
}

// A setup rewrites the .pro file and a release the version file. Outside the places that must
// change, each byte has to stay, line ends and unknown encoding included.
void TestTaskRuns::everyRewriteKeepsTheFilesBytes()
{
    QFETCH(QByteArray, lineEnd);
    QFETCH(QByteArray, comment);
    ProjektData *p = makeNewProject(QStringLiteral("App"));
    // The texts below are written with \n and turned into the row's line ends: for CR LF, "a\nb\n"
    // becomes "a\r\nb\r\n". For LF the text stays the same.
    const auto lines = [&lineEnd](QByteArray text) { return text.replace("\n", lineEnd); };
    // Holds the forms a rewrite can easily damage: a list continued on a second line, an entry
    // that already lies in src/, and a path with $$PWD and a backslash, which must keep its
    // backslash.
    const QByteArray pro = lines("QT += widgets\nSOURCES += main.cpp \\\n    mainwindow.cpp\n"
                                 "HEADERS += mainwindow.h src/version.h\nFORMS += $$PWD\\mainwindow.ui\n");
    writeFile(d + QStringLiteral("app.pro"), pro);
    // The version stands in two defines, and both have to change. The comment carries no line end
    // of its own, so it can be put in front without passing through lines().
    const QByteArray version =
        comment + lines("\n#define APP_VERSION \"1.0.0\"\n#define APP_VERSION_STR \"1.0.0\"\n");
    writeFile(d + QStringLiteral("src/version.h"), version);

    QCOMPARE(runWorker(p, 4, TaskOptions()).result, RunResult::Completed);
    const QByteArray rewritten =
        lines("QT += widgets\nSOURCES += src/main.cpp \\\n    src/mainwindow.cpp\n"
              "HEADERS += src/mainwindow.h src/version.h\nFORMS += $$PWD\\src\\mainwindow.ui\n");
    const QByteArray after = readAll(d + QStringLiteral("app.pro"));
    // The setup adds its own lines at the end, so everything before them can be compared as one
    // block of bytes.
    QVERIFY2(after.startsWith(rewritten), after.constData());
    // The appended icon line and library block end their lines as the file does.
    const QByteArray added = after.mid(rewritten.size());
    QVERIFY(added.contains("-lKestrup"));
    // With CR LF, each newline must belong to a full line end: three added lines of which one ends
    // in a bare \n would give 3 against 2. For LF both counts are the same by nature.
    QCOMPARE(added.count('\n'), added.count(lineEnd));

    buildProgram();
    // Only the version update is switched on, so a change in another file cannot be put down to
    // some other release option.
    TaskOptions options;
    options.version = QStringLiteral("1.1.0");
    options.updateVersionInFile = true;
    QCOMPARE(runWorker(p, 6, options).result, RunResult::Completed);
    // replace() changes all occurrences, so both defines are expected to carry 1.1.0 while the
    // comment and the line ends stay as written.
    QCOMPARE(readAll(d + QStringLiteral("src/version.h")), QByteArray(version).replace("1.0.0", "1.1.0"));
    // The release has no reason to touch the .pro file, so it must still be exactly what the setup
    // left.
    QCOMPARE(readAll(d + QStringLiteral("app.pro")), after);
}

void TestTaskRuns::setupRefusedBeforeAnyChange_data()
{
    // A key that the test looks at by its start or its end, so one text can ask for two things:
    // "no readme, empty repository" switches the README off and also makes a repository. An empty
    // key leaves the project as it is, and only the locked path matters.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("lockedPath"); // relative to the project folder; "-" for none
    // %1 is the project folder, %SIDE% the folder beside it, %GIT% git's file name.
    QTest::addColumn<QString>("problem");

    QTest::newRow("read-only .pro file") << ""
                                         << "app.pro"
                                         << " !! Die .pro-Datei lässt sich nicht ersetzen: %1app.pro";
    // A dot stands for the project folder itself; the test cleans it out of the path before
    // locking.
    QTest::newRow("read-only project folder") << ""
                                              << "."
                                              << " !! Der Ordner ist nicht beschreibbar: %1";
    QTest::newRow("read-only version file")
        << ""
        << "src/version.h"
        << " !! Die Versionsdatei lässt sich nicht ersetzen: %1src/version.h";
    QTest::newRow("read-only src folder") << ""
                                          << "src"
                                          << " !! Der Ordner ist nicht beschreibbar: %1src/";
    QTest::newRow("UTF-16 .pro file")
        << "utf16"
        << "-"
        << " !! Die Datei ist in UTF-16 gespeichert und wird nicht verändert: %1app.pro";
    QTest::newRow("a source already in src") << "taken"
                                             << "-"
                                             << " !! main.cpp liegt bereits in %1src/";

    // What the git stage would meet after the sources moved.
    const QString noReadme =
        QStringLiteral(" !! Keine README.md: „git add README.md“ würde scheitern; „Init Readme“ "
                       "einschalten oder eine README.md anlegen.");
    QTest::newRow("no README for the first commit") << "no readme"
                                                    << "-" << noReadme;
    QTest::newRow("no README for a repository without commit") << "no readme, empty repository"
                                                               << "-" << noReadme;
    QTest::newRow("git missing") << "no git"
                                 << "-"
                                 << " !! Werkzeug nicht gefunden: %GIT% (%SIDE%/nirgends/%GIT%)";
    // The folder exists but holds nothing, so git init would still have to write into it.
    QTest::newRow("read-only, empty .git") << "empty .git"
                                           << ".git"
                                           << " !! Der Ordner ist nicht beschreibbar: %1.git/";
    // With the other setup choices off, the refusal has to come from what git init needs.
    QTest::newRow("read-only project folder, git init only") << "git only"
                                                             << "."
                                                             << " !! Der Ordner ist nicht beschreibbar: %1";
    QTest::newRow("no git identity for the commits")
        << "no identity"
        << "-"
        << " !! Keine Git-Identität: „git commit“ würde scheitern; user.name und user.email mit „git "
           "config --global“ einstellen.";
    // Off Windows the installer's icon copies are converted from the chosen icon.
    if (!Platform::installerIconNames().format.isEmpty())
        QTest::newRow("updater icon that is no image")
            << "no image"
            << "-"
            << " !! Das Icon ist kein lesbares Bild: %SIDE%/kaputt.ico";
    QTest::newRow("unreachable remote") << "unreachable remote"
                                        << "-"
                                        << " !! Das Remote ist nicht erreichbar: %SIDE%/nirgends.git";
    // The repository has a commit and the right origin, but the remote has not seen it yet, so the
    // setup would still have to push.
    QTest::newRow("unreachable remote of a repository that never pushed")
        << "unreachable remote, committed"
        << "-"
        << " !! Das Remote ist nicht erreichbar: %SIDE%/nirgends.git";
}

// Builds the row's situation, takes a picture of project, list and remote, and runs a setup that
// must stop in its check. Afterwards all three must be as before. The journal must be missing too,
// since one left behind would make the next run believe that a setup was cut off.
void TestTaskRuns::setupRefusedBeforeAnyChange()
{
    QFETCH(QString, situation);
    QFETCH(QString, lockedPath);
    QFETCH(QString, problem);
    ProjektData *p = makeNewProject(QStringLiteral("Mein Projekt"));
    // The length is given because the text is full of zero bytes, at the first of which a
    // QByteArray made from a plain literal would end: 2 bytes for the byte order mark and 11
    // characters of 2 bytes make 24.
    if (situation == QLatin1String("utf16"))
        writeFile(d + QStringLiteral("app.pro"),
                  QByteArray("\xFF\xFEQ\0T\0 \0+\0=\0 \0c\0o\0r\0e\0\n\0", 24));
    if (situation == QLatin1String("no pro"))
        QFile::remove(d + QStringLiteral("app.pro"));
    // Different content under the same name: moving the project's own main.cpp would have to
    // replace this one.
    if (situation == QLatin1String("taken"))
        writeFile(d + QStringLiteral("src/main.cpp"), "// another main\n");
    if (situation.startsWith(QLatin1String("no readme")))
        p->gitInitReadme = false;
    if (situation.endsWith(QLatin1String("empty repository"))) {
        int code = -1;
        git(d, {QStringLiteral("init"), QStringLiteral("-q")}, &code);
        QCOMPARE(code, 0);
    }
    if (situation == QLatin1String("empty .git"))
        QVERIFY(QDir().mkpath(d + QStringLiteral(".git")));
    if (situation == QLatin1String("git only")) {
        // README.md is written by hand, because a missing README is a reason to refuse in other
        // rows and would hide the one meant here.
        p->addAppIcon = p->addUpdaterLib = p->moveFilesToSrcDir = p->installerEnabled = false;
        p->gitInitReadme = p->gitAddGitignore = p->gitAddRemote = false;
        writeFile(d + QStringLiteral("README.md"), "# App\n");
    }
    // Nothing exists at this path in the side folder, so git finds no repository there, and no
    // network is needed for the failure.
    if (situation.startsWith(QLatin1String("unreachable remote")))
        p->gitRemoteUrl = m_side->path() + QStringLiteral("/nirgends.git");
    if (situation.endsWith(QLatin1String(", committed"))) {
        // A repository of its own with this address as origin, never pushed.
        writeFile(d + QStringLiteral("README.md"), "# App\n");
        commitWithOrigin(d, p->gitRemoteUrl);
        // The helper's checks return only from the helper, so a failure there has to end the test
        // here.
        if (QTest::currentTestFailed())
            return;
    }
    if (situation == QLatin1String("no image")) {
        p->updaterIconPath = m_side->path() + QStringLiteral("/kaputt.ico");
        writeFile(p->updaterIconPath, "not an image");
    }
    // Git without any identity: no configured name and address, and none made up from the
    // account and the machine's name.
    const QByteArray globalConfig = qgetenv("GIT_CONFIG_GLOBAL");
    const QList<QByteArray> identityVariables{"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME",
                                              "GIT_COMMITTER_EMAIL"};
    // The values are taken before anything is changed, since the guard below needs them to put the
    // environment back.
    QList<QByteArray> identity;
    for (const QByteArray &name : identityVariables)
        identity << qgetenv(name.constData());
    // A guard, because the checks and the skip below leave the function early, and the changed
    // environment would then apply to the git calls of all later tests. It does nothing for rows
    // that did not touch the variables.
    const auto restoreIdentity = qScopeGuard([&] {
        if (situation != QLatin1String("no identity"))
            return;
        qputenv("GIT_CONFIG_GLOBAL", globalConfig);
        qunsetenv("GIT_CONFIG_COUNT");
        for (qsizetype i = 0; i < identityVariables.size(); ++i)
            qputenv(identityVariables.at(i).constData(), identity.at(i));
    });
    // Both sources of an identity have to go. The variables take precedence over the
    // configuration, so they are unset, and useConfigOnly keeps git from making up a name from
    // account and host.
    if (situation == QLatin1String("no identity")) {
        const QString config = m_side->path() + QStringLiteral("/gitconfig-without-identity");
        writeFile(config, "[user]\n\tuseConfigOnly = true\n");
        qputenv("GIT_CONFIG_GLOBAL", config.toLocal8Bit());
        for (const QByteArray &name : identityVariables)
            qunsetenv(name.constData());
    }
    QSettings settings = settingsStore();
    const QVariant configuredGit = settings.value(QStringLiteral("GitExePath"));
    // The settings outlive this test, so the configured git is put back however the function is
    // left. settings is declared before the guard and thus still exists when the guard runs.
    const auto restoreGit = qScopeGuard([&] {
        settings.setValue(QStringLiteral("GitExePath"), configuredGit);
        settings.sync();
    });
    const QString gitName = Platform::executableName(QStringLiteral("git"));
    if (situation == QLatin1String("no git")) {
        settings.setValue(QStringLiteral("GitExePath"),
                          m_side->path() + QStringLiteral("/nirgends/") + gitName);
        // Written out at once, so that settings objects opened elsewhere find the changed path.
        settings.sync();
    }
    // Declared outside the if, so that the lock lasts through the run and until the reset() below.
    std::unique_ptr<UnwritablePath> locked;
    if (lockedPath != QLatin1String("-")) {
        // cleanPath() turns a locked path of "." from /x/App/. into /x/App, and takes the slash
        // off the project folder's end.
        locked = std::make_unique<UnwritablePath>(QDir::cleanPath(d + lockedPath));
        // Some accounts, such as root, may write in spite of the permissions. The situation can't
        // be made then, so the row is skipped and does not fail.
        if (!locked->holds())
            QSKIP("this process can write every file here");
    }
    const auto before = snapshot(m_dir->path());
    // Changes made to p above were not saved. If the refused setup saved the list all the same,
    // the file would differ in those rows.
    const QByteArray list = readAll(m_side->path() + QStringLiteral("/projectsList.settings"));

    const RunRecord setup = runWorker(p, 4, TaskOptions());
    QCOMPARE(setup.result, RunResult::Failed);
    const QStringList failures = setup.output.filter(QStringLiteral(" !! "));
    // Fills in what the rows could not know: "%SIDE%/nirgends.git" becomes the side folder's path
    // with /nirgends.git behind it. replace() is used because the named marks are not ones that
    // arg() knows.
    problem.replace(QStringLiteral("%GIT%"), gitName)
        .replace(QStringLiteral("%SIDE%"), m_side->path())
        .replace(QStringLiteral("%1"), d);
    // A situation may break more than one condition, so the expected line only has to be among the
    // failures. The closing line, however, has to be the last.
    QVERIFY2(failures.contains(problem), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(failures.constLast(), QStringLiteral(" !! Setup abgebrochen, bevor etwas geändert wurde!"));
    QVERIFY(!QFileInfo::exists(SetupJournal(p->projectId).path()));
    // The first line of the log is already a failure, so no step had announced itself before the
    // check was through.
    QCOMPARE(setup.output.first(), failures.first());
    locked.reset();
    QCOMPARE(snapshot(m_dir->path()), before);
    QCOMPARE(readAll(m_side->path() + QStringLiteral("/projectsList.settings")), list);
    // No reference at all on the remote: neither a branch nor a tag was pushed.
    QCOMPARE(git(m_remote, {QStringLiteral("for-each-ref")}), QString());
}

void TestTaskRuns::setupCheckLetsThrough_data()
{
    QTest::addColumn<QString>("situation");
    // The user's README is the first commit, pushed to the remote.
    QTest::newRow("own README, no README written") << "own readme";
    // An origin of the user's own is left alone and nothing is pushed: that it does not answer
    // is no reason to refuse.
    QTest::newRow("origin elsewhere that does not answer") << "origin elsewhere";
    // The setup writes the installer's files; only a release starts the framework's tools.
    QTest::newRow("installer framework missing") << "no framework";
}

// The counterpart to the refusals: situations that look like a problem but must not stop the
// setup. In all of them the README is the user's own, and the setup has to commit it without
// changing it.
void TestTaskRuns::setupCheckLetsThrough()
{
    QFETCH(QString, situation);
    ProjektData *p = makeNewProject(QStringLiteral("Mein Projekt"));
    p->gitInitReadme = false;
    // The two line ends differ on purpose. A setup that wrote the file again with one kind of line
    // end would be noticed in the comparison of bytes below.
    const QByteArray readme = "# Eigene README\r\nvon Hand\n";
    writeFile(d + QStringLiteral("README.md"), readme);
    // A path at which nothing exists. It serves as the address of the origin in one row and as the
    // start of the missing framework folder in another.
    const QString elsewhere = m_side->path() + QStringLiteral("/nirgends.git");
    if (situation == QLatin1String("origin elsewhere")) {
        commitWithOrigin(d, elsewhere);
        if (QTest::currentTestFailed())
            return;
    }

    QSettings settings = settingsStore();
    const QVariant framework = settings.value(QStringLiteral("InstallerFrameworkBinDirPath"));
    // Puts the framework folder back on each way out, since later tests start their installer
    // tools from it.
    const auto restoreFramework = qScopeGuard([&] {
        settings.setValue(QStringLiteral("InstallerFrameworkBinDirPath"), framework);
        settings.sync();
    });
    if (situation == QLatin1String("no framework")) {
        settings.setValue(QStringLiteral("InstallerFrameworkBinDirPath"),
                          elsewhere + QStringLiteral("/bin/"));
        settings.sync();
    }

    const RunRecord setup = runWorker(p, 4, TaskOptions());
    QCOMPARE(setup.output.filter(QStringLiteral(" !! ")), QStringList());
    QCOMPARE(setup.result, RunResult::Completed);
    QVERIFY(QFileInfo::exists(d + QStringLiteral("installer/config/config.xml")));
    QVERIFY(QFileInfo::exists(d + QStringLiteral("src/main.cpp")));
    QCOMPARE(readAll(d + QStringLiteral("README.md")), readme);
    if (situation != QLatin1String("origin elsewhere")) {
        // git() gives its output back without the line end at its end, so the expected text is
        // trimmed as well. The \r\n in the middle is still compared.
        QCOMPARE(git(m_remote, {QStringLiteral("show"), QStringLiteral("main:README.md")}).toUtf8(),
                 readme.trimmed());
    } else {
        // The address must still be the user's, and the test's own remote must have received
        // nothing, although the record names that one as the project's remote.
        QCOMPARE(git(d, {QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")}),
                 elsewhere);
        QCOMPARE(git(m_remote, {QStringLiteral("for-each-ref")}), QString());
    }
}

void TestTaskRuns::refusalNamesWhatWasChangedBefore_data()
{
    QTest::addColumn<QString>("before");
    // %1 stands for the project folder with its slash; the lines without it are compared as they
    // are.
    QTest::addColumn<QString>("closingLine");

    QTest::newRow("nothing") << ""
                             << " !! Setup abgebrochen, bevor etwas geändert wurde!";
    QTest::newRow("the wizard's search inserted the version line")
        << "search"
        << " !! Setup abgebrochen, bevor es selbst etwas geändert hat. Schon geändert: die Versionszeile, "
           "die die Suche in %1main.cpp eingefügt hat.";
    QTest::newRow("a cut-off setup was finished first")
        << "journal"
        << " !! Setup abgebrochen, bevor es selbst etwas geändert hat. Schon geändert: das unterbrochene "
           "Setup, das zu Ende geführt wurde.";
}

// The remote cannot be reached in any of the rows, so the setup's check refuses each time. What
// differs is what had already happened to the project, and the closing line has to say so.
void TestTaskRuns::refusalNamesWhatWasChangedBefore()
{
    QFETCH(QString, before);
    QFETCH(QString, closingLine);
    ProjektData *p = makeNewProject(QStringLiteral("Mein Projekt"));
    // What the check then refuses.
    p->gitRemoteUrl = m_side->path() + QStringLiteral("/nirgends.git");
    // The journal is found by the project's id, so the worker below reads the same one as this
    // object.
    SetupJournal journal(p->projectId);
    if (before == QLatin1String("journal")) {
        // A setup cut off after it moved main.cpp, before it wrote the .pro file.
        QString error;
        // Follows the order of a real setup: the journal is begun, the plan is recorded, and only
        // then is a file moved. The .pro file still names main.cpp in its old place, which is the
        // state the next run has to finish.
        QVERIFY(journal.begin(d, p->proFilePath, &error));
        QVERIFY(journal.record(QStringLiteral("plan"),
                               QJsonObject{{QStringLiteral("files"), QJsonArray{QStringLiteral("main.cpp")}}},
                               &error));
        // rename() makes no folders; src/ is there because version.h already lies in it.
        QVERIFY(QFile::rename(d + QStringLiteral("main.cpp"), d + QStringLiteral("src/main.cpp")));
    }

    // The field has to be set on the worker before the start, which is what runWorker()'s last
    // argument is for.
    const RunRecord setup = runWorker(p, 4, TaskOptions(), [&](Worker &worker) {
        if (before == QLatin1String("search"))
            worker.versionLineInsertedBySearch = d + QStringLiteral("main.cpp");
    });
    QCOMPARE(setup.result, RunResult::Failed);
    QCOMPARE(setup.output.filter(QStringLiteral(" !! ")).constLast(), closingLine.arg(d));
    // The search's line is the wizard's change: a new project whose setup changed nothing
    // leaves the list all the same; one whose cut-off setup was finished has been changed by it.
    QCOMPARE(setup.refusedBeforeChange, before != QLatin1String("journal"));
    // In the journal row the worker finished the old setup and removed its journal. In the others
    // the refused setup must not have begun one.
    QVERIFY(!journal.exists());
    // Only the file of the old plan is rewritten. mainwindow.cpp keeps its place, because the new
    // setup was refused before it moved anything.
    if (before == QLatin1String("journal"))
        QVERIFY(readAll(d + QStringLiteral("app.pro")).contains("SOURCES += src/main.cpp mainwindow.cpp"));
}

void TestTaskRuns::cutOffGitStageIsFinished_data()
{
    QTest::addColumn<QString>("left"); // what the cut-off setup left in the project

    QTest::newRow("the index's lock of a git command that was killed") << "index lock";
    QTest::newRow("the template's .gitignore, not yet committed") << "gitignore";
}

// Makes the remains of a cut-off git stage by hand, then lets a setup of mode 5 go over them. Both
// rows must end in the same two commits and differ only in the line that tells what was found.
void TestTaskRuns::cutOffGitStageIsFinished()
{
    QFETCH(QString, left);
    ProjektData *p = makeNewProject(QStringLiteral("Mein Projekt"));
    // The setup up to the .gitignore, which its cut never reached.
    p->gitAddGitignore = false;
    // A whole setup with the .gitignore switched off, so the README is already committed and
    // pushed when the remains are added.
    QCOMPARE(runWorker(p, 4, TaskOptions()).result, RunResult::Completed);
    p->gitAddGitignore = true;
    const QString lock = d + QStringLiteral(".git/index.lock");
    // The journal entry says that the setup was cut in its git stage, and the empty lock file is
    // what a killed git leaves. While it lies there, git refuses to change the index, so it has to
    // go before the next commit.
    if (left == QLatin1String("index lock")) {
        SetupJournal journal(p->projectId);
        QString error;
        QVERIFY(journal.begin(d, p->proFilePath, &error));
        QVERIFY(journal.record(QStringLiteral("git"), QJsonObject(), &error));
        QVERIFY(writeFile(lock, QByteArray()));
    } else {
        // No journal in this row: the worker has to recognise the file by its content. It is
        // therefore made from the bundled template with the platform's rules, as the setup makes
        // it.
        bool read = false;
        QVERIFY(writeFile(d + QStringLiteral(".gitignore"),
                          Platform::gitignoreRules(
                              bundledTemplate(QStringLiteral("://ressources/gitignoreTemplate.txt"), &read))));
        // Without the template, the file would hold something else and the row would test another
        // case.
        QVERIFY(read);
    }

    const RunRecord setup = runWorker(p, 5, TaskOptions());
    QCOMPARE(setup.output.filter(QStringLiteral(" !! ")), QStringList());
    QCOMPARE(setup.result, RunResult::Completed);
    // Exactly one .gitignore commit on top of the README: the stage was finished, not done a
    // second time.
    QCOMPARE(git(d, {QStringLiteral("log"), QStringLiteral("--format=%s")}),
             QStringLiteral("add gitignore\nadd README"));
    QVERIFY(!QFileInfo::exists(lock));
    const QString expected =
        left == QLatin1String("index lock")
            ? " > Entferne " + lock + " (vom unterbrochenen Setup übrig)"
            : QStringLiteral("    ...written by the interrupted setup, not yet committed");
    QVERIFY2(setup.output.contains(expected), qPrintable(setup.output.join(QLatin1Char('\n'))));
}

void TestTaskRuns::badInput_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("versionUpdate");
    // Lines the failing run logs, in this order ("%1" stands for the project folder); none when
    // the run completes.
    QTest::addColumn<QStringList>("setupFailure");
    QTest::addColumn<QStringList>("releaseFailure");

    const QString app = QStringLiteral("app");
    // Holds the characters that mean something in XML or in a script: ampersand, angle brackets,
    // both kinds of quotes, a backslash and a line break.
    const QString markup = QStringLiteral("Müller & Söhne <b>\"x\"</b> 'y' \\z\nzweite Zeile");
    QTest::newRow("texts with markup and a line break")
        << app << QStringLiteral("texts") << markup << true << QStringList() << QStringList();
    // The package name becomes a folder below installer/packages. A name with a slash or with ..
    // would lead to another folder, even out of packages.
    for (const QString &name : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("..")})
        QTest::addRow("package name %s", qPrintable(name))
            << app << QStringLiteral("packageName") << name << true
            << QStringList{QStringLiteral(" !! Ungültiger Paketname: ") + name} << QStringList();
    // The empty field name matches none of the cases in the test, so only the folder's name is
    // unusual here.
    QTest::newRow("path with blanks and umlauts") << QStringLiteral("Mein Projekt äöü ß") << QString()
                                                  << QString() << true << QStringList() << QStringList();
    // The message must reach git as one argument: quotes, the line break and $HOME have to arrive
    // as they are, without a shell working on them.
    QTest::newRow("commit message with quotes and a line break")
        << app << QStringLiteral("commitMessage")
        << QStringLiteral("Release \"1.1.0\"\nmit 'Notizen' \\ und $HOME") << true << QStringList()
        << QStringList();
    // Refused before any step, whether the version would be written or only tagged.
    QTest::newRow("version with a blank, version update on")
        << app << QStringLiteral("version") << QStringLiteral("1.0 beta") << true << QStringList()
        << QStringList{QStringLiteral(" !! Ungültige Version: 1.0 beta")};
    QTest::newRow("version with a blank, version update off")
        << app << QStringLiteral("version") << QStringLiteral("1.0 beta") << false << QStringList()
        << QStringList{QStringLiteral(" !! Ungültige Version: 1.0 beta")};
}

// Puts one unusual value into an otherwise good project and runs a setup and a release. A row
// names the run that has to refuse it, or neither, in which case the value must come back
// unchanged from the files or from git.
void TestTaskRuns::badInput()
{
    QFETCH(QString, folderName);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, versionUpdate);
    QFETCH(QStringList, setupFailure);
    QFETCH(QStringList, releaseFailure);

    ProjektData *p = makeNewProject(folderName);
    TaskOptions options = everyOption();
    options.updateVersionInFile = versionUpdate;
    if (field == QLatin1String("texts"))
        p->installerTitle = p->publisher = p->description = p->startMenuDir = value;
    else if (field == QLatin1String("packageName"))
        p->packageName = value;
    else if (field == QLatin1String("commitMessage"))
        options.commitMessage = value;
    else if (field == QLatin1String("version"))
        options.version = value;
    // All of the temporary folder except the project, which the runs may change. It is compared
    // after both runs, to show that no name led a write outside the project.
    const auto beside = snapshot(m_dir->path(), d.chopped(1));
    QString missing;

    const RunRecord setup = runWorker(p, 4, TaskOptions());
    if (!setupFailure.isEmpty()) {
        QCOMPARE(setup.result, RunResult::Failed);
        QVERIFY2(inOrder(setup.output, setupFailure, &missing), qPrintable(missing));
        QVERIFY(!QFileInfo::exists(d + QStringLiteral("installer")));
        QCOMPARE(snapshot(m_dir->path(), d.chopped(1)), beside);
        // After a refused setup there is nothing to release.
        return;
    }
    QCOMPARE(setup.result, RunResult::Completed);

    buildProgram();
    // Taken after the setup, which pushes the README itself; only what the release adds is in
    // question.
    const QString remoteHead = git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("main")});
    const RunRecord release = runWorker(p, 6, options);
    // Stands before the branch so that it holds for refused and for completed releases.
    QCOMPARE(snapshot(m_dir->path(), d.chopped(1)), beside);
    if (!releaseFailure.isEmpty()) {
        QCOMPARE(release.result, RunResult::Failed);
        for (QString &line : releaseFailure)
            line.replace(QStringLiteral("%1"), d);
        QVERIFY2(inOrder(release.output, releaseFailure, &missing), qPrintable(missing));
        // No tag, the same main and the old version file together show that the version was
        // refused before the first step, and not somewhere between tagging and pushing.
        QCOMPARE(git(m_remote, {QStringLiteral("tag"), QStringLiteral("-l")}), QString());
        QCOMPARE(git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("main")}), remoteHead);
        QCOMPARE(readAll(d + QStringLiteral("src/version.h")), QByteArray("#define APP_VERSION \"1.0.0\"\n"));
        return;
    }
    QCOMPARE(release.result, RunResult::Completed);
    QCOMPARE(release.output.filter(QStringLiteral(" !! ")), QStringList());
    // %B gives the whole message, so the second line is compared too; %s would give the subject
    // alone.
    QCOMPARE(git(m_remote, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B"),
                            QStringLiteral("v1.1.0")}),
             options.commitMessage);

    const QString installer = d + QStringLiteral("installer/");
    const auto config = readXml(installer + QStringLiteral("config/config.xml"));
    // The key holds an exclamation mark and so cannot be the name of an XML element. An empty
    // value means that the file could be read, without which the comparisons below would mean
    // little.
    QCOMPARE(config.value(QStringLiteral("!error")), QString());
    // The values are read back through an XML reader. Text that was written without escaping, or
    // escaped twice, would come back different.
    QCOMPARE(config.value(QStringLiteral("Title")), p->installerTitle);
    QCOMPARE(config.value(QStringLiteral("Publisher")), p->publisher);
    QCOMPARE(config.value(QStringLiteral("StartMenuDir")), p->startMenuDir);
    // The folder name can be fixed here, because the rows with another package name have returned
    // already.
    const auto package = readXml(installer + QStringLiteral("packages/com.example.app/meta/package.xml"));
    QCOMPARE(package.value(QStringLiteral("!error")), QString());
    QCOMPARE(package.value(QStringLiteral("Description")), p->description);
    QCOMPARE(readAll(installer + QStringLiteral("packages/com.example.app/data/") +
                     Platform::executableName(QStringLiteral("app"))),
             QByteArray("PROGRAM"));
}

void TestTaskRuns::publishesOnlyWhatIsComplete_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("installer build fails") << false;
    QTest::newRow("cancelled during the installer build") << true;
}

// A release that fails or is cancelled while its installers are built leaves its commit and tag
// on this computer only; the next run of the same version goes on from there and pushes both.
void TestTaskRuns::publishesOnlyWhatIsComplete()
{
    QFETCH(bool, cancel);
    ProjektData *p = makeNewProject(QStringLiteral("app"));
    QCOMPARE(runWorker(p, 4, TaskOptions()).result, RunResult::Completed);
    buildProgram();
    // The setup has pushed its first commit by now, so this is the state that the broken release
    // must leave on the remote.
    const QString remoteHead = git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("main")});

    if (cancel)
        m_binaryCreator->setHang(true);
    else
        m_binaryCreator->setExitCode(1);
    RunRecord first;
    {
        // The worker is run by hand, because stopRun() has to be called in the middle and
        // runWorker() returns only after the end. The block ends its life before the second run
        // begins.
        Worker worker(p);
        worker.options = everyOption();
        QObject receiver;
        QObject::connect(&worker, &Worker::newOutput, &receiver,
                         [&first](const QString &text) { first.output << text; });
        QSignalSpy ended(&worker, &Worker::runEnded);
        QVERIFY(worker.startRun(6));
        if (cancel) {
            // Two calls mean that both the offline and the online installer are being built. Only
            // then is the run stopped, so the commit and the tag before the builds are already
            // made.
            QTRY_COMPARE_WITH_TIMEOUT(m_binaryCreator->callCount(), 2, 60000);
            worker.stopRun();
        }
        QVERIFY(ended.wait(120000));
        first.result = ended.constFirst().constFirst().value<RunResult>();
    }
    m_binaryCreator->setHang(false);
    m_binaryCreator->setExitCode(0);
    QCOMPARE(first.result, cancel ? RunResult::Cancelled : RunResult::Failed);

    // Committed and tagged here, nothing of it on the remote.
    QCOMPARE(git(d, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}),
             QStringLiteral("Release 1.1.0"));
    QCOMPARE(git(d, {QStringLiteral("tag")}), QStringLiteral("v1.1.0"));
    QCOMPARE(git(m_remote, {QStringLiteral("tag")}), QString());
    QCOMPARE(git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("main")}), remoteHead);
    QVERIFY(!first.output.contains(QStringLiteral(" > git push")));
    // value(0) gives an empty string when no line matches, so the next check fails with the whole
    // log as its message.
    const QString failure =
        first.output.filter(QStringLiteral("...failed to create onlineInstaller: ")).value(0);
    QVERIFY2(failure.startsWith(cancel
                                    ? QStringLiteral("   ...failed to create onlineInstaller: abgebrochen")
                                    : QStringLiteral("   ...failed to create onlineInstaller: Exit-Code 1")),
             qPrintable(first.output.join(QLatin1Char('\n'))));
    // Joined into one text, because contains() on the list would compare whole entries. A process
    // ended by the cancel must not be reported as crashed.
    QVERIFY(!first.output.join(QString()).contains(QStringLiteral("abgestürzt")));
    // The summary says what is only local and what was not done.
    const QString summary = first.output.filter(QStringLiteral(" > Zusammenfassung:")).value(0);
    // The newline on both sides makes each text match a whole entry of the summary. The last has
    // none behind it, as the summary may end there.
    for (const QString &line : {QStringLiteral("\n- Version 1.1.0 steht in der Versionsdatei\n"),
                                QStringLiteral("\n- Programm ins Installer-Paket kopiert\n"),
                                QStringLiteral("\n- Commit angelegt (nur lokal)\n"),
                                QStringLiteral("\n- Tag v1.1.0 angelegt (nur lokal)\n"),
                                QStringLiteral("\n- Commit und Tags nicht hochgeladen\n"),
                                QStringLiteral("\n- Online Installer nicht gebaut\n"),
                                QStringLiteral("\n- Repository nicht veröffentlicht")})
        QVERIFY2(summary.contains(line), qPrintable(summary));

    // The same version once more: nothing left to write, commit or tag; now it is pushed.
    const QString tagged = git(d, {QStringLiteral("rev-parse"), QStringLiteral("v1.1.0^{commit}")});
    // The same options on a project that is committed and tagged but not pushed. The run must skip
    // what is done and still push it.
    const RunRecord second = runWorker(p, 6, everyOption());
    QVERIFY2(second.result == RunResult::Completed, qPrintable(second.output.join(QLatin1Char('\n'))));
    QVERIFY(second.output.contains(QStringLiteral("    ...skip: Version bereits aktualisert!")));
    QVERIFY(second.output.contains(QStringLiteral("    ...skip: Tag already exists!")));
    // The tag on the remote is the commit of the first run, so the second run did not make a new
    // one.
    QCOMPARE(git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("v1.1.0^{commit}")}), tagged);
    // The commit that publishes the repository is on top, so the release commit is one below it.
    QCOMPARE(git(m_remote, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s"),
                            QStringLiteral("main~1")}),
             QStringLiteral("Release 1.1.0"));
    const QString done = second.output.filter(QStringLiteral(" > Zusammenfassung:")).value(0);
    // The tag was there from the first run: it is not reported as made now.
    QVERIFY2(done.contains(QStringLiteral("\n- Tag v1.1.0 gab es schon, nicht neu angelegt; hochgeladen\n")),
             qPrintable(done));
    QVERIFY2(done.contains(QStringLiteral("\n- kein neuer Commit: nichts geändert\n")), qPrintable(done));
    // The publishing of the repository comes last in a complete release, and so does its entry in
    // the summary.
    QVERIFY2(done.endsWith(QStringLiteral("\n- Repository veröffentlicht")), qPrintable(done));
}

// A build whose qmake fails ends the run after the clean: nothing is copied into the package,
// committed or tagged.
void TestTaskRuns::failingBuildEndsBeforeTheCopy()
{
    ProjektData *p = makeNewProject(QStringLiteral("app"));
    QCOMPARE(runWorker(p, 4, TaskOptions()).result, RunResult::Completed);
    // Puts a finished program into release/, so that a copy step would have something to take.
    // That the package is empty later is then due to the run having ended.
    buildProgram();
    const QString head = git(d, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    m_qmake->setErrorOutput("Project ERROR: Unknown module(s) in QT: widgets\n");
    m_qmake->setExitCode(3);
    const auto restore = qScopeGuard([this] {
        m_qmake->setExitCode(0);
        m_qmake->setErrorOutput(QByteArray());
    });
    TaskOptions options = everyOption();
    // Set on top of everyOption(), as it is this option that makes the release call qmake.
    options.buildProject = true;
    const RunRecord run = runWorker(p, 6, options);
    QCOMPARE(run.result, RunResult::Failed);
    QString missing;
    // The clean comes before the build, and qmake's own message has to be in the log before the
    // line that ends the run. On a failure the whole log is printed with the missing line.
    QVERIFY2(inOrder(run.output,
                     {QStringLiteral(" > Clean Project..."), QStringLiteral(" > Build Project..."),
                      QStringLiteral("    Project ERROR: Unknown module(s) in QT: widgets\n"),
                      QStringLiteral(" !! Build failed!")},
                     &missing),
             qPrintable(missing + QLatin1Char('\n') + run.output.join(QLatin1Char('\n'))));
    // One call only: the failed qmake is not tried again.
    QCOMPARE(m_qmake->callCount(), 1);
    QCOMPARE(m_qmake->calls().constFirst().arguments.constFirst(), p->proFilePath);
    // The recorded folder has no slash at its end, while d has one.
    QCOMPARE(m_qmake->calls().constFirst().workingDirectory + QLatin1Char('/'), d);
    QVERIFY(!run.output.contains(QStringLiteral(" > Copy Programm Data...")));
    QVERIFY(!run.output.contains(QStringLiteral(" > git add .")));
    QVERIFY(!QFileInfo::exists(d + QStringLiteral("installer/packages/com.example.app/data/") +
                               Platform::executableName(QStringLiteral("app"))));
    QCOMPARE(git(d, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}), head);
    // The setup makes no tag, so one found here could only come from the release.
    QCOMPARE(git(d, {QStringLiteral("tag")}), QString());
    const QString summary = run.output.filter(QStringLiteral(" > Zusammenfassung:")).value(0);
    QVERIFY2(summary.contains(QStringLiteral("\n- Programm nicht gebaut\n")), qPrintable(summary));
}

FENNWERK_TEST_MAIN(TestTaskRuns)
#include "tst_taskruns.moc"
