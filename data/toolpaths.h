#pragma once

#include <QString>

// Where the user's tools are, as the program settings hold them. Every lookup opens the
// settings store itself, so the tools can be looked up from any thread and always see the
// latest value the settings dialog stored. Paths come back in their kept form (PastedPath, "/"
// as the only separator), and folder values end with "/" so that file names can be appended
// directly.

// The Qt kit's bin folder (holds the deployment tool); empty when not set.
QString qtKitDirectory();

// The Qt installation root: the kit folder cut just after its first "Qt/"; empty without one.
// Works from the kept form of the kit path, so C:\Qt\6.6.2\mingw_64\bin gives C:/Qt/.
QString qtRootDirectory();

// The bin folder of the installer framework: the folder the settings name, or, while that field
// is empty, the first version folder in name order below the Qt root's
// "Tools/QtInstallerFramework/". The derived folder is found once and then kept for the whole
// run; while no version folder exists it is empty and looked for again on the next call.
QString installerFrameworkBinDirectory();

// The settings field for the installer framework's bin folder, as stored (ends with "/"); empty
// when the folder is derived from the Qt kit.
QString installerFrameworkSetting();

// Why the derived bin folder is empty, in the user's words: the kit path has no "Qt/", or there
// is no version folder below the Qt root; empty when a folder is set or was found.
QString installerFrameworkNotFoundReason();

QString binaryCreatorPath();
QString repogenPath();

// The MinGW tool chain's bin folder (holds mingw32-make); empty when not set.
QString minGwDirectory();

// The folder of the updater library that new projects link against: the one the settings name,
// or, while that field is empty, the library's sources that come with the program (below).
QString updaterLibraryDirectory();

// The updater library's sources that the Windows package carries beside the program
// ("Kestrup/kestrup/" with Kestrup.pro); empty when there are none.
QString bundledUpdaterLibraryDirectory();

// The git program; the bare platform name (found through the search path) when never set, but
// empty when the user cleared it.
QString gitExecutablePath();

// Whether the git button of a project row opens Git Bash (true) or Git GUI (false).
bool gitUsesBash();

// Forgets the installer framework folder found so far. The program never needs this (the
// folder is fixed for a run); tests that build several Qt roots in one process do.
void forgetInstallerFrameworkBinDirectory();
