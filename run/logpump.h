#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <functional>

class QTimer;

// Carries a run's log from the thread that makes it (the worker thread: step lines and the
// output of its log process) to the thread the pump lives in (the user-interface thread), which
// delivers it piece by piece to the sink it was made with.
//
// Thread boundary: the pump object, its timer, log() called in its own thread, deliver() and
// deliverRestBeforeEnd() belong to the pump's thread; queue(), forwardOutput() and
// flushOutput() are called in the producing thread (forwardOutput() and flushOutput() in one
// thread only, which owns the unfinished lines). What lies between is guarded by the pump's lock.
//
// Flow control: what the producer queues is taken once per turn of the pump thread's event
// loop, so that a program that prints a lot never keeps that thread from answering, and the
// producer does not wait for it; only when far more is waiting than any turn takes (one that has
// taken nothing for a long while) does the producer wait, so that memory stays bounded. Program
// output that arrives before it is taken joins the piece before it (same channel, whole lines);
// a step's line is one piece, forwarded program output comes in pieces of whole lines, indented
// once at the start of each piece.
class LogPump : public QObject
{
    Q_OBJECT

public:
    enum class Channel { StepLine, StandardOutput, StandardError };
    struct Piece
    {
        QString text;
        QByteArray history; // the text as the run history keeps it
        Channel channel = Channel::StepLine;
        bool plain = true; // ASCII without carriage returns: history is made in one pass
    };
    // Gets each piece in the pump's thread, in the order it was queued.
    using Sink = std::function<void(const Piece &piece)>;

    explicit LogPump(Sink sink, QObject *parent = nullptr);

    // Read by the producer while it waits for its log to be taken: a true stopRequested ends the
    // waiting (a stop); backlogElsewhere counts bytes on their way elsewhere (the run's file on a
    // disk that falls far behind) with the backlog; waiting is called, with the pump's lock held,
    // each time the producer begins to wait. Set before anything is queued.
    std::function<bool()> stopRequested;
    std::function<qint64()> backlogElsewhere;
    std::function<void()> waiting;

    // One line (or piece) of the log, in any thread: the producer's is queued, one in the pump's
    // own thread is delivered at once, after everything queued before it.
    void log(const QString &text);
    // mayWait false: never waits for the pump's thread to take the log.
    void queue(const QString &text, Channel channel, bool mayWait = true);
    // Output of a program as read: whole lines are queued, the rest is kept until its line is
    // complete (a very long line is passed on in pieces). flushOutput(): the program has ended,
    // its last line may lack a line break.
    void forwardOutput(const QByteArray &read, Channel channel);
    void flushOutput();

    // What has arrived, in batches, for as long as a turn of the event loop stays short.
    void deliver();
    // Everything queued until now, at once.
    void deliverAll();
    // Hands the queued pieces over without delivering them (the end of a run that never came to
    // its end).
    QList<Piece> takeQueued();
    // At the end of a run: false when nothing is on its way any more; otherwise the rest is
    // delivered turn by turn and allDelivered() follows once.
    bool deliverRestBeforeEnd();

    // A piece made in the pump's thread: its history form beside it.
    static Piece stepLine(const QString &text);
    // A log piece as a terminal prints it: UTF-8, the lines after its first indented by four
    // blanks; always ended by one line break.
    static QByteArray terminalText(const QString &piece);
    // The same for a delivered piece, made from its history form where that is the same but for
    // the end.
    static QByteArray terminalText(const Piece &piece);

signals:
    void allDelivered();

private:
    void joinOutput(const QString &text, Channel channel, qsizetype largestPiece);

    Sink m_sink;
    // Output of the producer's program not yet queued: the part after its last line break
    // (producing thread only).
    QByteArray m_pendingOutput;
    QByteArray m_pendingErrorOutput;

    QMutex m_mutex;
    QWaitCondition m_taken;
    QList<Piece> m_pieces;
    qsizetype m_waiting = 0; // characters in m_pieces (about: indentation left out)
    bool m_deliveryPosted = false;
    // The end waits for the rest to be delivered: allDelivered() follows it (pump's thread).
    bool m_endWhenDelivered = false;
    // Fires when the pump's thread has nothing else to do (input, painting, other timers).
    QTimer *m_deliveryTimer = nullptr;
};
