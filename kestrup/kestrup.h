#pragma once

// The library's headers name what they include relative to themselves: a qmake project that
// links the library adds only this folder to its include path (see Kestrup.pro).
#include "updaterstatus.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QMessageBox;
class QTimerEvent;

// Self-update client. It downloads nothing itself: it drives the maintenance tool that the
// program's installer put beside the program, asks it for updates, offers them, runs the update
// and offers a restart. Every step goes through one dispatcher that branches on the current
// status, so a request that does not fit the status is refused without side effects.
class Kestrup : public QObject
{
    Q_OBJECT

public:
    Kestrup(const QString &maintenanceToolPath, const QString &organizationName,
            const QString &applicationName, bool searchAtStart);
    ~Kestrup() override;

    bool checkForUpdates(bool showMessageBoxes, bool quiet);
    bool startUpdate();
    bool showUpdateMessageBox();

    UpdaterStatus status() const { return UpdaterStatus(m_status); }
    QString statusText() const;
    QString newVersion() const { return m_newVersion; }
    QString errorMessage() const { return m_errorMessage; }
    QString errorDetails() const { return m_errorDetails; }
    QString maintenanceToolPath() const { return m_maintenanceToolPath; }

    bool autoSearchForUpdates() const;
    void setAutoSearchForUpdates(bool enabled);

    // Ends the event loop without closing the windows first (the main window would ask what to
    // do) and starts the program anew. The new instance learns from the environment variable
    // restartedFromVariable() which process it replaces, so that it can wait for that one's end
    // instead of waking it.
    void restartApplication();
    static QString restartedFromVariable();

    static int majorVersion();
    static int minorVersion();
    static int patchVersion();
    static QString versionString();

    // The box for progress and result information, and the update question while it is open.
    QMessageBox *progressMessageBox() const { return progressBox; }
    QMessageBox *updateMessageBox() const { return updateAvailableBox; }

    // The command line restartApplication() starts: the program, then the arguments, which
    // repeat the program as their first element. Empty (the default): the application's own.
    // Tests start a stand-in instead of restarting the test program.
    void setRestartCommand(const QStringList &arguments) { m_restartCommand = arguments; }

    // Tests shorten the pause between two start-up searches; the program keeps the default.
    void setStartUpSearchInterval(int milliseconds) { m_startUpSearchInterval = milliseconds; }

signals:
    void statusChanged();

public slots:
    void updateDialogButtonClicked(QAbstractButton *button);
    void onUpdateCheckFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onUpdateMaintanenceTollFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void startSearchForUpdatesAtStartTimer();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    bool dispatch(const QString &event, const QString &argument);

    void startCheck();
    void handleCheckResult(const QString &exitText);
    void openUpdateBox();
    void startMaintenanceTool();
    void handleUpdateResult(const QString &exitText);
    bool runRestartQuestion();
    bool resetForNewCheck();
    void startUpSearchPass(QTimerEvent *event);
    void stopStartUpSearchTimer();
    void onProcessStartFailed(int runningStatus, const QString &message, QProcess::ProcessError error);
    void setOutcome(UpdaterStatus newStatus, const QString &message, const QString &details = QString());
    void discardUpdateBox();
    void showProgressBoxText(const QString &text);

    static QString exitText(int exitCode, QProcess::ExitStatus exitStatus);
    static QString installerStatusText(int exitCode, const QString &prefix);
    static QString processErrorText(int error);

    int m_status = NOT_CHECKED;
    QProcess checkProcess;
    QProcess maintenanceToolProcess;
    QMessageBox *updateAvailableBox = nullptr;
    QString m_newVersion;
    QString m_errorMessage;
    QString m_errorDetails;
    QString organizationName;
    QString applicationName;
    QString m_maintenanceToolPath;
    bool showMessageBoxes = true;
    bool quiet = false;
    QMessageBox *progressBox = nullptr;
    int timerPasses = 0;

    int m_startUpSearchTimer = 0;
    int m_startUpSearchInterval = 15000;
    QStringList m_restartCommand;
};
