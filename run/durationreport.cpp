/*
 * Passes a run's late lines to the log while one is set, otherwise to the history file or a
 * waiting list, and also to the terminal. One mutex guards the targets and stays held during
 * callbacks and file writes, so a callback that calls back into the same report would deadlock.
 */
#include "run/durationreport.h"

#include "run/runhistory.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>

void DurationReport::openLog(Line log)
{
    QMutexLocker lock(&m_mutex);
    m_log = std::move(log);
}

void DurationReport::closeLog()
{
    // Waits for a log call in progress, because report() makes it under this lock.
    QMutexLocker lock(&m_mutex);
    m_log = nullptr;
}

void DurationReport::historyComplete(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_historyComplete = true;
    m_historyFile = path;
    // With an empty path the waiting lines are dropped, and report() writes later ones to no file.
    if (!path.isEmpty()) {
        for (const QString &line : std::as_const(m_waiting))
            appendToHistory(path, line);
    }
    m_waiting.clear();
}

void DurationReport::setTerminal(Line terminal)
{
    QMutexLocker lock(&m_mutex);
    m_terminal = std::move(terminal);
}

void DurationReport::report(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    if (m_log) {
        m_log(line);
        return;
    }
    // The last write of the file rewrites it as a whole: a line appended before would be lost.
    if (!m_historyComplete)
        m_waiting << line;
    else if (!m_historyFile.isEmpty())
        appendToHistory(m_historyFile, line);
    if (m_terminal)
        m_terminal(line);
}

bool DurationReport::appendToHistory(const QString &path, const QString &line)
{
    // A file pruned meanwhile is not made anew with this line alone.
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning().noquote() << QStringLiteral("Das Protokoll des Laufs ") + QDir::toNativeSeparators(path) +
                                    QStringLiteral(" ließ sich nicht ergänzen: ") + line.trimmed();
        return false;
    }
    const QByteArray bytes = RunHistory::shownPiece(line).toUtf8() + '\n';
    // The comparison counts UTF-8 bytes, not characters; flush() reveals errors that the buffered
    // write has not met yet.
    return file.write(bytes) == bytes.size() && file.flush();
}
