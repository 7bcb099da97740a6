#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary folder for a test that lays out a Qt installation in it (kit, tool chain,
// installer framework). The program finds the Qt root by the first "Qt/" in the kit's path, so
// a random folder name that happens to end in "Qt" would be taken for the root and the tools
// below it would not be found; such a name is drawn again.
inline QTemporaryDir kitSafeTemporaryDir()
{
    for (;;) {
        QTemporaryDir dir;
        if (!dir.isValid() || !(dir.path() + QLatin1Char('/')).contains(QLatin1String("Qt/")))
            return dir;
    }
}
