#pragma once

#include <QByteArray>
#include <QString>

// Writes the whole new content of a file that belongs to the user's project (the .pro file, the
// version file) so that it is replaced at once: a failed or interrupted write leaves the old
// file whole. In text mode the line ends become the platform's. False when the file could not
// be written completely; the old content is then unchanged and *error, when given, names the
// file and the system's reason (platform/atomicfile.h).
bool replaceUserFile(const QString &path, const QByteArray &content, bool textMode = true,
                     QString *error = nullptr);

// The text of a template bundled with the program (a licence, a .gitignore), read line by line
// with every line ended by "\n", as the steps write it into the project; empty with *ok false
// when the template cannot be read.
QByteArray bundledTemplate(const QString &resource, bool *ok);
