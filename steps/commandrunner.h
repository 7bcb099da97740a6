#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ProcessHandle;

// The one place where a task run starts external programs, so that every step follows the same
// rules: program plus argument list (never a command line), the working directory set before
// the start (a null directory keeps the one of the process's previous use), read-write mode,
// waits without a time limit, and the exit-code rule of the calling step. Programs get no
// terminal and no terminal input (see withoutPrompts() and ProcessHandle::prepare).
//
// In a dry run a command that would change something is not started: it is listed in the log
// (" ?> Befehl: ...") and counts as started and finished with exit code 0 and no output. Probes,
// which only read, run as always, so the steps decide as in a real run. Every call therefore
// says which of the two it is (Changes unless stated).
//
// start(), waitForEnd() and run() are called in the thread that owns the process (the worker
// thread). While a child runs, its operating-system handle is published, so that stop() can end
// it from any thread without touching the QProcess; the owning thread's wait then returns with
// a finished, killed program.
class CommandRunner
{
public:
    struct Result
    {
        bool started = false;  // the program could be started
        bool finished = false; // the wait reported a finished program
        bool crashed = false;  // it ended through a signal or a crash (a kill included)
        int exitCode = -1;     // valid when finished and not crashed
        QString errorText;     // the process's error text
        // A dry run listed the command, but its program is not there: a real run would fail to
        // start it (the listing names it as a finding).
        bool programMissing = false;

        // Only a program that finished on its own with an exit code from 0 up to the highest one
        // the step accepts has succeeded. Everything else has failed: no start, a wait that
        // returned without a finished program, a crash or kill, a code above the accepted ones,
        // and a negative code (on Windows an exit code of 0x80000000 or more, such as an
        // unhandled exception's 0xC0000005 or exit(-1), comes as a negative number).
        bool succeeded(int highestAcceptedExitCode = 0) const
        {
            return started && finished && !crashed && exitCode >= 0 && exitCode <= highestAcceptedExitCode;
        }
        bool failed(int highestAcceptedExitCode = 0) const { return !succeeded(highestAcceptedExitCode); }
    };

    // What stop() did with one process.
    struct Stop
    {
        QString program; // the program the process ran last (empty when never used)
        bool killed = false;
    };

    enum StartFailure {
        ReportStartFailure, // log " !! Programm konnte nicht gestartet werden: " + program + " (" + error +
                            // ")"
        QuietStartFailure,  // the step reports a failed start in its own words
    };

    // What a command does to the project, its repository or the remote.
    enum Effect {
        Changes, // writes something; listed instead of started in a dry run
        Probe,   // only reads (git status, a tag or remote probe); runs in a dry run too
    };

    // One command as the runner starts it (or, in a dry run, lists it).
    struct Call
    {
        QString program;
        QStringList arguments;
        QString workingDirectory; // the process's folder, or else the current folder of this program
        Effect effect = Changes;
        bool listed = false; // a dry run listed it instead of starting it
    };

    using Log = std::function<void(const QString &text)>;
    using Observer = std::function<void(const Call &call)>;

    explicit CommandRunner(Log log);
    ~CommandRunner();
    CommandRunner(const CommandRunner &) = delete;
    CommandRunner &operator=(const CommandRunner &) = delete;

    // Set before the run starts (the worker thread reads it).
    void setDryRun(bool dryRun) { m_dryRun = dryRun; }
    // Starts a run, in a dry run or not: its programs get the environment as it is now
    // (withoutPrompts()), taken once for the whole run instead of anew for every program. Without
    // a run begun, each start takes it as it is then.
    void begin(bool dryRun);
    bool isDryRun() const { return m_dryRun; }
    // Called in the starting thread for every command just before it starts or is listed.
    void setObserver(Observer observer) { m_observer = std::move(observer); }

    // Starts program and waits for its end; the output stays in the process for the step to read.
    Result run(QProcess &process, const QString &program, const QStringList &arguments,
               const QString &workingDirectory = QString(), Effect effect = Changes,
               StartFailure startFailure = ReportStartFailure);

    // Starts program without waiting for its end (the installer builds run side by side).
    // startTimeoutMs limits the wait for the start (-1: none). False when it did not start.
    bool start(QProcess &process, const QString &program, const QStringList &arguments,
               const QString &workingDirectory = QString(), Effect effect = Changes, int startTimeoutMs = -1);
    // Waits without a time limit for the program that start() started on process.
    Result waitForEnd(QProcess &process);
    // Logs " !! Programm konnte nicht gestartet werden: " + program + " (" + error text + ")",
    // for a step that starts and waits on its own.
    void reportStartFailure(const QProcess &process, const QString &program);

    // Any thread: ends the child that process is running, if any.
    Stop stop(const QProcess &process);
    // Any thread: whether the runner holds the handle on a child of process now, so that stop()
    // ends it itself (tests wait for this before they stop a run).
    bool isHolding(const QProcess &process) const;

    // True after stop() was called for any process of this runner; a step that started a
    // program afterwards ends it at once instead of waiting for it.
    bool isStopping() const;

    // The environment programs run in: environment as it is, but git never asks on a terminal
    // (GIT_TERMINAL_PROMPT=0) and runs ssh in batch mode, unless GIT_SSH_COMMAND or GIT_SSH
    // say how to run ssh. With no terminal either (ProcessHandle::prepare), a push that needs
    // credentials fails at once with git's own message; credential helpers and an ssh agent
    // (SSH_AUTH_SOCK) still answer.
    static QProcessEnvironment withoutPrompts(QProcessEnvironment environment);

    // The listing line of a dry run: " ?> Befehl: " + program + " " + arguments + "   [in " +
    // working directory + "]", each word written as quotedWord() gives it.
    static QString listingLine(const Call &call);
    // The finding a dry run adds below the listing of a command whose program is not there:
    // " ?> Befund: das Programm fehlt: " + program.
    static QString missingProgramLine(const QString &program);
    // A word of a listed command line: as it is, unless it is empty or holds a blank, a tab, a
    // line break or a double quote; then it is enclosed in double quotes, with every double quote
    // inside doubled: Release 1.1 gives "Release 1.1", a"b gives "a""b", nothing gives "". That
    // keeps every argument boundary visible without an escape language of its own.
    static QString quotedWord(const QString &word);

private:
    struct Slot;
    Slot &slotFor(const QProcess &process);

    Log m_log;
    Observer m_observer;
    bool m_dryRun = false;
    QProcessEnvironment m_environment;
    bool m_environmentTaken = false;
    mutable QMutex m_mutex;
    QHash<const QProcess *, std::shared_ptr<Slot>> m_slots;
    bool m_stopping = false;
};
