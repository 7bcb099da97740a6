#include "tasks/builddeploysteps.h"

#include "data/projektdata.h"
#include "data/toolpaths.h"
#include "platform/paths.h"
#include "platform/toolplaces.h"
#include "tasks/commandrunner.h"
#include "tasks/filegate.h"
#include "tasks/packagename.h"
#include "tasks/pathargument.h"
#include "tasks/taskoptions.h"
#include "tasks/userfiletext.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

namespace {

// Joins the parts without adding a separator after the project directory, so that directory has to
// end in a slash: "/work/demo/" and the package name "app" give
// "/work/demo/installer/packages/app/data/". The result ends in a slash too, and file names are
// appended to it directly. The package name goes in unchecked; the copy steps call
// checkPackageName() before they touch the path.
QString packageDataDirectory(const ProjektData &project)
{
    return project.projectDirectory() + QStringLiteral("installer/packages/") + project.packageName +
           QStringLiteral("/data/");
}

// The copy steps empty and write the package's data folder: a data/ (or a folder on its way)
// that is a link leading out of the project would have them delete and write elsewhere.
bool dataFolderStaysInProject(const StepContext &context)
{
    const ProjektData &project = *context.project;
    const QString dataDir = packageDataDirectory(project);
    if (!FileGate::leadsOutOf(dataDir, project.projectDirectory()))
        return true;
    const QString target = FileGate::resolvedPath(dataDir);
    context.log(QStringLiteral(" !! Der Ordner data/ ist ein Link aus dem Projekt hinaus und wird nicht "
                               "angetastet: ") +
                QDir::cleanPath(dataDir) + QStringLiteral(" -> ") + target);
    return false;
}

} // namespace

// Replaces the project's current version by the one from the options and then checks the result by
// reading it back. True does not mean that a file was written: a project that already has the
// version, or that names no version file, is skipped and the run goes on.
bool BuildDeploySteps::runVersionUpdate()
{
    const ProjektData &project = *m_context.project;
    const QString version = m_context.options->version;

    m_context.log(QStringLiteral(" > Aktualisere Version in Datei..."));
    if (project.currentVersion() == version) {
        m_context.log(QStringLiteral("    ...skip: Version bereits aktualisert!"));
        return true;
    }
    if (project.versionFile.isEmpty()) {
        m_context.log(QStringLiteral(" <> Kann Version in Datei nicht aktualiseren: Keine Datei angegeben!"));
        return true;
    }

    const QString path = project.versionFilePath();

    FileGate &files = *m_context.files;
    const QString old = project.currentVersion();
    bool hadOriginal = false;
    // Kept from before the edit, so that the file can be given back its exact bytes when the check
    // further down fails.
    const QByteArray original = files.read(path, &hadOriginal);

    QString why;
    const bool ok = replaceInFile(files, path, project.versionIdentifier, old, version, &why);
    // Read back through the gate: a dry run checks the content it would have written.
    QString now;
    // A true from replaceInFile() only says that nothing went wrong, not that something was
    // replaced. With 1.2 to become 1.3, a file whose marker line holds neither comes back
    // unchanged and true; the version read back is then not 1.3, and the step fails here with its
    // own reason. When ok is false, why already holds the reason from replaceInFile().
    if (ok) {
        bool readBack = false;
        const QByteArray written = files.read(path, &readBack);
        now = ProjektData::versionInText(UserFileText(written).text(), project.versionIdentifier);
        if (now != version)
            why = QStringLiteral("die Version ") + version +
                  QStringLiteral(" steht nach dem Schreiben nicht in der Datei (gelesen: ") + now +
                  QStringLiteral(")!");
    }
    // A release must not tag sources that still carry (or can no longer be read as) a version
    // other than its own; the file is given back what it held, since nothing used it.
    if (!ok || now != version) {
        // Only a replacement that reported success can have left new content behind, so only then
        // is the original written back.
        if (ok && hadOriginal)
            files.writeFile(path, original);
        m_context.log(QStringLiteral(" !! Aktualiserung der Version in der Datei ") + path +
                      QStringLiteral(" fehlgeschlagen: ") + why);
        return false;
    }
    m_context.log(QStringLiteral("    ...'") + old + QStringLiteral("' geändert zu '") + now +
                  QStringLiteral("'"));
    return true;
}

// Works with a gate of its own instead of the one in the step context. A step that has to respect
// a dry run must pass the context's gate to the other form.
bool BuildDeploySteps::replaceInFile(const QString &path, const QString &marker, const QString &before,
                                     const QString &after, QString *why)
{
    FileGate files;
    return replaceInFile(files, path, marker, before, after, why);
}

// Collects all replacements in a UserFileText in memory and writes once at the end. A failure in
// the middle of the text therefore leaves the file as it was.
bool BuildDeploySteps::replaceInFile(FileGate &files, const QString &path, const QString &marker,
                                     const QString &before, const QString &after, QString *why)
{
    // The debug line is the same for every failure; the actual cause reaches the caller only
    // through why.
    const auto fail = [why](const QString &reason) {
        qDebug().noquote() << QStringLiteral("Failed to open file");
        if (why)
            *why = reason;
        return false;
    };
    // A missing file is not created: there is no version in it to replace.
    bool readable = false;
    const QByteArray bytes = files.read(path, &readable);
    if (!readable)
        return fail(QStringLiteral("die Datei lässt sich nicht lesen!"));
    UserFileText file(bytes);
    if (!file.isEditable())
        return fail(QStringLiteral("sie ist in UTF-16 gespeichert und wird nicht verändert!"));

    // Every line that holds the marker, in any letter case as the record reads it, gets the old
    // version replaced; all other bytes, line ends included, stay as they are.
    const QString &text = file.text();
    // Walks the text line by line and accepts \n, \r\n and a lone \r as line ends. In
    // "a\r\nVERSION = 1.2\n" the first line ends at 1, and the two-character line end puts the
    // next start at 3. That line ends at 16, the next start is 17, the size of the text, and the
    // empty last line ends the loop.
    qsizetype lineStart = 0;
    // An empty search text has to stay out of the loop: indexOf() would find it at every position,
    // and at + before.size() would never move on.
    while (lineStart <= text.size() && !before.isEmpty()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text.at(lineEnd) != QLatin1Char('\n') &&
               text.at(lineEnd) != QLatin1Char('\r'))
            ++lineEnd;
        const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);
        if (line.contains(marker, Qt::CaseInsensitive)) {
            // The marker matches in any letter case, but the old version must match exactly. The
            // search goes on behind each hit, so one line can have several: in "VERSION = 1.2 #
            // 1.2" they are at 10 and, searching on from 13, at 16. The line view and its offsets
            // stay in use after file.replace(), so the loop relies on text() keeping its content
            // while replacements are added.
            for (qsizetype at = line.indexOf(before); at >= 0;
                 at = line.indexOf(before, at + before.size())) {
                if (!file.replace(lineStart + at, before.size(), after))
                    return fail(
                        QStringLiteral("die Zeichenkodierung der Datei kann die Version nicht aufnehmen!"));
            }
        }
        if (lineEnd >= text.size())
            break;
        lineStart = lineEnd + (text.mid(lineEnd, 2) == QLatin1String("\r\n") ? 2 : 1);
    }

    // Without a hit the file is not written at all, and the result is still true.
    if (file.isChanged() && !files.writeFile(path, file.bytes()))
        return fail(QStringLiteral("die Datei lässt sich nicht schreiben!"));
    return true;
}

// Runs "make clean" when there is a Makefile and then deletes generated files by name. The
// Makefile itself is among them, so a second clean goes straight to the deletions until qmake has
// written a new one.
bool BuildDeploySteps::mingwclean()
{
    const ProjektData &project = *m_context.project;
    const QString dir = project.projectDirectory();

    m_context.log(QStringLiteral(" > Clean Project..."));
    const QString make = Platform::makeProgramPath(minGwDirectory());

    FileGate &files = *m_context.files;
    // Through the gate: in a dry run the first clean's removal of the Makefile spares the second
    // clean its make call, as in a real run.
    if (files.isFile(dir + QStringLiteral("Makefile"))) {
        QProcess &process = *m_context.auxProcess;
        // The 30000 ms limit only the wait for the program's start; the wait for its end has no
        // limit. In a dry run start() just lists the command, and waitForEnd() then reports
        // success.
        if (!m_context.runner->start(process, make, {QStringLiteral("clean")}, dir, CommandRunner::Changes,
                                     30000)) {
            qDebug().noquote() << QStringLiteral("Fehler beim Starten des Prozesses: ") +
                                      process.errorString();
            return false;
        }
        qDebug().noquote() << QStringLiteral("Prozess erfolgreich gestartet!");
        const CommandRunner::Result result = m_context.runner->waitForEnd(process);
        if (result.failed())
            return false;
        if (m_context.interruptionRequested()) {
            qDebug().noquote() << QStringLiteral(" Worker::mingwclean() isInterruptionRequested");
            return false;
        }
    }

    // The names are relative to the project directory, and two of them contain the target: "demo"
    // gives "release/object_script.demo.Release" and "debug/object_script.demo.Debug".
    const QString target = project.targetName();
    const QStringList leftovers = {
        QStringLiteral("release/object_script.") + target + QStringLiteral(".Release"),
        QStringLiteral("debug/object_script.") + target + QStringLiteral(".Debug"),
        QStringLiteral(".qmake.stash"),
        QStringLiteral("Makefile"),
        QStringLiteral("Makefile.Release"),
        QStringLiteral("Makefile.Debug"),
    };
    // The results of the removals are not looked at, so a leftover that stays does not fail the
    // clean.
    for (const QString &leftover : leftovers) {
        if (files.exists(dir + leftover))
            files.removeFile(dir + leftover);
    }

    m_context.log(QStringLiteral("   ...fertig!"));
    return true;
}

bool BuildDeploySteps::buildProject()
{
    const ProjektData &project = *m_context.project;
    const QString dir = project.projectDirectory();
    m_context.log(QStringLiteral(" > Build Project..."));

    const QString kit = qtKitDirectory();
    const QString toolChain = minGwDirectory();
    const QString qmake = Platform::qmakeProgramPath(kit);
    const QString make = Platform::makeProgramPath(toolChain);

    // The compiler and Qt's own tools are found through the search path (on Windows they are
    // not on it at all): the kit's and the tool chain's folders come first.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList path;
    for (const QString &folder : {kit, toolChain}) {
        if (!folder.isEmpty())
            path << QDir::toNativeSeparators(QDir::cleanPath(folder));
    }
    const QString inherited = environment.value(QStringLiteral("PATH"));
    if (!inherited.isEmpty())
        path << inherited;
    environment.insert(QStringLiteral("PATH"), path.join(QDir::listSeparator()));

    QProcess &process = *m_context.logProcess;
    process.setProcessEnvironment(environment);
    CommandRunner &runner = *m_context.runner;
    // The lambda turns its early exits into one value, so the code behind it also runs after a
    // failure or an interruption.
    const bool built = [&] {
        // qmake has to come first, because it writes the Makefile that make reads. If it fails, or
        // the run is interrupted meanwhile, make is not started.
        const QStringList qmakeArguments =
            QStringList{pathArgument(project.proFilePath)} + Platform::releaseBuildArguments();
        if (!runner.run(process, qmake, qmakeArguments, dir, CommandRunner::Changes).succeeded() ||
            m_context.interruptionRequested())
            return false;
        // One job per core, so "-j8" on eight cores. The lower bound of 1 keeps a job count of 0
        // or less away from make, which would refuse it.
        const QStringList makeArguments{QStringLiteral("-j") +
                                        QString::number(qMax(1, QThread::idealThreadCount()))};
        return runner.run(process, make, makeArguments, dir, CommandRunner::Changes).succeeded() &&
               !m_context.interruptionRequested();
    }();
    // The git steps that follow on this process see this program's environment again.
    process.setProcessEnvironment(QProcessEnvironment(QProcessEnvironment::InheritFromParent));
    if (!built)
        return false;
    m_context.log(QStringLiteral("   ...fertig!"));
    return true;
}

bool BuildDeploySteps::windeployqt()
{
    const ProjektData &project = *m_context.project;
    const QString dir = project.projectDirectory();
    const QString tool = Platform::deploymentToolPath(qtKitDirectory());
    if (tool.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Skippe windeployqt(): das Qt Kit hat kein Deployment-Werkzeug");
        return true;
    }

    const QString program = Platform::executableName(project.targetName());
    for (const QString &folder : {QStringLiteral("release/"), QStringLiteral("debug/")}) {
        const QString exe = dir + folder + program;
        if (!QFileInfo(dir + folder).isDir() || !QFileInfo(exe).isFile()) {
            qDebug().noquote() << QStringLiteral("Skippe windeployqt() für ") + folder;
            continue;
        }
        if (m_context.interruptionRequested())
            return false;
        CommandRunner &runner = *m_context.runner;
        // It writes the Qt libraries beside the program.
        if (!runner.start(*m_context.deployProcess, tool, {pathArgument(exe)}, QString(),
                          CommandRunner::Changes)) {
            runner.reportStartFailure(*m_context.deployProcess, tool);
            return false;
        }
        qDebug().noquote() << QStringLiteral("Deployed: ") + exe;
        if (runner.waitForEnd(*m_context.deployProcess).failed())
            return false;
    }
    return true;
}

// Replaces only the program in the package and leaves the other files in data/ alone. exe may have
// any name and place; the copy is named after the project's target.
bool BuildDeploySteps::swapExecutable(const QString &exe)
{
    const ProjektData &project = *m_context.project;
    m_context.log(QStringLiteral(" > Copy Programm Data..."));
    // The order matters: the folder path is built from the package name, so the name is checked
    // before the path is examined.
    if (!checkPackageName(m_context) || !dataFolderStaysInProject(m_context))
        return false;

    FileGate &files = *m_context.files;
    const QString target = packageDataDirectory(project) + Platform::executableName(project.targetName());
    // A missing old program is fine, as in a first release; only one that cannot be removed stops
    // the step.
    if (files.exists(target) && !files.removeFile(target)) {
        m_context.log(QStringLiteral(" !! Failed to remove old Executable!"));
        return false;
    }
    if (!files.copyFile(exe, target)) {
        m_context.log(QStringLiteral(" !! Failed to copy Executable!"));
        return false;
    }
    m_context.log(QStringLiteral("    ...copied Application into components folder"));
    return true;
}

bool BuildDeploySteps::copyBuildFolder()
{
    const ProjektData &project = *m_context.project;
    const QString dir = project.projectDirectory();
    m_context.log(QStringLiteral(" > Copy Programm Data..."));
    // The data folder is removed with everything in it: its path must stay inside the package.
    if (!checkPackageName(m_context) || !dataFolderStaysInProject(m_context))
        return false;

    FileGate &files = *m_context.files;
    const QString dataDir = packageDataDirectory(project);
    // A link in data/'s place (to a folder of the project, or one that leads nowhere) goes as a link.
    const bool there =
        files.isDir(dataDir) || (!files.isDryRun() && !FileGate::linkTarget(dataDir).isEmpty());
    if (there && !files.removeFolder(dataDir)) {
        m_context.log(QStringLiteral(" !! Cannot remove old data directory:") + QDir(dataDir).absolutePath());
        return false;
    }
    if (!files.makePath(dataDir)) {
        m_context.log(QStringLiteral(" !! Failed to create the Path: ") + dir +
                      QStringLiteral("installer/packages/") + project.packageName +
                      QStringLiteral("/data/ => Skip Updater!"));
        return false;
    }
    // A dry run with the build built nothing: the folder is what the build would make.
    const bool builtByThisRun = files.isDryRun() && m_context.options && m_context.options->buildProject;
    const bool releaseThere = QFileInfo(dir + QStringLiteral("release/")).isDir();
    if (!releaseThere && !builtByThisRun) {
        m_context.log(QStringLiteral(" !! Release Folder with Executable doesn't exist!"));
        return false;
    }
    m_context.log(QStringLiteral("    ...cleanup components folder before copy"));
    if (!windeployqt()) {
        m_context.log(QStringLiteral(" !! WindeployQt failed!"));
        return false;
    }
    if (!mingwclean()) {
        m_context.log(QStringLiteral(" !! MingwClean failed!"));
        return false;
    }
    if (!releaseThere) {
        m_context.log(QStringLiteral(" ?> Ordner kopieren: ") + dir + QStringLiteral("release/ -> ") +
                      dataDir + QStringLiteral(" (was der Build dort ablegt)"));
        m_context.log(QStringLiteral("    ...copied Application Folder into components folder"));
        return true;
    }
    // A package with files missing (a full disk) must not be released as if it were whole.
    if (!copyFolder(files, dir + QStringLiteral("release/"), dataDir)) {
        m_context.log(QStringLiteral(" !! Das Programm wurde nicht vollständig in den Paketordner kopiert!"));
        return false;
    }
    m_context.log(QStringLiteral("    ...copied Application Folder into components folder"));
    return true;
}

bool BuildDeploySteps::copyFolder(const QString &source, const QString &destination)
{
    FileGate files;
    return copyFolder(files, source, destination);
}

bool BuildDeploySteps::copyFolder(FileGate &files, const QString &source, const QString &destination)
{
    if (!files.isDir(destination) && !files.makePath(destination)) {
        qDebug().noquote() << QStringLiteral("Failed to create destination folder: ") + destination;
        return false;
    }
    bool complete = true;

    const QString separator = Platform::nativeFolderSeparator();
    // A folder given with its final separator ("release/") gets no second one before the name.
    const auto below = [&separator](const QString &folder, const QString &name) {
        const bool ended = folder.endsWith(QLatin1Char('/')) || folder.endsWith(separator);
        return folder + (ended ? QString() : separator) + name;
    };
    const QStringList names =
        QDir(source).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &name : names) {
        const QString s = below(source, name);
        QString d = below(destination, name);
        if (QFileInfo(s).isDir()) {
            complete = copyFolder(files, s, d) && complete;
            continue;
        }
        // Files already there are kept; the new one goes beside them.
        if (files.exists(d)) {
            const QFileInfo existing(d);
            const QString suffix = existing.completeSuffix();
            d = existing.path() + separator + existing.baseName() + QStringLiteral("_copy") +
                (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
        }
        if (!files.copyFile(s, d)) {
            qDebug().noquote() << QStringLiteral("Failed to copy ") + s + QStringLiteral(" to ") + d;
            complete = false;
        }
    }
    return complete;
}
