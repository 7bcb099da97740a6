#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

// The content of a real ICO file, for the tests whose runs copy a chosen icon into the installer
// folder: where the installer framework needs a PNG, the steps convert it, and a file that is no
// image makes the step fail.
inline QByteArray icoFileContent(int size = 32, const QColor &colour = QColor(0x20, 0x80, 0xc0))
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArrayLiteral("ico"));
    return writer.write(image) ? buffer.data() : QByteArray();
}
