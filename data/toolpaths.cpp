/*
 * Resolves the folders and programs of the external build tools from the application's settings,
 * reading the store anew on each call. The installer framework folder is the exception: without a
 * setting of its own it is searched for below the Qt root, which is cut out of the kit path, and a
 * folder found that way is cached for all threads until it is forgotten.
 */
#include "data/toolpaths.h"

#include "data/identity.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"

#include <QDir>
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
    // The default stands in only for a key that was never set; a stored empty string is logged too
    // but returned as it is.
    return stored.isValid() ? stored.toString() : defaultValue;
}

} // namespace

QString qtKitDirectory()
{
    return pathSetting(QStringLiteral("QtKitDirPath"));
}

QString qtRootDirectory()
{
    const QString kit = qtKitDirectory();
    const QString marker = QStringLiteral("Qt/");
    const qsizetype at = kit.indexOf(marker, 0, Qt::CaseSensitive);
    if (at < 0)
        return QString();
    // The marker stays in the result, so callers can append a subfolder directly:
    // "C:/Qt/6.5.0/mingw_64" has it at 3 and gives the first 3 + 3 characters, "C:/Qt/".
    return kit.left(at + marker.size());
}

QString installerFrameworkSetting()
{
    // Read without pathSetting(), because an unset value is no misconfiguration here: it starts
    // the search, and so is not logged.
    const QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    return settings.value(QStringLiteral("InstallerFrameworkBinDirPath")).toString();
}

QString installerFrameworkBinDirectory()
{
    const QString chosen = installerFrameworkSetting();
    if (!chosen.isEmpty())
        return chosen;
    // Held through the search, so that a second thread waits and then finds the result. An
    // explicit setting has already returned above and never enters the cache.
    const QMutexLocker locker(&g_installerToolCacheMutex);
    if (!g_installerToolCache.isEmpty())
        return g_installerToolCache;

    const QString frameworkFolder = qtRootDirectory() + QStringLiteral("Tools/QtInstallerFramework/");
    QStringList versions = QDir(frameworkFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(versions.begin(), versions.end());
    // With no version folder the cache stays empty, so the next call searches again.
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
    return pathSetting(QStringLiteral("QtMinGWDirPath"));
}

QString updaterLibraryDirectory()
{
    return pathSetting(QStringLiteral("KestrupLibPath"));
}

QString gitExecutablePath()
{
    return pathSetting(QStringLiteral("GitExePath"), Platform::executableName(QStringLiteral("git")));
}

bool gitUsesBash()
{
    const QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    return settings.value(QStringLiteral("AppGitGui"), true).toBool();
}

// Needed after the kit path changes, since a cached folder would otherwise still be returned for
// the old one.
void forgetInstallerFrameworkBinDirectory()
{
    const QMutexLocker locker(&g_installerToolCacheMutex);
    g_installerToolCache.clear();
}
