#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Icons chosen by the user become icon files of the project in one way: fitted into 256 × 256
// pixels, the largest size an ICO file holds, and written in the format the place needs (ICO
// for the program's and the installer's icons on Windows, PNG for the installer framework
// elsewhere). Uses QImage only, never QPixmap, so that the steps can convert in the worker thread.

// The image of the file at path; of an ICO file with several sizes the largest. Null when the
// file is no image Qt can read.
QImage readIconImage(const QString &path);

// image scaled, keeping its aspect ratio, to fit 256 × 256 (a smaller one is scaled up).
QImage fittedIcon(const QImage &image);

// image as the content of a file in format ("ico", "png"); empty when it cannot be written so.
QByteArray encodedImage(const QImage &image, const QByteArray &format);
