#pragma once

#include <QByteArray>
#include <QString>

// How the installer framework finds the two icons that config.xml names in installer/config/.
// Its binarycreator reads both elements and copies only the files it finds, without a word when
// one is missing, so the names and the file format must be the ones it looks for on the system
// it runs on. Windows values are the program's own; elsewhere each value gives the counterpart
// that the framework finds there.
namespace Platform {

struct InstallerIconFile
{
    QString fileName;     // the copy in installer/config/
    QString elementValue; // what config.xml's element says
};

struct InstallerIconNames
{
    // The format the chosen icon is converted to for both copies: none on Windows, where it is
    // copied as it is (an ICO file); "png" elsewhere, where the framework looks for the
    // application icon as a PNG file.
    QByteArray format;
    // <InstallerApplicationIcon>: a name without extension, to which the framework adds ".ico"
    // on Windows and ".png" elsewhere.
    InstallerIconFile application;
    // <InstallerWindowIcon>: a file name with its extension on every system.
    InstallerIconFile window;
};

// Windows: installerIcon1.ico named "installerIcon1", installerIcon2.ico named
// "installerIcon2.ico". Elsewhere: installerIcon1.png named "installerIcon1", installerIcon2.png
// named "installerIcon2.png".
InstallerIconNames installerIconNames();

} // namespace Platform
