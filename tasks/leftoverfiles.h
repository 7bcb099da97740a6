#pragma once

#include <QStringList>

class ProjektData;
struct StepContext;

// The temporary files that saves cut off by the end of their program left beside the files a
// run writes (platform/atomicfile.h names them). A run removes them before it starts and the
// release's commit removes them before it stages the project, so that none is ever committed.
class LeftoverFiles
{
public:
    // The folders the files of a run of project lie in: the project folder, the folders of its
    // .pro file and version file, of the icons and sources the setup writes, of the installer's
    // configuration and package, and the folder of the duration store.
    static QStringList folders(const ProjektData &project);

    // Removes the leftovers of those folders that no save is using, each with the log line
    // " > Übrig gebliebene temporäre Datei entfernt: " + its path. A dry run leaves them.
    static void remove(const StepContext &context);

    // The pathspec that keeps such files out of a "git add" in any folder of the repository.
    static QString gitExcludePathspec();
};
