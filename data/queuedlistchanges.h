#pragma once

#include "data/projektdatalist.h"

#include <QList>
#include <QObject>

#include <functional>

class QTimer;

// The changes of a window's project list, in the order they were made, each a transaction on
// the list file (ProjektDataList::transact). Another process (a terminal run) holds the file's
// lock for milliseconds at a time; a change that does not get it at once waits here and is
// tried again from the event loop, each try waiting only briefly in the user-interface thread,
// until the lock is had. So no change is refused because others keep saving, and the window
// never hangs meanwhile; waitingChanged() tells when a change waits, for a note to the user.
//
// Later changes wait behind an earlier one, so that the file gets them in the order made.
class QueuedListChanges : public QObject
{
    Q_OBJECT

public:
    using Change = std::function<bool(ProjektDataList &)>;
    // Called with the transaction's result once the change was tried with the lock had (or the
    // file could not be read): never with FileResult::NotLocked.
    using Applied = std::function<void(ProjektDataList::FileResult)>;

    // How long one try waits for the lock in the user-interface thread, and how soon a change
    // that waits is tried again.
    static constexpr int kTryWaitMs = 40;
    static constexpr int kRetryIntervalMs = 10;

    explicit QueuedListChanges(ProjektDataList *list, QObject *parent = nullptr);
    ~QueuedListChanges() override;

    // Makes change now when the lock is free and nothing waits before it (applied is called
    // before this returns), otherwise queues it. dropped, when given, is called instead of
    // applied for a change that still waits when finish() gives it up.
    void submit(Change change, Applied applied, std::function<void()> dropped = {});
    bool isWaiting() const { return !m_waiting.isEmpty(); }
    // At the window's end: makes the waiting changes that have no dropped callback, each
    // waiting up to waitMs for the lock (their applied callbacks are not called, the window is
    // going), and drops the others (a change that cannot be completed without the window).
    // Returns how many could not be made.
    int finish(int waitMs);

signals:
    void waitingChanged(bool waiting);

private:
    struct Waiting
    {
        Change change;
        Applied applied;
        std::function<void()> dropped;
    };
    void tryWaiting();

    ProjektDataList *m_list;
    QList<Waiting> m_waiting;
    QTimer *m_retry;
    bool m_toldWaiting = false;
};
