#include "steps/setupcheck.h"

#include "data/projektdata.h"
#include "data/toolpaths.h"
#include "platform/installericons.h"
#include "steps/filegate.h"
#include "steps/iconconversion.h"
#include "steps/installersteps.h"
#include "steps/packagename.h"
#include "steps/nonoptionpath.h"
#include "steps/restructuresteps.h"
#include "steps/toolprobe.h"
#include "steps/userfiletext.h"

#include <QFileInfo>
#include <QImageWriter>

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

    // "git init" makes .git in the project folder (whose writability is checked above); one that
    // is there already takes the first commit, the remote and the .gitignore's commit. A .git
    // file (a work tree, a submodule) points elsewhere, to what git keeps writing itself.
    const QString dotGit = dir + QStringLiteral(".git/");
    if (QFileInfo(dotGit).isDir()) {
        for (const QString &folder : {dotGit, dotGit + QStringLiteral("objects/")}) {
            if (QFileInfo::exists(folder) && !writableFolder(folder))
                found.problems << QStringLiteral("Der Ordner ist nicht beschreibbar: ") + folder;
        }
    }

    // The git the steps start, looked for as starting it does.
    const QString gitSetting = gitExecutablePath();
    const QString toolMissing = toolProblem(toolName(gitSetting, QStringLiteral("git")), gitSetting);
    if (!toolMissing.isEmpty()) {
        found.problems << toolMissing;
        return;
    }
    const QString git = resolvedProgram(gitSetting);

    // The probes follow what the git stage will find, the way it asks; they stop at the first
    // that gives no answer, since the next ones would wait as long again.
    bool gaveUp = false;
    auto ask = [&](const QStringList &arguments, const QString &openQuestion,
                   int timeoutMs = kGitProbeTimeoutMs) -> std::optional<GitProbeResult> {
        if (gaveUp)
            return std::nullopt;
        const GitProbeResult probe =
            probeGit(git, arguments, dir, timeoutMs, m_context.interruptionRequested);
        switch (probe.outcome) {
        case GitProbeResult::Outcome::NotStarted:
            found.problems << QStringLiteral("Werkzeug nicht ausführbar: ") + git;
            gaveUp = true;
            return std::nullopt;
        case GitProbeResult::Outcome::TimedOut:
            found.notes << QStringLiteral("Git hat in ") + dir + QStringLiteral(" nicht innerhalb von ") +
                               QString::number(timeoutMs / 1000) + QStringLiteral(" s geantwortet; ") +
                               openQuestion + QStringLiteral(", bleibt offen.");
            gaveUp = true;
            return std::nullopt;
        case GitProbeResult::Outcome::Finished:
            break;
        }
        return probe;
    };
    auto firstLine = [](const GitProbeResult &probe) {
        if (!probe.succeeded)
            return QString();
        const qsizetype end = probe.output.indexOf('\n');
        QString line = QString::fromUtf8(end < 0 ? probe.output : probe.output.left(end));
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return line;
    };

    const auto status =
        ask({QStringLiteral("status")}, QStringLiteral("ob es schon ein Git-Repository gibt"));
    if (!status)
        return;
    const bool repositoryExists = status->succeeded;
    bool hasCommit = false;
    if (repositoryExists) {
        const auto head = ask({QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                               QStringLiteral("--quiet"), QStringLiteral("HEAD")},
                              QStringLiteral("ob das Repository schon einen Commit hat"));
        if (!head)
            return;
        hasCommit = head->succeeded;
    }

    // The first commit is "git add README.md": without a README there is nothing to add.
    if (!hasCommit && !p.gitInitReadme && !QFileInfo::exists(dir + QStringLiteral("README.md")))
        found.problems << QStringLiteral(
            "Keine README.md: „git add README.md“ würde scheitern; „Init Readme“ "
            "einschalten oder eine README.md anlegen.");

    // Who the commits are by: git refuses to commit without a name and an e-mail address.
    const bool commits =
        !hasCommit || (p.gitAddGitignore && !QFileInfo::exists(dir + QStringLiteral(".gitignore")));
    if (commits) {
        for (const QString &ident :
             {QStringLiteral("GIT_AUTHOR_IDENT"), QStringLiteral("GIT_COMMITTER_IDENT")}) {
            const auto identity =
                ask({QStringLiteral("var"), ident}, QStringLiteral("wer die Commits macht"));
            if (!identity)
                return;
            if (!identity->succeeded) {
                found.problems << QStringLiteral(
                    "Keine Git-Identität: „git commit“ würde scheitern; user.name und user.email mit "
                    "„git config --global“ einstellen.");
                break;
            }
        }
    }

    if (!p.gitAddRemote || p.gitRemoteUrl.isEmpty())
        return;
    // Whether the git stage pushes: to an origin it adds, or to one that already is the
    // project's remote and does not have the branch yet; another origin is left alone.
    bool pushes = true;
    if (repositoryExists) {
        const auto origin =
            ask({QStringLiteral("config"), QStringLiteral("--get"), QStringLiteral("remote.origin.url")},
                QStringLiteral("welches Remote eingerichtet ist"));
        if (!origin)
            return;
        const QString url = firstLine(*origin);
        if (!url.isEmpty() && url != p.gitRemoteUrl) {
            pushes = false;
        } else if (!url.isEmpty() && hasCommit) {
            const auto branch = ask({QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"),
                                     QStringLiteral("--short"), QStringLiteral("HEAD")},
                                    QStringLiteral("welcher Zweig ausgecheckt ist"));
            if (!branch)
                return;
            const QString name = firstLine(*branch);
            if (name.isEmpty()) {
                pushes = false; // a detached HEAD: the stage has no branch to push
            } else {
                const auto pushed =
                    ask({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                         QStringLiteral("refs/remotes/origin/") + name + QStringLiteral("^{commit}")},
                        QStringLiteral("ob der Zweig ") + name + QStringLiteral(" schon hochgeladen ist"));
                if (!pushed)
                    return;
                pushes = !pushed->succeeded;
            }
        }
    }
    if (!pushes)
        return;
    const GitProbeResult remote = probeGit(git, {QStringLiteral("ls-remote"), nonOptionPath(p.gitRemoteUrl)},
                                           dir, kRemoteTimeoutMs, m_context.interruptionRequested);
    switch (remote.outcome) {
    case GitProbeResult::Outcome::NotStarted:
        found.problems << QStringLiteral("Werkzeug nicht ausführbar: ") + git;
        break;
    case GitProbeResult::Outcome::TimedOut:
        found.notes << QStringLiteral("Das Remote hat nicht innerhalb von ") +
                           QString::number(kRemoteTimeoutMs / 1000) + QStringLiteral(" s geantwortet: ") +
                           shownRemoteUrl(p.gitRemoteUrl) +
                           QStringLiteral("; ob der Push durchgeht, bleibt offen.");
        break;
    case GitProbeResult::Outcome::Finished:
        if (!remote.succeeded)
            found.problems << QStringLiteral("Das Remote ist nicht erreichbar: ") +
                                  shownRemoteUrl(p.gitRemoteUrl);
        break;
    }
}
