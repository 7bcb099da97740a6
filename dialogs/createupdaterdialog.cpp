#include "dialogs/createupdaterdialog.h"
#include "ui_createupdaterdialog.h"

#include "data/projektdata.h"

#include <QtDebug>

CreateUpdaterDialog::CreateUpdaterDialog(ProjektData *project, QWidget *parent)
    : QDialog(parent)
    , project(project)
    , ui(new Ui::CreateUpdaterDialog)
{
    qDebug("       CreateUpdaterDialog()");
    ui->setupUi(this);

    const QString version = project->currentVersion();
    ui->lineEditVersion->setText(version);
    // Without a remote there is nothing to push to.
    ui->checkBox_githochladen->setChecked(project->gitAddRemote);
    ui->checkBox_githochladen->setEnabled(project->gitAddRemote);
    ui->lineEditCommitMessage->setText(QStringLiteral("v") + version);
}

CreateUpdaterDialog::~CreateUpdaterDialog()
{
    delete ui;
    qDebug("       ~CreateUpdaterDialog()");
}

void CreateUpdaterDialog::on_lineEditVersion_textChanged(const QString &text)
{
    ui->lineEditCommitMessage->setText(QStringLiteral("v") + text);
}

TaskOptions CreateUpdaterDialog::taskOptions() const
{
    TaskOptions options;
    options.version = ui->lineEditVersion->text();
    options.commitMessage = ui->lineEditCommitMessage->text();

    options.copyRelease = ui->checkBoxCopyRelease->isChecked();
    options.cleanUpProject = ui->checkBox_cleanprojekt->isChecked();
    options.offline_installer = ui->checkBox->isChecked();
    options.online_installer = ui->checkBox_2->isChecked();
    options.add_git_tag = ui->checkBoxAddGitTag->isChecked();
    options.update_updater_repo = ui->checkBox_6->isChecked();
    options.updateVersionInFile = ui->checkBox_UpdateVersionInFile->isChecked();
    options.commit_nad_push_u_repo = ui->checkBox_CommitAndPushUpdaterRepo->isChecked();
    options.gitAddAll = ui->checkBox_addAll->isChecked();
    options.gitHochladen = ui->checkBox_githochladen->isChecked();

    options.installerGroup = ui->updater->isChecked();
    options.gitGroup = ui->groupBox_GIT->isChecked();
    options.repoGroup = ui->groupBoxRepoUpdate->isChecked();

    // An unchecked group only disables its boxes; their check states stay as they were.
    if (!options.installerGroup) {
        options.copyRelease = false;
        options.offline_installer = false;
        options.online_installer = false;
    }
    if (!options.repoGroup) {
        options.update_updater_repo = false;
        options.commit_nad_push_u_repo = false;
    }
    return options;
}
