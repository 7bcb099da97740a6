/*
 * Leads through four pages (0 to 3) that describe one project, new or stored, and turns the
 * widgets into a ProjektData when createRecord() is called. The widgets hold the state, and their
 * textChanged slots do much of the work, so setting a field from code acts like typing into it. A
 * changed project path is checked and coloured, then fillDefaults() sets the buttons and fills the
 * empty fields; loadRecord() relies on its order of assignments for that reason. The dialog also
 * searches the sources for a version line, can insert one into main.cpp, and converts chosen
 * images to .ico files.
 */
#include "dialogs/newprojektdialog.h"
#include "ui_newprojektdialog.h"

#include "data/identity.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "platform/atomicfile.h"
#include "platform/settingsstore.h"
#include "platform/useraccount.h"
#include "steps/iconconversion.h"
#include "steps/userfiletext.h"
#include "widgets/filedialog.h"
#include "widgets/inputdialog.h"
#include "widgets/messagebox.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QSettings>
#include <QStringList>
#include <QTextStream>
#include <QtDebug>

namespace {

// Fragments that mark a line as a version definition, tried in this order; a line counts for
// the first one it contains.
const QStringList &versionPatterns()
{
    // The order decides which identifier a line gets, since some fragments are part of others. The
    // line '#define PROGRAM_VERSION "1.0.0"' contains both 'Program_Version "' and 'Version "'
    // when letter case is ignored; the first stands earlier, so the whole name is found and not
    // just its end. A new fragment must therefore be placed with the shorter ones in mind.
    static const QStringList patterns{
        QStringLiteral("Program_Version ="),    QStringLiteral("Program_Version \""),
        QStringLiteral("ProgramVersion ="),     QStringLiteral("ProgrammVersion \""),
        QStringLiteral("Version \""),           QStringLiteral("ProgramVersion \""),
        QStringLiteral("ProgrammVersion ="),    QStringLiteral("AppVersion ="),
        QStringLiteral("ApplicationVersion ="), QStringLiteral("QString version ="),
        QStringLiteral("Version =\""),          QStringLiteral("Version = "),
        QStringLiteral("Version=\""),
    };
    return patterns;
}

// One line that looks like a version definition. The file is relative to the project folder, as
// the version file field shows it, and the line number counts from 1 and serves only the prompt in
// which the user chooses.
struct VersionCandidate
{
    QString file;
    QString identifier;
    int lineNumber = 0;
};

// The identifier of a version line, or empty when the line is none: the line must contain a
// pattern and its last quoted text must look like "x.y.z".
//
// The identifier is the pattern as the line spells it. The release's version update looks
// for the identifier with regard to letter case, so the list's spelling would miss lines such
// as "#define PROGRAM_VERSION ..."; the spelling of the line is found by every reader.
QString versionIdentifierOfLine(const QString &line)
{
    for (const QString &pattern : versionPatterns()) {
        const qsizetype at = line.indexOf(pattern, 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        // Two quotes also guarantee that the last one is at index 1 or later. With it at index 0
        // the search for the one before would start from -1, which Qt takes as the end of the
        // string.
        if (line.count(QLatin1Char('"')) < 2)
            continue;
        // In '#define PROGRAM_VERSION "1.0.0"' the quotes are at 24 and 30, so the five characters
        // from 25 on, "1.0.0", are tested. They hold two dots, and the 17 characters from index 8
        // are returned: 'PROGRAM_VERSION "', with the quote that belongs to the pattern. Only the
        // dots are counted, the parts between them need not be numbers. A later quoted text on the
        // same line, such as one in a comment, is tested in place of the version.
        const qsizetype last = line.lastIndexOf(QLatin1Char('"'));
        const qsizetype before = line.lastIndexOf(QLatin1Char('"'), last - 1);
        const QString quoted = line.mid(before + 1, last - before - 1);
        if (quoted.count(QLatin1Char('.')) == 2)
            return line.mid(at, pattern.size());
    }
    return QString();
}

// Adds the version lines of one file; false when the file cannot be read.
bool collectVersionLines(const QFileInfo &info, const QString &relativePath, QList<VersionCandidate> *found)
{
    // A file without version lines also returns true and adds nothing; false is kept for a file
    // that could not be opened, because the caller then gives up the whole search.
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << QStringLiteral("Failed to open file: ") + info.absoluteFilePath();
        return false;
    }
    QTextStream in(&file);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNumber;
        const QString identifier = versionIdentifierOfLine(line);
        if (!identifier.isEmpty())
            found->append({relativePath, identifier, lineNumber});
    }
    return true;
}

QString versionChoicePrompt(const QList<VersionCandidate> &candidates)
{
    QString prompt =
        QStringLiteral("Geben sie die Nummer der Zeile ein, die den Programmcode anzeigt, der die "
                       "Version ihres Programmes festlegt:\n\n");
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const VersionCandidate &c = candidates.at(i);
        // The number shown is the index into candidates, counted from 0, and the answer is used as
        // that index without conversion. Numbers up to 9 get a space in front, "[ 3]" beside
        // "[12]", so that the columns line up.
        prompt += QLatin1Char('[') + (i <= 9 ? QStringLiteral(" ") : QString()) + QString::number(i) +
                  QStringLiteral("]   in '") + c.file + QStringLiteral("'    Zeile: ") +
                  QString::number(c.lineNumber) + QStringLiteral(":\t *") + c.identifier +
                  QStringLiteral("*\n");
    }
    return prompt;
}

void setTextColour(QLineEdit *lineEdit, const QColor &colour)
{
    QPalette palette = lineEdit->palette();
    palette.setBrush(QPalette::Text, QBrush(colour)); // every colour group
    lineEdit->setPalette(palette);
}

QString userName()
{
    // USER is the usual variable on Unix systems and USERNAME the one on Windows.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    // Started by a service or with a cleaned environment, neither may be set; an empty name
    // would give an empty publisher and an address with "//" in it.
    if (user.isEmpty())
        user = Platform::accountName();
    return user;
}

QString hostingBase()
{
    const QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    // The default applies only while the key was never stored. An address stored as empty stays
    // empty: the check below keeps it from turning into a lone "/".
    QString base =
        settings.value(NewProjektDialog::hostingBaseKey(), NewProjektDialog::defaultHostingBase()).toString();
    // The user's name follows directly, so a stored address without its final "/" still works.
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

} // namespace

NewProjektDialog::NewProjektDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::NewProjektDialog)
    , projectId(QDateTime::currentMSecsSinceEpoch())
{
    // Also connects the slots named on_<widget>_<signal> to their widgets, so they need no
    // connect() of their own. From here on every change to such a widget runs its slot, which the
    // back step below and loadRecord() count on.
    ui->setupUi(this);
    qDebug("   NewProjektDialog()");
    setWindowTitle(QStringLiteral("Neues Projekt einrichten"));
    ui->pushButton_remove_entry->hide();

    // The ordinary back step from page 1 lands on page 0 and sets the buttons for it.
    ui->stackedWidget->setCurrentIndex(1);
    ui->pushButton_zurueck->click();

    // With the path still empty this only disables the next and apply buttons; the fields are
    // filled once a valid path is entered.
    fillDefaults();
}

NewProjektDialog::NewProjektDialog(const ProjektData &record, QWidget *parent)
    : NewProjektDialog(parent)
{
    qDebug("   NewProjektDialog()");
    // The delegated constructor has already set up the dialog as for a new project, so everything
    // that differs for a stored one follows from here on.
    loadRecord(record);
    const QString title = QLatin1Char('\'') + record.projectName + QStringLiteral("' anpassen");
    ui->label_projekt_einrichten->setText(title);
    // A long name is cut short in the header; the tool tip shows it whole.
    ui->label_projekt_einrichten->setToolTip(record.projectName);
    setWindowTitle(title);
    ui->pushButton_browse->setEnabled(false);
    ui->pushButton_remove_entry->show();
}

NewProjektDialog::~NewProjektDialog()
{
    // The form object has no parent that would delete it. The widgets it points to belong to the
    // dialog and go with it.
    delete ui;
    qDebug("       ~NewProjektDialog()");
}

QString NewProjektDialog::hostingBaseKey()
{
    return QStringLiteral("GitHostingBaseUrl");
}

QString NewProjektDialog::defaultHostingBase()
{
    return QStringLiteral("https://codeberg.org/");
}

void NewProjektDialog::loadRecord(const ProjektData &record)
{
    ui->groupBoxInstaller->setChecked(record.installerEnabled);

    QString versionFile = record.versionFile;
    // The field shows the version file without the project folder in front, close to what the
    // search writes into it. A file outside the project folder keeps its path as stored.
    versionFile.remove(record.projectDirectory(), Qt::CaseSensitive);
    ui->lineEditVersionFile->setText(versionFile);

    // Set before the fields that have defaults. Its slot runs fillDefaults(), which for a valid
    // path puts proposals into whatever is still empty, and the assignments below then replace
    // them with the stored values.
    ui->lineEdit_path->setText(record.proFilePath);

    ui->lineEditProjektName->setText(record.projectName);
    ui->lineEdit_qt_installer_name->setText(record.installerName);
    ui->lineEdit_qt_installer_version->setText(record.versionIdentifier);
    ui->lineEdit_qt_titel->setText(record.installerTitle);
    ui->lineEdit_qt_publisher->setText(record.publisher);
    ui->lineEdit_startMenueDir->setText(record.startMenuDir);
    ui->lineEdit_qt_online_repo_url->setText(record.onlineRepoUrl);
    ui->lineEdit_qt_package_name->setText(record.packageName);
    ui->lineEdit_qt_description->setPlainText(record.description);
    ui->lineEdit_qt_updater_icon_path->setText(record.updaterIconPath);

    ui->checkBox_qt_online_repo->setChecked(record.onlineRepo);
    ui->checkBox_qt_add_link_to_start_menue->setChecked(record.addStartMenuLink);
    ui->checkBox_add_link_to_desktop->setChecked(record.addDesktopLink);
    ui->checkBox_add_gpl3licence->setChecked(record.addGpl3Licence);
    ui->groupBox_Add_Kestrup_Lib->setChecked(record.addUpdaterLib);
    ui->checkBox_qt_remove_shadow_build->setChecked(record.removeShadowBuild);
    ui->checkBox_qt_move_files_to_src_dir->setChecked(record.moveFilesToSrcDir);
    ui->checkBox_qt_add_app_icon->setChecked(record.addAppIcon);

    ui->lineEdit_qt_app_icon_path->setText(record.appIconPath);

    ui->groupBox_git_init->setChecked(record.gitInit);
    ui->checkBox_git_enable_daily_update->setChecked(record.gitDailyBackup);
    ui->checkBox_git_init_readme->setChecked(record.gitInitReadme);
    ui->checkBox_git_add_gitignore->setChecked(record.gitAddGitignore);
    ui->groupBox_git_add_remote->setChecked(record.gitAddRemote);
    // A changed address runs fillDefaults() once more. When the stored icon path is empty and the
    // project has icons/appicon.ico, that fills in the path and ticks the icon box, so the box
    // must be set again after this line.
    ui->lineEdit_git_remote_url->setText(record.gitRemoteUrl);

    ui->checkBoxstartafterInstall->setChecked(record.startAfterInstall);
    ui->plainTextEditInitText->setPlainText(record.readmeInitText);
    ui->checkBoxOverwriteReadme->setChecked(record.overwriteReadme);

    // Typing an icon path ticks "Applikation Icon", and so does showing the stored path or a
    // default icon on the way; the stored choice must survive being shown.
    ui->checkBox_qt_add_app_icon->setChecked(record.addAppIcon);

    // Replaces the time stamp taken by the constructor. createRecord() and removeClicked() then
    // name the stored entry and not a new one.
    projectId = record.projectId;
}

ProjektData *NewProjektDialog::createRecord(ProjektDataList *list) const
{
    // The arguments are matched by position alone, and long runs of them are all strings or all
    // bools, so two swapped ones would still compile. The order has to follow the ProjektData
    // constructor exactly. The widgets are read as they stand, without any check here.
    auto *record = new ProjektData(
        ui->lineEditProjektName->text(), ui->lineEdit_path->text(), projectId,
        ui->lineEdit_qt_installer_name->text(), ui->lineEdit_qt_installer_version->text(),
        ui->lineEdit_qt_titel->text(), ui->lineEdit_qt_publisher->text(), ui->lineEdit_startMenueDir->text(),
        ui->lineEdit_qt_online_repo_url->text(), ui->lineEdit_qt_package_name->text(),
        ui->lineEdit_qt_description->toPlainText(), ui->lineEdit_qt_updater_icon_path->text(),
        ui->checkBox_qt_online_repo->isChecked(), ui->checkBox_qt_add_link_to_start_menue->isChecked(),
        ui->checkBox_add_link_to_desktop->isChecked(), ui->checkBox_add_gpl3licence->isChecked(),
        ui->groupBox_Add_Kestrup_Lib->isChecked(), ui->checkBox_qt_remove_shadow_build->isChecked(),
        ui->checkBox_qt_move_files_to_src_dir->isChecked(), ui->checkBox_qt_add_app_icon->isChecked(),
        ui->checkBoxstartafterInstall->isChecked(), ui->lineEdit_qt_app_icon_path->text(),
        ui->groupBox_git_init->isChecked(), ui->checkBox_git_enable_daily_update->isChecked(),
        ui->checkBox_git_init_readme->isChecked(), ui->checkBox_git_add_gitignore->isChecked(),
        ui->groupBox_git_add_remote->isChecked(), ui->lineEdit_git_remote_url->text(),
        ui->groupBoxInstaller->isChecked(), ui->plainTextEditInitText->toPlainText(),
        ui->checkBoxOverwriteReadme->isChecked(), ui->lineEditVersionFile->text(), DATA_VERSION);
    record->setOwnerList(list);
    return record;
}

QPair<QString, QString> NewProjektDialog::searchVersionIdentifier(bool interactive)
{
    // Gives the file, relative to the project folder, and the identifier of its version line. An
    // empty pair stands for every case without a result: no project file, a source that cannot be
    // opened, no match, several matches without leave to ask, or a choice the user cancelled. The
    // callers therefore test both halves before they touch the fields.
    const QString proPath = ui->lineEdit_path->text();
    if (proPath.isEmpty() || !QFileInfo::exists(proPath))
        return {};

    const QString dir = QFileInfo(proPath).absolutePath();
    const QStringList nameFilters{QStringLiteral("*.h"), QStringLiteral("main.cpp")};
    // Without QDir::CaseSensitive the name filters ignore letter case.
    const QFileInfoList topFiles = QDir(dir).entryInfoList(nameFilters, QDir::Files, QDir::Unsorted);
    // A project without a src folder is no error: the list is then empty. The entries come
    // unsorted, so the numbers in the later prompt follow the order the file system gives.
    const QFileInfoList srcFiles =
        QDir(dir + QStringLiteral("/src/")).entryInfoList(nameFilters, QDir::Files, QDir::Unsorted);

    QList<VersionCandidate> candidates;
    // Pairs each list with the prefix that makes its file names relative to the project folder, so
    // main.cpp in src becomes "src/main.cpp". The files member refers to the lists above, which
    // must live as long as the loop.
    const struct
    {
        const QFileInfoList &files;
        QString prefix;
    } folders[] = {{topFiles, QString()}, {srcFiles, QStringLiteral("src/")}};
    for (const auto &folder : folders) {
        for (const QFileInfo &info : folder.files) {
            // Headers that Qt's uic generates from forms carry this prefix. They are no place for
            // the program's version, and a text in a form could look like one.
            if (info.fileName().startsWith(QStringLiteral("ui_")))
                continue;
            // One file that cannot be opened ends the search without a result. Otherwise a single
            // match might be taken as the only one although another file went unread.
            if (!collectVersionLines(info, folder.prefix + info.fileName(), &candidates))
                return {};
        }
    }

    if (candidates.isEmpty())
        return {};
    if (candidates.size() == 1)
        return {candidates.first().file, candidates.first().identifier};
    // Several matches need the user's decision. The search that runs on turning the page asks
    // nothing and leaves the fields as they are.
    if (!interactive)
        return {};

    bool confirmed = false;
    const QString answer =
        InputDialog::getText(nullptr, QStringLiteral("Programm Version Identifier"),
                             versionChoicePrompt(candidates), QLineEdit::Normal, QString(), &confirmed);
    const int choice = answer.toInt(); // not a number, or beyond 32 bits: 0
    // With three candidates the answers 0 to 2 are taken, while 3 or -1 gives the empty pair.
    if (!confirmed || choice < 0 || choice >= candidates.size())
        return {};
    return {candidates.at(choice).file, candidates.at(choice).identifier};
}

bool NewProjektDialog::proPathValid() const
{
    const QString path = ui->lineEdit_path->text();
    // Letter case counts in the ending: "App.pro" is accepted, "App.PRO" is not.
    return path.endsWith(QStringLiteral(".pro")) && QFileInfo::exists(path);
}

void NewProjektDialog::fillDefaults()
{
    // Runs on every change of the path, so the buttons go off again as soon as the path stops
    // naming an existing .pro file. Enabling is separate from showPage(), which only shows and
    // hides them.
    const bool valid = proPathValid();
    ui->pushButton_weiter->setEnabled(valid);
    ui->pushButton_anwenden->setEnabled(valid);
    if (!valid)
        return;

    const QString path = ui->lineEdit_path->text();
    // The name comes from the project file and not from the name field, so a name the user typed
    // does not change the other defaults. For the target Demo they are "DemoInstaller",
    // "de.Demo.main" and "<Name>Demo</Name> Installer".
    const QString name = ProjektData::targetNameOf(path);

    // Each default goes only into an empty field; what the user typed stays.
    const auto fillEmpty = [](QLineEdit *lineEdit, const QString &text) {
        if (lineEdit->text().isEmpty())
            lineEdit->setText(text);
    };
    // Filling the name runs its textChanged slot, which calls this method again before this call
    // goes on. The inner run fills the other fields and the outer one then finds them taken. It
    // ends there because a filled field is not set a second time.
    fillEmpty(ui->lineEditProjektName, name);
    fillEmpty(ui->lineEdit_qt_installer_name, name + QStringLiteral("Installer"));
    fillEmpty(ui->lineEdit_qt_package_name, QStringLiteral("de.") + name + QStringLiteral(".main"));
    fillEmpty(ui->lineEdit_qt_titel, QStringLiteral("<Name>") + name + QStringLiteral("</Name> Installer"));
    fillEmpty(ui->lineEdit_startMenueDir, name);

    // Proposed only when the file exists, because the icon box is ticked along with it.
    const QString appIcon = QFileInfo(path).absolutePath() + QStringLiteral("/icons/appicon.ico");
    if (QFileInfo::exists(appIcon) && ui->lineEdit_qt_app_icon_path->text().isEmpty()) {
        ui->lineEdit_qt_app_icon_path->setText(appIcon);
        ui->checkBox_qt_add_app_icon->setChecked(true);
    }

    const QString user = userName();
    // For the user dev and the target Demo the address ends in
    // "dev/Demo/raw/branch/main/installer/repository".
    fillEmpty(ui->lineEdit_qt_online_repo_url, hostingBase() + user + QLatin1Char('/') + name +
                                                   QStringLiteral("/raw/branch/main/installer/repository"));
    fillEmpty(ui->lineEdit_qt_publisher, user);
}

// A version file or icon usually lies in the project, and a relative version file counts from
// the project folder; with the field still empty the dialog opens in the project folder.
QString NewProjektDialog::startFolderFor(const QString &fieldValue) const
{
    const QString path = ui->lineEdit_path->text();
    const QString projectFolder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    const QString folder = FileDialog::startFolder(fieldValue, projectFolder);
    return folder.isEmpty() ? FileDialog::startFolder(projectFolder) : folder;
}

void NewProjektDialog::showPage(int page)
{
    // Each page change goes through here so that the buttons fit the page: the first page has no
    // back button, and on page 3, the last, the apply button takes the place of the next button.
    ui->stackedWidget->setCurrentIndex(page);
    ui->pushButton_zurueck->setVisible(page != 0);
    ui->pushButton_weiter->setVisible(page != 3);
    ui->pushButton_anwenden->setVisible(page == 3);
}

void NewProjektDialog::convertIconToIco(QLineEdit *target, const QString &caption)
{
    // A cancelled file dialog gives an empty path, which passes both checks below and leaves the
    // field as it was. An .ico file is taken over without conversion. Every failure on the way
    // returns before the field is set.
    QString path = FileDialog::getOpenFileName(this, caption, startFolderFor(target->text()),
                                               QStringLiteral("Image (*.ico; *png; *jpg)"));

    if (path.endsWith(QStringLiteral(".png")) || path.endsWith(QStringLiteral(".jpg"))) {
        QImage image;
        if (!image.load(path)) {
            qDebug("Error: Failed to load PNG image");
            return;
        }
        const QPixmap pixmap = QPixmap::fromImage(fittedIcon(image));
        if (pixmap.isNull()) {
            qDebug("Error: Failed to convert QImage to QPixmap");
            return;
        }
        // The new file lies beside the image and keeps its full name, so logo.png becomes
        // logo.png.ico. From here on path names the new file, which is what ends up in the field.
        path += QStringLiteral(".ico");
        const QByteArray ico = encodedImage(pixmap.toImage(), QByteArrayLiteral("ico"));
        QString error;
        // When nothing could be encoded, save() is not called and error stays empty, so the log
        // alone tells of it. The message box appears when save() has filled in a reason.
        if (ico.isEmpty() || !AtomicFile::save(path, ico, &error)) {
            qDebug("Error: Failed to save QPixmap as ICO file");
            if (!error.isEmpty())
                MessageBox::warning(this, QStringLiteral("Icon nicht gespeichert!"),
                                    QStringLiteral("Das Icon konnte nicht gespeichert werden: ") + error);
            return;
        }
    }

    if (!path.isEmpty())
        target->setText(path);
}

void NewProjektDialog::on_pushButton_browse_clicked()
{
    const QString path = FileDialog::getOpenFileName(this, QStringLiteral("Open Qt Project File"),
                                                     FileDialog::startFolder(ui->lineEdit_path->text()),
                                                     QStringLiteral("Qt Project File (*.pro)"));
    if (!path.isEmpty())
        ui->lineEdit_path->setText(path);
}

void NewProjektDialog::on_lineEdit_path_textChanged(const QString &arg1)
{
    Q_UNUSED(arg1)
    setTextColour(ui->lineEdit_path,
                  proPathValid() ? QGuiApplication::palette().color(QPalette::ButtonText) : QColor(Qt::red));
    // Called for an invalid path too, as this is what disables the buttons again.
    fillDefaults();
}

void NewProjektDialog::on_pushButtonBrowseIcon_clicked()
{
    convertIconToIco(ui->lineEdit_qt_updater_icon_path, QStringLiteral("Open Icon File"));
}

void NewProjektDialog::on_lineEdit_qt_updater_icon_path_textChanged(const QString &arg1)
{
    // The installer tasks also accept the numbered variant "<name>1.ico" of the icon.
    bool found = false;
    if (arg1.endsWith(QStringLiteral(".ico"))) {
        // Cuts the four characters of ".ico" and appends the numbered ending, so logo.ico is also
        // looked for as logo1.ico. Either file turns the text green; the colour is only a hint and
        // blocks nothing.
        const QString numbered = arg1.left(arg1.size() - 4) + QStringLiteral("1.ico");
        found = QFileInfo::exists(numbered) || QFileInfo::exists(arg1);
    }
    setTextColour(ui->lineEdit_qt_updater_icon_path, found ? QColor(Qt::darkGreen) : QColor(Qt::red));
}

// No default depends on the remote address. The call only puts defaults back into fields that have
// been emptied in the meantime.
void NewProjektDialog::on_lineEdit_git_remote_url_textChanged(const QString &arg1)
{
    Q_UNUSED(arg1)
    fillDefaults();
}

// With a valid path an emptied name does not stay empty: fillDefaults() puts the target name back
// at once, and the slot then runs a second time without finding anything to fill.
void NewProjektDialog::on_lineEditProjektName_textChanged(const QString &arg1)
{
    Q_UNUSED(arg1)
    fillDefaults();
}

void NewProjektDialog::on_pushButton_abbruch_clicked()
{
    reject();
}

void NewProjektDialog::on_pushButton_zurueck_clicked()
{
    // The lower bound keeps a click on page 0 there. The constructor uses this slot too, going
    // from page 1 to page 0.
    showPage(qMax(ui->stackedWidget->currentIndex() - 1, 0));
}

void NewProjektDialog::on_pushButton_weiter_clicked()
{
    const int page = qMin(ui->stackedWidget->currentIndex() + 1, 3);
    showPage(page);
    if (page != 1)
        return;
    // Runs each time page 1 is reached from page 0, but not on the way back from page 2. Unlike
    // the defaults, a clear result replaces what the two fields held, whether typed or loaded from
    // a record.
    const QPair<QString, QString> found = searchVersionIdentifier(false);
    if (!found.first.isEmpty() && !found.second.isEmpty()) {
        ui->lineEditVersionFile->setText(found.first);
        ui->lineEdit_qt_installer_version->setText(found.second);
    }
}

void NewProjektDialog::on_pushButton_anwenden_clicked()
{
    // Nothing is checked here: fillDefaults() keeps the button disabled while the path is not
    // valid.
    accept();
}

void NewProjektDialog::on_pushButton_browseappicon_clicked()
{
    convertIconToIco(ui->lineEdit_qt_app_icon_path, QStringLiteral("Open App Icon"));
}

void NewProjektDialog::on_lineEdit_qt_app_icon_path_textChanged(const QString &arg1)
{
    // Unlike the updater icon, this one may be a .png as well, and no numbered variant is looked
    // for.
    const bool found = (arg1.endsWith(QStringLiteral(".ico")) || arg1.endsWith(QStringLiteral(".png"))) &&
                       QFileInfo::exists(arg1);
    setTextColour(ui->lineEdit_qt_app_icon_path, found ? QColor(Qt::darkGreen) : QColor(Qt::red));
    // Happens on every change of the text, even when it is emptied or set from code, which is why
    // loadRecord() sets the stored choice again at its end.
    ui->checkBox_qt_add_app_icon->setChecked(true);
}

void NewProjektDialog::on_pushButton_remove_entry_clicked()
{
    const QString name = ui->lineEditProjektName->text();
    const QMessageBox::StandardButton answer = MessageBox::question(
        this, QStringLiteral("Eintrag '") + name + QStringLiteral("' löschen?"),
        QStringLiteral("Wollen sie den Eintrag '") + name +
            QStringLiteral("' wirklich entfernen?\nDie lokalen Datein werden nicht gelöscht."),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The entry is identified by its id, since the name shown may have been edited in the
    // meantime. The dialog removes nothing itself. It closes as rejected, so the fields do not
    // count as an accepted edit of the entry that is to go.
    emit removeClicked(qulonglong(projectId));
    reject();
}

void NewProjektDialog::on_pushButtonVersionFIle_clicked()
{
    const QString path = FileDialog::getOpenFileName(this, QStringLiteral("Open Project File"),
                                                     startFolderFor(ui->lineEditVersionFile->text()),
                                                     QStringLiteral("Project File (*.cpp; *.h)"));
    if (!path.isEmpty())
        ui->lineEditVersionFile->setText(path);
}

void NewProjektDialog::on_pushButtonSearch_clicked()
{
    // A result fills both fields and ends the click. Without one the user is offered a new
    // definition in main.cpp, and the steps from there return early at the first failure, each
    // with a message and before anything is written.
    const QPair<QString, QString> found = searchVersionIdentifier(true);
    if (!found.first.isEmpty() && !found.second.isEmpty()) {
        ui->lineEditVersionFile->setText(found.first);
        ui->lineEdit_qt_installer_version->setText(found.second);
        return;
    }

    const QMessageBox::StandardButton answer = MessageBox::question(
        this, QStringLiteral("Keine Versionsvariable gefunden. Neue erstellen?"),
        QStringLiteral("Es wurde kein Versionsvariable oder Definition gefunden!\n'#define PROGRAM_VERSION "
                       "\"1.0.0\"' hinzfügen?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    const QString proPath = ui->lineEdit_path->text();
    const QString dir = QFileInfo(proPath).absolutePath();
    // Looks in the project folder first and then in src, the same two folders that
    // searchVersionIdentifier() reads, so a later search comes across the inserted line.
    QString target = dir + QStringLiteral("/main.cpp");
    // Without a project path there is no project folder; the working folder is none of the user's.
    if (proPath.isEmpty() || !QFileInfo::exists(target)) {
        target = dir + QStringLiteral("/src/main.cpp");
        if (proPath.isEmpty() || !QFileInfo::exists(target)) {
            MessageBox::information(this, QStringLiteral("main.cpp not found!"),
                                    QStringLiteral("Konnte die Datei main.cpp nicht finden!"));
            qDebug().noquote() << QStringLiteral("failed Path: ") + dir + QStringLiteral("/main.cpp");
            return;
        }
    }

    QFile source(target);
    // Opened without QIODevice::Text, which would turn the line ends of a Windows source into
    // plain "\n" while reading.
    if (!source.open(QIODevice::ReadOnly)) {
        MessageBox::information(this, QStringLiteral("Failed to open file for reading!"),
                                QStringLiteral("Failed to open file for reading: ") + source.errorString());
        qDebug().noquote() << QStringLiteral("Failed to open file for reading: ") + target +
                                  QStringLiteral(": ") + source.errorString();
        return;
    }
    // Kept as bytes, so a source in any encoding comes back unchanged apart from the new lines,
    // which take the file's own line ends; a byte order mark stays the first bytes, or compilers
    // would read it as part of the source.
    UserFileText text(source.readAll());
    // Closed before the new content is written, as Windows does not let a file be replaced while
    // it is still open here.
    source.close();
    // The inserted text must stay a line that versionIdentifierOfLine() recognises: it matches
    // 'Program_Version "', and "1.0.0" has the two dots. A refusal by either call leaves the file
    // as it was, since only the copy in memory has been touched.
    if (!text.isEditable() || !text.insert(0, QStringLiteral("\n\n#define PROGRAM_VERSION \"1.0.0\"\n\n"))) {
        MessageBox::information(this, QStringLiteral("Datei nicht verändert!"),
                                UserFileText::refusal(target));
        qDebug().noquote() << UserFileText::refusal(target);
        return;
    }
    const QByteArray content = text.bytes();

    // The user's main.cpp stays whole until the new content is complete. In a folder that
    // takes no new files the file itself is rewritten, as long as it is writable.
    AtomicFile out(target, AtomicFile::DirectWriteFallback);
    // Stops at the first step that fails, so commit() is reached only after all of the content was
    // written.
    if (!out.open() || !out.write(content) || !out.commit()) {
        MessageBox::information(this, QStringLiteral("Failed to open file for writing!"),
                                QStringLiteral("Failed to open file for writing: ") + out.errorString());
        qDebug("Failed to open file for writing");
        return;
    }
    // Set only after commit() succeeded, so it names a file that has received the new line. Every
    // earlier return leaves the member as it was.
    m_versionLineInsertedInto = target;
    qDebug("Line added successfully");
}
