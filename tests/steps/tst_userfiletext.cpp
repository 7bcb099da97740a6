/*
 * Feeds raw bytes to UserFileText, edits them through character positions in text(), and compares
 * bytes() with an exact expectation, so a byte that changes outside the edit fails the test. The
 * cases cover UTF-8 with and without a byte order mark, single-byte encodings, the three kinds of
 * line end and wide Unicode. Edits report success as a bool, and a refused one must leave the
 * bytes as they were. Most checks are table-driven: a _data function supplies the rows and the
 * function of the same name runs once per row.
 */
#include "steps/userfiletext.h"

#include "platform/paths.h"

#include "tests/support/testmain.h"

#include <QTest>

class TestUserFileText : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the rows of a test function by name, so this pair must be renamed together.
    void replacementsKeepEveryOtherByte_data();
    void replacementsKeepEveryOtherByte();
    void lineEnd_data();
    void lineEnd();
    void wideUnicodeIsRefused_data();
    void wideUnicodeIsRefused();
    void strayZeroByteKeepsTheFileEditable();
    void legacyEncodingTakesOnlyWhatItCanHold();
};

void TestUserFileText::replacementsKeepEveryOtherByte_data()
{
    // The file, the text to look for, what replaces every occurrence, and the file afterwards.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("expected");

    // A bare literal streamed into a row becomes a QString, so values for the QByteArray columns
    // have to be wrapped explicitly.
    QTest::newRow("LF") << QByteArray("a 1.0\nb 1.0\n") << "1.0"
                        << "2.0" << QByteArray("a 2.0\nb 2.0\n");
    // The replacement holds a bare LF, yet CR LF is expected: new lines take the file's own line
    // end.
    QTest::newRow("CR LF, a new line inside") << QByteArray("x\r\ny\r\n") << "y"
                                              << "y\nz" << QByteArray("x\r\ny\r\nz\r\n");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFmain.cpp") << "main.cpp"
                                     << "src/main.cpp" << QByteArray("\xEF\xBB\xBFsrc/main.cpp");
    // Positions in text() are not byte offsets. Here the 1 is character 14 but byte 16, because ö
    // and ß take two bytes each.
    QTest::newRow("UTF-8 before and after") << QByteArray("// Größe\nv = \"1\"; // Maß\n") << "1"
                                            << "10" << QByteArray("// Größe\nv = \"10\"; // Maß\n");
    // The four bytes of this character become two UTF-16 units in a QString, so the 1 is at index
    // 13 but at byte 15.
    QTest::newRow("characters outside the basic plane")
        << QByteArray("// \xF0\x9F\x98\x80 ok\nv = 1\n") << "1"
        << "2" << QByteArray("// \xF0\x9F\x98\x80 ok\nv = 2\n");
    // The literal is split after \xDF because a hex escape takes every hex digit that follows, and
    // the e of "Größe" is one.
    QTest::newRow("Windows-1252") << QByteArray("// Gr\xF6\xDF"
                                                "e \x80\r\nv = 1\r\n")
                                  << "1"
                                  << "2"
                                  << QByteArray("// Gr\xF6\xDF"
                                                "e \x80\r\nv = 2\r\n");
    QTest::newRow("Windows-1252 name found") << QByteArray("SOURCES += Gr\xF6\xDF"
                                                           "e.cpp\n")
                                             << "Größe.cpp"
                                             << "src/Größe.cpp"
                                             << QByteArray("SOURCES += src/Gr\xF6\xDF"
                                                           "e.cpp\n");
    QTest::newRow("a mark after the first is text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFv = 1") << "1"
                                                    << "2" << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFv = 2");
    // C3 opens a two-byte sequence that never ends. It must come out again as it is, not as a
    // replacement character.
    QTest::newRow("a UTF-8 sequence cut off at the end") << QByteArray("v = 1 \xC3") << "1"
                                                         << "2" << QByteArray("v = 2 \xC3");
    QTest::newRow("nothing found") << QByteArray("a\r\n") << "b"
                                   << "c" << QByteArray("a\r\n");
}

void TestUserFileText::replacementsKeepEveryOtherByte()
{
    // QFETCH looks a column up by its name and type at run time, so both must match the addColumn
    // calls.
    QFETCH(QByteArray, bytes);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, expected);

    UserFileText file(bytes);
    QVERIFY(file.isEditable());
    // text() is read again after each edit. The search resumes find.size() after the match, which
    // skips the text just inserted: "main.cpp" recurs 4 characters into "src/main.cpp", but the
    // search goes on at 8. A new row whose replacement repeats the searched text at or beyond that
    // distance would never end.
    for (qsizetype at = file.text().indexOf(find); at >= 0; at = file.text().indexOf(find, at + find.size()))
        QVERIFY(file.replace(at, find.size(), replacement));
    QCOMPARE(file.isChanged(), bytes != expected);
    QCOMPARE(file.bytes(), expected);
}

void TestUserFileText::lineEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("lineEnd");

    // Both kinds of line end occur once in this file and the next; the first one is expected to
    // win.
    QTest::newRow("LF") << QByteArray("a\nb\r\n") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\n") << QByteArray("\r\n");
    QTest::newRow("CR") << QByteArray("a\rb\r") << QByteArray("\r");
    QTest::newRow("none") << QByteArray("a") << Platform::nativeLineEnd();
    QTest::newRow("empty") << QByteArray() << Platform::nativeLineEnd();
}

void TestUserFileText::lineEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, lineEnd);
    UserFileText file(bytes);
    QCOMPARE(file.lineEnd(), lineEnd);
    // Appended lines take it, and two insertions at one place keep their order.
    QVERIFY(file.append(QStringLiteral("\nx")));
    QVERIFY(file.append(QStringLiteral("\ny\n")));
    // Line ends already in the file stay: "a\r\nb\n" ends up as "a\r\nb\n\r\nx\r\ny\r\n".
    QCOMPARE(file.bytes(), bytes + lineEnd + "x" + lineEnd + "y" + lineEnd);

    // After a sequence cut off at the end, too.
    UserFileText cut(bytes + "\xE2\x82");
    QVERIFY(cut.append(QStringLiteral("z")));
    QCOMPARE(cut.bytes(), bytes + "\xE2\x82z");
}

void TestUserFileText::wideUnicodeIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The length is passed because the constructor would otherwise stop at the first zero byte.
    // "\0001" is a zero byte followed by the digit 1, since an octal escape takes at most three
    // digits.
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFEv\0 \0=\0 \0001\0", 12);
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\0v\0 \0=\0 \0001", 12);
    QTest::newRow("UTF-16 without a mark") << QByteArray("v\0 \0=\0 \0001\0", 10);
    // This mark begins with the same FF FE as the UTF-16 LE one.
    QTest::newRow("UTF-32 LE") << QByteArray("\xFF\xFE\0\0v\0\0\0", 8);
    QTest::newRow("UTF-32 without a mark") << QByteArray("v\0\0\0=\0\0\0", 8);
}

// One zero byte in a UTF-8 file (an editor's leftover) leaves the rest of it editable.
void TestUserFileText::strayZeroByteKeepsTheFileEditable()
{
    const QByteArray bytes("// \0\n#define APP_VERSION \"1.2.3\"\n", 33);
    UserFileText file(bytes);
    QVERIFY(file.isEditable());
    const qsizetype at = file.text().indexOf(QStringLiteral("1.2.3"));
    QVERIFY(at > 0);
    QVERIFY(file.replace(at, 5, QStringLiteral("2.0.0")));
    QByteArray expected = bytes;
    expected.replace("1.2.3", "2.0.0");
    QCOMPARE(file.bytes(), expected);
}

void TestUserFileText::wideUnicodeIsRefused()
{
    QFETCH(QByteArray, bytes);
    UserFileText file(bytes);
    QVERIFY(!file.isEditable());
    QVERIFY(!file.insert(0, QStringLiteral("x")));
    QCOMPARE(file.bytes(), bytes);
}

void TestUserFileText::legacyEncodingTakesOnlyWhatItCanHold()
{
    UserFileText file(QByteArray("// Gr\xF6\xDF"
                                 "e\nv = 1\n"));
    const qsizetype at = file.text().indexOf(QLatin1Char('1'));
    // The euro sign has no Latin-1 byte. The refusal must leave the text alone, so the position
    // found above still holds for the next replace, where ä fits as E4.
    QVERIFY(!file.replace(at, 1, QStringLiteral("\u20AC")));
    QVERIFY(!file.isChanged());
    QVERIFY(file.replace(at, 1, QStringLiteral("\u00E4")));
    QCOMPARE(file.bytes(), QByteArray("// Gr\xF6\xDF"
                                      "e\nv = \xE4\n"));
}

FENNWERK_TEST_MAIN(TestUserFileText)
#include "tst_userfiletext.moc"
