#include "steps/setupcheck.h"

#include "data/projektdata.h"
#include "data/toolpaths.h"
#include "platform/installericons.h"
#include "steps/filegate.h"
#include "steps/iconconversion.h"
#include "steps/installersteps.h"
#include "steps/nonoptionpath.h"
#include "steps/packagename.h"
#include "steps/restructuresteps.h"
#include "steps/toolprobe.h"
#include "steps/userfiletext.h"

#include <QFileInfo>
#include <QImageWriter>

#include <functional>
#include <optional>

namespace {

bool writableFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

// A user's file is replaced by a new file written beside it and renamed over it.
bool replaceable(const QString &path)
{
    const QFileInfo info(path);
    return info.isWritable() && writableFolder(info.absolutePath());
}

// "git init" makes .git in the project folder (whose writability is checked with the others);
// one that is there already takes the first commit, the remote and the .gitignore's commit. A
// .git file (a work tree, a submodule) points elsewhere, to what git keeps writing itself.
void checkGitFolders(const QString &dir, SetupCheck::Findings &found)
{
    const QString dotGit = dir + QStringLiteral(".git/");
    if (!QFileInfo(dotGit).isDir())
        return;
    for (const QString &folder : {dotGit, dotGit + QStringLiteral("objects/")}) {
        if (QFileInfo::exists(folder) && !writableFolder(folder))
            found.problems << QStringLiteral("Der Ordner ist nicht beschreibbar: ") + folder;
    }
}

// The check's questions to git in the project folder, asked the way the git stage will find
// out: they stop at the first that gives no answer, since the next ones would wait as long
// again. A git that cannot be started is a problem, one that does not answer in time a note.
class GitQuestions
{
public:
    GitQuestions(const QString &git, const QString &dir, const std::function<bool()> &interrupted,
                 SetupCheck::Findings &found)
        : m_git(git)
        , m_dir(dir)
        , m_interrupted(interrupted)
        , m_found(found)
    {}

    // The probe's result, or none when it gave no answer (and every later question is none too);
    // openQuestion names what stays open then.
    std::optional<GitProbeResult> ask(const QStringList &arguments, const QString &openQuestion,
                                      int timeoutMs = kGitProbeTimeoutMs)
    {
        if (m_gaveUp)
            return std::nullopt;
        const GitProbeResult probe = probeGit(m_git, arguments, m_dir, timeoutMs, m_interrupted);
        switch (probe.outcome) {
        case GitProbeResult::Outcome::NotStarted:
            m_found.problems << QStringLiteral("Werkzeug nicht ausführbar: ") + m_git;
            m_gaveUp = true;
            return std::nullopt;
        case GitProbeResult::Outcome::TimedOut:
            m_found.notes << QStringLiteral("Git hat in ") + m_dir + QStringLiteral(" nicht innerhalb von ") +
                                 QString::number(timeoutMs / 1000) + QStringLiteral(" s geantwortet; ") +
                                 openQuestion + QStringLiteral(", bleibt offen.");
            m_gaveUp = true;
            return std::nullopt;
        case GitProbeResult::Outcome::Finished:
            break;
        }
        return probe;
    }

    // The first line a successful probe printed, without its line end; empty after a failure.
    static QString firstLine(const GitProbeResult &probe)
    {
        if (!probe.succeeded)
            return QString();
        const qsizetype end = probe.output.indexOf('\n');
        QString line = QString::fromUtf8(end < 0 ? probe.output : probe.output.left(end));
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return line;
    }

private:
    const QString m_git;
    const QString m_dir;
    const std::function<bool()> m_interrupted;
    SetupCheck::Findings &m_found;
    bool m_gaveUp = false;
};

// What the git stage will find in the project folder.
struct FoundRepository
{
    bool exists = false;
    bool hasCommit = false;
};

// Whether the folder is a repository already and whether it has a commit; none when git gave no
// answer.
std::optional<FoundRepository> askRepository(GitQuestions &questions)
{
    const auto status =
        questions.ask({QStringLiteral("status")}, QStringLiteral("ob es schon ein Git-Repository gibt"));
    if (!status)
        return std::nullopt;
    FoundRepository repository;
    repository.exists = status->succeeded;
    if (repository.exists) {
        const auto head = questions.ask({QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                         QStringLiteral("--quiet"), QStringLiteral("HEAD")},
                                        QStringLiteral("ob das Repository schon einen Commit hat"));
        if (!head)
            return std::nullopt;
        repository.hasCommit = head->succeeded;
    }
    return repository;
}

// What the setup's commits need: a README.md for the first, and someone who makes them. False
// when git gave no answer, so that no later question is asked.
bool checkCommits(const ProjektData &p, const FoundRepository &repository, GitQuestions &questions,
                  SetupCheck::Findings &found)
{
    const QString dir = p.projectDirectory();
    // The first commit is "git add README.md": without a README there is nothing to add.
    if (!repository.hasCommit && !p.gitInitReadme && !QFileInfo::exists(dir + QStringLiteral("README.md")))
        found.problems << QStringLiteral(
            "Keine README.md: „git add README.md“ würde scheitern; „Init Readme“ "
            "einschalten oder eine README.md anlegen.");

    // Who the commits are by: git refuses to commit without a name and an e-mail address.
    const bool commits = !repository.hasCommit ||
                         (p.gitAddGitignore && !QFileInfo::exists(dir + QStringLiteral(".gitignore")));
    if (!commits)
        return true;
    for (const QString &ident : {QStringLiteral("GIT_AUTHOR_IDENT"), QStringLiteral("GIT_COMMITTER_IDENT")}) {
        const auto identity =
            questions.ask({QStringLiteral("var"), ident}, QStringLiteral("wer die Commits macht"));
        if (!identity)
            return false;
        if (!identity->succeeded) {
            found.problems << QStringLiteral(
                "Keine Git-Identität: „git commit“ würde scheitern; user.name und user.email mit "
                "„git config --global“ einstellen.");
            break;
        }
    }
    return true;
}

// Whether the git stage pushes: to an origin it adds, or to one that already is the project's
// remote and does not have the branch yet; another origin is left alone, and so is a detached
// HEAD, which has no branch to push. None when git gave no answer.
std::optional<bool> pushesToRemote(const ProjektData &p, const FoundRepository &repository,
                                   GitQuestions &questions)
{
    if (!repository.exists)
        return true;
    const auto origin = questions.ask(
        {QStringLiteral("config"), QStringLiteral("--get"), QStringLiteral("remote.origin.url")},
        QStringLiteral("welches Remote eingerichtet ist"));
    if (!origin)
        return std::nullopt;
    const QString url = GitQuestions::firstLine(*origin);
    if (!url.isEmpty() && url != p.gitRemoteUrl)
        return false;
    if (url.isEmpty() || !repository.hasCommit)
        return true;
    const auto branch = questions.ask({QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"),
                                       QStringLiteral("--short"), QStringLiteral("HEAD")},
                                      QStringLiteral("welcher Zweig ausgecheckt ist"));
    if (!branch)
        return std::nullopt;
    const QString name = GitQuestions::firstLine(*branch);
    if (name.isEmpty())
        return false;
    const auto pushed =
        questions.ask({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                       QStringLiteral("refs/remotes/origin/") + name + QStringLiteral("^{commit}")},
                      QStringLiteral("ob der Zweig ") + name + QStringLiteral(" schon hochgeladen ist"));
    if (!pushed)
        return std::nullopt;
    return !pushed->succeeded;
}

// Whether the remote the setup pushes to answers, given more time than the local questions.
void checkRemoteAnswers(const QString &git, const ProjektData &p, const std::function<bool()> &interrupted,
                        SetupCheck::Findings &found)
{
    const GitProbeResult remote = probeGit(git, {QStringLiteral("ls-remote"), nonOptionPath(p.gitRemoteUrl)},
                                           p.projectDirectory(), SetupCheck::kRemoteTimeoutMs, interrupted);
    switch (remote.outcome) {
    case GitProbeResult::Outcome::NotStarted:
        found.problems << QStringLiteral("Werkzeug nicht ausführbar: ") + git;
        break;
    case GitProbeResult::Outcome::TimedOut:
        found.notes << QStringLiteral("Das Remote hat nicht innerhalb von ") +
                           QString::number(SetupCheck::kRemoteTimeoutMs / 1000) +
                           QStringLiteral(" s geantwortet: ") + shownRemoteUrl(p.gitRemoteUrl) +
                           QStringLiteral("; ob der Push durchgeht, bleibt offen.");
        break;
    case GitProbeResult::Outcome::Finished:
        if (!remote.succeeded)
            found.problems << QStringLiteral("Das Remote ist nicht erreichbar: ") +
                                  shownRemoteUrl(p.gitRemoteUrl);
        break;
    }
}

} // namespace

bool SetupCheck::run(const QStringList &changedBefore, const QStringList &moreProblems)
{
    Findings found = findings();
    found.problems = moreProblems + found.problems;
    // A run stopped during a probe ends as cancelled; what the check found is then beside the point.
    if (m_context.interruptionRequested && m_context.interruptionRequested())
        return false;
    for (const QString &note : found.notes)
        m_context.log(QStringLiteral("    ...") + note);
    if (found.problems.isEmpty())
        return true;
    for (const QString &problem : found.problems)
        m_context.log(QStringLiteral(" !! ") + problem);
    // Never "nothing was changed" while something was.
    if (changedBefore.isEmpty())
        m_context.log(QStringLiteral(" !! Setup abgebrochen, bevor etwas geändert wurde!"));
    else
        m_context.log(
            QStringLiteral(" !! Setup abgebrochen, bevor es selbst etwas geändert hat. Schon geändert: ") +
            changedBefore.join(QStringLiteral("; ")) + QStringLiteral("."));
    return false;
}

SetupCheck::Findings SetupCheck::findings() const
{
    const ProjektData &p = *m_context.project;
    const FileGate &files = *m_context.files;
    const QString dir = p.projectDirectory();
    Findings result;
    QStringList &found = result.problems;

    if (!QFileInfo(dir).isDir()) {
        found << QStringLiteral("Der Projektordner fehlt: ") + dir;
        return result;
    }
    const bool writesInFolder =
        p.addAppIcon || p.addUpdaterLib || p.moveFilesToSrcDir || p.gitInit || p.installerEnabled;
    if (writesInFolder && !writableFolder(dir))
        found << QStringLiteral("Der Ordner ist nicht beschreibbar: ") + dir;

    const QString proPath = p.proFilePath;
    if (!QFileInfo(proPath).isFile()) {
        // The icon step would only log it, yet its run would then end as completed.
        const bool iconLine = p.addAppIcon && QFileInfo(p.appIconPath).isFile();
        if (iconLine || p.addUpdaterLib || p.moveFilesToSrcDir)
            found << QStringLiteral("Die .pro-Datei fehlt: ") + proPath;
    } else {
        bool readable = false;
        const UserFileText pro(files.read(proPath, &readable));
        if (!readable) {
            found << QStringLiteral("Die .pro-Datei lässt sich nicht lesen: ") + proPath;
        } else if (RestructureSteps::willChangeProFile(p, pro.text())) {
            if (!pro.isEditable())
                found << UserFileText::refusal(proPath);
            else if (!replaceable(proPath))
                found << QStringLiteral("Die .pro-Datei lässt sich nicht ersetzen: ") + proPath;
        }
    }

    if (p.moveFilesToSrcDir) {
        const QString src = dir + QStringLiteral("src/");
        const QStringList names = RestructureSteps::sourcesToMove(dir);
        if (!names.isEmpty() && QFileInfo::exists(src) && !writableFolder(src))
            found << QStringLiteral("Der Ordner ist nicht beschreibbar: ") + src;
        for (const QString &name : names) {
            if (QFileInfo::exists(src + name))
                found << name + QStringLiteral(" liegt bereits in ") + src;
        }
    }

    if (p.addAppIcon && QFileInfo(p.appIconPath).isFile()) {
        const QString icons = dir + QStringLiteral("icons/");
        if (QFileInfo::exists(icons) && !writableFolder(icons))
            found << QStringLiteral("Der Ordner ist nicht beschreibbar: ") + icons;
    }

    // Not written by the setup, but by every release after it.
    if (!p.versionFile.isEmpty()) {
        const QString path = p.versionFilePath();
        if (QFileInfo(path).isFile()) {
            bool readable = false;
            const UserFileText version(files.read(path, &readable));
            if (readable && !version.isEditable())
                found << UserFileText::refusal(path);
            else if (!replaceable(path))
                found << QStringLiteral("Die Versionsdatei lässt sich nicht ersetzen: ") + path;
        }
    }

    // The installer stage starts none of the framework's tools (a release does); its folders
    // are named after the package, and off Windows its icon copies are converted with Qt's
    // image plug-ins.
    if (p.installerEnabled && !isValidPackageName(p.packageName))
        found << QStringLiteral("Ungültiger Paketname: ") + p.packageName;
    if (p.installerEnabled && p.updaterIconPath != InstallerSteps::copiedIconsMarker(p) &&
        QFileInfo(p.updaterIconPath).isFile()) {
        const QByteArray format = Platform::installerIconNames().format;
        if (!format.isEmpty() && readIconImage(p.updaterIconPath).isNull())
            found << QStringLiteral("Das Icon ist kein lesbares Bild: ") + p.updaterIconPath;
        else if (!format.isEmpty() && !QImageWriter::supportedImageFormats().contains(format))
            found << QStringLiteral("Das Icon lässt sich nicht als ") +
                         QString::fromLatin1(format.toUpper()) +
                         QStringLiteral(" schreiben (das Bildformat-Plug-in fehlt): ") + p.updaterIconPath;
    }

    checkGit(result);
    return result;
}

void SetupCheck::checkGit(Findings &found) const
{
    const ProjektData &p = *m_context.project;
    if (!p.gitInit)
        return;
    const QString dir = p.projectDirectory();
    checkGitFolders(dir, found);

    // The git the steps start, looked for as starting it does.
    const QString gitSetting = gitExecutablePath();
    const QString toolMissing = toolProblem(toolName(gitSetting, QStringLiteral("git")), gitSetting);
    if (!toolMissing.isEmpty()) {
        found.problems << toolMissing;
        return;
    }
    const QString git = resolvedProgram(gitSetting);
    GitQuestions questions(git, dir, m_context.interruptionRequested, found);

    const auto repository = askRepository(questions);
    if (!repository || !checkCommits(p, *repository, questions, found))
        return;
    if (!p.gitAddRemote || p.gitRemoteUrl.isEmpty())
        return;
    const std::optional<bool> pushes = pushesToRemote(p, *repository, questions);
    if (pushes && *pushes)
        checkRemoteAnswers(git, p, m_context.interruptionRequested, found);
}
