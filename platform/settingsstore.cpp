/*
 * Chooses between the system's own places and ones below a root taken from the environment, which
 * is read anew on each call; an empty variable counts as unset. settingsStore() and
 * autostartLocation() both ask settingsRoot(), so they move together, while dataRoot() is
 * independent of them.
 */
#include "platform/settingsstore.h"

#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

namespace Platform {

QString settingsRoot()
{
    return qEnvironmentVariable("FENNWERK_SETTINGS_ROOT");
}

QString dataRoot()
{
    return qEnvironmentVariable("FENNWERK_DATA_ROOT");
}

#ifdef Q_OS_WIN

QSettings settingsStore(const QString &organization, const QString &application)
{
    const QString root = settingsRoot();
    if (root.isEmpty())
        return QSettings(organization, application);
    // NativeFormat makes QSettings take the string as a registry key rather than a file name.
    return QSettings(root + QLatin1Char('\\') + organization + QLatin1Char('\\') + application,
                     QSettings::NativeFormat);
}

QString autostartLocation()
{
    const QString root = settingsRoot();
    if (root.isEmpty())
        return QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    return root + QStringLiteral("\\Run");
}

#else

QSettings settingsStore(const QString &organization, const QString &application)
{
    const QString root = settingsRoot();
    if (root.isEmpty())
        return QSettings(organization, application);
    // With an explicit file name QSettings uses this file alone, without falling back to
    // organization-wide or system-wide settings.
    return QSettings(root + QLatin1Char('/') + organization + QLatin1Char('/') + application +
                         QStringLiteral(".conf"),
                     QSettings::NativeFormat);
}

QString autostartLocation()
{
    const QString root = settingsRoot();
    if (root.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/autostart");
    return root + QStringLiteral("/autostart");
}

#endif

} // namespace Platform
