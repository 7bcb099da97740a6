/*
 * Runs RestructureSteps on a qmake project written to a temporary folder and lets the real qmake
 * judge the result. qmake reads the project once before the restructuring, to show that the input
 * is sound, and once after it, each time in a build folder of its own. In between, the test checks
 * that sources, headers and forms moved to src/, that other files stayed, and that the .pro file
 * names the new places. The name lists, kPro and the files written to disk have to agree, or the
 * first reading already fails.
 */
#include "tasks/restructuresteps.h"

#include "data/projektdata.h"

#include "tests/support/testmain.h"
#include "tests/tasks/stepharness.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace StepTestTools;

namespace {

// Sources, headers and forms of a small but real widgets program, with names that contain
// each other (window / mainwindow, view / listview, dialog / settingsdialog).
const QStringList kSources = {"main.cpp", "window.cpp",         "mainwindow.cpp", "dialog.cpp",
                              "view.cpp", "settingsdialog.cpp", "listview.cpp"};
const QStringList kHeaders = {"window.h", "mainwindow.h",     "dialog.h",
                              "view.h",   "settingsdialog.h", "listview.h"};
const QStringList kForms = {"mainwindow.ui", "dialog.ui", "settingsdialog.ui"};

// Covers several ways to write an entry: plain names, names behind $$PWD/, and last entries
// without a backslash. Every name in kSources, kHeaders and kForms has to appear here, since the
// test looks for each of them in the Makefile.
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

QByteArray form(const QString &className)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n <class>" + className.toUtf8() +
           "</class>\n <widget class=\"QWidget\" name=\"" + className.toUtf8() +
           "\"/>\n <resources/>\n <connections/>\n</ui>\n";
}

QString qmakeProgram()
{
    // Debian keeps this qmake outside the usual search path, so it is tried by its full path
    // first. The result is empty when neither is found, which the test checks before anything
    // else.
    const QString debians = QStringLiteral("/usr/lib/qt6/bin/qmake");
    if (QFileInfo(debians).isExecutable())
        return debians;
    return QStandardPaths::findExecutable(QStringLiteral("qmake6"));
}

struct QmakeResult
{
    // Stays -1 when qmake does not start, crashes or takes longer than a minute, so comparing with
    // 0 catches these cases too.
    int exitCode = -1;
    QString output;
};

// Lets qmake read the project into a build folder of its own, as a shadow build does.
QmakeResult readWithQmake(const QString &proFile, const QString &buildFolder)
{
    // The working directory has to exist before the process starts, or the start fails.
    QDir().mkpath(buildFolder);
    QProcess qmake;
    qmake.setWorkingDirectory(buildFolder);
    // Warnings and normal output end up in one text, so the search for "Failure to find" does not
    // depend on the stream qmake uses.
    qmake.setProcessChannelMode(QProcess::MergedChannels);
    qmake.start(qmakeProgram(), {proFile});
    QmakeResult result;
    if (!qmake.waitForFinished(60000))
        return result;
    result.exitCode = qmake.exitStatus() == QProcess::NormalExit ? qmake.exitCode() : -1;
    result.output = QString::fromLocal8Bit(qmake.readAll());
    return result;
}

} // namespace

class TestQmakeProject : public QObject
{
    Q_OBJECT

private slots:
    void movedProjectStillReadsCleanly();
};

void TestQmakeProject::movedProjectStillReadsCleanly()
{
    QVERIFY2(!qmakeProgram().isEmpty(), "Debian's qmake (package qmake6) is needed");
    settingsStore().clear();
    settingsStore().setValue(QStringLiteral("KestrupLibPath"), QStringLiteral("/home/dev/Kestrup/"));

    QTemporaryDir world;
    // A failing QVERIFY or QCOMPARE leaves the function at once, so the folder is kept from the
    // start and stays for inspection; the last line turns removal on again after a pass.
    world.setAutoRemove(false);
    // The spaces and the umlaut put quoting and file name encoding to the test as well.
    const QString dir = world.path() + QStringLiteral("/Mein Qt-Projekt Ä/");
    writeFile(dir + QStringLiteral("App.pro"), kPro);
    for (const QString &name : kSources + kHeaders)
        writeFile(dir + name, "// " + name.toUtf8() + "\n");
    for (const QString &name : kForms)
        writeFile(dir + name, form(QFileInfo(name).baseName()));
    // The .pro file does not list this header, so it has to stay where it is although
    // mainwindow.ui moves.
    writeFile(dir + QStringLiteral("ui_mainwindow.h"), "// left by an earlier in-source build\n");
    writeFile(dir + QStringLiteral("resources.qrc"),
              "<RCC>\n    <qresource prefix=\"/\">\n        <file>icons/logo.png</file>\n    "
              "</qresource>\n</RCC>\n");
    writeFile(dir + QStringLiteral("icons/logo.png"), "PNG");
    writeFile(dir + QStringLiteral("icons/logo.ico"), "ICO");
    // The content differs from logo.ico's "ICO", so the later comparison shows which of the two
    // became appicon.ico.
    writeFile(world.path() + QStringLiteral("/chosen.ico"), "ICON");

    // The project as the user brought it must read cleanly, or the check below proves nothing.
    const QmakeResult before =
        readWithQmake(dir + QStringLiteral("App.pro"), world.path() + QStringLiteral("/before"));
    QCOMPARE(before.exitCode, 0);
    // The exit code is not enough: qmake only warns about a listed file it cannot find and still
    // exits with 0.
    QVERIFY2(!before.output.contains(QLatin1String("Failure to find")), qPrintable(before.output));

    auto record = makeProject(dir + QStringLiteral("App.pro"));
    record->addAppIcon = true;
    record->appIconPath = world.path() + QStringLiteral("/chosen.ico");
    record->addUpdaterLib = true;
    record->moveFilesToSrcDir = true;
    StepHarness harness(record.get());
    QVERIFY(RestructureSteps(harness.context).restructureProject());

    // Both places are checked, since a file that was copied instead of moved would pass the first
    // check alone.
    for (const QString &name : kSources + kHeaders + kForms) {
        QVERIFY2(QFileInfo::exists(dir + QStringLiteral("src/") + name), qPrintable(name));
        QVERIFY2(!QFileInfo::exists(dir + name), qPrintable(name));
    }
    QVERIFY(QFileInfo::exists(dir + QStringLiteral("ui_mainwindow.h")));
    QVERIFY(QFileInfo::exists(dir + QStringLiteral("resources.qrc")));
    QCOMPARE(readAll(dir + QStringLiteral("icons/appicon.ico")), QByteArray("ICON"));

    const QByteArray pro = readAll(dir + QStringLiteral("App.pro"));
    // The project's own icon line has to survive unchanged; the chosen icon comes as an additional
    // win32 line, checked below.
    QVERIFY(pro.contains("VERSION = 1.2.3\nRC_ICONS = icons/logo.ico\n"));
    // Guards against replacing names inside longer ones: putting src/ before every "window.cpp"
    // would turn "mainwindow.cpp" into "mainsrc/window.cpp".
    QVERIFY(pro.contains("    src/window.cpp \\\n    src/mainwindow.cpp \\\n"));
    // The new folder belongs behind $$PWD/, not in front of it.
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
    // The leading "src/" keeps the names apart: "src/view.cpp" is not part of "src/listview.cpp",
    // while "view.cpp" alone would be.
    for (const QString &name : kSources + kHeaders + kForms)
        QVERIFY2(makefile.contains(("src/" + name).toUtf8()), qPrintable(name));

    world.setAutoRemove(!QTest::currentTestFailed());
}

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included here, after the class.
FENNWERK_TEST_MAIN(TestQmakeProject)
#include "tst_qmakeproject.moc"
