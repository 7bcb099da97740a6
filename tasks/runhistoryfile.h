#pragma once

#include "tasks/runhistory.h"

#include <QFile>
#include <QString>
#include <QStringList>

// The run history's file of one run while the run goes on (user-interface thread): written when
// the run starts, with "Ergebnis: läuft", each log piece appended as it is shown, written anew
// whenever the run confirms a step (its header names the confirmed steps), and written a last
// time with the outcome when the run ends. A program that is cut off thus leaves a file that
// says how far the run got.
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
    // The header (and with it the log) as it is now.
    void update(const RunHistory::Run &run, const QStringList &log);
    // The last write; returns the file's path, or an empty string when it could not be written
    // (*error, when given, then names the file and the system's reason).
    QString finish(const RunHistory::Run &run, const QStringList &log, QString *error = nullptr);
    // Why begin() failed.
    QString error() const { return m_error; }

    QString path() const { return m_path; }
    bool isOpen() const { return !m_path.isEmpty(); }

    // Whether a run of this program is still writing the file at path (begun, not finished).
    static bool isLive(const QString &path);

private:
    void reopen();
    void appendFailed();

    QString m_path;
    QString m_folder;
    QFile m_append;
    QString m_error;
    bool m_appendWarned = false;
};
