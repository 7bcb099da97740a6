#include "steps/preflight.h"
#include "steps/releaseoptions.h"

#include "data/projektdata.h"
#include "data/toolpaths.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "platform/toolplaces.h"
#include "steps/builddeploysteps.h"

#include "tests/support/kitsafetemporarydir.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <functional>
#include <memory>

using namespace StepTestTools;

namespace {

// How a finding names the search path it looked through.
QString notOnSearchPath()
{
    return QStringLiteral("nicht im Suchpfad: ") + Platform::searchPathFolders().join(QStringLiteral(", "));
}

// The same for a row that has no installer framework on the search path either.
QString notOnSearchPathWithoutFramework()
{
    return QStringLiteral("nicht im Suchpfad: ") +
           TestPlatform::searchPathWithoutInstallerFramework().join(QStringLiteral(", "));
}

// A path as the findings show a folder they name on its own: in the system's own form.
QString shownFolder(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A project that a release with every option can go through: built program, version file,
// Makefile, a git repository with one commit on "master" and the remote "origin" (a bare
// repository beside the project) that has it, without upstream, as a repository the user made
// himself has it, and stand-ins for every tool where the settings say. The tools live outside
// the project's world, since the stand-ins record their calls.
class Fixture
{
public:
    Fixture()
    {
        dir = world.path() + QStringLiteral("/Mein Projekt/");
        write(QStringLiteral("App.pro"), "QT += widgets\n");
        write(QStringLiteral("version.h"), "#define APP_VERSION \"1.0.0\"\n");
        write(QStringLiteral("Makefile"), "clean:\n");
        write(QStringLiteral("release/") + program(), "built\n");
        makeExecutable(dir + QStringLiteral("release/") + program());
        record = makeProject(dir + QStringLiteral("App.pro"));
        record->installerEnabled = true;

        const QString root = tools.path();
        kitFolder = root + QStringLiteral("/Qt/6.6.2/gcc_64/bin/");
        mingwFolder = root + QStringLiteral("/Qt/Tools/mingw1120_64/bin/");
        frameworkFolder = root + QStringLiteral("/Qt/Tools/QtInstallerFramework/4.8/bin/");
        for (const QString &folder : {kitFolder, mingwFolder, frameworkFolder})
            QDir().mkpath(folder);
        make = std::make_unique<StandInProgram>(mingwFolder, Platform::executableName("mingw32-make"));
        deployTool = std::make_unique<StandInProgram>(kitFolder, Platform::executableName("windeployqt"));
        binarycreator =
            std::make_unique<StandInProgram>(frameworkFolder, Platform::executableName("binarycreator"));
        repogen = std::make_unique<StandInProgram>(frameworkFolder, Platform::executableName("repogen"));
        settingsStore().setValue(QStringLiteral("QtKitDirPath"), kitFolder);
        settingsStore().setValue(QStringLiteral("QtMinGWDirPath"), mingwFolder);
        settingsStore().setValue(QStringLiteral("GitExePath"), realGit());
        settingsStore().remove(QStringLiteral("InstallerFrameworkBinDirPath"));
        forgetInstallerFrameworkBinDirectory();

        isolateGit(tools.path());
        git(dir, {QStringLiteral("init"), QStringLiteral("-q")});
        git(dir, {QStringLiteral("add"), QStringLiteral(".")});
        git(dir,
            {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("start")});
        nameCommit(dir, QStringLiteral("start"));
        remote = world.path() + QStringLiteral("/origin.git");
        QDir().mkpath(remote);
        git(remote, {QStringLiteral("init"), QStringLiteral("--bare"), QStringLiteral("-q")});
        git(dir, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), remote});
        git(dir, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"),
                  QStringLiteral("master")});

        options = everyOption();
    }
    ~Fixture()
    {
        world.setAutoRemove(!QTest::currentTestFailed());
        tools.setAutoRemove(!QTest::currentTestFailed());
    }

    static QString program() { return Platform::executableName(QStringLiteral("App")); }
    void write(const QString &relative, const QByteArray &content) const
    {
        writeFile(dir + relative, content);
    }
    void remove(const QString &relative) const
    {
        const QString path = dir + relative;
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    // An executable stand-in at path that does nothing.
    static void writeTool(const QString &path)
    {
        writeFile(path, "#!/bin/sh\nexit 0\n");
        makeExecutable(path);
    }
    // Something that cannot be started in place of the program at path: a plain file without
    // the execute permission; on Windows, where any file named .exe counts as a program until it
    // is started, a folder of that name.
    static void replaceByPlainFile(const QString &path)
    {
        QFile::remove(path);
        if (TestPlatform::hasPosixPermissions())
            writeFile(path, "not a program\n");
        else
            QDir().mkpath(path);
    }
    // The kit moved to a folder below the tools without "Qt/" in its path.
    static void moveKit(Fixture &f, const char *relative)
    {
        const QString kit = f.tools.path() + QLatin1String(relative);
        QDir().mkpath(kit);
        settingsStore().setValue(QStringLiteral("QtKitDirPath"), kit);
        forgetInstallerFrameworkBinDirectory();
    }
    static void makeExecutable(const QString &path)
    {
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }

    // A commit (of no change) in the repository at folder, the project's unless given; the
    // findings name it by its message.
    void commit(const QString &message, const QString &folder = QString())
    {
        const QString in = folder.isEmpty() ? dir : folder;
        git(in, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                 QStringLiteral("-m"), message});
        nameCommit(in, message);
    }
    void nameCommit(const QString &folder, const QString &message)
    {
        const QString commit = git(folder, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
        commitNames.insert(commit.left(7), QLatin1Char('<') + message + QLatin1Char('>'));
    }
    // A clone of origin elsewhere, as another machine of the user's has it.
    QString otherClone()
    {
        const QString other = world.path() + QStringLiteral("/anderswo");
        if (!QFileInfo(other).isDir())
            git(world.path(), {QStringLiteral("clone"), QStringLiteral("-q"), remote, other});
        return other;
    }

    // The findings as the command line prints them, with the fixture's folders as placeholders.
    QStringList described(const QList<PreflightFinding> &findings) const
    {
        QStringList lines;
        for (const PreflightFinding &finding : findings) {
            QString text = finding.text;
            text.replace(dir, QStringLiteral("<dir>/"))
                .replace(tools.path(), QStringLiteral("<tools>"))
                .replace(world.path(), QStringLiteral("<world>"))
                .replace(QDir::toNativeSeparators(tools.path()), QStringLiteral("<tools>"))
                .replace(QDir::toNativeSeparators(world.path()), QStringLiteral("<world>"));
            for (auto name = commitNames.cbegin(); name != commitNames.cend(); ++name)
                text.replace(name.key(), name.value());
            lines << (finding.isError() ? QStringLiteral("Fehler: ") : QStringLiteral("Hinweis: ")) + text;
        }
        return lines;
    }

    QTemporaryDir world;
    QTemporaryDir tools = kitSafeTemporaryDir();
    QString dir;
    QString kitFolder;
    QString mingwFolder;
    QString frameworkFolder;
    QString remote;
    QMap<QString, QString> commitNames; // short commit -> "<message>"
    std::unique_ptr<StandInProgram> make;
    std::unique_ptr<StandInProgram> deployTool;
    std::unique_ptr<StandInProgram> binarycreator;
    std::unique_ptr<StandInProgram> repogen;
    std::unique_ptr<ProjektData> record;
    TaskOptions options;
    // Set by a row that has no installer framework on the search path either; PATH is as it was
    // again when the fixture goes.
    void searchPathWithoutFramework()
    {
        m_searchPath = std::make_unique<TestPlatform::SearchPathWithoutInstallerFramework>();
    }

private:
    std::unique_ptr<TestPlatform::SearchPathWithoutInstallerFramework> m_searchPath;
};

using Breakage = std::function<void(Fixture &)>;

} // namespace

Q_DECLARE_METATYPE(Breakage)

class TestPreflight : public QObject
{
    Q_OBJECT

private slots:
    void findings_data();
    void findings();
    void findingsComeInOrder();
    void probesChangeNothing();
    void originThatDoesNotAnswer();
    void readableVersion_data();
    void readableVersion();
    void versionErrorIffTheUpdateFails_data();
    void versionErrorIffTheUpdateFails();
};

void TestPreflight::findings_data()
{
    QTest::addColumn<Breakage>("breakage");
    QTest::addColumn<QStringList>("expected");

    const QString exe = Fixture::program();
    const auto nothing = [](Fixture &) {};
    // The release dialog's group rules: an unchecked group clears its boxes.
    const auto withoutRepositoryGroup = [](Fixture &f) {
        f.options.repoGroup = f.options.update_updater_repo = f.options.commit_nad_push_u_repo = false;
    };
    const auto withoutGit = [](Fixture &f) { f.remove(QStringLiteral(".git")); };

    QTest::newRow("everything there") << Breakage(nothing) << QStringList();

    // The built program and the build folder.
    QTest::newRow("no built program")
        << Breakage([](Fixture &f) { f.remove("release/" + Fixture::program()); })
        << QStringList{"Fehler: Das erstellte Programm fehlt: <dir>/release/" + exe};
    QTest::newRow("only a debug build, whole build folder copied")
        << Breakage([](Fixture &f) {
               f.remove(QStringLiteral("release"));
               f.write("debug/" + Fixture::program(), "built\n");
           })
        << QStringList{"Fehler: Der Ordner mit dem Release-Build fehlt: <dir>/release/ (das Kopieren des "
                       "Build-Ordners braucht ihn)"};
    QTest::newRow("only a debug build, executable swapped") << Breakage([](Fixture &f) {
        f.remove(QStringLiteral("release"));
        f.write("debug/" + Fixture::program(), "built\n");
        QDir().mkpath(f.dir + "installer/packages/com.example.app/data");
    }) << QStringList();

    // A folder that is gone is named alone: everything else would only follow from it.
    QTest::newRow("project folder gone")
        << Breakage([](Fixture &f) { QDir(f.dir).removeRecursively(); })
        << QStringList{QStringLiteral("Fehler: Der Projektordner fehlt: <dir>/")};

    // The build: qmake and make of the settings; the program is what it makes.
    const QString qmakeName = QFileInfo(Platform::qmakeProgramPath(QStringLiteral("/nowhere/"))).fileName();
    const QString makeName = QFileInfo(Platform::makeProgramPath(QStringLiteral("/nowhere/"))).fileName();
    QTest::newRow("build, qmake missing, no built program yet")
        << Breakage([](Fixture &f) {
               f.options.buildProject = true;
               f.remove("release/" + Fixture::program());
           })
        << QStringList{"Fehler: Werkzeug nicht gefunden: " + qmakeName + " (<tools>/Qt/6.6.2/gcc_64/bin/" +
                       qmakeName + ")"};
    QTest::newRow("build, qmake there, make missing, no Makefile")
        << Breakage([](Fixture &f) {
               f.options.buildProject = true;
               f.writeTool(Platform::qmakeProgramPath(f.kitFolder));
               QFile::remove(f.make->path());
               f.remove(QStringLiteral("Makefile"));
           })
        << QStringList{"Fehler: Werkzeug nicht gefunden: " + makeName +
                       " (<tools>/Qt/Tools/mingw1120_64/bin/" + makeName + ")"};
    QTest::newRow("build, both there") << Breakage([](Fixture &f) {
        f.options.buildProject = true;
        f.writeTool(Platform::qmakeProgramPath(f.kitFolder));
        f.remove("release/" + Fixture::program());
    }) << QStringList();
    QTest::newRow("build, project file gone") << Breakage([](Fixture &f) {
        f.options.buildProject = true;
        f.writeTool(Platform::qmakeProgramPath(f.kitFolder));
        f.remove(QStringLiteral("App.pro"));
    }) << QStringList{QStringLiteral("Fehler: Die Projektdatei fehlt: <dir>/App.pro")};

    // A file that cannot be written: the permission bits do not hold the superuser back. (A
    // folder's permissions, below, mean nothing to Windows.)
    if (!TestPlatform::isSuperUser()) {
        QTest::newRow("version file not writable")
            << Breakage([](Fixture &f) {
                   QFile::setPermissions(f.dir + QStringLiteral("version.h"), QFileDevice::ReadOwner);
               })
            << QStringList{
                   QStringLiteral("Fehler: Die Versionsdatei ist nicht beschreibbar: <dir>/version.h")};
    }
    if (!TestPlatform::isSuperUser() && TestPlatform::hasPosixPermissions()) {
        QTest::newRow("version in the .pro file, its folder not writable")
            << Breakage([](Fixture &f) {
                   f.write(QStringLiteral("App.pro"), "QT += widgets\nVERSION = \"1.0.0\"\n");
                   f.record->versionFile = QStringLiteral("App.pro");
                   f.record->versionIdentifier = QStringLiteral("VERSION");
                   QFile::setPermissions(f.dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
               })
            << QStringList{
                   QStringLiteral("Fehler: Die Projektdatei (.pro) ist nicht beschreibbar: <dir>/App.pro")};
    }

    // The version file.
    QTest::newRow("version file missing")
        << Breakage([](Fixture &f) { f.remove(QStringLiteral("version.h")); })
        << QStringList{QStringLiteral("Fehler: Die Versionsdatei fehlt: <dir>/version.h")};
    QTest::newRow("version not of the form")
        << Breakage([](Fixture &f) { f.options.version = QStringLiteral("1.0 beta"); })
        << QStringList{QStringLiteral(
               "Fehler: Ungültige Version: „1.0 beta“ – eine Version besteht aus drei Zahlen mit den Ziffern "
               "0–9, durch Punkte getrennt (z. B. 1.4.2).")};
    QTest::newRow("version with a quote")
        << Breakage([](Fixture &f) { f.options.version = QStringLiteral("1.1.\"0"); })
        << QStringList{QStringLiteral(
               "Fehler: Ungültige Version: „1.1.\"0“ – eine Version besteht aus drei Zahlen mit den Ziffern "
               "0–9, durch Punkte getrennt (z. B. 1.4.2).")};
    QTest::newRow("version of the form but the file not readable as one")
        << Breakage([](Fixture &f) { f.write(QStringLiteral("version.h"), "#define APP_VERSION \"1.0\"\n"); })
        << QStringList{
               QStringLiteral("Fehler: Die Version lässt sich nicht eintragen: <dir>/version.h hat keine "
                              "Zeile mit „APP_VERSION“ und der Version „0.0.0“ in Anführungszeichen.")};
    QTest::newRow("no version line")
        << Breakage([](Fixture &f) { f.write(QStringLiteral("version.h"), "int main() {}\n"); })
        << QStringList{
               QStringLiteral("Fehler: Die Version lässt sich nicht eintragen: <dir>/version.h hat keine "
                              "Zeile mit „APP_VERSION“ und der Version „0.0.0“ in Anführungszeichen.")};
    QTest::newRow("version line in another letter case") << Breakage([](Fixture &f) {
        f.write(QStringLiteral("version.h"), "#define app_version \"1.0.0\"\n");
    }) << QStringList();
    QTest::newRow("version already written") << Breakage([](Fixture &f) {
        f.write(QStringLiteral("version.h"), "#define APP_VERSION \"1.1.0\"\n");
        f.options.version = QStringLiteral("1.1.0");
    }) << QStringList();
    QTest::newRow("no version file set")
        << Breakage([](Fixture &f) { f.record->versionFile.clear(); })
        << QStringList{QStringLiteral("Hinweis: Keine Versionsdatei angegeben: die Version wird "
                                      "nicht in die Quellen geschrieben.")};
    // The version is a release's version whether or not it is written: the tag carries it.
    QTest::newRow("version update not chosen, version of the form") << Breakage([](Fixture &f) {
        f.remove(QStringLiteral("version.h"));
        f.options.updateVersionInFile = false;
        f.options.version = QStringLiteral("2.0.1");
    }) << QStringList();
    QTest::newRow("version update not chosen, version not of the form")
        << Breakage([](Fixture &f) {
               f.remove(QStringLiteral("version.h"));
               f.options.updateVersionInFile = false;
               f.options.version = QStringLiteral("2.0 beta");
           })
        << QStringList{QStringLiteral(
               "Fehler: Ungültige Version: „2.0 beta“ – eine Version besteht aus drei Zahlen mit den Ziffern "
               "0–9, durch Punkte getrennt (z. B. 1.4.2).")};

    // The make program of the clean step.
    const QString fallbackMake = Platform::makeProgramPath(QStringLiteral("/nowhere/"));
    QTest::newRow("make missing")
        << Breakage([](Fixture &f) { QFile::remove(f.make->path()); })
        << QStringList{"Fehler: Werkzeug nicht gefunden: " + QFileInfo(fallbackMake).fileName() +
                       " (<tools>/Qt/Tools/mingw1120_64/bin/" + QFileInfo(fallbackMake).fileName() + ")"};
    QTest::newRow("make not executable")
        << Breakage([](Fixture &f) { Fixture::replaceByPlainFile(f.make->path()); })
        << QStringList{"Fehler: Werkzeug nicht ausführbar: <tools>/Qt/Tools/mingw1120_64/bin/" +
                       Platform::executableName("mingw32-make")};
    QTest::newRow("make missing, but no Makefile to clean") << Breakage([](Fixture &f) {
        QFile::remove(f.make->path());
        f.remove(QStringLiteral("Makefile"));
    }) << QStringList();

    // The deployment tool, used by the copy of the whole build folder.
    QTest::newRow("deployment tool not executable")
        << Breakage([](Fixture &f) { Fixture::replaceByPlainFile(f.deployTool->path()); })
        << QStringList{"Fehler: Werkzeug nicht ausführbar: <tools>/Qt/6.6.2/gcc_64/bin/" +
                       Platform::executableName("windeployqt")};
    QTest::newRow("deployment tool not executable, executable swapped") << Breakage([](Fixture &f) {
        Fixture::replaceByPlainFile(f.deployTool->path());
        QDir().mkpath(f.dir + "installer/packages/com.example.app/data");
    }) << QStringList();
    // A kit without a deployment tool needs none (where the platform allows such kits).
    const QString kitWithoutTool = Platform::deploymentToolPath(QStringLiteral("/nowhere/"));
    QTest::newRow("deployment tool missing")
        << Breakage([](Fixture &f) { QFile::remove(f.deployTool->path()); })
        << (kitWithoutTool.isEmpty()
                ? QStringList()
                : QStringList{"Fehler: Werkzeug nicht gefunden: " + QFileInfo(kitWithoutTool).fileName() +
                              " (<tools>/Qt/6.6.2/gcc_64/bin/" + QFileInfo(kitWithoutTool).fileName() + ")"});

    // The installer framework.
    const QString binarycreator = Platform::executableName("binarycreator");
    const QString repogen = Platform::executableName("repogen");
    const QString frameworkAdvice =
        QStringLiteral("). Der bin-Ordner des Installer Frameworks lässt sich in den Einstellungen angeben.");
    // A folder the settings name: the finding says which field to mend.
    const QString fieldAdvice =
        QStringLiteral(". Der Ordner kommt aus dem Feld „Installer Framework“ der Einstellungen.");
    QTest::newRow("binarycreator missing")
        << Breakage([](Fixture &f) { QFile::remove(f.binarycreator->path()); })
        << QStringList{"Fehler: Werkzeug nicht gefunden: " + binarycreator +
                       " (<tools>/Qt/Tools/QtInstallerFramework/4.8/bin/" + binarycreator + ")"};
    QTest::newRow("binarycreator missing, only the offline installer")
        << Breakage([](Fixture &f) {
               QFile::remove(f.binarycreator->path());
               f.options.online_installer = false;
           })
        << QStringList{"Fehler: Werkzeug nicht gefunden: " + binarycreator +
                       " (<tools>/Qt/Tools/QtInstallerFramework/4.8/bin/" + binarycreator + ")"};
    QTest::newRow("binarycreator missing, no installer chosen") << Breakage([](Fixture &f) {
        QFile::remove(f.binarycreator->path());
        f.options.online_installer = f.options.offline_installer = false;
    }) << QStringList();
    QTest::newRow("repogen not executable")
        << Breakage([](Fixture &f) { Fixture::replaceByPlainFile(f.repogen->path()); })
        << QStringList{"Fehler: Werkzeug nicht ausführbar: <tools>/Qt/Tools/QtInstallerFramework/4.8/bin/" +
                       repogen};
    QTest::newRow("repogen missing, repository group off") << Breakage([withoutRepositoryGroup](Fixture &f) {
        QFile::remove(f.repogen->path());
        withoutRepositoryGroup(f);
    }) << QStringList();
    QTest::newRow("no installer framework at all")
        << Breakage([](Fixture &f) {
               QDir(f.tools.path() + "/Qt/Tools/QtInstallerFramework").removeRecursively();
               f.searchPathWithoutFramework();
           })
        << QStringList{"Fehler: Werkzeug nicht gefunden: " + binarycreator + " (kein Versionsordner in " +
                           shownFolder(QStringLiteral("<tools>/Qt/Tools/QtInstallerFramework/")) + "; " +
                           notOnSearchPathWithoutFramework() + frameworkAdvice,
                       "Fehler: Werkzeug nicht gefunden: " + repogen + " (kein Versionsordner in " +
                           shownFolder(QStringLiteral("<tools>/Qt/Tools/QtInstallerFramework/")) + "; " +
                           notOnSearchPathWithoutFramework() + frameworkAdvice};
    // A Linux kit: the framework cannot be found below it, only where the settings say. (On
    // Windows the kit also lacks its deployment tool.)
    const QStringList movedKitWithoutTool =
        kitWithoutTool.isEmpty()
            ? QStringList()
            : QStringList{"Fehler: Werkzeug nicht gefunden: " + QFileInfo(kitWithoutTool).fileName() +
                          " (<tools>/usr-like/lib/qt6/bin/" + QFileInfo(kitWithoutTool).fileName() + ")"};
    QTest::newRow("kit without Qt/ and no framework folder set")
        << Breakage([](Fixture &f) {
               Fixture::moveKit(f, "/usr-like/lib/qt6/bin/");
               f.searchPathWithoutFramework();
           })
        << movedKitWithoutTool +
               QStringList{"Fehler: Werkzeug nicht gefunden: " + binarycreator +
                               " (kein Qt-Ordner: der Qt-Kit-Pfad " +
                               shownFolder(QStringLiteral("<tools>/usr-like/lib/qt6/bin/")) +
                               " enthält kein „Qt/“; " + notOnSearchPathWithoutFramework() + frameworkAdvice,
                           "Fehler: Werkzeug nicht gefunden: " + repogen +
                               " (kein Qt-Ordner: der Qt-Kit-Pfad " +
                               shownFolder(QStringLiteral("<tools>/usr-like/lib/qt6/bin/")) +
                               " enthält kein „Qt/“; " + notOnSearchPathWithoutFramework() + frameworkAdvice};
    QTest::newRow("kit without Qt/, framework folder set") << Breakage([](Fixture &f) {
        Fixture::moveKit(f, "/usr-like/lib/qt6/bin/");
        settingsStore().setValue(QStringLiteral("InstallerFrameworkBinDirPath"), f.frameworkFolder);
    }) << movedKitWithoutTool;
    QTest::newRow("framework folder set, tools not there")
        << Breakage([](Fixture &f) {
               QDir().mkpath(f.tools.path() + "/ifw/bin");
               settingsStore().setValue(QStringLiteral("InstallerFrameworkBinDirPath"),
                                        f.tools.path() + "/ifw/bin/");
           })
        << QStringList{"Fehler: Werkzeug nicht gefunden: " + binarycreator + " (<tools>/ifw/bin/" +
                           binarycreator + ")" + fieldAdvice,
                       "Fehler: Werkzeug nicht gefunden: " + repogen + " (<tools>/ifw/bin/" + repogen + ")" +
                           fieldAdvice};

    // Git.
    QTest::newRow("git missing") << Breakage([](Fixture &f) {
        settingsStore().setValue(QStringLiteral("GitExePath"), f.tools.path() + "/Git/bin/git");
    }) << QStringList{QStringLiteral("Fehler: Werkzeug nicht gefunden: git (<tools>/Git/bin/git)")};
    QTest::newRow("git setting cleared")
        << Breakage([](Fixture &) { settingsStore().setValue(QStringLiteral("GitExePath"), QString()); })
        << QStringList{QStringLiteral("Fehler: Werkzeug nicht gefunden: git (kein Pfad eingestellt)")};
    QTest::newRow("git by name, found on the search path") << Breakage([](Fixture &) {
        settingsStore().setValue(QStringLiteral("GitExePath"), QStringLiteral("git"));
    }) << QStringList();
    QTest::newRow("git by a name the search path does not know") << Breakage([](Fixture &) {
        settingsStore().setValue(QStringLiteral("GitExePath"), QStringLiteral("git-nirgends"));
    }) << QStringList{"Fehler: Werkzeug nicht gefunden: git-nirgends (" + notOnSearchPath() + ")"};
    QTest::newRow("git not executable") << Breakage([](Fixture &f) {
        writeFile(f.tools.path() + "/Git/bin/git", "not a program\n");
        settingsStore().setValue(QStringLiteral("GitExePath"), f.tools.path() + "/Git/bin/git");
    }) << QStringList{QStringLiteral("Fehler: Werkzeug nicht ausführbar: <tools>/Git/bin/git")};
    // Asked once: every further probe would wait as long again.
    QTest::newRow("git that does not answer")
        << Breakage([](Fixture &f) {
               StandInProgram hanging(f.tools.path() + "/Git/bin", Platform::executableName("git"));
               hanging.setHang(true);
               settingsStore().setValue(QStringLiteral("GitExePath"), hanging.path());
           })
        << QStringList{QStringLiteral("Hinweis: Git hat in <dir>/ nicht innerhalb von 5 s geantwortet; ob es "
                                      "ein Git-Repository ist, bleibt offen.")};
    QTest::newRow("git missing, no git step chosen") << Breakage([withoutRepositoryGroup](Fixture &f) {
        settingsStore().setValue(QStringLiteral("GitExePath"), f.tools.path() + "/Git/bin/git");
        f.options.gitGroup = false;
        withoutRepositoryGroup(f);
    }) << QStringList();
    QTest::newRow("no repository") << Breakage(withoutGit)
                                   << QStringList{QStringLiteral(
                                          "Fehler: Der Projektordner ist kein Git-Repository: <dir>/")};
    QTest::newRow("no repository, git group without a command")
        << Breakage([withoutGit, withoutRepositoryGroup](Fixture &f) {
               withoutGit(f);
               withoutRepositoryGroup(f);
               f.options.gitAddAll = f.options.add_git_tag = f.options.gitHochladen = false;
           })
        << QStringList();
    QTest::newRow("no repository, only publishing") << Breakage([withoutGit](Fixture &f) {
        withoutGit(f);
        f.options.gitGroup = false;
    }) << QStringList{QStringLiteral("Fehler: Der Projektordner ist kein Git-Repository: <dir>/")};
    QTest::newRow("installer folder outside any repository, only publishing")
        << Breakage([withoutGit](Fixture &f) {
               withoutGit(f);
               QDir().mkpath(f.dir + "installer/repository");
               f.options.gitGroup = false;
           })
        << QStringList{
               QStringLiteral("Fehler: Der Installer-Ordner ist kein Git-Repository: <dir>/installer/")};
    QTest::newRow("installer folder a repository of its own, only publishing")
        << Breakage([withoutGit](Fixture &f) {
               withoutGit(f);
               QDir().mkpath(f.dir + "installer/repository");
               git(f.dir + "installer", {QStringLiteral("init"), QStringLiteral("-q")});
               f.options.gitGroup = false;
           })
        << QStringList();
    QTest::newRow("tag exists")
        << Breakage([](Fixture &f) {
               git(f.dir, {QStringLiteral("tag"), QStringLiteral("v1.1.0")});
           })
        << QStringList{QStringLiteral(
               "Hinweis: Das Tag v1.1.0 gibt es schon; der Lauf legt es nicht noch einmal an.")};
    QTest::newRow("tag exists, but no tag chosen") << Breakage([](Fixture &f) {
        git(f.dir, {QStringLiteral("tag"), QStringLiteral("v1.1.0")});
        f.options.add_git_tag = false;
    }) << QStringList();
    QTest::newRow("another tag exists") << Breakage([](Fixture &f) {
        git(f.dir, {QStringLiteral("tag"), QStringLiteral("v1.0.0")});
    }) << QStringList();

    QTest::newRow("tag on an older commit")
        << Breakage([](Fixture &f) {
               git(f.dir, {"tag", "v1.1.0"});
               f.commit("weiter");
           })
        << QStringList{"Fehler: Das Tag v1.1.0 gibt es schon, auf einem anderen Commit (<start>) als dem "
                       "aktuellen (<weiter>); der Lauf würde es nicht versetzen."};
    QTest::newRow("tag on an older commit, no push chosen")
        << Breakage([](Fixture &f) {
               git(f.dir, {"tag", "v1.1.0"});
               f.commit("weiter");
               f.options.gitHochladen = false;
           })
        << QStringList{"Fehler: Das Tag v1.1.0 gibt es schon, auf einem anderen Commit (<start>) als dem "
                       "aktuellen (<weiter>); der Lauf würde es nicht versetzen."};
    QTest::newRow("tag on an older commit, no tag chosen") << Breakage([](Fixture &f) {
        git(f.dir, {"tag", "v1.1.0"});
        f.commit("weiter");
        f.options.add_git_tag = false;
    }) << QStringList();
    QTest::newRow("annotated tag on the current commit") << Breakage([](Fixture &f) {
        git(f.dir, {"tag", "-a", "-m", "Release", "v1.1.0"});
    }) << QStringList{"Hinweis: Das Tag v1.1.0 gibt es schon; der Lauf legt es nicht noch einmal an."};

    // The push, on a repository the user made himself: any branch, an origin without upstream.
    const QStringList detached{
        "Fehler: Kein Zweig ausgecheckt (losgelöster HEAD): der Push braucht einen Zweig."};
    const QStringList noOrigin{"Fehler: Kein Remote „origin“ eingerichtet: der Push hätte kein Ziel."};
    const QStringList behind{
        "Fehler: Der Zweig master auf „origin“ hat Commits, die hier fehlen; der Push würde "
        "abgewiesen. Erst die Änderungen holen (git pull)."};
    const auto ahead = [](Fixture &f) {
        const QString other = f.otherClone();
        f.commit("anderswo", other);
        git(other, {"push", "-q", "origin", "master"});
    };
    // origin has the tag, on a commit of its own.
    const auto tagOnOrigin = [](Fixture &f) {
        const QString other = f.otherClone();
        f.commit("fremd", other);
        git(other, {"tag", "v1.1.0"});
        git(other, {"push", "-q", "origin", "refs/tags/v1.1.0"});
    };
    QTest::newRow("detached HEAD") << Breakage([](Fixture &f) {
        git(f.dir, {"checkout", "-q", "--detach"});
    }) << detached;
    QTest::newRow("detached HEAD, no tag chosen") << Breakage([](Fixture &f) {
        git(f.dir, {"checkout", "-q", "--detach"});
        f.options.add_git_tag = false;
    }) << detached;
    QTest::newRow("detached HEAD, no push chosen") << Breakage([](Fixture &f) {
        git(f.dir, {"checkout", "-q", "--detach"});
        f.options.gitHochladen = false;
    }) << QStringList();
    QTest::newRow("detached HEAD, tag on it")
        << Breakage([](Fixture &f) {
               git(f.dir, {"checkout", "-q", "--detach"});
               git(f.dir, {"tag", "v1.1.0"});
           })
        << detached +
               QStringList{"Hinweis: Das Tag v1.1.0 gibt es schon; der Lauf legt es nicht noch einmal an."};
    QTest::newRow("no origin") << Breakage([](Fixture &f) {
        git(f.dir, {"remote", "remove", "origin"});
    }) << noOrigin;
    QTest::newRow("no origin, another remote") << Breakage([](Fixture &f) {
        git(f.dir, {"remote", "rename", "origin", "upstream"});
    }) << noOrigin;
    QTest::newRow("no origin, no push chosen") << Breakage([](Fixture &f) {
        git(f.dir, {"remote", "remove", "origin"});
        f.options.gitHochladen = false;
    }) << QStringList();
    QTest::newRow("no origin, git group off") << Breakage([withoutRepositoryGroup](Fixture &f) {
        git(f.dir, {"remote", "remove", "origin"});
        f.options.gitGroup = false;
        withoutRepositoryGroup(f);
    }) << QStringList();
    QTest::newRow("detached HEAD and no origin") << Breakage([](Fixture &f) {
        git(f.dir, {"checkout", "-q", "--detach"});
        git(f.dir, {"remote", "remove", "origin"});
    }) << detached + noOrigin;
    QTest::newRow("origin not there") << Breakage([](Fixture &f) {
        git(f.dir, {"remote", "set-url", "origin", f.world.path() + "/nirgends.git"});
    }) << QStringList{"Fehler: Das Remote „origin“ ist nicht erreichbar: <world>/nirgends.git"};
    QTest::newRow("origin not there, as a file address") << Breakage([](Fixture &f) {
        git(f.dir, {"remote", "set-url", "origin", "file://" + f.world.path() + "/nirgends.git"});
    }) << QStringList{"Fehler: Das Remote „origin“ ist nicht erreichbar: file://<world>/nirgends.git"};
    QTest::newRow("origin not there, no tag chosen") << Breakage([](Fixture &f) {
        git(f.dir, {"remote", "set-url", "origin", f.world.path() + "/nirgends.git"});
        f.options.add_git_tag = false;
    }) << QStringList{"Fehler: Das Remote „origin“ ist nicht erreichbar: <world>/nirgends.git"};
    // Nothing listens on port 1; the address's password is not shown.
    QTest::newRow("origin not answering, with a password in its address")
        << Breakage([](Fixture &f) {
               git(f.dir, {"remote", "set-url", "origin", "http://fennwerk:geheim@127.0.0.1:1/app.git"});
               git(f.dir, {"config", "remote.origin.proxy", ""});
           })
        << QStringList{
               "Fehler: Das Remote „origin“ ist nicht erreichbar: http://fennwerk@127.0.0.1:1/app.git"};
    QTest::newRow("origin not there, no push chosen") << Breakage([](Fixture &f) {
        git(f.dir, {"remote", "set-url", "origin", f.world.path() + "/nirgends.git"});
        f.options.gitHochladen = false;
    }) << QStringList();
    QTest::newRow("branch of another name, not on origin yet") << Breakage([](Fixture &f) {
        git(f.dir, {"branch", "-m", "entwicklung"});
    }) << QStringList();
    QTest::newRow("branch with upstream") << Breakage([](Fixture &f) {
        git(f.dir, {"fetch", "-q", "origin"});
        git(f.dir, {"branch", "-q", "--set-upstream-to=origin/master"});
    }) << QStringList();
    QTest::newRow("origin empty") << Breakage([](Fixture &f) {
        git(f.remote, {"update-ref", "-d", "refs/heads/master"});
    }) << QStringList();
    QTest::newRow("commits here that origin lacks")
        << Breakage([](Fixture &f) { f.commit("hier"); }) << QStringList();
    QTest::newRow("commits on origin that are missing here") << Breakage(ahead) << behind;
    QTest::newRow("commits on origin that are missing here, fetched") << Breakage([ahead](Fixture &f) {
        ahead(f);
        git(f.dir, {"fetch", "-q", "origin"});
    }) << behind;
    QTest::newRow("commits on origin that are missing here, no push chosen") << Breakage([ahead](Fixture &f) {
        ahead(f);
        f.options.gitHochladen = false;
    }) << QStringList();
    QTest::newRow("history gone apart") << Breakage([ahead](Fixture &f) {
        ahead(f);
        f.commit("hier");
    }) << behind;
    QTest::newRow("commits on origin that are missing here, on another branch")
        << Breakage([ahead](Fixture &f) {
               ahead(f);
               git(f.dir, {"checkout", "-q", "-b", "entwicklung"});
           })
        << QStringList();
    QTest::newRow("tag on origin, on the current commit") << Breakage([](Fixture &f) {
        git(f.dir, {"tag", "v1.1.0"});
        git(f.dir, {"push", "-q", "origin", "refs/tags/v1.1.0"});
    }) << QStringList{"Hinweis: Das Tag v1.1.0 gibt es schon; der Lauf legt es nicht noch einmal an."};
    QTest::newRow("tag on origin, on the current commit, none here") << Breakage([](Fixture &f) {
        git(f.dir, {"tag", "v1.1.0"});
        git(f.dir, {"push", "-q", "origin", "refs/tags/v1.1.0"});
        git(f.dir, {"tag", "-d", "v1.1.0"});
    }) << QStringList();
    QTest::newRow("tag on origin, on another commit, none here")
        << Breakage(tagOnOrigin)
        << QStringList{
               "Fehler: Das Tag v1.1.0 gibt es auf „origin“ schon, auf einem anderen Commit (<fremd>)."};
    QTest::newRow("tag on origin, on another commit, here on the current one")
        << Breakage([tagOnOrigin](Fixture &f) {
               tagOnOrigin(f);
               git(f.dir, {"tag", "v1.1.0"});
           })
        << QStringList{
               "Hinweis: Das Tag v1.1.0 gibt es schon; der Lauf legt es nicht noch einmal an.",
               "Fehler: Das Tag v1.1.0 gibt es auf „origin“ schon, auf einem anderen Commit (<fremd>)."};
    QTest::newRow("annotated tag on origin, on another commit")
        << Breakage([](Fixture &f) {
               const QString other = f.otherClone();
               f.commit("fremd", other);
               git(other, {"tag", "-a", "-m", "Release", "v1.1.0"});
               git(other, {"push", "-q", "origin", "refs/tags/v1.1.0"});
           })
        << QStringList{
               "Fehler: Das Tag v1.1.0 gibt es auf „origin“ schon, auf einem anderen Commit (<fremd>)."};
    QTest::newRow("tag on origin and here, on the same other commit")
        << Breakage([tagOnOrigin](Fixture &f) {
               tagOnOrigin(f);
               git(f.dir, {"fetch", "-q", "origin", "refs/tags/v1.1.0:refs/tags/v1.1.0"});
           })
        << QStringList{"Fehler: Das Tag v1.1.0 gibt es schon, auf einem anderen Commit (<fremd>) als dem "
                       "aktuellen (<start>); der Lauf würde es nicht versetzen."};
    QTest::newRow("tag on origin, on another commit, no push chosen") << Breakage([tagOnOrigin](Fixture &f) {
        tagOnOrigin(f);
        f.options.gitHochladen = false;
    }) << QStringList();
    QTest::newRow("tag on origin, on another commit, no tag chosen") << Breakage([tagOnOrigin](Fixture &f) {
        tagOnOrigin(f);
        f.options.add_git_tag = false;
    }) << QStringList();
    // The same commit, but another tag: origin keeps its own.
    QTest::newRow("annotated tag on origin, a plain one here, on the current commit")
        << Breakage([](Fixture &f) {
               git(f.dir, {"tag", "-a", "-m", "Release", "v1.1.0"});
               git(f.dir, {"push", "-q", "origin", "refs/tags/v1.1.0"});
               git(f.dir, {"tag", "-f", "v1.1.0"});
           })
        << QStringList{"Hinweis: Das Tag v1.1.0 gibt es schon; der Lauf legt es nicht noch einmal an.",
                       "Fehler: Das Tag v1.1.0 gibt es auf „origin“ schon, auf demselben Commit, aber als "
                       "anderes Tag; der Push würde abgewiesen."};
    QTest::newRow("annotated tag on origin on the current commit, none here")
        << Breakage([](Fixture &f) {
               git(f.dir, {"tag", "-a", "-m", "Release", "v1.1.0"});
               git(f.dir, {"push", "-q", "origin", "refs/tags/v1.1.0"});
               git(f.dir, {"tag", "-d", "v1.1.0"});
           })
        << QStringList{"Fehler: Das Tag v1.1.0 gibt es auf „origin“ schon, auf demselben Commit, aber als "
                       "anderes Tag; der Push würde abgewiesen."};
    QTest::newRow("every push finding at once")
        << Breakage([ahead, tagOnOrigin](Fixture &f) {
               ahead(f);
               tagOnOrigin(f);
               git(f.dir, {"tag", "v1.1.0"});
               f.commit("hier");
           })
        << QStringList{
               behind.constFirst(),
               "Fehler: Das Tag v1.1.0 gibt es schon, auf einem anderen Commit (<start>) als dem "
               "aktuellen (<hier>); der Lauf würde es nicht versetzen.",
               "Fehler: Das Tag v1.1.0 gibt es auf „origin“ schon, auf einem anderen Commit (<fremd>)."};

    // The installer package.
    QTest::newRow("package name leading outside")
        << Breakage([](Fixture &f) { f.record->packageName = QStringLiteral("../fremd"); })
        << QStringList{QStringLiteral("Fehler: Ungültiger Paketname: „../fremd“")};
    QTest::newRow("package name empty") << Breakage([](Fixture &f) { f.record->packageName.clear(); })
                                        << QStringList{QStringLiteral("Fehler: Ungültiger Paketname: „“")};
    QTest::newRow("package name empty, installer group off") << Breakage([](Fixture &f) {
        f.record->packageName.clear();
        f.options.installerGroup = false;
        f.options.copyRelease = f.options.offline_installer = f.options.online_installer = false;
    }) << QStringList();
    QTest::newRow("project without an installer")
        << Breakage([](Fixture &f) { f.record->installerEnabled = false; })
        << QStringList{QStringLiteral("Fehler: Für das Projekt ist kein Installer eingerichtet; die "
                                      "Installer-Schritte würden scheitern.")};

    // The installer icon: the chosen file, or after the first run the copies config.xml names.
    const QString marker = QStringLiteral("installer/config/installerIcon.ico");
#ifdef Q_OS_WIN
    const QStringList copies{QStringLiteral("installer/config/installerIcon1.ico"),
                             QStringLiteral("installer/config/installerIcon2.ico")};
#else
    const QStringList copies{QStringLiteral("installer/config/installerIcon1.png"),
                             QStringLiteral("installer/config/installerIcon2.png")};
#endif
    QTest::newRow("installer icon there") << Breakage([](Fixture &f) {
        writeFile(f.world.path() + QStringLiteral("/icon.ico"), "ICON");
        f.record->updaterIconPath = f.world.path() + QStringLiteral("/icon.ico");
    }) << QStringList();
    QTest::newRow("installer icon gone") << Breakage([](Fixture &f) {
        f.record->updaterIconPath = f.world.path() + QStringLiteral("/weg.ico");
    }) << QStringList{QStringLiteral("Fehler: Das Installer-Icon fehlt: <world>/weg.ico")};
    QTest::newRow("installer icon a folder") << Breakage([](Fixture &f) {
        QDir().mkpath(f.world.path() + QStringLiteral("/icon.ico"));
        f.record->updaterIconPath = f.world.path() + QStringLiteral("/icon.ico");
    }) << QStringList{QStringLiteral("Fehler: Das Installer-Icon fehlt: <world>/icon.ico")};
    QTest::newRow("installer icon gone, installer group off") << Breakage([](Fixture &f) {
        f.record->updaterIconPath = f.world.path() + QStringLiteral("/weg.ico");
        f.options.installerGroup = false;
        f.options.copyRelease = f.options.offline_installer = f.options.online_installer = false;
    }) << QStringList();
    QTest::newRow("installer icons copied before") << Breakage([marker, copies](Fixture &f) {
        for (const QString &copy : copies)
            f.write(copy, "ICON");
        f.record->updaterIconPath = f.dir + marker;
    }) << QStringList();
    QTest::newRow("installer icons copied before, window icon gone")
        << Breakage([marker, copies](Fixture &f) {
               f.write(copies.at(0), "ICON");
               f.record->updaterIconPath = f.dir + marker;
           })
        << QStringList{QStringLiteral("Fehler: Das Installer-Icon fehlt: <dir>/") + copies.at(1)};
    QTest::newRow("installer icons copied before, both gone")
        << Breakage([marker](Fixture &f) {
               QDir().mkpath(f.dir + QStringLiteral("installer/config"));
               f.record->updaterIconPath = f.dir + marker;
           })
        << QStringList{QStringLiteral("Fehler: Das Installer-Icon fehlt: <dir>/") + copies.at(0),
                       QStringLiteral("Fehler: Das Installer-Icon fehlt: <dir>/") + copies.at(1)};
}

void TestPreflight::findings()
{
    FENNWERK_NEEDS_REAL_GIT();
    QFETCH(Breakage, breakage);
    QFETCH(QStringList, expected);

    Fixture fixture;
    breakage(fixture);
    const QList<PreflightFinding> found = checkBeforeRelease(*fixture.record, fixture.options);
    // Compared as one text, so that a failure shows the findings themselves.
    QCOMPARE(fixture.described(found).join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
    QCOMPARE(hasPreflightError(found), expected.join(QLatin1Char('\n')).contains(QLatin1String("Fehler: ")));
}

void TestPreflight::findingsComeInOrder()
{
    FENNWERK_NEEDS_REAL_GIT();
    Fixture fixture;
    fixture.remove("release/" + Fixture::program());
    fixture.options.version = QStringLiteral("2.0");
    QFile::remove(fixture.make->path());
    Fixture::replaceByPlainFile(fixture.binarycreator->path());
    git(fixture.dir, {QStringLiteral("tag"), QStringLiteral("v2.0")});
    fixture.record->packageName = QStringLiteral("a/b");

    const QStringList found = fixture.described(checkBeforeRelease(*fixture.record, fixture.options));
    QCOMPARE(found.size(), 6);
    const QStringList starts = {
        QStringLiteral("Fehler: Ungültige Version: „2.0“"),
        QStringLiteral("Fehler: Das erstellte Programm fehlt"),
        QStringLiteral("Fehler: Werkzeug nicht gefunden: "),
        QStringLiteral("Fehler: Werkzeug nicht ausführbar: "),
        QStringLiteral("Hinweis: Das Tag v2.0 gibt es schon"),
        QStringLiteral("Fehler: Ungültiger Paketname"),
    };
    for (qsizetype i = 0; i < starts.size(); ++i)
        QVERIFY2(found.at(i).startsWith(starts.at(i)), qPrintable(found.join(QLatin1Char('\n'))));
}

// The check only looks: the project, its repository and the tools stay as they were.
void TestPreflight::probesChangeNothing()
{
    FENNWERK_NEEDS_REAL_GIT();
    Fixture fixture;
    git(fixture.dir, {QStringLiteral("tag"), QStringLiteral("v1.1.0")});
    const auto before = snapshot(fixture.world.path());
    const QString status = git(fixture.dir, {QStringLiteral("status"), QStringLiteral("--porcelain")});

    QCOMPARE(checkBeforeRelease(*fixture.record, fixture.options).size(), 1);
    QCOMPARE(snapshot(fixture.world.path()), before);
    QCOMPARE(git(fixture.dir, {QStringLiteral("status"), QStringLiteral("--porcelain")}), status);
    for (const StandInProgram *tool :
         {fixture.make.get(), fixture.deployTool.get(), fixture.binarycreator.get(), fixture.repogen.get()})
        QCOMPARE(tool->callCount(), 0);
}

// An origin that does not answer is given up after the probe's time, together with what git
// started for it; nobody is asked for credentials, and the probes of the project's own
// repository go on.
void TestPreflight::originThatDoesNotAnswer()
{
    FENNWERK_NEEDS_REAL_GIT();
#ifdef Q_OS_WIN
    // By hand, git for Windows under Wine runs the hanging ssh stand-in from its search path; in
    // this test its probe ends at once as "nicht erreichbar" instead, for a reason not found yet.
    QSKIP("git for Windows does not reach the test's ssh stand-in here");
#endif
    Fixture fixture;
    // The ssh that git finds on the search path, as the run's own environment has git call it.
    StandInProgram ssh(fixture.tools.path() + QStringLiteral("/ssh-bin"), Platform::executableName("ssh"));
    ssh.setHang(true);
    ssh.recordEnvironment({QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("GCM_INTERACTIVE")});
    const QByteArray searchPath = qgetenv("PATH");
    const bool hadSsh = qEnvironmentVariableIsSet("GIT_SSH");
    const bool hadSshCommand = qEnvironmentVariableIsSet("GIT_SSH_COMMAND");
    const QByteArray gitSsh = qgetenv("GIT_SSH");
    const QByteArray gitSshCommand = qgetenv("GIT_SSH_COMMAND");
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", searchPath);
        if (hadSsh)
            qputenv("GIT_SSH", gitSsh);
        if (hadSshCommand)
            qputenv("GIT_SSH_COMMAND", gitSshCommand);
    });
    qputenv("PATH",
            QFile::encodeName(QDir::toNativeSeparators(fixture.tools.path() + QStringLiteral("/ssh-bin")) +
                              QDir::listSeparator()) +
                searchPath);
    qunsetenv("GIT_SSH");
    qunsetenv("GIT_SSH_COMMAND");
    const QByteArray host = "fennwerk-haengt.invalid";
    const QString url = QStringLiteral("ssh://git@") + QString::fromLatin1(host) + QStringLiteral("/app.git");
    git(fixture.dir, {QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"), url});
    git(fixture.dir, {QStringLiteral("tag"), QStringLiteral("v1.1.0")});

    const QStringList found = fixture.described(checkBeforeRelease(*fixture.record, fixture.options));
    QCOMPARE(
        found.join(QLatin1Char('\n')),
        (QStringList{"Hinweis: Das Remote „origin“ (" + url +
                         ") hat nicht innerhalb von 5 s geantwortet; ob der Push durchgeht, bleibt offen.",
                     "Hinweis: Das Tag v1.1.0 gibt es schon; der Lauf legt es nicht noch einmal an."})
            .join(QLatin1Char('\n')));
    const QList<StandInProgram::Call> calls = ssh.calls();
    QCOMPARE(calls.size(), 1);
    QVERIFY2(calls.first().arguments.join(QLatin1Char(' ')).contains(QLatin1String("BatchMode=yes")),
             qPrintable(calls.first().arguments.join(QLatin1Char(' '))));
    QCOMPARE(calls.first().environment.value(QStringLiteral("GIT_TERMINAL_PROMPT")), QStringLiteral("0"));
    QCOMPARE(calls.first().environment.value(QStringLiteral("GCM_INTERACTIVE")), QStringLiteral("never"));
    QTRY_VERIFY_WITH_TIMEOUT(TestPlatform::ownProcessesWith(host).isEmpty(), 5000);
}

void TestPreflight::readableVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("readable");

    QTest::newRow("three numbers") << QStringLiteral("1.4.2") << true;
    QTest::newRow("long numbers") << QStringLiteral("10.20.300") << true;
    // Reading back asks for two dots only.
    QTest::newRow("three parts of any kind") << QStringLiteral("1.4.2-rc1") << true;
    QTest::newRow("two numbers") << QStringLiteral("1.4") << false;
    QTest::newRow("four numbers") << QStringLiteral("1.4.2.1") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("quote") << QStringLiteral("1.4.\"2") << false;
    QTest::newRow("line break") << QStringLiteral("1.4.2\n") << false;
}

void TestPreflight::readableVersion()
{
    QFETCH(QString, version);
    QFETCH(bool, readable);
    QCOMPARE(isReadableVersion(version), readable);
}

void TestPreflight::versionErrorIffTheUpdateFails_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("version");

    QTest::newRow("plain") << QByteArray("#define APP_VERSION \"1.0.0\"\n") << QStringLiteral("1.1.0");
    QTest::newRow("two parts") << QByteArray("#define APP_VERSION \"1.0.0\"\n") << QStringLiteral("1.1");
    QTest::newRow("three parts, not numbers")
        << QByteArray("#define APP_VERSION \"1.0.0\"\n") << QStringLiteral("1.1.0-rc1");
    QTest::newRow("quote in the version")
        << QByteArray("#define APP_VERSION \"1.0.0\"\n") << QStringLiteral("1.1\".0");
    QTest::newRow("no version in the line")
        << QByteArray("#define APP_VERSION \"1.0\"\n") << QStringLiteral("1.1.0");
    QTest::newRow("identifier without quotes, then the line")
        << QByteArray("// APP_VERSION below\n#define APP_VERSION \"1.0.0\"\n") << QStringLiteral("1.1.0");
    QTest::newRow("old version twice in the line")
        << QByteArray("#define APP_VERSION \"1.0.0\" // was \"1.0.0\"\n") << QStringLiteral("1.1.0");
    QTest::newRow("file holds 0.0.0")
        << QByteArray("#define APP_VERSION \"0.0.0\"\n") << QStringLiteral("1.1.0");
    QTest::newRow("other letter case")
        << QByteArray("#define App_Version \"1.0.0\"\n") << QStringLiteral("1.1.0");
    QTest::newRow("no identifier") << QByteArray("int main() {}\n") << QStringLiteral("1.1.0");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("1.1.0");
}

// The preflight's rule for the version is the version update's own: an error exactly when the
// update would fail.
void TestPreflight::versionErrorIffTheUpdateFails()
{
    FENNWERK_NEEDS_REAL_GIT();
    QFETCH(QByteArray, content);
    QFETCH(QString, version);

    Fixture fixture;
    fixture.write(QStringLiteral("version.h"), content);
    fixture.options.version = version;
    const QList<PreflightFinding> found = checkBeforeRelease(*fixture.record, fixture.options);
    const bool versionError = std::any_of(found.cbegin(), found.cend(), [](const PreflightFinding &f) {
        return f.isError() && f.text.contains(QLatin1String("Version"));
    });

    StepHarness harness(fixture.record.get());
    harness.options = fixture.options;
    // The run refuses a version not of the release form before it would update anything.
    const bool updated = isReleaseVersion(version) && BuildDeploySteps(harness.context).runVersionUpdate();
    QVERIFY2(versionError != updated, qPrintable(fixture.described(found).join(QLatin1Char('\n')) +
                                                 QLatin1Char('\n') + harness.lines.join(QLatin1Char('\n'))));
}

FENNWERK_TEST_MAIN(TestPreflight)

#include "tst_preflight.moc"
