#pragma once

#include "run/logpump.h"
#include "run/recordchangebroker.h"
#include "run/runhistorywriter.h"
#include "run/runresult.h"
#include "steps/commandrunner.h"
#include "steps/filegate.h"
#include "steps/runsummary.h"
#include "steps/stepcontext.h"
#include "steps/taskoptions.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class DurationReport;
class ProjectRunLock;
class ProjektData;
class QProcess;
class SetupJournal;

// Executes one task run (setup run: modes 4 and 5; release run: mode 6) in a thread of its own.
// It orders the steps, stops at the first one that fails, reports progress and a remaining-time
// estimate, and records the duration of a completed run.
//
// Thread boundary: the worker object, its two timers and its timer slots live in the
// user-interface thread; run(), every step and the two output slots run in the worker thread,
// which owns the four processes. stopRun() (user-interface thread) never calls into a process:
// it ends the running programs through the command runner, which kills them through their
// operating-system handles; the worker thread's waits then return.
//
// A run works on its own copy of the project record, taken when it starts (the steps' record,
// StepContext::project). Record changes that a step asks for (StepContext::changeRecord) are
// carried out in the user-interface thread, which owns the project list, on the record the
// worker was made for and on the run's copy; the step waits for them (run/recordchangebroker.h).
// They are served by the event loop, and also while stopRun() or the destructor wait for the
// thread, so such a wait never blocks a step that waits for its change. The user-interface
// thread must therefore not block on the thread in any other way than through stopRun() or the
// destructor.
//
// The log: newOutput() is always emitted in the user-interface thread. What the worker thread
// logs is handed over through a queue, taken once per turn of the event loop, so that a program
// that prints a lot never keeps the user interface from answering, and the worker thread does
// not wait for it (only for one that has taken nothing for a long while; run/logpump.h); a
// step's line is one piece, forwarded program output comes in pieces of whole
// lines, indented once at the start of each piece. Everything logged during the run has been
// emitted before the closing line. All of it, the closing line included, goes into the run
// history (run/runhistory.h, written by run/runhistorywriter.h) as it is emitted; the file is
// complete when the run ends.
//
// How a run ended, for the dialog's label: runResult() tells it once the thread's run() has
// returned (so it is valid in any handler of the thread's finished notification), and
// finsihed() emits runEnded() with it after the closing " > Fertig! (" line and the empty
// remaining-time text, once the run's file in the history is complete (written away from the
// user-interface thread, see run/runhistoryfile.h). One function decides it, outcomeOf() in
// worker.cpp, with the rule beside it:
//   Completed - every step succeeded and no stop was requested ("Alle Aufgaben erfolgreich
//               ausgeführt."); such a run records its duration. What the run could not save
//               about itself after its last step (its duration, the closing write of its file
//               in the history) is a warning, never a failure. A setup run of
//               a project without an installer, which ends after its git stage, is completed
//               too (it records nothing);
//   Failed    - a step failed; its own failure line is in the log ("Fehlgeschlagen – Details im
//               Protokoll."); or a file the run must write before its first change (the run
//               lock's note, the start of its file in the history) could not be written, and
//               the run stopped before its first step;
//   Cancelled - stopRun() was called while the run was going on, whatever the steps did
//               afterwards ("Abgebrochen.").
// Before that, runResult() returns NotEnded.
class Worker : public QThread
{
    Q_OBJECT

public:
    // Named as the worker's, as its callers always have (run/runresult.h).
    using RunResult = Fennwerk::RunResult;

    explicit Worker(ProjektData *project);
    // Waits for a run that is still going on (after stopping its programs): a thread must not
    // be destroyed while it runs.
    ~Worker() override;

    // Starts a run; false, with no other effect, while a run is going on, and when the run
    // would change a project (not a dry run) that is in a run of its own, in this process or
    // another (then refusal() says which one is going on).
    bool startRun(int mode);
    // Why the last startRun() did not start a run on a project in a run (German, names the run
    // going on); empty otherwise.
    QString refusal() const { return m_refusal; }
    // Asks a running run to end, kills its programs and waits at most 3000 ms for the thread;
    // a run that takes longer goes on in the background and ends with runEnded() as usual.
    // Always true.
    bool stopRun();

    RunResult runResult() const { return m_result.load(); }
    // Whether the last setup run ended in its check before its first change, because a step
    // would not have been able to do its part (the log names each reason); valid when
    // runResult() is. Such a run failed and left the project as it was (apart from the line the
    // wizard's search may have inserted, versionLineInsertedBySearch); one that first finished
    // a cut-off setup does not count.
    bool refusedBeforeChange() const { return m_refusedBeforeChange.load(); }
    // The run history's file of the last run that ended (see run/runhistory.h); empty before
    // that, or when it could not be written.
    QString runLogFile() const { return m_runLogFile; }
    // The closing summary of the last release run that ended (also in its log); empty for other
    // runs and before the end. Its last lines are the run's warnings.
    QStringList runSummary() const { return m_summaryLines; }

    // Stored by the caller before startRun().
    TaskOptions options;
    // A dry run goes through the release steps without changing anything: commands that would
    // change something and files that would be written, removed or copied are listed in the log
    // instead; read-only probes run. It records no duration and changes no project record.
    bool dryRun = false;
    // Stored by the caller before a setup run: the file into which the wizard's search already
    // inserted a version line for this project (empty when it inserted none), so that the
    // run's messages never say that nothing was changed.
    QString versionLineInsertedBySearch;
    // Saves a changed record (user-interface thread), given the change that was made to it; by
    // default the change is carried over to the record's list and its file, by the record's id,
    // on the file as it is now (ProjektDataList::saveRecordChange). A caller with a list of its
    // own (the command line) reads the file again and applies the change there.
    // False, with *error naming the file and the reason, when the list could not be saved: the
    // step that asked for the change fails.
    std::function<bool(const std::function<void(ProjektData &)> &change, QString *error)> saveRecordChange;
    // Stored by the caller before startRun(): takes a line about the run that comes after its
    // log was closed (a duration the store gave up in the background), for a terminal that shows
    // the log. Called in any thread, also after the worker is gone.
    std::function<void(const QString &line)> lateLine;

    // A log piece as a terminal prints it: UTF-8, the lines after its first indented by four
    // blanks, so that a program's output lines all stand below its step; always ended by one
    // line break.
    static QByteArray terminalText(const QString &piece);

signals:
    void statusChanged(int newStatusVal);
    void newOutput(QString output);
    // The same piece right after it, as a terminal prints it (terminalText()). Made from the
    // form the worker thread already made for the run history where that is the same but for
    // the end, so that a terminal that shows a flood converts nothing in its own thread.
    void newOutputForTerminal(const QByteArray &text);
    void newRemTime(QString);
    // Emitted once per run by finsihed(), in the user-interface thread.
    void runEnded(Worker::RunResult result);

public slots:
    void readyReadStandardOutput();
    void readyReadStandardError();
    void p_status_update_timer_event();
    void p_status_update_timerText_event();
    void finsihed();

protected:
    void run() override;

    // The steps; each runs in the worker thread and returns false to end the run. They are
    // virtual so that tests can replace a step by one they control (a step that blocks, or runs
    // a stand-in through the run's own processes and runner, see stepContext()).
    virtual bool restructureProject();
    virtual bool gitSetup();
    virtual bool createInstallerFiles(const QString &version);
    virtual bool runVersionUpdate();
    bool releaseSteps();
    virtual bool mingwclean();
    virtual bool buildProject();
    virtual bool windeployqt();
    virtual bool swapExecutable(const QString &exe);
    virtual bool copyBuildFolder();

    // What the steps of this run work with.
    const StepContext &stepContext() const { return m_context; }
    // Called in the worker thread, with the log's lock held, each time the run waits for the
    // user-interface thread to take its log (see LogPump::queue); it does nothing. Tests
    // override it to learn that the run has come to that wait.
    virtual void waitingForTheLog() {}

private:
    // The pump's sink: the piece into the run history, then out through the signals.
    void deliverPiece(const LogPump::Piece &piece);
    // newOutput(), and newOutputForTerminal() when a terminal listens.
    void emitPiece(const LogPump::Piece &piece);
    void log(const QString &text);
    // A run that changes the project (changes) takes its run lock; false, with m_refusal set,
    // when another run has it.
    bool takeRunLock(int mode, bool changes);
    // The stages of the run's mode; *recordsDuration: the run's duration says how long such a
    // run takes.
    bool runStages(bool *recordsDuration);
    // Stores the duration of a completed run; a store that fails is a warning.
    void storeDuration();
    // The closing summary of a release run, with its warnings, into the log and runSummary().
    void logSummary();
    bool runSetupStages();
    // False when the journal of a cut-off setup could not be finished; *finished tells whether
    // there was anything to finish in this project.
    bool finishInterruptedSetup(SetupJournal &journal, bool *finished);
    bool runSetupSteps(SetupJournal &journal, const QStringList &changedBefore);
    bool runReleaseStages();
    void endLeftoverPrograms();
    bool changeRecord(const std::function<void(ProjektData &)> &change);
    // Writes the run's file a last time, then calls then with whether it was kept (at once when
    // there is nothing to write; without then, waiting for the file).
    void keepInRunHistory(const std::function<void(bool)> &then = {});
    // The run's file was written a last time (path), or could not be (error): a warning.
    void historyKept(const QString &path, const QString &error);
    void startProgress(quint32 estimatedTenths);
    // Notes what a completed run could not save about itself, with its line in the log.
    void warn(const QString &what, const QString &line);
    static RunResult outcomeOf(bool stopRequested, bool began, bool stepsSucceeded);
    static QString cannotBeginLine(const QString &reason);
    static QString durationsLockedLine();
    void confirmStep(RunSummary::Step step);
    void updateLiveHistory();

    QProcess *auxProcess = nullptr;
    QProcess *deployProcess = nullptr;
    QProcess *repoProcess = nullptr;
    ProjektData *project = nullptr;            // the list's record (user-interface thread only)
    std::unique_ptr<ProjektData> m_runProject; // the run's own copy (its steps)
    int runMode = 0;
    QProcess *logProcess = nullptr;
    QElapsedTimer elapsedTimer;
    QTimer *progressTimer = nullptr;
    QTimer *remainingTimer = nullptr;
    quint32 statusValue = 0;
    // Written by the run's stages in the worker thread, read by the progress tick.
    std::atomic<quint32> statusTarget{0};
    quint32 estimate = 0;
    bool m_progressEnded = false; // user-interface thread
    // Held from the start of a run that changes the project until its thread's end.
    std::unique_ptr<ProjectRunLock> m_runLock;
    QString m_refusal;

    // The run's log on its way from the worker thread to the user-interface thread.
    LogPump m_log;
    // The run's record changes, carried out in the user-interface thread.
    RecordChangeBroker m_records;
    // The run's file in the run history (user-interface thread).
    RunHistoryWriter m_history;

    CommandRunner m_runner;
    FileGate m_files;
    StepContext m_context;
    std::atomic<RunResult> m_result{RunResult::NotEnded};
    // A setup run of a project without an installer ends after its git stage (worker thread).
    bool m_endedWithoutInstaller = false;
    // The setup's check found, before the first change, that the setup cannot run.
    std::atomic<bool> m_refusedBeforeChange{false};
    // This setup first finished one that was cut off (worker thread).
    bool m_finishedCutOffSetup = false;

    QString m_runLogFile;
    // Where a duration given up in the background is reported; outlives the worker when the
    // store still goes on after it.
    std::shared_ptr<DurationReport> m_durationReport;
    QStringList m_summaryLines;
    // Set by startRun(): the file the run had to write before its first change and could not,
    // as a log line; the run then stops before its first step.
    QString m_cannotBegin;
    // What a completed run could not save about itself, one German phrase each ("die Dauer des
    // Laufs (<file>: <reason>)"), for the summary.
    QStringList m_warnings;
};
