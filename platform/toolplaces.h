#pragma once

#include <QString>
#include <QStringList>

// Where the user's tools and installed programs live, and how a path setting is told apart
// from a folder setting. Windows values are the program's own; elsewhere each function gives
// the counterpart that keeps the feature working.
namespace Platform {

// Whether a path setting names a program rather than a folder (a folder setting is stored with
// a trailing "/"). Windows: the path ends with ".exe". Elsewhere programs carry no suffix, so
// the path must name an existing regular file, or be a bare name that the search path finds
// (the default "git" has no folder and must not become "git/").
bool namesProgram(const QString &path);

// Folder below which installed programs live: "C:/Program Files/" on Windows, "/opt/" elsewhere.
QString programFilesDirectory();

// A program to start detached: program, arguments and working directory (empty: inherited).
struct ProgramCall
{
    QString name; // what the user knows it as
    QString program;
    QStringList arguments;
    QString workingDirectory;
};

// A git shell in the project folder: Git Bash on Windows, the desktop's terminal emulator
// elsewhere.
ProgramCall gitBashCall(const QString &projectDirectory);

// Git's graphical front end in the project folder.
ProgramCall gitGuiCall(const QString &projectDirectory);

// The make program of the tool chain in the given folder (ends with "/"): "mingw32-make.exe" on
// Windows. Elsewhere "mingw32-make" where the folder holds one, otherwise "make": Linux tool
// chains have no mingw32-make.
QString makeProgramPath(const QString &toolChainDirectory);

// The qmake of the Qt kit in the given folder (ends with "/"): "qmake.exe" on Windows. Elsewhere
// "qmake", or "qmake6" where the folder holds only that one.
QString qmakeProgramPath(const QString &kitDirectory);

// What qmake is given, after the project file, for a release build whose program lands in
// "release/" beside the project file, where the project record looks for it. Windows: the
// tool chain's qmake builds debug and release into folders of these names. Elsewhere qmake puts
// the program beside the project file unless told where.
QStringList releaseBuildArguments();

// The programs any one of which makes a folder a Qt kit in the settings: the deployment tool
// ("windeployqt.exe" on Windows). Elsewhere also "qmake": Linux Qt kits (Debian's is
// /usr/lib/qt6/bin/) come without a deployment tool.
QStringList qtKitProgramPaths(const QString &kitDirectory);

// The deployment tool of the Qt kit in the given folder (ends with "/"): "windeployqt.exe" on
// Windows. Elsewhere "windeployqt" where the folder holds one; empty where it does not, which
// means the kit needs no deployment and deploying is nothing to do.
QString deploymentToolPath(const QString &kitDirectory);

} // namespace Platform
