#pragma once

#include "tasks/stepcontext.h"

#include <QString>
#include <QStringList>

class ProjektData;

// What the program writes for the installer framework (configuration, package description,
// licence, install script, icons) and the framework's builds of the offline and online
// installers and the update repository, which run side by side.
class InstallerSteps
{
public:
    explicit InstallerSteps(const StepContext &context)
        : m_context(context)
    {
    }

    bool createInstallerFiles(const QString &version);

    // What the record's updaterIconPath becomes once the icons are copied; no file of that name
    // is written.
    static QString copiedIconsMarker(const ProjektData &project);
    // The two copies config.xml names, in this order: the application icon, the window icon.
    static QStringList installerIconCopies(const ProjektData &project);

    bool startOfflineBuild();
    bool startOnlineBuild();
    bool startRepositoryBuild();
    bool finishOnlineBuild();
    bool finishRepositoryBuild();
    bool finishOfflineBuild();

private:
    const StepContext &m_context;
};
