/*
 * Runs external programs on QProcess objects that the caller owns and remembers, per process, what
 * was last done with it. start() either launches the command or, in a dry run, lists it, and
 * leaves the outcome in the process's slot; waitForEnd() turns that slot and the process's exit
 * data into a Result, and run() chains the two. The slots and the stop flag are shared with
 * stop(), which may come from another thread, so they are touched under the mutex. The mutex is
 * not held while waiting for a child or writing to the log.
 */
#include "steps/commandrunner.h"

#include "platform/processhandle.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QStandardPaths>

// What start() leaves for waitForEnd() and stop() about one process. start() resets the flags for
// each command, so a process can be used again.
struct CommandRunner::Slot
{
    QString program;
    ProcessHandle handle;
    bool startFailed = false;
    bool listed = false;  // a dry run listed the last command instead of starting it
    bool missing = false; // and its program is not there
};

namespace {

// Whether a real run could start the program: a path names an executable file, a bare name is
// found on the search path as QProcess would find it.
bool programExists(const QString &program)
{
    // A path is tested as a file and does not go through the search path: tools/make must exist as
    // named, while plain make is looked up.
    if (program.isEmpty())
        return false;
    const QFileInfo info(program);
    if (info.isAbsolute() || program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\')))
        return info.isFile() && info.isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

QProcessEnvironment CommandRunner::withoutPrompts(QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // git prefers GIT_SSH_COMMAND over GIT_SSH, so adding it when only GIT_SSH is set would
    // override the user's choice.
    if (!environment.contains(QStringLiteral("GIT_SSH_COMMAND")) &&
        !environment.contains(QStringLiteral("GIT_SSH")))
        environment.insert(QStringLiteral("GIT_SSH_COMMAND"), QStringLiteral("ssh -o BatchMode=yes"));
    return environment;
}

CommandRunner::CommandRunner(Log log)
    : m_log(std::move(log))
{}

CommandRunner::~CommandRunner() = default;

void CommandRunner::begin(bool dryRun)
{
    m_dryRun = dryRun;
    m_environment = withoutPrompts(QProcessEnvironment::systemEnvironment());
    m_environmentTaken = true;
}

// Creates the slot on first use. The hash holds it through a pointer, so the returned reference
// stays valid after the lock is gone, even when other processes add slots and the hash grows.
CommandRunner::Slot &CommandRunner::slotFor(const QProcess &process)
{
    QMutexLocker lock(&m_mutex);
    std::shared_ptr<Slot> &slot = m_slots[&process];
    if (!slot)
        slot = std::make_shared<Slot>();
    return *slot;
}

bool CommandRunner::start(QProcess &process, const QString &program, const QStringList &arguments,
                          const QString &workingDirectory, Effect effect, int startTimeoutMs)
{
    Slot &slot = slotFor(process);
    const bool list = m_dryRun && effect == Changes;
    {
        // The program name is stored before the launch, so that a stop() during the start can
        // already name it. Without the reset, an earlier failed start would make waitForEnd()
        // report this one as failed too.
        QMutexLocker lock(&m_mutex);
        slot.program = program;
        slot.startFailed = false;
        slot.listed = list;
        slot.missing = false;
    }
    // Set in a dry run too: a later command on this process without a folder of its own runs
    // where this one would have.
    if (!workingDirectory.isNull())
        process.setWorkingDirectory(workingDirectory);
    if (m_observer || list) {
        Call call;
        call.program = program;
        call.arguments = arguments;
        call.workingDirectory =
            process.workingDirectory().isEmpty() ? QDir::currentPath() : process.workingDirectory();
        call.effect = effect;
        call.listed = list;
        if (m_observer)
            m_observer(call);
        if (list) {
            // Looked up before taking the lock, because the search reads the disk and would hold
            // up stop().
            const bool missing = !programExists(program);
            {
                QMutexLocker lock(&m_mutex);
                slot.missing = missing;
            }
            if (m_log) {
                m_log(listingLine(call));
                if (missing)
                    m_log(missingProgramLine(program));
            }
            // Nothing was started; the listed flag makes waitForEnd() answer without touching the
            // process.
            return true;
        }
    }
    ProcessHandle::prepare(process);
    process.setProcessEnvironment(
        m_environmentTaken ? m_environment : withoutPrompts(QProcessEnvironment::systemEnvironment()));
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(startTimeoutMs)) {
        QMutexLocker lock(&m_mutex);
        slot.startFailed = true;
        return false;
    }
    bool stopping = false;
    {
        // Opening the handle and reading the stop flag under one lock leaves no gap: a stop()
        // either finds the open handle or has already set the flag read here.
        QMutexLocker lock(&m_mutex);
        slot.handle.open(process);
        stopping = m_stopping;
    }
    // A stop that came between the start and the publication of the handle did not see this
    // child; end it here so that the wait does not outlast the cancel, and say so as the stop
    // says it of the programs it ended itself.
    if (stopping) {
        bool killed = false;
        {
            QMutexLocker lock(&m_mutex);
            killed = slot.handle.kill();
        }
        if (killed && m_log)
            m_log(QStringLiteral(" !> Killed: ") + program);
    }
    // Also true for a child just killed: it did start, and waitForEnd() still has to collect it
    // and close its handle.
    return true;
}

CommandRunner::Result CommandRunner::waitForEnd(QProcess &process)
{
    Slot &slot = slotFor(process);
    Result result;
    {
        QMutexLocker lock(&m_mutex);
        if (slot.listed) {
            // One listing answers one wait.
            slot.listed = false;
            result.started = result.finished = true;
            result.exitCode = 0;
            result.programMissing = slot.missing;
            return result;
        }
        // A process that was never started has no open handle and so counts as not started, too.
        result.started = !slot.startFailed && slot.handle.isOpen();
    }
    if (!result.started) {
        result.errorText = process.errorString();
        return result;
    }
    // Waits without the mutex; otherwise stop() would block until the child had ended by itself.
    result.finished = process.waitForFinished(-1);
    {
        // The child is reaped now; its handle must not be used again.
        QMutexLocker lock(&m_mutex);
        slot.handle.close();
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    // After a crash or kill exitCode keeps its -1.
    if (result.finished && !result.crashed)
        result.exitCode = process.exitCode();
    // Copied after a success as well, so succeeded() decides the outcome, not whether this text is
    // empty.
    result.errorText = process.errorString();
    return result;
}

CommandRunner::Result CommandRunner::run(QProcess &process, const QString &program,
                                         const QStringList &arguments, const QString &workingDirectory,
                                         Effect effect, StartFailure startFailure)
{
    if (!start(process, program, arguments, workingDirectory, effect)) {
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
    // Set before the lookup, so a stop() that comes before the first start counts as well. begin()
    // does not clear it: every child this runner starts later is killed right after its start.
    m_stopping = true;
    Stop stop;
    // Only looks the process up; one that was never used gets no slot and gives an empty program
    // name.
    const auto it = m_slots.constFind(&process);
    if (it == m_slots.constEnd())
        return stop;
    stop.program = (*it)->program;
    // Killed under the lock, so that waitForEnd() cannot close the handle between the check and
    // the kill.
    stop.killed = (*it)->handle.isOpen() && (*it)->handle.kill();
    return stop;
}

bool CommandRunner::isHolding(const QProcess &process) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_slots.constFind(&process);
    return it != m_slots.constEnd() && (*it)->handle.isOpen();
}

bool CommandRunner::isStopping() const
{
    QMutexLocker lock(&m_mutex);
    return m_stopping;
}

QString CommandRunner::quotedWord(const QString &word)
{
    const bool plain = !word.isEmpty() && !word.contains(QLatin1Char(' ')) &&
                       !word.contains(QLatin1Char('\t')) && !word.contains(QLatin1Char('\n')) &&
                       !word.contains(QLatin1Char('\r')) && !word.contains(QLatin1Char('"'));
    if (plain)
        return word;
    QString quoted = word;
    // Inner quotes are doubled before the enclosing ones are added, which would otherwise be
    // doubled too.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CommandRunner::missingProgramLine(const QString &program)
{
    return QStringLiteral(" ?> Befund: das Programm fehlt: ") + program;
}

QString CommandRunner::listingLine(const Call &call)
{
    // The program git with commit, -m and Release 1.1 in /work/app gives: ?> Befehl: git commit -m
    // "Release 1.1"   [in /work/app]. The folder is not quoted.
    QString line = QStringLiteral(" ?> Befehl: ") + quotedWord(call.program);
    for (const QString &argument : call.arguments)
        line += QLatin1Char(' ') + quotedWord(argument);
    return line + QStringLiteral("   [in ") + call.workingDirectory + QStringLiteral("]");
}
