/*
 * Checks how the program's command line is read: whether it is answered in the terminal or by a
 * window, which error text a wrong line gives, and which release options a good line leads to.
 * Table rows hold a typed line that is split into words and handed to CommandLineRequest; what
 * comes back is compared with the expected kind, text or set of boxes. The release tests go one
 * step further and turn the request into TaskOptions for a project shared by the whole class,
 * comparing them with the defaults and with what the dialog gives. That project has to be made
 * first, and tests that change its remote setting put it back at their end.
 */
#include "console/commandlinerequest.h"

#include "data/projektdata.h"
#include "dialogs/createupdaterdialog.h"
#include "steps/releaseoptions.h"

#include "tests/support/testmain.h"
#include "tests/support/stepharness.h"

#include <QTest>

using namespace StepTestTools;

namespace {

using Kind = CommandLineRequest::Kind;
using Flag = bool TaskOptions::*;

// The program's name and the words of line; words that hold blanks or are empty come as list.
QStringList command(const QString &line, const QStringList &more = {})
{
    // Empty parts are dropped, so an empty line gives just the program's name, and an empty word
    // can come only through more, which is put after the words of line. "--release app --version"
    // with a list of one empty string becomes Fennwerk, --release, app, --version and an empty
    // last word.
    return QStringList{QStringLiteral("Fennwerk")} + line.split(QLatin1Char(' '), Qt::SkipEmptyParts) + more;
}

// The dialog's boxes in the order of its form, as TaskOptions carries them.
const QList<QPair<const char *, Flag>> &allFlags()
{
    // The order counts: eachSwitchTurnsItsBox() collects the names of differing boxes in this
    // order and compares them with the lists of its data rows. The names are also what a failed
    // check prints. addUpdateText is not in the list, so updateTextSources() tests it by itself.
    static const QList<QPair<const char *, Flag>> flags = {
        {"cleanUpProject", &TaskOptions::cleanUpProject},
        {"updateVersionInFile", &TaskOptions::updateVersionInFile},
        {"gitGroup", &TaskOptions::gitGroup},
        {"gitAddAll", &TaskOptions::gitAddAll},
        {"add_git_tag", &TaskOptions::add_git_tag},
        {"gitHochladen", &TaskOptions::gitHochladen},
        {"installerGroup", &TaskOptions::installerGroup},
        {"copyRelease", &TaskOptions::copyRelease},
        {"offline_installer", &TaskOptions::offline_installer},
        {"online_installer", &TaskOptions::online_installer},
        {"repoGroup", &TaskOptions::repoGroup},
        {"update_updater_repo", &TaskOptions::update_updater_repo},
        {"commit_nad_push_u_repo", &TaskOptions::commit_nad_push_u_repo},
    };
    return flags;
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once for each
// row, fetching the columns by name. A column and the QFETCH that reads it must therefore agree in
// name and type.
class TestCommandLineRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void consoleOrWindow_data();
    void consoleOrWindow();
    void errors_data();
    void errors();
    void helpAndList();
    void defaultsAreTheDialogs_data();
    void defaultsAreTheDialogs();
    void eachSwitchTurnsItsBox_data();
    void eachSwitchTurnsItsBox();
    void messageAndVersion();
    void updateTextSources();
    void helpNamesEveryOption();

private:
    // Holds version.h, from which the project's current version is read, so the folder has to last
    // as long as the tests do. QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<ProjektData> m_project;
};

// Puts a version.h with 2.3.4 beside the project's app.pro; defaultsAreTheDialogs() expects
// exactly this version and the commit message made from it. If a check fails here, Qt Test runs
// none of the test slots, so they can rely on m_project being set.
void TestCommandLineRequest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("version.h")), "#define APP_VERSION \"2.3.4\"\n"));
    m_project = makeProject(m_dir.filePath(QStringLiteral("app.pro")));
}

// True in the second column means that the terminal answers, which includes lines that are then
// rejected as errors. False means that the line is left to the window, as for Qt's own options,
// /minimized in any of the letter cases tried, and a path.
void TestCommandLineRequest::consoleOrWindow_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("console");
    QTest::newRow("no arguments") << QString() << false;
    QTest::newRow("minimized") << QStringLiteral("/minimized") << false;
    QTest::newRow("Qt's platform option") << QStringLiteral("--platform offscreen") << false;
    QTest::newRow("Qt's style option with value") << QStringLiteral("--style=Fusion") << false;
    QTest::newRow("single-dash Qt option") << QStringLiteral("-platform offscreen /minimized") << false;
    QTest::newRow("list") << QStringLiteral("--list") << true;
    QTest::newRow("short help") << QStringLiteral("-h") << true;
    QTest::newRow("unknown double dash") << QStringLiteral("--frobnicate") << true;
    QTest::newRow("release after minimized") << QStringLiteral("/minimized --release app") << true;
    QTest::newRow("minimized in another letter case") << QStringLiteral("/Minimized") << false;
    QTest::newRow("minimized in capitals") << QStringLiteral("/MINIMIZED -reverse") << false;
    // A path begins with a slash just as "/list" and "/?" do, but must still open the window. The
    // slash alone therefore cannot decide; the word after it has to be a command's name.
    QTest::newRow("a path") << QStringLiteral("/home/anna/Kassenbuch.pro") << false;
    QTest::newRow("single-dash Qt switch") << QStringLiteral("-reverse") << false;
    // Here "list" is the value of -style and is not looked at as a command. In "-platform
    // offscreen list" further down, "offscreen" is the value, so "list" stands alone and the
    // terminal answers.
    QTest::newRow("Qt option whose value reads like a command") << QStringLiteral("-style list") << false;
    QTest::newRow("word that is no command") << QStringLiteral("Projekt") << false;
    // Mistyped commands are answered from the terminal, never by a window.
    for (const char *line : {"-list", "list", "LIST", "-help", "help", "/list", "/help", "/?", "-x", "-",
                             "-release App -version 1.2.3", "release App", "/minimized -list",
                             "-platform offscreen list", "minimized", "--minimized"})
        QTest::addRow("mistyped: %s", line) << QString::fromLatin1(line) << true;
}

// Asks isConsoleCommand() alone and does not parse. A line such as "-x" counts as a console
// command here and is an error in errors(); both must hold for the user to see the message in the
// terminal.
void TestCommandLineRequest::consoleOrWindow()
{
    QFETCH(QString, line);
    QFETCH(bool, console);
    QCOMPARE(CommandLineRequest::isConsoleCommand(command(line)), console);
}

// The last column is the whole message as the user reads it, in German, and is compared letter by
// letter. Rewording a message in the parser needs the same change in its row here.
void TestCommandLineRequest::errors_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<QString>("error");
    const QStringList none;
    QTest::newRow("unknown option") << QStringLiteral("--frobnicate") << none
                                    << QStringLiteral("Unbekannte Option: --frobnicate");
    QTest::newRow("release without version")
        << QStringLiteral("--release app") << none << QStringLiteral("--release braucht --version <x.y.z>.");
    QTest::newRow("version without release")
        << QStringLiteral("--version 1.0.0") << none << QStringLiteral("--version gilt nur mit --release.");
    QTest::newRow("switch without release")
        << QStringLiteral("--no-git") << none << QStringLiteral("--no-git gilt nur mit --release.");
    QTest::newRow("switch with list")
        << QStringLiteral("--list --dry-run") << none << QStringLiteral("--dry-run gilt nur mit --release.");
    QTest::newRow("list and release") << QStringLiteral("--list --release app --version 1.0.0") << none
                                      << QStringLiteral("--list und --release lassen sich nicht verbinden.");
    QTest::newRow("release without value")
        << QStringLiteral("--release") << none << QStringLiteral("Wert fehlt nach --release.");
    // The line stops right after --release because the empty target has to come from the list, and
    // the words after it must then come from there too. An empty value gets another message than a
    // missing one, which the row before this one covers.
    QTest::newRow("empty target") << QStringLiteral("--release")
                                  << QStringList{QString(), QStringLiteral("--version"),
                                                 QStringLiteral("1.0.0")}
                                  << QStringLiteral(
                                         "--release braucht einen Zielnamen oder eine Projekt-ID.");
    QTest::newRow("empty version") << QStringLiteral("--release app --version") << QStringList{QString()}
                                   << QStringLiteral("--version braucht eine Version (x.y.z).");
    QTest::newRow("twice") << QStringLiteral("--release app --version 1.0.0 --version 1.0.1") << none
                           << QStringLiteral("--version ist mehrfach angegeben.");
    QTest::newRow("stray argument") << QStringLiteral("--release app --version 1.0.0 extra") << none
                                    << QStringLiteral("Unerwartetes Argument: extra");
    QTest::newRow("single dash") << QStringLiteral("-list") << none
                                 << QStringLiteral("Unbekannte Option: -list (gemeint: --list?)");
    QTest::newRow("single-dash help") << QStringLiteral("-help") << none
                                      << QStringLiteral("Unbekannte Option: -help (gemeint: --help?)");
    QTest::newRow("single-dash release")
        << QStringLiteral("-release App -version 1.2.3") << none
        << QStringLiteral("Unbekannte Option: -release (gemeint: --release?)");
    // The version is missing here as well, since "-version" is not the option, but the message
    // names the mistyped option. Unknown options must therefore be reported before the check that
    // --release has its --version; otherwise the user would be told to add what they believe they
    // typed.
    QTest::newRow("single-dash option after a good one")
        << QStringLiteral("--release App -version 1.2.3") << none
        << QStringLiteral("Unbekannte Option: -version (gemeint: --version?)");
    QTest::newRow("single dash, no option's name")
        << QStringLiteral("-x") << none << QStringLiteral("Unbekannte Option: -x (Optionen beginnen mit \"--\")");
    // A mistyped option is reported even beside --help, whereas helpAndList() shows that help wins
    // over a release that lacks its version.
    QTest::newRow("single dash before help")
        << QStringLiteral("--help -list") << none << QStringLiteral("Unbekannte Option: -list (gemeint: --list?)");
    QTest::newRow("command without dashes")
        << QStringLiteral("list") << none << QStringLiteral("Unerwartetes Argument: list (gemeint: --list?)");
    QTest::newRow("Windows-style command")
        << QStringLiteral("/list") << none << QStringLiteral("Unerwartetes Argument: /list (gemeint: --list?)");
    QTest::newRow("Windows-style help")
        << QStringLiteral("/?") << none << QStringLiteral("Unerwartetes Argument: /? (gemeint: --help?)");
    // The hint points to the slash form, because /minimized is the one switch here that belongs to
    // the window and is not written with dashes.
    QTest::newRow("window switch with dashes")
        << QStringLiteral("--minimized") << none << QStringLiteral("Unbekannte Option: --minimized (gemeint: /minimized?)");
    QTest::newRow("window switch with a dash")
        << QStringLiteral("-minimized") << none << QStringLiteral("Unbekannte Option: -minimized (gemeint: /minimized?)");
    QTest::newRow("value for a switch")
        << QStringLiteral("--list=x") << none
        << QStringLiteral("Unerwarteter Wert nach --list (die Option nimmt keinen Wert).");
    // Two dashes with no name after them are not reported as an unknown option; the line simply
    // holds no command.
    QTest::newRow("no command") << QStringLiteral("--") << none
                                << QStringLiteral("Kein Befehl: --list oder --release angeben.");
    QTest::newRow("notes from git and from a file")
        << QStringLiteral("--release app --version 1.0.0 --notes-from-git --notes-file n.txt") << none
        << QStringLiteral("--notes-from-git und --notes-file lassen sich nicht verbinden.");
    QTest::newRow("notes file without a name")
        << QStringLiteral("--release app --version 1.0.0 --notes-file") << QStringList{QString()}
        << QStringLiteral("--notes-file braucht eine Datei.");
    QTest::newRow("notes file twice")
        << QStringLiteral("--release app --version 1.0.0 --notes-file a.txt --notes-file b.txt") << none
        << QStringLiteral("--notes-file ist mehrfach angegeben.");
    // The update text belongs to the installer steps, so asking for one while switching these
    // steps off is refused instead of being ignored.
    QTest::newRow("notes without the installer steps")
        << QStringLiteral("--release app --version 1.0.0 --no-installer --notes-from-git") << none
        << QStringLiteral("--notes-from-git braucht die Installer-Schritte (ohne --no-installer).");
    QTest::newRow("notes without release")
        << QStringLiteral("--notes-from-git") << none << QStringLiteral("--notes-from-git gilt nur mit --release.");
}

void TestCommandLineRequest::errors()
{
    QFETCH(QString, line);
    QFETCH(QStringList, more);
    QFETCH(QString, error);
    const CommandLineRequest request = CommandLineRequest::parse(command(line, more));
    QCOMPARE(request.kind, Kind::Error);
    QCOMPARE(request.error, error);
}

void TestCommandLineRequest::helpAndList()
{
    // Values that start with "-" are values: a target name, a commit message.
    const CommandLineRequest dashes = CommandLineRequest::parse(
        command(QStringLiteral("--release -rf --version 1.2.3 --message -x --tag")));
    // An option that takes a value takes the next word, however it begins: "-rf" becomes the
    // target and "-x" the message. It takes one word only, so --tag after "-x" is read as a switch
    // again, which the last of these four checks shows.
    QCOMPARE(dashes.kind, Kind::Release);
    QCOMPARE(dashes.target, QStringLiteral("-rf"));
    QCOMPARE(dashes.message, QStringLiteral("-x"));
    QVERIFY(dashes.tag);

    QCOMPARE(CommandLineRequest::parse(command(QStringLiteral("--help"))).kind, Kind::Help);
    QCOMPARE(CommandLineRequest::parse(command(QStringLiteral("-h"))).kind, Kind::Help);
    // Help wins over whatever else is wrong, as a user asking for it expects.
    QCOMPARE(CommandLineRequest::parse(command(QStringLiteral("--release app --help"))).kind, Kind::Help);
    QCOMPARE(CommandLineRequest::parse(command(QStringLiteral("--list"))).kind, Kind::List);
}

void TestCommandLineRequest::defaultsAreTheDialogs_data()
{
    QTest::addColumn<bool>("remote");
    QTest::newRow("with remote") << true;
    QTest::newRow("without remote") << false;
}

// Compares three ways to the same options: defaultReleaseOptions(), an untouched dialog, and a
// command line with no switches. The first is checked against fixed expectations, then the other
// two against the first, so a changed default has to be changed in the dialog, in the command line
// and here.
void TestCommandLineRequest::defaultsAreTheDialogs()
{
    QFETCH(bool, remote);
    // Has to come before the defaults are taken, because the push box follows this setting.
    m_project->gitAddRemote = remote;
    const TaskOptions defaults = defaultReleaseOptions(*m_project);
    QCOMPARE(defaults.version, QStringLiteral("2.3.4"));
    QCOMPARE(defaults.commitMessage, QStringLiteral("v2.3.4"));
    for (const auto &flag : allFlags()) {
        // The form's check states: every box but the tag; the push box follows the remote.
        const bool expected = flag.second == &TaskOptions::add_git_tag    ? false
                              : flag.second == &TaskOptions::gitHochladen ? remote
                                                                          : true;
        // The dot before second binds tighter than the pointer-to-member operator, so this reads
        // the box of defaults that flag.second points to. The box's name is passed along because
        // the loop would otherwise not tell which one failed.
        QVERIFY2(defaults.*flag.second == expected, flag.first);
    }
    // The same as the dialog gives when nothing is changed in it.
    {
        // The dialog is neither shown nor run: its options are read as its constructor set them up
        // from the project, which is the state a user would see before touching a box.
        const CreateUpdaterDialog dialog(m_project.get());
        const TaskOptions fromDialog = dialog.taskOptions();
        for (const auto &flag : allFlags())
            QVERIFY2(fromDialog.*flag.second == defaults.*flag.second, flag.first);
        QCOMPARE(fromDialog.version, defaults.version);
        QCOMPARE(fromDialog.commitMessage, defaults.commitMessage);
    }

    // The version given is the project's own 2.3.4. With another one the commit message would
    // follow it, as messageAndVersion() shows, and the comparison with the default message
    // "v2.3.4" would fail.
    const CommandLineRequest request =
        CommandLineRequest::parse(command(QStringLiteral("--release app --version 2.3.4")));
    QCOMPARE(request.kind, Kind::Release);
    const TaskOptions options = request.releaseOptions(*m_project);
    for (const auto &flag : allFlags())
        QVERIFY2(options.*flag.second == defaults.*flag.second, flag.first);
    QCOMPARE(options.commitMessage, defaults.commitMessage);
    QVERIFY(!request.dryRun);
    QVERIFY(!request.force);
    // A failed check leaves the slot before this line is reached. The two tests whose results
    // depend on the setting therefore set it themselves at their start.
    m_project->gitAddRemote = false;
}

// Each list must name its boxes in the order of allFlags() and must be complete, since a box that
// changes without being listed fails the row too.
void TestCommandLineRequest::eachSwitchTurnsItsBox_data()
{
    QTest::addColumn<QString>("switches");
    // The boxes that differ from the defaults (with a remote) afterwards.
    QTest::addColumn<QStringList>("changed");
    QTest::newRow("--no-clean") << QStringLiteral("--no-clean")
                                << QStringList{QStringLiteral("cleanUpProject")};
    QTest::newRow("--no-version-file")
        << QStringLiteral("--no-version-file") << QStringList{QStringLiteral("updateVersionInFile")};
    // The git group keeps its boxes; the steps test the group.
    QTest::newRow("--no-git") << QStringLiteral("--no-git") << QStringList{QStringLiteral("gitGroup")};
    QTest::newRow("--no-commit") << QStringLiteral("--no-commit") << QStringList{QStringLiteral("gitAddAll")};
    // The tag is the one box that is off by default, so this switch turns its box on while the
    // others here turn theirs off.
    QTest::newRow("--tag") << QStringLiteral("--tag") << QStringList{QStringLiteral("add_git_tag")};
    // Shows a difference only because the test gives the project a remote. Without one the push
    // box is already off, and the list of changed boxes would be empty.
    QTest::newRow("--no-push") << QStringLiteral("--no-push") << QStringList{QStringLiteral("gitHochladen")};
    // Unlike --no-git, this clears the boxes inside the group along with the group itself;
    // --no-repo does the same for its group.
    QTest::newRow("--no-installer") << QStringLiteral("--no-installer")
                                    << QStringList{QStringLiteral("installerGroup"),
                                                   QStringLiteral("copyRelease"),
                                                   QStringLiteral("offline_installer"),
                                                   QStringLiteral("online_installer")};
    // copyRelease is on by default, and asking for the full copy turns it off.
    QTest::newRow("--full-copy") << QStringLiteral("--full-copy")
                                 << QStringList{QStringLiteral("copyRelease")};
    QTest::newRow("--no-offline") << QStringLiteral("--no-offline")
                                  << QStringList{QStringLiteral("offline_installer")};
    QTest::newRow("--no-online") << QStringLiteral("--no-online")
                                 << QStringList{QStringLiteral("online_installer")};
    QTest::newRow("--no-repo") << QStringLiteral("--no-repo")
                               << QStringList{QStringLiteral("repoGroup"),
                                              QStringLiteral("update_updater_repo"),
                                              QStringLiteral("commit_nad_push_u_repo")};
    QTest::newRow("--no-repo-update")
        << QStringLiteral("--no-repo-update") << QStringList{QStringLiteral("update_updater_repo")};
    QTest::newRow("--no-publish") << QStringLiteral("--no-publish")
                                  << QStringList{QStringLiteral("commit_nad_push_u_repo")};
    QTest::newRow("several") << QStringLiteral("--no-clean --tag --no-online")
                             << QStringList{QStringLiteral("cleanUpProject"), QStringLiteral("add_git_tag"),
                                            QStringLiteral("online_installer")};
}

// Compares the options with the defaults box by box and keeps the names that differ. For
// "--no-online" all 13 boxes are compared and only online_installer may be left, so the test
// proves both that the switch works and that it touches nothing else.
void TestCommandLineRequest::eachSwitchTurnsItsBox()
{
    QFETCH(QString, switches);
    QFETCH(QStringList, changed);
    m_project->gitAddRemote = true;
    const TaskOptions defaults = defaultReleaseOptions(*m_project);
    const CommandLineRequest request =
        CommandLineRequest::parse(command(QStringLiteral("--release app --version 2.3.4 ") + switches));
    QCOMPARE(request.kind, Kind::Release);
    const TaskOptions options = request.releaseOptions(*m_project);
    QStringList differ;
    for (const auto &flag : allFlags()) {
        if (options.*flag.second != defaults.*flag.second)
            differ << QLatin1String(flag.first);
    }
    // Comparing string lists takes their order into account. For "--no-clean --tag --no-online"
    // the result is cleanUpProject, add_git_tag, online_installer because allFlags() has them in
    // that order, not because the switches were typed so.
    QCOMPARE(differ, changed);
    m_project->gitAddRemote = false;
}

void TestCommandLineRequest::messageAndVersion()
{
    CommandLineRequest request = CommandLineRequest::parse(
        command(QStringLiteral("--release 1700000000000 --version 3.0.0 --dry-run --force")));
    QCOMPARE(request.kind, Kind::Release);
    // A target made of digits is kept as text like any name; parse() does not settle whether it
    // means a project ID or a target name.
    QCOMPARE(request.target, QStringLiteral("1700000000000"));
    QVERIFY(request.dryRun);
    QVERIFY(request.force);
    TaskOptions options = request.releaseOptions(*m_project);
    QCOMPARE(options.version, QStringLiteral("3.0.0"));
    // As in the dialog: the message follows the version that is made, not the current one.
    QCOMPARE(options.commitMessage, QStringLiteral("v3.0.0"));

    // The message comes through the list because command() would cut it at its blanks. It has to
    // arrive as one word, with its umlaut, ampersand and quotes unchanged.
    request = CommandLineRequest::parse(command(QStringLiteral("--release app --version 3.0.0 --message"),
                                                {QStringLiteral("Fehler behoben: Ä & \"x\"")}));
    options = request.releaseOptions(*m_project);
    QCOMPARE(options.commitMessage, QStringLiteral("Fehler behoben: Ä & \"x\""));
    // An empty message is what the user asked for.
    request = CommandLineRequest::parse(
        command(QStringLiteral("--release app --version 3.0.0 --message"), {QString()}));
    // The request has to tell an empty message from one that was not given: without --message the
    // result would be "v3.0.0", as checked above. QCOMPARE treats a null and an empty QString as
    // equal, so either passes.
    QCOMPARE(request.releaseOptions(*m_project).commitMessage, QString());
}

// Both ways to an update text turn the dialog's box on; the text itself is read before the run.
void TestCommandLineRequest::updateTextSources()
{
    // The counter-check: without one of the two options the box stays off, so the checks below
    // cannot pass merely because it is on by default.
    CommandLineRequest request = CommandLineRequest::parse(command(QStringLiteral("--release app --version 3.0.0")));
    QVERIFY(!request.releaseOptions(*m_project).addUpdateText);
    request = CommandLineRequest::parse(command(QStringLiteral("--release app --version 3.0.0 --notes-from-git")));
    QCOMPARE(request.kind, Kind::Release);
    QVERIFY(request.notesFromGit);
    QVERIFY(request.releaseOptions(*m_project).addUpdateText);
    request = CommandLineRequest::parse(
        command(QStringLiteral("--release app --version 3.0.0 --notes-file"), {QStringLiteral("Änderungen 3.0.txt")}));
    // No file of this name is made by the test, so parse() must accept the name without needing
    // the file. The blank and the umlaut in it have to survive.
    QCOMPARE(request.kind, Kind::Release);
    QVERIFY(!request.notesFromGit);
    QCOMPARE(request.notesFile, QStringLiteral("Änderungen 3.0.txt"));
    QVERIFY(request.releaseOptions(*m_project).addUpdateText);
}

// The option names are listed by hand, not taken from the parser, so a new option is missed here
// until it is added. Each is searched with two blanks before and one after it: without the last
// blank, "--no-repo" would also be found in the line for "--no-repo-update".
void TestCommandLineRequest::helpNamesEveryOption()
{
    const QString help = CommandLineRequest::helpText();
    for (const char *option : {"--list",
                               "--release <Ziel>",
                               "-h, --help",
                               "--version <x.y.z>",
                               "--message <Text>",
                               "--dry-run",
                               "--force",
                               "--no-clean",
                               "--no-version-file",
                               "--no-git",
                               "--no-commit",
                               "--tag",
                               "--no-push",
                               "--no-installer",
                               "--full-copy",
                               "--no-offline",
                               "--no-online",
                               "--notes-from-git",
                               "--notes-file <Datei>",
                               "--no-repo",
                               "--no-repo-update",
                               "--no-publish"})
        QVERIFY2(help.contains(QLatin1String("  ") + QLatin1String(option) + QLatin1Char(' ')), option);
    // The usage line has to be the very first text, whereas the sections checked below may stand
    // anywhere.
    QVERIFY(help.startsWith(QStringLiteral("Aufruf: Fennwerk --list\n")));
    QVERIFY(help.contains(QStringLiteral("Beispiele:\n")));
    QVERIFY(help.contains(QStringLiteral("  130  abgebrochen (Strg+C)")));
    // The console companion, which a Windows console finds first for "Fennwerk".
    QVERIFY(help.contains(QStringLiteral("Fennwerk.com, die Konsolenfassung neben Fennwerk.exe")));
}

// The class with Q_OBJECT is defined in a source file and not in a header, so moc's output is
// included at the end, after the class definition it needs.
FENNWERK_TEST_MAIN(TestCommandLineRequest)
#include "tst_commandlinerequest.moc"
