// Constructing and showing the main window with 0 and with 200 projects, against a list of
// 200 bare rows built by hand from the same widgets. Compare the cost of one project row
// ((main window with 200 - main window with 0) / 200) with that of one bare row (bare list / 200).
#include "app/mainwindow.h"
#include "data/appdatadirectory.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "resources/resourcebundles.h"

#include "tests/support/testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

// Times two ways of putting 200 project rows on the screen. initTestCase() creates 200 small
// project folders once; mainWindow() then has writeList() store a list that points at them and
// repeatedly builds, shows and destroys the real window, while bareRows() does the same with a
// QListWidget filled by hand and needs neither folders nor list. The folder root in m_projects
// links the steps, so it must be set before writeList() runs.
class BenchMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mainWindow_data();
    void mainWindow();
    void bareRows();

private:
    void writeList(int projects);
    QString m_projects;
};

void BenchMainWindow::initTestCase()
{
    // Messages of every severity are dropped, so printing them takes no part in the timings.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    m_projects = TestEnvironment::root() + QStringLiteral("/projects");
    for (int i = 0; i < 200; ++i) {
        const QString dir = m_projects + QStringLiteral("/App%1").arg(i);
        QDir().mkpath(dir + QStringLiteral("/release"));
        // Opening for writing is enough to create the project file; it stays empty.
        QFile pro(dir + QStringLiteral("/App%1.pro").arg(i));
        QVERIFY(pro.open(QIODevice::WriteOnly));
        QFile main(dir + QStringLiteral("/main.cpp"));
        QVERIFY(main.open(QIODevice::WriteOnly));
        // The macro name has to match versionIdentifier in writeList(), and main.cpp its
        // versionFile.
        main.write("#include <QApplication>\n\n#define PROGRAM_VERSION \"1.2.3\"\n\nint main() {}\n");
    }
}

void BenchMainWindow::writeList(int projects)
{
    ProjektDataList list(appDataDirectory() + QStringLiteral("projectsList.settings"));
    for (int i = 0; i < projects; ++i) {
        const QString dir = m_projects + QStringLiteral("/App%1").arg(i);
        // Ownership goes to the list with append(), so nothing is deleted here.
        auto *record = new ProjektData(QString());
        record->validityMagic = ProjektData::VALID_MAGIC;
        record->projectName = QStringLiteral("App %1").arg(i);
        record->proFilePath = dir + QStringLiteral("/App%1.pro").arg(i);
        // Adding the index keeps the ids distinct: 1700000000000 for App 0, 1700000000199 for App
        // 199.
        record->projectId = 1700000000000 + i;
        record->versionFile = QStringLiteral("main.cpp");
        record->versionIdentifier = QStringLiteral("PROGRAM_VERSION");
        record->installerEnabled = true;
        list.append(record);
    }
}

void BenchMainWindow::mainWindow_data()
{
    QTest::addColumn<int>("projects");
    QTest::newRow("0 projects") << 0;
    QTest::newRow("200 projects") << 200;
}

void BenchMainWindow::mainWindow()
{
    QFETCH(int, projects);
    // Done before the measured block, so preparing the list isn't timed.
    writeList(projects);
    QBENCHMARK
    {
        MainWindow window;
        window.show();
        QCoreApplication::processEvents();
        window.projects()->filePath.clear(); // the next round reads the same list
    }
}

void BenchMainWindow::bareRows()
{
    // Loaded and scaled before the measurement; the 200 labels then share the pixel data.
    const QPixmap symbol = QPixmap(QStringLiteral(":/icons/appSymbol64.ico"))
                               .scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Each image decoded once, as a hand-made list would do it.
    QList<QIcon> icons;
    for (const char *path :
         {":/icons/Start2.png", ":/icons/File-Explorer64.ico", ":/icons/upgrade.ico",
          ":/icons/gwindows_logo.png", ":/icons/qt-creator64.png", ":/icons/settings64.ico"})
        icons << QIcon(QLatin1String(path));
    QBENCHMARK
    {
        QListWidget list;
        list.resize(800, 560);
        for (int i = 0; i < 200; ++i) {
            auto *item = new QListWidgetItem();
            // An item doesn't take its height from the widget set on it, so without this hint the
            // rows would collapse to the height of an empty text line.
            item->setSizeHint(QSize(100, 90));
            list.addItem(item);
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            auto *icon = new QLabel(row);
            icon->setFixedSize(64, 64);
            icon->setPixmap(symbol);
            layout->addWidget(icon);
            layout->addWidget(new QLabel(QStringLiteral("App %1").arg(i), row));
            auto *line = new QFrame(row);
            line->setFrameShape(QFrame::VLine);
            layout->addWidget(line);
            layout->addWidget(new QLabel(QStringLiteral(" v1.2.3"), row));
            layout->addStretch();
            // Six buttons a row make 1,200 per round.
            for (const QIcon &buttonIcon : std::as_const(icons)) {
                auto *button = new QToolButton(row);
                button->setIcon(buttonIcon);
                button->setIconSize(QSize(28, 28));
                button->setMinimumSize(42, 42);
                button->setAutoRaise(true);
                layout->addWidget(button);
            }
            // The item must already be in the list for this; the list then owns the row and frees
            // it when the round ends.
            list.setItemWidget(item, row);
        }
        list.show();
        QCoreApplication::processEvents();
    }
}

int main(int argc, char **argv)
{
    // Declared first and so destroyed last, after the benchmark and the application.
    TestEnvironment environment;
    ResourceBundles::registerAll();
    QApplication app(argc, argv);
    BenchMainWindow bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_mainwindow.moc"
