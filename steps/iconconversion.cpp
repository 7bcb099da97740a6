/*
 * Turns an image file into icon bytes held in memory: the picture with the most pixels is picked,
 * scaled and encoded. Failure is passed on as a null image or an empty array, so a caller has to
 * test for both.
 */
#include "steps/iconconversion.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

QImage readIconImage(const QString &path)
{
    QImageReader reader(path);
    QImage largest;
    // A reader that knows of no several images says so with 0 or 1; one pass reads it either way.
    const int count = qMax(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        // The first image is read without a jump, because the reader already stands on it.
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        // Areas are compared in 64 bits so that large dimensions cannot overflow an int. A null
        // largest counts as 0, and of equal areas the first one stays.
        if (!image.isNull() &&
            qint64(image.width()) * image.height() > qint64(largest.width()) * largest.height())
            largest = image;
    }
    return largest;
}

QImage fittedIcon(const QImage &image)
{
    return image.scaled(256, 256, Qt::KeepAspectRatio, Qt::FastTransformation);
}

QByteArray encodedImage(const QImage &image, const QByteArray &format)
{
    if (image.isNull())
        return QByteArray();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return QByteArray();
    return buffer.data();
}
