#include "run/worker.h"

#include "data/projektdata.h"
#include "run/durationreport.h"
#include "run/projectrunlock.h"
#include "run/tasktimes.h"
#include "steps/builddeploysteps.h"
#include "steps/gitsteps.h"
#include "steps/installersteps.h"
#include "steps/leftoverfiles.h"
#include "steps/releaseoptions.h"
#include "steps/releasesteps.h"
#include "steps/restructuresteps.h"
#include "steps/setupcheck.h"
#include "steps/setupjournal.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QMetaMethod>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <climits>

Worker::Worker(ProjektData *project)
    : auxProcess(new QProcess)
    , deployProcess(new QProcess)
    , repoProcess(new QProcess)
    , project(project)
    , logProcess(new QProcess)
    , progressTimer(new QTimer(this))
    , remainingTimer(new QTimer(this))
    , m_log([this](const LogPump::Piece &piece) { deliverPiece(piece); })
    , m_records(project, saveRecordChange)
    , m_runner([this](const QString &text) { log(text); })
    , m_files([this](const QString &text) { log(text); })
{
    // The processes are used only by the steps, in the worker thread; created without a parent
    // so that they can be handed to it.
    for (QProcess *process : {logProcess, auxProcess, deployProcess, repoProcess})
        process->moveToThread(this);

    // Direct: the log process notifies inside the step's wait in the worker thread, and its
    // buffers may only be read there.
    connect(logProcess, &QProcess::readyReadStandardError, this, &Worker::readyReadStandardError,
            Qt::DirectConnection);
    connect(logProcess, &QProcess::readyReadStandardOutput, this, &Worker::readyReadStandardOutput,
            Qt::DirectConnection);
    connect(
        logProcess, &QProcess::finished, this, [this] { m_log.flushOutput(); }, Qt::DirectConnection);
    // Queued by nature: finished comes from the worker thread, the end of the run is handled in
    // the user-interface thread that owns the timers.
    connect(this, &QThread::finished, this, &Worker::finsihed);
    connect(progressTimer, &QTimer::timeout, this, &Worker::p_status_update_timer_event);
    connect(remainingTimer, &QTimer::timeout, this, &Worker::p_status_update_timerText_event);
    // Both in the user-interface thread: the end that waited for the rest of the log follows its
    // delivery at once.
    connect(&m_log, &LogPump::allDelivered, this, &Worker::finsihed, Qt::DirectConnection);

    // The pump asks these in the worker thread, while a step logs; the broker in this thread,
    // while it serves a step's record change.
    m_log.stopRequested = [this] { return isInterruptionRequested(); };
    m_log.backlogElsewhere = [this] { return m_history.queuedBytes(); };
    m_log.waiting = [this] { waitingForTheLog(); };
    m_records.log = [this](const QString &text) { log(text); };
    m_records.stopRequested = [this] { return isInterruptionRequested(); };

    m_context.project = project;
    m_context.options = &options;
    m_context.runner = &m_runner;
    m_context.files = &m_files;
    m_context.logProcess = logProcess;
    m_context.auxProcess = auxProcess;
    m_context.deployProcess = deployProcess;
    m_context.repoProcess = repoProcess;
    m_context.log = [this](const QString &text) { log(text); };
    m_context.interruptionRequested = [this] { return isInterruptionRequested(); };
    m_context.changeRecord = [this](const std::function<void(ProjektData &)> &change) {
        return changeRecord(change);
    };
    m_context.confirm = [this](RunSummary::Step step) { confirmStep(step); };

    qDebug("           Worker()");
}

Worker::~Worker()
{
    if (isRunning()) {
        // Only a run that ignored its stop gets here (the dialog closes after the end): end its
        // programs and wait, since a running thread must not be destroyed.
        requestInterruption();
        quit();
        for (const QProcess *process : {logProcess, auxProcess, deployProcess, repoProcess})
            m_runner.stop(*process);
        m_records.serveWhileWaiting(*this, -1);
    }
    // A store that goes on in the background reports to the run's file from now on.
    if (m_durationReport)
        m_durationReport->closeLog();
    if (m_history.isKeeping()) {
        // The run never reached finsihed() (the program ended meanwhile): what it logged is
        // kept all the same, also what was still on its way to the window.
        for (const LogPump::Piece &piece : m_log.takeQueued())
            m_history.keep(piece.text, piece.history);
        keepInRunHistory();
    }
    // A last write handed over but not yet heard of is waited for: then the file is complete.
    const QString ending = m_history.waitForEnding();
    if (!ending.isEmpty() && m_durationReport)
        m_durationReport->historyComplete(ending);
    delete remainingTimer;
    delete progressTimer;
    // The thread has ended, so nothing processes events for the processes any more; each has
    // been waited for by its step or by endLeftoverPrograms().
    delete logProcess;
    delete auxProcess;
    delete deployProcess;
    delete repoProcess;
    qDebug("           ~Worker()");
}

void Worker::log(const QString &text)
{
    m_log.log(text);
}

QByteArray Worker::terminalText(const QString &piece)
{
    return LogPump::terminalText(piece);
}

void Worker::deliverPiece(const LogPump::Piece &piece)
{
    m_history.keep(piece.text, piece.history);
    emitPiece(piece);
}

void Worker::emitPiece(const LogPump::Piece &piece)
{
    emit newOutput(piece.text);
    // Only a terminal listens; the window never pays for this form.
    static const QMetaMethod terminalSignal = QMetaMethod::fromSignal(&Worker::newOutputForTerminal);
    if (isSignalConnected(terminalSignal))
        emit newOutputForTerminal(LogPump::terminalText(piece));
}

// The one rule for how a run ends; nothing else sets the outcome.
//  - A stop asked for while the run went on cancels it, whatever its steps did afterwards.
//  - A run fails when one of its steps fails (the step's own line says why), and when a file that
//    the run itself must write before it changes anything could not be written: the note of its
//    project's run lock and the start of its file in the run history. It then stops before its
//    first step, with nothing changed, and its log names the file.
//  - Everything else completes it. What a run writes about itself once its steps are done, its
//    duration and the closing write of its file in the history, only warns (a " !> " line in the
//    log, a line in the summary): a release whose steps all succeeded is out, and
//    a build job told that it failed would publish it a second time.
Worker::RunResult Worker::outcomeOf(bool stopRequested, bool began, bool stepsSucceeded)
{
    if (stopRequested)
        return RunResult::Cancelled;
    if (!began || !stepsSucceeded)
        return RunResult::Failed;
    return RunResult::Completed;
}

bool Worker::startRun(int mode)
{
    m_refusal.clear();
    // A run that has ended is still going on until its file is written.
    if (isRunning() || m_history.isEnding())
        return false;
    m_cannotBegin.clear();
    m_warnings.clear();
    const bool changes = !dryRun && (mode == 4 || mode == 5 || mode == 6);
    if (!takeRunLock(mode, changes))
        return false;

    statusValue = 0;
    statusTarget = 0;
    runMode = mode;
    m_result = RunResult::NotEnded;
    m_refusedBeforeChange = false;
    emit statusChanged(0);

    // Started before the thread, so that the run reads a valid timer even when it ends before
    // this function does.
    elapsedTimer.start();
    const QDateTime started = QDateTime::currentDateTime();
    m_runLogFile.clear();
    // The run's own record: another run's record change, made in this thread, never writes
    // what this run's thread reads.
    m_runProject = project ? project->detachedCopy() : nullptr;
    m_context.project = m_runProject.get();
    m_records.setRunCopy(m_runProject.get());
    m_summaryLines.clear();
    // Written before anything runs, so that a run cut off by the end of this program still
    // leaves its file ("Ergebnis: läuft"); the next start of the window tells of it.
    if (!m_history.begin(mode, dryRun, m_context.project, options, started) && changes &&
        m_cannotBegin.isEmpty())
        m_cannotBegin = cannotBeginLine(QStringLiteral("das Protokoll des Laufs lässt sich nicht anlegen: ") +
                                        m_history.error());
    // A report of an earlier run of this worker goes to that run's file.
    if (m_durationReport)
        m_durationReport->closeLog();
    m_durationReport = std::make_shared<DurationReport>();
    // From any thread, with the report's lock held: queued like the run's own lines, without
    // waiting for this thread (which may wait for that lock in finsihed()).
    m_durationReport->openLog(
        [this](const QString &line) { m_log.queue(line, LogPump::Channel::StepLine, false); });
    m_durationReport->setTerminal(lateLine);
    m_progressEnded = false;
    // The timers start once the run's thread has read the estimate (startProgress()): the
    // duration store may be locked by another process, which the user interface never waits for.
    start(QThread::InheritPriority);
    return true;
}

bool Worker::takeRunLock(int mode, bool changes)
{
    // A run that changes the project waits for no other one on it, in whatever process: the
    // second would write the sources, commit and tag under the first one's hands.
    m_runLock.reset();
    if (!changes || !project)
        return true;
    auto runLock = std::make_unique<ProjectRunLock>();
    if (!runLock->tryLock(project->projectId, mode)) {
        m_refusal =
            runLock->refusal(project->projectName.isEmpty() ? project->targetName() : project->projectName);
        qDebug().noquote() << m_refusal;
        return false;
    }
    if (!runLock->noteError().isEmpty())
        m_cannotBegin =
            cannotBeginLine(QStringLiteral("die Notiz zur Projektsperre lässt sich nicht schreiben: ") +
                            runLock->noteError());
    m_runLock = std::move(runLock);
    return true;
}

void Worker::startProgress(quint32 estimatedTenths)
{
    // After the end of a run that was over before its estimate arrived there is nothing to show.
    if (m_progressEnded)
        return;
    estimate = estimatedTenths;
    // Clamped: an interval of 0 would spin the event loop, a damaged history could give a value
    // beyond what a timer takes.
    progressTimer->start(int(qBound<quint32>(1, estimate, INT_MAX)));
    remainingTimer->start(1000);
}

QString Worker::durationsLockedLine()
{
    return QStringLiteral(" !> Die Laufzeitliste ") + QDir::toNativeSeparators(taskTimesFilePath()) +
           QStringLiteral(" ist seit über 2 s von einem anderen Lauf gesperrt: keine Zeitschätzung.");
}

bool Worker::stopRun()
{
    if (!isRunning())
        return true;

    qDebug("Quit Worker!");
    requestInterruption();
    quit();

    for (const QProcess *process : {logProcess, auxProcess, deployProcess, repoProcess}) {
        const CommandRunner::Stop stop = m_runner.stop(*process);
        if (stop.killed) {
            qDebug().noquote() << QStringLiteral(" KIlled: ") + stop.program;
            log(QStringLiteral(" !> Killed: ") + stop.program);
        } else {
            qDebug().noquote() << QStringLiteral(" not running: ") + stop.program;
        }
    }

    quit();
    qDebug("Wait for Quit Worker!");
    if (!m_records.serveWhileWaiting(*this, 3000))
        qDebug("Still running!");
    return true;
}

void Worker::run()
{
    bool stepsSucceeded = false;
    bool recordsDuration = false;
    m_endedWithoutInstaller = false;
    if (!m_cannotBegin.isEmpty()) {
        // Before the estimate and every step: nothing of the project is touched. A setup run
        // thus ends as one that its check refused before the first change.
        log(m_cannotBegin);
        m_refusedBeforeChange = runMode == 4 || runMode == 5;
    } else {
        stepsSucceeded = runStages(&recordsDuration);
    }

    m_result = outcomeOf(isInterruptionRequested(), m_cannotBegin.isEmpty(), stepsSucceeded);
    // A dry run ran none of the changing commands: its duration says nothing about a release.
    if (m_result == RunResult::Completed && recordsDuration && !dryRun)
        storeDuration();
    if (runMode == 6 && m_cannotBegin.isEmpty())
        logSummary();
    endLeftoverPrograms();
    // Nothing of this run changes the project any more: the next run may begin.
    m_runLock.reset();
}

bool Worker::runStages(bool *recordsDuration)
{
    // In this thread, not in the user interface's: the store's lock may be held elsewhere. A
    // lock not had is said once; the duration is stored at the end all the same.
    bool durationsLocked = false;
    const quint32 estimated = estimatedTime(options, &durationsLocked);
    if (durationsLocked)
        log(durationsLockedLine());
    QMetaObject::invokeMethod(
        this, [this, estimated] { startProgress(estimated); }, Qt::QueuedConnection);

    // Read here, in the thread of the steps: the caller sets dryRun before startRun().
    m_context.dryRun = dryRun;
    m_runner.begin(dryRun);
    m_files.begin(dryRun);
    if (dryRun)
        log(QStringLiteral(
            " ?> Probelauf: nichts wird verändert, Befehle und Dateien werden nur aufgelistet."));
    // What an earlier run that was cut off in the middle of a save left beside the files.
    if (runMode == 4 || runMode == 5 || runMode == 6)
        LeftoverFiles::remove(m_context);
    switch (runMode) {
    case 4:
    case 5:
        *recordsDuration = runSetupStages();
        // Nothing failed when a project without an installer ends its setup run early.
        return *recordsDuration || m_endedWithoutInstaller;
    case 6:
        *recordsDuration = runReleaseStages();
        return *recordsDuration;
    default:
        *recordsDuration = true;
        return true;
    }
}

void Worker::storeDuration()
{
    // A store that has to wait for the lock goes on in the background and does not hold up
    // the end of the run; only one given up in the end is reported, wherever the run then is.
    QString error;
    const auto dropped = [report = m_durationReport](const QString &reason) {
        report->report(QStringLiteral(" !> Dauer nicht gespeichert: ") + reason);
    };
    if (!storeTaskTime(options, qint32(elapsedTimer.elapsed() / 100), &error, nullptr, dropped))
        warn(QStringLiteral("die Dauer des Laufs (") + error + QLatin1Char(')'),
             QStringLiteral(" !> Dauer nicht gespeichert: ") + error);
}

void Worker::logSummary()
{
    // Read by the console after the end (runSummary()).
    m_summaryLines = m_history.summary().lines(
        options, dryRun, m_context.project ? m_context.project->targetName() : QString());
    for (const QString &warning : std::as_const(m_warnings))
        m_summaryLines << QStringLiteral("- Warnung: nicht gespeichert: ") + warning;
    log(m_summaryLines.join(QLatin1Char('\n')));
}

void Worker::warn(const QString &what, const QString &line)
{
    m_warnings << what;
    log(line);
}

QString Worker::cannotBeginLine(const QString &reason)
{
    return QStringLiteral(" !! Der Lauf beginnt nicht, nichts wurde verändert: ") + reason;
}

bool Worker::runSetupStages()
{
    statusTarget = 33;
    // A setup is one change: its journal lets the next setup finish it, wherever it was cut off.
    SetupJournal journal(m_context.project->projectId);
    m_context.journal = dryRun ? nullptr : &journal;
    const auto detach = qScopeGuard([this] { m_context.journal = nullptr; });

    m_finishedCutOffSetup = false;
    QStringList changedBefore;
    if (!versionLineInsertedBySearch.isEmpty())
        changedBefore << QStringLiteral("die Versionszeile, die die Suche in ") +
                             versionLineInsertedBySearch + QStringLiteral(" eingefügt hat");
    if (m_context.journal && journal.exists()) {
        bool finished = false;
        if (!finishInterruptedSetup(journal, &finished)) {
            journal.keepForNextSetup();
            return false;
        }
        if (finished)
            changedBefore << QStringLiteral("das unterbrochene Setup, das zu Ende geführt wurde");
        m_finishedCutOffSetup = finished;
    }
    const bool completed = runSetupSteps(journal, changedBefore);
    if (m_context.journal && !journal.finish())
        log(QStringLiteral(" !! Das Setup-Journal lässt sich nicht entfernen: ") +
            QDir::toNativeSeparators(journal.path()));
    return completed;
}

bool Worker::finishInterruptedSetup(SetupJournal &journal, bool *finished)
{
    log(QStringLiteral(" > Unterbrochenes Setup gefunden, es wird zu Ende geführt: ") +
        QDir::toNativeSeparators(journal.path()));
    QString dir;
    QString proPath;
    QList<SetupJournal::Step> steps;
    QString error;
    if (!journal.read(&dir, &proPath, &steps, &error)) {
        log(QStringLiteral(" !! Das Setup-Journal lässt sich nicht lesen: ") + error);
        return false;
    }
    // A journal of a .pro file that is no longer the project's (the record was pointed at
    // another one, the folder is gone) has nothing left to finish here.
    if (QDir::cleanPath(proPath) != QDir::cleanPath(m_context.project->proFilePath) ||
        !QFileInfo(dir).isDir()) {
        log(QStringLiteral("    ...es gehört zu ") + proPath +
            QStringLiteral(", das nicht mehr die .pro-Datei des Projekts ist, und wird verworfen."));
        return true;
    }
    // What the cut-off setup did after its plan is read from the disk and the record: each
    // part is done only where it is missing.
    for (const SetupJournal::Step &step : std::as_const(steps)) {
        if (step.name == QLatin1String("plan") &&
            !RestructureSteps(m_context).finishMoves(dir, proPath, step.values))
            return false;
        if (step.name == QLatin1String("git") && !GitSteps::removeLocksOfACutOffRun(m_context, dir))
            return false;
    }
    log(QStringLiteral("    ...das unterbrochene Setup ist zu Ende geführt."));
    *finished = true;
    return true;
}

bool Worker::runSetupSteps(SetupJournal &journal, const QStringList &changedBefore)
{
    // Nothing may change before it is clear that every change can be made, the journal's first
    // line included (it goes into the data folder, not into the project).
    QStringList journalProblems;
    QString error;
    if (m_context.journal &&
        !journal.begin(m_context.project->projectDirectory(), m_context.project->proFilePath, &error))
        journalProblems << QStringLiteral("Das Setup-Journal lässt sich nicht schreiben: ") + error;
    if (!SetupCheck(m_context).run(changedBefore, journalProblems)) {
        // The search's line is the wizard's change: the setup itself changed nothing.
        m_refusedBeforeChange = !m_finishedCutOffSetup && !isInterruptionRequested();
        return false;
    }
    if (!restructureProject())
        return false;
    statusTarget = 66;
    if (m_context.journal && m_context.project->gitInit &&
        !journal.record(QStringLiteral("git"), QJsonObject(), &error)) {
        log(QStringLiteral(" !! Das Setup-Journal lässt sich nicht schreiben: ") + error);
        return false;
    }
    if (!gitSetup())
        return false;
    statusTarget = 100;
    if (createInstallerFiles(m_context.project->currentVersion()))
        return true;
    // The installer files of a project without an installer end the run without a word.
    m_endedWithoutInstaller = !m_context.project->installerEnabled;
    return false;
}

bool Worker::runReleaseStages()
{
    // Refused before any step: such a version would give a tag other than the sources' version,
    // and a folder that is gone would be made anew, piece by piece, by the steps.
    if (!isReleaseVersion(options.version)) {
        log(QStringLiteral(" !! Ungültige Version: ") + options.version);
        return false;
    }
    const ProjektData *project = m_context.project;
    if (!QFileInfo(project->projectDirectory()).isDir()) {
        log(QStringLiteral(" !! Der Projektordner fehlt: ") + project->projectDirectory());
        return false;
    }

    statusTarget = 33;
    if (options.updateVersionInFile) {
        if (!runVersionUpdate())
            return false;
        if (!project->versionFile.isEmpty())
            confirmStep(RunSummary::Step::VersionWritten);
    }
    statusTarget = 66;
    if (options.installerGroup && !createInstallerFiles(options.version))
        return false;
    statusTarget = 100;
    return releaseSteps();
}

void Worker::endLeftoverPrograms()
{
    // A program that its step gave up on (a start that timed out, an installer build left when
    // another one failed) must not outlive the run; only this thread may end it through its
    // QProcess.
    for (QProcess *process : {logProcess, auxProcess, deployProcess, repoProcess}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(-1);
        }
    }
}

bool Worker::releaseSteps()
{
    ReleaseSteps::Replaceable steps;
    steps.clean = [this] { return mingwclean(); };
    steps.build = [this] { return buildProject(); };
    steps.swapExecutable = [this](const QString &exe) { return swapExecutable(exe); };
    steps.copyBuildFolder = [this] { return copyBuildFolder(); };
    return ReleaseSteps(m_context, std::move(steps)).run();
}

bool Worker::restructureProject()
{
    return RestructureSteps(m_context).restructureProject();
}

bool Worker::gitSetup()
{
    return GitSteps(m_context).gitSetup();
}

bool Worker::createInstallerFiles(const QString &version)
{
    return InstallerSteps(m_context).createInstallerFiles(version);
}

bool Worker::runVersionUpdate()
{
    return BuildDeploySteps(m_context).runVersionUpdate();
}

bool Worker::mingwclean()
{
    return BuildDeploySteps(m_context).mingwclean();
}

bool Worker::buildProject()
{
    return BuildDeploySteps(m_context).buildProject();
}

bool Worker::windeployqt()
{
    return BuildDeploySteps(m_context).windeployqt();
}

bool Worker::swapExecutable(const QString &exe)
{
    return BuildDeploySteps(m_context).swapExecutable(exe);
}

bool Worker::copyBuildFolder()
{
    return BuildDeploySteps(m_context).copyBuildFolder();
}

void Worker::readyReadStandardOutput()
{
    m_log.forwardOutput(logProcess->readAllStandardOutput(), LogPump::Channel::StandardOutput);
}

void Worker::readyReadStandardError()
{
    m_log.forwardOutput(logProcess->readAllStandardError(), LogPump::Channel::StandardError);
}

void Worker::p_status_update_timer_event()
{
    if (statusValue < statusTarget) {
        statusValue = qMin<quint32>(statusValue + 1, 99);
        emit statusChanged(int(statusValue));
    }
}

void Worker::p_status_update_timerText_event()
{
    int seconds = int((double(estimate) - double(elapsedTimer.elapsed()) / 100.0) / 10.0);
    if (seconds <= 0)
        seconds = 1;
    emit newRemTime(QStringLiteral(" ~ ") + QString::number(seconds) + QStringLiteral("s"));
}

void Worker::finsihed()
{
    m_progressEnded = true;
    // Before the last look at the log on its way: a line the report queued until now is shown
    // before the closing line, a later one goes to the run's file once it is complete.
    if (m_durationReport)
        m_durationReport->closeLog();
    // A long output may still be on its way: it is shown turn by turn before the end, which
    // follows it (LogPump::allDelivered).
    if (m_log.deliverRestBeforeEnd())
        return;
    progressTimer->stop();
    remainingTimer->stop();
    statusValue = 100;
    emit statusChanged(100);
    log(QStringLiteral("\n > Fertig! (") + QString::number(double(elapsedTimer.elapsed()) / 1000.0, 'g', 6) +
        QStringLiteral("s)"));
    emit newRemTime(QString());
    // The end is announced once the run's file is complete on the disk; a file that could not be
    // completed is a warning (outcomeOf()).
    keepInRunHistory([this](bool) { emit runEnded(m_result.load()); });
}

void Worker::keepInRunHistory(const std::function<void(bool)> &then)
{
    const auto kept = [this, then](const QString &path, const QString &error) {
        historyKept(path, error);
        if (then)
            then(!path.isEmpty());
    };
    // Without then the last write is waited for; with it, this thread goes on meanwhile.
    if (!m_history.finish(elapsedTimer.elapsed(), m_result.load(), m_cannotBegin.isEmpty(), !then, kept) &&
        then)
        then(true);
}

void Worker::historyKept(const QString &path, const QString &error)
{
    m_runLogFile = path;
    if (m_durationReport)
        m_durationReport->historyComplete(path);
    // After the closing line: the log that would hold it is the one that could not be written.
    if (path.isEmpty()) {
        const QString what = QStringLiteral("das Protokoll des Laufs (") + error + QLatin1Char(')');
        m_warnings << what;
        if (!m_summaryLines.isEmpty())
            m_summaryLines << QStringLiteral("- Warnung: nicht gespeichert: ") + what;
        log(QStringLiteral(" !> Das Protokoll des Laufs konnte nicht gespeichert werden: ") + error);
    }
}

void Worker::confirmStep(RunSummary::Step step)
{
    m_history.confirm(step);
    // The file tells how far the run got, should this program be cut off.
    QMetaObject::invokeMethod(this, &Worker::updateLiveHistory, Qt::QueuedConnection);
}

void Worker::updateLiveHistory()
{
    // After the thread's end the last write follows anyway.
    if (isRunning())
        m_history.update(elapsedTimer.elapsed());
}

bool Worker::changeRecord(const std::function<void(ProjektData &)> &change)
{
    // A dry run leaves the record and the list alone (its steps list their changes instead).
    return m_context.dryRun || m_records.change(change);
}
