/*
 * Checks the journal a setup writes step by step, through what can be read back from its file. One
 * test records steps and reads them through a second object, another puts hand-made content in the
 * journal's place and reads that, and the last looks at whether the file outlives finish(). They
 * share one project id and so one file, which is why init() clears it before each test and data
 * row.
 */
#include "steps/setupjournal.h"

#include "tests/support/testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTest>

class TestSetupJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void stepsComeBackInOrder();
    void damagedJournals_data();
    void damagedJournals();
    void finishRemovesUnlessKept();
};

namespace {

// Selects the journal's path, so each SetupJournal built with it works on the same file.
const qint64 kProjectId = 1700000000042;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Gives an empty array both for a file that cannot be opened and for an empty one, so callers
    // that must tell them apart also check that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

void TestSetupJournal::init()
{
    // The result is ignored because there is often no file to remove, as after a finish() that
    // deleted it.
    QFile::remove(SetupJournal(kProjectId).path());
}

void TestSetupJournal::stepsComeBackInOrder()
{
    SetupJournal journal(kProjectId);
    QString error;
    QVERIFY(journal.begin(QStringLiteral("/p/App Ä/"), QStringLiteral("/p/App Ä/app.pro"), &error));
    // The line break in the file name matters because the journal holds one JSON object per line:
    // it must come back as part of the name, not split the entry.
    QVERIFY(journal.record(QStringLiteral("plan"),
                           QJsonObject{{QStringLiteral("files"), QJsonArray{QStringLiteral("a\nb.cpp")}}},
                           &error));
    QVERIFY(journal.record(QStringLiteral("moved"),
                           QJsonObject{{QStringLiteral("file"), QStringLiteral("a\nb.cpp")}}, &error));
    QVERIFY(journal.record(QStringLiteral("pro"), QJsonObject(), &error));

    QString dir;
    QString pro;
    QList<SetupJournal::Step> steps;
    // A new object has none of the recorded steps in memory, so they can only come from the file.
    QVERIFY2(SetupJournal(kProjectId).read(&dir, &pro, &steps, &error), qPrintable(error));
    QCOMPARE(dir, QStringLiteral("/p/App Ä/"));
    QCOMPARE(pro, QStringLiteral("/p/App Ä/app.pro"));
    QCOMPARE(steps.size(), 3);
    QCOMPARE(steps.at(0).name, QStringLiteral("plan"));
    QCOMPARE(steps.at(1).values.value(QStringLiteral("file")).toString(), QStringLiteral("a\nb.cpp"));
    QCOMPARE(steps.at(2).name, QStringLiteral("pro"));

    // A new setup begins its own journal.
    QVERIFY(journal.begin(QStringLiteral("/q/"), QStringLiteral("/q/q.pro"), &error));
    // The list still holds the three steps of the first read, so this also shows that read()
    // empties it.
    QVERIFY(journal.read(&dir, &pro, &steps, &error));
    QCOMPARE(dir, QStringLiteral("/q/"));
    QVERIFY(steps.isEmpty());
}

void TestSetupJournal::damagedJournals_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("steps"); // -1: cannot be read

    const QByteArray first =
        R"({"format":"Fennwerk-Setup-Journal","version":1,"projectDirectory":"/p/","proFilePath":"/p/a.pro"})"
        "\n";
    const QByteArray plan = R"({"step":"plan","files":["main.cpp"]})"
                            "\n";
    // Only the unfinished last line is dropped: header and plan are whole, which leaves 1 step.
    QTest::newRow("last line cut short by a full disk") << first + plan + R"({"step":"mov)" << 1;
    QTest::newRow("first line only") << first << 0;
    QTest::newRow("first line cut short") << first.left(20) << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    // Unlike a cut last line, damage with a valid line after it makes the whole journal
    // unreadable.
    QTest::newRow("a line in the middle that is no JSON") << first + "garbage\n" + plan << -1;
    QTest::newRow("another format") << QByteArray(R"({"format":"x","version":1})"
                                                  "\n")
                                    << -1;
    QTest::newRow("a later version") << QByteArray(first).replace("\"version\":1", "\"version\":2") << -1;
}

void TestSetupJournal::damagedJournals()
{
    QFETCH(QByteArray, content);
    QFETCH(int, steps);
    const SetupJournal journal(kProjectId);
    QString error;
    // The folder exists once a journal was begun.
    SetupJournal(kProjectId).begin(QStringLiteral("/p/"), QStringLiteral("/p/a.pro"), &error);
    QVERIFY(writeAll(journal.path(), content));

    QString dir;
    QString pro;
    QList<SetupJournal::Step> read;
    // Drops anything begin() may have left, so the message checked below comes from read().
    error.clear();
    QCOMPARE(journal.read(&dir, &pro, &read, &error), steps >= 0);
    if (steps >= 0)
        QCOMPARE(read.size(), steps);
    else
        QVERIFY(error.startsWith(QDir::toNativeSeparators(journal.path())));
}

void TestSetupJournal::finishRemovesUnlessKept()
{
    SetupJournal journal(kProjectId);
    QString error;
    QVERIFY(journal.begin(QStringLiteral("/p/"), QStringLiteral("/p/a.pro"), &error));
    journal.keepForNextSetup();
    QVERIFY(journal.finish());
    QVERIFY(journal.exists());
    QVERIFY(!readAll(journal.path()).isEmpty());

    // Beginning anew forgets the wish.
    QVERIFY(journal.begin(QStringLiteral("/p/"), QStringLiteral("/p/a.pro"), &error));
    QVERIFY(journal.finish());
    QVERIFY(!journal.exists());
}

FENNWERK_TEST_MAIN(TestSetupJournal)
#include "tst_setupjournal.moc"
