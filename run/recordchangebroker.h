#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <memory>

class ProjektData;
class QThread;

// Carries out the record changes that a run's steps ask for on the thread that owns the project
// list (the user-interface thread), on the list's record and on the run's copy, and saves the
// list; the step waits until its change is done.
//
// Thread boundary: the broker lives in the owning thread; change() is called in any thread,
// everything else in the owning thread. A change asked for in another thread is served by the
// owning thread's event loop, and also while serveWhileWaiting() waits for the run's thread, so
// such a wait never blocks a step that waits for its change.
class RecordChangeBroker : public QObject
{
    Q_OBJECT

public:
    using Change = std::function<void(ProjektData &)>;
    using Save = std::function<bool(const Change &change, QString *error)>;

    // record: the list's record (owning thread only), may be null: then every change is done at
    // once with nothing to do. save: read at each change, so that its owner may set it any time
    // before (see Worker::saveRecordChange); when empty, the record's own list saves the change.
    RecordChangeBroker(ProjektData *record, const Save &save, QObject *parent = nullptr);

    // What the broker reports in the run's log, and whether the run was asked to stop (which
    // gives up waiting for another process's lock); set before the first change.
    std::function<void(const QString &)> log;
    std::function<bool()> stopRequested;
    // The run's own copy of the record, changed with the list's one; null between runs.
    void setRunCopy(ProjektData *copy) { m_runCopy = copy; }

    // Makes the change and saves the list; false when it could not be saved (the log says why).
    // Waits in any thread but the owning one until the owning thread has done it.
    bool change(const Change &change);

    // Waits for thread to end, serving the changes meanwhile; false when it still runs after
    // timeoutMs (negative: waits for ever).
    bool serveWhileWaiting(QThread &thread, int timeoutMs);

private:
    struct Request;
    enum class State { Saved, Failed, Waits };

    // Makes the change on the records (once) and saves it; Waits, having said so in the log once,
    // when another process held the list's lock for lockWaitMs and a shorter wait than a window's
    // was asked for: serve() tries again a moment later.
    State apply(Request &request, int lockWaitMs);
    void serve();
    bool isStopping() const { return stopRequested && stopRequested(); }

    ProjektData *m_record = nullptr;
    ProjektData *m_runCopy = nullptr;
    const Save &m_save;

    QMutex m_mutex;
    QWaitCondition m_served;
    QList<std::shared_ptr<Request>> m_requests;
};
