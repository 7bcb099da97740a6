#pragma once

class QWidget;

namespace Platform {

// Asks the window system to give window a title bar only: no close, minimise, maximise or menu
// button. On Windows the window flags Qt::CustomizeWindowHint | Qt::WindowTitleHint say so on
// their own. X11 window managers take the decorations from the window's Motif hints, which Qt
// leaves unset for such a window, so that they draw their usual buttons; this sets them. Call
// once the flags are set and before the window is shown; elsewhere it does nothing.
void requestTitleBarOnly(QWidget *window);

} // namespace Platform
