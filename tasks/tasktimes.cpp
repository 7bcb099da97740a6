#include "tasks/tasktimes.h"

#include "data/appdatadirectory.h"
#include "platform/atomicfile.h"
#include "platform/processfilelock.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>

namespace {

// Runs end in several threads at once; every load and every load-append-write holds this lock,
// so that no entry is lost and no half-written file is read.
QMutex g_fileLock;

// A command-line run and the window instance share the file: the threads of this process take
// g_fileLock first, then the process takes the lock file beside the history. A store holds both
// for milliseconds, and the system frees a lock whose holder died. Durations are a convenience:
// a run never waits longer than this for them, and then goes on without.
constexpr int kLockWaitMs = 2000;

// Both locks, or neither when they were not had within kLockWaitMs in all.
class StoreLock
{
public:
    explicit StoreLock(const QString &historyPath)
    {
        const QDeadlineTimer deadline(kLockWaitMs);
        if (!g_fileLock.tryLock(kLockWaitMs))
            return;
        if (!m_processLock.lock(historyPath + QStringLiteral(".lock"), int(deadline.remainingTime()))) {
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
        // Before the first completed run there is no file: an empty history, nothing to say.
        if (file.exists())
            qWarning("%s", qUtf8Printable(QStringLiteral("Die Laufzeitliste lässt sich nicht lesen: ") +
                                          QDir::toNativeSeparators(path) + QStringLiteral(" (") +
                                          file.errorString() + QLatin1Char(')')));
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

} // namespace

QString taskTimesFilePath()
{
    return appDataDirectory() + QStringLiteral("tasktimeslist.qt");
}

QList<TaskOptions> loadTaskTimes(bool *locked)
{
    const QString path = taskTimesFilePath();
    StoreLock lock(path);
    if (locked)
        *locked = !lock.held();
    if (!lock.held())
        return {};
    return readHistory(path).entries;
}

bool storeTaskTime(TaskOptions options, qint32 time, QString *error, bool *locked)
{
    options.time = time;
    const QString path = taskTimesFilePath();

    StoreLock lock(path);
    if (locked)
        *locked = !lock.held();
    if (!lock.held())
        return true;
    History history = readHistory(path);
    history.entries.append(options);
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
    QString why;
    if (!AtomicFile::save(path, content, &why)) {
        qWarning().noquote() << QStringLiteral("Die Laufzeitliste konnte nicht geschrieben werden: ") + why;
        if (error)
            *error = why;
        return false;
    }
    qDebug("List of structs stored successfully.");
    return true;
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
