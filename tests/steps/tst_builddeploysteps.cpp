#include "steps/builddeploysteps.h"

#include "data/projektdata.h"
#include "platform/paths.h"

#include "tests/support/messagecollector.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/unwritablepath.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace StepTestTools;

namespace {

// A project folder inside a temporary world, its record and the steps' context. The tool
// stand-ins live in a folder of their own, outside the world, since they record their calls
// beside themselves: the world must only change where a step is meant to change it.
class Fixture
{
public:
    // The default name holds blanks and an umlaut, so the tests that take it also cover such
    // paths. beside.txt lies next to the project and gives snapshots of the outside a file to
    // watch. The tool folders start out empty and their paths end in a slash; whether a tool
    // exists in them is left to make() and deployTool().
    explicit Fixture(const QString &folderName = QStringLiteral("Mein Projekt Ä"))
    {
        dir = world.path() + QLatin1Char('/') + folderName + QLatin1Char('/');
        QDir().mkpath(dir);
        writeFile(world.path() + QStringLiteral("/beside.txt"), "not the project's\n");
        writeFile(dir + QStringLiteral("App.pro"), "QT += widgets\n");
        record = makeProject(dir + QStringLiteral("App.pro"));
        record->packageName = QStringLiteral("com.example.app");
        harness = std::make_unique<StepHarness>(record.get());
        mingwFolder = tools.path() + QStringLiteral("/mingw/");
        kitFolder = tools.path() + QStringLiteral("/kit/");
        QDir().mkpath(mingwFolder);
        QDir().mkpath(kitFolder);
        settingsStore().setValue(QStringLiteral("QtMinGWDirPath"), mingwFolder);
        settingsStore().setValue(QStringLiteral("QtKitDirPath"), kitFolder);
    }
    // A failed test leaves both directories on disk for inspection. The check stands in the
    // destructor because the verdict on the running test is known only when its locals go.
    ~Fixture()
    {
        world.setAutoRemove(!QTest::currentTestFailed());
        tools.setAutoRemove(!QTest::currentTestFailed());
    }

    // Makes a new object over the harness's context for each call. What a test sets on the harness
    // or the record has to be set before the step runs.
    BuildDeploySteps steps() const { return BuildDeploySteps(harness->context); }
    void write(const QString &relative, const QByteArray &content) const
    {
        writeFile(dir + relative, content);
    }
    bool exists(const QString &relative) const { return QFileInfo::exists(dir + relative); }
    QByteArray read(const QString &relative) const { return readAll(dir + relative); }
    QStringList lines() const { return harness->lines; }
    // Built from the record's package name on each call, so it follows a change of that name. With
    // the default it is installer/packages/com.example.app/data/ below the project. The folder is
    // not created here.
    QString dataDir() const
    {
        return dir + QStringLiteral("installer/packages/") + record->packageName + "/data/";
    }
    // The project folder as a program started in it sees it.
    QString physicalDir() const { return QFileInfo(dir).canonicalFilePath(); }

    std::unique_ptr<StandInProgram> make(const QString &name = QStringLiteral("mingw32-make"))
    {
        return std::make_unique<StandInProgram>(mingwFolder, Platform::executableName(name));
    }
    // The same for the kit folder. The two tools lie in different folders, so a test can provide
    // one and leave out the other.
    std::unique_ptr<StandInProgram> deployTool()
    {
        return std::make_unique<StandInProgram>(kitFolder,
                                                Platform::executableName(QStringLiteral("windeployqt")));
    }

    // The order matters for destruction: the harness was given a plain pointer to the record, so
    // it is declared after it and goes first. The directories are removed last.
    QTemporaryDir world;
    QTemporaryDir tools;
    QString dir;
    QString mingwFolder;
    QString kitFolder;
    std::unique_ptr<ProjektData> record;
    std::unique_ptr<StepHarness> harness;
};

// The built program's file name: "App.exe" on Windows.
const QString kApp = Platform::executableName(QStringLiteral("App"));

// What a successful clean deletes by name, besides running make. A failed step has to leave these
// files in place.
const QStringList kCleanLeftovers = {"release/object_script.App.Release",
                                     "debug/object_script.App.Debug",
                                     ".qmake.stash",
                                     "Makefile",
                                     "Makefile.Release",
                                     "Makefile.Debug"};
const QStringList kBuildFiles = {"release/App", "release/main.o", "debug/object_script.App.Release",
                                 "Makefile.txt"};

} // namespace

// The tests go from single steps to a whole release. Apart from copyFolderNeverOverwrites(), each
// makes its own Fixture, so tests and rows share no files.
class TestBuildDeploySteps : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void versionUpdate_data();
    void versionUpdate();
    void versionFileIsReplacedNotRewrittenInPlace();
    void versionUpdateSaysWhenTheFileCannotBeWritten();
    void replaceInFileLeavesMissingFileMissing();

    void clean_data();
    void clean();
    void cleanRecoversWhereQmakeWroteTheMakefile_data();
    void cleanRecoversWhereQmakeWroteTheMakefile();

    void deploy_data();
    void deploy();
    void deployToolThatCannotStartFails();

    void swapExecutable();
    void swapExecutableFailures_data();
    void swapExecutableFailures();

    void copyBuildFolder();
    void copyBuildFolderFailures_data();
    void copyBuildFolderFailures();

    void badPackageNameIsRefused_data();
    void badPackageNameIsRefused();

    void copyFolderNeverOverwrites();

    void dataFolderLinkOutOfProjectIsRefused_data();
    void dataFolderLinkOutOfProjectIsRefused();
    void linksInsideProjectAreRemovedAsLinks_data();
    void linksInsideProjectAreRemovedAsLinks();

    void releaseStepsStayInsideProjectFolder_data();
    void releaseStepsStayInsideProjectFolder();
};

void TestBuildDeploySteps::init()
{
    // The settings last from test to test. Emptied here, they cannot lead a step into the tool
    // folders of an earlier Fixture.
    settingsStore().clear();
}

void TestBuildDeploySteps::versionUpdate_data()
{
    QTest::addColumn<QString>("versionFile"); // the record's setting; %DIR% is the project folder
    QTest::addColumn<QByteArray>("content");  // empty: no such file
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("lastLines");   // after the step's first; %PATH% is the version file's path
    QTest::addColumn<QByteArray>("expected"); // the file afterwards

    const QByteArray header = "#pragma once\nconst char *APP_VERSION = \"1.2.3\";\n";
    const QByteArray updated = "#pragma once\nconst char *APP_VERSION = \"1.3.0\";\n";
    const QString changed = QStringLiteral("    ...'1.2.3' geändert zu '1.3.0'");
    // Gives the two log lines of a failure, first the file, then the reason. %PATH% stays open
    // until versionUpdate() has its temporary folder.
    const auto failed = [](const QString &reason) {
        return QStringLiteral(" !! Aktualiserung der Version in der Datei %PATH% fehlgeschlagen!\n !! ") + reason;
    };
    // The step reads the version back and fails when it is not the one asked for; 0.0.0 is what
    // the reading gives when it recognises none. The rows that use this expect an unchanged file,
    // so a version that fails the check must not stay in it.
    const auto notFound = [&failed](const char *version) {
        return failed(QStringLiteral("die Version ") + QString::fromUtf8(version) +
                      QStringLiteral(" steht nach dem Schreiben nicht in der Datei (gelesen: 0.0.0)!"));
    };

    QTest::newRow("file relative to the project") << "src/version.h" << header << "APP_VERSION"
                                                  << "1.3.0" << true << changed << updated;
    QTest::newRow("absolute path inside the project") << "%DIR%version.h" << header << "APP_VERSION"
                                                      << "1.3.0" << true << changed << updated;
    QTest::newRow("already at the version")
        << "version.h" << header << "APP_VERSION"
        << "1.2.3" << true << "    ...skip: Version bereits aktualisert!" << header;
    QTest::newRow("no version file set")
        << "" << QByteArray() << "APP_VERSION"
        << "1.3.0" << true << " <> Kann Version in Datei nicht aktualiseren: Keine Datei angegeben!"
        << QByteArray();
    QTest::newRow("missing version file is not created")
        << "gone.h" << QByteArray() << "APP_VERSION"
        << "1.3.0" << false << failed(QStringLiteral("die Datei lässt sich nicht lesen!")) << QByteArray();
    QTest::newRow("identifier in another letter case") << "version.h" << header << "app_version"
                                                       << "1.3.0" << true << changed << updated;
    // The identifier is looked for as a part of the line, so APP_VERSION_STR changes too. The
    // comment line holds the identifier but no old version, and the line with OTHER holds the old
    // version but no identifier; both stay as they are.
    QTest::newRow("every line that holds the identifier")
        << "version.h"
        << QByteArray("// APP_VERSION: see below\nconst char *APP_VERSION = \"1.2.3\";\n"
                      "const char *APP_VERSION_STR = \"1.2.3\";\nconst char *OTHER = \"1.2.3\";\n")
        << "APP_VERSION"
        << "1.3.0" << true << changed
        << QByteArray("// APP_VERSION: see below\nconst char *APP_VERSION = \"1.3.0\";\n"
                      "const char *APP_VERSION_STR = \"1.3.0\";\nconst char *OTHER = \"1.2.3\";\n");
    QTest::newRow("empty identifier: every line")
        << "version.h" << QByteArray("// 1.2.3\nconst char *v = \"1.2.3\";\nconst char *w = \"1.2.3\";\n")
        << ""
        << "1.3.0" << true << changed
        << QByteArray("// 1.3.0\nconst char *v = \"1.3.0\";\nconst char *w = \"1.3.0\";\n");
    QTest::newRow("last line without a line end stays so")
        << "version.h" << QByteArray("#pragma once\nconst char *APP_VERSION = \"1.2.3\";") << "APP_VERSION"
        << "1.3.0" << true << changed << QByteArray("#pragma once\nconst char *APP_VERSION = \"1.3.0\";");
    QTest::newRow("CR LF line ends stay")
        << "version.h"
        << QByteArray(
               "#pragma once\r\n#define APP_VERSION \"1.2.3\"\r\n#define APP_VERSION_STR \"1.2.3\"\r\n\r\n")
        << "APP_VERSION"
        << "1.3.0" << true << changed
        << QByteArray(
               "#pragma once\r\n#define APP_VERSION \"1.3.0\"\r\n#define APP_VERSION_STR \"1.3.0\"\r\n\r\n");
    // The last line has the old version but not the identifier. It stays as it is only if a lone
    // CR ends a line: with the whole file taken as one line, 1.2.3 would be replaced there too.
    QTest::newRow("CR line ends stay")
        << "version.h" << QByteArray("#pragma once\r#define APP_VERSION \"1.2.3\"\r// 1.2.3\r")
        << "APP_VERSION"
        << "1.3.0" << true << changed
        << QByteArray("#pragma once\r#define APP_VERSION \"1.3.0\"\r// 1.2.3\r");
    QTest::newRow("byte order mark stays")
        << "version.h" << QByteArray("\xEF\xBB\xBF// Größe\r\nconst char *APP_VERSION = \"1.2.3\";\r\n")
        << "APP_VERSION"
        << "1.3.0" << true << changed
        << QByteArray("\xEF\xBB\xBF// Größe\r\nconst char *APP_VERSION = \"1.3.0\";\r\n");
    QTest::newRow("umlauts in the file survive")
        << "version.h" << QByteArray("// Größe\nconst char *APP_VERSION = \"1.2.3\";\n") << "APP_VERSION"
        << "1.3.0" << true << changed << QByteArray("// Größe\nconst char *APP_VERSION = \"1.3.0\";\n");
    // These bytes are not valid UTF-8, so decoding the text and encoding it again would damage
    // them. The literal is split after \xDF because the e that follows is a hexadecimal digit and
    // would be read as part of the escape.
    QTest::newRow("Windows-1252 bytes survive")
        << "version.h"
        << QByteArray("// Gr\xF6\xDF"
                      "e \x80\r\nconst char *APP_VERSION = \"1.2.3\"; // \xE4\r\n")
        << "APP_VERSION"
        << "1.3.0" << true << changed
        << QByteArray("// Gr\xF6\xDF"
                      "e \x80\r\nconst char *APP_VERSION = \"1.3.0\"; // \xE4\r\n");
    // Little-endian UTF-16 written byte by byte: the mark FF FE, then a zero byte after each
    // character. Before a digit the zero is written as \000, since \01 would be one octal escape;
    // \0001 is a zero byte followed by the character 1.
    static const char utf16Text[] = "\xFF\xFE#\0d\0e\0f\0i\0n\0e\0 \0A\0P\0P\0_\0V\0E\0R\0S\0I\0O\0N\0 "
                                    "\0\"\0001\0.\0002\0.\0003\0\"\0\n\0";
    // The length is passed because a plain string would end at the first zero byte. The 1 taken
    // off is the literal's own terminator.
    const QByteArray utf16(utf16Text, sizeof(utf16Text) - 1);
    QTest::newRow("UTF-16 is refused")
        << "version.h" << utf16 << "APP_VERSION"
        << "1.3.0" << false
        << failed(QStringLiteral("sie ist in UTF-16 gespeichert und wird nicht verändert!")) << utf16;
    QTest::newRow("version that cannot be read back")
        << "version.h" << header << "APP_VERSION"
        << "1.0 beta" << false << notFound("1.0 beta") << header;
    QTest::newRow("version with a quote") << "version.h" << header << "APP_VERSION"
                                          << "1.3.0\" \"x" << false << notFound("1.3.0\" \"x") << header;
    // 1.2 is not read as a version, so the step finds nothing to replace, and reading the file
    // afterwards still gives 0.0.0.
    QTest::newRow("file without a readable version")
        << "version.h" << QByteArray("const char *APP_VERSION = \"1.2\";\n") << "APP_VERSION"
        << "1.3.0" << false << notFound("1.3.0") << QByteArray("const char *APP_VERSION = \"1.2\";\n");
    QTest::newRow("identifier not in the file")
        << "version.h" << QByteArray("const char *VERSION = \"1.2.3\";\n") << "APP_VERSION"
        << "1.3.0" << false << failed(QStringLiteral("keine Zeile mit APP_VERSION"))
        << QByteArray("const char *VERSION = \"1.2.3\";\n");
    // The content is a single line end, because an empty column would mean that there is no file
    // at all.
    QTest::newRow("empty file")
        << "version.h" << QByteArray("\n") << "APP_VERSION"
        << "1.3.0" << false << failed(QStringLiteral("keine Zeile mit APP_VERSION")) << QByteArray("\n");
    // A stray NUL (a file cut by an editor) makes no UTF-16 file of it.
    const QByteArray withNul("// \0\nconst char *APP_VERSION = \"1.2.3\";\n", 40);
    // The text is built with an explicit length of 40 bytes, 5 for the first line and 35 for the
    // second, as a plain literal would end at the NUL. The copy keeps that length, since old and
    // new version are equally long.
    QByteArray withNulUpdated = withNul;
    withNulUpdated.replace("1.2.3", "1.3.0");
    QTest::newRow("NUL byte before the line")
        << "version.h" << withNul << "APP_VERSION"
        << "1.3.0" << true << changed << withNulUpdated;
}

void TestBuildDeploySteps::versionUpdate()
{
    QFETCH(QString, versionFile);
    QFETCH(QByteArray, content);
    QFETCH(QString, identifier);
    QFETCH(QString, version);
    QFETCH(bool, result);
    QFETCH(QString, lastLines);
    QFETCH(QByteArray, expected);

    Fixture f;
    versionFile.replace(QLatin1String("%DIR%"), f.dir);
    // A relative setting counts from the project folder; one that already begins with that folder
    // is used as it is. So version.h and %DIR%version.h lead to the same path.
    const QString path = versionFile.startsWith(f.dir) ? versionFile : f.dir + versionFile;
    if (!content.isEmpty())
        writeFile(path, content);
    f.record->versionFile = versionFile;
    f.record->versionIdentifier = identifier;
    f.harness->options.version = version;
    // The second argument leaves the project folder out, so the snapshot holds only what lies
    // around it. With the project in it, the changed version file would make the comparison at the
    // end fail.
    const auto outside = snapshot(f.world.path(), QDir(f.dir).absolutePath());

    QCOMPARE(f.steps().runVersionUpdate(), result);
    QCOMPARE(f.lines(), QStringList{QStringLiteral(" > Aktualisere Version in Datei...")} +
                            lastLines.replace(QLatin1String("%PATH%"), path).split(QLatin1Char('\n')));
    // With no file named, path is the project folder itself, and the checks of a file's content
    // below do not apply.
    if (versionFile.isEmpty())
        return;
    QCOMPARE(QFileInfo::exists(path), !content.isEmpty());
    QCOMPARE(readAll(path), expected);
    // After a success the record must read the version asked for, also in the row where the file
    // had it from the start.
    if (result)
        QCOMPARE(f.record->currentVersion(), version);
    QCOMPARE(snapshot(f.world.path(), QDir(f.dir).absolutePath()), outside);
}

void TestBuildDeploySteps::versionFileIsReplacedNotRewrittenInPlace()
{
    Fixture f;
    f.write(QStringLiteral("version.h"), "const char *APP_VERSION = \"1.2.3\";\n");
    const QString secondName = f.world.path() + QStringLiteral("/old-version.h");
    // Both names lead to the same data on disk. Writing into the file in place would change what
    // old-version.h shows as well; a new file put in its place leaves the old data to the second
    // name.
    QVERIFY(TestPlatform::makeHardLink(f.dir + QStringLiteral("version.h"), secondName));
    f.harness->options.version = QStringLiteral("2.0.0");

    QVERIFY(f.steps().runVersionUpdate());
    QCOMPARE(f.read(QStringLiteral("version.h")), QByteArray("const char *APP_VERSION = \"2.0.0\";\n"));
    QCOMPARE(readAll(secondName), QByteArray("const char *APP_VERSION = \"1.2.3\";\n"));
}

void TestBuildDeploySteps::versionUpdateSaysWhenTheFileCannotBeWritten()
{
    Fixture f;
    const QByteArray content = "const char *APP_VERSION = \"1.2.3\";\r\n";
    f.write(QStringLiteral("version.h"), content);
    f.harness->options.version = QStringLiteral("2.0.0");
    const UnwritablePath locked(f.dir + QStringLiteral("version.h"));
    // Asks whether the file really refuses to be written. A process with full rights, such as
    // root, would write it all the same, and the step would succeed.
    if (!locked.holds())
        QSKIP("this process can write every file here");

    QVERIFY(!f.steps().runVersionUpdate());
    // Only the last two lines are compared: which file could not be updated, then why.
    QCOMPARE(f.lines().mid(f.lines().size() - 2),
             (QStringList{QStringLiteral(" !! Aktualiserung der Version in der Datei ") + f.dir +
                              QStringLiteral("version.h fehlgeschlagen!"),
                          QStringLiteral(" !! die Datei lässt sich nicht schreiben!")}));
    QCOMPARE(f.read(QStringLiteral("version.h")), content);
}

void TestBuildDeploySteps::replaceInFileLeavesMissingFileMissing()
{
    Fixture f;
    // The message has to be announced before the call, and the test fails if it never comes.
    // replaceInFile() is static and takes a whole path, so no step object is needed.
    QTest::ignoreMessage(QtDebugMsg, "Failed to open file");
    QVERIFY(!BuildDeploySteps::replaceInFile(f.dir + QStringLiteral("none.h"), QString(),
                                             QStringLiteral("0.0.0"), QStringLiteral("1.0.0")));
    QVERIFY(!f.exists(QStringLiteral("none.h")));
}

void TestBuildDeploySteps::clean_data()
{
    QTest::addColumn<QString>("program"); // the tool chain folder's make program; empty: none
    QTest::addColumn<bool>("makefile");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("debugLine");

    QTest::newRow("Makefile cleaned by mingw32-make")
        << "mingw32-make" << true << 0 << false << true << "Prozess erfolgreich gestartet!";
    QTest::newRow("tool chain without mingw32-make uses make")
        << "make" << true << 0 << false << true << "Prozess erfolgreich gestartet!";
    QTest::newRow("without a Makefile only the leftovers go")
        << "mingw32-make" << false << 0 << false << true << "";
    QTest::newRow("failing clean") << "mingw32-make" << true << 2 << false << false
                                   << "Prozess erfolgreich gestartet!";
    // make is started once and ends with 0, and the step still reports failure, so the leftovers
    // stay. The interruption is already requested when the step begins.
    QTest::newRow("interrupted while cleaning")
        << "mingw32-make" << true << 0 << true << false << " Worker::mingwclean() isInterruptionRequested";
    QTest::newRow("make program missing")
        << "" << true << 0 << false << false << "Fehler beim Starten des Prozesses: ";
}

void TestBuildDeploySteps::clean()
{
    QFETCH(QString, program);
    QFETCH(bool, makefile);
    QFETCH(int, exitCode);
    QFETCH(bool, interrupted);
    QFETCH(bool, result);
    QFETCH(QString, debugLine);
#ifdef Q_OS_WIN
    if (program == QLatin1String("make"))
        QSKIP("the make of Linux tool chains; on Windows the tool chain's make is mingw32-make.exe");
#endif

    Fixture f;
    std::unique_ptr<StandInProgram> make;
    if (!program.isEmpty()) {
        make = f.make(program);
        make->setExitCode(exitCode);
        // Set in each row that has a program, but the text may reach the log only when make fails.
        make->setErrorOutput("make: *** Keine Regel.\n");
    }
    for (const QString &file : kCleanLeftovers + kBuildFiles)
        f.write(file, "x");
    // The leftovers written above include a Makefile, so the row that is to have none removes it
    // again.
    if (!makefile)
        QFile::remove(f.dir + QStringLiteral("Makefile"));
    f.harness->interrupted = interrupted;

    MessageCollector messages;
    QCOMPARE(f.steps().mingwclean(), result);

    const int calls = make ? make->callCount() : 0;
    QCOMPARE(calls, makefile && make ? 1 : 0);
    if (calls == 1) {
        QCOMPARE(make->calls().constFirst().arguments, QStringList{"clean"});
        QCOMPARE(make->calls().constFirst().workingDirectory, f.physicalDir());
    }
    if (!debugLine.isEmpty()) {
        const QStringList debugLines = messages.debugLines();
        // Only the start of a line is compared, because the message about a program that did not
        // start may go on after its colon.
        QVERIFY2(std::any_of(debugLines.cbegin(), debugLines.cend(),
                             [&](const QString &line) { return line.startsWith(debugLine); }),
                 qPrintable(debugLines.join(QLatin1Char('\n'))));
    }

    // Success adds the closing line; a failing make adds its exit code and then its own words,
    // indented. The rows with an interrupted or an absent make have exit code 0 and add nothing,
    // so only the debug output tells them apart.
    QStringList expected{" > Clean Project..."};
    if (result)
        expected << "   ...fertig!";
    else if (exitCode != 0)
        expected << QStringLiteral(" !! ") + QDir::toNativeSeparators(make->path()) +
                        QStringLiteral(" clean ist fehlgeschlagen (Exit-Code 2)")
                 << "    make: *** Keine Regel.";
    QCOMPARE(f.lines(), expected);
    for (const QString &file : kCleanLeftovers) {
        // A failed step must leave all leftovers, a successful one must remove them all. The
        // condition on the Makefile covers rows in which none was written.
        const bool expectedThere = !result && (makefile || file != QLatin1String("Makefile"));
        QVERIFY2(f.exists(file) == expectedThere, qPrintable(file));
    }
    for (const QString &file : kBuildFiles)
        QVERIFY2(f.exists(file), qPrintable(file));
}

// With the real qmake and make: a Makefile that qmake cut off on a full disk, or left empty,
// makes make clean fail; qmake writes it anew and the clean succeeds. The user's own Makefile
// is never replaced: its failing clean fails the step, with make's words in the log.
void TestBuildDeploySteps::cleanRecoversWhereQmakeWroteTheMakefile_data()
{
    QTest::addColumn<int>("kept"); // bytes of qmake's Makefile left; -1: the user's own Makefile
    QTest::addColumn<bool>("result");

    QTest::newRow("cut off after 12288 bytes") << 12288 << true;
    QTest::newRow("cut off after its header") << 300 << true;
    QTest::newRow("cut off in its first line") << 20 << true;
    QTest::newRow("cut off in the target's name") << 100 << true;
    QTest::newRow("cut off in the line of its maker") << 110 << true;
    QTest::newRow("empty") << 0 << true;
    QTest::newRow("the user's own, without a clean rule") << -1 << false;
}

void TestBuildDeploySteps::cleanRecoversWhereQmakeWroteTheMakefile()
{
    QFETCH(int, kept);
    QFETCH(bool, result);
    // The test needs a real qmake at this fixed path and a make on the search path; it is skipped
    // where either is absent.
    const QString kit = QStringLiteral("/usr/lib/qt6/bin/");
    const QString make = QStandardPaths::findExecutable(QStringLiteral("make"));
    if (!QFileInfo(kit + QStringLiteral("qmake")).isExecutable() || make.isEmpty())
        QSKIP(TestPlatform::kNoQmake);
    Fixture f;
    settingsStore().setValue(QStringLiteral("QtKitDirPath"), kit);
    settingsStore().setValue(QStringLiteral("QtMinGWDirPath"),
                             QFileInfo(make).absolutePath() + QLatin1Char('/'));
    // The project shrinks to a console program with one source, so that qmake's Makefile names
    // main.o. The object file is a dummy: its removal later proves that a clean really ran.
    f.write(QStringLiteral("App.pro"), "QT = core\nCONFIG += console\nSOURCES += main.cpp\n");
    f.write(QStringLiteral("main.cpp"), "int main() { return 0; }\n");
    f.write(QStringLiteral("main.o"), "object");
    // The user's own Makefile: it has a rule for all but none for clean, so make clean ends with
    // exit code 2.
    QByteArray makefile = "all:\n\ttrue\n";
    if (kept >= 0) {
        QProcess qmake;
        qmake.setWorkingDirectory(f.dir);
        qmake.start(kit + QStringLiteral("qmake"), {QStringLiteral("App.pro")});
        QVERIFY(qmake.waitForFinished(60000) && qmake.exitCode() == 0);
        makefile = f.read(QStringLiteral("Makefile"));
        // The Makefile must be longer than the longest cut, or that row would keep it whole and
        // the first clean would not fail. A cut to 0 bytes leaves an empty file, not an absent
        // one.
        QVERIFY(makefile.size() > 12288);
        QVERIFY(makefile.contains("main.o"));
        makefile.truncate(kept);
    }
    f.write(QStringLiteral("Makefile"), makefile);

    QCOMPARE(f.steps().mingwclean(), result);
    const QStringList lines = f.lines();
    const QString failed = QStringLiteral(" !! ") + QDir::toNativeSeparators(make) +
                           QStringLiteral(" clean ist fehlgeschlagen (Exit-Code 2)");
    QCOMPARE(lines.value(0), QStringLiteral(" > Clean Project..."));
    // In each row the first clean fails, and this is logged before anything is done about it. What
    // follows depends on who wrote the Makefile.
    QCOMPARE(lines.value(1), failed);
    // make's own words, as it printed them.
    QVERIFY2(lines.value(2).startsWith(QStringLiteral("    make: *** ")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    if (result) {
        QCOMPARE(lines.value(3),
                 QStringLiteral(" > Das Makefile ist unvollständig oder unlesbar, qmake schreibt es neu..."));
        QCOMPARE(lines.constLast(), QStringLiteral("   ...fertig!"));
        // The failure may appear once only: the second clean, with the new Makefile, has to
        // succeed.
        QCOMPARE(lines.count(failed), 1);
        // The clean of the Makefile written anew removed the object, then the Makefile went.
        QVERIFY(!f.exists(QStringLiteral("main.o")));
        QVERIFY(!f.exists(QStringLiteral("Makefile")));
    } else {
        // Heading, failure and make's words are the whole log. There is no second attempt, and the
        // user's Makefile and the object stay as they were.
        QCOMPARE(lines.size(), qsizetype(3));
        QCOMPARE(f.read(QStringLiteral("Makefile")), makefile);
        QVERIFY(f.exists(QStringLiteral("main.o")));
    }
}

// builds lists the folders that get a program, deployed those for which the tool is expected to
// run; they differ where the tool fails or is absent. %DIR% and %APP% are filled in by deploy().
void TestBuildDeploySteps::deploy_data()
{
    QTest::addColumn<QStringList>("builds");
    QTest::addColumn<bool>("tool");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("deployed");
    QTest::addColumn<QStringList>("debugLines");

    QTest::newRow("release and debug, release first")
        << QStringList{"release", "debug"} << true << 0 << true << QStringList{"release", "debug"}
        << QStringList{"Deployed: %DIR%release/%APP%", "Deployed: %DIR%debug/%APP%"};
    QTest::newRow("only debug") << QStringList{"debug"} << true << 0 << true << QStringList{"debug"}
                                << QStringList{"Skippe windeployqt() für release/",
                                               "Deployed: %DIR%debug/%APP%"};
    QTest::newRow("nothing built") << QStringList{} << true << 0 << true << QStringList{}
                                   << QStringList{"Skippe windeployqt() für release/",
                                                  "Skippe windeployqt() für debug/"};
    // The first failure ends the step: debug/ has a program as well, but the tool is not run for
    // it. The debug line for release/ appears although its deployment failed.
    QTest::newRow("failing deployment stops")
        << QStringList{"release", "debug"} << true << 1 << false << QStringList{"release"}
        << QStringList{"Deployed: %DIR%release/%APP%"};
    QTest::newRow("kit without deployment tool")
        << QStringList{"release"} << false << 0 << true << QStringList{}
        << QStringList{"Skippe windeployqt(): das Qt Kit hat kein Deployment-Werkzeug"};
}

void TestBuildDeploySteps::deploy()
{
    QFETCH(QStringList, builds);
    QFETCH(bool, tool);
    QFETCH(int, exitCode);
    QFETCH(bool, result);
    QFETCH(QStringList, deployed);
    QFETCH(QStringList, debugLines);
#ifdef Q_OS_WIN
    if (!tool)
        QSKIP("Linux kits have no deployment tool; a Windows kit holds windeployqt.exe");
#endif

    Fixture f;
    std::unique_ptr<StandInProgram> deployTool;
    if (tool) {
        deployTool = f.deployTool();
        deployTool->setExitCode(exitCode);
    }
    for (const QString &build : builds)
        f.write(build + QLatin1Char('/') + kApp, "program");
    // release/ exists in each row, so where no release was built the step has to skip because of
    // the absent program and not because of an absent folder.
    QDir().mkpath(f.dir + QStringLiteral("release"));
    // The step leaves the process's working directory as its previous use left it.
    const QString earlier = f.tools.path();
    f.harness->deployProcess.setWorkingDirectory(earlier);

    MessageCollector messages;
    QCOMPARE(f.steps().windeployqt(), result);

    // None of these rows writes to the step's log. What was deployed or skipped is told in the
    // debug output, which is compared below in full and in order.
    QVERIFY(f.lines().isEmpty());
    QStringList expectedDebug;
    for (const QString &line : debugLines)
        expectedDebug
            << QString(line).replace(QLatin1String("%DIR%"), f.dir).replace(QLatin1String("%APP%"), kApp);
    QCOMPARE(messages.debugLines(), expectedDebug);
    if (!deployTool)
        return;
    const QList<StandInProgram::Call> calls = deployTool->calls();
    // Comes before the loop, which uses one index for both lists.
    QCOMPARE(calls.size(), deployed.size());
    for (int i = 0; i < calls.size(); ++i) {
        // The tool gets a single argument, the whole path of the program. It runs in the directory
        // set above, reported with links resolved.
        QCOMPARE(calls.at(i).arguments, QStringList{f.dir + deployed.at(i) + QLatin1Char('/') + kApp});
        QCOMPARE(calls.at(i).workingDirectory, QFileInfo(earlier).canonicalFilePath());
    }
}

void TestBuildDeploySteps::deployToolThatCannotStartFails()
{
    Fixture f;
    auto deployTool = f.deployTool();
    // The tool is there but cannot be started. The step must not treat this like a kit without the
    // tool: that case counts as success, this one as failure.
    QVERIFY(deployTool->setStartable(false));
    f.write(QStringLiteral("release/") + kApp, "program");

    QVERIFY(!f.steps().windeployqt());
    QCOMPARE(f.lines().size(), 1);
    // The parenthesis holds the reason for the failed start, which depends on the system, so the
    // comparison stops at its opening.
    QVERIFY2(f.lines().constFirst().startsWith(
                 " !! Programm konnte nicht gestartet werden: " + deployTool->path() + " ("),
             qPrintable(f.lines().constFirst()));
}

void TestBuildDeploySteps::swapExecutable()
{
    Fixture f;
    f.write(QStringLiteral("release/") + kApp, "new program");
    writeFile(f.dataDir() + kApp, "old program");
    // Stands for whatever else lies in the data folder: the swap replaces the program alone and
    // must leave its neighbours untouched.
    writeFile(f.dataDir() + QStringLiteral("libQt6Core.so.6"), "library");

    QVERIFY(f.steps().swapExecutable(f.record->executablePath()));
    QCOMPARE(f.lines(),
             (QStringList{" > Copy Programm Data...", "    ...copied Application into components folder"}));
    QCOMPARE(readAll(f.dataDir() + kApp), QByteArray("new program"));
    QCOMPARE(readAll(f.dataDir() + QStringLiteral("libQt6Core.so.6")), QByteArray("library"));
}

void TestBuildDeploySteps::swapExecutableFailures_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expectedLine");

    QTest::newRow("old program cannot be removed") << "busy"
                                                   << " !! Failed to remove old Executable!";
    QTest::newRow("no data folder to copy into") << "no data"
                                                 << " !! Failed to copy Executable!";
}

void TestBuildDeploySteps::swapExecutableFailures()
{
    QFETCH(QString, situation);
    QFETCH(QString, expectedLine);

    Fixture f;
    f.write(QStringLiteral("release/") + kApp, "new program");
    // A folder with a file in it stands in the program's place and cannot be deleted the way a
    // file is, so the removal fails without any lock. In the other situation nobody creates the
    // data folder, and the copy has nowhere to go.
    if (situation == QLatin1String("busy"))
        writeFile(f.dataDir() + kApp + QStringLiteral("/in-use"), "a folder in the program's place");

    QVERIFY(!f.steps().swapExecutable(f.record->executablePath()));
    QStringList lines = f.lines();
    // A copy that fails names the file and the system's reason before the step's own line.
    if (situation == QLatin1String("no data")) {
        QVERIFY2(lines.size() == 3, qPrintable(lines.join(QLatin1Char('\n'))));
        // takeAt() hands the extra line to the check and removes it from the list, so both
        // situations end with the same two lines to compare. What follows the colon is the
        // system's reason and is left open.
        QVERIFY2(lines.takeAt(1).startsWith(QStringLiteral(" !! Datei konnte nicht kopiert werden: ") +
                                            QDir::toNativeSeparators(f.dataDir() + kApp) +
                                            QStringLiteral(": ")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }
    QCOMPARE(lines, (QStringList{" > Copy Programm Data...", expectedLine}));
}

void TestBuildDeploySteps::copyBuildFolder()
{
    Fixture f;
    auto deployTool = f.deployTool();
    auto make = f.make();
    f.write(QStringLiteral("release/") + kApp, "program");
    f.write(QStringLiteral("release/libhelper.so"), "helper");
    f.write(QStringLiteral("release/plugins/platforms/libqoffscreen.so"), "plugin");
    // A leftover inside the folder that is copied. The clean has to delete it before the copy
    // starts, or it would end up in the installer's data.
    f.write(QStringLiteral("release/object_script.App.Release"), "build leftover");
    f.write(QStringLiteral("Makefile"), "all:\n");
    // Must be gone afterwards: the data folder is emptied before the copy, not merely added to.
    writeFile(f.dataDir() + QStringLiteral("stale.dll"), "from an older release");

    QVERIFY(f.steps().copyBuildFolder());

    // The log shows the order: empty the data folder, clean the project, copy. The deployment
    // comes between the first two without a line of its own; the row "deployment fails" shows its
    // place, as its log ends right after the cleanup line.
    QCOMPARE(f.lines(),
             (QStringList{" > Copy Programm Data...", "    ...cleanup components folder before copy",
                          " > Clean Project...", "   ...fertig!",
                          "    ...copied Application Folder into components folder"}));
    QCOMPARE(deployTool->callCount(), 1);
    QCOMPARE(deployTool->calls().constFirst().arguments,
             QStringList{f.dir + QStringLiteral("release/") + kApp});
    QCOMPARE(make->callCount(), 1);
    QCOMPARE(make->calls().constFirst().arguments, QStringList{"clean"});
    QCOMPARE(make->calls().constFirst().workingDirectory, f.physicalDir());

    QCOMPARE(readAll(f.dataDir() + kApp), QByteArray("program"));
    QCOMPARE(readAll(f.dataDir() + QStringLiteral("libhelper.so")), QByteArray("helper"));
    QCOMPARE(readAll(f.dataDir() + QStringLiteral("plugins/platforms/libqoffscreen.so")),
             QByteArray("plugin"));
    QVERIFY(!QFileInfo::exists(f.dataDir() + QStringLiteral("stale.dll")));
    QVERIFY(!QFileInfo::exists(f.dataDir() + QStringLiteral("object_script.App.Release")));
}

// Each row stops one stage later than the row before it, and its log ends there. Without a release
// build the step gives up before the cleanup line, so the old data is not lost for a copy that
// cannot happen.
void TestBuildDeploySteps::copyBuildFolderFailures_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("expectedLines");

    QTest::newRow("no release build")
        << "no release"
        << QStringList{" > Copy Programm Data...", " !! Release Folder with Executable doesn't exist!"};
    QTest::newRow("data folder cannot be created")
        << "blocked"
        << QStringList{" > Copy Programm Data...",
                       " !! Failed to create the Path: %DIR%installer/packages/com.example.app/data/ => "
                       "Skip Updater!"};
    QTest::newRow("deployment fails")
        << "deploy fails"
        << QStringList{" > Copy Programm Data...", "    ...cleanup components folder before copy",
                       " !! WindeployQt failed!"};
    QTest::newRow("clean fails") << "clean fails"
                                 << QStringList{" > Copy Programm Data...",
                                                "    ...cleanup components folder before copy",
                                                " > Clean Project...",
                                                " !! %MAKE% clean ist fehlgeschlagen (Exit-Code 2)",
                                                " !! MingwClean failed!"};
}

void TestBuildDeploySteps::copyBuildFolderFailures()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, expectedLines);

    Fixture f;
    auto deployTool = f.deployTool();
    auto make = f.make();
    f.write(QStringLiteral("Makefile"), "all:\n");
    if (situation != QLatin1String("no release"))
        f.write(QStringLiteral("release/") + kApp, "program");
    // A plain file where the package folder belongs keeps the path from being created. Unlike
    // taken permissions, this works for root as well.
    if (situation == QLatin1String("blocked"))
        f.write(QStringLiteral("installer/packages/com.example.app"),
                "a file where the package folder should be");
    if (situation == QLatin1String("deploy fails"))
        deployTool->setExitCode(1);
    if (situation == QLatin1String("clean fails"))
        make->setExitCode(2);

    QVERIFY(!f.steps().copyBuildFolder());
    // The placeholders stand for paths that exist only once the Fixture has made its directories.
    // The make path is put in with native separators, as the step logs it.
    for (QString &line : expectedLines)
        line.replace(QLatin1String("%DIR%"), f.dir)
            .replace(QLatin1String("%MAKE%"), QDir::toNativeSeparators(make->path()));
    QCOMPARE(f.lines(), expectedLines);
    // At whatever stage the step stops, the program must not have reached the data folder.
    QVERIFY(!QFileInfo::exists(f.dataDir() + kApp));
}

void TestBuildDeploySteps::badPackageNameIsRefused_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("packageName");

    for (const char *step : {"swap", "copy"}) {
        // Seven names for each of the two steps give 14 rows. Some climb upwards, some go more
        // than one level down, and the dot and the empty name stand for the packages folder
        // itself. The backslash is a separator on Windows.
        for (const char *name : {"../x", "a/b", "..", ".", "", "a\\b", "../../.."})
            QTest::addRow("%s %s", step, name) << QString::fromLatin1(step) << QString::fromLatin1(name);
    }
}

void TestBuildDeploySteps::badPackageNameIsRefused()
{
    QFETCH(QString, step);
    QFETCH(QString, packageName);

    Fixture f;
    auto deployTool = f.deployTool();
    auto make = f.make();
    f.write(QStringLiteral("release/") + kApp, "program");
    f.write(QStringLiteral("Makefile"), "all:\n");
    // What such names would reach: folders beside and above the package folder.
    for (const char *bait :
         {"installer/data/keep.txt", "installer/x/data/keep.txt", "installer/packages/a/b/data/keep.txt",
          "installer/packages/data/keep.txt", "data/keep.txt"})
        f.write(QString::fromLatin1(bait), "keep");
    // Counted from installer/packages/, the name ../x would lead to installer/x/data, two dots to
    // installer/data and a single dot to installer/packages/data. With ../../.. the path leaves
    // the project and reaches data/ beside it, the file written here.
    writeFile(f.world.path() + QStringLiteral("/data/keep.txt"), "keep");
    f.record->packageName = packageName;
    // Covers the whole world with the project included, because a refused name must change nothing
    // on either side.
    const auto before = snapshot(f.world.path());

    BuildDeploySteps steps = f.steps();
    QVERIFY(!(step == QLatin1String("swap") ? steps.swapExecutable(f.record->executablePath())
                                            : steps.copyBuildFolder()));
    // Both steps give the same two lines, and neither tool may have been started: the name is
    // checked before any other work.
    QCOMPARE(f.lines(),
             (QStringList{" > Copy Programm Data...", " !! Ungültiger Paketname: " + packageName}));
    QCOMPARE(snapshot(f.world.path()), before);
    QCOMPARE(deployTool->callCount(), 0);
    QCOMPARE(make->callCount(), 0);
}

void TestBuildDeploySteps::copyFolderNeverOverwrites()
{
    // copyFolder() is static and needs no more than two paths, so this test does without a
    // Fixture.
    QTemporaryDir world;
    const QString source = world.path() + QStringLiteral("/source");
    const QString destination = world.path() + QStringLiteral("/deep/destination");
    writeFile(source + QStringLiteral("/Qt6Core.dll"), "new core");
    writeFile(source + QStringLiteral("/archive.tar.gz"), "new archive");
    writeFile(source + QStringLiteral("/App"), "new program");
    writeFile(source + QStringLiteral("/plugins/imageformats/qico.dll"), "new plugin");
    writeFile(source + QStringLiteral("/.hidden"), "hidden");
    writeFile(destination + QStringLiteral("/Qt6Core.dll"), "old core");
    writeFile(destination + QStringLiteral("/archive.tar.gz"), "old archive");
    writeFile(destination + QStringLiteral("/App"), "old program");

    BuildDeploySteps::copyFolder(source, destination);

    const auto copied = snapshot(destination);
    // A file that is already there keeps its content, and the newcomer gets _copy before the first
    // dot: archive.tar.gz arrives as archive_copy.tar.gz, and App, which has no dot, as App_copy.
    // Folders appear with the entry <dir>. The source's hidden file is not among the expected
    // entries.
    const QMap<QString, QByteArray> expected = {
        {"Qt6Core.dll", "old core"},
        {"Qt6Core_copy.dll", "new core"},
        {"archive.tar.gz", "old archive"},
        {"archive_copy.tar.gz", "new archive"},
        {"App", "old program"},
        {"App_copy", "new program"},
        {"plugins", "<dir>"},
        {"plugins/imageformats", "<dir>"},
        {"plugins/imageformats/qico.dll", "new plugin"},
    };
    QCOMPARE(copied, expected);
}

void TestBuildDeploySteps::dataFolderLinkOutOfProjectIsRefused_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("link");   // relative to the project, leads to the folder "elsewhere"
    QTest::addColumn<bool>("dataThere"); // whether "elsewhere" holds a data folder yet

    // The link stands at three heights, at data/ itself and at two folders above it, because a
    // check of data/ alone would not notice a link further up.
    for (const char *step : {"copy", "swap"}) {
        QTest::addRow("%s, data/ links out", step)
            << step << "installer/packages/com.example.app/data" << true;
        QTest::addRow("%s, package folder links out", step)
            << step << "installer/packages/com.example.app" << true;
        QTest::addRow("%s, installer/ links out", step) << step << "installer" << true;
        // Here no data folder exists on the other side, so the step has to refuse before it
        // creates one there.
        QTest::addRow("%s, installer/ links out, no data/ yet", step) << step << "installer" << false;
    }
}

// A data/ that leads out of the project, by its own link or one above it: neither the folder
// it leads to nor anything else outside the project is touched, and the step fails.
void TestBuildDeploySteps::dataFolderLinkOutOfProjectIsRefused()
{
    QFETCH(QString, step);
    QFETCH(QString, link);
    QFETCH(bool, dataThere);
    Fixture f;
    auto deployTool = f.deployTool();
    auto make = f.make();
    f.write(QStringLiteral("release/") + kApp, "program");
    f.write(QStringLiteral("Makefile"), "all:\n");

    // What the link leads to: the same layout below it as the project would have.
    const QString elsewhere = f.world.path() + QStringLiteral("/elsewhere");
    // The part of the data path that lies behind the link. For installer it is
    // packages/com.example.app/data/, for the package folder it is data/, and for data/ itself it
    // is empty, so the files lie directly in elsewhere.
    const QString below = QStringLiteral("installer/packages/com.example.app/data/").mid(link.size() + 1);
    if (dataThere) {
        for (const char *name : {"a.txt", "b.dll", "sub/c.txt", "sub/deeper/d.txt", ".hidden"})
            writeFile(elsewhere + QLatin1Char('/') + below + QString::fromLatin1(name), "someone else's");
        writeFile(elsewhere + QLatin1Char('/') + below + kApp, "someone else's program");
    } else {
        // Makes the link's target exist without a data folder in it and gives the snapshot some
        // content to watch.
        writeFile(elsewhere + QStringLiteral("/config/config.xml"), "someone else's");
    }
    // The link needs its parent folder, but its own place has to be free, so only the parent is
    // created.
    QDir().mkpath(QFileInfo(f.dir + link).path());
    if (!TestPlatform::makeSymbolicLink(elsewhere, f.dir + link))
        QSKIP(TestPlatform::kNoSymbolicLinks);
    // Leaves out the project but takes in elsewhere, which lies beside it and would show both a
    // deleted and a newly created file.
    const auto before = snapshot(f.world.path(), QDir::cleanPath(f.dir));

    BuildDeploySteps steps = f.steps();
    QVERIFY(!(step == QLatin1String("swap") ? steps.swapExecutable(f.record->executablePath())
                                            : steps.copyBuildFolder()));

    const QString dataDir = QDir::cleanPath(f.dataDir());
    // Put together from the resolved folder and the rest of the path, because data/ need not exist
    // and canonicalFilePath() gives an empty string for something absent. cleanPath() takes off
    // the slash at the end.
    const QString target =
        QDir::cleanPath(QFileInfo(elsewhere).canonicalFilePath() + QLatin1Char('/') + below);
    QCOMPARE(f.lines(), (QStringList{" > Copy Programm Data...",
                                     " !! Der Ordner data/ ist ein Link aus dem Projekt hinaus und wird "
                                     "nicht angetastet: " +
                                         dataDir + " -> " + target}));
    QCOMPARE(snapshot(f.world.path(), QDir::cleanPath(f.dir)), before);
    // The link lies in the project, which the snapshot leaves out, so its survival needs a check
    // of its own.
    QVERIFY(QFileInfo(f.dir + link).isSymLink());
    QCOMPARE(deployTool->callCount(), 0);
    QCOMPARE(make->callCount(), 0);
}

void TestBuildDeploySteps::linksInsideProjectAreRemovedAsLinks_data()
{
    QTest::addColumn<QString>("dataLinksTo"); // empty: data/ is a folder of its own

    QTest::newRow("data/ a folder with links in it") << "";
    QTest::newRow("data/ a link to a folder of the project") << "kept";
    QTest::newRow("data/ a link that leads nowhere") << "missing";
}

// Links inside the project are removed as links: the folder or file they lead to, inside the
// project or outside, keeps every file.
void TestBuildDeploySteps::linksInsideProjectAreRemovedAsLinks()
{
    QFETCH(QString, dataLinksTo);
    Fixture f;
    auto deployTool = f.deployTool();
    auto make = f.make();
    f.write(QStringLiteral("release/") + kApp, "program");
    const QString elsewhere = f.world.path() + QStringLiteral("/elsewhere");
    writeFile(elsewhere + QStringLiteral("/a.txt"), "someone else's");
    writeFile(elsewhere + QStringLiteral("/sub/b.txt"), "someone else's");
    // A folder of the project itself, to which a link leads: from inside data/ in the first row,
    // data/ itself in the second.
    f.write(QStringLiteral("kept/c.txt"), "the project's own");
    f.write(QStringLiteral("kept/sub/d.txt"), "the project's own");

    const QString data = QDir::cleanPath(f.dataDir());
    if (dataLinksTo.isEmpty()) {
        writeFile(data + QStringLiteral("/stale.dll"), "from an older release");
        QDir().mkpath(data + QStringLiteral("/plugins"));
        // Four kinds of link: to a folder outside, to a file outside, to a folder of the project
        // and to nothing. Emptying data/ has to delete the links themselves; following the first
        // would delete the files in elsewhere.
        if (!TestPlatform::makeSymbolicLink(elsewhere, data + QStringLiteral("/plugins/linked folder")) ||
            !TestPlatform::makeSymbolicLink(f.world.path() + QStringLiteral("/beside.txt"),
                                            data + QStringLiteral("/linked file")) ||
            !TestPlatform::makeSymbolicLink(f.dir + QStringLiteral("kept"), data + QStringLiteral("/kept")) ||
            !TestPlatform::makeSymbolicLink(f.world.path() + QStringLiteral("/gone"),
                                            data + QStringLiteral("/leads nowhere")))
            QSKIP(TestPlatform::kNoSymbolicLinks);
    } else {
        // data/ is to be the link itself, so only its parent may exist beforehand. In the row
        // "missing" nothing is ever created at the target.
        QDir().mkpath(QFileInfo(data).path());
        if (!TestPlatform::makeSymbolicLink(f.dir + dataLinksTo, data))
            QSKIP(TestPlatform::kNoSymbolicLinks);
    }
    const QString project = QDir::cleanPath(f.dir);
    const auto outside = snapshot(f.world.path(), project);
    // The snapshot of the outside leaves out the project and would not notice a loss in kept/, so
    // this folder gets its own.
    const auto kept = snapshot(f.dir + QStringLiteral("kept"));

    QVERIFY2(f.steps().copyBuildFolder(), qPrintable(f.lines().join(QLatin1Char('\n'))));

    QCOMPARE(snapshot(f.world.path(), project), outside);
    QCOMPARE(snapshot(f.dir + QStringLiteral("kept")), kept);
    // data/ must end as a real folder with the program alone in it, also where it was a link. Had
    // the link been kept, the program would have been copied into kept/.
    const QFileInfo dataInfo(data);
    QVERIFY(!dataInfo.isSymLink());
    QVERIFY(dataInfo.isDir());
    QCOMPARE(snapshot(data), (QMap<QString, QByteArray>{{kApp, "program"}}));
    QCOMPARE(deployTool->callCount(), 1);
}

void TestBuildDeploySteps::releaseStepsStayInsideProjectFolder_data()
{
    QTest::addColumn<QString>("folderName");

    QTest::newRow("plain") << "App";
    QTest::newRow("blanks") << "Mein Projekt 2";
#ifdef Q_OS_WIN
    // '"' cannot be part of a Windows file name.
    QTest::newRow("umlauts and quotes") << "Größe 'Ü' 'ß'";
#else
    // Blanks and quotes would split or end an argument if a command were put together as one line
    // of text. The tools get such a path whole only when arguments are handed over separately.
    QTest::newRow("umlauts and quotes") << "Größe \"Ü\" 'ß'";
#endif
}

void TestBuildDeploySteps::releaseStepsStayInsideProjectFolder()
{
    QFETCH(QString, folderName);

    Fixture f(folderName);
    auto deployTool = f.deployTool();
    auto make = f.make();
    f.write(QStringLiteral("version.h"), "const char *APP_VERSION = \"1.2.3\";\n");
    f.write(QStringLiteral("release/") + kApp, "program");
    f.write(QStringLiteral("Makefile"), "all:\n");
    f.harness->options.version = QStringLiteral("1.3.0");
    // The path without the slash at its end, in the form used to leave the project out of the
    // snapshots.
    const QString project = QDir(f.dir).absolutePath();
    const auto outside = snapshot(f.world.path(), project);

    // The steps in the order of a release. copyBuildFolder() creates the data folder, and
    // swapExecutable() fails without one, so these two cannot change places. The clean must also
    // leave release/ with its program, which both of them copy.
    QVERIFY(f.steps().runVersionUpdate());
    QVERIFY(f.steps().mingwclean());
    QVERIFY(f.steps().copyBuildFolder());
    QVERIFY(f.steps().swapExecutable(f.record->executablePath()));

    QCOMPARE(f.record->currentVersion(), QStringLiteral("1.3.0"));
    QCOMPARE(readAll(f.dataDir() + kApp), QByteArray("program"));
    // The first clean removed the Makefile, so the build copy's clean has nothing to run.
    QCOMPARE(make->callCount(), 1);
    for (const StandInProgram::Call &call : make->calls())
        QCOMPARE(call.workingDirectory, f.physicalDir());
    // copyBuildFolder() accounts for this one call; neither the clean before it nor the swap after
    // it deploys anything.
    QCOMPARE(deployTool->callCount(), 1);
    QCOMPARE(snapshot(f.world.path(), project), outside);
}

FENNWERK_TEST_MAIN(TestBuildDeploySteps)
#include "tst_builddeploysteps.moc"
