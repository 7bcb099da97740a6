#include "tasks/gitsteps.h"

#include "data/toolpaths.h"
#include "data/projektdata.h"
#include "tasks/commandrunner.h"
#include "tasks/filegate.h"
#include "tasks/leftoverfiles.h"
#include "tasks/pathargument.h"
#include "tasks/taskoptions.h"
#include "tasks/userfile.h"

#include <QDebug>
#include <QProcess>
#include <QStringList>

#include <optional>

namespace {

const QString kFailed = QStringLiteral("    ...failed!");

// Runs git steps on one project: every command goes through the run's command runner, whose
// start-failure line is followed by the step's own failure line.
class Git
{
public:
    explicit Git(const StepContext &context)
        : m_context(context)
        , m_program(gitExecutablePath())
        , m_directory(context.project->projectDirectory())
    {}

    const QString &directory() const { return m_directory; }

    void log(const QString &text) const { m_context.log(text); }
    bool interrupted() const { return m_context.interruptionRequested(); }

    // A command that changes the repository or the remote, on the log process, whose output the
    // log shows (a dry run lists it). False (after "    ...failed!") when it could not be started
    // or finished with an exit code above highestAcceptedExitCode.
    bool command(const QStringList &arguments, const QString &workingDirectory,
                 int highestAcceptedExitCode = 0)
    {
        const CommandRunner::Result result = m_context.runner->run(
            *m_context.logProcess, m_program, arguments, workingDirectory, CommandRunner::Changes);
        if (result.failed(highestAcceptedExitCode)) {
            log(kFailed);
            return false;
        }
        return true;
    }

    // A read-only probe on the auxiliary process, whose output nobody sees; it runs in a dry run
    // too. Null when git could not be started (already reported, with "    ...failed!").
    std::optional<CommandRunner::Result> probe(const QStringList &arguments,
                                               const QString &workingDirectory = QString())
    {
        const CommandRunner::Result result = m_context.runner->run(
            *m_context.auxProcess, m_program, arguments, workingDirectory, CommandRunner::Probe);
        if (!result.started) {
            log(kFailed);
            return std::nullopt;
        }
        return result;
    }

    // A command on the log process whose result the step judges itself.
    CommandRunner::Result shown(const QStringList &arguments, const QString &workingDirectory,
                                CommandRunner::Effect effect)
    {
        return m_context.runner->run(*m_context.logProcess, m_program, arguments, workingDirectory, effect);
    }

    QProcess &auxProcess() const { return *m_context.auxProcess; }

private:
    const StepContext &m_context;
    const QString m_program;
    const QString m_directory;
};

bool finishedWithZero(const CommandRunner::Result &result)
{
    return result.finished && !result.crashed && result.exitCode == 0;
}

} // namespace

bool GitSteps::gitSetup()
{
    const ProjektData &p = *m_context.project;
    if (!p.gitInit)
        return true;
    Git git(m_context);
    const QString d = git.directory();

    if (p.gitInitReadme) {
        git.log(QStringLiteral(" > Write README.md"));
        if (!p.getOverwriteReadme() && m_context.files->exists(d + QStringLiteral("README.md"))) {
            git.log(QStringLiteral("    ...Skip adding README File -> File already exists!"));
        } else if (!m_context.files->writeFile(d + QStringLiteral("README.md"),
                                               p.getReadmeInitText().toUtf8(), true)) {
            git.log(QStringLiteral(" !! Failed to open README.md File!"));
            return false;
        }
    }

    const auto repository = git.probe({QStringLiteral("-C"), pathArgument(d), QStringLiteral("status")});
    if (!repository)
        return false;
    // An existing repository keeps its history; the run goes on with the remote and the
    // .gitignore, so that setting up a project a second time completes.
    const bool repositoryExists = finishedWithZero(*repository);
    if (repositoryExists)
        git.log(QStringLiteral(" > Skip git init -> A Repo already exists!"));
    if (git.interrupted())
        return false;

    // What is done is read from the repository itself: a setup cut off after "git init" made
    // no commit yet, and the next one makes it.
    bool hasCommit = false;
    if (repositoryExists) {
        const auto head =
            git.probe({QStringLiteral("-C"), pathArgument(d), QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                       QStringLiteral("--quiet"), QStringLiteral("HEAD")});
        if (!head)
            return false;
        hasCommit = finishedWithZero(*head);
    }

    if (!repositoryExists) {
        git.log(QStringLiteral(" > git init"));
        if (!git.command({QStringLiteral("init")}, d) || git.interrupted())
            return false;
    }
    if (!hasCommit) {
        const auto branch =
            repositoryExists
                ? git.probe({QStringLiteral("-C"), pathArgument(d), QStringLiteral("symbolic-ref"),
                             QStringLiteral("--quiet"), QStringLiteral("--short"), QStringLiteral("HEAD")})
                : std::nullopt;
        if (repositoryExists && !branch)
            return false;
        const bool onMain =
            branch && finishedWithZero(*branch) &&
            QString::fromUtf8(git.auxProcess().readAllStandardOutput()).trimmed() == QLatin1String("main");
        if (!onMain) {
            git.log(QStringLiteral(" > git checkout -b main"));
            if (!git.command({QStringLiteral("checkout"), QStringLiteral("-b"), QStringLiteral("main")}, d) ||
                git.interrupted())
                return false;
        }
        git.log(QStringLiteral(" > git add README.md"));
        if (!git.command({QStringLiteral("add"), QStringLiteral("README.md")}, d) || git.interrupted())
            return false;
        git.log(QStringLiteral(" > git commit -m add README"));
        if (!git.command({QStringLiteral("commit"), QStringLiteral("-m"), QStringLiteral("add README")}, d) ||
            git.interrupted())
            return false;
    }

    if (p.gitAddRemote) {
        git.log(QStringLiteral(" > Set git remote repo..."));
        const auto status = git.probe({QStringLiteral("-C"), pathArgument(d), QStringLiteral("status")});
        if (!status)
            return false;
        if (!finishedWithZero(*status)) {
            git.log(QStringLiteral(" !! ...No git repo in ") + d);
            return false;
        }
        if (git.interrupted())
            return false;

        const auto remote = git.probe({QStringLiteral("-C"), pathArgument(d), QStringLiteral("config"),
                                       QStringLiteral("--get"), QStringLiteral("remote.origin.url")});
        if (!remote)
            return false;
        // Only the line end goes: cutting after the first ".git" would turn
        // ".../name.github.io.git" into ".../name.git".
        QString url = QString::fromUtf8(git.auxProcess().readAllStandardOutput());
        while (url.endsWith(QLatin1Char('\n')) || url.endsWith(QLatin1Char('\r')))
            url.chop(1);
        if (git.interrupted())
            return false;
        qDebug().noquote() << url + QStringLiteral(" =?= ") + p.gitRemoteUrl;

        // An address that starts with "-" was handed to git with "./" in front (see below).
        if (url == p.gitRemoteUrl || url == pathArgument(p.gitRemoteUrl)) {
            git.log(QStringLiteral("    ... skip operation: remote url is alreay set"));
        } else if (!url.isEmpty()) {
            // The user's own remote stays; nothing is pushed to an address the record does not name.
            git.log(QStringLiteral("    ... skip operation: remote origin is already set to ") + url);
        } else {
            git.log(QStringLiteral(" > git remote add origin ") + p.gitRemoteUrl);
            if (!git.command({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                              pathArgument(p.gitRemoteUrl)},
                             d) ||
                git.interrupted())
                return false;
        }

        // Pushed once "main" has reached the remote named in the record, also when an earlier
        // setup added the remote and was cut off before its push.
        if (url.isEmpty() || url == p.gitRemoteUrl) {
            const auto pushed =
                git.probe({QStringLiteral("-C"), pathArgument(d), QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                           QStringLiteral("--quiet"), QStringLiteral("refs/remotes/origin/main")});
            if (!pushed)
                return false;
            const auto local =
                git.probe({QStringLiteral("-C"), pathArgument(d), QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                           QStringLiteral("--quiet"), QStringLiteral("refs/heads/main")});
            if (!local)
                return false;
            if (!finishedWithZero(*local)) {
                git.log(QStringLiteral("    ... skip operation: no branch main to push"));
            } else if (!finishedWithZero(*pushed)) {
                git.log(QStringLiteral(" > git push -u origin main"));
                if (!git.command({QStringLiteral("push"), QStringLiteral("-u"), QStringLiteral("origin"),
                                  QStringLiteral("main")},
                                 d) ||
                    git.interrupted())
                    return false;
            }
        }
    }

    if (!p.gitAddGitignore)
        return true;
    git.log(QStringLiteral(" > Add .gitignore File"));
    const QString gitignorePath = d + QStringLiteral(".gitignore");
    if (m_context.files->exists(gitignorePath)) {
        git.log(QStringLiteral("    ...skip it -> File is already existing!"));
        return true;
    }
    {
        bool read = false;
        const QByteArray text = bundledTemplate(QStringLiteral("://ressources/gitignoreTemplate.txt"), &read);
        // The file is opened before the template is read: without the template it is left empty.
        if (!m_context.files->writeFile(gitignorePath, text, true)) {
            git.log(kFailed);
            return false;
        }
        if (!read) {
            qDebug("Failed to open resource file for reading");
            return false;
        }
        git.log(QStringLiteral("    ...created!"));
    }

    git.log(QStringLiteral(" > Add .gitignore to git..."));
    if (!finishedWithZero(
            git.shown({QStringLiteral("-C"), pathArgument(d), QStringLiteral("status")}, d, CommandRunner::Probe))) {
        git.log(QStringLiteral(" > ...failed: No Repo in ") + d);
        return false;
    }
    git.log(QStringLiteral(" > git add .gitignore"));
    if (!git.command({QStringLiteral("add"), QStringLiteral(".gitignore")}, d))
        return false;
    git.log(QStringLiteral(" > git commit -m 'add gitignore'"));
    if (!git.command({QStringLiteral("commit"), QStringLiteral("-m"), QStringLiteral("add gitignore")}, d))
        return false;
    return !git.interrupted();
}

bool GitSteps::releaseGit()
{
    const TaskOptions &o = *m_context.options;
    Git git(m_context);
    const QString d = git.directory();

    if (o.gitAddAll) {
        // A temporary file that a cut-off save left in the project is neither kept nor committed.
        LeftoverFiles::remove(m_context);
        git.log(QStringLiteral(" > git add ."));
        if (!git.command({QStringLiteral("add"), QStringLiteral("."), LeftoverFiles::gitExcludePathspec()}, d) ||
            git.interrupted())
            return false;
        git.log(QStringLiteral(" > git commit -m '") + o.commitMessage + QStringLiteral("'"));
        // Exit code 1 is git's "nothing to commit": a release of an unchanged tree goes on.
        if (!git.command({QStringLiteral("commit"), QStringLiteral("-m"), o.commitMessage}, d, 1) ||
            git.interrupted())
            return false;
        m_context.confirmStep(RunSummary::Step::Committed);
    }

    if (o.add_git_tag) {
        const QString tag = QStringLiteral("v") + o.version;
        const auto probe = git.probe({QStringLiteral("show"), tag}, d);
        if (!probe)
            return false;
        git.log(QStringLiteral(" > git tag ") + tag);
        if (finishedWithZero(*probe)) {
            git.log(QStringLiteral("    ...skip: Tag already exists!"));
        } else if (!git.command({QStringLiteral("tag"), tag}, d) || git.interrupted()) {
            return false;
        }
        m_context.confirmStep(RunSummary::Step::Tagged);
    }
    return true;
}

bool GitSteps::pushRelease()
{
    const TaskOptions &o = *m_context.options;
    Git git(m_context);
    const QString d = git.directory();
    if (o.gitHochladen) {
        git.log(QStringLiteral(" > git push"));
        if (!git.command({QStringLiteral("push")}, d) || git.interrupted())
            return false;
        git.log(QStringLiteral(" > git push --tags"));
        if (!git.command({QStringLiteral("push"), QStringLiteral("--tags")}, d) || git.interrupted())
            return false;
        m_context.confirmStep(RunSummary::Step::Pushed);
    }
    return true;
}

bool GitSteps::publishRepository()
{
    const TaskOptions &o = *m_context.options;
    Git git(m_context);
    const QString installer = git.directory() + QStringLiteral("installer");

    git.log(QStringLiteral(" > Updating git Repo..."));
    git.log(QStringLiteral(" > git add ./repository/"));
    if (!git.command({QStringLiteral("add"), QStringLiteral("./repository/")}, installer) ||
        git.interrupted())
        return false;
    git.log(QStringLiteral(" > git commit -m \"update repository to version ") + o.version +
            QStringLiteral(" --quiet\""));
    if (!git.command({QStringLiteral("commit"), QStringLiteral("-m"),
                      QStringLiteral("Update repository to version ") + o.version},
                     installer) ||
        git.interrupted())
        return false;
    git.log(QStringLiteral(" > git push"));
    if (!git.command({QStringLiteral("push")}, installer) || git.interrupted())
        return false;
    m_context.confirmStep(RunSummary::Step::Published);
    return true;
}
