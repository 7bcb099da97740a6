#include "steps/userfiletext.h"

#include "platform/paths.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

const QByteArray kUtf8ByteOrderMark("\xEF\xBB\xBF", 3);

// UTF-16 without a byte order mark shows in its zero bytes: every second byte of Latin text.
// A stray zero byte (a file an editor cut off, a NUL in a comment) makes no UTF-16 of a file.
bool isWideUnicode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    const qsizetype probed = qMin<qsizetype>(bytes.size(), 4096) & ~qsizetype(1);
    qsizetype evenZeros = 0;
    qsizetype oddZeros = 0;
    for (qsizetype i = 0; i < probed; i += 2) {
        evenZeros += bytes.at(i) == '\0';
        oddZeros += bytes.at(i + 1) == '\0';
    }
    const qsizetype pairs = probed / 2;
    return pairs > 0 && qMax(evenZeros, oddZeros) * 4 >= pairs;
}

QByteArray firstLineEnd(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n')
            return QByteArrayLiteral("\n");
        if (bytes.at(i) == '\r')
            return i + 1 < bytes.size() && bytes.at(i + 1) == '\n' ? QByteArrayLiteral("\r\n")
                                                                   : QByteArrayLiteral("\r");
    }
    return Platform::nativeLineEnd();
}

qsizetype utf8Length(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return 1;
    if (u < 0x800)
        return 2;
    if (QChar::isHighSurrogate(u))
        return 4; // with the low surrogate that follows, which adds nothing
    if (QChar::isLowSurrogate(u))
        return 0;
    return 3;
}

} // namespace

UserFileText::UserFileText(const QByteArray &bytes)
    : m_bytes(bytes)
{
    if (isWideUnicode(bytes)) {
        m_editable = false;
        return;
    }
    m_lineEnd = firstLineEnd(bytes);
    if (bytes.startsWith(kUtf8ByteOrderMark))
        m_textStart = kUtf8ByteOrderMark.size();
    const QByteArrayView body = QByteArrayView(bytes).sliced(m_textStart);

    // A second mark after the first one is text and must keep its place; a sequence cut off at
    // the end is an error like any other, not something to wait for.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    m_text = utf8(body);
    if (utf8.hasError()) {
        m_utf8 = false;
        m_text = QString::fromLatin1(body);
        return;
    }
    m_offsets.reserve(m_text.size() + 1);
    qsizetype offset = m_textStart;
    for (const QChar c : std::as_const(m_text)) {
        m_offsets.append(offset);
        offset += utf8Length(c);
    }
    m_offsets.append(offset);
}

QString UserFileText::refusal(const QString &path)
{
    return QStringLiteral("Die Datei ist in UTF-16 gespeichert und wird nicht verändert: ") + path;
}

qsizetype UserFileText::byteOffset(qsizetype at) const
{
    return m_utf8 ? m_offsets.at(at) : m_textStart + at;
}

bool UserFileText::replace(qsizetype at, qsizetype length, const QString &replacement)
{
    if (!m_editable || at < 0 || length < 0 || at + length > m_text.size())
        return false;
    QByteArray encoded;
    if (m_utf8) {
        encoded = replacement.toUtf8();
    } else {
        for (const QChar c : replacement) {
            if (c.unicode() > 0xFF)
                return false;
        }
        encoded = replacement.toLatin1();
    }
    if (m_lineEnd != "\n")
        encoded.replace('\n', m_lineEnd);

    Piece piece;
    piece.from = byteOffset(at);
    piece.length = byteOffset(at + length) - piece.from;
    piece.bytes = encoded;
    // Two insertions at one place keep the order in which they were made.
    const auto place = std::upper_bound(m_pieces.begin(), m_pieces.end(), piece.from,
                                        [](qsizetype from, const Piece &p) { return from < p.from; });
    m_pieces.insert(place, piece);
    return true;
}

QByteArray UserFileText::bytes() const
{
    QByteArray result;
    qsizetype kept = 0;
    for (const Piece &piece : m_pieces) {
        result += QByteArrayView(m_bytes).sliced(kept, piece.from - kept);
        result += piece.bytes;
        kept = piece.from + piece.length;
    }
    result += QByteArrayView(m_bytes).sliced(kept);
    return result;
}
