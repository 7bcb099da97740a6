/*
 * Follows release-note text from its sources (commit subjects, a text file, the git history) into
 * package.xml, on into the Updates.xml that repogen writes, and finally to the maintenance tool of
 * an installed program. Two further tests cover the checksum file written beside the installers.
 * initTestCase() looks for the real installer framework once; the tests or parts of tests that run
 * its tools skip themselves when m_frameworkBin stayed empty. init() and cleanup() give each test
 * function and each data row a fresh temporary project, so nothing carries over between rows
 * except the framework path and the settings.
 */
#include "steps/releasenotes.h"

#include "data/projektdata.h"
#include "data/toolpaths.h"
#include "resources/resourcebundles.h"
#include "steps/installersteps.h"

#include "tests/support/realinstallerframework.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/stepharness.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>

using namespace StepTestTools;

namespace {

// Every text of the elements named name in the XML file at path, in file order; "!error: ..."
// as the only entry when the file is not well-formed.
QStringList elementTexts(const QString &path, const QString &name)
{
    QFile file(path);
    // The failure comes back as a list entry, so the caller's QCOMPARE fails and prints the
    // reason.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("!error: cannot open ") + path};
    QXmlStreamReader reader(&file);
    QStringList texts;
    while (!reader.atEnd()) {
        // readElementText() reads on to the matching end tag and undoes the XML escaping. An
        // element without text adds an empty string, so a caller can tell an empty element (one
        // entry) from an absent one (no entries). A child element inside a matching one counts as
        // an error.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            texts << reader.readElementText();
    }
    // A parse error also ends the loop, because atEnd() turns true on it. Texts gathered before
    // the error are dropped, so a damaged file cannot pass for a good one.
    if (reader.hasError())
        return {QStringLiteral("!error: ") + reader.errorString()};
    return texts;
}

QStringList numberedSubjects(int count)
{
    // Counts down so that the highest number stands first, as in a list with the newest commit on
    // top: a count of 3 gives Änderung 3, Änderung 2, Änderung 1, and 0 gives an empty list.
    QStringList subjects;
    for (int i = count; i >= 1; --i)
        subjects << QStringLiteral("Änderung %1").arg(i);
    return subjects;
}

#ifndef Q_OS_WIN
// Runs a program in folder; its exit code, or -1 when it did not end normally.
int runIn(const QString &folder, const QString &program, const QStringList &arguments,
          QString *output = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // Error output lands in the same text as normal output, so a failing check can print both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits without a time limit, since installer runs can take long. A program that could not be
    // started also makes waitForFinished() return false and ends up here; output is then left
    // untouched.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitCode();
}
#endif

} // namespace

class TestReleaseNotes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the slots by name: init() and cleanup() run around each row of a test, and a
    // slot ending in _data fills the table for the test it is named after.
    void initTestCase();
    void init();
    void cleanup();

    void fromSubjects_data();
    void fromSubjects();
    void cleaned_data();
    void cleaned();
    void readFile_data();
    void readFile();
    void commitsSincePreviousTag_data();
    void commitsSincePreviousTag();
    void textReachesTheRepository_data();
    void textReachesTheRepository();
    void checksumsPassAndFailSha256sum();
    void maintenanceToolFindsTheUpdateWithItsText();
    void missingInstallerIsLeftOut();

private:
    // The helpers return void because QVERIFY and QCOMPARE leave the enclosing function with a
    // plain return.
    void makeProject();
    // Relies on projectDirectory() ending in a slash. The result ends in one as well, so callers
    // append relative paths directly.
    QString installerFolder() const { return m_project->projectDirectory() + QStringLiteral("installer/"); }
    QString packageFile() const
    {
        return installerFolder() + QStringLiteral("packages/com.example.app/meta/package.xml");
    }
    void commit(const QString &subject);

    QString m_frameworkBin; // the real installer framework's tools; empty without the archive
    // Declared before m_project, so that destruction in reverse order releases the project before
    // its folder goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjektData> m_project;
};

void TestReleaseNotes::initTestCase()
{
    ResourceBundles::registerApplicationBundle();
    isolateGit(TestEnvironment::root());
    const RealInstallerFramework framework = RealInstallerFramework::unpacked();
    // Not a failure: the tests that need no framework tools still run, and the others see the
    // empty m_frameworkBin.
    if (!framework.isReady())
        return;
    m_frameworkBin = framework.binDirectory();
    // The setting must be stored before the path is looked up again. The comparison below then
    // makes sure that later builds run the unpacked framework's repogen and not another one found
    // on the machine.
    settingsStore().setValue(QStringLiteral("InstallerFrameworkBinDirPath"), m_frameworkBin);
    forgetInstallerFrameworkBinDirectory();
    QCOMPARE(repogenPath(), framework.tool(QStringLiteral("repogen")));
}

void TestReleaseNotes::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    makeProject();
}

void TestReleaseNotes::cleanup()
{
    // The project goes first, while its folder still exists.
    m_project.reset();
    // Must be decided before the reset, because the destructor does the removing. After a failed
    // test the folder stays for inspection.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

void TestReleaseNotes::makeProject()
{
    const QString folder = m_dir->path() + QStringLiteral("/app");
    QVERIFY(writeFile(folder + QStringLiteral("/app.pro"), "SOURCES += main.cpp\n"));
    // The same version that most tests hand to createInstallerFiles(); the maintenance tool test
    // rewrites this header for its second release.
    QVERIFY(writeFile(folder + QStringLiteral("/version.h"), "#define APP_VERSION \"1.2.3\"\n"));
    // Qualified because the member function of the same name hides the one from the namespace.
    m_project = StepTestTools::makeProject(folder + QStringLiteral("/app.pro"));
    m_project->installerEnabled = true;
    m_project->installerTitle = QStringLiteral("App Installer");
    m_project->publisher = QStringLiteral("Example Ltd");
    m_project->startMenuDir = QStringLiteral("Example");
    m_project->description = QStringLiteral("A small app");
}

void TestReleaseNotes::commit(const QString &subject)
{
    const QString d = m_project->projectDirectory();
    // A file of its own per commit, so that branches merge without a conflict.
    const QByteArray name = QCryptographicHash::hash(subject.toUtf8(), QCryptographicHash::Md5).toHex();
    // The file is named by a hash because a subject such as the one with <b> and quotes would not
    // do as a file name on all platforms. Subjects must differ within one history: a repeated one
    // would write the same content again, and git would refuse the commit for lack of changes.
    QVERIFY(writeFile(d + QString::fromLatin1(name) + QStringLiteral(".txt"), subject.toUtf8()));
    int code = -1;
    git(d, {QStringLiteral("add"), QStringLiteral(".")}, &code);
    QCOMPARE(code, 0);
    git(d, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), subject}, &code);
    QCOMPARE(code, 0);
}

void TestReleaseNotes::fromSubjects_data()
{
    QTest::addColumn<QStringList>("subjects");
    QTest::addColumn<QString>("text");
    // No subjects give an empty text, not a lone dash.
    QTest::newRow("none") << QStringList() << QString();
    // Of the three subjects only the middle one has content, and it loses the blanks around it.
    QTest::newRow("blank subjects are left out")
        << QStringList{QStringLiteral("  "), QStringLiteral(" Export als CSV "), QString()}
        << QStringLiteral("- Export als CSV");
    QTest::newRow("newest first, as given")
        << QStringList{QStringLiteral("Größe der Fenster merken"), QStringLiteral("Tippfehler")}
        << QStringLiteral("- Größe der Fenster merken\n- Tippfehler");
    // Exactly at the limit there is no closing line about further commits.
    QTest::newRow("as many as are listed")
        << numberedSubjects(ReleaseNotes::kListedCommits)
        << QStringLiteral("- ") + numberedSubjects(ReleaseNotes::kListedCommits).join(QStringLiteral("\n- "));
    // One subject over the limit: the list runs from newest to oldest, so Änderung 1 drops out,
    // and the closing line uses the singular form.
    QTest::newRow("one more") << numberedSubjects(ReleaseNotes::kListedCommits + 1)
                              << QStringLiteral("- ") +
                                     numberedSubjects(ReleaseNotes::kListedCommits + 1)
                                         .mid(0, ReleaseNotes::kListedCommits)
                                         .join(QStringLiteral("\n- ")) +
                                     QStringLiteral("\n- … und 1 weiterer Commit");
    // 500 subjects less the 460 named in the closing line leaves 40 listed. This row thus ties
    // kListedCommits to 40 and has to change along with it.
    QTest::newRow("a very long list")
        << numberedSubjects(500)
        << QStringLiteral("- ") +
               numberedSubjects(500).mid(0, ReleaseNotes::kListedCommits).join(QStringLiteral("\n- ")) +
               QStringLiteral("\n- … und 460 weitere Commits");
}

void TestReleaseNotes::fromSubjects()
{
    QFETCH(QStringList, subjects);
    QFETCH(QString, text);
    QCOMPARE(ReleaseNotes::fromSubjects(subjects), text);
}

void TestReleaseNotes::cleaned_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    // A carriage return with a line feed counts as one line end, not two, so no blank line appears
    // between a and b.
    QTest::newRow("line ends of any kind")
        << QStringLiteral("- a\r\n- b\r- c\n- d") << QStringLiteral("- a\n- b\n- c\n- d");
    // Blanks at the end of a line go too, while the blank line between two entries stays.
    QTest::newRow("blank lines and blanks at the ends")
        << QStringLiteral("\n\n- a  \n\n- b\t\n\n\n") << QStringLiteral("- a\n\n- b");
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break, the letter b would become part of \x0b.
    QTest::newRow("characters XML cannot hold") << QStringLiteral("- a\x01\x0b"
                                                                  "b\x1f") +
                                                       QChar(0xFFFE)
                                                << QStringLiteral("- ab");
    // Half of a surrogate pair is no character and cannot be encoded as UTF-8, so it is dropped
    // and its neighbours close up.
    QTest::newRow("a lone surrogate")
        << QStringLiteral("- a") + QChar(0xD800) + QStringLiteral("b") << QStringLiteral("- ab");
    // The emoji lies above U+FFFF and is held in a QString as two surrogates. Dropping surrogates
    // one by one, without checking for pairs, would pass the row above and fail here.
    QTest::newRow("emoji and tab stay") << QStringLiteral("-\t") + QString::fromUtf8("\xF0\x9F\x9A\x80")
                                        << QStringLiteral("-\t") + QString::fromUtf8("\xF0\x9F\x9A\x80");
}

void TestReleaseNotes::cleaned()
{
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QCOMPARE(ReleaseNotes::cleaned(text), cleaned);
}

void TestReleaseNotes::readFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("text");
    // The line end at the end is kept: reading does not tidy the text as cleaned() does.
    QTest::newRow("UTF-8") << QByteArray("- \xc3\x84nderung & <mehr>\n") << true
                           << QStringLiteral("- Änderung & <mehr>\n");
    // The three mark bytes must not show up as a character in front of the dash.
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf- a") << true << QStringLiteral("- a");
    // An empty file is a successful read with an empty text, not an error.
    QTest::newRow("empty") << QByteArray() << true << QString();
    // The byte 0xC4 opens a two-byte sequence in UTF-8, and the n after it is no continuation
    // byte, so the content is rejected instead of being read with replacement characters.
    QTest::newRow("Latin-1 is no UTF-8") << QByteArray("- \xc4nderung\n") << false << QString();
}

void TestReleaseNotes::readFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, read);
    QFETCH(QString, text);
    // The umlaut in the file name also puts the path handling and the error message to the test.
    const QString path = m_dir->filePath(QStringLiteral("Änderungen.txt"));
    QVERIFY(writeFile(path, content));
    QString got;
    QString error;
    QCOMPARE(ReleaseNotes::readFile(path, &got, &error), read);
    if (read) {
        QCOMPARE(got, text);
    } else {
        QCOMPARE(error,
                 QStringLiteral("Die Datei ist kein gültiger UTF-8-Text: ") + QDir::toNativeSeparators(path));
    }
    // A missing file fails with a message of its own, different from the one for bad encoding. It
    // is checked in each row, whatever the content was.
    QVERIFY(!ReleaseNotes::readFile(path + QStringLiteral(".fehlt"), &got, &error));
    QVERIFY2(error.startsWith(QStringLiteral("Die Datei lässt sich nicht lesen: ")), qPrintable(error));
}

void TestReleaseNotes::commitsSincePreviousTag_data()
{
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("previousTag");
    QTest::addColumn<QString>("text");
    // Newest first. Neither the merge commit nor the commit that published version 1.0.0 belongs
    // to the list.
    const QString sinceTag = QStringLiteral("- Fünf\n- Vier\n- Drei <b> & \"c\"\n- Zwei\n- Eins");
    QTest::newRow("five commits since the tag, a merge left out")
        << QStringLiteral("tag") << QStringLiteral("v1.0.0") << sinceTag;
    // Without a tag the list goes back to the very first commit, and the previous tag is reported
    // as empty.
    QTest::newRow("no earlier tag: every commit")
        << QStringLiteral("untagged") << QString() << sinceTag + QStringLiteral("\n- Anfang");
    // A release repeated after a failure has its own tag already; the list still starts at the
    // release before.
    QTest::newRow("the release's own tag is there")
        << QStringLiteral("own tag") << QStringLiteral("v1.0.0") << sinceTag;
    // The tag zwischenstand sits on Vier, nearer than v1.0.0. Stopping at the nearest tag of any
    // name would leave only Fünf.
    QTest::newRow("other tags are no releases")
        << QStringLiteral("other tag") << QStringLiteral("v1.0.0") << sinceTag;
    // The head is in fact one commit past the tag, the one that published the repository. Since
    // that one is left out, the text is empty.
    QTest::newRow("nothing since the tag")
        << QStringLiteral("tag at head") << QStringLiteral("v1.0.0") << QString();
}

void TestReleaseNotes::commitsSincePreviousTag()
{
    FENNWERK_NEEDS_REAL_GIT();
    QFETCH(QString, history);
    QFETCH(QString, previousTag);
    QFETCH(QString, text);
    const QString d = m_project->projectDirectory();
    int code = -1;
    // The branch name is fixed because the checkout further down goes back to main, whatever
    // default git is configured with.
    git(d, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")},
        &code);
    QCOMPARE(code, 0);
    commit(QStringLiteral("Anfang"));
    if (history != QLatin1String("untagged")) {
        git(d, {QStringLiteral("tag"), QStringLiteral("v1.0.0")}, &code);
        QCOMPARE(code, 0);
        // The publication of the release's repository, after its tag.
        commit(QStringLiteral("Update repository to version 1.0.0"));
    }
    if (history != QLatin1String("tag at head")) {
        commit(QStringLiteral("Eins"));
        // A side branch merged back: its commit counts, the merge does not.
        git(d,
            {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("seite")},
            &code);
        commit(QStringLiteral("Zwei"));
        git(d, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")}, &code);
        // Made on main after seite branched off, so the two lines of history really part before
        // they are merged.
        commit(QStringLiteral("Drei <b> & \"c\""));
        // --no-ff asks for a merge commit, so that there is one for the list to leave out.
        git(d,
            {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"), QStringLiteral("-m"),
             QStringLiteral("Merge seite"), QStringLiteral("seite")},
            &code);
        QCOMPARE(code, 0);
        commit(QStringLiteral("Vier"));
        // Set after Vier and before Fünf, so that the tag lies between commits that both belong in
        // the list.
        if (history == QLatin1String("other tag"))
            git(d, {QStringLiteral("tag"), QStringLiteral("zwischenstand")}, &code);
        commit(QStringLiteral("Fünf"));
    }
    if (history == QLatin1String("own tag"))
        git(d, {QStringLiteral("tag"), QStringLiteral("v1.1.0")}, &code);

    // The version is passed without the leading v that the tags carry. In the row with the
    // release's own tag, v1.1.0 already marks the head and must not be taken for the previous
    // release.
    const ReleaseNotes::FromGit notes = ReleaseNotes::fromGit(*m_project, QStringLiteral("1.1.0"));
    QCOMPARE(notes.problem, QString());
    QCOMPARE(notes.previousTag, previousTag);
    // Commits made in the same second come in the order of the graph: compared as a set, with
    // the newest first.
    QStringList got = notes.text.split(QLatin1Char('\n'));
    // Splitting an empty text gives one empty entry on both sides, so the row with nothing to list
    // compares equal as well.
    QStringList expected = text.split(QLatin1Char('\n'));
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(got, expected);
    // Fünf descends from all other commits, so it comes first even when the times are equal; only
    // the order behind it is open.
    if (!text.isEmpty()) {
        QCOMPARE(notes.text.section(QLatin1Char('\n'), 0, 0), QStringLiteral("- Fünf"));
    }
}

void TestReleaseNotes::textReachesTheRepository_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("text");
    // What package.xml and Updates.xml carry; empty: no <UpdateText> at all.
    QTest::addColumn<QString>("carried");
    // 300 subjects become 40 entries and a closing line for the other 260.
    const QString list = ReleaseNotes::fromSubjects(numberedSubjects(300));
    QTest::newRow("box off, text kept aside") << false << QStringLiteral("- Export") << QString();
    QTest::newRow("empty") << true << QString() << QString();
    // Not empty as typed, but nothing is left after cleaning, so it is treated like an empty text.
    QTest::newRow("blank lines only") << true << QStringLiteral("\n  \n") << QString();
    QTest::newRow("umlauts") << true << QStringLiteral("- Größenänderung übernommen, Maß ß")
                             << QStringLiteral("- Größenänderung übernommen, Maß ß");
    // Written unescaped, the closing tag inside the text would end the element early.
    QTest::newRow("less-than") << true << QStringLiteral("- a < b, </UpdateText> im Text")
                               << QStringLiteral("- a < b, </UpdateText> im Text");
    // The text holds a literal &amp; that must come back as those five characters. Escaping once
    // too little or once too often would change it.
    QTest::newRow("ampersand") << true << QStringLiteral("- Öffnen & Speichern &amp;")
                               << QStringLiteral("- Öffnen & Speichern &amp;");
    QTest::newRow("quotes") << true << QStringLiteral("- \"Neu\" und 'alt'")
                            << QStringLiteral("- \"Neu\" und 'alt'");
    QTest::newRow("a very long commit list") << true << list << list;
}

// The package carries the text, and the framework's repogen takes it into the repository's
// Updates.xml, from which the maintenance tool reads it.
void TestReleaseNotes::textReachesTheRepository()
{
    QFETCH(bool, chosen);
    QFETCH(QString, text);
    QFETCH(QString, carried);

    // This first run, without the option, provides the file to compare with. It has to be read
    // before the second run, which writes to the same path.
    StepHarness without(m_project.get());
    QVERIFY(InstallerSteps(without.context).createInstallerFiles(QStringLiteral("1.2.3")));
    const QByteArray plain = readAll(packageFile());

    StepHarness h(m_project.get());
    h.options.addUpdateText = chosen;
    h.options.updateText = text;
    RunSummary summary;
    // Collects the steps reported as done, so that the test can check that the update text is
    // confirmed exactly when the package carries one.
    h.context.confirm = [&summary](RunSummary::Step step) { summary.confirm(step); };
    QVERIFY(InstallerSteps(h.context).createInstallerFiles(QStringLiteral("1.2.3")));
    const QByteArray package = readAll(packageFile());
    // An empty list means that there is no element at all; an empty <UpdateText> would give one
    // empty entry and fail.
    QCOMPARE(elementTexts(packageFile(), QStringLiteral("UpdateText")),
             carried.isEmpty() ? QStringList() : QStringList{carried});
    QCOMPARE(summary.confirmed(RunSummary::Step::UpdateText), !carried.isEmpty());
    if (carried.isEmpty()) {
        // Byte for byte the file without the option.
        QCOMPARE(package, plain);
    } else {
        QVERIFY(h.lines.contains(QStringLiteral("    ...mit Update-Text:\n") + carried));
        // One element more, after the release date, and nothing else changed.
        const qsizetype begin = package.indexOf("</ReleaseDate>\n   <UpdateText>");
        QVERIFY(begin > 0);
        // Steps over the 15 characters of the closing tag and its line end, to the start of the
        // line with <UpdateText>. The indentation before the element is thus cut out too.
        const qsizetype from = begin + qsizetype(qstrlen("</ReleaseDate>\n"));
        // Finds the real end tag even when the text itself contains one, because that one is
        // escaped in the file.
        const qsizetype to = package.indexOf("</UpdateText>\n") + qsizetype(qstrlen("</UpdateText>\n"));
        // Works on a copy, since remove() changes the array in place.
        QCOMPARE(QByteArray(package).remove(from, to - from), plain);
    }
    if (chosen && carried.isEmpty())
        QVERIFY(h.lines.contains(QStringLiteral("    ...kein Update-Text: der Text ist leer")));

    // The checks on package.xml above need no framework and have run by now; only the part with
    // repogen is skipped.
    if (m_frameworkBin.isEmpty())
        QSKIP(qPrintable(RealInstallerFramework::unpacked().skipReason()));
    QVERIFY(
        writeFile(installerFolder() + QStringLiteral("packages/com.example.app/data/bin/app"), "PROGRAM"));
    InstallerSteps steps(h.context);
    QVERIFY(steps.startRepositoryBuild());
    QVERIFY2(steps.finishRepositoryBuild(), qPrintable(h.lines.join(QLatin1Char('\n'))));
    const QString updates = installerFolder() + QStringLiteral("repository/Updates.xml");
    // A single entry also shows that the repository offers one package in one version.
    QCOMPARE(elementTexts(updates, QStringLiteral("Version")), QStringList{QStringLiteral("1.2.3")});
    QCOMPARE(elementTexts(updates, QStringLiteral("UpdateText")),
             carried.isEmpty() ? QStringList() : QStringList{carried});
}

// The file beside the installers checks with sha256sum as it is, and no longer once one byte
// of an installer has changed.
void TestReleaseNotes::checksumsPassAndFailSha256sum()
{
#ifdef Q_OS_WIN
    QSKIP("the installer framework's archive holds its tools for Linux");
#else
    if (m_frameworkBin.isEmpty())
        QSKIP(qPrintable(RealInstallerFramework::unpacked().skipReason()));
    const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    QVERIFY(!sha256sum.isEmpty());
    StepHarness h(m_project.get());
    InstallerSteps steps(h.context);
    QVERIFY(steps.createInstallerFiles(QStringLiteral("1.2.3")));
    QVERIFY(
        writeFile(installerFolder() + QStringLiteral("packages/com.example.app/data/bin/app"), "PROGRAM"));
    // Both builds are started before either is finished, on the same InstallerSteps object, so
    // they have to get along side by side in one project folder.
    QVERIFY(steps.startOfflineBuild());
    QVERIFY(steps.startOnlineBuild());
    QVERIFY2(steps.finishOnlineBuild() && steps.finishOfflineBuild(),
             qPrintable(h.lines.join(QLatin1Char('\n'))));
    const QString offline = installerFolder() + InstallerSteps::offlineInstallerName(*m_project);
    const QString online = installerFolder() + InstallerSteps::onlineInstallerName(*m_project);
    QVERIFY(QFileInfo(offline).isFile() && QFileInfo(online).isFile());

    QVERIFY(steps.writeChecksums({offline, online}, QStringLiteral("1.2.3")));
    const QString name = QStringLiteral("app-1.2.3-SHA256SUMS.txt");
    QCOMPARE(InstallerSteps::checksumFileName(*m_project, QStringLiteral("1.2.3")), name);
    // Only the last two log lines belong to this step; the ones before come from the builds.
    QCOMPARE(
        h.lines.mid(h.lines.size() - 2),
        QStringList({QStringLiteral(" > SHA-256-Prüfsummen der Installer schreiben..."),
                     QStringLiteral("    ...2 Prüfsummen in ") + name + QStringLiteral(" geschrieben")}));
    const QList<QByteArray> lines = readAll(installerFolder() + name).split('\n');
    // Two lines, each with a line end, split into three parts, the last one empty.
    QCOMPARE(lines.size(), qsizetype(3));
    // sha256sum expects two characters between digest and name. The name carries no folder, which
    // is why the check below runs inside the installer folder.
    QVERIFY(lines.at(0).endsWith("  " + QFileInfo(offline).fileName().toUtf8()));
    QVERIFY(lines.at(1).endsWith("  " + QFileInfo(online).fileName().toUtf8()));
    QCOMPARE(lines.at(2), QByteArray());

    QString output;
    QCOMPARE(runIn(installerFolder(), sha256sum, {QStringLiteral("-c"), name}, &output), 0);
    QCOMPARE(output, QFileInfo(offline).fileName() + QStringLiteral(": OK\n") + QFileInfo(online).fileName() +
                         QStringLiteral(": OK\n"));

    // One byte in the middle of the offline installer.
    QFile installer(offline);
    // ReadWrite keeps the content; opening for writing alone would cut the file to nothing.
    QVERIFY(installer.open(QIODevice::ReadWrite));
    const qint64 middle = installer.size() / 2;
    QVERIFY(installer.seek(middle));
    char byte = 0;
    QVERIFY(installer.getChar(&byte));
    // getChar() has moved on by one byte, so the position is set back to overwrite the byte that
    // was read.
    QVERIFY(installer.seek(middle));
    // Flipping the lowest bit changes any value, for example 0x41 to 0x40, and leaves the file
    // size as it was.
    QVERIFY(installer.putChar(char(byte ^ 0x01)));
    // Closing writes out the buffered byte before sha256sum reads the file.
    installer.close();
    QCOMPARE(runIn(installerFolder(), sha256sum, {QStringLiteral("-c"), name}, &output), 1);
    // Searched for and not compared as a whole, because sha256sum adds a warning about the
    // mismatch and both channels are merged.
    QVERIFY2(output.contains(QFileInfo(offline).fileName() + QStringLiteral(": FAILED\n")),
             qPrintable(output));
    QVERIFY2(output.contains(QFileInfo(online).fileName() + QStringLiteral(": OK\n")), qPrintable(output));
#endif
}

// Installed from the online installer, the program's maintenance tool finds the next version
// in the published repository, and the metadata it fetched carries the update text (its wizard
// shows it; its command line does not print it).
void TestReleaseNotes::maintenanceToolFindsTheUpdateWithItsText()
{
#ifdef Q_OS_WIN
    QSKIP("the installer framework's archive holds its tools for Linux");
#else
    if (m_frameworkBin.isEmpty())
        QSKIP(qPrintable(RealInstallerFramework::unpacked().skipReason()));
    m_project->onlineRepo = true;
    // Set before the files are created, so that the installer gets this address. It points to the
    // local folder that the second release is later published into.
    m_project->onlineRepoUrl =
        QUrl::fromLocalFile(installerFolder() + QStringLiteral("repository")).toString();
    // The package's data/ goes into the installation's bin/.
    QVERIFY(
        writeFile(installerFolder() + QStringLiteral("packages/com.example.app/data/app"), "PROGRAM 1.2.3"));
    {
        // The harness of the first release ends with this block, so that its options and log do
        // not mix with those of the second.
        StepHarness h(m_project.get());
        InstallerSteps steps(h.context);
        QVERIFY(steps.createInstallerFiles(QStringLiteral("1.2.3")));
        QVERIFY(steps.startRepositoryBuild());
        QVERIFY(steps.startOnlineBuild());
        QVERIFY2(steps.finishOnlineBuild() && steps.finishRepositoryBuild(),
                 qPrintable(h.lines.join(QLatin1Char('\n'))));
    }
    const QString installed = m_dir->path() + QStringLiteral("/installed");
    QString output;
    // The options answer licences, questions and the final confirmation in advance, so that the
    // installer runs without input.
    QCOMPARE(runIn(installerFolder(), installerFolder() + InstallerSteps::onlineInstallerName(*m_project),
                   {QStringLiteral("--root"), installed, QStringLiteral("--accept-licenses"),
                    QStringLiteral("--default-answer"), QStringLiteral("--confirm-command"),
                    QStringLiteral("install")},
                   &output),
             0);
    QVERIFY2(QFileInfo(installed + QStringLiteral("/bin/app")).isFile(), qPrintable(output));

    // The next release, published with its text.
    const QString text = QStringLiteral("- Export als CSV\n- Öffnen & Speichern <schneller>");
    // From here on the project stands at 1.3.0 while the installation stays at 1.2.3, which is the
    // difference the tool has to find.
    QVERIFY(writeFile(m_project->versionFilePath(), "#define APP_VERSION \"1.3.0\"\n"));
    QVERIFY(
        writeFile(installerFolder() + QStringLiteral("packages/com.example.app/data/app"), "PROGRAM 1.3.0"));
    {
        StepHarness h(m_project.get());
        h.options.addUpdateText = true;
        h.options.updateText = text;
        InstallerSteps steps(h.context);
        QVERIFY(steps.createInstallerFiles(QStringLiteral("1.3.0")));
        // Only the repository is built again. The installed program learns of the new version
        // through the repository address alone.
        QVERIFY(steps.startRepositoryBuild());
        QVERIFY2(steps.finishRepositoryBuild(), qPrintable(h.lines.join(QLatin1Char('\n'))));
    }
    const QString tool = installed + QStringLiteral("/appMaintenanceTool");
    QCOMPARE(runIn(installed, tool, {QStringLiteral("check-updates")}, &output), 0);
    QVERIFY2(output.contains(QStringLiteral("<update name=\"app 1.3.0\" version=\"1.3.0\"")),
             qPrintable(output));

    // What the tool fetched lies in its cache (this test's own, below its home).
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/qt-installer-framework");
    QStringList seen;
    // Searches all subfolders, so the test does not depend on how the cache is laid out.
    QDirIterator files(cache, {QStringLiteral("Updates.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Installing 1.2.3 may have left its own metadata in the cache, so only files that name
        // 1.3.0 count.
        if (elementTexts(path, QStringLiteral("Version")).contains(QStringLiteral("1.3.0")))
            seen << elementTexts(path, QStringLiteral("UpdateText"));
    }
    QVERIFY2(seen.contains(text), qPrintable(seen.join(QStringLiteral(" | "))));
#endif
}

// An installer that its build did not leave is not vouched for; without any, there is no file.
void TestReleaseNotes::missingInstallerIsLeftOut()
{
    const QString offline = installerFolder() + InstallerSteps::offlineInstallerName(*m_project);
    const QString online = installerFolder() + InstallerSteps::onlineInstallerName(*m_project);
    const QString sums = installerFolder() + QStringLiteral("app-2.0.0-SHA256SUMS.txt");
    // Only the online installer exists, and its content is plain text: writing checksums needs no
    // real installer, so this test runs without the framework.
    QVERIFY(writeFile(online, "ONLINE"));
    {
        StepHarness h(m_project.get());
        // A missing installer is a warning in the log, not a failure of the step.
        QVERIFY(InstallerSteps(h.context).writeChecksums({offline, online}, QStringLiteral("2.0.0")));
        QVERIFY(h.lines.contains(QStringLiteral(" !> Installer nicht gefunden, ohne Prüfsumme: ") + offline));
        // Exactly one line, for the installer that exists; the missing one leaves no trace in the
        // file.
        QCOMPARE(readAll(sums), QCryptographicHash::hash("ONLINE", QCryptographicHash::Sha256).toHex() +
                                    "  " + QFileInfo(online).fileName().toUtf8() + "\n");
    }
    // The file stays from that run; without an installer now, it would vouch for an old one.
    QVERIFY(QFile::remove(online));
    // A new harness, so that the last log line checked below comes from this run.
    StepHarness h(m_project.get());
    RunSummary summary;
    h.context.confirm = [&summary](RunSummary::Step step) { summary.confirm(step); };
    QVERIFY(InstallerSteps(h.context).writeChecksums({offline, online}, QStringLiteral("2.0.0")));
    QCOMPARE(h.lines.constLast(), QStringLiteral("    ...keine Prüfsummen: kein Installer vorhanden"));
    // The step succeeds and deletes the file of the earlier run, and it is not confirmed in the
    // summary because nothing was written.
    QVERIFY(!QFileInfo::exists(sums));
    QVERIFY(!summary.confirmed(RunSummary::Step::Checksums));
}

// The .moc file has to be included after the class, because a class with Q_OBJECT that is defined
// in a .cpp file needs its generated code in the same translation unit.
FENNWERK_TEST_MAIN(TestReleaseNotes)
#include "tst_releasenotes.moc"
