#include "run/logpump.h"

#include "run/runhistory.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <cstring>

namespace {

// The piece as the run history keeps it (RunHistory::shownPiece, in UTF-8). Program output is
// mostly plain ASCII with line feeds: it takes a few passes of the library's vectorised string
// routines and one copy; everything else goes the long way (*plain, when given, is then set
// false).
QByteArray historyBytes(QStringView text, bool *plain = nullptr)
{
    if (!QtPrivate::isAscii(text) || text.contains(u'\r')) {
        if (plain)
            *plain = false;
        return RunHistory::shownPiece(text.toString()).toUtf8();
    }
    const QByteArray ascii = text.toLatin1();
    const char *const end = ascii.constData() + ascii.size();
    qsizetype breaks = 0;
    for (const char *at = ascii.constData();
         (at = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)))) != nullptr; ++at)
        ++breaks;
    if (breaks == 0)
        return ascii;
    QByteArray bytes(ascii.size() + 4 * breaks, Qt::Uninitialized);
    char *out = bytes.data();
    const char *from = ascii.constData();
    while (from < end) {
        const auto *lineEnd = static_cast<const char *>(std::memchr(from, '\n', size_t(end - from)));
        const qsizetype length = (lineEnd ? lineEnd + 1 : end) - from;
        std::memcpy(out, from, size_t(length));
        out += length;
        from += length;
        if (lineEnd) {
            std::memcpy(out, "    ", 4);
            out += 4;
        }
    }
    return bytes;
}

} // namespace

LogPump::LogPump(Sink sink, QObject *parent)
    : QObject(parent)
    , m_sink(std::move(sink))
    , m_deliveryTimer(new QTimer(this))
{
    m_deliveryTimer->setSingleShot(true);
    m_deliveryTimer->setInterval(0);
    connect(m_deliveryTimer, &QTimer::timeout, this, &LogPump::deliver);
}

LogPump::Piece LogPump::stepLine(const QString &text)
{
    Piece piece{text, {}, Channel::StepLine};
    piece.history = historyBytes(text, &piece.plain);
    return piece;
}

void LogPump::log(const QString &text)
{
    if (QThread::currentThread() != thread()) {
        queue(text, Channel::StepLine);
        return;
    }
    // In the pump's own thread (a cancel, the end of the run): after what the producer logged
    // before.
    deliverAll();
    m_sink(stepLine(text));
}

QByteArray LogPump::terminalText(const QString &piece)
{
    QString text = piece.endsWith(QLatin1Char('\n')) ? piece.chopped(1) : piece;
    text.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    return (text + QLatin1Char('\n')).toUtf8();
}

QByteArray LogPump::terminalText(const Piece &piece)
{
    if (!piece.plain)
        return terminalText(piece.text);
    // Plain output's history form is the terminal's, but for the end: the history indents after
    // every line break, the terminal ends the piece with one.
    QByteArray text = piece.history;
    if (text.endsWith("\n    "))
        text.chop(4);
    else
        text.append('\n');
    return text;
}

void LogPump::queue(const QString &text, Channel channel, bool mayWait)
{
    // A program may print far faster than the dialog can show it, one line per write. Program
    // output that arrives while the user-interface thread is still busy joins the piece before
    // it (same channel, whole lines), so the dialog gets a few large pieces instead of one per
    // read; the user-interface thread takes what has arrived once per turn of its event loop,
    // so that it keeps answering while a long output streams in. Step lines stay pieces of
    // their own.
    //
    // The worker thread does not wait for the dialog: programs are read at their own pace. The piece's form
    // for the run history is made here, so that the user-interface thread only writes it; the dialog shows as
    // much of a flood as it can (TaskManager).
    //
    // Pieces are small while the dialog keeps pace, so that it shows a steady stream; a flood
    // that it does not take in time goes into larger ones, which cost it less each.
    constexpr qsizetype kPiece = 8 * 1024;
    constexpr qsizetype kFloodPiece = 64 * 1024;
    constexpr qsizetype kFloodBacklog = 512 * 1024;
    QMutexLocker lock(&m_mutex);
    const qsizetype largestPiece = m_waiting > kFloodBacklog ? kFloodPiece : kPiece;
    m_waiting += text.size();
    if (channel == Channel::StepLine)
        m_pieces.append(stepLine(text));
    else
        joinOutput(text, channel, largestPiece);
    if (!m_deliveryPosted) {
        m_deliveryPosted = true;
        // The timer belongs to the pump's thread and is started there.
        QMetaObject::invokeMethod(
            this, [this] { m_deliveryTimer->start(); }, Qt::QueuedConnection);
    }
    // Only a user-interface thread that takes nothing at all for a long while (one that answers
    // takes far more each turn than any program prints meanwhile) leaves this much waiting: then
    // the run waits, so that memory stays bounded. A stop ends the waiting.
    // The same holds for the run's file when the disk falls far behind.
    constexpr qsizetype kLargestBacklog = 16 * 1024 * 1024;
    const auto backlog = [this] { return m_waiting + (backlogElsewhere ? backlogElsewhere() : 0); };
    while (mayWait && backlog() > kLargestBacklog && !(stopRequested && stopRequested())) {
        if (waiting)
            waiting();
        m_taken.wait(&m_mutex, 50);
    }
}

void LogPump::joinOutput(const QString &text, Channel channel, qsizetype largestPiece)
{
    // Whole lines fill the last piece up to its size, then further pieces; only a single line
    // longer than a piece makes one longer. Called with the lock held.
    QStringView rest(text);
    bool lastIsFull = false;
    while (!rest.isEmpty()) {
        Piece *last = nullptr;
        if (!lastIsFull && !m_pieces.isEmpty() && m_pieces.last().channel == channel &&
            m_pieces.last().text.endsWith(QLatin1Char('\n')))
            last = &m_pieces.last();
        const qsizetype room = largestPiece - (last ? last->text.size() : 0);
        qsizetype take = rest.size();
        if (take > room) {
            const qsizetype lineEnd = rest.left(qMax<qsizetype>(room, 0)).lastIndexOf(u'\n');
            if (lineEnd >= 0) {
                take = lineEnd + 1;
            } else if (last) {
                lastIsFull = true;
                continue;
            } else {
                const qsizetype firstEnd = rest.indexOf(u'\n');
                take = firstEnd >= 0 ? firstEnd + 1 : rest.size();
            }
        }
        // The history form of the parts joins as the parts do: each ends with a line break.
        if (last) {
            last->text += rest.left(take);
            last->history += historyBytes(rest.left(take), &last->plain);
        } else {
            Piece piece;
            piece.text = QStringLiteral("    ") + rest.left(take).toString();
            piece.history = historyBytes(piece.text, &piece.plain);
            piece.channel = channel;
            m_pieces.append(std::move(piece));
        }
        rest = rest.mid(take);
        lastIsFull = false;
    }
}

void LogPump::forwardOutput(const QByteArray &read, Channel channel)
{
    // A read ends wherever the pipe happened to be cut; forwarding only whole lines keeps the
    // indentation at the start of a line and a character's bytes together. A very long line
    // is passed on in pieces.
    constexpr qsizetype kLongestKeptLine = 64 * 1024;
    QByteArray &pending = channel == Channel::StandardError ? m_pendingErrorOutput : m_pendingOutput;
    pending += read;
    const qsizetype lineEnd = pending.lastIndexOf('\n');
    if (lineEnd < 0 && pending.size() < kLongestKeptLine)
        return;
    const qsizetype cut = lineEnd < 0 ? pending.size() : lineEnd + 1;
    queue(QString::fromUtf8(pending.constData(), cut), channel);
    pending.remove(0, cut);
}

void LogPump::flushOutput()
{
    // The program has ended: its last line may lack a line break.
    if (!m_pendingOutput.isEmpty())
        queue(QString::fromUtf8(m_pendingOutput), Channel::StandardOutput);
    if (!m_pendingErrorOutput.isEmpty())
        queue(QString::fromUtf8(m_pendingErrorOutput), Channel::StandardError);
    m_pendingOutput.clear();
    m_pendingErrorOutput.clear();
}

void LogPump::deliver()
{
    // What has arrived, in batches, for as long as the turn stays short; the rest follows in the
    // next turns.
    constexpr qsizetype kBatch = 1024 * 1024;
    constexpr qint64 kTurnMs = 10;
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        QList<Piece> pieces;
        bool more = false;
        {
            QMutexLocker lock(&m_mutex);
            qsizetype count = 0;
            qsizetype characters = 0;
            while (count < m_pieces.size() && (count == 0 || characters < kBatch))
                characters += m_pieces.at(count++).text.size();
            m_waiting -= characters;
            m_taken.wakeAll();
            if (count == m_pieces.size()) {
                pieces.swap(m_pieces);
            } else {
                pieces = m_pieces.mid(0, count);
                m_pieces.remove(0, count);
                more = true;
            }
            if (more && turn.elapsed() >= kTurnMs)
                m_deliveryTimer->start();
            else if (!more)
                m_deliveryPosted = false;
        }
        for (const Piece &piece : std::as_const(pieces))
            m_sink(piece);
        if (!more)
            break;
        if (m_deliveryTimer->isActive())
            return;
    }
    // The end waited for this.
    if (m_endWhenDelivered) {
        m_endWhenDelivered = false;
        emit allDelivered();
    }
}

void LogPump::deliverAll()
{
    QList<Piece> pieces;
    {
        QMutexLocker lock(&m_mutex);
        pieces.swap(m_pieces);
        m_waiting = 0;
        m_taken.wakeAll();
    }
    for (const Piece &piece : std::as_const(pieces))
        m_sink(piece);
}

QList<LogPump::Piece> LogPump::takeQueued()
{
    QMutexLocker lock(&m_mutex);
    QList<Piece> pieces;
    pieces.swap(m_pieces);
    return pieces;
}

bool LogPump::deliverRestBeforeEnd()
{
    // A long output may still be on its way: it is delivered turn by turn before the end.
    QMutexLocker lock(&m_mutex);
    if (m_pieces.isEmpty())
        return false;
    m_endWhenDelivered = true;
    if (!m_deliveryPosted) {
        m_deliveryPosted = true;
        m_deliveryTimer->start();
    }
    return true;
}
