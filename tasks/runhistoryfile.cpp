#include "tasks/runhistoryfile.h"

#include <QDebug>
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
    m_path = RunHistory::begin(run, folder);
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
    if (!m_append.open(QIODevice::WriteOnly | QIODevice::Append))
        qWarning().noquote() << QStringLiteral("Run log could not be opened: ") + m_path;
}

void RunHistoryFile::append(const QString &piece)
{
    if (!m_append.isOpen())
        return;
    m_append.write(RunHistory::shownPiece(piece).toUtf8());
    m_append.write("\n");
    // Handed to the system at once: a program that is killed loses nothing it showed.
    m_append.flush();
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

QString RunHistoryFile::finish(const RunHistory::Run &run, const QStringList &log)
{
    m_append.close();
    if (m_path.isEmpty())
        return QString();
    const QString path = m_path;
    setLive(m_path, false);
    m_path.clear();
    if (!RunHistory::rewrite(path, run, log))
        return QString();
    RunHistory::prune(m_folder);
    return path;
}
