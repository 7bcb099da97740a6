#include "platform/gui/titlebar.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qtguiglobal.h>

// Only where the build found libxcb and Qt has its X11 platform.
#if defined(FENNWERK_HAVE_XCB)
#if QT_CONFIG(xcb)
#define FENNWERK_TITLEBAR_X11
#endif
#endif

#ifdef FENNWERK_TITLEBAR_X11
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The Motif window manager hints, as window managers read them from _MOTIF_WM_HINTS.
constexpr uint32_t kHintsFunctions = 1u << 0;
constexpr uint32_t kHintsDecorations = 1u << 1;
constexpr uint32_t kFunctionMove = 1u << 2;
constexpr uint32_t kDecorationBorder = 1u << 1;
constexpr uint32_t kDecorationTitle = 1u << 3;

} // namespace

void Platform::requestTitleBarOnly(QWidget *window)
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t id = xcb_window_t(window->winId());

    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return;
    const uint32_t hints[5] = {kHintsFunctions | kHintsDecorations, kFunctionMove,
                               kDecorationBorder | kDecorationTitle, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom->atom, atom->atom, 32, 5, hints);
    xcb_flush(connection);
    std::free(atom);
}

#else

void Platform::requestTitleBarOnly(QWidget *) {}

#endif
