#include "app/mainwindow.h"

#include "data/appdatadirectory.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"

#include <QApplication>
#include <QDebug>
#include <QListWidget>
#include <QMenu>
#include <QSystemTrayIcon>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    qDebug("MainWindow()");
    setWindowTitle(applicationName);
    resize(800, 600);
    m_list = new QListWidget(this);
    setCentralWidget(m_list);

    trayMenu = new QMenu(this);
    trayMenu->addAction(QStringLiteral("Anzeigen"), this, [this] {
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
    trayIcon->setContextMenu(trayMenu);
    trayIcon->setVisible(true);
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            show();
            activateWindow();
        }
    });

    listFilePath = appDataDirectory() + QStringLiteral("projectsList.settings");

    projectList = new ProjektDataList(listFilePath);
    projectList->load();
    rebuildRows();
}

MainWindow::~MainWindow()
{
    delete trayMenu;
    delete trayIcon;
    delete projectList;
    qDebug("~MainWindow()");
}

void MainWindow::rebuildRows()
{
    m_list->clear();
    for (const ProjektData *record : std::as_const(projectList->records))
        m_list->addItem(record->projectName);
}
