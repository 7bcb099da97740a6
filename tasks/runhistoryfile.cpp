#include "tasks/runhistoryfile.h"

#include <QDebug>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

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
    setLive(m_path, false);
}

bool RunHistoryFile::isLive(const QString &path)
{
    QMutexLocker lock(&g_liveMutex);
    return g_live.contains(path);
}

bool RunHistoryFile::begin(const RunHistory::Run &run, const QString &folder)
{
    m_folder = folder;
    m_error.clear();
    m_path = RunHistory::begin(run, folder, &m_error);
    setLive(m_path, true);
    reopen();
    return !m_path.isEmpty();
}

void RunHistoryFile::reopen()
{
    m_append.close();
    if (m_path.isEmpty())
        return;
    m_append.setFileName(m_path);
    // Unbuffered: each piece is handed to the system at once, so a program that is killed loses
    // nothing it showed, and a write that fails is seen at once.
    if (!m_append.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        appendFailed();
}

void RunHistoryFile::appendFailed()
{
    // Said once; the last write, which writes the whole file anew, tells whether the log was kept.
    if (!m_appendWarned)
        qWarning().noquote() << QStringLiteral(
                                    "Das Protokoll des Laufs kann nicht fortgeschrieben werden: ") +
                                    QDir::toNativeSeparators(m_path) + QStringLiteral(": ") +
                                    m_append.errorString();
    m_appendWarned = true;
    m_append.close();
}

void RunHistoryFile::append(const QString &piece)
{
    if (!m_append.isOpen())
        return;
    const QByteArray bytes = RunHistory::shownPiece(piece).toUtf8() + '\n';
    if (m_append.write(bytes) != bytes.size())
        appendFailed();
}

void RunHistoryFile::update(const RunHistory::Run &run, const QStringList &log)
{
    if (m_path.isEmpty())
        return;
    // The file is replaced: the open handle would go on writing into the old one.
    m_append.close();
    RunHistory::rewrite(m_path, run, log);
    reopen();
}

QString RunHistoryFile::finish(const RunHistory::Run &run, const QStringList &log, QString *error)
{
    m_append.close();
    if (m_path.isEmpty()) {
        if (error)
            *error = m_error;
        return QString();
    }
    const QString path = m_path;
    setLive(m_path, false);
    m_path.clear();
    if (!RunHistory::rewrite(path, run, log, error))
        return QString();
    RunHistory::prune(m_folder);
    return path;
}
