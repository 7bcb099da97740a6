#pragma once

#include "data/projektdatalist.h"

#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <QString>

#include <functional>

class DialogUeber;
class Kestrup;
class MainSettingsDialog;
class ProjektData;
class ProjektDataList;
class QFileSystemWatcher;
class QLabel;
class QListWidgetItem;
class QMenu;
class QSystemTrayIcon;
class TaskManager;
class Worker;
class QTimer;
class QueuedListChanges;
class StatisticsDialog;
class StyleHandler;

namespace Ui {
class MainWindow;
}

// The program's one main window. Its constructor builds the program's long-lived objects in a
// fixed order (tray, list file path, About dialog with updater and theme handler, settings
// dialog, project list, rows, statistics dialog); it shows one row per project, adds, edits and
// removes projects through the setup wizard and saves the list after every change and when it
// is destroyed.
//
// Terminal runs read and change the same list file meanwhile. Every change the window makes
// (add, edit, remove, the record changes of its runs) is a transaction on the file as it is
// then (ProjektDataList::transact), so the window never writes back an older copy; and the
// window follows the file: a watcher on it and its folder, and the check at the start of every
// transaction, take what another process saved into the list, and the rows show it.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    ProjektDataList *projects() const { return projectList; }
    QString projectListFilePath() const { return listFilePath; }
    DialogUeber *about() const { return aboutDialog; }
    MainSettingsDialog *settings() const { return settingsDialog; }
    QSystemTrayIcon *tray() const { return trayIcon; }
    StatisticsDialog *statistics() const { return statisticsDialog; }

    // Item data role that carries a row's projectId.
    static constexpr int ProjectIdRole = 187;

public slots:
    void projectSettings_clicked(unsigned long long id);
    void projectSettings_remove_clicked(unsigned long long id);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private slots:
    void on_actionNeues_Projekt_hinzuf_gen_triggered();
    void on_pushButton_clicked();
    void on_actionEinstellungen_triggered();
    void on_actionStatistiken_triggered();
    void on_actionAuf_Updates_pr_fen_triggered();
    void on_action_ber_triggered();
    void on_listWidget_itemDoubleClicked(QListWidgetItem *item);
    void on_pushButton_rm_clicked();

private:
    // The parts of the constructor, in the order in which it calls them.
    // The list of rows, and the hint that takes its place while there is no project.
    void setUpRowList();
    // The tray icon with its menu, and its messages about runs that ended out of sight.
    void setUpTray();
    // The About dialog, and the updater and theme handler that it holds.
    void setUpAboutDialog();
    // The project list as its file holds it at the start, and its rows.
    void readProjectList();
    // The queue of the window's changes to the list, and the status bar note while one waits.
    void setUpListChanges();
    // The watcher of the list file and its folder, and the timers that read it and rebuild the rows.
    void setUpListFileWatch();
    // The watcher of the project folders (or, where a watch would hold them, a poll of them).
    void setUpProjectFileWatch();
    // The boxes about a damaged list and about cut-off runs, once the program runs.
    void scheduleStartReports();

    void addProject();
    // After the new record went into the list: its row and its setup run.
    void projectAdded(ProjektData *record, const QString &insertedBySearch);
    bool toolPathsValid();
    void rebuildRows();
    void addRow(ProjektData *record);
    QPixmap rowIcon(const ProjektData *record);
    // Starts a setup run of record in a window of its own; the window, with its worker, is
    // returned (it deletes itself once closed, or at once when the run was not started).
    // beforeStart, when given, is called with the run's worker before the run starts.
    void startTaskRun(int mode, ProjektData *record, const std::function<void(Worker *)> &beforeStart = {});
    // An empty list says how to add the first project (and to fill the settings first).
    void updateEmptyListHint();
    // Runs report (which shows a box over this window) once the window is on the screen, or at
    // once while it is hidden; gives up waiting after tries turns of 50 ms.
    void whenPlaced(const std::function<void()> &report, int tries = 40);
    // Following the list file (see the class comment).
    void watchListFile();
    void followListFile();
    void listContentTaken();
    void rebuildOutdatedRows();
    // Following the projects' files: each row shows what its version file, build folders and
    // project folder hold now, whoever changed them (a run here, in another window or in a
    // terminal, a build in the IDE, the folder moved away and back).
    void watchProjectFiles();
    void refreshRows();
    void scheduleRowRefresh();
    // One change of the list as a transaction on its file (ProjektDataList::transact), made now
    // or, while another process holds the list's lock, as soon as the window gets it (the status
    // bar says that it waits; the window stays usable). then is called with false, told in a
    // box, when the change was not made because the file could not be read, and with true
    // otherwise; a change that could not be saved stays in the window, which says so, and goes
    // into the file with the next one. dropped, when given, is called instead when the window
    // closes while the change waits (see QueuedListChanges::finish()).
    void changeProjectList(const std::function<bool(ProjektDataList &)> &change,
                           const std::function<void(bool changed)> &then = {},
                           const std::function<void()> &dropped = {});
    // Takes the project out of the list, then its row.
    void removeProject(unsigned long long id);
    void takeOutRow(unsigned long long id);

    Ui::MainWindow *ui = nullptr;
    ProjektDataList *projectList = nullptr;
    QueuedListChanges *m_listChanges = nullptr;
    QString listFilePath;
    Kestrup *updater = nullptr;
    DialogUeber *aboutDialog = nullptr;
    MainSettingsDialog *settingsDialog = nullptr;
    QSystemTrayIcon *trayIcon = nullptr;
    QMenu *trayMenu = nullptr;
    StyleHandler *styleHandler = nullptr;
    StatisticsDialog *statisticsDialog = nullptr;
    QLabel *m_emptyListHint = nullptr;
    QFileSystemWatcher *m_listWatcher = nullptr;
    // Gathers the watcher's signals of one save (and retries while another process holds the
    // lock); then the file is read.
    QTimer *m_listCheckTimer = nullptr;
    // Rows are rebuilt from the event loop, never under a row's own handler or a modal dialog
    // that a row opened: a rebuild deletes the rows.
    QTimer *m_rowRebuildTimer = nullptr;
    bool m_rowsOutdated = false;
    QFileSystemWatcher *m_projectWatcher = nullptr;
    // A build changes its folders many times a second: the rows are read again at most every
    // few hundred milliseconds meanwhile.
    QTimer *m_rowRefreshTimer = nullptr;
    QString version;
    QString applicationName;
    // Each icon file is decoded and scaled once per build of the rows, however many rows show it.
    QHash<QString, QPixmap> m_rowIcons;
};
