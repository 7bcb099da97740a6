#pragma once

#include <QStringList>

// Whether the command line asks for a start hidden in the tray: an argument exactly "/minimized"
// (the autostart entry passes it); any other spelling shows the window.
bool startsMinimized(const QStringList &arguments);
