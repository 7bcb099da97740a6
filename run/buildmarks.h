#pragma once

#include "steps/taskoptions.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Which entries of the duration store are runs that built the program. The entries keep their
// 14 bytes (ten key flags and the time), so that an older program reads them as before; the
// build choice follows the last entry as a block of its own, which such a program reads past:
// the marker "FWB1", then one bit per entry of the file, entry i in bit i % 8 of byte i / 8.
// A history without a built run gets no block, so its file is what it always was.
//
// A block that does not fit the entries before it (a file that an older program rewrote, which
// leaves the block off, or one cut short) is not read: its entries count as runs without the
// build, as every entry written before the build became part of the key does.
class BuildMarks
{
public:
    // The block for the entries as they are written, empty when none of them built the program.
    static QByteArray block(const QList<TaskOptions> &entries);
    // The size a block for count entries has.
    static qint64 blockSize(qint32 count);
    // Sets buildProject of the entries read from a file of count entries, of which the first
    // skipped were left unread (entries holds the others, in order), from the file's block.
    // False, and the entries left as they are, when block is no block for count entries.
    static bool apply(const QByteArray &block, qint32 count, qint32 skipped, QList<TaskOptions> &entries);
};
