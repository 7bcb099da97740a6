#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class ProjektData;

// The program when started from a terminal with a command (see CommandLineRequest): it reads
// the same project list, settings and duration store as the window, but opens no window, wakes
// no running instance and needs no display. A release runs the same worker with the same steps
// and log lines as the window's release; the log goes to standard output as it comes, findings,
// errors and the outcome go to standard error.
//
// Exit codes: 0 done (a release completed), 1 a step failed or the check before the run found
// an error (without --force; a dry run goes through the whole run all the same), 2 bad
// arguments or an unknown or ambiguous project, 130 the run was cancelled by Ctrl+C (or
// SIGTERM), which stops it as "Abbrechen" does.
class ConsoleProgram
{
public:
    enum ExitCode { Done = 0, Failed = 1, BadArguments = 2, Cancelled = 130 };

    // Needs the application object (a QCoreApplication is enough); arguments start with the
    // program's own name. With errorEcho, everything written to standard error is also kept
    // there, for a start without a console, where nobody would read it.
    static int run(const QStringList &arguments, QString *errorEcho = nullptr);

    // A run's record change, made on the list file at listPath as it is now: under the list's
    // lock, to the record with the id, beside the window and other runs that change the file.
    // A change that has no place (the project gone, the list damaged) is told on standard error
    // as a warning; one that could not be saved (the lock not had within
    // ProjektDataList::kLockWaitMs, the file not read or not written) as an error, and false
    // then, with *error naming the file and the reason.
    static bool saveRecordChange(const QString &listPath, qint64 projectId,
                                 const std::function<void(ProjektData &)> &change, QString *error = nullptr);
};
