#pragma once

#include <QStringList>

// Whether the command line asks for a start hidden in the tray: an argument exactly "/minimized"
// (the autostart entry passes it); any other spelling shows the window.
bool startsMinimized(const QStringList &arguments);

// A start made by the updater's restart waits here, before anything else, until the instance it
// replaces has ended (at most timeoutMs): otherwise it would wake that instance's server instead
// of starting, and could read the project list before that instance's last save. Any other
// start returns at once.
void waitForReplacedInstance(int timeoutMs = 30000);
