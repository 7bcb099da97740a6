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

// Adds an error when the tool named name at path (as the settings give it) is not there or
// cannot be run; true when it can. lookedAt tells, for a tool looked for on the search path,
// where it was looked for before.
bool checkTool(QList<PreflightFinding> &findings, const QString &name, const QString &path,
               const QString &lookedAt = QString(), const QString &advice = QString())
{
    const QString problem = toolProblem(name, path, lookedAt, advice);
    if (problem.isEmpty())
        return true;
    addError(findings, problem);
    return false;
}

using ProbeResult = GitProbeResult;

// Whether folder lies in a git work tree; adds an error when it does not. Null, with a finding,
// when git could not be started or did not answer in time.
std::optional<bool> checkRepository(QList<PreflightFinding> &findings, const QString &git,
                                    const QString &folder, const QString &errorStart)
{
    const ProbeResult probe =
        probeGit(git, {QStringLiteral("rev-parse"), QStringLiteral("--is-inside-work-tree")}, folder);
    switch (probe.outcome) {
    case ProbeResult::Outcome::NotStarted:
        addError(findings, QStringLiteral("Werkzeug nicht ausführbar: ") + git);
        return std::nullopt;
    case ProbeResult::Outcome::TimedOut:
        addNote(findings, QStringLiteral("Git hat in ") + folder + QStringLiteral(" nicht innerhalb von ") +
                              QString::number(kProbeTimeoutMs / 1000) +
                              QStringLiteral(" s geantwortet; ob es ein Git-Repository ist, bleibt offen."));
        return std::nullopt;
    case ProbeResult::Outcome::Finished:
        break;
    }
    if (probe.succeeded && probe.output.trimmed() == "true")
        return true;
    addError(findings, errorStart + folder);
    return false;
}

// The git probes that follow the repository probe, in the project folder. They stop at the first
// that git does not answer: the probes after it would only wait as long again.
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

// What would make the release's git steps fail on a repository the user keeps himself, with a
// history, branch and tags of its own and a remote without upstream: the push goes to origin,
// the branch checked out (git push [-u] origin <branch>), and the release's own tag
// (git push origin v<version>); an existing tag is not moved. One ls-remote asks origin about
// both, without waiting for credentials.
void checkReleaseRepository(QList<PreflightFinding> &findings, const QString &git, const QString &dir,
                            const TaskOptions &options)
{
    GitProbes probes(findings, git, dir);
    const QString tag = QStringLiteral("v") + options.version;
    const QString tagRef = QStringLiteral("refs/tags/") + tag;
    const bool pushes = options.gitHochladen;

    RemoteRefs remote;
    if (pushes) {
        QString branch;
        if (const auto probe = probes.run({QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"),
                                           QStringLiteral("--short"), QStringLiteral("HEAD")},
                                          QStringLiteral("ob ein Zweig ausgecheckt ist"))) {
            branch = GitProbes::answer(*probe);
            if (branch.isEmpty())
                addError(findings,
                         QStringLiteral("Kein Zweig ausgecheckt (losgelöster HEAD): der Push braucht "
                                        "einen Zweig."));
        }
        QString url;
        bool hasOrigin = false;
        if (const auto probe =
                probes.run({QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")},
                           QStringLiteral("ob es ein Remote ") + quoted(QStringLiteral("origin")) +
                               QStringLiteral(" gibt"))) {
            hasOrigin = probe->succeeded;
            url = GitProbes::answer(*probe);
            if (!hasOrigin)
                addError(findings, QStringLiteral("Kein Remote ") + quoted(QStringLiteral("origin")) +
                                       QStringLiteral(" eingerichtet: der Push hätte kein Ziel."));
        }
        const QString branchRef = branch.isEmpty() ? QString() : QStringLiteral("refs/heads/") + branch;
        QStringList patterns;
        if (!branchRef.isEmpty())
            patterns << branchRef;
        if (options.add_git_tag)
            patterns << tagRef << tagRef + QStringLiteral("^{}");
        // Without a branch and a tag the push fails already; there is nothing to ask origin.
        if (hasOrigin && !patterns.isEmpty()) {
            const auto probe =
                probes.runOnce(QStringList{QStringLiteral("ls-remote"), QStringLiteral("origin")} + patterns);
            if (probe && probe->outcome == ProbeResult::Outcome::TimedOut)
                addNote(findings, QStringLiteral("Das Remote ") + quoted(QStringLiteral("origin")) +
                                      QStringLiteral(" (") + shownUrl(url) +
                                      QStringLiteral(") hat nicht innerhalb von ") +
                                      QString::number(kProbeTimeoutMs / 1000) +
                                      QStringLiteral(" s geantwortet; ob der Push durchgeht, bleibt offen."));
            else if (probe && !probe->succeeded)
                addError(findings, QStringLiteral("Das Remote ") + quoted(QStringLiteral("origin")) +
                                       QStringLiteral(" ist nicht erreichbar: ") + shownUrl(url));
            else if (probe)
                remote = parseRemoteRefs(probe->output, branchRef, tagRef);
        }
        // A commit this repository does not have is no ancestor either: both reject the push.
        if (!remote.branch.isEmpty()) {
            if (const auto probe = probes.run({QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"),
                                               remote.branch, QStringLiteral("HEAD")},
                                              QStringLiteral("ob der Zweig ") + branch +
                                                  QStringLiteral(" auf ") + quoted(QStringLiteral("origin")) +
                                                  QStringLiteral(" Commits hat, die hier fehlen"));
                probe && !probe->succeeded)
                addError(findings,
                         QStringLiteral("Der Zweig ") + branch + QStringLiteral(" auf ") +
                             quoted(QStringLiteral("origin")) +
                             QStringLiteral(" hat Commits, die hier fehlen; der Push würde abgewiesen. "
                                            "Erst die Änderungen holen (git pull)."));
        }
    }

    if (!options.add_git_tag)
        return;
    const auto tagged = probes.run({QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                    QStringLiteral("--quiet"), tagRef + QStringLiteral("^{commit}")},
                                   QStringLiteral("ob es das Tag ") + tag + QStringLiteral(" schon gibt"));
    if (!tagged)
        return;
    const QString tagCommit = GitProbes::answer(*tagged);
    if (tagCommit.isEmpty() && remote.tagCommit.isEmpty())
        return;
    const auto current =
        probes.run({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                    QStringLiteral("HEAD")},
                   QStringLiteral("auf welchem Commit das Tag ") + tag + QStringLiteral(" stehen soll"));
    if (!current)
        return;
    // Empty on a branch without a commit yet.
    const QString head = GitProbes::answer(*current);

    // A retry after a failed push finds the tag on the commit it is on.
    if (!tagCommit.isEmpty() && tagCommit == head)
        addNote(findings, QStringLiteral("Das Tag ") + tag +
                              QStringLiteral(" gibt es schon; der Lauf legt es nicht noch einmal an."));
    else if (!tagCommit.isEmpty())
        addError(findings, QStringLiteral("Das Tag ") + tag +
                               QStringLiteral(" gibt es schon, auf einem anderen Commit (") +
                               shortCommit(tagCommit) + QStringLiteral(") als dem aktuellen (") +
                               (head.isEmpty() ? QStringLiteral("noch keiner") : shortCommit(head)) +
                               QStringLiteral("); der Lauf würde es nicht versetzen."));

    if (remote.tagCommit.isEmpty())
        return;
    // What the push would send: the tag there is, or the one the run makes on the current commit.
    const QString localCommit = tagCommit.isEmpty() ? head : tagCommit;
    if (localCommit.isEmpty())
        return;
    if (remote.tagCommit != localCommit) {
        addError(findings, QStringLiteral("Das Tag ") + tag + QStringLiteral(" gibt es auf ") +
                               quoted(QStringLiteral("origin")) +
                               QStringLiteral(" schon, auf einem anderen Commit (") +
                               shortCommit(remote.tagCommit) + QStringLiteral(")."));
        return;
    }
    // On the same commit origin still refuses a tag other than its own: an annotated tag for a
    // plain one, or another annotated tag.
    QString localObject = localCommit; // the run makes a plain tag
    if (!tagCommit.isEmpty()) {
        const auto object = probes.run(
            {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"), tagRef},
            QStringLiteral("ob das Tag ") + tag + QStringLiteral(" das von ") +
                quoted(QStringLiteral("origin")) + QStringLiteral(" ist"));
        if (!object)
            return;
        localObject = GitProbes::answer(*object);
    }
    if (!localObject.isEmpty() && localObject != remote.tagObject)
        addError(findings,
                 QStringLiteral("Das Tag ") + tag + QStringLiteral(" gibt es auf ") +
                     quoted(QStringLiteral("origin")) +
                     QStringLiteral(" schon, auf demselben Commit, aber als anderes Tag; der Push würde "
                                    "abgewiesen."));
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
    if (!isReleaseVersion(options.version))
        addError(findings, QStringLiteral("Ungültige Version: ") + quoted(options.version) +
                               QStringLiteral(" – eine Version besteht aus drei Zahlen mit den Ziffern 0–9, "
                                              "durch Punkte getrennt (z. B. 1.4.2)."));

    // What the run does, decided as the release steps decide it.
    const bool builds = options.installerGroup || options.repoGroup;
    const QString dataDir =
        dir + QStringLiteral("installer/packages/") + project.packageName + QStringLiteral("/data/");
    const bool fullCopy = options.installerGroup && !(options.copyRelease && QFileInfo(dataDir).isDir());
    const bool cleans =
        (options.cleanUpProject || fullCopy) && QFileInfo(dir + QStringLiteral("Makefile")).isFile();
    const bool installers = builds && (options.offline_installer || options.online_installer);
    const bool repository = builds && options.update_updater_repo;
    const bool releaseGit =
        options.gitGroup && (options.gitAddAll || options.add_git_tag || options.gitHochladen);
    const bool publishes = builds && options.commit_nad_push_u_repo;

    const QString exe = project.executablePath();
    // Without any built program the run ends before it copies anything; with only a debug build
    // the copy of the whole build folder fails. A run that builds makes the release build itself.
    if (options.buildProject) {
        if (!QFileInfo(project.proFilePath).isFile())
            addError(findings, QStringLiteral("Die Projektdatei fehlt: ") + project.proFilePath);
        const QString qmake = Platform::qmakeProgramPath(qtKitDirectory());
        checkTool(findings, toolName(qmake, QStringLiteral("qmake")), qmake);
        const QString make = Platform::makeProgramPath(minGwDirectory());
        checkTool(findings, toolName(make, QStringLiteral("mingw32-make")), make);
    } else if (exe.isEmpty()) {
        addError(findings, QStringLiteral("Das erstellte Programm fehlt: ") + dir +
                               QStringLiteral("release/") + Platform::executableName(project.targetName()));
    } else if (fullCopy && !QFileInfo(dir + QStringLiteral("release/")).isDir()) {
        addError(findings, QStringLiteral("Der Ordner mit dem Release-Build fehlt: ") + dir +
                               QStringLiteral("release/ (das Kopieren des Build-Ordners braucht ihn)"));
    }

    if (options.updateVersionInFile)
        checkVersion(findings, project, options);

    if (cleans && !options.buildProject) {
        const QString make = Platform::makeProgramPath(minGwDirectory());
        checkTool(findings, toolName(make, QStringLiteral("mingw32-make")), make);
    }
    if (fullCopy) {
        // A kit without a deployment tool needs no deployment: the copy then skips it.
        const QString deploy = Platform::deploymentToolPath(qtKitDirectory());
        if (!deploy.isEmpty())
            checkTool(findings, toolName(deploy, QStringLiteral("windeployqt")), deploy);
    }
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
    if (installers) {
        const QString binarycreator = binaryCreatorPath();
        checkTool(findings, toolName(binarycreator, QStringLiteral("binarycreator")), binarycreator,
                  frameworkNote, frameworkAdvice);
    }
    if (repository) {
        const QString repogen = repogenPath();
        checkTool(findings, toolName(repogen, QStringLiteral("repogen")), repogen, frameworkNote,
                  frameworkAdvice);
    }

    if (releaseGit || publishes) {
        const QString gitSetting = gitExecutablePath();
        if (checkTool(findings, toolName(gitSetting, QStringLiteral("git")), gitSetting)) {
            const QString git = resolvedProgram(gitSetting);
            // Once git did not answer, further probes would only wait as long again.
            std::optional<bool> projectIsRepository;
            if (releaseGit)
                projectIsRepository = checkRepository(
                    findings, git, dir, QStringLiteral("Der Projektordner ist kein Git-Repository: "));
            if (publishes && (!releaseGit || projectIsRepository.has_value())) {
                // The repository is published from the installer folder, which may be a
                // repository of its own; before the first run it may not exist yet.
                const QString installer = dir + QStringLiteral("installer");
                if (QFileInfo(installer).isDir())
                    checkRepository(findings, git, installer + QLatin1Char('/'),
                                    QStringLiteral("Der Installer-Ordner ist kein Git-Repository: "));
                else if (!releaseGit)
                    checkRepository(findings, git, dir,
                                    QStringLiteral("Der Projektordner ist kein Git-Repository: "));
            }
            if (releaseGit && projectIsRepository.value_or(false))
                checkReleaseRepository(findings, git, dir, options);
        }
    }

    if (options.installerGroup) {
        if (!project.installerEnabled)
            addError(findings, QStringLiteral("Für das Projekt ist kein Installer eingerichtet; die "
                                              "Installer-Schritte würden scheitern."));
        if (!isValidPackageName(project.packageName))
            addError(findings, QStringLiteral("Ungültiger Paketname: ") + quoted(project.packageName));
        checkInstallerIcon(findings, project);
    }
    return findings;
}

bool hasPreflightError(const QList<PreflightFinding> &findings)
{
    return std::any_of(findings.cbegin(), findings.cend(),
                       [](const PreflightFinding &f) { return f.isError(); });
}
