/*
 * Tests how NewProjektDialog finds the source line that sets a project's version, and how its
 * search button offers to insert a definition when that search yields nothing. Before each test
 * init() builds a project folder and a dialog whose path field names the project file; the tests
 * then write source files into that folder and search. Answers to message boxes and prompts wait
 * in queues shared by the whole process, so a test must queue them before the click or call that
 * opens the box. Results are read back from the dialog's fields, the recorded boxes and prompts,
 * and the bytes on disk.
 */
#include "data/projektdata.h"
#include "dialogs/newprojektdialog.h"
#include "platform/paths.h"
#include "widgets/filedialog.h"
#include "widgets/inputdialog.h"
#include "widgets/messagebox.h"

#include "tests/dialogs/projectfolder.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Found = QPair<QString, QString>;

// Compared verbatim with the start of the recorded prompt, so a change to the dialog's wording has
// to be made here too. The two line feeds at the end separate the question from the list of
// candidates.
const QString kPromptHead =
    QStringLiteral("Geben sie die Nummer der Zeile ein, die den Programmcode anzeigt, der die "
                   "Version ihres Programmes festlegt:\n\n");
// The exact bytes expected in front of the old file content. Rows for other line ends derive their
// expectation from a copy of this with each \n replaced.
const QByteArray kInserted = "\n\n#define PROGRAM_VERSION \"1.0.0\"\n\n";

QLineEdit *lineEdit(const QObject *dialog, const char *name)
{
    return widgetNamed<QLineEdit>(dialog, name);
}

QPushButton *button(const QObject *dialog, const char *name)
{
    return widgetNamed<QPushButton>(dialog, name);
}

// Two version lines in main.cpp: line 2 (pattern "QString version =") and line 3 (an
// APP_VERSION macro, which only pattern 5 matches).
const QByteArray kTwoCandidates = "// App\n"
                                  "const QString version = \"1.0.0\";\n"
                                  "#define APP_VERSION \"2.0.0\"\n";

} // namespace

// Qt Test calls the private slots as tests in the order of their declaration. A slot ending in
// _data supplies the rows for the test of the same name, and init() and cleanup() run around each
// row, so no row sees files or fields of another.
class TestVersionSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void candidates_data();
    void candidates();
    void missingProjectFileFindsNothing();
    void choiceAmongTwo_data();
    void choiceAmongTwo();
    void promptPadsOnlyUpToNine();
    void unreadableFileEndsTheSearch();
    void enteringPageOneProposesTheLine();
    void searchButtonFillsTheFields();
    void searchButtonInsertsTheDefinition_data();
    void searchButtonInsertsTheDefinition();
    void searchButtonRefusesUtf16();
    void searchButtonDeclined();
    void cancelledChoiceLeadsToTheOffer();
    void searchButtonWithoutMainCpp();
    void searchButtonReportsFileErrors_data();
    void searchButtonReportsFileErrors();
    void searchButtonWritesInReadOnlyFolder();
    void searchButtonWithoutProjectPathTouchesNothing();

private:
    // Declared before the dialog, so that default destruction, which runs in reverse order, also
    // removes the dialog first.
    std::unique_ptr<ProjectFolder> m_project;
    std::unique_ptr<NewProjektDialog> m_dialog;
};

// The queues and records are static and outlive a test, so they are emptied here; otherwise the
// rest of a failed test could answer or be counted in the next one.
void TestVersionSearch::init()
{
    MessageBox::clearAnswers();
    MessageBox::clearShownBoxes();
    InputDialog::clearAnswers();
    InputDialog::clearAsked();
    FileDialog::clearAnswers();
    m_project = std::make_unique<ProjectFolder>();
    m_dialog = std::make_unique<NewProjektDialog>();
    m_dialog->show();
    // The search starts from this field: with it empty or naming a missing file nothing is found,
    // so it is filled before any test body runs.
    lineEdit(m_dialog.get(), "lineEdit_path")->setText(m_project->proPath());
}

// The check stands last because a failing QVERIFY2 returns at once and would skip the two resets.
// It catches a test that queued a message box answer for a box that never came; prompt answers are
// not checked here.
void TestVersionSearch::cleanup()
{
    m_dialog.reset();
    m_project.reset();
    QVERIFY2(!MessageBox::hasPendingAnswers(), "a queued answer was not used");
}

// Each row gives the files to write and the one pair of file and identifier that the search must
// return. A line counts when it contains one of the patterns and its last quoted text is a version
// with two dots.
void TestVersionSearch::candidates_data()
{
    QTest::addColumn<QStringList>("files"); // path relative to the project, content, path, content...
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("identifier");

    const auto row = [](const char *name, const QStringList &files, const QString &file, const QString &id) {
        QTest::newRow(name) << files << file << id;
    };
    // Used for both the file and the identifier when no candidate is expected; the pair then
    // equals a default constructed Found.
    const QString none;
    row("QString version in main.cpp",
        {QStringLiteral("main.cpp"), QStringLiteral("int a;\nconst QString version = \"2.0.1\";\n")},
        QStringLiteral("main.cpp"), QStringLiteral("QString version ="));
    // Patterns 1 to 4 do not occur; pattern 5 does, in the line's own letter case.
    row("APP_VERSION macro in a header",
        {QStringLiteral("app.h"), QStringLiteral("#define APP_VERSION \"1.2.3\"\n")}, QStringLiteral("app.h"),
        QStringLiteral("VERSION \""));
    // The identifier is expected in the letter case of the line, because candidates() looks it up
    // again with a case-sensitive comparison.
    row("spelled like the pattern",
        {QStringLiteral("version.h"), QStringLiteral("static const char *Program_Version = \"1.0.0\";\n")},
        QStringLiteral("version.h"), QStringLiteral("Program_Version ="));
    row("first pattern of the list wins",
        {QStringLiteral("main.cpp"), QStringLiteral("const char *AppVersion = \"3.2.1\";\n")},
        QStringLiteral("main.cpp"), QStringLiteral("AppVersion ="));
    row("one dot", {QStringLiteral("main.cpp"), QStringLiteral("QString version = \"1.2\";\n")}, none, none);
    row("three dots", {QStringLiteral("main.cpp"), QStringLiteral("QString version = \"1.2.3.4\";\n")}, none,
        none);
    // The opening quote is never closed, so the line has no quoted text to judge even though 1.2.3
    // has the right form.
    row("single quote", {QStringLiteral("main.cpp"), QStringLiteral("QString version = \"1.2.3;\n")}, none,
        none);
    // The last quoted text is \"note\", which has no dots, so the valid 1.2.3 before it does not
    // help.
    row("only the last quoted text counts",
        {QStringLiteral("main.cpp"), QStringLiteral("QString version = \"1.2.3\"; // \"note\"\n")}, none,
        none);
    row("no pattern", {QStringLiteral("main.cpp"), QStringLiteral("QString release = \"1.2.3\";\n")}, none,
        none);
    // The line itself would match, as the APP_VERSION row above shows; only the file name keeps it
    // out.
    row("ui_ headers are never read",
        {QStringLiteral("ui_mainwindow.h"), QStringLiteral("#define APP_VERSION \"1.2.3\"\n")}, none, none);
    // Together with the row before, this fixes that the excluded prefix is compared with regard to
    // case.
    row("Ui_ is not ui_", {QStringLiteral("Ui_form.h"), QStringLiteral("#define APP_VERSION \"1.2.3\"\n")},
        QStringLiteral("Ui_form.h"), QStringLiteral("VERSION \""));
    // Unlike the ui_ prefix, the names to read are matched without regard to case, here for
    // main.cpp and in the next row for the .h suffix. The returned name keeps the spelling on
    // disk.
    row("Main.cpp is listed", {QStringLiteral("Main.cpp"), QStringLiteral("QString version = \"1.2.3\";\n")},
        QStringLiteral("Main.cpp"), QStringLiteral("QString version ="));
    row("upper-case header", {QStringLiteral("VERSION.H"), QStringLiteral("#define APP_VERSION \"1.2.3\"\n")},
        QStringLiteral("VERSION.H"), QStringLiteral("VERSION \""));
    // Of the .cpp files only main.cpp is searched, so a perfect version line in another source
    // yields nothing.
    row("other sources are not read",
        {QStringLiteral("version.cpp"), QStringLiteral("QString version = \"1.2.3\";\n")}, none, none);
    // The src folder is searched besides the project folder, and the result carries the path
    // relative to the project folder, with src/ in front.
    row("header in src", {QStringLiteral("src/version.h"), QStringLiteral("#define APP_VERSION \"4.5.6\"\n")},
        QStringLiteral("src/version.h"), QStringLiteral("VERSION \""));
    row("main.cpp in src", {QStringLiteral("src/main.cpp"), QStringLiteral("QString version = \"1.2.3\";\n")},
        QStringLiteral("src/main.cpp"), QStringLiteral("QString version ="));
    // The search stops at src and does not descend further.
    row("deeper folders are not read",
        {QStringLiteral("src/sub/version.h"), QStringLiteral("#define APP_VERSION \"1.2.3\"\n")}, none, none);
    // Here fake.h is a folder. It matches the header name filter but must be neither opened as a
    // file nor entered.
    row("a folder named like a header",
        {QStringLiteral("fake.h/version.h"), QStringLiteral("#define APP_VERSION \"1.2.3\"\n")}, none, none);
    // Three files, one candidate: a.h has no version line, the quoted x in src/b.h has no pattern,
    // and src/ui_b.h is skipped. If src/ui_b.h were read there would be two candidates, and the
    // silent search would return nothing.
    row("one candidate among other lines",
        {QStringLiteral("a.h"), QStringLiteral("#pragma once\n"), QStringLiteral("src/b.h"),
         QStringLiteral("// \"x\"\nconst QString AppVersion = \"0.9.1\";\n"), QStringLiteral("src/ui_b.h"),
         QStringLiteral("#define APP_VERSION \"1.2.3\"\n")},
        QStringLiteral("src/b.h"), QStringLiteral("AppVersion ="));
}

// Runs the same files through the silent search and the interactive one, since the two may differ
// only when there is more than one candidate.
void TestVersionSearch::candidates()
{
    QFETCH(QStringList, files);
    QFETCH(QString, file);
    QFETCH(QString, identifier);
    // The list is flat, with paths at even and contents at odd positions, hence the step of 2. The
    // bound i + 1 keeps a path without content from reading past the end.
    for (qsizetype i = 0; i + 1 < files.size(); i += 2)
        m_project->write(files.at(i), files.at(i + 1).toUtf8());

    QCOMPARE(m_dialog->searchVersionIdentifier(false), Found(file, identifier));
    // With at most one candidate the interactive search asks nothing and agrees.
    QCOMPARE(m_dialog->searchVersionIdentifier(true), Found(file, identifier));
    QVERIFY(InputDialog::askedLabels().isEmpty());

    // Rows that expect nothing have no file to read back.
    if (!file.isEmpty()) {
        // The pair finds its line again the way the rest of the program reads the version.
        const QString line = QString::fromUtf8(m_project->read(file));
        QVERIFY(line.contains(identifier, Qt::CaseSensitive));
    }
}

// The folder holds a main.cpp that would be a candidate, so an empty result can only come from the
// project path. Both a path to a .pro that was never written and an empty path are tried.
void TestVersionSearch::missingProjectFileFindsNothing()
{
    m_project->write(QStringLiteral("main.cpp"), "QString version = \"1.2.3\";\n");
    lineEdit(m_dialog.get(), "lineEdit_path")->setText(m_project->path(QStringLiteral("Other.pro")));
    QCOMPARE(m_dialog->searchVersionIdentifier(true), Found());
    lineEdit(m_dialog.get(), "lineEdit_path")->clear();
    QCOMPARE(m_dialog->searchVersionIdentifier(true), Found());
    QVERIFY(InputDialog::askedLabels().isEmpty());
}

// Both candidates of kTwoCandidates are valid, so the outcome depends only on the mode and the
// answer. The column chosen is an index into the expected pairs of choiceAmongTwo().
void TestVersionSearch::choiceAmongTwo_data()
{
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("chosen"); // -1: nothing

    QTest::newRow("silent") << false << false << QString() << -1;
    QTest::newRow("answer 0") << true << false << QStringLiteral("0") << 0;
    QTest::newRow("answer 1") << true << false << QStringLiteral("1") << 1;
    QTest::newRow("not a number counts as 0") << true << false << QStringLiteral("x") << 0;
    // 4294967297 is 2^32 + 1. Cut down to 32 bits it would become 1 and pick the second candidate;
    // the expected 0 shows that an overflowing number is treated like text that is no number.
    QTest::newRow("beyond 32 bits counts as 0") << true << false << QStringLiteral("4294967297") << 0;
    // Two candidates have the numbers 0 and 1, so 2 is the first invalid one. A number out of
    // range selects nothing instead of falling back to 0.
    QTest::newRow("answer 2, one too large") << true << false << QStringLiteral("2") << -1;
    QTest::newRow("answer 7") << true << false << QStringLiteral("7") << -1;
    QTest::newRow("negative") << true << false << QStringLiteral("-1") << -1;
    // The answer in this row is never queued, because choiceAmongTwo() queues a cancel in its
    // place.
    QTest::newRow("cancelled") << true << true << QStringLiteral("1") << -1;
}

void TestVersionSearch::choiceAmongTwo()
{
    QFETCH(bool, interactive);
    QFETCH(bool, cancel);
    QFETCH(QString, answer);
    QFETCH(int, chosen);
    m_project->write(QStringLiteral("main.cpp"), kTwoCandidates);

    // The silent row queues nothing, since that search must not open a prompt.
    if (interactive) {
        if (cancel)
            InputDialog::setNextCancel();
        else
            InputDialog::setNextAnswer(answer);
    }
    const Found expected[] = {{QStringLiteral("main.cpp"), QStringLiteral("QString version =")},
                              {QStringLiteral("main.cpp"), QStringLiteral("VERSION \"")}};
    QCOMPARE(m_dialog->searchVersionIdentifier(interactive), chosen < 0 ? Found() : expected[chosen]);

    if (!interactive) {
        QVERIFY(InputDialog::askedLabels().isEmpty());
        return;
    }
    QCOMPARE(InputDialog::askedTitles(), QList<QString>{QStringLiteral("Programm Version Identifier")});
    // Candidates are numbered from 0 but lines from 1. The identifier stands between asterisks, so
    // that a trailing quote or equals sign can be told from the decoration.
    QCOMPARE(InputDialog::askedLabels(),
             QList<QString>{kPromptHead +
                            QStringLiteral("[ 0]   in 'main.cpp'    Zeile: 2:\t *QString version =*\n"
                                           "[ 1]   in 'main.cpp'    Zeile: 3:\t *VERSION \"*\n")});
}

// Eleven candidates are the fewest that reach a two-digit number. One-digit numbers get a leading
// blank to line up with it, as in [ 9] and [10].
void TestVersionSearch::promptPadsOnlyUpToNine()
{
    QByteArray content;
    for (int i = 0; i < 11; ++i)
        content += "QString version = \"1.0." + QByteArray::number(i) + "\";\n";
    m_project->write(QStringLiteral("src/main.cpp"), content);

    // 10 is the last valid number. All eleven candidates give the same pair, so the comparison
    // shows that the answer is accepted, and the layout is checked on the prompt text below.
    InputDialog::setNextAnswer(QStringLiteral("10"));
    QCOMPARE(m_dialog->searchVersionIdentifier(true),
             Found(QStringLiteral("src/main.cpp"), QStringLiteral("QString version =")));
    const QString prompt = InputDialog::askedLabels().value(0);
    QVERIFY(prompt.startsWith(kPromptHead + QStringLiteral("[ 0]   in 'src/main.cpp'    Zeile: 1:\t *")));
    QVERIFY(
        prompt.contains(QStringLiteral("\n[ 9]   in 'src/main.cpp'    Zeile: 10:\t *QString version =*\n")));
    QVERIFY(
        prompt.endsWith(QStringLiteral("\n[10]   in 'src/main.cpp'    Zeile: 11:\t *QString version =*\n")));
}

void TestVersionSearch::unreadableFileEndsTheSearch()
{
    if (!TestPlatform::hasPosixPermissions())
        QSKIP(TestPlatform::kNoPosixPermissions);
    // Permission bits do not stop the superuser, so the failure this test needs could not be
    // produced.
    if (TestPlatform::isSuperUser())
        QSKIP("the superuser reads every file, so no file is unreadable");
    m_project->write(QStringLiteral("main.cpp"), "QString version = \"1.2.3\";\n");
    const QString locked =
        m_project->write(QStringLiteral("src/locked.h"), "#define APP_VERSION \"1.2.3\"\n");
    // Write permission alone leaves the file listed in its folder but makes opening it for reading
    // fail.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));

    // Besides hiding the message, this makes the test fail if the message never comes, so it also
    // proves that the file was tried.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Failed to open file: ") + locked));
    QCOMPARE(m_dialog->searchVersionIdentifier(true), Found());
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Follows the silent search that runs when the next button leads to page 1, by walking between the
// pages and marking the fields with TYPED to see whether they were overwritten.
void TestVersionSearch::enteringPageOneProposesTheLine()
{
    m_project->write(QStringLiteral("main.cpp"), "int a;\nconst QString version = \"2.0.1\";\n");
    QLineEdit *file = lineEdit(m_dialog.get(), "lineEditVersionFile");
    QLineEdit *identifier = lineEdit(m_dialog.get(), "lineEdit_qt_installer_version");
    QPushButton *next = button(m_dialog.get(), "pushButton_weiter");
    QPushButton *back = button(m_dialog.get(), "pushButton_zurueck");
    // Text typed beforehand must give way to a single candidate, so both fields start with values
    // the search cannot produce.
    file->setText(QStringLiteral("typed.h"));
    identifier->setText(QStringLiteral("TYPED"));

    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(file->text(), QStringLiteral("main.cpp"));
    QCOMPARE(identifier->text(), QStringLiteral("QString version ="));

    // Coming back from page 2 does not search again.
    QTest::mouseClick(next, Qt::LeftButton);
    // Typed on page 2, so that a search on the way back would be seen as a change.
    identifier->setText(QStringLiteral("TYPED"));
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(identifier->text(), QStringLiteral("TYPED"));

    // Every forward entry does.
    QTest::mouseClick(back, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(identifier->text(), QStringLiteral("QString version ="));

    // Two candidates: the silent search leaves the fields alone and asks nothing.
    m_project->write(QStringLiteral("main.cpp"), kTwoCandidates);
    // Only the identifier is marked again. The file field still holds main.cpp from the earlier
    // search, which is why that name is expected below.
    identifier->setText(QStringLiteral("TYPED"));
    QTest::mouseClick(back, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(file->text(), QStringLiteral("main.cpp"));
    QCOMPARE(identifier->text(), QStringLiteral("TYPED"));
    QVERIFY(InputDialog::askedLabels().isEmpty());
    QVERIFY(MessageBox::shownBoxes().isEmpty());
}

// With two candidates the button asks, unlike page entry, and writes the chosen pair into the two
// fields without any message box.
void TestVersionSearch::searchButtonFillsTheFields()
{
    m_project->write(QStringLiteral("main.cpp"), kTwoCandidates);
    widgetNamed<QStackedWidget>(m_dialog.get(), "stackedWidget")->setCurrentIndex(1);

    InputDialog::setNextAnswer(QStringLiteral("1"));
    QTest::mouseClick(button(m_dialog.get(), "pushButtonSearch"), Qt::LeftButton);
    QCOMPARE(lineEdit(m_dialog.get(), "lineEditVersionFile")->text(), QStringLiteral("main.cpp"));
    QCOMPARE(lineEdit(m_dialog.get(), "lineEdit_qt_installer_version")->text(), QStringLiteral("VERSION \""));
    QVERIFY(MessageBox::shownBoxes().isEmpty());
}

// Each row lists the main.cpp files that exist, all with the same content, and names the one that
// must receive the definition.
void TestVersionSearch::searchButtonInsertsTheDefinition_data()
{
    QTest::addColumn<QStringList>("mainFiles"); // relative paths of the main.cpp files there are
    QTest::addColumn<QByteArray>("content");    // of each main.cpp
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray plain = "#include <QApplication>\nint main() { return 0; }\n";
    QTest::newRow("main.cpp beside the .pro") << QStringList{QStringLiteral("main.cpp")} << plain
                                              << QStringLiteral("main.cpp") << kInserted + plain;
    QTest::newRow("only src/main.cpp") << QStringList{QStringLiteral("src/main.cpp")} << plain
                                       << QStringLiteral("src/main.cpp") << kInserted + plain;
    // With two possible targets the one beside the project file wins; the test also checks that
    // src/main.cpp stays as it was.
    QTest::newRow("both: the one beside the .pro")
        << QStringList{QStringLiteral("main.cpp"), QStringLiteral("src/main.cpp")} << plain
        << QStringLiteral("main.cpp") << kInserted + plain;
    // A file without a line end gets the platform's.
    QTest::newRow("empty main.cpp") << QStringList{QStringLiteral("main.cpp")} << QByteArray()
                                    << QStringLiteral("main.cpp")
                                    << QByteArray(kInserted).replace("\n", Platform::nativeLineEnd());
    // The inserted lines must take over the line ends of the file, so that it does not end up with
    // a mixture.
    const QByteArray windows = "#include <QApplication>\r\nint main() { return 0; }\r\n";
    // replace() changes an array in place, so it works on a copy of the constant.
    QTest::newRow("CR LF line ends") << QStringList{QStringLiteral("main.cpp")} << windows
                                     << QStringLiteral("main.cpp")
                                     << QByteArray(kInserted).replace("\n", "\r\n") + windows;
    // A source in another encoding keeps its bytes.
    const QByteArray latin1 = "// Gr\xFC\xDF"
                              "e\nint main() { return 0; } // \x80\n";
    // These bytes are not valid UTF-8, so decoding and encoding the file again would alter them.
    // The literal is split after \\xDF because a hex escape takes in every hex digit that follows,
    // and the e of the word is one.
    QTest::newRow("latin-1 bytes") << QStringList{QStringLiteral("main.cpp")} << latin1
                                   << QStringLiteral("main.cpp") << kInserted + latin1;
    // The UTF-8 byte order mark only counts as one at the very start, so the definition has to go
    // behind it.
    const QByteArray bom = "\xEF\xBB\xBF";
    QTest::newRow("byte order mark stays first") << QStringList{QStringLiteral("main.cpp")} << bom + plain
                                                 << QStringLiteral("main.cpp") << bom + kInserted + plain;
}

// Covers the whole path: nothing found, offer accepted, line inserted, then found by a second
// click and read as the version of a record.
void TestVersionSearch::searchButtonInsertsTheDefinition()
{
    QFETCH(QStringList, mainFiles);
    QFETCH(QByteArray, content);
    QFETCH(QString, target);
    QFETCH(QByteArray, expected);
    for (const QString &file : mainFiles)
        m_project->write(file, content);
    widgetNamed<QStackedWidget>(m_dialog.get(), "stackedWidget")->setCurrentIndex(1);
    QLineEdit *file = lineEdit(m_dialog.get(), "lineEditVersionFile");
    QLineEdit *identifier = lineEdit(m_dialog.get(), "lineEdit_qt_installer_version");
    QPushButton *search = button(m_dialog.get(), "pushButtonSearch");

    MessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::ignoreMessage(QtDebugMsg, "Line added successfully");
    QTest::mouseClick(search, Qt::LeftButton);

    const QList<MessageBox::Shown> boxes = MessageBox::shownBoxes();
    // Only the question appears; success goes to the debug output, not to a second box.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().icon, QMessageBox::Question);
    QCOMPARE(boxes.first().title, QStringLiteral("Keine Versionsvariable gefunden. Neue erstellen?"));
    QCOMPARE(boxes.first().text, QStringLiteral("Es wurde kein Versionsvariable oder Definition gefunden!\n"
                                                "'#define PROGRAM_VERSION \"1.0.0\"' hinzfügen?"));
    QCOMPARE(boxes.first().buttons.size(), 2);
    QCOMPARE(m_project->read(target), expected);
    for (const QString &other : mainFiles) {
        if (other != target)
            QCOMPARE(m_project->read(other), content);
    }
    // The insertion itself does not fill the fields. That takes the next search.
    QVERIFY(file->text().isEmpty());
    QVERIFY(identifier->text().isEmpty());
    // The setup that follows says that this file was changed already.
    QCOMPARE(QDir::cleanPath(m_dialog->versionLineInsertedInto()),
             QDir::cleanPath(m_project->dir() + QLatin1Char('/') + target));

    // The next search finds the new line, and the record built from it reads its version.
    QTest::mouseClick(search, Qt::LeftButton);
    // Still the one box from the first click: no answer is queued now, as this search finds its
    // candidate without asking.
    QCOMPARE(MessageBox::shownBoxes().size(), 1);
    QCOMPARE(file->text(), target);
    // The new line also contains VERSION \", the identifier found for APP_VERSION, yet the longer
    // text is expected here.
    QCOMPARE(identifier->text(), QStringLiteral("PROGRAM_VERSION \""));
    // The unique_ptr takes over the returned record and deletes it at the end of the test.
    const std::unique_ptr<ProjektData> record(m_dialog->createRecord(nullptr));
    QCOMPARE(record->currentVersion(), QStringLiteral("1.0.0"));
}

void TestVersionSearch::searchButtonRefusesUtf16()
{
    // The mark FF FE followed by 12 characters of two bytes each, 2 + 24 = 26. The length is
    // passed because the constructor would otherwise stop at the first zero byte and keep only
    // three bytes.
    const QByteArray content("\xFF\xFEi\0n\0t\0 \0m\0a\0i\0n\0(\0)\0;\0\n\0", 26);
    const QString mainCpp = m_project->write(QStringLiteral("main.cpp"), content);
    widgetNamed<QStackedWidget>(m_dialog.get(), "stackedWidget")->setCurrentIndex(1);

    MessageBox::setNextAnswer(QMessageBox::Yes);
    // The same text is expected in the debug output and in the box, including the path that
    // write() returned.
    const QString refusal =
        QStringLiteral("Die Datei ist in UTF-16 gespeichert und wird nicht verändert: ") + mainCpp;
    QTest::ignoreMessage(QtDebugMsg, qUtf8Printable(refusal));
    QTest::mouseClick(button(m_dialog.get(), "pushButtonSearch"), Qt::LeftButton);

    const QList<MessageBox::Shown> boxes = MessageBox::shownBoxes();
    // The question still comes first; the refusal follows only after Yes, when the file is about
    // to be changed.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(1).icon, QMessageBox::Information);
    QCOMPARE(boxes.at(1).title, QStringLiteral("Datei nicht verändert!"));
    QCOMPARE(boxes.at(1).text, refusal);
    QCOMPARE(m_project->read(QStringLiteral("main.cpp")), content);
}

// Answering No ends the matter: no second box appears and the file keeps its bytes.
void TestVersionSearch::searchButtonDeclined()
{
    const QByteArray content = "int main() { return 0; }\n";
    m_project->write(QStringLiteral("main.cpp"), content);
    widgetNamed<QStackedWidget>(m_dialog.get(), "stackedWidget")->setCurrentIndex(1);

    MessageBox::setNextAnswer(QMessageBox::No);
    QTest::mouseClick(button(m_dialog.get(), "pushButtonSearch"), Qt::LeftButton);
    QCOMPARE(MessageBox::shownBoxes().size(), 1);
    QCOMPARE(m_project->read(QStringLiteral("main.cpp")), content);
}

// A cancelled prompt and a number out of range count as nothing found, so the button goes on to
// offer a new definition although candidates exist.
void TestVersionSearch::cancelledChoiceLeadsToTheOffer()
{
    m_project->write(QStringLiteral("main.cpp"), kTwoCandidates);
    widgetNamed<QStackedWidget>(m_dialog.get(), "stackedWidget")->setCurrentIndex(1);
    QLineEdit *identifier = lineEdit(m_dialog.get(), "lineEdit_qt_installer_version");
    identifier->setText(QStringLiteral("TYPED"));

    // The empty string stands for cancelling, and 7 is beyond the two candidates.
    for (const QString &answer : {QString(), QStringLiteral("7")}) {
        // Cleared in each round, so that the count of 1 below refers to this click alone.
        MessageBox::clearShownBoxes();
        if (answer.isEmpty())
            InputDialog::setNextCancel();
        else
            InputDialog::setNextAnswer(answer);
        MessageBox::setNextAnswer(QMessageBox::No);
        QTest::mouseClick(button(m_dialog.get(), "pushButtonSearch"), Qt::LeftButton);
        QCOMPARE(MessageBox::shownBoxes().size(), 1);
        QCOMPARE(MessageBox::shownBoxes().first().title,
                 QStringLiteral("Keine Versionsvariable gefunden. Neue erstellen?"));
        QCOMPARE(identifier->text(), QStringLiteral("TYPED"));
        QCOMPARE(m_project->read(QStringLiteral("main.cpp")), kTwoCandidates);
    }
}

// Accepting the offer without a main.cpp must report the missing file and not create one;
// other.cpp is no substitute.
void TestVersionSearch::searchButtonWithoutMainCpp()
{
    m_project->write(QStringLiteral("other.cpp"), "int f() { return 1; }\n");
    widgetNamed<QStackedWidget>(m_dialog.get(), "stackedWidget")->setCurrentIndex(1);

    MessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("failed Path: ") + m_project->dir() +
                                                QStringLiteral("/main.cpp")));
    QTest::mouseClick(button(m_dialog.get(), "pushButtonSearch"), Qt::LeftButton);

    const QList<MessageBox::Shown> boxes = MessageBox::shownBoxes();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(1).icon, QMessageBox::Information);
    QCOMPARE(boxes.at(1).title, QStringLiteral("main.cpp not found!"));
    QCOMPARE(boxes.at(1).text, QStringLiteral("Konnte die Datei main.cpp nicht finden!"));
    QVERIFY(!QFileInfo::exists(m_project->path(QStringLiteral("main.cpp"))));
    QVERIFY(!QFileInfo::exists(m_project->path(QStringLiteral("src/main.cpp"))));
    // Folders are listed too, so a newly created src would show up as well.
    QCOMPARE(QDir(m_project->dir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("App.pro"), QStringLiteral("other.cpp")}));
}

// Permissions are stored as int because that type needs no registration for a test column; the
// test converts them back.
void TestVersionSearch::searchButtonReportsFileErrors_data()
{
    QTest::addColumn<int>("permissions"); // of main.cpp
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("debugLine"); // a pattern

    // Without read permission the insertion already fails at its first step, reading the old
    // content.
    QTest::newRow("unreadable main.cpp")
        << int(QFileDevice::WriteOwner) << QStringLiteral("Failed to open file for reading!")
        << QStringLiteral("^Failed to open file for reading: .*/main\\.cpp: .+");
    // Here the old content can be read, so the failure comes only when the file is opened for
    // writing.
    QTest::newRow("read-only main.cpp")
        << int(QFileDevice::ReadOwner) << QStringLiteral("Failed to open file for writing!")
        << QStringLiteral("^Failed to open file for writing$");
}

void TestVersionSearch::searchButtonReportsFileErrors()
{
    QFETCH(int, permissions);
    QFETCH(QString, title);
    QFETCH(QString, debugLine);
    if (!TestPlatform::hasPosixPermissions())
        QSKIP(TestPlatform::kNoPosixPermissions);
    if (TestPlatform::isSuperUser())
        QSKIP("the superuser reads and writes every file");
    const QByteArray content = "int main() { return 0; }\n";
    const QString mainCpp = m_project->write(QStringLiteral("main.cpp"), content);
    QVERIFY(QFile::setPermissions(mainCpp, QFileDevice::Permissions(permissions)));

    MessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(debugLine));
    QTest::mouseClick(button(m_dialog.get(), "pushButtonSearch"), Qt::LeftButton);
    // Restored before the checks, because a failing check leaves the function and the last
    // comparison has to read the file.
    QFile::setPermissions(mainCpp, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const QList<MessageBox::Shown> boxes = MessageBox::shownBoxes();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(1).icon, QMessageBox::Information);
    QCOMPARE(boxes.at(1).title, title);
    // The box text repeats the title with its exclamation mark replaced by a colon and a blank.
    // That prefix is one character longer than the title: 32 characters become 33 for the reading
    // error. Anything beyond it is the error text.
    QVERIFY2(boxes.at(1).text.startsWith(title.chopped(1) + QStringLiteral(": ")),
             qPrintable(boxes.at(1).text));
    QVERIFY(boxes.at(1).text.size() > title.size() + 1); // the error text follows
    QCOMPARE(m_project->read(QStringLiteral("main.cpp")), content);
}

// No file can be created or renamed in such a folder, so the insertion has to write into the
// existing main.cpp and cannot go through a temporary file beside it.
void TestVersionSearch::searchButtonWritesInReadOnlyFolder()
{
    if (!TestPlatform::hasPosixPermissions())
        QSKIP(TestPlatform::kNoPosixPermissions);
    if (TestPlatform::isSuperUser())
        QSKIP("the superuser writes into every folder");
    const QByteArray content = "int main() { return 0; }\n";
    m_project->write(QStringLiteral("main.cpp"), content);
    const QFileDevice::Permissions folderPermissions = QFile::permissions(m_project->dir());
    // Read and execute permission still allow listing the folder and opening its files.
    QVERIFY(QFile::setPermissions(m_project->dir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    MessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::ignoreMessage(QtDebugMsg, "Line added successfully");
    QTest::mouseClick(button(m_dialog.get(), "pushButtonSearch"), Qt::LeftButton);
    QFile::setPermissions(m_project->dir(), folderPermissions);

    QCOMPARE(MessageBox::shownBoxes().size(), 1);
    QCOMPARE(m_project->read(QStringLiteral("main.cpp")), kInserted + content);
    // Hidden files are included, so a leftover whose name starts with a dot would be noticed.
    QCOMPARE(QDir(m_project->dir()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("App.pro"), QStringLiteral("main.cpp")}));
}

// With an empty project path, a relative name such as main.cpp would resolve against the current
// folder. The test puts a file there and checks that it survives an accepted offer.
void TestVersionSearch::searchButtonWithoutProjectPathTouchesNothing()
{
    // The program's working folder holds a main.cpp that is none of the project's business.
    QTemporaryDir working;
    const QString foreign = working.filePath(QStringLiteral("main.cpp"));
    {
        // The block ends the life of the QFile, which closes it and writes its buffer before the
        // dialog could look at it.
        QFile file(foreign);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("int main() {}\n");
    }
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working.path()));
    lineEdit(m_dialog.get(), "lineEdit_path")->clear();

    MessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::mouseClick(button(m_dialog.get(), "pushButtonSearch"), Qt::LeftButton);
    // Set back before any check can leave the function, since the temporary folder is deleted when
    // it ends and must not still be the current one.
    QDir::setCurrent(previous);

    QCOMPARE(MessageBox::shownBoxes().size(), 2);
    QCOMPARE(MessageBox::shownBoxes().at(1).title, QStringLiteral("main.cpp not found!"));
    QFile file(foreign);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("int main() {}\n"));
}

// The class with Q_OBJECT is declared in a .cpp file, so the output of moc has to be included
// here, after the class, for the test to link.
FENNWERK_TEST_MAIN(TestVersionSearch)
#include "tst_versionsearch.moc"
