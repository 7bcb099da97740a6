#include "app/projektlistelementform.h"
#include "ui_projektlistelementform.h"

#include "data/projektdata.h"
#include "data/toolpaths.h"
#include "dialogs/createupdaterdialog.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "platform/toolplaces.h"
#include "progress/taskmanager.h"
#include "run/worker.h"
#include "steps/nonoptionpath.h"
#include "widgets/messagebox.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QProcess>
#include <QResizeEvent>
#include <QStringList>
#include <QUrl>
#include <QtDebug>

namespace {

const QString noVersion = QStringLiteral("0.0.0");

// The narrowest row that still has room for the version next to the name.
constexpr int minimumWidthWithVersion = 650;

// The buttons' icons, decoded once for all rows: a QIcon made from a file decodes the image
// at once, and a list of many projects would otherwise decode the same six images per row.
// GUI thread only.
const QIcon &sharedIcon(const QString &path)
{
    static QHash<QString, QIcon> icons;
    auto it = icons.find(path);
    if (it == icons.end())
        it = icons.insert(path, QIcon(path));
    return *it;
}

QString placeList(const QStringList &places)
{
    if (places.isEmpty())
        return QStringLiteral("(keine Orte – der Suchpfad ist leer)");
    QStringList native;
    for (const QString &place : places)
        native << QDir::toNativeSeparators(place);
    return native.join(QLatin1Char('\n'));
}

// What the user reads when a program of a row does not start: which program, and where it was
// looked for, or that it is there and still does not start.
void reportNotStarted(QWidget *parent, const QString &name, const Platform::ProgramLookup &lookup,
                      const QString &hint)
{
    QString title;
    QString text;
    if (lookup.found.isEmpty()) {
        title = QStringLiteral("Programm nicht gefunden");
        text = name + QStringLiteral(" wurde nicht gefunden.\n\n") +
               (lookup.onSearchPath ? QStringLiteral("Gesucht im Suchpfad (PATH):\n")
                                    : QStringLiteral("Gesucht unter:\n")) +
               placeList(lookup.places);
    } else {
        title = QStringLiteral("Programm startet nicht");
        text = name + QStringLiteral(" konnte nicht gestartet werden:\n") +
               QDir::toNativeSeparators(lookup.found);
    }
    if (!hint.isEmpty())
        text += QStringLiteral("\n\n") + hint;
    MessageBox::warning(parent, title, text, QMessageBox::Ok);
}

// Qt Creator where its users have it: below the Qt installation that the kit belongs to (Qt's
// own installer puts it there), then on the search path (a distribution's package). Never
// relative to the current folder, which is only where Fennwerk happened to be started.
Platform::ProgramLookup findQtCreator(const QString &qtRoot)
{
    Platform::ProgramLookup lookup;
    if (!qtRoot.isEmpty()) {
        const QString below = qtRoot + Platform::qtCreatorProgram();
        lookup.places << below;
        if (QFileInfo(below).isFile()) {
            lookup.found = below;
            return lookup;
        }
    }
    const Platform::ProgramLookup onPath =
        Platform::lookUpProgram(Platform::executableName(QStringLiteral("qtcreator")));
    lookup.places << onPath.places;
    lookup.found = onPath.found;
    return lookup;
}

} // namespace

ProjektListElementForm::ProjektListElementForm(ProjektData *record, const QPixmap &pixmap, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ProjektListElementForm)
    , record(record)
{
    ui->setupUi(this);
    qDebug().noquote() << QStringLiteral("       ProjektListElementForm()");
    ui->toolButton->setIcon(sharedIcon(QStringLiteral(":/icons/Start2.png")));
    ui->toolButton_2->setIcon(sharedIcon(QStringLiteral(":/icons/File-Explorer64.ico")));
    ui->toolButton_3->setIcon(sharedIcon(QStringLiteral(":/icons/upgrade.ico")));
    ui->toolButton_4->setIcon(sharedIcon(QStringLiteral(":/icons/gwindows_logo.png")));
    ui->toolButton_5->setIcon(sharedIcon(QStringLiteral(":/icons/qt-creator64.png")));
    ui->toolButtonsettings->setIcon(sharedIcon(QStringLiteral(":/icons/settings64.ico")));

    ui->labelBzeichung->setText(record->projectName);
    // A long name is cut short in the row; the tool tip shows it whole.
    ui->labelBzeichung->setToolTip(record->projectName);

    ui->toolButton_3->setEnabled(record->installerEnabled);
    ui->labelICON->setPixmap(pixmap);
    setButtonToolTips();
    refresh();
}

void ProjektListElementForm::refresh()
{
    showVersion();
    updateStartButton();
}

void ProjektListElementForm::updateStartButton()
{
    // executablePath() is empty when neither build folder holds the program, and so when the
    // project folder is gone.
    const QString program = record->executablePath();
    const bool folderThere = QFileInfo(record->projectDirectory()).isDir();
    ui->toolButton->setEnabled(folderThere && !program.isEmpty() &&
                               program.endsWith(Platform::executableSuffix()));
    QString tip;
    if (!folderThere)
        tip = QStringLiteral("Programm starten – der Projektordner fehlt");
    else if (!ui->toolButton->isEnabled())
        tip =
            QStringLiteral("Programm starten – es gibt noch kein gebautes Programm in release/ oder debug/");
    else if (Platform::deploymentToolPath(qtKitDirectory()).isEmpty())
        // A kit without a deployment tool (Linux): the program finds the system's Qt libraries.
        tip = QStringLiteral("Programm starten");
    else
        tip = QStringLiteral("Programm starten (vorher werden die Qt-Bibliotheken bereitgestellt)");
    ui->toolButton->setToolTip(tip);
}

void ProjektListElementForm::showVersion()
{
    // A project whose folder was moved away has no version to show; the row says where it
    // looked for it.
    const QString folder = record->projectDirectory();
    const bool missing = !QFileInfo(folder).isDir();
    const QString missingText =
        QStringLiteral("Der Projektordner fehlt: ") + QDir::toNativeSeparators(folder);
    ui->labelBzeichung->setEnabled(!missing);
    ui->labelBzeichung->setToolTip(missing ? missingText : record->projectName);
    setToolTip(missing ? missingText : QString());

    // Read once: a release run may rewrite the file between two reads, and the label must show
    // the version that passed the test, never " v0.0.0".
    const QString version = missing ? noVersion : record->currentVersion();
    if (version != noVersion) {
        ui->labelVersion->setText(QStringLiteral(" v") + version);
        const bool room = width() >= minimumWidthWithVersion || !isVisible();
        ui->line->setVisible(room);
        ui->labelVersion->setVisible(room);
    } else {
        ui->labelVersion->clear();
        ui->line->hide();
        ui->labelVersion->hide();
    }
}

ProjektListElementForm::~ProjektListElementForm()
{
    delete ui;
    qDebug().noquote() << QStringLiteral("       ~ProjektListElementForm()");
}

void ProjektListElementForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool show = !ui->labelVersion->text().isEmpty() && event->size().width() >= minimumWidthWithVersion;
    ui->labelVersion->setVisible(show);
    ui->line->setVisible(show);
}

void ProjektListElementForm::setButtonToolTips()
{
    ui->toolButton_2->setToolTip(QStringLiteral("Projektordner öffnen"));
    ui->toolButton_3->setToolTip(
        ui->toolButton_3->isEnabled()
            ? QStringLiteral("Release erstellen: Version eintragen, Installer bauen, mit Git sichern und "
                             "veröffentlichen")
            : QStringLiteral("Release erstellen – für dieses Projekt ist kein Installer eingerichtet"));
    ui->toolButton_4->setToolTip(gitButtonToolTip());
    // The choice between Git Bash and Git GUI may change while the row is shown.
    ui->toolButton_4->installEventFilter(this);
    ui->toolButton_5->setToolTip(QStringLiteral("Projekt in Qt Creator öffnen"));
    ui->toolButtonsettings->setToolTip(QStringLiteral("Projekteinstellungen bearbeiten"));
}

QString ProjektListElementForm::gitButtonToolTip() const
{
    const QString directory = record->projectDirectory();
    const Platform::ProgramCall call =
        gitUsesBash() ? Platform::gitBashCall(directory) : Platform::gitGuiCall(directory);
    return call.name + QStringLiteral(" im Projektordner öffnen (Bash oder GUI: in den Einstellungen)");
}

bool ProjektListElementForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->toolButton_4 && event->type() == QEvent::ToolTip)
        ui->toolButton_4->setToolTip(gitButtonToolTip());
    return QWidget::eventFilter(watched, event);
}

void ProjektListElementForm::startOrReport(const QString &name, const QString &program,
                                           const QStringList &arguments, const QString &workingDirectory,
                                           const QString &hint, const QStringList &places)
{
    if (Platform::startDetached(program, arguments, workingDirectory))
        return;
    Platform::ProgramLookup lookup = Platform::lookUpProgram(program);
    if (lookup.found.isEmpty() && !places.isEmpty()) {
        lookup.places = places;
        lookup.onSearchPath = false;
    }
    reportNotStarted(this, name, lookup, hint);
}

void ProjektListElementForm::on_toolButton_clicked()
{
    deployQtLibraries();
    startProgram();
}

// Puts the Qt libraries beside a freshly built program so that it can start outside Qt
// Creator. A folder that already holds the compiler's runtime library was deployed before.
// The deployment tool runs while the user waits: the program must not start half-deployed.
void ProjektListElementForm::deployQtLibraries()
{
    // Linux Qt kits have no deployment tool: the program finds the system's Qt libraries itself.
    const QString deployTool = Platform::deploymentToolPath(qtKitDirectory());
    if (deployTool.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Skippe windeployqt(): das Qt Kit hat kein Deployment-Werkzeug");
        return;
    }

    const QString program = Platform::executableName(record->targetName());
    const QStringList buildFolders = {QStringLiteral("release/"), QStringLiteral("debug/")};
    for (const QString &buildFolder : buildFolders) {
        const QString folder = record->projectDirectory() + buildFolder;
        if (!QFileInfo(folder).isDir() || QFileInfo::exists(folder + QStringLiteral("libstdc++-6.dll")) ||
            !QFileInfo::exists(folder + program)) {
            qDebug().noquote() << QStringLiteral("Skippe windeployqt() für ") + buildFolder;
            continue;
        }

        // A tool that does not start or crashes gives -2 or -1: the deployment failed as well.
        if (QProcess::execute(deployTool, {nonOptionPath(folder + program)}) != 0)
            break;
    }
}

// An installed copy of the program is preferred to the build: it is the one users run.
void ProjektListElementForm::startProgram()
{
    const QString target = record->targetName();
    const QString installed =
        Platform::installFolder() + target + QStringLiteral("/bin/") + Platform::executableName(target);
    const QString program = QFileInfo::exists(installed) ? installed : record->executablePath();
    const QString executable = Platform::executableName(target);
    startOrReport(QStringLiteral("Das Programm ") + target, program, {}, QString(), QString(),
                  {installed, record->projectDirectory() + QStringLiteral("release/") + executable,
                   record->projectDirectory() + QStringLiteral("debug/") + executable});
}

void ProjektListElementForm::on_toolButton_2_clicked()
{
    const QString directory = record->projectDirectory();
    if (Platform::openUrl(QUrl::fromLocalFile(directory)))
        return;
    if (!QFileInfo(directory).isDir()) {
        MessageBox::warning(this, QStringLiteral("Ordner nicht gefunden"),
                            QStringLiteral("Der Projektordner wurde nicht gefunden:\n") +
                                QDir::toNativeSeparators(directory),
                            QMessageBox::Ok);
        return;
    }
    const QString opener = Platform::folderOpenerProgram();
    const QString failed = QStringLiteral("Der Projektordner konnte nicht geöffnet werden:\n") +
                           QDir::toNativeSeparators(directory);
    if (!opener.isEmpty()) {
        const Platform::ProgramLookup lookup = Platform::lookUpProgram(opener);
        if (lookup.found.isEmpty()) {
            reportNotStarted(this,
                             QStringLiteral("Das Programm ") + opener +
                                 QStringLiteral(", das Ordner im Dateimanager öffnet,"),
                             lookup, failed);
            return;
        }
    }
    MessageBox::warning(this, QStringLiteral("Ordner lässt sich nicht öffnen"),
                        failed + QStringLiteral("\n\nDer Desktop hat kein Programm zum Öffnen von Ordnern "
                                                "gestartet."),
                        QMessageBox::Ok);
}

void ProjektListElementForm::on_toolButton_3_clicked()
{
    CreateUpdaterDialog dialog(record, nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Without a parent: the run and its window may outlive this row (a rebuild of the rows)
    // and go on while the main window is hidden in the tray. The window deletes itself.
    auto *taskManager = new TaskManager(record, nullptr);
    // The run may have written a new version (or given the old one back) and built the program:
    // the row shows what the files say once the run has ended. Gone with the row when the rows
    // are rebuilt.
    connect(taskManager->taskWorker(), &Worker::runEnded, this, &ProjektListElementForm::refresh);
    const TaskOptions options = dialog.taskOptions();
    taskManager->startTasks(6, options);
}

void ProjektListElementForm::on_toolButton_4_clicked()
{
    const QString directory = record->projectDirectory();
    const bool bash = gitUsesBash();
    const Platform::ProgramCall call =
        bash ? Platform::gitBashCall(directory) : Platform::gitGuiCall(directory);
    startOrReport(call.name, call.program, call.arguments, call.workingDirectory,
                  QStringLiteral("In den Einstellungen lässt sich unter „Git“ statt ") +
                      (bash ? QStringLiteral("Bash die GUI") : QStringLiteral("der GUI Bash")) +
                      QStringLiteral(" wählen."));
}

void ProjektListElementForm::on_toolButton_5_clicked()
{
    const QString root = qtRootDirectory();
    QString hint;
    if (root.isEmpty()) {
        const QString kit = qtKitDirectory();
        hint =
            kit.isEmpty()
                ? QStringLiteral("Qt Creator wird unter dem Qt-Ordner und im Suchpfad (PATH) gesucht, und in "
                                 "den Einstellungen ist kein Qt Kit eingetragen („QT Kit Dir“).")
                : QStringLiteral("Qt Creator wird unter dem Qt-Ordner und im Suchpfad (PATH) gesucht; der "
                                 "Qt-Kit-Pfad ") +
                      QDir::toNativeSeparators(kit) + QStringLiteral(" enthält kein „Qt/“.");
    }
    const Platform::ProgramLookup lookup = findQtCreator(root);
    if (!lookup.found.isEmpty() &&
        Platform::startDetached(lookup.found, {nonOptionPath(record->proFilePath)}, QString()))
        return;
    reportNotStarted(this, QStringLiteral("Qt Creator"), lookup, hint);
}

void ProjektListElementForm::on_toolButtonsettings_clicked()
{
    emit settingsClicked(static_cast<unsigned long long>(record->projectId));
}

void ProjektListElementForm::on_toolButton_triggered(QAction *action)
{
    Q_UNUSED(action)
}
