/*
 * Each installer step here returns false at once, whatever the version or context, so it writes no
 * file and starts no build.
 */
#include "tasks/installersteps.h"

bool InstallerSteps::createInstallerFiles(const QString &) { return false; }
bool InstallerSteps::startOfflineBuild() { return false; }
bool InstallerSteps::startOnlineBuild() { return false; }
bool InstallerSteps::startRepositoryBuild() { return false; }
bool InstallerSteps::finishOnlineBuild() { return false; }
bool InstallerSteps::finishRepositoryBuild() { return false; }
bool InstallerSteps::finishOfflineBuild() { return false; }
