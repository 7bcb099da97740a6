#include "dialogs/createupdaterdialog.h"
#include "ui_createupdaterdialog.h"

#include "data/projektdata.h"
#include "progress/taskmanager.h"
#include "steps/releasenotes.h"
#include "steps/releaseoptions.h"
#include "widgets/messagebox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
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
    // The field takes room only while its text is chosen; the dialog grows to show it whole.
    ui->plainTextEdit_updateText->hide();
    connect(ui->checkBox_updateText, &QCheckBox::toggled, this, [this](bool on) {
        ui->plainTextEdit_updateText->setVisible(on);
        // The size the layout asks for at this width, with the findings' wrapped lines in it.
        layout()->activate();
        const int wanted =
            layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
        if (height() < wanted)
            resize(width(), wanted);
    });
    fillUpdateText(version);

    QPushButton *dryRun = ui->buttonBox->addButton(QStringLiteral("Probelauf"), QDialogButtonBox::ActionRole);
    dryRun->setObjectName(QStringLiteral("pushButton_probelauf"));
    dryRun->setToolTip(QStringLiteral("Geht die gewählten Schritte durch, ohne etwas zu verändern, und "
                                      "listet auf, was ein echter Lauf ausführen würde."));
    connect(dryRun, &QPushButton::clicked, this, &CreateUpdaterDialog::startDryRun);

    m_checkTimer = new QTimer(this);
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(250);
    connect(m_checkTimer, &QTimer::timeout, this, &CreateUpdaterDialog::checkOptions);
    const QList<QCheckBox *> boxes = findChildren<QCheckBox *>();
    for (QCheckBox *box : boxes)
        connect(box, &QCheckBox::toggled, m_checkTimer, qOverload<>(&QTimer::start));
    const QList<QGroupBox *> groups = findChildren<QGroupBox *>();
    for (QGroupBox *group : groups)
        connect(group, &QGroupBox::toggled, m_checkTimer, qOverload<>(&QTimer::start));
    connect(ui->lineEditVersion, &QLineEdit::textChanged, m_checkTimer, qOverload<>(&QTimer::start));
    // At once, so the dialog opens with its findings in place.
    checkOptions();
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
    options.buildProject = ui->checkBox_buildProject->isChecked();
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
    options.addUpdateText = ui->checkBox_updateText->isChecked();
    options.updateText = options.addUpdateText ? ui->plainTextEdit_updateText->toPlainText() : QString();

    applyReleaseGroupRules(options);
    return options;
}

void CreateUpdaterDialog::fillUpdateText(const QString &version)
{
    // The proposal follows the version until the user writes his own text: the list starts after
    // the newest release tag other than the one this release makes.
    QPlainTextEdit *field = ui->plainTextEdit_updateText;
    if (m_proposedFor == version || field->toPlainText() != m_proposedText)
        return;
    const ReleaseNotes::FromGit notes = ReleaseNotes::fromGit(*project, version);
    m_proposedFor = version;
    m_proposedText = notes.text;
    field->setPlainText(notes.text);
    QString origin;
    if (!notes.problem.isEmpty())
        origin = QStringLiteral("Keine Commits vorgeschlagen: ") + notes.problem;
    else if (notes.previousTag.isEmpty())
        origin = QStringLiteral("Vorgeschlagen: alle Commits (es gibt kein früheres Versionstag).");
    else
        origin = QStringLiteral("Vorgeschlagen: die Commits seit ") + notes.previousTag + QLatin1Char('.');
    field->setToolTip(origin);
}

void CreateUpdaterDialog::checkOptions()
{
    m_checkTimer->stop();
    fillUpdateText(ui->lineEditVersion->text());
    m_findings = checkBeforeRelease(*project, taskOptions());

    QStringList lines;
    for (const PreflightFinding &finding : std::as_const(m_findings)) {
        if (finding.isError())
            lines << QStringLiteral("<span style=\"color:red\">Fehler: ") + finding.text.toHtmlEscaped() +
                         QStringLiteral("</span>");
        else
            lines << QStringLiteral("Hinweis: ") + finding.text.toHtmlEscaped();
    }
    if (lines.isEmpty())
        lines << QStringLiteral("Es fehlt nichts, was die gewählten Schritte brauchen.");
    ui->label_preflight->setText(QStringLiteral("<b>Vor dem Start geprüft</b><br>") +
                                 lines.join(QStringLiteral("<br>")));
}

void CreateUpdaterDialog::accept()
{
    // The options as they are now, not as they were at the last check a moment ago.
    checkOptions();
    QStringList errors;
    for (const PreflightFinding &finding : std::as_const(m_findings)) {
        if (finding.isError())
            errors << QStringLiteral("– ") + finding.text;
    }
    if (!errors.isEmpty() &&
        MessageBox::question(this, QStringLiteral("Fehler vor dem Start"),
                             QStringLiteral("Die Prüfung vor dem Start hat Fehler gefunden:\n\n") +
                                 errors.join(QLatin1Char('\n')) + QStringLiteral("\n\nTrotzdem starten?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QDialog::accept();
}

void CreateUpdaterDialog::startDryRun()
{
    // A child of the dialog, modal over it only: the user reads the listing, closes it and then
    // still chooses OK or Cancel. Closing the dialog ends a dry run that is still going on.
    auto *window = new TaskManager(project, this);
    // The window shows itself when it is created; a modality takes effect on the next showing.
    window->hide();
    window->setWindowModality(Qt::WindowModal);
    window->show();
    checkOptions();
    window->setFindingsBeforeStart(m_findings);
    window->startTasks(6, taskOptions(), true);
}
