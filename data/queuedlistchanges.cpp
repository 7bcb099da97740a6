/*
 * Runs changes through ProjektDataList::transact from the front of m_waiting: submit() appends and
 * tries at once, and while the lock is not had the single-shot timer calls tryWaiting() again. An
 * entry stays at the front until its try ends in something other than NotLocked, which keeps the
 * order. finish() takes the whole queue over and works through it without the event loop.
 */
#include "data/queuedlistchanges.h"

#include <QTimer>

#include <utility>

QueuedListChanges::QueuedListChanges(ProjektDataList *list, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    m_retry->setInterval(kRetryIntervalMs);
    connect(m_retry, &QTimer::timeout, this, &QueuedListChanges::tryWaiting);
}

QueuedListChanges::~QueuedListChanges() = default;

void QueuedListChanges::submit(Change change, Applied applied, std::function<void()> dropped)
{
    // Read before the append, after which the queue is not empty. With an earlier change still
    // queued, the pending retry or the loop already running reaches this one in its turn.
    const bool wasWaiting = isWaiting();
    m_waiting.append({std::move(change), std::move(applied), std::move(dropped)});
    if (wasWaiting)
        return;
    tryWaiting();
    if (isWaiting() && !m_toldWaiting) {
        m_toldWaiting = true;
        emit waitingChanged(true);
    }
}

void QueuedListChanges::tryWaiting()
{
    while (!m_waiting.isEmpty()) {
        const ProjektDataList::FileResult result =
            m_list->transact(m_waiting.constFirst().change, kTryWaitMs);
        if (result == ProjektDataList::FileResult::NotLocked) {
            m_retry->start();
            return;
        }
        // Taken out before its callback runs: the callback may submit the next change.
        const Waiting done = m_waiting.takeFirst();
        if (done.applied)
            done.applied(result);
        // The counterpart of the signal in submit(): a change made at once emits neither.
        if (m_waiting.isEmpty() && m_toldWaiting) {
            m_toldWaiting = false;
            emit waitingChanged(false);
        }
    }
}

int QueuedListChanges::finish(int waitMs)
{
    m_retry->stop();
    int notMade = 0;
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting &change : waiting) {
        if (change.dropped) {
            change.dropped();
            continue;
        }
        if (m_list->transact(change.change, waitMs) == ProjektDataList::FileResult::NotLocked)
            ++notMade;
    }
    return notMade;
}
