/*
 * Gathers the folders in which interrupted saves may have left temporary files and has
 * AtomicFile::removeLeftovers() clear them one after another. The project's list from folders()
 * ends with that of dataFolders(), which removeFromDataFolders() starts from instead. remove()
 * reports each file to the run's log, the other removal to the debug output and its caller.
 */
#include "steps/leftoverfiles.h"

#include "data/datafolders.h"
#include "data/projektdata.h"
#include "platform/atomicfile.h"
#include "steps/stepcontext.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

QStringList LeftoverFiles::folders(const ProjektData &project)
{
    const QString dir = project.projectDirectory();
    QStringList folders;
    // Paths are compared in their cleaned form: a project folder "/p/" and the folder "/p" of
    // "/p/a.pro" are listed once.
    const auto add = [&folders](const QString &folder) {
        const QString clean = QDir::cleanPath(folder);
        if (!folder.isEmpty() && !folders.contains(clean))
            folders << clean;
    };
    if (!dir.isEmpty()) {
        add(dir);
        add(dir + QStringLiteral("src"));
        add(dir + QStringLiteral("icons"));
        add(dir + QStringLiteral("installer/config"));
        // With an empty name the paths would clean to installer/packages/meta and
        // installer/packages/data, as if those were packages.
        if (!project.packageName.isEmpty()) {
            const QString package = dir + QStringLiteral("installer/packages/") + project.packageName;
            add(package + QStringLiteral("/meta"));
            add(package + QStringLiteral("/data"));
        }
    }
    if (!project.proFilePath.isEmpty())
        add(QFileInfo(project.proFilePath).path());
    if (!project.versionFile.isEmpty()) {
        // A path that contains the project folder is taken as it is, any other is appended to it:
        // with "/p/", "src/version.h" becomes "/p/src/version.h".
        const QString versionFile =
            project.versionFile.contains(dir) ? project.versionFile : dir + project.versionFile;
        add(QFileInfo(versionFile).path());
    }
    for (const QString &folder : dataFolders())
        add(folder);
    return folders;
}

QStringList LeftoverFiles::dataFolders()
{
    // A run killed right after it took its project's lock leaves the note's temporary file in
    // "runlocks", one cut off in its first write of the history leaves one in "logs", one cut
    // off as it began its setup's journal one in "setups".
    return {QDir::cleanPath(QFileInfo(DataFolders::taskTimesFile()).path()),
            QDir::cleanPath(DataFolders::runLocks()), QDir::cleanPath(DataFolders::runHistory()),
            QDir::cleanPath(DataFolders::setupJournals())};
}

QStringList LeftoverFiles::removeFromDataFolders(const QStringList &extraFolders)
{
    QStringList folders = dataFolders();
    for (const QString &folder : extraFolders) {
        const QString clean = QDir::cleanPath(folder);
        if (!folder.isEmpty() && !folders.contains(clean))
            folders << clean;
    }
    QStringList removed;
    for (const QString &folder : std::as_const(folders)) {
        for (const QString &path : AtomicFile::removeLeftovers(folder)) {
            qDebug().noquote() << QStringLiteral("Übrig gebliebene temporäre Datei entfernt: ") +
                                      QDir::toNativeSeparators(path);
            removed << path;
        }
    }
    return removed;
}

void LeftoverFiles::remove(const StepContext &context)
{
    // The folders are derived from the project, so without one not even the data folders are gone
    // through.
    if (context.dryRun || !context.project)
        return;
    for (const QString &folder : folders(*context.project)) {
        for (const QString &path : AtomicFile::removeLeftovers(folder))
            context.log(QStringLiteral(" > Übrig gebliebene temporäre Datei entfernt: ") +
                        QDir::toNativeSeparators(path));
    }
}

// The ending comes from AtomicFile, so the pathspec follows a change in how temporary files are
// named.
QString LeftoverFiles::gitExcludePathspec()
{
    // Without the glob magic a "*" matches across folders as well.
    return QStringLiteral(":(exclude)*") + AtomicFile::temporarySuffix();
}
