#pragma once

#include <QByteArray>
#include <QString>

// Path conventions that differ between Windows, where Fennwerk's users work, and the other
// systems it is built and tested on. Windows values are the program's own; elsewhere each
// function gives the counterpart that keeps the feature working.
namespace Platform {

// Separator put after the application data folder and used by the recursive folder copy:
// a backslash on Windows, "/" elsewhere (where a backslash is an ordinary file-name character).
QString nativeFolderSeparator();

// File name of an executable: name + ".exe" on Windows, the bare name elsewhere.
QString executableName(const QString &baseName);

// Line end of a text file that has none yet: "\r\n" on Windows, "\n" elsewhere.
QByteArray nativeLineEnd();

// Suffix of executables: ".exe" on Windows, empty elsewhere.
QString executableSuffix();

} // namespace Platform
