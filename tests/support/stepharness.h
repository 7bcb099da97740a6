#pragma once

#include "data/toolpaths.h"
#include "data/identity.h"
#include "data/projektdata.h"
#include "platform/settingsstore.h"
#include "steps/commandrunner.h"
#include "steps/filegate.h"
#include "steps/stepcontext.h"
#include "steps/taskoptions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <memory>

// What the worker gives a step, built by hand in the test thread: the four processes, a runner,
// a log that keeps the steps' own lines apart from the forwarded git output, an interruption
// flag and a record change that runs at once.
class StepHarness
{
public:
    explicit StepHarness(ProjektData *project)
        : runner([this](const QString &text) { stepLog(text); })
        , files([this](const QString &text) { stepLog(text); })
    {
        context.project = project;
        context.options = &options;
        context.runner = &runner;
        context.files = &files;
        context.logProcess = &logProcess;
        context.auxProcess = &auxProcess;
        context.deployProcess = &deployProcess;
        context.repoProcess = &repoProcess;
        context.log = [this](const QString &text) { stepLog(text); };
        context.interruptionRequested = [this] { return interrupted; };
        context.changeRecord = [this](const std::function<void(ProjektData &)> &change) {
            ++recordChanges;
            change(*context.project);
            return true;
        };
        // The worker forwards the log process's output the same way.
        QObject::connect(&logProcess, &QProcess::readyReadStandardOutput, &logProcess, [this] {
            allLines << QStringLiteral("    ") + QString::fromUtf8(logProcess.readAllStandardOutput());
        });
        QObject::connect(&logProcess, &QProcess::readyReadStandardError, &logProcess, [this] {
            allLines << QStringLiteral("    ") + QString::fromUtf8(logProcess.readAllStandardError());
        });
    }

    ~StepHarness()
    {
        for (QProcess *process : {&logProcess, &auxProcess, &deployProcess, &repoProcess}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(-1);
            }
        }
    }

    StepHarness(const StepHarness &) = delete;
    StepHarness &operator=(const StepHarness &) = delete;

    void stepLog(const QString &text)
    {
        lines << text;
        allLines << text;
    }

    TaskOptions options;
    QProcess logProcess;
    QProcess auxProcess;
    QProcess deployProcess;
    QProcess repoProcess;
    CommandRunner runner;
    FileGate files;
    StepContext context;
    QStringList lines;    // what the steps and the runner logged
    QStringList allLines; // the same with the log process's output in between
    bool interrupted = false;
    int recordChanges = 0;
};

namespace StepTestTools {

// A release run with every option on, version 1.1.0.
inline TaskOptions everyOption()
{
    TaskOptions options;
    options.version = QStringLiteral("1.1.0");
    options.commitMessage = QStringLiteral("Release 1.1.0");
    options.copyRelease = options.cleanUpProject = options.offline_installer = options.online_installer =
        true;
    options.add_git_tag = options.update_updater_repo = options.updateVersionInFile = true;
    options.commit_nad_push_u_repo = options.gitAddAll = options.gitHochladen = true;
    options.installerGroup = options.gitGroup = options.repoGroup = true;
    return options;
}

inline QSettings settingsStore()
{
    return Platform::settingsStore(Identity::organizationName, Identity::applicationName);
}

// Git that reads no configuration of the machine or the user, with an identity for commits.
inline void isolateGit(const QString &folder)
{
    const QString config = folder + QStringLiteral("/gitconfig");
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("[user]\n\tname = Fennwerk Test\n\temail = test@fennwerk.invalid\n"
                   "[init]\n\tdefaultBranch = master\n[advice]\n\tdetachedHead = false\n");
    qputenv("GIT_CONFIG_GLOBAL", config.toLocal8Bit());
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    qputenv("GIT_AUTHOR_NAME", "Fennwerk Test");
    qputenv("GIT_AUTHOR_EMAIL", "test@fennwerk.invalid");
    qputenv("GIT_COMMITTER_NAME", "Fennwerk Test");
    qputenv("GIT_COMMITTER_EMAIL", "test@fennwerk.invalid");
    qputenv("GIT_TERMINAL_PROMPT", "0");
    // The temporary folders must never be taken for part of a repository above them.
    qputenv("GIT_CEILING_DIRECTORIES", QDir::tempPath().toLocal8Bit());
}

// A record for the .pro file at proFilePath with every choice off and every text empty, apart
// from the version line: "version.h" with the identifier "APP_VERSION".
inline std::unique_ptr<ProjektData> makeProject(const QString &proFilePath)
{
    const QString none;
    return std::make_unique<ProjektData>(
        QStringLiteral("App"), proFilePath, 1700000000000, none, QStringLiteral("APP_VERSION"), none, none,
        none, none, QStringLiteral("com.example.app"), none, none, false, false, false, false, false, false,
        false, false, false, none, false, false, false, false, false, none, false, none, false,
        QStringLiteral("version.h"), QStringLiteral("1.3.0"));
}

inline QString realGit()
{
    return QStandardPaths::findExecutable(QStringLiteral("git"));
}

// Runs git in folder and returns its standard output (trimmed); exitCode gets its exit code.
inline QString git(const QString &folder, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(realGit(), arguments);
    process.waitForFinished(-1);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The leaf elements of an XML file (name -> text; a name that occurs twice keeps its last
// text), with the reader's error text under "!error" when the file is not well-formed.
inline QMap<QString, QString> readXml(const QString &path)
{
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        values.insert(QStringLiteral("!error"), QStringLiteral("cannot open"));
        return values;
    }
    QXmlStreamReader reader(&file);
    QString text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            text.clear();
            break;
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            values.insert(reader.name().toString(), text);
            text.clear();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        values.insert(QStringLiteral("!error"), reader.errorString());
    return values;
}

// Every file and folder below root (relative path -> content, folders marked), leaving out the
// folder skip: a picture to compare before and after a step.
inline QMap<QString, QByteArray> snapshot(const QString &root, const QString &skip = QString())
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!skip.isEmpty() && (path == skip || path.startsWith(skip + QLatin1Char('/'))))
            continue;
        const QFileInfo info = it.fileInfo();
        entries.insert(QDir(root).relativeFilePath(path), info.isDir() ? QByteArray("<dir>") : readAll(path));
    }
    return entries;
}

} // namespace StepTestTools
