#include "steps/installersteps.h"

#include "data/projektdata.h"
#include "platform/installernames.h"
#include "platform/paths.h"
#include "resources/resourcebundles.h"

#include "tests/support/realinstallerframework.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testmain.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace StepTestTools;

namespace {

struct Ran
{
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and error, merged
};

Ran run(const QString &program, const QStringList &arguments, const QString &workingDirectory = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    Ran ran;
    ran.finished = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit;
    ran.exitCode = process.exitCode();
    ran.output = process.errorString() + QLatin1Char('\n') + QString::fromLocal8Bit(process.readAll());
    return ran;
}

// The headless installation the framework's installers and maintenance tools offer.
const QStringList kUnattended{QStringLiteral("--accept-licenses"), QStringLiteral("--default-answer"),
                              QStringLiteral("--confirm-command")};

// The release build's program as the copy step puts it into the package's data/ folder: it says
// its name and version and notes every start, so that a start after the installation (with
// "show") shows. A shell script here; on Windows the test support's stand-in program, whose
// control folder travels with it into the installation.
bool placeProgram(const QString &data, const QString &target, const QString &version)
{
    const QByteArray says = target.toUtf8() + ' ' + version.toUtf8() + '\n';
#ifdef Q_OS_WIN
    StandInProgram program(data, Platform::executableName(target));
    program.setOutput(says);
    return QFileInfo(program.path()).isFile();
#else
    const QString path = data + target;
    return writeFile(path,
                     "#!/bin/sh\n"
                     "if [ \"$1\" = show ]; then echo started > \"$(dirname \"$0\")/started-with-show\"; fi\n"
                     "printf '%s' '" +
                         says + "'\n") &&
           QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
#endif
}

// Whether the installed program was started with "show".
bool startedWithShow(const QString &binFolder, const QString &target)
{
#ifdef Q_OS_WIN
    const QDir calls(binFolder + Platform::executableName(target) + QStringLiteral(".standin/calls"));
    for (const QString &call : calls.entryList(QDir::Files)) {
        QFile file(calls.filePath(call));
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("show"))
            return true;
    }
    return false;
#else
    Q_UNUSED(target)
    return QFileInfo::exists(binFolder + QStringLiteral("started-with-show"));
#endif
}

#ifndef Q_OS_WIN
// Files below a folder whose name ends with the suffix, relative to it.
QStringList filesEndingWith(const QString &folder, const QString &suffix)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(suffix))
            found << QDir(folder).relativeFilePath(path);
    }
    return found;
}
#endif

} // namespace

// The release's installer files and builds against the installer framework's own tools: the
// installers it builds from them install the program without a window, and the next release's
// repository update reaches an installation through its maintenance tool.
class TestInstallerFramework : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void installedResult_data();
    void installedResult();
    void nextReleaseReachesInstallation_data();
    void nextReleaseReachesInstallation();
    void refusedFilesFailBuilds_data();
    void refusedFilesFailBuilds();

private:
    // Writes the version, the installer files and the program of a release and builds both
    // installers and the repository, as the release run does.
    void release(const QString &version);
    QString installer(const QString &kind) const
    {
        const QString target = m_project->targetName();
        return m_project->projectDirectory() + QStringLiteral("installer/") +
               (kind == QLatin1String("offline") ? Platform::offlineInstallerName(target)
                                                 : Platform::onlineInstallerName(target));
    }
    void install(const QString &kind);
    QString installedProgram() const
    {
        return m_root + QStringLiteral("/bin/") + Platform::executableName(m_project->targetName());
    }
    QString maintenanceTool() const
    {
        return m_root + QLatin1Char('/') +
               Platform::executableName(m_project->targetName() + QStringLiteral("MaintenanceTool"));
    }

    RealInstallerFramework m_framework;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjektData> m_project;
    QString m_root;
    Ran m_installation;
};

void TestInstallerFramework::initTestCase()
{
    ResourceBundles::registerApplicationBundle();
    m_framework = RealInstallerFramework::unpacked();
    if (!m_framework.isReady())
        QSKIP(qPrintable(m_framework.skipReason()));
    settingsStore().setValue(QStringLiteral("InstallerFrameworkBinDirPath"), m_framework.binDirectory());
    forgetInstallerFrameworkBinDirectory();
    QCOMPARE(binaryCreatorPath(), m_framework.tool(QStringLiteral("binarycreator")));
    QCOMPARE(repogenPath(), m_framework.tool(QStringLiteral("repogen")));
}

void TestInstallerFramework::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString folder = m_dir->path() + QStringLiteral("/Wandler");
    QVERIFY(writeFile(folder + QStringLiteral("/Wandler.pro"), "SOURCES += main.cpp\n"));
    QVERIFY(writeFile(folder + QStringLiteral("/version.h"), "#define APP_VERSION \"1.0.0\"\n"));
    m_project = makeProject(folder + QStringLiteral("/Wandler.pro"));
    m_project->installerEnabled = true;
    m_project->installerTitle = QStringLiteral("Wandler & Söhne <Installer>");
    m_project->publisher = QStringLiteral("Müller \"&\" Söhne");
    m_project->startMenuDir = QStringLiteral("Wandler");
    m_project->description = QStringLiteral("Wandelt \"alles\" um");
    m_project->onlineRepo = true;
    m_project->onlineRepoUrl =
        QUrl::fromLocalFile(m_project->projectDirectory() + QStringLiteral("installer/repository"))
            .toString();
    m_root = m_dir->path() + QStringLiteral("/installed");
    m_installation = Ran();
}

void TestInstallerFramework::cleanup()
{
    m_project.reset();
    if (m_dir)
        m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

void TestInstallerFramework::release(const QString &version)
{
    const QString folder = m_project->projectDirectory();
    QVERIFY(writeFile(folder + QStringLiteral("version.h"),
                      "#define APP_VERSION \"" + version.toUtf8() + "\"\n"));
    QCOMPARE(m_project->currentVersion(), version);
    StepHarness h(m_project.get());
    InstallerSteps steps(h.context);
    QVERIFY2(steps.createInstallerFiles(version), qPrintable(h.lines.join(QLatin1Char('\n'))));
    const QString program = folder + QStringLiteral("installer/packages/") + m_project->packageName +
                            QStringLiteral("/data/") + Platform::executableName(m_project->targetName());
    QVERIFY(QDir().mkpath(QFileInfo(program).absolutePath()));
    QVERIFY(
        placeProgram(QFileInfo(program).absolutePath() + QLatin1Char('/'), m_project->targetName(), version));

    h.lines.clear();
    QVERIFY(steps.startOfflineBuild());
    QVERIFY(steps.startOnlineBuild());
    QVERIFY(steps.startRepositoryBuild());
    const bool built =
        steps.finishOnlineBuild() && steps.finishRepositoryBuild() && steps.finishOfflineBuild();
    QVERIFY2(built, qPrintable(h.lines.join(QLatin1Char('\n'))));
    QCOMPARE(h.lines.filter(QStringLiteral("successfully!")).size(), 3);
    QVERIFY(QFileInfo(installer(QStringLiteral("offline"))).isExecutable());
    QVERIFY(QFileInfo(installer(QStringLiteral("online"))).isExecutable());
}

void TestInstallerFramework::install(const QString &kind)
{
    m_installation = run(installer(kind), QStringList{QStringLiteral("--root"), m_root} + kUnattended +
                                              QStringList{QStringLiteral("install")});
    QVERIFY2(m_installation.finished && m_installation.exitCode == 0, qPrintable(m_installation.output));
    // An installer that found no component ends with 0 as well.
    QVERIFY2(m_installation.output.contains(QLatin1String("Components installed successfully.")),
             qPrintable(m_installation.output));
    QVERIFY(QFileInfo(maintenanceTool()).isExecutable());
}

void TestInstallerFramework::installedResult_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("choice");
    for (const char *kind : {"offline", "online"}) {
        for (const char *choice : {"none", "start menu", "desktop", "start after install", "licence"})
            QTest::addRow("%s, %s", kind, choice) << QString::fromLatin1(kind) << QString::fromLatin1(choice);
    }
}

// What an installation holds for each choice of the project's installer settings. The install
// script makes shortcuts and starts the program on Windows only; elsewhere the installation holds
// the program and the maintenance tool, and the licence where one was chosen.
void TestInstallerFramework::installedResult()
{
    QFETCH(QString, kind);
    QFETCH(QString, choice);
    m_project->addStartMenuLink = choice == QLatin1String("start menu");
    m_project->addDesktopLink = choice == QLatin1String("desktop");
    m_project->startAfterInstall = choice == QLatin1String("start after install");
    m_project->addGpl3Licence = choice == QLatin1String("licence");
    release(QStringLiteral("1.0.0"));
    if (QTest::currentTestFailed())
        return;
    install(kind);
    if (QTest::currentTestFailed())
        return;

    const Ran program = run(installedProgram(), {});
    QCOMPARE(program.exitCode, 0);
    QVERIFY2(program.output.endsWith(QLatin1String("\nWandler 1.0.0\n")), qPrintable(program.output));

    const QString licence = m_root + QStringLiteral("/Licenses/license.txt");
    if (m_project->addGpl3Licence) {
        QCOMPARE(readAll(licence), readAll(m_project->projectDirectory() +
                                           QStringLiteral("installer/packages/com.example.app/meta/") +
                                           QStringLiteral("license.txt")));
        QVERIFY(readAll(licence).contains("GNU GENERAL PUBLIC LICENSE"));
    } else {
        QVERIFY(!QFileInfo::exists(licence));
    }

#ifdef Q_OS_WIN
    // The install script's shortcuts, in the Start menu folder and on the desktop, and the start
    // with "show" after the installation.
    // Only the user's own folders: below the profile Wine links the Unix home and more.
    const QString startMenu =
        QDir::homePath() + QStringLiteral("/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Wandler");
    QCOMPARE(QFileInfo::exists(startMenu + QStringLiteral("/Wandler.lnk")), m_project->addStartMenuLink);
    QCOMPARE(QFileInfo::exists(QDir::homePath() + QStringLiteral("/Desktop/Wandler.lnk")),
             m_project->addDesktopLink);
    if (m_project->startAfterInstall)
        QTRY_VERIFY(startedWithShow(m_root + QStringLiteral("/bin/"), m_project->targetName()));
    else
        QVERIFY(!startedWithShow(m_root + QStringLiteral("/bin/"), m_project->targetName()));
#else
    // Shortcuts: none on this system, in the installation or in the user's folders.
    QCOMPARE(filesEndingWith(m_root, QStringLiteral(".lnk")), QStringList());
    QCOMPARE(filesEndingWith(TestEnvironment::root(), QStringLiteral(".lnk")), QStringList());
    QCOMPARE(filesEndingWith(TestEnvironment::root(), QStringLiteral(".desktop")), QStringList());

    // Started after the installation: on Windows only; the script says so here.
    QVERIFY(!startedWithShow(m_root + QStringLiteral("/bin/"), m_project->targetName()));
    QCOMPARE(m_installation.output.contains(QLatin1String("Not on Windows. Skipping application execution.")),
             m_project->startAfterInstall);
#endif
}

void TestInstallerFramework::nextReleaseReachesInstallation_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("offline installer") << QStringLiteral("offline");
    QTest::newRow("online installer") << QStringLiteral("online");
}

// An installation asks the repository the project's config.xml names; a release updates that
// repository (repogen --update), and the installed maintenance tool finds and installs it.
void TestInstallerFramework::nextReleaseReachesInstallation()
{
    QFETCH(QString, kind);
    release(QStringLiteral("1.0.0"));
    if (QTest::currentTestFailed())
        return;
    install(kind);
    if (QTest::currentTestFailed())
        return;

    Ran check = run(maintenanceTool(), {QStringLiteral("check-updates")});
    QCOMPARE(check.exitCode, 0);
    QVERIFY2(!check.output.contains(QLatin1String("<updates>")), qPrintable(check.output));

    release(QStringLiteral("1.1.0"));
    if (QTest::currentTestFailed())
        return;
    check = run(maintenanceTool(), {QStringLiteral("check-updates")});
    QCOMPARE(check.exitCode, 0);
    QVERIFY2(check.output.contains(QLatin1String("<updates>")) &&
                 check.output.contains(QLatin1String("</updates>")),
             qPrintable(check.output));
    QVERIFY2(check.output.contains(QLatin1String("version=\"1.1.0\"")), qPrintable(check.output));

    const Ran update = run(maintenanceTool(), kUnattended + QStringList{QStringLiteral("update")});
    QVERIFY2(update.finished && update.exitCode == 0, qPrintable(update.output));
    const Ran program = run(installedProgram(), {});
    QVERIFY2(program.output.endsWith(QLatin1String("\nWandler 1.1.0\n")), qPrintable(program.output));

    check = run(maintenanceTool(), {QStringLiteral("check-updates")});
    QCOMPARE(check.exitCode, 0);
    QVERIFY2(!check.output.contains(QLatin1String("<updates>")), qPrintable(check.output));
}

void TestInstallerFramework::refusedFilesFailBuilds_data()
{
    QTest::addColumn<QString>("file"); // below installer/
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QList<bool>>("fails"); // online, repository, offline
    // The online installer carries no package, so only the configuration concerns it.
    QTest::newRow("install script that does not parse")
        << QStringLiteral("packages/com.example.app/meta/installscript.qs")
        << QByteArray("component.createOperations();") << QByteArray("component.createOperations(;")
        << QList<bool>{false, true, true};
    QTest::newRow("configuration that is not well-formed")
        << QStringLiteral("config/config.xml") << QByteArray("</Title>") << QByteArray("</Titel>")
        << QList<bool>{true, false, true};
}

// A file the framework refuses fails the builds that read it, with the framework's reason below
// the failure line; the others go on.
void TestInstallerFramework::refusedFilesFailBuilds()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QList<bool>, fails);
    m_project->startAfterInstall = true;
    StepHarness h(m_project.get());
    InstallerSteps steps(h.context);
    QVERIFY(steps.createInstallerFiles(QStringLiteral("1.0.0")));
    const QString path = m_project->projectDirectory() + QStringLiteral("installer/") + file;
    QByteArray text = readAll(path);
    QCOMPARE(text.count(from), 1);
    QVERIFY(writeFile(path, text.replace(from, to)));
    h.lines.clear();
    QVERIFY(steps.startOfflineBuild());
    QVERIFY(steps.startOnlineBuild());
    QVERIFY(steps.startRepositoryBuild());
    const QList<bool> finished{steps.finishOnlineBuild(), steps.finishRepositoryBuild(),
                               steps.finishOfflineBuild()};
    const QStringList failures{QStringLiteral("   ...failed to create onlineInstaller: Exit-Code 1\n"),
                               QStringLiteral("   ...failed to create the repository: Exit-Code 1\n"),
                               QStringLiteral("   ...failed to create offlineInstaller: Exit-Code 1\n")};
    const QStringList lines = h.lines.mid(3);
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(finished.at(i), !fails.at(i));
        if (fails.at(i)) {
            QVERIFY2(lines.at(i).startsWith(failures.at(i)), qPrintable(lines.at(i)));
            QVERIFY2(lines.at(i).contains(QFileInfo(file).fileName()), qPrintable(lines.at(i)));
        } else {
            QVERIFY2(lines.at(i).endsWith(QLatin1String("successfully!")), qPrintable(lines.at(i)));
        }
    }
}

FENNWERK_TEST_MAIN(TestInstallerFramework)
#include "tst_installerframework.moc"
