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
    return {QStringLiteral("C:\\Program Files\\Git\\git-bash.exe"),
            {QStringLiteral("--cd=") + projectDirectory},
            QString()};
#else
    return {QStringLiteral("x-terminal-emulator"), {}, projectDirectory};
#endif
}

ProgramCall gitGuiCall(const QString &projectDirectory)
{
#ifdef Q_OS_WIN
    return {QStringLiteral("git-gui.exe"), {}, projectDirectory};
#else
    return {QStringLiteral("git"), {QStringLiteral("gui")}, projectDirectory};
#endif
}

} // namespace Platform
