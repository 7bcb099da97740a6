/*
 * Derives the list of folders from the project record alone, without checking that they exist, and
 * sweeps each one through AtomicFile. The git pathspec takes its suffix from AtomicFile too.
 */
#include "tasks/leftoverfiles.h"

#include "data/projektdata.h"
#include "platform/atomicfile.h"
#include "tasks/stepcontext.h"
#include "tasks/tasktimes.h"

#include <QDir>
#include <QFileInfo>

QStringList LeftoverFiles::folders(const ProjektData &project)
{
    const QString dir = project.projectDirectory();
    QStringList folders;
    const auto add = [&folders](const QString &folder) {
        // Cleaning drops a trailing slash, so "/demo/" and "/demo" count as one folder and are
        // swept once.
        const QString clean = QDir::cleanPath(folder);
        if (!folder.isEmpty() && !folders.contains(clean))
            folders << clean;
    };
    // Without a project folder these paths would be relative and point into the current directory.
    if (!dir.isEmpty()) {
        add(dir);
        add(dir + QStringLiteral("src"));
        add(dir + QStringLiteral("icons"));
        add(dir + QStringLiteral("installer/config"));
        if (!project.packageName.isEmpty()) {
            const QString package = dir + QStringLiteral("installer/packages/") + project.packageName;
            add(package + QStringLiteral("/meta"));
            add(package + QStringLiteral("/data"));
        }
    }
    if (!project.proFilePath.isEmpty())
        add(QFileInfo(project.proFilePath).path());
    if (!project.versionFile.isEmpty()) {
        // The record may hold the version file with or without the project folder: with "/demo/",
        // "src/version.h" becomes "/demo/src/version.h".
        const QString versionFile =
            project.versionFile.contains(dir) ? project.versionFile : dir + project.versionFile;
        add(QFileInfo(versionFile).path());
    }
    add(QFileInfo(taskTimesFilePath()).path());
    return folders;
}

void LeftoverFiles::remove(const StepContext &context)
{
    // The removal does not go through the file gate, so a dry run has to stop here.
    if (context.dryRun || !context.project)
        return;
    for (const QString &folder : folders(*context.project)) {
        for (const QString &path : AtomicFile::removeLeftovers(folder))
            context.log(QStringLiteral(" > Übrig gebliebene temporäre Datei entfernt: ") +
                        QDir::toNativeSeparators(path));
    }
}

QString LeftoverFiles::gitExcludePathspec()
{
    // Without the glob magic a "*" matches across folders as well.
    return QStringLiteral(":(exclude)*") + AtomicFile::temporarySuffix();
}
