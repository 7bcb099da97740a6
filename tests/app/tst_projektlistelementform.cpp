/*
 * Exercises the widget that shows one project as a row of labels and buttons, against a throwaway
 * project folder, Qt kit folder and settings store. Each test writes the files and settings it
 * needs, has makeRow() build the row from the shared project record, then clicks buttons or
 * resizes the row and checks the result. Program starts and opened folders go through replaceable
 * hooks in Platform, which normally record the call instead of carrying it out. Files and settings
 * the row reads while it is built must therefore be in place before makeRow(), unless the test is
 * about a later change.
 */
#include "app/projektlistelementform.h"
#include "data/identity.h"
#include "data/projektdata.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"
#include "platform/toolplaces.h"
#include "resources/resourcebundles.h"
#include "widgets/elidinglabel.h"
#include "widgets/messagebox.h"

#include "tests/support/kitsafetemporarydir.h"
#include "tests/support/messagecollector.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPixmap>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace {

// One call to the detached starter, kept as it was passed, so that a test can check program,
// arguments and working folder separately.
struct StartedProgram
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
};

// This one name serves for the .pro file, the built program and the folder below the install
// folder, so all three change together.
const QString targetName = QStringLiteral("App");

// Each call makes a new QSettings object, which cannot be copied and so has to be returned
// directly. Values set through one temporary are seen by the next, because QSettings objects for
// the same store share their data within a process.
QSettings settingsStore()
{
    return Platform::settingsStore(Identity::organizationName, Identity::applicationName);
}

} // namespace

// Qt Test uses one object of this class for the whole run, so the members carry over from test to
// test unless init() and cleanup() reset them. New tests have to be declared as private slots, or
// Qt Test does not run them.
class TestProjektListElementForm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, and init() and cleanup() around each test function and
    // again around each of its data rows. A slot ending in _data supplies the rows for the test of
    // the same name.
    void initTestCase();
    void init();
    void cleanup();
    void missingFolderShownAsMissing();
    void refreshFollowsTheFiles();

    void formLayout();
    void labelsShowNameAndVersion();
    void traceLines();
    void startButtonNeedsBuiltProgram_data();
    void startButtonNeedsBuiltProgram();
    void releaseButtonFollowsInstaller_data();
    void releaseButtonFollowsInstaller();
    void versionHiddenByWidth_data();
    void versionHiddenByWidth();
    void widenAgainShowsVersion();
    void deployThenStart_data();
    void deployThenStart();
    void deployedFolderIsNotDeployedAgain();
    void kitWithoutDeploymentToolStartsAtOnce();
    void longNameIsCutShortWithTheNameAsToolTip();
    void installedProgramPreferred();
    void startsDetachedForReal();
    void openFolder();
    void gitBashOrGui_data();
    void gitBashOrGui();
    void qtCreator_data();
    void qtCreator();
    void settingsButtonEmitsProjectId();
    void buttonsSayWhatTheyDo_data();
    void buttonsSayWhatTheyDo();
    void gitToolTipFollowsTheSetting();
    void programThatDoesNotStartIsReported_data();
    void programThatDoesNotStartIsReported();

private:
    // The path ends in a slash, and callers append file names to it directly. It needs m_dir, so
    // it can be used between init() and cleanup().
    QString projectDirectory() const { return m_dir->filePath(QStringLiteral("App/")); }
    // The kit lies below a folder named Qt on purpose: the search for Qt Creator goes from such a
    // folder to its Tools/QtCreator/bin.
    QString kitDirectory() const { return m_dir->filePath(QStringLiteral("Qt/6.6.2/mingw_64/bin/")); }
    // The build folder must bring its own trailing slash: "release/" gives <dir>/App/release/App,
    // plus the suffix the platform puts on programs.
    QString builtProgram(const QString &buildFolder) const
    {
        return projectDirectory() + buildFolder + Platform::executableName(targetName);
    }
    void writeFile(const QString &path, const QByteArray &content = QByteArray());
    void writeVersion(const QByteArray &version);
    ProjektListElementForm *makeRow();
    // Gives null when the row has no tool button of that object name; the names are those checked
    // in formLayout().
    QToolButton *button(const char *name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    // The row is given a plain pointer to this record, so the record has to live longer than the
    // row. Tests change it before makeRow() to get another kind of project.
    std::unique_ptr<ProjektData> m_record;
    // Owns the row through Qt's parent and child relation; resetting it deletes the row as well.
    std::unique_ptr<QWidget> m_host;
    // Not an owner. It dangles as soon as m_host is reset, so both are always cleared or replaced
    // together.
    ProjektListElementForm *m_row = nullptr;
    // Filled by the starter that init() installs; it stays empty in tests that put the real
    // starter back.
    QList<StartedProgram> m_started;
    QList<QUrl> m_opened;
};

// The pictures on the buttons come from resources, which have to be registered before the first
// row is made; formLayout() fails on a button without a picture.
void TestProjektListElementForm::initTestCase()
{
    ResourceBundles::registerAll();
}

void TestProjektListElementForm::init()
{
    // A fresh folder for each test and each data row, so no built program or marker file is left
    // over from the one before.
    m_dir = std::make_unique<QTemporaryDir>(kitSafeTemporaryDir());
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(projectDirectory()));
    QVERIFY(QDir().mkpath(kitDirectory()));

    // Clearing first removes choices such as AppGitGui that another test may have stored; after
    // that just the kit path is set.
    settingsStore().clear();
    settingsStore().setValue(QStringLiteral("QtKitDirPath"), kitDirectory());

    m_record = std::make_unique<ProjektData>(QStringLiteral("1.3.0"));
    m_record->validityMagic = ProjektData::VALID_MAGIC;
    m_record->projectName = QStringLiteral("Mein Projekt");
    m_record->proFilePath = projectDirectory() + targetName + QStringLiteral(".pro");
    // The number does not fit into 32 bits, so settingsButtonEmitsProjectId() would notice if the
    // id were cut down on its way through the signal.
    m_record->projectId = 1712345678901;
    // The path is relative to the project folder and the identifier is the macro that
    // writeVersion() defines; the three have to agree. No version file is written here, so a test
    // that wants a version calls writeVersion() itself.
    m_record->versionFile = QStringLiteral("src/version.h");
    m_record->versionIdentifier = QStringLiteral("APP_VERSION");
    m_record->installerEnabled = true;
    writeFile(m_record->proFilePath, "TEMPLATE = app\n");

    // The lists are members of the one test object and would otherwise still hold the starts and
    // folders of the previous test.
    m_started.clear();
    m_opened.clear();
    // The hook captures this and answers true without launching anything, so a click looks
    // successful to the row. cleanup() has to take it out again, because it is global to the
    // process.
    Platform::setDetachedStarter(
        [this](const QString &program, const QStringList &arguments, const QString &workingDirectory) {
            m_started.append({program, arguments, workingDirectory});
            return true;
        });
    Platform::setUrlOpener([this](const QUrl &url) {
        m_opened.append(url);
        return true;
    });
    // Points the search for an installed program into the temporary folder, so that a program of
    // the same name installed on the machine cannot change the outcome.
    // installedProgramPreferred() puts a file there.
    Platform::setInstallFolderForTesting(m_dir->filePath(QStringLiteral("opt/")));
}

void TestProjektListElementForm::cleanup()
{
    // The host goes first and takes the row with it while the record the row points to still
    // exists.
    m_host.reset();
    m_row = nullptr;
    m_record.reset();
    // An empty function takes the recording hook out; startsDetachedForReal() relies on the same
    // call to get real starts.
    Platform::setDetachedStarter({});
    Platform::setUrlOpener({});
    Platform::setInstallFolderForTesting(QString());
    settingsStore().clear();
    // After a failed test the folder stays on disk so that its files can be looked at. This has to
    // be decided before the reset below, whose destructor does the deleting.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

// Creates missing folders on the way and replaces an existing file. Without content the file is
// empty, which is enough where the row just looks whether a file exists. The file gets no execute
// permission on Unix, which the "program not executable" case makes use of.
void TestProjektListElementForm::writeFile(const QString &path, const QByteArray &content)
{
    // QVERIFY returns from this helper alone when it fails; the test is then marked as failed, but
    // the calling function runs on.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The file is flushed and closed when this local object goes out of scope, so the content is
    // on disk when the caller continues.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Writes a header in the form the record describes: "1.4.2" becomes the line #define APP_VERSION
// "1.4.2", which the row then shows as " v1.4.2". Any text is accepted, so tests can also write
// versions the row does not show.
void TestProjektListElementForm::writeVersion(const QByteArray &version)
{
    writeFile(projectDirectory() + QStringLiteral("src/version.h"),
              "#pragma once\n#define APP_VERSION \"" + version + "\"\n");
}

// The row lives in a host widget, as in the main window's list, so that it can be made
// narrower than its layout would allow a window to become.
ProjektListElementForm *TestProjektListElementForm::makeRow()
{
    // Assigning a new host deletes the previous one together with its row, so a test may call this
    // twice to compare two rows. Pointers to widgets of the first row are invalid afterwards.
    m_host = std::make_unique<QWidget>();
    // The host has no layout, so the row keeps its own size until a test resizes it, and resizing
    // the host does not resize the row.
    m_host->resize(1000, 100);
    QPixmap pixmap(64, 64);
    // One plain colour that formLayout() can find again in the icon label.
    pixmap.fill(Qt::darkGreen);
    m_row = new ProjektListElementForm(m_record.get(), pixmap, m_host.get());
    m_host->show();
    // QVERIFY cannot be used here, as it returns without a value and this function returns a
    // pointer. A window that is not exposed is therefore just a warning.
    if (!QTest::qWaitForWindowExposed(m_host.get()))
        qWarning("host window not exposed");
    return m_row;
}

QToolButton *TestProjektListElementForm::button(const char *name) const
{
    return m_row->findChild<QToolButton *>(QLatin1String(name));
}

// Pins down the look of the form: sizes, order of the items, fonts and icons. The object names
// checked here are also the ones the other tests use to find the widgets, so renaming one in the
// form breaks them too.
void TestProjektListElementForm::formLayout()
{
    makeRow();
    // The size the form has by itself, before a test resizes it. Other tests use 903 as the normal
    // width for this reason.
    QCOMPARE(m_row->size(), QSize(903, 82));

    auto *layout = m_row->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"));
    QVERIFY(layout);
    QStringList order;
    // Turns the layout into a list of names from left to right. Spacers have no object name, so
    // they are told apart by whether they may expand; the expanding one keeps the buttons at the
    // right edge.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget())
            order << item->widget()->objectName();
        else if (item->spacerItem())
            order << (item->spacerItem()->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding
                          ? QStringLiteral("expanding spacer")
                          : QStringLiteral("spacer"));
    }
    QCOMPARE(order, QStringList({"spacer", "labelICON", "spacer", "labelBzeichung", "line", "labelVersion",
                                 "expanding spacer", "toolButton", "toolButton_2", "toolButton_3",
                                 "toolButton_4", "toolButton_5", "toolButtonsettings", "spacer"}));

    auto *icon = m_row->findChild<QLabel *>(QStringLiteral("labelICON"));
    QCOMPARE(icon->minimumSize(), QSize(64, 64));
    QCOMPARE(icon->maximumSize(), QSize(64, 64));
    // A dark green pixel proves that the pixmap given to the constructor reached the label.
    QCOMPARE(icon->pixmap().toImage().pixelColor(10, 10), QColor(Qt::darkGreen));

    auto *name = m_row->findChild<QLabel *>(QStringLiteral("labelBzeichung"));
    QCOMPARE(name->minimumWidth(), 180);
    QCOMPARE(name->font().pointSize(), 13);
    QCOMPARE(name->font().weight(), QFont::Bold);
    QCOMPARE(name->alignment(), Qt::Alignment(Qt::AlignCenter));
    QVERIFY(name->wordWrap());

    auto *line = m_row->findChild<QFrame *>(QStringLiteral("line"));
    QCOMPARE(line->frameShape(), QFrame::VLine);
    QCOMPARE(line->frameShadow(), QFrame::Sunken);
    QCOMPARE(line->maximumHeight(), 30);

    QCOMPARE(m_row->findChild<QLabel *>(QStringLiteral("labelVersion"))->font().pointSize(), 10);

    // toolButton_5 has a larger picture than the others, 34 instead of 28, inside the same minimum
    // button size of 42 by 42.
    const QList<QPair<const char *, int>> buttons = {{"toolButton", 28},   {"toolButton_2", 28},
                                                     {"toolButton_3", 28}, {"toolButton_4", 28},
                                                     {"toolButton_5", 34}, {"toolButtonsettings", 28}};
    for (const auto &[objectName, iconSize] : buttons) {
        QToolButton *tool = button(objectName);
        // Stops before the pointer is used and puts the object name into the failure message,
        // since all buttons run through the same loop.
        QVERIFY2(tool, objectName);
        QCOMPARE(tool->text(), QStringLiteral("..."));
        QVERIFY(tool->autoRaise());
        QCOMPARE(tool->minimumSize(), QSize(42, 42));
        QCOMPARE(tool->iconSize(), QSize(iconSize, iconSize));
        // A lost resource path leaves the button without a picture.
        QVERIFY2(!tool->icon().pixmap(iconSize).isNull(), objectName);
    }
}

void TestProjektListElementForm::labelsShowNameAndVersion()
{
    writeVersion("1.4.2");
    makeRow();
    QCOMPARE(m_row->findChild<QLabel *>(QStringLiteral("labelBzeichung"))->text(),
             QStringLiteral("Mein Projekt"));
    // The space in front of the v is part of the label's text.
    QCOMPARE(m_row->findChild<QLabel *>(QStringLiteral("labelVersion"))->text(), QStringLiteral(" v1.4.2"));
}

void TestProjektListElementForm::traceLines()
{
    // Has to exist before the row is made, or the line written by the constructor would be missed.
    MessageCollector debug;
    makeRow();
    // Deleting the host deletes the row, which makes the destructor write its line. cleanup() can
    // reset the empty pointer once more without harm.
    m_host.reset();
    m_row = nullptr;
    // The whole line is compared, including the spaces at its start, because contains() on a
    // string list looks for an equal entry.
    QVERIFY(debug.debugLines().contains(QStringLiteral("       ProjektListElementForm()")));
    QVERIFY(debug.debugLines().contains(QStringLiteral("       ~ProjektListElementForm()")));
}

// The entries are build folders with their trailing slash, as builtProgram() expects them. A
// program in either folder is enough to enable the button.
void TestProjektListElementForm::startButtonNeedsBuiltProgram_data()
{
    QTest::addColumn<QStringList>("builtIn");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no build") << QStringList() << false;
    QTest::newRow("release") << QStringList({"release/"}) << true;
    QTest::newRow("debug") << QStringList({"debug/"}) << true;
    QTest::newRow("both") << QStringList({"release/", "debug/"}) << true;
}

void TestProjektListElementForm::startButtonNeedsBuiltProgram()
{
    QFETCH(QStringList, builtIn);
    QFETCH(bool, enabled);
    // The release folder exists in all rows, so "no build" shows that an empty build folder does
    // not enable the button; the program itself has to be there.
    QDir().mkpath(projectDirectory() + QStringLiteral("release"));
    for (const QString &folder : builtIn)
        writeFile(builtProgram(folder));
    makeRow();
    QCOMPARE(button("toolButton")->isEnabled(), enabled);
}

void TestProjektListElementForm::releaseButtonFollowsInstaller_data()
{
    QTest::addColumn<bool>("installerEnabled");
    QTest::newRow("installer") << true;
    QTest::newRow("no installer") << false;
}

// The record is changed before the row is made, so this checks the state the row starts with.
void TestProjektListElementForm::releaseButtonFollowsInstaller()
{
    QFETCH(bool, installerEnabled);
    m_record->installerEnabled = installerEnabled;
    makeRow();
    QCOMPARE(button("toolButton_3")->isEnabled(), installerEnabled);
}

// The limit lies between 649 and 650: at 650 the version still shows, one pixel less hides it. At
// full width it stays hidden for "0.0.0", which counts as no version, and for "1.4", which lacks
// the third part.
void TestProjektListElementForm::versionHiddenByWidth_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("shown");
    QTest::newRow("wide") << QByteArray("1.4.2") << 903 << true;
    QTest::newRow("650") << QByteArray("1.4.2") << 650 << true;
    QTest::newRow("649") << QByteArray("1.4.2") << 649 << false;
    QTest::newRow("narrow") << QByteArray("1.4.2") << 400 << false;
    QTest::newRow("no version, wide") << QByteArray("0.0.0") << 903 << false;
    QTest::newRow("two-part version, wide") << QByteArray("1.4") << 1000 << false;
}

void TestProjektListElementForm::versionHiddenByWidth()
{
    QFETCH(QByteArray, version);
    QFETCH(int, width);
    QFETCH(bool, shown);
    writeVersion(version);
    makeRow();
    // At width 903 the row already has this size, so those data rows check what the constructor
    // set up rather than a resize.
    m_row->resize(width, 82);
    auto *label = m_row->findChild<QLabel *>(QStringLiteral("labelVersion"));
    auto *line = m_row->findChild<QFrame *>(QStringLiteral("line"));
    // isHidden() tells whether the widget itself was hidden and does not depend on whether its
    // parents are on screen, which isVisible() would. The separating line must follow the label,
    // or it would stand there with nothing beside it.
    QCOMPARE(!label->isHidden(), shown);
    QCOMPARE(!line->isHidden(), shown);
    // Applies to "1.4", which has one dot. "0.0.0" has two, so for that version the text is left
    // unchecked and just the hiding counts.
    if (version.count('.') != 2)
        QVERIFY(label->text().isEmpty());
}

// Hiding must not be final: at 600 the row is below the limit of 650, at 800 above it again, and
// both label and line have to come back without a new row.
void TestProjektListElementForm::widenAgainShowsVersion()
{
    writeVersion("2.0.1");
    makeRow();
    auto *label = m_row->findChild<QLabel *>(QStringLiteral("labelVersion"));
    auto *line = m_row->findChild<QFrame *>(QStringLiteral("line"));
    m_row->resize(600, 82);
    QVERIFY(label->isHidden());
    QVERIFY(line->isHidden());
    m_row->resize(800, 82);
    QVERIFY(!label->isHidden());
    QVERIFY(!line->isHidden());
}

void TestProjektListElementForm::deployThenStart_data()
{
    QTest::addColumn<QStringList>("built");    // build folders holding the program
    QTest::addColumn<QStringList>("deployed"); // build folders holding libstdc++-6.dll
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expectedDeploys");
    // Build folders for which the log must say that deploying was skipped, because they hold no
    // program or are already deployed.
    QTest::addColumn<QStringList>("expectedSkips");
    QTest::addColumn<QString>("expectedStart");

    const QStringList none;
    const QStringList release = {"release/"};
    const QStringList debug = {"debug/"};
    const QStringList both = {"release/", "debug/"};
    QTest::newRow("release needs deploying") << release << none << 0 << release << debug << "release/";
    // Both folders are skipped, for different reasons: release/ already holds the library, debug/
    // holds no program.
    QTest::newRow("release already deployed") << release << release << 0 << none << both << "release/";
    QTest::newRow("both need deploying") << both << none << 0 << both << none << "release/";
    // The tool returns 1 for release/, so debug/ is not tried at all. It is not logged as skipped
    // either, and the release program still starts.
    QTest::newRow("failure stops deploying") << both << none << 1 << release << none << "release/";
    QTest::newRow("only debug built") << debug << none << 0 << debug << release << "debug/";
    // What is deployed and what is started are decided separately: the tool runs for debug/, yet
    // the release program starts.
    QTest::newRow("release deployed, debug not") << both << release << 0 << debug << release << "release/";
    QTest::newRow("debug fails, still starts") << debug << none << 3 << debug << release << "debug/";
}

void TestProjektListElementForm::deployThenStart()
{
    QFETCH(QStringList, built);
    QFETCH(QStringList, deployed);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expectedDeploys);
    QFETCH(QStringList, expectedSkips);
    QFETCH(QString, expectedStart);

    // Takes the place of the deployment tool in the kit folder and notes its calls, so no real kit
    // is needed.
    StandInProgram deployTool(kitDirectory(), Platform::executableName(QStringLiteral("windeployqt")));
    deployTool.setExitCode(exitCode);
    for (const QString &folder : built)
        writeFile(builtProgram(folder));
    for (const QString &folder : deployed)
        writeFile(projectDirectory() + folder + QStringLiteral("libstdc++-6.dll"));

    // The built files have to exist by now: the row sets the state of the start button when it is
    // made, and a click on a disabled button does nothing.
    makeRow();
    MessageCollector debug;
    // Deployment and start are both done when the click returns, as the checks below read the
    // results without waiting.
    QTest::mouseClick(button("toolButton"), Qt::LeftButton);

    QStringList deployArguments;
    // Each run gets exactly one argument, the full path of the program to deploy, and runs in the
    // current folder of the process.
    for (const StandInProgram::Call &call : deployTool.calls()) {
        QCOMPARE(call.arguments.size(), 1);
        QCOMPARE(call.workingDirectory, QDir::currentPath());
        deployArguments << call.arguments.constFirst();
    }
    QStringList expectedArguments;
    for (const QString &folder : expectedDeploys)
        expectedArguments << builtProgram(folder);
    QCOMPARE(deployArguments, expectedArguments);

    QStringList skips;
    for (const QString &folder : expectedSkips)
        skips << QStringLiteral("Skippe windeployqt() für ") + folder;
    // The filter drops other debug output. Comparing the complete lists then also catches a skip
    // message that was not expected.
    QStringList loggedSkips = debug.debugLines().filter(QStringLiteral("Skippe windeployqt()"));
    QCOMPARE(loggedSkips, skips);

    // One start, whatever the deployment tool returned and however many folders hold a program.
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.constFirst().program, builtProgram(expectedStart));
    QCOMPARE(m_started.constFirst().arguments, QStringList());
    QCOMPARE(m_started.constFirst().workingDirectory, QString());
}

void TestProjektListElementForm::deployedFolderIsNotDeployedAgain()
{
    StandInProgram deployTool(kitDirectory(), Platform::executableName(QStringLiteral("windeployqt")));
    writeFile(builtProgram(QStringLiteral("release/")));
    makeRow();

    QTest::mouseClick(button("toolButton"), Qt::LeftButton);
    QCOMPARE(deployTool.callCount(), 1);
    // What the deployment tool puts beside the program marks the folder as done.
    writeFile(projectDirectory() + QStringLiteral("release/libstdc++-6.dll"));
    // The row is neither rebuilt nor refreshed after the marker was written, so this shows that it
    // looks for the marker at the time of the click. The tool's count stays at 1 while the starts
    // go up to 2.
    QTest::mouseClick(button("toolButton"), Qt::LeftButton);
    QCOMPARE(deployTool.callCount(), 1);
    QCOMPARE(m_started.size(), 2);
}

// A Linux Qt kit has no deployment tool: nothing is deployed, the program starts at once.
void TestProjektListElementForm::kitWithoutDeploymentToolStartsAtOnce()
{
#ifdef Q_OS_WIN
    QSKIP("every Windows kit has its deployment tool");
#else
    // A kit as Debian installs it: qmake, no windeployqt.
    StandInProgram qmake(kitDirectory(), QStringLiteral("qmake"));
    writeFile(builtProgram(QStringLiteral("release/")));
    makeRow();

    MessageCollector debug;
    QTest::mouseClick(button("toolButton"), Qt::LeftButton);
    // The other tool in the kit must not be run in place of the missing one.
    QCOMPARE(qmake.callCount(), 0);
    // One message for the whole kit instead of one for each build folder, which deployThenStart()
    // expects when the tool is there.
    QCOMPARE(debug.debugLines().filter(QStringLiteral("Skippe windeployqt()")),
             QStringList{QStringLiteral("Skippe windeployqt(): das Qt Kit hat kein Deployment-Werkzeug")});
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.constFirst().program, builtProgram(QStringLiteral("release/")));
#endif
}

// A long name must not push the buttons out of the row: it wraps and is cut short, and the tool
// tip shows it whole.
void TestProjektListElementForm::longNameIsCutShortWithTheNameAsToolTip()
{
    // The 120 letters in a row offer no place to wrap, so wrapping alone cannot make the name fit
    // and it has to be cut short.
    const QString longName = QStringLiteral("Buchhaltung ") + QString(120, QLatin1Char('X')) +
                             QStringLiteral(" und noch viel mehr Text am Ende");
    m_record->projectName = longName;
    makeRow();
    m_host->resize(903, 90);
    m_row->resize(903, 82);
    // Lets pending layout work run, so that the geometry read below belongs to the new width.
    QApplication::processEvents();

    auto *name = m_row->findChild<ElidingLabel *>(QStringLiteral("labelBzeichung"));
    QVERIFY(name);
    // text() still gives the whole name; cutting it short affects what is painted, not what is
    // stored.
    QCOMPARE(name->text(), longName);
    QCOMPARE(name->toolTip(), longName);
    QVERIFY(name->isElided());
    // The name must not raise the smallest width the row asks for above its normal 903.
    QVERIFY(m_row->minimumSizeHint().width() <= 903);
    QToolButton *settings = button("toolButtonsettings");
    // right() is the last pixel column of the button, so a value below the row's width means that
    // the rightmost button lies completely inside the row.
    QVERIFY2(settings->geometry().right() < m_row->width(), qPrintable(QString::number(settings->x())));

    // A short name is shown whole.
    m_record->projectName = QStringLiteral("Kurz");
    makeRow();
    QVERIFY(!m_row->findChild<ElidingLabel *>(QStringLiteral("labelBzeichung"))->isElided());
}

void TestProjektListElementForm::installedProgramPreferred()
{
    // Installed programs are expected in a folder named after the target, with a bin folder
    // inside: opt/App/bin/App.
    const QString installed =
        m_dir->filePath(QStringLiteral("opt/App/bin/")) + Platform::executableName(targetName);
    writeFile(installed);
    writeFile(builtProgram(QStringLiteral("release/")));
    // Marks the release folder as deployed, so that the choice between the two programs is all
    // this test depends on.
    writeFile(projectDirectory() + QStringLiteral("release/libstdc++-6.dll"));
    makeRow();

    QTest::mouseClick(button("toolButton"), Qt::LeftButton);
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.constFirst().program, installed);
    QCOMPARE(m_started.constFirst().arguments, QStringList());
    QCOMPARE(m_started.constFirst().workingDirectory, QString());
}

// Without the recording seam the built program really starts, on its own.
void TestProjektListElementForm::startsDetachedForReal()
{
    Platform::setDetachedStarter({});
    StandInProgram program(projectDirectory() + QStringLiteral("release"),
                           Platform::executableName(targetName));
    writeFile(projectDirectory() + QStringLiteral("release/libstdc++-6.dll"));
    makeRow();

    QTest::mouseClick(button("toolButton"), Qt::LeftButton);
    // The started program runs by itself and may report after the click has returned, hence the
    // wait of up to 20 seconds instead of a plain comparison.
    QTRY_COMPARE_WITH_TIMEOUT(program.callCount(), 1, 20000);
    QCOMPARE(program.calls().constFirst().arguments, QStringList());
}

void TestProjektListElementForm::openFolder()
{
    makeRow();
    QTest::mouseClick(button("toolButton_2"), Qt::LeftButton);
    QCOMPARE(m_opened.size(), 1);
    // A URL made from a bare path would have no scheme, so it is checked separately that this one
    // names a local file.
    QVERIFY(m_opened.constFirst().isLocalFile());
    QCOMPARE(m_opened.constFirst(), QUrl::fromLocalFile(projectDirectory()));
    QVERIFY(m_started.isEmpty());
}

void TestProjektListElementForm::gitBashOrGui_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("bash");
    // An invalid QVariant means that nothing is stored, which must behave like Bash.
    QTest::newRow("no setting") << QVariant() << true;
    QTest::newRow("Bash") << QVariant(true) << true;
    QTest::newRow("GUI") << QVariant(false) << false;
}

void TestProjektListElementForm::gitBashOrGui()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, bash);
    if (stored.isValid())
        settingsStore().setValue(QStringLiteral("AppGitGui"), stored);
    makeRow();
    QTest::mouseClick(button("toolButton_4"), Qt::LeftButton);

    // The expected call comes from Platform, so the test checks which of the two is chosen and
    // does not repeat command lines that differ between systems.
    const Platform::ProgramCall expected =
        bash ? Platform::gitBashCall(projectDirectory()) : Platform::gitGuiCall(projectDirectory());
    QCOMPARE(m_started.size(), 1);
    const StartedProgram &started = m_started.constFirst();
    QCOMPARE(started.program, expected.program);
    QCOMPARE(started.arguments, expected.arguments);
    QCOMPARE(started.workingDirectory, expected.workingDirectory);
    // Either way the program opens in the project folder.
    QVERIFY(started.workingDirectory == projectDirectory() ||
            started.arguments.contains(QStringLiteral("--cd=") + projectDirectory()));
}

// The order of the search is what matters here: first the Tools folder below the kit's Qt folder,
// then the search path. For the kit <dir>/Qt/6.6.2/gcc_64/bin/ the first place is
// <dir>/Qt/Tools/QtCreator/bin/.
void TestProjektListElementForm::qtCreator_data()
{
    QTest::addColumn<QString>("kit");     // <dir> is the test's folder; empty: none set
    QTest::addColumn<QStringList>("installed"); // Qt Creators that exist: "root", "path", "current"
    QTest::addColumn<QString>("started"); // which of them starts; empty: none (reported)

    const QString underQt = QStringLiteral("<dir>/Qt/6.6.2/gcc_64/bin/");
    // This path has qt6/ but no Qt/ in it, so no Qt root can be derived from it and the search
    // path remains.
    const QString system = QStringLiteral("<dir>/lib/qt6/bin/");
    QTest::newRow("below the Qt root") << underQt << QStringList{"root"} << "root";
    QTest::newRow("below the root before the search path") << underQt << QStringList{"root", "path"} << "root";
    QTest::newRow("kit below Qt/, Qt Creator on the search path") << underQt << QStringList{"path"} << "path";
    QTest::newRow("kit without Qt/: the search path") << system << QStringList{"path"} << "path";
    QTest::newRow("no kit: the search path") << QString() << QStringList{"path"} << "path";
    // Where Fennwerk was started from is no place to look for it.
    QTest::newRow("never the current folder") << system << QStringList{"current"} << QString();
}

void TestProjektListElementForm::qtCreator()
{
    QFETCH(QString, kit);
    QFETCH(QStringList, installed);
    QFETCH(QString, started);
    const QString dir = m_dir->path();
    // init() has already stored a kit, so the key has to be removed to get the state before a kit
    // was chosen.
    if (kit.isEmpty())
        settingsStore().remove(QStringLiteral("QtKitDirPath"));
    else
        settingsStore().setValue(QStringLiteral("QtKitDirPath"), kit.replace(QLatin1String("<dir>"), dir));
    const QString name = Platform::executableName(QStringLiteral("qtcreator"));
    const QMap<QString, QString> places = {
        {QStringLiteral("root"), dir + QStringLiteral("/Qt/Tools/QtCreator/bin/") + name},
        {QStringLiteral("path"), dir + QStringLiteral("/bin/") + name},
        {QStringLiteral("current"), dir + QStringLiteral("/current/Tools/QtCreator/bin/") + name}};
    for (const QString &place : installed) {
        writeFile(places.value(place), "#!/bin/sh\n");
        // On Unix a file counts as a program once it may be executed, which writeFile() alone does
        // not provide. The file is never run, as the starter just records the call.
        QVERIFY(QFile::setPermissions(places.value(place), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Both folders are made in all rows, because the search path and the current folder are about
    // to point to them even when no Qt Creator lies there.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/bin")));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/current")));
    // The current folder and PATH belong to the whole process, so the old values are kept for
    // putting back.
    const QString current = QDir::currentPath();
    const QByteArray path = qgetenv("PATH");
    QDir::setCurrent(dir + QStringLiteral("/current"));
    qputenv("PATH", QFile::encodeName(dir + QStringLiteral("/bin")));
    makeRow();
    MessageBox::clearShownBoxes();
    QTest::mouseClick(button("toolButton_5"), Qt::LeftButton);
    // Put back before the first check: a failing check leaves the function at once, and later
    // tests would then run with the changed values.
    qputenv("PATH", path);
    QDir::setCurrent(current);

    if (started.isEmpty()) {
        QVERIFY(m_started.isEmpty());
        QCOMPARE(MessageBox::shownBoxes().size(), 1);
        QCOMPARE(MessageBox::shownBoxes().constFirst().title, QStringLiteral("Programm nicht gefunden"));
        return;
    }
    QCOMPARE(m_started.size(), 1);
    // Compared as an absolute path, so that a program given relative to some folder is not
    // mistaken for a wrong one by its spelling alone.
    QCOMPARE(QFileInfo(m_started.constFirst().program).absoluteFilePath(), places.value(started));
    // The .pro file goes along as the one argument, which makes Qt Creator open the project.
    QCOMPARE(m_started.constFirst().arguments, QStringList({m_record->proFilePath}));
    QCOMPARE(m_started.constFirst().workingDirectory, QString());
    QVERIFY(MessageBox::shownBoxes().isEmpty());
}

void TestProjektListElementForm::settingsButtonEmitsProjectId()
{
    makeRow();
    QSignalSpy spy(m_row, &ProjektListElementForm::settingsClicked);
    QTest::mouseClick(button("toolButtonsettings"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    // Read back as a 64-bit number, because the id set in init() is too large for 32 bits.
    QCOMPARE(spy.constFirst().constFirst().toULongLong(), 1712345678901ULL);
    QVERIFY(m_started.isEmpty());
    QVERIFY(m_opened.isEmpty());
}

// The expected texts stand in the order of the buttons from left to right. The tool tip of the
// start button depends on a build and on the deployment tool, that of the release button on the
// installer.
void TestProjektListElementForm::buttonsSayWhatTheyDo_data()
{
    QTest::addColumn<bool>("built");
    QTest::addColumn<bool>("installer");
    QTest::addColumn<bool>("deployTool"); // the kit holds windeployqt (always on Windows)
    QTest::addColumn<QStringList>("toolTips"); // the six buttons from left to right

    const QString start =
        QStringLiteral("Programm starten (vorher werden die Qt-Bibliotheken bereitgestellt)");
    const QString startOnly = QStringLiteral("Programm starten");
    const QString noStart =
        QStringLiteral("Programm starten – es gibt noch kein gebautes Programm in release/ oder debug/");
    const QString release = QStringLiteral(
        "Release erstellen: Version eintragen, Installer bauen, mit Git sichern und veröffentlichen");
    const QString noRelease =
        QStringLiteral("Release erstellen – für dieses Projekt ist kein Installer eingerichtet");
    const QString folder = QStringLiteral("Projektordner öffnen");
    // The name of the Git program is taken from Platform because it differs between systems; the
    // rest of the text is fixed.
    const QString git = Platform::gitBashCall(QString()).name +
                        QStringLiteral(" im Projektordner öffnen (Bash oder GUI: in den Einstellungen)");
    const QString creator = QStringLiteral("Projekt in Qt Creator öffnen");
    const QString settings = QStringLiteral("Projekteinstellungen bearbeiten");
    QTest::newRow("built, installer")
        << true << true << true << QStringList{start, folder, release, git, creator, settings};
    // A disabled button says why it cannot be used.
    QTest::newRow("nothing built, no installer")
        << false << false << true << QStringList{noStart, folder, noRelease, git, creator, settings};
    // A program suffix means Windows, where a kit without the deployment tool is not a case to
    // test, so the last row is left out there.
    if (!Platform::executableSuffix().isEmpty())
        return;
    // A Linux kit deploys nothing: the button promises no deployment.
    QTest::newRow("built, kit without deployment tool")
        << true << true << false << QStringList{startOnly, folder, release, git, creator, settings};
}

void TestProjektListElementForm::buttonsSayWhatTheyDo()
{
    QFETCH(bool, built);
    QFETCH(bool, installer);
    QFETCH(bool, deployTool);
    QFETCH(QStringList, toolTips);
    if (built)
        writeFile(builtProgram(QStringLiteral("release/")));
    std::unique_ptr<StandInProgram> tool;
    if (deployTool)
        tool = std::make_unique<StandInProgram>(kitDirectory(),
                                                Platform::executableName(QStringLiteral("windeployqt")));
    m_record->installerEnabled = installer;
    makeRow();
    QStringList shown;
    for (const char *name :
         {"toolButton", "toolButton_2", "toolButton_3", "toolButton_4", "toolButton_5", "toolButtonsettings"})
        shown << button(name)->toolTip();
    // Comparing the lists as a whole shows all six texts in one check and also fixes which text
    // belongs to which button.
    QCOMPARE(shown, toolTips);
}

// The choice between Bash and GUI may change in the settings while the row is shown.
void TestProjektListElementForm::gitToolTipFollowsTheSetting()
{
    makeRow();
    QToolButton *git = button("toolButton_4");
    // With nothing stored the choice is Bash. The added space makes sure that the whole name
    // matches and not just the beginning of a longer one.
    QVERIFY(git->toolTip().startsWith(Platform::gitBashCall(QString()).name + QLatin1Char(' ')));
    settingsStore().setValue(QStringLiteral("AppGitGui"), false);
    // Stands for the mouse resting on the button. The setting was changed behind the row's back,
    // so the text has to be renewed when the tool tip is asked for. sendEvent() delivers at once,
    // which is why the event may live on the stack and the text can be checked right after.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), git->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(git, &hover);
    QVERIFY(git->toolTip().startsWith(Platform::gitGuiCall(QString()).name + QLatin1Char(' ')));
}

// The setup column holds keywords that the test compares literally, so a misspelt one would
// silently prepare nothing. "program not executable" matches no branch on purpose: the empty file
// from writeFile() already cannot be run.
void TestProjektListElementForm::programThatDoesNotStartIsReported_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("title");
    // Each line must be in the text; <dir> is the test's folder, <path> the search path's folders.
    QTest::addColumn<QStringList>("lines");

    const QString program = Platform::executableName(targetName);
    const QString creator = Platform::executableName(QStringLiteral("qtcreator"));
    // The program has to vanish after the row was made, since the start button would otherwise be
    // disabled. The text must then list all three places: installed, release and debug.
    QTest::newRow("built program gone since the row was made")
        << "toolButton"
        << "program removed"
        << "Programm nicht gefunden"
        << QStringList{"Das Programm App wurde nicht gefunden.",
                       "Gesucht unter:", "<dir>/opt/App/bin/" + program, "<dir>/App/release/" + program,
                       "<dir>/App/debug/" + program};
    QTest::newRow("built program that cannot be run")
        << "toolButton"
        << "program not executable"
        << "Programm startet nicht"
        << QStringList{"Das Programm App konnte nicht gestartet werden:", "<dir>/App/release/" + program};
    QTest::newRow("Qt Creator missing below the Qt root and on the search path")
        << "toolButton_5"
        << "empty search path"
        << "Programm nicht gefunden"
        << QStringList{"Qt Creator wurde nicht gefunden.", "Gesucht unter:",
                       "<dir>/Qt/Tools/QtCreator/bin/" + creator, "<path>/" + creator};
    QTest::newRow("Qt Creator with a kit outside a Qt folder")
        << "toolButton_5"
        << "kit without Qt/"
        << "Programm nicht gefunden"
        << QStringList{"Qt Creator wurde nicht gefunden.", "<dir>/lib/qt6/bin/ enthält kein „Qt/“"};
#ifdef Q_OS_WIN
    // Git Bash has its fixed place there.
    QTest::newRow("git shell not installed")
        << "toolButton_4"
        << "empty search path"
        << "Programm nicht gefunden"
        << QStringList{Platform::gitBashCall(QString()).name + " wurde nicht gefunden.", "Gesucht unter:",
                       QDir::toNativeSeparators(Platform::gitBashCall(QString()).program), "statt Bash die GUI"};
#else
    QTest::newRow("git shell not on the search path")
        << "toolButton_4"
        << "empty search path"
        << "Programm nicht gefunden"
        << QStringList{Platform::gitBashCall(QString()).name + " wurde nicht gefunden.",
                       "Gesucht im Suchpfad (PATH):", "<path>/" + Platform::gitBashCall(QString()).program,
                       "statt Bash die GUI"};
#endif
    // The folder is removed after the row was made, so it is the click that has to notice it.
    QTest::newRow("project folder gone")
        << "toolButton_2"
        << "folder removed"
        << "Ordner nicht gefunden" << QStringList{"Der Projektordner wurde nicht gefunden:", "<dir>/App/"};
#ifndef Q_OS_WIN
    QTest::newRow("no program that opens folders")
        << "toolButton_2"
        << "empty search path"
        << "Programm nicht gefunden"
        << QStringList{"Das Programm xdg-open, das Ordner im Dateimanager öffnet, wurde nicht gefunden.",
                       "<path>/xdg-open", "Der Projektordner konnte nicht geöffnet werden:", "<dir>/App/"};
#endif
}

// No launch action fails without a word: the box names the program and where it was looked for.
void TestProjektListElementForm::programThatDoesNotStartIsReported()
{
    QFETCH(QString, button);
    QFETCH(QString, setup);
    QFETCH(QString, title);
    QFETCH(QStringList, lines);

    // The real starts, so that what is missing is really missing.
    Platform::setDetachedStarter({});
    // Refuses to open anything, so a click on the folder button cannot succeed and has to lead to
    // a message.
    Platform::setUrlOpener([](const QUrl &) { return false; });
    writeFile(builtProgram(QStringLiteral("release/")));
    // Keeps deployment out of these cases, so that the one box counted below is about the start.
    writeFile(projectDirectory() + QStringLiteral("release/libstdc++-6.dll"));
    // The setups take effect at different times: the kit before the row is made, the removals
    // after it, and the search path just around the click.
    if (setup == QLatin1String("kit without Qt/")) {
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("lib/qt6/bin"))));
        settingsStore().setValue(QStringLiteral("QtKitDirPath"),
                                 m_dir->filePath(QStringLiteral("lib/qt6/bin/")));
    }
    makeRow();
    if (setup == QLatin1String("program removed"))
        QVERIFY(QFile::remove(builtProgram(QStringLiteral("release/"))));
    if (setup == QLatin1String("folder removed"))
        QVERIFY(QDir(projectDirectory()).removeRecursively());

    const QByteArray path = qgetenv("PATH");
    const QString emptyFolder = m_dir->filePath(QStringLiteral("nothing-here"));
    // An existing but empty folder as the whole search path, so that nothing can be found there
    // and the message has a known folder to name.
    QVERIFY(QDir().mkpath(emptyFolder));
    if (setup == QLatin1String("empty search path"))
        qputenv("PATH", QFile::encodeName(emptyFolder));
    MessageBox::clearShownBoxes();
    // The column variable button hides the member function of the same name, hence this->. The
    // Latin-1 copy lives until the end of the statement, which is long enough for the pointer
    // taken from it.
    QTest::mouseClick(this->button(button.toLatin1().constData()), Qt::LeftButton);
    // Put back before the checks, as a failing one would leave the function with the empty search
    // path still in force.
    qputenv("PATH", path);

    const QList<MessageBox::Shown> shown = MessageBox::shownBoxes();
    // Exactly one box: a failure must be reported, but not twice.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.constFirst().icon, QMessageBox::Warning);
    QCOMPARE(shown.constFirst().title, title);
    const QString text = shown.constFirst().text;
    // A path in a line is shown with the system's separators, all of it.
    static const QRegularExpression placed(QStringLiteral("<(dir|path)>/(\\S*)"));
    // Each line is taken by value because its placeholders are replaced in it.
    for (QString line : lines) {
        QRegularExpressionMatch match;
        // Searches from the start again after each replacement, since positions shift, and ends
        // when no placeholder is left. "<dir>/App/" becomes the test folder's path plus /App/. The
        // path ends at the first blank, so in "<dir>/lib/qt6/bin/ enthält ..." the words after it
        // stay as they are.
        while ((match = placed.match(line)).hasMatch()) {
            const QString folder = match.captured(1) == QLatin1String("dir") ? m_dir->path() : emptyFolder;
            line.replace(match.capturedStart(), match.capturedLength(),
                         QDir::toNativeSeparators(folder + QLatin1Char('/') + match.captured(2)));
        }
        QVERIFY2(text.contains(line), qUtf8Printable(line + QStringLiteral("\n--- not in ---\n") + text));
    }
}

// A project whose folder was moved away: no version, and the tool tip says which folder is gone.
void TestProjektListElementForm::missingFolderShownAsMissing()
{
    // The version is written first and then removed with the folder, so the record is that of a
    // complete project and just the files are missing.
    writeVersion("1.4.2");
    QVERIFY(QDir(projectDirectory()).removeRecursively());
    makeRow();
    auto *version = m_row->findChild<QLabel *>(QStringLiteral("labelVersion"));
    QVERIFY(version->text().isEmpty());
    QVERIFY(version->isHidden());
    const QString missing =
        QStringLiteral("Der Projektordner fehlt: ") + QDir::toNativeSeparators(projectDirectory());
    QCOMPARE(m_row->toolTip(), missing);
    auto *name = m_row->findChild<QLabel *>(QStringLiteral("labelBzeichung"));
    // The label has a tool tip of its own, normally the project name, which would cover the one of
    // the row; so it has to carry the message as well.
    QCOMPARE(name->toolTip(), missing);
    QVERIFY(!name->isEnabled());
    // Wide enough for a version, still none.
    m_row->resize(900, m_row->height());
    // The row is now 900 wide, far above the limit of 650, so a resize must not bring back a label
    // that has nothing to show.
    QVERIFY(version->isHidden());
    QVERIFY(!button("toolButton")->isEnabled());
}

// A row shown all day follows its files: a build, a new version, the folder moved away and back.
void TestProjektListElementForm::refreshFollowsTheFiles()
{
    writeVersion("1.3.0");
    makeRow();
    auto *version = m_row->findChild<QLabel *>(QStringLiteral("labelVersion"));
    auto *name = m_row->findChild<QLabel *>(QStringLiteral("labelBzeichung"));
    QToolButton *start = button("toolButton");
    // No program has been built yet, so the later change to enabled can be credited to refresh().
    QVERIFY(!start->isEnabled());
    QCOMPARE(version->text(), QStringLiteral(" v1.3.0"));

    writeFile(builtProgram(QStringLiteral("release/")));
    writeVersion("1.4.0");
    m_row->refresh();
    QVERIFY(start->isEnabled());
    QCOMPARE(version->text(), QStringLiteral(" v1.4.0"));
    // isVisible() works here because makeRow() shows the host and the row still has its normal
    // width, above the limit for the version.
    QVERIFY(version->isVisible());

    const QString moved = m_dir->filePath(QStringLiteral("weg"));
    // Renamed instead of deleted, so that the same build and version file can come back further
    // down.
    QVERIFY(QDir().rename(projectDirectory(), moved));
    m_row->refresh();
    QVERIFY(!start->isEnabled());
    // The reason differs from the one given when nothing is built: the missing folder takes
    // precedence in the text.
    QCOMPARE(start->toolTip(), QStringLiteral("Programm starten – der Projektordner fehlt"));
    QVERIFY(version->isHidden());
    QVERIFY(!name->isEnabled());

    QVERIFY(QDir().rename(moved, projectDirectory()));
    m_row->refresh();
    QVERIFY(start->isEnabled());
    QVERIFY(version->isVisible());
    QCOMPARE(version->text(), QStringLiteral(" v1.4.0"));
    QVERIFY(name->isEnabled());
    // The message about the missing folder must be gone and the label must show the project name
    // as its tool tip again.
    QCOMPARE(name->toolTip(), m_record->projectName);
}

// The .moc file has to be included at the end because the class with Q_OBJECT is defined in this
// source file and not in a header.
FENNWERK_TEST_MAIN(TestProjektListElementForm)
#include "tst_projektlistelementform.moc"
