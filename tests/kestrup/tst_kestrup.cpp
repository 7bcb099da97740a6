#include "kestrup/kestrup.h"
#include "widgets/messagebox.h"

#include "platform/settingsstore.h"
#include "tests/support/messagecollector.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Organization and application name together select the settings store that init() clears and the
// updaters read. The application name also shows up in expected literals such as "Fennwerk-2.0.1"
// and the window title, so changing it here means changing those too.
const QString kOrganization = QStringLiteral("V$LDAR");
const QString kApplication = QStringLiteral("Fennwerk");
const QString kToolName = QStringLiteral("FennwerkMaintenanceTool");
// Upper limit for a wait on a process or the event loop. The waits end as soon as their condition
// holds, so a generous value costs time only when a test fails.
constexpr int kProcessTimeoutMs = 20000;

// Complete answer with both the opening and the closing marker. Its version attribute makes
// newVersion() "Fennwerk-2.0.1"; the size is not looked at by the tests.
const QByteArray kUpdates201 = "<updates>\n"
                               "    <update name=\"com.fennwerk.app\" version=\"2.0.1\" size=\"4711\"/>\n"
                               "</updates>\n";
// Has neither marker, so with exit code 0 the updater ends in UP_TO_DATE.
const QByteArray kNoUpdates = "There are currently no updates available.\n";

// Expected errorDetails when the tool's file is there but cannot be run. It is compared word for
// word, for a check as well as for an update.
const QString kFailedToStartText =
    QStringLiteral("The process failed to start. Either the invoked program is missing, or you may have "
                   "insufficient permissions or resources to invoke the program.");

// Holds the timer ticks of an object back and lets them through one at a time, when the test
// asks for the next one. The start-up search counts every tick as a pass, also one that comes
// while the stand-in is still answering, which on a busy machine any tick may do; so the test
// lets a tick through only once the search before it has answered. The ticks held back are
// dropped; the object's timer runs on as it would.
class TickGate : public QObject
{
public:
    // The gate starts closed, so from construction on no tick reaches the target until
    // letOneThrough() is called.
    explicit TickGate(QObject *target)
        : m_target(target)
    {
        // An event filter sees an event before the object itself does, which is what lets the gate
        // swallow a tick. Qt drops the filter by itself when the gate is destroyed.
        target->installEventFilter(this);
    }

    // A permission and not a counter: two calls before the next tick still let a single tick
    // through.
    void letOneThrough() { m_open = true; }
    // Rises just before the target handles the tick. Code that waits in the event loop for a
    // higher value therefore continues after the handler has run.
    int passed() const { return m_passed; }

protected:
    // Returning true ends the event here, returning false hands it on to the target. Timer events
    // arrive here for timers the target started on itself; a QTimer is an object of its own and
    // would not be held back.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_target || event->type() != QEvent::Timer)
            return false;
        // A swallowed tick is lost and not queued. After the gate opens, the next regular tick
        // passes, so the wait is at most about one timer interval.
        if (!m_open)
            return true;
        // Closed again before the target sees the tick, so that a tick arriving while the target
        // is still busy with this one is held back.
        m_open = false;
        ++m_passed;
        return false;
    }

private:
    // Not owned, and compared by address alone. The gate is used for an object that outlives it.
    QObject *m_target = nullptr;
    bool m_open = false;
    int m_passed = 0;
};

// Whether the object has a timer running: the updater's only one is the start-up search's.
bool hasTimer(QObject *object)
{
    // Asks the event dispatcher of the current thread, so the object must live in the thread that
    // runs the test. Timers count when the object itself is their receiver.
    return !QAbstractEventDispatcher::instance()->registeredTimers(object).isEmpty();
}

// Finds a button by its exact visible text, because the updater's boxes use their own captions
// instead of standard buttons. Gives null when no caption matches, for instance after a text was
// reworded in the updater but not here.
QAbstractButton *buttonWithText(QMessageBox *box, const QString &text)
{
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QAbstractButton *button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots as tests, calls init() and cleanup() around each data row, and
// takes a slot ending in _data as the row source of the test with the same name. The helpers below
// stand outside the slots section, so they are not run as tests.
class TestKestrup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void versionAndConstruction();
    void autoSearchSetting();
    void checkOutcome_data();
    void checkOutcome();
    void crashWithExitCodeZeroIsAnError();
    void messageBoxesFollowFlags_data();
    void messageBoxesFollowFlags();
    void updateBoxTexts();
    void declinedUpdateBoxOpensAgain();
    void acceptedUpdate_data();
    void acceptedUpdate();
    void updateStartFailure_data();
    void updateStartFailure();
    void toolMissing();
    void checkEndingAtOnceShowsItsOutcome_data();
    void checkEndingAtOnceShowsItsOutcome();
    void toolNotStartable();
    void secondCheckWhileChecking();
    void resetStopsHangingProcess_data();
    void resetStopsHangingProcess();
    void startUpSearch_data();
    void startUpSearch();
    void destructionStopsCheckSilently();

private:
    std::unique_ptr<Kestrup> makeUpdater(bool searchAtStart = false);
    void checkAndWait(Kestrup &updater, bool showMessageBoxes, bool quiet);
    void reachUpdatesAvailable(Kestrup &updater, bool showMessageBoxes);

    // Declared before the tool, whose file lies in this directory. Members are destroyed in
    // reverse order, so the tool goes first, as it also does in cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StandInProgram> m_tool;
};

void TestKestrup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_tool = std::make_unique<StandInProgram>(m_dir->path(), kToolName);
    MessageBox::clearAnswers();
    MessageBox::clearShownBoxes();
    // The automatic search setting outlives an updater, and some tests store false. Without this,
    // the next test would not meet the default that autoSearchSetting() expects.
    Platform::settingsStore(kOrganization, kApplication).clear();
}

void TestKestrup::cleanup()
{
    // A leftover answer means that a box the test counted on never opened. Tests must therefore
    // queue an answer just for a box that is sure to come.
    QVERIFY2(!MessageBox::hasPendingAnswers(), "a queued answer was not used");
    MessageBox::clearAnswers();
    // The tool's files lie in the directory, so the tool is released before the directory is
    // removed.
    m_tool.reset();
    // A failed test keeps its directory, so that the tool's files can still be looked at
    // afterwards.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

// Updaters made here share the tool path and the settings store, so a second one sees what a first
// one has stored. They have no parent; the returned pointer is the owner.
std::unique_ptr<Kestrup> TestKestrup::makeUpdater(bool searchAtStart)
{
    return std::make_unique<Kestrup>(m_tool->path(), kOrganization, kApplication, searchAtStart);
}

// Runs one check to its end. The tool has to be startable, because a start that fails within the
// call could leave CHECKING before the status is compared.
void TestKestrup::checkAndWait(Kestrup &updater, bool showMessageBoxes, bool quiet)
{
    QVERIFY(updater.checkForUpdates(showMessageBoxes, quiet));
    // No event is processed between the request and this line, so even a tool that answers at once
    // cannot have changed the status yet.
    QCOMPARE(updater.status(), CHECKING);
    QTRY_VERIFY_WITH_TIMEOUT(updater.status() != CHECKING, kProcessTimeoutMs);
}

// Brings an updater to UPDATES_AVAILABLE with one real check. It overwrites the tool's output and
// adds one to its call count, so a test sets the output for the update process after this call and
// expects totals that include the check.
void TestKestrup::reachUpdatesAvailable(Kestrup &updater, bool showMessageBoxes)
{
    m_tool->setOutput(kUpdates201);
    checkAndWait(updater, showMessageBoxes, true);
    QCOMPARE(updater.status(), UPDATES_AVAILABLE);
    // The check is quiet, yet the update box opens whenever message boxes are allowed: quiet holds
    // back progress and results, not the offer of an update.
    QCOMPARE(updater.updateMessageBox() != nullptr, showMessageBoxes);
}

void TestKestrup::versionAndConstruction()
{
    QCOMPARE(Kestrup::versionString(), QStringLiteral("1.1.0"));
    // The string, the KESTRUP_VERSION macro and the three numbers have to agree. Raising the
    // version means changing the literals here as well.
    QCOMPARE(Kestrup::versionString(), QStringLiteral(KESTRUP_VERSION));
    QCOMPARE(Kestrup::majorVersion(), 1);
    QCOMPARE(Kestrup::minorVersion(), 1);
    QCOMPARE(Kestrup::patchVersion(), 0);

    // Not just a filter: Qt Test fails the test if the announced message does not arrive. It must
    // be announced before the call that prints it, and the leading spaces are part of the
    // comparison.
    QTest::ignoreMessage(QtDebugMsg, "       Kestrup()");
    auto updater = makeUpdater();
    QCOMPARE(updater->status(), NOT_CHECKED);
    QCOMPARE(updater->statusText(), QStringLiteral("Auf Updates prüfen:"));
    QVERIFY(updater->newVersion().isEmpty());
    QVERIFY(updater->errorMessage().isEmpty());
    QVERIFY(updater->errorDetails().isEmpty());
    QCOMPARE(updater->maintenanceToolPath(), m_tool->path());
    QVERIFY(!updater->parent());

    // The progress box exists from construction on, hidden and empty, while the update box is
    // created when there is something to offer. That is why the tests ask one for its visibility
    // and the other for null.
    QMessageBox *progress = updater->progressMessageBox();
    QVERIFY(progress);
    QCOMPARE(progress->windowTitle(), QStringLiteral("Fennwerk Updates"));
    QCOMPARE(progress->icon(), QMessageBox::NoIcon);
    QVERIFY(progress->text().isEmpty());
    QVERIFY(!progress->parent());
    QVERIFY(!progress->isVisible());
    QVERIFY(!updater->updateMessageBox());

    QTest::ignoreMessage(QtDebugMsg, "       ~Kestrup()");
    updater.reset();
    // Building and destroying an updater must not run the tool; that takes a request or the
    // start-up search.
    QCOMPARE(m_tool->callCount(), 0);
}

void TestKestrup::autoSearchSetting()
{
    {
        auto updater = makeUpdater();
        // Nothing is stored yet, so this is the default: searching is on.
        QVERIFY(updater->autoSearchForUpdates());
        updater->setAutoSearchForUpdates(false);
        QVERIFY(!updater->autoSearchForUpdates());
    }
    // A missing key would read as false here too. The proof that the value was stored is the new
    // updater below: with nothing stored it would answer true, the default.
    QCOMPARE(Platform::settingsStore(kOrganization, kApplication).value(QStringLiteral("AUTO_SEARCH_FOR_UPDATE")).toBool(),
             false);
    auto updater = makeUpdater();
    QVERIFY(!updater->autoSearchForUpdates());
    updater->setAutoSearchForUpdates(true);
    // The other updater is still alive here, so the setter must make the value visible to new
    // instances right away and not at destruction.
    QVERIFY(makeUpdater()->autoSearchForUpdates());
}

// The rows fix the order of decisions: a non-zero exit code gives ERROR whatever was printed; with
// exit code 0, both markers together give UPDATES_AVAILABLE, and anything else gives UP_TO_DATE.
// Values in a row must follow the order of the columns.
void TestKestrup::checkOutcome_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<UpdaterStatus>("status");
    QTest::addColumn<QString>("newVersion");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<QString>("errorDetails");
    QTest::addColumn<QString>("statusText");

    // Statuses without a failure still carry this text as their error message, so an empty
    // errorMessage() is seen just before the first check.
    const QString noError = QStringLiteral("No Error");
    const QString available = QStringLiteral("Es ist eine Neue Version verfügbar: Fennwerk-2.0.1");
    const QString availableNoVersion = QStringLiteral("Es sind Updates verfügbar!");
    const QString upToDate = QStringLiteral("Es wird die neuste Version verwendet!");
    const QString failed = QStringLiteral("Es ist ein Fehler aufgetreten: ");

    QTest::newRow("update available 2.0.1")
        << kUpdates201 << QByteArray() << 0 << UPDATES_AVAILABLE << QStringLiteral("Fennwerk-2.0.1")
        << noError << QString() << available;
    // Position decides, not the higher number: 2.0.1 is reported although 3.0.0 follows.
    QTest::newRow("first of two versions")
        << QByteArray(
               "<updates>\n<update name=\"a\" version=\"2.0.1\"/>\n<update name=\"b\" version=\"3.0.0\"/>\n"
               "</updates>\n")
        << QByteArray() << 0 << UPDATES_AVAILABLE << QStringLiteral("Fennwerk-2.0.1") << noError << QString()
        << available;
    // The XML declaration has a version attribute of its own. A search from the start of the
    // output would find 1.0 and report "Fennwerk-1.0" instead of 2.0.1.
    QTest::newRow("version attribute before the element is not taken")
        << QByteArray(
               "<?xml version=\"1.0\"?>\n<updates>\n<update name=\"a\" version=\"2.0.1\"/>\n</updates>\n")
        << QByteArray() << 0 << UPDATES_AVAILABLE << QStringLiteral("Fennwerk-2.0.1") << noError << QString()
        << available;
    // The 1.0 of the declaration must not serve as a fallback either. The version stays empty, and
    // the status text switches to the wording without a version.
    QTest::newRow("markers without version attribute")
        << QByteArray("<?xml version=\"1.0\"?>\n<updates>\n<update name=\"a\" size=\"12\"/>\n</updates>\n")
        << QByteArray() << 0 << UPDATES_AVAILABLE << QString() << noError << QString() << availableNoVersion;
    // Both markers are there, so updates are reported, but the value breaks off before its closing
    // quote. A possibly cut-off 2.0.1 is dropped as a whole instead of being shown.
    QTest::newRow("version attribute without closing quote")
        << QByteArray("<updates></updates>\n<update name=\"a\" version=\"2.0.1") << QByteArray() << 0
        << UPDATES_AVAILABLE << QString() << noError << QString() << availableNoVersion;
    QTest::newRow("up to date") << kNoUpdates << QByteArray() << 0 << UP_TO_DATE << QString() << noError
                                << QString() << upToDate;
    // Silence with exit code 0 counts as up to date and not as an error.
    QTest::newRow("no output") << QByteArray() << QByteArray() << 0 << UP_TO_DATE << QString() << noError
                               << QString() << upToDate;
    // Output that ends before the closing marker offers no update, even though a complete version
    // attribute was already read.
    QTest::newRow("opening marker only")
        << QByteArray("<updates>\n<update name=\"a\" version=\"2.0.1\"/>\n") << QByteArray() << 0
        << UP_TO_DATE << QString() << noError << QString() << upToDate;
    QTest::newRow("closing marker only") << QByteArray("</updates>\n") << QByteArray() << 0 << UP_TO_DATE
                                         << QString() << noError << QString() << upToDate;
    QTest::newRow("markers are case-sensitive")
        << QByteArray("<UPDATES><update version=\"2.0.1\"/></UPDATES>") << QByteArray() << 0 << UP_TO_DATE
        << QString() << noError << QString() << upToDate;

    const QString checkFailed = QStringLiteral("Update checking failed.");
    // With text on both channels, standard error supplies the details and "some output" is
    // ignored.
    QTest::newRow("exit 1, details from standard error")
        << QByteArray("some output") << QByteArray("Netzwerkprüfung fehlgeschlagen") << 1 << ERROR
        << QString() << checkFailed << QStringLiteral("Netzwerkprüfung fehlgeschlagen")
        << failed + checkFailed;
    // Standard output is the fallback for the details when standard error is empty.
    QTest::newRow("exit 1, details from standard output")
        << QByteArray("Keine Verbindung") << QByteArray() << 1 << ERROR << QString() << checkFailed
        << QStringLiteral("Keine Verbindung") << failed + checkFailed;
    // The output would be a valid offer of 2.0.1, but the exit code is judged first. The version
    // stays empty, and the whole XML becomes the error details.
    QTest::newRow("exit 1 wins over an updates element")
        << kUpdates201 << QByteArray() << 1 << ERROR << QString() << checkFailed
        << QString::fromUtf8(kUpdates201) << failed + checkFailed;

    // Codes 2 to 6 have texts of their own. 7 is the first one past them, and 255 is the highest
    // exit code a POSIX process can report; both fall back to the unknown text.
    const struct
    {
        int code;
        const char *text;
    } codes[] = {
        {2, "Update checking is in progress."},
        {3, "Update checking was canceled."},
        {4, "Update checking was not completed."},
        {5, "Installation has to be updated."},
        {6, "Installation essential components were updated."},
        {7, "Unknown Error"},
        {255, "Unknown Error"},
    };
    for (const auto &c : codes) {
        const QString text = QString::fromLatin1(c.text);
        // The name is formatted like printf, giving rows such as "exit 2". The "x" on standard
        // error must come back unchanged as the details.
        QTest::addRow("exit %d", c.code) << QByteArray() << QByteArray("x") << c.code << ERROR << QString()
                                         << text << QStringLiteral("x") << failed + text;
    }
}

void TestKestrup::checkOutcome()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, errorOutput);
    QFETCH(int, exitCode);

    m_tool->setOutput(output);
    m_tool->setErrorOutput(errorOutput);
    m_tool->setExitCode(exitCode);
    auto updater = makeUpdater();
    // Set up before the request, because the change to CHECKING is signalled during the call
    // itself.
    QSignalSpy changed(updater.get(), &Kestrup::statusChanged);

    checkAndWait(*updater, false, true);

    QTEST(updater->status(), "status");
    QTEST(updater->newVersion(), "newVersion");
    QTEST(updater->errorMessage(), "errorMessage");
    QTEST(updater->errorDetails(), "errorDetails");
    QTEST(updater->statusText(), "statusText");
    // One signal for entering CHECKING and one for the outcome. More would make a connected view
    // refresh without need, fewer would leave it on an old status.
    QCOMPARE(changed.count(), 2);

    const QList<StandInProgram::Call> calls = m_tool->calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().arguments, QStringList{QStringLiteral("check-updates")});

    QVERIFY(!updater->progressMessageBox()->isVisible());
    QVERIFY(!updater->updateMessageBox());
    QVERIFY(MessageBox::shownBoxes().isEmpty());
}

void TestKestrup::crashWithExitCodeZeroIsAnError()
{
    // The exit text is chosen by the exit code alone, so a crash reads as "successful" but
    // still ends in ERROR.
    m_tool->setHang(true);
    auto updater = makeUpdater();
    QVERIFY(updater->checkForUpdates(false, true));
    // The process has to be running before its end is played, so that the updater is in the middle
    // of a real check.
    QTRY_COMPARE_WITH_TIMEOUT(m_tool->callCount(), 1, kProcessTimeoutMs);
    updater->onUpdateCheckFinished(0, QProcess::CrashExit);
    QCOMPARE(updater->status(), ERROR);
    QCOMPARE(updater->errorMessage(), QStringLiteral("Update checking was successful."));
}

// The rule behind the rows: progress and result texts need showMessageBoxes and not quiet, while
// the update box needs showMessageBoxes and an available update. With showMessageBoxes off, quiet
// makes no difference.
void TestKestrup::messageBoxesFollowFlags_data()
{
    QTest::addColumn<bool>("showMessageBoxes");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("resultText");
    QTest::addColumn<bool>("updateBox");

    const QString latest = QStringLiteral("Sie verwenden die neuste Version von Fennwerk");
    const QString failure =
        QStringLiteral("Suche nach Updates ist fehlgeschlagen! Infos unter 'Über Fennwerk'");

    QTest::newRow("no boxes, up to date") << false << true << kNoUpdates << 0 << QString() << false;
    QTest::newRow("no boxes, updates") << false << true << kUpdates201 << 0 << QString() << false;
    QTest::newRow("no boxes, not quiet, failure")
        << false << false << QByteArray() << 1 << QString() << false;
    QTest::newRow("no boxes, not quiet, updates") << false << false << kUpdates201 << 0 << QString() << false;
    QTest::newRow("quiet, up to date") << true << true << kNoUpdates << 0 << QString() << false;
    QTest::newRow("quiet, failure") << true << true << QByteArray() << 1 << QString() << false;
    QTest::newRow("quiet, updates") << true << true << kUpdates201 << 0 << QString() << true;
    QTest::newRow("boxes, up to date") << true << false << kNoUpdates << 0 << latest << false;
    QTest::newRow("boxes, failure") << true << false << QByteArray() << 1 << failure << false;
    // No result text although boxes are on: when updates are found the progress box closes, and
    // the update box takes its place.
    QTest::newRow("boxes, updates") << true << false << kUpdates201 << 0 << QString() << true;
}

void TestKestrup::messageBoxesFollowFlags()
{
    QFETCH(bool, showMessageBoxes);
    QFETCH(bool, quiet);
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);
    QFETCH(QString, resultText);
    QFETCH(bool, updateBox);

    m_tool->setOutput(output);
    m_tool->setExitCode(exitCode);
    auto updater = makeUpdater();
    QMessageBox *progress = updater->progressMessageBox();

    QVERIFY(updater->checkForUpdates(showMessageBoxes, quiet));
    // Checked before the event loop runs, while the search is surely still under way. A later look
    // could already meet the result text.
    const bool progressShown = showMessageBoxes && !quiet;
    QCOMPARE(progress->isVisible(), progressShown);
    if (progressShown)
        QCOMPARE(progress->text(), QStringLiteral("Suche nach Aktualisierungen..."));

    QTRY_VERIFY_WITH_TIMEOUT(updater->status() != CHECKING, kProcessTimeoutMs);
    // An empty resultText stands for "the progress box must be hidden" and not for a box with an
    // empty text.
    QCOMPARE(progress->isVisible(), !resultText.isEmpty());
    if (!resultText.isEmpty())
        QCOMPARE(progress->text(), resultText);
    QCOMPARE(updater->updateMessageBox() != nullptr, updateBox);
    if (updateBox)
        QVERIFY(updater->updateMessageBox()->isVisible());
    // Boxes run through MessageBox are recorded here, as the restart question of an update is. The
    // updater's progress and update boxes are not, so the list stays empty even with an update box
    // on screen.
    QVERIFY(MessageBox::shownBoxes().isEmpty());
}

void TestKestrup::updateBoxTexts()
{
    auto updater = makeUpdater();
    reachUpdatesAvailable(*updater, true);

    QMessageBox *box = updater->updateMessageBox();
    QVERIFY(box->isVisible());
    // The box must not block the rest of the application, since the offer may stay open while the
    // user goes on working.
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QVERIFY(!box->parent());
    QCOMPARE(box->icon(), QMessageBox::Information);
    QCOMPARE(box->windowTitle(), QStringLiteral("Update Available"));
    QCOMPARE(box->text(), QStringLiteral("Es ist eine neuere Version für Fennwerk verfügbar: Fennwerk-2.0.1\n"
                                         "Bitte aktualiseren sie die Anwendung!"));
    const QList<QAbstractButton *> buttons = box->buttons();
    QCOMPARE(buttons.size(), 2);
    QAbstractButton *now = buttonWithText(box, QStringLiteral("Jetzt aktualisieren"));
    QAbstractButton *later = buttonWithText(box, QStringLiteral("Später aktualisieren"));
    QVERIFY(now && later);
    QCOMPARE(box->buttonRole(now), QMessageBox::AcceptRole);
    QCOMPARE(box->buttonRole(later), QMessageBox::RejectRole);

    // While the box is open, asking again only reports the status.
    QSignalSpy changed(updater.get(), &Kestrup::statusChanged);
    QVERIFY(updater->showUpdateMessageBox());
    QVERIFY(updater->checkForUpdates(false, true));
    // Each of the two requests signals once although the status stays the same. No second box
    // opens and the tool is not called again, as the next two lines check.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(updater->updateMessageBox(), box);
    QCOMPARE(m_tool->callCount(), 1);
}

void TestKestrup::declinedUpdateBoxOpensAgain()
{
    auto updater = makeUpdater();
    reachUpdatesAvailable(*updater, true);
    // QPointer turns null when the box is deleted, which makes the deletion visible without
    // touching a dead object.
    QPointer<QMessageBox> box = updater->updateMessageBox();
    QSignalSpy changed(updater.get(), &Kestrup::statusChanged);

    QTest::mouseClick(buttonWithText(box, QStringLiteral("Später aktualisieren")), Qt::LeftButton);

    QCOMPARE(updater->status(), UPDATES_AVAILABLE);
    QCOMPARE(updater->errorMessage(), QStringLiteral("No Error"));
    QVERIFY(updater->errorDetails().isEmpty());
    // Declining signals once, although status and error message stay as they were.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!updater->updateMessageBox());
    // The updater lets go of the box at once, but the box is deleted later through the event loop,
    // as it is still handling its own click. Hence the wait here and none on the line before.
    QTRY_VERIFY(box.isNull());

    // Any request in this status opens the box again, whatever the flags; the tool is not asked
    // again and the update was never started.
    QVERIFY(updater->checkForUpdates(false, true));
    QVERIFY(updater->updateMessageBox());
    QVERIFY(updater->updateMessageBox()->isVisible());
    QCOMPARE(updater->status(), UPDATES_AVAILABLE);
    // Opening the box again sends no signal, unlike a request while the box is already open. The
    // count is still the one from declining.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_tool->callCount(), 1);
}

// throughBox decides two things: whether the update starts by a click or by startUpdate(), and
// whether a successful end asks about the restart.
void TestKestrup::acceptedUpdate_data()
{
    QTest::addColumn<bool>("throughBox");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<UpdaterStatus>("status");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<QString>("errorDetails");

    const QString done = QStringLiteral("Update Erfogreich ausgeführt!");
    QTest::newRow("accepted, restart question")
        << true << 0 << QByteArray("ok") << QByteArray() << RESTART_REQUIRED << done << QString();
    QTest::newRow("started without boxes")
        << false << 0 << QByteArray() << QByteArray() << RESTART_REQUIRED << done << QString();
    // Both channels carry text here, and standard error wins over "out", just as for a check. The
    // error texts per exit code are shared with the check too, so a failed update also reads
    // "Update checking failed."
    QTest::newRow("failure, details from standard error")
        << true << 1 << QByteArray("out") << QByteArray("Zugriff verweigert") << ERROR
        << QStringLiteral("Update checking failed.") << QStringLiteral("Zugriff verweigert");
    QTest::newRow("canceled, details from standard output")
        << false << 3 << QByteArray("abgebrochen") << QByteArray() << ERROR
        << QStringLiteral("Update checking was canceled.") << QStringLiteral("abgebrochen");
}

void TestKestrup::acceptedUpdate()
{
    QFETCH(bool, throughBox);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, errorOutput);
    QFETCH(UpdaterStatus, status);

    auto updater = makeUpdater();
    // The check needs its own output, so the values of the row are set after it and apply to the
    // second process, the update.
    reachUpdatesAvailable(*updater, throughBox);
    m_tool->setOutput(output);
    m_tool->setErrorOutput(errorOutput);
    m_tool->setExitCode(exitCode);
    // The question comes when boxes are in use and the update succeeded. The answer is queued
    // before the update starts, since the box opens as soon as the tool ends, and in no other row,
    // since cleanup() fails on an unused answer.
    const bool restartQuestion = throughBox && status == RESTART_REQUIRED;
    if (restartQuestion)
        MessageBox::setNextAnswer(QStringLiteral("Später neustarten"));
    QSignalSpy changed(updater.get(), &Kestrup::statusChanged);

    QPointer<QMessageBox> box;
    if (throughBox) {
        box = updater->updateMessageBox();
        QTest::mouseClick(buttonWithText(box, QStringLiteral("Jetzt aktualisieren")), Qt::LeftButton);
        QVERIFY(!updater->updateMessageBox());
    } else {
        QVERIFY(updater->startUpdate());
    }
    // Read before any event is processed: the tool may end within the next turn of the loop.
    QCOMPARE(updater->status(), UPDATING);
    QCOMPARE(updater->statusText(), QStringLiteral("Updating..."));
    QCOMPARE(updater->errorMessage(), QStringLiteral("No Error"));
    if (throughBox)
        QTRY_VERIFY(box.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(updater->status() != UPDATING, kProcessTimeoutMs);

    QCOMPARE(updater->status(), status);
    QTEST(updater->errorMessage(), "errorMessage");
    QTEST(updater->errorDetails(), "errorDetails");
    // At least UPDATING and the final status. The exact number is left open here, unlike for a
    // check.
    QVERIFY(changed.count() >= 2);

    const QList<StandInProgram::Call> calls = m_tool->calls();
    // The first call is the check, the second the update. A third would mean that the tool was
    // started twice.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(1).arguments, QStringList{QStringLiteral("--start-updater")});

    const QList<MessageBox::Shown> shown = MessageBox::shownBoxes();
    QCOMPARE(shown.size(), restartQuestion ? 1 : 0);
    if (restartQuestion) {
        QCOMPARE(shown.first().icon, QMessageBox::Information);
        QCOMPARE(shown.first().title, QStringLiteral("App Neustart benötigt!"));
        QCOMPARE(shown.first().text,
                 QStringLiteral("Bitte starten sie Fennwerk neu, um die Aktualisierung abzuschließen."));
        QCOMPARE(shown.first().buttons,
                 (QStringList{QStringLiteral("Jetzt neustarten"), QStringLiteral("Später neustarten")}));
    }

    if (status == RESTART_REQUIRED) {
        QCOMPARE(updater->statusText(), QStringLiteral("Neustarten um Update abzuschließen:"));
        // Final for this run of the program: requests only report the status.
        changed.clear();
        QVERIFY(updater->checkForUpdates(true, false));
        QVERIFY(updater->startUpdate());
        // One signal from each of the two requests. Both return true, yet the call count stays at
        // two: a finished update is not started again before the program restarts.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(updater->status(), RESTART_REQUIRED);
        QCOMPARE(m_tool->callCount(), 2);
    }
}

void TestKestrup::updateStartFailure_data()
{
    QTest::addColumn<bool>("removeTool");
    QTest::addColumn<UpdaterStatus>("status");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<QString>("errorDetails");

    // A missing file is recognised as such and gives no details, as no process failed. A file that
    // cannot be run gives ERROR with the details of the failed start.
    QTest::newRow("tool removed") << true << NOT_INSTALLED_WITH_UPDATER
                                  << QStringLiteral("Not installed with updater!") << QString();
    QTest::newRow("tool not startable")
        << false << ERROR << QStringLiteral("Start MaintenanceTool failed") << kFailedToStartText;
}

void TestKestrup::updateStartFailure()
{
    QFETCH(bool, removeTool);
    QFETCH(UpdaterStatus, status);

    auto updater = makeUpdater();
    // The tool must work for this check and break only afterwards. Otherwise the check itself
    // would fail and the update would never be reached.
    reachUpdatesAvailable(*updater, false);
    if (removeTool)
        QVERIFY(QFile::remove(m_tool->path()));
    else
        QVERIFY(m_tool->setStartable(false));
    QSignalSpy changed(updater.get(), &Kestrup::statusChanged);

    QVERIFY(updater->startUpdate());
    // Waits, because a failed start may be reported during the call or later through the event
    // loop. For the same reason the number of signals is checked only as a minimum.
    QTRY_COMPARE_WITH_TIMEOUT(updater->status(), status, kProcessTimeoutMs);
    QTEST(updater->errorMessage(), "errorMessage");
    QTEST(updater->errorDetails(), "errorDetails");
    QVERIFY(changed.count() >= 1);
    // Still the one call from the check: neither row gets as far as running the tool for the
    // update.
    QCOMPARE(m_tool->callCount(), 1);
}

void TestKestrup::toolMissing()
{
    // The "missing" directory is never created, so nothing exists at this path.
    auto updater = std::make_unique<Kestrup>(m_dir->filePath(QStringLiteral("missing/") + kToolName),
                                             kOrganization, kApplication, false);
    QSignalSpy changed(updater.get(), &Kestrup::statusChanged);

    QVERIFY(updater->checkForUpdates(false, true));
    // Read without waiting: the missing tool is noticed within the call, before any process is
    // started.
    QCOMPARE(updater->status(), NOT_INSTALLED_WITH_UPDATER);
    QCOMPARE(updater->errorMessage(),
             QStringLiteral("Application installed without MaintenanceTool (Installer)!"));
    QVERIFY(updater->errorDetails().isEmpty());
    QCOMPARE(updater->statusText(), QStringLiteral("Diese Version wurde ohne Updater installiert!"));
    // A single signal, as the status goes straight to its final value without passing through
    // CHECKING.
    QCOMPARE(changed.count(), 1);

    // Final: every later request is refused without a change.
    QVERIFY(!updater->checkForUpdates(false, false));
    QVERIFY(!updater->checkForUpdates(true, true));
    QVERIFY(!updater->startUpdate());
    QVERIFY(!updater->showUpdateMessageBox());
    QCOMPARE(updater->status(), NOT_INSTALLED_WITH_UPDATER);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!updater->progressMessageBox()->isVisible());

    // A check asked for with boxes (the menu's) says why there is nothing to check, each time.
    for (int click = 0; click < 2; ++click) {
        QVERIFY(!updater->checkForUpdates(true, false));
        QVERIFY(updater->progressMessageBox()->isVisible());
        QCOMPARE(updater->progressMessageBox()->text(),
                 QStringLiteral("Diese Version wurde ohne Updater installiert!"));
        // Hidden again so that the second round proves the box is really reopened and not just
        // left over from the first.
        updater->progressMessageBox()->hide();
    }
    QCOMPARE(updater->status(), NOT_INSTALLED_WITH_UPDATER);
    QCOMPARE(changed.count(), 1);
}

// A check that ends as it starts leaves no search running: with boxes, the progress box shows
// the outcome at once instead of "Suche nach Aktualisierungen...".
void TestKestrup::checkEndingAtOnceShowsItsOutcome_data()
{
    QTest::addColumn<bool>("toolThere");
    QTest::addColumn<QString>("text");
    QTest::newRow("no maintenance tool") << false << "Diese Version wurde ohne Updater installiert!";
    QTest::newRow("tool cannot start")
        << true << "Suche nach Updates ist fehlgeschlagen! Infos unter 'Über Fennwerk'";
}

// One request with boxes and not quiet, against a tool that is missing or cannot be run. The
// expected text therefore depends on toolThere alone.
void TestKestrup::checkEndingAtOnceShowsItsOutcome()
{
    QFETCH(bool, toolThere);
    QFETCH(QString, text);
    if (toolThere)
        QVERIFY(m_tool->setStartable(false));
    auto updater = std::make_unique<Kestrup>(
        toolThere ? m_tool->path() : m_dir->filePath(QStringLiteral("missing/") + kToolName), kOrganization,
        kApplication, false);
    QVERIFY(updater->checkForUpdates(true, false));
    // The missing tool has its status already. A failed start may still be reported through the
    // event loop, so the wait covers both rows.
    QTRY_VERIFY_WITH_TIMEOUT(updater->status() != CHECKING, kProcessTimeoutMs);
    QCOMPARE(updater->status(), toolThere ? ERROR : NOT_INSTALLED_WITH_UPDATER);
    QVERIFY(updater->progressMessageBox()->isVisible());
    QCOMPARE(updater->progressMessageBox()->text(), text);
}

void TestKestrup::toolNotStartable()
{
    QVERIFY(m_tool->setStartable(false));
    auto updater = makeUpdater();
    QSignalSpy changed(updater.get(), &Kestrup::statusChanged);

    QVERIFY(updater->checkForUpdates(false, true));
    QTRY_COMPARE_WITH_TIMEOUT(updater->status(), ERROR, kProcessTimeoutMs);
    QCOMPARE(updater->errorMessage(), QStringLiteral("Start updater failed!"));
    QCOMPARE(updater->errorDetails(), kFailedToStartText);
    QCOMPARE(updater->statusText(), QStringLiteral("Es ist ein Fehler aufgetreten: Start updater failed!"));
    QVERIFY(changed.count() >= 1);

    // ERROR is not final: once the tool can run, the next request checks again.
    QVERIFY(m_tool->setStartable(true));
    m_tool->setOutput(kNoUpdates);
    checkAndWait(*updater, false, true);
    QCOMPARE(updater->status(), UP_TO_DATE);
    // Only the second check reached the tool; the failed start left no call behind.
    QCOMPARE(m_tool->callCount(), 1);
}

void TestKestrup::secondCheckWhileChecking()
{
    m_tool->setOutput(kNoUpdates);
    auto updater = makeUpdater();
    QSignalSpy changed(updater.get(), &Kestrup::statusChanged);

    QVERIFY(updater->checkForUpdates(false, true));
    QCOMPARE(updater->status(), CHECKING);
    QCOMPARE(updater->statusText(), QStringLiteral("Es wird auf Updates geprüft..."));
    // Refused with false, without a signal and without opening the progress box. The first search
    // runs on undisturbed, and the tool is called once in the end.
    QVERIFY(!updater->checkForUpdates(true, false));
    QCOMPARE(updater->status(), CHECKING);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!updater->progressMessageBox()->isVisible());

    // Only the flags of the refused request were taken: the result is shown with them.
    QTRY_COMPARE_WITH_TIMEOUT(updater->status(), UP_TO_DATE, kProcessTimeoutMs);
    // The first request was quiet and without boxes, so a visible box can only come from the flags
    // of the second one.
    QVERIFY(updater->progressMessageBox()->isVisible());
    QCOMPARE(updater->progressMessageBox()->text(),
             QStringLiteral("Sie verwenden die neuste Version von Fennwerk"));
    QCOMPARE(m_tool->callCount(), 1);
}

void TestKestrup::resetStopsHangingProcess_data()
{
    QTest::addColumn<QString>("hanging");
    QTest::newRow("check process") << QStringLiteral("check");
    QTest::newRow("check process ignoring terminate") << QStringLiteral("check ignoring terminate");
    QTest::newRow("maintenance tool") << QStringLiteral("update");
}

// Puts the updater in ERROR while its process is still running, then asks for a new check. That
// check has to stop the old process first and must then run as if nothing had been left behind.
void TestKestrup::resetStopsHangingProcess()
{
    QFETCH(QString, hanging);

#ifdef Q_OS_WIN
    if (hanging == QLatin1String("check ignoring terminate"))
        QSKIP("terminate() never reaches a console program on Windows: the \"check process\" row is this case");
#endif
    // The replacement script below creates this file: its $0 is the tool's path, to which it adds
    // ".started".
    const QString startedMarker = m_tool->path() + QStringLiteral(".started");
    if (hanging == QLatin1String("check ignoring terminate")) {
        QFile script(m_tool->path());
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // An ignored signal stays ignored across exec, so the sleep does not react to TERM either,
        // and the process has to be killed. The marker is written after the trap, so once it
        // exists the signal is sure to be ignored.
        script.write("#!/bin/sh\ntrap '' TERM\ntouch \"$0.started\"\nexec sleep 100000\n");
        script.close();
    }
    auto updater = makeUpdater();
    int callsBefore = 0;

    if (hanging == QLatin1String("update")) {
        reachUpdatesAvailable(*updater, false);
        m_tool->setHang(true);
        QVERIFY(updater->startUpdate());
        QCOMPARE(updater->status(), UPDATING);
        // The second call shows that the update process is really running; the first was the
        // check.
        QTRY_COMPARE_WITH_TIMEOUT(m_tool->callCount(), 2, kProcessTimeoutMs);
        // The tool reports a failure but its process stays behind.
        updater->onUpdateMaintanenceTollFinished(1, QProcess::NormalExit);
        callsBefore = 2;
    } else {
        m_tool->setHang(true);
        QVERIFY(updater->checkForUpdates(false, true));
        QCOMPARE(updater->status(), CHECKING);
        if (hanging == QLatin1String("check")) {
            QTRY_COMPARE_WITH_TIMEOUT(m_tool->callCount(), 1, kProcessTimeoutMs);
            callsBefore = 1;
        } else {
            // Without this wait, TERM could reach the shell before its trap is set. The process
            // would then end normally and the row would not test the kill.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(startedMarker), kProcessTimeoutMs);
        }
        // Plays the end of the check while the real process goes on hanging.
        updater->onUpdateCheckFinished(1, QProcess::NormalExit);
    }
    QCOMPARE(updater->status(), ERROR);
    QCOMPARE(updater->errorMessage(), QStringLiteral("Update checking failed."));

    if (hanging == QLatin1String("check ignoring terminate"))
        m_tool = std::make_unique<StandInProgram>(m_dir->path(), kToolName);
    m_tool->setHang(false);
    m_tool->setOutput(kNoUpdates);
    QSignalSpy changed(updater.get(), &Kestrup::statusChanged);

    checkAndWait(*updater, false, true);
    QCOMPARE(updater->status(), UP_TO_DATE);
    QCOMPARE(updater->errorMessage(), QStringLiteral("No Error"));
    QVERIFY(updater->newVersion().isEmpty());
    // Just CHECKING and UP_TO_DATE. The end of the old process must not come through as an outcome
    // of the new check, which would show as an extra signal or an ERROR.
    QCOMPARE(changed.count(), 2);
    const QList<StandInProgram::Call> calls = m_tool->calls();
    QCOMPARE(calls.size(), callsBefore + 1);
    QCOMPARE(calls.last().arguments, QStringList{QStringLiteral("check-updates")});
}

// attempts is the number of searches expected, 0 meaning that none may start. A failing search is
// repeated up to four times, while a search with a usable answer is the last. An empty lastLine
// means that no closing message is checked.
void TestKestrup::startUpSearch_data()
{
    QTest::addColumn<bool>("searchAtStart");
    QTest::addColumn<bool>("autoSearch");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<UpdaterStatus>("status");
    QTest::addColumn<QString>("lastLine");

    QTest::newRow("failing each time")
        << true << true << QByteArray() << 1 << 4 << ERROR
        << QStringLiteral(">>>>>>> timerEv: START UPDATE CHECKING FAILED!! 4 / 4 -> stop timer");
    QTest::newRow("up to date at once") << true << true << kNoUpdates << 0 << 1 << UP_TO_DATE
                                        << QStringLiteral(">>>>>>> timerEv: UP_TO_DATE... stopping timer");
    QTest::newRow("updates at once") << true << true << kUpdates201 << 0 << 1 << UPDATES_AVAILABLE
                                     << QString();
    QTest::newRow("automatic search off")
        << true << false << kNoUpdates << 0 << 0 << NOT_CHECKED << QString();
    QTest::newRow("no search at start") << false << true << kNoUpdates << 0 << 0 << NOT_CHECKED << QString();
}

void TestKestrup::startUpSearch()
{
    QFETCH(bool, searchAtStart);
    QFETCH(bool, autoSearch);
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);
    QFETCH(int, attempts);
    QFETCH(UpdaterStatus, status);
    QFETCH(QString, lastLine);

    // Short, so that a held-back tick is soon there (see TickGate).
    constexpr int interval = 20;
    m_tool->setOutput(output);
    m_tool->setExitCode(exitCode);
    // Stored through a short-lived updater, because the one under test has to find the setting
    // when it is created.
    makeUpdater()->setAutoSearchForUpdates(autoSearch);

    // Collects from before the updater exists, so that the message of the very first pass is
    // included.
    MessageCollector lines;
    auto updater = makeUpdater(searchAtStart);
    updater->setStartUpSearchInterval(interval);
    // Placed before the event loop runs again, so no tick of the updater's timer can slip by
    // ungated.
    TickGate ticks(updater.get());
    // Opens the gate once and runs the event loop until a tick has passed. False means that no
    // tick came in time, for example because the timer had stopped.
    const auto letATickThrough = [&ticks] {
        const int before = ticks.passed();
        ticks.letOneThrough();
        return QTest::qWaitFor([&] { return ticks.passed() > before; }, kProcessTimeoutMs);
    };

    if (attempts == 0) {
        // The at-once start (1 ms) would have run before this later timer.
        QObject context;
        bool reached = false;
        QTimer::singleShot(2, &context, [&reached] { reached = true; });
        QVERIFY(QTest::qWaitFor([&reached] { return reached; }, kProcessTimeoutMs));
        QVERIFY2(!hasTimer(updater.get()), "a start-up search is under way");
    } else {
        // The first search runs at once, each further one on a tick of the search's timer.
        for (int attempt = 1; attempt <= attempts; ++attempt) {
            if (attempt > 1) {
                QVERIFY(letATickThrough());
                QCOMPARE(updater->status(), CHECKING);
            }
            // First the call, then the end of the check: the next tick may be released only after
            // the answer. A tick during CHECKING would use up one of the four passes without
            // starting a search.
            QTRY_COMPARE_WITH_TIMEOUT(m_tool->callCount(), attempt, kProcessTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(updater->status() != CHECKING, kProcessTimeoutMs);
        }
        // The timer still runs after the last search. It is a later tick that sees the outcome and
        // stops it.
        QVERIFY(hasTimer(updater.get()));
        // Later ticks start no search; within the four passes the search stops its timer, and
        // no tick can come any more.
        for (int tick = 0; tick < 8 && hasTimer(updater.get()); ++tick)
            QVERIFY(letATickThrough());
        QVERIFY2(!hasTimer(updater.get()), "the start-up search goes on");
    }

    QCOMPARE(m_tool->callCount(), attempts);
    QCOMPARE(lines.debugLines()
                 .filter(QRegularExpression(QStringLiteral("^>>>>>>> timerEv: START UPDATE CHECKING... ")))
                 .size(),
             attempts);
    // The total above could also be reached by repeating a number. Together the two checks demand
    // each pass from "1 / 4" up to the expected one exactly once.
    for (int pass = 1; pass <= attempts; ++pass)
        QCOMPARE(lines.debugLines().count(
                     QStringLiteral(">>>>>>> timerEv: START UPDATE CHECKING... %1 / 4").arg(pass)),
                 1);
    if (!lastLine.isEmpty())
        QCOMPARE(lines.debugLines().count(lastLine), 1);
    QCOMPARE(updater->status(), status);

    // The search shows only the update box, never progress or result information.
    QVERIFY(!updater->progressMessageBox()->isVisible());
    // Found updates are offered without any click by the user; for each other outcome the start-up
    // search stays invisible, failures included.
    QCOMPARE(updater->updateMessageBox() != nullptr, status == UPDATES_AVAILABLE);
    QVERIFY(MessageBox::shownBoxes().isEmpty());
}

void TestKestrup::destructionStopsCheckSilently()
{
    m_tool->setHang(true);
    auto updater = makeUpdater();
    QVERIFY(updater->checkForUpdates(true, false));
    // Makes sure there is a live process for the destructor to stop; the "Kill updater" message
    // below depends on it.
    QTRY_COMPARE_WITH_TIMEOUT(m_tool->callCount(), 1, kProcessTimeoutMs);

    // A view that is being torn down together with the updater must not be called back.
    bool notified = false;
    connect(updater.get(), &Kestrup::statusChanged, this, [&notified] { notified = true; });
    // Both messages must arrive or the test fails, so this also proves that the destructor took
    // the path that stops a running process.
    QTest::ignoreMessage(QtDebugMsg, "Kill updater");
    QTest::ignoreMessage(QtDebugMsg, "       ~Kestrup()");
    updater.reset();
    // Destruction has finished by now, so a signal sent from within the destructor would already
    // have set the flag.
    QVERIFY(!notified);
}

// The class with Q_OBJECT is defined in this .cpp and not in a header, so its moc output has to be
// included here, after the definition.
FENNWERK_TEST_MAIN(TestKestrup)
#include "tst_kestrup.moc"
