#include "run/projectrunlock.h"

#include "data/datafolders.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/processprobe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

namespace {

// A holder writes its note right after it took the lock and removes it right before it gives
// the lock up; a run that finds the lock taken waits this long for a note it can name.
constexpr int kNoteWaitMs = 1500;

QString noteText(const ProjectRunLock::Holder &holder)
{
    return QStringLiteral("pid=%1\nstarted=%2\nfrom=%3\nmode=%4\n")
        .arg(holder.pid)
        .arg(holder.started.toString(Qt::ISODate),
             holder.terminal ? QStringLiteral("terminal") : QStringLiteral("window"))
        .arg(holder.mode);
}

ProjectRunLock::Holder readNote(const QString &path)
{
    ProjectRunLock::Holder holder;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return holder;
    // A note is a few short lines; anything longer is no note of ours.
    const QStringList lines = QString::fromUtf8(file.read(4096)).split(QLatin1Char('\n'));
    ProjectRunLock::Holder read;
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QStringView key = QStringView(line).left(equals);
        const QString value = line.mid(equals + 1);
        if (key == QLatin1String("pid"))
            read.pid = value.toLongLong();
        else if (key == QLatin1String("started"))
            read.started = QDateTime::fromString(value, Qt::ISODate);
        else if (key == QLatin1String("from"))
            read.terminal = value == QLatin1String("terminal");
        else if (key == QLatin1String("mode"))
            read.mode = value.toInt();
    }
    return read.pid > 0 ? read : holder;
}

} // namespace

ProjectRunLock::~ProjectRunLock()
{
    unlock();
}

QString ProjectRunLock::lockFolder()
{
    return DataFolders::runLocks();
}

bool ProjectRunLock::tryLock(qint64 projectId, int mode)
{
    unlock();
    m_holder = Holder();
    m_refused = false;
    m_unavailable.clear();
    m_noteError.clear();

    const QString folder = lockFolder();
    // A holder killed in the middle of writing its note left the note's temporary file; no later
    // holder writes that name again.
    AtomicFile::removeLeftovers(folder);
    const QString base = folder + QString::number(projectId);
    const QString lockPath = base + QStringLiteral(".lock");
    const QString notePath = base + QStringLiteral(".holder");
    const QDeadlineTimer deadline(kNoteWaitMs);
    for (;;) {
        if (m_lock.lock(lockPath, 0))
            break;
        // Not taken because the file cannot be had at all: no run could ever take it.
        QFile probe(lockPath);
        if (!probe.open(QIODevice::ReadWrite)) {
            m_refused = true;
            m_unavailable = lockPath;
            return false;
        }
        probe.close();
        // A note of a process that is gone was left by a holder that died before the one now
        // holding the lock wrote its own.
        const Holder holder = readNote(notePath);
        const bool named = holder.known() && Platform::processIsRunning(holder.pid);
        if (named || deadline.hasExpired()) {
            m_holder = named ? holder : Holder();
            m_refused = true;
            return false;
        }
        QThread::msleep(10);
    }

    Holder own;
    own.pid = QCoreApplication::applicationPid();
    own.started = QDateTime::currentDateTime();
    own.terminal = !qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    own.mode = mode;
    // Without a note the lock holds all the same, but a refused run could not say who runs, and
    // the disk that took no note would take none of the run's files either: the caller decides.
    // The note is of use only while this process holds the lock, which it loses at any end: no
    // wait for the disk.
    if (!AtomicFile::save(notePath, noteText(own).toUtf8(), &m_noteError, AtomicFile::NotSynced))
        qWarning("%s",
                 qUtf8Printable(QStringLiteral("Die Notiz zur Projektsperre lässt sich nicht schreiben: ") +
                                m_noteError));
    m_notePath = notePath;
    return true;
}

void ProjectRunLock::unlock()
{
    if (!m_lock.isLocked())
        return;
    // Removed while the lock is still held, so that the next holder's note is never removed.
    QFile::remove(m_notePath);
    m_notePath.clear();
    m_lock.unlock();
}

QString ProjectRunLock::refusal(const QString &projectTitle) const
{
    if (!m_refused)
        return QString();
    const QString project = QStringLiteral("„") + projectTitle + QStringLiteral("“");
    if (!m_unavailable.isEmpty())
        return QStringLiteral("Für ") + project +
               QStringLiteral(" kann kein Lauf beginnen: die Sperrdatei ") +
               QDir::toNativeSeparators(m_unavailable) + QStringLiteral(" lässt sich nicht öffnen.");
    if (!m_holder.known())
        return QStringLiteral("Für ") + project +
               QStringLiteral(" läuft schon ein Lauf in einem anderen Fennwerk-Prozess.");

    QString run;
    switch (m_holder.mode) {
    case 4:
    case 5:
        run = QStringLiteral("ein Einrichtungslauf");
        break;
    case 6:
        run = QStringLiteral("ein Release-Lauf");
        break;
    default:
        run = QStringLiteral("ein Lauf");
        break;
    }
    QString where;
    if (m_holder.terminal)
        where = QStringLiteral("im Terminal");
    else if (m_holder.pid == QCoreApplication::applicationPid())
        where = QStringLiteral("in diesem Programmfenster");
    else
        where = QStringLiteral("im Programmfenster");
    QString started;
    if (m_holder.started.isValid())
        started = QStringLiteral("gestartet ") +
                  m_holder.started.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QLatin1Char(' ');
    return QStringLiteral("Für ") + project + QStringLiteral(" läuft schon ") + run + QStringLiteral(" (") +
           started + where + QStringLiteral(", Prozess ") + QString::number(m_holder.pid) +
           QStringLiteral(").");
}
