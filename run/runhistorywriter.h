#pragma once

#include "run/runhistory.h"
#include "run/runhistoryfile.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Keeps one run after another in the run history: begins the run's file when the run starts,
// appends the log as it is shown, writes the steps the run confirms into the file's header, and
// writes the file a last time with the outcome when the run ends. A run whose file could not be
// begun keeps its log here and is written as a whole at the end, should the disk have room again.
// The run's header (RunHistory::Run) is made in one place, run(), from what begin() was told and
// what the run confirmed.
//
// Thread boundary: the writer lives in the user-interface thread, which calls everything but
// confirm(), summary() and queuedBytes(); those are called in the worker thread too. The file's
// own writing goes on away from the user-interface thread (run/runhistoryfile.h).
class RunHistoryWriter : public QObject
{
    Q_OBJECT

public:
    using Done = RunHistoryFile::Done;

    explicit RunHistoryWriter(QObject *parent = nullptr);

    // A new run: its file is written at once ("Ergebnis: läuft"), in folder. False when it could
    // not be (error() says why): the run's log is then kept here.
    bool begin(int mode, bool dryRun, const ProjektData *project, const TaskOptions &options,
               const QDateTime &started, const QString &folder = RunHistory::folderPath());
    QString error() const { return m_error; }

    // Whether a run was begun and not yet kept by finish().
    bool isKeeping() const { return m_run.started.isValid(); }
    // Whether the last write of a run that has ended is still going on.
    bool isEnding() const { return bool(m_endingFile); }

    // The header of the run as it is now: what begin() was told, the confirmed steps, and the
    // duration and outcome as given.
    RunHistory::Run run(qint64 durationMs, Fennwerk::RunResult result = Fennwerk::RunResult::NotEnded) const;

    // A step the run has done (any thread); update() then writes it into the file's header.
    void confirm(RunSummary::Step step) { m_run.summary.confirm(step); }
    const RunSummary &summary() const { return m_run.summary; }
    void update(qint64 durationMs);

    // One piece of the log as the window showed it (text) and as the file keeps it (shown).
    void keep(const QString &text, const QByteArray &shown);
    // Bytes of the log handed to the file and not yet written (any thread).
    qint64 queuedBytes() const { return m_file ? m_file->queuedBytes() : 0; }

    // The last write of the run's file. False, with done not called, when there is nothing to
    // keep: no run was begun, or one that did not begin (began false) and has no file. Otherwise
    // done gets the file's path, or an empty path and the reason: at once when wait is true, else
    // in this thread once the file is on the disk (a long log takes a while to be written anew).
    bool finish(qint64 durationMs, Fennwerk::RunResult result, bool began, bool wait, const Done &done);
    // Waits for a last write still going on; returns the file's path (empty when there was none).
    QString waitForEnding();

private:
    RunHistory::Run m_run; // mode, dry run, project, options, start and the confirmed steps
    QString m_error;
    // The run's file while the run goes on, then until its last write is done.
    std::unique_ptr<RunHistoryFile> m_file;
    std::unique_ptr<RunHistoryFile> m_endingFile;
    // The run's log as it was shown, while the run has no file of its own.
    QStringList m_log;
};
