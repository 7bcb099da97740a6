/*
 * Looks at the file system for obstacles to the chosen setup steps and gathers them as sentences
 * before anything is changed. run() logs what problems() returns and lets the setup go on only if
 * that list is empty. problems() gives up early only for a missing project folder; otherwise it
 * goes on after a finding, so one attempt shows several obstacles together.
 */
#include "tasks/setupcheck.h"

#include "data/projektdata.h"
#include "tasks/filegate.h"
#include "tasks/restructuresteps.h"
#include "tasks/userfiletext.h"

#include <QFileInfo>

namespace {

// False for a missing folder too, which is why the callers test src/ and icons/ for existence
// first.
bool writableFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

// A user's file is replaced by a new file written beside it and renamed over it.
bool replaceable(const QString &path)
{
    // Both tests are needed: a writable file in a read-only folder cannot be replaced, because the
    // new file has no place beside it.
    const QFileInfo info(path);
    return info.isWritable() && writableFolder(info.absolutePath());
}

} // namespace

bool SetupCheck::run()
{
    const QStringList found = problems();
    if (found.isEmpty())
        return true;
    for (const QString &problem : found)
        m_context.log(QStringLiteral(" !! ") + problem);
    m_context.log(QStringLiteral(" !! Setup abgebrochen, bevor etwas geändert wurde!"));
    return false;
}

QStringList SetupCheck::problems() const
{
    const ProjektData &p = *m_context.project;
    const FileGate &files = *m_context.files;
    const QString dir = p.projectDirectory();
    QStringList found;

    if (!QFileInfo(dir).isDir()) {
        found << QStringLiteral("Der Projektordner fehlt: ") + dir;
        return found;
    }
    const bool writesInFolder =
        p.addAppIcon || p.addUpdaterLib || p.moveFilesToSrcDir || p.gitInit || p.installerEnabled;
    if (writesInFolder && !writableFolder(dir))
        found << QStringLiteral("Der Ordner ist nicht beschreibbar: ") + dir;

    const QString proPath = p.proFilePath;
    if (!QFileInfo(proPath).isFile()) {
        // The icon step would only log it, yet its run would then end as completed.
        const bool iconLine = p.addAppIcon && QFileInfo(p.appIconPath).isFile();
        if (iconLine || p.addUpdaterLib || p.moveFilesToSrcDir)
            found << QStringLiteral("Die .pro-Datei fehlt: ") + proPath;
    } else {
        bool readable = false;
        const UserFileText pro(files.read(proPath, &readable));
        if (!readable) {
            // The tests build on each other, so the .pro file yields at most one finding. One that
            // the chosen steps leave unchanged may be write-protected or in another encoding.
            found << QStringLiteral("Die .pro-Datei lässt sich nicht lesen: ") + proPath;
        } else if (RestructureSteps::willChangeProFile(p, pro.text())) {
            if (!pro.isEditable())
                found << UserFileText::refusal(proPath);
            else if (!replaceable(proPath))
                found << QStringLiteral("Die .pro-Datei lässt sich nicht ersetzen: ") + proPath;
        }
    }

    if (p.moveFilesToSrcDir) {
        // Relies on dir ending in a slash. A missing src/ is no finding, but a plain file of that
        // name is, as it exists without being a folder.
        const QString src = dir + QStringLiteral("src/");
        const QStringList names = RestructureSteps::sourcesToMove(dir);
        if (!names.isEmpty() && QFileInfo::exists(src) && !writableFolder(src))
            found << QStringLiteral("Der Ordner ist nicht beschreibbar: ") + src;
        // Each name already present in src/ gets its own line.
        for (const QString &name : names) {
            if (QFileInfo::exists(src + name))
                found << name + QStringLiteral(" liegt bereits in ") + src;
        }
    }

    if (p.addAppIcon && QFileInfo(p.appIconPath).isFile()) {
        const QString icons = dir + QStringLiteral("icons/");
        if (QFileInfo::exists(icons) && !writableFolder(icons))
            found << QStringLiteral("Der Ordner ist nicht beschreibbar: ") + icons;
    }

    // Not written by the setup, but by every release after it.
    if (!p.versionFile.isEmpty()) {
        const QString path = p.versionFilePath();
        if (QFileInfo(path).isFile()) {
            bool readable = false;
            const UserFileText version(files.read(path, &readable));
            // The encoding is judged only after a successful read. A version file that does not
            // exist is passed over without a finding.
            if (readable && !version.isEditable())
                found << UserFileText::refusal(path);
            else if (!replaceable(path))
                found << QStringLiteral("Die Versionsdatei lässt sich nicht ersetzen: ") + path;
        }
    }
    return found;
}
