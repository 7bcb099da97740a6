#include "console/commandlinerequest.h"

#include "data/projektdata.h"
#include "steps/releaseoptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

namespace {

// The order here has no effect on the help, which follows the table. Membership does matter:
// whatever is outside Commands is refused unless --release is given.
enum class Group { Commands, Release, Project, Git, Installer, Repository };

// One row describes an option for all its uses. A new switch needs a row here, a bool in the
// request and a line in releaseOptions(), since the table only carries the value as far as the
// request.
struct OptionRow
{
    // Rows of one group must stand together in the table, because the help prints a heading
    // whenever the group changes from one row to the next.
    Group group;
    // Spelled without dashes. Outside Commands the first name must be the long one: parse() looks
    // the option up by it and puts "--" before it in messages.
    QStringList names;
    // A non-empty name makes the option take a value, both for the parser and for the scan in
    // singleDashOption(); it is also the placeholder in the help.
    QString valueName;
    QString description;
    bool CommandLineRequest::*flag; // the switch it sets; null for the commands and values
};

// Every option once, in the order of the help; the parser and the help are both made from it.
const QList<OptionRow> &optionRows()
{
    static const QList<OptionRow> rows = {
        {Group::Commands,
         {QStringLiteral("list")},
         {},
         QStringLiteral("Listet die Projekte: ID, Zielname, aktuelle Version, Projektordner."),
         nullptr},
        {Group::Commands,
         {QStringLiteral("release")},
         QStringLiteral("Ziel"),
         QStringLiteral("Führt einen Release des Projekts aus (ID, Zielname oder Bezeichnung)."),
         nullptr},
        {Group::Commands,
         {QStringLiteral("h"), QStringLiteral("help")},
         {},
         QStringLiteral("Zeigt diese Hilfe."),
         nullptr},

        {Group::Release,
         {QStringLiteral("version")},
         QStringLiteral("x.y.z"),
         QStringLiteral("Neue Version (Pflicht bei --release)."),
         nullptr},
        {Group::Release,
         {QStringLiteral("message")},
         QStringLiteral("Text"),
         QStringLiteral("Commit-Nachricht (Vorgabe: \"v\" + Version)."),
         nullptr},
        {Group::Release,
         {QStringLiteral("dry-run")},
         {},
         QStringLiteral("Probelauf: zeigt jeden Befehl und jede Datei, die ein Lauf ändern würde, "
                        "und ändert nichts."),
         &CommandLineRequest::dryRun},
        {Group::Release,
         {QStringLiteral("force")},
         {},
         QStringLiteral("Startet auch, wenn die Prüfung vor dem Lauf Fehler findet."),
         &CommandLineRequest::force},

        {Group::Project,
         {QStringLiteral("no-clean")},
         {},
         QStringLiteral("Projekt nicht aufräumen."),
         &CommandLineRequest::noClean},
        {Group::Project,
         {QStringLiteral("no-build")},
         {},
         QStringLiteral("Programm nicht bauen (qmake + make)."),
         &CommandLineRequest::noBuild},
        {Group::Project,
         {QStringLiteral("no-version-file")},
         {},
         QStringLiteral("Version nicht in die Versionsdatei schreiben."),
         &CommandLineRequest::noVersionFile},

        {Group::Git,
         {QStringLiteral("no-git")},
         {},
         QStringLiteral("Keine Git-Schritte."),
         &CommandLineRequest::noGit},
        {Group::Git,
         {QStringLiteral("no-commit")},
         {},
         QStringLiteral("Nicht alle Änderungen commiten."),
         &CommandLineRequest::noCommit},
        {Group::Git,
         {QStringLiteral("tag")},
         {},
         QStringLiteral("Git Versionstag \"v\" + Version hinzufügen."),
         &CommandLineRequest::tag},
        {Group::Git,
         {QStringLiteral("no-push")},
         {},
         QStringLiteral("Änderungen nicht hochladen (ohne Remote ohnehin nicht)."),
         &CommandLineRequest::noPush},

        {Group::Installer,
         {QStringLiteral("no-installer")},
         {},
         QStringLiteral("Keine Installer-Schritte (Gruppe \"Updater\")."),
         &CommandLineRequest::noInstaller},
        {Group::Installer,
         {QStringLiteral("full-copy")},
         {},
         QStringLiteral("Den ganzen Build ins Paket kopieren statt nur die Executable auszutauschen."),
         &CommandLineRequest::fullCopy},
        {Group::Installer,
         {QStringLiteral("no-offline")},
         {},
         QStringLiteral("Keinen Offline Installer bauen."),
         &CommandLineRequest::noOffline},
        {Group::Installer,
         {QStringLiteral("no-online")},
         {},
         QStringLiteral("Keinen Online Installer bauen."),
         &CommandLineRequest::noOnline},
        {Group::Installer,
         {QStringLiteral("notes-from-git")},
         {},
         QStringLiteral("Update-Text aus den Commits seit dem letzten Versionstag (\"Änderungen ins Update "
                        "übernehmen\")."),
         &CommandLineRequest::notesFromGit},
        {Group::Installer,
         {QStringLiteral("notes-file")},
         QStringLiteral("Datei"),
         QStringLiteral("Update-Text aus einer UTF-8-Textdatei."),
         nullptr},

        {Group::Repository,
         {QStringLiteral("no-repo")},
         {},
         QStringLiteral("Keine Repository-Schritte (Gruppe \"Updater Repository\")."),
         &CommandLineRequest::noRepo},
        {Group::Repository,
         {QStringLiteral("no-repo-update")},
         {},
         QStringLiteral("Repository nicht aktualisieren."),
         &CommandLineRequest::noRepoUpdate},
        {Group::Repository,
         {QStringLiteral("no-publish")},
         {},
         QStringLiteral("Updater Repository nicht pushen."),
         &CommandLineRequest::noPublish},
    };
    return rows;
}

// There is no default label, so a compiler that checks enum switches can point out a group without
// a title. Such a group would get an empty heading line.
QString groupTitle(Group group)
{
    switch (group) {
    case Group::Commands:
        return QStringLiteral("Befehle:");
    case Group::Release:
        return QStringLiteral("Release:");
    case Group::Project:
        return QStringLiteral("Projekt:");
    case Group::Git:
        return QStringLiteral("Git:");
    case Group::Installer:
        return QStringLiteral("Installer (Gruppe \"Updater\"):");
    case Group::Repository:
        return QStringLiteral("Updater Repository:");
    }
    return {};
}

// An option's name as it is written: one dash before a letter, two before a word.
QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString optionLabel(const OptionRow &row)
{
    QStringList names;
    for (const QString &name : row.names)
        names << dashed(name);
    QString label = names.join(QStringLiteral(", "));
    if (!row.valueName.isEmpty())
        label += QStringLiteral(" <") + row.valueName + QLatin1Char('>');
    return label;
}

// Case matters here, so meantOption() lowers its word first. The result is null for an unknown
// name and otherwise points into the static table; the caller doesn't own it.
const OptionRow *optionNamed(const QString &name)
{
    for (const OptionRow &row : optionRows()) {
        if (row.names.contains(name))
            return &row;
    }
    return nullptr;
}

// The option a mistyped word stands for: "list", "/list", "-list", "LIST" -> "--list"; a null
// string where the word is no option's name.
QString meantOption(const QString &argument)
{
    QString name = argument;
    while (name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    name = name.section(QLatin1Char('='), 0, 0).toLower();
    if (name == QLatin1String("?")) // "/?", the help of Windows programs
        name = QStringLiteral("help");
    if (name == QLatin1String("minimized")) // the window's own switch
        return QStringLiteral("/minimized");
    if (name.isEmpty() || !optionNamed(name))
        return QString();
    return dashed(name);
}

// What follows an unknown word that stands for the option meant: " (gemeint: --list?)"; empty
// when it stands for none.
QString meantHint(const QString &meant)
{
    return meant.isEmpty() ? QString() : QStringLiteral(" (gemeint: ") + meant + QStringLiteral("?)");
}

// Options that Qt's window system reads from the command line of a window start, with one dash
// or two; such a start must stay a window start. Those of the first list take a value, given as
// the next argument.
const QStringList &windowSystemOptionsWithValue()
{
    static const QStringList names = {
        QStringLiteral("platform"),
        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowtitle"),
        QStringLiteral("qwindowicon"),
        QStringLiteral("session"),
        QStringLiteral("style"),
        QStringLiteral("stylesheet"),
        QStringLiteral("display"),
        QStringLiteral("geometry"),
        QStringLiteral("title"),
        QStringLiteral("icon"),
        QStringLiteral("name"),
        QStringLiteral("visual"),
        QStringLiteral("ncols"),
        QStringLiteral("cmap"),
    };
    return names;
}

// These take no value, so the argument after one of them is judged on its own in
// isConsoleCommand().
const QStringList &windowSystemSwitches()
{
    static const QStringList names = {
        QStringLiteral("qmljsdebugger"), QStringLiteral("reverse"), QStringLiteral("widgetcount"),
        QStringLiteral("nograb"),        QStringLiteral("dograb"),  QStringLiteral("sync"),
        QStringLiteral("testability"),
    };
    return names;
}

// The name of an option argument without its dashes and an "=value".
QString optionName(const QString &argument)
{
    // Expects an argument that starts with a dash, as one character is dropped in every case.
    // "--style=x" and "-style" both give "style"; unlike in meantOption(), upper and lower case
    // stay distinct.
    return argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
}

bool isWindowSystemOption(const QString &argument)
{
    const QString name = optionName(argument);
    return windowSystemOptionsWithValue().contains(name) || windowSystemSwitches().contains(name);
}

// "/list", "/help", "/?": the way Windows programs spell their commands (a path has more than
// one separator).
bool isSlashWord(const QString &argument)
{
    // "/home/user" has a second separator and is taken as a path, "/list" is not; a lone "/" is
    // too short to count.
    return argument.size() > 1 && argument.startsWith(QLatin1Char('/')) &&
           !argument.mid(1).contains(QLatin1Char('/')) && !argument.mid(1).contains(QLatin1Char('\\'));
}

// The first argument written with one dash where a command's options have two ("-list",
// "-release", "-help"; "-h" is the one short option), or "-" alone; values of options are left
// alone, so that "--release -x" names the target "-x". A null string when there is none.
QString singleDashOption(const QStringList &arguments)
{
    // This loop has to skip values just as the parser will consume them. If the two disagreed, a
    // value that begins with a dash would be refused, or a misspelled option would pass as a
    // value.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // After a bare "--" the parser takes everything as positional, so dashes no longer mark
        // options there; parse() refuses such arguments later as unexpected.
        if (argument == QLatin1String("--"))
            break;
        if (argument.startsWith(QLatin1String("--"))) {
            const OptionRow *row = optionNamed(optionName(argument));
            // "--message -x" uses up the next argument, "--message=-x" carries its value within
            // itself, and a switch such as "--tag" has none to skip.
            if (row && !row->valueName.isEmpty() && !argument.contains(QLatin1Char('=')))
                ++i;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-h"))
            return argument;
    }
    return QString();
}

QString mistypedOptionText(const QString &argument)
{
    const QString meant = meantOption(argument);
    return QStringLiteral("Unbekannte Option: ") + argument +
           (meant.isEmpty() ? QStringLiteral(" (Optionen beginnen mit \"--\")") : meantHint(meant));
}

// The parser that knows every option of the table.
void addOptions(QCommandLineParser &parser)
{
    for (const OptionRow &row : optionRows()) {
        QCommandLineOption option(row.names, row.description);
        if (!row.valueName.isEmpty())
            option.setValueName(row.valueName);
        parser.addOption(option);
    }
}

// Why the parser refused the arguments, in German: the parser's own texts are English, and the
// faults a user makes are said in his words.
QString parserErrorText(const QCommandLineParser &parser)
{
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString given = dashed(parser.unknownOptionNames().constFirst());
        const QString meant = meantOption(given);
        return QStringLiteral("Unbekannte Option: ") + given +
               (meant == given ? QString() : meantHint(meant));
    }
    // The other faults the parser reports: an option that takes a value came last, or one that
    // takes none was given one ("--list=x").
    const QString missingValue = QStringLiteral("Missing value after '");
    const QString unexpectedValue = QStringLiteral("Unexpected value after '");
    const QString text = parser.errorText();
    if (text.startsWith(missingValue))
        return QStringLiteral("Wert fehlt nach ") + text.mid(missingValue.size()).chopped(2) +
               QLatin1Char('.');
    if (text.startsWith(unexpectedValue))
        return QStringLiteral("Unerwarteter Wert nach ") + text.mid(unexpectedValue.size()).chopped(2) +
               QStringLiteral(" (die Option nimmt keinen Wert).");
    return QStringLiteral("Ungültige Argumente (") + text + QLatin1Char(')');
}

// Why the arguments name no command that can be run: --list and --release together, an option
// of a release without --release, or no command at all. Empty when they name one.
QString commandProblem(const QCommandLineParser &parser)
{
    const bool list = parser.isSet(QStringLiteral("list"));
    const bool release = parser.isSet(QStringLiteral("release"));
    if (list && release)
        return QStringLiteral("--list und --release lassen sich nicht verbinden.");
    if (release)
        return QString();
    for (const OptionRow &row : optionRows()) {
        if (row.group != Group::Commands && parser.isSet(row.names.constFirst()))
            return QStringLiteral("--") + row.names.constFirst() + QStringLiteral(" gilt nur mit --release.");
    }
    return list ? QString() : QStringLiteral("Kein Befehl: --list oder --release angeben.");
}

// The release's target, version and message, into request; why they cannot be had, or empty.
QString readReleaseValues(const QCommandLineParser &parser, CommandLineRequest &request)
{
    for (const QString &name : {QStringLiteral("release"), QStringLiteral("version"),
                                QStringLiteral("message"), QStringLiteral("notes-file")}) {
        if (parser.values(name).size() > 1)
            return QStringLiteral("--") + name + QStringLiteral(" ist mehrfach angegeben.");
    }
    request.target = parser.value(QStringLiteral("release")).trimmed();
    if (request.target.isEmpty())
        return QStringLiteral("--release braucht einen Zielnamen oder eine Projekt-ID.");
    // The dialog would propose the current version; a terminal run must say which one it makes.
    if (!parser.isSet(QStringLiteral("version")))
        return QStringLiteral("--release braucht --version <x.y.z>.");
    request.version = parser.value(QStringLiteral("version")).trimmed();
    if (request.version.isEmpty())
        return QStringLiteral("--version braucht eine Version (x.y.z).");
    // Checked as given: a version with blanks around it would not be the one the user typed.
    const QString givenVersion = parser.value(QStringLiteral("version"));
    if (!isReleaseVersion(givenVersion))
        return QStringLiteral("Ungültige Version: \"") + givenVersion +
               QStringLiteral("\" (erwartet: drei Zahlen aus den Ziffern 0-9 mit Punkten, z. B. 1.2.0).");
    request.version = givenVersion;
    request.hasMessage = parser.isSet(QStringLiteral("message"));
    request.message = parser.value(QStringLiteral("message"));
    return QString();
}

// Where the update text comes from, into request: the commits or a file, not both, and only
// with the installer steps. Why it cannot be had, or empty.
QString readUpdateTextSource(const QCommandLineParser &parser, CommandLineRequest &request)
{
    if (parser.isSet(QStringLiteral("notes-file"))) {
        request.notesFile = parser.value(QStringLiteral("notes-file"));
        if (request.notesFile.trimmed().isEmpty())
            return QStringLiteral("--notes-file braucht eine Datei.");
        if (request.notesFromGit)
            return QStringLiteral("--notes-from-git und --notes-file lassen sich nicht verbinden.");
    }
    // The text goes into the package, which only the installer steps write.
    if ((request.notesFromGit || !request.notesFile.isEmpty()) && request.noInstaller)
        return (request.notesFromGit ? QStringLiteral("--notes-from-git") : QStringLiteral("--notes-file")) +
               QStringLiteral(" braucht die Installer-Schritte (ohne --no-installer).");
    return QString();
}

} // namespace

// True means only that the terminal should answer, not that the arguments are valid: misspelled
// commands count too, and parse() then explains the fault. With no arguments after the program
// name the result is false.
bool CommandLineRequest::isConsoleCommand(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A lone "-" is left for the last check below, since it has no name to look up among the
        // window system's options.
        if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            if (!isWindowSystemOption(argument))
                return true; // a command, or a mistyped one
            // Its value is no command, whatever it reads.
            if (windowSystemOptionsWithValue().contains(optionName(argument)) &&
                !argument.contains(QLatin1Char('=')))
                ++i;
            continue;
        }
        // This must come before the check for slash words, which would otherwise send a minimized
        // window start to the terminal.
        if (argument.compare(QLatin1String("/minimized"), Qt::CaseInsensitive) == 0)
            continue;
        // A bare "-", a Windows-style "/list", or a command's name without its dashes: a
        // mistyped command, answered from the terminal rather than by a window.
        if (argument == QLatin1String("-") || isSlashWord(argument) || !meantOption(argument).isEmpty())
            return true;
    }
    return false;
}

CommandLineRequest CommandLineRequest::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser);

    CommandLineRequest request;
    auto fail = [&request](const QString &text) {
        request.kind = Kind::Error;
        request.error = text;
        return request;
    };

    // Parsed with one dash, "-release App -version 1.2.3" would run a release the user may not
    // have meant, and "-list" would be taken as -l -i -s -t: every such word is refused by name.
    if (const QString single = singleDashOption(arguments); !single.isEmpty())
        return fail(mistypedOptionText(single));
    if (!parser.parse(arguments))
        return fail(parserErrorText(parser));
    if (parser.isSet(QStringLiteral("help"))) {
        request.kind = Kind::Help;
        return request;
    }
    if (!parser.positionalArguments().isEmpty()) {
        const QString stray = parser.positionalArguments().constFirst();
        return fail(QStringLiteral("Unerwartetes Argument: ") + stray + meantHint(meantOption(stray)));
    }
    if (const QString problem = commandProblem(parser); !problem.isEmpty())
        return fail(problem);
    if (parser.isSet(QStringLiteral("list"))) {
        request.kind = Kind::List;
        return request;
    }

    if (const QString problem = readReleaseValues(parser, request); !problem.isEmpty())
        return fail(problem);
    for (const OptionRow &row : optionRows()) {
        if (row.flag)
            request.*row.flag = parser.isSet(row.names.constFirst());
    }
    if (const QString problem = readUpdateTextSource(parser, request); !problem.isEmpty())
        return fail(problem);
    request.kind = Kind::Release;
    return request;
}

QString CommandLineRequest::helpText()
{
    QString text =
        QStringLiteral("Aufruf: Fennwerk --list\n"
                       "        Fennwerk --release <Ziel> --version <x.y.z> [Optionen]\n"
                       "\n"
                       "Listet die Projekte oder führt einen Release ohne Fenster aus; das Protokoll\n"
                       "erscheint auf der Standardausgabe. Vorgaben der Optionen wie im Release-Dialog.\n"
                       "Ohne diese Optionen (oder mit /minimized) startet Fennwerk mit Fenster.\n");
    int width = 0;
    for (const OptionRow &row : optionRows())
        width = qMax(width, int(optionLabel(row).size()));
    bool first = true;
    Group group = Group::Commands;
    for (const OptionRow &row : optionRows()) {
        if (first || row.group != group) {
            text += QLatin1Char('\n') + groupTitle(row.group) + QLatin1Char('\n');
            group = row.group;
            first = false;
        }
        text += QStringLiteral("  ") + optionLabel(row).leftJustified(width + 2) + row.description +
                QLatin1Char('\n');
    }
    text +=
        QStringLiteral("\n"
                       "Beispiele:\n"
                       "  Fennwerk --list\n"
                       "  Fennwerk --release MeinProgramm --version 1.2.0 --tag\n"
                       "  Fennwerk --release \"Mein Programm\" --version 1.2.0   (die Bezeichnung)\n"
                       "  Fennwerk --release MeinProgramm --version 1.2.0 --no-installer --dry-run\n"
                       "  Fennwerk --release MeinProgramm --version 1.3.0 --tag --notes-from-git\n"
                       "  Fennwerk --release 1700000000000 --version 1.2.1 --message \"Fehler behoben\"\n"
                       "\n"
                       "Exit-Codes:\n"
                       "  0    Lauf abgeschlossen (bei --list, --help: ausgeführt); was er über sich\n"
                       "       nicht speichern konnte, nennt die Zusammenfassung als Warnung\n"
                       "  1    ein Schritt ist fehlgeschlagen, der Lauf konnte nicht beginnen (nichts\n"
                       "       verändert), oder die Prüfung vor dem Lauf fand Fehler\n"
                       "  2    falsche Argumente, unbekanntes oder mehrdeutiges Projekt\n"
                       "  130  abgebrochen (Strg+C), wie mit \"Abbrechen\"\n"
                       "\n"
                       "Windows: \"Fennwerk\" in der Eingabeaufforderung oder PowerShell startet\n"
                       "Fennwerk.com, die Konsolenfassung neben Fennwerk.exe: sie schreibt in die Konsole,\n"
                       "wartet auf das Ende des Laufs und setzt %ERRORLEVEL%; ohne diese Optionen startet\n"
                       "sie das Fenster (Fennwerk.exe) und kehrt sofort zurück.\n");
    return text;
}

TaskOptions CommandLineRequest::releaseOptions(const ProjektData &project) const
{
    TaskOptions options = defaultReleaseOptions(project);
    options.version = version;
    options.commitMessage = hasMessage ? message : QStringLiteral("v") + version;
    if (noClean)
        options.cleanUpProject = false;
    if (noBuild)
        options.buildProject = false;
    if (noVersionFile)
        options.updateVersionInFile = false;
    if (noGit)
        options.gitGroup = false;
    if (noCommit)
        options.gitAddAll = false;
    if (tag)
        options.add_git_tag = true;
    if (noPush)
        options.gitHochladen = false;
    if (noInstaller)
        options.installerGroup = false;
    if (fullCopy)
        options.copyRelease = false;
    if (noOffline)
        options.offline_installer = false;
    if (noOnline)
        options.online_installer = false;
    if (noRepo)
        options.repoGroup = false;
    if (noRepoUpdate)
        options.update_updater_repo = false;
    if (noPublish)
        options.commit_nad_push_u_repo = false;
    // The text itself is read by the caller (from git or the file) before the run.
    options.addUpdateText = notesFromGit || !notesFile.isEmpty();
    applyReleaseGroupRules(options);
    return options;
}
