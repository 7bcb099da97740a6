#include "platform/processhandle.h"

#include "platform/childlifeline.h"

#include <QProcess>
#include <QVariant>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <csignal>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#endif
#endif

ProcessHandle::~ProcessHandle()
{
    close();
}

#ifdef Q_OS_WIN

namespace {

// The exit code QProcess::kill() gives on Windows, which QProcess reports as a crash exit: a
// program ended here reads as killed, as after a SIGKILL elsewhere.
constexpr UINT kKilledExitCode = 0xf291;

// Set by prepare(): the child was created suspended and waits for open() to let it run.
constexpr const char kStartedSuspended[] = "fennwerkStartedSuspended";

// Lets the threads of a process created suspended run (there is one: its main thread).
void resumeThreadsOf(DWORD pid)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        qWarning("A started program could not be let run: its threads cannot be listed");
        return;
    }
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != pid)
            continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        ResumeThread(thread);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
}

} // namespace

bool ProcessHandle::open(const QProcess &process)
{
    close();
    const qint64 pid = process.processId();
    if (pid <= 0)
        return false;
    const bool suspended = process.property(kStartedSuspended).toBool();
    m_handle = OpenProcess(PROCESS_TERMINATE | PROCESS_SET_QUOTA | SYNCHRONIZE, FALSE, DWORD(pid));
    if (m_handle) {
        // Both jobs are joined before the child runs its first instruction, so that nothing it
        // starts can escape them: the program-wide one that ends it with this program, and one
        // of its own (nested in the first) through which kill() ends the whole tree.
        ChildLifeline::adopt(pid);
        m_job = CreateJobObjectW(nullptr, nullptr);
        if (m_job && !AssignProcessToJobObject(HANDLE(m_job), HANDLE(m_handle))) {
            qWarning("A started program could not join a job object of its own; ending it ends only the "
                     "program itself");
            CloseHandle(HANDLE(m_job));
            m_job = nullptr;
        }
    }
    if (suspended)
        resumeThreadsOf(DWORD(pid));
    return m_handle != nullptr;
}

bool ProcessHandle::isOpen() const
{
    return m_handle != nullptr;
}

bool ProcessHandle::kill()
{
    if (!m_handle)
        return false;
    const bool ended = TerminateProcess(HANDLE(m_handle), kKilledExitCode) != 0;
    // What it started goes too, also when the child itself had already ended.
    if (m_job)
        TerminateJobObject(HANDLE(m_job), kKilledExitCode);
    return ended;
}

void ProcessHandle::close()
{
    if (m_job)
        CloseHandle(HANDLE(m_job));
    if (m_handle)
        CloseHandle(HANDLE(m_handle));
    m_job = nullptr;
    m_handle = nullptr;
}

void ProcessHandle::prepare(QProcess &process)
{
    process.setStandardInputFile(QProcess::nullDevice());
    // Created suspended, so that it joins its jobs before it can start anything; open() lets
    // it run.
    process.setProperty(kStartedSuspended, true);
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *arguments) { arguments->flags |= CREATE_SUSPENDED; });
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
#if defined(Q_OS_LINUX) && defined(SYS_pidfd_open)
    m_pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    return m_pidfd >= 0;
#else
    return true;
#endif
}

bool ProcessHandle::isOpen() const
{
    return m_pid > 0;
}

bool ProcessHandle::kill()
{
    if (m_pid <= 0)
        return false;
#if defined(Q_OS_LINUX) && defined(SYS_pidfd_send_signal)
    // The pidfd reaches exactly our child, also when it already exited and its pid was reaped
    // and handed out again. While it accepts the signal the child is not reaped, so its pid,
    // which is also its group's id, cannot belong to anyone else yet.
    if (m_pidfd < 0 || ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0) != 0)
        return false;
#endif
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
