#include "tasks/builddeploysteps.h"

#include "data/toolpaths.h"
#include "data/projektdata.h"
#include "platform/paths.h"
#include "platform/toolplaces.h"
#include "tasks/commandrunner.h"
#include "tasks/filegate.h"
#include "tasks/packagename.h"
#include "tasks/taskoptions.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

QString packageDataDirectory(const ProjektData &project)
{
    return project.projectDirectory() + QStringLiteral("installer/packages/") + project.packageName +
           QStringLiteral("/data/");
}

} // namespace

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
    const QByteArray original = files.read(path, &hadOriginal);

    const bool ok = replaceInFile(files, path, project.versionIdentifier, old, version);
    // Read back through the gate: a dry run checks the content it would have written.
    bool readBack = false;
    const QString now = ok ? ProjektData::versionInText(QString::fromUtf8(files.read(path, &readBack)),
                                                        project.versionIdentifier)
                           : QString();
    // A release must not tag sources that still carry (or can no longer be read as) a version
    // other than its own; the file is given back what it held, since nothing used it.
    if (!ok || now != version) {
        if (ok && hadOriginal)
            files.writeFile(path, original);
        m_context.log(QStringLiteral(" !! Aktualiserung der Version in der Datei ") + path +
                      QStringLiteral(" fehlgeschlagen!"));
        return false;
    }
    m_context.log(QStringLiteral("    ...'") + old + QStringLiteral("' geändert zu '") + now +
                  QStringLiteral("'"));
    return true;
}

bool BuildDeploySteps::replaceInFile(const QString &path, const QString &marker, const QString &before,
                                     const QString &after)
{
    FileGate files;
    return replaceInFile(files, path, marker, before, after);
}

bool BuildDeploySteps::replaceInFile(FileGate &files, const QString &path, const QString &marker,
                                     const QString &before, const QString &after)
{
    // A missing file is not created: there is no version in it to replace.
    bool readable = false;
    QByteArray bytes = files.read(path, &readable);
    if (!readable) {
        qDebug().noquote() << QStringLiteral("Failed to open file");
        return false;
    }

    // Only the line that the project record reads the version from changes: the first one that
    // holds the marker, in any letter case, and a double quote.
    QString content;
    bool versionLineSeen = false;
    QTextStream in(&bytes, QIODevice::ReadOnly | QIODevice::Text);
    QString line;
    while (in.readLineInto(&line)) {
        if (!versionLineSeen && line.contains(marker, Qt::CaseInsensitive) &&
            line.contains(QLatin1Char('"'))) {
            versionLineSeen = true;
            if (!before.isEmpty())
                line.replace(before, after, Qt::CaseSensitive);
        }
        content += line;
        content += QLatin1Char('\n');
    }

    if (!files.writeFile(path, content.toUtf8(), true)) {
        qDebug().noquote() << QStringLiteral("Failed to open file");
        return false;
    }
    return true;
}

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

    const QString target = project.targetName();
    const QStringList leftovers = {
        QStringLiteral("release/object_script.") + target + QStringLiteral(".Release"),
        QStringLiteral("debug/object_script.") + target + QStringLiteral(".Debug"),
        QStringLiteral(".qmake.stash"),
        QStringLiteral("Makefile"),
        QStringLiteral("Makefile.Release"),
        QStringLiteral("Makefile.Debug"),
    };
    for (const QString &leftover : leftovers) {
        if (files.exists(dir + leftover))
            files.removeFile(dir + leftover);
    }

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
        if (!runner.start(*m_context.deployProcess, tool, {exe}, QString(), CommandRunner::Changes)) {
            runner.reportStartFailure(*m_context.deployProcess, tool);
            return false;
        }
        qDebug().noquote() << QStringLiteral("Deployed: ") + exe;
        if (runner.waitForEnd(*m_context.deployProcess).failed())
            return false;
    }
    return true;
}

bool BuildDeploySteps::swapExecutable(const QString &exe)
{
    const ProjektData &project = *m_context.project;
    m_context.log(QStringLiteral(" > Copy Programm Data..."));
    if (!checkPackageName(m_context))
        return false;

    FileGate &files = *m_context.files;
    const QString target = packageDataDirectory(project) + Platform::executableName(project.targetName());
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
    if (!checkPackageName(m_context))
        return false;

    FileGate &files = *m_context.files;
    const QString dataDir = packageDataDirectory(project);
    if (files.isDir(dataDir) && !files.removeFolder(dataDir)) {
        m_context.log(QStringLiteral(" !! Cannot remove old data directory:") + QDir(dataDir).absolutePath());
        return false;
    }
    if (!files.makePath(dataDir)) {
        m_context.log(QStringLiteral(" !! Failed to create the Path: ") + dir +
                      QStringLiteral("installer/packages/") + project.packageName +
                      QStringLiteral("/data/ => Skip Updater!"));
        return false;
    }
    if (!QFileInfo(dir + QStringLiteral("release/")).isDir()) {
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
    copyFolder(files, dir + QStringLiteral("release/"), dataDir);
    m_context.log(QStringLiteral("    ...copied Application Folder into components folder"));
    return true;
}

void BuildDeploySteps::copyFolder(const QString &source, const QString &destination)
{
    FileGate files;
    copyFolder(files, source, destination);
}

void BuildDeploySteps::copyFolder(FileGate &files, const QString &source, const QString &destination)
{
    if (!files.isDir(destination) && !files.makePath(destination)) {
        qDebug().noquote() << QStringLiteral("Failed to create destination folder: ") + destination;
        return;
    }

    const QString separator = Platform::nativeFolderSeparator();
    const QStringList names =
        QDir(source).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &name : names) {
        const QString s = source + separator + name;
        QString d = destination + separator + name;
        if (QFileInfo(s).isDir()) {
            copyFolder(files, s, d);
            continue;
        }
        // Files already there are kept; the new one goes beside them.
        if (files.exists(d)) {
            const QFileInfo existing(d);
            const QString suffix = existing.completeSuffix();
            d = existing.path() + separator + existing.baseName() + QStringLiteral("_copy") +
                (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
        }
        if (!files.copyFile(s, d))
            qDebug().noquote() << QStringLiteral("Failed to copy ") + s + QStringLiteral(" to ") + d;
    }
}
