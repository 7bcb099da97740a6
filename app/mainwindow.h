#pragma once

#include <QMainWindow>
#include <QString>

class ProjektDataList;
class QListWidget;
class QMenu;
class QSystemTrayIcon;

// The program's one main window: builds the program's long-lived objects at start-up in a
// fixed order (tray, list file path, project list) and saves the list when it is destroyed.
// For now it shows the project names in a plain list.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    ProjektDataList *projects() const { return projectList; }
    QString projectListFilePath() const { return listFilePath; }

private:
    void rebuildRows();

    ProjektDataList *projectList = nullptr;
    QString listFilePath;
    QSystemTrayIcon *trayIcon = nullptr;
    QMenu *trayMenu = nullptr;
    QListWidget *m_list = nullptr;
    const QString version = QStringLiteral("1.11.1");
    const QString applicationName = QStringLiteral("Fennwerk");
};
