/*
 * Runs external programs on QProcess objects that the caller owns, and lets a stop end a child
 * while another thread waits for it. A run is a start followed by a wait; both use one slot per
 * process, found by the object's address, which holds the child's handle from launch until it is
 * reaped. A stop raises a shared flag and kills through that handle. One mutex guards slots and
 * flag.
 */
#include "tasks/commandrunner.h"

#include "platform/processhandle.h"

#include <QMutexLocker>

struct CommandRunner::Slot
{
    QString program;
    ProcessHandle handle;
    bool startFailed = false;
};

CommandRunner::CommandRunner(Log log)
    : m_log(std::move(log))
{}

CommandRunner::~CommandRunner() = default;

// The reference outlives the lock, so each slot sits on the heap behind a shared pointer and keeps
// its address when the map grows; its fields still need the mutex.
CommandRunner::Slot &CommandRunner::slotFor(const QProcess &process)
{
    QMutexLocker lock(&m_mutex);
    std::shared_ptr<Slot> &slot = m_slots[&process];
    if (!slot)
        slot = std::make_shared<Slot>();
    return *slot;
}

bool CommandRunner::start(QProcess &process, const QString &program, const QStringList &arguments,
                          const QString &workingDirectory, int startTimeoutMs)
{
    Slot &slot = slotFor(process);
    {
        QMutexLocker lock(&m_mutex);
        slot.program = program;
        slot.startFailed = false;
    }
    // A null directory leaves the one set by an earlier run on the same object in force.
    if (!workingDirectory.isNull())
        process.setWorkingDirectory(workingDirectory);
    ProcessHandle::prepare(process);
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(startTimeoutMs)) {
        QMutexLocker lock(&m_mutex);
        slot.startFailed = true;
        return false;
    }
    bool stopping = false;
    {
        // Opening the handle and reading the flag share one lock, as do setting the flag and
        // killing in stop(), so whichever comes second sees what the first one did.
        QMutexLocker lock(&m_mutex);
        slot.handle.open(process);
        stopping = m_stopping;
    }
    // A stop that came between the start and the publication of the handle did not see this
    // child; end it here so that the wait does not outlast the cancel.
    if (stopping) {
        QMutexLocker lock(&m_mutex);
        slot.handle.kill();
    }
    return true;
}

CommandRunner::Result CommandRunner::waitForEnd(QProcess &process)
{
    Slot &slot = slotFor(process);
    Result result;
    {
        QMutexLocker lock(&m_mutex);
        result.started = !slot.startFailed && slot.handle.isOpen();
    }
    if (!result.started) {
        result.errorText = process.errorString();
        return result;
    }
    // Waits without the mutex; holding it would block stop() until the child had ended by itself.
    result.finished = process.waitForFinished(-1);
    {
        // The child is reaped now; its handle must not be used again.
        QMutexLocker lock(&m_mutex);
        slot.handle.close();
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    // A crashed or unfinished child leaves exitCode at its initial value, so check those flags
    // first.
    if (result.finished && !result.crashed)
        result.exitCode = process.exitCode();
    result.errorText = process.errorString();
    return result;
}

CommandRunner::Result CommandRunner::run(QProcess &process, const QString &program,
                                         const QStringList &arguments, const QString &workingDirectory,
                                         StartFailure startFailure)
{
    if (!start(process, program, arguments, workingDirectory)) {
        Result result;
        result.errorText = process.errorString();
        if (startFailure == ReportStartFailure)
            reportStartFailure(process, program);
        return result;
    }
    return waitForEnd(process);
}

void CommandRunner::reportStartFailure(const QProcess &process, const QString &program)
{
    if (m_log)
        m_log(QStringLiteral(" !! Programm konnte nicht gestartet werden: ") + program +
              QStringLiteral(" (") + process.errorString() + QStringLiteral(")"));
}

CommandRunner::Stop CommandRunner::stop(const QProcess &process)
{
    QMutexLocker lock(&m_mutex);
    // Set even when nothing is running yet, so that start() kills a child launched afterwards.
    m_stopping = true;
    Stop stop;
    const auto it = m_slots.constFind(&process);
    if (it == m_slots.constEnd())
        return stop;
    stop.program = (*it)->program;
    stop.killed = (*it)->handle.isOpen() && (*it)->handle.kill();
    return stop;
}

bool CommandRunner::isStopping() const
{
    QMutexLocker lock(&m_mutex);
    return m_stopping;
}
