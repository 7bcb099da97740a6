#include "tasks/gitsteps.h"

bool GitSteps::gitSetup() { return false; }
bool GitSteps::releaseGit() { return false; }
bool GitSteps::publishRepository() { return false; }
