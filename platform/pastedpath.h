#pragma once

#include <QString>

// A path as a user gives it, typed, pasted from Explorer's address bar or its "Copy as path", or
// picked in a dialog, put into the one form the program keeps and derives from: no blanks or
// double quotes around it, "/" as the only separator, no doubled separators, and a final "/"
// where the setting is a folder. On Windows a backslash is a separator like "/"; elsewhere it is
// an ordinary file-name character and stays. The rules themselves are the same everywhere, so
// that the Windows form can be checked on every system.
class PastedPath
{
public:
    enum class Separators { BackslashToo, SlashOnly };
    enum class Kind { Folder, File };

    // BackslashToo on Windows, SlashOnly elsewhere.
    static Separators systemSeparators();

    // The kept form of text; empty stays empty. A UNC path keeps its leading "//".
    static QString normalized(const QString &text, Kind kind, Separators separators = systemSeparators());

    // The Qt installation root of a Qt kit path: the path, in its kept folder form, cut just after
    // its first "Qt/" (case-sensitive), for example C:/Qt/ for C:\Qt\6.6.2\mingw_64\bin; empty
    // when there is none.
    static QString qtRoot(const QString &kitPath, Separators separators = systemSeparators());
};
