/*
 * Runs the project restructuring on small qmake projects written to a temporary folder, then lets
 * the real qmake, and mostly make too, judge the result. A test writes its files, makes a project
 * record, wraps it in a StepHarness and calls restructureProject(); after that it checks the files
 * on disk, the .pro text and the exit codes. The helpers return -1 where a tool did not finish, so
 * a single comparison with 0 covers failures of every kind. The settings store is shared between
 * the tests, so each one clears it before its run. On Windows the tests skip.
 */
#include "steps/restructuresteps.h"
#include "steps/setupcheck.h"

#include "data/projektdata.h"
#include "statistics/measuring.h"

#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/unwritablepath.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace StepTestTools;

namespace {

// Sources, headers and forms of a small but real widgets program, with names that contain
// each other (window / mainwindow, view / listview, dialog / settingsdialog).
const QStringList kSources = {"main.cpp", "window.cpp",         "mainwindow.cpp", "dialog.cpp",
                              "view.cpp", "settingsdialog.cpp", "listview.cpp"};
const QStringList kHeaders = {"window.h", "mainwindow.h",     "dialog.h",
                              "view.h",   "settingsdialog.h", "listview.h"};
const QStringList kForms = {"mainwindow.ui", "dialog.ui", "settingsdialog.ui"};

// Mixes the ways a file can be listed: bare names, names behind $$PWD/, continued lines and a last
// line without a backslash. Since window.cpp is also the tail of mainwindow.cpp, a plain text
// replacement would turn the latter into mainsrc/window.cpp. RC_ICONS is already set, so the
// chosen icon has to be added beside it.
const QByteArray kPro = "QT += core gui widgets\n"
                        "\n"
                        "TARGET = App\n"
                        "TEMPLATE = app\n"
                        "VERSION = 1.2.3\n"
                        "RC_ICONS = icons/logo.ico\n"
                        "\n"
                        "SOURCES += \\\n"
                        "    main.cpp \\\n"
                        "    window.cpp \\\n"
                        "    mainwindow.cpp \\\n"
                        "    dialog.cpp \\\n"
                        "    $$PWD/view.cpp \\\n"
                        "    settingsdialog.cpp \\\n"
                        "    listview.cpp\n"
                        "\n"
                        "HEADERS += \\\n"
                        "    window.h \\\n"
                        "    mainwindow.h \\\n"
                        "    dialog.h \\\n"
                        "    $$PWD/view.h \\\n"
                        "    settingsdialog.h \\\n"
                        "    listview.h\n"
                        "\n"
                        "FORMS += \\\n"
                        "    mainwindow.ui \\\n"
                        "    dialog.ui \\\n"
                        "    settingsdialog.ui\n"
                        "\n"
                        "RESOURCES += resources.qrc\n";

// The class name goes into the XML twice and unescaped, so it must be a plain identifier: "Window"
// gives <class>Window</class> and name="Window".
QByteArray form(const QString &className)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n <class>" + className.toUtf8() +
           "</class>\n <widget class=\"QWidget\" name=\"" + className.toUtf8() +
           "\"/>\n <resources/>\n <connections/>\n</ui>\n";
}

// The fixed path wins over the search path; the result is empty if neither place has qmake, which
// the tests check before they do anything else.
QString qmakeProgram()
{
    const QString debians = QStringLiteral("/usr/lib/qt6/bin/qmake");
    if (QFileInfo(debians).isExecutable())
        return debians;
    return QStandardPaths::findExecutable(QStringLiteral("qmake6"));
}

struct QmakeResult
{
    // Stays -1, with empty output, when qmake could not be started or ran out of time.
    int exitCode = -1;
    QString output;
};

// Lets qmake read the project into a build folder of its own, as a shadow build does.
QmakeResult readWithQmake(const QString &proFile, const QString &buildFolder)
{
    // The folder has to exist before the start, as it becomes the working directory and qmake
    // writes its Makefile there.
    QDir().mkpath(buildFolder);
    QProcess qmake;
    qmake.setWorkingDirectory(buildFolder);
    // qmake reports a missing file as a warning and can still exit with 0. Merging stderr into the
    // output lets callers search it for "Failure to find".
    qmake.setProcessChannelMode(QProcess::MergedChannels);
    qmake.start(qmakeProgram(), {proFile});
    QmakeResult result;
    // Also false when the program did not start. On a timeout the QProcess destructor kills the
    // process as the function returns.
    if (!qmake.waitForFinished(60000))
        return result;
    // After a crash exitCode() means nothing, so a crash is mapped to -1 as well.
    result.exitCode = qmake.exitStatus() == QProcess::NormalExit ? qmake.exitCode() : -1;
    result.output = QString::fromLocal8Bit(qmake.readAll());
    return result;
}

// Builds the project with qmake and make in buildFolder; make's exit code, or -1.
int buildWithQmakeAndMake(const QString &proFile, const QString &buildFolder, QString *output)
{
    // The caller's output is replaced by qmake's text first and extended by make's later, so one
    // string can serve several builds. The pointer must not be null. Passing the project's own
    // folder as buildFolder gives an in-source build.
    const QmakeResult qmake = readWithQmake(proFile, buildFolder);
    *output = qmake.output;
    if (qmake.exitCode != 0)
        return -1;
    QProcess make;
    make.setWorkingDirectory(buildFolder);
    make.setProcessChannelMode(QProcess::MergedChannels);
    // With -s make does not echo its commands, which keeps the output down to what the tools
    // themselves report.
    make.start(QStandardPaths::findExecutable(QStringLiteral("make")), {QStringLiteral("-s")});
    if (!make.waitForFinished(180000))
        return -1;
    *output += QString::fromLocal8Bit(make.readAll());
    return make.exitStatus() == QProcess::NormalExit ? make.exitCode() : -1;
}

} // namespace

// Qt Test finds the tests through the meta-object: each private slot is a test, run in the order
// of declaration.
class TestQmakeProject : public QObject
{
    Q_OBJECT

private slots:
    void movedProjectStillReadsCleanly();
    void inSourceBuildStaysWhereItIs();
    // The _data suffix ties this slot to the test of the same name; it is not a test itself but
    // supplies its rows.
    void failedSetupLeavesAProjectThatBuilds_data();
    void failedSetupLeavesAProjectThatBuilds();
    void libraryFolderWithABlankLinks();
};

// Moves a project with overlapping file names and checks three things in turn: where the files
// lie, how the .pro file names them, and that qmake resolves those names. Nothing is compiled
// here, so the sources can be bare comments.
void TestQmakeProject::movedProjectStillReadsCleanly()
{
#ifdef Q_OS_WIN
    QSKIP(TestPlatform::kNoQmake);
#endif
    QVERIFY2(!qmakeProgram().isEmpty(), "Debian's qmake (package qmake6) is needed");
    settingsStore().clear();
    // This folder need not exist, because the test only runs qmake and never links.
    settingsStore().setValue(QStringLiteral("KestrupLibPath"), QStringLiteral("/home/dev/Kestrup/"));

    QTemporaryDir world;
    // A failed QVERIFY or QCOMPARE returns from the test at once. With removal switched off until
    // the last line, the folder is then still there to look at.
    world.setAutoRemove(false);
    // The blank and the umlaut make sure that paths needing quotes or a non-ASCII encoding pass
    // through the steps and qmake.
    const QString dir = world.path() + QStringLiteral("/Mein Qt-Projekt Ä/");
    writeFile(dir + QStringLiteral("App.pro"), kPro);
    for (const QString &name : kSources + kHeaders)
        writeFile(dir + name, "// " + name.toUtf8() + "\n");
    for (const QString &name : kForms)
        writeFile(dir + name, form(QFileInfo(name).baseName()));
    // The .pro file does not list this header, though its name contains that of a form; it must
    // stay in place.
    writeFile(dir + QStringLiteral("ui_mainwindow.h"), "// left by an earlier in-source build\n");
    writeFile(dir + QStringLiteral("resources.qrc"),
              "<RCC>\n    <qresource prefix=\"/\">\n        <file>icons/logo.png</file>\n    "
              "</qresource>\n</RCC>\n");
    writeFile(dir + QStringLiteral("icons/logo.png"), "PNG");
    writeFile(dir + QStringLiteral("icons/logo.ico"), "ICO");
    // Lies outside the project, and its content "ICON" differs from the "ICO" of logo.ico, so the
    // later comparison shows which icon was copied.
    writeFile(world.path() + QStringLiteral("/chosen.ico"), "ICON");

    // The project as the user brought it must read cleanly, or the check below proves nothing.
    const QmakeResult before =
        readWithQmake(dir + QStringLiteral("App.pro"), world.path() + QStringLiteral("/before"));
    QCOMPARE(before.exitCode, 0);
    QVERIFY2(!before.output.contains(QLatin1String("Failure to find")), qPrintable(before.output));

    auto record = makeProject(dir + QStringLiteral("App.pro"));
    record->addAppIcon = true;
    record->appIconPath = world.path() + QStringLiteral("/chosen.ico");
    record->addUpdaterLib = true;
    record->moveFilesToSrcDir = true;
    StepHarness harness(record.get());
    QVERIFY(RestructureSteps(harness.context).restructureProject());

    // Each listed file must have moved, not been copied: present under src/ and gone from the old
    // place.
    for (const QString &name : kSources + kHeaders + kForms) {
        QVERIFY2(QFileInfo::exists(dir + QStringLiteral("src/") + name), qPrintable(name));
        QVERIFY2(!QFileInfo::exists(dir + name), qPrintable(name));
    }
    QVERIFY(QFileInfo::exists(dir + QStringLiteral("ui_mainwindow.h")));
    QVERIFY(QFileInfo::exists(dir + QStringLiteral("resources.qrc")));
    QCOMPARE(readAll(dir + QStringLiteral("icons/appicon.ico")), QByteArray("ICON"));

    const QByteArray pro = readAll(dir + QStringLiteral("App.pro"));
    // The user's own RC_ICONS line must survive unchanged; the chosen icon comes as a separate +=
    // line limited to win32.
    QVERIFY(pro.contains("VERSION = 1.2.3\nRC_ICONS = icons/logo.ico\n"));
    QVERIFY(pro.contains("    src/window.cpp \\\n    src/mainwindow.cpp \\\n"));
    QVERIFY(pro.contains("    $$PWD/src/view.cpp \\\n"));
    QVERIFY(pro.contains("    src/settingsdialog.ui\n"));
    QVERIFY(pro.contains("win32:RC_ICONS += icons/appicon.ico\n"));
    QVERIFY(pro.contains("-lKestrup"));

    const QmakeResult after =
        readWithQmake(dir + QStringLiteral("App.pro"), world.path() + QStringLiteral("/after"));
    QCOMPARE(after.exitCode, 0);
    QVERIFY2(!after.output.contains(QLatin1String("Failure to find")), qPrintable(after.output));

    // qmake found every moved file where the .pro file now says it is.
    const QByteArray makefile = readAll(world.path() + QStringLiteral("/after/Makefile"));
    // The src/ prefix keeps the overlapping names apart: "src/view.cpp" is not part of
    // "src/listview.cpp", so one file cannot vouch for another.
    for (const QString &name : kSources + kHeaders + kForms)
        QVERIFY2(makefile.contains(("src/" + name).toUtf8()), qPrintable(name));

    world.setAutoRemove(!QTest::currentTestFailed());
}

// Builds a project in its own folder first, so that generated files lie among the sources, then
// checks that these are neither counted nor moved.
void TestQmakeProject::inSourceBuildStaysWhereItIs()
{
#ifdef Q_OS_WIN
    QSKIP(TestPlatform::kNoQmake);
#endif
    QVERIFY2(!qmakeProgram().isEmpty(), "Debian's qmake (package qmake6) is needed");
    settingsStore().clear();
    QTemporaryDir world;
    world.setAutoRemove(false);
    // Each kind of input yields one generated file: Q_OBJECT in window.h gives moc_window.cpp,
    // window.ui gives ui_window.h and data.qrc gives qrc_data.cpp.
    const QMap<QString, QByteArray> sources{
        {QStringLiteral("App.pro"), "QT += widgets\nTARGET = App\nSOURCES += main.cpp window.cpp\n"
                                    "HEADERS += window.h\nFORMS += window.ui\nRESOURCES += data.qrc\n"},
        {QStringLiteral("main.cpp"), "// the program\n#include \"window.h\"\nint main() { return 0; }\n"},
        {QStringLiteral("window.h"),
         "#pragma once\n#include <QWidget>\n// a window\nclass Window : public QWidget\n"
         "{\n    Q_OBJECT\n};\n"},
        {QStringLiteral("window.cpp"), "#include \"window.h\"\n#include \"ui_window.h\"\n"},
        {QStringLiteral("window.ui"), form(QStringLiteral("Window"))},
        {QStringLiteral("data.qrc"),
         "<RCC>\n<qresource prefix=\"/\">\n<file>data.txt</file>\n</qresource>\n</RCC>\n"},
        {QStringLiteral("data.txt"), QByteArray(4000, 'x')},
    };
    const QString dir = world.path() + QStringLiteral("/App/");
    // An identical copy that is never built. Its counts are the reference for the built project,
    // so no numbers have to be written into the test.
    const QString plain = world.path() + QStringLiteral("/Plain/");
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        writeFile(dir + it.key(), it.value());
        writeFile(plain + it.key(), it.value());
    }
    QString output;
    // Project folder and build folder are the same here, which puts the generated files next to
    // the sources.
    QCOMPARE(buildWithQmakeAndMake(dir + QStringLiteral("App.pro"), dir, &output), 0);
    const QStringList generated{"moc_window.cpp", "moc_predefs.h", "ui_window.h", "qrc_data.cpp"};
    for (const QString &name : generated)
        QVERIFY2(QFileInfo::exists(dir + name), qPrintable(name + QLatin1Char('\n') + output));

    auto record = makeProject(dir + QStringLiteral("App.pro"));
    const auto plainRecord = makeProject(plain + QStringLiteral("App.pro"));
    const quint64 lines = countNonEmptyLines(plainRecord.get());
    const quint64 comments = countSlashCommentLines(plainRecord.get());
    // Equal counts show that the files generated by the build add nothing to the statistics.
    QCOMPARE(countNonEmptyLines(record.get()), lines);
    QCOMPARE(countSlashCommentLines(record.get()), comments);

    record->moveFilesToSrcDir = true;
    StepHarness harness(record.get());
    QVERIFY(RestructureSteps(harness.context).restructureProject());
    for (const QString &name : generated)
        QVERIFY2(QFileInfo::exists(dir + name) && !QFileInfo::exists(dir + QStringLiteral("src/") + name),
                 qPrintable(name));
    for (const QString name : {"main.cpp", "window.h", "window.cpp", "window.ui"})
        QVERIFY2(QFileInfo::exists(dir + QStringLiteral("src/") + name), qPrintable(name));
    // The same record is counted again after the move: the sources must still be found under src/,
    // and the generated files must still be left out.
    QCOMPARE(countNonEmptyLines(record.get()), lines);
    QCOMPARE(countSlashCommentLines(record.get()), comments);

    // And the moved project builds from src/.
    QCOMPARE(buildWithQmakeAndMake(dir + QStringLiteral("App.pro"), world.path() + QStringLiteral("/build"),
                                   &output),
             0);
    world.setAutoRemove(!QTest::currentTestFailed());
}

void TestQmakeProject::failedSetupLeavesAProjectThatBuilds_data()
{
    // The two rows differ in when the .pro file becomes unwritable, and so in how far the setup
    // gets and which line it logs last.
    QTest::addColumn<bool>("lockedBeforeTheRun"); // else when the first file moves
    QTest::addColumn<QString>("expectedLine");

    QTest::newRow("read-only .pro file")
        << true << QStringLiteral(" !! Setup abgebrochen, bevor etwas geändert wurde!");
    QTest::newRow("unwritable between check and rewrite")
        << false << QStringLiteral(" !! Setup abgebrochen: die verschobenen Dateien liegen wieder in %DIR%");
}

// Makes the .pro file unwritable at one of two moments and checks that the setup gives up, that
// the sources are back where they were, and that the project still builds.
void TestQmakeProject::failedSetupLeavesAProjectThatBuilds()
{
    QFETCH(bool, lockedBeforeTheRun);
    QFETCH(QString, expectedLine);
#ifdef Q_OS_WIN
    QSKIP(TestPlatform::kNoQmake);
#endif
    QVERIFY2(!qmakeProgram().isEmpty(), "Debian's qmake (package qmake6) is needed");

    QTemporaryDir world;
    world.setAutoRemove(false);
    // The library block links the library off Windows too: an empty one stands in for it.
    settingsStore().clear();
    settingsStore().setValue(QStringLiteral("KestrupLibPath"), world.path() + QStringLiteral("/Kestrup/"));
    // These eight bytes are the header of an ar archive without members, so the linker finds a
    // library that defines nothing.
    writeFile(world.path() + QStringLiteral("/Kestrup/release/libKestrup.a"), "!<arch>\n");
    const QString dir = world.path() + QStringLiteral("/App/");
    const QString pro = dir + QStringLiteral("App.pro");
    // Written with CRLF line ends, so that the check for "-lKestrup\r\n" below can tell whether
    // added lines follow the file's own style.
    writeFile(pro, "QT = core\r\nCONFIG += console\r\nTARGET = App\r\n"
                   "SOURCES += main.cpp \\\r\n    counter.cpp\r\nHEADERS += counter.h\r\n");
    // Q_OBJECT makes the build depend on HEADERS: if qmake could not find counter.h, moc would not
    // run for it and linking would fail.
    writeFile(dir + QStringLiteral("counter.h"), "#pragma once\n#include <QObject>\n"
                                                 "class Counter : public QObject\n{\n    Q_OBJECT\n"
                                                 "public:\n    int value() const;\n};\n");
    writeFile(dir + QStringLiteral("counter.cpp"),
              "#include \"counter.h\"\nint Counter::value() const { return 0; }\n");
    writeFile(dir + QStringLiteral("main.cpp"),
              "#include \"counter.h\"\nint main() { return Counter().value(); }\n");
    // Maps file names to contents and must be taken before the run, since everything afterwards is
    // compared with it.
    const auto before = snapshot(dir);

    auto record = makeProject(pro);
    record->addUpdaterLib = true;
    record->moveFilesToSrcDir = true;
    StepHarness harness(record.get());
    // Held by pointer because the lock may start in the middle of the run and has to end before
    // the checks. Declared after world, it is also destroyed before the folder on an early return.
    std::unique_ptr<UnwritablePath> locked;
    if (lockedBeforeTheRun)
        locked = std::make_unique<UnwritablePath>(pro);
    // The log serves as the trigger: the first line starting with " >  Move " locks the .pro file
    // while the setup is running. The test on locked keeps later move lines, and the row that
    // locked beforehand, from locking again. Passing the line on to stepLog keeps the harness's
    // own handling of it.
    harness.context.log = [&](const QString &line) {
        harness.stepLog(line);
        if (!locked && line.startsWith(QLatin1String(" >  Move ")))
            locked = std::make_unique<UnwritablePath>(pro);
    };
    // What the setup run does first.
    const bool ran =
        SetupCheck(harness.context).run() && RestructureSteps(harness.context).restructureProject();
    // Must come before the checks: where the lock has no effect, as for a process running as root,
    // the setup may succeed and would look like a failed test.
    if (!locked || !locked->holds())
        QSKIP("this process can write every file here");
    QVERIFY(!ran);
    // Only the second row contains %DIR%; the first passes through the replacement unchanged. dir
    // ends in a slash, so the logged path must too.
    QCOMPARE(harness.lines.constLast(), QString(expectedLine).replace(QStringLiteral("%DIR%"), dir));
    // Released before the folder is read and built again.
    locked.reset();
    // Nothing moved; a .pro that could still be written got the library block before the move
    // failed, and kept it.
    auto after = snapshot(dir);
    // take() also removes the entry, so the comparison below covers only the files that must be
    // unchanged.
    const QByteArray proAfter = after.take(QStringLiteral("App.pro"));
    const QByteArray proBefore = before.value(QStringLiteral("App.pro"));
    // The pattern drops exactly App.pro from the old names. Comparing the whole lists finds a lost
    // file as well as a leftover one, such as a file still under src/.
    QCOMPARE(after.keys(),
             QStringList(before.keys()).filter(QRegularExpression(QStringLiteral("^(?!App\\.pro$)"))));
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QCOMPARE(it.value(), before.value(it.key()));
    if (lockedBeforeTheRun) {
        QCOMPARE(proAfter, proBefore);
    } else {
        // The old text must be an untouched beginning, which means the library block was appended
        // and no listed path rewritten.
        QVERIFY(proAfter.startsWith(proBefore));
        QVERIFY(proAfter.contains("-lKestrup\r\n"));
        QVERIFY(!proAfter.contains("src/"));
    }

    QString output;
    // In the second row the .pro file now asks for -lKestrup, so this build also shows that the
    // library block left behind works.
    QCOMPARE(buildWithQmakeAndMake(pro, world.path() + QStringLiteral("/build"), &output), 0);
    QVERIFY2(!output.contains(QLatin1String("Failure to find")), qPrintable(output));
    QVERIFY(QFileInfo(world.path() + QStringLiteral("/build/App")).isExecutable());
    world.setAutoRemove(!QTest::currentTestFailed());
}

// The package is unpacked to C:\Program Files\Fennwerk, so its updater library folder has a
// blank: the library block must still link it.
void TestQmakeProject::libraryFolderWithABlankLinks()
{
#ifdef Q_OS_WIN
    QSKIP(TestPlatform::kNoQmake);
#endif
    QVERIFY2(!qmakeProgram().isEmpty(), "Debian's qmake (package qmake6) is needed");
    QTemporaryDir world;
    world.setAutoRemove(false);
    // The blank in "Program Files" would split an unquoted path into two arguments on the compiler
    // and linker command lines.
    const QString library = world.path() + QStringLiteral("/Program Files/Fennwerk/Kestrup/kestrup/");
    settingsStore().clear();
    settingsStore().setValue(QStringLiteral("KestrupLibPath"), library);
    writeFile(library + QStringLiteral("release/libKestrup.a"), "!<arch>\n");
    // main.cpp includes this header in angle brackets, so it compiles only if the library block
    // also passes this folder, blank included, as an include path.
    writeFile(library + QStringLiteral("kestrupheader.h"), "#pragma once\ninline int kestrup() { return 0; }\n");
    const QString dir = world.path() + QStringLiteral("/App/");
    writeFile(dir + QStringLiteral("App.pro"), "QT = core\nCONFIG += console\nTARGET = App\nSOURCES += main.cpp\n");
    writeFile(dir + QStringLiteral("main.cpp"), "#include <kestrupheader.h>\nint main() { return kestrup(); }\n");

    auto record = makeProject(dir + QStringLiteral("App.pro"));
    // Only the library is requested and no move, so a failure here points to the library block.
    record->addUpdaterLib = true;
    StepHarness harness(record.get());
    QVERIFY(RestructureSteps(harness.context).restructureProject());
    QString output;
    // One exit code covers both uses of the path: the include path when compiling and the library
    // path when linking.
    QCOMPARE(buildWithQmakeAndMake(dir + QStringLiteral("App.pro"), world.path() + QStringLiteral("/build"), &output),
             0);
    world.setAutoRemove(!QTest::currentTestFailed());
}

// The class with Q_OBJECT is declared in a .cpp file, so moc's output has to be included at the
// end, after the class is complete.
FENNWERK_TEST_MAIN(TestQmakeProject)
#include "tst_qmakeproject.moc"
