/*
 * Checks how LogPump carries log text from a producing thread to a sink in the pump's thread. Text
 * enters through queue(), forwardOutput() or log(); it reaches the sink when the event loop turns,
 * when deliverAll() is called, or ahead of a line that the pump's own thread logs. Receiver keeps
 * the pieces in arrival order, so the tests can compare how text was joined, cut and ordered.
 * Tests that need a backlog keep this thread out of its event loop, since a turn of it would start
 * the delivery.
 */
#include "run/logpump.h"

#include "run/runhistory.h"

#include "tests/support/testmain.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

using Channel = LogPump::Channel;

struct Queued
{
    Channel channel;
    QString text;
};

// A pump whose sink keeps what it gets, in the test's thread.
class Receiver
{
public:
    Receiver()
        : pump([this](const LogPump::Piece &piece) { pieces << piece; })
    {}

    QStringList texts() const
    {
        QStringList texts;
        for (const LogPump::Piece &piece : pieces)
            texts << piece.text;
        return texts;
    }
    // Program output as it was read: each piece without the indentation it begins with.
    QString output() const
    {
        QString all;
        // Step lines come as they are; the others lose four characters, the indentation put once
        // before a piece and not before each of its lines. So "    a\nb\n" gives back "a\nb\n".
        for (const LogPump::Piece &piece : pieces)
            all += piece.channel == Channel::StepLine ? piece.text : piece.text.mid(4);
        return all;
    }

    // Declared before pump, so that it is constructed first and destroyed last: the pump's sink
    // appends to it.
    QList<LogPump::Piece> pieces;
    LogPump pump;
};

// Lines of output, lines characters long each with its line break, numbered so that a piece
// lost or out of order shows.
QString outputLines(int count, int length)
{
    QString text;
    text.reserve(qsizetype(count) * length);
    for (int i = 0; i < count; ++i) {
        const QString number = QString::number(i);
        text += number + QString(length - 1 - number.size(), QLatin1Char('x')) + QLatin1Char('\n');
    }
    return text;
}

} // namespace

Q_DECLARE_METATYPE(Queued)

class TestLogPump : public QObject
{
    Q_OBJECT

private slots:
    void piecesJoinAsTheyWait_data();
    void piecesJoinAsTheyWait();
    void outputCutAnywhereComesWhole_data();
    void outputCutAnywhereComesWhole();
    void longLineIsPassedOnBeforeItEnds();
    void lineOfTheOwnThreadFollowsTheQueue();
    void producerWaitsForAFullBacklog_data();
    void producerWaitsForAFullBacklog();
    void everythingIsDeliveredBeforeTheEnd();
};

void TestLogPump::piecesJoinAsTheyWait_data()
{
    QTest::addColumn<QList<Queued>>("queued");
    QTest::addColumn<QStringList>("delivered");

    // 4999 letters and the line break make 5000 characters; two such lines would be 10000 in one
    // piece, which the row on full pieces expects not to happen.
    const QString line5000 = QString(4999, QLatin1Char('l')) + QLatin1Char('\n');
    QTest::newRow("lines of one channel join")
        << QList<Queued>{{Channel::StandardOutput, QStringLiteral("a\n")},
                         {Channel::StandardOutput, QStringLiteral("b\nc\n")}}
        << QStringList{QStringLiteral("    a\nb\nc\n")};
    QTest::newRow("step lines stay pieces of their own")
        << QList<Queued>{{Channel::StepLine, QStringLiteral(" > eins")},
                         {Channel::StepLine, QStringLiteral(" > zwei")}}
        << QStringList{QStringLiteral(" > eins"), QStringLiteral(" > zwei")};
    QTest::newRow("the two channels stay apart")
        << QList<Queued>{{Channel::StandardOutput, QStringLiteral("out\n")},
                         {Channel::StandardError, QStringLiteral("err\n")},
                         {Channel::StandardError, QStringLiteral("err2\n")}}
        << QStringList{QStringLiteral("    out\n"), QStringLiteral("    err\nerr2\n")};
    QTest::newRow("a step line ends the piece before it")
        << QList<Queued>{{Channel::StandardOutput, QStringLiteral("a\n")},
                         {Channel::StepLine, QStringLiteral(" > Schritt")},
                         {Channel::StandardOutput, QStringLiteral("b\n")}}
        << QStringList{QStringLiteral("    a\n"), QStringLiteral(" > Schritt"), QStringLiteral("    b\n")};
    // Joining happens only behind a line break: "a" and "b\n" must not become the one line "ab".
    QTest::newRow("a piece without its line break takes nothing more")
        << QList<Queued>{{Channel::StandardOutput, QStringLiteral("a")},
                         {Channel::StandardOutput, QStringLiteral("b\n")}}
        << QStringList{QStringLiteral("    a"), QStringLiteral("    b\n")};
    QTest::newRow("a full piece is followed by a new one")
        << QList<Queued>{{Channel::StandardOutput, line5000}, {Channel::StandardOutput, line5000}}
        << QStringList{QStringLiteral("    ") + line5000, QStringLiteral("    ") + line5000};
    QTest::newRow("what is not plain joins too")
        << QList<Queued>{{Channel::StandardOutput, QStringLiteral("Größe\r\n")},
                         {Channel::StandardOutput, QStringLiteral("fertig\n")}}
        << QStringList{QStringLiteral("    Größe\r\nfertig\n")};
}

void TestLogPump::piecesJoinAsTheyWait()
{
    QFETCH(QList<Queued>, queued);
    QFETCH(QStringList, delivered);

    Receiver receiver;
    for (const Queued &piece : std::as_const(queued))
        receiver.pump.queue(piece.text, piece.channel);
    // Taken in the next turn of the event loop, not before.
    QVERIFY(receiver.pieces.isEmpty());
    QTRY_COMPARE(receiver.texts(), delivered);
    // The forms made on the way are the ones the long way makes.
    for (const LogPump::Piece &piece : std::as_const(receiver.pieces)) {
        // Each piece carries its history form ready-made in UTF-8, and terminalText() has an
        // overload for a piece and one for plain text. Both must agree with a computation from the
        // text alone.
        QCOMPARE(piece.history, RunHistory::shownPiece(piece.text).toUtf8());
        QCOMPARE(LogPump::terminalText(piece), LogPump::terminalText(piece.text));
    }
}

void TestLogPump::outputCutAnywhereComesWhole_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("cut");

    // In UTF-8 this is 22 bytes, so the loop makes 23 rows. The cuts at 12, 14 and 16 fall inside
    // an umlaut; those at 0 and 22 leave one part empty.
    const QByteArray output = QStringLiteral("eins\nzwei: äöü\ndrei").toUtf8();
    for (int cut = 0; cut <= output.size(); ++cut)
        QTest::addRow("cut at %d", cut) << output << cut;
}

void TestLogPump::outputCutAnywhereComesWhole()
{
    QFETCH(QByteArray, output);
    QFETCH(int, cut);

    Receiver receiver;
    receiver.pump.forwardOutput(output.left(cut), Channel::StandardOutput);
    receiver.pump.forwardOutput(output.mid(cut), Channel::StandardOutput);
    // Whole lines only: the last one waits for its line break, or for the program's end.
    receiver.pump.deliverAll();
    QVERIFY(receiver.output().endsWith(QLatin1Char('\n')));
    receiver.pump.flushOutput();
    receiver.pump.deliverAll();
    QCOMPARE(receiver.output(), QString::fromUtf8(output));
}

void TestLogPump::longLineIsPassedOnBeforeItEnds()
{
    Receiver receiver;
    // One byte short of 65536 nothing may be delivered; the byte that completes them releases the
    // text without a line break, so a program that never ends its line does not hold its output
    // back for good.
    receiver.pump.forwardOutput(QByteArray(64 * 1024 - 1, 'x'), Channel::StandardError);
    receiver.pump.deliverAll();
    QVERIFY(receiver.pieces.isEmpty());
    receiver.pump.forwardOutput("x", Channel::StandardError);
    receiver.pump.deliverAll();
    QCOMPARE(receiver.output(), QString(64 * 1024, QLatin1Char('x')));
}

void TestLogPump::lineOfTheOwnThreadFollowsTheQueue()
{
    Receiver receiver;
    // A line of another thread waits for the event loop; one of the pump's own thread is
    // delivered at once, after it.
    std::unique_ptr<QThread> producer(QThread::create([&] {
        receiver.pump.log(QStringLiteral(" > aus dem Lauf"));
        receiver.pump.forwardOutput("Ausgabe\n", Channel::StandardOutput);
    }));
    producer->start();
    QVERIFY(producer->wait(30000));
    QVERIFY(receiver.pieces.isEmpty());
    // Logging from the pump's own thread must not overtake the two queued entries, so they are
    // delivered first, within this call and without an event loop.
    receiver.pump.log(QStringLiteral(" > Fertig"));
    QCOMPARE(receiver.texts(), QStringList({QStringLiteral(" > aus dem Lauf"),
                                            QStringLiteral("    Ausgabe\n"), QStringLiteral(" > Fertig")}));
}

void TestLogPump::producerWaitsForAFullBacklog_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("goes on when the log is taken") << false;
    QTest::newRow("a stop ends the waiting") << true;
}

void TestLogPump::producerWaitsForAFullBacklog()
{
    QFETCH(bool, stopped);

    Receiver receiver;
    QSemaphore waits;
    std::atomic<bool> stop{false};
    std::atomic<int> queued{0};
    receiver.pump.waiting = [&waits] { waits.release(); };
    receiver.pump.stopRequested = [&stop] { return stop.load(); };
    // More than the largest backlog, in reads of a mebibyte.
    const QString read = outputLines(1024, 1024);
    constexpr int kReads = 17;
    std::unique_ptr<QThread> producer(QThread::create([&] {
        // queued counts calls that have returned: the increment follows the call, so a blocked one
        // is not counted.
        for (int i = 0; i < kReads; ++i, ++queued)
            receiver.pump.queue(read, Channel::StandardOutput);
    }));
    producer->start();

    // This thread takes nothing meanwhile (no event loop): the producer comes to wait, with all
    // but its last read queued.
    QVERIFY(waits.tryAcquire(1, 30000));
    QVERIFY(!producer->isFinished());
    // 16 reads of 1048576 characters are in; the 17th call is the one that waits.
    QCOMPARE(queued.load(), kReads - 1);
    if (stopped) {
        stop = true;
        QVERIFY(producer->wait(30000));
        QVERIFY(receiver.pieces.isEmpty());
        // The stop released the producer, yet its last read was queued as well: the final
        // comparison expects all 17.
        receiver.pump.deliverAll();
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(producer->isFinished(), 30000);
        // The producer can be finished while text still waits, so the length is awaited too before
        // the contents are compared.
        QTRY_COMPARE_WITH_TIMEOUT(receiver.output().size(), kReads * read.size(), 30000);
    }
    QCOMPARE(queued.load(), kReads);
    QCOMPARE(receiver.output(), read.repeated(kReads));
}

void TestLogPump::everythingIsDeliveredBeforeTheEnd()
{
    Receiver receiver;
    // Nothing on its way: the end needs no wait.
    QSignalSpy delivered(&receiver.pump, &LogPump::allDelivered);
    QVERIFY(!receiver.pump.deliverRestBeforeEnd());

    // More than one turn takes: the end waits for the last piece.
    const QString output = outputLines(4096, 1024);
    receiver.pump.queue(output, Channel::StandardOutput);
    receiver.pump.queue(QStringLiteral(" > letzte Zeile"), Channel::StepLine, false);
    // -1 marks a signal that never came. The lambda notes how many pieces were there at
    // allDelivered, and an equal count afterwards shows that none followed it.
    qsizetype piecesAtTheEnd = -1;
    connect(&receiver.pump, &LogPump::allDelivered, this, [&] { piecesAtTheEnd = receiver.pieces.size(); });
    QVERIFY(receiver.pump.deliverRestBeforeEnd());
    QVERIFY(delivered.wait(30000));
    QCOMPARE(piecesAtTheEnd, receiver.pieces.size());
    QCOMPARE(receiver.pieces.constLast().text, QStringLiteral(" > letzte Zeile"));
    QCOMPARE(receiver.output(), output + QStringLiteral(" > letzte Zeile"));
    // One signal for two calls: the first, with nothing waiting, returned false and sent none.
    QCOMPARE(delivered.size(), 1);
}

FENNWERK_TEST_MAIN(TestLogPump)
#include "tst_logpump.moc"
