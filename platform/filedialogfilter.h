#pragma once

#include <QString>

namespace Platform {

// A file dialog filter ("Image (*.ico; *png; *jpg)", several joined by ";;") in the form the
// system's file dialogs read. Windows' own dialog takes the patterns as written, separated by
// ";" or blanks. Qt's own dialog and the Linux desktop dialogs split the patterns at blanks
// only and keep the ";" as part of a pattern, so "*.ico;" would hide every icon: there the
// patterns are separated by single blanks. The description before the patterns stays.
QString fileDialogFilter(const QString &filter);

} // namespace Platform
