#include "run/runhistory.h"

#include "data/datafolders.h"
#include "data/projektdata.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/processprobe.h"
#include "run/runhistoryfile.h"
#include "steps/releasenotes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>

namespace {

// Runs of one process that start in the same millisecond still get names of their own.
std::atomic<quint64> g_runNumber{0};

constexpr qsizetype kLongestTarget = 64;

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
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return value;
}

// The update text the run was given, on one line ("\n" between its lines); empty without one.
QString updateTextValue(const TaskOptions &options)
{
    return options.addUpdateText ? ReleaseNotes::cleaned(options.updateText) : QString();
}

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
    return DataFolders::runHistory();
}

QString RunHistory::fileName(const QDateTime &started, const QString &target)
{
    return started.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QLatin1Char('_') +
           QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_') +
           QString::number(++g_runNumber) + QLatin1Char('_') + safeForFileName(target) +
           QStringLiteral(".txt");
}

QString RunHistory::outcomeWord(Fennwerk::RunResult result)
{
    switch (result) {
    case Fennwerk::RunResult::Completed:
        return QStringLiteral("Abgeschlossen");
    case Fennwerk::RunResult::Failed:
        return QStringLiteral("Fehlgeschlagen");
    case Fennwerk::RunResult::Cancelled:
        return QStringLiteral("Abgebrochen");
    case Fennwerk::RunResult::NotEnded:
        break;
    }
    return QStringLiteral("läuft");
}

int RunHistory::liveConfirmedWidth()
{
    RunSummary all;
    for (unsigned bit = 1; bit != 0 && bit <= unsigned(RunSummary::Step::BranchPublished); bit <<= 1)
        all.confirm(RunSummary::Step(bit));
    // "Ergebnis: läuft" may become "Ergebnis: Fehlgeschlagen", a duration of "0.000 s" one of
    // days; the keys are ASCII, so characters are bytes.
    constexpr int kClosingGrowth = 48;
    return int(all.keys().size()) + kClosingGrowth;
}

QString RunHistory::header(const Run &run, int confirmedWidth)
{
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
        {QStringLiteral("Programm bauen"), yesNo(o.buildProject)},
        {QStringLiteral("Update-Text"), updateTextValue(o)},
        // Last: a run that goes on writes its confirmed steps into this line's room.
        {QStringLiteral("Bestätigt"), run.summary.keys().leftJustified(confirmedWidth)},
    };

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
    shown.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
    shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return shown;
}

QByteArray RunHistory::withoutClosingBreak(const QByteArray &shown)
{
    // A program's output ends with its line break, which shownPiece() indents like every other;
    // the file's own break after the piece ends that line.
    if (shown.endsWith("\n    "))
        return shown.chopped(5);
    return shown;
}

QString RunHistory::write(const Run &run, const QStringList &log, QString *error)
{
    return write(run, log, folderPath(), error);
}

namespace {

// The folder of the run files, created when missing; false after a warning.
bool makeFolder(const QString &folder, QString *error)
{
    if (QDir().mkpath(folder))
        return true;
    const QString why =
        QDir::toNativeSeparators(folder) + QStringLiteral(": der Ordner lässt sich nicht anlegen");
    qWarning().noquote() << QStringLiteral("Das Protokoll des Laufs konnte nicht geschrieben werden: ") + why;
    if (error)
        *error = why;
    return false;
}

} // namespace

QString RunHistory::write(const Run &run, const QStringList &log, const QString &folder, QString *error)
{
    if (!makeFolder(folder, error))
        return QString();
    const QString path =
        QDir(folder).filePath(fileName(run.started, run.project ? run.project->targetName() : QString()));
    if (!rewrite(path, run, log, error))
        return QString();
    prune(folder);
    return path;
}

QString RunHistory::begin(const Run &run, const QString &folder, QString *error)
{
    if (!makeFolder(folder, error))
        return QString();
    // A run that was cut off between the start and the rename of a save left its temporary file.
    AtomicFile::removeLeftovers(folder);
    const QString path =
        QDir(folder).filePath(fileName(run.started, run.project ? run.project->targetName() : QString()));
    // The file ends after the header's empty line, so that the log can be appended as it comes.
    // A new file that replaces none, and what matters is that it is there before the run's first
    // change, also when this program is killed: the system has it once the rename is done. It is
    // not synced, which spares the run's start a wait on the disk; only a power cut may take it
    // (the log appended to it is not synced either), never the project's files, which are.
    QString why;
    if (!AtomicFile::save(path, header(run, liveConfirmedWidth()).toUtf8() + '\n', &why,
                          AtomicFile::NotSynced)) {
        qWarning().noquote() << QStringLiteral("Das Protokoll des Laufs konnte nicht geschrieben werden: ") +
                                    why;
        if (error)
            *error = why;
        return QString();
    }
    prune(folder);
    return path;
}

bool RunHistory::rewrite(const QString &path, const Run &run, const QStringList &log, QString *error)
{
    // Piece by piece: a log of a hundred thousand lines is not copied whole once more; pieces are
    // gathered into writes of some size, each checked.
    constexpr qsizetype kChunk = 256 * 1024;
    AtomicFile file(path);
    bool ok = file.open();
    QByteArray pending = header(run).toUtf8() + '\n';
    // Each piece ends with a line break; a file with no log yet ends after the empty line, so
    // that pieces can be appended to it as they come (run/runhistoryfile.h).
    for (qsizetype i = 0; ok && i < log.size(); ++i) {
        pending += withoutClosingBreak(shownPiece(log.at(i)).toUtf8());
        pending += '\n';
        if (pending.size() >= kChunk) {
            ok = file.write(pending);
            pending.clear();
        }
    }
    ok = ok && file.write(pending) && file.commit();
    if (!ok) {
        qWarning().noquote() << QStringLiteral("Das Protokoll des Laufs konnte nicht geschrieben werden: ") +
                                    file.errorString();
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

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
    for (qsizetype i = 0; i < names.size() - keep; ++i) {
        const QString path = dir.filePath(names.at(i));
        // Another process that prunes at the same time may have removed it already.
        if (!QFile::remove(path) && QFileInfo::exists(path))
            qWarning().noquote() << QStringLiteral("Old run log could not be removed: ") + path;
    }
}

namespace {

// The pid in a run file's name: "<start>_<pid>_<n>_<target>.txt".
qint64 pidOfRunFile(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('_'));
    return parts.size() >= 4 ? parts.at(1).toLongLong() : 0;
}

bool yes(const QHash<QString, QString> &header, const QString &key)
{
    return header.value(key) == QLatin1String("ja");
}

} // namespace

QList<RunHistory::CutOffRun> RunHistory::markCutOffRuns(const QString &folder)
{
    QList<CutOffRun> cutOff;
    const QDir dir(folder);
    const QString running = QStringLiteral("Ergebnis: ") + outcomeWord(Fennwerk::RunResult::NotEnded);
    for (const QString &name : runFiles(folder)) {
        const qint64 pid = pidOfRunFile(name);
        // A run of another instance that still goes on is left alone.
        if (pid != QCoreApplication::applicationPid() && Platform::processIsRunning(pid))
            continue;
        const QString path = dir.filePath(name);
        if (RunHistoryFile::isLive(path))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        const qsizetype headerEnd = text.indexOf(QStringLiteral("\n\n"));
        if (headerEnd < 0)
            continue;
        const QStringList headerLines = text.left(headerEnd).split(QLatin1Char('\n'));
        if (!headerLines.contains(running))
            continue;

        QHash<QString, QString> header;
        for (const QString &line : headerLines) {
            const qsizetype colon = line.indexOf(QStringLiteral(": "));
            if (colon > 0)
                header.insert(line.left(colon), line.mid(colon + 2));
        }
        // The header as a finished run's file has it: the room kept for confirmed steps goes.
        QStringList marked;
        for (const QString &line : headerLines) {
            QString kept = line == running ? QStringLiteral("Ergebnis: Unterbrochen") : line;
            while (kept.endsWith(QLatin1Char(' ')))
                kept.chop(1);
            marked << kept;
        }
        const QString rewritten = marked.join(QLatin1Char('\n')) + text.mid(headerEnd);
        QString error;
        if (!AtomicFile::save(path, rewritten.toUtf8(), &error)) {
            qWarning().noquote() << QStringLiteral("Das Protokoll eines abgebrochenen Laufs konnte nicht "
                                                   "als unterbrochen markiert werden: ") +
                                        error;
            continue;
        }

        CutOffRun run;
        run.file = path;
        run.project = header.value(QStringLiteral("Projekt"));
        run.version = header.value(QStringLiteral("Version"));
        run.started = header.value(QStringLiteral("Beginn"));
        const QStringList logLines = text.mid(headerEnd + 2).split(QLatin1Char('\n'));
        for (qsizetype i = logLines.size() - 1; i >= 0; --i) {
            if (!logLines.at(i).trimmed().isEmpty()) {
                run.lastLogLine = logLines.at(i);
                break;
            }
        }
        TaskOptions options;
        options.version = run.version;
        options.updateVersionInFile = yes(header, QStringLiteral("Version in Datei schreiben"));
        options.cleanUpProject = yes(header, QStringLiteral("Projekt aufräumen"));
        options.gitGroup = yes(header, QStringLiteral("Git-Schritte"));
        options.gitAddAll = yes(header, QStringLiteral("Git alle Änderungen committen"));
        options.add_git_tag = yes(header, QStringLiteral("Git-Versionstag"));
        options.gitHochladen = yes(header, QStringLiteral("Git Änderungen hochladen"));
        options.installerGroup = yes(header, QStringLiteral("Installer-Schritte"));
        options.copyRelease = yes(header, QStringLiteral("Nur Programmdatei austauschen"));
        options.offline_installer = yes(header, QStringLiteral("Offline-Installer"));
        options.online_installer = yes(header, QStringLiteral("Online-Installer"));
        options.repoGroup = yes(header, QStringLiteral("Repository-Schritte"));
        options.update_updater_repo = yes(header, QStringLiteral("Repository aktualisieren"));
        options.commit_nad_push_u_repo = yes(header, QStringLiteral("Repository hochladen"));
        options.buildProject = yes(header, QStringLiteral("Programm bauen"));
        // Only whether there was one counts here.
        options.updateText = header.value(QStringLiteral("Update-Text"));
        options.addUpdateText = !options.updateText.isEmpty();
        // Only a release run has steps to confirm.
        if (header.value(QStringLiteral("Modus")).startsWith(QLatin1String("6")) &&
            !yes(header, QStringLiteral("Probelauf")))
            run.unconfirmed =
                RunSummary::fromKeys(header.value(QStringLiteral("Bestätigt"))).unconfirmed(options);
        cutOff.append(run);
    }
    return cutOff;
}
