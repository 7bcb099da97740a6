#include "run/recordchangebroker.h"

#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "data/queuedlistchanges.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

// One record change that a step waits for; done is guarded by the broker's mutex.
struct RecordChangeBroker::Request
{
    Change change;
    bool done = false;
    bool saved = false;   // the list took the change
    bool applied = false; // made on the records; only the file's save waits for the list's lock
    bool toldWaiting = false;
};

RecordChangeBroker::RecordChangeBroker(ProjektData *record, const Save &save, QObject *parent)
    : QObject(parent)
    , m_record(record)
    , m_save(save)
{}

bool RecordChangeBroker::change(const Change &change)
{
    if (!m_record)
        return true;
    if (QThread::currentThread() == thread()) {
        Request request;
        request.change = change;
        // Nothing here could serve a change that waits: it waits as long as a window's change
        // waits at most at once.
        return apply(request, ProjektDataList::kUserInterfaceLockWaitMs) == State::Saved;
    }

    auto request = std::make_shared<Request>();
    request->change = change;
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
    QMetaObject::invokeMethod(this, &RecordChangeBroker::serve, Qt::QueuedConnection);
    while (!request->done)
        m_served.wait(&m_mutex);
    return request->saved;
}

RecordChangeBroker::State RecordChangeBroker::apply(Request &request, int lockWaitMs)
{
    const Change &change = request.change;
    if (!request.applied) {
        change(*m_record);
        // The run's copy too: its step waits for this change, so the copy is not read meanwhile.
        if (m_runCopy)
            change(*m_runCopy);
        request.applied = true;
    }
    QString error;
    bool saved = true;
    if (m_save) {
        saved = m_save(change, &error);
    } else if (ProjektDataList *list = m_record->getOwnerList()) {
        // By the record's id, on the list file as it is now: other processes change it as well.
        const ProjektDataList::FileResult result = list->saveRecordChange(*m_record, change, lockWaitMs);
        // Another process saves the list just now: the step waits, the window goes on, and the
        // change is saved as soon as the lock is had. A run being stopped waits no longer.
        if (result == ProjektDataList::FileResult::NotLocked &&
            lockWaitMs < ProjektDataList::kUserInterfaceLockWaitMs && !isStopping()) {
            if (!request.toldWaiting) {
                request.toldWaiting = true;
                log(QStringLiteral(" ?> Die Änderung am Projekteintrag wartet, bis ein anderer Prozess die "
                                   "Projektliste freigibt: ") +
                    QDir::toNativeSeparators(list->lockFilePath()));
            }
            return State::Waits;
        }
        if (result == ProjektDataList::FileResult::NotSaved) {
            saved = false;
            error = list->lastSaveError();
        } else if (result == ProjektDataList::FileResult::NotLocked ||
                   result == ProjektDataList::FileResult::NotRead) {
            log(QStringLiteral(" !! Die Änderung am Projekteintrag wurde nicht gespeichert, ") +
                list->problemText(result));
            return State::Failed;
        }
    }
    if (!saved)
        log(QStringLiteral(" !! Die Projektliste konnte nicht gespeichert werden: ") + error);
    return saved ? State::Saved : State::Failed;
}

void RecordChangeBroker::serve()
{
    QList<std::shared_ptr<Request>> pending;
    {
        QMutexLocker lock(&m_mutex);
        pending.swap(m_requests);
    }
    if (pending.isEmpty())
        return;
    // In the order asked for: once one waits for the list's lock, the ones after it wait too.
    // A stop tries the waiting ones once more, with the wait of a window's change.
    const int lockWaitMs =
        isStopping() ? ProjektDataList::kUserInterfaceLockWaitMs : QueuedListChanges::kTryWaitMs;
    qsizetype served = 0;
    for (; served < pending.size(); ++served) {
        const State state = apply(*pending.at(served), lockWaitMs);
        if (state == State::Waits)
            break;
        pending.at(served)->saved = state == State::Saved;
    }
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < served; ++i)
        pending.at(i)->done = true;
    if (served < pending.size()) {
        m_requests = pending.mid(served) + m_requests;
        QTimer::singleShot(QueuedListChanges::kRetryIntervalMs, this, &RecordChangeBroker::serve);
    }
    m_served.wakeAll();
}

bool RecordChangeBroker::serveWhileWaiting(QThread &thread, int timeoutMs)
{
    // Waits in short slices so that a step waiting for a record change gets it meanwhile.
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                : QDeadlineTimer(timeoutMs));
    for (;;) {
        serve();
        const qint64 left = deadline.remainingTime();
        if (thread.wait(QDeadlineTimer(left < 0 ? 20 : qMin<qint64>(left, 20))))
            return true;
        if (deadline.hasExpired())
            return false;
    }
}
