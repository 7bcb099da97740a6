/*
 * Turns the options of a release run and the steps it confirmed into text: short key words for
 * storage and German lines for the user. The options are first translated into an ordered list of
 * chosen steps, each with its wordings for planned, done and not done. The closing summary and the
 * report on a cut-off run both walk that list and look up each step in the confirmed flags, so a
 * step that was not chosen is never mentioned. The key words travel separately, through one table
 * that is read in both directions.
 */
#include "steps/runsummary.h"

#include "steps/releasenotes.h"

#include <QList>

namespace {

using Step = RunSummary::Step;

// The words are stored and read back later, so changing one makes an already stored list lose that
// step without any error. A new step needs an entry here, otherwise keys() leaves it out and it is
// gone after a round trip.
const struct
{
    Step step;
    const char *key;
} kKeys[] = {
    {Step::VersionWritten, "version"},
    {Step::Built, "build"},
    {Step::PackageCopied, "package"},
    {Step::Committed, "commit"},
    {Step::Tagged, "tag"},
    {Step::Pushed, "push"},
    {Step::OfflineInstaller, "offline"},
    {Step::OnlineInstaller, "online"},
    {Step::Repository, "repository"},
    {Step::Published, "publish"},
    {Step::NothingToCommit, "commit-unchanged"},
    {Step::TagExisted, "tag-existing"},
    {Step::BranchPublished, "publish-branch"},
    {Step::UpdateText, "update-text"},
    {Step::Checksums, "checksums"},
};

// One chosen step of a run: what it does, and how a summary says that it did or did not.
struct ChosenStep
{
    Step step;
    QString task; // "Programm bauen"
    QString done; // "Programm gebaut"
    QString notDone;
};

// The update text the run puts into the package; empty when it puts none there.
QString chosenUpdateText(const TaskOptions &o)
{
    // A text that is empty after cleaning counts as no text, so the step is not chosen at all. The
    // summary and the choice of the step both go through here and therefore agree on the wording.
    return o.installerGroup && o.addUpdateText ? ReleaseNotes::cleaned(o.updateText) : QString();
}

// The order of the appends is the order of the lines the user reads. An empty target leaves a
// placeholder in the checksum file's name.
QList<ChosenStep> chosenSteps(const TaskOptions &o, const QString &target = QString())
{
    const QString version = o.version;
    const QString tag = QStringLiteral("v") + version;
    // The installer and repository options may stay set while both groups are off; without this
    // condition such leftovers would count as chosen steps.
    const bool builds = o.installerGroup || o.repoGroup;
    QList<ChosenStep> steps;
    if (o.updateVersionInFile)
        steps.append(
            {Step::VersionWritten,
             QStringLiteral("Version ") + version + QStringLiteral(" in die Versionsdatei schreiben"),
             QStringLiteral("Version ") + version + QStringLiteral(" steht in der Versionsdatei"),
             QStringLiteral("Version ") + version +
                 QStringLiteral(" nicht in die Versionsdatei geschrieben")});
    // These wordings end in a colon because lines() puts the text itself below them.
    if (!chosenUpdateText(o).isEmpty())
        steps.append({Step::UpdateText, QStringLiteral("Update-Text in package.xml schreiben:"),
                      QStringLiteral("Update-Text in package.xml geschrieben:"),
                      QStringLiteral("Update-Text nicht in package.xml geschrieben:")});
    if (o.buildProject)
        steps.append({Step::Built, QStringLiteral("Programm bauen"), QStringLiteral("Programm gebaut"),
                      QStringLiteral("Programm nicht gebaut")});
    if (o.installerGroup)
        steps.append({Step::PackageCopied, QStringLiteral("Programm ins Installer-Paket kopieren"),
                      QStringLiteral("Programm ins Installer-Paket kopiert"),
                      QStringLiteral("Programm nicht ins Installer-Paket kopiert")});
    if (o.gitGroup && o.gitAddAll)
        steps.append({Step::Committed, QStringLiteral("Commit anlegen"), QStringLiteral("Commit angelegt"),
                      QStringLiteral("kein Commit angelegt")});
    if (o.gitGroup && o.add_git_tag)
        steps.append({Step::Tagged, QStringLiteral("Tag ") + tag + QStringLiteral(" anlegen"),
                      QStringLiteral("Tag ") + tag + QStringLiteral(" angelegt"),
                      QStringLiteral("Tag ") + tag + QStringLiteral(" nicht angelegt")});
    if (o.gitGroup && o.gitHochladen)
        steps.append({Step::Pushed, QStringLiteral("Commit und Tags hochladen"),
                      QStringLiteral("Commit und Tags hochgeladen"),
                      QStringLiteral("Commit und Tags nicht hochgeladen")});
    if (builds && o.offline_installer)
        steps.append({Step::OfflineInstaller, QStringLiteral("Offline Installer bauen"),
                      QStringLiteral("Offline Installer gebaut"),
                      QStringLiteral("Offline Installer nicht gebaut")});
    if (builds && o.online_installer)
        steps.append({Step::OnlineInstaller, QStringLiteral("Online Installer bauen"),
                      QStringLiteral("Online Installer gebaut"),
                      QStringLiteral("Online Installer nicht gebaut")});
    if (builds && o.update_updater_repo)
        steps.append({Step::Repository, QStringLiteral("Repository bauen"),
                      QStringLiteral("Repository gebaut"), QStringLiteral("Repository nicht gebaut")});
    // Checksums have no option of their own: either installer brings the step along, while a run
    // that builds only the repository has none.
    if (builds && (o.offline_installer || o.online_installer)) {
        // With target "App" and version "1.2.0" this gives installer/App-1.2.0-SHA256SUMS.txt.
        const QString file = QStringLiteral("installer/") +
                             (target.isEmpty() ? QStringLiteral("<Ziel>") : target) + QLatin1Char('-') +
                             version + QStringLiteral("-SHA256SUMS.txt");
        steps.append({Step::Checksums, QStringLiteral("Prüfsummen der Installer schreiben: ") + file,
                      QStringLiteral("Prüfsummen der Installer: ") + file,
                      QStringLiteral("keine Prüfsummen der Installer geschrieben")});
    }
    if (builds && o.commit_nad_push_u_repo)
        steps.append({Step::Published, QStringLiteral("Repository veröffentlichen"),
                      QStringLiteral("Repository veröffentlicht"),
                      QStringLiteral("Repository nicht veröffentlicht")});
    return steps;
}

// A step counts as done also in the form it took when there was nothing left to do.
bool reached(const RunSummary &summary, Step step)
{
    // NothingToCommit and TagExisted are outcomes, not steps to choose: chosenSteps() never lists
    // them, so they have to be matched to the commit and the tag here.
    switch (step) {
    case Step::Committed:
        return summary.confirmed(Step::Committed) || summary.confirmed(Step::NothingToCommit);
    case Step::Tagged:
        return summary.confirmed(Step::Tagged) || summary.confirmed(Step::TagExisted);
    default:
        return summary.confirmed(step);
    }
}

} // namespace

// The words come in table order, whatever order the steps were confirmed in. Each flag is read on
// its own, so a step confirmed during the loop may or may not be included.
QString RunSummary::keys() const
{
    QStringList words;
    for (const auto &entry : kKeys) {
        if (confirmed(entry.step))
            words << QString::fromLatin1(entry.key);
    }
    return words.join(QStringLiteral(", "));
}

// Unknown words are skipped, repeated ones do no harm because confirming sets a bit, and an empty
// string gives a summary with nothing confirmed. Trimming removes the blank that keys() writes
// after each comma.
RunSummary RunSummary::fromKeys(const QString &keys)
{
    RunSummary summary;
    const QStringList words = keys.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        for (const auto &entry : kKeys) {
            if (word.trimmed() == QLatin1String(entry.key))
                summary.confirm(entry.step);
        }
    }
    return summary;
}

QStringList RunSummary::lines(const TaskOptions &options, bool dryRun, const QString &target) const
{
    const QList<ChosenStep> steps = chosenSteps(options, target);
    // The update text below its step, so that the summary shows what the users will read.
    const auto addUpdateText = [&options](QStringList &lines, const ChosenStep &step) {
        // Called for every step, it adds lines only below the update text's own, and does so
        // whether or not that step was done.
        if (step.step != Step::UpdateText)
            return;
        const QStringList text = chosenUpdateText(options).split(QLatin1Char('\n'));
        for (const QString &line : text)
            lines << QStringLiteral("  ") + line;
    };
    QStringList lines;
    if (dryRun) {
        lines << QStringLiteral(" > Zusammenfassung des Probelaufs (nichts wurde verändert):");
        // A dry run needs only reached or not reached, so the special outcomes of commit and tag
        // fold into reached(). The real run below asks confirmed() instead, because it words those
        // outcomes differently.
        for (const ChosenStep &step : steps) {
            lines << (reached(*this, step.step) ? QStringLiteral("- durchgegangen: ")
                                                : QStringLiteral("- nicht erreicht: ")) +
                         step.task;
            addUpdateText(lines, step);
        }
    } else {
        lines << QStringLiteral(" > Zusammenfassung:");
        const bool pushed = options.gitGroup && options.gitHochladen && confirmed(Step::Pushed);
        const QString tag = QStringLiteral("v") + options.version;
        for (const ChosenStep &step : steps) {
            // For a commit or tag that was not needed this first picks the "not done" wording; the
            // branches below then replace it.
            QString line = confirmed(step.step) ? step.done : step.notDone;
            if (step.step == Step::Committed) {
                // Where the commit is: on the remote through the release's push or through the
                // repository's publication, which pushes the same branch, or only here.
                if (confirmed(Step::Committed))
                    line += pushed ? QStringLiteral(" und hochgeladen")
                            : confirmed(Step::BranchPublished)
                                ? QStringLiteral(" und mit dem Repository hochgeladen")
                                : QStringLiteral(" (nur lokal)");
                else if (confirmed(Step::NothingToCommit))
                    line = QStringLiteral("kein neuer Commit: nichts geändert");
            } else if (step.step == Step::Tagged) {
                // Only the release's own push counts for the tag. With Tagged and BranchPublished
                // confirmed but not Pushed, the commit line says it went up with the repository
                // while the tag line says "(nur lokal)".
                if (confirmed(Step::Tagged))
                    line += pushed ? QStringLiteral(" und hochgeladen") : QStringLiteral(" (nur lokal)");
                else if (confirmed(Step::TagExisted))
                    line =
                        QStringLiteral("Tag ") + tag + QStringLiteral(" gab es schon, nicht neu angelegt") +
                        (pushed ? QStringLiteral("; hochgeladen") : QStringLiteral(" (nicht hochgeladen)"));
            }
            lines << QStringLiteral("- ") + line;
            addUpdateText(lines, step);
        }
    }
    // The heading is already in the list, so an empty choice still gives two lines.
    if (steps.isEmpty())
        lines << QStringLiteral("- keine Schritte gewählt");
    return lines;
}

// The result is empty when every chosen step was reached. The target is not passed on, since the
// checksum case below uses a fixed sentence without the file name.
QStringList RunSummary::unconfirmed(const TaskOptions &options) const
{
    QStringList lines;
    const QString tag = QStringLiteral("v") + options.version;
    for (const ChosenStep &step : chosenSteps(options)) {
        if (reached(*this, step.step))
            continue;
        switch (step.step) {
        case Step::VersionWritten:
            lines << QStringLiteral("Die Version ") + options.version +
                         QStringLiteral(" steht vielleicht schon in der Versionsdatei, vielleicht nicht.");
            break;
        case Step::Committed:
            lines << QStringLiteral("Ein Commit wurde vielleicht lokal angelegt, aber nicht hochgeladen.");
            break;
        case Step::Tagged:
            lines << QStringLiteral("Das Tag ") + tag +
                         QStringLiteral(" wurde vielleicht lokal angelegt, aber nicht hochgeladen.");
            break;
        case Step::Pushed:
            // Example: commit, tag and push are chosen and only the commit is confirmed. The
            // commit is skipped, the tag is reported as perhaps made locally, and the push gets
            // this first sentence because one of the two was reached.
            if (reached(*this, Step::Committed) || reached(*this, Step::Tagged))
                lines << QStringLiteral("Commit bzw. Tag ") + tag +
                             QStringLiteral(" sind lokal angelegt, aber nicht bestätigt hochgeladen.");
            else
                lines << QStringLiteral("Nicht bestätigt: ") + step.task + QLatin1Char('.');
            break;
        // Worded in full here because the step's task ends in a colon, which would clash with the
        // full stop that the default case adds.
        case Step::UpdateText:
            lines << QStringLiteral("Nicht bestätigt: Update-Text in package.xml schreiben.");
            break;
        case Step::Checksums:
            lines << QStringLiteral("Nicht bestätigt: Prüfsummen der Installer schreiben.");
            break;
        default:
            lines << QStringLiteral("Nicht bestätigt: ") + step.task + QLatin1Char('.');
            break;
        }
    }
    return lines;
}
