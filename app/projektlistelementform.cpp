#include "app/projektlistelementform.h"
#include "ui_projektlistelementform.h"

#include "data/toolpaths.h"
#include "data/projektdata.h"
#include "dialogs/createupdaterdialog.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "platform/toolplaces.h"
#include "tasks/taskmanager.h"
#include "tasks/worker.h"

#include <QDir>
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

    showVersion();

    ui->toolButton_3->setEnabled(record->installerEnabled);

    // executablePath() is empty when neither build folder holds the program.
    const QString program = record->executablePath();
    ui->toolButton->setEnabled(!program.isEmpty() && program.endsWith(Platform::executableSuffix()));

    ui->labelICON->setPixmap(pixmap);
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
        if (QProcess::execute(deployTool, {folder + program}) != 0)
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
    Platform::startDetached(program, {}, QString());
}

void ProjektListElementForm::on_toolButton_2_clicked()
{
    Platform::openUrl(QUrl::fromLocalFile(record->projectDirectory()));
}

void ProjektListElementForm::on_toolButton_3_clicked()
{
    CreateUpdaterDialog dialog(record, nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Without a parent: the run and its window may outlive this row (a rebuild of the rows)
    // and go on while the main window is hidden in the tray. The window deletes itself.
    auto *taskManager = new TaskManager(record, nullptr);
    // The run may have written a new version (or given the old one back): the row shows what
    // the file says once the run has ended. Gone with the row when the rows are rebuilt.
    connect(taskManager->taskWorker(), &Worker::runEnded, this, &ProjektListElementForm::showVersion);
    const TaskOptions options = dialog.taskOptions();
    taskManager->startTasks(6, options);
}

void ProjektListElementForm::on_toolButton_4_clicked()
{
    const QString directory = record->projectDirectory();
    const Platform::ProgramCall call =
        gitUsesBash() ? Platform::gitBashCall(directory) : Platform::gitGuiCall(directory);
    Platform::startDetached(call.program, call.arguments, call.workingDirectory);
}

void ProjektListElementForm::on_toolButton_5_clicked()
{
    Platform::startDetached(qtRootDirectory() + Platform::qtCreatorProgram(), {record->proFilePath},
                            QString());
}

void ProjektListElementForm::on_toolButtonsettings_clicked()
{
    emit settingsClicked(static_cast<unsigned long long>(record->projectId));
}

void ProjektListElementForm::on_toolButton_triggered(QAction *action)
{
    Q_UNUSED(action)
}
