#pragma once

#include "tasks/taskoptions.h"

#include <QDialog>
#include <QString>

class ProjektData;

namespace Ui {
class CreateUpdaterDialog;
}

// The modal dialog in which the user chooses what a release run does for one project: the new
// version, the version update in the sources, git commit, tag and push, how the build goes into
// the installer package, which installers are built and whether the update repository is
// rebuilt and published. It runs nothing itself; the caller reads taskOptions() once the dialog
// was accepted.
class CreateUpdaterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CreateUpdaterDialog(ProjektData *project, QWidget *parent = nullptr);
    ~CreateUpdaterDialog() override;

    // The run's options from the widgets. A box inside an unchecked installer or repository
    // group counts as off, whatever it shows; the git group only passes on its own state.
    TaskOptions taskOptions() const;

private slots:
    void on_lineEditVersion_textChanged(const QString &text);

private:
    ProjektData *project = nullptr;
    Ui::CreateUpdaterDialog *ui = nullptr;
};
