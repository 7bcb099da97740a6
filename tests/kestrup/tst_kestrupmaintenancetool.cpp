#include "data/projektdata.h"
#include "kestrup/updaterstatus.h"
#include "platform/installernames.h"
#include "platform/paths.h"
#include "resources/resourcebundles.h"
#include "steps/installersteps.h"

#include "tests/support/realinstallerframework.h"
#include "tests/support/testmain.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace StepTestTools;

namespace {

// The maintenance tool's updater is a wizard; this control script of the installer's
// configuration, which the maintenance tool keeps, clicks through its pages as a user would.
const QByteArray kUpdaterControlScript =
    "function Controller() {\n"
    "    installer.autoRejectMessageBoxes();\n"
    "}\n"
    "Controller.prototype.IntroductionPageCallback = function() { gui.clickButton(buttons.NextButton); }\n"
    "Controller.prototype.ComponentSelectionPageCallback = function() { gui.clickButton(buttons.NextButton); "
    "}\n"
    "Controller.prototype.LicenseAgreementPageCallback = function() {\n"
    "    gui.currentPageWidget().AcceptLicenseRadioButton.setChecked(true);\n"
    "    gui.clickButton(buttons.NextButton);\n"
    "}\n"
    "Controller.prototype.ReadyForInstallationPageCallback = function() { "
    "gui.clickButton(buttons.CommitButton); }\n"
    "Controller.prototype.FinishedPageCallback = function() { gui.clickButton(buttons.FinishButton); }\n";

struct Ran
{
    int exitCode = -1;
    QByteArray output;
    QString errors;
};

Ran run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Ran ran;
    if (process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit)
        ran.exitCode = process.exitCode();
    ran.output = process.readAllStandardOutput();
    ran.errors =
        process.errorString() + QLatin1Char('\n') + QString::fromLocal8Bit(process.readAllStandardError());
    return ran;
}

} // namespace

// Kestrup against the installer framework's own maintenance tool: a small application that
// links it is installed with a real installer built from Fennwerk's installer files, and its
// checks for updates and its update go through the maintenance tool beside it. The functions
// run in their order, each on what the one before left: no update, a newer release published,
// the update installed, the repository gone.
class TestKestrupMaintenanceTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void noUpdate();
    void updateFound();
    void updateInstalled();
    void repositoryUnreachable();

private:
    void release(const QString &version);
    // The application's outcome of "check" or "update", as JSON.
    QJsonObject updater(const QString &command);
    QString installedVersion();

    RealInstallerFramework m_framework;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjektData> m_project;
    QString m_root;
    QString m_client;
    QString m_tool;
    bool m_ready = false;
};

void TestKestrupMaintenanceTool::initTestCase()
{
    ResourceBundles::registerApplicationBundle();
    m_framework = RealInstallerFramework::unpacked();
    if (!m_framework.isReady())
        QSKIP(qPrintable(m_framework.skipReason()));
    settingsStore().setValue(QStringLiteral("InstallerFrameworkBinDirPath"), m_framework.binDirectory());
    forgetInstallerFrameworkBinDirectory();

    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString folder = m_dir->path() + QStringLiteral("/Klient");
    QVERIFY(writeFile(folder + QStringLiteral("/Klient.pro"), "SOURCES += main.cpp\n"));
    m_project = makeProject(folder + QStringLiteral("/Klient.pro"));
    m_project->installerEnabled = true;
    m_project->installerTitle = QStringLiteral("Klient");
    m_project->publisher = QStringLiteral("Fennwerk Tests");
    m_project->startMenuDir = QStringLiteral("Klient");
    m_project->description = QStringLiteral("Links Kestrup");
    m_project->onlineRepo = true;
    m_project->onlineRepoUrl =
        QUrl::fromLocalFile(m_project->projectDirectory() + QStringLiteral("installer/repository"))
            .toString();
    m_root = m_dir->path() + QStringLiteral("/installed");
    m_client = m_root + QStringLiteral("/bin/") + Platform::executableName(QStringLiteral("kestrupclient"));
    m_tool = m_root + QLatin1Char('/') + Platform::executableName(QStringLiteral("KlientMaintenanceTool"));

    release(QStringLiteral("1.0.0"));
    if (QTest::currentTestFailed())
        return;
    const QString installer = m_project->projectDirectory() + QStringLiteral("installer/") +
                              Platform::onlineInstallerName(m_project->targetName());
    const Ran installed =
        run(installer, {QStringLiteral("--root"), m_root, QStringLiteral("--accept-licenses"),
                        QStringLiteral("--default-answer"), QStringLiteral("--confirm-command"),
                        QStringLiteral("install")});
    QVERIFY2(installed.exitCode == 0,
             qPrintable(installed.errors + QString::fromLocal8Bit(installed.output)));
    QVERIFY(QFileInfo(m_tool).isExecutable());
    QCOMPARE(installedVersion(), QStringLiteral("1.0.0"));
    m_ready = true;
}

void TestKestrupMaintenanceTool::cleanupTestCase()
{
    m_project.reset();
    if (m_dir)
        m_dir->setAutoRemove(m_ready && !QTest::currentTestFailed());
}

void TestKestrupMaintenanceTool::release(const QString &version)
{
    const QString folder = m_project->projectDirectory();
    QVERIFY(writeFile(folder + QStringLiteral("version.h"),
                      "#define APP_VERSION \"" + version.toUtf8() + "\"\n"));
    StepHarness h(m_project.get());
    InstallerSteps steps(h.context);
    QVERIFY2(steps.createInstallerFiles(version), qPrintable(h.lines.join(QLatin1Char('\n'))));
    const QString config = folder + QStringLiteral("installer/config/");
    QByteArray xml = readAll(config + QStringLiteral("config.xml"));
    QVERIFY(xml.contains("</Title>\n"));
    xml.replace("</Title>\n", "</Title>\n    <ControlScript>controller.qs</ControlScript>\n");
    QVERIFY(writeFile(config + QStringLiteral("config.xml"), xml));
    QVERIFY(writeFile(config + QStringLiteral("controller.qs"), kUpdaterControlScript));

    const QString data =
        folder + QStringLiteral("installer/packages/") + m_project->packageName + QStringLiteral("/data/");
    const QString client = data + Platform::executableName(QStringLiteral("kestrupclient"));
    QVERIFY(QDir().mkpath(data));
    QFile::remove(client);
    QVERIFY(QFile::copy(QStringLiteral(KESTRUP_CLIENT), client));
    QVERIFY(writeFile(data + QStringLiteral("version.txt"), version.toUtf8()));

    h.lines.clear();
    QVERIFY(steps.startOnlineBuild());
    QVERIFY(steps.startRepositoryBuild());
    const bool built = steps.finishOnlineBuild() && steps.finishRepositoryBuild();
    QVERIFY2(built, qPrintable(h.lines.join(QLatin1Char('\n'))));
}

QJsonObject TestKestrupMaintenanceTool::updater(const QString &command)
{
    const Ran ran = run(m_client, {command, m_tool});
    if (ran.exitCode != 0) {
        qWarning().noquote() << "kestrupclient" << command << "failed:" << ran.errors;
        return {};
    }
    return QJsonDocument::fromJson(ran.output).object();
}

QString TestKestrupMaintenanceTool::installedVersion()
{
    return QString::fromUtf8(run(m_client, {QStringLiteral("version")}).output);
}

void TestKestrupMaintenanceTool::noUpdate()
{
    QVERIFY(m_ready);
    const QJsonObject outcome = updater(QStringLiteral("check"));
    QCOMPARE(outcome.value(QStringLiteral("status")).toInt(), int(UP_TO_DATE));
    QCOMPARE(outcome.value(QStringLiteral("statusText")).toString(),
             QStringLiteral("Es wird die neuste Version verwendet!"));
    QCOMPARE(outcome.value(QStringLiteral("errorMessage")).toString(), QStringLiteral("No Error"));
    QCOMPARE(outcome.value(QStringLiteral("newVersion")).toString(), QString());
}

void TestKestrupMaintenanceTool::updateFound()
{
    QVERIFY(m_ready);
    release(QStringLiteral("1.1.0"));
    if (QTest::currentTestFailed())
        return;
    const QJsonObject outcome = updater(QStringLiteral("check"));
    QCOMPARE(outcome.value(QStringLiteral("status")).toInt(), int(UPDATES_AVAILABLE));
    QCOMPARE(outcome.value(QStringLiteral("newVersion")).toString(), QStringLiteral("Klient-1.1.0"));
    QCOMPARE(outcome.value(QStringLiteral("statusText")).toString(),
             QStringLiteral("Es ist eine Neue Version verfügbar: Klient-1.1.0"));
    QCOMPARE(outcome.value(QStringLiteral("errorMessage")).toString(), QStringLiteral("No Error"));
    QCOMPARE(installedVersion(), QStringLiteral("1.0.0"));
}

// The update start (--start-updater) runs the maintenance tool's updater, which brings the new
// release in; the updater then asks for a restart.
void TestKestrupMaintenanceTool::updateInstalled()
{
    QVERIFY(m_ready);
    const QJsonObject outcome = updater(QStringLiteral("update"));
    QCOMPARE(outcome.value(QStringLiteral("status")).toInt(), int(RESTART_REQUIRED));
    QCOMPARE(outcome.value(QStringLiteral("statusText")).toString(),
             QStringLiteral("Neustarten um Update abzuschließen:"));
    QCOMPARE(outcome.value(QStringLiteral("errorMessage")).toString(),
             QStringLiteral("Update Erfogreich ausgeführt!"));
    QCOMPARE(installedVersion(), QStringLiteral("1.1.0"));

    const QJsonObject after = updater(QStringLiteral("check"));
    QCOMPARE(after.value(QStringLiteral("status")).toInt(), int(UP_TO_DATE));
}

// The maintenance tool ends with its failure code when it cannot read the repository; the
// updater reports it with the tool's words as details.
void TestKestrupMaintenanceTool::repositoryUnreachable()
{
    QVERIFY(m_ready);
    const QString repository = m_project->projectDirectory() + QStringLiteral("installer/repository");
    QVERIFY(QDir().rename(repository, repository + QStringLiteral(".gone")));
    const QJsonObject outcome = updater(QStringLiteral("check"));
    QVERIFY(QDir().rename(repository + QStringLiteral(".gone"), repository));
    QCOMPARE(outcome.value(QStringLiteral("status")).toInt(), int(ERROR));
    QCOMPARE(outcome.value(QStringLiteral("errorMessage")).toString(),
             QStringLiteral("Update checking failed."));
    QCOMPARE(outcome.value(QStringLiteral("statusText")).toString(),
             QStringLiteral("Es ist ein Fehler aufgetreten: Update checking failed."));
    const QString details = outcome.value(QStringLiteral("errorDetails")).toString();
    QVERIFY2(details.contains(QLatin1String("Updates.xml")), qPrintable(details));
}

FENNWERK_TEST_MAIN(TestKestrupMaintenanceTool)
#include "tst_kestrupmaintenancetool.moc"
