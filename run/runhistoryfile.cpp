#include "run/runhistoryfile.h"

#include "platform/atomicfile.h"

#include <algorithm>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThreadPool>

namespace {

// The files of this program's runs that are going on.
QMutex g_liveMutex;
QSet<QString> g_live;

void setLive(const QString &path, bool live)
{
    if (path.isEmpty())
        return;
    QMutexLocker lock(&g_liveMutex);
    if (live)
        g_live.insert(path);
    else
        g_live.remove(path);
}

} // namespace

RunHistoryFile::~RunHistoryFile()
{
    waitForWork();
    setLive(m_path, false);
}

bool RunHistoryFile::isLive(const QString &path)
{
    QMutexLocker lock(&g_liveMutex);
    return g_live.contains(path);
}

bool RunHistoryFile::begin(const RunHistory::Run &run, const QString &folder)
{
    waitForWork();
    m_folder = folder;
    m_finished = false;
    m_error.clear();
    m_appendWarned = false;
    m_path = RunHistory::begin(run, folder, &m_error);
    setLive(m_path, true);
    m_writePath = m_path;
    // The file ends after the header's empty line; the header's last line is the confirmed steps.
    m_logStart = m_logEnd = m_path.isEmpty() ? 0 : QFileInfo(m_path).size();
    m_confirmedAt = m_path.isEmpty() ? -1 : m_logStart - 2 - RunHistory::liveConfirmedWidth();
    m_unwritten.clear();
    reopen();
    return !m_path.isEmpty();
}

void RunHistoryFile::append(const QString &piece)
{
    appendShown(RunHistory::shownPiece(piece).toUtf8());
}

void RunHistoryFile::appendShown(const QByteArray &shown)
{
    if (!isOpen())
        return;
    hand({Job::Kind::Append, RunHistory::withoutClosingBreak(shown), nullptr, {}});
}

void RunHistoryFile::update(const RunHistory::Run &run)
{
    if (!isOpen())
        return;
    hand({Job::Kind::Confirm,
          run.summary.keys().leftJustified(RunHistory::liveConfirmedWidth()).toUtf8(),
          nullptr,
          {}});
}

void RunHistoryFile::finish(const RunHistory::Run &run, QObject *context, Done done)
{
    if (!isOpen()) {
        if (done && context)
            QMetaObject::invokeMethod(
                context, [done, error = m_error] { done(QString(), error); }, Qt::QueuedConnection);
        return;
    }
    m_finished = true;
    hand({Job::Kind::Finish, RunHistory::header(run).toUtf8() + '\n', context, std::move(done)});
}

QString RunHistoryFile::finish(const RunHistory::Run &run, QString *error)
{
    if (!isOpen()) {
        if (error)
            *error = m_error;
        return QString();
    }
    m_finished = true;
    QString result;
    QString why;
    hand({Job::Kind::Finish, RunHistory::header(run).toUtf8() + '\n', nullptr,
          [&result, &why](const QString &path, const QString &failed) {
              result = path;
              why = failed;
          }});
    waitForWork();
    if (error)
        *error = why;
    return result;
}

void RunHistoryFile::hand(Job job)
{
    if (job.kind == Job::Kind::Append)
        m_queuedBytes += job.bytes.size();
    QMutexLocker lock(&m_jobsMutex);
    m_jobs.append(std::move(job));
    if (!m_working) {
        m_working = true;
        // Each file's jobs are done in order, by one pool thread at a time.
        QThreadPool::globalInstance()->start([this] { work(); });
    }
}

void RunHistoryFile::waitForWork()
{
    QMutexLocker lock(&m_jobsMutex);
    while (m_working)
        m_idle.wait(&m_jobsMutex);
}

void RunHistoryFile::work()
{
    for (;;) {
        Job job;
        qsizetype joined = 0;
        {
            QMutexLocker lock(&m_jobsMutex);
            if (m_jobs.isEmpty()) {
                m_working = false;
                m_idle.wakeAll();
                return;
            }
            job = m_jobs.takeFirst();
            // Pieces that came one after another go into the file together.
            if (job.kind == Job::Kind::Append) {
                while (!m_jobs.isEmpty() && m_jobs.constFirst().kind == Job::Kind::Append) {
                    job.bytes += '\n';
                    job.bytes += m_jobs.takeFirst().bytes;
                    ++joined;
                }
            }
            // A later write of the header writes all that this one would.
            if (job.kind == Job::Kind::Confirm &&
                std::any_of(m_jobs.cbegin(), m_jobs.cend(),
                            [](const Job &later) { return later.kind != Job::Kind::Append; }))
                continue;
        }
        switch (job.kind) {
        case Job::Kind::Append:
            writeAppend(job.bytes);
            // The pieces, without the line breaks that joined them.
            m_queuedBytes -= job.bytes.size() - joined;
            break;
        case Job::Kind::Confirm:
            writeConfirmed(job.bytes);
            break;
        case Job::Kind::Finish: {
            m_append.close();
            QString error;
            const bool written = writeRewrite(job.bytes, &error) || writeInPlace(job.bytes);
            const QString path = written ? m_writePath : QString();
            setLive(m_writePath, false);
            m_writePath.clear();
            m_unwritten.clear();
            if (!path.isEmpty())
                RunHistory::prune(m_folder);
            if (!job.done)
                break;
            if (!job.context) {
                // The waiting finish(): its caller waits for this job.
                job.done(path, error);
                break;
            }
            const Done done = job.done;
            // The context is still there: its owner waits for this file before it goes.
            QMetaObject::invokeMethod(
                job.context, [done, path, error] { done(path, error); }, Qt::QueuedConnection);
            break;
        }
        }
        // The end is reported; the file that the last write replaced is let go apart from this
        // file's work, which the owner's end waits for (see writeRewrite()).
        if (m_replaced)
            QThreadPool::globalInstance()->start(
                [replaced = std::shared_ptr<QFile>(std::move(m_replaced))] { replaced->close(); });
    }
}

void RunHistoryFile::reopen()
{
    m_append.close();
    if (m_writePath.isEmpty())
        return;
    m_append.setFileName(m_writePath);
    if (!m_append.open(QIODevice::WriteOnly | QIODevice::Append))
        appendFailed(m_append.errorString());
}

void RunHistoryFile::appendFailed(const QString &reason)
{
    // Said once; the last write, which writes the whole file anew, tells whether the log was kept.
    if (!m_appendWarned)
        qWarning().noquote() << QStringLiteral(
                                    "Das Protokoll des Laufs kann nicht fortgeschrieben werden: ") +
                                    QDir::toNativeSeparators(m_writePath) + QStringLiteral(": ") + reason;
    m_appendWarned = true;
}

void RunHistoryFile::writeAppend(const QByteArray &shown)
{
    if (m_writePath.isEmpty())
        return;
    // After a piece that did not reach the file, the later ones wait with it for the next
    // rewrite, so that the file's log stays in order.
    if (m_unwritten.isEmpty() && m_append.isOpen()) {
        // Handed to the system at once: a program that is killed loses nothing it showed.
        if (m_append.write(shown) == shown.size() && m_append.write("\n", 1) == 1 && m_append.flush()) {
            m_logEnd += shown.size() + 1;
            return;
        }
        appendFailed(m_append.errorString());
        m_append.close();
    }
    m_unwritten.append(shown + '\n');
}

bool RunHistoryFile::writeConfirmed(const QByteArray &keys)
{
    if (m_writePath.isEmpty() || m_confirmedAt < 0 || keys.size() != RunHistory::liveConfirmedWidth())
        return false;
    // In its place: no byte of the file moves, and a full disk has room for it.
    QFile file(m_writePath);
    if (file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) && file.seek(m_confirmedAt) &&
        file.write(keys) == keys.size() && file.flush())
        return true;
    appendFailed(file.errorString());
    return false;
}

bool RunHistoryFile::writeInPlace(const QByteArray &head)
{
    // head is the closing header with its empty line; it takes the first one's place, its last
    // line (the confirmed steps) filled with blanks to the same length.
    const qint64 room = m_logStart - head.size();
    if (m_writePath.isEmpty() || m_confirmedAt < 0 || room < 0 || !head.endsWith("\n\n"))
        return false;
    const QByteArray placed = head.chopped(2) + QByteArray(room, ' ') + "\n\n";
    // Unbuffered: what a write could not put on the disk must not follow later, at the close.
    QFile file(m_writePath);
    // A piece cut short by the full disk goes: the log ends with its last whole piece.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || !file.seek(0) ||
        file.write(placed) != placed.size() || !file.resize(m_logEnd) || !file.flush()) {
        qWarning().noquote() << QStringLiteral(
                                    "Das Protokoll des Laufs konnte nicht abgeschlossen werden: ") +
                                    QDir::toNativeSeparators(m_writePath) + QStringLiteral(": ") +
                                    file.errorString();
        return false;
    }
    // What did not reach the file before, if the disk has room for it now.
    bool complete = file.seek(m_logEnd);
    for (const QByteArray &piece : std::as_const(m_unwritten)) {
        if (!complete || file.write(piece) != piece.size() || !file.flush()) {
            complete = false;
            break;
        }
        m_logEnd += piece.size();
    }
    if (complete) {
        m_unwritten.clear();
        return true;
    }
    file.resize(m_logEnd);
    qWarning().noquote() << QStringLiteral("Das Protokoll des Laufs ist unvollständig: ") +
                                QDir::toNativeSeparators(m_writePath) + QStringLiteral(": ") +
                                file.errorString();
    return false;
}

bool RunHistoryFile::writeRewrite(const QByteArray &head, QString *error)
{
    if (m_writePath.isEmpty())
        return false;
    // The new header, then the log as the file holds it, copied in slices (it may be far larger
    // than what should be held in memory), then what did not reach the file.
    auto replaced = std::make_unique<QFile>(m_writePath);
    QFile &old = *replaced;
    AtomicFile file(m_writePath);
    QString why;
    bool written = false;
    if (!old.open(QIODevice::ReadOnly))
        why = QDir::toNativeSeparators(m_writePath) + QStringLiteral(": ") + old.errorString();
    else
        written = file.open() && file.write(head);
    QString readError;
    written = written && file.writeFrom(old, m_logStart, m_logEnd - m_logStart, &readError);
    if (!readError.isEmpty())
        why = QDir::toNativeSeparators(m_writePath) + QStringLiteral(": ") + readError;
    qint64 unwritten = 0;
    for (const QByteArray &piece : std::as_const(m_unwritten)) {
        written = written && file.write(piece);
        unwritten += piece.size();
    }
#ifdef Q_OS_WIN
    // Closed before the new file takes its place: Windows replaces no file that is open.
    old.close();
#endif
    if (!written || !file.commit()) {
        file.discard();
        if (why.isEmpty())
            why = file.errorString();
        qWarning().noquote() << QStringLiteral("Das Protokoll des Laufs konnte nicht geschrieben werden: ") +
                                    why;
        if (error)
            *error = why;
        return false;
    }
    // Elsewhere the old file stays open a little longer: the system frees a long log's room when
    // its last handle goes, which takes a while, and that is not in the way of the end (work()).
    if (old.isOpen())
        m_replaced = std::move(replaced);
    const qint64 log = m_logEnd - m_logStart + unwritten;
    m_logStart = head.size();
    m_logEnd = m_logStart + log;
    m_unwritten.clear();
    return true;
}
