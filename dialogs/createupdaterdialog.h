#pragma once

#include "steps/preflight.h"
#include "steps/taskoptions.h"

#include <QDialog>
#include <QList>
#include <QString>

class ProjektData;
class QTimer;

namespace Ui {
class CreateUpdaterDialog;
}

// The modal dialog in which the user chooses what a release run does for one project: the new
// version, the version update in the sources, git commit, tag and push, how the build goes into
// the installer package, which installers are built and whether the update repository is
// rebuilt and published, and whether the update carries a text for its users, proposed from the
// commits since the previous release. The caller reads taskOptions() once the dialog was accepted.
//
// Below the options it lists what the chosen options need and lack (checkBeforeRelease), checked
// again shortly after every change. Errors do not block OK, the user may know better, but OK
// then asks "Trotzdem starten?" first (the answer offered is no), as a terminal run wants
// --force. The button "Probelauf" runs the chosen release as a dry run in a progress window over
// the dialog, which stays open for OK or Cancel afterwards; a dry run whose check found errors
// ends as failed. Apart from that dry run it runs nothing itself.
class CreateUpdaterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CreateUpdaterDialog(ProjektData *project, QWidget *parent = nullptr);
    ~CreateUpdaterDialog() override;

    // The run's options from the widgets. A box inside an unchecked installer or repository
    // group counts as off, whatever it shows; the git group only passes on its own state.
    TaskOptions taskOptions() const;

    // The findings shown, for the options as they were at the last check.
    QList<PreflightFinding> preflightFindings() const { return m_findings; }

    // OK: with errors found by the check, only once the user confirmed the start.
    void accept() override;

private slots:
    void on_lineEditVersion_textChanged(const QString &text);

private:
    // Proposes the update text for version (the commits since the previous release tag), unless
    // the user has changed the proposal.
    void fillUpdateText(const QString &version);
    void checkOptions();
    void startDryRun();

    ProjektData *project = nullptr;
    Ui::CreateUpdaterDialog *ui = nullptr;
    QList<PreflightFinding> m_findings;
    // Gathers quick changes (typing a version) into one check: the check runs git probes.
    QTimer *m_checkTimer = nullptr;
    // The version the update text was last proposed for, and the text proposed.
    QString m_proposedFor;
    QString m_proposedText;
};
