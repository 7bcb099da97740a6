#pragma once

#include "platform/processfilelock.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Keeps a second run that changes a project (a release or a setup run) from starting while one
// is going on, in any process: the terminal beside the window, two terminals, or two runs of
// one window. Dry runs change nothing and take no lock.
//
// The lock is a file lock on "<project id>.lock" in the folder "runlocks" of the application
// data folder, never inside the project (its git commit must not see it); the operating system
// releases it when the holding process ends in any way. Beside it, "<project id>.holder" says
// who holds it (process id, start, terminal or window, kind of run), so that a refused run can
// name the one that is going on.
class ProjectRunLock
{
public:
    // Who holds a project's lock, as its holder wrote it down.
    struct Holder
    {
        qint64 pid = 0;
        QDateTime started;
        bool terminal = false; // a run from the command line rather than from a program window
        int mode = 0;          // the run's mode: 4 and 5 setup, 6 release
        bool known() const { return pid > 0; }
    };

    ProjectRunLock() = default;
    ~ProjectRunLock();
    ProjectRunLock(const ProjectRunLock &) = delete;
    ProjectRunLock &operator=(const ProjectRunLock &) = delete;

    // Takes the lock of the project without waiting (apart from a moment in which a holder that
    // has just taken or is just giving up the lock writes or removes its note). On success the
    // note names this process; otherwise holder() tells who has the lock, if that can be read.
    // A note that cannot be written (a full disk) leaves the lock taken: noteError() then names
    // the note's file and the reason, and a run that changes the project must not begin.
    bool tryLock(qint64 projectId, int mode);
    // Why the note of the last successful tryLock() could not be written; empty when it was.
    QString noteError() const { return m_noteError; }
    void unlock();
    bool isLocked() const { return m_lock.isLocked(); }

    // The holder that kept the last tryLock() from succeeding (not known when its note could
    // not be read).
    const Holder &holder() const { return m_holder; }

    // Why the last tryLock() failed, in a German sentence that names the run going on, for
    // example "Für „App“ läuft schon ein Release-Lauf (gestartet 21.12.2026 20:30:05 im
    // Terminal, Prozess 4711)."; empty after a success.
    QString refusal(const QString &projectTitle) const;

    // The folder of the lock files, followed by the platform's separator.
    static QString lockFolder();

private:
    ProcessFileLock m_lock;
    QString m_notePath;
    Holder m_holder;
    bool m_refused = false;
    QString m_unavailable; // the lock file that could not be opened
    QString m_noteError;
};
