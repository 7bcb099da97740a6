#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "about/dialogueber.h"
#include "app/cutoffrunreport.h"
#include "app/damagedlistreport.h"
#include "app/mainsettingsdialog.h"
#include "app/projektlistelementform.h"
#include "app/windowstate.h"
#include "charts/statisticsdialog.h"
#include "data/appdatadirectory.h"
#include "data/identity.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "data/queuedlistchanges.h"
#include "dialogs/newprojektdialog.h"
#include "kestrup/kestrup.h"
#include "platform/folderwatch.h"
#include "platform/gui/systemtray.h"
#include "platform/gui/titlebar.h"
#include "platform/maintenancetool.h"
#include "platform/settingsstore.h"
#include "progress/taskmanager.h"
#include "run/runnotifier.h"
#include "steps/leftoverfiles.h"
#include "widgets/messagebox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

// Where the About dialog points to; a setting so that a fork can name its own page.
const char *const kWebsiteKey = "ProgramWebsite";
// Empty until the project has a page of its own; the About dialog then shows no website row.
const char *const kDefaultWebsite = "";

QString programWebsite()
{
    QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    return settings.value(QLatin1String(kWebsiteKey), QLatin1String(kDefaultWebsite)).toString();
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , version(Identity::programVersion)
    , applicationName(Identity::applicationName)
{
    qDebug("MainWindow()");
    ui->setupUi(this);
    setUpRowList();
    setUpTray();
    // Taken before the About dialog sets the organization name: the list file lies directly in
    // the application's folder.
    listFilePath = appDataDirectory() + QStringLiteral("projectsList.settings");
    setUpAboutDialog();
    settingsDialog = new MainSettingsDialog(styleHandler, nullptr);
    readProjectList();
    setUpListChanges();
    setUpListFileWatch();
    setUpProjectFileWatch();
    statisticsDialog = new StatisticsDialog(projectList, nullptr);
    scheduleStartReports();
}

void MainWindow::setUpRowList()
{
    ui->pushButton->hide();
    ui->pushButton_rm->hide();
    // Nothing in the list is selected or driven by keys; with focus the view would mark its
    // first row as current and draw it highlighted.
    ui->listWidget->setFocusPolicy(Qt::NoFocus);
    // In the list's place while there is no project.
    m_emptyListHint = new QLabel(ui->centralwidget);
    m_emptyListHint->setObjectName(QStringLiteral("labelEmptyList"));
    m_emptyListHint->setAlignment(Qt::AlignCenter);
    m_emptyListHint->setWordWrap(true);
    m_emptyListHint->setTextFormat(Qt::RichText);
    m_emptyListHint->setContentsMargins(40, 20, 40, 20);
    m_emptyListHint->hide();
    ui->gridLayout->addWidget(m_emptyListHint, 0, 0, 1, 2);
    connect(m_emptyListHint, &QLabel::linkActivated, this, [this](const QString &link) {
        if (link == QLatin1String("#einstellungen"))
            on_actionEinstellungen_triggered();
        else if (link == QLatin1String("#neu"))
            addProject();
    });
}

void MainWindow::setUpTray()
{
    trayMenu = new QMenu(this);
    trayMenu->addAction(QStringLiteral("Anzeigen"), this, [this] {
        leaveMinimizedState(this);
        show();
        activateWindow();
        qDebug("show...");
    });
    trayMenu->addSeparator();
    trayMenu->addAction(QStringLiteral("Beenden"), this, [] {
        qDebug("exit...");
        QCoreApplication::exit(0);
    });

    trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/appSymbol64.ico")), this);
    trayIcon->setVisible(true);
    trayIcon->setContextMenu(trayMenu);
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            leaveMinimizedState(this);
            show();
            activateWindow();
        }
    });
    // A run whose window the user hid ends out of sight; the tray tells how it ended.
    connect(RunNotifier::instance(), &RunNotifier::hiddenRunEnded, this,
            [this](const QString &project, const QString &outcome, Worker::RunResult result) {
                if (!trayIcon)
                    return;
                trayIcon->showMessage(applicationName, RunNotifier::messageText(project, outcome),
                                      result == Worker::RunResult::Failed ? QSystemTrayIcon::Warning
                                                                          : QSystemTrayIcon::Information);
            });
}

void MainWindow::setUpAboutDialog()
{
    aboutDialog =
        new DialogUeber(Platform::maintenanceToolPath(applicationName), Identity::organizationName,
                        applicationName, version, QColor(Qt::darkGreen), this, true, false, false,
                        {QStringLiteral("WindowsVista"), QStringLiteral("Fusion"),
                         QStringLiteral("Fusion_OWN_dark_blue2"), QStringLiteral("Fusion_OWN_dark_gray")});
    aboutDialog->setDescription(programWebsite(),
                                QStringLiteral("Fennwerk ist eine Anwendung um Qt Projekte zu verwalten,\n"
                                               "launchen und updaten!"),
                                QStringLiteral("Fennwerk im Netz"));
    aboutDialog->setLicenceFromFile(QStringLiteral(":/ressources/license.txt"), true);
    aboutDialog->setIcon(QStringLiteral("://icons/appicon.ico"));
    updater = aboutDialog->updater();
    styleHandler = aboutDialog->styleHandler();
}

void MainWindow::readProjectList()
{
    // With the organization's name set, so that the data folders below it are found. What saves
    // of a program cut off meanwhile left there is of no use to anyone; a file that a running
    // save of another instance or a terminal run has open is left alone.
    LeftoverFiles::removeFromDataFolders({QFileInfo(listFilePath).path()});

    projectList = new ProjektDataList(listFilePath);
    // Under the list's lock, as every process reads it. A holder that hangs does not keep the
    // window from starting: a save replaces the file whole, so reading it without the lock is
    // safe as well; the window then follows the file as usual.
    if (projectList->refresh(ProjektDataList::kUserInterfaceLockWaitMs) ==
        ProjektDataList::FileResult::NotLocked)
        projectList->load();
    rebuildRows();
    // From now on the window follows what the list takes from its file (see the class comment).
    projectList->contentTakenFromFile = [this] { listContentTaken(); };
}

void MainWindow::setUpListChanges()
{
    m_listChanges = new QueuedListChanges(projectList, this);
    connect(m_listChanges, &QueuedListChanges::waitingChanged, this, [this](bool waiting) {
        if (waiting)
            ui->statusBar->showMessage(QStringLiteral(
                "Änderung wartet auf die Projektliste: ein anderer Fennwerk-Prozess schreibt sie "
                "gerade …"));
        else
            ui->statusBar->clearMessage();
    });
}

void MainWindow::setUpListFileWatch()
{
    m_rowRebuildTimer = new QTimer(this);
    m_rowRebuildTimer->setSingleShot(true);
    connect(m_rowRebuildTimer, &QTimer::timeout, this, &MainWindow::rebuildOutdatedRows);
    m_listCheckTimer = new QTimer(this);
    m_listCheckTimer->setSingleShot(true);
    m_listCheckTimer->setInterval(100);
    connect(m_listCheckTimer, &QTimer::timeout, this, &MainWindow::followListFile);
    m_listWatcher = new QFileSystemWatcher(this);
    connect(m_listWatcher, &QFileSystemWatcher::fileChanged, m_listCheckTimer, qOverload<>(&QTimer::start));
    connect(m_listWatcher, &QFileSystemWatcher::directoryChanged, m_listCheckTimer,
            qOverload<>(&QTimer::start));
    watchListFile();
}

void MainWindow::setUpProjectFileWatch()
{
    m_rowRefreshTimer = new QTimer(this);
    m_rowRefreshTimer->setSingleShot(true);
    m_rowRefreshTimer->setInterval(200);
    connect(m_rowRefreshTimer, &QTimer::timeout, this, &MainWindow::refreshRows);
    if (Platform::folderWatchLeavesFoldersFree()) {
        m_projectWatcher = new QFileSystemWatcher(this);
        connect(m_projectWatcher, &QFileSystemWatcher::fileChanged, this, &MainWindow::scheduleRowRefresh);
        connect(m_projectWatcher, &QFileSystemWatcher::directoryChanged, this,
                &MainWindow::scheduleRowRefresh);
        watchProjectFiles();
    } else {
        // Reading a version file and looking for two programs per project costs next to nothing.
        auto *poll = new QTimer(this);
        poll->setInterval(2000);
        connect(poll, &QTimer::timeout, this, &MainWindow::refreshRows);
        poll->start();
    }
}

void MainWindow::scheduleStartReports()
{
    // Once the program runs: a second start that only wakes the running instance ends before.
    if (projectList->lastRead().damaged())
        QTimer::singleShot(0, this, [this] { whenPlaced([this] { reportDamagedList(this, projectList); }); });
    // Also once the program runs, so that a second start that only wakes the running instance
    // leaves the files of the first one's runs alone.
    QTimer::singleShot(0, this, [this] { whenPlaced([this] { reportCutOffRuns(this); }); });
}

void MainWindow::whenPlaced(const std::function<void()> &report, int tries)
{
    // A box is placed over its parent: a window that is being shown but not yet on the screen
    // (the window manager has not placed it) would put the box at the screen's corner. A hidden
    // window (started in the tray) gives the box the screen's centre at once.
    QWindow *handle = windowHandle();
    if (tries > 0 && isVisible() && handle && !handle->isExposed()) {
        QTimer::singleShot(50, this, [this, report, tries] { whenPlaced(report, tries - 1); });
        return;
    }
    report();
}

MainWindow::~MainWindow()
{
    projectList->contentTakenFromFile = nullptr;
    delete trayMenu;
    trayMenu = nullptr;
    delete trayIcon;
    trayIcon = nullptr;
    delete ui;
    ui = nullptr;
    delete settingsDialog;
    settingsDialog = nullptr;
    delete aboutDialog;
    aboutDialog = nullptr;
    // Before the list: the dialog waits for its measurements, which read the list's records.
    delete statisticsDialog;
    statisticsDialog = nullptr;
    // Before the list as well: a run still going on works on the list's records. Deleting its
    // window ends the run's programs and waits for its thread; release runs have no parent.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *run = qobject_cast<TaskManager *>(window))
            delete run;
    }
    // Changes that still wait for the list's lock are made now, as far as they can be without
    // the window (see QueuedListChanges::finish()).
    m_listChanges->finish(ProjektDataList::kLockWaitMs);
    // Every change was saved when it was made: the last save only writes what the file does not
    // hold yet (a list read in an older format, or read with an error), and never over what
    // another process saved since. Not had the lock in time, the file stays as it is.
    projectList->transact([](ProjektDataList &) { return true; }, ProjektDataList::kUserInterfaceLockWaitMs);
    projectList->filePath.clear();
    delete projectList;
    projectList = nullptr;
    qDebug("~MainWindow()");
}

void MainWindow::watchListFile()
{
    // A save replaces the file, which ends the watch on it; its folder is watched as well, for
    // the replacement and for a file that was not there yet.
    const QString folder = QFileInfo(listFilePath).absolutePath();
    if (!m_listWatcher->directories().contains(folder))
        m_listWatcher->addPath(folder);
    if (!m_listWatcher->files().contains(listFilePath) && QFileInfo::exists(listFilePath))
        m_listWatcher->addPath(listFilePath);
}

void MainWindow::followListFile()
{
    watchListFile();
    // Never a wait in the user-interface thread here: a holder is asked again a moment later.
    if (projectList->refresh(0) == ProjektDataList::FileResult::NotLocked)
        m_listCheckTimer->start();
}

void MainWindow::listContentTaken()
{
    m_rowsOutdated = true;
    m_rowRebuildTimer->start(0);
    if (projectList->lastRead().damaged())
        QTimer::singleShot(0, this, [this] {
            if (projectList->lastRead().damaged())
                reportDamagedList(this, projectList);
        });
}

namespace {

// The folder itself when it is there, else the nearest folder above it that is: its coming
// back shows there.
QString nearestExistingFolder(QString path)
{
    path = QDir::cleanPath(path);
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).path();
        if (up == path)
            return QString();
        path = up;
    }
    return path;
}

} // namespace

void MainWindow::watchProjectFiles()
{
    if (!m_projectWatcher)
        return;
    QStringList wanted;
    for (const ProjektData *record : std::as_const(projectList->records)) {
        const QString folder = QDir::cleanPath(record->projectDirectory());
        if (folder.isEmpty() || folder == QLatin1String("."))
            continue;
        // The folder above sees the project folder go and come back; the folder itself sees
        // release/ and debug/ appear, which show the program built into them.
        wanted << nearestExistingFolder(QFileInfo(folder).path()) << nearestExistingFolder(folder);
        for (const char *build : {"release", "debug"}) {
            const QString buildFolder = folder + QLatin1Char('/') + QLatin1String(build);
            if (QFileInfo(buildFolder).isDir())
                wanted << buildFolder;
        }
        // A version file may be written in place or replaced whole (which ends a watch on it).
        const QString versionFile = record->versionFile.isEmpty() ? QString() : record->versionFilePath();
        if (!versionFile.isEmpty()) {
            wanted << nearestExistingFolder(QFileInfo(versionFile).absolutePath());
            if (QFileInfo(versionFile).isFile())
                wanted << QDir::cleanPath(versionFile);
        }
    }
    wanted.removeAll(QString());
    wanted.removeDuplicates();
    const QStringList watched = m_projectWatcher->files() + m_projectWatcher->directories();
    QStringList gone;
    for (const QString &path : watched) {
        if (!wanted.contains(path) || !QFileInfo::exists(path))
            gone << path;
    }
    if (!gone.isEmpty())
        m_projectWatcher->removePaths(gone);
    QStringList added;
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path) || gone.contains(path))
            added << path;
    }
    if (!added.isEmpty())
        m_projectWatcher->addPaths(added);
}

void MainWindow::scheduleRowRefresh()
{
    if (!m_rowRefreshTimer->isActive())
        m_rowRefreshTimer->start();
}

void MainWindow::refreshRows()
{
    for (int i = 0; i < ui->listWidget->count(); ++i) {
        if (auto *row =
                qobject_cast<ProjektListElementForm *>(ui->listWidget->itemWidget(ui->listWidget->item(i))))
            row->refresh();
    }
    // Folders that came (a first build's release/) or went.
    watchProjectFiles();
}

bool MainWindow::event(QEvent *event)
{
    // What no watch can tell (a network folder, more folders than the system watches): the rows
    // are read again whenever the user comes back to the window.
    if (event->type() == QEvent::WindowActivate && m_rowRefreshTimer)
        QTimer::singleShot(0, this, &MainWindow::refreshRows);
    return QMainWindow::event(event);
}

void MainWindow::rebuildOutdatedRows()
{
    if (!m_rowsOutdated)
        return;
    if (QApplication::activeModalWidget()) {
        m_rowRebuildTimer->start(200);
        return;
    }
    rebuildRows();
}

void MainWindow::changeProjectList(const std::function<bool(ProjektDataList &)> &change,
                                   const std::function<void(bool changed)> &then,
                                   const std::function<void()> &dropped)
{
    m_listChanges->submit(
        change,
        [this, then](ProjektDataList::FileResult result) {
            bool changed = true;
            switch (result) {
            case ProjektDataList::FileResult::Done:
            case ProjektDataList::FileResult::Declined:
                break;
            case ProjektDataList::FileResult::NotSaved:
                // The change stays in the window and is saved with the next one.
                MessageBox::warning(
                    this, QStringLiteral("Projektliste nicht gespeichert!"),
                    QStringLiteral("Die Projektliste konnte nicht gespeichert werden:\n") +
                        projectList->lastSaveError() +
                        QStringLiteral("\n\nDie Datei enthält weiter den zuletzt gespeicherten Stand."));
                break;
            case ProjektDataList::FileResult::NotLocked:
            case ProjektDataList::FileResult::NotRead:
                MessageBox::warning(this, QStringLiteral("Projektliste nicht gespeichert!"),
                                    QStringLiteral("Die Änderung wurde nicht übernommen, ") +
                                        projectList->problemText(result) +
                                        QStringLiteral("\n\nDie Datei ist unverändert."),
                                    QMessageBox::Ok);
                changed = false;
                break;
            }
            if (then)
                then(changed);
        },
        dropped);
}

void MainWindow::rebuildRows()
{
    m_rowsOutdated = false;
    ui->listWidget->clear();
    for (ProjektData *record : std::as_const(projectList->records))
        addRow(record);
    // Icons are shared within one build only: by the next one a setup run may have replaced an
    // icon file under the same path (it copies the chosen icon over icons/appicon.ico).
    m_rowIcons.clear();
    updateEmptyListHint();
    watchProjectFiles();
}

void MainWindow::updateEmptyListHint()
{
    const bool empty = projectList->records.isEmpty();
    ui->listWidget->setVisible(!empty);
    m_emptyListHint->setVisible(empty);
    if (!empty)
        return;
    QString text = QStringLiteral("<p style=\"font-size:13pt\"><b>Noch keine Projekte</b></p>");
    if (!settingsDialog->pathsValid())
        text += QStringLiteral("<p>Zuerst die Programmpfade festlegen: <a href=\"#einstellungen\">Datei → "
                               "Einstellungen</a>. Rot umrandete Felder sind ungültig.</p>"
                               "<p>Danach über <a href=\"#neu\">Datei → Neues Projekt hinzufügen</a> die "
                               ".pro-Datei des ersten Qt-Projekts wählen.</p>");
    else
        text += QStringLiteral("<p>Über <a href=\"#neu\">Datei → Neues Projekt hinzufügen</a> die .pro-Datei "
                               "eines Qt-Projekts wählen; Fennwerk richtet es ein und zeigt es hier.</p>");
    m_emptyListHint->setText(text);
}

QPixmap MainWindow::rowIcon(const ProjektData *record)
{
    const QString path =
        record->addAppIcon ? record->appIconPath : QStringLiteral("://icons/appSymbol64.ico");
    auto cached = m_rowIcons.constFind(path);
    if (cached != m_rowIcons.constEnd())
        return *cached;
    QPixmap source(path);
    // An icon that cannot be read (the project folder moved, the file is gone) must not leave
    // the row blank.
    if (source.isNull())
        source = QPixmap(QStringLiteral("://icons/appSymbol64.ico"));
    const QPixmap pixmap = source.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_rowIcons.insert(path, pixmap);
    return pixmap;
}

void MainWindow::addRow(ProjektData *record)
{
    auto *item = new QListWidgetItem();
    item->setData(ProjectIdRole, QVariant::fromValue<qulonglong>(qulonglong(record->projectId)));
    item->setSizeHint(QSize(100, 90));
    ui->listWidget->addItem(item);

    auto *row = new ProjektListElementForm(record, rowIcon(record), this);
    ui->listWidget->setItemWidget(item, row);
    // Queued: the edit may rebuild every row, the emitting one included, so the row's own
    // handler must have returned before the wizard opens.
    connect(row, &ProjektListElementForm::settingsClicked, this, &MainWindow::projectSettings_clicked,
            Qt::QueuedConnection);
}

bool MainWindow::toolPathsValid()
{
    if (settingsDialog->pathsValid())
        return true;
    const QString message = QStringLiteral("Pfadeinstellungen ungültig oder nicht gesetzt!");
    // Which of the fields in "Datei" > "Einstellungen" the user has to mend.
    MessageBox::critical(this, message,
                         message + QStringLiteral("\n\nBitte unter \"Datei\" > \"Einstellungen\" prüfen: ") +
                             settingsDialog->invalidPathFields().join(QStringLiteral(", ")) +
                             QStringLiteral("\n\nOhne diese Felder lassen sich keine Projekte hinzufügen "
                                            "oder bearbeiten."),
                         QMessageBox::Ok);
    return false;
}

void MainWindow::addProject()
{
    if (!toolPathsValid())
        return;
    NewProjektDialog dialog(nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ProjektData *record = dialog.createRecord(projectList);
    // Into the list first: a setup run of a project that is not in the list could not keep what
    // it changes in the record. Shared with the callbacks: the change may wait for the lock.
    auto taken = std::make_shared<bool>(false);
    changeProjectList(
        [record, taken](ProjektDataList &list) {
            list.append(record);
            *taken = true;
            return true;
        },
        [this, record, taken, inserted = dialog.versionLineInsertedInto()](bool changed) {
            if (!changed) {
                if (!*taken)
                    delete record;
                return;
            }
            projectAdded(record, inserted);
        },
        // A new project whose setup could not be started any more stays out of the list.
        [record] { delete record; });
}

void MainWindow::projectAdded(ProjektData *record, const QString &insertedBySearch)
{
    // A setup that its check refuses has changed nothing: the project, which could not be set
    // up, leaves the list again (the run's window tells why). Taken out by its id: the record
    // may have been replaced meanwhile.
    // Connected before the run starts: a refusal comes within milliseconds.
    const qint64 id = record->projectId;
    startTaskRun(4, record, [this, id, insertedBySearch](Worker *worker) {
        worker->versionLineInsertedBySearch = insertedBySearch;
        connect(worker, &Worker::runEnded, this, [this, worker, id] {
            if (!worker->refusedBeforeChange())
                return;
            removeProject(qulonglong(id));
        });
    });
    addRow(record);
    updateEmptyListHint();
    watchProjectFiles();
    // The next build must read the icon file anew (see rebuildRows()).
    m_rowIcons.clear();
}

void MainWindow::on_actionNeues_Projekt_hinzuf_gen_triggered()
{
    addProject();
}

void MainWindow::on_pushButton_clicked()
{
    addProject();
}

void MainWindow::projectSettings_clicked(unsigned long long id)
{
    if (!toolPathsValid())
        return;
    const qsizetype index = projectList->indexOfId(qint64(id));
    if (index < 0)
        return;
    ProjektData *record = projectList->records.at(index);

    NewProjektDialog dialog(*record, nullptr);
    connect(&dialog, &NewProjektDialog::removeClicked, this, &MainWindow::projectSettings_remove_clicked);
    if (dialog.exec() != QDialog::Accepted)
        return;

    ProjektData *newRecord = dialog.createRecord(projectList);
    auto taken = std::make_shared<bool>(false);
    changeProjectList(
        [id, newRecord, taken](ProjektDataList &list) {
            // The wizard (or another process) may have removed the project meanwhile; the edit
            // then has no place to go.
            const qsizetype current = list.indexOfId(qint64(id));
            if (current < 0)
                return false;
            list.replace(current, newRecord);
            *taken = true;
            return true;
        },
        [this, newRecord, taken, inserted = dialog.versionLineInsertedInto()](bool) {
            if (!*taken) {
                delete newRecord;
                return;
            }
            rebuildRows();
            startTaskRun(5, newRecord,
                         [inserted](Worker *worker) { worker->versionLineInsertedBySearch = inserted; });
        },
        // Its setup run could not follow any more; the project stays as it was.
        [newRecord] { delete newRecord; });
}

void MainWindow::projectSettings_remove_clicked(unsigned long long id)
{
    removeProject(id);
}

void MainWindow::removeProject(unsigned long long id)
{
    // Gone already (here or in another process): nothing to do but the row.
    changeProjectList(
        [id](ProjektDataList &list) {
            ProjektData *record = list.findById(qint64(id));
            return record && list.remove(record);
        },
        [this, id](bool changed) {
            if (changed)
                takeOutRow(id);
            updateEmptyListHint();
        });
}

void MainWindow::takeOutRow(unsigned long long id)
{
    for (int i = 0; i < ui->listWidget->count(); ++i) {
        QListWidgetItem *item = ui->listWidget->item(i);
        if (item->data(ProjectIdRole).toULongLong() == id) {
            delete ui->listWidget->takeItem(i);
            break;
        }
    }
}

void MainWindow::on_pushButton_rm_clicked()
{
    qDebug().noquote().nospace() << "ui->listWidget->currentRow(): " << ui->listWidget->currentRow()
                                 << "\nui->listWidget->selectedItems()" << ui->listWidget->selectedItems();
    const int row = ui->listWidget->currentRow();
    if (row < 0)
        return;
    removeProject(ui->listWidget->item(row)->data(ProjectIdRole).toULongLong());
}

void MainWindow::on_listWidget_itemDoubleClicked(QListWidgetItem *item)
{
    // Later, like the row's settings button: the edit may delete the item that was clicked.
    const unsigned long long id = item->data(ProjectIdRole).toULongLong();
    QMetaObject::invokeMethod(
        this, [this, id] { projectSettings_clicked(id); }, Qt::QueuedConnection);
}

void MainWindow::on_actionEinstellungen_triggered()
{
    settingsDialog->loadSettings();
    settingsDialog->exec();
    updateEmptyListHint();
}

void MainWindow::on_actionStatistiken_triggered()
{
    statisticsDialog->open();
}

void MainWindow::on_actionAuf_Updates_pr_fen_triggered()
{
    updater->checkForUpdates(true, false);
}

void MainWindow::on_action_ber_triggered()
{
    aboutDialog->exec();
}

void MainWindow::startTaskRun(int mode, ProjektData *record, const std::function<void(Worker *)> &beforeStart)
{
    // Setup runs (mode 4 for a new project, 5 for changed settings) take everything from the
    // record; their options stay empty. The window deletes itself once it was closed.
    auto *taskManager = new TaskManager(record, this);
    if (beforeStart)
        beforeStart(taskManager->taskWorker());
    taskManager->startTasks(mode, TaskOptions());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigung"),
                    QStringLiteral("Was möchten Sie tun?"), QMessageBox::NoButton, this);
    QPushButton *cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::ActionRole);
    // Without a tray a hidden window could only be brought back by a second start.
    const bool tray = Platform::systemTrayAvailable();
    QPushButton *hide =
        box.addButton(tray ? QStringLiteral("Fenster verstecken") : QStringLiteral("Fenster minimieren"),
                      QMessageBox::ActionRole);
    QPushButton *quit = box.addButton(QStringLiteral("Programm beenden"), QMessageBox::RejectRole);
    // Qt would make the one reject-role button the escape button, so that Escape and closing
    // the box ended the program; both must leave the window as it is.
    box.setEscapeButton(cancel);
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Platform::requestTitleBarOnly(&box);

    QAbstractButton *clicked = MessageBox::exec(&box);
    if (clicked == hide) {
        event->ignore();
        if (tray)
            this->hide();
        else
            showMinimized();
    } else if (clicked == quit) {
        event->accept();
        QCoreApplication::quit();
    } else {
        event->ignore();
    }
}
