#include "app/wakeuplistener.h"

#include "app/windowstate.h"
#include "platform/singleinstance.h"
#include "widgets/messagebox.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray kWakeUpMessage = QByteArrayLiteral("BringToFront");
const QByteArray kAnswer = QByteArrayLiteral("SUCCESS");

// How long a start keeps knocking when another instance holds the server guard but does not
// answer yet (it was started a moment earlier and is still constructing its window).
constexpr int kStartingInstanceWaitMs = 3000;

} // namespace

WakeUpListener::WakeUpListener(QWidget *window, const QString &name, QObject *parent)
    : QObject(parent)
    , window(window)
{
    const QString serverName = Platform::localServerName(name + QStringLiteral("Server"));
    if (serverName.isEmpty()) {
        // No place that only this user can reach: a server there could be anyone's.
        qDebug().noquote() << QStringLiteral(
            "Single instance: no private place for the server, running alone");
        return;
    }

    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::ReadWrite);
    if (socket.waitForConnected(500)) {
        wakeRunningInstance(socket);
        return;
    }

    m_guard = Platform::acquireServerGuard(serverName);
    if (!m_guard) {
        // Another live instance owns the server but is not listening yet.
        QDeadlineTimer deadline(kStartingInstanceWaitMs);
        while (!deadline.hasExpired()) {
            QLocalSocket retry;
            retry.connectToServer(serverName, QIODevice::ReadWrite);
            if (retry.waitForConnected(500)) {
                wakeRunningInstance(retry);
                return;
            }
            QThread::msleep(100);
        }
        // The holder never answered: the same as a handshake without acknowledgment.
        MessageBox::warning(nullptr, QStringLiteral("Warning"),
                            QStringLiteral("Failed to receive acknowledgment from existing instance."),
                            QMessageBox::Ok);
        return;
    }

    // Holding the guard proves that whatever is left under the name belongs to no live process.
    Platform::removeStaleServer(serverName);
    server = new QLocalServer(this);
    Platform::prepareLocalServer(server);
    connect(server, &QLocalServer::newConnection, this, &WakeUpListener::handleConnection);
    server->listen(serverName);
}

WakeUpListener::~WakeUpListener()
{
    if (server) {
        server->disconnect();
        delete server;
        server = nullptr;
    }
}

void WakeUpListener::wakeRunningInstance(QLocalSocket &socket)
{
    socket.write(kWakeUpMessage);
    if (!socket.waitForBytesWritten(30000))
        qDebug(" Failed to send wakeup message to local app");

    // The running instance disconnects as soon as it has answered. On Windows the wait can see
    // the closed pipe first and report nothing, although the answer came before the end and is
    // there to be read.
    if (socket.waitForReadyRead(500) || socket.bytesAvailable() > 0) {
        const QByteArray answer = socket.readAll();
        if (answer == kAnswer) {
            socket.disconnectFromServer();
            std::fflush(nullptr);
            std::exit(0);
        }
        MessageBox::warning(nullptr, QStringLiteral("Warning"),
                            QStringLiteral("Received wrong response from existing instance!"),
                            QMessageBox::Ok);
    } else {
        MessageBox::warning(nullptr, QStringLiteral("Warning"),
                            QStringLiteral("Failed to receive acknowledgment from existing instance."),
                            QMessageBox::Ok);
    }
    socket.disconnectFromServer();
}

void WakeUpListener::handleConnection()
{
    QLocalSocket *socket = server->nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { handleMessage(socket); });
}

void WakeUpListener::handleMessage(QLocalSocket *socket)
{
    const QByteArray message = socket->readAll();
    if (message == kWakeUpMessage && window) {
        leaveMinimizedState(window);
        window->raise();
        window->activateWindow();
        window->show();
        socket->write(kAnswer);
    }
    socket->disconnectFromServer();
}
