/*
 * Takes an exclusive lock by polling: the file is opened once, then a non-blocking attempt is
 * repeated until it succeeds or the deadline passes. The handle or descriptor is stored in the
 * object only after success, so the member alone tells whether the lock is held. Unlocking resets
 * it, which makes a second unlock, or the destructor after one, harmless.
 */
#include "platform/processfilelock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

ProcessFileLock::~ProcessFileLock()
{
    unlock();
}

#ifdef Q_OS_WIN

bool ProcessFileLock::lock(const QString &path, int timeoutMs)
{
    // An object holds one lock at a time: the earlier one is given up even if the new attempt then
    // fails.
    unlock();
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        OVERLAPPED overlapped = {};
        // Locks a single byte at offset 0; unlock() must name the same range.
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped)) {
            m_handle = handle;
            return true;
        }
        // Checked after the attempt, so a timeout of 0 still tries once.
        if (deadline.hasExpired()) {
            CloseHandle(handle);
            return false;
        }
        QThread::msleep(5);
    }
}

void ProcessFileLock::unlock()
{
    if (!m_handle)
        return;
    OVERLAPPED overlapped = {};
    UnlockFileEx(m_handle, 0, 1, 0, &overlapped);
    CloseHandle(m_handle);
    m_handle = nullptr;
}

bool ProcessFileLock::isLocked() const
{
    return m_handle != nullptr;
}

#else

bool ProcessFileLock::lock(const QString &path, int timeoutMs)
{
    unlock();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return true;
        }
        // Only a lock held elsewhere or an interrupted call is worth another try; other errors end
        // the wait at once.
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            ::close(fd);
            return false;
        }
        QThread::msleep(5);
    }
}

void ProcessFileLock::unlock()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

bool ProcessFileLock::isLocked() const
{
    return m_fd >= 0;
}

#endif
