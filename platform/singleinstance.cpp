#include "platform/singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLockFile>
#include <QStandardPaths>
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace Platform {

#ifdef Q_OS_WIN

QString localServerName(const QString &name)
{
    return name;
}

void prepareLocalServer(QLocalServer *) {}

std::unique_ptr<QLockFile> acquireServerGuard(const QString &)
{
    // Nothing to lock: the returned guard is a lock that is never taken.
    return std::make_unique<QLockFile>(QString());
}

void removeStaleServer(const QString &) {}

#else

namespace {

QString privateFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath() + QStringLiteral("/fennwerk-") + QString::number(::getuid());
        QDir().mkpath(folder);
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder;
}

} // namespace

QString localServerName(const QString &name)
{
    return privateFolder() + QLatin1Char('/') + name;
}

void prepareLocalServer(QLocalServer *server)
{
    server->setSocketOptions(QLocalServer::UserAccessOption);
}

std::unique_ptr<QLockFile> acquireServerGuard(const QString &serverName)
{
    auto lock = std::make_unique<QLockFile>(serverName + QStringLiteral(".lock"));
    // The lock of a process that no longer runs is stale at once, whatever its age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

void removeStaleServer(const QString &serverName)
{
    QLocalServer::removeServer(serverName);
}

#endif

} // namespace Platform
