#include "tasks/tasktimes.h"

#include "data/appdatadirectory.h"
#include "platform/atomicfile.h"
#include "platform/processfilelock.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Runs end in several threads at once; every load and every load-append-write holds this lock,
// so that no entry is lost and no half-written file is read.
QMutex g_fileLock;

// A command-line run and the window instance share the file: the threads of this process take
// g_fileLock first, then the process takes the lock file beside the history. A store holds it
// for milliseconds, and the system frees a lock whose holder died.
constexpr int kLockWaitMs = 20000;

class ProcessLock
{
public:
    explicit ProcessLock(const QString &historyPath)
    {
        // Going on without it risks one lost entry; waiting for ever would hang the run's end.
        if (!m_lock.lock(historyPath + QStringLiteral(".lock"), kLockWaitMs))
            qWarning("Task time list: lock not obtained, going on without it.");
    }

private:
    ProcessFileLock m_lock;
};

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
        qWarning("Failed to open file for reading.");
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

    history.entries.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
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
        qWarning().noquote() << QStringLiteral("Damaged task time list could not be kept as ") + copyPath;
        return;
    }
    qWarning().noquote() << QStringLiteral("Damaged task time list kept as ") + copyPath;
}

} // namespace

QString taskTimesFilePath()
{
    return appDataDirectory() + QStringLiteral("tasktimeslist.qt");
}

QList<TaskOptions> loadTaskTimes()
{
    const QString path = taskTimesFilePath();
    QMutexLocker lock(&g_fileLock);
    ProcessLock processLock(path);
    return readHistory(path).entries;
}

bool storeTaskTime(TaskOptions options, qint32 time, QString *error)
{
    options.time = time;
    const QString path = taskTimesFilePath();

    QMutexLocker lock(&g_fileLock);
    ProcessLock processLock(path);
    History history = readHistory(path);
    history.entries.append(options);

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

quint32 estimatedTime(const TaskOptions &options)
{
    const QList<TaskOptions> entries = loadTaskTimes();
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
