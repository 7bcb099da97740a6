#pragma once

#include <QStringList>

class ProjektData;
struct StepContext;

// The temporary files that saves cut off by the end of their program left beside the files a
// run writes (platform/atomicfile.h names them). A run removes them before it starts and the
// release's commit removes them before it stages the project, so that none is ever committed;
// the window removes those of the program's data folders when it starts. Only files of a
// process that has ended (or of this one, when no save of it has them open) are removed.
class LeftoverFiles
{
public:
    // The folders the files of a run of project lie in: the project folder, the folders of its
    // .pro file and version file, of the icons and sources the setup writes, of the installer's
    // configuration and package, and the program's data folders (dataFolders()).
    static QStringList folders(const ProjektData &project);

    // The folders of the program's own data below the organization: the duration store's, the
    // run locks' ("runlocks") and the run history's ("logs").
    static QStringList dataFolders();

    // Removes the leftovers of dataFolders() and of extraFolders that no save is using, each
    // with the debug line "Übrig gebliebene temporäre Datei entfernt: " + its path; returns
    // their paths.
    static QStringList removeFromDataFolders(const QStringList &extraFolders = {});

    // Removes the leftovers of those folders that no save is using, each with the log line
    // " > Übrig gebliebene temporäre Datei entfernt: " + its path. A dry run leaves them.
    static void remove(const StepContext &context);

    // The pathspec that keeps such files out of a "git add" in any folder of the repository.
    static QString gitExcludePathspec();
};
