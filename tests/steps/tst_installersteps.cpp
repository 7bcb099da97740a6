#include "steps/installersteps.h"

#include "data/projektdata.h"
#include "platform/installericons.h"
#include "platform/paths.h"
#include "resources/resourcebundles.h"

#include "tests/support/kitsafetemporarydir.h"
#include "tests/support/messagecollector.h"
#include "tests/support/realinstallerframework.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testicon.h"
#include "tests/support/testmain.h"
#include "tests/support/stepharness.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJSEngine>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

using namespace StepTestTools;

namespace {

// Passes through the test table as an int, since generatedFiles_data() declares its icon column
// so, and is cast back in generatedFiles().
enum IconState { NoIcon, ChosenIcon, CopiedBefore };

// The project settings that change the expected texts. expectedConfig() reads icon and onlineRepo,
// expectedPackage() reads licence and whether one of the last three is set, expectedScript() reads
// startMenu, desktop and startAfter.
struct Choices
{
    IconState icon = NoIcon;
    bool onlineRepo = false;
    bool licence = false;
    bool startMenu = false;
    bool desktop = false;
    bool startAfter = false;
};

// The two icon lines of config.xml: the application icon by its name (the framework adds the
// extension it looks for), the window icon by its file name.
QString iconLines()
{
#ifdef Q_OS_WIN
    // The indentation and line feeds count: generatedFiles() compares the whole config.xml and
    // secondRunKeepsCopiedIcons() searches it for exactly this text.
    return QStringLiteral("    <InstallerApplicationIcon>installerIcon1</InstallerApplicationIcon>\n"
                          "    <InstallerWindowIcon>installerIcon2.ico</InstallerWindowIcon>\n");
#else
    return QStringLiteral("    <InstallerApplicationIcon>installerIcon1</InstallerApplicationIcon>\n"
                          "    <InstallerWindowIcon>installerIcon2.png</InstallerWindowIcon>\n");
#endif
}

// The copies of the chosen icon in installer/config/, as the framework looks for them.
QStringList iconCopyNames()
{
#ifdef Q_OS_WIN
    // The order matters: realFrameworkFindsBothIcons() takes the first name as the application
    // icon and the second as the window icon.
    return {QStringLiteral("installerIcon1.ico"), QStringLiteral("installerIcon2.ico")};
#else
    return {QStringLiteral("installerIcon1.png"), QStringLiteral("installerIcon2.png")};
#endif
}

// Encodes an image of one colour in memory. A failed write gives an empty array, which
// chosenIconFormats() refuses before it uses the bytes. One colour all over lets
// verifyIconCopies() judge a converted copy by a single pixel.
QByteArray imageFileContent(const QSize &size, const QColor &colour, const QByteArray &format)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(image) ? buffer.data() : QByteArray();
}

// An ICO file with a red 16 × 16 image first and then the given one: an icon as icon editors
// write them, smallest size first. Made of the single-image files Qt writes, whose image data
// follow one header and one directory entry.
QByteArray icoWithSmallerFirst(const QByteArray &single)
{
    // Red, so that a copy made from this smaller image shows in the colour check of
    // verifyIconCopies().
    const QByteArray small = icoFileContent(16, Qt::red);
    // Sizes fixed by the ICO format: a header of 6 bytes, then 16 bytes for each image in the
    // directory.
    constexpr int kHeader = 6, kEntry = 16;
    // Without image data behind header and entry, as after a failed write, the result is empty and
    // the caller's check for empty bytes catches it.
    if (small.size() <= kHeader + kEntry || single.size() <= kHeader + kEntry)
        return QByteArray();
    QByteArray ico = single.left(kHeader);
    // The image count is the 16-bit little-endian number at offset 4 of the header. It was 1 in
    // the single-image file.
    qToLittleEndian<quint16>(2, ico.data() + 4);
    QByteArray first = small.mid(kHeader, kEntry);
    QByteArray second = single.mid(kHeader, kEntry);
    // The image data now start after two directory entries, at 6 + 2 * 16 = 38, instead of at 22
    // as in the single-image files.
    const quint32 data = kHeader + 2 * kEntry;
    const quint32 smallData = quint32(small.size() - kHeader - kEntry);
    // The last four bytes of an entry, from offset 12, hold the position of its image data counted
    // from the start of the file. Both entries still carry the old position and must be moved.
    qToLittleEndian<quint32>(data, first.data() + 12);
    // The given image follows the small one: with 1000 bytes of small image data it would start at
    // 38 + 1000 = 1038.
    qToLittleEndian<quint32>(data + smallData, second.data() + 12);
    // The image data must follow in the order of the entries, since the two positions were worked
    // out for it.
    return ico + first + second + small.mid(kHeader + kEntry) + single.mid(kHeader + kEntry);
}

// The three files as the installer framework gets them, line by line.
QByteArray expectedConfig(const QString &t, const QString &version, const QString &title,
                          const QString &publisher, const QString &startMenuDir, const QString &url,
                          const Choices &c)
{
    // All three values go in with one arg() call, which replaces them in a single pass, so a
    // percent sign and digit inside the title would not be taken for another placeholder.
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<Installer>\n"
                               "<Name>%1</Name>\n"
                               "    <Version>%2</Version>\n"
                               "    <Title>%3</Title>\n")
                    .arg(t, version, title);
    // The icon lines stand between title and publisher. Without an icon nothing takes their place,
    // not even an empty line.
    if (c.icon != NoIcon)
        x += iconLines();
    // The target name is used twice here: "app" gives the folder @ApplicationsDir@/app/ and the
    // maintenance tool appMaintenanceTool.
    x += QStringLiteral("      <Publisher>%1</Publisher>\n"
                        "        <StartMenuDir>%2</StartMenuDir>\n"
                        "        <TargetDir>@ApplicationsDir@/%3/</TargetDir>\n"
                        "        <WizardDefaultWidth>800</WizardDefaultWidth>\n"
                        "        <WizardDefaultHeight>500</WizardDefaultHeight>\n"
                        "        <MaintenanceToolName>%3MaintenanceTool</MaintenanceToolName>\n")
             .arg(publisher, startMenuDir, t);
    // The address matters only with the online repository switched on; the fixture sets one in any
    // case, so a switched-off repository is also shown to keep the address out of the file.
    if (c.onlineRepo)
        x += QStringLiteral("        <RemoteRepositories>\n"
                            "            <Repository>\n"
                            "                <Url>%1</Url>\n"
                            "                <Enabled>1</Enabled>\n"
                            "                <DisplayName>Main-Repo</DisplayName>\n"
                            "            </Repository>\n"
                            "        </RemoteRepositories>\n")
                 .arg(url);
    x += QStringLiteral("</Installer>\n");
    // Encoded as the XML declaration in the first line says.
    return x.toUtf8();
}

// The version given here is the one of the project's version file, which differs from the version
// config.xml carries. It appears both in the display name and in the version element.
QByteArray expectedPackage(const QString &t, const QString &current, const QString &description,
                           const Choices &c)
{
    // The release date is the day of the run, so the expected text is built during the test and
    // cannot be a stored file.
    QString x =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Package>\n"
                       "   <DisplayName>%1 %2</DisplayName>\n"
                       "   <Description>%3</Description>\n"
                       "   <Version>%2</Version>\n"
                       "   <Default>true</Default>\n"
                       "   <ReleaseDate>%4</ReleaseDate>\n")
            .arg(t, current, description, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // The choice decides only whether package.xml refers to the licence. The file license.txt
    // itself is expected in both cases, as generatedFiles() checks without looking at the choice.
    if (c.licence)
        x += QStringLiteral("   <Licenses>\n"
                            "   <License name=\"GNU GENERAL PUBLIC LICENSE Version 3, 29 June 2007\" "
                            "file=\"license.txt\" />\n"
                            "   </Licenses>\n");
    x += QStringLiteral("   <Operations>\n"
                        "        <Operation name=\"Extract\">\n"
                        "              <Argument>@TargetDir@/bin/</Argument>\n"
                        "        </Operation>\n"
                        "   </Operations>\n");
    // One of the three choices is enough to name the script. With none of them an empty line stays
    // in its place, although generatedFiles() expects installscript.qs to be written even then.
    x += c.startAfter || c.desktop || c.startMenu ? QStringLiteral("   <Script>installscript.qs</Script>\n")
                                                  : QStringLiteral("\n");
    // The blank after the closing tag belongs to the expected text; an editor that trims it breaks
    // the byte comparison.
    x += QStringLiteral("</Package> \n");
    return x.toUtf8();
}

// Inserts the description as it is, so it suits only texts that need no escaping inside a
// JavaScript string. Descriptions with quotes, backslashes or line breaks are covered by running
// the script in installScriptRuns() instead.
QByteArray expectedScript(const QString &t, const QString &d, const Choices &c)
{
    // The frame is there for each choice: the constructor connects installationFinished, and
    // createOperations first calls the framework's own operations and adds shortcuts only on
    // Windows.
    QString s = QStringLiteral("   function Component() { // default constructor\n"
                               "   installer.installationFinished.connect(this, "
                               "Component.prototype.installationFinished);\n"
                               "}\n"
                               "\n"
                               "Component.prototype.createOperations = function() {\n"
                               "   component.createOperations();\n"
                               "   if(systemInfo.productType === \"windows\") {\n");
    // The name goes in twice, as the program and as the link. The desktop shortcut below differs
    // from this one only in the link's folder.
    if (c.startMenu)
        s += QStringLiteral("\n      component.addOperation(\"CreateShortcut\", \"@TargetDir@/bin/%1.exe\", "
                            "\"@StartMenuDir@/%1.lnk\", \"description=%2\");\n")
                 .arg(t, d);
    if (c.desktop)
        s += QStringLiteral("\n      component.addOperation(\"CreateShortcut\", \"@TargetDir@/bin/%1.exe\", "
                            "\"@HomeDir@/Desktop/%1.lnk\", \"description=%2\");\n")
                 .arg(t, d);
    s += QStringLiteral("\n"
                        "   }\n"
                        "}\n"
                        "Component.prototype.installationFinished = function()  {\n");
    // Without this choice the function installationFinished is still written, with an empty body,
    // because the constructor refers to it.
    if (c.startAfter)
        s += QStringLiteral("   try {\n"
                            "       if (installer.isInstaller()) {\n"
                            "           if (installer.status == QInstaller.Success) {\n"
                            "               if (systemInfo.productType === \"windows\") {\n"
                            "                   // Execute %1 after installation\n"
                            "                   if(installer.executeDetached(\"@TargetDir@/bin/%1.exe\", "
                            "[\"show\"]) !== 0) {\n"
                            "                       print(\"Failed to start the application!\");\n"
                            "                   } else {\n"
                            "                       print(\"Application started successfully.\");\n"
                            "                   }\n"
                            "               } else {\n"
                            "                   print(\"Not on Windows. Skipping application execution.\");\n"
                            "               }\n"
                            "           } else {\n"
                            "               print(\"Installation was not successful. Application will not be "
                            "started.\");\n"
                            "           }\n"
                            "       } else {\n"
                            "           print(\"Not in installer mode. Application will not be started.\");\n"
                            "       }\n"
                            "   } catch(e) {\n"
                            "       console.log(e);\n"
                            "   }\n")
                 .arg(t);
    // The line feed before the brace is part of the text even where no body precedes it.
    s += QStringLiteral("\n}\n");
    return s.toUtf8();
}

// Gives the licence as the compiled-in resource holds it, with line ends turned into plain line
// feeds by the text mode. A resource that cannot be opened gives an empty array, the same as an
// empty file.
QByteArray resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QByteArray();
    return file.readAll();
}

// Evaluates the install script with stand-ins for what the framework gives a component script,
// constructs the component, lets it add its operations and finish the installation. Returns
// what the script did (JSON of ops, started programs) or the engine's error.
QJsonObject runInstallScript(const QByteArray &script, QString *error)
{
    // A new engine for each call, so that ops, started and connected begin empty and nothing
    // defined by an earlier script remains.
    QJSEngine engine;
    // The values steer the script through its longest path: productType is "windows", status
    // equals QInstaller.Success and executeDetached returns 0. console.log throws, since the
    // script's own catch block hands it the exception; without that an error in the start code
    // would be swallowed and the test would pass.
    const QJSValue setup = engine.evaluate(QStringLiteral(
        "var ops = []; var started = []; var connected = 0;\n"
        "var installer = {\n"
        "  installationFinished: { connect: function(receiver, slot) { connected += 1; } },\n"
        "  isInstaller: function() { return true; },\n"
        "  status: 0,\n"
        "  executeDetached: function(program, args) { started.push([program].concat(args)); return 0; }\n"
        "};\n"
        "var QInstaller = { Success: 0 };\n"
        "var component = {\n"
        "  createOperations: function() { ops.push(['default']); },\n"
        "  addOperation: function() { ops.push(Array.prototype.slice.call(arguments)); }\n"
        "};\n"
        "var systemInfo = { productType: 'windows' };\n"
        "function print() {}\n"
        "var console = { log: function(e) { throw e; } };\n"));
    if (setup.isError()) {
        *error = setup.toString();
        return {};
    }
    // This only defines the constructor and the prototype's functions. A script that does not
    // parse, for instance because a quote in the description ended its string early, fails here,
    // and the line number is added to the message.
    const QJSValue evaluated = engine.evaluate(QString::fromUtf8(script), QStringLiteral("installscript.qs"));
    if (evaluated.isError()) {
        *error = evaluated.toString() + QStringLiteral(" line ") +
                 evaluated.property(QStringLiteral("lineNumber")).toString();
        return {};
    }
    // Makes the calls in the order of an installation: construct, add operations, finish. The
    // value of the whole evaluation is that of its last expression, the JSON text.
    const QJSValue result = engine.evaluate(
        QStringLiteral("new Component();\n"
                       "Component.prototype.createOperations();\n"
                       "Component.prototype.installationFinished();\n"
                       "JSON.stringify({ ops: ops, started: started, connected: connected });\n"));
    if (result.isError()) {
        *error = result.toString();
        return {};
    }
    // Taking the result across as JSON lets the tests compare nested lists of operations with
    // QJsonArray values.
    return QJsonDocument::fromJson(result.toString().toUtf8()).object();
}

// The three builds as the release starts and finishes them: all started, then waited for.
bool buildSideBySide(InstallerSteps &steps)
{
    // Waits in another order than it starts: offline, online, repository are started, then online,
    // repository, offline are finished, and the logged result lines follow the second order. The
    // chain stops at the first false, so the tests that expect failures call the steps one by one.
    return steps.startOfflineBuild() && steps.startOnlineBuild() && steps.startRepositoryBuild() &&
           steps.finishOnlineBuild() && steps.finishRepositoryBuild() && steps.finishOfflineBuild();
}

} // namespace

// Qt Test calls the private slots: a slot ending in _data fills the table for the test of the same
// name, and init() and cleanup() run around each row, so two rows of one test never share a
// project folder.
class TestInstallerSteps : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. The tools it sets up stay in place until the end of the
    // run.
    void initTestCase();
    void init();
    // Also runs after a failed row, which is where it decides whether the folder of that row stays
    // on disk.
    void cleanup();

    void generatedFiles_data();
    void generatedFiles();
    void secondRunKeepsCopiedIcons();
    void iconCopyReplacesOldCopies();
    void chosenIconFormats_data();
    void chosenIconFormats();
    void iconThatIsNoImage();
    void realFrameworkFindsBothIcons();
    void installerSwitchedOff();
    void missingIconFile_data();
    void missingIconFile();
    void existingLicenceIsKept();
    void unreadableLicenceResource();
    void writeFailures_data();
    void writeFailures();
    void packageNameRefused_data();
    void packageNameRefused();
    void awkwardValues_data();
    void awkwardValues();
    void installScriptRuns_data();
    void installScriptRuns();

    void builds_data();
    void builds();
    void buildFailures_data();
    void buildFailures();
    void buildsRunSideBySide();
    void dryRunBuildsClaimNothing();
    void dryRunNamesMissingTools();

private:
    // Replaces the project made by init(). Tests that need another folder or target name, such as
    // awkwardValues() and builds(), call it again with their own names.
    void makeProject(const QString &folderName = QStringLiteral("app"),
                     const QString &proName = QStringLiteral("app"));
    // An empty relative path gives the installer folder itself, which
    // realFrameworkFindsBothIcons() uses as the working directory.
    QString installerFile(const QString &relative) const
    {
        return m_project->projectDirectory() + QStringLiteral("installer/") + relative;
    }
    // Reads the package name from the record at the time of the call, so a test that changes the
    // name gets the matching folder.
    QString metaFile(const QString &name) const
    {
        return installerFile(QStringLiteral("packages/") + m_project->packageName + QStringLiteral("/meta/") +
                             name);
    }

    // Whether both copies in installer/config/ are the chosen icon (its file's content is
    // sourceBytes, its colour colour) in the form the framework takes: on Windows the file as it
    // is, elsewhere a PNG of 256 × 256 pixels.
    void verifyIconCopies(const QByteArray &sourceBytes, const QColor &colour, const QSize &size) const;

    // Opaque, and clearly different from the red of the second icon in
    // secondRunKeepsCopiedIcons(), so that the two cannot be mixed up in a pixel check.
    static constexpr QRgb kIconRgb = 0xff2080c0;
    const QColor kIconColour = QColor::fromRgba(kIconRgb);

    QTemporaryDir m_tools = kitSafeTemporaryDir();
    // Pointers, because the programs can be created only once initTestCase() has made the folder
    // they are placed in.
    std::unique_ptr<StandInProgram> m_binaryCreator;
    std::unique_ptr<StandInProgram> m_repogen;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjektData> m_project;
    QString m_icon;
    // What init() wrote to the chosen icon, kept in memory so that a test can overwrite the file
    // and still compare with the first content.
    QByteArray m_iconBytes;
};

// A failed check leaves only this helper, not the calling test. Qt Test still counts the test as
// failed, but the lines after the call are run.
void TestInstallerSteps::verifyIconCopies(const QByteArray &sourceBytes, const QColor &colour,
                                          const QSize &size) const
{
    for (const QString &name : iconCopyNames()) {
        const QString copy = installerFile(QStringLiteral("config/") + name);
#ifdef Q_OS_WIN
        // The copies must equal the chosen file byte for byte here, so colour and size are not
        // looked at and callers may pass empty values for them.
        Q_UNUSED(colour)
        Q_UNUSED(size)
        QCOMPARE(readAll(copy), sourceBytes);
#else
        Q_UNUSED(sourceBytes)
        QImageReader reader(copy);
        // Checks the format as well as the picture, since an icon copied unchanged under a .png
        // name might still be readable as an image.
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        // Adds the path and the reader's reason, because the loop runs over two files and the
        // check alone would not tell which one failed.
        QVERIFY2(!image.isNull(), qPrintable(copy + QStringLiteral(": ") + reader.errorString()));
        QCOMPARE(image.size(), size);
        // The pixel in the middle is enough: the sources have one colour, and a copy made from the
        // wrong image of a multi-size icon would be red there.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), colour);
#endif
    }
}

void TestInstallerSteps::initTestCase()
{
    // Makes the licence text available to the step; unreadableLicenceResource() takes it away for
    // one run.
    ResourceBundles::registerApplicationBundle();
    QVERIFY(m_tools.isValid());
    // The installer framework's folder is found once per process, so one Qt root serves all tests.
    const QString kit = m_tools.path() + QStringLiteral("/Qt/6.4.2/gcc_64/bin/");
    // Lies beside the kit under the same Qt root, since only the kit's path is stored in the
    // settings and the tools are found from there.
    const QString framework = m_tools.path() + QStringLiteral("/Qt/Tools/QtInstallerFramework/4.6/bin");
    QVERIFY(QDir().mkpath(kit));
    QVERIFY(QDir().mkpath(framework));
    settingsStore().setValue(QStringLiteral("QtKitDirPath"), kit);
    // Drops a folder found under earlier settings, which would otherwise be used in place of the
    // one set up here.
    forgetInstallerFrameworkBinDirectory();
    m_binaryCreator = std::make_unique<StandInProgram>(framework, QStringLiteral("binarycreator"));
    m_repogen = std::make_unique<StandInProgram>(framework, QStringLiteral("repogen"));
    QCOMPARE(binaryCreatorPath(), m_binaryCreator->path());
    QCOMPARE(repogenPath(), m_repogen->path());
}

void TestInstallerSteps::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The blank in the name takes the copying through a path with a space in each test that uses
    // this icon.
    m_icon = m_dir->path() + QStringLiteral("/chosen icon.ico");
    // An empty result means that the icon could not be encoded; it is caught here and does not
    // show up later as a puzzling copy failure.
    m_iconBytes = icoFileContent(32, kIconColour);
    QVERIFY(!m_iconBytes.isEmpty());
    QVERIFY(writeFile(m_icon, m_iconBytes));
    for (StandInProgram *program : {m_binaryCreator.get(), m_repogen.get()}) {
        program->clearCalls();
        program->setExitCode(0);
        program->setHang(false);
        program->setOutput(QByteArray());
        program->setErrorOutput(QByteArray());
    }
    makeProject();
}

void TestInstallerSteps::cleanup()
{
    // The record goes before the folder its files lie in.
    m_project.reset();
    // After a failure the temporary folder stays on disk with the generated files. The flag must
    // be set before the reset below, which destroys the folder object.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

void TestInstallerSteps::makeProject(const QString &folderName, const QString &proName)
{
    const QString folder = m_dir->path() + QLatin1Char('/') + folderName;
    QVERIFY(writeFile(folder + QLatin1Char('/') + proName + QStringLiteral(".pro"), "SOURCES += main.cpp\n"));
    // Unlike the versions the tests hand to createInstallerFiles(), so that a mix-up of the two
    // sources shows in the generated files.
    QVERIFY(writeFile(folder + QStringLiteral("/version.h"), "#define APP_VERSION \"1.2.3\"\n"));
    // Needs the qualified name: inside the class the plain name means this method and not the
    // helper from the test support.
    m_project = StepTestTools::makeProject(folder + QLatin1Char('/') + proName + QStringLiteral(".pro"));
    // Without this switch createInstallerFiles() refuses the run, as installerSwitchedOff() shows.
    m_project->installerEnabled = true;
    m_project->installerTitle = QStringLiteral("App Installer");
    m_project->publisher = QStringLiteral("Example Ltd");
    m_project->startMenuDir = QStringLiteral("Example");
    // Set although the online repository itself is off by default here; generatedFiles() switches
    // it on and off and expects the address to follow.
    m_project->onlineRepoUrl = QStringLiteral("https://example.com/repo");
    m_project->description = QStringLiteral("A small app");
}

void TestInstallerSteps::generatedFiles_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("onlineRepo");
    QTest::addColumn<bool>("licence");
    QTest::addColumn<bool>("startMenu");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("startAfter");
    // Covers all combinations: 2 icon states times 32 patterns of five switches make 64 rows.
    for (int icon : {NoIcon, ChosenIcon}) {
        for (int bits = 0; bits < 32; ++bits) {
            // Each bit is one switch: with bits = 9, which is 1 + 8, the row has the online
            // repository and the desktop link.
            const bool online = bits & 1, licence = bits & 2, menu = bits & 4, desktop = bits & 8,
                       start = bits & 16;
            // The name lists the switches that are on, so each row has its own: bits = 9 without
            // an icon gives "no icon online desktop".
            const QByteArray name = QByteArray(icon == NoIcon ? "no icon" : "icon") +
                                    (online ? " online" : "") + (licence ? " licence" : "") +
                                    (menu ? " menu" : "") + (desktop ? " desktop" : "") +
                                    (start ? " start" : "");
            QTest::newRow(name.constData()) << icon << online << licence << menu << desktop << start;
        }
    }
}

void TestInstallerSteps::generatedFiles()
{
    // Holds the row's values for the expected texts; the same values go into the project record
    // below, so both sides describe one case.
    Choices c;
    QFETCH(int, icon);
    c.icon = IconState(icon);
    QFETCH(bool, onlineRepo);
    c.onlineRepo = onlineRepo;
    QFETCH(bool, licence);
    c.licence = licence;
    QFETCH(bool, startMenu);
    c.startMenu = startMenu;
    QFETCH(bool, desktop);
    c.desktop = desktop;
    QFETCH(bool, startAfter);
    c.startAfter = startAfter;

    ProjektData &p = *m_project;
    p.updaterIconPath = c.icon == ChosenIcon ? m_icon : QString();
    p.onlineRepo = c.onlineRepo;
    p.addGpl3Licence = c.licence;
    p.addStartMenuLink = c.startMenu;
    p.addDesktopLink = c.desktop;
    p.startAfterInstall = c.startAfter;

    StepHarness h(m_project.get());
    // This version is expected in config.xml only. package.xml is compared with 1.2.3 from
    // version.h.
    QVERIFY(InstallerSteps(h.context).createInstallerFiles(QStringLiteral("2.0.0")));

    QCOMPARE(readAll(installerFile(QStringLiteral("config/config.xml"))),
             expectedConfig(QStringLiteral("app"), QStringLiteral("2.0.0"), QStringLiteral("App Installer"),
                            QStringLiteral("Example Ltd"), QStringLiteral("Example"),
                            QStringLiteral("https://example.com/repo"), c));
    // The package carries the version of the version file, not the argument.
    QCOMPARE(
        readAll(metaFile(QStringLiteral("package.xml"))),
        expectedPackage(QStringLiteral("app"), QStringLiteral("1.2.3"), QStringLiteral("A small app"), c));
    QCOMPARE(readAll(metaFile(QStringLiteral("installscript.qs"))),
             expectedScript(QStringLiteral("app"), QStringLiteral("A small app"), c));
    QCOMPARE(readAll(metaFile(QStringLiteral("license.txt"))),
             resourceText(QStringLiteral(":/ressources/license.txt")));
    // Guards the comparison above, which would also hold if both the file and the resource came
    // back empty.
    QVERIFY(readAll(metaFile(QStringLiteral("license.txt"))).contains("GNU GENERAL PUBLIC LICENSE"));

    // The lines are compared as a whole list, spelling included, so a change to a logged text or
    // to the order of the steps must be repeated here.
    QStringList expected{QStringLiteral(" > Copy Icons...")};
    if (c.icon == ChosenIcon)
        expected << QStringLiteral("   ...Copied Icon1") << QStringLiteral("   ...Copied Icon2");
    else
        expected << QStringLiteral("    ...skiped: Already copied!");
    expected << QStringLiteral(" > Create Updater Config...") << QStringLiteral(" > Create Package File...")
             << QStringLiteral(" > Create License...") << QStringLiteral("    ...created!")
             << QStringLiteral(" > Create Install Script...");
    QCOMPARE(h.lines, expected);

    // The path the record holds once the icons are copied. No file of that name is ever made, as
    // the last check shows; the copies bear the names from iconCopyNames().
    const QString marker = p.projectDirectory() + QStringLiteral("installer/config/installerIcon.ico");
    if (c.icon == ChosenIcon) {
        // The chosen icon measures 32 pixels and its converted copy 256, so the conversion
        // enlarges as well.
        verifyIconCopies(m_iconBytes, kIconColour, QSize(256, 256));
        QCOMPARE(p.updaterIconPath, marker);
        // The record changes only in this case, when the icon path is replaced, and the change is
        // announced exactly once.
        QCOMPARE(h.recordChanges, 1);
    } else {
        // Without an icon the folder must hold the configuration alone, so no leftover copy can
        // reach the installer.
        QCOMPARE(QDir(installerFile(QStringLiteral("config"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("config.xml")});
        QCOMPARE(h.recordChanges, 0);
    }
    QVERIFY(!QFileInfo::exists(marker));
}

// After the first run the record names a file that does not exist, and the copies are there. The
// second run must leave them alone and still mention them in config.xml.
void TestInstallerSteps::secondRunKeepsCopiedIcons()
{
    m_project->updaterIconPath = m_icon;
    {
        StepHarness first(m_project.get());
        QVERIFY(InstallerSteps(first.context).createInstallerFiles(QStringLiteral("1.0.0")));
    }
    // The source changes colour between the runs. Copies that still show the first colour prove
    // that the second run did not copy again.
    QVERIFY(writeFile(m_icon, icoFileContent(32, Qt::red)));
    StepHarness second(m_project.get());
    QVERIFY(InstallerSteps(second.context).createInstallerFiles(QStringLiteral("1.0.0")));
    QCOMPARE(second.lines.mid(0, 3), QStringList({QStringLiteral(" > Copy Icons..."),
                                                  QStringLiteral("    ...skiped: Already copied!"),
                                                  QStringLiteral(" > Create Updater Config...")}));
    // The sixth line: heading and result for the icons, the headings for configuration, package
    // and licence, then this result, because the first run already wrote the licence.
    QCOMPARE(second.lines.at(5), QStringLiteral("    ...skip it -> File is already existing!"));
    QCOMPARE(second.recordChanges, 0);
    verifyIconCopies(m_iconBytes, kIconColour, QSize(256, 256));
    // The icon lines depend on the copies being there and not on a copy made in this run; without
    // them the second release would lose its icons.
    QVERIFY(readAll(installerFile(QStringLiteral("config/config.xml"))).contains(iconLines().toUtf8()));
}

void TestInstallerSteps::iconCopyReplacesOldCopies()
{
    // Puts old files under the very names of the copies. A copy that refuses to overwrite would
    // leave "OLD" in place.
    for (const QString &name : iconCopyNames())
        QVERIFY(writeFile(installerFile(QStringLiteral("config/") + name), "OLD"));
    m_project->updaterIconPath = m_icon;
    StepHarness h(m_project.get());
    QVERIFY(InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.0.0")));
    verifyIconCopies(m_iconBytes, kIconColour, QSize(256, 256));
}

void TestInstallerSteps::chosenIconFormats_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("sourceSize");
    QTest::addColumn<QSize>("copySize"); // elsewhere than on Windows, where it is converted
    QTest::newRow("small ico") << QStringLiteral("icon.ico") << QByteArray("ico") << QSize(16, 16)
                               << QSize(256, 256);
    // The largest image of an icon with several sizes, not the first.
    QTest::newRow("ico with several sizes")
        << QStringLiteral("icon.ico") << QByteArray("ico+16") << QSize(64, 64) << QSize(256, 256);
    // The proportions are kept and the longer side becomes 256: 512 × 256 is halved to 256 × 128.
    QTest::newRow("wide png") << QStringLiteral("logo.png") << QByteArray("png") << QSize(512, 256)
                              << QSize(256, 128);
    // Here the height sets the scale: 400 becomes 256, a factor of 0.64, so the width of 100
    // becomes 64.
    QTest::newRow("tall jpg") << QStringLiteral("photo.jpg") << QByteArray("jpg") << QSize(100, 400)
                              << QSize(64, 256);
}

// Whatever image the user chose becomes copies the framework takes.
void TestInstallerSteps::chosenIconFormats()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, format);
    QFETCH(QSize, sourceSize);
    QFETCH(QSize, copySize);
    const QString chosen = m_dir->path() + QLatin1Char('/') + fileName;
    // "ico+16" is a mark of this table and no image format: it asks for an icon with the red
    // 16-pixel image put before the white one. White also survives the lossy JPEG encoding, so the
    // exact colour check holds for the photo row.
    const QByteArray bytes = format == "ico+16"
                                 ? icoWithSmallerFirst(imageFileContent(sourceSize, Qt::white, "ico"))
                                 : imageFileContent(sourceSize, Qt::white, format);
    QVERIFY(!bytes.isEmpty());
    // Checks the test's own material first. If the hand-made file did not hold two images with the
    // small one in front, the row could pass without testing the choice between them.
    if (format == "ico+16") {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "ico");
        QCOMPARE(reader.imageCount(), 2);
        QCOMPARE(reader.size(), QSize(16, 16));
    }
    QVERIFY(writeFile(chosen, bytes));
    m_project->updaterIconPath = chosen;

    StepHarness h(m_project.get());
    QVERIFY(InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.0.0")));
    verifyIconCopies(bytes, Qt::white, copySize);
    // The user's own file must come out of the run unchanged.
    QCOMPARE(readAll(chosen), bytes);
}

void TestInstallerSteps::iconThatIsNoImage()
{
    QVERIFY(writeFile(m_icon, "no image at all"));
    m_project->updaterIconPath = m_icon;
    StepHarness h(m_project.get());
    // Kept in a variable because the expected result depends on the system.
    const bool created = InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.0.0"));
#ifdef Q_OS_WIN
    // Windows takes the file as it is, as the user chose it.
    QVERIFY(created);
    // Colour and size are empty on purpose, since the comparison of bytes does not use them.
    verifyIconCopies("no image at all", QColor(), QSize());
#else
    // Converting it would give nothing the framework could show: the run stops here, with the
    // record still naming the chosen file.
    QVERIFY(!created);
    // The list ends with the refusal: no heading of a later step follows, so neither configuration
    // nor package was begun.
    QCOMPARE(h.lines, QStringList({QStringLiteral(" > Copy Icons..."),
                                   QStringLiteral(" !! Das Icon ist kein lesbares Bild: ") + m_icon}));
    QCOMPARE(QDir(installerFile(QStringLiteral("config"))).entryList(QDir::Files), QStringList());
    QCOMPARE(m_project->updaterIconPath, m_icon);
    QCOMPARE(h.recordChanges, 0);
#endif
}

// The framework's binarycreator says nothing of an icon it does not find: only its verbose
// output, naming each icon file it copies, shows that both icons arrive.
void TestInstallerSteps::realFrameworkFindsBothIcons()
{
    // Without the real framework the test is skipped and does not fail, with the reason the
    // support class gives.
    const RealInstallerFramework framework = RealInstallerFramework::unpacked();
    if (!framework.isReady())
        QSKIP(qPrintable(framework.skipReason()));
    const QString binarycreator = framework.tool(QStringLiteral("binarycreator"));

    m_project->updaterIconPath = m_icon;
    StepHarness h(m_project.get());
    QVERIFY(InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.0.0")));
    // Gives the package some content in place of the program that a release copies there.
    QVERIFY(writeFile(installerFile(QStringLiteral("packages/com.example.app/data/bin/app")), "PROGRAM"));

    QProcess creator;
    // The paths in the arguments and the name of the result are relative to the installer folder.
    creator.setWorkingDirectory(installerFile(QString()));
    // Both output streams are read as one, so it does not matter on which of them the tool names
    // the icons.
    creator.setProcessChannelMode(QProcess::MergedChannels);
    creator.start(binarycreator,
                  {QStringLiteral("-v"), QStringLiteral("--offline-only"), QStringLiteral("-c"),
                   QStringLiteral("config/config.xml"), QStringLiteral("-p"), QStringLiteral("packages"),
                   QStringLiteral("appOfflineInstaller")});
    QVERIFY2(creator.waitForFinished(-1), qPrintable(creator.errorString()));
    const QString output = QString::fromLocal8Bit(creator.readAll());
    // A crash and a non-zero exit code are told apart from success here, and the tool's whole
    // output becomes the failure message.
    QVERIFY2(creator.exitStatus() == QProcess::NormalExit && creator.exitCode() == 0, qPrintable(output));
    // Resolves links in the path, as the tool's messages are compared with it literally and the
    // temporary folder may be reached through a link.
    const QString config = QFileInfo(installerFile(QStringLiteral("config"))).canonicalFilePath();
    const QStringList copies = iconCopyNames();
    QVERIFY2(output.contains(QStringLiteral("Copying associated \"InstallerApplicationIcon\" file \"") +
                             config + QLatin1Char('/') + copies.at(0) + QLatin1Char('"')),
             qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("Copying associated \"InstallerWindowIcon\" file \"") + config +
                             QLatin1Char('/') + copies.at(1) + QLatin1Char('"')),
             qPrintable(output));
    QVERIFY(QFileInfo(installerFile(QStringLiteral("appOfflineInstaller"))).isFile());
}

void TestInstallerSteps::installerSwitchedOff()
{
    m_project->installerEnabled = false;
    m_project->updaterIconPath = m_icon;
    StepHarness h(m_project.get());
    // False here means that nothing was to be done: unlike the failures further below it comes
    // without a logged line, and no folder is created.
    QVERIFY(!InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.0.0")));
    QVERIFY(h.lines.isEmpty());
    QVERIFY(!QFileInfo::exists(m_project->projectDirectory() + QStringLiteral("installer")));
    QCOMPARE(m_project->updaterIconPath, m_icon);
}

void TestInstallerSteps::missingIconFile_data()
{
    QTest::addColumn<bool>("folderInItsPlace");
    QTest::newRow("nothing there") << false;
    // A folder is no icon file: nothing to copy, and the run goes on without icons.
    QTest::newRow("a folder of that name") << true;
}

void TestInstallerSteps::missingIconFile()
{
    QFETCH(bool, folderInItsPlace);
    const QString iconPath = m_dir->path() + QStringLiteral("/gone.ico");
    // A path that exists but is no file, so a check for existence alone would try to copy it.
    if (folderInItsPlace)
        QVERIFY(QDir().mkpath(iconPath));
    m_project->updaterIconPath = iconPath;
    StepHarness h(m_project.get());
    QVERIFY(InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.0.0")));
    // A missing file is logged in the same words as icons copied earlier. What tells the two cases
    // apart is whether the copies exist, which decides over the lines in config.xml.
    QCOMPARE(h.lines.at(1), QStringLiteral("    ...skiped: Already copied!"));
    QVERIFY(!readAll(installerFile(QStringLiteral("config/config.xml"))).contains("Icon"));
    QCOMPARE(QDir(installerFile(QStringLiteral("config"))).entryList(QDir::Files),
             QStringList{QStringLiteral("config.xml")});
    // The record keeps the path, so the icon can still be picked up by a later run once the file
    // is back.
    QCOMPARE(m_project->updaterIconPath, iconPath);
}

void TestInstallerSteps::existingLicenceIsKept()
{
    QVERIFY(writeFile(metaFile(QStringLiteral("license.txt")), "my own licence\n"));
    StepHarness h(m_project.get());
    QVERIFY(InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.0.0")));
    QVERIFY(h.lines.contains(QStringLiteral("    ...skip it -> File is already existing!")));
    QCOMPARE(readAll(metaFile(QStringLiteral("license.txt"))), QByteArray("my own licence\n"));
}

void TestInstallerSteps::unreadableLicenceResource()
{
    // Takes away the resource the licence is read from, so that the licence step fails in the
    // middle of a run.
    ResourceBundles::unregisterApplicationBundle();
    MessageCollector messages;
    StepHarness h(m_project.get());
    const bool created = InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.0.0"));
    // Must come before the first check: a failing check leaves the function, and the tests after
    // it would then run without the resource.
    ResourceBundles::registerApplicationBundle();
    QVERIFY(!created);
    QVERIFY(messages.debugLines().contains(QStringLiteral("Failed to open resource file for reading")));
    QCOMPARE(h.lines.last(), QStringLiteral(" > Create License..."));
    // The target file is created before the resource turns out to be unreadable, so an empty file
    // remains.
    QVERIFY(QFileInfo(metaFile(QStringLiteral("license.txt"))).isFile());
    QCOMPARE(QFileInfo(metaFile(QStringLiteral("license.txt"))).size(), 0);
    // The script is written after the licence, so a run that stops there has not reached it.
    QVERIFY(!QFileInfo::exists(metaFile(QStringLiteral("installscript.qs"))));

    // The empty licence stays; the next run goes past it.
    StepHarness next(m_project.get());
    QVERIFY(InstallerSteps(next.context).createInstallerFiles(QStringLiteral("1.0.0")));
    QVERIFY(next.lines.contains(QStringLiteral("    ...skip it -> File is already existing!")));
}

void TestInstallerSteps::writeFailures_data()
{
    QTest::addColumn<QString>("blocker"); // made a folder (ending with "/") or a file
    QTest::addColumn<QString>("failureLine");
    QTest::addColumn<bool>("projectDirectoryInLine");
    // Whether the run's summary counts the update text as done: only once the package file
    // that holds it is in place.
    QTest::addColumn<bool>("textConfirmed");

    // A plain file in the place of a folder keeps the path below it from being created, whatever
    // rights the user running the test has.
    QTest::newRow("installer is a file")
        << QStringLiteral("installer") << QStringLiteral("installer/config => Skip Updater!") << true << false;
    QTest::newRow("package folder is a file")
        << QStringLiteral("installer/packages/com.example.app")
        << QStringLiteral("installer/packages/com.example.app/meta/ => Skip Updater!") << true << false;
    // A folder in the place of a file cannot be opened for writing. This row and those below use
    // it to stop the run at one chosen file.
    QTest::newRow("config.xml is a folder")
        << QStringLiteral("installer/config/config.xml/")
        << QStringLiteral(" !! Failed to open config File! => Skip Updater!") << false << false;
    QTest::newRow("package.xml is a folder")
        << QStringLiteral("installer/packages/com.example.app/meta/package.xml/")
        << QStringLiteral(" !! Failed to open packageFile!") << false << false;
    // An empty failure line marks the row that must succeed: whatever bears the licence's name
    // counts as an existing licence and is passed over.
    QTest::newRow("licence is a folder that exists")
        << QStringLiteral("installer/packages/com.example.app/meta/license.txt/") << QString() << false << true;
    // The package file is already in place when the script fails, so the run returns false and the
    // update text still counts as done.
    QTest::newRow("installscript.qs is a folder")
        << QStringLiteral("installer/packages/com.example.app/meta/installscript.qs/")
        << QStringLiteral(" !! Failed to open installscript!") << false << true;
}

void TestInstallerSteps::writeFailures()
{
    QFETCH(QString, blocker);
    QFETCH(QString, failureLine);
    QFETCH(bool, projectDirectoryInLine);
    QFETCH(bool, textConfirmed);
    const QString path = m_project->projectDirectory() + blocker;
    // The trailing slash in the table decides between folder and file, so a row without it would
    // block something else.
    if (blocker.endsWith(QLatin1Char('/')))
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(writeFile(path, "in the way"));

    StepHarness h(m_project.get());
    h.options.addUpdateText = true;
    h.options.updateText = QStringLiteral("- Export als CSV");
    QList<RunSummary::Step> confirmed;
    // Collects the confirmed steps in place of the run's summary.
    h.context.confirm = [&confirmed](RunSummary::Step step) { confirmed << step; };
    const bool created = InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.0.0"));
    // Stands before the early return, so that it also covers the row in which the run succeeds.
    QCOMPARE(confirmed.contains(RunSummary::Step::UpdateText), textConfirmed);
    if (failureLine.isEmpty()) {
        QVERIFY(created);
        QVERIFY(h.lines.contains(QStringLiteral("    ...skip it -> File is already existing!")));
        return;
    }
    QVERIFY(!created);
    // For the first two rows the line holds an absolute path, so the project folder, known only at
    // run time, is put between the fixed beginning and the table's text.
    const QString expected = projectDirectoryInLine ? QStringLiteral(" !! Failed to create the Path: ") +
                                                          m_project->projectDirectory() + failureLine
                                                    : failureLine;
    // Being the last line, the failure also shows that no further step was announced after it.
    QCOMPARE(h.lines.last(), expected);
}

// Names that are no single folder below packages/: "../x" would lead out of it, "a/b" one level
// deeper, and "." or an empty name would put meta/ directly into it. The backslash separates
// folders on Windows and is expected to be refused on each system.
void TestInstallerSteps::packageNameRefused_data()
{
    QTest::addColumn<QString>("packageName");
    QTest::newRow("parent") << QStringLiteral("..");
    QTest::newRow("up and over") << QStringLiteral("../x");
    QTest::newRow("nested") << QStringLiteral("a/b");
    QTest::newRow("backslash") << QStringLiteral("a\\b");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("empty") << QString();
}

void TestInstallerSteps::packageNameRefused()
{
    QFETCH(QString, packageName);
    m_project->packageName = packageName;
    // An icon is chosen too, to show that the name is checked before the icons are copied and the
    // record is changed.
    m_project->updaterIconPath = m_icon;
    const auto before = snapshot(m_dir->path());

    StepHarness h(m_project.get());
    QVERIFY(!InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.0.0")));
    QCOMPARE(h.lines, QStringList{QStringLiteral(" !! Ungültiger Paketname: ") + packageName});
    // The snapshot covers the whole temporary folder, so a file written beside the project by way
    // of ".." would be noticed.
    QCOMPARE(snapshot(m_dir->path()), before);
    QCOMPARE(m_project->updaterIconPath, m_icon);
}

void TestInstallerSteps::awkwardValues_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("text");
    // Holds the characters with a meaning in XML, those with a meaning in JavaScript strings,
    // umlauts and a line break, and is used for several fields at once.
    const QString markup = QStringLiteral("Müller & Söhne <b>\"x\"</b> 'y' \\z\nzweite Zeile");
    QTest::newRow("markup, quotes, backslash, line break") << QStringLiteral("app") << markup;
    // Must come back character for character: "&amp;" is text here, so a writer that leaves it
    // unescaped would give back a bare "&".
    QTest::newRow("entity look-alike")
        << QStringLiteral("app") << QStringLiteral("&amp; &lt; ]]> <!-- x -->");
    QTest::newRow("blanks and umlauts in the path") << QStringLiteral("Mein Projekt äöü ß") << markup;
}

void TestInstallerSteps::awkwardValues()
{
    QFETCH(QString, folderName);
    QFETCH(QString, text);
    // Builds the project again under the row's folder name; what init() made stays beside it and
    // is part of the snapshot for the row with another name.
    makeProject(folderName);
    ProjektData &p = *m_project;
    p.installerTitle = text;
    p.publisher = text;
    p.description = text;
    p.startMenuDir = text;
    p.onlineRepoUrl = QStringLiteral("https://example.com/r?a=1&b=\"2\"");
    p.onlineRepo = true;
    p.addStartMenuLink = true;
    p.addDesktopLink = true;
    p.startAfterInstall = true;
    // Takes in everything outside the project folder. The folder's path ends with a slash, which
    // is cut off to name the folder itself.
    const auto before = snapshot(m_dir->path(), p.projectDirectory().chopped(1));

    StepHarness h(m_project.get());
    QVERIFY(InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.0 beta")));
    QCOMPARE(snapshot(m_dir->path(), p.projectDirectory().chopped(1)), before);

    const auto config = readXml(installerFile(QStringLiteral("config/config.xml")));
    // An exclamation mark cannot occur in an element name, so this key cannot clash with one from
    // the file. It must be empty before the values below mean anything.
    QCOMPARE(config.value(QStringLiteral("!error")), QString());
    QCOMPARE(config.value(QStringLiteral("Name")), QStringLiteral("app"));
    QCOMPARE(config.value(QStringLiteral("Version")), QStringLiteral("1.0 beta"));
    QCOMPARE(config.value(QStringLiteral("Title")), text);
    QCOMPARE(config.value(QStringLiteral("Publisher")), text);
    QCOMPARE(config.value(QStringLiteral("StartMenuDir")), text);
    QCOMPARE(config.value(QStringLiteral("Url")), p.onlineRepoUrl);

    const auto package = readXml(metaFile(QStringLiteral("package.xml")));
    QCOMPARE(package.value(QStringLiteral("!error")), QString());
    QCOMPARE(package.value(QStringLiteral("Description")), text);
    // Combines the target name with the version from version.h and not with "1.0 beta", which went
    // into the configuration.
    QCOMPARE(package.value(QStringLiteral("DisplayName")), QStringLiteral("app 1.2.3"));

    QString error;
    const QJsonObject ran = runInstallScript(readAll(metaFile(QStringLiteral("installscript.qs"))), &error);
    QCOMPARE(error, QString());
    const QJsonArray ops = ran.value(QStringLiteral("ops")).toArray();
    // The framework's own operations, the Start menu shortcut and the desktop shortcut.
    QCOMPARE(ops.size(), 3);
    // The second operation is the Start menu shortcut; its fourth argument, after operation,
    // program and link, carries the description.
    QCOMPARE(ops.at(1).toArray().at(3).toString(), QStringLiteral("description=") + text);
}

void TestInstallerSteps::installScriptRuns_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("startMenu");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("startAfter");

    // Texts that would break a JavaScript string if pasted in as they are: quotes, a backslash at
    // the end that would swallow the closing quote, and the various line ends. The last one would
    // close the string and the call and run a throw statement of its own, which shows as an error.
    const QStringList descriptions{
        QStringLiteral("A small app"),
        QString(),
        QStringLiteral("Say \"hi\""),
        QStringLiteral("C:\\Programme\\App\\"),
        QStringLiteral("two\nlines"),
        QStringLiteral("windows\r\nline end"),
        QStringLiteral("line\u2028separator and paragraph\u2029separator"),
        QStringLiteral("'single' and `back` ${x} </script>"),
        QStringLiteral("Müller & Söhne <b> ' \\ \" \n end"),
        QStringLiteral("\"); throw 'injected'; (\""),
    };
    for (int i = 0; i < descriptions.size(); ++i) {
        // Ten descriptions times eight patterns of three switches make 80 rows. The name carries
        // the number of the description, since the text itself may hold line breaks: number 3 with
        // bits = 5 is "description 3 menu start".
        for (int bits = 0; bits < 8; ++bits) {
            const QByteArray name = "description " + QByteArray::number(i) + (bits & 1 ? " menu" : "") +
                                    (bits & 2 ? " desktop" : "") + (bits & 4 ? " start" : "");
            QTest::newRow(name.constData())
                << descriptions.at(i) << bool(bits & 1) << bool(bits & 2) << bool(bits & 4);
        }
    }
}

void TestInstallerSteps::installScriptRuns()
{
    QFETCH(QString, description);
    QFETCH(bool, startMenu);
    QFETCH(bool, desktop);
    QFETCH(bool, startAfter);
    m_project->description = description;
    m_project->addStartMenuLink = startMenu;
    m_project->addDesktopLink = desktop;
    m_project->startAfterInstall = startAfter;

    StepHarness h(m_project.get());
    QVERIFY(InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.0.0")));

    QString error;
    const QJsonObject ran = runInstallScript(readAll(metaFile(QStringLiteral("installscript.qs"))), &error);
    QCOMPARE(error, QString());

    // The framework's own operations must come first, as the shortcuts point to a program that
    // these put in place.
    QJsonArray expectedOps{QJsonArray{QStringLiteral("default")}};
    if (startMenu)
        expectedOps.append(QJsonArray{
            QStringLiteral("CreateShortcut"), QStringLiteral("@TargetDir@/bin/app.exe"),
            QStringLiteral("@StartMenuDir@/app.lnk"), QStringLiteral("description=") + description});
    if (desktop)
        expectedOps.append(QJsonArray{
            QStringLiteral("CreateShortcut"), QStringLiteral("@TargetDir@/bin/app.exe"),
            QStringLiteral("@HomeDir@/Desktop/app.lnk"), QStringLiteral("description=") + description});
    QCOMPARE(ran.value(QStringLiteral("ops")).toArray(), expectedOps);
    // Shows that the constructor connects the function once; without the connection the framework
    // would never start the program.
    QCOMPARE(ran.value(QStringLiteral("connected")).toInt(), 1);
    const QJsonArray expectedStarts =
        startAfter ? QJsonArray{QJsonArray{QStringLiteral("@TargetDir@/bin/app.exe"), QStringLiteral("show")}}
                   : QJsonArray{};
    QCOMPARE(ran.value(QStringLiteral("started")).toArray(), expectedStarts);
}

void TestInstallerSteps::builds_data()
{
    QTest::addColumn<bool>("repositoryExists");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("onlineInstaller"); // the argument binarycreator gets
    // The installers are programs of the system they are built on: ".exe" only on Windows.
    const QString exe = Platform::executableSuffix();
    // The two rows named "Tool" differ only in whether the repository folder exists, which decides
    // over the option --update.
    QTest::newRow("first repository") << false << "Tool" << "ToolOnlineInstaller" + exe;
    QTest::newRow("repository update") << true << "Tool" << "ToolOnlineInstaller" + exe;
    // Never read as binarycreator's options -r and -f.
    QTest::newRow("target name starting with -") << false << "-rf" << "./-rfOnlineInstaller" + exe;
}

void TestInstallerSteps::builds()
{
    QFETCH(bool, repositoryExists);
    QFETCH(QString, target);
    QFETCH(QString, onlineInstaller);
    makeProject(QStringLiteral("Mein Projekt"), target);
    const QString installer = m_project->projectDirectory() + QStringLiteral("installer");
    QVERIFY(QDir().mkpath(installer));
    if (repositoryExists)
        QVERIFY(QDir().mkpath(installer + QStringLiteral("/repository")));

    StepHarness h(m_project.get());
    InstallerSteps steps(h.context);
    QVERIFY(buildSideBySide(steps));

    // Three starting lines in the order of the starts, then three results in the order in which
    // the builds are waited for.
    QCOMPARE(h.lines, QStringList({QStringLiteral("    >  Create Offline Installer..."),
                                   QStringLiteral("    >  Create Online Installer..."),
                                   QStringLiteral(" >  Create Repository..."),
                                   QStringLiteral("   ...created onlineInstaller successfully!"),
                                   QStringLiteral("   ...repository has been created successfully!"),
                                   QStringLiteral("   ...created offlineInstaller successfully!")}));

    const auto creatorCalls = m_binaryCreator->calls();
    QCOMPARE(creatorCalls.size(), 2);
    // The offline installer is named by its full path, so a target such as "-rf" cannot stand at
    // the beginning of the argument; the online installer has a relative name and gets "./" for
    // that.
    QStringList offline{
        QStringLiteral("--offline-only"),    QStringLiteral("-c"),
        QStringLiteral("config/config.xml"), QStringLiteral("-p"),
        QStringLiteral("packages"),
        installer + QLatin1Char('/') + target + "OfflineInstaller" + Platform::executableSuffix()};
    QStringList online{QStringLiteral("--online-only"),     QStringLiteral("-c"),
                       QStringLiteral("config/config.xml"), QStringLiteral("-p"),
                       QStringLiteral("packages"),          onlineInstaller};
    // The two binarycreator calls run at the same time and may be recorded in either order, so
    // each expected list is looked for in both.
    const QList<QStringList> seen{creatorCalls.at(0).arguments, creatorCalls.at(1).arguments};
    QVERIFY(seen.contains(offline));
    QVERIFY(seen.contains(online));
    QCOMPARE(creatorCalls.at(0).workingDirectory, installer);
    QCOMPARE(creatorCalls.at(1).workingDirectory, installer);

    const auto repoCalls = m_repogen->calls();
    QCOMPARE(repoCalls.size(), 1);
    QStringList repoArguments{QStringLiteral("-p"), QStringLiteral("packages"), QStringLiteral("repository")};
    // The option must stand before the others. It is passed only for a repository that existed
    // before the build.
    if (repositoryExists)
        repoArguments.prepend(QStringLiteral("--update"));
    QCOMPARE(repoCalls.at(0).arguments, repoArguments);
    QCOMPARE(repoCalls.at(0).workingDirectory, installer);
}

void TestInstallerSteps::buildFailures_data()
{
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("failure"); // exit code, missing, crash
    const QStringList builds{QStringLiteral("offline"), QStringLiteral("online"),
                             QStringLiteral("repository")};
    // Three builds times four ways to fail make twelve rows. In the rows "not started" the build
    // is waited for without having been started.
    for (const QString &build : builds) {
        for (const QString &failure : {QStringLiteral("exit code"), QStringLiteral("missing"),
                                       QStringLiteral("crash"), QStringLiteral("not started")})
            QTest::addRow("%s, %s", qPrintable(build), qPrintable(failure)) << build << failure;
    }
}

void TestInstallerSteps::buildFailures()
{
    QFETCH(QString, build);
    QFETCH(QString, failure);
    QVERIFY(QDir().mkpath(m_project->projectDirectory() + QStringLiteral("installer")));
    StandInProgram *program = build == QLatin1String("repository") ? m_repogen.get() : m_binaryCreator.get();
    program->setOutput("out-text\n");
    program->setErrorOutput("err-text\n");
    program->setExitCode(3);
    // Keeps the program running until it is stopped; otherwise it would end with code 3 before the
    // test could stop it.
    if (failure == QLatin1String("crash"))
        program->setHang(true);
    const QString renamed = program->path() + QStringLiteral(".away");
    if (failure == QLatin1String("missing"))
        QVERIFY(QFile::rename(program->path(), renamed));

    StepHarness h(m_project.get());
    InstallerSteps steps(h.context);
    QProcess *process = nullptr;
    bool started = false;
    QString prefix;
    if (failure != QLatin1String("not started")) {
        if (build == QLatin1String("offline"))
            started = steps.startOfflineBuild();
        else if (build == QLatin1String("online"))
            started = steps.startOnlineBuild();
        else
            started = steps.startRepositoryBuild();
    }
    if (failure == QLatin1String("crash")) {
        // Waits until the program has recorded its call, so that the stop below meets a running
        // build.
        QTRY_COMPARE(program->callCount(), 1);
        // The process a build runs on, as the worker's cancel ends it.
        QProcess *target = build == QLatin1String("offline")  ? &h.auxProcess
                           : build == QLatin1String("online") ? &h.deployProcess
                                                              : &h.repoProcess;
        QVERIFY(h.runner.stop(*target).killed);
    }
    bool finished = false;
    // Besides finishing the build this notes its process and the beginning of its failure line,
    // both of which the comparison below needs.
    if (build == QLatin1String("offline")) {
        finished = steps.finishOfflineBuild();
        process = &h.auxProcess;
        prefix = QStringLiteral("   ...failed to create offlineInstaller: ");
    } else if (build == QLatin1String("online")) {
        finished = steps.finishOnlineBuild();
        process = &h.deployProcess;
        prefix = QStringLiteral("   ...failed to create onlineInstaller: ");
    } else {
        finished = steps.finishRepositoryBuild();
        process = &h.repoProcess;
        prefix = QStringLiteral("   ...failed to create the repository: ");
    }
    // Put back before the checks, since a failing one leaves the function and the following tests
    // would miss the program.
    if (failure == QLatin1String("missing"))
        QVERIFY(QFile::rename(renamed, program->path()));

    QVERIFY(!finished);
    // A start counts as successful once the program runs, whatever becomes of it. A missing
    // program is already reported by the start itself.
    QCOMPARE(started, failure == QLatin1String("exit code") || failure == QLatin1String("crash"));
    // Why, in words: the exit code of a program that ended on its own, "abgebrochen" for one the
    // cancel ended, else the process's error text; the program's output below it.
    QString expected = prefix + (failure == QLatin1String("crash")       ? QStringLiteral("abgebrochen")
                                 : failure == QLatin1String("exit code") ? QStringLiteral("Exit-Code 3")
                                                                         : process->errorString());
    // Only a program that ran has output, and it stands below the reason with standard output
    // before error output.
    if (started)
        expected += QStringLiteral("\nout-text\nerr-text\n");
    QCOMPARE(h.lines.last(), expected);
    // Without an error text on the process the comparison above would also accept a line that
    // gives no reason.
    if (failure == QLatin1String("missing"))
        QVERIFY(expected.size() > prefix.size());
}

void TestInstallerSteps::buildsRunSideBySide()
{
    QVERIFY(QDir().mkpath(m_project->projectDirectory() + QStringLiteral("installer")));
    // Programs that do not end by themselves make the overlap certain: none of the builds can be
    // over before the last one has started.
    m_binaryCreator->setHang(true);
    m_repogen->setHang(true);
    StepHarness h(m_project.get());
    InstallerSteps steps(h.context);
    QVERIFY(steps.startOfflineBuild());
    QVERIFY(steps.startOnlineBuild());
    QVERIFY(steps.startRepositoryBuild());
    // All three are running at the same time, none having been waited for.
    QTRY_COMPARE(m_binaryCreator->callCount(), 2);
    QTRY_COMPARE(m_repogen->callCount(), 1);
    // The recorded calls show that the programs were started, the state that none of them has
    // ended since.
    for (QProcess *process : {&h.auxProcess, &h.deployProcess, &h.repoProcess})
        QCOMPARE(process->state(), QProcess::Running);
    // Each process has to be stopped before its build is finished below, because a wait for a
    // hanging program would not return.
    for (QProcess *process : {&h.auxProcess, &h.deployProcess, &h.repoProcess})
        QVERIFY(h.runner.stop(*process).killed);
    // Called one at a time, since buildSideBySide() would stop at the first false and leave the
    // other two unfinished.
    QVERIFY(!steps.finishOnlineBuild());
    QVERIFY(!steps.finishRepositoryBuild());
    QVERIFY(!steps.finishOfflineBuild());
}

// A dry run lists the three builds without starting them: it says what the builds would do,
// never that they made something.
void TestInstallerSteps::dryRunBuildsClaimNothing()
{
    QVERIFY(QDir().mkpath(m_project->projectDirectory() + QStringLiteral("installer")));
    StepHarness h(m_project.get());
    // The dry run is set in three places, the context, the process runner and the file access, and
    // the test has to set each of them itself.
    h.context.dryRun = true;
    h.runner.setDryRun(true);
    h.files.begin(true);
    InstallerSteps steps(h.context);
    // In a dry run the steps return true for builds that were only listed, so the chain runs
    // through all six calls.
    QVERIFY(buildSideBySide(steps));

    QCOMPARE(h.lines.filter(QStringLiteral(" ?> Befehl: ")).size(), 3);
    QStringList lines = h.lines;
    // Drops the listings and leaves the steps' own lines, which can then be compared without the
    // paths that differ from run to run.
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String(" ?> ")); });
    QCOMPARE(lines, QStringList({QStringLiteral("    >  Create Offline Installer..."),
                                 QStringLiteral("    >  Create Online Installer..."),
                                 QStringLiteral(" >  Create Repository..."),
                                 QStringLiteral("   ...würde den Online Installer bauen"),
                                 QStringLiteral("   ...würde das Repository bauen"),
                                 QStringLiteral("   ...würde den Offline Installer bauen")}));
    // No recorded call is the proof that nothing was started; the log alone would only claim it.
    QCOMPARE(m_binaryCreator->callCount(), 0);
    QCOMPARE(m_repogen->callCount(), 0);
}

// A dry run without the framework's tools still goes through all three builds: it names each
// missing program below its listing and says of none of them that it would be built.
void TestInstallerSteps::dryRunNamesMissingTools()
{
    QVERIFY(QDir().mkpath(m_project->projectDirectory() + QStringLiteral("installer")));
    for (StandInProgram *program : {m_binaryCreator.get(), m_repogen.get()})
        QVERIFY(QFile::rename(program->path(), program->path() + QStringLiteral(".away")));
    StepHarness h(m_project.get());
    h.context.dryRun = true;
    h.runner.setDryRun(true);
    h.files.begin(true);
    InstallerSteps steps(h.context);
    // The result is kept and checked only after the programs are back in place, so that a failure
    // here does not take them away from other tests.
    const bool listed = buildSideBySide(steps);
    for (StandInProgram *program : {m_binaryCreator.get(), m_repogen.get()})
        QVERIFY(QFile::rename(program->path() + QStringLiteral(".away"), program->path()));
    QVERIFY(listed);

    QCOMPARE(h.lines.filter(QStringLiteral(" ?> Befehl: ")).size(), 3);
    const QString missing = QStringLiteral(" ?> Befund: das Programm fehlt: ");
    // Two findings for binarycreator, one each for the offline and the online installer, and one
    // for repogen.
    QCOMPARE(h.lines.filter(missing + m_binaryCreator->path()).size(), 2);
    QCOMPARE(h.lines.filter(missing + m_repogen->path()).size(), 1);
    // Each finding right below the listing of its command.
    for (qsizetype i = 0; i < h.lines.size(); ++i) {
        if (h.lines.at(i).startsWith(QLatin1String(" ?> Befund: ")))
            QVERIFY2(i > 0 && h.lines.at(i - 1).startsWith(QLatin1String(" ?> Befehl: ")),
                     qPrintable(h.lines.at(i)));
    }
    // Neither the announcement that something would be built nor a report of success may appear
    // when the tools are missing.
    QCOMPARE(h.lines.filter(QStringLiteral("würde")), QStringList());
    QCOMPARE(h.lines.filter(QStringLiteral("successfully")), QStringList());
}

// Supplies the program's entry point. The .moc include after it is needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
FENNWERK_TEST_MAIN(TestInstallerSteps)
#include "tst_installersteps.moc"
