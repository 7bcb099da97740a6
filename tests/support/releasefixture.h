#pragma once

#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "data/toolpaths.h"
#include "platform/paths.h"
#include "resources/resourcebundles.h"

#include "tests/support/kitsafetemporarydir.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testicon.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QList>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What a test of whole runs through the worker stands on: the user's tools as stand-ins where the
// settings point, and for each test function a fresh folder for the project, a bare remote and
// the saved project list beside it. A test class derives from it (after QObject) and calls
// setUpTools() from initTestCase(), setUpRunFolders() from init() and tearDownRunFolders() from
// cleanup(). A failed check inside returns early; the caller looks at QTest::currentTestFailed()
// before it goes on with what it set up.
class ReleaseFixture
{
protected:
    // Where binarycreator's stand-in lies: in the installer framework itself, or beside repogen's
    // for a test that puts a program of its own in the framework in front of it.
    enum class BinaryCreator { InFramework, AmongRecorders };

    // The user's tools: a Qt kit with a deployment tool, the installer framework below the same
    // Qt root, a tool chain with its make program, the updater library and git. repogen's stand-in
    // always lies among the recorders: a real repogen leaves an update repository behind, so the
    // test writes m_framework/repogen itself.
    void setUpTools(BinaryCreator binaryCreator)
    {
        ResourceBundles::registerApplicationBundle();
        QVERIFY(m_tools.isValid());
        QVERIFY(!StepTestTools::realGit().isEmpty());
        StepTestTools::isolateGit(TestEnvironment::root());

        const QString root = m_tools.path();
        const QString kit = root + QStringLiteral("/Qt/6.4.2/gcc_64/bin");
        m_framework = root + QStringLiteral("/Qt/Tools/QtInstallerFramework/4.6/bin");
        const QString toolChain = root + QStringLiteral("/mingw/bin");
        const QString recorders = root + QStringLiteral("/recorders");
        for (const QString &folder :
             {kit, m_framework, toolChain, recorders, root + QStringLiteral("/Kestrup")})
            QVERIFY(QDir().mkpath(folder));
        m_deployTool =
            std::make_unique<StandInProgram>(kit, Platform::executableName(QStringLiteral("windeployqt")));
        m_make = std::make_unique<StandInProgram>(toolChain,
                                                  Platform::executableName(QStringLiteral("mingw32-make")));
        // The build of a release runs the kit's qmake.
        m_qmake = std::make_unique<StandInProgram>(kit, Platform::executableName(QStringLiteral("qmake")));
        m_binaryCreator = std::make_unique<StandInProgram>(
            binaryCreator == BinaryCreator::InFramework ? m_framework : recorders,
            Platform::executableName(QStringLiteral("binarycreator")));
        m_repogen =
            std::make_unique<StandInProgram>(recorders, Platform::executableName(QStringLiteral("repogen")));

        QSettings settings = StepTestTools::settingsStore();
        settings.setValue(QStringLiteral("QtKitDirPath"), kit + QLatin1Char('/'));
        settings.setValue(QStringLiteral("QtMinGWDirPath"), toolChain + QLatin1Char('/'));
        settings.setValue(QStringLiteral("KestrupLibPath"), root + QStringLiteral("/Kestrup/"));
        settings.setValue(QStringLiteral("GitExePath"), StepTestTools::realGit());
        settings.sync();
        forgetInstallerFrameworkBinDirectory();
        QCOMPARE(binaryCreatorPath(),
                 m_framework + QLatin1Char('/') + Platform::executableName(QStringLiteral("binarycreator")));
        QCOMPARE(repogenPath(),
                 m_framework + QLatin1Char('/') + Platform::executableName(QStringLiteral("repogen")));
    }

    QList<StandInProgram *> standIns() const
    {
        return {m_deployTool.get(), m_make.get(), m_binaryCreator.get(), m_repogen.get(), m_qmake.get()};
    }

    // The stand-ins forget their calls; the project's folder, the bare remote and the list are new.
    void setUpRunFolders()
    {
        for (StandInProgram *program : standIns())
            program->clearCalls();
        m_dir = std::make_unique<QTemporaryDir>();
        m_side = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(m_side->isValid());
        m_remote = m_side->path() + QStringLiteral("/remote.git");
        QVERIFY(QDir().mkpath(m_remote));
        int code = -1;
        StepTestTools::git(m_remote, {QStringLiteral("init"), QStringLiteral("--bare"), QStringLiteral("-q")},
                           &code);
        QCOMPARE(code, 0);
        m_list = std::make_unique<ProjektDataList>(m_side->path() + QStringLiteral("/projectsList.settings"));
    }

    // What a failed test function left stays for inspection.
    void tearDownRunFolders()
    {
        m_list.reset();
        m_dir->setAutoRemove(!QTest::currentTestFailed());
        m_side->setAutoRemove(!QTest::currentTestFailed());
        m_dir.reset();
        m_side.reset();
    }

    // The icon beside the project that the installer takes as its own.
    QString setupIconPath() const { return m_dir->path() + QStringLiteral("/setup icon.ico"); }

    // The record of a new project as the wizard leaves it, added to the list (not yet saved): the
    // setup choices every such run makes (installer with an online repository and the licence,
    // sources moved to src/, git with README, .gitignore and the bare remote, the app icon, the
    // updater library), with texts an installer file must escape. Writes the setup icon.
    ProjektData *addNewProject(const QString &proFilePath, const QString &appIconPath)
    {
        StepTestTools::writeFile(setupIconPath(), icoFileContent());
        ProjektData *p = StepTestTools::makeProject(proFilePath).release();
        m_list->append(p);
        p->packageName = QStringLiteral("com.example.app");
        p->installerTitle = QStringLiteral("App Setup");
        p->publisher = QStringLiteral("Müller & Söhne");
        p->description = QStringLiteral("Eine \"kleine\" App");
        p->updaterIconPath = setupIconPath();
        p->appIconPath = appIconPath;
        p->installerEnabled = p->onlineRepo = p->addGpl3Licence = p->moveFilesToSrcDir = true;
        p->addAppIcon = p->addUpdaterLib = true;
        p->gitInit = p->gitInitReadme = p->gitAddGitignore = p->gitAddRemote = true;
        p->gitRemoteUrl = m_remote;
        p->readmeInitText = QStringLiteral("# App\n");
        return p;
    }

    QTemporaryDir m_tools = kitSafeTemporaryDir();
    QString m_framework; // the installer framework's bin folder
    std::unique_ptr<StandInProgram> m_deployTool;
    std::unique_ptr<StandInProgram> m_make;
    std::unique_ptr<StandInProgram> m_qmake;
    std::unique_ptr<StandInProgram> m_binaryCreator;
    std::unique_ptr<StandInProgram> m_repogen;

    std::unique_ptr<QTemporaryDir> m_dir;  // the project and what must stay untouched beside it
    std::unique_ptr<QTemporaryDir> m_side; // what a run may change outside the project: remote, list
    std::unique_ptr<ProjektDataList> m_list;
    QString m_remote;
};
