/*
 * Runs an external maintenance tool in two child processes, one for the check and one for the
 * update, and turns the way they end into a status with a message and details. Public requests,
 * button clicks and process ends all become event texts for dispatch(), which picks the action by
 * m_status. The handlers record their result with setOutcome(), and statusChanged() is emitted
 * afterwards by their caller. The flags showMessageBoxes and quiet come from the latest
 * checkForUpdates() call and still apply when the result arrives later. A start-up timer repeats
 * the check a few times until it succeeds.
 */
#include "kestrup/kestrup.h"

#include "platform/settingsstore.h"
#include "widgets/messagebox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QTimerEvent>
#include <QVersionNumber>

#include <optional>

namespace {

// exitText() returns exactly this text for a successful end, and both result handlers compare
// against it. Every other text counts as a failure and becomes the error message.
const QString kNormalExit = QStringLiteral("QProcess::NormalExit;ExitValue==0");
const QString kNoError = QStringLiteral("No Error");
const QString kAutoSearchKey = QStringLiteral("AUTO_SEARCH_FOR_UPDATE");
const QString kUpdatesOpen = QStringLiteral("<updates>");
const QString kUpdatesClose = QStringLiteral("</updates>");
// The first pass runs at once and the others on timer ticks. With the default interval of 15000 ms
// the passes fall at about 0, 15, 30 and 45 seconds, and the tick at 60 seconds stops the timer.
constexpr int kStartUpSearchPasses = 4;
// Applies to each single wait in resetForNewCheck(). A process that ignores terminate() is waited
// for twice, so two stubborn processes can block the caller for about four seconds.
constexpr int kStopWaitMs = 1000;
constexpr int kShutdownWaitMs = 30000;

namespace Event {
// dispatch() tells events apart by these texts alone, so each must stay distinct.
const QString checkForUpdates = QStringLiteral("checkForUpdates()");
const QString startUpdate = QStringLiteral("startUpdate()");
const QString showUpdateMessageBox = QStringLiteral("showUpdateMessageBox()");
const QString showUpdateMessageBoxVersionInfo = QStringLiteral("showUpdateMessageBoxVersionInfo()");
const QString showUpdateMessageBoxForRestart = QStringLiteral("showUpdateMessageBoxForRestart()");
const QString updateDialogButtonClicked = QStringLiteral("updateDialogButtonClicked()");
const QString onUpdateCheckFinished = QStringLiteral("onUpdateCheckFinished()");
const QString onUpdateMaintanenceTollFinished = QStringLiteral("onUpdateMaintanenceTollFinished()");
} // namespace Event

// The value of the first version attribute at or after `from`, or nothing when the attribute
// is missing or its closing quote is: a cut-off answer of the tool must not yield a version.
std::optional<QString> versionAttribute(const QString &output, qsizetype from)
{
    // The leading blank keeps an attribute whose name merely ends in "version" from matching. The
    // marker is 10 characters long: found at 20 in front of 1.2.0, it puts the value at 30 and the
    // closing quote at 35, which yields 5 characters.
    static const QString marker = QStringLiteral(" version=\"");
    const qsizetype markerAt = output.indexOf(marker, from);
    if (markerAt < 0)
        return std::nullopt;
    const qsizetype valueAt = markerAt + marker.size();
    const qsizetype quoteAt = output.indexOf(QLatin1Char('"'), valueAt);
    if (quoteAt < 0)
        return std::nullopt;
    return output.mid(valueAt, quoteAt - valueAt);
}

// Parsed once, on first use. A part absent from KESTRUP_VERSION reads as 0, so "2.1" is reported
// by versionString() as 2.1.0.
QVersionNumber libraryVersion()
{
    static const QVersionNumber version = QVersionNumber::fromString(QLatin1String(KESTRUP_VERSION));
    return version;
}

} // namespace

Kestrup::Kestrup(const QString &maintenanceToolPath, const QString &organizationName,
                 const QString &applicationName, bool searchAtStart)
    : organizationName(organizationName)
    , applicationName(applicationName)
    , m_maintenanceToolPath(maintenanceToolPath)
{
    qDebug().noquote() << QStringLiteral("       Kestrup()");

    progressBox = new QMessageBox();
    progressBox->setIcon(QMessageBox::NoIcon);
    progressBox->setWindowTitle(applicationName + QStringLiteral(" Updates"));

    // The timer fires only once the event loop runs, so the creator has time to connect to
    // statusChanged() before the first search. Both the argument and the stored user setting must
    // allow the search.
    if (searchAtStart && autoSearchForUpdates())
        QTimer::singleShot(1, this, &Kestrup::startSearchForUpdatesAtStartTimer);

    connect(&checkProcess, &QProcess::finished, this, &Kestrup::onUpdateCheckFinished);
    connect(&maintenanceToolProcess, &QProcess::finished, this, &Kestrup::onUpdateMaintanenceTollFinished);

    // Where the system reports a failed start only after start() has returned, the process
    // never finishes; without this the status would stay at CHECKING or UPDATING for good.
    connect(&checkProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // The status passed here is the one in which a late start failure is still relevant; in
        // any other status the handler ignores it.
        onProcessStartFailed(CHECKING, QStringLiteral("Start updater failed!"), error);
    });
    connect(&maintenanceToolProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        onProcessStartFailed(UPDATING, QStringLiteral("Start MaintenanceTool failed"), error);
    });
}

Kestrup::~Kestrup()
{
    // Killing a process makes it report its end from inside the wait. Neither the view that is
    // tearing us down nor this half-destroyed object may hear of that.
    disconnect(&checkProcess, nullptr, this, nullptr);
    disconnect(&maintenanceToolProcess, nullptr, this, nullptr);

    if (checkProcess.state() != QProcess::NotRunning) {
        qDebug().noquote() << QStringLiteral("Kill updater");
        checkProcess.kill();
        // kill() only requests the end, so the wait lets the process really finish before its
        // QProcess member is destroyed.
        if (!checkProcess.waitForFinished(kShutdownWaitMs)) {
            checkProcess.terminate();
            qDebug().noquote() << QStringLiteral("terminate updater");
        }
    }

    delete updateAvailableBox;
    delete progressBox;
    qDebug().noquote() << QStringLiteral("       ~Kestrup()");
}

// The flags are stored before dispatch() decides, so even a call refused during CHECKING changes
// which boxes the running check will show. quiet suppresses the progress and result texts but not
// the question whether to install a found update.
bool Kestrup::checkForUpdates(bool showMessageBoxes, bool quiet)
{
    this->showMessageBoxes = showMessageBoxes;
    this->quiet = quiet;
    return dispatch(Event::checkForUpdates, QString());
}

// Launches the tool only in UPDATES_AVAILABLE. A result of true means that the event was handled,
// not that the tool runs: after a failed start it is true as well, and the status is ERROR.
bool Kestrup::startUpdate()
{
    return dispatch(Event::startUpdate, QString());
}

bool Kestrup::showUpdateMessageBox()
{
    return dispatch(Event::showUpdateMessageBox, QString());
}

QString Kestrup::statusText() const
{
    switch (m_status) {
    case NOT_CHECKED:
        return QStringLiteral("Auf Updates prüfen:");
    case NOT_INSTALLED_WITH_UPDATER:
        return QStringLiteral("Diese Version wurde ohne Updater installiert!");
    case CHECKING:
        return QStringLiteral("Es wird auf Updates geprüft...");
    case UP_TO_DATE:
        return QStringLiteral("Es wird die neuste Version verwendet!");
    case UPDATES_AVAILABLE:
        // The version stays empty when the tool reported updates without a readable version
        // attribute; the general text then stands in.
        if (!m_newVersion.isEmpty())
            return QStringLiteral("Es ist eine Neue Version verfügbar: ") + m_newVersion;
        return QStringLiteral("Es sind Updates verfügbar!");
    case UPDATING:
        return QStringLiteral("Updating...");
    case ERROR:
        return QStringLiteral("Es ist ein Fehler aufgetreten: ") + m_errorMessage;
    case RESTART_REQUIRED:
        return QStringLiteral("Neustarten um Update abzuschließen:");
    default:
        return QString();
    }
}

bool Kestrup::autoSearchForUpdates() const
{
    QSettings settings = Platform::settingsStore(organizationName, applicationName);
    // A key that was never written counts as enabled.
    return settings.value(kAutoSearchKey, true).toBool();
}

void Kestrup::setAutoSearchForUpdates(bool enabled)
{
    QSettings settings = Platform::settingsStore(organizationName, applicationName);
    settings.setValue(kAutoSearchKey, enabled);
}

void Kestrup::restartApplication()
{
    // exit(), not quit(): quit() first asks every window to close, and a window that refuses
    // (the main window asks the user) would keep this instance running beside the new one.
    QCoreApplication::exit(0);
    const QStringList arguments =
        m_restartCommand.isEmpty() ? QCoreApplication::arguments() : m_restartCommand;
    // exit() has only asked the event loop to end, so this method still runs to its last line.
    // With no command line there is nothing to start, and the program just ends.
    if (arguments.isEmpty())
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(restartedFromVariable(), QString::number(QCoreApplication::applicationPid()));
    QProcess process;
    process.setProgram(arguments.first());
    // The list goes in whole, program included: the command {app, -x} starts app with the two
    // arguments app and -x.
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    // The detached child does not depend on the local QProcess, which is destroyed on return. The
    // variable is set only in the child's environment, not in this process's own.
    process.startDetached();
}

QString Kestrup::restartedFromVariable()
{
    return QStringLiteral("KESTRUP_RESTARTED_FROM");
}

int Kestrup::majorVersion()
{
    return libraryVersion().majorVersion();
}

int Kestrup::minorVersion()
{
    return libraryVersion().minorVersion();
}

int Kestrup::patchVersion()
{
    return libraryVersion().microVersion();
}

QString Kestrup::versionString()
{
    return QStringLiteral("%1.%2.%3").arg(majorVersion()).arg(minorVersion()).arg(patchVersion());
}

void Kestrup::updateDialogButtonClicked(QAbstractButton *button)
{
    // The role must be read before discardUpdateBox() clears the pointer. Without an open box the
    // role is InvalidRole, and everything but AcceptRole counts as declined.
    const QMessageBox::ButtonRole role =
        updateAvailableBox ? updateAvailableBox->buttonRole(button) : QMessageBox::InvalidRole;
    discardUpdateBox();
    dispatch(Event::updateDialogButtonClicked,
             role == QMessageBox::AcceptRole ? QStringLiteral("AcceptRole") : QStringLiteral("<Declined>"));
}

void Kestrup::onUpdateCheckFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    dispatch(Event::onUpdateCheckFinished, exitText(exitCode, exitStatus));
}

void Kestrup::onUpdateMaintanenceTollFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    dispatch(Event::onUpdateMaintanenceTollFinished, exitText(exitCode, exitStatus));
}

void Kestrup::startSearchForUpdatesAtStartTimer()
{
    // A second start must not leave the first timer searching on its own.
    stopStartUpSearchTimer();
    timerPasses = 0;
    // The null event marks a pass that no timer tick caused. The timer does not exist yet, so this
    // pass cannot stop it; if the search is already settled, the next tick does.
    startUpSearchPass(nullptr);
    m_startUpSearchTimer = startTimer(m_startUpSearchInterval, Qt::CoarseTimer);
}

void Kestrup::timerEvent(QTimerEvent *event)
{
    // Zero means that no start-up timer runs. Events of other timers go on to the base class.
    if (m_startUpSearchTimer != 0 && event->timerId() == m_startUpSearchTimer) {
        startUpSearchPass(event);
        return;
    }
    QObject::timerEvent(event);
}

// The state machine. argument carries the exit text of a process or the role of the clicked button
// and is empty for other events. The result tells whether the current status handles the event,
// not whether the action succeeded. Handlers may call dispatch() again, and the inner call then
// branches on the status they have just set.
bool Kestrup::dispatch(const QString &event, const QString &argument)
{
    switch (m_status) {
    case NOT_CHECKED:
        if (event == Event::checkForUpdates) {
            // Leaves the status at CHECKING, ERROR or NOT_INSTALLED_WITH_UPDATER, and the choice
            // of box text below relies on that.
            startCheck();
            if (showMessageBoxes && !quiet) {
                // A check that ended at once has no result to come: the box shows the outcome
                // instead of a search that never ends.
                if (m_status == NOT_INSTALLED_WITH_UPDATER)
                    showProgressBoxText(statusText());
                else if (m_status == ERROR)
                    dispatch(Event::showUpdateMessageBoxVersionInfo, QString());
                else
                    showProgressBoxText(QStringLiteral("Suche nach Aktualisierungen..."));
            }
            emit statusChanged();
            return true;
        }
        return false;

    case NOT_INSTALLED_WITH_UPDATER:
        // Final; a check asked for with boxes only repeats why there is nothing to check.
        if (event == Event::checkForUpdates && showMessageBoxes && !quiet)
            showProgressBoxText(statusText());
        return false;

    case CHECKING:
        // Only in this status does the end of the check process count. One that resetForNewCheck()
        // stops reports its end while the status is still UP_TO_DATE or ERROR and is refused
        // there.
        if (event == Event::onUpdateCheckFinished) {
            handleCheckResult(argument);
            emit statusChanged();
            return true;
        }
        return false;

    case UP_TO_DATE:
    case ERROR:
        if (event == Event::checkForUpdates) {
            // A successful reset puts the status back to NOT_CHECKED, so the repeated event lands
            // in the first case and starts a fresh check. If an old process cannot be stopped, no
            // check is started.
            if (!resetForNewCheck())
                return false;
            return dispatch(Event::checkForUpdates, QString());
        }
        if (event == Event::showUpdateMessageBoxVersionInfo) {
            if (showMessageBoxes && !quiet) {
                showProgressBoxText(
                    m_status == UP_TO_DATE
                        ? QStringLiteral("Sie verwenden die neuste Version von ") + applicationName
                        : QStringLiteral("Suche nach Updates ist fehlgeschlagen! Infos unter 'Über ") +
                              applicationName + QLatin1Char('\''));
            }
            return true;
        }
        return false;

    case UPDATES_AVAILABLE:
        // With an update already known, a check request does not run the tool again but opens the
        // question. If the question is already open, listeners are only notified.
        if (event == Event::showUpdateMessageBox || event == Event::checkForUpdates) {
            if (!updateAvailableBox) {
                openUpdateBox();
                return true;
            }
            emit statusChanged();
            return true;
        }
        if (event == Event::updateDialogButtonClicked) {
            // The inner call emits statusChanged() itself, so accepting notifies listeners twice.
            // Declining keeps UPDATES_AVAILABLE, which allows the question to be opened again
            // later.
            if (argument == QLatin1String("AcceptRole"))
                dispatch(Event::startUpdate, QString());
            else
                setOutcome(UPDATES_AVAILABLE, kNoError);
            emit statusChanged();
            return true;
        }
        if (event == Event::startUpdate) {
            startMaintenanceTool();
            emit statusChanged();
            return true;
        }
        return false;

    case UPDATING:
        if (event == Event::onUpdateMaintanenceTollFinished) {
            handleUpdateResult(argument);
            emit statusChanged();
            return true;
        }
        return false;

    // No event leads out of this status. A new check or update request returns true but only
    // announces the status again until the program is restarted.
    case RESTART_REQUIRED:
        if (event == Event::showUpdateMessageBoxForRestart)
            return runRestartQuestion();
        emit statusChanged();
        return true;

    default:
        emit statusChanged();
        return true;
    }
}

void Kestrup::startCheck()
{
    if (!QFileInfo::exists(m_maintenanceToolPath)) {
        setOutcome(NOT_INSTALLED_WITH_UPDATER,
                   QStringLiteral("Application installed without MaintenanceTool (Installer)!"));
        return;
    }
    if (checkProcess.state() != QProcess::NotRunning) {
        setOutcome(ERROR, QStringLiteral("Failed to start Updater: Updater Process already Running!"));
        return;
    }
    qDebug().noquote() << QStringLiteral("Start the updater process");
    checkProcess.start(m_maintenanceToolPath, {QStringLiteral("check-updates")}, QIODevice::ReadWrite);
    // Catches a start that failed before start() returned. A failure reported later arrives
    // through errorOccurred and onProcessStartFailed().
    if (checkProcess.state() == QProcess::NotRunning) {
        setOutcome(ERROR, QStringLiteral("Start updater failed!"), processErrorText(checkProcess.error()));
        return;
    }
    setOutcome(CHECKING, kNoError);
}

// Reads the output of the ended check and sets the outcome. It does not emit statusChanged();
// dispatch() does so afterwards, when the boxes have already been requested.
void Kestrup::handleCheckResult(const QString &exitText)
{
    qDebug().noquote() << QStringLiteral("onUpdateCheckFinished updater process");
    const QString output = QString::fromUtf8(checkProcess.readAllStandardOutput());

    if (exitText != kNormalExit) {
        const QString errorOutput = QString::fromUtf8(checkProcess.readAllStandardError());
        // The details prefer the error channel and fall back to normal output when that channel is
        // empty.
        setOutcome(ERROR, exitText, errorOutput.isEmpty() ? output : errorOutput);
        if (showMessageBoxes && !quiet)
            dispatch(Event::showUpdateMessageBoxVersionInfo, QString());
        return;
    }

    qDebug().noquote() << QStringLiteral("updates... show msg box if enabled");
    const qsizetype openAt = output.indexOf(kUpdatesOpen);
    // Both tags are required. Any other output of a successful run, an empty one included, leads
    // to UP_TO_DATE below.
    if (openAt >= 0 && output.contains(kUpdatesClose)) {
        // The search starts behind the opening tag, so the version in an XML declaration before it
        // is not taken. For an application named App, <updates><update version="1.4.0"/></updates>
        // gives App-1.4.0. With several updates the first version found is used.
        if (const std::optional<QString> version = versionAttribute(output, openAt + kUpdatesOpen.size()))
            // The version is shown as the program it belongs to: name, "-", version.
            m_newVersion = applicationName + QLatin1Char('-') + *version;
        qDebug().noquote() << m_newVersion;
        setOutcome(UPDATES_AVAILABLE, kNoError);
        // quiet is deliberately not part of this condition: the silent start-up search must still
        // be able to offer an update.
        if (showMessageBoxes)
            dispatch(Event::showUpdateMessageBox, QString());
        // Removes the box that announced the search, since the question or the status now carries
        // the result.
        progressBox->hide();
        return;
    }

    setOutcome(UP_TO_DATE, kNoError);
    if (showMessageBoxes && !quiet)
        dispatch(Event::showUpdateMessageBoxVersionInfo, QString());
}

void Kestrup::openUpdateBox()
{
    // The box has no parent, so it is held only by this pointer. discardUpdateBox() or the
    // destructor must free it.
    updateAvailableBox = new QMessageBox(QMessageBox::Information, QStringLiteral("Update Available"),
                                         QStringLiteral("Es ist eine neuere Version für ") + applicationName +
                                             QStringLiteral(" verfügbar: ") + m_newVersion +
                                             QStringLiteral("\nBitte aktualiseren sie die Anwendung!"),
                                         QMessageBox::NoButton, nullptr);
    // A message box is application-modal by default; this question must not block the program.
    updateAvailableBox->setModal(false);
    // updateDialogButtonClicked() evaluates only the roles, so the labels can change freely but
    // the roles cannot.
    updateAvailableBox->addButton(QStringLiteral("Jetzt aktualisieren"), QMessageBox::AcceptRole);
    updateAvailableBox->addButton(QStringLiteral("Später aktualisieren"), QMessageBox::RejectRole);
    connect(updateAvailableBox, &QMessageBox::buttonClicked, this, &Kestrup::updateDialogButtonClicked);
    updateAvailableBox->show();
}

void Kestrup::startMaintenanceTool()
{
    // Checked again because the tool may have disappeared since the check. The resulting status is
    // final, as after a check without a tool.
    if (!QFileInfo::exists(m_maintenanceToolPath)) {
        setOutcome(NOT_INSTALLED_WITH_UPDATER, QStringLiteral("Not installed with updater!"));
        return;
    }
    qDebug().noquote() << QStringLiteral("Start MaintenanceTool...");
    maintenanceToolProcess.start(m_maintenanceToolPath, {QStringLiteral("--start-updater")},
                                 QIODevice::ReadWrite);
    if (maintenanceToolProcess.state() == QProcess::NotRunning) {
        setOutcome(ERROR, QStringLiteral("Start MaintenanceTool failed"),
                   processErrorText(maintenanceToolProcess.error()));
        return;
    }
    setOutcome(UPDATING, kNoError);
}

void Kestrup::handleUpdateResult(const QString &exitText)
{
    if (exitText == kNormalExit) {
        // The message field also carries this success text, so a non-empty errorMessage() does not
        // by itself mean a failure; the status decides.
        setOutcome(RESTART_REQUIRED, QStringLiteral("Update Erfogreich ausgeführt!"));
        // The question is answered before this returns, so dispatch() emits statusChanged() for
        // the finished update only afterwards.
        if (showMessageBoxes)
            dispatch(Event::showUpdateMessageBoxForRestart, QString());
        return;
    }
    const QString errorOutput = QString::fromUtf8(maintenanceToolProcess.readAllStandardError());
    setOutcome(ERROR, exitText,
               errorOutput.isEmpty() ? QString::fromUtf8(maintenanceToolProcess.readAllStandardOutput())
                                     : errorOutput);
}

bool Kestrup::runRestartQuestion()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("App Neustart benötigt!"),
                    QStringLiteral("Bitte starten sie ") + applicationName +
                        QStringLiteral(" neu, um die Aktualisierung abzuschließen."),
                    QMessageBox::NoButton, nullptr);
    QPushButton *restartNow = box.addButton(QStringLiteral("Jetzt neustarten"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Später neustarten"), QMessageBox::RejectRole);
    // Any answer other than the restart button leaves the status at RESTART_REQUIRED and the
    // program running.
    if (MessageBox::exec(&box) == restartNow)
        restartApplication();
    return true;
}

// Prepares a repeated check: forgets the old version and question and stops processes still
// running. Returns false with status ERROR when one survives both attempts; otherwise the status
// is NOT_CHECKED, the only one in which dispatch() starts a check.
bool Kestrup::resetForNewCheck()
{
    m_newVersion.clear();
    discardUpdateBox();

    for (QProcess *process : {&maintenanceToolProcess, &checkProcess}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        // terminate() asks the process to end and gives it a chance to clean up; kill() forces the
        // end only after the first wait has run out.
        process->terminate();
        if (process->waitForFinished(kStopWaitMs))
            continue;
        process->kill();
        if (!process->waitForFinished(kStopWaitMs)) {
            setOutcome(ERROR, QStringLiteral("Erneute Suche nach Updates fehlgeschlagen!"),
                       QStringLiteral("Konnte laufenden Prozess nicht beenden!"));
            return false;
        }
    }

    setOutcome(NOT_CHECKED, kNoError);
    return true;
}

// One attempt of the start-up search. It starts a check when none has run or the last one failed,
// and stops the timer once the program is up to date. In other statuses, such as CHECKING, the
// pass is counted but does nothing.
void Kestrup::startUpSearchPass(QTimerEvent *event)
{
    if (timerPasses < kStartUpSearchPasses) {
        ++timerPasses;
        if (m_status == NOT_CHECKED || m_status == ERROR) {
            qDebug().noquote() << QStringLiteral(">>>>>>> timerEv: START UPDATE CHECKING... %1 / %2")
                                      .arg(timerPasses)
                                      .arg(kStartUpSearchPasses);
            // Shows boxes but quietly: the user sees the question about a found update, yet no
            // progress, no failure and no up-to-date message.
            checkForUpdates(true, true);
        } else if (m_status == UP_TO_DATE) {
            qDebug().noquote() << QStringLiteral(">>>>>>> timerEv: UP_TO_DATE... stopping timer");
            if (event)
                stopStartUpSearchTimer();
        }
        return;
    }

    if (event)
        stopStartUpSearchTimer();
    if (m_status == NOT_CHECKED || m_status == ERROR)
        qDebug().noquote() << QStringLiteral(
            ">>>>>>> timerEv: START UPDATE CHECKING FAILED!! 4 / 4 -> stop timer");
}

void Kestrup::stopStartUpSearchTimer()
{
    if (m_startUpSearchTimer == 0)
        return;
    killTimer(m_startUpSearchTimer);
    // The id must be cleared, because timerEvent() and the next stop use it to tell whether a
    // timer is running.
    m_startUpSearchTimer = 0;
}

// Turns a start failure reported after start() into an ERROR outcome. Other process errors are
// left alone; a crash, for example, also emits finished(), and its exit text then sets the
// outcome.
void Kestrup::onProcessStartFailed(int runningStatus, const QString &message, QProcess::ProcessError error)
{
    // While start() is still on the stack the status has not moved on yet; that failure is
    // handled right after the start request.
    if (error != QProcess::FailedToStart || m_status != runningStatus)
        return;
    setOutcome(ERROR, message, processErrorText(error));
    // The progress box said a search was running; it gets the outcome as after a failed check.
    if (runningStatus == CHECKING && showMessageBoxes && !quiet)
        dispatch(Event::showUpdateMessageBoxVersionInfo, QString());
    // This path does not pass through an event of dispatch() that would announce the new status,
    // so it is emitted here.
    emit statusChanged();
}

// Replaces status, message and details together, so details left out clear those of an earlier
// failure. It does not emit statusChanged(); the caller has to see to that.
void Kestrup::setOutcome(UpdaterStatus newStatus, const QString &message, const QString &details)
{
    m_status = newStatus;
    m_errorMessage = message;
    m_errorDetails = details;
}

void Kestrup::showProgressBoxText(const QString &text)
{
    // The same box is reused for progress and results. show() does not block, and on a box already
    // visible just the text changes.
    progressBox->setText(text);
    progressBox->show();
}

void Kestrup::discardUpdateBox()
{
    if (!updateAvailableBox)
        return;
    // The box may be the sender of the click being handled, so it is cut off now and deleted later
    // by the event loop. Clearing the pointer at once lets a new question be opened before that
    // deletion.
    disconnect(updateAvailableBox, nullptr, this, nullptr);
    updateAvailableBox->deleteLater();
    updateAvailableBox = nullptr;
}

QString Kestrup::exitText(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (exitCode == 0 && exitStatus == QProcess::NormalExit)
        return kNormalExit;
    // Chosen by the exit code alone, whichever process ended.
    return installerStatusText(exitCode, QStringLiteral("Update checking"));
}

QString Kestrup::installerStatusText(int exitCode, const QString &prefix)
{
    switch (exitCode) {
    // Reached when a process crashed with code 0. The text sounds like success but differs from
    // kNormalExit, so the result handlers still treat it as a failure.
    case 0:
        return prefix + QStringLiteral(" was successful.");
    case 1:
        return prefix + QStringLiteral(" failed.");
    case 2:
        return prefix + QStringLiteral(" is in progress.");
    // The prefix starts the sentence: code 3 becomes "Update checking was canceled." Codes 5, 6
    // and unknown ones ignore it.
    case 3:
        return prefix + QStringLiteral(" was canceled.");
    case 4:
        return prefix + QStringLiteral(" was not completed.");
    case 5:
        return QStringLiteral("Installation has to be updated.");
    case 6:
        return QStringLiteral("Installation essential components were updated.");
    default:
        return QStringLiteral("Unknown Error");
    }
}

QString Kestrup::processErrorText(int error)
{
    switch (error) {
    case QProcess::FailedToStart:
        return QStringLiteral(
            "The process failed to start. Either the invoked program is missing, or you may "
            "have insufficient permissions or resources to invoke the program.");
    case QProcess::Crashed:
        return QStringLiteral("The process crashed some time after starting successfully.");
    case QProcess::Timedout:
        return QStringLiteral("The last waitFor...() function timed out. The state of QProcess is unchanged, "
                              "and you can try calling waitFor...() again.");
    case QProcess::ReadError:
        return QStringLiteral("An error occurred when attempting to read from the process. For example, the "
                              "process may not be running.");
    case QProcess::WriteError:
        return QStringLiteral("An error occurred when attempting to write to the process. For example, the "
                              "process may not be running, or it may have closed its input channel.");
    case QProcess::UnknownError:
        return QStringLiteral("An unknown error occurred. This is the default return value of error().");
    default:
        return QStringLiteral("Qt Internal Error!");
    }
}
