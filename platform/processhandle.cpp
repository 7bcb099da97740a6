#include "platform/processhandle.h"

#include "platform/childlifeline.h"

#include <QProcess>

#ifdef Q_OS_WIN
#    include <windows.h>
#else
#    include <csignal>
#    include <unistd.h>
#    ifdef Q_OS_LINUX
#        include <sys/syscall.h>
#    endif
#endif

ProcessHandle::~ProcessHandle()
{
    close();
}

#ifdef Q_OS_WIN

bool ProcessHandle::open(const QProcess &process)
{
    close();
    const qint64 pid = process.processId();
    if (pid <= 0)
        return false;
    m_handle = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid));
    if (m_handle)
        ChildLifeline::adopt(pid);
    return m_handle != nullptr;
}

bool ProcessHandle::isOpen() const
{
    return m_handle != nullptr;
}

bool ProcessHandle::kill()
{
    return m_handle && TerminateProcess(HANDLE(m_handle), 1);
}

void ProcessHandle::close()
{
    if (m_handle)
        CloseHandle(HANDLE(m_handle));
    m_handle = nullptr;
}

void ProcessHandle::prepare(QProcess &process)
{
    process.setStandardInputFile(QProcess::nullDevice());
}

#else

bool ProcessHandle::open(const QProcess &process)
{
    close();
    const qint64 pid = process.processId();
    if (pid <= 0)
        return false;
    m_pid = pid;
    ChildLifeline::adopt(pid);
#    if defined(Q_OS_LINUX) && defined(SYS_pidfd_open)
    m_pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    return m_pidfd >= 0;
#    else
    return true;
#    endif
}

bool ProcessHandle::isOpen() const
{
    return m_pid > 0;
}

bool ProcessHandle::kill()
{
    if (m_pid <= 0)
        return false;
#    if defined(Q_OS_LINUX) && defined(SYS_pidfd_send_signal)
    // The pidfd reaches exactly our child, also when it already exited and its pid was reaped
    // and handed out again. While it accepts the signal the child is not reaped, so its pid,
    // which is also its group's id, cannot belong to anyone else yet.
    if (m_pidfd < 0 || ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0) != 0)
        return false;
#    endif
    ::kill(-pid_t(m_pid), SIGKILL);
    ::kill(pid_t(m_pid), SIGKILL);
    return true;
}

void ProcessHandle::close()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    if (m_pid > 0)
        ChildLifeline::release(m_pid);
    m_pidfd = -1;
    m_pid = 0;
}

void ProcessHandle::prepare(QProcess &process)
{
    process.setStandardInputFile(QProcess::nullDevice());
    // A session of its own is also a group of its own, and it has no controlling terminal:
    // opening /dev/tty fails at once instead of the program being stopped when it reads the
    // terminal this program was started from. The child also ends with this program.
    const qint64 parent = qint64(::getpid());
    process.setChildProcessModifier([parent] {
        ::setsid();
        ChildLifeline::inChild(parent);
    });
}

#endif
