/*
 * Drives the main window as a user would, through its buttons, actions, tray icon and dialogs, and
 * checks the rows, the saved project list, the message boxes and the restart. A test usually
 * prepares settings and list file first and builds the window afterwards, because the window picks
 * both up at its start. Modal dialogs are answered by handlers registered before the step that
 * opens them, and message boxes by queued answers whose boxes are recorded. Results are read from
 * widgets found by object name and from a second list object loaded from disk, so that a change
 * kept only in memory does not pass. Settings, list file and box records are shared between the
 * tests, and init() resets them before each one.
 */
#include "about/dialogueber.h"
#include "app/mainsettingsdialog.h"
#include "app/mainwindow.h"
#include "app/projektlistelementform.h"
#include "data/appdatadirectory.h"
#include "data/identity.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "dialogs/newprojektdialog.h"
#include "kestrup/kestrup.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"
#include "platform/gui/systemtray.h"
#include "resources/resourcebundles.h"
#include "steps/leftoverfiles.h"
#include "run/projectrunlock.h"
#include "run/runhistory.h"
#include "progress/taskmanager.h"
#include "run/worker.h"
#include "widgets/messagebox.h"

#include "tests/support/kitsafetemporarydir.h"
#include "tests/support/modaldialog.h"
#include "tests/support/smalldisk.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// The expected bytes of a list file without projects, compared with the whole file. The length 14
// has to be given: the literal contains zero bytes, and without a length QByteArray would stop at
// the first of them and hold nothing.
const QByteArray kEmptyList("\x00\x00\x00\x0A\x00\x31\x00\x2E\x00\x33\x00\x2E\x00\x30", 14);

// A file that cannot be opened gives the same empty array as an empty file. A test that compares
// contents before and after therefore has to make sure first that the earlier content was not
// empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the missing parent folders and replaces what the file held. Without content it leaves an
// empty file, which is enough where only existence counts. A failure is not returned, so a test
// that depends on the file checks for it separately.
void touch(const QString &path, const QByteArray &content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

// Runs the event loop until what a window queued for the time after its start (the reports of
// a damaged list and of cut-off runs) has run: a call queued after them runs after them. A box
// not shown by then is not shown at that start.
bool startReportsDone(QObject *window)
{
    // The window is the context of the queued call, so the call is dropped if the window is
    // destroyed first. The function returns false when 30 seconds pass without the call having
    // run.
    bool done = false;
    QTimer::singleShot(0, window, [&done] { done = true; });
    return QTest::qWaitFor([&done] { return done; }, 30000);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each test and around each row of a test that has a _data slot. A new test has to be
// declared among these slots to be run at all.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsWithTheSavedLookAndKeepsRunningInTheTray();

    void rowsFollowTheList();
    void rowsFollowTheProjectFiles();
    void builtInIconUnlessAppIconIsChosen();
    void noRowLooksSelectedAtStart();
    void aboutHasNoWebsiteUntilOneIsSet();
    void rebuildReadsChangedIconFile();
    void addThroughTheWizard();
    void setupRefusedByItsCheckDoesNotAddTheProject();
    void invalidToolPathsRefuseAddAndEdit();
    void installerFrameworkFolderBlocksNoProject();
    void refusalNamesTheInvalidFields_data();
    void refusalNamesTheInvalidFields();
    void editKeepsIdAndPosition();
    void doubleClickAndSettingsButtonOpenTheSameEdit_data();
    void doubleClickAndSettingsButtonOpenTheSameEdit();
    void removeThroughTheWizard();
    void removingTheLastProjectLeavesAnEmptyList();
    void listThatCannotBeSavedIsReported();
    void emptyListSaysHowToBegin_data();
    void emptyListSaysHowToBegin();
    void emptyListHintLinksOpenSettingsAndWizard();
    void removeButtonTakesTheCurrentRow();
    void closeQuestion_data();
    void closeQuestion();
    void trayShowsOnSingleClickOnly();
    void closeQuestionEscapeAndCloseActAsCancel_data();
    void closeQuestionEscapeAndCloseActAsCancel();
    void minimisedWindowComesBack();
    void damagedListIsReportedAndKept();
    void restartEndsWithoutTheCloseQuestion_data();
    void restartEndsWithoutTheCloseQuestion();
    void startRemovesLeftoversOfEndedPrograms();

private:
    void setValidToolPaths();
    ProjektData *record(const QString &name, qint64 id);
    void writeProjects(const QStringList &names);
    // The file name is appended directly, so appDataDirectory() has to end with a separator. The
    // path is worked out on every call, not stored, and it lies outside m_dir: what a test writes
    // there is still present after m_dir is gone.
    QString listPath() const { return appDataDirectory() + QStringLiteral("projectsList.settings"); }
    // Finds the list by its object name in the form. Renaming the widget there makes this return
    // null, and the compiler does not notice.
    QListWidget *list(MainWindow &window)
    {
        return window.findChild<QListWidget *>(QStringLiteral("listWidget"));
    }
    ProjektListElementForm *row(MainWindow &window, int index);

    // A new folder for each test run, made in init() and dropped in cleanup(). Project folders,
    // tool folders and icons of the tests live in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestMainWindow::initTestCase()
{
    // Runs once, before the first init(). The icon test loads a picture from a resource path,
    // which needs the bundles to be registered.
    ResourceBundles::registerAll();
}

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>(kitSafeTemporaryDir());
    QVERIFY(m_dir->isValid());
    // Both stores outlive a test: a tool path or a list left by the one before would change
    // whether the wizard opens and which rows appear. They are emptied before the test body builds
    // its first window.
    Platform::settingsStore(QStringLiteral("V$LDAR"), QStringLiteral("Fennwerk")).clear();
    QFile::remove(listPath());
    // An answer queued but not used by the previous test would otherwise be given to the first box
    // of this one, and boxes recorded earlier would spoil the counts that many tests compare.
    MessageBox::clearAnswers();
    MessageBox::clearShownBoxes();
    // As on a desktop with a tray; the tests without one say so.
    Platform::setSystemTrayAvailableForTesting(true);
}

void TestMainWindow::cleanup()
{
    // Takes the override back, so that the tray state a test set does not reach beyond it.
    Platform::setSystemTrayAvailableForTesting(std::nullopt);
    // The folder of a failed test stays on disk for a look at what it held. This has to be decided
    // before the reset below, since the destructor of QTemporaryDir does the removing.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

// Tool folders that hold what the settings check looks for.
void TestMainWindow::setValidToolPaths()
{
    // The folder values end with a slash, so the names of the files expected in them can be
    // appended directly. The files are empty; the tests need them only to be found, not to run.
    const QString kit = m_dir->filePath(QStringLiteral("Qt/6.6.2/mingw_64/bin/"));
    const QString mingw = m_dir->filePath(QStringLiteral("Qt/Tools/mingw/bin/"));
    const QString kestrup = m_dir->filePath(QStringLiteral("Kestrup/"));
    touch(kit + Platform::executableName(QStringLiteral("windeployqt")));
    touch(mingw + Platform::executableName(QStringLiteral("mingw32-make")));
    touch(kestrup + QStringLiteral("Kestrup.pro"));
    // QSettings objects for the same store within one process see each other's changes at once, so
    // a window built after this call finds the paths without a further step.
    QSettings settings = Platform::settingsStore(QStringLiteral("V$LDAR"), QStringLiteral("Fennwerk"));
    settings.setValue(QStringLiteral("QtKitDirPath"), kit);
    settings.setValue(QStringLiteral("QtMinGWDirPath"), mingw);
    settings.setValue(QStringLiteral("KestrupLibPath"), kestrup);
#ifdef Q_OS_WIN
    // No git for Windows here: a file of that name in a folder of its own stands for it.
    const QString git = m_dir->filePath(QStringLiteral("Git/bin/git.exe"));
    touch(git);
    settings.setValue(QStringLiteral("GitExePath"), git);
#else
    // A bare program name instead of a path, unlike the full path used on Windows.
    settings.setValue(QStringLiteral("GitExePath"), Platform::executableName(QStringLiteral("git")));
#endif
}

// Builds a record and the files it refers to. record("Eins", 1000) creates Eins/Eins.pro and
// Eins/main.cpp below m_dir, with version 1.0.0 in main.cpp, and the row of that project then
// shows " v1.0.0". The object is created with new; in this class it is always handed to a
// ProjektDataList by append().
ProjektData *TestMainWindow::record(const QString &name, qint64 id)
{
    const QString pro = m_dir->filePath(name + QStringLiteral("/") + name + QStringLiteral(".pro"));
    touch(pro);
    touch(QFileInfo(pro).absolutePath() + QStringLiteral("/main.cpp"), "#define PROGRAM_VERSION \"1.0.0\"\n");
    auto *r = new ProjektData(QString());
    // No stored record is read here, so the validity mark and the data version have to be set by
    // hand together with the other fields.
    r->validityMagic = ProjektData::VALID_MAGIC;
    r->dataVersion = DATA_VERSION;
    r->projectName = name;
    r->proFilePath = pro;
    r->projectId = id;
    // Given relative to the folder of the .pro file, where main.cpp was written above. The
    // identifier has to match the macro name in that file, or no version would be found for the
    // row.
    r->versionFile = QStringLiteral("main.cpp");
    r->versionIdentifier = QStringLiteral("PROGRAM_VERSION");
    return r;
}

// Ids count up from 1000 in the order of the names: {"Eins", "Zwei", "Drei"} become 1000, 1001 and
// 1002. Tests address a project by that number, so changing the start value breaks them. The list
// object ends with this function, and the file is then ready for a window to read.
void TestMainWindow::writeProjects(const QStringList &names)
{
    ProjektDataList projects(listPath());
    qint64 id = 1000;
    for (const QString &name : names)
        projects.append(record(name, id++));
}

// The form sits in the list as the widget of an item, not as the item itself, so it has to be
// fetched through itemWidget(). The cast gives null if the widget is of another type. The pointer
// is valid only until the rows are built again; fetch it anew after an edit or a removal.
ProjektListElementForm *TestMainWindow::row(MainWindow &window, int index)
{
    QListWidget *rows = list(window);
    return qobject_cast<ProjektListElementForm *>(rows->itemWidget(rows->item(index)));
}

void TestMainWindow::rowsFollowTheList()
{
    // The names are not in alphabetical order on purpose of the check: a list that sorted its rows
    // would put Alpha first and fail.
    writeProjects({QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Mitte")});
    MainWindow window;
    QListWidget *rows = list(window);
    QCOMPARE(rows->count(), 3);
    const QStringList names = {QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Mitte")};
    for (int i = 0; i < 3; ++i) {
        QListWidgetItem *item = rows->item(i);
        // The role carries the project id, by which the window finds the record of a row. With ids
        // counted from 1000, row 2 has to hold 1002.
        QCOMPARE(item->data(MainWindow::ProjectIdRole).toULongLong(), 1000ull + i);
        QCOMPARE(item->sizeHint(), QSize(100, 90));
        QVERIFY(row(window, i));
        QCOMPARE(row(window, i)->findChild<QLabel *>(QStringLiteral("labelBzeichung"))->text(), names.at(i));
        QVERIFY(item->text().isEmpty()); // not one of the form's placeholder items
    }
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("pushButton"))->isVisible());
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("pushButton_rm"))->isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Fennwerk"));
}

// Nothing tells the window of these changes but the files: a build made elsewhere (the IDE, a
// terminal), a new version, the project folder moved away and back.
void TestMainWindow::rowsFollowTheProjectFiles()
{
    writeProjects({QStringLiteral("Eins"), QStringLiteral("Zwei")});
    MainWindow window;
    // Kept for the whole test and compared at its end, to tell a refreshed row from a newly built
    // one. The child widgets fetched below stay usable for the same reason.
    ProjektListElementForm *first = row(window, 0);
    auto *start = first->findChild<QToolButton *>(QStringLiteral("toolButton"));
    auto *version = first->findChild<QLabel *>(QStringLiteral("labelVersion"));
    auto *name = first->findChild<QLabel *>(QStringLiteral("labelBzeichung"));
    // No release/Eins program exists yet, so there is nothing to start. The button becomes usable
    // once that file is written below.
    QVERIFY(!start->isEnabled());
    QCOMPARE(version->text(), QStringLiteral(" v1.0.0"));

    const QString folder = m_dir->filePath(QStringLiteral("Eins"));
    touch(folder + QStringLiteral("/release/") + Platform::executableName(QStringLiteral("Eins")), "PROGRAM");
    // The change is noticed through the event loop, some time after the file was written. The
    // macro keeps the loop running until the condition holds or 30 seconds are over; a plain check
    // would come too early.
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 30000);
    touch(folder + QStringLiteral("/main.cpp"), "#define PROGRAM_VERSION \"1.1.0\"\n");
    QTRY_COMPARE_WITH_TIMEOUT(version->text(), QStringLiteral(" v1.1.0"), 30000);

    const QString moved = m_dir->filePath(QStringLiteral("Eins-weg"));
    QVERIFY(QDir().rename(folder, moved));
    QTRY_VERIFY_WITH_TIMEOUT(!start->isEnabled(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!name->isEnabled(), 30000);
    // The window was not shown, so isVisible() would be false for every widget in it. isHidden()
    // tells whether the label itself was hidden.
    QVERIFY(version->isHidden());
    // The other project is untouched.
    QVERIFY(row(window, 1)->findChild<QLabel *>(QStringLiteral("labelBzeichung"))->isEnabled());

    QVERIFY(QDir().rename(moved, folder));
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(name->isEnabled(), 30000);
    // The version from before the move is back, 1.1.0 and not the 1.0.0 of the start, so the row
    // follows the file in the returned folder.
    QCOMPARE(version->text(), QStringLiteral(" v1.1.0"));
    // The same row object throughout: the rows were read again, not rebuilt.
    QCOMPARE(row(window, 0), first);
}

void TestMainWindow::builtInIconUnlessAppIconIsChosen()
{
    // Twice as wide as high, to tell the two ways of scaling apart. Stretched to 64 x 64 the red
    // covers everything; with its ratio kept it would be 64 x 32, and the pixel at (40, 40)
    // checked below would lie outside it.
    QImage red(32, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString iconPath = m_dir->filePath(QStringLiteral("red.png"));
    QVERIFY(red.save(iconPath));
    {
        // The inner block ends the list object before the window opens the same file.
        ProjektDataList projects(listPath());
        ProjektData *off = record(QStringLiteral("Aus"), 1);
        off->appIconPath = iconPath; // set but not chosen
        ProjektData *on = record(QStringLiteral("An"), 2);
        on->appIconPath = iconPath;
        on->addAppIcon = true;
        // The project folder moved away: the chosen icon is gone.
        ProjektData *moved = record(QStringLiteral("Verschoben"), 3);
        moved->appIconPath = m_dir->filePath(QStringLiteral("gone/icons/appicon.ico"));
        moved->addAppIcon = true;
        projects.append(off);
        projects.append(on);
        projects.append(moved);
    }
    MainWindow window;
    // The expected picture goes through the same size and the same scaling mode as the one in the
    // row. Smooth scaling would give other pixel values, and the exact comparison below would
    // fail.
    const QImage symbol = QPixmap(QStringLiteral(":/icons/appSymbol64.ico"))
                              .scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .toImage();
    const QImage shownOff =
        row(window, 0)->findChild<QLabel *>(QStringLiteral("labelICON"))->pixmap().toImage();
    const QImage shownOn =
        row(window, 1)->findChild<QLabel *>(QStringLiteral("labelICON"))->pixmap().toImage();
    // QImage compares unequal when the formats differ in a way that matters to the pixels, so both
    // sides are brought to one format first.
    QCOMPARE(shownOff.convertToFormat(QImage::Format_ARGB32), symbol.convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(shownOn.size(), QSize(64, 64)); // scaled, aspect ratio ignored
    QCOMPARE(shownOn.pixelColor(40, 40), QColor(Qt::red));
    const QImage shownMoved =
        row(window, 2)->findChild<QLabel *>(QStringLiteral("labelICON"))->pixmap().toImage();
    QCOMPARE(shownMoved.convertToFormat(QImage::Format_ARGB32),
             symbol.convertToFormat(QImage::Format_ARGB32));
}

// Rows are not selectable; none may look selected or current, the first one included, also
// when the window is active.
void TestMainWindow::noRowLooksSelectedAtStart()
{
    writeProjects({QStringLiteral("Erste"), QStringLiteral("Zweite")});
    MainWindow window;
    window.show();
    // A selected or current item can be drawn differently in an active window, so the picture is
    // taken only after the window has become active.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QListWidget *rows = list(window);
    QVERIFY(!rows->currentIndex().isValid());
    QVERIFY(rows->selectedItems().isEmpty());

    // Where the row widgets leave the item free, the list's own drawing of the item shows.
    const QImage shown = rows->viewport()->grab().toImage();
    const qreal scale = shown.devicePixelRatio();
    // Samples a point 3 pixels from the left edge of the item at half its height. visualItemRect()
    // counts in logical pixels and the grabbed image in device pixels, hence the factor: at a
    // scale of 2 the point (3, 44) is image pixel (6, 88).
    const auto background = [&](int index) {
        const QRect item = rows->visualItemRect(rows->item(index));
        return shown.pixelColor(QPoint(item.left() + 3, item.center().y()) * scale);
    };
    // Two comparisons are needed. The first finds a single row that stands out; the second finds
    // both rows being highlighted in the same way, which the first would let pass.
    QCOMPARE(background(0), background(1));
    QCOMPARE(background(0), rows->viewport()->palette().color(QPalette::Base));
}

// The program has no web page of its own yet; the About dialog then shows no website row.
void TestMainWindow::aboutHasNoWebsiteUntilOneIsSet()
{
    {
        // This window has its own block, so that it is gone before the setting is written. The
        // second window then shows what a fresh start makes of the address.
        MainWindow window;
        QVERIFY(window.about()->findChild<QLabel *>(QStringLiteral("label_website"))->isHidden());
        QVERIFY(window.about()->findChild<QLabel *>(QStringLiteral("label_website_value"))->isHidden());
    }
    Platform::settingsStore(QStringLiteral("V$LDAR"), QStringLiteral("Fennwerk"))
        .setValue(QStringLiteral("ProgramWebsite"), QStringLiteral("https://fennwerk.example.org/"));
    MainWindow window;
    // The dialog is not opened here, so the label is judged by isHidden() and not by whether it is
    // on the screen.
    auto *value = window.about()->findChild<QLabel *>(QStringLiteral("label_website_value"));
    QVERIFY(!value->isHidden());
    QVERIFY(value->text().contains(QStringLiteral("https://fennwerk.example.org/")));
}

// A setup run copies the chosen icon over the project's icon file; the rows built after it show
// the new picture, not the one decoded for an earlier build.
void TestMainWindow::rebuildReadsChangedIconFile()
{
    // Without valid tool paths the window would answer the settings request below with an error
    // box, and the dialog would not open.
    setValidToolPaths();
    const QString iconPath = m_dir->filePath(QStringLiteral("icon.png"));
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(iconPath));
    {
        ProjektDataList projects(listPath());
        ProjektData *withIcon = record(QStringLiteral("Bild"), 1);
        withIcon->appIconPath = iconPath;
        withIcon->addAppIcon = true;
        projects.append(withIcon);
    }
    MainWindow window;
    // Fetches the row each time it is called, because the edit builds new row widgets. The picture
    // has one colour throughout, so a single inner pixel stands for the whole icon.
    auto shownColour = [&] {
        const QLabel *icon = row(window, 0)->findChild<QLabel *>(QStringLiteral("labelICON"));
        return icon->pixmap().toImage().pixelColor(8, 8);
    };
    QCOMPARE(shownColour(), QColor(Qt::red));

    picture.fill(Qt::blue);
    QVERIFY(picture.save(iconPath));
    {
        // Qt's own pixmap cache tells files apart by whole seconds of modification time.
        QFile icon(iconPath);
        // The red and the blue file can be written within the same second and have the same path.
        // Moving the time 60 seconds ahead makes the two differ for the cache, so the check
        // depends on the window reading the file again and not on how fast the test runs.
        // setFileTime() needs the file to be open.
        QVERIFY(icon.open(QIODevice::ReadWrite));
        QVERIFY(
            icon.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    // The handler has to be registered before the call that opens the dialog: that call returns
    // only after the dialog has been closed, so nothing written after it could press the button.
    whenModalOpens<NewProjektDialog>([&](NewProjektDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton_anwenden"))->click();
    });
    window.projectSettings_clicked(1);
    // The path is the same as before the edit, so the new colour can only come from reading the
    // file again.
    QCOMPARE(window.projects()->records.at(0)->appIconPath, iconPath);
    QCOMPARE(shownColour(), QColor(Qt::blue));
}

void TestMainWindow::addThroughTheWizard()
{
    setValidToolPaths();
    writeProjects({QStringLiteral("Alt")});
    MainWindow window;
    const QString pro = m_dir->filePath(QStringLiteral("Neu/Neu.pro"));
    touch(pro);

    // Set by the handler. Without this flag a dialog that never opened would show only indirectly,
    // through the checks on the list further down.
    bool opened = false;
    whenModalOpens<NewProjektDialog>([&](NewProjektDialog *dialog) {
        opened = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Neues Projekt einrichten"));
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_path"))->setText(pro);
        auto *next = dialog->findChild<QPushButton *>(QStringLiteral("pushButton_weiter"));
        // A new project goes forward through three steps before it is applied. The tests that edit
        // an existing project press the same button without paging.
        for (int page = 0; page < 3; ++page)
            next->click();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton_anwenden"))->click();
    });
    window.findChild<QAction *>(QStringLiteral("actionNeues_Projekt_hinzuf_gen"))->trigger();
    QVERIFY(opened);
    QVERIFY(MessageBox::shownBoxes().isEmpty());

    QCOMPARE(list(window)->count(), 2);
    QCOMPARE(row(window, 1)->findChild<QLabel *>(QStringLiteral("labelBzeichung"))->text(),
             QStringLiteral("Neu"));

    // A separate list object that reads the file, so the checks concern what was saved and not
    // what the window holds in memory.
    ProjektDataList stored{QString()};
    QVERIFY(stored.loadFrom(window.projectListFilePath()));
    QCOMPARE(stored.records.size(), 2);
    QCOMPARE(stored.records.at(1)->proFilePath, pro);
    QCOMPARE(stored.records.at(1)->projectName, QStringLiteral("Neu"));
    // The id of a new project is not known beforehand, so the row is compared with the stored
    // record instead of a fixed number.
    QCOMPARE(list(window)->item(1)->data(MainWindow::ProjectIdRole).toULongLong(),
             qulonglong(stored.records.at(1)->projectId));
}

// A new project whose setup would move main.cpp onto another main.cpp in src/: the setup's check
// refuses before any change, and the project leaves the list again. An edited project whose
// setup is refused stays, with the settings the user gave it.
void TestMainWindow::setupRefusedByItsCheckDoesNotAddTheProject()
{
    // The refusal has to come from the setup's own check. With invalid tool paths the window would
    // already turn the request away before a wizard or a run existed.
    setValidToolPaths();
    writeProjects({QStringLiteral("Alt")});
    // record() has already written Alt/main.cpp, so this second file sets up the same collision
    // for the edit in the second half of the test.
    touch(m_dir->filePath(QStringLiteral("Alt/src/main.cpp")), "// ein anderes main\n");
    MainWindow window;
    const QString pro = m_dir->filePath(QStringLiteral("Neu/Neu.pro"));
    touch(pro);
    touch(m_dir->filePath(QStringLiteral("Neu/main.cpp")), "int main() { return 0; }\n");
    touch(m_dir->filePath(QStringLiteral("Neu/src/main.cpp")), "// ein anderes main\n");

    // The run of the window that the last action opened, until it has ended.
    QList<TaskManager *> seen;
    // Looks among the window's children for a task manager not handed out before, so that a second
    // call finds the second run even while the first object still exists. It returns null when
    // there is no new run, or when the run does not end within two minutes; callers check for null
    // before using the result.
    auto waitForNewRun = [&]() -> Worker * {
        for (TaskManager *run : window.findChildren<TaskManager *>()) {
            if (seen.contains(run))
                continue;
            seen << run;
            Worker *worker = run->taskWorker();
            // The spy is connected before the result is read. In the opposite order a run ending
            // between the two steps would go unnoticed, and the wait would last its full two
            // minutes. If the run has already ended, the result is no longer NotEnded and nothing
            // is waited for.
            QSignalSpy ended(worker, &Worker::runEnded);
            if (worker->runResult() == Worker::RunResult::NotEnded && !ended.wait(120000))
                return nullptr;
            // The run's end may come from another thread: the window's own answer to it was
            // posted before the spy saw it, and is delivered here.
            QCoreApplication::sendPostedEvents();
            return worker;
        }
        return nullptr;
    };

    whenModalOpens<NewProjektDialog>([&](NewProjektDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_path"))->setText(pro);
        auto *next = dialog->findChild<QPushButton *>(QStringLiteral("pushButton_weiter"));
        for (int page = 0; page < 3; ++page)
            next->click();
        dialog->findChild<QCheckBox *>(QStringLiteral("checkBox_qt_move_files_to_src_dir"))->setChecked(true);
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton_anwenden"))->click();
    });
    window.findChild<QAction *>(QStringLiteral("actionNeues_Projekt_hinzuf_gen"))->trigger();
    const Worker *added = waitForNewRun();
    QVERIFY(added);
    QCOMPARE(added->runResult(), Worker::RunResult::Failed);
    // Failed alone could also mean a run that broke off halfway. This second check shows that the
    // run stopped before it touched a file, and main.cpp still in its old place further down
    // confirms it.
    QVERIFY(added->refusedBeforeChange());

    // The result is set a moment before the run announces its end, which the window answers.
    QTRY_COMPARE(list(window)->count(), 1);
    QCOMPARE(window.projects()->records.size(), 1);
    ProjektDataList stored{QString()};
    QVERIFY(stored.loadFrom(window.projectListFilePath()));
    QCOMPARE(stored.records.size(), 1);
    QCOMPARE(stored.records.at(0)->projectName, QStringLiteral("Alt"));
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("Neu/main.cpp"))));

    whenModalOpens<NewProjektDialog>([&](NewProjektDialog *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("checkBox_qt_move_files_to_src_dir"))->setChecked(true);
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton_anwenden"))->click();
    });
    // 1000 is the id writeProjects() gave to "Alt". This project is already in the list, so the
    // refusal must not take it out.
    window.projectSettings_clicked(1000);
    const Worker *edited = waitForNewRun();
    QVERIFY(edited);
    QVERIFY(edited->refusedBeforeChange());
    QCOMPARE(list(window)->count(), 1);
    // The same object is loaded a second time. It still has one record afterwards, so loading
    // replaces the earlier content instead of adding to it.
    QVERIFY(stored.loadFrom(window.projectListFilePath()));
    QCOMPARE(stored.records.size(), 1);
    QCOMPARE(stored.records.at(0)->projectId, qint64(1000));
    // The checkbox set in the dialog is in the saved file although its setup was refused: the edit
    // is stored independently of how the run ends.
    QVERIFY(stored.records.at(0)->moveFilesToSrcDir);
}

void TestMainWindow::invalidToolPathsRefuseAddAndEdit()
{
    writeProjects({QStringLiteral("Eins")});
    MainWindow window; // no tool path is set: the Qt kit holds no deployment tool
    // One answer for each of the two expected boxes, queued before the steps that show them.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    window.findChild<QAction *>(QStringLiteral("actionNeues_Projekt_hinzuf_gen"))->trigger();
    window.projectSettings_clicked(1000);
    const QList<MessageBox::Shown> shown = MessageBox::shownBoxes();
    QCOMPARE(shown.size(), 2);
    for (const MessageBox::Shown &box : shown) {
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Pfadeinstellungen ungültig oder nicht gesetzt!"));
        QVERIFY2(box.text.startsWith(QStringLiteral("Pfadeinstellungen ungültig oder nicht gesetzt!\n\n"
                                                    "Bitte unter \"Datei\" > \"Einstellungen\" prüfen: ")),
                 qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("KestrupLibPath")), qPrintable(box.text));
    }
    // Besides the two boxes no wizard may have opened and stayed behind.
    QVERIFY(!QApplication::activeModalWidget());
}

// A wrong installer framework folder concerns a release's installer steps only: adding and
// editing projects go on, the wizard opens.
void TestMainWindow::installerFrameworkFolderBlocksNoProject()
{
    setValidToolPaths();
    // The folder "nirgends" is not created, so this setting is wrong while the four paths set
    // above are right. pathsValid() below has to stay true all the same.
    Platform::settingsStore(QStringLiteral("V$LDAR"), QStringLiteral("Fennwerk"))
        .setValue(QStringLiteral("InstallerFrameworkBinDirPath"), m_dir->filePath(QStringLiteral("nirgends/")));
    writeProjects({QStringLiteral("Eins")});
    MainWindow window;
    QVERIFY(window.settings()->pathsValid());
    int wizards = 0;
    // Only counts the wizard and closes it again. It is registered anew for each of the two
    // dialogs, since a registration serves one opening; the final count of 2 shows that both ways
    // lead to a wizard.
    const auto closeWizard = [&wizards](NewProjektDialog *wizard) {
        ++wizards;
        wizard->reject();
    };
    whenModalOpens<NewProjektDialog>(closeWizard);
    window.findChild<QAction *>(QStringLiteral("actionNeues_Projekt_hinzuf_gen"))->trigger();
    whenModalOpens<NewProjektDialog>(closeWizard);
    window.projectSettings_clicked(1000);
    QCOMPARE(wizards, 2);
    QVERIFY(MessageBox::shownBoxes().isEmpty());
}

void TestMainWindow::refusalNamesTheInvalidFields_data()
{
    QTest::addColumn<QStringList>("brokenKeys");
    QTest::addColumn<QString>("named");
    QTest::newRow("library folder") << QStringList{QStringLiteral("KestrupLibPath")}
                                    << QStringLiteral("KestrupLibPath");
    // The keys are given here with the tool chain first, while the expected text names Git first.
    // The order in the message is thus the window's own and does not depend on the order in which
    // the settings were broken.
    QTest::newRow("git and tool chain")
        << QStringList{QStringLiteral("QtMinGWDirPath"), QStringLiteral("GitExePath")}
        << QStringLiteral("Git Exe, MinGW Ordner");
    QTest::newRow("every field") << QStringList{QStringLiteral("QtKitDirPath"), QStringLiteral("GitExePath"),
                                                QStringLiteral("KestrupLibPath"),
                                                QStringLiteral("QtMinGWDirPath")}
                                 << QStringLiteral("QT Kit Dir, Git Exe, KestrupLibPath, MinGW Ordner");
}

void TestMainWindow::refusalNamesTheInvalidFields()
{
    QFETCH(QStringList, brokenKeys);
    QFETCH(QString, named);
    setValidToolPaths();
    QSettings settings = Platform::settingsStore(QStringLiteral("V$LDAR"), QStringLiteral("Fennwerk"));
    // The value is a git program in a folder that does not exist. It is wrong for the field that
    // wants a program as well as for those that want a folder, so one value serves every key in
    // the data rows.
    for (const QString &key : std::as_const(brokenKeys))
        settings.setValue(key, m_dir->filePath(QStringLiteral("nirgends/")) +
                                   Platform::executableName(QStringLiteral("git")));
    settings.sync();
    writeProjects({QStringLiteral("Eins")});
    MainWindow window;
    MessageBox::setNextAnswer(QMessageBox::Ok);
    window.findChild<QAction *>(QStringLiteral("actionNeues_Projekt_hinzuf_gen"))->trigger();
    const QList<MessageBox::Shown> shown = MessageBox::shownBoxes();
    QCOMPARE(shown.size(), 1);
    // The whole text is compared, so a field named in addition to the broken ones fails the test
    // too.
    QCOMPARE(shown.constFirst().text, QStringLiteral("Pfadeinstellungen ungültig oder nicht gesetzt!\n\n"
                                                     "Bitte unter \"Datei\" > \"Einstellungen\" prüfen: ") +
                                          named +
                                          QStringLiteral("\n\nOhne diese Felder lassen sich keine Projekte "
                                                         "hinzufügen oder bearbeiten."));
}

void TestMainWindow::editKeepsIdAndPosition()
{
    setValidToolPaths();
    writeProjects({QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")});
    MainWindow window;
    // Points to the record object that the edit is going to replace. It is used after the edit to
    // check that the old object has not been deleted.
    ProjektData *before = window.projects()->records.at(1);

    whenModalOpens<NewProjektDialog>([&](NewProjektDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("'Zwei' anpassen"));
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEditProjektName"))
            ->setText(QStringLiteral("Zwei neu"));
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton_anwenden"))->click();
    });
    window.projectSettings_clicked(1001);

    ProjektDataList stored{QString()};
    QVERIFY(stored.loadFrom(window.projectListFilePath()));
    QCOMPARE(stored.records.size(), 3);
    // The edited project sits at index 1 with the id 1001 as before, and "Drei" still follows it.
    // An edit done as removing and appending would have put it at the end.
    QCOMPARE(stored.records.at(1)->projectId, qint64(1001));
    QCOMPARE(stored.records.at(1)->projectName, QStringLiteral("Zwei neu"));
    QCOMPARE(stored.records.at(2)->projectName, QStringLiteral("Drei"));

    // The edit puts a new object into the list instead of changing the old one. A pointer taken
    // earlier therefore goes on showing the old values and has to be fetched again to see the new
    // name.
    QVERIFY(window.projects()->records.at(1) != before);
    QCOMPARE(before->projectName, QStringLiteral("Zwei")); // the replaced record is still readable
    QCOMPARE(list(window)->count(), 3);
    QCOMPARE(row(window, 1)->findChild<QLabel *>(QStringLiteral("labelBzeichung"))->text(),
             QStringLiteral("Zwei neu"));
    QCOMPARE(list(window)->item(1)->data(MainWindow::ProjectIdRole).toULongLong(), 1001ull);
}

void TestMainWindow::doubleClickAndSettingsButtonOpenTheSameEdit_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("settings button") << false;
    QTest::newRow("double click") << true;
}

// Runs once per data row. Both ways have to open the edit dialog of the second project, which the
// title with its name proves; the dialog is then rejected, so the list has to stay as it was.
void TestMainWindow::doubleClickAndSettingsButtonOpenTheSameEdit()
{
    QFETCH(bool, doubleClick);
    setValidToolPaths();
    writeProjects({QStringLiteral("Eins"), QStringLiteral("Zwei")});
    MainWindow window;
    window.show();

    QString title;
    whenModalOpens<NewProjektDialog>([&](NewProjektDialog *dialog) {
        title = dialog->windowTitle();
        dialog->reject();
    });
    if (doubleClick) {
        QListWidget *rows = list(window);
        // Emits the list's signal by name instead of moving a mouse. The item is passed along,
        // because the window learns from it which project is meant.
        QMetaObject::invokeMethod(rows, "itemDoubleClicked", Q_ARG(QListWidgetItem *, rows->item(1)));
    } else {
        row(window, 1)->findChild<QToolButton *>(QStringLiteral("toolButtonsettings"))->click();
    }
    // Waits for the title instead of comparing at once, so the test also holds if the dialog opens
    // only from the event loop.
    QTRY_COMPARE(title, QStringLiteral("'Zwei' anpassen"));
    QCOMPARE(window.projects()->records.size(), 2);
}

void TestMainWindow::removeThroughTheWizard()
{
    setValidToolPaths();
    writeProjects({QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")});
    MainWindow window;
    // Kept to check after the removal that the record object is still readable, although the list
    // no longer contains it.
    ProjektData *removed = window.projects()->records.at(1);

    // Answers the question that follows the remove button. The count of one box below shows that
    // the user is asked exactly once.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    whenModalOpens<NewProjektDialog>([&](NewProjektDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton_remove_entry"))->click();
    });
    window.projectSettings_clicked(1001);

    QCOMPARE(MessageBox::shownBoxes().size(), 1);
    QCOMPARE(list(window)->count(), 2);
    // After the removal of 1001 the project with the id 1002 has moved up to row 1. Row numbers
    // shift and ids do not, which is why the window is addressed by id.
    QCOMPARE(list(window)->item(1)->data(MainWindow::ProjectIdRole).toULongLong(), 1002ull);
    QCOMPARE(window.projects()->records.size(), 2);
    QCOMPARE(removed->projectName, QStringLiteral("Zwei"));
    ProjektDataList stored{QString()};
    QVERIFY(stored.loadFrom(window.projectListFilePath()));
    QCOMPARE(stored.records.size(), 2);
    QCOMPARE(stored.records.at(1)->projectName, QStringLiteral("Drei"));
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("Zwei/Zwei.pro")))); // files stay
}

void TestMainWindow::removingTheLastProjectLeavesAnEmptyList()
{
    writeProjects({QStringLiteral("Einzig")});
    MainWindow window;
    // Called directly, this slot asks nothing; the question in the wizard belongs to the wizard's
    // own button.
    window.projectSettings_remove_clicked(1000);
    QCOMPARE(list(window)->count(), 0);
    // The file has to exist and hold a valid empty list. If it had been deleted, readAll() would
    // return an empty array, which differs from the 14 bytes expected.
    QCOMPARE(readAll(window.projectListFilePath()), kEmptyList);
    window.projectSettings_remove_clicked(4242); // gone already: nothing happens
    QCOMPARE(readAll(window.projectListFilePath()), kEmptyList);
}

// A full disk under the list: the change is not lost in silence, the file keeps what it held.
void TestMainWindow::listThatCannotBeSavedIsReported()
{
    // Has to stand before writeProjects(), so that the list is written onto the small disk. Being
    // declared before the window, it is also destroyed after it.
    SmallDisk disk(QFileInfo(listPath()).absolutePath());
    if (!disk.isMounted())
        QSKIP(disk.whyNot());
    writeProjects({QStringLiteral("Eins"), QStringLiteral("Zwei")});
    const QByteArray before = readAll(listPath());
    QVERIFY(!before.isEmpty());
    MainWindow window;
    // Filled only after the window has started, so that the failure hits the save of the removal
    // below and not something the start writes.
    QVERIFY(disk.fill());

    MessageBox::clearShownBoxes();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    window.projectSettings_remove_clicked(1000);
    QCOMPARE(MessageBox::shownBoxes().size(), 1);
    const MessageBox::Shown box = MessageBox::shownBoxes().at(0);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("Projektliste nicht gespeichert!"));
    const QString path = window.projectListFilePath();
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(path) + QStringLiteral(": No space left on device")),
             qPrintable(box.text));
    // A save that fails has to leave the old bytes in place. The check above that they were not
    // empty keeps this comparison from passing on an unreadable file.
    QCOMPARE(readAll(path), before);

    // With room again the next change is saved, the earlier one with it.
    QVERIFY(disk.free());
    // The failed removal of 1000 is still in effect in memory. Removing 1001 now saves a list
    // without both projects, so zero records are stored and not one.
    window.projectSettings_remove_clicked(1001);
    ProjektDataList stored{QString()};
    QVERIFY(stored.loadFrom(path));
    QCOMPARE(stored.records.size(), 0);
    // Still the one box from before: the save that succeeded reports nothing.
    QCOMPARE(MessageBox::shownBoxes().size(), 1);
}

void TestMainWindow::emptyListSaysHowToBegin_data()
{
    // "says" lists the pieces of text the hint has to contain and "doesNotSay" those it must not
    // contain. With valid paths the settings are not mentioned; without them the hint names both
    // steps and carries both links.
    QTest::addColumn<bool>("validPaths");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("doesNotSay");
    QTest::newRow("settings valid") << true
                                    << QStringList{"Noch keine Projekte", "Neues Projekt hinzufügen", "#neu"}
                                    << QStringList{"Einstellungen", "#einstellungen"};
    QTest::newRow("settings not valid")
        << false
        << QStringList{"Noch keine Projekte", "Zuerst die Programmpfade festlegen", "Datei → Einstellungen",
                       "#einstellungen",      "Neues Projekt hinzufügen",           "#neu"}
        << QStringList();
}

// The first start shows no empty list but what to do; the hint goes with the first project and
// comes back with the last one removed.
void TestMainWindow::emptyListSaysHowToBegin()
{
    QFETCH(bool, validPaths);
    QFETCH(QStringList, says);
    QFETCH(QStringList, doesNotSay);
    if (validPaths)
        setValidToolPaths();
    // Writes a list without projects, after the settings were prepared, since the hint depends on
    // both.
    writeProjects({});
    MainWindow window;
    window.show();
    // The checks below use isVisible(), which is true only for widgets of a window that is shown.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *hint = window.findChild<QLabel *>(QStringLiteral("labelEmptyList"));
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QVERIFY(!list(window)->isVisible());
    for (const QString &text : says)
        QVERIFY2(hint->text().contains(text), qPrintable(text));
    for (const QString &text : doesNotSay)
        QVERIFY2(!hint->text().contains(text), qPrintable(text));

    // A project added elsewhere shows on the next build of the rows; the last one removed brings
    // the hint back.
    writeProjects({QStringLiteral("Eins")});
    // A second window, because the first one has already built its rows from the empty list.
    MainWindow filled;
    filled.show();
    QVERIFY(QTest::qWaitForWindowExposed(&filled));
    auto *filledHint = filled.findChild<QLabel *>(QStringLiteral("labelEmptyList"));
    QVERIFY(filledHint->isHidden());
    QVERIFY(list(filled)->isVisible());
    // 1000 is the id of the only project in the newly written list. The hint and the list swap
    // places again in the same window, without a restart.
    filled.projectSettings_remove_clicked(1000);
    QVERIFY(filledHint->isVisible());
    QVERIFY(!list(filled)->isVisible());
}

// The hint's links do what the menu entries do; the settings decide what it says afterwards.
void TestMainWindow::emptyListHintLinksOpenSettingsAndWizard()
{
    // init() has cleared the settings and no tool paths are set, so the hint starts with the link
    // to the settings.
    MainWindow window;
    auto *hint = window.findChild<QLabel *>(QStringLiteral("labelEmptyList"));
    QVERIFY(hint->text().contains(QLatin1String("#einstellungen")));

    bool opened = false;
    whenModalOpens<MainSettingsDialog>([&](MainSettingsDialog *dialog) {
        opened = true;
        // The paths are written while the dialog is open, and the dialog then has to load them
        // into its fields. Without that step accept() would work with the empty fields it was
        // opened with.
        setValidToolPaths();
        dialog->loadSettings(); // what typing the paths does
        dialog->accept();
    });
    // Emits what a click on the link in the label would emit. The text after # has to match the
    // link targets in the hint.
    emit hint->linkActivated(QStringLiteral("#einstellungen"));
    QVERIFY(opened);
    // The same label has a new text once the dialog is closed. This also prepares the next step,
    // because the wizard opens only with valid tool paths.
    QVERIFY(!hint->text().contains(QLatin1String("#einstellungen")));

    bool wizard = false;
    whenModalOpens<NewProjektDialog>([&](NewProjektDialog *dialog) {
        wizard = true;
        dialog->reject();
    });
    emit hint->linkActivated(QStringLiteral("#neu"));
    QVERIFY(wizard);
}

void TestMainWindow::removeButtonTakesTheCurrentRow()
{
    writeProjects({QStringLiteral("Eins"), QStringLiteral("Zwei")});
    MainWindow window;
    auto *remove = window.findChild<QPushButton *>(QStringLiteral("pushButton_rm"));

    // A Qt message handler is a plain function pointer, so the lambda cannot capture anything and
    // has to reach its data through static variables. They outlive the test function, hence the
    // clearing at the start.
    static QStringList lines;
    lines.clear();
    static QtMessageHandler previous = nullptr;
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            // Only debug messages are collected. Every message is also passed on to the earlier
            // handler, so the normal test output stays complete.
            if (type == QtDebugMsg)
                lines << text;
            if (previous)
                previous(type, context, text);
        });
    remove->click(); // no current row: nothing is removed
    list(window)->setCurrentRow(0);
    remove->click();
    // Put back before the first check, because a failing check leaves the function at once and
    // would keep this handler installed for the tests that follow.
    qInstallMessageHandler(previous);

    // The button writes one trace for each click, so two are expected: the first with row -1, as
    // no row was current, the second with row 0.
    const QStringList trace = lines.filter(QStringLiteral("ui->listWidget->currentRow(): "));
    QCOMPARE(trace.size(), 2);
    QVERIFY2(trace.at(0).startsWith(QStringLiteral("ui->listWidget->currentRow(): -1\n"
                                                   "ui->listWidget->selectedItems()QList(")),
             qPrintable(trace.at(0)));
    QVERIFY2(trace.at(1).startsWith(QStringLiteral("ui->listWidget->currentRow(): 0\n")),
             qPrintable(trace.at(1)));
    QVERIFY(MessageBox::shownBoxes().isEmpty());
    QCOMPARE(list(window)->count(), 1);
    // Row 0 was "Eins" with the id 1000. The project left is 1001, so the click with no current
    // row did not remove anything and the second one took the right project.
    QCOMPARE(list(window)->item(0)->data(MainWindow::ProjectIdRole).toULongLong(), 1001ull);
    ProjektDataList stored{QString()};
    QVERIFY(stored.loadFrom(window.projectListFilePath()));
    QCOMPARE(stored.records.size(), 1);
    QCOMPARE(stored.records.at(0)->projectName, QStringLiteral("Zwei"));
}

// Each row gives the caption of the button to press and the state expected afterwards. "visible"
// stays true for a minimised window, since Qt counts it as shown; only hiding makes it false.
void TestMainWindow::closeQuestion_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("cancel") << true << "Abbrechen" << true << false << false;
    QTest::newRow("hide") << true << "Fenster verstecken" << false << false << false;
    // The window stays visible although it accepts the event. The test sends the bare event, and
    // accepting it only permits the closing; the hiding is done by QWidget::close(), which is not
    // called here.
    QTest::newRow("quit") << true << "Programm beenden" << true << false << true;
    // Without a tray a hidden window could only come back through a second start.
    QTest::newRow("no tray: cancel") << false << "Abbrechen" << true << false << false;
    QTest::newRow("no tray: minimise") << false << "Fenster minimieren" << true << true << false;
    QTest::newRow("no tray: quit") << false << "Programm beenden" << true << false << true;
}

void TestMainWindow::closeQuestion()
{
    QFETCH(bool, tray);
    QFETCH(QString, answer);
    QFETCH(bool, visible);
    QFETCH(bool, minimised);
    QFETCH(bool, accepted);
    // Set before the window is built, replacing the tray that init() had switched on.
    Platform::setSystemTrayAvailableForTesting(tray);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The answer is chosen by the caption of the button, so it has to match the text in the box
    // exactly.
    MessageBox::setNextAnswer(answer);
    QCloseEvent event;
    QApplication::sendEvent(&window, &event);

    const QList<MessageBox::Shown> shown = MessageBox::shownBoxes();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).title, QStringLiteral("Bestätigung"));
    QCOMPARE(shown.at(0).text, QStringLiteral("Was möchten Sie tun?"));
    QStringList buttons = shown.at(0).buttons; // the box lists its buttons by role
    buttons.sort();
    // The expected list is written in sorted order to match the sorting above. Only the middle
    // caption changes: hiding is offered with a tray, minimising without one.
    QCOMPARE(buttons,
             (QStringList{QStringLiteral("Abbrechen"),
                          tray ? QStringLiteral("Fenster verstecken") : QStringLiteral("Fenster minimieren"),
                          QStringLiteral("Programm beenden")}));
    QCOMPARE(event.isAccepted(), accepted);
    QCOMPARE(window.isVisible(), visible);
    QCOMPARE(window.isMinimized(), minimised);
    QVERIFY(window.tray()->isVisible());
}

void TestMainWindow::startsWithTheSavedLookAndKeepsRunningInTheTray()
{
    // Has to be stored before the window is built, because the window applies the look at its
    // start.
    Platform::settingsStore(QStringLiteral("V$LDAR"), QStringLiteral("Fennwerk"))
        .setValue(QStringLiteral("KESTRUP_STYLE"), QStringLiteral("Fusion_OWN_dark_gray"));
    // Set to the opposite of what is expected, so that the check further down proves the window
    // itself switched it off. Otherwise hiding the last window could end the program.
    QApplication::setQuitOnLastWindowClosed(true);
    QCoreApplication::setOrganizationName(QString()); // as at program start
    {
        MainWindow window;
        // The list path is taken before the About dialog names the organization.
        // The data folder ends with the system's separator ("\\" on Windows).
        QVERIFY2(window.projectListFilePath().endsWith(QStringLiteral("/Fennwerk") +
                                                       Platform::nativeFolderSeparator() +
                                                       QStringLiteral("projectsList.settings")),
                 qPrintable(window.projectListFilePath()));
        QVERIFY(!window.projectListFilePath().contains(QStringLiteral("V$LDAR")));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(53, 53, 53));
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("V$LDAR"));
        QVERIFY(!QApplication::quitOnLastWindowClosed());
        QVERIFY(window.tray()->isVisible());
    }
    // Style and palette belong to the whole application and not to the window. The palette is set
    // back here, so that the colours of this test do not show in later ones.
    Platform::settingsStore(QStringLiteral("V$LDAR"), QStringLiteral("Fennwerk"))
        .remove(QStringLiteral("KESTRUP_STYLE"));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void TestMainWindow::trayShowsOnSingleClickOnly()
{
    MainWindow window;
    QVERIFY(!window.isVisible());
    // The double click is tried first, while the window is still hidden. After the single click it
    // would be visible, and the check could no longer tell whether the double click did anything.
    emit window.tray()->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(!window.isVisible());
    emit window.tray()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(window.isVisible());

    // Hidden again, so that the menu entry tried below has something to show.
    window.hide();
    const QList<QAction *> actions = window.tray()->contextMenu()->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Anzeigen"));
    QVERIFY(actions.at(1)->isSeparator());
    QCOMPARE(actions.at(2)->text(), QStringLiteral("Beenden"));
    actions.at(0)->trigger();
    QVERIFY(window.isVisible());
}

void TestMainWindow::closeQuestionEscapeAndCloseActAsCancel_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("escape key") << true;
    QTest::newRow("close of the box") << false;
}

// The real box, not a queued answer: what Escape and closing do is Qt's choice of the box's
// escape button.
void TestMainWindow::closeQuestionEscapeAndCloseActAsCancel()
{
    QFETCH(bool, escape);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    Qt::WindowFlags flags;
    // The flags are read while the box exists and are checked after it has gone. Escape is sent to
    // the box as a key press; the other row closes it the way its window frame would.
    whenModalOpens<QMessageBox>([&](QMessageBox *box) {
        flags = box->windowFlags();
        if (escape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    });
    // Lets the real box open instead of taking a queued answer. It is switched back right after
    // the event and before the first check, so that a failing check does not leave later tests
    // waiting for a user.
    MessageBox::setUnattended(false);
    QCloseEvent event;
    QApplication::sendEvent(&window, &event);
    MessageBox::setUnattended(true);

    QVERIFY(!event.isAccepted());
    QVERIFY(window.isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    // A title bar only: no close, minimise, maximise, help or system-menu button asked for.
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    const Qt::WindowFlags buttons = Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                    Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint |
                                    Qt::WindowSystemMenuHint;
    QCOMPARE(flags & buttons, Qt::WindowFlags());
}

// Every way of bringing the window to the front also takes it out of the minimised state; the
// second start is covered with the single-instance listener.
void TestMainWindow::minimisedWindowComesBack()
{
    MainWindow window;
    const QList<QAction *> actions = window.tray()->contextMenu()->actions();
    // Each entry is one way of bringing the window back, and each is tried on a newly minimised
    // window. A further way is added here as one more entry.
    const std::function<void()> ways[] = {
        [&] { emit window.tray()->activated(QSystemTrayIcon::Trigger); },
        [&] { actions.at(0)->trigger(); }, // "Anzeigen"
    };
    for (const auto &bringBack : ways) {
        window.showMinimized();
        // The window system may report the new state only later, so the test waits for it before
        // it tries to undo it.
        QTRY_VERIFY(window.isMinimized());
        bringBack();
        QVERIFY(!window.isMinimized());
        QVERIFY(window.isVisible());
    }

    window.showMaximized();
    // Adds the minimised state to the maximised one instead of replacing it. Bringing the window
    // back may then take away only the minimised part: a call that set the normal state would lose
    // the maximised size, which the last check would notice.
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    QTRY_VERIFY(window.isMinimized());
    emit window.tray()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!window.isMinimized());
    QVERIFY(window.isMaximized());
}

// A list file cut short costs no project: what could be read is shown, the file as found is
// kept once beside the list, and the user is told once, after the start.
void TestMainWindow::damagedListIsReportedAndKept()
{
    const QString copyPath = listPath() + QStringLiteral("_damaged");
    // The copy lies in the data folder, which outlives the test. One left by an earlier run could
    // make the checks below pass without a new copy being made.
    QFile::remove(copyPath);
    writeProjects({QStringLiteral("Eins")});
    const QByteArray whole = readAll(listPath());
    // Ten bytes short, which cuts into the last item but leaves the name readable. The project can
    // therefore still be shown by its name.
    const QByteArray cut = whole.left(whole.size() - 10); // inside the last item
    touch(listPath(), cut);

    MessageBox::setNextAnswer(QMessageBox::Ok);
    {
        MainWindow window;
        QCOMPARE(list(window)->count(), 1);
        QCOMPARE(window.projects()->records.at(0)->projectName, QStringLiteral("Eins"));
        // The report comes only after the start, from the event loop. Counting the boxes before
        // that would find none.
        QVERIFY(startReportsDone(&window));
        QCOMPARE(MessageBox::shownBoxes().size(), 1);
        const MessageBox::Shown box = MessageBox::shownBoxes().at(0);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QStringLiteral("Projektliste beschädigt"));
        QVERIFY2(box.text.contains(QStringLiteral("\"Eins\"")), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("unvollständig")), qPrintable(box.text));
        QVERIFY2(box.text.contains(QDir::toNativeSeparators(copyPath)), qPrintable(box.text));
        QCOMPARE(readAll(copyPath), cut);
    }
    // Compared again after the window has gone: its ending must not have replaced the copy by the
    // repaired list.
    QCOMPARE(readAll(copyPath), cut);
    ProjektDataList stored{QString()};
    // The list file itself is whole again by now, so reading it reports no damage. The damaged
    // bytes remain only in the copy.
    QVERIFY(stored.loadFrom(listPath()));
    QCOMPARE(stored.records.size(), 1);
    QCOMPARE(stored.records.at(0)->projectName, QStringLiteral("Eins"));
    QVERIFY(!stored.lastRead().damaged());

    // Read whole now: the next start says nothing.
    MessageBox::clearShownBoxes();
    {
        MainWindow window;
        QVERIFY(startReportsDone(&window));
    }
    QVERIFY(MessageBox::shownBoxes().isEmpty());
    // init() removes the list but not this copy, so the test cleans it up itself.
    QFile::remove(copyPath);
}

// "Programm neustarten" ends the event loop at once, without asking the main window to close,
// and starts the program, telling it which process it replaces.
void TestMainWindow::restartEndsWithoutTheCloseQuestion_data()
{
    QTest::addColumn<bool>("fromAboutDialog");
    QTest::newRow("from the main window's loop") << false;
    QTest::newRow("from the open About dialog") << true;
}

void TestMainWindow::restartEndsWithoutTheCloseQuestion()
{
    QFETCH(bool, fromAboutDialog);
    // Stands in for the program to be started. It records its arguments and the named environment
    // variable, so the restart can be checked without a second real window.
    StandInProgram restarted(m_dir->path(), Platform::executableName(QStringLiteral("Fennwerk")));
    restarted.recordEnvironment({QStringLiteral("KESTRUP_RESTARTED_FROM")});
    const QString program = restarted.path();

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Kestrup *updater = window.about()->updater();
    updater->setRestartCommand({program, QStringLiteral("/minimized")});

    if (fromAboutDialog) {
        // "Programm neustarten" is the About dialog's button; that dialog runs modally.
        whenModalOpens<DialogUeber>([updater](DialogUeber *) { updater->restartApplication(); });
        // Queued, so that the dialog opens only after exec() below has started. The restart then
        // has to end two nested loops, that of the dialog and that of the application.
        QTimer::singleShot(
            0, &window, [&window] { window.findChild<QAction *>(QStringLiteral("action_ber"))->trigger(); });
    } else {
        // Queued for the same reason: called before exec(), the restart would ask a loop to end
        // that is not yet running.
        QTimer::singleShot(0, updater, &Kestrup::restartApplication);
    }
    // Without this an event loop that does not end would hang the test run.
    QTimer stuck;
    stuck.setSingleShot(true);
    // Ends the loop with 1 where the restart ends it with 0, so the exit code tells a restart that
    // worked from one that hung for 10 seconds.
    connect(&stuck, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    stuck.start(10000);
    const int exitCode = QApplication::exec();
    stuck.stop();

    QCOMPARE(exitCode, 0);
    QVERIFY(MessageBox::shownBoxes().isEmpty());
    // The window is still shown and no box appeared, so the loop ended without the window having
    // been closed or its question asked.
    QVERIFY(window.isVisible());
    // The started program is a process of its own and may write its record later than the loop
    // ends here, hence the wait of up to 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(restarted.callCount(), 1, 10000);
    const StandInProgram::Call call = restarted.calls().constFirst();
    // The recorded call begins with the path of the program itself, followed by the arguments of
    // the restart command.
    QCOMPARE(call.arguments, (QStringList{program, QStringLiteral("/minimized")}));
    QCOMPARE(call.environment.value(QStringLiteral("KESTRUP_RESTARTED_FROM")),
             QString::number(QCoreApplication::applicationPid()));
}

void TestMainWindow::startRemovesLeftoversOfEndedPrograms()
{
    // A program cut off in the middle of a save (a run killed right after it took its project's
    // lock, for one) left the save's temporary file in a data folder; the next window start takes
    // it away, but never the file of a save that a running program is making.
    QCoreApplication::setOrganizationName(Identity::organizationName);
    // The sum is 4199015. It goes into the file names below as the process that was making the
    // save; the next line makes sure no such process is running.
    constexpr qint64 kEndedProcess = 4194304 + 4711; // beyond the largest pid Linux hands out
    QVERIFY(!TestPlatform::isProcessAlive(kEndedProcess));
    // The ending a save gives its temporary file: a dot, the process id, a dash and a number, then
    // the common suffix. A leftover of the project list is thus named
    // projectsList.settings.4199015-1 plus that suffix.
    const QString ended = QStringLiteral(".") + QString::number(kEndedProcess) + QStringLiteral("-1") +
                          AtomicFile::temporarySuffix();
    // One leftover for each kind of place: beside the project list, in the folder of the run locks
    // and in that of the run history. The loop below adds one in every data folder, so a folder
    // added there later is covered as well.
    QStringList leftovers{QFileInfo(listPath()).absolutePath() + QStringLiteral("/projectsList.settings") +
                              ended,
                          ProjectRunLock::lockFolder() + QStringLiteral("17.holder") + ended,
                          RunHistory::folderPath() + QStringLiteral("x.txt") + ended};
    for (const QString &folder : LeftoverFiles::dataFolders())
        leftovers << folder + QStringLiteral("/tasktimeslist.qt") + ended;
    // Every file is checked to exist before the window starts. Otherwise its absence afterwards
    // would prove nothing.
    for (const QString &path : std::as_const(leftovers)) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        touch(path);
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }
    const QString note = ProjectRunLock::lockFolder() + QStringLiteral("18.holder");
    // A save that is still open in this very process. Its temporary file carries the id of a
    // living process, which sets it apart from the leftovers.
    AtomicFile running(note);
    QVERIFY(running.open());
    // Finds the temporary file by the name of its target and what follows it. Exactly one has to
    // match, and its name is kept for the check after the start.
    const QStringList live =
        QDir(ProjectRunLock::lockFolder()).entryList({QStringLiteral("18.holder.*")}, QDir::Files);
    QCOMPARE(live.size(), qsizetype(1));

    {
        MainWindow window;
        for (const QString &path : std::as_const(leftovers))
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QVERIFY(QFileInfo::exists(ProjectRunLock::lockFolder() + live.constFirst()));
    }
    // The save can still be finished after the window has started and gone, which shows that its
    // temporary file was left alone. The note then exists under its final name and is removed,
    // since the lock folder outlives the test.
    QVERIFY(running.write("pid=1\n") && running.commit());
    QVERIFY(QFileInfo::exists(note));
    QFile::remove(note);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the code moc
// generates for it has to be included here at the end, after the declaration.
FENNWERK_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
