#include "platform/paths.h"
#include "platform/processhandle.h"

#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace TestPlatform;

// The handle through which a run's cancel ends a tool: it must take the tool's own helpers with
// it (git's remote helpers, a build tool's compilers), however deep they are started.
class TestProcessHandle : public QObject
{
    Q_OBJECT

private slots:
    void killEndsEverythingTheToolStarted_data();
    void killEndsEverythingTheToolStarted();
    void preparedToolRunsToItsEnd();
};

void TestProcessHandle::killEndsEverythingTheToolStarted_data()
{
    QTest::addColumn<int>("generations");
    QTest::newRow("the tool alone") << 0;
    QTest::newRow("a child") << 1;
    QTest::newRow("a child that starts a child") << 2;
}

void TestProcessHandle::killEndsEverythingTheToolStarted()
{
    QFETCH(int, generations);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    StandInProgram tool(dir.path(), Platform::executableName(QStringLiteral("tool")));
    tool.setHang(true);
    tool.setDescendants(generations);
    tool.recordEnvironment({QString::fromLatin1(StandInProgram::kGenerationVariable)});
    const QByteArray marker = "handle-tree-" + QByteArray(QTest::currentDataTag()).replace(' ', '-');

    QProcess process;
    ProcessHandle::prepare(process);
    process.start(tool.path(), {QString::fromLatin1(marker)});
    QVERIFY(process.waitForStarted(-1));
    ProcessHandle handle;
    QVERIFY(handle.open(process));

    QTRY_COMPARE_WITH_TIMEOUT(tool.callCount(), generations + 1, 60000);
    QList<qint64> pids;
    QSet<QString> generationsSeen;
    for (const StandInProgram::Call &call : tool.calls()) {
        QCOMPARE(call.arguments, QStringList{QString::fromLatin1(marker)});
        generationsSeen << call.environment.value(QString::fromLatin1(StandInProgram::kGenerationVariable));
        pids << call.processId;
    }
    QSet<QString> expected{QString()};
    for (int generation = 1; generation <= generations; ++generation)
        expected << QString::number(generation);
    QCOMPARE(generationsSeen, expected);
    for (qint64 pid : pids)
        QVERIFY2(isProcessAlive(pid), qPrintable(QString::number(pid)));

    QVERIFY(handle.kill());
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    for (qint64 pid : pids)
        QTRY_VERIFY2_WITH_TIMEOUT(!isProcessAlive(pid), qPrintable(QString::number(pid)), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(ownProcessesWith(marker).isEmpty(), 60000);
    handle.close();
    // A second kill finds nothing left to end.
    QVERIFY(!handle.kill());
}

void TestProcessHandle::preparedToolRunsToItsEnd()
{
    // Started held (on Windows: suspended until it is in its job), the tool still runs once the
    // handle is open, with its output and its exit code.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    StandInProgram tool(dir.path(), Platform::executableName(QStringLiteral("tool")));
    tool.setOutput("all done\n");
    tool.setExitCode(3);

    QProcess process;
    ProcessHandle::prepare(process);
    process.start(tool.path(), {});
    QVERIFY(process.waitForStarted(-1));
    ProcessHandle handle;
    QVERIFY(handle.open(process));
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 3);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("all done\n"));
    QCOMPARE(tool.callCount(), 1);
}

FENNWERK_TEST_MAIN(TestProcessHandle)
#include "tst_processhandle.moc"
