#pragma once

#include <QString>
#include <QStringList>

namespace Platform {

// Why a window start could not show its window, in German ("DISPLAY ist nicht gesetzt"), or an
// empty string where a display can be reached as far as can be told before the application
// object exists. Looked at: the window system Qt is asked for ("-platform" / "--platform" among
// arguments, then QT_QPA_PLATFORM, a list separated by ";") and what it needs: on X11 DISPLAY,
// on Wayland WAYLAND_DISPLAY (or the default socket in XDG_RUNTIME_DIR when Wayland is asked
// for by name). Window systems of their own (offscreen, minimal, vnc, eglfs, linuxfb) need
// nothing. Windows and macOS always have a display. arguments start with the program's name.
QString missingDisplay(const QStringList &arguments);

} // namespace Platform
