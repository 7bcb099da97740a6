/*
 * Builds tool paths from the settings store, which the lookups read afresh, and brings them into
 * one form with PastedPath::normalized. The Qt kit folder starts a chain: the Qt root is cut from
 * it, the installer framework folder is searched below that root, and the paths of binarycreator
 * and repogen are built on the result. Of all this only the searched folder is kept between calls,
 * in g_installerToolCache; a folder named in the settings goes before it.
 */
#include "data/toolpaths.h"

#include "data/identity.h"
#include "platform/pastedpath.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QtDebug>

#include <algorithm>

namespace {

// Release tasks in worker threads share it, so it is only touched under its lock.
QString g_installerToolCache;
QMutex g_installerToolCacheMutex;

// A path setting; an unset or empty one is logged, so that a misconfigured tool shows up in the
// log before the step that needs it fails.
QString pathSetting(const QString &key, const QString &defaultValue = QString())
{
    const QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    const QVariant stored = settings.value(key);
    if (!stored.isValid() || stored.toString().isEmpty())
        qDebug().noquote() << key + QStringLiteral(" wurde nicht festgelegt!");
    // The default stands in only for a key that was never stored. A value stored as empty comes
    // back empty, so a cleared "GitExePath" gives "" and not the platform's git name.
    return stored.isValid() ? stored.toString() : defaultValue;
}

// A folder setting in its kept form, also when an older version stored it as typed.
QString folderSetting(const QString &key)
{
    return PastedPath::normalized(pathSetting(key), PastedPath::Kind::Folder);
}

} // namespace

QString qtKitDirectory()
{
    return folderSetting(QStringLiteral("QtKitDirPath"));
}

QString qtRootDirectory()
{
    return PastedPath::qtRoot(qtKitDirectory());
}

QString installerFrameworkSetting()
{
    // Read directly and not through pathSetting(), so an empty field, which here means that the
    // folder is derived, leaves no line in the log.
    const QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    return PastedPath::normalized(settings.value(QStringLiteral("InstallerFrameworkBinDirPath")).toString(),
                                  PastedPath::Kind::Folder);
}

QString installerFrameworkBinDirectory()
{
    const QString chosen = installerFrameworkSetting();
    if (!chosen.isEmpty())
        return chosen;
    // Held until the return, so the search and the write to the cache are one step: a second
    // worker thread waits and then finds the folder already there.
    const QMutexLocker locker(&g_installerToolCacheMutex);
    if (!g_installerToolCache.isEmpty())
        return g_installerToolCache;

    const QString frameworkFolder = qtRootDirectory() + QStringLiteral("Tools/QtInstallerFramework/");
    QStringList versions = QDir(frameworkFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    // Compares the names as text: of "4.6" and "4.10" the folder "4.10" comes first, because "1"
    // sorts before "6", and is the one taken.
    std::sort(versions.begin(), versions.end());
    if (!versions.isEmpty())
        g_installerToolCache = frameworkFolder + versions.constFirst() + QStringLiteral("/bin/");
    return g_installerToolCache;
}

QString installerFrameworkNotFoundReason()
{
    if (!installerFrameworkBinDirectory().isEmpty())
        return QString();
    const QString root = qtRootDirectory();
    if (root.isEmpty()) {
        const QString kit = qtKitDirectory();
        return kit.isEmpty() ? QStringLiteral("kein Qt Kit eingestellt, daher kein Qt-Ordner")
                             : QStringLiteral("kein Qt-Ordner: der Qt-Kit-Pfad ") +
                                   QDir::toNativeSeparators(kit) + QStringLiteral(" enthält kein „Qt/“");
    }
    return QStringLiteral("kein Versionsordner in ") +
           QDir::toNativeSeparators(root + QStringLiteral("Tools/QtInstallerFramework/"));
}

QString binaryCreatorPath()
{
    return installerFrameworkBinDirectory() + Platform::executableName(QStringLiteral("binarycreator"));
}

QString repogenPath()
{
    return installerFrameworkBinDirectory() + Platform::executableName(QStringLiteral("repogen"));
}

QString minGwDirectory()
{
    return folderSetting(QStringLiteral("QtMinGWDirPath"));
}

QString updaterLibraryDirectory()
{
    const QString chosen = folderSetting(QStringLiteral("KestrupLibPath"));
    return chosen.isEmpty() ? bundledUpdaterLibraryDirectory() : chosen;
}

QString bundledUpdaterLibraryDirectory()
{
    const QString folder =
        PastedPath::normalized(QCoreApplication::applicationDirPath() + QStringLiteral("/Kestrup/kestrup"),
                               PastedPath::Kind::Folder);
    // The folder counts only when the project file lies in it. The normalized form ends with "/",
    // so the file name is appended directly.
    return QFileInfo(folder + QStringLiteral("Kestrup.pro")).isFile() ? folder : QString();
}

QString gitExecutablePath()
{
    return PastedPath::normalized(
        pathSetting(QStringLiteral("GitExePath"), Platform::executableName(QStringLiteral("git"))),
        PastedPath::Kind::File);
}

bool gitUsesBash()
{
    const QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    // Git Bash is the choice until a value is stored.
    return settings.value(QStringLiteral("AppGitGui"), true).toBool();
}

void forgetInstallerFrameworkBinDirectory()
{
    // The same lock as in the lookup, so no thread reads the cache while it is cleared.
    const QMutexLocker locker(&g_installerToolCacheMutex);
    g_installerToolCache.clear();
}
