#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QWidget;

// Keeps Fennwerk to one instance per user. The constructor looks for a running instance under
// name + "Server": if one answers the wake-up handshake ("BringToFront", answered by
// "SUCCESS"), this process ends at once with exit code 0; otherwise this instance starts the
// server and brings its own window to the front whenever a later start knocks. Where the
// system offers no folder that only this user can reach, the instance runs alone, without a
// server.
class WakeUpListener : public QObject
{
    Q_OBJECT

public:
    WakeUpListener(QWidget *window, const QString &name, QObject *parent = nullptr);
    ~WakeUpListener() override;

    // The server of the first instance; null in an instance that found another one.
    QLocalServer *localServer() const { return server; }

public slots:
    void handleConnection();

private:
    void wakeRunningInstance(QLocalSocket &socket);
    void handleMessage(QLocalSocket *socket);

    QLocalServer *server = nullptr;
    QWidget *window = nullptr;
    std::unique_ptr<QLockFile> m_guard;
};
