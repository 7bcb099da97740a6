#pragma once

#include <QtGlobal>

#include <functional>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QtCore/qnamespace.h>
#endif

class QObject;

// Whether the desktop is currently light or dark. From Qt 6.5 on the style hints report it
// (QStyleHints::colorScheme() and colorSchemeChanged). Qt 6.4 has no such interface, so there
// the scheme is derived from the application palette (a window colour darker than the text
// colour means dark) and re-evaluated whenever the application palette changes. Palettes that
// the program sets for its own looks are not the desktop's choice and must not count: such
// changes go through applyOwnLook().
namespace Platform {

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
using ColorScheme = Qt::ColorScheme;
#else
enum class ColorScheme { Unknown, Light, Dark };
#endif

// The desktop's current colour scheme.
ColorScheme applicationColorScheme();

// Calls slot (in the GUI thread, while context lives) after the desktop's colour scheme
// changed. With Qt 6.4 the call is queued, so a slot that sets palettes cannot recurse into
// the palette change that announced it.
void onColorSchemeChanged(QObject *context, std::function<void(ColorScheme)> slot);

// Runs apply, which changes the application's style, palette or style sheet for a look of the
// program's own; with Qt 6.4 the palette changes it causes are not taken for a change of the
// desktop's colour scheme.
void applyOwnLook(const std::function<void()> &apply);

} // namespace Platform
