/*
 * Edits the tool paths and program options and keeps the settings store in step with the widgets.
 * loadSettings() fills the fields; a changed text then fires the field's textChanged slot, just as
 * typing or browsing does. For the tool paths that slot normalizes and stores the value, looks for
 * the tool on disk, colours the border and notes the result in m_pathValidity, which pathsValid()
 * and invalidPathFields() read. The installer framework field has its own check, since it may stay
 * empty, and it is checked again when the kit path changes. The theme selector is only borrowed
 * from the theme handler and has to be handed back.
 */
#include "app/mainsettingsdialog.h"
#include "ui_mainsettingsdialog.h"

#include "data/identity.h"
#include "data/toolpaths.h"
#include "kestrup/stylehandler.h"
#include "platform/launch.h"
#include "platform/pastedpath.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"
#include "platform/toolplaces.h"
#include "widgets/filedialog.h"
#include "widgets/switch.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <QtDebug>

#include <algorithm>
#include <utility>

namespace {

// The QSettings object is local, so its destructor writes the change out when this function
// returns and nothing stays pending until the dialog closes.
void store(const QString &key, const QVariant &value)
{
    QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    settings.setValue(key, value);
}

// Where a field's tools were looked for, for its tool tip: each path, or the search path for a
// bare name (as the lookups and the steps find it).
QString placesText(const QStringList &tools)
{
    QStringList places;
    bool searchPath = false;
    for (const QString &tool : tools) {
        // Equal only when the tool has no folder part: "git" is its own file name, while
        // "C:/Git/git" has the file name "git" and is listed as a path.
        if (QFileInfo(tool).fileName() == tool) {
            places << tool;
            searchPath = true;
        } else {
            places << QDir::toNativeSeparators(tool);
        }
    }
    QString text = places.join(QStringLiteral(", "));
    if (searchPath) {
        const QStringList folders = Platform::searchPathFolders();
        text += folders.isEmpty() ? QStringLiteral(" (im Suchpfad, der leer ist)")
                                  : QStringLiteral(" im Suchpfad: ") + folders.join(QStringLiteral(", "));
    }
    return text;
}

// Takes the path as given first and tries the search path only after that; the result is empty
// when neither has it. The first test asks for a file, not for an executable one, because
// Kestrup.pro is looked up here too.
QString foundTool(const QString &tool)
{
    if (QFileInfo(tool).isFile())
        return tool;
    return QStandardPaths::findExecutable(tool);
}

// The type selector keeps the border off other widgets that take over the field's style sheet,
// such as its tool tip.
void showValidity(QLineEdit *lineEdit, bool valid)
{
    const QString colour = valid ? QStringLiteral("darkGreen") : QStringLiteral("red");
    lineEdit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid ") + colour +
                            QStringLiteral("; }"));
}

} // namespace

MainSettingsDialog::MainSettingsDialog(StyleHandler *themeHandler, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MainSettingsDialog)
    , m_themeHandler(themeHandler)
{
    // Also connects the on_<object>_<signal> slots by name, so renaming a widget or such a slot
    // cuts the link without a compile error.
    ui->setupUi(this);
    qDebug("   MainSettingsDialog()");

    m_autostartSwitch = new Switch(this, ui->label_einausautostart);
    connect(m_autostartSwitch, &Switch::toggled, this, &MainSettingsDialog::autostartBtnToggeld);
    ui->horizontalLayout_autostart->addWidget(m_autostartSwitch);

    if (m_themeHandler) {
        m_themeSelector = m_themeHandler->combobox();
        ui->horizontalLayout_theme->addWidget(m_themeSelector);
    }

    // Comes after the switch is created, because loadSettings() sets its state.
    loadSettings();
}

// Adding the selector to the layout made it a child of this dialog, so it would be deleted with
// the dialog although the theme handler owns it. It is taken out and left without a parent while
// ui still exists. The QPointer is null if the handler has already deleted it.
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
    const QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    // Without a stored value the bare program name is used, which foundTool() can find through the
    // search path.
    ui->lineEditGitExe->setText(
        settings.value(QStringLiteral("GitExePath"), Platform::executableName(QStringLiteral("git")))
            .toString());
    ui->lineEditQTDir->setText(settings.value(QStringLiteral("QtKitDirPath")).toString());
    ui->lineEditKestrupLib->setText(settings.value(QStringLiteral("KestrupLibPath")).toString());
    ui->lineEditMinGW->setText(settings.value(QStringLiteral("QtMinGWDirPath")).toString());
    ui->lineEditDleteBuildDirs->setText(
        settings.value(QStringLiteral("QtAutoRemoveBuildDirsDir")).toString());
    ui->lineEditInstallerFramework->setText(installerFrameworkSetting());
    // Shown as well when the text did not change: the kit field may have been changed since.
    on_lineEditInstallerFramework_textChanged(ui->lineEditInstallerFramework->text());

    m_autostartSwitch->setChecked(settings.value(QStringLiteral("AppAutostart"), false).toBool());

    // True selects Git Bash and false Git GUI; a missing key counts as true. setChecked() does not
    // emit clicked(), so loading does not write the value back.
    if (settings.value(QStringLiteral("AppGitGui"), true).toBool())
        ui->radioButtonGitBash->setChecked(true);
    else
        ui->radioButtonGitGUI->setChecked(true);
}

namespace {

// Read by the installer and repository steps of a release only.
const QLatin1String kInstallerFrameworkKey("InstallerFrameworkBinDirPath");

} // namespace

bool MainSettingsDialog::pathsValid() const
{
    for (auto it = m_pathValidity.cbegin(); it != m_pathValidity.cend(); ++it) {
        if (!it.value() && it.key() != kInstallerFrameworkKey)
            return false;
    }
    return true;
}

QStringList MainSettingsDialog::invalidPathFields() const
{
    // Texts come from the form's own labels, so a message names a field as the user sees it. A
    // further path that pathsValid() insists on needs a row here too, or the window would refuse
    // to work without naming the field.
    const std::pair<QString, const QLabel *> fields[] = {
        {QStringLiteral("QtKitDirPath"), ui->label},
        {QStringLiteral("GitExePath"), ui->label_2},
        {QStringLiteral("KestrupLibPath"), ui->label_7},
        {QStringLiteral("QtMinGWDirPath"), ui->label_10},
    };
    QStringList invalid;
    for (const auto &[key, caption] : fields) {
        // A key that was not validated yet counts as valid, in line with pathsValid(), which looks
        // only at keys in the map.
        if (!m_pathValidity.value(key, true))
            invalid << caption->text();
    }
    return invalid;
}

// Stores and checks the normalized value but does not write it back into the field, so the text
// does not change under the user's cursor while typing. programsIn is a plain function pointer, so
// a lambda passed here cannot capture anything.
void MainSettingsDialog::validatePath(QLineEdit *lineEdit, QStringList (*programsIn)(const QString &value),
                                      const QString &key)
{
    // As pasted, C:\Qt\6.6.2\mingw_64\bin is kept as C:/Qt/6.6.2/mingw_64/bin/, which every
    // lookup derives from.
    QString value = PastedPath::normalized(lineEdit->text(), PastedPath::Kind::File);
    // The programsIn functions may append a file name directly: "C:/Kestrup" becomes "C:/Kestrup/"
    // and then "C:/Kestrup/Kestrup.pro"; without the slash it would be "C:/KestrupKestrup.pro". A
    // value that names a program, as in the Git field, must not get one.
    if (!value.isEmpty() && !value.endsWith(QLatin1Char('/')) && !Platform::namesProgram(value))
        value += QLatin1Char('/');

    // Stored before the check, so a path that is not valid yet, or half typed, is kept as well.
    store(key, value);

    // An empty updater library field stands for the library's sources that come with the program.
    const bool bundled = value.isEmpty() && key == QLatin1String("KestrupLibPath");
    const QString bundledFolder = bundled ? bundledUpdaterLibraryDirectory() : QString();
    if (key == QLatin1String("KestrupLibPath"))
        lineEdit->setPlaceholderText(bundledFolder.isEmpty() ? QString()
                                                             : QStringLiteral("leer: ") +
                                                                   QDir::toNativeSeparators(bundledFolder));
    // The bundled folder serves the lookup only; the stored value stays empty.
    const QStringList tools = programsIn(bundled && !bundledFolder.isEmpty() ? bundledFolder : value);
    QString found;
    for (const QString &tool : tools) {
        found = foundTool(tool);
        if (!found.isEmpty())
            break;
    }
    const bool valid = !found.isEmpty();

    showValidity(lineEdit, valid);
    lineEdit->setToolTip(valid ? QStringLiteral("Gefunden: ") + QDir::toNativeSeparators(found)
                               : QStringLiteral("Nicht gefunden. Gesucht: ") + placesText(tools));
    m_pathValidity.insert(key, valid);
}

// Optional: empty means the folder below the Qt kit's Qt root, as the release steps derive it.
// A folder given here must hold binarycreator.
void MainSettingsDialog::on_lineEditInstallerFramework_textChanged(const QString &)
{
    QLineEdit *lineEdit = ui->lineEditInstallerFramework;
    const QString value = PastedPath::normalized(lineEdit->text(), PastedPath::Kind::Folder);
    const QString key = QStringLiteral("InstallerFrameworkBinDirPath");
    store(key, value);

    const QString binarycreator = Platform::executableName(QStringLiteral("binarycreator"));
    // Looked up only for an empty field, since a folder given by the user takes precedence.
    const QString derived = value.isEmpty() ? installerFrameworkBinDirectory() : QString();
    if (value.isEmpty()) {
        lineEdit->setPlaceholderText(derived.isEmpty()
                                         ? QStringLiteral("leer: unter dem Qt-Ordner gesucht (") +
                                               installerFrameworkNotFoundReason() + QStringLiteral(")")
                                         : QStringLiteral("leer: ") + QDir::toNativeSeparators(derived));
        const bool found = !derived.isEmpty() && QFileInfo(derived + binarycreator).isFile();
        // Nothing to correct in an empty field: the release check names a missing tool.
        lineEdit->setStyleSheet(found ? QStringLiteral("QLineEdit { border: 1px solid darkGreen; }")
                                      : QString());
        lineEdit->setToolTip(
            found ? QStringLiteral("Leer: der Ordner unter dem Qt-Ordner wird genommen. Gefunden: ") +
                        QDir::toNativeSeparators(derived + binarycreator)
                  : QStringLiteral("Leer: der Ordner wird unter dem Qt-Ordner gesucht. Nicht gefunden: ") +
                        (derived.isEmpty() ? installerFrameworkNotFoundReason()
                                           : QDir::toNativeSeparators(derived + binarycreator)));
        // An empty field counts as valid whether or not the tool was found. The return matters:
        // below, an empty value would leave the bare program name, to be looked for in the working
        // directory.
        m_pathValidity.insert(key, true);
        return;
    }
    // Joined without a separator, so the normalized folder has to end with a slash, as in
    // "C:/Qt/Tools/QtInstallerFramework/4.7/bin/".
    const QString tool = value + binarycreator;
    // Unlike foundTool(), this does not fall back to the search path: the tool must be in the
    // given folder itself.
    const bool valid = QFileInfo(tool).isFile();
    showValidity(lineEdit, valid);
    lineEdit->setToolTip(valid
                             ? QStringLiteral("Gefunden: ") + QDir::toNativeSeparators(tool)
                             : QStringLiteral("Nicht gefunden. Gesucht: ") + QDir::toNativeSeparators(tool) +
                                   QStringLiteral("\nNur die Installer- und Repository-Schritte eines "
                                                  "Release brauchen ihn; Projekte lassen sich trotzdem "
                                                  "hinzufügen und bearbeiten."));
    m_pathValidity.insert(key, valid);
}

// Setting the text fires the field's textChanged slot, which stores the folder, so nothing is
// stored here. A cancelled dialog returns an empty string and leaves the field as it was.
void MainSettingsDialog::browseFolder(QLineEdit *lineEdit, const QString &caption)
{
    const QString folder =
        FileDialog::getExistingDirectory(this, caption, FileDialog::startFolder(lineEdit->text()));
    if (!folder.isEmpty())
        lineEdit->setText(folder);
}

void MainSettingsDialog::on_lineEditQTDir_textChanged(const QString &)
{
    // Runs first, so the new kit path is already stored when the installer framework field is
    // checked again below.
    validatePath(ui->lineEditQTDir, &Platform::qtKitProgramPaths, QStringLiteral("QtKitDirPath"));
    // An empty installer framework field follows the kit: its hint names the folder below the
    // kit's Qt root, or why there is none.
    if (ui->lineEditInstallerFramework->text().trimmed().isEmpty())
        on_lineEditInstallerFramework_textChanged(ui->lineEditInstallerFramework->text());
}

void MainSettingsDialog::on_lineEditGitExe_textChanged(const QString &)
{
    // The value itself is the only candidate, so both a full path and a bare name such as "git"
    // can be valid.
    validatePath(
        ui->lineEditGitExe, [](const QString &value) { return QStringList{value}; },
        QStringLiteral("GitExePath"));
}

void MainSettingsDialog::on_lineEditKestrupLib_textChanged(const QString &)
{
    // The folder counts as the library when it holds Kestrup.pro.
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
    // Stored exactly as typed, without normalizing or a check, so this field has no influence on
    // pathsValid().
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
    // Asks for a file, where the other browse buttons ask for a folder, because this field holds
    // the program itself.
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

void MainSettingsDialog::on_pushButtonInstallerFramework_clicked()
{
    browseFolder(ui->lineEditInstallerFramework,
                 QStringLiteral("Open Installer Framework bin Directory, e.g. "
                                "C:/Qt/Tools/QtInstallerFramework/4.7/bin/"));
}

// Empty, but declared as a slot, so the generated meta-object code needs this definition to link.
void MainSettingsDialog::on_buttonBox_accepted() {}

// The stored value lets loadSettings() show the switch as it was left; the theme handler is told
// as well. Without a handler only the setting changes.
void MainSettingsDialog::autostartBtnToggeld(bool state)
{
    store(QStringLiteral("AppAutostart"), state);
    if (m_themeHandler)
        m_themeHandler->setAutostart(state);
}
