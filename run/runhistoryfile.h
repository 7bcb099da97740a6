#pragma once

#include "run/runhistory.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

// The run history's file of one run while the run goes on: written when the run starts, with
// "Ergebnis: läuft", each log piece appended as it is shown, its header's confirmed steps
// ("Bestätigt") written in their place, in the room the header keeps for them, whenever the run
// confirms a step, and written anew a last time with the outcome when the run ends. A program
// that is cut off thus leaves a file that says how far the run got; the file is never written
// whole while the run goes on.
//
// The log is kept in the file only, never in memory, however long it grows: the last write
// takes it from the file as it is. Should that write find no room for a new file (a full disk),
// the closing header takes the place of the first one in the file itself, and the pieces that
// could not be appended before follow it at the end, if they can. The writing is done in order,
// away from the calling thread (the user-interface thread), so that a long log never holds it
// up: every call but begin() and the waiting finish() only hands its part over. Pieces that
// could not be appended are kept until the last write has them. The destructor waits for what
// was handed over.
class RunHistoryFile
{
public:
    RunHistoryFile() = default;
    ~RunHistoryFile();
    RunHistoryFile(const RunHistoryFile &) = delete;
    RunHistoryFile &operator=(const RunHistoryFile &) = delete;

    // Creates the file in folder; false after a warning (the run goes on without a file; error()
    // says why).
    bool begin(const RunHistory::Run &run, const QString &folder = RunHistory::folderPath());
    void append(const QString &piece);
    // The same with the piece already in the file's form: RunHistory::shownPiece(piece), UTF-8.
    void appendShown(const QByteArray &shown);
    // The run's confirmed steps as they are now (run.summary), written into the header.
    void update(const RunHistory::Run &run);
    // The last write. done gets the file's path, or an empty string and the file's path with the
    // system's reason when it could not be written, in context's thread once it is on the disk.
    // context must outlive this file.
    using Done = std::function<void(const QString &path, const QString &error)>;
    void finish(const RunHistory::Run &run, QObject *context, Done done);
    // The same, waiting for it; returns the path done would get (*error, when given, the error).
    QString finish(const RunHistory::Run &run, QString *error = nullptr);
    // Why begin() failed.
    QString error() const { return m_error; }

    // Bytes of the log handed over and not yet written (any thread).
    qint64 queuedBytes() const { return m_queuedBytes.load(); }

    QString path() const { return m_path; }
    bool isOpen() const { return !m_path.isEmpty() && !m_finished; }

    // Whether a run of this program is still writing the file at path (begun, not finished).
    static bool isLive(const QString &path);

private:
    struct Job
    {
        enum class Kind { Append, Confirm, Finish } kind = Kind::Append;
        QByteArray bytes;           // the piece, the confirmed steps, or the closing header
        QObject *context = nullptr; // outlives the file (see finish)
        Done done;
    };

    void hand(Job job);
    void work();
    void waitForWork();
    // The writer's side (one job at a time, in order).
    void writeAppend(const QByteArray &piece);
    bool writeRewrite(const QByteArray &head, QString *error);
    bool writeConfirmed(const QByteArray &keys);
    bool writeInPlace(const QByteArray &head);
    void appendFailed(const QString &reason);
    void reopen();

    // The caller's side.
    QString m_path;
    QString m_folder;
    bool m_finished = false;
    QString m_error;

    QMutex m_jobsMutex;
    QWaitCondition m_idle;
    QList<Job> m_jobs;
    bool m_working = false;
    std::atomic<qint64> m_queuedBytes{0};

    // The writer's side.
    QString m_writePath;
    QFile m_append;
    // The file the last write replaced, held open until its end is reported.
    std::unique_ptr<QFile> m_replaced;
    // Where the value of the header's confirmed steps begins in the file (its room is
    // RunHistory::liveConfirmedWidth() bytes); -1 once the header no longer has it.
    qint64 m_confirmedAt = -1;
    // Where the log begins in the file and where its last whole piece ends.
    qint64 m_logStart = 0;
    qint64 m_logEnd = 0;
    // Pieces in the file's form that did not reach it, in order.
    QByteArrayList m_unwritten;
    bool m_appendWarned = false;
};
