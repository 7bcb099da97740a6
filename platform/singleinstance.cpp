#include "platform/singleinstance.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#endif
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

bool waitForProcessEnd(qint64 pid, int timeoutMs)
{
    if (pid <= 0)
        return true;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() != ERROR_ACCESS_DENIED;
    const bool ended = WaitForSingleObject(process, DWORD(timeoutMs)) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

bool isPrivateFolder(const QString &)
{
    return true;
}

#else

namespace {

QString privateFolder()
{
    // Qt hands out the runtime folder only after checking its owner and access itself.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    const QString folder = QDir::tempPath() + QStringLiteral("/fennwerk-") + QString::number(::getuid());
    // Created owner-only; a folder that is there already is taken only as it is, never mended:
    // whatever another user put into it while it was open would stay.
    ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU);
    if (!isPrivateFolder(folder)) {
        qWarning().noquote() << QStringLiteral("Single instance: refusing folder not private to this user:")
                             << folder;
        return QString();
    }
    return folder;
}

} // namespace

QString localServerName(const QString &name)
{
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + name;
}

bool isPrivateFolder(const QString &folder)
{
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool waitForProcessEnd(qint64 pid, int timeoutMs)
{
    if (pid <= 0)
        return true;
#if defined(Q_OS_LINUX) && defined(SYS_pidfd_open)
    // A pidfd reports the end also while the process waits as a zombie for its parent.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (pidfd >= 0) {
        pollfd waitFor = {pidfd, POLLIN, 0};
        int ready = -1;
        QDeadlineTimer deadline(timeoutMs);
        do {
            ready = ::poll(&waitFor, 1, int(deadline.remainingTime()));
        } while (ready < 0 && errno == EINTR && !deadline.hasExpired());
        ::close(pidfd);
        return ready > 0;
    }
    if (errno == ESRCH)
        return true;
#endif
    QDeadlineTimer deadline(timeoutMs);
    while (::kill(pid_t(pid), 0) == 0 || errno == EPERM) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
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
