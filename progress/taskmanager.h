#pragma once

#include "run/worker.h"
#include "steps/preflight.h"
#include "steps/taskoptions.h"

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

    // What the check before the release found, for the run about to start: its errors
    // (" !! Fehler: ...") and notes (" <> Hinweis: ...") open the log. A dry run whose check
    // found errors ends as failed, as the run itself would, however far its listing got.
    void setFindingsBeforeStart(const QList<PreflightFinding> &findings);

    // After the run has ended nothing can bring a hidden window back: there it closes.
    void reject() override;

    // The log shows at most this many of the newest lines; a line above them says how many older
    // ones it left out (the run history keeps them all).
    static constexpr qsizetype kShownLines = 200000;
    // That line: " … 1.234 ältere Zeilen ausgelassen (vollständig in der Verlaufsdatei)".
    static QString leftOutLine(qint64 lines);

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
    void showPendingOutput();
    // Inserts the oldest pending pieces, up to a slice of text, into the log.
    void showSlice();
    // Takes the oldest lines out of the log while it holds more than kShownLines.
    void keepNewestLines();
    void showEnd();
    void showOutcomeInProgressBar(Worker::RunResult result);
    // How the run ended as the window tells it (see setFindingsBeforeStart()).
    Worker::RunResult shownResult() const;
    // After a failure: the log at its first failure line, with what follows (the summary) in
    // sight as far as the view holds it.
    void showFirstFailure();
    static void joinLines(QString &text);
    // The lines a piece adds to the log (it is a paragraph of its own).
    static qsizetype lineCount(QStringView piece);
    // The piece as the log shows it: without the line break it ends with.
    static QStringView withoutClosingBreak(QStringView piece);

    struct PendingPiece
    {
        QString text;
        qsizetype lines = 0;
    };

    ProjektData *project = nullptr;
    Worker *worker = nullptr;
    Ui::TaskManager *ui = nullptr;
    // Log pieces that arrived since the log was last brought up to date; never more than fill
    // the log (older ones are left out at once).
    QList<PendingPiece> m_pendingOutput;
    qsizetype m_pendingLines = 0;
    QTimer *m_showTimer = nullptr;
    // Lines in the log below the line about left-out ones, and how many were left out.
    qsizetype m_shownLines = 0;
    qint64 m_leftOutLines = 0;
    bool m_leftOutLineShown = false;
    qint64 m_leftOutLinesInLog = 0; // as that line says
    // Pieces that had not been shown were left out: the older lines in the log go too.
    bool m_clearLog = false;
    // Where the last insertion began, and its lines.
    int m_insertedFrom = 0;
    qsizetype m_insertedLines = 0;
    // The run's thread has ended; the window shows it once the log has caught up and the run
    // has announced its end (its file in the history is written).
    bool m_endPending = false;
    // The worker's thread has ended and its log has been handed over to this window.
    bool m_logHandedOver = false;
    bool m_runEnded = false;
    bool m_checkFoundErrors = false;
};
