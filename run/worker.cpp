#include "run/worker.h"

#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "data/queuedlistchanges.h"
#include "platform/paths.h"
#include "steps/builddeploysteps.h"
#include "run/durationreport.h"
#include "steps/gitsteps.h"
#include "steps/installersteps.h"
#include "steps/leftoverfiles.h"
#include "run/projectrunlock.h"
#include "steps/releaseoptions.h"
#include "steps/restructuresteps.h"
#include "run/runhistory.h"
#include "run/runhistoryfile.h"
#include "steps/setupcheck.h"
#include "steps/setupjournal.h"
#include "run/tasktimes.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <climits>
#include <cstring>

// One record change that a step waits for; done is guarded by the worker's record mutex.
struct Worker::RecordChange
{
    std::function<void(ProjektData &)> change;
    bool done = false;
    bool saved = false;   // the list took the change
    bool applied = false; // made on the records; only the file's save waits for the list's lock
    bool toldWaiting = false;
};

Worker::Worker(ProjektData *project)
    : auxProcess(new QProcess)
    , deployProcess(new QProcess)
    , repoProcess(new QProcess)
    , project(project)
    , logProcess(new QProcess)
    , progressTimer(new QTimer(this))
    , remainingTimer(new QTimer(this))
    , m_logDeliveryTimer(new QTimer(this))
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
    connect(logProcess, &QProcess::finished, this, &Worker::flushOutput, Qt::DirectConnection);
    // Queued by nature: finished comes from the worker thread, the end of the run is handled in
    // the user-interface thread that owns the timers.
    connect(this, &QThread::finished, this, &Worker::finsihed);
    connect(progressTimer, &QTimer::timeout, this, &Worker::p_status_update_timer_event);
    connect(remainingTimer, &QTimer::timeout, this, &Worker::p_status_update_timerText_event);
    m_logDeliveryTimer->setSingleShot(true);
    m_logDeliveryTimer->setInterval(0);
    connect(m_logDeliveryTimer, &QTimer::timeout, this, &Worker::deliverLog);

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
        waitServingRecordChanges(-1);
    }
    // A store that goes on in the background reports to the run's file from now on.
    if (m_durationReport)
        m_durationReport->closeLog();
    if (m_started.isValid()) {
        // The run never reached finsihed() (the program ended meanwhile): what it logged is
        // kept all the same, also what was still on its way to the window.
        {
            QMutexLocker lock(&m_logMutex);
            for (const LogPiece &piece : std::as_const(m_logPieces))
                keepPiece(piece);
            m_logPieces.clear();
        }
        keepInRunHistory();
    }
    if (m_endingHistory) {
        // Its last write was handed over but its end not yet heard of: the destructor waits for
        // the write, then the file is complete.
        const QString path = m_endingHistory->path();
        m_endingHistory.reset();
        if (m_durationReport)
            m_durationReport->historyComplete(path);
    }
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

namespace {

// The piece as the run history keeps it (RunHistory::shownPiece, in UTF-8). Program output is
// mostly plain ASCII with line feeds: it takes a few passes of the library's vectorised string
// routines and one copy; everything else goes the long way (*plain, when given, is then set
// false).
QByteArray historyBytes(QStringView text, bool *plain = nullptr)
{
    if (!QtPrivate::isAscii(text) || text.contains(u'\r')) {
        if (plain)
            *plain = false;
        return RunHistory::shownPiece(text.toString()).toUtf8();
    }
    const QByteArray ascii = text.toLatin1();
    const char *const end = ascii.constData() + ascii.size();
    qsizetype breaks = 0;
    for (const char *at = ascii.constData();
         (at = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)))) != nullptr; ++at)
        ++breaks;
    if (breaks == 0)
        return ascii;
    QByteArray bytes(ascii.size() + 4 * breaks, Qt::Uninitialized);
    char *out = bytes.data();
    const char *from = ascii.constData();
    while (from < end) {
        const auto *lineEnd = static_cast<const char *>(std::memchr(from, '\n', size_t(end - from)));
        const qsizetype length = (lineEnd ? lineEnd + 1 : end) - from;
        std::memcpy(out, from, size_t(length));
        out += length;
        from += length;
        if (lineEnd) {
            std::memcpy(out, "    ", 4);
            out += 4;
        }
    }
    return bytes;
}

} // namespace

void Worker::log(const QString &text)
{
    if (QThread::currentThread() != thread()) {
        queueLog(text, Channel::StepLine);
        return;
    }
    // In the user-interface thread (a cancel, the end of the run): after what the worker thread
    // logged before.
    deliverAllLog();
    LogPiece piece{text, {}, Channel::StepLine};
    piece.history = historyBytes(text, &piece.plain);
    keepPiece(piece);
    emitPiece(piece);
}

QByteArray Worker::terminalText(const QString &piece)
{
    QString text = piece.endsWith(QLatin1Char('\n')) ? piece.chopped(1) : piece;
    text.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    return (text + QLatin1Char('\n')).toUtf8();
}

void Worker::emitPiece(const LogPiece &piece)
{
    emit newOutput(piece.text);
    // Only a terminal listens; the window never pays for this form.
    static const QMetaMethod terminalSignal = QMetaMethod::fromSignal(&Worker::newOutputForTerminal);
    if (!isSignalConnected(terminalSignal))
        return;
    if (!piece.plain) {
        emit newOutputForTerminal(terminalText(piece.text));
        return;
    }
    // Plain output's history form is the terminal's, but for the end: the history indents after
    // every line break, the terminal ends the piece with one.
    QByteArray text = piece.history;
    if (text.endsWith("\n    "))
        text.chop(4);
    else
        text.append('\n');
    emit newOutputForTerminal(text);
}

void Worker::keepPiece(const LogPiece &piece)
{
    // The run's file takes the log as it comes; only without one (also one that could not be
    // created) is it kept here until the end.
    if (m_liveHistory && m_liveHistory->isOpen())
        m_liveHistory->appendShown(piece.history);
    else
        m_historyLog.append(piece.text);
}

void Worker::queueLog(const QString &text, Channel channel, bool mayWait)
{
    // A program may print far faster than the dialog can show it, one line per write. Program
    // output that arrives while the user-interface thread is still busy joins the piece before
    // it (same channel, whole lines), so the dialog gets a few large pieces instead of one per
    // read; the user-interface thread takes what has arrived once per turn of its event loop,
    // so that it keeps answering while a long output streams in. Step lines stay pieces of
    // their own.
    //
    // The worker thread does not wait for the dialog: programs are read at their own pace. The piece's form
    // for the run history is made here, so that the user-interface thread only writes it; the dialog shows as
    // much of a flood as it can (TaskManager).
    //
    // Pieces are small while the dialog keeps pace, so that it shows a steady stream; a flood
    // that it does not take in time goes into larger ones, which cost it less each.
    constexpr qsizetype kPiece = 8 * 1024;
    constexpr qsizetype kFloodPiece = 64 * 1024;
    constexpr qsizetype kFloodBacklog = 512 * 1024;
    QMutexLocker lock(&m_logMutex);
    const qsizetype kLargestPiece = m_logWaiting > kFloodBacklog ? kFloodPiece : kPiece;
    m_logWaiting += text.size();
    if (channel == Channel::StepLine) {
        LogPiece piece{text, {}, channel};
        piece.history = historyBytes(text, &piece.plain);
        m_logPieces.append(std::move(piece));
    } else {
        // Whole lines fill the last piece up to its size, then further pieces; only a single
        // line longer than a piece makes one longer.
        QStringView rest(text);
        bool fresh = false;
        while (!rest.isEmpty()) {
            LogPiece *last = nullptr;
            if (!fresh && !m_logPieces.isEmpty() && m_logPieces.last().channel == channel &&
                m_logPieces.last().text.endsWith(QLatin1Char('\n')))
                last = &m_logPieces.last();
            const qsizetype room = kLargestPiece - (last ? last->text.size() : 0);
            qsizetype take = rest.size();
            if (take > room) {
                const qsizetype lineEnd = rest.left(qMax<qsizetype>(room, 0)).lastIndexOf(u'\n');
                if (lineEnd >= 0) {
                    take = lineEnd + 1;
                } else if (last) {
                    fresh = true;
                    continue;
                } else {
                    const qsizetype firstEnd = rest.indexOf(u'\n');
                    take = firstEnd >= 0 ? firstEnd + 1 : rest.size();
                }
            }
            // The history form of the parts joins as the parts do: each ends with a line break.
            if (last) {
                last->text += rest.left(take);
                last->history += historyBytes(rest.left(take), &last->plain);
            } else {
                LogPiece piece;
                piece.text = QStringLiteral("    ") + rest.left(take).toString();
                piece.history = historyBytes(piece.text, &piece.plain);
                piece.channel = channel;
                m_logPieces.append(std::move(piece));
            }
            rest = rest.mid(take);
            fresh = false;
        }
    }
    if (!m_logDeliveryPosted) {
        m_logDeliveryPosted = true;
        // The timer belongs to the user-interface thread and is started there.
        QMetaObject::invokeMethod(
            this, [this] { m_logDeliveryTimer->start(); }, Qt::QueuedConnection);
    }
    // Only a user-interface thread that takes nothing at all for a long while (one that answers
    // takes far more each turn than any program prints meanwhile) leaves this much waiting: then
    // the run waits, so that memory stays bounded. A stop ends the waiting.
    // The same holds for the run's file when the disk falls far behind.
    constexpr qsizetype kLargestBacklog = 16 * 1024 * 1024;
    const auto backlog = [this] { return m_logWaiting + (m_liveHistory ? m_liveHistory->queuedBytes() : 0); };
    while (mayWait && backlog() > kLargestBacklog && !isInterruptionRequested()) {
        waitingForTheLog();
        m_logTaken.wait(&m_logMutex, 50);
    }
}

void Worker::deliverLog()
{
    // What has arrived, in batches, for as long as the turn stays short; the rest follows in the
    // next turns.
    constexpr qsizetype kBatch = 1024 * 1024;
    constexpr qint64 kTurnMs = 10;
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        QList<LogPiece> pieces;
        bool more = false;
        {
            QMutexLocker lock(&m_logMutex);
            qsizetype count = 0;
            qsizetype characters = 0;
            while (count < m_logPieces.size() && (count == 0 || characters < kBatch))
                characters += m_logPieces.at(count++).text.size();
            m_logWaiting -= characters;
            m_logTaken.wakeAll();
            if (count == m_logPieces.size()) {
                pieces.swap(m_logPieces);
            } else {
                pieces = m_logPieces.mid(0, count);
                m_logPieces.remove(0, count);
                more = true;
            }
            if (more && turn.elapsed() >= kTurnMs)
                m_logDeliveryTimer->start();
            else if (!more)
                m_logDeliveryPosted = false;
        }
        for (const LogPiece &piece : std::as_const(pieces)) {
            keepPiece(piece);
            emitPiece(piece);
        }
        if (!more)
            break;
        if (m_logDeliveryTimer->isActive())
            return;
    }
    // The run's end waited for this.
    if (m_endWhenDelivered) {
        m_endWhenDelivered = false;
        finsihed();
    }
}

void Worker::deliverAllLog()
{
    QList<LogPiece> pieces;
    {
        QMutexLocker lock(&m_logMutex);
        pieces.swap(m_logPieces);
        m_logWaiting = 0;
        m_logTaken.wakeAll();
    }
    for (const LogPiece &piece : std::as_const(pieces)) {
        keepPiece(piece);
        emitPiece(piece);
    }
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
    if (isRunning() || m_endingHistory)
        return false;
    // A run that changes the project waits for no other one on it, in whatever process: the
    // second would write the sources, commit and tag under the first one's hands.
    m_runLock.reset();
    m_cannotBegin.clear();
    m_warnings.clear();
    const bool changes = !dryRun && (mode == 4 || mode == 5 || mode == 6);
    if (changes && project) {
        auto runLock = std::make_unique<ProjectRunLock>();
        if (!runLock->tryLock(project->projectId, mode)) {
            m_refusal = runLock->refusal(project->projectName.isEmpty() ? project->targetName()
                                                                        : project->projectName);
            qDebug().noquote() << m_refusal;
            return false;
        }
        if (!runLock->noteError().isEmpty())
            m_cannotBegin =
                cannotBeginLine(QStringLiteral("die Notiz zur Projektsperre lässt sich nicht schreiben: ") +
                                runLock->noteError());
        m_runLock = std::move(runLock);
    }

    statusValue = 0;
    statusTarget = 0;
    runMode = mode;
    m_result = RunResult::NotEnded;
    m_refusedBeforeChange = false;
    emit statusChanged(0);

    // Started before the thread, so that the run reads a valid timer even when it ends before
    // this function does.
    elapsedTimer.start();
    m_started = QDateTime::currentDateTime();
    m_historyLog.clear();
    m_runLogFile.clear();
    // The run's own record: another run's record change, made in this thread, never writes
    // what this run's thread reads.
    m_runProject = project ? project->detachedCopy() : nullptr;
    m_context.project = m_runProject.get();
    m_summary.clear();
    m_summaryLines.clear();
    // Written before anything runs, so that a run cut off by the end of this program still
    // leaves its file ("Ergebnis: läuft"); the next start of the window tells of it.
    RunHistory::Run run;
    run.mode = mode;
    run.dryRun = dryRun;
    run.project = m_context.project;
    run.options = options;
    run.started = m_started;
    m_liveHistory = std::make_unique<RunHistoryFile>();
    if (!m_liveHistory->begin(run) && changes && m_cannotBegin.isEmpty())
        m_cannotBegin = cannotBeginLine(QStringLiteral("das Protokoll des Laufs lässt sich nicht anlegen: ") +
                                        m_liveHistory->error());
    // A report of an earlier run of this worker goes to that run's file.
    if (m_durationReport)
        m_durationReport->closeLog();
    m_durationReport = std::make_shared<DurationReport>();
    // From any thread, with the report's lock held: queued like the run's own lines, without
    // waiting for this thread (which may wait for that lock in finsihed()).
    m_durationReport->openLog([this](const QString &line) { queueLog(line, Channel::StepLine, false); });
    m_durationReport->setTerminal(lateLine);
    m_progressEnded = false;
    // The timers start once the run's thread has read the estimate (startProgress()): the
    // duration store may be locked by another process, which the user interface never waits for.
    start(QThread::InheritPriority);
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
    if (!waitServingRecordChanges(3000))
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
            recordsDuration = runSetupStages();
            // Nothing failed when a project without an installer ends its setup run early.
            stepsSucceeded = recordsDuration || m_endedWithoutInstaller;
            break;
        case 6:
            recordsDuration = stepsSucceeded = runReleaseStages();
            break;
        default:
            recordsDuration = stepsSucceeded = true;
            break;
        }
    }

    m_result = outcomeOf(isInterruptionRequested(), m_cannotBegin.isEmpty(), stepsSucceeded);
    // A dry run ran none of the changing commands: its duration says nothing about a release.
    if (m_result == RunResult::Completed && recordsDuration && !dryRun) {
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
    if (runMode == 6 && m_cannotBegin.isEmpty()) {
        // Read by the console after the end (runSummary()).
        m_summaryLines = m_summary.lines(options, dryRun,
                                         m_context.project ? m_context.project->targetName() : QString());
        for (const QString &warning : std::as_const(m_warnings))
            m_summaryLines << QStringLiteral("- Warnung: nicht gespeichert: ") + warning;
        log(m_summaryLines.join(QLatin1Char('\n')));
    }
    endLeftoverPrograms();
    // Nothing of this run changes the project any more: the next run may begin.
    m_runLock.reset();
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
    const ProjektData *project = m_context.project;
    // Without the build the program must be there before anything else; with it, after the build.
    QString exe = project->executablePath();
    if (!options.buildProject && (exe.isEmpty() || !QFileInfo::exists(exe))) {
        log(QStringLiteral(" !! Failed: No Executable in /release/!"));
        return false;
    }

    if (options.cleanUpProject && !mingwclean()) {
        log(QStringLiteral(" !! MingwClean failed!"));
        return false;
    }

    if (options.buildProject) {
        if (!buildProject()) {
            log(QStringLiteral(" !! Build failed!"));
            return false;
        }
        confirmStep(RunSummary::Step::Built);
        exe = project->executablePath();
        // A dry run built nothing: the program will be where the build puts it.
        const bool listedOnly = exe.isEmpty() && dryRun;
        if (listedOnly)
            exe = project->projectDirectory() + QStringLiteral("release/") +
                  Platform::executableName(project->targetName());
        if (exe.isEmpty() || (!listedOnly && !m_files.exists(exe))) {
            log(QStringLiteral(" !! Failed: No Executable in /release/!"));
            return false;
        }
    }

    if (options.installerGroup) {
        const QString dataDir = project->projectDirectory() + QStringLiteral("installer/packages/") +
                                project->packageName + QStringLiteral("/data/");
        const bool copied =
            options.copyRelease && m_files.isDir(dataDir) ? swapExecutable(exe) : copyBuildFolder();
        if (!copied)
            return false;
        confirmStep(RunSummary::Step::PackageCopied);
    }

    // Commit and tag stay local until everything the run builds has been built: a run that fails
    // or is cancelled on the way leaves no release on the remote whose installers are missing,
    // and the next run of the same version goes on from the local commit and tag.
    if (options.gitGroup && !GitSteps(m_context).releaseGit())
        return false;

    if (!options.installerGroup && !options.repoGroup)
        return !options.gitGroup || GitSteps(m_context).pushRelease();

    if (!runInstallerBuilds())
        return false;

    if (isInterruptionRequested())
        return false;
    if (options.gitGroup && !GitSteps(m_context).pushRelease())
        return false;
    if (!options.commit_nad_push_u_repo)
        return true;
    return GitSteps(m_context).publishRepository();
}

bool Worker::runInstallerBuilds()
{
    InstallerSteps steps(m_context);
    // The three builds run side by side. A build whose start failed is still waited for: its
    // wait reports the failure with the process's error text.
    if (options.offline_installer || options.online_installer) {
        log(QStringLiteral(" >  Create Installers..."));
        if (options.offline_installer)
            steps.startOfflineBuild();
        if (options.online_installer)
            steps.startOnlineBuild();
    }
    if (options.update_updater_repo)
        steps.startRepositoryBuild();

    // The first build that failed ends the stage; builds still running then are ended with the
    // run (endLeftoverPrograms).
    if (options.online_installer) {
        if (!steps.finishOnlineBuild())
            return false;
        confirmStep(RunSummary::Step::OnlineInstaller);
    }
    if (options.update_updater_repo) {
        if (isInterruptionRequested() || !steps.finishRepositoryBuild())
            return false;
        confirmStep(RunSummary::Step::Repository);
    }
    if (options.offline_installer) {
        if (isInterruptionRequested() || !steps.finishOfflineBuild())
            return false;
        confirmStep(RunSummary::Step::OfflineInstaller);
    }
    return isInterruptionRequested() ? false : writeInstallerChecksums();
}

bool Worker::writeInstallerChecksums()
{
    // Of the installers this run built, so that the file never vouches for an older one.
    const ProjektData &p = *m_context.project;
    const QString folder = p.projectDirectory() + QStringLiteral("installer/");
    QStringList built;
    if (options.offline_installer)
        built << folder + InstallerSteps::offlineInstallerName(p);
    if (options.online_installer)
        built << folder + InstallerSteps::onlineInstallerName(p);
    return built.isEmpty() || InstallerSteps(m_context).writeChecksums(built, options.version);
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
    forwardOutput(m_pendingOutput, logProcess->readAllStandardOutput(), Channel::StandardOutput);
}

void Worker::readyReadStandardError()
{
    forwardOutput(m_pendingErrorOutput, logProcess->readAllStandardError(), Channel::StandardError);
}

void Worker::forwardOutput(QByteArray &pending, const QByteArray &read, Channel channel)
{
    // A read ends wherever the pipe happened to be cut; forwarding only whole lines keeps the
    // indentation at the start of a line and a character's bytes together. A very long line
    // is passed on in pieces.
    constexpr qsizetype kLongestKeptLine = 64 * 1024;
    pending += read;
    const qsizetype lineEnd = pending.lastIndexOf('\n');
    if (lineEnd < 0 && pending.size() < kLongestKeptLine)
        return;
    const qsizetype cut = lineEnd < 0 ? pending.size() : lineEnd + 1;
    queueLog(QString::fromUtf8(pending.constData(), cut), channel);
    pending.remove(0, cut);
}

void Worker::flushOutput()
{
    // The program has ended: its last line may lack a line break.
    if (!m_pendingOutput.isEmpty())
        queueLog(QString::fromUtf8(m_pendingOutput), Channel::StandardOutput);
    if (!m_pendingErrorOutput.isEmpty())
        queueLog(QString::fromUtf8(m_pendingErrorOutput), Channel::StandardError);
    m_pendingOutput.clear();
    m_pendingErrorOutput.clear();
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
    {
        // A long output may still be on its way: it is shown turn by turn before the end.
        QMutexLocker lock(&m_logMutex);
        if (!m_logPieces.isEmpty()) {
            m_endWhenDelivered = true;
            if (!m_logDeliveryPosted) {
                m_logDeliveryPosted = true;
                m_logDeliveryTimer->start();
            }
            return;
        }
    }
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
    if (!m_started.isValid()) {
        if (then)
            then(true);
        return;
    }
    RunHistory::Run run;
    run.mode = runMode;
    run.dryRun = dryRun;
    run.project = m_context.project;
    run.options = options;
    run.started = m_started;
    run.durationMs = elapsedTimer.elapsed();
    run.result = m_result.load();
    run.summary = m_summary;
    // Kept once.
    m_started = QDateTime();
    const auto kept = [this, then](const QString &path, const QString &error) {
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
        if (then)
            then(!path.isEmpty());
    };
    if (m_liveHistory && m_liveHistory->isOpen()) {
        if (then) {
            // A long log takes a while to be written anew; this thread goes on meanwhile.
            m_endingHistory = std::move(m_liveHistory);
            m_endingHistory->finish(run, this, [this, kept](const QString &path, const QString &error) {
                m_endingHistory.reset();
                kept(path, error);
            });
            return;
        }
        QString error;
        const QString path = m_liveHistory->finish(run, &error);
        m_liveHistory.reset();
        kept(path, error);
        return;
    }
    m_liveHistory.reset();
    // A run that could not begin its file did nothing that its file would have to tell.
    if (!m_cannotBegin.isEmpty()) {
        m_historyLog = QStringList();
        if (then)
            then(true);
        return;
    }
    // A dry run's file that could not be written at the start is tried once more, as a whole: the
    // disk may have room again. Its log was kept here meanwhile.
    QString error;
    const QString path = RunHistory::write(run, m_historyLog, &error);
    m_historyLog = QStringList();
    kept(path, error);
}

void Worker::confirmStep(RunSummary::Step step)
{
    m_summary.confirm(step);
    // The file tells how far the run got, should this program be cut off.
    QMetaObject::invokeMethod(this, &Worker::updateLiveHistory, Qt::QueuedConnection);
}

void Worker::updateLiveHistory()
{
    // After the thread's end the last write follows anyway.
    if (!m_liveHistory || !m_liveHistory->isOpen() || !m_started.isValid() || !isRunning())
        return;
    RunHistory::Run run;
    run.mode = runMode;
    run.dryRun = dryRun;
    run.project = m_context.project;
    run.options = options;
    run.started = m_started;
    run.durationMs = elapsedTimer.elapsed();
    run.summary = m_summary;
    m_liveHistory->update(run);
}

bool Worker::changeRecord(const std::function<void(ProjektData &)> &change)
{
    // A dry run leaves the record and the list alone (its steps list their changes instead).
    if (!project || m_context.dryRun)
        return true;
    if (QThread::currentThread() == thread()) {
        RecordChange request;
        request.change = change;
        // Nothing here could serve a change that waits: it waits as long as a window's change
        // waits at most at once.
        return applyRecordChange(request, ProjektDataList::kUserInterfaceLockWaitMs) ==
               RecordChangeState::Saved;
    }

    auto request = std::make_shared<RecordChange>();
    request->change = change;
    QMutexLocker lock(&m_recordMutex);
    m_recordChanges.append(request);
    QMetaObject::invokeMethod(this, &Worker::serveRecordChanges, Qt::QueuedConnection);
    while (!request->done)
        m_recordServed.wait(&m_recordMutex);
    return request->saved;
}

Worker::RecordChangeState Worker::applyRecordChange(RecordChange &request, int lockWaitMs)
{
    const std::function<void(ProjektData &)> &change = request.change;
    if (!request.applied) {
        change(*project);
        // The run's copy too: its step waits for this change, so the copy is not read meanwhile.
        if (m_runProject)
            change(*m_runProject);
        request.applied = true;
    }
    QString error;
    bool saved = true;
    if (saveRecordChange) {
        saved = saveRecordChange(change, &error);
    } else if (ProjektDataList *list = project->getOwnerList()) {
        // By the record's id, on the list file as it is now: other processes change it as well.
        const ProjektDataList::FileResult result = list->saveRecordChange(*project, change, lockWaitMs);
        // Another process saves the list just now: the step waits, the window goes on, and the
        // change is saved as soon as the lock is had. A run being stopped waits no longer.
        if (result == ProjektDataList::FileResult::NotLocked &&
            lockWaitMs < ProjektDataList::kUserInterfaceLockWaitMs && !isInterruptionRequested()) {
            if (!request.toldWaiting) {
                request.toldWaiting = true;
                log(QStringLiteral(" ?> Die Änderung am Projekteintrag wartet, bis ein anderer Prozess die "
                                   "Projektliste freigibt: ") +
                    QDir::toNativeSeparators(list->lockFilePath()));
            }
            return RecordChangeState::Waits;
        }
        if (result == ProjektDataList::FileResult::NotSaved) {
            saved = false;
            error = list->lastSaveError();
        } else if (result == ProjektDataList::FileResult::NotLocked ||
                   result == ProjektDataList::FileResult::NotRead) {
            log(QStringLiteral(" !! Die Änderung am Projekteintrag wurde nicht gespeichert, ") +
                list->problemText(result));
            return RecordChangeState::Failed;
        }
    }
    if (!saved)
        log(QStringLiteral(" !! Die Projektliste konnte nicht gespeichert werden: ") + error);
    return saved ? RecordChangeState::Saved : RecordChangeState::Failed;
}

void Worker::serveRecordChanges()
{
    QList<std::shared_ptr<RecordChange>> pending;
    {
        QMutexLocker lock(&m_recordMutex);
        pending.swap(m_recordChanges);
    }
    if (pending.isEmpty())
        return;
    // In the order asked for: once one waits for the list's lock, the ones after it wait too.
    // A stop tries the waiting ones once more, with the wait of a window's change.
    const int lockWaitMs =
        isInterruptionRequested() ? ProjektDataList::kUserInterfaceLockWaitMs : QueuedListChanges::kTryWaitMs;
    qsizetype served = 0;
    for (; served < pending.size(); ++served) {
        const RecordChangeState state = applyRecordChange(*pending.at(served), lockWaitMs);
        if (state == RecordChangeState::Waits)
            break;
        pending.at(served)->saved = state == RecordChangeState::Saved;
    }
    QMutexLocker lock(&m_recordMutex);
    for (qsizetype i = 0; i < served; ++i)
        pending.at(i)->done = true;
    if (served < pending.size()) {
        m_recordChanges = pending.mid(served) + m_recordChanges;
        QTimer::singleShot(QueuedListChanges::kRetryIntervalMs, this, &Worker::serveRecordChanges);
    }
    m_recordServed.wakeAll();
}

bool Worker::waitServingRecordChanges(int timeoutMs)
{
    // Waits in short slices so that a step waiting for a record change gets it meanwhile.
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                : QDeadlineTimer(timeoutMs));
    for (;;) {
        serveRecordChanges();
        const qint64 left = deadline.remainingTime();
        if (wait(QDeadlineTimer(left < 0 ? 20 : qMin<qint64>(left, 20))))
            return true;
        if (deadline.hasExpired())
            return false;
    }
}
