#pragma once

#include <QtGlobal>

class QProcess;

// A handle on a started child program through which any thread can end it, without calling
// into the QProcess that owns the child (QProcess is not thread-safe, and its pid may be reused
// once the owning thread has reaped the child). Linux: a pidfd; Windows: a process handle with
// terminate access and a job object the child joins before it runs; other systems: the pid.
// The handle also pins the child: it stays valid until close(), even after the child has exited.
class ProcessHandle
{
public:
    ProcessHandle() = default;
    ~ProcessHandle();
    ProcessHandle(const ProcessHandle &) = delete;
    ProcessHandle &operator=(const ProcessHandle &) = delete;

    // Takes a handle on the running child of process; false when it cannot (not running). A
    // child started after prepare() must be opened at once: on Windows it was created suspended
    // and runs only once open() has put it into its job objects.
    bool open(const QProcess &process);
    bool isOpen() const;
    // Ends the child and everything it started (Windows: its job object; elsewhere: its process
    // group). True when the child was still there to be ended.
    bool kill();
    void close();

    // Call before the start, and open() after it. The program gets no terminal input: its
    // standard input is the null device, and (not on Windows) it runs in a session of its own
    // without a controlling terminal, so a program that would ask on the terminal (a password, a
    // passphrase) fails at once instead of waiting for an answer nobody gives. The session is
    // also a process group, so that kill() ends what the program started (git's helpers, a
    // script's sleep); on Windows the program starts suspended for open() to put it into a job.
    static void prepare(QProcess &process);

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
    void *m_job = nullptr;
#else
    int m_pidfd = -1;
    qint64 m_pid = 0;
#endif
};
