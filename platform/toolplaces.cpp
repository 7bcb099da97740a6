/*
 * Builds tool paths and launch descriptions, with Q_OS_WIN choosing the branch at compile time.
 * The Windows branches join or compare strings without touching the disk, while several of the
 * others look at the file system on each call, so their answer can change while the program runs.
 * Tool chain and kit folders are joined without a separator.
 */
#include "platform/toolplaces.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

namespace Platform {

bool namesProgram(const QString &path)
{
#ifdef Q_OS_WIN
    return path.endsWith(QLatin1String(".exe"));
#else
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return false;
    // A relative path is resolved against the current directory, so a file called "git" there
    // counts before the search path is asked.
    if (QFileInfo(path).isFile())
        return true;
    return !path.contains(QLatin1Char('/')) && !QStandardPaths::findExecutable(path).isEmpty();
#endif
}

QString programFilesDirectory()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:/Program Files/");
#else
    return QStringLiteral("/opt/");
#endif
}

ProgramCall gitBashCall(const QString &projectDirectory)
{
#ifdef Q_OS_WIN
    // The folder travels inside a single argument, so spaces in it need no quoting here. The
    // option sets the folder, hence the empty working directory.
    return {QStringLiteral("Git Bash"),
            QStringLiteral("C:\\Program Files\\Git\\git-bash.exe"),
            {QStringLiteral("--cd=") + projectDirectory},
            QString()};
#else
    return {QStringLiteral("Terminal"), QStringLiteral("x-terminal-emulator"), {}, projectDirectory};
#endif
}

ProgramCall gitGuiCall(const QString &projectDirectory)
{
#ifdef Q_OS_WIN
    return {QStringLiteral("Git GUI"), QStringLiteral("git-gui.exe"), {}, projectDirectory};
#else
    return {QStringLiteral("Git GUI"), QStringLiteral("git"), {QStringLiteral("gui")}, projectDirectory};
#endif
}

QString makeProgramPath(const QString &toolChainDirectory)
{
#ifdef Q_OS_WIN
    return toolChainDirectory + QStringLiteral("mingw32-make.exe");
#else
    const QString mingwMake = toolChainDirectory + QStringLiteral("mingw32-make");
    if (QFileInfo(mingwMake).isFile())
        return mingwMake;
    // The fallback is not checked: a folder with neither program still yields its "make" path.
    return toolChainDirectory + QStringLiteral("make");
#endif
}

QString qmakeProgramPath(const QString &kitDirectory)
{
#ifdef Q_OS_WIN
    return kitDirectory + QStringLiteral("qmake.exe");
#else
    const QString qmake = kitDirectory + QStringLiteral("qmake");
    const QString qmake6 = kitDirectory + QStringLiteral("qmake6");
    // With both present "qmake" wins; with neither, its path is returned all the same.
    if (!QFileInfo(qmake).isFile() && QFileInfo(qmake6).isFile())
        return qmake6;
    return qmake;
#endif
}

QStringList releaseBuildArguments()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("CONFIG+=release")};
#else
    return {QStringLiteral("CONFIG+=release"), QStringLiteral("DESTDIR=release")};
#endif
}

QStringList qtKitProgramPaths(const QString &kitDirectory)
{
#ifdef Q_OS_WIN
    return {kitDirectory + QStringLiteral("windeployqt.exe")};
#else
    return {kitDirectory + QStringLiteral("windeployqt"), kitDirectory + QStringLiteral("qmake")};
#endif
}

QString deploymentToolPath(const QString &kitDirectory)
{
#ifdef Q_OS_WIN
    return kitDirectory + QStringLiteral("windeployqt.exe");
#else
    const QString tool = kitDirectory + QStringLiteral("windeployqt");
    return QFileInfo(tool).isFile() ? tool : QString();
#endif
}

} // namespace Platform
