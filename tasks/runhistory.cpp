/*
 * Keeps one text file per run in a log folder: a header of "key: value" lines, an empty line, then
 * the log as the progress window showed it. Writing builds the file's name and header, sends each
 * log piece through the same conversion of line breaks, and puts the file in place in one step.
 * Only then are the oldest files removed. The name ties these parts together: it begins with the
 * start time, so sorting by name puts the oldest first, and its form tells run files from others
 * in the folder.
 */
#include "tasks/runhistory.h"

#include "data/appdatadirectory.h"
#include "data/projektdata.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <atomic>

namespace {

// Runs of one process that start in the same millisecond still get names of their own.
std::atomic<quint64> g_runNumber{0};

// Counted in UTF-16 units and applied to the target's part alone; time, process id, run number and
// ending come on top.
constexpr qsizetype kLongestTarget = 64;

// Must accept what fileName() builds: a name that does not match is never listed by runFiles() and
// so never pruned. Change the two together.
const QRegularExpression &runFilePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}_\\d+_\\d+_.+\\.txt$"));
    return pattern;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("ja") : QStringLiteral("nein");
}

QString modeText(int mode)
{
    switch (mode) {
    case 4:
        return QStringLiteral("4 (Einrichtung eines neuen Projekts)");
    case 5:
        return QStringLiteral("5 (Einrichtung nach geänderten Einstellungen)");
    case 6:
        return QStringLiteral("6 (Veröffentlichung)");
    default:
        return QString::number(mode) + QStringLiteral(" (ohne Schritte)");
    }
}

// A header line must stay one line, whatever a commit message holds.
QString oneLine(QString value)
{
    // The pair goes first: "a\r\nb" gets one visible \n, whereas replacing the single characters
    // first would give two.
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return value;
}

// Turns "My App/2" into "My_App_2". A character outside the basic plane is seen as two surrogates,
// neither a letter nor a number, and becomes two underscores, so the cut at the longest length
// cannot leave half a character behind. The result is never empty, which the file name pattern
// relies on.
QString safeForFileName(const QString &target)
{
    QString safe;
    for (const QChar c : target.left(kLongestTarget)) {
        const bool kept =
            c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.');
        safe += kept ? c : QLatin1Char('_');
    }
    // A name of dots alone would read as a folder on some systems.
    if (safe.isEmpty() ||
        std::all_of(safe.cbegin(), safe.cend(), [](QChar c) { return c == QLatin1Char('.'); }))
        safe = QStringLiteral("Lauf");
    return safe;
}

} // namespace

QString RunHistory::folderPath()
{
    // "logs" is joined on directly, so appDataDirectory() has to end with a separator.
    return appDataDirectory() + QStringLiteral("logs") + Platform::nativeFolderSeparator();
}

QString RunHistory::fileName(const QDateTime &started, const QString &target)
{
    // UTC keeps the names in order of time when the local clock is set back an hour. The start
    // must be a valid time, since an invalid one gives empty text and a name the pattern rejects.
    // Each call uses up a run number, so calling twice for one run gives two different names.
    return started.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QLatin1Char('_') +
           QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_') +
           QString::number(++g_runNumber) + QLatin1Char('_') + safeForFileName(target) +
           QStringLiteral(".txt");
}

QString RunHistory::outcomeWord(Worker::RunResult result)
{
    switch (result) {
    case Worker::RunResult::Completed:
        return QStringLiteral("Abgeschlossen");
    case Worker::RunResult::Failed:
        return QStringLiteral("Fehlgeschlagen");
    case Worker::RunResult::Cancelled:
        return QStringLiteral("Abgebrochen");
    case Worker::RunResult::NotEnded:
        break;
    }
    return QStringLiteral("Nicht beendet");
}

QString RunHistory::header(const Run &run)
{
    // May be null; the project lines then keep their keys with empty values, so the header has the
    // same lines for every run.
    const ProjektData *project = run.project;
    const TaskOptions &o = run.options;
    // The start with the offset the clock had then, so that the time reads as the user saw it.
    const QDateTime started = run.started.toOffsetFromUtc(run.started.offsetFromUtc());

    // In the order the release dialog offers the options.
    const struct
    {
        QString key;
        QString value;
    } lines[] = {
        {QStringLiteral("Modus"), modeText(run.mode)},
        {QStringLiteral("Probelauf"), yesNo(run.dryRun)},
        {QStringLiteral("Projekt"), project ? project->projectName : QString()},
        {QStringLiteral("Ziel"), project ? project->targetName() : QString()},
        {QStringLiteral("Projekt-ID"), project ? QString::number(project->projectId) : QString()},
        {QStringLiteral("Projektordner"),
         project ? QDir::toNativeSeparators(project->projectDirectory()) : QString()},
        {QStringLiteral("Beginn"), started.toString(Qt::ISODateWithMs)},
        {QStringLiteral("Dauer"),
         QString::number(double(run.durationMs) / 1000.0, 'f', 3) + QStringLiteral(" s")},
        {QStringLiteral("Ergebnis"), outcomeWord(run.result)},
        {QStringLiteral("Version"), o.version},
        {QStringLiteral("Commit-Nachricht"), o.commitMessage},
        {QStringLiteral("Version in Datei schreiben"), yesNo(o.updateVersionInFile)},
        {QStringLiteral("Projekt aufräumen"), yesNo(o.cleanUpProject)},
        {QStringLiteral("Git-Schritte"), yesNo(o.gitGroup)},
        {QStringLiteral("Git alle Änderungen committen"), yesNo(o.gitAddAll)},
        {QStringLiteral("Git-Versionstag"), yesNo(o.add_git_tag)},
        {QStringLiteral("Git Änderungen hochladen"), yesNo(o.gitHochladen)},
        {QStringLiteral("Installer-Schritte"), yesNo(o.installerGroup)},
        {QStringLiteral("Nur Programmdatei austauschen"), yesNo(o.copyRelease)},
        {QStringLiteral("Offline-Installer"), yesNo(o.offline_installer)},
        {QStringLiteral("Online-Installer"), yesNo(o.online_installer)},
        {QStringLiteral("Repository-Schritte"), yesNo(o.repoGroup)},
        {QStringLiteral("Repository aktualisieren"), yesNo(o.update_updater_repo)},
        {QStringLiteral("Repository hochladen"), yesNo(o.commit_nad_push_u_repo)},
    };

    // Each line, the last included, ends in a line feed; write() needs this so that its own extra
    // one makes an empty line.
    QString text;
    for (const auto &line : lines)
        text += line.key + QStringLiteral(": ") + oneLine(line.value) + QLatin1Char('\n');
    return text;
}

QString RunHistory::shownPiece(const QString &piece)
{
    // What the progress window does with a piece, then the breaks it shows as lines (a lone
    // carriage return too) become the file's line feeds.
    QString shown = piece;
    // Only line feeds get the indentation, and they must get it before the other breaks become
    // line feeds: "a\r\nb\rc" ends as "a", an indented "b" and an unindented "c".
    shown.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    // Has to come before the lone carriage returns are replaced, or each pair would end as two
    // breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
    shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return shown;
}

QString RunHistory::write(const Run &run, const QStringList &log)
{
    return write(run, log, folderPath());
}

// Returns the path of the finished file, or an empty string after a warning.
QString RunHistory::write(const Run &run, const QStringList &log, const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << QStringLiteral("Run log folder could not be created: ") + folder;
        return QString();
    }
    const QString path =
        QDir(folder).filePath(fileName(run.started, run.project ? run.project->targetName() : QString()));

    // Piece by piece: a log of a hundred thousand lines is not copied whole once more.
    QSaveFile file(path);
    // The results of the open and of the single writes need no handling here: QSaveFile remembers
    // a failed write, and commit() then returns false, as it does when the file was never opened.
    // Until the commit nothing appears under the final name.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(header(run).toUtf8());
        file.write("\n");
        for (qsizetype i = 0; i < log.size(); ++i) {
            // The line feed stands between pieces and one more closes the file, so an empty log
            // still leaves a complete last line.
            if (i > 0)
                file.write("\n");
            file.write(shownPiece(log.at(i)).toUtf8());
        }
        file.write("\n");
    }
    if (!file.commit()) {
        qWarning().noquote() << QStringLiteral("Run log could not be written: ") + path +
                                    QStringLiteral(": ") + file.errorString();
        return QString();
    }
    // Reached only after a successful commit, so a failed write costs no older log. The new file
    // counts among those kept.
    prune(folder);
    return path;
}

// Oldest first. Files of other names are left out, which keeps prune() from deleting them. A
// folder that does not exist gives an empty list.
QStringList RunHistory::runFiles(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &name) { return !runFilePattern().match(name).hasMatch(); }),
                names.end());
    std::sort(names.begin(), names.end());
    return names;
}

void RunHistory::prune(const QString &folder, int keep)
{
    const QStringList names = runFiles(folder);
    const QDir dir(folder);
    // The difference is signed: with 3 files and a keep of 5 it is -2 and nothing is removed; with
    // 7 files the first two go. A negative keep would run past the end of the list.
    for (qsizetype i = 0; i < names.size() - keep; ++i) {
        const QString path = dir.filePath(names.at(i));
        // Another process that prunes at the same time may have removed it already.
        if (!QFile::remove(path) && QFileInfo::exists(path))
            qWarning().noquote() << QStringLiteral("Old run log could not be removed: ") + path;
    }
}
