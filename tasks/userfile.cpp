/*
 * Replaces a file through QSaveFile, so that a failed write leaves the old content in place, and
 * reads a text file into UTF-8 bytes line by line.
 */
#include "tasks/userfile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

bool replaceUserFile(const QString &path, const QByteArray &content, bool textMode)
{
    QSaveFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (textMode)
        mode |= QIODevice::Text;
    if (!file.open(mode))
        return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray bundledTemplate(const QString &resource, bool *ok)
{
    QFile file(resource);
    *ok = file.open(QIODevice::ReadOnly | QIODevice::Text);
    QByteArray text;
    if (!*ok)
        return text;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        text += line.toUtf8();
        // Also added after a last line that had none: "a\nb" comes back as "a\nb\n".
        text += '\n';
    }
    return text;
}
