/*
 * Replaces a project file through an atomic save and reads bundled templates with uniform line
 * ends.
 */
#include "steps/userfile.h"

#include "platform/atomicfile.h"

#include <QFile>
#include <QTextStream>

bool replaceUserFile(const QString &path, const QByteArray &content, bool textMode, QString *error)
{
    return AtomicFile::save(path, content, error, textMode ? AtomicFile::TextMode : AtomicFile::NoOptions);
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
    // readLineInto() strips the line end, so a last line without one gains it; an empty template
    // gives empty text with *ok true.
    while (in.readLineInto(&line)) {
        text += line.toUtf8();
        text += '\n';
    }
    return text;
}
