#pragma once

#include "tasks/stepcontext.h"

#include <QString>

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

    bool startOfflineBuild();
    bool startOnlineBuild();
    bool startRepositoryBuild();
    bool finishOnlineBuild();
    bool finishRepositoryBuild();
    bool finishOfflineBuild();

private:
    const StepContext &m_context;
};
