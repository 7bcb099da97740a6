/*
 * Drives a DialogUeber through its child widgets and its updater, with a StandInProgram in a
 * temporary folder playing the maintenance tool. init() gives every test and data row a fresh
 * folder and switches the automatic search off; cleanup() undoes settings and application-wide
 * state. A test builds its dialog with makeDialog(), finds controls by object name with widget(),
 * and polls the updater's status, because the tool runs as a process of its own. MessageBox keeps
 * queued answers and shown boxes in static state, so both are cleared before each test.
 */
#include "about/dialogueber.h"
#include "kestrup/kestrup.h"
#include "platform/settingsstore.h"
#include "widgets/messagebox.h"

#include "tests/support/messagecollector.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <memory>

namespace {

// The organisation and application names select the settings store that setAutoSearch() writes and
// cleanup() clears. makeDialog() hands the same pair to the dialog, so a test must store its
// settings before it builds the dialog.
const QString kOrganization = QStringLiteral("V$LDAR");
const QString kApplication = QStringLiteral("Fennwerk");
const QString kVersion = QStringLiteral("1.11.1");
const QStringList kStyles = {QStringLiteral("WindowsVista"), QStringLiteral("Fusion"),
                             QStringLiteral("Fusion_OWN_dark_blue2"), QStringLiteral("Fusion_OWN_dark_gray")};
// Only the limit of a wait that fails: under Wine on a busy machine, starting the stand-in alone
// can take many seconds.
constexpr int kProcessTimeoutMs = 60000;
// For what needs only this thread's event loop (the start-up search's first pass); a busy
// machine, and Wine, may hold the loop back for seconds.
constexpr int kEventTimeoutMs = 20000;

// What the tool prints when a search finds one update. Its version 2.0.1 is higher than kVersion,
// and the tests expect UPDATES_AVAILABLE from it.
const QByteArray kUpdates201 = "<updates>\n"
                               "    <update name=\"com.fennwerk.app\" version=\"2.0.1\" size=\"4711\"/>\n"
                               "</updates>\n";

} // namespace

// Qt Test runs init() and cleanup() around every data row, not just around every test function. A
// slot ending in _data fills the table for the slot with the same name before it, so the two have
// to be renamed together, or QFETCH finds no data.
class TestDialogUeber : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formTextsAndStyles();
    void menuWithoutMaintenanceTool_data();
    void menuWithoutMaintenanceTool();
    void menuWithMaintenanceTool();
    void menuCheckWithoutMaintenanceToolShowsWhy_data();
    void menuCheckWithoutMaintenanceToolShowsWhy();
    void statusViewAfterError_data();
    void statusViewAfterError();
    void updateThenRestartRequired_data();
    void updateThenRestartRequired();
    void updateButtonInErrorClearsLog();
    void licence_data();
    void licence();
    void licenceFromFile();
    void description_data();
    void description();
    void descriptionFromFile();
    void issueWebsiteContributorsAndIcon();
    void closeButton();
    void traceLines();

private:
    std::unique_ptr<DialogUeber> makeDialog(const QString &toolPath,
                                            bool hideUpdaterWhenNotInstalled = false);
    static void setAutoSearch(bool enabled);
    template <typename T> static T *widget(QObject *dialog, const char *name);
    // Clicks the update button and waits until the updater leaves CHECKING (or has started it).
    static void clickUpdateButton(DialogUeber *dialog);

    // Held by pointer so that cleanup() decides when the folder goes: the destructor of
    // QTemporaryDir does the removal.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The menu animation setting found by init(), which cleanup() puts back; the setting belongs
    // to the whole application, not to one dialog.
    bool m_menuAnimation = false;
};

void TestDialogUeber::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure here makes Qt Test skip the test function, so no test works with a folder that
    // could not be created.
    QVERIFY(m_dir->isValid());
    // Most tests drive the updater themselves; the start-up search would race with them.
    setAutoSearch(false);
    // Where the platform animates menus (Windows, also under Wine), a popup menu becomes visible
    // only when its animation has run, on timers of a busy event loop.
    m_menuAnimation = QApplication::isEffectEnabled(Qt::UI_AnimateMenu);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
    MessageBox::clearAnswers();
    MessageBox::clearShownBoxes();
}

void TestDialogUeber::cleanup()
{
    // A failed test leaves its folder behind for inspection. This has to come before the reset(),
    // which destroys the object and with it, normally, the folder.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
    // Drops whatever the test or its dialog stored, such as the automatic search toggled through
    // the menu, so that the next test starts from the defaults.
    Platform::settingsStore(kOrganization, kApplication).clear();
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, m_menuAnimation);
}

// The caller owns the dialog, which therefore dies at the end of the test, before cleanup()
// removes the folder. Qt::darkGreen is #008000, the colour that the expected style sheets and
// links spell out, so another colour here means changing those too. The three flags are plain
// bools in a row: swapping two of them would still compile.
std::unique_ptr<DialogUeber> TestDialogUeber::makeDialog(const QString &toolPath,
                                                         bool hideUpdaterWhenNotInstalled)
{
    return std::make_unique<DialogUeber>(toolPath, kOrganization, kApplication, kVersion,
                                         QColor(Qt::darkGreen), nullptr, true, hideUpdaterWhenNotInstalled,
                                         false, kStyles);
}

void TestDialogUeber::setAutoSearch(bool enabled)
{
    // The store is bound to a named object because two calls follow; sync() writes the value out
    // at once instead of leaving that to a later turn of the event loop.
    QSettings settings = Platform::settingsStore(kOrganization, kApplication);
    settings.setValue(QStringLiteral("AUTO_SEARCH_FOR_UPDATE"), enabled);
    settings.sync();
}

template <typename T> T *TestDialogUeber::widget(QObject *dialog, const char *name)
{
    // findChild() searches the whole tree below the dialog and matches the class as well as the
    // name, so a widget of an unrelated class counts as not found. The qFatal() then ends the
    // whole test program, which is why callers use the result without a null check.
    T *found = dialog->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

// Delivers the click and returns without waiting for the tool. A caller that needs the outcome
// polls updater()->status() afterwards.
void TestDialogUeber::clickUpdateButton(DialogUeber *dialog)
{
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButtonUpdaterButton"), Qt::LeftButton);
}

// Checks the state straight after construction, before any setter has been called and with the
// automatic search off, so nothing in the dialog depends on a running process.
void TestDialogUeber::formTextsAndStyles()
{
    const auto dialog = makeDialog(m_dir->filePath(QStringLiteral("missing-tool")));

    QCOMPARE(dialog->windowTitle(), QStringLiteral("Über Fennwerk"));
    QCOMPARE(dialog->minimumSize(), QSize(400, 250));
    QCOMPARE(dialog->maximumSize(), QSize(9999, 9999));
    QCOMPARE(dialog->size(), QSize(504, 475));
    // This is application-wide state and outlives the dialog; cleanup() sets it back to true so
    // that it does not carry over into the next test.
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    QCOMPARE(QCoreApplication::organizationName(), kOrganization);

    auto *title = widget<QLabel>(dialog.get(), "labelTitel");
    QCOMPARE(title->text(), QStringLiteral("Fennwerk 1.11.1"));
    QCOMPARE(title->font().pointSize(), 20);
    QCOMPARE(title->font().weight(), QFont::Bold);

    auto *icon = widget<QLabel>(dialog.get(), "label_icon");
    QCOMPARE(icon->minimumSize(), QSize(96, 96));
    QCOMPARE(icon->maximumSize(), QSize(96, 96));
    QVERIFY(icon->hasScaledContents());

    auto *menuButton = widget<QPushButton>(dialog.get(), "pushButtonMenueAutoUpdate");
    QCOMPARE(menuButton->text(), QStringLiteral("\u2AF6"));
    QCOMPARE(menuButton->styleSheet(), QStringLiteral("border: none;"));
    QCOMPARE(widget<QPushButton>(dialog.get(), "pushButtonClose")->text(), QStringLiteral("Schließen"));

    // Only the build information is there until the main window supplies the rest.
    auto *tabs = widget<QTabWidget>(dialog.get(), "tabWidget");
    // The position in this list is the tab index that the other tests use as a bare number: 0 for
    // the description, 1 for the contributors, 2 for the licence, 3 for the build information and
    // 4 for the updater log. Moving a page breaks those tests as well.
    const QList<QPair<QString, QString>> expectedTabs = {
        {QStringLiteral("tab_ueberhh"), QStringLiteral("Über")},
        {QStringLiteral("tab_mitwirkende"), QStringLiteral("Mitwirkende")},
        {QStringLiteral("tab_licence"), QStringLiteral("Lizenze")},
        {QStringLiteral("tab_debug_info"), QStringLiteral("Debug-Infos")},
        {QStringLiteral("tab_update_error"), QStringLiteral("Updater-Log")}};
    // QCOMPARE leaves the function when it fails, so this check also keeps expectedTabs.at(i)
    // within range in the loop.
    QCOMPARE(tabs->count(), expectedTabs.size());
    for (int i = 0; i < tabs->count(); ++i) {
        QCOMPARE(tabs->widget(i)->objectName(), expectedTabs.at(i).first);
        QCOMPARE(tabs->tabText(i), expectedTabs.at(i).second);
        QCOMPARE(tabs->isTabVisible(i), i == 3);
    }
    QCOMPARE(tabs->currentIndex(), 3);
    // The dialog is not shown here, so isVisible() would be false for every child. isHidden()
    // tells whether the widget itself was hidden explicitly, which is the thing to test.
    QVERIFY(widget<QLabel>(dialog.get(), "label_website")->isHidden());
    QVERIFY(widget<QLabel>(dialog.get(), "label_website_value")->isHidden());
    // The name is passed on as the failure message, because the line number alone would not tell
    // which of the three labels failed.
    for (const char *name : {"label_5issuetext", "label_issue_website", "label_4issue2"})
        QVERIFY2(widget<QLabel>(dialog.get(), name)->isHidden(), name);
    QCOMPARE(widget<QLabel>(dialog.get(), "label_issue_website")->styleSheet(),
             QStringLiteral("color: rgb(0, 171, 255);"));
    QVERIFY(widget<QTextEdit>(dialog.get(), "textEdit_licence")->isReadOnly());
    QVERIFY(widget<QPlainTextEdit>(dialog.get(), "plainTextEdit_updaer_error_log")->isReadOnly());

    // Style sheets are compared character by character, so the tabs and the double space belong to
    // the expectation.
    QCOMPARE(widget<QFrame>(dialog.get(), "framedebrounder")->styleSheet(),
             QStringLiteral(
                 "QFrame#framedebrounder{\tborder:  1px solid #008000 ; \tborder-radius: 10px;\tpadding: "
                 "1px;}"));
    QCOMPARE(widget<QFrame>(dialog.get(), "lineItemDebLine")->styleSheet(),
             QStringLiteral("border: 2px solid #008000;"));

    QCOMPARE(widget<QLabel>(dialog.get(), "label_version")->text(), QStringLiteral("Fennwerk 1.11.1"));
    QCOMPARE(widget<QLabel>(dialog.get(), "label_qt_version")->text(), QStringLiteral("Qt " QT_VERSION_STR));
    const QString compileDate = widget<QLabel>(dialog.get(), "label_compile_date")->text();
    // The text changes with every build, so only its shape is checked. A day below 10 is padded
    // with a blank, as __DATE__ writes it: for the 5th, [ 0-9] takes the blank and [0-9] the 5.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} at [0-9]{2}:[0-9]{2}:[0-9]{2}$"))
                 .match(compileDate)
                 .hasMatch(),
             qPrintable(compileDate));
    // System and processor are asked from the same Qt functions at run time, which lets the test
    // pass on whatever platform it runs.
    QCOMPARE(widget<QLabel>(dialog.get(), "label_os")->text(),
             QSysInfo::productType() + QLatin1Char(' ') + QSysInfo::productVersion());
    QCOMPARE(widget<QLabel>(dialog.get(), "label_arch")->text(), QSysInfo::currentCpuArchitecture());

    // Not checked yet: the one button offers the first search.
    auto *button = widget<QPushButton>(dialog.get(), "pushButtonUpdaterButton");
    QVERIFY(!button->isHidden());
    QCOMPARE(button->text(), QStringLiteral("Nach Updates suchen"));
    QCOMPARE(widget<QLabel>(dialog.get(), "labelIi")->text(), QStringLiteral("\u2193"));
    QCOMPARE(widget<QLabel>(dialog.get(), "labelUpdateStatus")->text(),
             QStringLiteral("Auf Updates prüfen:"));
    // Each log entry begins with a line break and an arrow, so even the first one leaves an empty
    // line at the top.
    QCOMPARE(widget<QPlainTextEdit>(dialog.get(), "plainTextEdit_updaer_error_log")->toPlainText(),
             QStringLiteral("\n --> Auf Updates prüfen:"));
}

void TestDialogUeber::menuWithoutMaintenanceTool_data()
{
    QTest::addColumn<bool>("hideUpdaterWhenNotInstalled");
    QTest::newRow("update controls stay") << false;
    QTest::newRow("update controls hidden") << true;
}

void TestDialogUeber::menuWithoutMaintenanceTool()
{
    // Only the menu button depends on this flag; the two rows share all other expectations,
    // including the hidden update button.
    QFETCH(bool, hideUpdaterWhenNotInstalled);
    // The start-up search runs at once when automatic search is on (the default).
    Platform::settingsStore(kOrganization, kApplication).clear();
    // Built after the store was cleared, so the dialog meets no stored choice and the menu entry
    // must come up checked.
    const auto dialog =
        makeDialog(m_dir->filePath(QStringLiteral("missing-tool")), hideUpdaterWhenNotInstalled);

    auto *menu = dialog->findChild<QMenu *>();
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions();
    // Without a maintenance tool there is no entry to start it; menuWithMaintenanceTool() expects
    // two entries, with that one in front.
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first()->text(), QStringLiteral("Automatisch nach Updates suchen"));
    QVERIFY(actions.first()->isCheckable());
    QVERIFY(actions.first()->isChecked());

    // The search starts from the event loop, which this macro keeps running while it polls. The
    // checks below rely on its result and must stay after it.
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(dialog.get(), "labelUpdateStatus")->text(),
                              QStringLiteral("Diese Version wurde ohne Updater installiert!"),
                              kEventTimeoutMs);
    QVERIFY(widget<QPushButton>(dialog.get(), "pushButtonUpdaterButton")->isHidden());
    QVERIFY(widget<QLabel>(dialog.get(), "labelIi")->text().isEmpty());
    QCOMPARE(widget<QPushButton>(dialog.get(), "pushButtonMenueAutoUpdate")->isHidden(),
             hideUpdaterWhenNotInstalled);

    // Each trigger() flips the checkable entry. It was checked above, so the first one switches
    // the automatic search off and the second switches it on again.
    actions.first()->trigger();
    QVERIFY(!dialog->updater()->autoSearchForUpdates());
    actions.first()->trigger();
    QVERIFY(dialog->updater()->autoSearchForUpdates());
}

void TestDialogUeber::menuWithMaintenanceTool()
{
    // Declared before the dialog, so it is destroyed after it and the path stays valid for as long
    // as the dialog may start the program.
    StandInProgram tool(m_dir->path(), QStringLiteral("FennwerkMaintenanceTool"));
    const auto dialog = makeDialog(tool.path());

    auto *menu = dialog->findChild<QMenu *>();
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("MaintanaceTool starten"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Automatisch nach Updates suchen"));
    // Unchecked because init() stored false, in contrast to the default that
    // menuWithoutMaintenanceTool() sees.
    QVERIFY(!actions.at(1)->isChecked());

    QTest::mouseClick(widget<QPushButton>(dialog.get(), "pushButtonMenueAutoUpdate"), Qt::LeftButton);
    // Without the menu animation (see init()) the menu is open when the click returns.
    QVERIFY(menu->isVisible());
    menu->hide();
    QVERIFY(!menu->isVisible());

    actions.at(0)->trigger();
    // The start is asynchronous, so the call has to be waited for; only then does calls() have a
    // first element to read.
    QTRY_COMPARE_WITH_TIMEOUT(tool.callCount(), 1, kProcessTimeoutMs);
    const StandInProgram::Call call = tool.calls().first();
    QVERIFY(call.arguments.isEmpty());
    // Both sides are made canonical, because the same folder can be reported under different
    // spellings, for instance through a symbolic link.
    QCOMPARE(QDir(call.workingDirectory).canonicalPath(), QDir::current().canonicalPath());
    // Starting the tool by hand is not a search, so the updater's status must not move.
    QCOMPARE(dialog->updater()->status(), NOT_CHECKED);
}

void TestDialogUeber::menuCheckWithoutMaintenanceToolShowsWhy_data()
{
    QTest::addColumn<bool>("autoSearch");
    QTest::newRow("automatic search off") << false;
    QTest::newRow("automatic search on") << true;
}

// The main window's "Auf Updates prüfen" in a program installed without the maintenance tool:
// the box shows why there is nothing to search, also on later clicks, and also after the
// start-up search has found that out quietly.
void TestDialogUeber::menuCheckWithoutMaintenanceToolShowsWhy()
{
    QFETCH(bool, autoSearch);
    setAutoSearch(autoSearch);
    const auto dialog = makeDialog(m_dir->filePath(QStringLiteral("missing-tool")));
    Kestrup *updater = dialog->updater();
    QMessageBox *box = updater->progressMessageBox();
    // With the automatic search on, its result has to be in before the first click. Otherwise the
    // loop could meet a search still to come instead of the already known status it is meant to
    // test.
    if (autoSearch) {
        QTRY_COMPARE_WITH_TIMEOUT(updater->status(), NOT_INSTALLED_WITH_UPDATER, kEventTimeoutMs);
        QVERIFY(!box->isVisible());
    }

    const QString why = QStringLiteral("Diese Version wurde ohne Updater installiert!");
    for (int click = 0; click < 2; ++click) {
        updater->checkForUpdates(true, false);
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), why);
        // Hidden again in every round, so that isVisible() in the second round proves a new
        // showing and not a box left over from the first.
        box->hide();
    }
    QCOMPARE(widget<QLabel>(dialog.get(), "labelUpdateStatus")->text(), why);
    // The explanation belongs in the updater's own progress box; nothing may go through
    // MessageBox, which would have recorded it.
    QVERIFY(MessageBox::shownBoxes().isEmpty());
}

void TestDialogUeber::statusViewAfterError_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("hang");
    // The status travels as an int and is cast at both ends, so a failure prints a plain number
    // and the column does not depend on the enum's type.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("buttonText"); // empty: the button stays hidden
    QTest::addColumn<QString>("sign");
    QTest::addColumn<QString>("signStyle");
    QTest::addColumn<bool>("logTabVisible");

    // The hanging tool never finishes, which holds the dialog in CHECKING. While a search runs
    // there is nothing to click and no sign, hence the three empty strings.
    QTest::newRow("checking") << QByteArray() << 0 << true << int(CHECKING) << QString() << QString()
                              << QString() << false;
    QTest::newRow("up to date") << QByteArray("no updates\n") << 0 << false << int(UP_TO_DATE)
                                << QStringLiteral("Erneut nach Updates suchen") << QStringLiteral("\u2713")
                                << QStringLiteral("color: green;") << false;
    QTest::newRow("updates available")
        << kUpdates201 << 0 << false << int(UPDATES_AVAILABLE) << QStringLiteral("Aktualisieren")
        << QStringLiteral("!") << QString() << false;
    // Fails with another exit code and without error output, so the error view must come from the
    // exit code alone.
    QTest::newRow("error again") << QByteArray() << 4 << false << int(ERROR)
                                 << QStringLiteral("Erneut nach Updates suchen") << QStringLiteral("\u2A2F")
                                 << QStringLiteral("color: red;") << true;
}

// Every row begins with a failed search, which leaves a red sign, a retry button and a visible log
// tab. The second search then has to replace or remove each of these, a step that a test starting
// from a fresh dialog would not cover.
void TestDialogUeber::statusViewAfterError()
{
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);
    QFETCH(bool, hang);
    QFETCH(int, status);
    QFETCH(QString, buttonText);
    QFETCH(QString, sign);
    QFETCH(QString, signStyle);
    QFETCH(bool, logTabVisible);

    StandInProgram tool(m_dir->path(), QStringLiteral("FennwerkMaintenanceTool"));
    tool.setExitCode(1);
    tool.setErrorOutput("repository unreachable");
    const auto dialog = makeDialog(tool.path());
    auto *button = widget<QPushButton>(dialog.get(), "pushButtonUpdaterButton");
    auto *sign_ = widget<QLabel>(dialog.get(), "labelIi");
    auto *statusLabel = widget<QLabel>(dialog.get(), "labelUpdateStatus");
    auto *tabs = widget<QTabWidget>(dialog.get(), "tabWidget");

    clickUpdateButton(dialog.get());
    QTRY_COMPARE_WITH_TIMEOUT(dialog->updater()->status(), ERROR, kProcessTimeoutMs);
    QCOMPARE(button->text(), QStringLiteral("Erneut nach Updates suchen"));
    QVERIFY(!button->isHidden());
    QCOMPARE(sign_->text(), QStringLiteral("\u2A2F"));
    QCOMPARE(sign_->styleSheet(), QStringLiteral("color: red;"));
    QVERIFY(tabs->isTabVisible(4));
    QCOMPARE(statusLabel->text(), QStringLiteral("Es ist ein Fehler aufgetreten: Update checking failed."));
    // Only the end is compared, since the log holds the entries of the search in front of the
    // error text.
    QVERIFY(widget<QPlainTextEdit>(dialog.get(), "plainTextEdit_updaer_error_log")
                ->toPlainText()
                .endsWith(QStringLiteral("\n\n Error Info: repository unreachable")));

    // All the settings of the second run are made before the click that starts it. The error text
    // and exit code of the first run must be replaced too, or the tool would go on failing.
    tool.setOutput(output);
    tool.setErrorOutput(QByteArray());
    tool.setExitCode(exitCode);
    tool.setHang(hang);
    clickUpdateButton(dialog.get());
    // Relies on the click having set CHECKING before it returns; otherwise the ERROR of the first
    // search would end this wait at once. The hanging row must not wait, because its status never
    // changes.
    if (status != CHECKING)
        QTRY_VERIFY_WITH_TIMEOUT(dialog->updater()->status() != CHECKING, kProcessTimeoutMs);

    QCOMPARE(int(dialog->updater()->status()), status);
    QCOMPARE(statusLabel->text(), dialog->updater()->statusText());
    QCOMPARE(button->isHidden(), buttonText.isEmpty());
    if (!buttonText.isEmpty())
        QCOMPARE(button->text(), buttonText);
    QCOMPARE(sign_->text(), sign);
    // In the row with available updates the expected style is empty, which shows that the red of
    // the error was taken away and not just covered by a new text.
    QCOMPARE(sign_->styleSheet(), signStyle);
    QCOMPARE(tabs->isTabVisible(4), logTabVisible);
    // The button asks quietly and without boxes.
    QVERIFY(MessageBox::shownBoxes().isEmpty());
    QVERIFY(!dialog->updater()->updateMessageBox());
}

void TestDialogUeber::updateThenRestartRequired_data()
{
    QTest::addColumn<QString>("infoFile"); // relative to the test folder; empty: none set
    QTest::addColumn<bool>("writeInfoFile");
    QTest::addColumn<bool>("infoShown");

    // The box with the update information is expected only when a file is set and can be read. The
    // other two rows take one of these conditions away each, and the update must still reach
    // RESTART_REQUIRED.
    QTest::newRow("info file") << QStringLiteral("updateinfo.txt") << true << true;
    QTest::newRow("no info file set") << QString() << false << false;
    QTest::newRow("info file missing") << QStringLiteral("updateinfo.txt") << false << false;
}

void TestDialogUeber::updateThenRestartRequired()
{
    QFETCH(QString, infoFile);
    QFETCH(bool, writeInfoFile);
    QFETCH(bool, infoShown);

    // Holds a line break and umlauts, so the box text matches only if the file is decoded as UTF-8
    // and keeps its lines.
    const QString infoText = QStringLiteral("Neu in 2.0.1:\nGrößere Übersicht über alle Projekte");
    if (writeInfoFile) {
        // The inner block closes the file at its end, which writes out the buffered bytes before
        // the dialog can read them.
        QFile file(m_dir->filePath(infoFile));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(infoText.toUtf8());
    }

    StandInProgram tool(m_dir->path(), QStringLiteral("FennwerkMaintenanceTool"));
    tool.setOutput(kUpdates201);
    // Queued only where a box is expected. The check for pending answers at the end then shows
    // that the box really used it.
    if (infoShown)
        MessageBox::setNextAnswer(QMessageBox::Ok);
    const auto dialog = makeDialog(tool.path());
    if (!infoFile.isEmpty())
        dialog->setUpdateInfoFile(m_dir->filePath(infoFile));
    auto *button = widget<QPushButton>(dialog.get(), "pushButtonUpdaterButton");
    auto *sign = widget<QLabel>(dialog.get(), "labelIi");

    clickUpdateButton(dialog.get());
    QTRY_COMPARE_WITH_TIMEOUT(dialog->updater()->status(), UPDATES_AVAILABLE, kProcessTimeoutMs);
    QCOMPARE(button->text(), QStringLiteral("Aktualisieren"));

    // From here on the tool plays the updater instead of the search, so it no longer prints an
    // update list.
    tool.setOutput(QByteArray());
    tool.setDelayMs(200);
    clickUpdateButton(dialog.get());
    // No event loop runs between this check and the next two, so they see what the click itself
    // has set, whatever the process does meanwhile.
    QCOMPARE(dialog->updater()->status(), UPDATING);
    QVERIFY(button->isHidden());
    QVERIFY(sign->text().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(dialog->updater()->status(), RESTART_REQUIRED, kProcessTimeoutMs);
    // One call for the search and one for the update. The count also guarantees that at(1), the
    // second call, exists.
    QCOMPARE(tool.callCount(), 2);
    QCOMPARE(tool.calls().at(1).arguments, QStringList{QStringLiteral("--start-updater")});
    QVERIFY(!button->isHidden());
    QCOMPARE(button->text(), QStringLiteral("Programm neustarten"));
    QCOMPARE(sign->text(), QStringLiteral("\u27F3"));
    QVERIFY(sign->styleSheet().isEmpty());

    const QList<MessageBox::Shown> boxes = MessageBox::shownBoxes();
    // Has to come before boxes.first(), which needs a list that is not empty.
    QCOMPARE(boxes.size(), infoShown ? 1 : 0);
    if (infoShown) {
        QCOMPARE(boxes.first().icon, QMessageBox::Information);
        QCOMPARE(boxes.first().title, QStringLiteral("Update Info"));
        QCOMPARE(boxes.first().text, infoText);
        QCOMPARE(boxes.first().buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(!MessageBox::hasPendingAnswers());
    }
}

void TestDialogUeber::updateButtonInErrorClearsLog()
{
    StandInProgram tool(m_dir->path(), QStringLiteral("FennwerkMaintenanceTool"));
    tool.setExitCode(1);
    tool.setErrorOutput("boom");
    const auto dialog = makeDialog(tool.path());
    auto *log = widget<QPlainTextEdit>(dialog.get(), "plainTextEdit_updaer_error_log");

    clickUpdateButton(dialog.get());
    QTRY_COMPARE_WITH_TIMEOUT(dialog->updater()->status(), ERROR, kProcessTimeoutMs);
    // The entry written during construction, which formTextsAndStyles() expects, is missing here:
    // the first click already starts the log afresh.
    QCOMPARE(log->toPlainText(),
             QStringLiteral("\n --> Es wird auf Updates geprüft...\n"
                            "\n --> Es ist ein Fehler aufgetreten: Update checking failed.\n"
                            "\n Error Info: boom"));

    tool.setExitCode(0);
    tool.setErrorOutput(QByteArray());
    clickUpdateButton(dialog.get());
    QTRY_COMPARE_WITH_TIMEOUT(dialog->updater()->status(), UP_TO_DATE, kProcessTimeoutMs);
    // Compared as a whole, not by its ending, so that a single line left from the failed search
    // makes the test fail.
    QCOMPARE(log->toPlainText(), QStringLiteral("\n --> Es wird auf Updates geprüft...\n"
                                                "\n --> Es wird die neuste Version verwendet!"));
}

void TestDialogUeber::licence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asHtml");
    QTest::addColumn<QStringList>("lines");

    // In HTML mode the angle brackets are expected as apostrophes, so <word> becomes 'word'. Left
    // as they are, rich text would take them for a tag and the word would vanish.
    const QStringList centred = {
        QStringLiteral("GNU GENERAL PUBLIC LICENSE"),
        QStringLiteral("Copyright (C) 2007 Free Software Foundation, Inc. 'https://fsf.org/'"),
        QStringLiteral("a 'word' in brackets")};
    QTest::newRow("html, LF") << QStringLiteral(
                                     "GNU GENERAL PUBLIC LICENSE\n"
                                     "Copyright (C) 2007 Free Software Foundation, Inc. <https://fsf.org/>\n"
                                     "a <word> in brackets")
                              << true << centred;
    // The same text with CR LF must give the same three lines, without stray carriage returns or
    // empty lines between them.
    QTest::newRow("html, CR LF")
        << QStringLiteral("GNU GENERAL PUBLIC LICENSE\r\n"
                          "Copyright (C) 2007 Free Software Foundation, Inc. <https://fsf.org/>\r\n"
                          "a <word> in brackets")
        << true << centred;
    // Plain mode must leave the brackets alone, and licence() checks no formatting for it.
    QTest::newRow("plain") << QStringLiteral("a <word> in brackets\nsecond line") << false
                           << QStringList{QStringLiteral("a <word> in brackets"),
                                          QStringLiteral("second line")};
}

void TestDialogUeber::licence()
{
    QFETCH(QString, text);
    QFETCH(bool, asHtml);
    QFETCH(QStringList, lines);

    const auto dialog = makeDialog(m_dir->filePath(QStringLiteral("missing-tool")));
    // Makes tab 0 visible, so that setLicence() has a first page to return to. Tab 3 is then
    // selected on purpose, because the index check would otherwise pass without any change.
    dialog->setDescription(QString(), QStringLiteral("Beschreibung"), QString());
    auto *tabs = widget<QTabWidget>(dialog.get(), "tabWidget");
    tabs->setCurrentIndex(3);

    dialog->setLicence(text, asHtml);

    QVERIFY(tabs->isTabVisible(2));
    QCOMPARE(tabs->currentIndex(), 0);
    const QTextDocument *document = widget<QTextEdit>(dialog.get(), "textEdit_licence")->document();
    QCOMPARE(document->toPlainText(), lines.join(QLatin1Char('\n')));
    // toPlainText() gives the same string for a new paragraph and for a line break inside one. The
    // block count tells them apart: three lines must be three paragraphs.
    QCOMPARE(document->blockCount(), lines.size());
    if (!asHtml)
        return;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The mask keeps only the horizontal part, since alignment() can carry vertical flags as
        // well.
        QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        // A fragment is a run of characters with one format, so going through all of them finds a
        // word whose size differs from the rest of its line.
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            QCOMPARE(fragment.fragment().charFormat().fontPointSize(), 8.25);
    }
}

void TestDialogUeber::licenceFromFile()
{
    const auto dialog = makeDialog(m_dir->filePath(QStringLiteral("missing-tool")));
    auto *tabs = widget<QTabWidget>(dialog.get(), "tabWidget");
    auto *editor = widget<QTextEdit>(dialog.get(), "textEdit_licence");

    // The missing file comes first, while the tab is still hidden. After a successful load the
    // same check could no longer tell whether the tab had been left alone.
    dialog->setLicenceFromFile(m_dir->filePath(QStringLiteral("missing.txt")), true);
    QVERIFY(!tabs->isTabVisible(2));
    QVERIFY(editor->toPlainText().isEmpty());

    QFile file(m_dir->filePath(QStringLiteral("license.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("Lizenz für <alle>\r\nÄnderungen erlaubt").toUtf8());
    // Closing writes out the buffered bytes; the dialog opens the same path through a file object
    // of its own.
    file.close();
    dialog->setLicenceFromFile(file.fileName(), true);
    QVERIFY(tabs->isTabVisible(2));
    QCOMPARE(editor->toPlainText(), QStringLiteral("Lizenz für 'alle'\nÄnderungen erlaubt"));
}

void TestDialogUeber::description_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("expectedLink"); // empty: no website row

    const QString url = QStringLiteral("https://example.org/fennwerk");
    QTest::newRow("link text") << url << QStringLiteral("Projektseite")
                               << QStringLiteral("<a style=\"text-decoration:none; color: #008000;\" "
                                                 "href=\"https://example.org/fennwerk\">Projektseite</a>");
    // Without a link text the address itself becomes the visible text, so it appears twice in the
    // expected link.
    QTest::newRow("empty link text") << url << QString()
                                     << QStringLiteral("<a style=\"text-decoration:none; color: #008000;\" "
                                                       "href=\"https://example.org/fennwerk\">"
                                                       "https://example.org/fennwerk</a>");
    QTest::newRow("empty address") << QString() << QStringLiteral("Projektseite") << QString();
}

void TestDialogUeber::description()
{
    QFETCH(QString, url);
    QFETCH(QString, linkText);
    QFETCH(QString, expectedLink);

    const auto dialog = makeDialog(m_dir->filePath(QStringLiteral("missing-tool")));
    const QString text =
        QStringLiteral("Fennwerk ist eine Anwendung um Qt Projekte zu verwalten,\nlaunchen und updaten!");
    dialog->setDescription(url, text, linkText);

    // The address goes unchanged into the application's organisation domain, even when it is
    // empty. That value is application-wide and cleanup() does not reset it; each row simply
    // overwrites it.
    QCOMPARE(QCoreApplication::organizationDomain(), url);
    QCOMPARE(widget<QLabel>(dialog.get(), "label_description")->text(), text);
    auto *value = widget<QLabel>(dialog.get(), "label_website_value");
    QCOMPARE(value->isHidden(), expectedLink.isEmpty());
    QCOMPARE(widget<QLabel>(dialog.get(), "label_website")->isHidden(), expectedLink.isEmpty());
    if (!expectedLink.isEmpty())
        QCOMPARE(value->text(), expectedLink);
    // Outside the condition on purpose: the label must be set up to open links even when its row
    // is hidden.
    QVERIFY(value->openExternalLinks());
    auto *tabs = widget<QTabWidget>(dialog.get(), "tabWidget");
    QVERIFY(tabs->isTabVisible(0));
    QCOMPARE(tabs->currentIndex(), 0);
}

void TestDialogUeber::descriptionFromFile()
{
    const auto dialog = makeDialog(m_dir->filePath(QStringLiteral("missing-tool")));
    auto *tabs = widget<QTabWidget>(dialog.get(), "tabWidget");
    auto *description = widget<QLabel>(dialog.get(), "label_description");

    dialog->setDescriptionFromFile(QStringLiteral("https://example.org"),
                                   m_dir->filePath(QStringLiteral("none.txt")), QString());
    // A description that cannot be read must also hold back the website row, although a valid
    // address was passed.
    QVERIFY(!tabs->isTabVisible(0));
    QVERIFY(description->text().isEmpty());
    QVERIFY(widget<QLabel>(dialog.get(), "label_website_value")->isHidden());

    // The dash and the umlauts take several bytes each in UTF-8, so reading the file in a
    // single-byte encoding would change the text.
    const QString text = QStringLiteral("Verwaltet Qt-Projekte – schnell & einfach, für Größeres");
    QFile file(m_dir->filePath(QStringLiteral("description.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    dialog->setDescriptionFromFile(QStringLiteral("https://example.org"), file.fileName(), QString());
    QCOMPARE(description->text(), text);
    QVERIFY(tabs->isTabVisible(0));
    QVERIFY(!widget<QLabel>(dialog.get(), "label_website_value")->isHidden());
}

void TestDialogUeber::issueWebsiteContributorsAndIcon()
{
    const auto dialog = makeDialog(m_dir->filePath(QStringLiteral("missing-tool")));
    auto *tabs = widget<QTabWidget>(dialog.get(), "tabWidget");

    dialog->setIssueWebsite(QStringLiteral("https://example.org/issues"));
    QCOMPARE(widget<QLabel>(dialog.get(), "label_issue_website")->text(),
             QStringLiteral("<a style=\"text-decoration:none; color: #008000;\" "
                            "href=\"https://example.org/issues\">hier</a>"));
    for (const char *name : {"label_5issuetext", "label_issue_website", "label_4issue2"})
        QVERIFY2(!widget<QLabel>(dialog.get(), name)->isHidden(), name);

    // As in licence(), tab 0 is made visible and tab 3 selected first, so that the return to index
    // 0 is a real change.
    dialog->setDescription(QString(), QStringLiteral("x"), QString());
    tabs->setCurrentIndex(3);
    dialog->showContributors();
    QVERIFY(tabs->isTabVisible(1));
    QCOMPARE(tabs->currentIndex(), 0);

    auto *icon = widget<QLabel>(dialog.get(), "label_icon");
    QPixmap red(16, 16);
    red.fill(Qt::red);
    dialog->setIconPixmap(red);
    QCOMPARE(icon->pixmap().toImage().pixelColor(0, 0), QColor(Qt::red));

    // Differs from the first picture in both size and colour, so the checks after setIcon() cannot
    // be met by the pixmap set before.
    QPixmap blue(8, 8);
    blue.fill(Qt::blue);
    const QString path = m_dir->filePath(QStringLiteral("icon.png"));
    // PNG is lossless, which allows the colour of a pixel to be compared exactly after loading.
    QVERIFY(blue.save(path));
    dialog->setIcon(path);
    QCOMPARE(icon->pixmap().size(), QSize(8, 8));
    QCOMPARE(icon->pixmap().toImage().pixelColor(0, 0), QColor(Qt::blue));
}

void TestDialogUeber::closeButton()
{
    const auto dialog = makeDialog(m_dir->filePath(QStringLiteral("missing-tool")));
    // The click goes to the button itself; the window need not be on screen for it, and a busy
    // window system may take long to put it there.
    dialog->show();
    QVERIFY(dialog->isVisible());
    // Zero is also the result of a dialog nobody has closed. Starting from 5 makes the final check
    // prove that the close button set it.
    dialog->setResult(5);
    QTest::mouseClick(widget<QPushButton>(dialog.get(), "pushButtonClose"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), 0);
}

void TestDialogUeber::traceLines()
{
    QStringList lines;
    {
        // The inner block limits the collector to the dialog's life, so messages from the checks
        // below are not among the lines.
        MessageCollector debug;
        // Creates and destroys the dialog in one statement, which puts the lines of both
        // constructor and destructor into the collector.
        makeDialog(m_dir->filePath(QStringLiteral("missing-tool"))).reset();
        lines = debug.debugLines();
    }
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), QStringLiteral("   DialogUeber()"));
    QCOMPARE(lines.last(), QStringLiteral("   ~DialogUeber()"));
    QCOMPARE(lines.count(QStringLiteral("   DialogUeber()")), 1);
    QCOMPARE(lines.count(QStringLiteral("   ~DialogUeber()")), 1);
    // The dialog creates the updater before the theme handler and destroys them in that order.
    const auto at = [&lines](const char *text) { return lines.indexOf(QLatin1String(text)); };
    // Greater than 0, not just found: index 0 belongs to the dialog's own line. A missing line
    // gives -1, which fails this check and the three below as well, since each position must be
    // larger than the one before.
    QVERIFY(at("       Kestrup()") > 0);
    QVERIFY(at("       StyleHandler()") > at("       Kestrup()"));
    QVERIFY(at("       ~Kestrup()") > at("       StyleHandler()"));
    QVERIFY(at("       ~StyleHandler()") > at("       ~Kestrup()"));
}

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates for it has to
// be included here, after the definition; without it the test would not link.
FENNWERK_TEST_MAIN(TestDialogUeber)
#include "tst_dialogueber.moc"
