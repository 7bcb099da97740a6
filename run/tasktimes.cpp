#include "run/tasktimes.h"

#include "data/datafolders.h"
#include "platform/atomicfile.h"
#include "platform/processfilelock.h"
#include "run/buildmarks.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

#include <atomic>
#include <limits>

namespace {

// Runs end in several threads at once; every load and every load-append-write holds this lock,
// so that no entry is lost and no half-written file is read.
QMutex g_fileLock;

// A command-line run and the window instance share the file: the threads of this process take
// g_fileLock first, then the process takes the lock file beside the history. A store holds both
// for milliseconds, and the system frees a lock whose holder died. A run never waits longer
// than this for them: a load then goes on without, a store goes to the background.
std::atomic<int> g_lockWaitMs{2000};
// A store handed to the background is made until this long after it was asked for. A disk under
// load keeps the lock for seconds, a minute is far beyond; the program's end waits for it.
std::atomic<int> g_retryMs{60000};

// Both locks, or neither when they were not had within waitMs in all.
class StoreLock
{
public:
    StoreLock(const QString &historyPath, int waitMs)
    {
        const QDeadlineTimer deadline(waitMs);
        if (!g_fileLock.tryLock(waitMs))
            return;
        if (!m_processLock.lock(historyPath + QStringLiteral(".lock"),
                                int(qMax<qint64>(0, deadline.remainingTime())))) {
            g_fileLock.unlock();
            return;
        }
        m_held = true;
    }
    ~StoreLock()
    {
        if (!m_held)
            return;
        m_processLock.unlock();
        g_fileLock.unlock();
    }
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    bool held() const { return m_held; }

private:
    ProcessFileLock m_processLock;
    bool m_held = false;
};

// The store keeps the newest entries only; the estimate averages over them.
constexpr qint32 kKeptEntries = 10000;

constexpr qint64 kCountSize = 4;
constexpr qint64 kEntrySize = 14;

struct History
{
    QList<TaskOptions> entries;
    bool damaged = false; // read with an error: the file's content is not a whole history
};

void readKeys(QDataStream &in, TaskOptions &entry)
{
    in >> entry.copyRelease >> entry.cleanUpProject >> entry.offline_installer >> entry.online_installer >>
        entry.add_git_tag >> entry.update_updater_repo >> entry.updateVersionInFile >>
        entry.commit_nad_push_u_repo >> entry.gitAddAll >> entry.gitHochladen;
}

void writeKeys(QDataStream &out, const TaskOptions &entry)
{
    out << entry.copyRelease << entry.cleanUpProject << entry.offline_installer << entry.online_installer
        << entry.add_git_tag << entry.update_updater_repo << entry.updateVersionInFile
        << entry.commit_nad_push_u_repo << entry.gitAddAll << entry.gitHochladen;
}

// Called with the lock held.
History readHistory(const QString &path)
{
    History history;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Also before the first completed run, when there is no file yet; the reason below it.
        qWarning("Failed to open file for reading.");
        qWarning("%s",
                 qUtf8Printable(QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString()));
        return history;
    }

    QDataStream in(&file);
    qint32 count = 0;
    in >> count;
    // The count comes from the file: a negative one, or one the file's bytes cannot hold, is a
    // damaged file and must not decide how much is allocated.
    const qint64 room = (file.size() - kCountSize) / kEntrySize;
    if (in.status() != QDataStream::Ok || count < 0 || count > room) {
        history.damaged = true;
        return history;
    }

    // Only the newest entries are kept (a file of an older program may hold more): the ones
    // before them are skipped unread, so a long history costs no more than a short one.
    const qint32 skipped = count > kKeptEntries ? count - kKeptEntries : 0;
    if (skipped > 0 && !file.seek(kCountSize + qint64(skipped) * kEntrySize)) {
        history.damaged = true;
        return history;
    }
    history.entries.reserve(count - skipped);
    for (qint32 i = skipped; i < count; ++i) {
        TaskOptions entry;
        readKeys(in, entry);
        in >> entry.time;
        if (in.status() != QDataStream::Ok) {
            history.entries.clear();
            history.damaged = true;
            break;
        }
        history.entries.append(entry);
    }
    // Which of them built the program, in the block after the entries, where there is one.
    if (!history.damaged && file.size() - file.pos() == BuildMarks::blockSize(count))
        BuildMarks::apply(file.read(BuildMarks::blockSize(count)), count, skipped, history.entries);
    return history;
}

// Keeps the damaged file once, beside the history, before a store replaces it.
void keepDamagedFile(const QString &path)
{
    const QString copyPath = path + QStringLiteral("_damaged");
    QFile damaged(path);
    if (!damaged.open(QIODevice::ReadOnly) || !AtomicFile::save(copyPath, damaged.readAll())) {
        qWarning().noquote() << QStringLiteral("Die beschädigte Laufzeitliste ") +
                                    QDir::toNativeSeparators(path) + QStringLiteral(" ließ sich nicht als ") +
                                    QDir::toNativeSeparators(copyPath) + QStringLiteral(" aufbewahren.");
        return;
    }
    qWarning().noquote() << QStringLiteral("Die Laufzeitliste ") + QDir::toNativeSeparators(path) +
                                QStringLiteral(" war beschädigt und ist als ") +
                                QDir::toNativeSeparators(copyPath) + QStringLiteral(" aufbewahrt.");
}

// Appends entries to the history at path and rewrites the file; called with the lock held.
// False, with *why naming the file and the system's reason, when the file could not be written.
bool writeEntries(const QString &path, const QList<TaskOptions> &added, QString *why)
{
    History history = readHistory(path);
    history.entries.append(added);
    if (history.entries.size() > kKeptEntries)
        history.entries.remove(0, history.entries.size() - kKeptEntries);

    if (history.damaged)
        keepDamagedFile(path);

    // The old history stays whole until the new file is complete.
    QByteArray content;
    QDataStream out(&content, QIODevice::WriteOnly);
    out << qint32(history.entries.size());
    for (const TaskOptions &entry : std::as_const(history.entries)) {
        writeKeys(out, entry);
        out << entry.time;
    }
    content += BuildMarks::block(history.entries);
    if (!AtomicFile::save(path, content, why)) {
        qWarning("Failed to open file for writing.");
        qWarning("%s", qUtf8Printable(*why));
        return false;
    }
    qDebug("List of structs stored successfully.");
    return true;
}

// A store that did not get the lock in time, waiting in the background.
struct PendingStore
{
    TaskOptions entry;
    QDeadlineTimer until; // given up when the lock is not had by then
    TaskTimeDropped dropped;
};

// One job on the global pool makes every waiting store of this process, so that stores that
// wait never hold more than one of its threads (the run history writes through it as well).
QMutex g_pendingMutex;
QList<PendingStore> g_pending;
bool g_retrying = false;

QList<PendingStore> takePending()
{
    QMutexLocker lock(&g_pendingMutex);
    QList<PendingStore> taken;
    taken.swap(g_pending);
    return taken;
}

void giveUp(const PendingStore &store, const QString &reason)
{
    qWarning().noquote() << QStringLiteral("Die Dauer eines Laufs wurde nicht gespeichert: ") + reason;
    if (store.dropped)
        store.dropped(reason);
}

void retryPending()
{
    const QString path = taskTimesFilePath();
    for (;;) {
        qint64 waitMs = 0;
        {
            QMutexLocker lock(&g_pendingMutex);
            if (g_pending.isEmpty()) {
                g_retrying = false;
                return;
            }
            // Until the first of them is due; later ones are waited for in the next turn.
            waitMs = std::numeric_limits<int>::max();
            for (const PendingStore &store : std::as_const(g_pending))
                waitMs = qMin(waitMs, qMax<qint64>(0, store.until.remainingTime()));
        }
        QList<PendingStore> failed;
        QString why;
        {
            StoreLock lock(path, int(waitMs));
            if (lock.held()) {
                // A store of this process that got the lock meanwhile may have made them.
                const QList<PendingStore> taken = takePending();
                QList<TaskOptions> entries;
                for (const PendingStore &store : taken)
                    entries << store.entry;
                if (!entries.isEmpty() && !writeEntries(path, entries, &why))
                    failed = taken;
            } else {
                why = QStringLiteral("der Speicher der Laufzeiten blieb gesperrt");
                QMutexLocker pending(&g_pendingMutex);
                for (qsizetype i = g_pending.size() - 1; i >= 0; --i) {
                    if (g_pending.at(i).until.hasExpired())
                        failed.prepend(g_pending.takeAt(i));
                }
            }
        }
        for (const PendingStore &store : std::as_const(failed))
            giveUp(store, why);
    }
}

void defer(PendingStore store)
{
    QMutexLocker lock(&g_pendingMutex);
    g_pending.append(std::move(store));
    if (g_retrying)
        return;
    g_retrying = true;
    QThreadPool::globalInstance()->start(&retryPending);
}

} // namespace

QString taskTimesFilePath()
{
    return DataFolders::taskTimesFile();
}

QList<TaskOptions> loadTaskTimes(bool *locked)
{
    const QString path = taskTimesFilePath();
    StoreLock lock(path, g_lockWaitMs);
    if (locked)
        *locked = !lock.held();
    if (!lock.held())
        return {};
    return readHistory(path).entries;
}

bool storeTaskTime(TaskOptions options, qint32 time, QString *error, bool *deferred, TaskTimeDropped dropped)
{
    options.time = time;
    const QString path = taskTimesFilePath();

    StoreLock lock(path, g_lockWaitMs);
    if (deferred)
        *deferred = !lock.held();
    if (!lock.held()) {
        defer({options, QDeadlineTimer(g_retryMs.load()), std::move(dropped)});
        return true;
    }
    // Stores of this process still waiting in the background go first, in the order they came.
    const QList<PendingStore> earlier = takePending();
    QList<TaskOptions> entries;
    for (const PendingStore &store : earlier)
        entries << store.entry;
    entries << options;
    QString why;
    if (!writeEntries(path, entries, &why)) {
        for (const PendingStore &store : earlier)
            giveUp(store, why);
        if (error)
            *error = why;
        return false;
    }
    return true;
}

void setTaskTimesLockWaits(int waitMs, int retryMs)
{
    g_lockWaitMs = waitMs;
    g_retryMs = retryMs;
}

quint32 estimatedTime(const TaskOptions &options, bool *locked)
{
    const QList<TaskOptions> entries = loadTaskTimes(locked);
    quint32 sum = 0;
    qint32 count = 0;
    for (const TaskOptions &entry : entries) {
        if (sameKeys(options, entry)) {
            ++count;
            sum += quint32(entry.time);
        }
    }
    if (count > 0) {
        const qint32 average = qint32(sum) / count;
        qDebug().noquote().nospace() << " summed time: " << sum << " entries: " << count
                                     << " avg: " << average;
        return quint32(average);
    }
    qDebug(" no saved time for this task!");
    return options.version.isEmpty() ? 10 : 400;
}

bool sameKeys(const TaskOptions &a, const TaskOptions &b)
{
    const struct
    {
        const char *name;
        bool TaskOptions::*flag;
    } keys[] = {
        {"copyRelease", &TaskOptions::copyRelease},
        {"cleanUpProject", &TaskOptions::cleanUpProject},
        {"offline_installer", &TaskOptions::offline_installer},
        {"online_installer", &TaskOptions::online_installer},
        {"add_git_tag", &TaskOptions::add_git_tag},
        {"update_updater_repo", &TaskOptions::update_updater_repo},
        {"updateVersionInFile", &TaskOptions::updateVersionInFile},
        {"commit_nad_push_u_repo", &TaskOptions::commit_nad_push_u_repo},
        {"gitAddAll", &TaskOptions::gitAddAll},
        {"gitHochladen", &TaskOptions::gitHochladen},
        // Not one of the ten flags of an entry, but a run that builds takes longer.
        {"buildProject", &TaskOptions::buildProject},
    };

    bool same = true;
    for (const auto &key : keys)
        same = same && a.*key.flag == b.*key.flag;
    if (same) {
        qDebug("Keys are the same.");
        return true;
    }

    QString line = QStringLiteral("Keys are different:");
    for (const auto &key : keys) {
        line += QLatin1Char(' ') + QLatin1String(key.name) + QLatin1Char(':') +
                QString::number(int(a.*key.flag)) + QLatin1Char('-') + QString::number(int(b.*key.flag));
    }
    qDebug().noquote() << line;
    return false;
}
