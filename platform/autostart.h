#pragma once

#include <QString>

// Starting the program with the user's session, minimised to the tray. On Windows the entry is
// a value named after the program under the current user's Run key; elsewhere it is an XDG
// autostart entry, <config>/autostart/<applicationName>.desktop. Both move with the settings
// (Platform::autostartLocation(), platform/settingsstore.h). Results and debug lines are the
// same on every system.
namespace Platform {

// Writes (enable) or removes the entry of applicationName for the running executable. False
// when the store cannot be written, the entry is missing after writing, or is still there
// after removing; removing an entry that does not exist succeeds.
bool setAutostart(const QString &applicationName, bool enable);

// The command the entry starts for programPath: the quoted path and " /minimized", as the
// value data on Windows and as the Exec value of the desktop entry elsewhere (escaped as that
// format requires).
QString autostartCommand(const QString &programPath);

} // namespace Platform
