#include "steps/gitsteps.h"

#include "data/projektdata.h"
#include "data/toolpaths.h"
#include "platform/installernames.h"
#include "steps/commandrunner.h"
#include "steps/filegate.h"
#include "steps/leftoverfiles.h"
#include "steps/nonoptionpath.h"
#include "steps/taskoptions.h"
#include "steps/userfile.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <optional>

namespace {

const QString kFailed = QStringLiteral("    ...failed!");

// The lines around the rules a release adds to the repository's own exclude file.
constexpr char kRunProductsBegin[] = "# Fennwerk: was ein Release-Lauf baut, kommt nicht in den Commit";
constexpr char kRunProductsEnd[] = "# Fennwerk: Ende";
// The checksum files a release writes beside its installers, which the template does not name.
constexpr char kChecksumFiles[] = "installer/*-SHA256SUMS.txt";

bool finishedWithZero(const CommandRunner::Result &result)
{
    return result.finished && !result.crashed && result.exitCode == 0;
}

} // namespace

// Runs git steps on one project: every command goes through the run's command runner, whose
// start-failure line is followed by the step's own failure line.
class GitSteps::Git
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
    CommandRunner::Result runForResult(const QStringList &arguments, const QString &workingDirectory,
                                       CommandRunner::Effect effect)
    {
        return m_context.runner->run(*m_context.logProcess, m_program, arguments, workingDirectory, effect);
    }

    QProcess &auxProcess() const { return *m_context.auxProcess; }

    // What the last probe printed, without its line end.
    QString probeOutput() const
    {
        return QString::fromUtf8(m_context.auxProcess->readAllStandardOutput()).trimmed();
    }

    // The branch checked out in folder: empty on a detached HEAD. Null when git could not be
    // started (already reported).
    std::optional<QString> currentBranch(const QString &folder)
    {
        const auto branch = probe({QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"),
                                   QStringLiteral("--short"), QStringLiteral("HEAD")},
                                  folder);
        if (!branch)
            return std::nullopt;
        return finishedWithZero(*branch) ? probeOutput() : QString();
    }

    // What HEAD of the repository in folder stands on: whether it names a commit and, while it
    // names none, the branch the first commit goes to (empty on a detached HEAD). A HEAD with a
    // commit keeps its branch, whatever its name; the branch is not asked then.
    struct Head
    {
        bool hasCommit = false;
        QString branch;
    };
    // Null when git could not be started (already reported).
    std::optional<Head> head(const QString &folder)
    {
        const auto commit =
            probe({QStringLiteral("-C"), nonOptionPath(folder), QStringLiteral("rev-parse"),
                   QStringLiteral("--verify"), QStringLiteral("--quiet"), QStringLiteral("HEAD")});
        if (!commit)
            return std::nullopt;
        Head head;
        head.hasCommit = finishedWithZero(*commit);
        if (!head.hasCommit) {
            const auto branch = currentBranch(folder);
            if (!branch)
                return std::nullopt;
            head.branch = *branch;
        }
        return head;
    }

    // The commit a revision names in folder, empty when it names none.
    QString commitOf(const QString &revision, const QString &folder)
    {
        const auto commit = probe({QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                   QStringLiteral("--quiet"), revision + QStringLiteral("^{commit}")},
                                  folder);
        return commit && finishedWithZero(*commit) ? probeOutput() : QString();
    }

    // Pushes the branch checked out in folder to origin, with upstream tracking when the branch
    // has none yet: a repository the user made himself often has a remote but no upstream.
    bool pushBranch(const QString &folder)
    {
        const auto branch = currentBranch(folder);
        if (!branch)
            return false;
        if (branch->isEmpty()) {
            log(QStringLiteral(" !! Kein Zweig ausgecheckt (losgelöster HEAD): nichts zum Hochladen"));
            return false;
        }
        const auto upstream = probe({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"),
                                     QStringLiteral("--symbolic-full-name"), QStringLiteral("@{upstream}")},
                                    folder);
        if (!upstream)
            return false;
        // A branch name never starts with "-" (git refuses such names), so it needs no guard.
        QStringList arguments{QStringLiteral("push")};
        if (!finishedWithZero(*upstream))
            arguments << QStringLiteral("-u");
        arguments << QStringLiteral("origin") << *branch;
        log(QStringLiteral(" > git ") + arguments.join(QLatin1Char(' ')));
        return command(arguments, folder) && !interrupted();
    }

private:
    const StepContext &m_context;
    const QString m_program;
    const QString m_directory;
};

// What the setup read from the project's repository before it changed anything there. The later
// parts go by it instead of asking git again; once git init or a commit has changed the
// repository, a part that needs to know asks anew.
struct GitSteps::Repository
{
    Git::Head head;       // of the repository that was there; a new one has no commit and no branch
    bool changed = false; // this setup has run git init or made a commit since
};

bool GitSteps::gitSetup()
{
    if (!m_context.project->gitInit)
        return true;
    Git git(m_context);
    Repository repository;
    return setUpRepository(git, repository) && makeFirstCommit(git, repository) &&
           connectRemote(git, repository) && commitGitignore(git);
}

bool GitSteps::setUpRepository(Git &git, Repository &repository)
{
    const ProjektData &p = *m_context.project;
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

    const auto status = git.probe({QStringLiteral("-C"), nonOptionPath(d), QStringLiteral("status")});
    if (!status)
        return false;
    // An existing repository keeps its history; the run goes on with the remote and the
    // .gitignore, so that setting up a project a second time completes.
    const bool repositoryExists = finishedWithZero(*status);
    if (repositoryExists)
        git.log(QStringLiteral(" > Skip git init -> A Repo already exists!"));
    if (git.interrupted())
        return false;

    // What is done is read from the repository itself: a setup cut off after "git init" made
    // no commit yet, and the next one makes it.
    if (repositoryExists) {
        const auto head = git.head(d);
        if (!head)
            return false;
        repository.head = *head;
        return true;
    }

    git.log(QStringLiteral(" > git init"));
    if (!git.command({QStringLiteral("init")}, d) || git.interrupted())
        return false;
    repository.changed = true;
    return true;
}

bool GitSteps::makeFirstCommit(Git &git, Repository &repository)
{
    if (repository.head.hasCommit)
        return true;
    const QString d = git.directory();
    // A new repository starts on "main", also one whose setup was cut off before its first
    // commit; a repository with a history keeps the branch it is on, whatever its name.
    if (repository.head.branch != QLatin1String("main")) {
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
    repository.changed = true;
    return true;
}

bool GitSteps::connectRemote(Git &git, const Repository &repository)
{
    const ProjektData &p = *m_context.project;
    if (!p.gitAddRemote)
        return true;
    const QString d = git.directory();

    git.log(QStringLiteral(" > Set git remote repo..."));
    // The repository the first part found is taken as it is while nothing has changed it; after
    // git init or a commit of this setup git is asked again whether a repository is there.
    if (repository.changed) {
        const auto status = git.probe({QStringLiteral("-C"), nonOptionPath(d), QStringLiteral("status")});
        if (!status)
            return false;
        if (!finishedWithZero(*status)) {
            git.log(QStringLiteral(" !! ...No git repo in ") + d);
            return false;
        }
    }
    if (git.interrupted())
        return false;

    const auto remote = git.probe({QStringLiteral("-C"), nonOptionPath(d), QStringLiteral("config"),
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
    if (url == p.gitRemoteUrl || url == nonOptionPath(p.gitRemoteUrl)) {
        git.log(QStringLiteral("    ... skip operation: remote url is alreay set"));
    } else if (!url.isEmpty()) {
        // The user's own remote stays; nothing is pushed to an address the record does not name.
        git.log(QStringLiteral("    ... skip operation: remote origin is already set to ") + url);
    } else {
        git.log(QStringLiteral(" > git remote add origin ") + p.gitRemoteUrl);
        if (!git.command({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                          nonOptionPath(p.gitRemoteUrl)},
                         d) ||
            git.interrupted())
            return false;
    }

    // Pushed once the branch has reached the remote named in the record, also when an
    // earlier setup added the remote and was cut off before its push.
    if (url.isEmpty() || url == p.gitRemoteUrl) {
        // Asked here: the first commit may have moved the repository to "main", and of a
        // repository with a history the first part did not ask.
        const auto branch = git.currentBranch(d);
        if (!branch)
            return false;
        const QString local =
            branch->isEmpty() ? QString() : git.commitOf(QStringLiteral("refs/heads/") + *branch, d);
        if (git.interrupted())
            return false;
        if (local.isEmpty()) {
            git.log(branch->isEmpty() ? QStringLiteral("    ... skip operation: no branch to push")
                                      : QStringLiteral("    ... skip operation: no branch ") + *branch +
                                            QStringLiteral(" to push"));
        } else if (git.commitOf(QStringLiteral("refs/remotes/origin/") + *branch, d).isEmpty()) {
            git.log(QStringLiteral(" > git push -u origin ") + *branch);
            if (!git.command(
                    {QStringLiteral("push"), QStringLiteral("-u"), QStringLiteral("origin"), *branch}, d) ||
                git.interrupted())
                return false;
        }
    }
    return true;
}

bool GitSteps::commitGitignore(Git &git)
{
    const ProjektData &p = *m_context.project;
    if (!p.gitAddGitignore)
        return true;
    const QString d = git.directory();

    git.log(QStringLiteral(" > Add .gitignore File"));
    const QString gitignorePath = d + QStringLiteral(".gitignore");
    bool read = false;
    const QByteArray text = Platform::gitignoreRules(
        bundledTemplate(QStringLiteral("://ressources/gitignoreTemplate.txt"), &read));
    if (m_context.files->exists(gitignorePath)) {
        // The template's copy that a setup cut off before its commit wrote is committed now;
        // any other file is the user's own and stays as it is.
        bool readable = false;
        QByteArray existing = m_context.files->read(gitignorePath, &readable);
        existing.replace("\r\n", "\n");
        const bool ours = read && readable && existing == text && [&] {
            const auto committed = git.probe({QStringLiteral("-C"), nonOptionPath(d),
                                              QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                              QStringLiteral("--quiet"), QStringLiteral("HEAD:.gitignore")});
            return committed && committed->finished && !committed->crashed && committed->exitCode != 0;
        }();
        if (!ours) {
            git.log(QStringLiteral("    ...skip it -> File is already existing!"));
            return true;
        }
        git.log(QStringLiteral("    ...written by the interrupted setup, not yet committed"));
    } else {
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

    // This one runs on the log process, whose output the log shows: the repository's state
    // before the .gitignore's commit.
    git.log(QStringLiteral(" > Add .gitignore to git..."));
    if (!finishedWithZero(git.runForResult({QStringLiteral("-C"), nonOptionPath(d), QStringLiteral("status")},
                                           d, CommandRunner::Probe))) {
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

bool GitSteps::removeLocksOfACutOffRun(const StepContext &context, const QString &dir)
{
    // The run's lock keeps every other run of the project away, and the programs of the cut-off
    // run ended with it: a lock file git names after what it guards is that run's.
    const QString gitDir = dir + QStringLiteral(".git/");
    if (!QFileInfo(gitDir).isDir())
        return true;
    QStringList locks;
    for (const char *name :
         {"index.lock", "HEAD.lock", "config.lock", "packed-refs.lock", "ORIG_HEAD.lock"}) {
        if (QFileInfo(gitDir + QLatin1String(name)).isFile())
            locks << gitDir + QLatin1String(name);
    }
    QDirIterator refs(gitDir + QStringLiteral("refs"), {QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (refs.hasNext())
        locks << refs.next();
    for (const QString &lock : std::as_const(locks)) {
        context.log(QStringLiteral(" > Entferne ") + lock +
                    QStringLiteral(" (vom unterbrochenen Setup übrig)"));
        if (!context.files->removeFile(lock)) {
            context.log(QStringLiteral(" !! ") + lock + QStringLiteral(" lässt sich nicht entfernen"));
            return false;
        }
    }
    return true;
}

bool GitSteps::excludeRunProducts()
{
    Git git(m_context);
    const QString d = git.directory();
    // The exclude file of the repository's own folder; where .git is a file (a work tree or a
    // submodule of another repository) git tells where it is.
    QString path;
    if (QFileInfo(d + QStringLiteral(".git")).isDir()) {
        path = d + QStringLiteral(".git/info/exclude");
    } else if (QFileInfo(d + QStringLiteral(".git")).isFile()) {
        const auto where = git.probe(
            {QStringLiteral("rev-parse"), QStringLiteral("--git-path"), QStringLiteral("info/exclude")}, d);
        if (!where)
            return false;
        const QString relative = finishedWithZero(*where) ? git.probeOutput() : QString();
        if (relative.isEmpty())
            return true; // not a repository after all: "git add" tells
        path = QDir::isAbsolutePath(relative) ? relative : d + relative;
    } else {
        return true; // no repository here: "git add" tells
    }

    bool read = false;
    const QByteArray rules = Platform::gitignoreRules(
        bundledTemplate(QStringLiteral("://ressources/gitignoreTemplate.txt"), &read));
    if (!read) {
        qDebug("Failed to open resource file for reading");
        return false;
    }
    const QByteArray block = QByteArray(kRunProductsBegin) + '\n' + rules +
                             (rules.endsWith('\n') ? "" : "\n") + kChecksumFiles + '\n' + kRunProductsEnd +
                             '\n';

    FileGate &files = *m_context.files;
    QByteArray text;
    if (files.exists(path)) {
        text = files.read(path, &read);
        if (!read) {
            git.log(QStringLiteral(" !! Datei konnte nicht gelesen werden: ") + path);
            return false;
        }
    }
    const qsizetype begin = text.indexOf(kRunProductsBegin);
    const qsizetype endMarker = begin < 0 ? -1 : text.indexOf(kRunProductsEnd, begin);
    QByteArray updated = text;
    if (begin >= 0 && endMarker >= 0) {
        qsizetype end = endMarker + qsizetype(qstrlen(kRunProductsEnd));
        if (end < text.size() && text.at(end) == '\n')
            ++end;
        updated.replace(begin, end - begin, block);
    } else {
        if (!updated.isEmpty() && !updated.endsWith('\n'))
            updated += '\n';
        updated += block;
    }
    if (updated == text)
        return true;
    git.log(QStringLiteral(" > Build-Ausgaben und Installer vom Commit ausschließen: ") + path);
    if (!files.makePath(QFileInfo(path).absolutePath()) || !files.writeFile(path, updated)) {
        git.log(kFailed);
        return false;
    }
    return true;
}

bool GitSteps::releaseGit()
{
    const TaskOptions &o = *m_context.options;
    Git git(m_context);
    const QString d = git.directory();

    if (o.gitAddAll) {
        // A temporary file that a cut-off save left in the project is neither kept nor committed.
        LeftoverFiles::remove(m_context);
        // Nor is what the run builds, whatever the project's own .gitignore says: the build's
        // output and the installers (by rules git reads beside .gitignore and never commits),
        // and the update repository, whose publication commits it once it is built anew.
        if (!excludeRunProducts())
            return false;
        git.log(QStringLiteral(" > git add ."));
        if (!git.command({QStringLiteral("add"), QStringLiteral("."), LeftoverFiles::gitExcludePathspec(),
                          QStringLiteral(":(exclude)installer/repository")},
                         d) ||
            git.interrupted())
            return false;
        git.log(QStringLiteral(" > git commit -m '") + o.commitMessage + QStringLiteral("'"));
        // Exit code 1 is git's "nothing to commit": a release of an unchanged tree goes on.
        const CommandRunner::Result commit = git.runForResult(
            {QStringLiteral("commit"), QStringLiteral("-m"), o.commitMessage}, d, CommandRunner::Changes);
        if (commit.failed(1)) {
            git.log(kFailed);
            return false;
        }
        if (git.interrupted())
            return false;
        // A dry run does not commit: it goes through the step as if it did.
        m_context.confirmStep(commit.finished && commit.exitCode == 1 && !m_context.dryRun
                                  ? RunSummary::Step::NothingToCommit
                                  : RunSummary::Step::Committed);
    }

    if (o.add_git_tag) {
        const QString tag = QStringLiteral("v") + o.version;
        const auto probe = git.probe({QStringLiteral("show"), tag}, d);
        if (!probe)
            return false;
        git.log(QStringLiteral(" > git tag ") + tag);
        if (finishedWithZero(*probe)) {
            git.log(QStringLiteral("    ...skip: Tag already exists!"));
            // Said plainly when the tag stays behind on another commit than the release's.
            const QString tagged = git.commitOf(QStringLiteral("refs/tags/") + tag, d);
            const QString head = git.commitOf(QStringLiteral("HEAD"), d);
            if (!tagged.isEmpty() && !head.isEmpty() && tagged != head)
                git.log(QStringLiteral(" !! Das Tag ") + tag +
                        QStringLiteral(" steht auf einem anderen Commit (") + tagged.left(7) +
                        QStringLiteral(") als der aktuelle Stand (") + head.left(7) +
                        QStringLiteral("); es bleibt dort."));
            m_context.confirmStep(RunSummary::Step::TagExisted);
        } else if (!git.command({QStringLiteral("tag"), tag}, d) || git.interrupted()) {
            return false;
        } else {
            m_context.confirmStep(RunSummary::Step::Tagged);
        }
    }
    return true;
}

bool GitSteps::pushRelease()
{
    const TaskOptions &o = *m_context.options;
    Git git(m_context);
    const QString d = git.directory();
    if (o.gitHochladen) {
        if (!git.pushBranch(d))
            return false;
        // Only the release's own tag: other local tags are the user's business.
        if (o.add_git_tag) {
            const QString tag = QStringLiteral("v") + o.version;
            git.log(QStringLiteral(" > git push origin ") + tag);
            if (!git.command(
                    {QStringLiteral("push"), QStringLiteral("origin"), QStringLiteral("refs/tags/") + tag},
                    d) ||
                git.interrupted())
                return false;
        }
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
    if (!git.pushBranch(installer))
        return false;
    // The installer folder mostly lies in the project's own repository: then its push took the
    // project's branch, with the release commit, along.
    const auto top = git.probe({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, installer);
    const QString installerTop = top && finishedWithZero(*top) ? git.probeOutput() : QString();
    const auto projectTop =
        git.probe({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, git.directory());
    if (!installerTop.isEmpty() && projectTop && finishedWithZero(*projectTop) &&
        git.probeOutput() == installerTop)
        m_context.confirmStep(RunSummary::Step::BranchPublished);
    m_context.confirmStep(RunSummary::Step::Published);
    return true;
}
