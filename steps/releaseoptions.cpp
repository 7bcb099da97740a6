#include "steps/releaseoptions.h"

#include "data/projektdata.h"

#include <QStringList>

TaskOptions defaultReleaseOptions(const ProjektData &project)
{
    TaskOptions options;
    options.version = project.currentVersion();
    options.commitMessage = QStringLiteral("v") + options.version;

    options.copyRelease = true;
    options.cleanUpProject = true;
    options.offline_installer = true;
    options.online_installer = true;
    options.add_git_tag = false;
    options.update_updater_repo = true;
    options.updateVersionInFile = true;
    options.commit_nad_push_u_repo = true;
    options.gitAddAll = true;
    // Without a remote there is nothing to push to.
    options.gitHochladen = project.gitAddRemote;

    options.installerGroup = true;
    options.gitGroup = true;
    options.repoGroup = true;
    options.buildProject = true;
    return options;
}

void applyReleaseGroupRules(TaskOptions &options)
{
    // An unchecked group only disables its boxes; their check states stay as they were.
    if (!options.installerGroup) {
        options.copyRelease = false;
        options.offline_installer = false;
        options.online_installer = false;
    }
    if (!options.repoGroup) {
        options.update_updater_repo = false;
        options.commit_nad_push_u_repo = false;
    }
}

bool isReleaseVersion(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty())
            return false;
        for (const QChar c : part) {
            // Only ASCII digits: other scripts' digits would make a tag git and users read apart.
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
    }
    return true;
}
