#include "tasks/preflight.h"

#include "data/projektdata.h"
#include "data/toolpaths.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "platform/toolplaces.h"
#include "tasks/builddeploysteps.h"
#include "tasks/filegate.h"
#include "tasks/packagename.h"
#include "tasks/releaseoptions.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// A probe that does not answer in this time is given up: the dialog waits for it.
constexpr int kProbeTimeoutMs = 5000;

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

// The program a process would start for path: a bare name is looked for on the search path,
// as starting it does.
QString resolvedProgram(const QString &path)
{
    if (path.isEmpty())
        return QString();
    if (QFileInfo(path).fileName() == path)
        return QStandardPaths::findExecutable(path);
    return path;
}

QString searchPathText()
{
    const QStringList folders = Platform::searchPathFolders();
    return folders.isEmpty() ? QStringLiteral("nicht im Suchpfad, der leer ist")
                             : QStringLiteral("nicht im Suchpfad: ") + folders.join(QStringLiteral(", "));
}

// Adds an error when the tool named name at path (as the settings give it) is not there or
// cannot be run; true when it can. lookedAt tells, for a tool looked for on the search path,
// where it was looked for before.
bool checkTool(QList<PreflightFinding> &findings, const QString &name, const QString &path,
               const QString &lookedAt = QString(), const QString &advice = QString())
{
    if (path.isEmpty()) {
        addError(findings, QStringLiteral("Werkzeug nicht gefunden: ") + name +
                               QStringLiteral(" (kein Pfad eingestellt)"));
        return false;
    }
    const QString program = resolvedProgram(path);
    if (program.isEmpty()) {
        addError(findings, QStringLiteral("Werkzeug nicht gefunden: ") + name + QStringLiteral(" (") +
                               (lookedAt.isEmpty() ? QString() : lookedAt + QStringLiteral("; ")) +
                               searchPathText() + QStringLiteral(")") + advice);
        return false;
    }
    const QFileInfo info(program);
    if (!info.exists()) {
        addError(findings, QStringLiteral("Werkzeug nicht gefunden: ") + name + QStringLiteral(" (") +
                               program + QStringLiteral(")"));
        return false;
    }
    if (!info.isFile() || !info.isExecutable()) {
        addError(findings, QStringLiteral("Werkzeug nicht ausführbar: ") + program);
        return false;
    }
    return true;
}

QString toolName(const QString &path, const QString &fallback)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? fallback : name;
}

// What a read-only git command in a folder gave.
struct ProbeResult
{
    enum class Outcome { Finished, NotStarted, TimedOut };
    Outcome outcome = Outcome::Finished;
    bool succeeded = false; // finished with exit code 0
    QByteArray output;
};

ProbeResult probeGit(const QString &git, const QStringList &arguments, const QString &folder)
{
    ProbeResult result;
    if (!QFileInfo(folder).isDir())
        return result;
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(git, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(kProbeTimeoutMs)) {
        result.outcome = process.error() == QProcess::FailedToStart ? ProbeResult::Outcome::NotStarted
                                                                    : ProbeResult::Outcome::TimedOut;
        process.kill();
        process.waitForFinished(-1);
        return result;
    }
    // Read as it comes: a probe may print more than a pipe holds.
    const QDeadlineTimer deadline(kProbeTimeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForFinished(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
        result.output += process.readAllStandardOutput();
        process.readAllStandardError();
    }
    if (process.state() != QProcess::NotRunning) {
        result.outcome = ProbeResult::Outcome::TimedOut;
        process.kill();
        process.waitForFinished(-1);
        return result;
    }
    result.output += process.readAllStandardOutput();
    result.succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return result;
}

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
    const QString frameworkAdvice =
        frameworkNote.isEmpty()
            ? QString()
            : QStringLiteral(
                  ". Der bin-Ordner des Installer Frameworks lässt sich in den Einstellungen angeben.");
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
            if (releaseGit && options.add_git_tag && projectIsRepository.value_or(false)) {
                const QString tag = QStringLiteral("v") + options.version;
                const ProbeResult probe = probeGit(git, {QStringLiteral("show"), tag}, dir);
                if (probe.outcome == ProbeResult::Outcome::Finished && probe.succeeded)
                    addNote(findings, QStringLiteral("Das Tag ") + tag +
                                          QStringLiteral(" gibt es schon; der Lauf legt es nicht noch "
                                                         "einmal an."));
            }
        }
    }

    if (options.installerGroup) {
        if (!project.installerEnabled)
            addError(findings, QStringLiteral("Für das Projekt ist kein Installer eingerichtet; die "
                                              "Installer-Schritte würden scheitern."));
        if (!isValidPackageName(project.packageName))
            addError(findings, QStringLiteral("Ungültiger Paketname: ") + quoted(project.packageName));
    }
    return findings;
}

bool hasPreflightError(const QList<PreflightFinding> &findings)
{
    return std::any_of(findings.cbegin(), findings.cend(),
                       [](const PreflightFinding &f) { return f.isError(); });
}
