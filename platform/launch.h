#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QUrl;

// How the program hands work to other programs on the desktop: detached starts and opening a
// folder in the desktop's file manager. Both go through a replaceable function so that tests
// can see what would have been started without opening windows on the desktop; the program
// itself never replaces them. GUI thread only.
namespace Platform {

using DetachedStarter = std::function<bool(const QString &program, const QStringList &arguments,
                                           const QString &workingDirectory)>;
using UrlOpener = std::function<bool(const QUrl &url)>;

// Starts program detached with its arguments; an empty working directory keeps the program's
// own. True when the program was started.
bool startDetached(const QString &program, const QStringList &arguments, const QString &workingDirectory);

// Opens url with the desktop's default handler (for a local folder: its file manager).
bool openUrl(const QUrl &url);

// Replace the real starter or opener; an empty function puts the real one back.
void setDetachedStarter(DetachedStarter starter);
void setUrlOpener(UrlOpener opener);

// Folder below which installed programs live (programFilesDirectory()). Tests point it at a
// temporary folder instead of the system's; an empty folder goes back to the system's.
QString installFolder();
void setInstallFolderForTesting(const QString &folder);

// Where a program that a start would run was looked for, and where it was found (empty when
// it was not). A path is looked for at that place only; a bare name, as starting it does, in
// the folders of the search path.
struct ProgramLookup
{
    QString found;
    QStringList places;
    bool onSearchPath = false;
};
ProgramLookup lookUpProgram(const QString &program);

// The folders of the search path (PATH), in order.
QStringList searchPathFolders();

// The program that opens a folder with the desktop's default handler where one program does it
// ("xdg-open" on Linux desktops); empty where the system does it itself (Windows).
QString folderOpenerProgram();

// Qt Creator below the Qt installation root: "Tools/QtCreator/bin/qtcreator.exe" on Windows,
// the same place without the suffix elsewhere (the layout of Qt's own installer).
QString qtCreatorProgram();

} // namespace Platform
