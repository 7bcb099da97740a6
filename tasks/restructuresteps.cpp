#include "tasks/restructuresteps.h"

#include "data/toolpaths.h"
#include "data/projektdata.h"
#include "tasks/filegate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString kIconFolder = QStringLiteral("icons/");
const QString kIconEntry = QStringLiteral("win32:RC_ICONS += ");
const QString kSourceFolder = QStringLiteral("src/");

// Read through the gate, so that a dry run sees what it would have written before.
bool readText(const FileGate &files, const QString &path, QString *text)
{
    bool ok = false;
    QByteArray bytes = files.read(path, &ok);
    if (!ok)
        return false;
    // As a text-mode read gives it.
    bytes.replace("\r\n", "\n");
    *text = QString::fromUtf8(bytes);
    return true;
}

// The icon line and the library block are appended: the lines already there keep their bytes,
// their line ends and encoding included.
bool readBytes(const FileGate &files, const QString &path, QByteArray *bytes)
{
    bool ok = false;
    *bytes = files.read(path, &ok);
    return ok;
}

// What may stand before a file name in a qmake value list: the start of the text, a blank or
// line end, an assignment, a quote, a function's parenthesis or a list's comma.
bool isReferenceStart(const QString &text, qsizetype at)
{
    if (at == 0)
        return true;
    const QChar c = text.at(at - 1);
    return c.isSpace() || c == QLatin1Char('=') || c == QLatin1Char('"') || c == QLatin1Char('\'') ||
           c == QLatin1Char('(') || c == QLatin1Char(',') || c == QLatin1Char('{');
}

// What may follow a file name: the end of the text, a blank or line end, a closing quote or
// parenthesis, a comma, a comment, or the backslash that continues a value list.
bool isReferenceEnd(const QString &text, qsizetype at)
{
    if (at >= text.size())
        return true;
    const QChar c = text.at(at);
    if (c == QLatin1Char('\\'))
        return at + 1 >= text.size() || text.at(at + 1).isSpace();
    return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char(')') ||
           c == QLatin1Char(',') || c == QLatin1Char('}') || c == QLatin1Char('#');
}

// Length of the prefix that names the project folder itself ("$$PWD/", "./", ...) and ends at
// the file name's position, or 0 when the name is not preceded by one.
qsizetype projectFolderPrefixBefore(const QString &text, qsizetype at)
{
    static const QStringList prefixes = {
        QStringLiteral("$$PWD/"),
        QStringLiteral("$${PWD}/"),
        QStringLiteral("$$_PRO_FILE_PWD_/"),
        QStringLiteral("$${_PRO_FILE_PWD_}/"),
        QStringLiteral("./"),
    };
    for (const QString &prefix : prefixes) {
        const qsizetype start = at - prefix.size();
        if (start >= 0 && QStringView(text).mid(start, prefix.size()) == prefix &&
            isReferenceStart(text, start))
            return prefix.size();
    }
    return 0;
}

// Rewrites the references to a file of the project folder that moved into src/. Only whole
// references change: a name that is part of a longer name (mainwindow.cpp for window.cpp) or
// of another path (forms/window.ui, ../window.cpp) stands for a different file.
void rewriteMovedFileReferences(QString &pro, const QString &fileName)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = pro.indexOf(fileName, from, Qt::CaseSensitive);
        if (at < 0)
            return;
        const qsizetype end = at + fileName.size();
        const bool standsForFile =
            isReferenceEnd(pro, end) && (isReferenceStart(pro, at) || projectFolderPrefixBefore(pro, at) > 0);
        if (standsForFile) {
            pro.insert(at, kSourceFolder);
            from = end + kSourceFolder.size();
        } else {
            from = end;
        }
    }
}

} // namespace

bool RestructureSteps::restructureProject()
{
    if (m_context.project->addAppIcon && !addAppIcon())
        return false;
    if (m_context.project->addUpdaterLib && !addUpdaterLibrary())
        return false;
    if (m_context.project->moveFilesToSrcDir && !moveSourcesToSrc())
        return false;
    return true;
}

bool RestructureSteps::addAppIcon()
{
    const ProjektData &project = *m_context.project;
    const QString chosenIcon = project.appIconPath;
    if (!QFileInfo(chosenIcon).isFile())
        return true;

    FileGate &files = *m_context.files;
    const QString dir = project.projectDirectory();
    m_context.log(QStringLiteral(" > Setup App Icon..."));
    if (!files.makePath(dir + kIconFolder)) {
        m_context.log(QStringLiteral(" !! Failed to create the Path: ") + dir + kIconFolder +
                      QStringLiteral(" => Skip Icon-Operations!"));
        return true;
    }

    const QString rel = kIconFolder + QStringLiteral("appicon") + QStringLiteral(".ico");
    const QString dest = dir + rel;
    if (chosenIcon == dest) {
        m_context.log(QStringLiteral("     ...skip it! Icon is already copied! "));
    } else {
        if (files.exists(dest)) {
            m_context.log(QStringLiteral(" > Remove existing icon..."));
            if (!files.removeFile(dest)) {
                m_context.log(QStringLiteral("    ...failed to remove ") + dest + QStringLiteral("."));
                return false;
            }
            m_context.log(QStringLiteral("    ...removed ") + dest + QStringLiteral("."));
        }
        m_context.log(QStringLiteral(" > Copy icon..."));
        if (!files.copyFile(chosenIcon, dest)) {
            m_context.log(QStringLiteral(" !! Failed to copy the File: ") + chosenIcon +
                          QStringLiteral(" to ") + dest + QStringLiteral(": ") + files.lastCopyError());
            return false;
        }
        m_context.log(QStringLiteral("    ") + chosenIcon + QStringLiteral(" copied to ") + dest);
    }

    // The record belongs to the project list of the user-interface thread.
    m_context.changeProjectRecord(QStringLiteral("App-Icon = ") + dest,
                                  [dest](ProjektData &record) { record.setAppIconPath(dest); });

    m_context.log(QStringLiteral(" > Adding icon to .pro File..."));
    const QString proPath = project.proFilePath;
    if (!files.isFile(proPath)) {
        m_context.log(QStringLiteral(" !! .pro Path is incorrect!"));
        return true;
    }
    QByteArray existing;
    if (!readBytes(files, proPath, &existing)) {
        m_context.log(QStringLiteral(" !! .pro File konnte nicht geöffnet werden!"));
        return false;
    }
    if (QString::fromUtf8(existing).contains(kIconEntry, Qt::CaseSensitive)) {
        m_context.log(QStringLiteral("     ...skip it: .pro File already contains RC_ICONS!"));
        return true;
    }
    const QString entry = QStringLiteral("\n# Application Icon\n") + kIconEntry + rel + QStringLiteral("\n");
    if (!files.appendFile(proPath, existing, entry.toUtf8())) {
        m_context.log(QStringLiteral(" !! .pro File konnte nicht geöffnet werden!"));
        return false;
    }
    m_context.log(QStringLiteral("     RC_ICONS erfolgreich dem .pro File hinzugefügt!"));
    return true;
}

bool RestructureSteps::addUpdaterLibrary()
{
    FileGate &files = *m_context.files;
    const QString proPath = m_context.project->proFilePath;
    m_context.log(QStringLiteral(" > Add KestrupLib..."));
    if (!files.isFile(proPath)) {
        m_context.log(QStringLiteral(" !! .pro Path is incorrect!"));
        return false;
    }
    QByteArray existing;
    if (!readBytes(files, proPath, &existing)) {
        m_context.log(QStringLiteral(" !! .pro File konnte nicht geöffnet werden!"));
        return false;
    }
    if (QString::fromUtf8(existing).contains(QStringLiteral("-lKestrup"), Qt::CaseSensitive)) {
        m_context.log(QStringLiteral("     ...skip it: .pro File already contains Kestrup-Lib!"));
        return true;
    }

    const QString l = updaterLibraryDirectory();
    QString block = QStringLiteral("\n# KestrupLib:\n");
    block += QStringLiteral("win32:CONFIG(release, debug|release): LIBS += -L") + l +
             QStringLiteral("release/ -lKestrup\n");
    block += QStringLiteral("else:win32:CONFIG(debug, debug|release): LIBS += -L") + l +
             QStringLiteral("debug/ -lKestrup\n\n");
    block += QStringLiteral("INCLUDEPATH += ") + l + QStringLiteral("\n");
    block += QStringLiteral("DEPENDPATH += ") + l + QStringLiteral("\n\n");
    block += QStringLiteral("win32-g++:CONFIG(release, debug|release): PRE_TARGETDEPS += ") + l +
             QStringLiteral("release/libKestrup.a\n");
    block += QStringLiteral("else:win32-g++:CONFIG(debug, debug|release): PRE_TARGETDEPS += ") + l +
             QStringLiteral("debug/libKestrup.a\n");
    block += QStringLiteral("else:win32:!win32-g++:CONFIG(release, debug|release): PRE_TARGETDEPS += ") + l +
             QStringLiteral("release/Kestrup.lib\n");
    block += QStringLiteral("else:win32:!win32-g++:CONFIG(debug, debug|release): PRE_TARGETDEPS += ") + l +
             QStringLiteral("debug/Kestrup.lib\n");
    if (!files.appendFile(proPath, existing, block.toUtf8())) {
        m_context.log(QStringLiteral(" !! .pro File konnte nicht zum Schreiben geöffnet werden!"));
        return false;
    }
    m_context.log(QStringLiteral("     Kestrup-Lib erfolgreich dem .pro File hinzugefügt!"));
    return true;
}

bool RestructureSteps::moveSourcesToSrc()
{
    const ProjektData &project = *m_context.project;
    const QString proPath = project.proFilePath;
    const QString dir = project.projectDirectory();

    FileGate &files = *m_context.files;
    QString pro;
    if (!readText(files, proPath, &pro)) {
        m_context.log(QStringLiteral(" !! ...Failed to open .pro File!"));
        return false;
    }
    if (!files.makePath(dir + QStringLiteral("./src/"))) {
        m_context.log(QStringLiteral(" !!  Failed to create Folder 'src' !"));
        return false;
    }

    const QStringList names = QDir(dir).entryList(
        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files, QDir::NoSort);
    for (const QString &name : names) {
        // Headers generated from forms belong to the build, not to the sources.
        if (name.startsWith(QLatin1String("ui_"), Qt::CaseSensitive))
            continue;
        m_context.log(QStringLiteral(" >  Move ") + name + QStringLiteral(" to ") + dir + kSourceFolder +
                      QStringLiteral(" ..."));
        if (!files.moveFile(dir + name, dir + kSourceFolder + name)) {
            m_context.log(QStringLiteral(" !! ...Failed to move ") + name + QStringLiteral(" to ") + dir +
                          kSourceFolder);
            continue;
        }
        rewriteMovedFileReferences(pro, name);
        if (!files.writeFile(proPath, pro.toUtf8(), true))
            m_context.log(QStringLiteral(" !! ...Failed to open .pro File!"));
        followMovedVersionFile(name);
    }
    return true;
}

void RestructureSteps::followMovedVersionFile(const QString &name)
{
    // The version often lives in main.cpp or a header beside it: when that file moves, the
    // record must follow, or every later release would look for the version in the old place.
    const ProjektData &project = *m_context.project;
    const QString dir = project.projectDirectory();
    const QString versionFile = project.versionFile;
    if (versionFile.isEmpty())
        return;
    const bool absolute = versionFile.contains(dir);
    const QString resolved = absolute ? versionFile : dir + versionFile;
    if (QDir::cleanPath(resolved) != QDir::cleanPath(dir + name))
        return;
    const QString moved = (absolute ? dir : QString()) + kSourceFolder + name;
    m_context.changeProjectRecord(QStringLiteral("Versionsdatei = ") + moved,
                                  [moved](ProjektData &record) { record.versionFile = moved; });
}
