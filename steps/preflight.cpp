#include "steps/preflight.h"

#include "data/projektdata.h"
#include "data/toolpaths.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "platform/toolplaces.h"
#include "steps/builddeploysteps.h"
#include "steps/filegate.h"
#include "steps/installersteps.h"
#include "steps/packagename.h"
#include "steps/releaseoptions.h"
#include "steps/toolprobe.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// A probe that does not answer in this time is given up: the dialog waits for it.
constexpr int kProbeTimeoutMs = kGitProbeTimeoutMs;

void addError(QList<PreflightFinding> &findings, const QString &text)
{
    findings.append({PreflightFinding::Kind::Error, text});
}

void addNote(QList<PreflightFinding> &findings, const QString &text)
{
    findings.append({PreflightFinding::Kind::Note, text});
}

QString quoted(const QString &text)
{
    return QStringLiteral("„") + text + QStringLiteral("“");
}

// Whether the version update, replacing old by version in the file at path, would leave a file
// from which the record reads version back: the step's own replacement and read-back, through a
// gate that only lists, so that nothing is written.
bool versionWouldReadBack(const QString &path, const QString &identifier, const QString &old,
                          const QString &version)
{
    FileGate files;
    files.begin(true);
    if (!BuildDeploySteps::replaceInFile(files, path, identifier, old, version))
        return false;
    bool read = false;
    const QString now = ProjektData::versionInText(QString::fromUtf8(files.read(path, &read)), identifier);
    return read && now == version;
}

void checkVersion(QList<PreflightFinding> &findings, const ProjektData &project, const TaskOptions &options)
{
    if (project.versionFile.isEmpty()) {
        addNote(findings, QStringLiteral("Keine Versionsdatei angegeben: die Version wird nicht in die "
                                         "Quellen geschrieben."));
        return;
    }
    const QString old = project.currentVersion();
    if (old == options.version)
        return; // the run skips the update

    const QString path = project.versionFilePath();
    const QFileInfo file(path);
    const bool fileThere = file.isFile();
    if (!fileThere)
        addError(findings, QStringLiteral("Die Versionsdatei fehlt: ") + path);
    // The file is replaced as a whole, through a new file beside it: the folder must take one.
    else if (!file.isWritable() || !QFileInfo(file.absolutePath()).isWritable())
        addError(findings, (path == project.proFilePath
                                ? QStringLiteral("Die Projektdatei (.pro) ist nicht beschreibbar: ")
                                : QStringLiteral("Die Versionsdatei ist nicht beschreibbar: ")) +
                               path);
    if (!isReleaseVersion(options.version))
        return; // named once, before everything else
    if (fileThere && !versionWouldReadBack(path, project.versionIdentifier, old, options.version))
        addError(findings, QStringLiteral("Die Version lässt sich nicht eintragen: ") + path +
                               QStringLiteral(" hat keine Zeile mit ") + quoted(project.versionIdentifier) +
                               QStringLiteral(" und der Version ") + quoted(old) +
                               QStringLiteral(" in Anführungszeichen."));
}

// Adds an error when the tool at path (as the settings give it) is not there or cannot be run;
// true when it can. The finding names the tool by its file name, or by name when path is empty.
// lookedAt tells, for a tool looked for on the search path, where it was looked for before.
bool checkTool(QList<PreflightFinding> &findings, const QString &path, const QString &name,
               const QString &lookedAt = QString(), const QString &advice = QString())
{
    const QString problem = toolProblem(toolName(path, name), path, lookedAt, advice);
    if (problem.isEmpty())
        return true;
    addError(findings, problem);
    return false;
}

// make, which both builds the project and cleans it up.
void checkMake(QList<PreflightFinding> &findings)
{
    const QString make = Platform::makeProgramPath(minGwDirectory());
    checkTool(findings, make, QStringLiteral("mingw32-make"));
}

using ProbeResult = GitProbeResult;

// The git probes in one folder. They stop at the first that git does not answer: the probes
// after it would only wait as long again.
class GitProbes
{
public:
    GitProbes(QList<PreflightFinding> &findings, const QString &git, const QString &folder)
        : m_findings(findings)
        , m_git(git)
        , m_folder(folder)
    {}

    // What the probe gave; null when it gave nothing (a finding says why, openQuestion being
    // what stays open when git did not answer) or an earlier probe gave nothing.
    std::optional<ProbeResult> run(const QStringList &arguments, const QString &openQuestion)
    {
        const std::optional<ProbeResult> probe = runOnce(arguments);
        if (probe && probe->outcome == ProbeResult::Outcome::TimedOut) {
            addNote(m_findings,
                    QStringLiteral("Git hat in ") + m_folder + QStringLiteral(" nicht innerhalb von ") +
                        QString::number(kProbeTimeoutMs / 1000) + QStringLiteral(" s geantwortet; ") +
                        openQuestion + QStringLiteral(", bleibt offen."));
            m_stopped = true;
            return std::nullopt;
        }
        return probe;
    }

    // The same for a probe whose waiting the caller reports in its own words: a probe that timed
    // out comes back as such, and the probes after it still run.
    std::optional<ProbeResult> runOnce(const QStringList &arguments)
    {
        if (m_stopped)
            return std::nullopt;
        ProbeResult probe = probeGit(m_git, arguments, m_folder);
        if (probe.outcome == ProbeResult::Outcome::NotStarted) {
            addError(m_findings, QStringLiteral("Werkzeug nicht ausführbar: ") + m_git);
            m_stopped = true;
            return std::nullopt;
        }
        return probe;
    }

    // The first line a finished probe printed, without its line end; empty when it failed.
    static QString answer(const ProbeResult &probe)
    {
        if (!probe.succeeded)
            return QString();
        const QByteArray output = probe.output;
        const qsizetype end = output.indexOf('\n');
        return QString::fromUtf8(end < 0 ? output : output.left(end)).trimmed();
    }

private:
    QList<PreflightFinding> &m_findings;
    const QString m_git;
    const QString m_folder;
    bool m_stopped = false;
};

// Whether folder lies in a git work tree; adds an error when it does not. Null, with a finding,
// when git could not be started or did not answer in time.
std::optional<bool> checkRepository(QList<PreflightFinding> &findings, const QString &git,
                                    const QString &folder, const QString &errorStart)
{
    GitProbes probes(findings, git, folder);
    const auto probe = probes.run({QStringLiteral("rev-parse"), QStringLiteral("--is-inside-work-tree")},
                                  QStringLiteral("ob es ein Git-Repository ist"));
    if (!probe)
        return std::nullopt;
    if (probe->succeeded && probe->output.trimmed() == "true")
        return true;
    addError(findings, errorStart + folder);
    return false;
}

QString shownUrl(const QString &url)
{
    return shownRemoteUrl(url);
}

QString shortCommit(const QString &commit)
{
    return commit.left(7);
}

// What origin holds of the branch and the release's tag, as one ls-remote lists it.
struct RemoteRefs
{
    QString branch;    // the commit of the branch; empty when origin has no such branch
    QString tagObject; // what the tag names: a tag object (annotated) or a commit
    QString tagCommit; // the commit the tag names in the end; empty when origin has no such tag
};

RemoteRefs parseRemoteRefs(const QByteArray &listing, const QString &branchRef, const QString &tagRef)
{
    RemoteRefs refs;
    QString peeledTag;
    for (const QByteArray &line : listing.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        const QString sha = QString::fromUtf8(line.left(tab)).trimmed();
        const QString ref = QString::fromUtf8(line.mid(tab + 1)).trimmed();
        // ls-remote matches the ends of names; only the names themselves count.
        if (!branchRef.isEmpty() && ref == branchRef)
            refs.branch = sha;
        else if (ref == tagRef)
            refs.tagObject = sha;
        else if (ref == tagRef + QStringLiteral("^{}"))
            peeledTag = sha;
    }
    if (!refs.tagObject.isEmpty())
        refs.tagCommit = peeledTag.isEmpty() ? refs.tagObject : peeledTag;
    return refs;
}

// The tag a release of the version makes.
struct ReleaseTag
{
    explicit ReleaseTag(const QString &version)
        : name(QStringLiteral("v") + version)
        , ref(QStringLiteral("refs/tags/") + name)
    {}

    const QString name; // "v" and the version
    const QString ref;  // the full name, as ls-remote lists it
};

// The branch the push sends (git push [-u] origin <branch>); empty, with an error, when no
// branch is checked out, and empty when git gave no answer.
QString checkBranchCheckedOut(QList<PreflightFinding> &findings, GitProbes &probes)
{
    QString branch;
    if (const auto probe = probes.run({QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"),
                                       QStringLiteral("--short"), QStringLiteral("HEAD")},
                                      QStringLiteral("ob ein Zweig ausgecheckt ist"))) {
        branch = GitProbes::answer(*probe);
        if (branch.isEmpty())
            addError(findings, QStringLiteral("Kein Zweig ausgecheckt (losgelöster HEAD): der Push braucht "
                                              "einen Zweig."));
    }
    return branch;
}

// The address of the remote origin the push goes to; null when there is none (an error) or git
// gave no answer.
std::optional<QString> checkOriginThere(QList<PreflightFinding> &findings, GitProbes &probes)
{
    const auto probe = probes.run(
        {QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")},
        QStringLiteral("ob es ein Remote ") + quoted(QStringLiteral("origin")) + QStringLiteral(" gibt"));
    if (!probe)
        return std::nullopt;
    const QString url = GitProbes::answer(*probe);
    if (!probe->succeeded) {
        addError(findings, QStringLiteral("Kein Remote ") + quoted(QStringLiteral("origin")) +
                               QStringLiteral(" eingerichtet: der Push hätte kein Ziel."));
        return std::nullopt;
    }
    return url;
}

// What origin at url holds of the branch (when there is one) and of the tag (when the run makes
// one), asked with one ls-remote. Nothing when there is nothing to ask or origin did not answer
// (a note when it did not in time, an error when it could not be reached).
RemoteRefs askOrigin(QList<PreflightFinding> &findings, GitProbes &probes, const QString &url,
                     const QString &branchRef, const ReleaseTag &tag, bool tags)
{
    QStringList patterns;
    if (!branchRef.isEmpty())
        patterns << branchRef;
    if (tags)
        patterns << tag.ref << tag.ref + QStringLiteral("^{}");
    // Without a branch and a tag the push fails already; there is nothing to ask origin.
    if (patterns.isEmpty())
        return RemoteRefs();
    const auto probe =
        probes.runOnce(QStringList{QStringLiteral("ls-remote"), QStringLiteral("origin")} + patterns);
    if (!probe)
        return RemoteRefs();
    if (probe->outcome == ProbeResult::Outcome::TimedOut)
        addNote(findings, QStringLiteral("Das Remote ") + quoted(QStringLiteral("origin")) +
                              QStringLiteral(" (") + shownUrl(url) +
                              QStringLiteral(") hat nicht innerhalb von ") +
                              QString::number(kProbeTimeoutMs / 1000) +
                              QStringLiteral(" s geantwortet; ob der Push durchgeht, bleibt offen."));
    else if (!probe->succeeded)
        addError(findings, QStringLiteral("Das Remote ") + quoted(QStringLiteral("origin")) +
                               QStringLiteral(" ist nicht erreichbar: ") + shownUrl(url));
    else
        return parseRemoteRefs(probe->output, branchRef, tag.ref);
    return RemoteRefs();
}

// Adds an error when the branch on origin, at remoteCommit, has commits that are missing here.
void checkNoCommitsMissingHere(QList<PreflightFinding> &findings, GitProbes &probes, const QString &branch,
                               const QString &remoteCommit)
{
    // A commit this repository does not have is no ancestor either: both reject the push.
    if (const auto probe = probes.run({QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"),
                                       remoteCommit, QStringLiteral("HEAD")},
                                      QStringLiteral("ob der Zweig ") + branch + QStringLiteral(" auf ") +
                                          quoted(QStringLiteral("origin")) +
                                          QStringLiteral(" Commits hat, die hier fehlen"));
        probe && !probe->succeeded)
        addError(findings, QStringLiteral("Der Zweig ") + branch + QStringLiteral(" auf ") +
                               quoted(QStringLiteral("origin")) +
                               QStringLiteral(" hat Commits, die hier fehlen; der Push würde abgewiesen. "
                                              "Erst die Änderungen holen (git pull)."));
}

// What the push needs: a branch checked out, a remote origin, and no commits of the branch on
// origin that are missing here. Gives what origin holds of the branch and the tag.
RemoteRefs checkPush(QList<PreflightFinding> &findings, GitProbes &probes, const ReleaseTag &tag, bool tags)
{
    const QString branch = checkBranchCheckedOut(findings, probes);
    const std::optional<QString> url = checkOriginThere(findings, probes);
    const QString branchRef = branch.isEmpty() ? QString() : QStringLiteral("refs/heads/") + branch;
    const RemoteRefs remote = url ? askOrigin(findings, probes, *url, branchRef, tag, tags) : RemoteRefs();
    if (!remote.branch.isEmpty())
        checkNoCommitsMissingHere(findings, probes, branch, remote.branch);
    return remote;
}

// Where the release's tag and HEAD stand in this repository.
struct LocalTag
{
    QString commit; // the commit the tag names; empty when there is no such tag here
    QString head;   // the current commit; empty on a branch without a commit yet

    // What the push would send: the tag there is, or the one the run makes on the current commit.
    QString pushedCommit() const { return commit.isEmpty() ? head : commit; }
};

// Where the tag and HEAD stand here; null when there is no such tag, neither here nor on origin,
// or git gave no answer.
std::optional<LocalTag> askLocalTag(GitProbes &probes, const ReleaseTag &tag, const RemoteRefs &remote)
{
    const auto tagged =
        probes.run({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                    tag.ref + QStringLiteral("^{commit}")},
                   QStringLiteral("ob es das Tag ") + tag.name + QStringLiteral(" schon gibt"));
    if (!tagged)
        return std::nullopt;
    LocalTag local;
    local.commit = GitProbes::answer(*tagged);
    if (local.commit.isEmpty() && remote.tagCommit.isEmpty())
        return std::nullopt;
    const auto current =
        probes.run({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                    QStringLiteral("HEAD")},
                   QStringLiteral("auf welchem Commit das Tag ") + tag.name + QStringLiteral(" stehen soll"));
    if (!current)
        return std::nullopt;
    local.head = GitProbes::answer(*current);
    return local;
}

// The run does not move a tag that is there: on the current commit it leaves it as it is (a note),
// on another one it would fail (an error).
void checkTagHere(QList<PreflightFinding> &findings, const ReleaseTag &tag, const LocalTag &local)
{
    // A retry after a failed push finds the tag on the commit it is on.
    if (!local.commit.isEmpty() && local.commit == local.head)
        addNote(findings, QStringLiteral("Das Tag ") + tag.name +
                              QStringLiteral(" gibt es schon; der Lauf legt es nicht noch einmal an."));
    else if (!local.commit.isEmpty())
        addError(findings,
                 QStringLiteral("Das Tag ") + tag.name +
                     QStringLiteral(" gibt es schon, auf einem anderen Commit (") +
                     shortCommit(local.commit) + QStringLiteral(") als dem aktuellen (") +
                     (local.head.isEmpty() ? QStringLiteral("noch keiner") : shortCommit(local.head)) +
                     QStringLiteral("); der Lauf würde es nicht versetzen."));
}

// On the commit of origin's tag origin still refuses a tag other than its own: an annotated tag
// for a plain one, or another annotated tag.
void checkSameTagOnOrigin(QList<PreflightFinding> &findings, GitProbes &probes, const ReleaseTag &tag,
                          const LocalTag &local, const RemoteRefs &remote)
{
    QString localObject = local.pushedCommit(); // the run makes a plain tag
    if (!local.commit.isEmpty()) {
        const auto object = probes.run(
            {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"), tag.ref},
            QStringLiteral("ob das Tag ") + tag.name + QStringLiteral(" das von ") +
                quoted(QStringLiteral("origin")) + QStringLiteral(" ist"));
        if (!object)
            return;
        localObject = GitProbes::answer(*object);
    }
    if (!localObject.isEmpty() && localObject != remote.tagObject)
        addError(findings,
                 QStringLiteral("Das Tag ") + tag.name + QStringLiteral(" gibt es auf ") +
                     quoted(QStringLiteral("origin")) +
                     QStringLiteral(" schon, auf demselben Commit, aber als anderes Tag; der Push würde "
                                    "abgewiesen."));
}

// The push of the tag (git push origin v<version>) fails when origin has the tag already,
// unless it is the very tag the push sends.
void checkTagOnOrigin(QList<PreflightFinding> &findings, GitProbes &probes, const ReleaseTag &tag,
                      const LocalTag &local, const RemoteRefs &remote)
{
    if (remote.tagCommit.isEmpty())
        return;
    const QString localCommit = local.pushedCommit();
    if (localCommit.isEmpty())
        return;
    if (remote.tagCommit != localCommit) {
        addError(findings, QStringLiteral("Das Tag ") + tag.name + QStringLiteral(" gibt es auf ") +
                               quoted(QStringLiteral("origin")) +
                               QStringLiteral(" schon, auf einem anderen Commit (") +
                               shortCommit(remote.tagCommit) + QStringLiteral(")."));
        return;
    }
    checkSameTagOnOrigin(findings, probes, tag, local, remote);
}

// What would make the release's git steps fail on a repository the user keeps himself, with a
// history, branch and tags of its own and a remote without upstream: the push goes to origin,
// the branch checked out (git push [-u] origin <branch>), and the release's own tag
// (git push origin v<version>); an existing tag is not moved. One ls-remote asks origin about
// both, without waiting for credentials.
void checkReleaseRepository(QList<PreflightFinding> &findings, const QString &git, const QString &dir,
                            const TaskOptions &options)
{
    GitProbes probes(findings, git, dir);
    const ReleaseTag tag(options.version);
    // Without a push origin is not asked, and the tag is compared with this repository alone.
    const RemoteRefs remote =
        options.gitHochladen ? checkPush(findings, probes, tag, options.add_git_tag) : RemoteRefs();
    if (!options.add_git_tag)
        return;
    const std::optional<LocalTag> local = askLocalTag(probes, tag, remote);
    if (!local)
        return;
    checkTagHere(findings, tag, *local);
    checkTagOnOrigin(findings, probes, tag, *local, remote);
}

// The installer framework leaves out an icon file it does not find without a word, and the
// installer steps go on without icons when the chosen one is gone: either way the installers
// would come without the icon.
void checkInstallerIcon(QList<PreflightFinding> &findings, const ProjektData &project)
{
    const QString icon = project.updaterIconPath;
    if (icon.isEmpty())
        return;
    // Copied by an earlier run: config.xml names the copies.
    if (icon == InstallerSteps::copiedIconsMarker(project)) {
        for (const QString &copy : InstallerSteps::installerIconCopies(project)) {
            if (!QFileInfo(copy).isFile())
                addError(findings, QStringLiteral("Das Installer-Icon fehlt: ") + copy);
        }
        return;
    }
    if (!QFileInfo(icon).isFile())
        addError(findings, QStringLiteral("Das Installer-Icon fehlt: ") + icon);
}

// Adds an error when the version is no release version. It is named once, before everything
// else; the checks that need the version skip it then.
void checkVersionForm(QList<PreflightFinding> &findings, const QString &version)
{
    if (!isReleaseVersion(version))
        addError(findings, QStringLiteral("Ungültige Version: ") + quoted(version) +
                               QStringLiteral(" – eine Version besteht aus drei Zahlen mit den Ziffern 0–9, "
                                              "durch Punkte getrennt (z. B. 1.4.2)."));
}

// What the run does, decided as the release steps decide it.
struct PlannedRun
{
    bool fullCopy = false;   // the whole build folder goes into the package
    bool cleans = false;     // make cleans the project up
    bool installers = false; // the installer framework makes an installer
    bool repository = false; // the installer framework updates the updater's repository
    bool releaseGit = false; // the git steps commit, tag or push the project
    bool publishes = false;  // the updater's repository is committed and pushed
};

PlannedRun planRun(const ProjektData &project, const TaskOptions &options, const QString &dir)
{
    PlannedRun run;
    const bool builds = options.installerGroup || options.repoGroup;
    const QString dataDir =
        dir + QStringLiteral("installer/packages/") + project.packageName + QStringLiteral("/data/");
    run.fullCopy = options.installerGroup && !(options.copyRelease && QFileInfo(dataDir).isDir());
    run.cleans =
        (options.cleanUpProject || run.fullCopy) && QFileInfo(dir + QStringLiteral("Makefile")).isFile();
    run.installers = builds && (options.offline_installer || options.online_installer);
    run.repository = builds && options.update_updater_repo;
    run.releaseGit = options.gitGroup && (options.gitAddAll || options.add_git_tag || options.gitHochladen);
    run.publishes = builds && options.commit_nad_push_u_repo;
    return run;
}

// The program the release ships, or what building it takes: the project file, qmake and make.
void checkBuiltProgram(QList<PreflightFinding> &findings, const ProjektData &project,
                       const TaskOptions &options, const PlannedRun &run, const QString &dir)
{
    const QString exe = project.executablePath();
    // Without any built program the run ends before it copies anything; with only a debug build
    // the copy of the whole build folder fails. A run that builds makes the release build itself.
    if (options.buildProject) {
        if (!QFileInfo(project.proFilePath).isFile())
            addError(findings, QStringLiteral("Die Projektdatei fehlt: ") + project.proFilePath);
        const QString qmake = Platform::qmakeProgramPath(qtKitDirectory());
        checkTool(findings, qmake, QStringLiteral("qmake"));
        checkMake(findings);
    } else if (exe.isEmpty()) {
        addError(findings, QStringLiteral("Das erstellte Programm fehlt: ") + dir +
                               QStringLiteral("release/") + Platform::executableName(project.targetName()));
    } else if (run.fullCopy && !QFileInfo(dir + QStringLiteral("release/")).isDir()) {
        addError(findings, QStringLiteral("Der Ordner mit dem Release-Build fehlt: ") + dir +
                               QStringLiteral("release/ (das Kopieren des Build-Ordners braucht ihn)"));
    }
}

// The tools that clean the project up and copy the whole build, where building has not checked
// them already.
void checkCleanAndCopyTools(QList<PreflightFinding> &findings, const TaskOptions &options,
                            const PlannedRun &run)
{
    if (run.cleans && !options.buildProject)
        checkMake(findings);
    if (run.fullCopy) {
        // A kit without a deployment tool needs no deployment: the copy then skips it.
        const QString deploy = Platform::deploymentToolPath(qtKitDirectory());
        if (!deploy.isEmpty())
            checkTool(findings, deploy, QStringLiteral("windeployqt"));
    }
}

// The installer framework's tools that make the installers and the updater's repository.
void checkInstallerFramework(QList<PreflightFinding> &findings, const PlannedRun &run)
{
    // The installer framework's folder is derived from the kit unless the settings name it.
    const QString frameworkNote = installerFrameworkNotFoundReason();
    // A folder the settings name is the user's choice: the finding says which field it came from.
    const QString frameworkAdvice =
        !frameworkNote.isEmpty()
            ? QStringLiteral(
                  ". Der bin-Ordner des Installer Frameworks lässt sich in den Einstellungen angeben.")
        : !installerFrameworkSetting().isEmpty()
            ? QStringLiteral(". Der Ordner kommt aus dem Feld „Installer Framework“ der Einstellungen.")
            : QString();
    if (run.installers)
        checkTool(findings, binaryCreatorPath(), QStringLiteral("binarycreator"), frameworkNote,
                  frameworkAdvice);
    if (run.repository)
        checkTool(findings, repogenPath(), QStringLiteral("repogen"), frameworkNote, frameworkAdvice);
}

// The repository is published from the installer folder, which may be a repository of its own;
// before the first run it may not exist yet, and then the project folder's repository is the
// one, unless it has been checked already.
void checkPublishedRepository(QList<PreflightFinding> &findings, const QString &git, const QString &dir,
                              bool projectChecked)
{
    const QString installer = dir + QStringLiteral("installer");
    if (QFileInfo(installer).isDir())
        checkRepository(findings, git, installer + QLatin1Char('/'),
                        QStringLiteral("Der Installer-Ordner ist kein Git-Repository: "));
    else if (!projectChecked)
        checkRepository(findings, git, dir, QStringLiteral("Der Projektordner ist kein Git-Repository: "));
}

// git and the repositories it works in: the project's for the release's git steps, the
// installer folder's for publishing the updater's repository.
void checkGit(QList<PreflightFinding> &findings, const QString &dir, const TaskOptions &options,
              const PlannedRun &run)
{
    const QString gitSetting = gitExecutablePath();
    if (!checkTool(findings, gitSetting, QStringLiteral("git")))
        return;
    const QString git = resolvedProgram(gitSetting);
    // Once git did not answer, further probes would only wait as long again.
    std::optional<bool> projectIsRepository;
    if (run.releaseGit)
        projectIsRepository = checkRepository(findings, git, dir,
                                              QStringLiteral("Der Projektordner ist kein Git-Repository: "));
    if (run.publishes && (!run.releaseGit || projectIsRepository.has_value()))
        checkPublishedRepository(findings, git, dir, run.releaseGit);
    if (run.releaseGit && projectIsRepository.value_or(false))
        checkReleaseRepository(findings, git, dir, options);
}

// What the installer steps need of the project: an installer set up, a valid package name and
// the installer's icon.
void checkInstallerSetup(QList<PreflightFinding> &findings, const ProjektData &project)
{
    if (!project.installerEnabled)
        addError(findings, QStringLiteral("Für das Projekt ist kein Installer eingerichtet; die "
                                          "Installer-Schritte würden scheitern."));
    if (!isValidPackageName(project.packageName))
        addError(findings, QStringLiteral("Ungültiger Paketname: ") + quoted(project.packageName));
    checkInstallerIcon(findings, project);
}

} // namespace

bool isReadableVersion(const QString &version)
{
    // What reading the version back takes: the text between two double quotes on one line,
    // with exactly two dots.
    return version.count(QLatin1Char('.')) == 2 && !version.contains(QLatin1Char('"')) &&
           !version.contains(QLatin1Char('\n')) && !version.contains(QLatin1Char('\r'));
}

QList<PreflightFinding> checkBeforeRelease(const ProjektData &project, const TaskOptions &options)
{
    QList<PreflightFinding> findings;
    const QString dir = project.projectDirectory();

    // Everything else follows from the folder: the run refuses at once without it.
    if (!QFileInfo(dir).isDir()) {
        addError(findings, QStringLiteral("Der Projektordner fehlt: ") + dir);
        return findings;
    }
    checkVersionForm(findings, options.version);
    const PlannedRun run = planRun(project, options, dir);
    checkBuiltProgram(findings, project, options, run, dir);
    if (options.updateVersionInFile)
        checkVersion(findings, project, options);
    checkCleanAndCopyTools(findings, options, run);
    checkInstallerFramework(findings, run);
    if (run.releaseGit || run.publishes)
        checkGit(findings, dir, options, run);
    if (options.installerGroup)
        checkInstallerSetup(findings, project);
    return findings;
}

bool hasPreflightError(const QList<PreflightFinding> &findings)
{
    return std::any_of(findings.cbegin(), findings.cend(),
                       [](const PreflightFinding &f) { return f.isError(); });
}
