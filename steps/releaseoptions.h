#pragma once

#include "steps/taskoptions.h"

#include <QString>

class ProjektData;

// The choices of a release run as the release dialog offers them before the user changes
// anything: the project's current version with the commit message "v" + version, every box
// checked except the tag, and a push only when the project has a remote. Shared by the dialog
// and the command line, so both start a release the same way.
TaskOptions defaultReleaseOptions(const ProjektData &project);

// Applies what an unchecked group means: without the installer group no build copy and no
// installer, without the repository group no repository build and no publishing. The git group
// keeps its boxes; the steps test gitGroup themselves.
void applyReleaseGroupRules(TaskOptions &options);

// Whether version is a release version: three decimal numbers of ASCII digits joined by dots
// ("1.4.2"), nothing before or after. The tag is "v" + version, so a leading "v", a suffix or a
// missing part would give a tag and sources that do not say the same.
bool isReleaseVersion(const QString &version);
