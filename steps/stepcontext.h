#pragma once

#include "steps/runsummary.h"

#include <QString>

#include <functional>

class CommandRunner;
class FileGate;
class ProjektData;
class QProcess;
class SetupJournal;
struct TaskOptions;

// What the steps of one run work with: its project and options, the worker's four processes
// and its command runner, the gate for the project's files, the run's log and its interruption
// check. The worker fills it in and keeps everything alive for the whole run; the steps run in
// the worker thread.
//
// In a dry run the runner lists the commands that would change something, the gate lists the
// file operations, and changeProjectRecord() lists record changes; the steps are the same.
struct StepContext
{
    ProjektData *project = nullptr;
    const TaskOptions *options = nullptr;
    CommandRunner *runner = nullptr;
    FileGate *files = nullptr;
    bool dryRun = false;
    // A setup run's journal (see steps/setupjournal.h); null in other runs and in a dry run.
    SetupJournal *journal = nullptr;

    // Owned by the worker, living in the worker thread (see the worker for who runs what).
    QProcess *logProcess = nullptr;    // git commands whose output the log shows
    QProcess *auxProcess = nullptr;    // make clean, git probes, the offline installer
    QProcess *deployProcess = nullptr; // the deployment tool, the online installer
    QProcess *repoProcess = nullptr;   // the repository build

    // One line (or piece) of the run's log.
    std::function<void(const QString &)> log;
    // True once the run was asked to stop; checked between two commands.
    std::function<bool()> interruptionRequested;
    // Carries out a change of the project record in the user-interface thread, which owns the
    // project list, and saves the list afterwards when the record still belongs to one. False
    // when the list could not be saved (the run's log says why).
    std::function<bool(const std::function<void(ProjektData &)> &)> changeRecord;
    // Tells the run's summary that a step has been done (a dry run: gone through).
    std::function<void(RunSummary::Step)> confirm;

    void confirmStep(RunSummary::Step step) const
    {
        if (confirm)
            confirm(step);
    }

    // How the steps change the record: through changeRecord, or in a dry run only the line
    // " ?> Projekteintrag ändern: " + what (for example "Updater-Icon = " + the new path).
    // False when the changed record could not be saved; the step then fails.
    bool changeProjectRecord(const QString &what, const std::function<void(ProjektData &)> &change) const
    {
        if (dryRun) {
            log(QStringLiteral(" ?> Projekteintrag ändern: ") + what);
            return true;
        }
        return !changeRecord || changeRecord(change);
    }
};
