#pragma once

#include "tasks/taskoptions.h"
#include "tasks/worker.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class ProjektData;
class QTimer;

namespace Ui {
class TaskManager;
}

// The non-modal window of one task run: it creates the run's worker, starts it, shows its log,
// progress and remaining time, lets the user cancel or hide the run and tells how the run
// ended. It deletes itself, and with it the worker, once it has been accepted. Rejecting it
// (title-bar button, Escape) only hides it while the run goes on; it comes back at the end.
class TaskManager : public QDialog
{
    Q_OBJECT

public:
    explicit TaskManager(ProjektData *project, QWidget *parent = nullptr);
    ~TaskManager() override;

    // Copies options into the worker and starts a run of the given mode (a dry run when dryRun
    // is set); false while a run is going on. When the project is in a run elsewhere (see
    // Worker::refusal()) it says so in a warning box, and the window closes and deletes itself.
    bool startTasks(int mode, const TaskOptions &options, bool dryRun = false);

    Worker *taskWorker() const { return worker; }

    // After the run has ended nothing can bring a hidden window back: there it closes.
    void reject() override;

public slots:
    void finsihed();
    void statusChanged(int value);
    void newConsoleOutput(QString output);
    void newRemTimeUpdate(QString);

private slots:
    void on_pushButtonHide_clicked();
    void on_pushButton_clicked();
    void on_TaskManager_accepted();
    void on_pushButton_close_clicked();

private:
    // The project's name as the user gave it ("Bezeichnung"), else its target name.
    QString projectTitle() const;
    // "Verstecken" while the run goes on: hidden where a tray can bring it back, else minimised.
    void putAway();
    void showPendingOutput(bool all = false);
    void showOutcomeInProgressBar(Worker::RunResult result);
    static void joinLines(QString &text);

    ProjektData *project = nullptr;
    Worker *worker = nullptr;
    Ui::TaskManager *ui = nullptr;
    // Log pieces that arrived since the log was last brought up to date.
    QStringList m_pendingOutput;
    QTimer *m_showTimer = nullptr;
};
