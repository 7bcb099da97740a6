#include "app/mainwindow.h"
#include "data/appdatadirectory.h"
#include "data/identity.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "platform/toolplaces.h"
#include "run/runhistory.h"
#include "widgets/messagebox.h"

#include "tests/console/terminaltools.h"
#include "tests/support/realinstallerframework.h"
#include "tests/support/kitsafetemporarydir.h"
#include "tests/support/smalldisk.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testicon.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/stepharness.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

#include <memory>

using namespace StepTestTools;

namespace {

// The first project is found by its target name "app". The other two share the target name "tool",
// so for them the name is ambiguous and the id is needed.
constexpr qint64 kAppId = 1700000000001;
constexpr qint64 kToolOneId = 1700000000002;
constexpr qint64 kToolTwoId = 1700000000003;

// An exit code of -1 means that the program crashed or had to be killed after the time limit.
struct ConsoleResult
{
    int exitCode = -1;
    QString out;
    QString err;
    // Output that ends in a newline gives an empty last entry: "a\nb\n" becomes "a", "b" and "".
    // Checks on whole lines use contains() or indexOf(), which this does not disturb.
    QStringList outLines() const { return out.split(QLatin1Char('\n')); }
};

QProcessEnvironment childEnvironment()
{
    return terminalEnvironment();
}

// Returns at once. A caller that needs the process id or sends a signal has to wait for the start
// first.
void startFennwerk(QProcess &process, const QStringList &arguments)
{
    process.setProcessEnvironment(childEnvironment());
    process.start(QStringLiteral(FENNWERK_PROGRAM), arguments);
}

ConsoleResult finish(QProcess &process)
{
    ConsoleResult result;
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

// Start and wait in one. When it returns the child has ended, and the caller can read the files it
// left.
ConsoleResult runFennwerk(const QStringList &arguments)
{
    QProcess process;
    startFennwerk(process, arguments);
    return finish(process);
}

// The same with environment variables set on top of childEnvironment().
ConsoleResult runFennwerkWith(const QStringList &arguments, const QMap<QString, QString> &variables)
{
    QProcessEnvironment environment = childEnvironment();
    // Set last, so that a variable which childEnvironment() removed, such as DISPLAY, can be put
    // back for a single run.
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FENNWERK_PROGRAM), arguments);
    return finish(process);
}

// Words of Qt's own messages about its window system, which must never reach the terminal.
bool hasQtsOwnWords(const QString &text)
{
    for (const char *words : {"qt.qpa", "This application failed", "Could not", "platform plugin", "Aborted",
                              "could not connect"}) {
        if (text.contains(QLatin1String(words), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The number of entries in a duration store file (its first field), -1 without a file.
qint32 storedRuns(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // QDataStream reads the count as four bytes, highest first: 00 00 00 02 gives 2. If the file
    // is shorter than that the stream sets 0, so an empty file gives 0 and a missing one -1.
    QDataStream in(&file);
    qint32 count = -1;
    in >> count;
    return count;
}

// Runs the event loop until what a window queued for the time after its start (the reports of
// a damaged list and of cut-off runs) has run: a call queued after them runs after them. A box
// not shown by then is not shown at that start.
bool startReportsDone(QObject *window)
{
    bool done = false;
    QTimer::singleShot(0, window, [&done] { done = true; });
    return QTest::qWaitFor([&done] { return done; }, 30000);
}

} // namespace

class TestConsoleProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void help();
    void badArguments_data();
    void badArguments();
    void mistypedCommands_data();
    void mistypedCommands();
    void windowStartWithoutDisplay_data();
    void windowStartWithoutDisplay();
    void listsTheProjects();
    void releaseCompletes();
    void releaseByIdWithoutGit();
    void releaseByDisplayName();
    void windowRowFollowsATerminalRelease();
    void failingStepEndsWithOne();
    void fullDataFolderNeverFailsAPublishedRelease_data();
    void fullDataFolderNeverFailsAPublishedRelease();
    void leftoverOfACutOffSaveIsNeverCommitted();
    void interruptCancels_data();
    void interruptCancels();
    void preflightRefusesWithoutForce();
    void durationsBesideAnotherProcess();
    void listIsOnlyWrittenByRecordChanges();
    void recordChangeKeepsWhatTheWindowSaved();
    void fourReleasesAndTheWindowLoseNoRecordChange();
    void dryRunChangesNothing();
    void dryRunWithoutToolListsWholeRun();
    void everyDefaultStepWithoutDisplay();
    void releaseWithNotesFromGit();
    void pushThatNeedsCredentialsFailsAtOnce_data();
    void pushThatNeedsCredentialsFailsAtOnce();
    void versionForms_data();
    void versionForms();
    void packageHoldsTheProgramBuiltAtTheNewVersion();
    void killedProgramLeavesNoToolAndATrace();

private:
    ProjektData *addProject(qint64 id, const QString &folder, const QString &proName);
    QString storePath() const;
    // Gives the project "app" a bare remote (*remote) with its first commit, an installer with
    // an online repository, and the framework's two tools; returns the installer builder.
    std::unique_ptr<StandInProgram> prepareRemoteAndInstallers(QString *remote);

    QTemporaryDir m_tools = kitSafeTemporaryDir();
    std::unique_ptr<StandInProgram> m_qmake;
    std::unique_ptr<StandInProgram> m_make;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Plays the window's copy of the list. Its filePath is emptied in some tests, because a list
    // that still has a path may write its file when it goes.
    std::unique_ptr<ProjektDataList> m_list;
    QString m_app; // folder of the project "app", ends with "/"
};

void TestConsoleProgram::initTestCase()
{
    QVERIFY(m_tools.isValid());
    FENNWERK_NEEDS_REAL_GIT();
    QVERIFY(!realGit().isEmpty());
    isolateGit(TestEnvironment::root());

    // Creates the objects behind m_qmake and m_make, which init() uses without a check. When this
    // fails QtTest runs none of the test functions.
    QVERIFY(setUpTerminalTools(m_tools.path(), m_qmake, m_make));
}

void TestConsoleProgram::init()
{
    m_qmake->clearCalls();
    m_make->clearCalls();
    m_make->setExitCode(0);
    m_make->setHang(false);
    m_make->setDelayMs(0);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The window's list file: taken before any organization name, as the program does.
    QVERIFY(QCoreApplication::organizationName().isEmpty());
    m_list = std::make_unique<ProjektDataList>(appDataDirectory() + QStringLiteral("projectsList.settings"));
    // Has to be the first of the three: the folder is read from the first record on the next line,
    // and later tests take records.constFirst() as this project.
    addProject(kAppId, QStringLiteral("Mein Projekt"), QStringLiteral("app.pro"));
    m_app = m_list->records.constFirst()->projectDirectory();
    addProject(kToolOneId, QStringLiteral("eins"), QStringLiteral("tool.pro"));
    addProject(kToolTwoId, QStringLiteral("zwei"), QStringLiteral("tool.pro"));
    QVERIFY(m_list->save());
    // Runs of earlier tests may have left durations. With the file gone, storedRuns() gives -1
    // until this test's first successful run.
    QFile::remove(storePath());

    // Only the first project gets a repository; the two tool projects are plain folders.
    int code = -1;
    git(m_app, {QStringLiteral("init"), QStringLiteral("-q")}, &code);
    QCOMPARE(code, 0);
    // Without this the program and the Makefile would be committed, and each clean or build would
    // show up as a change.
    QVERIFY(writeFile(m_app + QStringLiteral(".gitignore"), "release/\nMakefile\n"));
    git(m_app, {QStringLiteral("add"), QStringLiteral(".")}, &code);
    git(m_app,
        {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("start")},
        &code);
    // This is the code of the commit. It fails when nothing is staged, so it stands for the add
    // before it as well.
    QCOMPARE(code, 0);
}

void TestConsoleProgram::cleanup()
{
    // The list goes before its file is removed; in the other order, a write at the list's end
    // could bring the file back for the next test.
    m_list.reset();
    QFile::remove(appDataDirectory() + QStringLiteral("projectsList.settings"));
    // A failed test leaves its projects on disk for a look.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

ProjektData *TestConsoleProgram::addProject(qint64 id, const QString &folder, const QString &proName)
{
    const QString d = m_dir->path() + QLatin1Char('/') + folder + QLatin1Char('/');
    const QString target = QFileInfo(proName).completeBaseName();
    writeFile(d + proName, "QT += widgets\nSOURCES += main.cpp\n");
    writeFile(d + QStringLiteral("main.cpp"), "int main() { return 0; }\n");
    writeFile(d + QStringLiteral("version.h"), "#define APP_VERSION \"1.0.0\"\n");
    writeFile(d + QStringLiteral("release/") + Platform::executableName(target), "PROGRAM");
    writeFile(d + QStringLiteral("Makefile"), "clean:\n");
    ProjektData *record = makeProject(d + proName).release();
    record->projectId = id;
    m_list->append(record);
    return record;
}

QString TestConsoleProgram::storePath() const
{
    // The store lies in the organization's folder, as the window's does.
    return terminalDataFolder() + QStringLiteral("tasktimeslist.qt");
}

std::unique_ptr<StandInProgram> TestConsoleProgram::prepareRemoteAndInstallers(QString *remote)
{
    const QString framework = m_tools.path() + QStringLiteral("/Qt/Tools/QtInstallerFramework/4.6/bin");
    QDir().mkpath(framework);
    auto binaryCreator = std::make_unique<StandInProgram>(framework, QStringLiteral("binarycreator"));
    binaryCreator->clearCalls();
    const QString repogen = framework + QStringLiteral("/repogen");
    writeFile(repogen, "#!/bin/sh\nmkdir -p repository && echo update > repository/Updates.xml\n");
    QFile::setPermissions(repogen, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    *remote = m_dir->path() + QStringLiteral("/remote.git");
    int code = -1;
    QDir().mkpath(*remote);
    git(*remote, {QStringLiteral("init"), QStringLiteral("--bare"), QStringLiteral("-q")}, &code);
    if (code != 0)
        return nullptr;
    git(m_app, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), *remote}, &code);
    git(m_app,
        {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"),
         QStringLiteral("master")},
        &code);
    if (code != 0)
        return nullptr;

    ProjektData *p = m_list->records.constFirst();
    writeFile(m_dir->path() + QStringLiteral("/setup icon.ico"), icoFileContent());
    p->installerEnabled = p->onlineRepo = p->addGpl3Licence = p->addStartMenuLink = true;
    p->gitAddRemote = true;
    p->gitRemoteUrl = *remote;
    p->installerTitle = QStringLiteral("App Setup");
    p->publisher = QStringLiteral("Müller & Söhne");
    p->startMenuDir = QStringLiteral("App");
    p->onlineRepoUrl = QStringLiteral("https://example.com/repo");
    p->updaterIconPath = m_dir->path() + QStringLiteral("/setup icon.ico");
    if (!m_list->save())
        return nullptr;
    return binaryCreator;
}

// Both spellings answer on the normal output with exit code 0 and leave the error output empty:
// help that was asked for is a result, not an error.
void TestConsoleProgram::help()
{
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const ConsoleResult result = runFennwerk({option});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.startsWith(QStringLiteral("Aufruf: Fennwerk --list\n")), qPrintable(result.out));
        QVERIFY(result.out.contains(QStringLiteral("  --no-installer ")));
        QVERIFY(result.out.contains(QStringLiteral("Beispiele:")));
        QCOMPARE(result.err, QString());
    }
}

// Each row names the arguments and how the message begins. Rows may leave out the end, as "unknown
// id" does, because the test compares with startsWith().
void TestConsoleProgram::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")}
                                    << QStringLiteral("Fennwerk: Unbekannte Option: --frobnicate\n");
    QTest::newRow("release without version")
        << QStringList{QStringLiteral("--release"), QStringLiteral("app")}
        << QStringLiteral("Fennwerk: --release braucht --version <x.y.z>.\n");
    QTest::newRow("version without release")
        << QStringList{QStringLiteral("--version"), QStringLiteral("1.2.0")}
        << QStringLiteral("Fennwerk: --version gilt nur mit --release.\n");
    QTest::newRow("unknown project")
        << QStringList{QStringLiteral("--release"), QStringLiteral("nichtda"), QStringLiteral("--version"),
                       QStringLiteral("1.2.0")}
        << QStringLiteral(
               "Fennwerk: Unbekanntes Projekt: \"nichtda\" (Fennwerk --list zeigt die Projekte).\n");
    QTest::newRow("unknown id") << QStringList{QStringLiteral("--release"), QStringLiteral("42"),
                                               QStringLiteral("--version"), QStringLiteral("1.2.0")}
                                << QStringLiteral("Fennwerk: Unbekanntes Projekt: \"42\"");
    // Both projects have the target "tool". The ids come in the order of the list, which is the
    // order init() appended them in.
    QTest::newRow("ambiguous name")
        << QStringList{QStringLiteral("--release"), QStringLiteral("tool"), QStringLiteral("--version"),
                       QStringLiteral("1.2.0")}
        << QStringLiteral("Fennwerk: \"tool\" passt auf mehrere Projekte (IDs 1700000000002, 1700000000003); "
                          "bitte die ID angeben.\n");
}

void TestConsoleProgram::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Kept as bytes, so that even saving the same records in another form would be noticed.
    const QByteArray listBefore = readAll(m_list->filePath);
    const ConsoleResult result = runFennwerk(arguments);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
    // Between the message and this hint there may be more text; just the two ends are fixed here.
    // mistypedCommands() compares the whole text.
    QVERIFY(result.err.endsWith(QStringLiteral("Hilfe: Fennwerk --help\n")));
    QCOMPARE(result.out, QString());
    // No call to make shows that the command was turned down before any step of a release ran.
    QCOMPARE(m_make->callCount(), 0);
    QCOMPARE(readAll(m_list->filePath), listBefore);
}

void TestConsoleProgram::mistypedCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("-list") << QStringList{"-list"}
                           << "Fennwerk: Unbekannte Option: -list (gemeint: --list?)\n";
    QTest::newRow("list") << QStringList{"list"}
                          << "Fennwerk: Unerwartetes Argument: list (gemeint: --list?)\n";
    QTest::newRow("-help") << QStringList{"-help"}
                           << "Fennwerk: Unbekannte Option: -help (gemeint: --help?)\n";
    QTest::newRow("/list") << QStringList{"/list"}
                           << "Fennwerk: Unerwartetes Argument: /list (gemeint: --list?)\n";
    QTest::newRow("/?") << QStringList{"/?"} << "Fennwerk: Unerwartetes Argument: /? (gemeint: --help?)\n";
    QTest::newRow("single-dash release") << QStringList{"-release", "app", "-version", "1.2.3"}
                                         << "Fennwerk: Unbekannte Option: -release (gemeint: --release?)\n";
    QTest::newRow("single-dash option among good ones")
        << QStringList{"--release", "app", "-version", "1.2.3"}
        << "Fennwerk: Unbekannte Option: -version (gemeint: --version?)\n";
    QTest::newRow("after /minimized")
        << QStringList{"/minimized", "-list"} << "Fennwerk: Unbekannte Option: -list (gemeint: --list?)\n";
    QTest::newRow("value for a switch")
        << QStringList{"--list=alle"}
        << "Fennwerk: Unerwarteter Wert nach --list (die Option nimmt keinen Wert).\n";
}

// Started as a terminal would start it, without a display: a mistyped command is answered with
// the help hint and exit code 2, never with a window (which could not even start here) or a
// release.
void TestConsoleProgram::mistypedCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const QByteArray listBefore = readAll(m_list->filePath);
    const ConsoleResult result = runFennwerk(arguments);
    QCOMPARE(result.exitCode, 2);
    // The complete text is compared: one message and the hint, nothing before, between or after.
    QCOMPARE(result.err, message + QStringLiteral("Hilfe: Fennwerk --help\n"));
    QCOMPARE(result.out, QString());
    QCOMPARE(m_make->callCount(), 0);
    QCOMPARE(m_qmake->callCount(), 0);
    QCOMPARE(readAll(m_list->filePath), listBefore);
}

void TestConsoleProgram::windowStartWithoutDisplay_data()
{
    using Variables = QMap<QString, QString>;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QString>("reason"); // empty: any

    QTest::newRow("no arguments") << QStringList() << Variables()
                                  << "weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt";
    QTest::newRow("/minimized") << QStringList{"/minimized"} << Variables()
                                << "weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt";
    QTest::newRow("X11 asked for") << QStringList() << Variables{{"QT_QPA_PLATFORM", "xcb"}}
                                   << "für \"xcb\" ist DISPLAY nicht gesetzt";
    QTest::newRow("X11 asked for by option")
        << QStringList{"-platform", "xcb"} << Variables() << "für \"xcb\" ist DISPLAY nicht gesetzt";
    QTest::newRow("Wayland asked for")
        << QStringList()
        << Variables{{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", TestEnvironment::root()}}
        << "für \"wayland\" ist WAYLAND_DISPLAY nicht gesetzt";
    // Looks reachable, is not: the window system's own failure is caught.
    QTest::newRow("display that is not there")
        << QStringList() << Variables{{"DISPLAY", ":4711"}} << "die Anzeige ließ sich nicht öffnen";
}

// A window start without a display says in German what it needs and how the commands run
// without one, and ends with exit code 2: never Qt's English abort (exit 134).
void TestConsoleProgram::windowStartWithoutDisplay()
{
    using Variables = QMap<QString, QString>;
    QFETCH(QStringList, arguments);
    QFETCH(Variables, variables);
    QFETCH(QString, reason);
    if (variables.contains(QStringLiteral("DISPLAY")) &&
        QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X4711")))
        QSKIP("an X server with the display number 4711 runs here");

#ifdef Q_OS_WIN
    // The window system is part of Windows itself: the program opens its window, and waits.
    QSKIP("Windows has no display variables; a window can always be opened");
#endif
    const QByteArray listBefore = readAll(m_list->filePath);
    const ConsoleResult result = runFennwerkWith(arguments, variables);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.err, QStringLiteral("Fennwerk: Das Fenster braucht eine grafische Anzeige; ") + reason +
                             QStringLiteral(".\n"
                                            "Ohne Anzeige laufen die Befehle im Terminal, zum Beispiel:\n"
                                            "  Fennwerk --list\n"
                                            "  Fennwerk --release <Ziel> --version <x.y.z>\n"
                                            "Hilfe: Fennwerk --help\n"));
    QVERIFY2(!hasQtsOwnWords(result.err), qPrintable(result.err));
    QCOMPARE(result.out, QString());
    QCOMPARE(readAll(m_list->filePath), listBefore);
}

void TestConsoleProgram::listsTheProjects()
{
    writeFile(m_app + QStringLiteral("version.h"), "#define APP_VERSION \"4.5.6\"\n");
    const ConsoleResult result = runFennwerk({QStringLiteral("--list")});
    QCOMPARE(result.exitCode, 0);
    const QString root = m_dir->path();
    // The folders as the system writes them.
    QCOMPARE(result.out, QDir::toNativeSeparators(QStringLiteral("1700000000001\tapp\t4.5.6\t%1/Mein Projekt/\n"
                                                                 "1700000000002\ttool\t1.0.0\t%1/eins/\n"
                                                                 "1700000000003\ttool\t1.0.0\t%1/zwei/\n")
                                                      .arg(root)));
    QCOMPARE(result.err, QString());
}

void TestConsoleProgram::releaseCompletes()
{
    const ConsoleResult result =
        runFennwerk({QStringLiteral("--no-build"), QStringLiteral("--release"), QStringLiteral("app"),
                     QStringLiteral("--version"), QStringLiteral("1.2.0"), QStringLiteral("--tag"),
                     QStringLiteral("--no-installer"), QStringLiteral("--no-repo")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    const QStringList lines = result.outLines();
    QVERIFY2(lines.contains(QStringLiteral(" > Aktualisere Version in Datei...")), qPrintable(result.out));
    QVERIFY(lines.contains(QStringLiteral(" > Clean Project...")));
    QVERIFY(lines.contains(QStringLiteral(" > git add .")));
    QVERIFY(lines.contains(QStringLiteral(" > git commit -m 'v1.2.0'")));
    QVERIFY(lines.contains(QStringLiteral(" > git tag v1.2.0")));
    // git's output, several lines, each indented below its step as the window shows it.
    const qsizetype commit = lines.indexOf(QStringLiteral(" > git commit -m 'v1.2.0'"));
    const qsizetype tag = lines.indexOf(QStringLiteral(" > git tag v1.2.0"));
    QVERIFY2(tag - commit > 2, qPrintable(result.out));
    for (const QString &line : lines.mid(commit + 1, tag - commit - 1))
        QVERIFY2(line.startsWith(QLatin1String("    ")), qPrintable(result.out));
    // Without a remote there is no push, as in the dialog.
    QVERIFY(!result.out.contains(QStringLiteral(" > git push")));
    QVERIFY(lines.filter(QStringLiteral(" > Fertig! (")).size() == 1);
    QVERIFY(result.err.endsWith(QStringLiteral("Alle Aufgaben erfolgreich ausgeführt.\n")));
    // No trace lines of the classes in a terminal.
    QVERIFY2(!result.err.contains(QStringLiteral("Worker()")), qPrintable(result.err));

    QCOMPARE(readAll(m_app + QStringLiteral("version.h")), QByteArray("#define APP_VERSION \"1.2.0\"\n"));
    QCOMPARE(git(m_app, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}),
             QStringLiteral("v1.2.0"));
    QCOMPARE(git(m_app, {QStringLiteral("tag")}), QStringLiteral("v1.2.0"));
    QCOMPARE(m_make->callCount(), 1);
    QCOMPARE(m_make->calls().constFirst().arguments, QStringList{QStringLiteral("clean")});
    // The run's duration is in the window's store.
    QCOMPARE(storedRuns(storePath()), 1);

    // The run's log is kept, and the terminal is told where.
    const QStringList kept = result.err.split(QLatin1Char('\n')).filter(QStringLiteral("Protokoll: "));
    QCOMPARE(kept.size(), 1);
    const QString logFile = kept.constFirst().mid(int(qstrlen("Protokoll: ")));
    // The terminal's own line names the file in the system's form (backslashes on Windows).
    QVERIFY2(logFile.contains(QDir::toNativeSeparators(QStringLiteral("/logs/"))), qPrintable(logFile));
    const QString keptLog = QString::fromUtf8(readAll(logFile));
    QVERIFY(keptLog.contains(QStringLiteral("Ergebnis: Abgeschlossen\n")));
    QVERIFY(keptLog.contains(QStringLiteral(" > git tag v1.2.0\n")));
}

// Finds the project by its number and switches off git and the clean step as well: what is left of
// the run is the new version in the file.
void TestConsoleProgram::releaseByIdWithoutGit()
{
    // Taken before the run. An unchanged HEAD afterwards proves that there was no commit, whatever
    // the output says.
    const QString head = git(m_app, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    // The message has no commit to go to under --no-git; it is accepted all the same and does not
    // fail the run.
    const ConsoleResult result =
        runFennwerk({QStringLiteral("--no-build"), QStringLiteral("--release"), QString::number(kAppId),
                     QStringLiteral("--version"), QStringLiteral("2.0.0"), QStringLiteral("--no-git"),
                     QStringLiteral("--no-clean"), QStringLiteral("--no-installer"),
                     QStringLiteral("--no-repo"), QStringLiteral("--message"), QStringLiteral("unbenutzt")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    QVERIFY(!result.out.contains(QStringLiteral(" > git ")));
    QVERIFY(!result.out.contains(QStringLiteral(" > Clean Project...")));
    QCOMPARE(m_make->callCount(), 0);
    QCOMPARE(git(m_app, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}), head);
    QCOMPARE(readAll(m_app + QStringLiteral("version.h")), QByteArray("#define APP_VERSION \"2.0.0\"\n"));
}

// The name the user gave the project ("Bezeichnung") is found after ids and target names; a
// name that two projects share names their ids.
void TestConsoleProgram::releaseByDisplayName()
{
    m_list->records.at(0)->projectName = QStringLiteral("Mein Wörterbuch");
    m_list->records.at(1)->projectName = QStringLiteral("Werkzeug");
    m_list->records.at(2)->projectName = QStringLiteral("Werkzeug");
    QVERIFY(m_list->save());
    const QStringList quick = {QStringLiteral("--version"),      QStringLiteral("2.0.0"),
                               QStringLiteral("--no-git"),       QStringLiteral("--no-clean"),
                               QStringLiteral("--no-installer"), QStringLiteral("--no-repo"),
                               QStringLiteral("--dry-run")};

    ConsoleResult result =
        runFennwerk(QStringList{QStringLiteral("--release"), QStringLiteral("mein wörterbuch")} + quick);
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    QVERIFY2(result.out.contains(QStringLiteral(" ?> Probelauf: ")), qPrintable(result.out));
    // The run's log, the dry run's listing with it, names the file in the program's own form ("/").
    QVERIFY2(result.out.contains(QStringLiteral(" ?> Datei schreiben: ") + m_app + QStringLiteral("version.h\n")),
             qPrintable(result.out));

    result = runFennwerk(QStringList{QStringLiteral("--release"), QStringLiteral("Werkzeug")} + quick);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.startsWith(QStringLiteral("Fennwerk: \"Werkzeug\" passt auf mehrere Projekte (IDs "
                                                  "1700000000002, 1700000000003); bitte die ID angeben.\n")),
             qPrintable(result.err));
    QCOMPARE(result.out, QString());
}

// The window beside a terminal release: its row shows the version the terminal wrote, as
// --list does, without a restart and without anything in the project list changing.
void TestConsoleProgram::windowRowFollowsATerminalRelease()
{
    QVERIFY(QCoreApplication::organizationName().isEmpty());
    // The window sets the organization name; a failure here must not leave it to later cases.
    const auto restoreOrganization = qScopeGuard([] { QCoreApplication::setOrganizationName(QString()); });
    auto window = std::make_unique<MainWindow>();
    auto *rows = window->findChild<QListWidget *>(QStringLiteral("listWidget"));
    QVERIFY(rows);
    QCOMPARE(rows->count(), 3);
    auto *row = rows->itemWidget(rows->item(0));
    auto *version = row->findChild<QLabel *>(QStringLiteral("labelVersion"));
    QCOMPARE(version->text(), QStringLiteral(" v1.0.0"));
    const QByteArray listBefore = readAll(m_list->filePath);

    const ConsoleResult result =
        runFennwerk({QStringLiteral("--no-build"), QStringLiteral("--release"), QString::number(kAppId),
                     QStringLiteral("--version"), QStringLiteral("1.4.0"), QStringLiteral("--no-git"),
                     QStringLiteral("--no-clean"), QStringLiteral("--no-installer"),
                     QStringLiteral("--no-repo")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    QTRY_COMPARE_WITH_TIMEOUT(version->text(), QStringLiteral(" v1.4.0"), 60000);
    QCOMPARE(rows->itemWidget(rows->item(0)), row);
    QCOMPARE(readAll(m_list->filePath), listBefore);
    const ConsoleResult listed = runFennwerk({QStringLiteral("--list")});
    QVERIFY2(listed.out.contains(QStringLiteral("1.4.0")), qPrintable(listed.out));
    window.reset();
    QCoreApplication::setOrganizationName(QString());
}

// Lets the clean step fail and checks that the run stops there: the failure is named in the output
// and no commit follows.
void TestConsoleProgram::failingStepEndsWithOne()
{
    m_make->setExitCode(2);
    m_make->setErrorOutput("make: *** kaputt\n");
    const ConsoleResult result =
        runFennwerk({QStringLiteral("--no-build"), QStringLiteral("--release"), QStringLiteral("app"),
                     QStringLiteral("--version"), QStringLiteral("1.2.0"), QStringLiteral("--no-installer"),
                     QStringLiteral("--no-repo")});
    // init() does not clear the error text, so it would turn up in the next tests.
    m_make->setErrorOutput(QByteArray());
    // The program's own code for a failed run; make's 2 is not passed on.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.out.contains(QStringLiteral(" !! MingwClean failed!\n")), qPrintable(result.out));
    QVERIFY(!result.out.contains(QStringLiteral(" > git commit")));
    QVERIFY(result.err.endsWith(QStringLiteral("Fehlgeschlagen – Details im Protokoll.\n")));
    // A failed run records no duration.
    QCOMPARE(storedRuns(storePath()), -1);
}

// The signal travels as an int, a type that QtTest's columns know without registration, and is
// turned back into the enum when it is sent.
void TestConsoleProgram::interruptCancels_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << int(TestPlatform::Signal::Interrupt);
    QTest::newRow("SIGTERM") << int(TestPlatform::Signal::Terminate);
    QTest::newRow("terminal closed") << int(TestPlatform::Signal::Hangup);
}

void TestConsoleProgram::interruptCancels()
{
    QFETCH(int, signal);
    if (!TestPlatform::hasSignals())
        QSKIP(TestPlatform::kNoSignals);
    // A make that notes its process and then hangs until it is killed.
    const QString pidFile = m_dir->path() + QStringLiteral("/make.pid");
    const QString hanging = m_dir->path() + QStringLiteral("/hangtools/mingw32-make");
    QVERIFY(writeFile(
        hanging, QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 100000\n").arg(pidFile).toUtf8()));
    QFile::setPermissions(hanging, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSettings settings = settingsStore();
    const QVariant toolChain = settings.value(QStringLiteral("QtMinGWDirPath"));
    settings.setValue(QStringLiteral("QtMinGWDirPath"), m_dir->path() + QStringLiteral("/hangtools/"));
    settings.sync();

    QProcess process;
    startFennwerk(process, {QStringLiteral("--no-build"), QStringLiteral("--release"), QStringLiteral("app"),
                            QStringLiteral("--version"), QStringLiteral("1.2.0"),
                            QStringLiteral("--no-installer"), QStringLiteral("--no-repo")});
    QVERIFY(process.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!readAll(pidFile).trimmed().isEmpty(), 30000);
    const qint64 makePid = readAll(pidFile).trimmed().toLongLong();
    QVERIFY(TestPlatform::isProcessAlive(makePid));
    // The script may run a moment before the run holds its handle on it: a stop in between
    // ends it as well and says so with the same " !> Killed: " line (CommandRunner::start),
    // so the signal goes at once.
    QVERIFY(TestPlatform::sendSignal(process.processId(), TestPlatform::Signal(signal)));
    const ConsoleResult result = finish(process);

    settings.setValue(QStringLiteral("QtMinGWDirPath"), toolChain);
    settings.sync();
    QCOMPARE(result.exitCode, 130);
    QVERIFY2(result.out.contains(QStringLiteral(" !> Killed: ")), qPrintable(result.out));
    QVERIFY(!result.out.contains(QStringLiteral(" > git commit")));
    QVERIFY(result.err.endsWith(QStringLiteral("Abgebrochen.\n")));
    // Nothing of the run is left behind, and a cancelled run records no duration.
    QTRY_VERIFY_WITH_TIMEOUT(!TestPlatform::isProcessAlive(makePid), 30000);
    QCOMPARE(storedRuns(storePath()), -1);
}

// A terminal release on a full disk says so in German on the error stream, with the file, ends
// with 1 instead of reporting success, and the files keep what they held.
// A data folder that fills up, at every size of room from none to 64 KB, under a release with
// git, a remote, installers and the repository: the release either stops before its first
// change, naming the file it could not write, and exits with 1, or it is done (commit and tag on
// the remote, the repository published) and exits with 0, saying what of itself it could not
// save. Never is a release published and the run reported as failed.
void TestConsoleProgram::fullDataFolderNeverFailsAPublishedRelease_data()
{
    QTest::addColumn<int>("room"); // bytes left on the data folder's disk
    for (const int kilobytes : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64}) {
        const QByteArray name = QByteArray::number(kilobytes) + " KB free";
        QTest::newRow(name.constData()) << kilobytes * 1024;
    }
}

void TestConsoleProgram::fullDataFolderNeverFailsAPublishedRelease()
{
    QFETCH(int, room);
    const QString dataFolder = QFileInfo(storePath()).absolutePath();
    SmallDisk disk(dataFolder);
    if (!disk.isMounted())
        QSKIP(disk.whyNot());
    QString remote;
    const std::unique_ptr<StandInProgram> binaryCreator = prepareRemoteAndInstallers(&remote);
    QVERIFY(binaryCreator);
    const QString head = git(m_app, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    const QString remoteLog =
        git(remote, {QStringLiteral("log"), QStringLiteral("--format=%H"), QStringLiteral("--all")});
    const QByteArray version = readAll(m_app + QStringLiteral("version.h"));

    QVERIFY(disk.fillLeaving(room));
    const qint64 free = disk.bytesFree();
    const ConsoleResult result =
        runFennwerk({QStringLiteral("--release"), QStringLiteral("app"), QStringLiteral("--version"),
                     QStringLiteral("1.1.0"), QStringLiteral("--tag")});
    const QString all = result.out + result.err;
    const QString tags = git(remote, {QStringLiteral("tag")});
    const bool warned = result.err.contains(QStringLiteral("- Warnung: nicht gespeichert: "));
    qInfo().noquote() << QStringLiteral("room %1 bytes, free %2 bytes: exit %3, %4")
                             .arg(room)
                             .arg(free)
                             .arg(result.exitCode)
                             .arg(result.exitCode == 0 ? (warned ? QStringLiteral("done, with warning")
                                                                 : QStringLiteral("done"))
                                                       : QStringLiteral("nothing changed"))
                      << (result.outLines().filter(QStringLiteral(" !")) +
                          result.err.split(QLatin1Char('\n')).filter(QStringLiteral("Warnung")))
                             .join(QStringLiteral(" | "));
    if (result.exitCode == 0) {
        QCOMPARE(tags, QStringLiteral("v1.1.0"));
        QCOMPARE(git(remote, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s"),
                              QStringLiteral("master")}),
                 QStringLiteral("Update repository to version 1.1.0"));
        QVERIFY2(!all.contains(QStringLiteral(" !! ")), qPrintable(all));
        QVERIFY2(result.err.contains(QStringLiteral("Alle Aufgaben erfolgreich ausgeführt.")),
                 qPrintable(all));
        // A line in the log for each summary warning.
        QCOMPARE(result.out.contains(QStringLiteral("\n !> Dauer nicht gespeichert: ")) ||
                     result.out.contains(QStringLiteral("\n !> Das Protokoll des Laufs konnte nicht gespeichert werden: ")),
                 warned);
        return;
    }
    QVERIFY2(result.exitCode == 1, qPrintable(all));
    const QStringList stopped =
        result.outLines().filter(QStringLiteral(" !! Der Lauf beginnt nicht, nichts wurde verändert: "));
    QVERIFY2(stopped.size() == 1 && stopped.constFirst().contains(QDir::toNativeSeparators(dataFolder)) &&
                 stopped.constFirst().endsWith(QStringLiteral(": No space left on device")),
             qPrintable(all));
    QCOMPARE(git(m_app, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}), head);
    QCOMPARE(git(m_app, {QStringLiteral("tag")}), QString());
    QCOMPARE(tags, QString());
    QCOMPARE(git(remote, {QStringLiteral("log"), QStringLiteral("--format=%H"), QStringLiteral("--all")}),
             remoteLog);
    QCOMPARE(readAll(m_app + QStringLiteral("version.h")), version);
    QCOMPARE(m_qmake->callCount(), 0);
    QCOMPARE(binaryCreator->callCount(), 0);
}

// A release that was killed between a save's start and its rename left the temporary file beside
// the version file; the next release removes it before anything else and commits none.
void TestConsoleProgram::leftoverOfACutOffSaveIsNeverCommitted()
{
    const QString leftover = m_app + QStringLiteral("version.h.4199999-7.fennwerk-tmp");
    // Has a version that occurs nowhere else in the test. It lies beside version.h and is not
    // covered by .gitignore, so "git add ." would take it into the commit.
    QVERIFY(writeFile(leftover, "#define APP_VERSION \"9.9.9\"\n"));
    const ConsoleResult result =
        runFennwerk({QStringLiteral("--no-build"), QStringLiteral("--release"), QStringLiteral("app"),
                     QStringLiteral("--version"), QStringLiteral("1.2.0"), QStringLiteral("--tag"),
                     QStringLiteral("--no-installer"), QStringLiteral("--no-repo")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    QVERIFY(!QFileInfo::exists(leftover));
    const QStringList lines = result.outLines();
    const qsizetype removed = lines.indexOf(QStringLiteral(" > Übrig gebliebene temporäre Datei entfernt: ") +
                                            QDir::toNativeSeparators(leftover));
    // Checked on its own because indexOf() gives -1 for a missing line, and -1 would pass the
    // comparison that follows.
    QVERIFY2(removed >= 0, qPrintable(result.out));
    QVERIFY(removed < lines.indexOf(QStringLiteral(" > Aktualisere Version in Datei...")));
    // Lists the files in the tagged commit itself; the working folder could not show what had been
    // committed before a removal.
    const QString committed = git(m_app, {QStringLiteral("ls-tree"), QStringLiteral("-r"),
                                          QStringLiteral("--name-only"), QStringLiteral("v1.2.0")});
    QVERIFY2(committed.contains(QStringLiteral("version.h")), qPrintable(committed));
    QVERIFY2(!committed.contains(QStringLiteral(".fennwerk-tmp")), qPrintable(committed));
}

void TestConsoleProgram::preflightRefusesWithoutForce()
{
    // No built program: the check before the run names it, and the run would fail on it.
    QVERIFY(
        QFile::remove(m_app + QStringLiteral("release/") + Platform::executableName(QStringLiteral("app"))));
    const QStringList release = {QStringLiteral("--no-build"), QStringLiteral("--release"),
                                 QStringLiteral("app"),        QStringLiteral("--version"),
                                 QStringLiteral("1.2.0"),      QStringLiteral("--no-installer"),
                                 QStringLiteral("--no-repo")};
    const ConsoleResult refused = runFennwerk(release);
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("Fehler: ")), qPrintable(refused.err));
    QVERIFY(refused.err.endsWith(QStringLiteral(
        "Abgebrochen: die Prüfung vor dem Lauf hat Fehler gefunden (--force startet trotzdem).\n")));
    QCOMPARE(refused.out, QString());
    QCOMPARE(readAll(m_app + QStringLiteral("version.h")), QByteArray("#define APP_VERSION \"1.0.0\"\n"));

    const ConsoleResult forced = runFennwerk(release + QStringList{QStringLiteral("--force")});
    QCOMPARE(forced.exitCode, 1);
    QVERIFY(forced.err.contains(QStringLiteral("Fehler: ")));
    QVERIFY2(forced.out.contains(QStringLiteral(" !! Failed: No Executable in /release/!")),
             qPrintable(forced.out));

    // A dry run is not refused: it goes as far as a real run with --force would.
    const ConsoleResult dryRun = runFennwerk(release + QStringList{QStringLiteral("--dry-run")});
    QCOMPARE(dryRun.exitCode, 1);
    QVERIFY2(dryRun.out.contains(QStringLiteral(" !! Failed: No Executable in /release/!")),
             qPrintable(dryRun.out));
    QVERIFY2(dryRun.err.endsWith(
                 QStringLiteral("Probelauf: der Lauf würde fehlschlagen – Details im Protokoll.\n")),
             qPrintable(dryRun.err));
}

// Without the make tool the check finds an error; a dry run still lists the whole run, names the
// missing program where the run would start it, and says that a real run would not start.
void TestConsoleProgram::dryRunWithoutToolListsWholeRun()
{
    const QString away = m_make->path() + QStringLiteral(".away");
    QVERIFY(QFile::rename(m_make->path(), away));
    const ConsoleResult result =
        runFennwerk({QStringLiteral("--release"), QStringLiteral("app"), QStringLiteral("--version"),
                     QStringLiteral("1.2.0"), QStringLiteral("--no-installer"), QStringLiteral("--no-repo"),
                     QStringLiteral("--dry-run")});
    QVERIFY(QFile::rename(away, m_make->path()));
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QStringLiteral("Fehler: ")), qPrintable(result.err));
    QVERIFY2(!result.err.contains(QStringLiteral("Abgebrochen: ")), qPrintable(result.err));
    const QStringList lines = result.outLines();
    // On Windows the run starts mingw32-make.exe; elsewhere, without mingw32-make in the tool
    // chain's folder, it would start "make" there.
#ifdef Q_OS_WIN
    const QString make = m_make->path();
#else
    const QString make = QFileInfo(m_make->path()).absolutePath() + QStringLiteral("/make");
#endif
    QVERIFY2(lines.count(QStringLiteral(" ?> Befund: das Programm fehlt: ") + make) == 2,
             qPrintable(result.out));
    // git by the name of its file ("git.exe" on Windows).
    const QString gitCommit = QFileInfo(realGit()).fileName() + QStringLiteral(" commit");
    QVERIFY2(lines.filter(QStringLiteral(" ?> Befehl: ")).filter(gitCommit).size() == 1, qPrintable(result.out));
    QVERIFY2(result.out.contains(QStringLiteral(" > Fertig! (")), qPrintable(result.out));
    QVERIFY2(
        result.err.endsWith(QStringLiteral(
            "Probelauf beendet – nichts wurde verändert.\n"
            "Probelauf: ein echter Lauf würde nicht starten – die Prüfung vor dem Lauf hat Fehler gefunden "
            "(--force startet trotzdem).\n")),
        qPrintable(result.err));
    QCOMPARE(m_make->callCount(), 0);
}

void TestConsoleProgram::durationsBesideAnotherProcess()
{
    // Another process (standing in for the window instance) stores durations all the time the
    // command-line run goes on; the run's duration and every one of the other's survive.
    m_make->setDelayMs(1500);
    // The writer goes on until this file exists, which lets the test decide when it ends.
    const QString stop = m_dir->path() + QStringLiteral("/stop");
    QProcess writer;
    // Its messages go straight to the test's error output; the normal output stays free for the
    // number read below.
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QStringLiteral(TASKTIMES_WRITER), {QStringLiteral("V$LDAR"), QStringLiteral("until"), stop});
    QVERIFY(writer.waitForStarted(10000));
    // The release must not start before the writer has stored something, or the two might not
    // overlap at all.
    QTRY_VERIFY_WITH_TIMEOUT(storedRuns(storePath()) > 0, 10000);

    const ConsoleResult result =
        runFennwerk({QStringLiteral("--no-build"), QStringLiteral("--release"), QStringLiteral("app"),
                     QStringLiteral("--version"), QStringLiteral("1.2.0"), QStringLiteral("--no-installer"),
                     QStringLiteral("--no-repo"), QStringLiteral("--no-git")});
    // Written only after the release has ended, so the writer was busy during the whole run, its
    // save at the end included.
    QVERIFY(writeFile(stop, "stop"));
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitCode(), 0);
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    const qint32 theirs = writer.readAllStandardOutput().trimmed().toInt();
    QVERIFY(theirs > 0);
    // With 40 entries from the writer the store must hold 41. A lost update on either side makes
    // the number smaller.
    QCOMPARE(storedRuns(storePath()), theirs + 1);
}

void TestConsoleProgram::listIsOnlyWrittenByRecordChanges()
{
    // Without a list file there is nothing to list, and no file is made.
    const QString listPath = m_list->filePath;
    // Emptied before the file is removed, so that the list in this process has no path to write to
    // while the child must find none.
    m_list->filePath.clear();
    QVERIFY(QFile::remove(listPath));
    ConsoleResult result = runFennwerk({QStringLiteral("--list")});
    QCOMPARE(result.exitCode, 0);
    // A script that reads the normal output gets an empty list here and not a sentence it would
    // take for a project.
    QCOMPARE(result.out, QString());
    // Said where a script reading the list does not read it.
    QCOMPARE(result.err, QStringLiteral("Keine Projekte.\n"));
    QVERIFY(!QFileInfo::exists(listPath));
    m_list->filePath = listPath;
    QVERIFY(m_list->save());

    // The window instance saves its list while a command-line run goes on: the run must not
    // put its own older copy back when it ends.
    m_make->setDelayMs(1500);
    QProcess process;
    startFennwerk(process,
                  {QStringLiteral("--no-build"), QStringLiteral("--release"), QStringLiteral("app"),
                   QStringLiteral("--version"), QStringLiteral("1.2.0"), QStringLiteral("--no-installer"),
                   QStringLiteral("--no-repo"), QStringLiteral("--no-git")});
    QVERIFY(process.waitForStarted(10000));
    // Once make has been called the child is in its clean step, so it read the list some time ago
    // and holds a copy without the project added next.
    QTRY_COMPARE_WITH_TIMEOUT(m_make->callCount(), 1, 30000);
    addProject(1700000000009, QStringLiteral("neu"), QStringLiteral("neu.pro"));
    QVERIFY(m_list->save());
    // Read back after the save, so that the later comparison is with what really stood in the
    // file.
    const QByteArray saved = readAll(listPath);
    result = finish(process);
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    // This run changes nothing in its record. If it saved its own copy at the end the new project
    // would be lost.
    QCOMPARE(readAll(listPath), saved);
}

void TestConsoleProgram::recordChangeKeepsWhatTheWindowSaved()
{
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    // The first release copies the updater icon and notes that in the record, which is saved.
    ProjektData *app = m_list->records.constFirst();
    app->installerEnabled = true;
    const QString icon = m_dir->path() + QStringLiteral("/icon.ico");
    QVERIFY(writeFile(icon, icoFileContent()));
    app->updaterIconPath = icon;
    QVERIFY(m_list->save());

    // git waits while the hold file exists; its first call is the check before the run, after
    // the command line has read the list and before the run changes the record.
    const QString hold = m_dir->path() + QStringLiteral("/hold");
    const QString called = m_dir->path() + QStringLiteral("/git-called");
    const QString slowGit = m_dir->path() + QStringLiteral("/slowgit");
    QVERIFY(writeFile(hold, ""));
    QVERIFY(
        writeFile(slowGit, QStringLiteral("#!/bin/sh\necho >> '%1'\nwhile [ -e '%2' ]; do sleep 0.05; done\n"
                                          "exec '%3' \"$@\"\n")
                               .arg(called, hold, realGit())
                               .toUtf8()));
    QFile::setPermissions(slowGit, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSettings settings = settingsStore();
    settings.setValue(QStringLiteral("GitExePath"), slowGit);
    settings.sync();

    QProcess process;
    startFennwerk(process,
                  {QStringLiteral("--no-build"), QStringLiteral("--release"), QStringLiteral("app"),
                   QStringLiteral("--version"), QStringLiteral("1.2.0"), QStringLiteral("--no-offline"),
                   QStringLiteral("--no-online"), QStringLiteral("--no-repo")});
    QVERIFY(process.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(called), 30000);
    // Meanwhile the window instance saves a new project.
    addProject(1700000000009, QStringLiteral("neu"), QStringLiteral("neu.pro"));
    QVERIFY(m_list->save());
    QVERIFY(QFile::remove(hold));
    const ConsoleResult result = finish(process);
    settings.setValue(QStringLiteral("GitExePath"), realGit());
    settings.sync();
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    QVERIFY2(result.out.contains(QStringLiteral("   ...Copied Icon1")), qPrintable(result.out));

    // The file holds both: the window's new project and the run's record change.
    ProjektDataList saved(m_list->filePath);
    QVERIFY(saved.load());
    QVERIFY(saved.findById(1700000000009));
    QCOMPARE(saved.findById(kAppId)->updaterIconPath,
             m_app + QStringLiteral("installer/config/installerIcon.ico"));
    saved.filePath.clear();
}

// Four releases in terminals at once, each of which notes the copied updater icon in its
// project's record, while the window instance (driven here) saves record changes of its own
// runs and removes a project: every change is in the list file at the end, the window shows
// the file, and the window's end writes nothing older back.
void TestConsoleProgram::fourReleasesAndTheWindowLoseNoRecordChange()
{
    addProject(1700000000004, QStringLiteral("vier"), QStringLiteral("vier.pro"));
    addProject(1700000000005, QStringLiteral("fünf"), QStringLiteral("fuenf.pro"));
    addProject(1700000000006, QStringLiteral("sechs"), QStringLiteral("sechs.pro"));
    const QString icon = m_dir->path() + QStringLiteral("/icon.ico");
    QVERIFY(writeFile(icon, icoFileContent()));
    const QList<qint64> released = {kAppId, kToolOneId, kToolTwoId, 1700000000004};
    for (qint64 id : released) {
        m_list->findById(id)->installerEnabled = true;
        m_list->findById(id)->updaterIconPath = icon;
    }
    QVERIFY(m_list->save());
    // Each run cleans its project a while, so that the runs and the window overlap.
    m_make->setDelayMs(300);

    QVERIFY(QCoreApplication::organizationName().isEmpty());
    // The window sets the organization name; a failure here must not leave it to later cases.
    const auto restoreOrganization = qScopeGuard([] { QCoreApplication::setOrganizationName(QString()); });
    auto window = std::make_unique<MainWindow>();
    QCOMPARE(window->projectListFilePath(), m_list->filePath);
    ProjektData *own = window->projects()->findById(1700000000005);
    QVERIFY(own);

    std::vector<std::unique_ptr<QProcess>> runs;
    for (qint64 id : released) {
        runs.push_back(std::make_unique<QProcess>());
        startFennwerk(*runs.back(),
                      {QStringLiteral("--no-build"), QStringLiteral("--release"), QString::number(id),
                       QStringLiteral("--version"), QStringLiteral("1.2.0"), QStringLiteral("--no-git"),
                       QStringLiteral("--no-offline"), QStringLiteral("--no-online"),
                       QStringLiteral("--no-repo")});
        QVERIFY(runs.back()->waitForStarted(10000));
    }
    // The window's run on its own project changes the record again and again meanwhile.
    int changes = 0;
    const auto allEnded = [&] {
        for (const std::unique_ptr<QProcess> &run : runs) {
            if (run->state() != QProcess::NotRunning)
                return false;
        }
        return true;
    };
    QElapsedTimer running;
    running.start();
    while ((!allEnded() || changes < 10) && running.elapsed() < 120000) {
        const QString entry = QStringLiteral("w%1;").arg(changes++);
        const auto change = [entry](ProjektData &record) { record.description += entry; };
        change(*own);
        QCOMPARE(own->getOwnerList()->saveRecordChange(*own, change), ProjektDataList::FileResult::Done);
        if (changes == 3)
            window->projectSettings_remove_clicked(1700000000006);
        QTest::qWait(20);
    }
    for (const std::unique_ptr<QProcess> &run : runs) {
        // Ended while the event loop ran.
        QCOMPARE(run->state(), QProcess::NotRunning);
        const QString out = QString::fromUtf8(run->readAllStandardOutput());
        const QString err = QString::fromUtf8(run->readAllStandardError());
        QCOMPARE(run->exitStatus(), QProcess::NormalExit);
        QVERIFY2(run->exitCode() == 0, qPrintable(out + err));
        QVERIFY2(out.contains(QStringLiteral("   ...Copied Icon1")), qPrintable(out));
        QVERIFY2(!err.contains(QStringLiteral("Warnung")), qPrintable(err));
    }

    ProjektDataList saved{QString()};
    QVERIFY(saved.loadFrom(m_list->filePath));
    QCOMPARE(saved.records.size(), qsizetype(5));
    QVERIFY(!saved.findById(1700000000006));
    for (qint64 id : released)
        QCOMPARE(saved.findById(id)->updaterIconPath,
                 saved.findById(id)->projectDirectory() +
                     QStringLiteral("installer/config/installerIcon.ico"));
    QString expected;
    for (int n = 0; n < changes; ++n)
        expected += QStringLiteral("w%1;").arg(n);
    QCOMPARE(saved.findById(1700000000005)->description, expected);
    const QByteArray file = readAll(m_list->filePath);
    QTRY_COMPARE(ProjektDataList::serialize(window->projects()->records), file);

    window.reset();
    QCoreApplication::setOrganizationName(QString());
    QCOMPARE(readAll(m_list->filePath), file);
    // The test's own copy is older than the file: it must not be written at the end either.
    m_list->filePath.clear();
}

void TestConsoleProgram::dryRunChangesNothing()
{
    // Every choice that this project can run, with a tag: the run lists instead of doing.
    const auto projectBefore = snapshot(m_dir->path());
    const QByteArray listBefore = readAll(m_list->filePath);
    const ConsoleResult result =
        runFennwerk({QStringLiteral("--release"), QStringLiteral("app"), QStringLiteral("--version"),
                     QStringLiteral("1.2.0"), QStringLiteral("--tag"), QStringLiteral("--no-installer"),
                     QStringLiteral("--no-repo"), QStringLiteral("--dry-run")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    QVERIFY(result.out.contains(QStringLiteral(" > Fertig! (")));
    // What a real run would start is listed instead, the read-only probes aside.
    const QStringList listed = result.outLines().filter(QRegularExpression(QStringLiteral("^ \\?> ")));
    // The programs by the names of their files (with ".exe" on Windows), qmake with the system's
    // release build arguments.
    const QString make = Platform::executableName(QStringLiteral("mingw32-make"));
    const QString gitProgram = QFileInfo(realGit()).fileName();
    const QString qmake = Platform::executableName(QStringLiteral("qmake")) + QStringLiteral(" \"") + m_app +
                          QStringLiteral("app.pro\" ") + Platform::releaseBuildArguments().join(QLatin1Char(' '));
    const QString jobs = make + QStringLiteral(" -j") + QString::number(qMax(1, QThread::idealThreadCount()));
    const QStringList expected = {make + QStringLiteral(" clean"),
                                  qmake,
                                  jobs,
                                  gitProgram + QStringLiteral(" add ."),
                                  gitProgram + QStringLiteral(" commit -m v1.2.0"),
                                  gitProgram + QStringLiteral(" tag v1.2.0")};
    QStringList commands;
    for (const QString &wanted : expected) {
        for (qsizetype i = 0; i < listed.size(); ++i) {
            if (listed.at(i).contains(wanted))
                commands << wanted;
        }
    }
    QVERIFY2(commands == expected, qPrintable(result.out));
    QCOMPARE(m_make->callCount(), 0);
    QCOMPARE(m_qmake->callCount(), 0);
    // The window's end text, after the summary, which goes to the error output as well.
    QVERIFY2(result.err.endsWith(QStringLiteral("Probelauf beendet – nichts wurde verändert.\n")),
             qPrintable(result.err));
    QVERIFY2(
        result.err.contains(QStringLiteral(" > Zusammenfassung des Probelaufs (nichts wurde verändert):\n"
                                           "- durchgegangen: Version 1.2.0 in die Versionsdatei schreiben\n"
                                           "- durchgegangen: Programm bauen\n")),
        qPrintable(result.err));
    QCOMPARE(snapshot(m_dir->path()), projectBefore);
    QCOMPARE(readAll(m_list->filePath), listBefore);
    QCOMPARE(storedRuns(storePath()), -1);
}

// A terminal release with the update text from git, with the installer framework's real tools:
// the text of the five commits since the last release tag is in the package, in the update
// repository the maintenance tool reads, in the run's history and in the summary; the checksum
// file beside the installers checks with sha256sum and is kept out of commits.
void TestConsoleProgram::releaseWithNotesFromGit()
{
    const RealInstallerFramework framework = RealInstallerFramework::unpacked();
    if (!framework.isReady())
        QSKIP(qPrintable(framework.skipReason()));
    settingsStore().setValue(QStringLiteral("InstallerFrameworkBinDirPath"), framework.binDirectory());
    const auto restore = qScopeGuard([] { settingsStore().remove(QStringLiteral("InstallerFrameworkBinDirPath")); });

    ProjektData *p = m_list->records.constFirst();
    p->installerEnabled = true;
    p->installerTitle = QStringLiteral("App Setup");
    p->publisher = QStringLiteral("Example");
    p->startMenuDir = QStringLiteral("App");
    p->description = QStringLiteral("Ein Programm");
    QVERIFY(m_list->save());

    int code = -1;
    git(m_app, {QStringLiteral("tag"), QStringLiteral("v1.0.0")}, &code);
    QCOMPARE(code, 0);
    const QStringList subjects{QStringLiteral("Export als CSV"), QStringLiteral("Größere Schrift im Bericht"),
                               QStringLiteral("Fehler bei Beträgen < 0 behoben"),
                               QStringLiteral("Öffnen & Speichern schneller"), QStringLiteral("\"Über\"-Dialog zeigt die Lizenz")};
    for (const QString &subject : subjects) {
        git(m_app, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"), subject},
            &code);
        QCOMPARE(code, 0);
    }
    QStringList newestFirst;
    for (auto it = subjects.crbegin(); it != subjects.crend(); ++it)
        newestFirst << QStringLiteral("- ") + *it;
    const QString text = newestFirst.join(QLatin1Char('\n'));

    const ConsoleResult result =
        runFennwerk({QStringLiteral("--release"), QStringLiteral("app"), QStringLiteral("--version"), QStringLiteral("1.1.0"),
                     QStringLiteral("--no-build"), QStringLiteral("--tag"), QStringLiteral("--no-publish"),
                     QStringLiteral("--notes-from-git")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    QVERIFY2(result.err.contains(QStringLiteral("Hinweis: Update-Text aus den Commits seit v1.0.0.\n")), qPrintable(result.err));
    QVERIFY2(result.out.contains(QStringLiteral(" > Create Package File...\n    ...mit Update-Text:\n    ") +
                                 newestFirst.join(QStringLiteral("\n    ")) + QLatin1Char('\n')),
             qPrintable(result.out));

    const QString installer = m_app + QStringLiteral("installer/");
    const auto texts = [](const QString &path) {
        QStringList found;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList{QStringLiteral("!cannot open ") + path};
        QXmlStreamReader reader(&file);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("UpdateText"))
                found << reader.readElementText();
        }
        return reader.hasError() ? QStringList{reader.errorString()} : found;
    };
    QCOMPARE(texts(installer + QStringLiteral("packages/com.example.app/meta/package.xml")), QStringList{text});
    QCOMPARE(texts(installer + QStringLiteral("repository/Updates.xml")), QStringList{text});

    // The summary, in the log and once more on the error stream.
    const QString summary = QStringLiteral("\n- Update-Text in package.xml geschrieben:\n  ") +
                            newestFirst.join(QStringLiteral("\n  ")) + QLatin1Char('\n');
    QVERIFY2(result.err.contains(summary), qPrintable(result.err));
    const QString sums = QStringLiteral("app-1.1.0-SHA256SUMS.txt");
    QVERIFY2(result.err.contains(QStringLiteral("\n- Prüfsummen der Installer: installer/") + sums + QLatin1Char('\n')),
             qPrintable(result.err));

    const QString logFile =
        result.err.split(QLatin1Char('\n')).filter(QStringLiteral("Protokoll: ")).value(0).mid(int(qstrlen("Protokoll: ")));
    const QString kept = QString::fromUtf8(readAll(logFile));
    QVERIFY2(kept.contains(QStringLiteral("\nUpdate-Text: ") + newestFirst.join(QStringLiteral("\\n")) + QLatin1Char('\n')),
             qPrintable(kept));
    QVERIFY2(kept.contains(QStringLiteral("Bestätigt: ")) && kept.contains(QStringLiteral("update-text")) &&
                 kept.contains(QStringLiteral("checksums")),
             qPrintable(kept));

#ifdef Q_OS_WIN
    // No sha256sum on Windows: each line's checksum, two blanks and the file's name, checked here.
    const QStringList sumLines =
        QString::fromUtf8(readAll(installer + sums)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(!sumLines.isEmpty(), qPrintable(installer + sums));
    for (const QString &line : sumLines) {
        const qsizetype gap = line.indexOf(QStringLiteral("  "));
        QVERIFY2(gap == 64, qPrintable(line));
        const QByteArray content = readAll(installer + line.mid(gap + 2));
        QVERIFY2(!content.isEmpty(), qPrintable(line));
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()),
                 line.left(gap));
    }
#else
    QProcess check;
    check.setWorkingDirectory(installer);
    check.start(QStandardPaths::findExecutable(QStringLiteral("sha256sum")), {QStringLiteral("-c"), sums});
    QVERIFY(check.waitForFinished(-1));
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0, check.readAll().constData());
#endif
    // Never part of a release commit, like the installers.
    git(m_app, {QStringLiteral("check-ignore"), QStringLiteral("-q"), QStringLiteral("installer/") + sums}, &code);
    QCOMPARE(code, 0);
    QVERIFY(!git(m_app, {QStringLiteral("ls-files")}).contains(QStringLiteral("SHA256SUMS")));
}

void TestConsoleProgram::everyDefaultStepWithoutDisplay()
{
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    // The dialog's defaults for a project with an installer and a remote: every step but the
    // tag, with the installer files, the licence from the program's resources, the builds and
    // the repository, all without a display.
    QString remote;
    const std::unique_ptr<StandInProgram> binaryCreator = prepareRemoteAndInstallers(&remote);
    QVERIFY(binaryCreator);
    ProjektData *p = m_list->records.constFirst();

    const ConsoleResult result = runFennwerk({QStringLiteral("--release"), QStringLiteral("app"),
                                              QStringLiteral("--version"), QStringLiteral("1.1.0")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    for (const QString &line :
         {QStringLiteral(" > Create Install Script..."), QStringLiteral(" > git push origin master"),
          QStringLiteral(" >  Create Installers..."), QStringLiteral(" > Updating git Repo...")})
        QVERIFY2(result.outLines().contains(line), qPrintable(line));
    QCOMPARE(binaryCreator->callCount(), 2);
    // The build is on by default: qmake for a release build into release/, then make.
    QVERIFY(result.outLines().contains(QStringLiteral(" > Build Project...")));
    QCOMPARE(m_qmake->callCount(), 1);
    QCOMPARE(
        m_qmake->calls().constFirst().arguments,
        QStringList({p->proFilePath, QStringLiteral("CONFIG+=release"), QStringLiteral("DESTDIR=release")}));
    QCOMPARE(m_make->calls().constLast().arguments,
             QStringList{QStringLiteral("-j") + QString::number(qMax(1, QThread::idealThreadCount()))});
    const QString meta = m_app + QStringLiteral("installer/packages/com.example.app/meta/");
    QVERIFY(readAll(meta + QStringLiteral("license.txt")).contains("GNU GENERAL PUBLIC LICENSE"));
    QCOMPARE(git(remote, {QStringLiteral("log"), QStringLiteral("--format=%s"), QStringLiteral("master")}),
             QStringLiteral("Update repository to version 1.1.0\nv1.1.0\nstart"));
}

void TestConsoleProgram::pushThatNeedsCredentialsFailsAtOnce_data()
{
    QTest::addColumn<QString>("remote"); // %1: the port of a server that asks for a password
    QTest::addColumn<QString>("ownSshCommand");
    QTest::addColumn<QString>("gitMessage");

    // The port is known only when the server listens, so %1 stays in the text and is filled in by
    // the test.
    QTest::newRow("password for https") << QStringLiteral("http://127.0.0.1:%1/app.git") << QString()
                                        << QStringLiteral("terminal prompts disabled");
    // The ending .invalid is reserved and leads to no host. The ssh that is called here is the
    // script below, so nothing goes out to a network.
    QTest::newRow("passphrase for ssh") << QStringLiteral("ssh://git@fennwerk.invalid/app.git") << QString()
                                        << QStringLiteral("Could not read from remote repository.");
    // The same address with an ssh command of the user's own, which must be kept as it is.
    QTest::newRow("the user's own ssh command")
        << QStringLiteral("ssh://git@fennwerk.invalid/app.git") << QStringLiteral("ssh -o User=eigen")
        << QStringLiteral("Could not read from remote repository.");
}

void TestConsoleProgram::pushThatNeedsCredentialsFailsAtOnce()
{
    if (!TestPlatform::hasPosixShell())
        QSKIP(TestPlatform::kNoShellScripts);
    QFETCH(QString, remote);
    QFETCH(QString, ownSshCommand);
    QFETCH(QString, gitMessage);
    // Started from a real terminal, as a user does; a program that may read it and asks for a
    // password there would wait for an answer, stopped by the system, for ever.
    const QString terminal = QStandardPaths::findExecutable(QStringLiteral("script"));
    QVERIFY2(!terminal.isEmpty(), "script (util-linux) is part of the base system");

    // A server that wants a password for everything.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, this, [&server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"app\"\r\n"
                              "Content-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        }
    });
    // An ssh that asks for the passphrase on the terminal unless it runs in batch mode, and
    // notes how it was called and whether the agent's socket reached it.
    const QString tools = m_dir->path() + QStringLiteral("/sshtools");
    const QString sshCalls = m_dir->path() + QStringLiteral("/ssh-calls");
    QVERIFY(writeFile(
        tools + QStringLiteral("/ssh"),
        QStringLiteral("#!/bin/sh\n"
                       "echo \"$* agent=$SSH_AUTH_SOCK\" >> '%1'\n"
                       "case \" $* \" in *\" BatchMode=yes \"*)\n"
                       "  echo 'git@fennwerk.invalid: Permission denied (publickey).' >&2; exit 255;;\n"
                       "esac\n"
                       "printf 'Enter passphrase for key: ' > /dev/tty || exit 255\n"
                       "read passphrase < /dev/tty\n"
                       "exit 255\n")
            .arg(sshCalls)
            .toUtf8()));
    QFile::setPermissions(tools + QStringLiteral("/ssh"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A credential helper that knows no password; it is asked all the same.
    const QString helperCalls = m_dir->path() + QStringLiteral("/helper-calls");
    const QString url = QString(remote).replace(QStringLiteral("%1"), QString::number(server.serverPort()));
    ProjektData *app = m_list->records.constFirst();
    app->gitAddRemote = true;
    app->gitRemoteUrl = url;
    QVERIFY(m_list->save());
    int code = -1;
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), url},
          QStringList{QStringLiteral("config"), QStringLiteral("branch.master.remote"),
                      QStringLiteral("origin")},
          QStringList{QStringLiteral("config"), QStringLiteral("branch.master.merge"),
                      QStringLiteral("refs/heads/master")},
          QStringList{QStringLiteral("config"), QStringLiteral("credential.helper"),
                      QStringLiteral("!f() { echo \"$1\" >> '%1'; }; f").arg(helperCalls)}}) {
        git(m_app, arguments, &code);
        QCOMPARE(code, 0);
    }

    QProcessEnvironment environment = childEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       tools + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("SSH_AUTH_SOCK"), m_dir->path() + QStringLiteral("/agent.sock"));
    environment.remove(QStringLiteral("GIT_SSH"));
    environment.remove(QStringLiteral("GIT_SSH_COMMAND"));
    environment.remove(QStringLiteral("GIT_TERMINAL_PROMPT"));
    // The server is local; a proxy of the machine must not stand in between.
    for (const QString &proxy :
         {QStringLiteral("http_proxy"), QStringLiteral("https_proxy"), QStringLiteral("all_proxy"),
          QStringLiteral("HTTP_PROXY"), QStringLiteral("HTTPS_PROXY"), QStringLiteral("ALL_PROXY")})
        environment.remove(proxy);
    if (!ownSshCommand.isEmpty())
        environment.insert(QStringLiteral("GIT_SSH_COMMAND"), ownSshCommand);
    const QStringList release = {QStringLiteral("--release"), QStringLiteral("app"),
                                 QStringLiteral("--version"), QStringLiteral("1.2.0"),
                                 QStringLiteral("--no-installer"), QStringLiteral("--no-repo"),
                                 // The check before the run asks the remote as well, without a
                                 // prompt, and refuses; the push itself must fail as fast.
                                 QStringLiteral("--force")};
    const QString command =
        QStringLiteral("'%1' ").arg(QStringLiteral(FENNWERK_PROGRAM)) + release.join(QLatin1Char(' '));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A system without pseudo-terminals (a bare chroot) cannot give one; there the run starts
    // without a terminal, which still shows git's own message.
    process.start(terminal,
                  {QStringLiteral("--quiet"), QStringLiteral("--return"), QStringLiteral("--command"),
                   QStringLiteral("true"), QStringLiteral("/dev/null")});
    const bool terminalAvailable = process.waitForFinished(30000) &&
                                   process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!terminalAvailable)
        qInfo("script could not open a pseudo-terminal here; the run starts without one");
    // Its input stays open: the terminal gets no end of input that could answer a prompt.
    if (terminalAvailable)
        process.start(terminal, {QStringLiteral("--quiet"), QStringLiteral("--return"),
                                 QStringLiteral("--command"), command, QStringLiteral("/dev/null")});
    else
        process.start(QStringLiteral(FENNWERK_PROGRAM), release);
    QVERIFY(process.waitForStarted(10000));
    QElapsedTimer elapsed;
    elapsed.start();
    // The event loop runs meanwhile, so that the server answers.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 60000);
    const QString out = QString::fromUtf8(process.readAll()).remove(QLatin1Char('\r'));
    qInfo("the run ended after %lld ms", elapsed.elapsed());

    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 1, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Das Remote „origin“ ist nicht erreichbar: ") + url),
             qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral(" > git push -u origin master\n")), qPrintable(out));
    QVERIFY2(out.contains(gitMessage), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("    ...failed!\n")));
    QVERIFY(!out.contains(QStringLiteral("Enter passphrase")));
    QVERIFY(out.contains(QStringLiteral("Fehlgeschlagen – Details im Protokoll.")));
    if (remote.startsWith(QLatin1String("http"))) {
        // Once by the check, once by the push; neither waited for an answer.
        QCOMPARE(readAll(helperCalls), QByteArray("get\nget\n"));
    } else {
        const QString calls = QString::fromUtf8(readAll(sshCalls));
        QVERIFY2(calls.contains(QStringLiteral(" agent=") + m_dir->path() + QStringLiteral("/agent.sock")),
                 qPrintable(calls));
        QCOMPARE(calls.contains(QStringLiteral("-o BatchMode=yes")), ownSshCommand.isEmpty());
        QCOMPARE(calls.contains(QStringLiteral("-o User=eigen")), !ownSshCommand.isEmpty());
    }
}

// Each row is a version and whether it may run. The refused ones are near misses: a part too few,
// an empty part, something before or after the numbers.
void TestConsoleProgram::versionForms_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("runs");
    QTest::newRow("two dots together") << QStringLiteral("1..4") << false;
    QTest::newRow("leading v") << QStringLiteral("v1.0.4") << false;
    QTest::newRow("suffix") << QStringLiteral("1.0.4-beta") << false;
    QTest::newRow("leading blank") << QStringLiteral(" 1.0.4") << false;
    QTest::newRow("two parts") << QStringLiteral("1.0") << false;
    // The first character is a digit in Unicode but not in ASCII. A test for digits in general
    // would let it through.
    QTest::newRow("full-width digit") << QStringLiteral("１.0.4") << false;
    QTest::newRow("release form") << QStringLiteral("1.0.4") << true;
}

// Only a version of three numbers of ASCII digits runs; any other is refused with exit code 2
// before anything is written or committed.
void TestConsoleProgram::versionForms()
{
    QFETCH(QString, version);
    QFETCH(bool, runs);
    const QByteArray versionFile = readAll(m_app + QStringLiteral("version.h"));
    const QString head = git(m_app, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    const QString logs = terminalDataFolder() + QStringLiteral("logs");
    const qsizetype runFilesBefore = RunHistory::runFiles(logs).size();

    const ConsoleResult result =
        runFennwerk({QStringLiteral("--release"), QStringLiteral("app"), QStringLiteral("--version"), version,
                     QStringLiteral("--no-build"), QStringLiteral("--tag"), QStringLiteral("--no-installer"),
                     QStringLiteral("--no-repo")});
    if (runs) {
        QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
        QCOMPARE(readAll(m_app + QStringLiteral("version.h")), QByteArray("#define APP_VERSION \"1.0.4\"\n"));
        QCOMPARE(git(m_app, {QStringLiteral("tag")}), QStringLiteral("v1.0.4"));
        return;
    }
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(
        result.err.startsWith(QStringLiteral("Fennwerk: Ungültige Version: \"") + version + QLatin1Char('"')),
        qPrintable(result.err));
    QCOMPARE(result.out, QString());
    QCOMPARE(readAll(m_app + QStringLiteral("version.h")), versionFile);
    QCOMPARE(git(m_app, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}), head);
    QCOMPARE(git(m_app, {QStringLiteral("tag")}), QString());
    QCOMPARE(RunHistory::runFiles(logs).size(), runFilesBefore);
}

// A real qmake project that prints the version from its header: built once at 1.0.0, then
// released from the terminal at 1.1.0 with the build on. The program in the package is the one
// built from the sources that carry 1.1.0.
void TestConsoleProgram::packageHoldsTheProgramBuiltAtTheNewVersion()
{
#ifdef Q_OS_WIN
    QSKIP(TestPlatform::kNoQmake);
#endif
    const QString qmake = QStandardPaths::findExecutable(QStringLiteral("qmake6"));
    const QString make = QStandardPaths::findExecutable(QStringLiteral("make"));
    QVERIFY2(!qmake.isEmpty() && !make.isEmpty(), "qmake6 and make come with scripts/packages.txt");
    // The kit is the folder of the real qmake, the tool chain the folder of make.
    const QString kit = QFileInfo(QFileInfo(qmake).canonicalFilePath()).absolutePath() + QLatin1Char('/');
    const QString toolChain = QFileInfo(make).absolutePath() + QLatin1Char('/');
    QSettings settings = settingsStore();
    const QVariant oldKit = settings.value(QStringLiteral("QtKitDirPath"));
    const QVariant oldToolChain = settings.value(QStringLiteral("QtMinGWDirPath"));
    settings.setValue(QStringLiteral("QtKitDirPath"), kit);
    settings.setValue(QStringLiteral("QtMinGWDirPath"), toolChain);
    settings.sync();
    const auto restore = qScopeGuard([&] {
        QSettings again = settingsStore();
        again.setValue(QStringLiteral("QtKitDirPath"), oldKit);
        again.setValue(QStringLiteral("QtMinGWDirPath"), oldToolChain);
        again.sync();
    });

    // The project "app": a console program without Qt, its version in version.h.
    QVERIFY(writeFile(m_app + QStringLiteral("app.pro"),
                      "TEMPLATE = app\nTARGET = app\nCONFIG += console\nCONFIG -= qt app_bundle\n"
                      "SOURCES += main.cpp\nHEADERS += version.h\n"));
    QVERIFY(writeFile(m_app + QStringLiteral("main.cpp"),
                      "#include \"version.h\"\n#include <cstdio>\n"
                      "int main() { std::puts(APP_VERSION); return 0; }\n"));
    QFile::remove(m_app + QStringLiteral("Makefile"));
    QFile::remove(m_app + QStringLiteral("release/app"));
    ProjektData *p = m_list->records.constFirst();
    p->installerEnabled = true;
    p->packageName = QStringLiteral("com.example.app");
    QVERIFY(m_list->save());

    const auto runProgram = [](const QString &path) {
        QProcess program;
        program.start(path, QStringList());
        program.waitForFinished(30000);
        return QString::fromUtf8(program.readAllStandardOutput()).trimmed();
    };
    // Built by hand at 1.0.0, the way a developer had it before the release.
    for (const QStringList &command :
         {QStringList{qmake, QStringLiteral("app.pro"), QStringLiteral("DESTDIR=release")},
          QStringList{make}}) {
        QProcess build;
        build.setWorkingDirectory(m_app);
        build.start(command.first(), command.mid(1));
        QVERIFY(build.waitForFinished(120000));
        QVERIFY2(build.exitCode() == 0, build.readAllStandardError().constData());
    }
    QCOMPARE(runProgram(m_app + QStringLiteral("release/app")), QStringLiteral("1.0.0"));

    const ConsoleResult result =
        runFennwerk({QStringLiteral("--release"), QStringLiteral("app"), QStringLiteral("--version"),
                     QStringLiteral("1.1.0"), QStringLiteral("--no-git"), QStringLiteral("--no-offline"),
                     QStringLiteral("--no-online"), QStringLiteral("--no-repo")});
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    // The build comes after the clean and before the copy.
    const QStringList lines = result.outLines();
    const qsizetype clean = lines.indexOf(QStringLiteral(" > Clean Project..."));
    const qsizetype build = lines.indexOf(QStringLiteral(" > Build Project..."));
    const qsizetype copy = lines.indexOf(QStringLiteral(" > Copy Programm Data..."));
    QVERIFY2(clean >= 0 && clean < build && build < copy, qPrintable(result.out));
    QVERIFY(lines.mid(build, copy - build).contains(QStringLiteral("   ...fertig!")));
    // make's output is shown, indented like every program's.
    QVERIFY2(result.outLines().filter(QRegularExpression(QStringLiteral("^    .*main\\.cpp"))).size() >= 1,
             qPrintable(result.out));
    QVERIFY2(result.err.contains(QStringLiteral("- Programm gebaut")), qPrintable(result.err));

    const QString packaged = m_app + QStringLiteral("installer/packages/com.example.app/data/app");
    QVERIFY(QFileInfo(packaged).isExecutable());
    QCOMPARE(runProgram(packaged), QStringLiteral("1.1.0"));
}

// kill -9 of the program during a release whose installer tool waits in a helper it started: no
// program of the run goes on (the tool nor what it started), the run's file in the history says
// "läuft" until the next start of the window marks it "Unterbrochen" and tells of it in a box.
void TestConsoleProgram::killedProgramLeavesNoToolAndATrace()
{
    const QString framework = m_tools.path() + QStringLiteral("/Qt/Tools/QtInstallerFramework/4.6/bin");
    QVERIFY(QDir().mkpath(framework));
    // A tool that starts a helper, which starts one of its own; all three wait.
    auto tool = std::make_unique<StandInProgram>(framework, Platform::executableName(QStringLiteral("binarycreator")));
    tool->clearCalls(); // of an earlier test's stand-in in the same place
    tool->setHang(true);
    tool->setDescendants(2);
    const QString binarycreator = tool->path();
    const auto removeTool = qScopeGuard([&] { QFile::remove(binarycreator); });
    ProjektData *p = m_list->records.constFirst();
    p->installerEnabled = true;
    p->packageName = QStringLiteral("com.example.app");
    QVERIFY(m_list->save());
    const QString logs = terminalDataFolder() + QStringLiteral("logs/");
    const QStringList before = RunHistory::runFiles(logs);

    QProcess process;
    startFennwerk(process,
                  {QStringLiteral("--release"), QStringLiteral("app"), QStringLiteral("--version"),
                   QStringLiteral("1.3.0"), QStringLiteral("--no-build"), QStringLiteral("--tag"),
                   QStringLiteral("--no-online"), QStringLiteral("--no-repo"), QStringLiteral("--force")});
    QVERIFY(process.waitForStarted(30000));
    QTRY_COMPARE_WITH_TIMEOUT(tool->callCount(), 3, 60000);
    // The run's file in the history has the installer build's line before the cut.
    const auto runFile = [&logs, &before] {
        QStringList added = RunHistory::runFiles(logs);
        for (const QString &name : before)
            added.removeAll(name);
        return added.size() == 1 ? logs + added.constFirst() : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(readAll(runFile()))
                                 .contains(QStringLiteral("    >  Create Offline Installer...\n")),
                             60000);
    QList<qint64> started;
    for (const StandInProgram::Call &call : tool->calls())
        started << call.processId;
    QVERIFY(TestPlatform::killProcess(process.processId()));
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    for (qint64 pid : started)
        QTRY_VERIFY_WITH_TIMEOUT(!TestPlatform::isProcessAlive(pid), 30000);
    // Only programs of this test count: another copy of the suite runs the same tool.
    QVERIFY(TestPlatform::ownProcessesWith(binarycreator.toUtf8()).isEmpty());

    QStringList added = RunHistory::runFiles(logs);
    for (const QString &name : before)
        added.removeAll(name);
    QCOMPARE(added.size(), qsizetype(1));
    const QString file = logs + added.constFirst();
    const QString cutOff = QString::fromUtf8(readAll(file));
    QVERIFY2(cutOff.contains(QStringLiteral("\nErgebnis: läuft\n")), qPrintable(cutOff));
    // Its log up to the cut: the installer build had started; commit and tag were confirmed.
    QVERIFY2(cutOff.contains(QStringLiteral("    >  Create Offline Installer...\n")), qPrintable(cutOff));
    // In the room its header keeps for the confirmed steps.
    QVERIFY2(
        cutOff.contains(QRegularExpression(QStringLiteral("\nBestätigt: version, package, commit, tag *\n"))),
        qPrintable(cutOff));

    // The next start of the window.
    MessageBox::clearShownBoxes();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    const auto restoreOrganization = qScopeGuard([] { QCoreApplication::setOrganizationName(QString()); });
    QCoreApplication::setOrganizationName(Identity::organizationName);
    {
        MainWindow window;
        QVERIFY(startReportsDone(&window));
        QCOMPARE(MessageBox::shownBoxes().size(), 1);
    }
    QCoreApplication::setOrganizationName(QString());
    const MessageBox::Shown box = MessageBox::shownBoxes().constFirst();
    QCOMPARE(box.title, QStringLiteral("Unterbrochener Lauf"));
    for (const QString &part : {QStringLiteral("Projekt: ") + p->projectName + QLatin1Char('\n'),
                                QStringLiteral("Version: 1.3.0\n"), QStringLiteral("Beginn: "),
                                QStringLiteral("Letzte Zeile im Protokoll: >  Create Offline Installer...\n"),
                                QStringLiteral("Protokoll: ") + QDir::toNativeSeparators(file),
                                QStringLiteral("- Nicht bestätigt: Offline Installer bauen.")})
        QVERIFY2(box.text.contains(part), qPrintable(box.text));
    const QString marked = QString::fromUtf8(readAll(file));
    QVERIFY(marked.contains(QStringLiteral("\nErgebnis: Unterbrochen\n")));
    // Marked as a finished run's file is written: the room kept for the confirmed steps is gone.
    QVERIFY2(marked.contains(QStringLiteral("\nBestätigt: version, package, commit, tag\n\n")),
             qPrintable(marked));
    // The commit and tag are local: nothing was pushed (there is no remote), and the box says so.
    QCOMPARE(git(m_app, {QStringLiteral("tag")}), QStringLiteral("v1.3.0"));

    // Marked once: a further start says nothing.
    MessageBox::clearShownBoxes();
    QCoreApplication::setOrganizationName(Identity::organizationName);
    {
        MainWindow window;
        QVERIFY(startReportsDone(&window));
    }
    QCoreApplication::setOrganizationName(QString());
    QCOMPARE(MessageBox::shownBoxes().size(), 0);
}

FENNWERK_TEST_MAIN(TestConsoleProgram)
#include "tst_consoleprogram.moc"
