#include "console/consoleprogram.h"

#include "console/commandlinerequest.h"
#include "console/projectlookup.h"
#include "data/appdatadirectory.h"
#include "data/identity.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "platform/interruptnotifier.h"
#include "run/projectrunlock.h"
#include "run/worker.h"
#include "steps/preflight.h"
#include "steps/releasenotes.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

QString *g_errorEcho = nullptr;

void write(std::FILE *stream, const QString &text)
{
    if (stream == stderr && g_errorEcho)
        *g_errorEcho += text;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void printOut(const QString &text)
{
    write(stdout, text);
}

void printError(const QString &text)
{
    write(stderr, text + QLatin1Char('\n'));
}

void printOutBytes(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// A run refused because its project is in a run (text: the run going on).
void printRefusal(const QString &text)
{
    printError(QStringLiteral("Fennwerk: ") + text +
               QStringLiteral(" Ein zweiter Lauf desselben Projekts wird nicht gestartet; ein Probelauf "
                              "(--dry-run) geht."));
}

int badArguments(const QString &text)
{
    printError(QStringLiteral("Fennwerk: ") + text);
    printError(QStringLiteral("Hilfe: Fennwerk --help"));
    return ConsoleProgram::BadArguments;
}

// A list that is only written by the record changes of a run: the list saves itself when it is
// destroyed, which would create a file that was not there, and would put back this process's
// copy over whatever the window instance saved in the meantime.
struct ListWithoutFinalSave
{
    void operator()(ProjektDataList *list) const
    {
        list->filePath.clear();
        delete list;
    }
};
using ProjectList = std::unique_ptr<ProjektDataList, ListWithoutFinalSave>;

// The window's list, from the window's file: the path is taken before the organization name is
// set, as the window does, and only then is the organization set, so that the duration store
// and the settings are the window's as well.
ProjectList loadProjectList()
{
    ProjectList list(new ProjektDataList(appDataDirectory() + QStringLiteral("projectsList.settings")));
    QCoreApplication::setOrganizationName(Identity::organizationName);
    // Under the list's lock, as every process reads it; a holder that hangs does not stop a
    // run that only reads the list here (a save replaces the file whole, never in place).
    if (list->refresh(ProjektDataList::kLockWaitMs) == ProjektDataList::FileResult::NotLocked) {
        printError(QStringLiteral("Warnung: ") + list->problemText(ProjektDataList::FileResult::NotLocked));
        list->load();
    }
    if (list->lastRead().damaged())
        printError(QStringLiteral("Warnung: die Projektliste konnte nicht vollständig gelesen werden: ") +
                   QDir::toNativeSeparators(list->filePath));
    return list;
}

int listProjects()
{
    const ProjectList list = loadProjectList();
    QString text;
    for (const ProjektData *record : std::as_const(list->records)) {
        text += QString::number(record->projectId) + QLatin1Char('\t') + record->targetName() +
                QLatin1Char('\t') + record->currentVersion() + QLatin1Char('\t') +
                QDir::toNativeSeparators(record->projectDirectory()) + QLatin1Char('\n');
    }
    printOut(text);
    // On the error stream, so that a script reading the list still reads an empty one.
    if (list->records.isEmpty())
        printError(QStringLiteral("Keine Projekte."));
    return ConsoleProgram::Done;
}

// The project the command names; null with the message printed.
ProjektData *findProject(const ProjektDataList &list, const QString &target)
{
    const ProjectLookup lookup = ProjectLookup::find(list, target);
    if (!lookup.project)
        badArguments(lookup.message());
    return lookup.project;
}

// The update text the request names, into options; false, with the reason printed, when it
// cannot be had.
bool readUpdateText(const CommandLineRequest &request, const ProjektData &project, TaskOptions &options)
{
    if (request.notesFromGit) {
        const ReleaseNotes::FromGit notes = ReleaseNotes::fromGit(project, options.version);
        if (!notes.problem.isEmpty()) {
            printError(QStringLiteral("Fehler: kein Update-Text aus Git: ") + notes.problem);
            return false;
        }
        options.updateText = notes.text;
        printError(QStringLiteral("Hinweis: Update-Text aus ") +
                   (notes.previousTag.isEmpty() ? QStringLiteral("allen Commits (kein früheres Versionstag)")
                                                : QStringLiteral("den Commits seit ") + notes.previousTag) +
                   QLatin1Char('.'));
    } else if (!request.notesFile.isEmpty()) {
        QString error;
        if (!ReleaseNotes::readFile(request.notesFile, &options.updateText, &error)) {
            printError(QStringLiteral("Fehler: ") + error);
            return false;
        }
    }
    return true;
}

// The project's run lock, held while the release is checked, or none when the project is in a
// run elsewhere (with the refusal printed). Held, it keeps a release started at the same moment
// from checking the project while this one changes it: that one is refused, naming this one,
// instead of reporting what it found in the middle of this run. The run takes the lock itself
// when it starts (and is refused there should another one have come first).
std::unique_ptr<ProjectRunLock> lockAgainstOtherRuns(const ProjektData &project)
{
    auto lock = std::make_unique<ProjectRunLock>();
    if (lock->tryLock(project.projectId, 6))
        return lock;
    printRefusal(lock->refusal(project.projectName.isEmpty() ? project.targetName() : project.projectName));
    return nullptr;
}

// The check's findings on standard error, each said to be an error or a note.
void printFindings(const QList<PreflightFinding> &findings)
{
    for (const PreflightFinding &finding : findings)
        printError((finding.isError() ? QStringLiteral("Fehler: ") : QStringLiteral("Hinweis: ")) +
                   finding.text);
}

// The worker for the run, its record changes saved to the list file at listPath.
void prepareWorker(Worker &worker, const TaskOptions &options, bool dryRun, const QString &listPath,
                   qint64 projectId)
{
    worker.options = options;
    worker.dryRun = dryRun;
    worker.saveRecordChange = [listPath, projectId](const std::function<void(ProjektData &)> &change,
                                                    QString *error) {
        return ConsoleProgram::saveRecordChange(listPath, projectId, change, error);
    };
    // A duration that the store gives up in the background after the run's end still reaches the
    // terminal, while the program's end waits for the store (app/main.cpp).
    worker.lateLine = [](const QString &line) { printOutBytes(Worker::terminalText(line)); };
}

// Runs the worker to its end, its log on standard output and a Ctrl+C stopping it; how the run
// ended, or null, with the refusal printed, when it did not start.
std::optional<Worker::RunResult> runToEnd(Worker &worker, const InterruptNotifier &interrupts)
{
    QEventLoop loop;
    Worker::RunResult result = Worker::RunResult::NotEnded;
    QObject::connect(&worker, &Worker::newOutputForTerminal, &loop, &printOutBytes);
    QObject::connect(&worker, &Worker::runEnded, &loop, [&](Worker::RunResult ended) {
        result = ended;
        loop.quit();
    });
    QObject::connect(&interrupts, &InterruptNotifier::interrupted, &loop, [&] {
        if (interrupts.count() == 1)
            printError(QStringLiteral("Abbruch angefordert..."));
        worker.stopRun();
    });
    if (!worker.startRun(6)) {
        if (!worker.refusal().isEmpty())
            printRefusal(worker.refusal());
        return std::nullopt;
    }
    loop.exec();
    return result;
}

// What happened, once more where a script that keeps only the errors sees it; its last lines say
// what the run could not save about itself (a completed run is done all the same).
void printRunRecord(const Worker &worker)
{
    const QStringList summary = worker.runSummary();
    if (!summary.isEmpty())
        printError(summary.join(QLatin1Char('\n')));
    if (!worker.runLogFile().isEmpty())
        printError(QStringLiteral("Protokoll: ") + QDir::toNativeSeparators(worker.runLogFile()));
}

// The window's end texts, and the exit code for how the run ended. refusedByCheck: the check
// before the run found errors that a real run would not start with.
int endOfRun(Worker::RunResult result, bool dryRun, bool refusedByCheck)
{
    switch (result) {
    case Worker::RunResult::Completed:
        printError(dryRun ? QStringLiteral("Probelauf beendet – nichts wurde verändert.")
                          : QStringLiteral("Alle Aufgaben erfolgreich ausgeführt."));
        // The run it went through would not start as it is; a script that tries the dry run
        // first learns that from the exit code.
        if (refusedByCheck) {
            printError(
                QStringLiteral("Probelauf: ein echter Lauf würde nicht starten – die Prüfung vor dem Lauf "
                               "hat Fehler gefunden (--force startet trotzdem)."));
            return ConsoleProgram::Failed;
        }
        return ConsoleProgram::Done;
    case Worker::RunResult::Cancelled:
        printError(QStringLiteral("Abgebrochen."));
        return ConsoleProgram::Cancelled;
    case Worker::RunResult::Failed:
    case Worker::RunResult::NotEnded:
        break;
    }
    printError(dryRun ? QStringLiteral("Probelauf: der Lauf würde fehlschlagen – Details im Protokoll.")
                      : QStringLiteral("Fehlgeschlagen – Details im Protokoll."));
    return ConsoleProgram::Failed;
}

int runRelease(const CommandLineRequest &request)
{
    // From here on a Ctrl+C cancels the run instead of ending the program under its programs;
    // one that comes before the run has started is acted on as soon as it has.
    InterruptNotifier interrupts;

    const ProjectList list = loadProjectList();
    ProjektData *project = findProject(*list, request.target);
    if (!project)
        return ConsoleProgram::BadArguments;
    TaskOptions options = request.releaseOptions(*project);
    if (!readUpdateText(request, *project, options))
        return ConsoleProgram::Failed;
    // A project in a run elsewhere is refused before anything is checked.
    std::unique_ptr<ProjectRunLock> checking;
    if (!request.dryRun) {
        checking = lockAgainstOtherRuns(*project);
        if (!checking)
            return ConsoleProgram::Failed;
    }

    const QList<PreflightFinding> findings = checkBeforeRelease(*project, options);
    printFindings(findings);
    // A dry run goes through the whole run whatever the check found: it is how one sees
    // everything a real run would need, the findings among it.
    const bool refusedByCheck = hasPreflightError(findings) && !request.force;
    if (refusedByCheck && !request.dryRun) {
        printError(QStringLiteral(
            "Abgebrochen: die Prüfung vor dem Lauf hat Fehler gefunden (--force startet trotzdem)."));
        return ConsoleProgram::Failed;
    }

    Worker worker(project);
    prepareWorker(worker, options, request.dryRun, list->filePath, project->projectId);
    checking.reset(); // the run takes the lock as its own
    const std::optional<Worker::RunResult> result = runToEnd(worker, interrupts);
    if (!result)
        return ConsoleProgram::Failed;
    printRunRecord(worker);
    return endOfRun(*result, request.dryRun, refusedByCheck);
}

} // namespace

bool ConsoleProgram::saveRecordChange(const QString &listPath, qint64 projectId,
                                      const std::function<void(ProjektData &)> &change, QString *error)
{
    // The window instance or another run may have saved the list since this process read it: the
    // change is made on the file as it is now, under the list's lock, by the record's id, so
    // that nothing another process saved meanwhile is put back.
    ProjectList current(new ProjektDataList(listPath));
    QString refused;
    const ProjektDataList::FileResult saved = current->transact(
        [&](ProjektDataList &onDisk) {
            ProjektData *record = onDisk.findById(projectId);
            if (!record || onDisk.lastRead().damaged()) {
                refused = record ? QStringLiteral("die Projektliste ist beschädigt: ")
                                 : QStringLiteral("das Projekt steht nicht mehr in der Projektliste: ");
                return false;
            }
            change(*record);
            return true;
        },
        ProjektDataList::kLockWaitMs);
    switch (saved) {
    case ProjektDataList::FileResult::Done:
        return true;
    case ProjektDataList::FileResult::Declined:
        // Nothing to keep the change in: the run goes on.
        printError(QStringLiteral("Warnung: die Änderung am Projekt wurde nicht gespeichert, ") + refused +
                   QDir::toNativeSeparators(listPath));
        return true;
    case ProjektDataList::FileResult::NotSaved:
        if (error)
            *error = current->lastSaveError();
        printError(QStringLiteral("Fehler: die Projektliste konnte nicht gespeichert werden: ") +
                   current->lastSaveError());
        return false;
    case ProjektDataList::FileResult::NotLocked:
    case ProjektDataList::FileResult::NotRead:
        break;
    }
    if (error)
        *error = current->problemText(saved);
    printError(QStringLiteral("Fehler: die Änderung am Projekt wurde nicht gespeichert, ") +
               current->problemText(saved));
    return false;
}

int ConsoleProgram::run(const QStringList &arguments, QString *errorEcho)
{
    // The trace lines and diagnostics of the classes would bury the log, which says in its own
    // lines what went wrong; QT_LOGGING_RULES still turns them on, since its rules come after
    // these.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));

    struct Echo
    {
        explicit Echo(QString *echo) { g_errorEcho = echo; }
        ~Echo() { g_errorEcho = nullptr; }
    } echo(errorEcho);

    const CommandLineRequest request = CommandLineRequest::parse(arguments);
    switch (request.kind) {
    case CommandLineRequest::Kind::Help:
        printOut(CommandLineRequest::helpText());
        return Done;
    case CommandLineRequest::Kind::List:
        return listProjects();
    case CommandLineRequest::Kind::Release:
        return runRelease(request);
    case CommandLineRequest::Kind::Error:
        break;
    }
    return badArguments(request.error);
}
