#pragma once

#include <QString>

// An exclusive lock between processes, held on a lock file (created when missing, never
// removed) for as long as the object holds it. The operating system releases it when the
// holding process ends in any way, so a crashed holder never blocks the next one and no
// stale-lock guess is needed (a QLockFile judges staleness by the holder's program name,
// which differs between Fennwerk and the other programs that share a store in tests).
// POSIX: flock() on the open file; Windows: LockFileEx() on the open handle. The lock is
// between processes only: threads of one process must serialise themselves first.
class ProcessFileLock
{
public:
    ProcessFileLock() = default;
    ~ProcessFileLock();
    ProcessFileLock(const ProcessFileLock &) = delete;
    ProcessFileLock &operator=(const ProcessFileLock &) = delete;

    // Waits at most timeoutMs for the lock; false when it was not had in time or the lock file
    // cannot be opened.
    bool lock(const QString &path, int timeoutMs);
    void unlock();
    bool isLocked() const;

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
