#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A text file of the user's project (the .pro file, a source file) opened for a few exact
// changes. Its text is decoded only to find what to replace; the new bytes are the old ones
// with just the replaced pieces changed, so the file's line ends, its byte order mark, its
// encoding and every other byte stay as they were.
//
// A file that is valid UTF-8 (with or without a byte order mark) is decoded as UTF-8; any other
// 8-bit file (Windows-1252 and the like) as Latin-1, one character per byte, which is enough to
// find ASCII names and versions in it. A UTF-16 or UTF-32 file (a byte order mark of its own,
// or NUL bytes, which no 8-bit text holds) cannot be changed that way and is refused.
class UserFileText
{
public:
    explicit UserFileText(const QByteArray &bytes);

    // False for a file whose encoding the changes cannot keep (UTF-16, UTF-32).
    bool isEditable() const { return m_editable; }
    // The decoded text without its byte order mark, line ends as in the file.
    const QString &text() const { return m_text; }
    // The file's line end, the first one it holds ("\r\n", "\n" or "\r"); the platform's for a
    // file without any.
    QByteArray lineEnd() const { return m_lineEnd; }

    // Replaces length characters of text() from at by replacement, in which every "\n" becomes
    // the file's line end. Replacements refer to the text as it was read and must not overlap.
    // False, with nothing changed, when the file's encoding cannot hold the replacement.
    bool replace(qsizetype at, qsizetype length, const QString &replacement);
    bool insert(qsizetype at, const QString &text) { return replace(at, 0, text); }
    // Adds text at the very end, as replace() does.
    bool append(const QString &text) { return replace(m_text.size(), 0, text); }

    // Why a file that is not editable stays as it is, naming its path (without a line prefix).
    static QString refusal(const QString &path);

    bool isChanged() const { return !m_pieces.isEmpty(); }
    // The file's bytes with every replacement made.
    QByteArray bytes() const;

private:
    struct Piece
    {
        qsizetype from = 0;   // byte offset in the file
        qsizetype length = 0; // bytes replaced
        QByteArray bytes;
    };

    qsizetype byteOffset(qsizetype at) const;

    QByteArray m_bytes;
    QString m_text;
    QByteArray m_lineEnd;
    qsizetype m_textStart = 0; // after the byte order mark
    bool m_editable = true;
    bool m_utf8 = true;
    QList<qsizetype> m_offsets; // byte offset of every character of a UTF-8 text, and of its end
    QList<Piece> m_pieces;      // by file offset
};
