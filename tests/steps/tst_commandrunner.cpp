#include "steps/commandrunner.h"

#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

class TestCommandRunner : public QObject
{
    Q_OBJECT

private slots:
    void exitCodeRule_data();
    void exitCodeRule();
    void environmentWithoutPrompts_data();
    void environmentWithoutPrompts();
    void programsRunWithoutTerminal_data();
    void programsRunWithoutTerminal();
    void eachRunTakesTheEnvironmentAsItBegins();
    void stopBeforeTheHoldEndsTheProgramVisibly();
};

void TestCommandRunner::exitCodeRule_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("highestAccepted");
    QTest::addColumn<bool>("succeeded");

    QTest::newRow("zero") << true << true << false << 0 << 0 << true;
    QTest::newRow("one, nothing to commit accepted") << true << true << false << 1 << 1 << true;
    QTest::newRow("one") << true << true << false << 1 << 0 << false;
    QTest::newRow("above the accepted") << true << true << false << 2 << 1 << false;
    QTest::newRow("minus one") << true << true << false << -1 << 0 << false;
    QTest::newRow("minus one, one accepted") << true << true << false << -1 << 1 << false;
    // 0xC0000005, an access violation, as Qt reports it on Windows.
    QTest::newRow("unhandled exception")
        << true << true << false << int(0xC0000005u - 0x100000000ll) << 1 << false;
    QTest::newRow("lowest code") << true << true << false << INT_MIN << 0 << false;
    QTest::newRow("crashed") << true << true << true << 0 << 0 << false;
    QTest::newRow("wait without a finished program") << true << false << false << -1 << 0 << false;
    QTest::newRow("not started") << false << false << false << -1 << 0 << false;
}

void TestCommandRunner::exitCodeRule()
{
    QFETCH(bool, started);
    QFETCH(bool, finished);
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QFETCH(int, highestAccepted);
    QFETCH(bool, succeeded);

    CommandRunner::Result result;
    result.started = started;
    result.finished = finished;
    result.crashed = crashed;
    result.exitCode = exitCode;
    QCOMPARE(result.succeeded(highestAccepted), succeeded);
    QCOMPARE(result.failed(highestAccepted), !succeeded);
}

void TestCommandRunner::environmentWithoutPrompts_data()
{
    QTest::addColumn<QStringList>("given");  // NAME=value
    QTest::addColumn<QString>("sshCommand"); // GIT_SSH_COMMAND afterwards, "-" for none
    QTest::addColumn<QString>("sshProgram"); // GIT_SSH afterwards, "-" for none

    QTest::newRow("nothing set") << QStringList() << QStringLiteral("ssh -o BatchMode=yes")
                                 << QStringLiteral("-");
    QTest::newRow("own ssh command") << QStringList{QStringLiteral("GIT_SSH_COMMAND=ssh -i ~/.ssh/work")}
                                     << QStringLiteral("ssh -i ~/.ssh/work") << QStringLiteral("-");
    QTest::newRow("own, empty ssh command")
        << QStringList{QStringLiteral("GIT_SSH_COMMAND=")} << QString() << QStringLiteral("-");
    QTest::newRow("own ssh program") << QStringList{QStringLiteral("GIT_SSH=C:/PuTTY/plink.exe")}
                                     << QStringLiteral("-") << QStringLiteral("C:/PuTTY/plink.exe");
    QTest::newRow("prompt asked for") << QStringList{QStringLiteral("GIT_TERMINAL_PROMPT=1")}
                                      << QStringLiteral("ssh -o BatchMode=yes") << QStringLiteral("-");
}

void TestCommandRunner::environmentWithoutPrompts()
{
    QFETCH(QStringList, given);
    QFETCH(QString, sshCommand);
    QFETCH(QString, sshProgram);

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("SSH_AUTH_SOCK"), QStringLiteral("/run/user/1000/agent.sock"));
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    for (const QString &entry : std::as_const(given)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    const QProcessEnvironment result = CommandRunner::withoutPrompts(environment);

    QCOMPARE(result.value(QStringLiteral("GIT_TERMINAL_PROMPT")), QStringLiteral("0"));
    QCOMPARE(result.value(QStringLiteral("GIT_SSH_COMMAND"), QStringLiteral("-")), sshCommand);
    QCOMPARE(result.value(QStringLiteral("GIT_SSH"), QStringLiteral("-")), sshProgram);
    // Everything else stays, the agent's socket included.
    QCOMPARE(result.value(QStringLiteral("SSH_AUTH_SOCK")), QStringLiteral("/run/user/1000/agent.sock"));
    QCOMPARE(result.value(QStringLiteral("PATH")), QStringLiteral("/usr/bin:/bin"));
}

void TestCommandRunner::programsRunWithoutTerminal_data()
{
    // A run takes the environment once, as it begins; outside a run every start takes it.
    QTest::addColumn<bool>("inRun");
    QTest::newRow("outside a run") << false;
    QTest::newRow("in a run") << true;
}

void TestCommandRunner::programsRunWithoutTerminal()
{
#ifdef Q_OS_WIN
    QSKIP("sessions, controlling terminals and /bin/sh are POSIX; Windows programs have none of them");
#endif
    QFETCH(bool, inRun);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("SSH_AUTH_SOCK", "/tmp/agent.test");
    QStringList log;
    CommandRunner runner([&log](const QString &text) { log << text; });
    if (inRun)
        runner.begin(false);
    QProcess process;
    // What the program finds: its standard input, its session, its terminal, its environment.
    const QString script =
        QStringLiteral("stdin=$(readlink /proc/self/fd/0)\n"
                       "read input\n"
                       "echo \"stdin=$stdin read=$? input=$input\"\n"
                       "set -- $(sed 's/^.*) //' /proc/$$/stat)\n"
                       "echo \"pid=$$ group=$3 session=$4 tty=$5\"\n"
                       "if ( : </dev/tty ) 2>/dev/null; then echo terminal=yes; else echo terminal=no; fi\n"
                       "echo \"prompt=$GIT_TERMINAL_PROMPT ssh=$GIT_SSH_COMMAND agent=$SSH_AUTH_SOCK\"\n");
    const CommandRunner::Result result =
        runner.run(process, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, dir.path());
    qunsetenv("SSH_AUTH_SOCK");
    QVERIFY2(result.succeeded(), qPrintable(log.join(QLatin1Char('\n'))));

    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5);
    // The input ends at once instead of waiting for someone to type.
    QCOMPARE(lines.at(0), QStringLiteral("stdin=/dev/null read=1 input="));
    // A session of its own, which is also its group (so a cancel reaches what it starts), and no
    // controlling terminal.
    const QStringList ids = lines.at(1).split(QLatin1Char(' '));
    QCOMPARE(ids.size(), 4);
    const QString pid = ids.at(0).mid(4);
    QCOMPARE(ids.at(1), QStringLiteral("group=") + pid);
    QCOMPARE(ids.at(2), QStringLiteral("session=") + pid);
    QCOMPARE(ids.at(3), QStringLiteral("tty=0"));
    QCOMPARE(lines.at(2), QStringLiteral("terminal=no"));
    QCOMPARE(lines.at(3), QStringLiteral("prompt=0 ssh=ssh -o BatchMode=yes agent=/tmp/agent.test"));
}

// A run's programs see the environment as it was when the run began, and the next run sees it
// as it is then, not as the first one found it.
void TestCommandRunner::eachRunTakesTheEnvironmentAsItBegins()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    StandInProgram tool(dir.path(), QStringLiteral("tool"));
    const QString name = QStringLiteral("FENNWERK_RUN_VALUE");
    tool.recordEnvironment({name});
    CommandRunner runner{CommandRunner::Log()};
    QProcess process;
    const auto restore = qScopeGuard([] { qunsetenv("FENNWERK_RUN_VALUE"); });

    qputenv("FENNWERK_RUN_VALUE", "first");
    runner.begin(false);
    QVERIFY(runner.run(process, tool.path(), {}, dir.path()).succeeded());
    qputenv("FENNWERK_RUN_VALUE", "second");
    QVERIFY(runner.run(process, tool.path(), {}, dir.path()).succeeded());
    runner.begin(false);
    QVERIFY(runner.run(process, tool.path(), {}, dir.path()).succeeded());

    const QList<StandInProgram::Call> calls = tool.calls();
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls.at(0).environment.value(name), QStringLiteral("first"));
    QCOMPARE(calls.at(1).environment.value(name), QStringLiteral("first"));
    QCOMPARE(calls.at(2).environment.value(name), QStringLiteral("second"));
}

// A stop that comes after a program was started but before the runner holds it still ends the
// program, and the log says so as it does for the programs the stop ended itself.
void TestCommandRunner::stopBeforeTheHoldEndsTheProgramVisibly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    StandInProgram tool(dir.path(), QStringLiteral("tool"));
    tool.setHang(true);
    QStringList log;
    CommandRunner runner([&log](const QString &text) { log << text; });
    QProcess process;
    // Nothing runs yet: the runner only learns that its run stops, as when the stop comes
    // between the start and the hold.
    QVERIFY(!runner.stop(process).killed);
    const CommandRunner::Result result = runner.run(process, tool.path(), {}, dir.path());
    QVERIFY(result.started);
    QVERIFY(!result.succeeded());
    QCOMPARE(log, QStringList{QStringLiteral(" !> Killed: ") + tool.path()});
}

FENNWERK_TEST_MAIN(TestCommandRunner)

#include "tst_commandrunner.moc"
