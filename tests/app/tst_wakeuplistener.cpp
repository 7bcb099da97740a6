#include "app/startoptions.h"
#include "app/wakeuplistener.h"
#include "kestrup/kestrup.h"
#include "platform/paths.h"
#include "platform/singleinstance.h"
#include "widgets/messagebox.h"

#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <memory>

namespace {

const QString kName = QStringLiteral("Fennwerk");

QString serverPath()
{
    return Platform::localServerName(kName + QStringLiteral("Server"));
}

// Whether an instance's server is there: its socket file, or on Windows (where a named pipe has
// no file) a connection that is closed again at once.
bool serverIsUp()
{
#ifdef Q_OS_WIN
    QLocalSocket probe;
    probe.connectToServer(serverPath());
    const bool up = probe.waitForConnected(200);
    probe.abort();
    return up;
#else
    return QFileInfo::exists(serverPath());
#endif
}

// The environment for an instance whose trace lines the test reads: Qt writes them to the error
// output also where a program without a console would send them to the system's debugger
// (Windows), and no rule of the caller's turns them off.
QProcessEnvironment environmentWithTraces()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("qt.qpa.*=false;default.debug=true"));
    return environment;
}

// Reads what process wrote so far onto output; true once output holds text.
bool hasSaid(QProcess &process, QByteArray &output, const QByteArray &text)
{
    output += process.readAll();
    return output.contains(text);
}

// A program instance in a process of its own, started like a user would.
class Instance : public QProcess
{
public:
    explicit Instance(const QStringList &arguments = {})
    {
        setProgram(QStringLiteral(FENNWERK_EXECUTABLE));
        setArguments(arguments);
        setProcessChannelMode(QProcess::ForwardedChannels);
    }
    ~Instance() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(5000);
        }
    }
};

// A running instance that answers the wake-up message with the given bytes, in a thread of its
// own so that the listener under test can block while it waits for the answer. It keeps the
// line open until the other side closes it, or (End::HangUp) closes it right after its answer,
// as the program's own listener does.
class FakeInstance : public QThread
{
public:
    enum class End { WaitForOtherSide, HangUp };
    explicit FakeInstance(const QByteArray &answer, End end = End::WaitForOtherSide,
                          const QString &path = serverPath())
        : m_answer(answer)
        , m_end(end)
        , m_path(path)
    {}
    QByteArray received;
    bool listening = false;

protected:
    void run() override
    {
        QLocalServer server;
        QLocalServer::removeServer(m_path);
        listening = server.listen(m_path);
        m_ready.release();
        if (!server.waitForNewConnection(10000))
            return;
        QLocalSocket *socket = server.nextPendingConnection();
        if (socket->waitForReadyRead(10000))
            received = socket->readAll();
        socket->write(m_answer);
        socket->waitForBytesWritten(2000);
        if (m_end == End::HangUp)
            socket->disconnectFromServer();
        else
            socket->waitForDisconnected(2000);
    }

public:
    void startAndWait()
    {
        start();
        m_ready.acquire();
    }

private:
    QByteArray m_answer;
    End m_end;
    QString m_path;
    QSemaphore m_ready;
};

} // namespace

class TestWakeUpListener : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void secondStartWakesTheFirstAndEnds();
    void wrongMessageGetsNoAnswer_data();
    void wrongMessageGetsNoAnswer();
    void socketLeftByKilledInstanceDoesNotBlock();
    void socketIsPrivate();
    void wrongAnswerIsReported_data();
    void wrongAnswerIsReported();
    void knockingThatGivesUpIsReported();
    void privateFolder_data();
    void privateFolder();
    void plantedFallbackFolderIsRefused();
    void waitForProcessEnd();
    void restartedInstanceWaitsForTheOneItReplaces_data();
    void restartedInstanceWaitsForTheOneItReplaces();
    void startsMinimizedOnlyWithExactArgument_data();
    void startsMinimizedOnlyWithExactArgument();
};

void TestWakeUpListener::cleanup()
{
    MessageBox::clearShownBoxes();
    MessageBox::clearAnswers();
}

void TestWakeUpListener::secondStartWakesTheFirstAndEnds()
{
    QWidget window;
    WakeUpListener listener(&window, kName);
    QVERIFY(listener.localServer());
    QVERIFY(listener.localServer()->isListening());
    QVERIFY(!window.isVisible());

    // Hidden in the tray, then minimised: both come back.
    for (int start = 0; start < 2; ++start) {
        if (start == 0) {
            window.hide();
        } else {
            window.showMinimized();
            QTRY_VERIFY(window.isMinimized());
        }
        Instance second;
        second.start();
        QVERIFY(second.waitForStarted());
        // The event loop must run meanwhile: this process is the one that answers.
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
    }
    QVERIFY(MessageBox::shownBoxes().isEmpty());
}

void TestWakeUpListener::wrongMessageGetsNoAnswer_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("lower case") << QByteArray("bringtofront");
    QTest::newRow("longer") << QByteArray("BringToFront!");
    QTest::newRow("other") << QByteArray("SUCCESS");
}

void TestWakeUpListener::wrongMessageGetsNoAnswer()
{
    QFETCH(QByteArray, message);
    QWidget window;
    WakeUpListener listener(&window, kName);
    QVERIFY(listener.localServer());

    QLocalSocket client;
    client.connectToServer(serverPath());
    QVERIFY(client.waitForConnected(2000));
    client.write(message);
#ifdef Q_OS_WIN
    // To a server in the same thread a named pipe's write completes in the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(client.bytesToWrite(), qint64(0), 2000);
#else
    QVERIFY(client.waitForBytesWritten(2000));
#endif
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 5000);
    QCOMPARE(client.readAll(), QByteArray());
    QVERIFY(!window.isVisible());
}

void TestWakeUpListener::socketLeftByKilledInstanceDoesNotBlock()
{
#ifdef Q_OS_WIN
    QSKIP("a named pipe ends with its process; a killed instance leaves nothing behind");
#endif
    {
        Instance first({QStringLiteral("/minimized")});
        first.start();
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(serverPath()), 30000);
        QVERIFY(TestPlatform::killProcess(first.processId()));
        QVERIFY(first.waitForFinished(5000));
    }
    QVERIFY(QFileInfo::exists(serverPath()));

    QWidget window;
    WakeUpListener listener(&window, kName);
    QVERIFY(listener.localServer());
    QVERIFY(listener.localServer()->isListening());
    QVERIFY(MessageBox::shownBoxes().isEmpty());

    Instance next;
    next.start();
    QVERIFY(next.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(next.state(), QProcess::NotRunning, 30000);
    QCOMPARE(next.exitCode(), 0);
    QVERIFY(window.isVisible());
}

void TestWakeUpListener::socketIsPrivate()
{
    if (!TestPlatform::hasPosixPermissions())
        QSKIP(TestPlatform::kNoPosixPermissions);
    QWidget window;
    WakeUpListener listener(&window, kName);
    QVERIFY(listener.localServer());
    const QFileInfo socket(listener.localServer()->fullServerName());
    QVERIFY(socket.exists());
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(socket.permissions() & others, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(socket.absolutePath()).permissions() & others, QFileDevice::Permissions());
}

void TestWakeUpListener::wrongAnswerIsReported_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<QString>("text");
    const QString wrong = QStringLiteral("Received wrong response from existing instance!");
    const QString none = QStringLiteral("Failed to receive acknowledgment from existing instance.");
    QTest::newRow("wrong answer") << QByteArray("FAILURE") << false << wrong;
    // The answer is read although the line was closed right after it.
    QTest::newRow("wrong answer, hung up") << QByteArray("FAILURE") << true << wrong;
    QTest::newRow("no answer") << QByteArray() << false << none;
    QTest::newRow("no answer, hung up") << QByteArray() << true << none;
}

void TestWakeUpListener::wrongAnswerIsReported()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, hangUp);
    QFETCH(QString, text);
    FakeInstance running(answer, hangUp ? FakeInstance::End::HangUp : FakeInstance::End::WaitForOtherSide);
    running.startAndWait();
    QVERIFY(running.listening);

    MessageBox::setNextAnswer(QMessageBox::Ok);
    QWidget window;
    WakeUpListener listener(&window, kName);
    QVERIFY(running.wait(15000));
    QCOMPARE(running.received, QByteArray("BringToFront"));
    // This instance goes on, without a server of its own.
    QVERIFY(!listener.localServer());
    const QList<MessageBox::Shown> shown = MessageBox::shownBoxes();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, QMessageBox::Warning);
    QCOMPARE(shown.at(0).title, QStringLiteral("Warning"));
    QCOMPARE(shown.at(0).text, text);
    QCOMPARE(shown.at(0).buttons.size(), 1);
}

// Another live process holds the server guard but never starts listening: after the knocking
// gives up, the user is told, as after a handshake without acknowledgment.
void TestWakeUpListener::knockingThatGivesUpIsReported()
{
#ifdef Q_OS_WIN
    QSKIP("a named pipe ends with its process: no other process holds a guard without a server");
#endif
    const std::unique_ptr<QLockFile> held = Platform::acquireServerGuard(serverPath());
    QVERIFY(held);
    QLocalServer::removeServer(serverPath());

    MessageBox::setNextAnswer(QMessageBox::Ok);
    QWidget window;
    WakeUpListener listener(&window, kName);
    QVERIFY(!listener.localServer());
    const QList<MessageBox::Shown> shown = MessageBox::shownBoxes();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, QMessageBox::Warning);
    QCOMPARE(shown.at(0).title, QStringLiteral("Warning"));
    QCOMPARE(shown.at(0).text, QStringLiteral("Failed to receive acknowledgment from existing instance."));
}

void TestWakeUpListener::privateFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("usable");
    QTest::newRow("own, owner only") << "0700" << true;
    QTest::newRow("own, others may enter") << "0711" << false;
    QTest::newRow("own, open to all") << "0777" << false;
    QTest::newRow("own, group may read") << "0740" << false;
    QTest::newRow("link to an own private folder") << "link" << false;
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("another user's, owner only") << "other" << false;
}

void TestWakeUpListener::privateFolder()
{
    QFETCH(QString, kind);
    QFETCH(bool, usable);
    if (!TestPlatform::hasPosixPermissions())
        QSKIP(TestPlatform::kNoPosixPermissions);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("fennwerk-folder"));
    if (kind.startsWith(QLatin1Char('0'))) {
        QVERIFY(TestPlatform::makeFolder(folder, 0700));
        QVERIFY(TestPlatform::setMode(folder, int(kind.toUInt(nullptr, 8))));
    } else if (kind == QLatin1String("link")) {
        const QString target = dir.filePath(QStringLiteral("target"));
        QVERIFY(TestPlatform::makeFolder(target, 0700));
        QVERIFY(TestPlatform::makeSymbolicLink(target, folder));
    } else if (kind == QLatin1String("file")) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else if (kind == QLatin1String("other")) {
        if (!TestPlatform::isSuperUser())
            QSKIP("only root can give a folder to another user");
        QVERIFY(TestPlatform::makeFolder(folder, 0700));
        QVERIFY(TestPlatform::giveToOtherUser(folder));
    }
    QCOMPARE(Platform::isPrivateFolder(folder), usable);
}

// Without a usable runtime folder the server goes to a folder in the temporary directory. One
// that another user made there, with a socket that answers "SUCCESS", must not end the start.
void TestWakeUpListener::plantedFallbackFolderIsRefused()
{
    if (!TestPlatform::hasPosixPermissions())
        QSKIP(TestPlatform::kNoPosixPermissions);
    if (!TestPlatform::isSuperUser())
        QSKIP("only root can plant folders of another user");
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // Qt refuses a runtime folder of someone else and leaves the choice to the program.
    const QString runtime = temp.filePath(QStringLiteral("runtime-root"));
    QVERIFY(TestPlatform::makeFolder(runtime, 0700));
    QVERIFY(TestPlatform::giveToOtherUser(runtime));
    const QString planted = temp.filePath(QStringLiteral("fennwerk-0"));
    QVERIFY(TestPlatform::makeFolder(planted, 0777));

    FakeInstance stranger(QByteArray("SUCCESS"), FakeInstance::End::WaitForOtherSide,
                          planted + QStringLiteral("/FennwerkServer"));
    stranger.startAndWait();
    QVERIFY(stranger.listening);
    QVERIFY(TestPlatform::giveToOtherUser(planted));

    Instance start({QStringLiteral("/minimized")});
    QProcessEnvironment environment = environmentWithTraces();
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    start.setProcessEnvironment(environment);
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.start();
    QVERIFY(start.waitForStarted());
    // The listener decides once: it refuses the folder and runs alone, or it knocks at the
    // stranger's socket, is answered and ends.
    QByteArray output;
    const QByteArray alone("Single instance: no private place for the server, running alone");
    QTRY_VERIFY_WITH_TIMEOUT(hasSaid(start, output, alone) || start.state() == QProcess::NotRunning, 60000);
    output += start.readAll();
    QVERIFY2(start.state() == QProcess::Running, output.constData()); // not ended by the stranger's answer
    QVERIFY2(output.contains(alone), output.constData());
    QVERIFY2(output.contains("Single instance: refusing folder not private to this user: " +
                             QFile::encodeName(planted)),
             output.constData());
    start.kill();
    QVERIFY(start.waitForFinished(5000));
    // The stranger takes one connection; this one's, not the instance's.
    QLocalSocket wake;
    wake.connectToServer(planted + QStringLiteral("/FennwerkServer"));
    QVERIFY(wake.waitForConnected(2000));
    wake.write("x");
    QVERIFY(wake.waitForBytesWritten(2000));
    QVERIFY(stranger.wait(15000));
    QCOMPARE(stranger.received, QByteArray("x"));
}

void TestWakeUpListener::waitForProcessEnd()
{
    QTemporaryDir tools;
    QVERIFY(tools.isValid());
    StandInProgram sleeper(tools.path(), Platform::executableName(QStringLiteral("sleeper")));
    sleeper.setHang(true);
    QProcess running;
    running.start(sleeper.path(), QStringList());
    QVERIFY(running.waitForStarted());
    QVERIFY(!Platform::waitForProcessEnd(running.processId(), 300));

    // Ended counts, whether or not this process, its parent, has reaped it yet.
    QVERIFY(TestPlatform::killProcess(running.processId()));
    QVERIFY(Platform::waitForProcessEnd(running.processId(), 5000));
    QVERIFY(running.waitForFinished(5000));

    QVERIFY(Platform::waitForProcessEnd(running.processId(), 300)); // gone for good
    QVERIFY(Platform::waitForProcessEnd(0, 300));
}

// A start made by "Programm neustarten" waits until the instance it replaces has ended, then
// becomes the running instance itself, instead of waking the old one and ending. An old instance
// that does not end is waited for up to the program's limit; only then is it woken, and the
// start ends.
void TestWakeUpListener::restartedInstanceWaitsForTheOneItReplaces_data()
{
    QTest::addColumn<bool>("oldEnds");
    QTest::newRow("the replaced instance ends") << true;
    QTest::newRow("the replaced instance goes on running") << false;
}

void TestWakeUpListener::restartedInstanceWaitsForTheOneItReplaces()
{
    QFETCH(bool, oldEnds);
    Instance old({QStringLiteral("/minimized")});
    old.start();
    QVERIFY(old.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(serverIsUp(), 30000);

    Instance restarted({QStringLiteral("/minimized")});
    QProcessEnvironment environment = environmentWithTraces();
    environment.insert(Kestrup::restartedFromVariable(), QString::number(old.processId()));
    restarted.setProcessEnvironment(environment);
    restarted.setProcessChannelMode(QProcess::MergedChannels);
    restarted.start();
    QVERIFY(restarted.waitForStarted());
    QByteArray output;
    const QByteArray gaveUp("Restart: the replaced instance still runs, starting anyway");

    if (!oldEnds) {
        // A start that did not wait would have woken the old instance and ended at once; this one
        // ends only after the whole wait, which it reports.
        QTRY_VERIFY_WITH_TIMEOUT(restarted.state() == QProcess::NotRunning, 120000);
        output += restarted.readAll();
        QVERIFY2(output.contains(gaveUp), output.constData());
        QCOMPARE(restarted.exitStatus(), QProcess::NormalExit);
        QCOMPARE(restarted.exitCode(), 0); // the old instance answered the wake-up
        QCOMPARE(old.state(), QProcess::Running);
        return;
    }

#ifdef Q_OS_WIN
    // terminate() asks the windows to close, which sends a tray program to the tray.
    old.kill();
#else
    old.terminate();
#endif
    QVERIFY(old.waitForFinished(10000));
    // The restarted instance now serves later starts.
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            QLocalSocket probe;
            probe.connectToServer(serverPath());
            return probe.waitForConnected(200);
        }(),
        30000);
    Instance later({QStringLiteral("/minimized")});
    later.start();
    QVERIFY(later.waitForStarted());
    QVERIFY(later.waitForFinished(30000));
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), 0);
    // Woken by the later start, which only the restarted instance can have answered.
    QCOMPARE(restarted.state(), QProcess::Running);
    QVERIFY2(!hasSaid(restarted, output, gaveUp), output.constData());
}

void TestWakeUpListener::startsMinimizedOnlyWithExactArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("minimized");
    const QString program = QStringLiteral("/opt/Fennwerk/Fennwerk");
    QTest::newRow("no argument") << QStringList{program} << false;
    QTest::newRow("/minimized") << QStringList{program, "/minimized"} << true;
    QTest::newRow("after another argument") << QStringList{program, "-x", "/minimized"} << true;
    QTest::newRow("other letter case") << QStringList{program, "/Minimized"} << false;
    QTest::newRow("prefix only") << QStringList{program, "/minimize"} << false;
    QTest::newRow("with a dash") << QStringList{program, "-minimized"} << false;
}

void TestWakeUpListener::startsMinimizedOnlyWithExactArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, minimized);
    QCOMPARE(startsMinimized(arguments), minimized);
}

FENNWERK_TEST_MAIN(TestWakeUpListener)
#include "tst_wakeuplistener.moc"
