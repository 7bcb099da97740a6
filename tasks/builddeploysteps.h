#pragma once

#include "tasks/stepcontext.h"

#include <QString>

// The release run's work on the project's files and build output: the version number into the
// version file, the clean of the build, the deployment of the Qt libraries, and the copy of the
// program (or of the whole build folder) into the installer package.
class BuildDeploySteps
{
public:
    explicit BuildDeploySteps(const StepContext &context)
        : m_context(context)
    {
    }

    bool runVersionUpdate();
    bool mingwclean();
    bool windeployqt();
    bool swapExecutable(const QString &exe);
    bool copyBuildFolder();

    static void copyFolder(const QString &source, const QString &destination);
    static bool replaceInFile(const QString &path, const QString &marker, const QString &before, const QString &after);

private:
    const StepContext &m_context;
};
