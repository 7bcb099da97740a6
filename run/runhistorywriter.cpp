#include "run/runhistorywriter.h"

RunHistoryWriter::RunHistoryWriter(QObject *parent)
    : QObject(parent)
{}

bool RunHistoryWriter::begin(int mode, bool dryRun, const ProjektData *project, const TaskOptions &options,
                             const QDateTime &started, const QString &folder)
{
    m_run = RunHistory::Run();
    m_run.mode = mode;
    m_run.dryRun = dryRun;
    m_run.project = project;
    m_run.options = options;
    m_run.started = started;
    m_log.clear();
    m_error.clear();
    m_file = std::make_unique<RunHistoryFile>();
    if (m_file->begin(run(0), folder))
        return true;
    m_error = m_file->error();
    return false;
}

RunHistory::Run RunHistoryWriter::run(qint64 durationMs, Fennwerk::RunResult result) const
{
    RunHistory::Run run = m_run;
    run.durationMs = durationMs;
    run.result = result;
    return run;
}

void RunHistoryWriter::update(qint64 durationMs)
{
    if (m_file && m_file->isOpen() && isKeeping())
        m_file->update(run(durationMs));
}

void RunHistoryWriter::keep(const QString &text, const QByteArray &shown)
{
    // The run's file takes the log as it comes; only without one (also one that could not be
    // created) is it kept here until the end.
    if (m_file && m_file->isOpen())
        m_file->appendShown(shown);
    else
        m_log.append(text);
}

bool RunHistoryWriter::finish(qint64 durationMs, Fennwerk::RunResult result, bool began, bool wait,
                              const Done &done)
{
    if (!isKeeping())
        return false;
    const RunHistory::Run last = run(durationMs, result);
    // Kept once.
    m_run.started = QDateTime();
    if (m_file && m_file->isOpen()) {
        if (!wait) {
            // A long log takes a while to be written anew; this thread goes on meanwhile.
            m_endingFile = std::move(m_file);
            m_endingFile->finish(last, this, [this, done](const QString &path, const QString &error) {
                m_endingFile.reset();
                done(path, error);
            });
            return true;
        }
        QString error;
        const QString path = m_file->finish(last, &error);
        m_file.reset();
        done(path, error);
        return true;
    }
    m_file.reset();
    // A run that could not begin its file did nothing that its file would have to tell.
    if (!began) {
        m_log = QStringList();
        return false;
    }
    // A dry run's file that could not be written at the start is tried once more, as a whole: the
    // disk may have room again. Its log was kept here meanwhile.
    QString error;
    const QString path = RunHistory::write(last, m_log, &error);
    m_log = QStringList();
    done(path, error);
    return true;
}

QString RunHistoryWriter::waitForEnding()
{
    if (!m_endingFile)
        return QString();
    // Its last write was handed over but its end not yet heard of: the destructor waits for the
    // write, then the file is complete.
    const QString path = m_endingFile->path();
    m_endingFile.reset();
    return path;
}
