/*
 * Runs RestructureSteps::restructureProject() on throwaway project folders and checks what it
 * leaves behind: the log lines, the bytes of the .pro file, the files on disk and the project
 * record. Each test builds a Fixture, switches on the wanted sub-steps through flags in the
 * record, calls run() and compares. The sub-steps run in a fixed order, icon, library, then source
 * move, and the expected log and .pro text follow that order. init() refills the shared settings
 * store before each test row, since the library folder is read from there. Some failure tests swap
 * the context's log or changeRecord callback to interfere at a chosen moment of the run.
 */
#include "steps/restructuresteps.h"

#include "data/projektdata.h"
#include "platform/paths.h"

#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/unwritablepath.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace StepTestTools;

namespace {

// The trailing slash is part of the value: libraryBlock() appends "release/" and "debug/" directly
// to it. init() stores the same string in the settings, so the expected text and the step's output
// start from one value.
const QString kLibraryFolder = QStringLiteral("/home/dev/Kestrup/");

// A project folder inside a temporary world, with its record and the harness that gives the
// steps their context. The world holds a file beside the project, so that a step that reaches
// outside the project folder shows up in the world's snapshot.
class Fixture
{
public:
    // The default name holds blanks and an umlaut, so the tests that don't pass a name of their
    // own also cover such a path.
    explicit Fixture(const QString &folderName = QStringLiteral("Mein Projekt Ä"))
    {
        // Ends in a slash, so relative names are simply appended. The expected log lines rely on
        // this too, as in f.dir + "src/".
        dir = world.path() + QLatin1Char('/') + folderName + QLatin1Char('/');
        QDir().mkpath(dir);
        writeFile(world.path() + QStringLiteral("/beside.txt"), "not the project's\n");
        writeFile(dir + QStringLiteral("App.pro"), "QT += widgets\n");
        // The .pro file is on disk before the record is made from its path. The harness then gets
        // a bare pointer to that record, which the fixture keeps owning.
        record = makeProject(dir + QStringLiteral("App.pro"));
        harness = std::make_unique<StepHarness>(record.get());
    }
    // Keeps the temporary folder when the test failed, so its files can be looked at. This works
    // because a failed QCOMPARE or QVERIFY returns from the test function, which destroys the
    // fixture while the test still counts as the current one.
    ~Fixture() { world.setAutoRemove(!QTest::currentTestFailed()); }

    // Builds a new RestructureSteps for each call, so a second run() knows the first only through
    // the files, the record, the settings and the harness. Callbacks in the context have to be
    // replaced before the call.
    bool run() { return RestructureSteps(harness->context).restructureProject(); }
    // Finds the file through the record and not through dir. Tests that removed the .pro file
    // compare the result with an empty QByteArray.
    QByteArray pro() const { return readAll(record->proFilePath); }
    // Tests pass names such as icons/appicon.ico without making the folder first, so they count on
    // writeFile to create it.
    void write(const QString &relative, const QByteArray &content) const
    {
        writeFile(dir + relative, content);
    }
    bool exists(const QString &relative) const { return QFileInfo::exists(dir + relative); }
    QStringList lines() const { return harness->lines; }

    // The order of the members matters: they are destroyed from last to first, so the harness goes
    // before the record it points to, and the temporary folder goes last.
    QTemporaryDir world;
    QString dir;
    std::unique_ptr<ProjektData> record;
    std::unique_ptr<StepHarness> harness;
};

// The whole text the library sub-step is expected to append, with LF line ends; a test for other
// line ends converts it. With the folder above, the first LIBS line reads "win32:CONFIG(release,
// debug|release): LIBS += -L/home/dev/Kestrup/release/ -lKestrup". The text is compared byte for
// byte, so a changed blank or line order in the step needs the same change here.
QByteArray libraryBlock()
{
    const QByteArray l = kLibraryFolder.toUtf8();
    return "\n# KestrupLib:\n"
           "win32:CONFIG(release, debug|release): LIBS += -L" +
           l +
           "release/ -lKestrup\n"
           "else:win32:CONFIG(debug, debug|release): LIBS += -L" +
           l +
           "debug/ -lKestrup\n\n"
           "INCLUDEPATH += " +
           l +
           "\n"
           "DEPENDPATH += " +
           l +
           "\n\n"
           "win32-g++:CONFIG(release, debug|release): PRE_TARGETDEPS += " +
           l +
           "release/libKestrup.a\n"
           "else:win32-g++:CONFIG(debug, debug|release): PRE_TARGETDEPS += " +
           l +
           "debug/libKestrup.a\n"
           "else:win32:!win32-g++:CONFIG(release, debug|release): PRE_TARGETDEPS += " +
           l +
           "release/Kestrup.lib\n"
           "else:win32:!win32-g++:CONFIG(debug, debug|release): PRE_TARGETDEPS += " +
           l + "debug/Kestrup.lib\n" +
           // The counterpart off Windows, after the lines above.
           "\nunix:CONFIG(release, debug|release): LIBS += -L" + l + "release/ -lKestrup\n" +
           "else:unix:CONFIG(debug, debug|release): LIBS += -L" + l + "debug/ -lKestrup\n" +
           "unix:CONFIG(release, debug|release): PRE_TARGETDEPS += " + l + "release/libKestrup.a\n" +
           "else:unix:CONFIG(debug, debug|release): PRE_TARGETDEPS += " + l + "debug/libKestrup.a\n";
}

// Starts with a line end, which gives a blank line after a file that ends in one, and ends with
// one, so that libraryBlock() can follow directly. The icon path is relative to the project
// folder, so the text is the same for each fixture.
const QByteArray kIconBlock = "\n# Application Icon\nwin32:RC_ICONS += icons/appicon.ico\n";

} // namespace

// QtTest pairs a slot with the one of the same name plus _data and calls it once for each row of
// that table. A test slot without such a partner runs once.
class TestRestructureSteps : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void appIcon_data();
    void appIcon();
    void appIconFolderThatCannotBeCreatedSkipsOnlyTheIcon();
    void appIconPathChangesThroughTheRecordChange();

    void updaterLibrary_data();
    void updaterLibrary();
    void appendsKeepTheLinesAlreadyThere_data();
    void appendsKeepTheLinesAlreadyThere();

    void sourceMove();
    void sourceMoveRewritesWholeReferencesOnly_data();
    void sourceMoveRewritesWholeReferencesOnly();
    void sourceMoveThatCannotMoveAFileUndoesTheOthers();
    void sourceMoveLeavesGeneratedFiles();
    void proRewriteThatFailsUndoesTheMove();
    void recordThatCannotBeSavedUndoesTheMove_data();
    void recordThatCannotBeSavedUndoesTheMove();
    void sourceMoveTakesTheVersionFileAlong_data();
    void sourceMoveTakesTheVersionFileAlong();
    void sourceMoveFailures_data();
    void sourceMoveFailures();

    void proFileIsReplacedNotRewrittenInPlace();
    void secondSetupRunChangesNothing_data();
    void secondSetupRunChangesNothing();
};

// QtTest calls this before each test function and again before each data row. Clearing first keeps
// a setting written by an earlier row from reaching the next one; without the library path the
// expected library block would not match.
void TestRestructureSteps::init()
{
    settingsStore().clear();
    settingsStore().setValue(QStringLiteral("KestrupLibPath"), kLibraryFolder);
}

void TestRestructureSteps::appIcon_data()
{
    // The situation is a key that appIcon() turns into files and record values. The expected lines
    // may hold %CHOSEN% and %DIR%, because the temporary paths are not known until the fixture
    // exists.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("expectedLines");
    QTest::addColumn<QByteArray>("expectedPro");
    QTest::addColumn<bool>("iconInProject");

    const QString copied = QStringLiteral("%CHOSEN% copied to %DIR%icons/appicon.ico");
    QTest::newRow("chosen icon is copied and declared")
        << "fresh"
        << QStringList{" > Setup App Icon...", " > Copy icon...", "    " + copied,
                       " > Adding icon to .pro File...",
                       "     RC_ICONS erfolgreich dem .pro File hinzugefügt!"}
        << "QT += widgets\n" + kIconBlock << true;
    QTest::newRow("an older icon in the project is replaced")
        << "old icon there"
        << QStringList{" > Setup App Icon...",
                       " > Remove existing icon...",
                       "    ...removed %DIR%icons/appicon.ico.",
                       " > Copy icon...",
                       "    " + copied,
                       " > Adding icon to .pro File...",
                       "     RC_ICONS erfolgreich dem .pro File hinzugefügt!"}
        << "QT += widgets\n" + kIconBlock << true;
    // Here the chosen icon is the project's own icons/appicon.ico. Removing the existing icon
    // before the copy would delete the source itself, so the row expects neither a remove line nor
    // a copy line, while the .pro entry is still added.
    QTest::newRow("icon already in the project")
        << "already copied"
        << QStringList{" > Setup App Icon...", "     ...skip it! Icon is already copied! ",
                       " > Adding icon to .pro File...",
                       "     RC_ICONS erfolgreich dem .pro File hinzugefügt!"}
        << "QT += widgets\n" + kIconBlock << true;
    // An RC_ICONS entry for a different icon is enough to leave the .pro file alone. The icon file
    // is still copied and the record still changes.
    QTest::newRow(".pro file already declares an icon")
        << "declared"
        << QStringList{" > Setup App Icon...", " > Copy icon...", "    " + copied,
                       " > Adding icon to .pro File...",
                       "     ...skip it: .pro File already contains RC_ICONS!"}
        << QByteArray("QT += widgets\nwin32:RC_ICONS += other.ico\n") << true;
    // The copy comes before the .pro file is looked at, so the icon lands in the project although
    // the declaration fails. The run still counts as a success, unlike the library sub-step with
    // the same fault.
    QTest::newRow("missing .pro file is only reported")
        << "no pro"
        << QStringList{" > Setup App Icon...", " > Copy icon...", "    " + copied,
                       " > Adding icon to .pro File...", " !! .pro Path is incorrect!"}
        << QByteArray() << true;
    // Not even the heading line is logged, so the existence check has to come before the first
    // output.
    QTest::newRow("chosen icon that does not exist is skipped silently")
        << "no icon" << QStringList{} << QByteArray("QT += widgets\n") << false;
}

void TestRestructureSteps::appIcon()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, expectedLines);
    QFETCH(QByteArray, expectedPro);
    QFETCH(bool, iconInProject);

    Fixture f;
    const QString chosen = f.world.path() + QStringLiteral("/Mein Icon.ico");
    writeFile(chosen, "ICON");
    f.record->addAppIcon = true;
    f.record->appIconPath = chosen;
    if (situation == QLatin1String("old icon there"))
        f.write(QStringLiteral("icons/appicon.ico"), "OLD");
    // The file must hold "ICON" here, not "OLD": nothing is copied in this case, and the content
    // check at the end applies to this row as well.
    if (situation == QLatin1String("already copied")) {
        f.write(QStringLiteral("icons/appicon.ico"), "ICON");
        f.record->appIconPath = f.dir + QStringLiteral("icons/appicon.ico");
    }
    if (situation == QLatin1String("declared"))
        f.write(QStringLiteral("App.pro"), "QT += widgets\nwin32:RC_ICONS += other.ico\n");
    if (situation == QLatin1String("no pro"))
        QFile::remove(f.record->proFilePath);
    if (situation == QLatin1String("no icon"))
        f.record->appIconPath = f.world.path() + QStringLiteral("/gone.ico");

    // Holds for each row, the one without a .pro file included: trouble with the icon does not end
    // the run.
    QVERIFY(f.run());

    // Fills in the real paths. QFETCH made a local copy of the list, so the table row stays as it
    // was.
    for (QString &line : expectedLines)
        line.replace(QLatin1String("%CHOSEN%"), chosen).replace(QLatin1String("%DIR%"), f.dir);
    QCOMPARE(f.lines(), expectedLines);
    QCOMPARE(f.pro(), expectedPro);
    QCOMPARE(f.exists(QStringLiteral("icons/appicon.ico")), iconInProject);
    // The content tells a replaced icon from one left in place, "ICON" against "OLD". The record
    // must name the project's copy afterwards, so that a later run finds it already there.
    if (iconInProject) {
        QCOMPARE(readAll(f.dir + QStringLiteral("icons/appicon.ico")), QByteArray("ICON"));
        QCOMPARE(f.record->appIconPath, f.dir + QStringLiteral("icons/appicon.ico"));
    }
}

void TestRestructureSteps::appIconFolderThatCannotBeCreatedSkipsOnlyTheIcon()
{
    Fixture f;
    writeFile(f.world.path() + QStringLiteral("/icon.ico"), "ICON");
    // A plain file named "icons" takes the place of the folder, so creating the folder fails
    // regardless of the rights of the process.
    f.write(QStringLiteral("icons"), "a file where the folder should be");
    f.record->addAppIcon = true;
    f.record->appIconPath = f.world.path() + QStringLiteral("/icon.ico");
    // Gives the run something to do after the icon, which shows that only the icon work is
    // skipped.
    f.record->addUpdaterLib = true;

    QVERIFY(f.run());
    QCOMPARE(
        f.lines(),
        (QStringList{" > Setup App Icon...",
                     " !! Failed to create the Path: " + f.dir + "icons/ => Skip Icon-Operations!",
                     " > Add KestrupLib...", "     Kestrup-Lib erfolgreich dem .pro File hinzugefügt!"}));
    QCOMPARE(f.pro(), "QT += widgets\n" + libraryBlock());
    // The record keeps the chosen path, and no change was even asked for. A path into icons/ would
    // point to a file that was never copied.
    QCOMPARE(f.record->appIconPath, f.world.path() + QStringLiteral("/icon.ico"));
    QCOMPARE(f.harness->recordChanges, 0);
}

void TestRestructureSteps::appIconPathChangesThroughTheRecordChange()
{
    Fixture f;
    writeFile(f.world.path() + QStringLiteral("/icon.ico"), "ICON");
    f.record->addAppIcon = true;
    f.record->appIconPath = f.world.path() + QStringLiteral("/icon.ico");
    // The record is the list's: the step must leave the change to the user-interface thread.
    QString changedTo;
    // Applies the change to a scratch record instead of the fixture's. If the step wrote to its
    // own record directly, f.record would change as well and the last comparison would fail. The
    // callback holds references to locals, so it is good only until this function returns.
    f.harness->context.changeRecord = [&](const std::function<void(ProjektData &)> &change) {
        ProjektData copy(QStringLiteral("1.3.0"));
        change(copy);
        changedTo = copy.appIconPath;
        return true;
    };

    QVERIFY(f.run());
    QCOMPARE(changedTo, f.dir + QStringLiteral("icons/appicon.ico"));
    QCOMPARE(f.record->appIconPath, f.world.path() + QStringLiteral("/icon.ico"));
}

void TestRestructureSteps::updaterLibrary_data()
{
    // An empty text stands for a missing .pro file; updaterLibrary() removes the file for that
    // row.
    QTest::addColumn<QByteArray>("pro");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("expectedLines");
    QTest::addColumn<QByteArray>("expectedPro");

    QTest::newRow("block appended") << QByteArray("QT += widgets\n") << true
                                    << QStringList{" > Add KestrupLib...",
                                                   "     Kestrup-Lib erfolgreich dem .pro File hinzugefügt!"}
                                    << "QT += widgets\n" + libraryBlock();
    // The folder after -L differs from the one in the settings, yet the entry counts: the link
    // name decides, not the path.
    QTest::newRow("library already linked")
        << QByteArray("LIBS += -L/x -lKestrup\n") << true
        << QStringList{" > Add KestrupLib...", "     ...skip it: .pro File already contains Kestrup-Lib!"}
        << QByteArray("LIBS += -L/x -lKestrup\n");
    QTest::newRow("other letter case is another library")
        << QByteArray("LIBS += -lkestrup\n") << true
        << QStringList{" > Add KestrupLib...", "     Kestrup-Lib erfolgreich dem .pro File hinzugefügt!"}
        << "LIBS += -lkestrup\n" + libraryBlock();
    // Without the .pro file the run returns false here, whereas the icon sub-step only reports it
    // and goes on.
    QTest::newRow("missing .pro file ends the run")
        << QByteArray() << false << QStringList{" > Add KestrupLib...", " !! .pro Path is incorrect!"}
        << QByteArray();
}

void TestRestructureSteps::updaterLibrary()
{
    QFETCH(QByteArray, pro);
    QFETCH(bool, result);
    QFETCH(QStringList, expectedLines);
    QFETCH(QByteArray, expectedPro);

    Fixture f;
    if (pro.isEmpty())
        QFile::remove(f.record->proFilePath);
    else
        f.write(QStringLiteral("App.pro"), pro);
    f.record->addUpdaterLib = true;
    // The source move is switched on as a probe: main.cpp leaves the project folder only if the
    // run got past the library sub-step. No row's .pro text names main.cpp, so the move doesn't
    // alter the expected .pro text.
    f.record->moveFilesToSrcDir = true;
    f.write(QStringLiteral("main.cpp"), "int main() {}\n");

    QCOMPARE(f.run(), result);
    // The source move runs only after a library sub-step that did not fail.
    if (!result)
        QVERIFY(f.exists(QStringLiteral("main.cpp")));
    else
        expectedLines << " >  Move main.cpp to " + f.dir + "src/ ...";
    QCOMPARE(f.lines(), expectedLines);
    if (result)
        QCOMPARE(f.pro(), expectedPro);
}

// Covers which line end the appended blocks take and that the bytes before them stay as they were.
void TestRestructureSteps::appendsKeepTheLinesAlreadyThere_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("lineEnd"); // of the appended lines

    QTest::newRow("LF") << QByteArray("QT += widgets\n") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("QT += widgets\r\nCONFIG += c++17\r\n") << QByteArray("\r\n");
    // A comment in Latin-1, then a mixed file: the first line end is the file's.
    QTest::newRow("Latin-1, CR LF first") << QByteArray("# Gr\xf6\xdf"
                                                        "e\r\nQT += widgets\n")
                                          << QByteArray("\r\n");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFQT += widgets\r\n") << QByteArray("\r\n");
    // The file doesn't end its last line. As the icon block starts with a line end, "QT +=
    // widgets" still gets a line of its own and the comment follows after a blank-free break, in
    // the platform's line end.
    QTest::newRow("no line end at all") << QByteArray("QT += widgets") << Platform::nativeLineEnd();
}

void TestRestructureSteps::appendsKeepTheLinesAlreadyThere()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, lineEnd);
    Fixture f;
    f.write(QStringLiteral("App.pro"), before);
    writeFile(f.world.path() + QStringLiteral("/icon.ico"), "ICON");
    f.record->addAppIcon = true;
    f.record->appIconPath = f.world.path() + QStringLiteral("/icon.ico");
    f.record->addUpdaterLib = true;

    QVERIFY(f.run());
    // Only the appended blocks are converted to the expected line end; the old text is compared
    // unchanged, even where its own line ends are mixed. The Latin-1 row would fail if the step
    // decoded the file as UTF-8 and wrote it back, since its bytes are not valid UTF-8.
    QCOMPARE(f.pro(), before + QByteArray(kIconBlock + libraryBlock()).replace("\n", lineEnd));
}

void TestRestructureSteps::sourceMove()
{
    Fixture f;
    f.write(QStringLiteral("App.pro"), "QT += widgets\n"
                                       "SOURCES += \\\n    main.cpp \\\n    mainwindow.cpp\n"
                                       "HEADERS += \\\n    mainwindow.h\n"
                                       "FORMS += \\\n    mainwindow.ui\n");
    for (const char *name : {"main.cpp", "mainwindow.cpp", "mainwindow.h", "mainwindow.ui"})
        f.write(QString::fromLatin1(name), QByteArray("// ") + name + '\n');
    f.write(QStringLiteral("ui_mainwindow.h"), "// generated\n");
    // The src folder exists beforehand and holds a file, so the move has to work with a folder it
    // didn't create and leave its content alone.
    f.write(QStringLiteral("src/old.cpp"), "// already moved\n");
    f.write(QStringLiteral("notes.txt"), "not a source\n");
    f.write(QStringLiteral("resources.qrc"), "<RCC/>\n");
    // A folder whose name looks like a source file. It has to stay, so the name alone must not
    // decide what is moved.
    QDir().mkpath(f.dir + QStringLiteral("folder.cpp"));
    f.record->moveFilesToSrcDir = true;

    QVERIFY(f.run());

    QCOMPARE(f.pro(), QByteArray("QT += widgets\n"
                                 "SOURCES += \\\n    src/main.cpp \\\n    src/mainwindow.cpp\n"
                                 "HEADERS += \\\n    src/mainwindow.h\n"
                                 "FORMS += \\\n    src/mainwindow.ui\n"));
    for (const char *name : {"main.cpp", "mainwindow.cpp", "mainwindow.h", "mainwindow.ui"}) {
        QVERIFY2(!f.exists(QString::fromLatin1(name)), name);
        QCOMPARE(readAll(f.dir + QStringLiteral("src/") + QString::fromLatin1(name)),
                 QByteArray("// ") + name + '\n');
    }
    for (const char *kept : {"ui_mainwindow.h", "notes.txt", "resources.qrc", "folder.cpp", "src/old.cpp"})
        QVERIFY2(f.exists(QString::fromLatin1(kept)), kept);

    // The test doesn't fix the order in which files are moved, so the log is sorted. The expected
    // names are already in sorted order: "main.cpp" comes before "mainwindow.cpp" because the dot
    // sorts before "w". The list must match completely, so a move line for any other file fails
    // the test.
    QStringList moveLines = f.lines();
    moveLines.sort();
    QStringList expected;
    for (const char *name : {"main.cpp", "mainwindow.cpp", "mainwindow.h", "mainwindow.ui"})
        expected << " >  Move " + QString::fromLatin1(name) + " to " + f.dir + "src/ ...";
    QCOMPARE(moveLines, expected);
}

// Each row names the files that exist and get moved, and the .pro text before and after. Only a
// reference that means exactly such a file in the project folder may gain "src"; the rest of the
// text stays as it is.
void TestRestructureSteps::sourceMoveRewritesWholeReferencesOnly_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("pro");
    QTest::addColumn<QByteArray>("expectedPro");

    const QStringList window{"window.cpp"};
    // A plain text replacement of "window.cpp" would turn the first entry into
    // "mainsrc/window.cpp". mainwindow.cpp has no file in this row, so its entry must not change.
    QTest::newRow("longer name that ends with the moved name")
        << window << QByteArray("SOURCES += mainwindow.cpp window.cpp\n")
        << QByteArray("SOURCES += mainwindow.cpp src/window.cpp\n");
    // With both names moved, rewriting one must not touch the other's entry. The result has
    // exactly one "src/" per name, whichever file is handled first.
    QTest::newRow("both moved, in any listing order")
        << QStringList{"mainwindow.cpp", "window.cpp"} << QByteArray("SOURCES += mainwindow.cpp window.cpp\n")
        << QByteArray("SOURCES += src/mainwindow.cpp src/window.cpp\n");
    // Both spellings stand for the folder of the .pro file, so "src/" goes between the variable
    // and the name, not in front of the variable.
    QTest::newRow("project folder variable")
        << window << QByteArray("SOURCES += $$PWD/window.cpp\nSOURCES += $${PWD}/window.cpp\n")
        << QByteArray("SOURCES += $$PWD/src/window.cpp\nSOURCES += $${PWD}/src/window.cpp\n");
    QTest::newRow("pro file folder variable and dot folder")
        << window << QByteArray("SOURCES += $$_PRO_FILE_PWD_/window.cpp ./window.cpp\n")
        << QByteArray("SOURCES += $$_PRO_FILE_PWD_/src/window.cpp ./src/window.cpp\n");
    // The name matches, but the path leads to another folder: below the project, above it, or
    // below it through the variable. None of these is the moved file.
    QTest::newRow("other folders keep their files")
        << window << QByteArray("SOURCES += gui/window.cpp ../window.cpp $$PWD/gui/window.cpp\n")
        << QByteArray("SOURCES += gui/window.cpp ../window.cpp $$PWD/gui/window.cpp\n");
    // A dot, a letter, a hyphen or an underscore next to the name makes it part of a longer word,
    // on either side.
    QTest::newRow("longer words")
        << window << QByteArray("SOURCES += window.cpp.orig window.cppx my-window.cpp my_window.cpp\n")
        << QByteArray("SOURCES += window.cpp.orig window.cppx my-window.cpp my_window.cpp\n");
    // Quotes, brackets and the equals sign end a reference. The backslash right after "window.cpp"
    // continues the line and is no path separator, so it must not keep the name from matching.
    QTest::newRow("quoted, in functions, glued to assignment and continuation")
        << window
        << QByteArray(
               "SOURCES += \"window.cpp\"\nexists(window.cpp): X = 1\nSOURCES+=window.cpp\\\n  other.cpp\n")
        << QByteArray("SOURCES += \"src/window.cpp\"\nexists(src/window.cpp): X = "
                      "1\nSOURCES+=src/window.cpp\\\n  other.cpp\n");
    // A "#" straight after the name ends it too, and so does the end of the text when the last
    // line has no line end.
    QTest::newRow("tabs, comments and the end of the text")
        << window << QByteArray("SOURCES +=\twindow.cpp# the window\nSOURCES += window.cpp")
        << QByteArray("SOURCES +=\tsrc/window.cpp# the window\nSOURCES += src/window.cpp");
    QTest::newRow("letter case is another file") << window << QByteArray("SOURCES += Window.cpp window.cpp\n")
                                                 << QByteArray("SOURCES += Window.cpp src/window.cpp\n");
    // The inserted folder takes the separator already used in the reference: ".\window.cpp"
    // becomes ".\src\window.cpp". A bare name has none to copy and gets "src/" in the other rows.
    QTest::newRow("backslash separators keep their style")
        << window
        << QByteArray("SOURCES += $$PWD\\window.cpp $${PWD}\\window.cpp .\\window.cpp \\\n"
                      "    $$_PRO_FILE_PWD_\\window.cpp $${_PRO_FILE_PWD_}\\window.cpp\n")
        << QByteArray("SOURCES += $$PWD\\src\\window.cpp $${PWD}\\src\\window.cpp .\\src\\window.cpp \\\n"
                      "    $$_PRO_FILE_PWD_\\src\\window.cpp $${_PRO_FILE_PWD_}\\src\\window.cpp\n");
    QTest::newRow("backslash into other folders keeps the file")
        << window << QByteArray("SOURCES += gui\\window.cpp ..\\window.cpp $$PWD\\gui\\window.cpp\n")
        << QByteArray("SOURCES += gui\\window.cpp ..\\window.cpp $$PWD\\gui\\window.cpp\n");
    // The literal is split before the "e" because a hex escape takes in all hex digits that
    // follow; joined, "\xdfe" would be a single escape. The Latin-1 bytes and the CR LF line ends
    // must come through the rewrite unchanged.
    QTest::newRow("CR LF and continuation lines")
        << QStringList{"main.cpp", "window.cpp"}
        << QByteArray("SOURCES += \\\r\n    main.cpp \\\r\n    window.cpp\r\n\r\n# Gr\xf6\xdf"
                      "e\r\n")
        << QByteArray("SOURCES += \\\r\n    src/main.cpp \\\r\n    src/window.cpp\r\n\r\n# Gr\xf6\xdf"
                      "e\r\n");
    // The name directly follows the three bytes of the mark. They must count as a boundary and not
    // as part of a word, and they must stay in front of the inserted "src/".
    QTest::newRow("byte order mark, a name at the very start")
        << window << QByteArray("\xEF\xBB\xBFwindow.cpp\r\nSOURCES += window.cpp")
        << QByteArray("\xEF\xBB\xBFsrc/window.cpp\r\nSOURCES += src/window.cpp");
    QTest::newRow("names with umlauts")
        << QStringList{"Größe.cpp"} << QByteArray("SOURCES += \"Größe.cpp\" \"$$PWD/Größe.cpp\"\n")
        << QByteArray("SOURCES += \"src/Größe.cpp\" \"$$PWD/src/Größe.cpp\"\n");
}

void TestRestructureSteps::sourceMoveRewritesWholeReferencesOnly()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, pro);
    QFETCH(QByteArray, expectedPro);

    Fixture f;
    f.write(QStringLiteral("App.pro"), pro);
    // Only files created here can move. Other names in a row's text, such as other.cpp or
    // gui/window.cpp, have no file behind them and must stay as written.
    for (const QString &file : files)
        f.write(file, "//\n");
    f.record->moveFilesToSrcDir = true;

    QVERIFY(f.run());
    QCOMPARE(f.pro(), expectedPro);
}

void TestRestructureSteps::sourceMoveThatCannotMoveAFileUndoesTheOthers()
{
    Fixture f;
    const QByteArray pro = "SOURCES += main.cpp dialog.cpp\r\n";
    f.write(QStringLiteral("App.pro"), pro);
    f.write(QStringLiteral("main.cpp"), "// new main\n");
    f.write(QStringLiteral("dialog.cpp"), "// dialog\n");
    // The name is already taken in src, so main.cpp cannot move without overwriting this file.
    // Both versions have different content, which shows below that neither replaced the other.
    f.write(QStringLiteral("src/main.cpp"), "// main already in src\n");
    f.record->moveFilesToSrcDir = true;
    // The version file is the one that could move. The record must name its old place again after
    // the undo, or never have changed.
    f.record->versionFile = QStringLiteral("dialog.cpp");

    QVERIFY(!f.run());
    QCOMPARE(readAll(f.dir + QStringLiteral("main.cpp")), QByteArray("// new main\n"));
    QCOMPARE(readAll(f.dir + QStringLiteral("src/main.cpp")), QByteArray("// main already in src\n"));
    // Whether dialog.cpp was moved before main.cpp failed or was never moved, it has to end up in
    // the project folder and not in src.
    QCOMPARE(readAll(f.dir + QStringLiteral("dialog.cpp")), QByteArray("// dialog\n"));
    QVERIFY(!f.exists(QStringLiteral("src/dialog.cpp")));
    QCOMPARE(f.pro(), pro);
    QCOMPARE(f.record->versionFile, QStringLiteral("dialog.cpp"));
    QVERIFY(f.lines().contains(" !! ...Failed to move main.cpp to " + f.dir + "src/"));
    QCOMPARE(f.lines().constLast(),
             " !! Setup abgebrochen: die verschobenen Dateien liegen wieder in " + f.dir);
}

void TestRestructureSteps::sourceMoveLeavesGeneratedFiles()
{
    // An in-source build leaves what uic, moc and rcc wrote beside the sources.
    Fixture f;
    f.write(QStringLiteral("App.pro"), "SOURCES += main.cpp\n");
    f.write(QStringLiteral("main.cpp"), "//\n");
    const QStringList generated{"ui_mainwindow.h", "moc_mainwindow.cpp", "moc_predefs.h",
                                "qrc_resources.cpp"};
    for (const QString &name : generated)
        f.write(name, "// generated\n");
    // The capital "M" sets this name apart from the generated "moc_" prefix, so it has to move
    // like any other header. The prefix check must respect letter case.
    f.write(QStringLiteral("Moc_notes.h"), "// the project's own\n");
    f.record->moveFilesToSrcDir = true;

    QVERIFY(f.run());
    for (const QString &name : generated)
        QVERIFY2(f.exists(name) && !f.exists(QStringLiteral("src/") + name), qPrintable(name));
    QVERIFY(f.exists(QStringLiteral("src/main.cpp")));
    QVERIFY(f.exists(QStringLiteral("src/Moc_notes.h")));
}

void TestRestructureSteps::proRewriteThatFailsUndoesTheMove()
{
    // The .pro file becomes unwritable after the check, right when the first file moves.
    Fixture f;
    const QByteArray pro = "SOURCES += main.cpp \\\r\n    dialog.cpp\r\nHEADERS += dialog.h\r\n";
    f.write(QStringLiteral("App.pro"), pro);
    for (const char *name : {"main.cpp", "dialog.cpp", "dialog.h"})
        f.write(QString::fromLatin1(name), "//\n");
    f.record->moveFilesToSrcDir = true;
    // Declared after the fixture, so it is destroyed before it, while the project folder still
    // exists.
    std::unique_ptr<UnwritablePath> locked;
    StepHarness &harness = *f.harness;
    // The log callback serves as the hook: the line that announces the first move makes the .pro
    // file unwritable. Earlier checks of the file have passed by then, so the failure comes at the
    // rewrite. The line is still handed to the harness, as the checks below read its log.
    harness.context.log = [&](const QString &line) {
        harness.stepLog(line);
        if (!locked && line.startsWith(QLatin1String(" >  Move ")))
            locked = std::make_unique<UnwritablePath>(f.record->proFilePath);
    };

    const bool moved = f.run();
    // A process with extra rights, such as root, can write to the file all the same. The failure
    // then can't be brought about and the test has nothing to check.
    if (!locked->holds())
        QSKIP("this process can write every file here");
    QVERIFY(!moved);
    QCOMPARE(f.pro(), pro);
    for (const char *name : {"main.cpp", "dialog.cpp", "dialog.h"})
        QVERIFY2(f.exists(QString::fromLatin1(name)), name);
    // The run itself created src, so undoing the move includes removing the folder again.
    QVERIFY(!f.exists(QStringLiteral("src")));
    QVERIFY(f.lines().contains(QStringLiteral(" !! ...Failed to open .pro File!")));
    QCOMPARE(f.lines().constLast(),
             " !! Setup abgebrochen: die verschobenen Dateien liegen wieder in " + f.dir);
}

void TestRestructureSteps::recordThatCannotBeSavedUndoesTheMove_data()
{
    // Decides whether the undo can succeed. If the .pro file can't be written back, it goes on
    // naming src/, and moving the files home would break those references.
    QTest::addColumn<bool>("proLocked"); // the .pro file becomes unwritable once it was written

    QTest::newRow("the move is undone") << false;
    QTest::newRow(".pro file that cannot be restored keeps the files where it names them") << true;
}

void TestRestructureSteps::recordThatCannotBeSavedUndoesTheMove()
{
    QFETCH(bool, proLocked);
    Fixture f;
    const QByteArray pro = "SOURCES += main.cpp version.cpp\r\n";
    f.write(QStringLiteral("App.pro"), pro);
    f.write(QStringLiteral("main.cpp"), "//\n");
    f.write(QStringLiteral("version.cpp"), "const char *APP_VERSION = \"1.2.3\";\n");
    f.record->moveFilesToSrcDir = true;
    f.record->versionFile = QStringLiteral("version.cpp");
    std::unique_ptr<UnwritablePath> locked;
    int changes = 0;
    // The list keeps a change it could not save in memory, as the project list does.
    f.harness->context.changeRecord = [&](const std::function<void(ProjektData &)> &change) {
        change(*f.record);
        if (++changes == 1 && proLocked)
            locked = std::make_unique<UnwritablePath>(f.record->proFilePath);
        return false;
    };

    QVERIFY(!f.run());
    if (proLocked && !locked->holds())
        QSKIP("this process can write every file here");
    const QByteArray after = f.pro();
    // All three checks turn on proLocked. When locked, src/main.cpp exists, main.cpp doesn't, and
    // the .pro text contains "src/main.cpp"; otherwise it is the reverse. A mix of the two states
    // fails.
    for (const QString name : {"main.cpp", "version.cpp"}) {
        QCOMPARE(f.exists(QStringLiteral("src/") + name), proLocked);
        QCOMPARE(f.exists(name), !proLocked);
        QCOMPARE(after.contains(("src/" + name).toUtf8()), proLocked);
    }
    // Record and files agree: the record follows the files, or goes back with them.
    QCOMPARE(f.record->versionFile,
             proLocked ? QStringLiteral("src/version.cpp") : QStringLiteral("version.cpp"));
    // Only version.cpp holds this version, so the value shows that the path in the record leads to
    // the file where it now lies.
    QCOMPARE(f.record->currentVersion(), QStringLiteral("1.2.3"));
    if (proLocked) {
        QVERIFY(
            f.lines().contains(" !! Die .pro-Datei lässt sich nicht mehr zurückschreiben: die Dateien, die "
                               "sie schon in src/ nennt, bleiben dort."));
        QCOMPARE(f.lines().constLast(),
                 " !! Setup abgebrochen: nicht alle verschobenen Dateien liegen wieder in " + f.dir);
    } else {
        // After a full undo the .pro file has its old bytes back, CR LF included, and the src
        // folder made by the run is gone.
        QCOMPARE(after, pro);
        QVERIFY(!f.exists(QStringLiteral("src")));
        QCOMPARE(f.lines().constLast(),
                 " !! Setup abgebrochen: die verschobenen Dateien liegen wieder in " + f.dir);
    }
}

// The path keeps its kind: relative stays relative and absolute stays absolute. "./version.h"
// comes back as "src/version.h", without the dot. Paths to files that don't move, and an empty
// path, stay as they are.
void TestRestructureSteps::sourceMoveTakesTheVersionFileAlong_data()
{
    QTest::addColumn<QString>("versionFile"); // "@" stands for the project folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative") << "main.cpp"
                              << "src/main.cpp";
    QTest::newRow("absolute") << "@main.cpp"
                              << "@src/main.cpp";
    QTest::newRow("dot relative") << "./version.h"
                                  << "src/version.h";
    QTest::newRow("already in src") << "src/other.h"
                                    << "src/other.h";
    QTest::newRow("not a source") << "version.txt"
                                  << "version.txt";
    QTest::newRow("none") << ""
                          << "";
}

void TestRestructureSteps::sourceMoveTakesTheVersionFileAlong()
{
    QFETCH(QString, versionFile);
    QFETCH(QString, expected);
    Fixture f;
    f.write(QStringLiteral("App.pro"), "SOURCES += main.cpp\nHEADERS += version.h\n");
    f.write(QStringLiteral("main.cpp"), "#define APP_VERSION \"1.2.3\"\n");
    f.write(QStringLiteral("version.h"), "#define APP_VERSION \"1.2.3\"\n");
    f.write(QStringLiteral("src/other.h"), "#define APP_VERSION \"1.2.3\"\n");
    f.write(QStringLiteral("version.txt"), "#define APP_VERSION \"1.2.3\"\n");
    f.record->moveFilesToSrcDir = true;
    f.record->versionIdentifier = QStringLiteral("APP_VERSION");
    // The marker is replaced on a copy once the temporary folder is known, and the expected value
    // below gets the same treatment.
    f.record->versionFile = QString(versionFile).replace(QLatin1Char('@'), f.dir);

    QVERIFY(f.run());
    QCOMPARE(f.record->versionFile, QString(expected).replace(QLatin1Char('@'), f.dir));
    // A matching path alone could still lead nowhere, so the version is read through it as well.
    // With no version file there is nothing to read.
    if (!expected.isEmpty())
        QCOMPARE(f.record->currentVersion(), QStringLiteral("1.2.3"));
}

void TestRestructureSteps::sourceMoveFailures_data()
{
    // Both faults have to be noticed before the first file is moved, since the test expects the
    // error line to be the only output.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expectedLine");

    QTest::newRow("missing .pro file") << "no pro"
                                       << " !! ...Failed to open .pro File!";
    QTest::newRow("src is a file") << "src file"
                                   << " !!  Failed to create Folder 'src' !";
}

void TestRestructureSteps::sourceMoveFailures()
{
    QFETCH(QString, situation);
    QFETCH(QString, expectedLine);

    Fixture f;
    f.write(QStringLiteral("main.cpp"), "//\n");
    if (situation == QLatin1String("no pro"))
        QFile::remove(f.record->proFilePath);
    else
        f.write(QStringLiteral("src"), "a file");
    f.record->moveFilesToSrcDir = true;

    QVERIFY(!f.run());
    // The log holds exactly one line: no move was announced and none had to be undone, which is
    // why the closing message of an undone setup is absent.
    QCOMPARE(f.lines(), QStringList{expectedLine});
    QVERIFY(f.exists(QStringLiteral("main.cpp")));
}

void TestRestructureSteps::proFileIsReplacedNotRewrittenInPlace()
{
    // A second name for the old file still shows the old content: the new .pro file was written
    // beside it and put in its place, so a write that breaks off cannot leave half a file.
    Fixture f;
    f.write(QStringLiteral("App.pro"), "SOURCES += main.cpp\n");
    f.write(QStringLiteral("main.cpp"), "//\n");
    const QString secondName = f.world.path() + QStringLiteral("/old.pro");
    // A hard link is a second name for the same file data. Writing into the file in place would
    // show under both names; putting a new file in its place leaves this name with the old
    // content.
    QVERIFY(TestPlatform::makeHardLink(f.record->proFilePath, secondName));
    // The library block and the source move both change the .pro file, so the final text below
    // covers both writes.
    f.record->addUpdaterLib = true;
    f.record->moveFilesToSrcDir = true;

    QVERIFY(f.run());
    QCOMPARE(readAll(secondName), QByteArray("SOURCES += main.cpp\n"));
    QCOMPARE(f.pro(), "SOURCES += src/main.cpp\n" + libraryBlock());
}

void TestRestructureSteps::secondSetupRunChangesNothing_data()
{
    QTest::addColumn<QString>("folderName");

    // The folder names differ in blanks and umlauts, as the paths pass through the record, the
    // copy of the icon and the move.
    QTest::newRow("plain") << "App";
    QTest::newRow("blanks") << "Mein Projekt";
    QTest::newRow("umlauts") << "Größe Übung";
}

void TestRestructureSteps::secondSetupRunChangesNothing()
{
    QFETCH(QString, folderName);

    Fixture f(folderName);
    writeFile(f.world.path() + QStringLiteral("/logo.ico"), "ICON");
    f.write(QStringLiteral("App.pro"), "SOURCES += main.cpp\nHEADERS += app.h\n");
    f.write(QStringLiteral("main.cpp"), "//\n");
    f.write(QStringLiteral("app.h"), "//\n");
    f.record->addAppIcon = true;
    f.record->appIconPath = f.world.path() + QStringLiteral("/logo.ico");
    f.record->addUpdaterLib = true;
    f.record->moveFilesToSrcDir = true;

    const QString project = QDir(f.dir).absolutePath();
    // The second argument leaves the project folder out, so this covers the rest of the world:
    // beside.txt and logo.ico. The chosen icon must be copied from there, not moved.
    const auto outsideBefore = snapshot(f.world.path(), project);
    QVERIFY(f.run());
    // The blocks come in the order of the sub-steps. The move, which runs last, rewrites the two
    // source entries and leaves the appended blocks alone.
    QCOMPARE(f.pro(), "SOURCES += src/main.cpp\nHEADERS += src/app.h\n" + kIconBlock + libraryBlock());
    QCOMPARE(snapshot(f.world.path(), project), outsideBefore);

    // Taken after the first run, so the second is measured against a finished setup. The record is
    // the same one and by now names the icon inside the project, which leads to the "already
    // copied" branch.
    const auto projectBefore = snapshot(project);
    // Without this the log would still hold the lines of the first run, and the comparison at the
    // end would fail.
    f.harness->lines.clear();
    QVERIFY(f.run());
    QCOMPARE(snapshot(project), projectBefore);
    QCOMPARE(snapshot(f.world.path(), project), outsideBefore);
    // No move line appears although the flag is still set: the sources are in src already, and no
    // other file in the project folder qualifies.
    QCOMPARE(f.lines(),
             (QStringList{" > Setup App Icon...", "     ...skip it! Icon is already copied! ",
                          " > Adding icon to .pro File...",
                          "     ...skip it: .pro File already contains RC_ICONS!", " > Add KestrupLib...",
                          "     ...skip it: .pro File already contains Kestrup-Lib!"}));
}

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates for it is
// included at the end, where the class is already known. Without that include the test program
// would not link.
FENNWERK_TEST_MAIN(TestRestructureSteps)
#include "tst_restructuresteps.moc"
