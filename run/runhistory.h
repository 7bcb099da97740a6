#pragma once

#include "run/runresult.h"
#include "steps/runsummary.h"
#include "steps/taskoptions.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class ProjektData;

// The kept logs of task runs (setup, release and dry runs, from the window and from the command
// line): one UTF-8 text file per run in appDataDirectory() + "logs/". A file holds a header of
// "Key: value" lines (mode, project, start, duration, outcome, every option), an empty line and
// then the log as the progress window showed it, one line per line.
//
// File names begin with the start time in UTC, so that they sort by it whatever the clock's
// zone did meanwhile, followed by the process id and a number counted per process, which keeps
// runs apart that start in the same millisecond, in one process or in several. After each
// write only the newest kKeptRuns run files are kept; files of other names are left alone, and
// another process pruning at the same time does no harm.
class RunHistory
{
public:
    static constexpr int kKeptRuns = 200;

    struct Run
    {
        int mode = 0;
        bool dryRun = false;
        // Read when the file is written; may be null (the project fields stay empty).
        const ProjektData *project = nullptr;
        TaskOptions options;
        QDateTime started;
        qint64 durationMs = 0;
        Fennwerk::RunResult result = Fennwerk::RunResult::NotEnded;
        // The steps the run confirmed so far.
        RunSummary summary;
    };

    // A run whose file still said "läuft" although its process was gone: the program ended
    // under it (a kill, a crash, a power cut). Its file now says "Unterbrochen".
    struct CutOffRun
    {
        QString file;
        QString project;
        QString version;
        QString started;         // as the file's header gives it
        QString lastLogLine;     // the last line of its log that is not empty
        QStringList unconfirmed; // chosen steps it could not confirm (RunSummary::unconfirmed)
    };

    // appDataDirectory() + "logs/".
    static QString folderPath();

    // Writes the run's file into folder (created when missing) and prunes the folder. log holds
    // the pieces as newOutput() emitted them. Returns the file's path, or an empty string after
    // a warning when the file could not be written (*error, when given, then names the file and
    // the system's reason).
    static QString write(const Run &run, const QStringList &log, QString *error = nullptr);
    static QString write(const Run &run, const QStringList &log, const QString &folder,
                         QString *error = nullptr);

    // The file a run starts with, written when it starts: its header says "Ergebnis: läuft" and
    // keeps the room of liveConfirmedWidth() for the confirmed steps; written without a sync
    // (it replaces no file, and a killed program still leaves it). Temporary files that
    // cut-off saves left in folder are removed first. Returns its path, or an empty string after
    // a warning (*error, when given, then names the file and the system's reason).
    static QString begin(const Run &run, const QString &folder, QString *error = nullptr);
    // Writes the file at path anew, as a whole: header and log as they are now. The old file
    // stays as it was when that fails.
    static bool rewrite(const QString &path, const Run &run, const QStringList &log,
                        QString *error = nullptr);

    // Marks every run file of folder that says "läuft" although the process named in its name
    // no longer runs (or is this one, which has not started it) as "Unterbrochen" and returns
    // them, oldest first.
    static QList<CutOffRun> markCutOffRuns(const QString &folder);

    // "20261221-143005-123_<pid>_<n>_<target>.txt" for a start at that moment (UTC), with the
    // target reduced to characters that every file system takes.
    static QString fileName(const QDateTime &started, const QString &target);

    // Run files in folder (other files left out), oldest first.
    static QStringList runFiles(const QString &folder);

    // Removes all but the newest keep run files of folder.
    static void prune(const QString &folder, int keep = kKeptRuns);

    // "Abgeschlossen", "Fehlgeschlagen" or "Abgebrochen"; "läuft" while the run goes on.
    static QString outcomeWord(Fennwerk::RunResult result);

    // The "Key: value" lines of the file's header, each ended by a line break. With
    // confirmedWidth, the last line's value (the confirmed steps, "Bestätigt") is filled with
    // blanks to that many characters: the file of a run that goes on keeps that room, so that
    // each confirmed step is written in its place, and the log behind the header stays where it
    // is. Readers take the value without the blanks.
    static QString header(const Run &run, int confirmedWidth = 0);
    // The room a run's file keeps for its confirmed steps: every step's key, and enough besides
    // for the closing header (outcome and duration) to take the place of the first one.
    static int liveConfirmedWidth();

    // One log piece as the progress window shows it: every line after the first indented by
    // four blanks, line breaks of any kind as "\n".
    static QString shownPiece(const QString &piece);
    // A shown piece as the file keeps it: without the indented empty line after a piece that
    // ends with its line break (the file ends every piece with one).
    static QByteArray withoutClosingBreak(const QByteArray &shown);
};
