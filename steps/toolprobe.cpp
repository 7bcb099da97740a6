#include "steps/toolprobe.h"

#include "platform/launch.h"
#include "platform/processhandle.h"
#include "steps/commandrunner.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

namespace {

QString searchPathText()
{
    const QStringList folders = Platform::searchPathFolders();
    return folders.isEmpty() ? QStringLiteral("nicht im Suchpfad, der leer ist")
                             : QStringLiteral("nicht im Suchpfad: ") + folders.join(QStringLiteral(", "));
}

// The environment of every probe: git asks nobody for credentials, on a terminal or (Git
// Credential Manager) in a window of its own, since nobody would answer within the probe's time;
// and "git status" leaves the index as it is (it would otherwise refresh it in passing), so that
// a probe writes nothing into the repository.
QProcessEnvironment probeEnvironment()
{
    QProcessEnvironment environment = CommandRunner::withoutPrompts(QProcessEnvironment::systemEnvironment());
    environment.insert(QStringLiteral("GCM_INTERACTIVE"), QStringLiteral("never"));
    environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    return environment;
}

// Ends a probe that is still running, with what it started (ssh, a remote helper), which would
// otherwise go on holding the connection.
void endProbe(QProcess &process, ProcessHandle &handle)
{
    if (handle.isOpen() || handle.open(process))
        handle.kill();
    process.kill();
    process.waitForFinished(-1);
    handle.close();
}

} // namespace

QString resolvedProgram(const QString &path)
{
    if (path.isEmpty())
        return QString();
    if (QFileInfo(path).fileName() == path)
        return QStandardPaths::findExecutable(path);
    return path;
}

QString toolName(const QString &path, const QString &fallback)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? fallback : name;
}

QString toolProblem(const QString &name, const QString &path, const QString &lookedAt, const QString &advice)
{
    if (path.isEmpty())
        return QStringLiteral("Werkzeug nicht gefunden: ") + name +
               QStringLiteral(" (kein Pfad eingestellt)");
    const QString program = resolvedProgram(path);
    if (program.isEmpty())
        return QStringLiteral("Werkzeug nicht gefunden: ") + name + QStringLiteral(" (") +
               (lookedAt.isEmpty() ? QString() : lookedAt + QStringLiteral("; ")) + searchPathText() +
               QStringLiteral(")") + advice;
    const QFileInfo info(program);
    if (!info.exists())
        return QStringLiteral("Werkzeug nicht gefunden: ") + name + QStringLiteral(" (") + program +
               QStringLiteral(")") + advice;
    if (!info.isFile() || !info.isExecutable())
        return QStringLiteral("Werkzeug nicht ausführbar: ") + program;
    return QString();
}

GitProbeResult probeGit(const QString &git, const QStringList &arguments, const QString &folder,
                        int timeoutMs, const std::function<bool()> &stopRequested)
{
    GitProbeResult result;
    if (!QFileInfo(folder).isDir())
        return result;
    auto stopped = [&stopRequested] { return stopRequested && stopRequested(); };
    QProcess process;
    process.setWorkingDirectory(folder);
    // No terminal input and no terminal: a program that would ask there fails at once.
    ProcessHandle::prepare(process);
    process.setProcessEnvironment(probeEnvironment());
    process.start(git, arguments, QIODevice::ReadOnly);
    ProcessHandle handle;
    if (!process.waitForStarted(timeoutMs)) {
        result.outcome = process.error() == QProcess::FailedToStart ? GitProbeResult::Outcome::NotStarted
                                                                    : GitProbeResult::Outcome::TimedOut;
        endProbe(process, handle);
        return result;
    }
    handle.open(process);
    // Read as it comes: a probe may print more than a pipe holds.
    const QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired() && !stopped()) {
        process.waitForFinished(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
        result.output += process.readAllStandardOutput();
        process.readAllStandardError();
    }
    if (process.state() != QProcess::NotRunning) {
        result.outcome = GitProbeResult::Outcome::TimedOut;
        endProbe(process, handle);
        return result;
    }
    result.output += process.readAllStandardOutput();
    result.succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return result;
}

QString shownRemoteUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty() && !parsed.password().isEmpty())
        return parsed.toString(QUrl::RemovePassword);
    return url;
}
