#include "app/mainsettingsdialog.h"
#include "ui_mainsettingsdialog.h"

#include "data/identity.h"
#include "kestrup/stylehandler.h"
#include "platform/paths.h"
#include "platform/toolplaces.h"
#include "widgets/filedialog.h"
#include "widgets/switch.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <QtDebug>

#include <algorithm>
#include <utility>

namespace {

void store(const QString &key, const QVariant &value)
{
    QSettings settings(Identity::organizationName, Identity::applicationName);
    settings.setValue(key, value);
}

} // namespace

MainSettingsDialog::MainSettingsDialog(StyleHandler *themeHandler, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MainSettingsDialog)
    , m_themeHandler(themeHandler)
{
    ui->setupUi(this);
    qDebug("   MainSettingsDialog()");

    m_autostartSwitch = new Switch(this, ui->label_einausautostart);
    connect(m_autostartSwitch, &Switch::toggled, this, &MainSettingsDialog::autostartBtnToggeld);
    ui->horizontalLayout_autostart->addWidget(m_autostartSwitch);

    if (m_themeHandler) {
        m_themeSelector = m_themeHandler->combobox();
        ui->horizontalLayout_theme->addWidget(m_themeSelector);
    }

    loadSettings();
}

MainSettingsDialog::~MainSettingsDialog()
{
    if (m_themeSelector) {
        ui->horizontalLayout_theme->removeWidget(m_themeSelector);
        m_themeSelector->setParent(nullptr);
    }
    delete ui;
    delete m_autostartSwitch;
    qDebug("   ~MainSettingsDialog()");
}

void MainSettingsDialog::loadSettings()
{
    const QSettings settings(Identity::organizationName, Identity::applicationName);
    ui->lineEditGitExe->setText(
        settings.value(QStringLiteral("GitExePath"), Platform::executableName(QStringLiteral("git")))
            .toString());
    ui->lineEditQTDir->setText(settings.value(QStringLiteral("QtKitDirPath")).toString());
    ui->lineEditKestrupLib->setText(settings.value(QStringLiteral("KestrupLibPath")).toString());
    ui->lineEditMinGW->setText(settings.value(QStringLiteral("QtMinGWDirPath")).toString());
    ui->lineEditDleteBuildDirs->setText(
        settings.value(QStringLiteral("QtAutoRemoveBuildDirsDir")).toString());

    m_autostartSwitch->setChecked(settings.value(QStringLiteral("AppAutostart"), false).toBool());

    if (settings.value(QStringLiteral("AppGitGui"), true).toBool())
        ui->radioButtonGitBash->setChecked(true);
    else
        ui->radioButtonGitGUI->setChecked(true);
}

bool MainSettingsDialog::pathsValid() const
{
    for (auto it = m_pathValidity.cbegin(); it != m_pathValidity.cend(); ++it) {
        if (!it.value())
            return false;
    }
    return true;
}

QStringList MainSettingsDialog::invalidPathFields() const
{
    const std::pair<QString, const QLabel *> fields[] = {
        {QStringLiteral("QtKitDirPath"), ui->label},
        {QStringLiteral("GitExePath"), ui->label_2},
        {QStringLiteral("KestrupLibPath"), ui->label_7},
        {QStringLiteral("QtMinGWDirPath"), ui->label_10},
    };
    QStringList invalid;
    for (const auto &[key, caption] : fields) {
        if (!m_pathValidity.value(key, true))
            invalid << caption->text();
    }
    return invalid;
}

void MainSettingsDialog::validatePath(QLineEdit *lineEdit, QStringList (*programsIn)(const QString &value),
                                      const QString &key)
{
    QString value = lineEdit->text();
    if (!value.isEmpty() && !value.endsWith(QLatin1Char('/')) && !Platform::namesProgram(value))
        value += QLatin1Char('/');

    store(key, value);

    const QStringList tools = programsIn(value);
    const bool valid = std::any_of(tools.cbegin(), tools.cend(), [](const QString &tool) {
        return QFileInfo(tool).isFile() || !QStandardPaths::findExecutable(tool).isEmpty();
    });

    const QString colour = valid ? QStringLiteral("darkGreen") : QStringLiteral("red");
    lineEdit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid ") + colour +
                            QStringLiteral("; }"));
    m_pathValidity.insert(key, valid);
}

void MainSettingsDialog::browseFolder(QLineEdit *lineEdit, const QString &caption)
{
    const QString folder =
        FileDialog::getExistingDirectory(this, caption, FileDialog::startFolder(lineEdit->text()));
    if (!folder.isEmpty())
        lineEdit->setText(folder);
}

void MainSettingsDialog::on_lineEditQTDir_textChanged(const QString &)
{
    validatePath(ui->lineEditQTDir, &Platform::qtKitProgramPaths, QStringLiteral("QtKitDirPath"));
}

void MainSettingsDialog::on_lineEditGitExe_textChanged(const QString &)
{
    validatePath(
        ui->lineEditGitExe, [](const QString &value) { return QStringList{value}; },
        QStringLiteral("GitExePath"));
}

void MainSettingsDialog::on_lineEditKestrupLib_textChanged(const QString &)
{
    validatePath(
        ui->lineEditKestrupLib,
        [](const QString &value) { return QStringList{value + QStringLiteral("Kestrup.pro")}; },
        QStringLiteral("KestrupLibPath"));
}

// The make program the clean step runs, so a valid field is one that step can use.
void MainSettingsDialog::on_lineEditMinGW_textChanged(const QString &)
{
    validatePath(
        ui->lineEditMinGW, [](const QString &value) { return QStringList{Platform::makeProgramPath(value)}; },
        QStringLiteral("QtMinGWDirPath"));
}

void MainSettingsDialog::on_lineEditDleteBuildDirs_textChanged(const QString &arg1)
{
    store(QStringLiteral("QtAutoRemoveBuildDirsDir"), arg1);
}

void MainSettingsDialog::on_radioButtonGitBash_clicked()
{
    store(QStringLiteral("AppGitGui"), true);
}

void MainSettingsDialog::on_radioButtonGitGUI_clicked()
{
    store(QStringLiteral("AppGitGui"), false);
}

void MainSettingsDialog::on_pushButtonBrowseQTDir_clicked()
{
    browseFolder(ui->lineEditQTDir, QStringLiteral("Open QTDir, e.g. C:/Qt/6.6.2/mingw_64/bin/"));
}

void MainSettingsDialog::on_pushButtonBrowseGitExe_clicked()
{
    const QString program = FileDialog::getOpenFileName(this, QStringLiteral("Open Git Executable"),
                                                        FileDialog::startFolder(ui->lineEditGitExe->text()));
    if (!program.isEmpty())
        ui->lineEditGitExe->setText(program);
}

void MainSettingsDialog::on_pushButtonKestrupLibPath_clicked()
{
    browseFolder(ui->lineEditKestrupLib, QStringLiteral("Open Kestrup Library, ../Kestrup/"));
}

void MainSettingsDialog::on_pushButtonMinGW_clicked()
{
    browseFolder(ui->lineEditMinGW,
                 QStringLiteral("Open MinGW Directory, e.g. C:/Qt/Tools/mingw1120_64/bin/"));
}

void MainSettingsDialog::on_pushButtonAutoDelBuildDirsbrowse_clicked()
{
    browseFolder(ui->lineEditDleteBuildDirs, QStringLiteral("Open remove Build-Dirs Directory"));
}

void MainSettingsDialog::on_buttonBox_accepted() {}

void MainSettingsDialog::autostartBtnToggeld(bool state)
{
    store(QStringLiteral("AppAutostart"), state);
    if (m_themeHandler)
        m_themeHandler->setAutostart(state);
}
