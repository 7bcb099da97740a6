#include "progress/taskmanager.h"

#include "app/mainwindow.h"
#include "data/identity.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "dialogs/newprojektdialog.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"
#include "platform/gui/systemtray.h"
#include "resources/resourcebundles.h"
#include "steps/commandrunner.h"
#include "run/runhistory.h"
#include "steps/stepcontext.h"
#include "run/tasktimes.h"
#include "run/worker.h"

#include "widgets/messagebox.h"

#include "tests/support/kitsafetemporarydir.h"
#include "tests/support/messagecollector.h"
#include "tests/support/modaldialog.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWaitCondition>

#include <functional>
#include <memory>

namespace {

// The label's texts for the three ways a release run can end. labelTellsHowTheRunEnded() also
// picks the expected colour of the bar by comparing with them. A dry run ends with a text of its
// own, see secondRunOnOneProjectIsRefused().
const QString completedText = QStringLiteral("Alle Aufgaben erfolgreich ausgeführt.");
const QString failedText = QStringLiteral("Fehlgeschlagen – Details im Protokoll.");
const QString cancelledText = QStringLiteral("Abgebrochen.");

// Generous: a loaded machine running the suite in parallel starts shell stand-ins slowly.
constexpr int kRunTimeoutMs = 20000;

// Finds a widget or layout of the form by its object name, at whatever depth it sits. The result
// is null when the name or the type T does not match, so the names used in the tests have to
// follow those of the form.
template <typename T> T *child(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// An empty log gives a list with one empty string, not an empty list. QPlainTextEdit returns
// paragraph breaks and line separators (U+2028) alike as line feeds, so both end a line here.
QStringList logLines(TaskManager *manager)
{
    return child<QPlainTextEdit>(manager, "textEdit")->toPlainText().split(QLatin1Char('\n'));
}

// The end of a run is read off the close button, which is hidden until then. isHidden() asks about
// the button itself, whatever its window's state; isVisible() would also be false while the whole
// window is hidden, and so could not tell the two cases apart.
bool hasEnded(TaskManager *manager)
{
    return !child<QPushButton>(manager, "pushButton_close")->isHidden();
}

// What a layout holds, in order: object names of widgets and layouts, "spacer" for spacers.
QStringList layoutOrder(QLayout *layout)
{
    QStringList order;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // An item is one of the three kinds, and the calls for the other two return null. itemAt()
        // only looks: the items stay in the layout, which keeps owning them.
        if (item->widget())
            order << item->widget()->objectName();
        else if (item->layout())
            order << item->layout()->objectName();
        else if (item->spacerItem())
            order << QStringLiteral("spacer");
    }
    return order;
}

// A release run that does nothing but check for the built program, and with git chosen, adds
// and commits through git.
TaskOptions gitRelease()
{
    TaskOptions options;
    options.version = QStringLiteral("1.2.0");
    options.commitMessage = QStringLiteral("v1.2.0");
    options.gitGroup = true;
    options.gitAddAll = true;
    return options;
}

// Every field of the options, in their order, as "name=value". The structured binding names each
// field: one added to TaskOptions stops this from compiling until it is named here, and so
// until the checks that use this cover it.
QStringList fieldsOf(const TaskOptions &options)
{
    // The names are bound by position, not by the field names in TaskOptions. Swapping two fields
    // of the same type there still compiles but puts the values under each other's labels here, so
    // keep the order of this list in step with the struct.
    const auto &[version, commitMessage, copyRelease, cleanUpProject, offlineInstaller, onlineInstaller,
                 addGitTag, updateUpdaterRepo, updateVersionInFile, commitAndPushRepo, gitAddAll,
                 gitHochladen, installerGroup, gitGroup, repoGroup, buildProject, addUpdateText, updateText,
                 time] = options;
    const auto flag = [](const char *name, bool value) {
        return QString::fromLatin1(name) + (value ? QStringLiteral("=true") : QStringLiteral("=false"));
    };
    return {QStringLiteral("version=") + version,
            QStringLiteral("commitMessage=") + commitMessage,
            flag("copyRelease", copyRelease),
            flag("cleanUpProject", cleanUpProject),
            flag("offline_installer", offlineInstaller),
            flag("online_installer", onlineInstaller),
            flag("add_git_tag", addGitTag),
            flag("update_updater_repo", updateUpdaterRepo),
            flag("updateVersionInFile", updateVersionInFile),
            flag("commit_nad_push_u_repo", commitAndPushRepo),
            flag("gitAddAll", gitAddAll),
            flag("gitHochladen", gitHochladen),
            flag("installerGroup", installerGroup),
            flag("gitGroup", gitGroup),
            flag("repoGroup", repoGroup),
            flag("buildProject", buildProject),
            flag("addUpdateText", addUpdateText),
            QStringLiteral("updateText=") + updateText,
            QStringLiteral("time=") + QString::number(time)};
}

// The command runner of a window's run, reached as the run's steps reach it (Worker::stepContext()
// is for them).
CommandRunner *runnerOf(Worker *worker)
{
    // stepContext() is not open to outside callers, but a derived class may name it.
    // &Steps::stepContext has the type of a pointer to a member of Worker itself, so it can be
    // applied to a plain Worker without any cast, although the run is no Steps object.
    struct Steps : Worker
    {
        static const StepContext &of(const Worker &run) { return (run.*&Steps::stepContext)(); }
    };
    return Steps::of(*worker).runner;
}

// Holds a window's run just before its first command starts (through the runner's observer),
// until the test lets it go on or the run is stopped: the run is going on for certain meanwhile,
// on a fast machine as on a slow one. Its end lets the run go on.
class RunHold
{
public:
    // Create the hold before startTasks(): a run started first could pass its first command before
    // the observer is set. The observer is called in the run's thread, so the test's thread stays
    // free to click buttons and check the window meanwhile.
    explicit RunHold(Worker *worker)
        : m_state(std::make_shared<State>())
    {
        // The state is shared with the observer, which a run that outlives this object may still call.
        runnerOf(worker)->setObserver([state = m_state, worker](const CommandRunner::Call &) {
            QMutexLocker lock(&state->mutex);
            state->reached = true;
            // The wait gives up the mutex, so reached() and open() can get in while the run is
            // held. An interruption request does not wake the condition; the 10 ms limit makes the
            // loop look for it again. Once open is set it stays set, so later commands pass
            // without waiting.
            while (!state->open && !worker->isInterruptionRequested())
                state->opened.wait(&state->mutex, 10);
        });
    }
    // A failing QVERIFY returns from the test at once. Without this the run would stay held until
    // somebody interrupted it. A second open() after the test's own changes nothing.
    ~RunHold() { open(); }
    RunHold(const RunHold &) = delete;
    RunHold &operator=(const RunHold &) = delete;

    // The run has come to its first command and waits there.
    bool reached() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->reached;
    }
    void open()
    {
        // The flag is set under the mutex that the observer holds while it checks it. So the
        // wake-up cannot fall between the run's check and its wait and get lost.
        QMutexLocker lock(&m_state->mutex);
        m_state->open = true;
        m_state->opened.wakeAll();
    }

private:
    // Both flags are read and written under the mutex, since the test's thread and the run's
    // thread share them. The state lives until both the RunHold and the observer have let go of
    // it.
    struct State
    {
        QMutex mutex;
        QWaitCondition opened;
        bool reached = false;
        bool open = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace

class TestTaskManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void slotsAsRegistered();
    void traceLines();
    void startCopiesOptionsAndResetsProgress();
    void secondStartIsRefused();
    void workerReportsReachTheWidgets();
    void consoleOutput_data();
    void consoleOutput();
    void backlogOfOutputArrivesWhole();
    void programOutputOfTwoLinesShowsTwoIndentedLines();
    void logKeepsTheNewestLines_data();
    void logKeepsTheNewestLines();
    void floodKeepsTheNewestLinesAndTheHistoryAll();
    void labelTellsHowTheRunEnded_data();
    void labelTellsHowTheRunEnded();
    void failedRunShowsItsFirstFailure_data();
    void failedRunShowsItsFirstFailure();
    void cancelKeepsTheWindowUntilTheRunHasEnded();
    void windowTitleNamesTheProject_data();
    void windowTitleNamesTheProject();
    void hideDuringRunComesBackAtTheEnd_data();
    void hideDuringRunComesBackAtTheEnd();
    void rejectDuringRunOnlyHides_data();
    void rejectDuringRunOnlyHides();
    void closeDeletesWindowAndWorker();
    void buttonsWithoutRunningWorkerClose_data();
    void buttonsWithoutRunningWorkerClose();
    void rejectAfterTheEndCloses();
    void secondRunOnOneProjectIsRefused();
    void setupRunsStartInTheMainWindow_data();
    void setupRunsStartInTheMainWindow();
    void programEndEndsRunsBeforeTheirRecords();

private:
    void setValidToolPaths();
    void writeBuiltProgram();
    TaskManager *makeManager();
    void endAndForget(TaskManager *manager);

    std::unique_ptr<QTemporaryDir> m_dir;
    // The windows from makeManager() get a plain pointer to this record and do not own it; it has
    // to outlive them.
    std::unique_ptr<ProjektData> m_record;
    std::unique_ptr<StandInProgram> m_git;
    // Guarded pointers, because a closed window deletes itself. Its entry then turns null and
    // endAndForget() skips it instead of deleting the window a second time.
    QList<QPointer<TaskManager>> m_managers;
};

void TestTaskManager::initTestCase()
{
    ResourceBundles::registerAll();
}

void TestTaskManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>(kitSafeTemporaryDir());
    QVERIFY(m_dir->isValid());
    const QString project = m_dir->filePath(QStringLiteral("App/"));
    // The release folder is made but left empty. A release run therefore fails with "No Executable
    // in /release/" unless the test calls writeBuiltProgram() first.
    QVERIFY(QDir().mkpath(project + QStringLiteral("release")));
    QFile pro(project + QStringLiteral("App.pro"));
    QVERIFY(pro.open(QIODevice::WriteOnly));
    pro.write("TEMPLATE = app\n");
    pro.close();

    m_record = std::make_unique<ProjektData>(QStringLiteral("1.3.0"));
    m_record->validityMagic = ProjektData::VALID_MAGIC;
    m_record->projectName = QStringLiteral("App");
    m_record->proFilePath = project + QStringLiteral("App.pro");
    m_record->projectId = 1712345678901;
    m_record->versionFile = QStringLiteral("main.cpp");
    m_record->versionIdentifier = QStringLiteral("APP_VERSION");
    // As on a desktop with a tray; the tests without one say so.
    Platform::setSystemTrayAvailableForTesting(true);

    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("bin"))));
    m_git = std::make_unique<StandInProgram>(m_dir->filePath(QStringLiteral("bin")),
                                             Platform::executableName(QStringLiteral("git")));
    QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    settings.clear();
    settings.setValue(QStringLiteral("GitExePath"), m_git->path());
    // Some tests check whether this file exists or how many entries it has, so times left by an
    // earlier test would spoil them.
    QFile::remove(taskTimesFilePath());
}

void TestTaskManager::cleanup()
{
    for (const QPointer<TaskManager> &manager : std::as_const(m_managers))
        endAndForget(manager);
    m_managers.clear();
    // Deferred deletions of windows that were closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_git.reset();
    m_record.reset();
    Platform::setSystemTrayAvailableForTesting(std::nullopt);
    Platform::settingsStore(Identity::organizationName, Identity::applicationName).clear();
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

// Tools where the settings check looks for them (adding and editing projects need them), with the
// stand-in as git.
void TestTaskManager::setValidToolPaths()
{
    // The folder paths end in a slash because the file names are appended to them directly, below
    // and in the project directory alike.
    const QString kit = m_dir->filePath(QStringLiteral("Qt/6.6.2/mingw_64/bin/"));
    const QString mingw = m_dir->filePath(QStringLiteral("Qt/Tools/mingw/bin/"));
    const QString kestrup = m_dir->filePath(QStringLiteral("Kestrup/"));
    for (const QString &file : {kit + Platform::executableName(QStringLiteral("windeployqt")),
                                mingw + Platform::executableName(QStringLiteral("mingw32-make")),
                                kestrup + QStringLiteral("Kestrup.pro")}) {
        // Opening for writing creates the file but not its folder, so the folder has to come
        // first. The files stay empty: for these tests it is enough that they are there.
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile touched(file);
        QVERIFY(touched.open(QIODevice::WriteOnly));
    }
    QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    settings.setValue(QStringLiteral("QtKitDirPath"), kit);
    settings.setValue(QStringLiteral("QtMinGWDirPath"), mingw);
    settings.setValue(QStringLiteral("KestrupLibPath"), kestrup);
}

// Release runs check for it before anything else.
void TestTaskManager::writeBuiltProgram()
{
    // Opening the file creates it, and it stays empty. That is enough for a release run to get
    // past its check, as the "completed" row of labelTellsHowTheRunEnded() shows.
    QFile program(m_record->projectDirectory() + QStringLiteral("release/") +
                  Platform::executableName(QStringLiteral("App")));
    QVERIFY(program.open(QIODevice::WriteOnly));
}

TaskManager *TestTaskManager::makeManager()
{
    // The window has no parent that would delete it. It goes when it is closed or, failing that,
    // in cleanup(), which finds it through this list.
    auto *manager = new TaskManager(m_record.get(), nullptr);
    m_managers << manager;
    return manager;
}

void TestTaskManager::endAndForget(TaskManager *manager)
{
    if (!manager)
        return;
    // Ask the run to stop, wait, then delete. The wait keeps the event loop turning, so reports
    // the run still has under way can be delivered. If the run does not end in time, the macro
    // returns from here and the window is not deleted under a running worker.
    if (manager->taskWorker()->isRunning())
        manager->taskWorker()->stopRun();
    QTRY_VERIFY_WITH_TIMEOUT(!manager->taskWorker()->isRunning(), kRunTimeoutMs);
    delete manager;
}

void TestTaskManager::form()
{
    TaskManager *manager = makeManager();
    QCOMPARE(manager->objectName(), QStringLiteral("TaskManager"));
    QCOMPARE(manager->windowTitle(), QStringLiteral("Prozesslog – App"));
    QCOMPARE(manager->size(), QSize(642, 479));
    // Nobody called show(): the window puts itself on the screen when it is constructed, and it
    // does not block the other windows.
    QVERIFY(manager->isVisible());
    QVERIFY(!manager->isModal());

    auto *outer = child<QVBoxLayout>(manager, "verticalLayout");
    QVERIFY(outer);
    QCOMPARE(layoutOrder(outer),
             (QStringList{QStringLiteral("spacer"), QStringLiteral("splitter"), QStringLiteral("spacer"),
                          QStringLiteral("horizontalLayout_2")}));
    auto *buttons = child<QHBoxLayout>(manager, "horizontalLayout_2");
    QVERIFY(buttons);
    QCOMPARE(
        layoutOrder(buttons),
        (QStringList{QStringLiteral("spacer"), QStringLiteral("progressBar"), QStringLiteral("label_remsec"),
                     QStringLiteral("spacer"), QStringLiteral("pushButton"), QStringLiteral("pushButtonHide"),
                     QStringLiteral("pushButton_close")}));

    auto *splitter = child<QSplitter>(manager, "splitter");
    QVERIFY(splitter);
    QCOMPARE(splitter->orientation(), Qt::Vertical);
    QCOMPARE(splitter->frameShape(), QFrame::NoFrame);
    QCOMPARE(splitter->font().pointSize(), 11);
    QVERIFY(!splitter->opaqueResize());
    QCOMPARE(splitter->count(), 2);

    auto *label = child<QLabel>(manager, "label");
    QCOMPARE(splitter->widget(0), label);
    QCOMPARE(label->text(), QStringLiteral("Aufgaben werden ausgeführt..."));
    QCOMPARE(label->font().pointSize(), 11);
    QVERIFY(label->font().bold());
    QCOMPARE(label->alignment(), Qt::AlignCenter);

    auto *log = child<QPlainTextEdit>(manager, "textEdit");
    QCOMPARE(splitter->widget(1), log);
    QVERIFY(log->isReadOnly());
    QCOMPARE(log->font().pointSize(), 8);
    QVERIFY(log->toPlainText().isEmpty());

    auto *progress = child<QProgressBar>(manager, "progressBar");
    QVERIFY(progress->isTextVisible());
    QVERIFY(!progress->invertedAppearance());
    QCOMPARE(progress->value(), 24); // until a run starts
    QVERIFY(child<QLabel>(manager, "label_remsec")->text().isEmpty());

    // The close button has to start hidden: hasEnded() takes its appearance as the sign that a run
    // is over. The other two are checked with isVisible(), which holds only because the window
    // itself is visible.
    const struct
    {
        const char *name;
        QString text;
        bool visible;
    } expected[] = {
        {"pushButton", QStringLiteral("Abbrechen"), true},
        {"pushButtonHide", QStringLiteral("Verstecken"), true},
        {"pushButton_close", QStringLiteral("Schließen"), false},
    };
    for (const auto &button : expected) {
        auto *widget = child<QPushButton>(manager, button.name);
        QVERIFY2(widget, button.name);
        QCOMPARE(widget->text(), button.text);
        QCOMPARE(widget->isVisible(), button.visible);
    }
}

void TestTaskManager::slotsAsRegistered()
{
    // Compares the window's own slots with a fixed list, in the order of their declaration.
    // Starting at methodOffset() leaves out those inherited from QDialog. The signatures are
    // normalised, so a parameter declared as const QString & reads QString. The odd spelling
    // "finsihed" is part of the name: correcting it in one place only fails here.
    const QMetaObject &meta = TaskManager::staticMetaObject;
    QStringList slotNames;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Slot)
            slotNames << QString::fromLatin1(method.methodSignature());
    }
    QCOMPARE(
        slotNames,
        (QStringList{QStringLiteral("finsihed()"), QStringLiteral("statusChanged(int)"),
                     QStringLiteral("newConsoleOutput(QString)"), QStringLiteral("newRemTimeUpdate(QString)"),
                     QStringLiteral("on_pushButtonHide_clicked()"), QStringLiteral("on_pushButton_clicked()"),
                     QStringLiteral("on_TaskManager_accepted()"),
                     QStringLiteral("on_pushButton_close_clicked()")}));
}

void TestTaskManager::traceLines()
{
    // The collector has to exist before the window does, or the constructor's line is missed. This
    // window is not made with makeManager(), because the test deletes it itself to see the
    // destructors' lines.
    MessageCollector messages;
    auto *manager = new TaskManager(m_record.get(), nullptr);
    delete manager;
    const QStringList lines = messages.debugLines();
    const QStringList expected = {
        QStringLiteral("       TaskManager()"), QStringLiteral("           Worker()"),
        QStringLiteral("           ~Worker()"), QStringLiteral("       ~TaskManager()")};
    // Each search starts where the last one matched, so the four lines must come in this order
    // while other lines may stand between them. The leading blanks belong to the text compared.
    // The worker is made after its window's line and is gone after the window's destructor has
    // printed nothing yet: its line comes before "~TaskManager()".
    qsizetype from = 0;
    for (const QString &line : expected) {
        from = lines.indexOf(line, from);
        QVERIFY2(from >= 0, qPrintable(line + QStringLiteral(" missing or out of order in: ") +
                                       lines.join(QLatin1Char('|'))));
    }
}

void TestTaskManager::startCopiesOptionsAndResetsProgress()
{
    TaskManager *manager = makeManager();
    // Every field away from its default, so that one left uncopied shows.
    TaskOptions options;
    options.version = QStringLiteral("3.1.4");
    options.commitMessage = QStringLiteral("Release \"3.1.4\"");
    options.copyRelease = options.cleanUpProject = true;
    options.offline_installer = options.online_installer = true;
    options.add_git_tag = options.update_updater_repo = options.updateVersionInFile = true;
    options.commit_nad_push_u_repo = options.gitAddAll = options.gitHochladen = true;
    options.installerGroup = options.gitGroup = options.repoGroup = options.buildProject = true;
    options.addUpdateText = true;
    options.updateText = QStringLiteral("- Neu: Export");
    options.time = 77;
    // Checks the test's own data first. A field left at its default would compare equal below even
    // if startTasks() never copied it; the message names the field that needs a value.
    const QStringList defaults = fieldsOf(TaskOptions());
    const QStringList chosen = fieldsOf(options);
    for (qsizetype i = 0; i < chosen.size(); ++i)
        QVERIFY2(chosen[i] != defaults[i], qPrintable(chosen[i]));
    QVERIFY(manager->startTasks(6, options));
    // The bar stood at 24 before, so 0 shows that the start has reset it. No event loop turns
    // between the start and this line, so a report queued by the run cannot have moved the bar
    // yet.
    QCOMPARE(child<QProgressBar>(manager, "progressBar")->value(), 0);

    QCOMPARE(fieldsOf(manager->taskWorker()->options), chosen);
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager), kRunTimeoutMs);
}

void TestTaskManager::secondStartIsRefused()
{
    writeBuiltProgram();
    // With git hanging, the first run is certain to be still going on when the second start comes.
    // cleanup() stops it afterwards.
    m_git->setHang(true);
    TaskManager *manager = makeManager();
    QVERIFY(manager->startTasks(6, gitRelease()));
    QTRY_VERIFY_WITH_TIMEOUT(m_git->callCount() == 1, kRunTimeoutMs);
    // The options passed here are empty, so a start that copied them before refusing would show in
    // the version checked next.
    QVERIFY(!manager->startTasks(6, TaskOptions()));
    // The refused start left the running run's options alone.
    QCOMPARE(manager->taskWorker()->options.version, QStringLiteral("1.2.0"));
}

void TestTaskManager::workerReportsReachTheWidgets()
{
    TaskManager *manager = makeManager();
    Worker *worker = manager->taskWorker();
    // Emitted from the window's own thread, these signals call its slots directly, so bar and
    // label can be checked at once. The log is polled instead, which leaves room for output that
    // is shown a little later.
    emit worker->statusChanged(42);
    QCOMPARE(child<QProgressBar>(manager, "progressBar")->value(), 42);
    emit worker->newRemTime(QStringLiteral(" ~ 37s"));
    QCOMPARE(child<QLabel>(manager, "label_remsec")->text(), QStringLiteral(" ~ 37s"));
    emit worker->newRemTime(QString());
    QVERIFY(child<QLabel>(manager, "label_remsec")->text().isEmpty());
    emit worker->newOutput(QStringLiteral(" > git push"));
    QTRY_COMPARE(logLines(manager), QStringList{QStringLiteral(" > git push")});
}

void TestTaskManager::consoleOutput_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("lines");

    // The first line brings its own four blanks; the window adds four to each line that follows
    // within the same piece.
    QTest::newRow("program output of two lines")
        << QStringList{QStringLiteral("    a\nb")}
        << QStringList{QStringLiteral("    a"), QStringLiteral("    b")};
    QTest::newRow("task messages keep their indentation")
        << QStringList{QStringLiteral(" > git add ."),
                       QStringLiteral(" !! Failed: No Executable in /release/!"),
                       QStringLiteral("    ...skip: Tag already exists!")}
        << QStringList{QStringLiteral(" > git add ."),
                       QStringLiteral(" !! Failed: No Executable in /release/!"),
                       QStringLiteral("    ...skip: Tag already exists!")};
    // The piece begins with a line feed, so its first line is empty and stays so. The second
    // counts as a continuation: four blanks are put before " > Fertig!", which makes five blanks
    // before the ">".
    QTest::newRow("closing line after an empty line")
        << QStringList{QStringLiteral(" > git push"), QStringLiteral("\n > Fertig! (1.5s)")}
        << QStringList{QStringLiteral(" > git push"), QStringLiteral(""),
                       QStringLiteral("     > Fertig! (1.5s)")};
    QTest::newRow("markup is shown as it is")
        << QStringList{QStringLiteral("    <b>fett</b> & <img src=\"x.png\">")}
        << QStringList{QStringLiteral("    <b>fett</b> & <img src=\"x.png\">")};
    // The indentation is added to the blanks a line already has: "  c" with two of its own comes
    // out with six.
    QTest::newRow("blanks are kept") << QStringList{QStringLiteral("    a   b\n  c")}
                                     << QStringList{QStringLiteral("    a   b"), QStringLiteral("      c")};
    QTest::newRow("carriage returns end lines as line feeds do")
        << QStringList{QStringLiteral("    a\r\nb\rc\r\n"), QStringLiteral(" > git push")}
        << QStringList{QStringLiteral("    a"), QStringLiteral("    b"), QStringLiteral("c"),
                       QStringLiteral(" > git push")};
    // The break that ends a program's output ends its line; no empty line follows it.
    QTest::newRow("output that ends with its line break")
        << QStringList{QStringLiteral("    a\nb\n"), QStringLiteral("    c\r\n"), QStringLiteral(" > git push")}
        << QStringList{QStringLiteral("    a"), QStringLiteral("    b"), QStringLiteral("    c"),
                       QStringLiteral(" > git push")};

    // Long outputs: thousands of lines in one piece, and pieces shown together.
    QStringList pieces;
    QStringList lines;
    // The count runs on through the three pieces, 4500 lines in all, and every seventh line ends
    // in CR LF instead of LF. Each piece ends with a break, which must not leave an empty line
    // before the next piece.
    int number = 0;
    for (int piece = 0; piece < 3; ++piece) {
        QString text = QStringLiteral("    ");
        for (int line = 0; line < 1500; ++line) {
            const QString content = QStringLiteral("Zeile ") + QString::number(++number);
            text += content + (number % 7 ? QStringLiteral("\n") : QStringLiteral("\r\n"));
            lines << QStringLiteral("    ") + content;
        }
        pieces << text;
        // The first and the last piece are followed by a task message, the second one directly by
        // more program output. So both kinds of neighbours are covered, and the log should hold
        // 4502 lines.
        if (piece != 1) {
            pieces << QStringLiteral(" > git add .");
            lines << pieces.last();
        }
    }
    QTest::newRow("thousands of lines") << pieces << lines;
}

void TestTaskManager::consoleOutput()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, lines);
    // The pieces go straight into the slot without any run, so a row tests only how pieces turn
    // into lines.
    TaskManager *manager = makeManager();
    for (const QString &piece : std::as_const(pieces))
        manager->newConsoleOutput(piece);
    QTRY_COMPARE(logLines(manager), lines);
}

// Pieces that arrive faster than they are shown: all of them, in order, each on its own line.
void TestTaskManager::backlogOfOutputArrivesWhole()
{
    TaskManager *manager = makeManager();
    Worker *worker = manager->taskWorker();
    // The signals come from another thread, so they are queued for the window. The test's thread
    // sits in wait() meanwhile and handles no events: when the printer is done, all 20000 pieces
    // are waiting at once.
    constexpr int pieces = 20000;
    std::unique_ptr<QThread> printer(QThread::create([worker] {
        for (int i = 0; i < pieces; ++i)
            emit worker->newOutput(QStringLiteral("    line ") + QString::number(i));
    }));
    printer->start();
    QVERIFY(printer->wait(kRunTimeoutMs));
    // The number of lines is polled until the backlog is worked off; only then are the lines
    // compared one by one, so a lost, doubled or swapped piece is named by the first line that
    // differs.
    QTRY_COMPARE_WITH_TIMEOUT(logLines(manager).size(), qsizetype(pieces), kRunTimeoutMs);
    const QStringList lines = logLines(manager);
    for (int i = 0; i < pieces; ++i)
        QCOMPARE(lines.at(i), QStringLiteral("    line ") + QString::number(i));
}

// The whole way: git's output read by the worker, prefixed, and indented line by line here.
void TestTaskManager::programOutputOfTwoLinesShowsTwoIndentedLines()
{
    writeBuiltProgram();
    m_git->setOutput("a\nb\n");
    TaskManager *manager = makeManager();
    QVERIFY(manager->startTasks(6, gitRelease()));
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager), kRunTimeoutMs);

    const QStringList lines = logLines(manager);
    const qsizetype add = lines.indexOf(QStringLiteral(" > git add ."));
    QVERIFY2(add >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
    // The output may come in pieces; blank continuation lines between them do not matter.
    QStringList output;
    for (qsizetype i = add + 1; i < lines.size() && !lines.at(i).startsWith(QLatin1String(" > ")); ++i) {
        if (!lines.at(i).trimmed().isEmpty())
            output << lines.at(i);
    }
    QCOMPARE(output, (QStringList{QStringLiteral("    a"), QStringLiteral("    b")}));
}

void TestTaskManager::logKeepsTheNewestLines_data()
{
    QTest::addColumn<QList<int>>("pieceLines");
    QTest::addColumn<bool>("separators");
    // The first piece is shown before the others come.
    QTest::addColumn<bool>("firstShown");

    // Halves are rounded down, so the first two rows meet the limit exactly and pass it by one
    // when the limit is even. The expected lines are computed from the real total, so the checks
    // hold for an odd limit too.
    constexpr int limit = int(TaskManager::kShownLines);
    QTest::newRow("exactly full") << QList<int>{limit / 2, limit / 2} << false << false;
    QTest::newRow("one line more") << QList<int>{limit / 2, limit / 2 + 1} << false << false;
    // With round brackets this is a list of sixty pieces of 10000 lines, 600000 lines in all;
    // braces would make a list of the two numbers.
    QTest::newRow("far more, in many pieces") << QList<int>(60, 10000) << false << false;
    QTest::newRow("far more, after some were shown")
        << QList<int>{5000} + QList<int>(60, 10000) << false << true;
    // The middle piece alone is larger than the log. With 3 + (limit + 1000) + 2 lines the first
    // 1005 have to go, among them all of the first piece and part of the second.
    QTest::newRow("one piece larger than the log") << QList<int>{3, limit + 1000, 2} << false << false;
    // A program may print line separators itself: they make lines of the log too.
    QTest::newRow("lines within paragraphs") << QList<int>{limit / 2, limit / 2, 7} << true << true;
}

// The log holds at most its limit of the newest lines, in order, below one line that says
// exactly how many older ones it left out.
void TestTaskManager::logKeepsTheNewestLines()
{
    QFETCH(QList<int>, pieceLines);
    QFETCH(bool, separators);
    QFETCH(bool, firstShown);
    TaskManager *manager = makeManager();
    QStringList all;
    int number = 0;
    for (const int lines : std::as_const(pieceLines)) {
        QString piece = QStringLiteral("    ");
        for (int line = 0; line < lines; ++line) {
            piece += QStringLiteral("Zeile ") + QString::number(++number);
            if (line + 1 < lines)
                piece += separators && line % 2 ? QChar(QChar::LineSeparator) : QLatin1Char('\n');
        }
        manager->newConsoleOutput(piece);
        // A line separator shows the rest of the line without the indentation of a new one.
        piece.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
        all << piece.split(QRegularExpression(QStringLiteral("[\n\u2028]")));
        // number is the running total over the pieces, so it equals the size of the current piece
        // only after the first one: 5000 == 5000, then 15000 against 10000. The wait makes sure
        // that lines already on show are pushed out later, not just lines still waiting.
        if (firstShown && number == lines)
            QTRY_COMPARE_WITH_TIMEOUT(logLines(manager).constLast(), all.constLast(), kRunTimeoutMs);
    }
    // The count line comes on top of the limit: a log that left something out has one line more
    // than kShownLines. With 1005 lines too many, the expected list is the line for 1005 and then
    // the newest kShownLines lines.
    const qsizetype total = all.size();
    const qsizetype kept = qMin(total, TaskManager::kShownLines);
    QStringList expected = all.mid(total - kept);
    if (kept < total)
        expected.prepend(TaskManager::leftOutLine(total - kept));
    QTRY_COMPARE_WITH_TIMEOUT(logLines(manager).constLast(), all.constLast(), kRunTimeoutMs);
    const QStringList shown = logLines(manager);
    QCOMPARE(shown.size(), expected.size());
    QCOMPARE(shown.constFirst(), expected.constFirst());
    QVERIFY(shown == expected);

    // More lines later push out more and count on.
    manager->newConsoleOutput(QStringLiteral(" > git push"));
    QTRY_COMPARE(logLines(manager).constLast(), QStringLiteral(" > git push"));
    // One more line pushes out one more: 1005 left out before become 1006 now. A log that was
    // exactly full gets its count line only here, with 1 in it. With nothing left out, the first
    // line has to be the same as before.
    const qsizetype leftOut = total + 1 - qMin(total + 1, TaskManager::kShownLines);
    QCOMPARE(logLines(manager).constFirst(),
             leftOut ? TaskManager::leftOutLine(leftOut) : expected.constFirst());
}

// A flood of git output in a real run: the window shows the newest lines below the count of
// the others, the run's file in the history keeps every line, the two agree.
void TestTaskManager::floodKeepsTheNewestLinesAndTheHistoryAll()
{
    QCOMPARE(TaskManager::leftOutLine(1234567),
             QStringLiteral(" … 1.234.567 ältere Zeilen ausgelassen (vollständig in der Verlaufsdatei)"));
    writeBuiltProgram();
    // git add and git commit both print it.
    constexpr int lines = 130000;
    // Each call of git prints 130000 lines, so add and commit together bring 260000 through the
    // worker into the window and the file.
    QByteArray output;
    for (int i = 1; i <= lines; ++i)
        output += "Zeile " + QByteArray::number(i) + '\n';
    m_git->setOutput(output);
    TaskManager *manager = makeManager();
    QVERIFY(manager->startTasks(6, gitRelease()));
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager), 3 * kRunTimeoutMs);
    QCOMPARE(child<QLabel>(manager, "label")->text(), completedText);
    const QStringList shown = logLines(manager);

    QFile file(manager->taskWorker()->runLogFile());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QString text = QString::fromUtf8(file.readAll());
    // The file has a head that ends at the first empty line; the log begins two characters after
    // that point. The final line feed is cut off before the split, or the list would end with an
    // empty string and every count below would be one too high.
    const qsizetype logStart = text.indexOf(QStringLiteral("\n\n"));
    QVERIFY(logStart > 0);
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    const QStringList history = text.mid(logStart + 2).chopped(1).split(QLatin1Char('\n'));
    // next runs from 1 to 130000 and starts over once a call is complete. A missing, doubled or
    // swapped line breaks the sequence, and two full rounds show that the file kept the output of
    // both calls.
    int next = 1;
    int calls = 0;
    for (const QString &line : history) {
        if (!line.startsWith(QLatin1String("    Zeile ")))
            continue;
        QCOMPARE(line, QStringLiteral("    Zeile %1").arg(next));
        if (++next > lines) {
            next = 1;
            ++calls;
        }
    }
    QCOMPARE(calls, 2);

    // The first line shown is the count, so one is subtracted to get the log lines proper. There
    // must be more than 130000 of them, so the window reaches back into the output of git add; the
    // count and the lines below it must then match the end of the file exactly.
    QVERIFY(shown.size() - 1 <= TaskManager::kShownLines);
    QVERIFY(shown.size() - 1 > lines);
    QCOMPARE(shown.constFirst(), TaskManager::leftOutLine(history.size() - (shown.size() - 1)));
    QVERIFY(shown.mid(1) == history.mid(history.size() - (shown.size() - 1)));
    QVERIFY(shown.constLast().startsWith(QLatin1String("     > Fertig! (")));
}

void TestTaskManager::labelTellsHowTheRunEnded_data()
{
    QTest::addColumn<bool>("builtProgram");
    QTest::addColumn<int>("gitExitCode");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("bar"); // what the progress bar says

    QTest::newRow("completed") << true << 0 << false << completedText << "Fertig";
    QTest::newRow("no built program") << false << 0 << false << failedText << "Fehlgeschlagen";
    QTest::newRow("git fails") << true << 128 << false << failedText << "Fehlgeschlagen";
    QTest::newRow("cancelled") << true << 0 << true << cancelledText << "Abgebrochen";
}

void TestTaskManager::labelTellsHowTheRunEnded()
{
    QFETCH(bool, builtProgram);
    QFETCH(int, gitExitCode);
    QFETCH(bool, cancel);
    QFETCH(QString, label);
    QFETCH(QString, bar);

    if (builtProgram)
        writeBuiltProgram();
    // The exit code matters only when git ends by itself. In the "cancelled" row it hangs, so the
    // run can end there only through the click below.
    m_git->setExitCode(gitExitCode);
    m_git->setHang(cancel);

    TaskManager *manager = makeManager();
    QVERIFY(manager->startTasks(6, gitRelease()));
    if (cancel) {
        // Waiting for git's call makes sure that the click cancels a run that has come to a
        // command. Clicked too early, the log would lack the " > git add ." line checked below.
        QTRY_VERIFY_WITH_TIMEOUT(m_git->callCount() == 1, kRunTimeoutMs);
        QTest::mouseClick(child<QPushButton>(manager, "pushButton"), Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager), kRunTimeoutMs);

    QCOMPARE(child<QLabel>(manager, "label")->text(), label);
    auto *progress = child<QProgressBar>(manager, "progressBar");
    QCOMPARE(progress->value(), 100);
    // Every run ends at 100: the bar tells the outcome in words and in the colour of its chunk.
    QCOMPARE(progress->text(), bar);
    const QString colour = label == completedText ? QStringLiteral("#2e7d32")
                           : label == failedText  ? QStringLiteral("#c62828")
                                                  : QStringLiteral("#9e9e9e");
    QVERIFY2(progress->styleSheet().contains(QStringLiteral("background-color: ") + colour),
             qPrintable(progress->styleSheet()));
    QVERIFY(child<QLabel>(manager, "label_remsec")->text().isEmpty());
    // The closing "\n > Fertig! (" is indented like every continuation line.
    QVERIFY2(logLines(manager).constLast().startsWith(QLatin1String("     > Fertig! (")),
             qPrintable(logLines(manager).join(QLatin1Char('\n'))));
    QVERIFY(!builtProgram || logLines(manager).contains(QStringLiteral(" > git add .")));
    // Times are stored for a completed run only. A failed or cancelled run must not leave its
    // shorter time behind.
    QCOMPARE(QFileInfo::exists(taskTimesFilePath()), label == completedText);
}

void TestTaskManager::failedRunShowsItsFirstFailure_data()
{
    QTest::addColumn<int>("linesBefore"); // earlier output (compile lines) above the failure
    QTest::addColumn<bool>("scrolledUp"); // the user read the top of the log meanwhile
    QTest::newRow("short log") << 3 << false;
    QTest::newRow("long log") << 2000 << false;
    QTest::newRow("long log, read from the top") << 2000 << true;
}

// Failed after much output: the log opens at its first failure line, not among the lines above
// it and not only at the end; the closing lines below it are in sight.
void TestTaskManager::failedRunShowsItsFirstFailure()
{
    QFETCH(int, linesBefore);
    QFETCH(bool, scrolledUp);
    // No built program: " !! Failed: No Executable in /release/!".
    TaskManager *manager = makeManager();
    manager->resize(642, 479);
    QStringList compile;
    for (int i = 0; i < linesBefore; ++i)
        compile << QStringLiteral("    g++ -c datei%1.cpp").arg(i);
    // The earlier output is put into the log before the start, because the run itself fails at its
    // first check and prints little. The start leaves these lines in place.
    manager->newConsoleOutput(compile.join(QLatin1Char('\n')));
    auto *log = child<QPlainTextEdit>(manager, "textEdit");
    if (scrolledUp) {
        // The scroll bar can be moved to the top in earnest only when the lines are shown, so the
        // last of them is waited for first.
        QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("datei%1.cpp").arg(linesBefore - 1)));
        log->verticalScrollBar()->setValue(0);
    }
    QVERIFY(manager->startTasks(6, gitRelease()));
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager), kRunTimeoutMs);
    QCOMPARE(child<QLabel>(manager, "label")->text(), failedText);

    const QString text = log->toPlainText();
    // The search includes the line feed before the message, and adding 1 gives the position of the
    // line's first character. If nothing is found, -1 becomes 0, which the next check catches.
    const int failure = int(text.indexOf(QStringLiteral("\n !! ")) + 1);
    QVERIFY2(failure > 0, qPrintable(text));
    // The visible part of the text, as positions: from the character at the upper left corner to
    // the end of the last line in view. The failure line has to begin between the two.
    const int top = log->cursorForPosition(QPoint(1, 1)).position();
    const QRect view = log->viewport()->rect();
    QTextCursor last = log->cursorForPosition(QPoint(1, view.height() - 2));
    last.movePosition(QTextCursor::EndOfLine);
    const int bottom = last.position();
    QVERIFY2(top <= failure && failure <= bottom,
             qPrintable(QStringLiteral("%1 <= %2 <= %3").arg(top).arg(failure).arg(bottom)));
    // The last line (" > Fertig! (...") as well, when it fits below the failure.
    const QString shown = text.mid(top, bottom - top);
    // Compares the line breaks below the failure with the lines that fit into the view, less one.
    // For example, 390 pixels at 13 per line give 30 - 1 = 29: with fewer than 29 breaks the
    // closing line has to be in sight too. With more, the failure line has to be the first in
    // view, so that as much as possible shows below it.
    if (text.mid(failure).count(QLatin1Char('\n')) < view.height() / log->fontMetrics().height() - 1)
        QVERIFY2(shown.contains(QStringLiteral("> Fertig! (")), qPrintable(shown));
    else
        QVERIFY2(shown.startsWith(QStringLiteral(" !! ")), qPrintable(shown));
}

void TestTaskManager::cancelKeepsTheWindowUntilTheRunHasEnded()
{
    writeBuiltProgram();
    m_git->setHang(true);

    QPointer<TaskManager> manager = makeManager();
    QVERIFY(manager->startTasks(6, gitRelease()));
    QTRY_VERIFY_WITH_TIMEOUT(m_git->callCount() == 1, kRunTimeoutMs);
    QVERIFY(manager->taskWorker()->isRunning());
    // The runner may not hold the stand-in yet (it records its call a moment before): then the
    // stop reaches it only through the runner's start, which ends it and logs the same line
    // (tst_commandrunner's stopBeforeTheHoldEndsTheProgramVisibly). So nothing is waited for.
    QVERIFY(!logLines(manager).contains(QStringLiteral(" !> Killed: ") + m_git->path()));

    QTest::mouseClick(child<QPushButton>(manager, "pushButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager), kRunTimeoutMs);
    // Carries out any deletion scheduled so far. A window that had closed itself on cancel would
    // be gone by the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(manager);
    QVERIFY(manager->isVisible());
    QVERIFY(child<QPushButton>(manager, "pushButton")->isHidden());
    QVERIFY(child<QPushButton>(manager, "pushButtonHide")->isHidden());
    QVERIFY(logLines(manager).contains(QStringLiteral(" !> Killed: ") + m_git->path()));
    QCOMPARE(child<QLabel>(manager, "label")->text(), cancelledText);
    QVERIFY(!QFileInfo::exists(taskTimesFilePath()));
}

void TestTaskManager::windowTitleNamesTheProject_data()
{
    QTest::addColumn<QString>("projectName");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("title");
    QTest::newRow("run") << QStringLiteral("Wörterbuch für Ärzte") << false
                         << QStringLiteral("Prozesslog – Wörterbuch für Ärzte");
    QTest::newRow("dry run") << QStringLiteral("Wörterbuch für Ärzte") << true
                             << QStringLiteral("Probelauf – Prozesslog – Wörterbuch für Ärzte");
    // A record without a name of its own goes by its target.
    QTest::newRow("no name") << QString() << false << QStringLiteral("Prozesslog – App");
}

// Several runs may be open at once; each window says whose run it is, from the start.
void TestTaskManager::windowTitleNamesTheProject()
{
    QFETCH(QString, projectName);
    QFETCH(bool, dryRun);
    QFETCH(QString, title);
    m_record->projectName = projectName;
    TaskManager *manager = makeManager();
    // Whether it is a dry run is told only to startTasks(), not to the constructor, so the title
    // has to be right after the start. It is checked again at the end, because a finished run must
    // not change it.
    QVERIFY(manager->startTasks(6, TaskOptions(), dryRun));
    QCOMPARE(manager->windowTitle(), title);
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager), kRunTimeoutMs);
    QCOMPARE(manager->windowTitle(), title);
}

void TestTaskManager::hideDuringRunComesBackAtTheEnd_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("tray") << true;
    QTest::newRow("no tray") << false;
}

// Without a tray a hidden window could not be reached: it is minimised instead, and says so.
void TestTaskManager::hideDuringRunComesBackAtTheEnd()
{
    QFETCH(bool, tray);
    // Has to come before the window is made: the text of its hide button is checked right after
    // the construction.
    Platform::setSystemTrayAvailableForTesting(tray);
    writeBuiltProgram();

    QPointer<TaskManager> manager = makeManager();
    QCOMPARE(child<QPushButton>(manager, "pushButtonHide")->text(),
             tray ? QStringLiteral("Verstecken") : QStringLiteral("Minimieren"));
    RunHold hold(manager->taskWorker());
    QVERIFY(manager->startTasks(6, gitRelease()));
    QTRY_VERIFY_WITH_TIMEOUT(hold.reached(), kRunTimeoutMs);
    QTest::mouseClick(child<QPushButton>(manager, "pushButtonHide"), Qt::LeftButton);
    if (tray) {
        QVERIFY(manager->isHidden());
    } else {
        QVERIFY(manager->isVisible());
        QVERIFY(manager->isMinimized());
    }
    QVERIFY(manager->taskWorker()->isRunning());
    // Hiding must not schedule the window's deletion. If it did, the deletion would be carried out
    // here and the guarded pointer would be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(manager);

    hold.open();
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager), kRunTimeoutMs);
    QVERIFY(manager->isVisible());
    QVERIFY(!manager->isMinimized());
    QVERIFY(child<QPushButton>(manager, "pushButton")->isHidden());
    QVERIFY(child<QPushButton>(manager, "pushButtonHide")->isHidden());
    QCOMPARE(child<QLabel>(manager, "label")->text(), completedText);
}

void TestTaskManager::rejectDuringRunOnlyHides_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("tray");
    QTest::newRow("title-bar button") << false << true;
    QTest::newRow("Escape") << true << true;
    QTest::newRow("title-bar button, no tray") << false << false;
    QTest::newRow("Escape, no tray") << true << false;
}

void TestTaskManager::rejectDuringRunOnlyHides()
{
    QFETCH(bool, escape);
    QFETCH(bool, tray);
    Platform::setSystemTrayAvailableForTesting(tray);
    writeBuiltProgram();

    QPointer<TaskManager> manager = makeManager();
    RunHold hold(manager->taskWorker());
    QVERIFY(manager->startTasks(6, gitRelease()));
    QTRY_VERIFY_WITH_TIMEOUT(hold.reached(), kRunTimeoutMs);
    // Accepting is how the window closes for good, see buttonsWithoutRunningWorkerClose(). The
    // count has to stay 0 to the end, or the window would have been given up while its run went
    // on.
    QSignalSpy accepted(manager.data(), &QDialog::accepted);
    if (escape)
        QTest::keyClick(manager, Qt::Key_Escape);
    else
        manager->close(); // what the title-bar button does
    if (tray)
        QVERIFY(manager->isHidden());
    else
        QVERIFY(manager->isVisible() && manager->isMinimized());
    QVERIFY(manager->taskWorker()->isRunning());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(manager);

    // The run was not cancelled: it completes, and the window comes back for the user to close.
    hold.open();
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager), kRunTimeoutMs);
    QVERIFY(manager->isVisible());
    QVERIFY(!manager->isMinimized());
    QCOMPARE(child<QLabel>(manager, "label")->text(), completedText);
    // A run that was stopped logs a "Killed" line for the program it ended. Its absence shows,
    // together with the label, that hiding the window left the run alone.
    QVERIFY(!logLines(manager).join(QLatin1Char('\n')).contains(QLatin1String("Killed")));
    QCOMPARE(accepted.count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(manager);
}

void TestTaskManager::closeDeletesWindowAndWorker()
{
    QPointer<TaskManager> manager = makeManager();
    QVERIFY(manager->startTasks(6, TaskOptions()));
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager), kRunTimeoutMs);
    // Taken while the window still exists, to see below that the worker goes together with it and
    // does not outlive its window.
    QPointer<Worker> worker = manager->taskWorker();

    QTest::mouseClick(child<QPushButton>(manager, "pushButton_close"), Qt::LeftButton);
    QVERIFY(manager); // deferred, not in the middle of its own slot
    QVERIFY(manager->isHidden());
    QTRY_VERIFY(manager.isNull());
    QVERIFY(worker.isNull());
}

void TestTaskManager::buttonsWithoutRunningWorkerClose_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Abbrechen") << QStringLiteral("pushButton");
    QTest::newRow("Verstecken") << QStringLiteral("pushButtonHide");
}

// Before a run was started (or when none could be), both buttons of the running state close.
void TestTaskManager::buttonsWithoutRunningWorkerClose()
{
    QFETCH(QString, button);
    QPointer<TaskManager> manager = makeManager();
    // Without a run both buttons accept the dialog, unlike during a run, when one cancels and the
    // other hides. The window then deletes itself once the event loop turns, which the QTRY macro
    // lets it do.
    QSignalSpy accepted(manager.data(), &QDialog::accepted);
    QTest::mouseClick(manager->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(manager->isHidden());
    QTRY_VERIFY(manager.isNull());
}

// A hidden window of an ended run would never come back.
void TestTaskManager::rejectAfterTheEndCloses()
{
    QPointer<TaskManager> manager = makeManager();
    QVERIFY(manager->startTasks(6, TaskOptions()));
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager), kRunTimeoutMs);
    // The same call only hides the window while a run is going on, see rejectDuringRunOnlyHides().
    // After the end it must lead to deletion.
    manager->close();
    QVERIFY(manager->isHidden());
    QTRY_VERIFY(manager.isNull());
}

void TestTaskManager::secondRunOnOneProjectIsRefused()
{
    // A second release of the project that is in a run in this window is refused with a box
    // that names the run going on, and its window goes; a dry run beside it runs, and once the
    // run has ended the next one starts.
    writeBuiltProgram();
    MessageBox::clearShownBoxes();

    TaskManager *first = makeManager();
    // The hold keeps the first run going through both the refused start and the whole dry run,
    // whatever the speed of the machine.
    RunHold hold(first->taskWorker());
    QVERIFY(first->startTasks(6, gitRelease()));
    QPointer<TaskManager> second = makeManager();
    QVERIFY(!second->startTasks(6, gitRelease()));
    QVERIFY(second->isHidden());
    QTRY_VERIFY(second.isNull());
    const QList<MessageBox::Shown> boxes = MessageBox::shownBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes[0].title, QStringLiteral("Lauf nicht gestartet"));
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Für „App“ läuft schon ein Release-Lauf (gestartet ")),
             qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(QStringLiteral(" in diesem Programmfenster, Prozess ") +
                                    QString::number(QCoreApplication::applicationPid()) +
                                    QStringLiteral(").\n\n")),
             qPrintable(boxes[0].text));

    // The dry run goes on and ends while the first run is held.
    TaskManager *dry = makeManager();
    QVERIFY(dry->startTasks(6, gitRelease(), true));
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(dry), kRunTimeoutMs);
    QVERIFY(first->taskWorker()->isRunning());
    QVERIFY(!hasEnded(first));
    hold.open();
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(first), kRunTimeoutMs);
    QCOMPARE(child<QLabel>(first, "label")->text(), completedText);
    QCOMPARE(logLines(first).count(QStringLiteral(" > git add .")), 1);
    QCOMPARE(child<QLabel>(dry, "label")->text(),
             QStringLiteral("Probelauf beendet – nichts wurde verändert."));
    // One entry, from the first run: neither the refused run nor the dry run stored a time. The
    // third run below makes it two.
    QCOMPARE(loadTaskTimes().size(), 1);

    TaskManager *third = makeManager();
    QVERIFY(third->startTasks(6, gitRelease()));
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(third), kRunTimeoutMs);
    QCOMPARE(child<QLabel>(third, "label")->text(), completedText);
    QCOMPARE(loadTaskTimes().size(), 2);
    QCOMPARE(MessageBox::shownBoxes().size(), 1);
}

void TestTaskManager::setupRunsStartInTheMainWindow_data()
{
    QTest::addColumn<bool>("newProject");
    QTest::newRow("new project") << true;
    QTest::newRow("changed settings") << false;
}

// Setup runs get the main window as parent and an empty option set.
void TestTaskManager::setupRunsStartInTheMainWindow()
{
    QFETCH(bool, newProject);
    // Has to come before the dialogs open, since adding and editing a project needs valid tool
    // paths.
    setValidToolPaths();
    MainWindow window;
    QVERIFY(window.findChildren<TaskManager *>().isEmpty());

    if (newProject) {
        const QString pro = m_dir->filePath(QStringLiteral("Neu/Neu.pro"));
        QVERIFY(QDir().mkpath(QFileInfo(pro).absolutePath()));
        QFile file(pro);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The handler is set up before the action is triggered, because the call does not return
        // while the modal dialog is open. It fills in the path, goes through three pages and
        // applies, which closes the dialog and lets trigger() return.
        whenModalOpens<NewProjektDialog>([&](NewProjektDialog *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_path"))->setText(pro);
            auto *next = dialog->findChild<QPushButton *>(QStringLiteral("pushButton_weiter"));
            for (int page = 0; page < 3; ++page)
                next->click();
            dialog->findChild<QPushButton *>(QStringLiteral("pushButton_anwenden"))->click();
        });
        window.findChild<QAction *>(QStringLiteral("actionNeues_Projekt_hinzuf_gen"))->trigger();
    } else {
        // The window gets a record of its own, not m_record. Its number 4242 is what
        // projectSettings_clicked() is called with below.
        auto *record = new ProjektData(QStringLiteral("1.3.0"));
        record->validityMagic = ProjektData::VALID_MAGIC;
        record->projectName = QStringLiteral("App");
        record->proFilePath = m_record->proFilePath;
        record->projectId = 4242;
        window.projects()->append(record);
        whenModalOpens<NewProjektDialog>([&](NewProjektDialog *dialog) {
            dialog->findChild<QPushButton *>(QStringLiteral("pushButton_anwenden"))->click();
        });
        window.projectSettings_clicked(4242);
    }

    const QList<TaskManager *> runs = window.findChildren<TaskManager *>();
    // The run is a child of the main window and is not listed in m_managers, so it goes with the
    // window at the end of the test.
    QCOMPARE(runs.size(), 1);
    TaskManager *run = runs.first();
    QCOMPARE(run->parent(), &window);
    QVERIFY(run->isVisible());
    QCOMPARE(fieldsOf(run->taskWorker()->options), fieldsOf(TaskOptions()));
    // A setup run: only a release run looks for the built program.
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(run), kRunTimeoutMs);
    QVERIFY(!logLines(run).contains(QStringLiteral(" !! Failed: No Executable in /release/!")));
}

// The program ends while runs go on: their windows, release runs without a parent included, go
// before the records they work on.
void TestTaskManager::programEndEndsRunsBeforeTheirRecords()
{
    writeBuiltProgram();
    m_git->setHang(true);
    MessageCollector messages;
    // Declared outside the inner block, so that it can still be asked after the main window is
    // gone whether the run's window went too.
    QPointer<TaskManager> release;
    {
        MainWindow window;
        // The record belongs to the main window's list here, while the project path is that of
        // m_record. So the run finds the program that writeBuiltProgram() has put there, gets past
        // its check and reaches the hanging git.
        auto *record = new ProjektData(QStringLiteral("1.3.0"));
        record->validityMagic = ProjektData::VALID_MAGIC;
        record->projectName = QStringLiteral("App");
        record->proFilePath = m_record->proFilePath;
        record->projectId = 4243;
        window.projects()->append(record);
        release = new TaskManager(record, nullptr);
        QVERIFY(release->startTasks(6, gitRelease()));
        QTRY_VERIFY_WITH_TIMEOUT(m_git->callCount() == 1, kRunTimeoutMs);
    }
    // Checked without turning the event loop first: the window has to be gone when the main
    // window's destructor returns, not merely be scheduled for deletion.
    QVERIFY(release.isNull());
    const QStringList lines = messages.debugLines();
    const qsizetype workerGone = lines.indexOf(QStringLiteral("           ~Worker()"));
    QVERIFY(workerGone >= 0);
    // The search starts at the worker's line, so "~MainWindow()" is found only if it comes later.
    // If it is missing, the result is -1, which is not greater than workerGone, and the check
    // fails as well.
    QVERIFY(lines.indexOf(QStringLiteral("~MainWindow()"), workerGone) > workerGone);
}

FENNWERK_TEST_MAIN(TestTaskManager)

#include "tst_taskmanager.moc"
