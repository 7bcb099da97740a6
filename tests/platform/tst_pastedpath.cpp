/*
 * Checks how path text a user enters is brought into one stored form, and how the Qt folder is cut
 * out of a kit's path. Qt Test runs each function that has a _data partner once per row of that
 * partner's table, so a new case is a new row. Which characters separate folders is passed in with
 * each call instead of being taken from the platform, so Windows and Linux rules are both checked
 * wherever the tests run.
 */
#include "platform/pastedpath.h"

#include "tests/support/testmain.h"

#include <QTest>

// The table stores its cells as meta-types. The declarations have to stand at global scope, ahead
// of the first addColumn or QFETCH that uses these enums.
Q_DECLARE_METATYPE(PastedPath::Kind)
Q_DECLARE_METATYPE(PastedPath::Separators)

class TestPastedPath : public QObject
{
    Q_OBJECT

private slots:
    void windowsForms_data();
    void windowsForms();
    void backslashStaysWhereItIsAName();
    void qtRoot_data();
    void qtRoot();
};

// The same folder or program as a Windows user gives it: typed, pasted from Explorer's address
// bar ("Copy as path" adds quotes), picked in a dialog, and partly retyped.
void TestPastedPath::windowsForms_data()
{
    // QFETCH finds a column by this name and type, and the cells of a row follow the order in
    // which the columns are added here.
    QTest::addColumn<QString>("text");
    QTest::addColumn<PastedPath::Kind>("kind");
    QTest::addColumn<QString>("kept");

    const auto folder = PastedPath::Kind::Folder;
    const auto file = PastedPath::Kind::File;
    const QString kit = QStringLiteral("C:/Qt/6.6.2/mingw_64/bin/");
    QTest::newRow("backslashes") << "C:\\Qt\\6.6.2\\mingw_64\\bin" << folder << kit;
    QTest::newRow("backslashes, final one") << "C:\\Qt\\6.6.2\\mingw_64\\bin\\" << folder << kit;
    QTest::newRow("forward slashes") << "C:/Qt/6.6.2/mingw_64/bin" << folder << kit;
    QTest::newRow("forward slashes, final one") << "C:/Qt/6.6.2/mingw_64/bin/" << folder << kit;
    QTest::newRow("mixed, as an older version stored it") << "C:\\Qt\\6.6.2\\mingw_64\\bin/" << folder << kit;
    // Any run of separators shrinks to a single slash, even a mixed one such as the \/ before bin.
    QTest::newRow("mixed and doubled") << "C:/Qt\\\\6.6.2//mingw_64\\/bin" << folder << kit;
    QTest::newRow("quoted, with blanks around") << "  \"C:\\Qt\\6.6.2\\mingw_64\\bin\"\t" << folder << kit;
    QTest::newRow("blank inside stays")
        << "C:\\Program Files\\Git\\bin\\git.exe" << file << "C:/Program Files/Git/bin/git.exe";
    QTest::newRow("program gets no final separator") << "C:/Git/bin\\git.exe" << file << "C:/Git/bin/git.exe";
    QTest::newRow("umlaut") << "D:\\Projekte\\Müller\\Kestrup" << folder << "D:/Projekte/Müller/Kestrup/";
    QTest::newRow("relative") << "..\\Kestrup" << folder << "../Kestrup/";
    // The slash has to survive here: on Windows a bare C: means the current folder of that drive,
    // not its root.
    QTest::newRow("drive only") << "C:\\" << folder << "C:/";
    QTest::newRow("network share keeps its two slashes")
        << "\\\\server\\Qt\\6.6.2\\mingw_64\\bin" << folder << "//server/Qt/6.6.2/mingw_64/bin/";
    // An empty folder gets no final slash, since "/" alone would name the root. The next two rows
    // become empty only after stripping and must end the same way.
    QTest::newRow("empty stays empty") << "" << folder << "";
    QTest::newRow("blanks only") << "   " << folder << "";
    QTest::newRow("quotes only") << "\"\"" << folder << "";
}

void TestPastedPath::windowsForms()
{
    QFETCH(QString, text);
    QFETCH(PastedPath::Kind, kind);
    QFETCH(QString, kept);

    const QString once = PastedPath::normalized(text, kind, PastedPath::Separators::BackslashToo);
    QCOMPARE(once, kept);
    // The kept form is its own kept form: a value read back and stored again does not change.
    QCOMPARE(PastedPath::normalized(once, kind, PastedPath::Separators::BackslashToo), kept);
}

// Where a backslash is a file-name character it must stay one, or the path names another file.
void TestPastedPath::backslashStaysWhereItIsAName()
{
    // Only the backslash is spared: the doubled slash still shrinks to one and the folder still
    // gets its final slash.
    QCOMPARE(PastedPath::normalized(QStringLiteral("/home/me/odd\\name//bin"), PastedPath::Kind::Folder,
                                    PastedPath::Separators::SlashOnly),
             QStringLiteral("/home/me/odd\\name/bin/"));
}

void TestPastedPath::qtRoot_data()
{
    QTest::addColumn<QString>("kit");
    QTest::addColumn<PastedPath::Separators>("separators");
    QTest::addColumn<QString>("root");

    const auto windows = PastedPath::Separators::BackslashToo;
    QTest::newRow("pasted from Explorer") << "C:\\Qt\\6.6.2\\mingw_64\\bin" << windows << "C:/Qt/";
    QTest::newRow("forward slashes") << "C:/Qt/6.6.2/mingw_64/bin/" << windows << "C:/Qt/";
    QTest::newRow("mixed") << "C:\\Qt/6.6.2\\mingw_64/bin\\" << windows << "C:/Qt/";
    QTest::newRow("the kit folder is the Qt folder's last part")
        << "D:\\Tools\\Qt" << windows << "D:/Tools/Qt/";
    // The result ends after the first match, so C:/Qt/Qt/6.6.2/bin gives C:/Qt/ and not C:/Qt/Qt/.
    QTest::newRow("first Qt/ counts") << "C:\\Qt\\Qt\\6.6.2\\bin" << windows << "C:/Qt/";
    QTest::newRow("case-sensitive") << "C:\\qt\\6.6.2\\mingw_64\\bin" << windows << "";
    QTest::newRow("no Qt folder") << "D:\\kits\\6.6.2\\bin" << windows << "";
    QTest::newRow("empty") << "" << windows << "";
    QTest::newRow("Linux kit") << "/home/me/Qt/6.6.2/gcc_64/bin" << PastedPath::Separators::SlashOnly
                               << "/home/me/Qt/";
    // Here me\Qt\6.6.2 is one single name inside /home, so there is no Qt folder to find and the
    // result is empty.
    QTest::newRow("a backslash is no separator on Linux")
        << "/home/me\\Qt\\6.6.2" << PastedPath::Separators::SlashOnly << "";
}

void TestPastedPath::qtRoot()
{
    QFETCH(QString, kit);
    QFETCH(PastedPath::Separators, separators);
    QFETCH(QString, root);

    // The kit goes in as the user gave it, without a call to normalized first, so qtRoot itself
    // must cope with mixed separators and a missing final one.
    QCOMPARE(PastedPath::qtRoot(kit, separators), root);
}

FENNWERK_TEST_MAIN(TestPastedPath)
#include "tst_pastedpath.moc"
