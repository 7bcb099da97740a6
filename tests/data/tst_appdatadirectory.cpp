/*
 * Checks that appDataDirectory() hands out an existing folder whose path follows the organization
 * name, and that the process ends with exit code 1 when this folder cannot be created. The failing
 * call does not return, so failureEndsTheProcess() starts this same executable again with
 * childWithUncreatableFolder() alone and judges it by its exit code and its standard error. One
 * environment variable carries the child's HOME and also tells that slot that it is the child; in
 * an ordinary run the slot skips.
 */
#include "app/datafolderfailurebox.h"
#include "data/appdatadirectory.h"
#include "platform/paths.h"

#include "tests/support/testmain.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Set only for the child process that failureEndsTheProcess() starts: the HOME it must use.
const char kChildHome[] = "FENNWERK_APPDATA_CHILD_HOME";

// The brackets mark where a message starts and ends, so the parent can match one whole even when
// it contains line breaks, as the box text does. Other message types are dropped.
void printWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        std::fprintf(stderr, "WARNING[%s]\n", qUtf8Printable(message));
}

} // namespace

class TestAppDataDirectory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createsTheFolder_data();
    void createsTheFolder();
    void failureEndsTheProcess();
    void childWithUncreatableFolder();
};

void TestAppDataDirectory::init()
{
    // A name that differs from the expected one, so that finding "Fennwerk" afterwards in
    // createsTheFolder() shows that appDataDirectory() set it.
    QCoreApplication::setApplicationName(QStringLiteral("tst_appdatadirectory"));
}

void TestAppDataDirectory::createsTheFolder_data()
{
    QTest::addColumn<QString>("organization");
    QTest::addColumn<QString>("tail");
    QTest::newRow("before the organization is set") << QString() << QStringLiteral("/Fennwerk");
    QTest::newRow("with the organization") << QStringLiteral("V$LDAR") << QStringLiteral("/V$LDAR/Fennwerk");
}

void TestAppDataDirectory::createsTheFolder()
{
    QFETCH(QString, organization);
    QFETCH(QString, tail);
    const QString previous = QCoreApplication::organizationName();
    QCoreApplication::setOrganizationName(organization);

    const QString dir = appDataDirectory();
    // Restored before the first check, because a failing QCOMPARE leaves the function at once and
    // the next row would inherit the organization.
    QCoreApplication::setOrganizationName(previous);

    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Fennwerk"));
    QVERIFY2(dir.endsWith(tail + Platform::nativeFolderSeparator()), qPrintable(dir));
    QVERIFY(QFileInfo(dir.chopped(Platform::nativeFolderSeparator().size())).isDir());
}

void TestAppDataDirectory::failureEndsTheProcess()
{
#ifdef Q_OS_WIN
    QSKIP("the data folder follows the Windows user profile, not HOME: no test may block it");
#endif
    QTemporaryDir world;
    QVERIFY(world.isValid());
    const QString blocker = world.filePath(QStringLiteral("blocker"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Below a regular file no folder can be created.
    const QString home = blocker + QStringLiteral("/home");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildHome), home);
    // The child's own test world lies inside this one and goes with it.
    environment.insert(QStringLiteral("TMPDIR"), world.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    // A slot name as argument makes Qt Test run that slot alone, with init() before it.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childWithUncreatableFolder")});
    QVERIFY(child.waitForFinished(60000));

    const QString output = QString::fromUtf8(child.readAllStandardError());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    // The child clears the organization name, so the application folder follows the config folder
    // directly, as in the first row of createsTheFolder_data().
    const QString folder = home + QStringLiteral("/.qttest/config/Fennwerk");
    const QString expected =
        QStringLiteral("WARNING[Failed to create directory:") + folder + QStringLiteral("]\n");
    QVERIFY2(output.contains(expected), qPrintable(output));
    // Before it ends, the program tells the user in a critical box which folder it could not
    // create (the unattended box seam reports the box it answered).
    const QString box =
        QStringLiteral("WARNING[MessageBox: no answer queued for \"Der Datenordner kann nicht "
                       "angelegt werden:\n") +
        folder + QStringLiteral("\n\nFennwerk wird beendet.\"]");
    QVERIFY2(output.contains(box), qPrintable(output));
}

void TestAppDataDirectory::childWithUncreatableFolder()
{
    if (!qEnvironmentVariableIsSet(kChildHome))
        QSKIP("runs only as the child process of failureEndsTheProcess");
    // HOME, the message handler and the failure report must all be in place before
    // appDataDirectory() is called, since that call fails and produces the output the parent looks
    // for.
    qputenv("HOME", qgetenv(kChildHome));
    QCoreApplication::setOrganizationName(QString());
    qInstallMessageHandler(printWarning);
    // As the window program has it.
    setDataFolderFailureReport(showDataFolderFailureBox);
    appDataDirectory();
    QFAIL("appDataDirectory() returned without its folder");
}

FENNWERK_TEST_MAIN(TestAppDataDirectory)
#include "tst_appdatadirectory.moc"
