#include "tasks/builddeploysteps.h"

bool BuildDeploySteps::runVersionUpdate() { return false; }
bool BuildDeploySteps::mingwclean() { return false; }
bool BuildDeploySteps::windeployqt() { return false; }
bool BuildDeploySteps::swapExecutable(const QString &) { return false; }
bool BuildDeploySteps::copyBuildFolder() { return false; }
void BuildDeploySteps::copyFolder(const QString &, const QString &) {}
bool BuildDeploySteps::replaceInFile(const QString &, const QString &, const QString &, const QString &) { return false; }
