#include "platform/launch.h"

#include "platform/paths.h"
#include "platform/toolplaces.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <utility>

namespace Platform {

namespace {

DetachedStarter &detachedStarter()
{
    static DetachedStarter starter;
    return starter;
}

UrlOpener &urlOpener()
{
    static UrlOpener opener;
    return opener;
}

QString &installFolderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

bool startDetached(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    if (detachedStarter())
        return detachedStarter()(program, arguments, workingDirectory);
    return QProcess::startDetached(program, arguments, workingDirectory);
}

bool openUrl(const QUrl &url)
{
    if (urlOpener())
        return urlOpener()(url);
    return QDesktopServices::openUrl(url);
}

void setDetachedStarter(DetachedStarter starter)
{
    detachedStarter() = std::move(starter);
}

void setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

QString installFolder()
{
    return installFolderOverride().isEmpty() ? programFilesDirectory() : installFolderOverride();
}

void setInstallFolderForTesting(const QString &folder)
{
    installFolderOverride() = folder;
}

QString qtCreatorProgram()
{
    return QStringLiteral("Tools/QtCreator/bin/") + executableName(QStringLiteral("qtcreator"));
}

} // namespace Platform
