#pragma once

#include <QSettings>
#include <QString>

// Where the program keeps its settings and its autostart entry. Normally that is the system's
// own place: on Windows the current user's registry (Software\<organization>\<application>
// and the Run key), elsewhere the user's configuration folder. The environment variable
// FENNWERK_SETTINGS_ROOT moves both to a place of their own, which is how tests keep away
// from the real user's settings (a registry key does not move with HOME):
//   Windows: a registry key, for example HKEY_CURRENT_USER\Software\<something>; the settings
//            are <root>\<organization>\<application>, the autostart value is under <root>\Run.
//   others:  a folder; the settings are <root>/<organization>/<application>.conf, the
//            autostart entry is <root>/autostart/<application>.desktop.
// Nothing of the system's own place is read or written while the variable is set.
namespace Platform {

// The program's settings. Returned by value (C++17 elides the copy), for example
//     QSettings settings = Platform::settingsStore(organization, application);
QSettings settingsStore(const QString &organization, const QString &application);

// The moved place, or empty when the system's own place is used.
QString settingsRoot();

// The autostart store: the registry key whose values are the entries on Windows, the folder of
// desktop entries elsewhere.
QString autostartLocation();

// The folder in place of the system's configuration folder for the program's data (the project
// list, durations, logs: <root>/<organization>/<application>/), from the environment variable
// FENNWERK_DATA_ROOT; empty when the system's own folder is used. Like the settings' root it is
// how a test hands a program it starts its own data: on Windows the data folder is a known
// folder of the user's (AppData), which no variable of the environment moves.
QString dataRoot();

} // namespace Platform
