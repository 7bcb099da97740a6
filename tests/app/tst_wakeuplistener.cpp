#include "app/startoptions.h"
#include "app/wakeuplistener.h"
#include "platform/singleinstance.h"
#include "widgets/messagebox.h"

#include "tests/support/testmain.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <csignal>
#include <sys/types.h>

namespace {

const QString kName = QStringLiteral("Fennwerk");

QString serverPath()
{
    return Platform::localServerName(kName + QStringLiteral("Server"));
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
// own so that the listener under test can block while it waits for the answer.
class FakeInstance : public QThread
{
public:
    explicit FakeInstance(const QByteArray &answer)
        : m_answer(answer)
    {}
    QByteArray received;
    bool listening = false;

protected:
    void run() override
    {
        QLocalServer server;
        QLocalServer::removeServer(serverPath());
        listening = server.listen(serverPath());
        m_ready.release();
        if (!server.waitForNewConnection(10000))
            return;
        QLocalSocket *socket = server.nextPendingConnection();
        if (socket->waitForReadyRead(10000))
            received = socket->readAll();
        socket->write(m_answer);
        socket->waitForBytesWritten(2000);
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

    for (int start = 0; start < 2; ++start) {
        window.hide();
        Instance second;
        second.start();
        QVERIFY(second.waitForStarted());
        // The event loop must run meanwhile: this process is the one that answers.
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(window.isVisible());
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
    QVERIFY(client.waitForBytesWritten(2000));
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 5000);
    QCOMPARE(client.readAll(), QByteArray());
    QVERIFY(!window.isVisible());
}

void TestWakeUpListener::socketLeftByKilledInstanceDoesNotBlock()
{
    {
        Instance first({QStringLiteral("/minimized")});
        first.start();
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(serverPath()), 30000);
        ::kill(pid_t(first.processId()), SIGKILL);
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
    QTest::addColumn<QString>("text");
    QTest::newRow("wrong answer") << QByteArray("FAILURE")
                                  << "Received wrong response from existing instance!";
    QTest::newRow("no answer") << QByteArray() << "Failed to receive acknowledgment from existing instance.";
}

void TestWakeUpListener::wrongAnswerIsReported()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    FakeInstance running(answer);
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
