#include "platform/childlifeline.h"

#include <QDebug>

#include <mutex>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#endif

#ifdef Q_OS_WIN

namespace {

HANDLE lifelineJob()
{
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (!created) {
            qWarning("Job object for started programs could not be created");
            return HANDLE(nullptr);
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits))
            qWarning("Job object for started programs could not be set to kill on close");
        // Never closed: the system closes it when this program ends, which kills what is left.
        return created;
    }();
    return job;
}

} // namespace

void ChildLifeline::inChild(qint64) {}

void ChildLifeline::adopt(qint64 pid)
{
    HANDLE job = lifelineJob();
    if (!job || pid <= 0)
        return;
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(pid));
    if (!process)
        return;
    // What the child starts from now on belongs to the job as well.
    if (!AssignProcessToJobObject(job, process))
        qWarning("A started program could not join the job object");
    CloseHandle(process);
}

void ChildLifeline::release(qint64) {}

#else

namespace {

// One message to the guard; smaller than PIPE_BUF, so that writes of several threads never mix.
struct Message
{
    std::int32_t adopt = 0; // 1: adopt, 0: release
    std::int32_t pid = 0;
};

constexpr int kHeldGroups = 4096;

[[noreturn]] void guardLoop(int lifeline)
{
    // Only async-signal-safe calls from here on: this is a fork of a program with threads.
    ::setsid(); // no terminal signal of this program's session reaches the guard
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2})
        ::sigaction(signal, &ignore, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const long highest = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 0; fd < (highest > 0 && highest < 65536 ? int(highest) : 65536); ++fd) {
        if (fd != lifeline)
            ::close(fd);
    }

    static std::int32_t groups[kHeldGroups] = {};
    for (;;) {
        Message message;
        const ssize_t got = ::read(lifeline, &message, sizeof message);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != ssize_t(sizeof message))
            break; // the program ended: its end of the pipe is closed
        if (message.pid <= 0)
            continue;
        if (message.adopt) {
            for (std::int32_t &group : groups) {
                if (group == 0) {
                    group = message.pid;
                    break;
                }
            }
        } else {
            for (std::int32_t &group : groups) {
                if (group == message.pid)
                    group = 0;
            }
        }
    }
    for (const std::int32_t group : groups) {
        if (group > 0) {
            ::kill(-pid_t(group), SIGKILL);
            ::kill(pid_t(group), SIGKILL);
        }
    }
    ::_exit(0);
}

// The write end of the guard's pipe; -1 when no guard could be started.
int guardPipe()
{
    static int writeEnd = -1;
    static std::once_flag started;
    std::call_once(started, [] {
        int fds[2];
#ifdef Q_OS_LINUX
        if (::pipe2(fds, O_CLOEXEC) != 0) {
#else
        if (::pipe(fds) != 0 || ::fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0 ||
            ::fcntl(fds[1], F_SETFD, FD_CLOEXEC) != 0) {
#endif
            qWarning("Guard for started programs could not be started (pipe)");
            return;
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            qWarning("Guard for started programs could not be started (fork)");
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        if (pid == 0)
            guardLoop(fds[0]);
        ::close(fds[0]);
        writeEnd = fds[1];
    });
    return writeEnd;
}

void tell(bool adopt, qint64 pid)
{
    const int pipe = guardPipe();
    if (pipe < 0 || pid <= 0)
        return;
    Message message;
    message.adopt = adopt ? 1 : 0;
    message.pid = std::int32_t(pid);
    ssize_t written;
    do {
        written = ::write(pipe, &message, sizeof message);
    } while (written < 0 && errno == EINTR);
}

} // namespace

void ChildLifeline::inChild(qint64 parentPid)
{
#ifdef Q_OS_LINUX
    // Killed when the thread that started it ends; that thread waits for its programs, so this
    // happens only when the whole program is gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program may have ended between the fork and the request above.
    if (qint64(::getppid()) != parentPid)
        ::raise(SIGKILL);
#else
    Q_UNUSED(parentPid);
#endif
}

void ChildLifeline::adopt(qint64 pid)
{
    tell(true, pid);
}

void ChildLifeline::release(qint64 pid)
{
    tell(false, pid);
}

#endif
