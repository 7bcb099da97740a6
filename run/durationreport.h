#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

// Where a run hears that its duration was not stored after all. The duration store makes a
// store that did not get its lock in time again in the background, and gives it up only a while
// later, when the run may have ended and its window may be gone: the report then still has to
// reach what is left of the run. While the run's log is open the line goes there (and with it
// into the run's file in the history); after that it is appended to the run's file once that
// file is complete, and shown on the terminal that ran the run, if there is one.
//
// Shared by the run's Worker (user-interface thread) and the store's background job (a thread
// of the global pool); every member may be called in any thread.
class DurationReport
{
public:
    using Line = std::function<void(const QString &line)>;

    // The run's log takes lines through log, which is called with this report's lock held and
    // must neither wait nor take a lock that is held while closeLog() is called.
    void openLog(Line log);
    // No line goes to the log any more; once closeLog() has returned, log is not called again.
    void closeLog();
    // The run's file in the history is complete at path (empty: it could not be written): lines
    // that came after the log was closed are appended to it, now and later.
    void historyComplete(const QString &path);
    // Also after the log was closed, lines go to terminal (called with the lock held).
    void setTerminal(Line terminal);

    // Reports one line of the run.
    void report(const QString &line);

    // Appends a line to the end of a run's file in the history; false when the file is not there
    // or cannot be written.
    static bool appendToHistory(const QString &path, const QString &line);

private:
    QMutex m_mutex;
    Line m_log;
    Line m_terminal;
    bool m_historyComplete = false;
    QString m_historyFile;
    QStringList m_waiting; // lines for a file that is not complete yet
};
