#pragma once

#include <QString>

namespace Platform {

// The folder of Qt's own translations (the texts of standard buttons and dialogs): on Windows
// the "translations" folder that deployment puts beside the program, elsewhere the system's
// Qt translations (Debian: /usr/share/qt6/translations, from qt6-translations-l10n).
QString qtTranslationsDirectory();

} // namespace Platform
