/*
 * Starts programs and opens links through replaceable functions, and works out where programs are
 * found. The two functions and the install folder override live in function-local statics shared
 * by the whole process; while one is empty, the real Qt call or the system folder is used. A
 * program lookup takes a name through the search path list and reports both the places and the
 * result.
 */
#include "platform/launch.h"

#include "platform/paths.h"
#include "platform/toolplaces.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace Platform {

namespace {

DetachedStarter &detachedStarter()
{
    // Built on first use, so a setter called during static initialisation still finds a
    // constructed object.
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

ProgramLookup lookUpProgram(const QString &program)
{
    ProgramLookup lookup;
    if (program.isEmpty())
        return lookup;
    // A name that differs from its last component contains a folder, so "bin/tool" is checked as a
    // path and "tool" goes on to the search path.
    if (QFileInfo(program).fileName() != program) {
        lookup.places = {program};
        const QFileInfo info(program);
        // A folder at that place does not count: found stays empty while places still names it.
        if (info.isFile())
            lookup.found = info.absoluteFilePath();
        return lookup;
    }
    lookup.onSearchPath = true;
    for (const QString &folder : searchPathFolders())
        lookup.places.append(QDir(folder).filePath(program));
    // Qt does its own search here, so on Windows found may end in a suffix such as ".exe" that
    // places does not show.
    lookup.found = QStandardPaths::findExecutable(program);
    return lookup;
}

QStringList searchPathFolders()
{
    const QString path = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    QStringList folders;
    for (const QString &folder : path.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        const QString native = QDir::toNativeSeparators(folder);
        // Keeps the first occurrence, which decides search order: "/a::/b:/a" gives "/a", "/b".
        // The comparison is case-sensitive.
        if (!folders.contains(native))
            folders.append(native);
    }
    return folders;
}

QString folderOpenerProgram()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return QString();
#else
    return QStringLiteral("xdg-open");
#endif
}

QString qtCreatorProgram()
{
    return QStringLiteral("Tools/QtCreator/bin/") + executableName(QStringLiteral("qtcreator"));
}

} // namespace Platform
