/*
 * Drives the release dialog as a user would, through child widgets found by object name, and
 * checks what comes out: the option record it hands on, the findings it shows before a start, and
 * the run windows that open. Before a test, init() builds a fresh project on disk and a record
 * pointing at it; makeDialog() opens the dialog straight on that record, while makeRow() builds
 * the project row whose button opens the dialog modally. Tests of the second kind arm a callback
 * first and click afterwards, because the click does not return until the dialog has closed. Runs
 * continue in a worker after the click, so their results are polled with timeouts, and cleanup()
 * waits for the workers before it frees what they use.
 */
#include "dialogs/createupdaterdialog.h"

#include "app/projektlistelementform.h"
#include "data/identity.h"
#include "data/projektdata.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"
#include "resources/resourcebundles.h"
#include "steps/preflight.h"
#include "progress/taskmanager.h"
#include "run/worker.h"
#include "widgets/messagebox.h"

#include "tests/dialogs/projectfolder.h"
#include "tests/support/messagecollector.h"
#include "tests/support/modaldialog.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/stepharness.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Searches the whole tree below parent, and the type is part of the match: child<QCheckBox> with
// the name of a group box gives null. Unlike widgetNamed() it does not abort on a miss, so a test
// can check the pointer itself; callers that use the result directly rely on the name being there.
template <typename T> T *child(const QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

QCheckBox *box(const QObject *dialog, const char *name)
{
    return child<QCheckBox>(dialog, name);
}

QGroupBox *group(const QObject *dialog, const char *name)
{
    return child<QGroupBox>(dialog, name);
}

// The ten key flags, the three group flags and the build, named, for comparing whole option records.
QStringList flags(const TaskOptions &o)
{
    // The order here is the order of the result, and QStringList compares in order, so a list
    // written out by hand, as in defaultOptions(), has to follow it. Fourteen flags are covered;
    // addUpdateText is not one of them, so updateTextFromTheCommits() reads it from the record
    // directly.
    const QList<QPair<const char *, bool>> all = {
        {"copyRelease", o.copyRelease},
        {"cleanUpProject", o.cleanUpProject},
        {"offline_installer", o.offline_installer},
        {"online_installer", o.online_installer},
        {"add_git_tag", o.add_git_tag},
        {"update_updater_repo", o.update_updater_repo},
        {"updateVersionInFile", o.updateVersionInFile},
        {"commit_nad_push_u_repo", o.commit_nad_push_u_repo},
        {"gitAddAll", o.gitAddAll},
        {"gitHochladen", o.gitHochladen},
        {"installerGroup", o.installerGroup},
        {"gitGroup", o.gitGroup},
        {"repoGroup", o.repoGroup},
        {"buildProject", o.buildProject},
    };
    QStringList set;
    for (const auto &flag : all) {
        if (flag.second)
            set << QLatin1String(flag.first);
    }
    return set;
}

// Lets every call that was queued before this one run (queued invocations and zero timers are
// posted events, handled in the order they were posted). False when the marker never ran.
bool processPostedCalls()
{
    // The context object bounds the life of the queued call: if the wait times out, its destructor
    // drops the pending call, which would otherwise write to a local variable that no longer
    // exists.
    QObject context;
    bool reached = false;
    QMetaObject::invokeMethod(
        &context, [&reached] { reached = true; }, Qt::QueuedConnection);
    // The wait runs the event loop, which is what delivers the posted marker. Without a running
    // loop neither the marker nor the calls queued before it would be handled.
    return QTest::qWaitFor([&reached] { return reached; }, 20000);
}

// Every top-level progress window that exists now.
QList<TaskManager *> taskManagers()
{
    // The pointers are gathered into a list of their own, so cleanup() can delete windows while it
    // walks the result. Top-level means being a window, not having no parent: the dry run's window
    // is a child of the dialog and is found here as well.
    QList<TaskManager *> found;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *manager = qobject_cast<TaskManager *>(window))
            found << manager;
    }
    return found;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, except that initTestCase(),
// init() and cleanup() are called around them and the _data() slots feed the test of the same
// name. init() and cleanup() run for each data row too, so rows share no project, record or row
// widget.
class TestCreateUpdaterDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowFollowsTheVersionFileAfterTheRun();

    void form();
    void traceLines();
    void defaultsFromTheProject_data();
    void defaultsFromTheProject();
    void defaultOptions();
    void eachBoxBecomesItsOption_data();
    void eachBoxBecomesItsOption();
    void groupRules_data();
    void groupRules();
    void versionReplacesTheCommitMessage();
    void everyOpeningStartsFromTheDefaults();
    void releaseButtonStartsAReleaseRun();
    void okWithErrorsAsksFirst_data();
    void okWithErrorsAsksFirst();
    void cancelStartsNothing_data();
    void cancelStartsNothing();
    void findingsShownUnderTheOptions();
    void findingsFollowVersionAndOptions();
    void findingsMarkup();
    void nothingMissing();
    void dryRunOpensOverTheDialog();
    void dryRunWithCheckErrorsEndsFailed();
    void dryRunThenRelease();
    void updateTextFromTheCommits();

private:
    // The dialog and the row get the raw pointer to m_record. A dialog made here belongs to the
    // test function and is gone before cleanup() frees the record.
    std::unique_ptr<CreateUpdaterDialog> makeDialog();
    ProjektListElementForm *makeRow();

    // The record names a file inside the folder, and the row under m_host works on the record, so
    // each of these three depends on the one before it. They are created in this order and
    // released in the opposite one.
    std::unique_ptr<ProjectFolder> m_folder;
    std::unique_ptr<ProjektData> m_record;
    std::unique_ptr<QWidget> m_host;
};

void TestCreateUpdaterDialog::initTestCase()
{
    ResourceBundles::registerAll();
}

// Builds a state in which most defaults can be told apart from their fallbacks. A test that needs
// another project changes the folder or the record before it makes the dialog, since the dialog
// takes its defaults when it is built.
void TestCreateUpdaterDialog::init()
{
    m_folder = std::make_unique<ProjectFolder>();
    // The file says 1.4.2 while the record below is constructed with 1.3.0. A dialog that shows
    // 1.4.2 has therefore read the file and not the record.
    m_folder->write(QStringLiteral("main.cpp"), "#define APP_VERSION \"1.4.2\"\nint main() {}\n");
    m_record = std::make_unique<ProjektData>(QStringLiteral("1.3.0"));
    m_record->validityMagic = ProjektData::VALID_MAGIC;
    m_record->projectName = QStringLiteral("App");
    m_record->proFilePath = m_folder->proPath();
    m_record->projectId = 1712345678901;
    // These two fields lead to the version: the file's name relative to the project folder and the
    // name of the macro in it. Both must match what was written above, or the dialog falls back to
    // 0.0.0.
    m_record->versionFile = QStringLiteral("main.cpp");
    m_record->versionIdentifier = QStringLiteral("APP_VERSION");
    m_record->installerEnabled = true;
    m_record->gitAddRemote = true;
}

// Takes the windows down first, because a worker that is still running may use the record and the
// project on disk. A release run's window has no parent and would outlive its test if it were not
// deleted here.
void TestCreateUpdaterDialog::cleanup()
{
    for (TaskManager *manager : taskManagers()) {
        // The worker has to have stopped before its window is deleted. The macro keeps the event
        // loop going while it waits, so signals and queued calls between the run and its window
        // still get delivered.
        QTRY_VERIFY_WITH_TIMEOUT(!manager->taskWorker()->isRunning(), 20000);
        delete manager;
    }
    // The order matters: the row under m_host holds a pointer to the record, so the host goes
    // first. The folder goes last, and its destructor keeps the files on disk if the test has
    // failed.
    m_host.reset();
    m_record.reset();
    m_folder.reset();
}

std::unique_ptr<CreateUpdaterDialog> TestCreateUpdaterDialog::makeDialog()
{
    return std::make_unique<CreateUpdaterDialog>(m_record.get(), nullptr);
}

// The returned row belongs to m_host and stays valid until cleanup(). A second call in one test
// would replace the host and destroy the first row with it.
ProjektListElementForm *TestCreateUpdaterDialog::makeRow()
{
    m_host = std::make_unique<QWidget>();
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::darkGreen);
    auto *row = new ProjektListElementForm(m_record.get(), pixmap, m_host.get());
    // The row is created before the host is shown, so it becomes visible along with it. A child
    // added to a parent that is already visible stays hidden until it is shown itself, and the
    // tests click on the row's button.
    m_host->show();
    return row;
}

// Checks the form against a table: kind, text, font, enclosing frame and position of the widgets.
// The table is listed in reading order, and the position check compares each entry with the one
// before it, so a new entry belongs where the eye meets it in the window and not at the end.
void TestCreateUpdaterDialog::form()
{
    auto dialog = makeDialog();
    QCOMPARE(dialog->objectName(), QStringLiteral("CreateUpdaterDialog"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Operationen auf dem Projekt ausführen"));
    QCOMPARE(dialog->size(), QSize(621, 648));

    const struct
    {
        const char *name;
        const char *kind;
        QString text;
        int pointSize; // 0: not set by the form
        bool bold;
        const char *frame; // the frame it sits in, or null
    } widgets[] = {
        {"label", "QLabel", QStringLiteral("Neue Version"), 11, false, nullptr},
        {"lineEditVersion", "QLineEdit", QString(), 11, true, nullptr},
        {"line_3", "QFrame", QString(), 0, false, nullptr},
        {"label_2", "QLabel", QStringLiteral("IDE & Qt & Git"), 10, true, "frame"},
        {"line_2", "QFrame", QString(), 0, false, "frame"},
        {"checkBox_cleanprojekt", "QCheckBox", QStringLiteral("Projekt aufräumen"), 0, false, "frame"},
        {"checkBox_UpdateVersionInFile", "QCheckBox",
         QStringLiteral("App Version in Datei mit dieser Version überschreiben"), 0, false, "frame"},
        {"groupBox_GIT", "QGroupBox", QStringLiteral("Git"), 0, true, "frame"},
        {"checkBox_addAll", "QCheckBox", QStringLiteral("Git alle Änderungen commiten"), 0, false, "frame"},
        {"lineEditCommitMessage", "QLineEdit", QString(), 0, false, "frame"},
        {"checkBoxAddGitTag", "QCheckBox", QStringLiteral("Git Versionstag hinzufügen"), 0, false, "frame"},
        {"checkBox_githochladen", "QCheckBox", QStringLiteral("Git Änderungen hochladen"), 0, false, "frame"},
        {"label_3", "QLabel", QStringLiteral("Qt Installer Framework"), 0, true, "frame_2"},
        {"line_4", "QFrame", QString(), 0, false, "frame_2"},
        {"updater", "QGroupBox", QStringLiteral("Updater"), 0, true, "frame_2"},
        {"checkBoxCopyRelease", "QCheckBox",
         QStringLiteral("Nur Executable austauschen  ! [release] > [debug] !"), 0, false, "frame_2"},
        {"checkBox", "QCheckBox", QStringLiteral("Offline Installer"), 0, false, "frame_2"},
        {"checkBox_2", "QCheckBox", QStringLiteral("Online Installer"), 0, false, "frame_2"},
        {"checkBox_updateText", "QCheckBox", QStringLiteral("Änderungen ins Update übernehmen"), 0, false,
         "frame_2"},
        {"groupBoxRepoUpdate", "QGroupBox", QStringLiteral("Updater Repository"), 0, true, "frame_2"},
        {"checkBox_6", "QCheckBox", QStringLiteral("Repository aktualisieren"), 0, false, "frame_2"},
        {"checkBox_CommitAndPushUpdaterRepo", "QCheckBox", QStringLiteral("Push Updater Repository"), 0,
         false, "frame_2"},
    };
    // Layouts settle positions and sizes when the window is shown. The geometry checks below would
    // otherwise compare widgets that have not been laid out.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Widgets for which the form sets no size inherit the application's font, whose size differs
    // between platforms. Hence the table's 0 is compared with this value and not with a fixed
    // number.
    const int defaultPointSize = QApplication::font().pointSize();
    QWidget *previous = nullptr;
    for (const auto &w : widgets) {
        auto *widget = child<QWidget>(dialog.get(), w.name);
        QVERIFY2(widget, w.name);
        QVERIFY2(widget->inherits(w.kind), w.name);
        // Entries that are neither label, check box nor group box, such as the line edits and the
        // separator lines, skip the text comparison; their text column is just a filler.
        if (auto *label = qobject_cast<QLabel *>(widget))
            QCOMPARE(label->text(), w.text);
        else if (auto *check = qobject_cast<QCheckBox *>(widget))
            QCOMPARE(check->text(), w.text);
        else if (auto *frame = qobject_cast<QGroupBox *>(widget))
            QCOMPARE(frame->title(), w.text);
        QCOMPARE(widget->font().pointSize(), w.pointSize ? w.pointSize : defaultPointSize);
        QVERIFY2(widget->font().bold() == w.bold, w.name);
        // A null frame in the table is a claim of its own: the widget must lie outside both
        // frames. With a name given, the frame must exist and contain the widget at some depth,
        // not necessarily as a direct child.
        QWidget *frame = w.frame ? child<QFrame>(dialog.get(), w.frame) : nullptr;
        QVERIFY2(w.frame ? frame && frame->isAncestorOf(widget)
                         : !child<QFrame>(dialog.get(), "frame")->isAncestorOf(widget) &&
                               !child<QFrame>(dialog.get(), "frame_2")->isAncestorOf(widget),
                 w.name);
        // Layout order is reading order: each widget lies below or right of the one before.
        if (previous) {
            // The widgets have different parents, so their own coordinates cannot be compared.
            // Both rectangles are mapped into the dialog first.
            const QRect here(widget->mapTo(dialog.get(), QPoint(0, 0)), widget->size());
            const QRect before(previous->mapTo(dialog.get(), QPoint(0, 0)), previous->size());
            // Below means that the top edge is past the previous widget's middle, which tolerates
            // a slight overlap. For a previous widget at y 100 with height 20, the bottom is 119
            // and the centre 109, so a top of 110 counts as below. A widget with a top of 109 or
            // less has to start to the right of the previous one.
            const bool below = here.top() > before.center().y();
            const bool right = here.left() > before.right() && here.top() < before.bottom();
            // The ancestor case covers a group box followed by its first check box: the box lies
            // inside the group, so it may be neither below the group's middle nor to the right of
            // it.
            QVERIFY2(below || right || previous->isAncestorOf(widget), w.name);
        }
        previous = widget;
    }

    // checkBox_addAll and the commit message share a row.
    QCOMPARE(box(dialog.get(), "checkBox_addAll")->geometry().center().y(),
             child<QLineEdit>(dialog.get(), "lineEditCommitMessage")->geometry().center().y());
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEditCommitMessage")->placeholderText(),
             QStringLiteral("Message"));
    for (const char *name : {"groupBox_GIT", "updater", "groupBoxRepoUpdate"}) {
        QVERIFY2(group(dialog.get(), name)->isCheckable(), name);
        QVERIFY2(group(dialog.get(), name)->isChecked(), name);
    }
    for (const char *name : {"line_2", "line_3", "line_4"})
        QCOMPARE(child<QFrame>(dialog.get(), name)->frameShape(), QFrame::HLine);

    auto *buttons = child<QDialogButtonBox>(dialog.get(), "buttonBox");
    QVERIFY(buttons);
    QCOMPARE(buttons->orientation(), Qt::Horizontal);
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QVERIFY(buttons->mapTo(dialog.get(), QPoint(0, 0)).y() >
            child<QFrame>(dialog.get(), "frame_2")->geometry().bottom());
}

// Holds the dialog to its two trace lines, constructor before destructor. cancelStartsNothing()
// relies on the same destructor line.
void TestCreateUpdaterDialog::traceLines()
{
    // The collector has to exist before the dialog does, or the constructor's line is missed. The
    // next line builds a dialog and destroys it at once, so both lines are there when they are
    // read.
    MessageCollector messages;
    makeDialog().reset();
    QStringList lines = messages.debugLines();
    lines.removeAll(QString()); // nothing else is expected, but be tolerant of empty lines
    const qsizetype constructed = lines.indexOf(QStringLiteral("       CreateUpdaterDialog()"));
    QVERIFY(constructed >= 0);
    // The search starts at the constructor's line, so a destructor line that came earlier does not
    // count. A missing line gives -1, which is not greater than constructed and fails the check.
    QVERIFY(lines.indexOf(QStringLiteral("       ~CreateUpdaterDialog()"), constructed) > constructed);
}

void TestCreateUpdaterDialog::defaultsFromTheProject_data()
{
    QTest::addColumn<QByteArray>("versionFile");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("version");

    QTest::newRow("version and remote")
        << QByteArray("#define APP_VERSION \"1.4.2\"\n") << true << QStringLiteral("1.4.2");
    QTest::newRow("no remote") << QByteArray("#define APP_VERSION \"1.4.2\"\n") << false
                               << QStringLiteral("1.4.2");
    QTest::newRow("no version found") << QByteArray("int main() {}\n") << true << QStringLiteral("0.0.0");
    // The empty content stands for a missing file: the test deletes main.cpp for this row instead
    // of writing an empty one. The row above has the file but no macro in it, and both must lead
    // to 0.0.0.
    QTest::newRow("no version file") << QByteArray() << true << QStringLiteral("0.0.0");
}

// Both the widgets and the option record are compared, since the record is what a run gets.
// Without a remote the push box must be off and disabled, so the user cannot ask for a push that
// has no target.
void TestCreateUpdaterDialog::defaultsFromTheProject()
{
    QFETCH(QByteArray, versionFile);
    QFETCH(bool, remote);
    QFETCH(QString, version);

    if (versionFile.isEmpty())
        QVERIFY(QFile::remove(m_folder->path(QStringLiteral("main.cpp"))));
    else
        m_folder->write(QStringLiteral("main.cpp"), versionFile);
    // The record is changed before the dialog is made; the dialog is expected to show the result
    // as soon as it is constructed.
    m_record->gitAddRemote = remote;

    auto dialog = makeDialog();
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEditVersion")->text(), version);
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEditCommitMessage")->text(), QStringLiteral("v") + version);
    QCOMPARE(box(dialog.get(), "checkBox_githochladen")->isChecked(), remote);
    QCOMPARE(box(dialog.get(), "checkBox_githochladen")->isEnabled(), remote);
    const TaskOptions options = dialog->taskOptions();
    QCOMPARE(options.version, version);
    QCOMPARE(options.gitHochladen, remote);
}

void TestCreateUpdaterDialog::defaultOptions()
{
    auto dialog = makeDialog();
    for (const char *name : {"checkBox_cleanprojekt", "checkBox_buildProject", "checkBox_UpdateVersionInFile",
                             "checkBox_addAll", "checkBox_githochladen", "checkBoxCopyRelease", "checkBox",
                             "checkBox_2", "checkBox_6", "checkBox_CommitAndPushUpdaterRepo"})
        QVERIFY2(box(dialog.get(), name)->isChecked(), name);
    // The tag is the one flag that is off at the start, so the list below holds 13 of the 14 names
    // that flags() knows, in its order.
    QVERIFY(!box(dialog.get(), "checkBoxAddGitTag")->isChecked());

    const TaskOptions options = dialog->taskOptions();
    QCOMPARE(options.version, QStringLiteral("1.4.2"));
    QCOMPARE(options.commitMessage, QStringLiteral("v1.4.2"));
    QCOMPARE(flags(options),
             (QStringList{QStringLiteral("copyRelease"), QStringLiteral("cleanUpProject"),
                          QStringLiteral("offline_installer"), QStringLiteral("online_installer"),
                          QStringLiteral("update_updater_repo"), QStringLiteral("updateVersionInFile"),
                          QStringLiteral("commit_nad_push_u_repo"), QStringLiteral("gitAddAll"),
                          QStringLiteral("gitHochladen"), QStringLiteral("installerGroup"),
                          QStringLiteral("gitGroup"), QStringLiteral("repoGroup"),
                          QStringLiteral("buildProject")}));
    QCOMPARE(options.time, 0);
}

// Pairs a widget with the name its option has in flags(). Check boxes and group boxes share the
// table; the test finds out by itself which kind a name belongs to.
void TestCreateUpdaterDialog::eachBoxBecomesItsOption_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("option");

    QTest::newRow("copy release") << QStringLiteral("checkBoxCopyRelease") << QStringLiteral("copyRelease");
    QTest::newRow("clean") << QStringLiteral("checkBox_cleanprojekt") << QStringLiteral("cleanUpProject");
    QTest::newRow("build") << QStringLiteral("checkBox_buildProject") << QStringLiteral("buildProject");
    QTest::newRow("offline") << QStringLiteral("checkBox") << QStringLiteral("offline_installer");
    QTest::newRow("online") << QStringLiteral("checkBox_2") << QStringLiteral("online_installer");
    QTest::newRow("tag") << QStringLiteral("checkBoxAddGitTag") << QStringLiteral("add_git_tag");
    QTest::newRow("repository") << QStringLiteral("checkBox_6") << QStringLiteral("update_updater_repo");
    QTest::newRow("version in file") << QStringLiteral("checkBox_UpdateVersionInFile")
                                     << QStringLiteral("updateVersionInFile");
    QTest::newRow("push repository") << QStringLiteral("checkBox_CommitAndPushUpdaterRepo")
                                     << QStringLiteral("commit_nad_push_u_repo");
    QTest::newRow("add all") << QStringLiteral("checkBox_addAll") << QStringLiteral("gitAddAll");
    QTest::newRow("push") << QStringLiteral("checkBox_githochladen") << QStringLiteral("gitHochladen");
    QTest::newRow("installer group") << QStringLiteral("updater") << QStringLiteral("installerGroup");
    QTest::newRow("git group") << QStringLiteral("groupBox_GIT") << QStringLiteral("gitGroup");
    QTest::newRow("repository group") << QStringLiteral("groupBoxRepoUpdate") << QStringLiteral("repoGroup");
}

// Each box, alone switched over, changes its own option and no other (groups aside).
void TestCreateUpdaterDialog::eachBoxBecomesItsOption()
{
    QFETCH(QString, widget);
    QFETCH(QString, option);

    auto dialog = makeDialog();
    // The tag box is the only one off by default; start from all on so every row flips to off.
    box(dialog.get(), "checkBoxAddGitTag")->setChecked(true);
    // The expected list is taken from the dialog and not written out. With the tag box on it holds
    // all 14 names, so the contains() check below also catches an option name in the table that
    // flags() does not know.
    QStringList expected = flags(dialog->taskOptions());
    QVERIFY(expected.contains(option));

    // The lookup is by type as well as name, so for "updater" it gives null and the second branch
    // switches the group box. In either case exactly one widget is changed.
    if (auto *check = dialog->findChild<QCheckBox *>(widget))
        check->setChecked(false);
    else
        dialog->findChild<QGroupBox *>(widget)->setChecked(false);
    expected.removeAll(option);
    // Two of the groups take the options of their boxes with them. Switching off the installer
    // group leaves 14 - 1 - 3 = 10 names and the repository group 14 - 1 - 2 = 11. The Git group
    // clears just its own flag, which leaves 13.
    if (option == QLatin1String("installerGroup")) {
        for (const char *cleared : {"copyRelease", "offline_installer", "online_installer"})
            expected.removeAll(QLatin1String(cleared));
    } else if (option == QLatin1String("repoGroup")) {
        for (const char *cleared : {"update_updater_repo", "commit_nad_push_u_repo"})
            expected.removeAll(QLatin1String(cleared));
    }
    QCOMPARE(flags(dialog->taskOptions()), expected);
}

void TestCreateUpdaterDialog::groupRules_data()
{
    QTest::addColumn<QString>("groupName");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("clearedOptions");

    QTest::newRow("Updater") << QStringLiteral("updater")
                             << QStringList{QStringLiteral("checkBoxCopyRelease"), QStringLiteral("checkBox"),
                                            QStringLiteral("checkBox_2")}
                             << QStringList{
                                    QStringLiteral("copyRelease"), QStringLiteral("offline_installer"),
                                    QStringLiteral("online_installer"), QStringLiteral("installerGroup")};
    QTest::newRow("Updater Repository")
        << QStringLiteral("groupBoxRepoUpdate")
        << QStringList{QStringLiteral("checkBox_6"), QStringLiteral("checkBox_CommitAndPushUpdaterRepo")}
        << QStringList{QStringLiteral("update_updater_repo"), QStringLiteral("commit_nad_push_u_repo"),
                       QStringLiteral("repoGroup")};
    // The git group passes its boxes on; the release steps look at gitGroup before any git command.
    QTest::newRow("Git") << QStringLiteral("groupBox_GIT")
                         << QStringList{QStringLiteral("checkBox_addAll"),
                                        QStringLiteral("checkBoxAddGitTag"),
                                        QStringLiteral("checkBox_githochladen")}
                         << QStringList{QStringLiteral("gitGroup")};
}

// Follows a group through off and on again. While it is off, its boxes must keep their check
// marks, because those marks are the one place from which the earlier choice can come back.
void TestCreateUpdaterDialog::groupRules()
{
    QFETCH(QString, groupName);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, clearedOptions);

    auto dialog = makeDialog();
    // The tag box is off by default. It is switched on here because the loop below expects the
    // group's listed boxes to be checked, and the tag box is among those of the Git group.
    box(dialog.get(), "checkBoxAddGitTag")->setChecked(true);
    const QStringList before = flags(dialog->taskOptions());

    QGroupBox *groupBox = dialog->findChild<QGroupBox *>(groupName);
    groupBox->setChecked(false);

    QStringList expected = before;
    for (const QString &option : std::as_const(clearedOptions))
        expected.removeAll(option);
    QCOMPARE(flags(dialog->taskOptions()), expected);
    // Unchecking a group disables its boxes but keeps what they show.
    for (const QString &name : std::as_const(boxes)) {
        QCheckBox *check = dialog->findChild<QCheckBox *>(name);
        QVERIFY2(check->isChecked(), qPrintable(name));
        QVERIFY2(!check->isEnabled(), qPrintable(name));
    }

    // Checking it again brings the boxes' states back into the options.
    groupBox->setChecked(true);
    QCOMPARE(flags(dialog->taskOptions()), before);
}

// The version field wins over the message: a change of version rewrites the commit message to "v"
// plus the version, even if the user has already typed a message of their own.
void TestCreateUpdaterDialog::versionReplacesTheCommitMessage()
{
    auto dialog = makeDialog();
    auto *version = child<QLineEdit>(dialog.get(), "lineEditVersion");
    auto *message = child<QLineEdit>(dialog.get(), "lineEditCommitMessage");
    message->clear();
    QTest::keyClicks(message, QStringLiteral("Eigene Nachricht"));
    QCOMPARE(dialog->taskOptions().commitMessage, QStringLiteral("Eigene Nachricht"));

    // With the whole text selected, the first key replaces the old version. Otherwise the keys
    // would be added to 1.4.2. The message follows key by key, from "v2" over "v2." to "v2.0".
    version->selectAll();
    QTest::keyClicks(version, QStringLiteral("2.0"));
    QCOMPARE(message->text(), QStringLiteral("v2.0"));
    // Not validated: whatever is typed is the version.
    QTest::keyClicks(version, QStringLiteral(" beta"));
    QCOMPARE(message->text(), QStringLiteral("v2.0 beta"));
    const TaskOptions options = dialog->taskOptions();
    QCOMPARE(options.version, QStringLiteral("2.0 beta"));
    QCOMPARE(options.commitMessage, QStringLiteral("v2.0 beta"));
}

// The first dialog is changed and destroyed without being accepted, and the second is built on the
// same record. If a change had been stored in the record or in settings, it would show up in the
// second one.
void TestCreateUpdaterDialog::everyOpeningStartsFromTheDefaults()
{
    {
        auto dialog = makeDialog();
        box(dialog.get(), "checkBox_cleanprojekt")->setChecked(false);
        group(dialog.get(), "updater")->setChecked(false);
        child<QLineEdit>(dialog.get(), "lineEditVersion")->setText(QStringLiteral("9.9.9"));
    }
    auto dialog = makeDialog();
    QVERIFY(box(dialog.get(), "checkBox_cleanprojekt")->isChecked());
    QVERIFY(group(dialog.get(), "updater")->isChecked());
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEditVersion")->text(), QStringLiteral("1.4.2"));
}

// Goes the whole way from the row's button to a finished run and compares the options at both
// ends: what the dialog offered when OK was clicked and what the worker received.
void TestCreateUpdaterDialog::releaseButtonStartsAReleaseRun()
{
    ProjektListElementForm *row = makeRow();
    auto *release = child<QToolButton>(row, "toolButton_3");
    QVERIFY(release->isEnabled());

    QPointer<CreateUpdaterDialog> opened;
    TaskOptions chosen;
    // The callback must be set up before the click, because the click returns only after the
    // dialog is closed. A QVERIFY that fails in here leaves just the lambda, not the test, so the
    // checks after the click also have to notice a callback that stopped halfway.
    whenModalOpens<CreateUpdaterDialog>([&](CreateUpdaterDialog *dialog) {
        opened = dialog;
        QVERIFY(!dialog->parentWidget());
        QCOMPARE(child<QLineEdit>(dialog, "lineEditVersion")->text(), QStringLiteral("1.4.2"));
        // Nothing that would touch the project: the run only checks for the built program.
        for (const char *name :
             {"checkBox_cleanprojekt", "checkBox_buildProject", "checkBox_UpdateVersionInFile"})
            box(dialog, name)->setChecked(false);
        for (const char *name : {"groupBox_GIT", "updater", "groupBoxRepoUpdate"})
            group(dialog, name)->setChecked(false);
        child<QLineEdit>(dialog, "lineEditVersion")->setText(QStringLiteral("1.5.0"));
        // A copy is kept because the dialog no longer exists when the run's options are compared
        // with it.
        chosen = dialog->taskOptions();
        // The check finds no built program; the user starts all the same.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    QVERIFY(taskManagers().isEmpty());
    QTest::mouseClick(release, Qt::LeftButton);
    // The prepared answer is used up when the question is asked. One that is still pending here
    // would mean that the run started without asking, and it would also answer the next box of a
    // later test.
    QVERIFY(!MessageBox::hasPendingAnswers());

    QVERIFY(opened.isNull()); // destroyed when the button's handler returned
    const QList<TaskManager *> managers = taskManagers();
    QCOMPARE(managers.size(), 1);
    TaskManager *manager = managers.first();
    // A release window stands on its own, without a parent, so it goes on when the dialog is
    // destroyed. That is also why cleanup() has to look for such windows.
    QVERIFY(!manager->parent());
    QVERIFY(manager->isVisible());
    const TaskOptions &started = manager->taskWorker()->options;
    QCOMPARE(started.version, QStringLiteral("1.5.0"));
    QCOMPARE(started.commitMessage, QStringLiteral("v1.5.0"));
    QCOMPARE(flags(started), flags(chosen));
    // The git group passes its boxes on unchanged.
    QCOMPARE(flags(started), (QStringList{QStringLiteral("gitAddAll"), QStringLiteral("gitHochladen")}));

    // Only a release run checks for the built program; there is none in this project.
    auto *log = child<QPlainTextEdit>(manager, "textEdit");
    QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(QLatin1String("Fertig!")), 20000);
    QVERIFY2(log->toPlainText().contains(QLatin1String(" !! Failed: No Executable in /release/!")),
             qPrintable(log->toPlainText()));
}

void TestCreateUpdaterDialog::okWithErrorsAsksFirst_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("started");
    QTest::newRow("Ja") << QMessageBox::Yes << true;
    QTest::newRow("Nein") << QMessageBox::No << false;
}

// With errors from the check, OK asks before anything starts; the answer offered is no. Without
// errors it asks nothing (dryRunThenRelease).
void TestCreateUpdaterDialog::okWithErrorsAsksFirst()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, started);
    auto dialog = makeDialog();
    // Reduces the check to a single error. Without the build the run needs a program that already
    // exists, and the project has none; the groups that could add findings of their own are off.
    // The text compared below therefore has exactly one bullet.
    box(dialog.get(), "checkBox_buildProject")->setChecked(false);
    for (const char *name : {"groupBox_GIT", "updater", "groupBoxRepoUpdate"})
        group(dialog.get(), name)->setChecked(false);
    dialog->show();
    // The list of shown boxes is static and outlasts a test, so it is emptied before the click.
    // The answer has to be set before the click too, since the question is asked inside it.
    MessageBox::clearShownBoxes();
    MessageBox::setNextAnswer(answer);
    child<QDialogButtonBox>(dialog.get(), "buttonBox")->button(QDialogButtonBox::Ok)->click();

    QCOMPARE(MessageBox::shownBoxes().size(), 1);
    const MessageBox::Shown shown = MessageBox::shownBoxes().constFirst();
    QCOMPARE(shown.icon, QMessageBox::Question);
    QCOMPARE(shown.title, QStringLiteral("Fehler vor dem Start"));
    // The expected path is built from the record's target name and the platform's naming of
    // programs, so the comparison holds on systems where programs have a suffix and on those where
    // they have none.
    const QString missing = QStringLiteral("Das erstellte Programm fehlt: ") + m_folder->dir() +
                            QStringLiteral("/release/") + Platform::executableName(m_record->targetName());
    QCOMPARE(shown.text, QStringLiteral("Die Prüfung vor dem Start hat Fehler gefunden:\n\n– ") + missing +
                             QStringLiteral("\n\nTrotzdem starten?"));
    // The dialog is opened with show() and not run modally, so it can still be examined after the
    // click. On no it must stay open, which lets the user change the options; on yes it is
    // accepted and hidden.
    QCOMPARE(dialog->result() == QDialog::Accepted, started);
    QCOMPARE(dialog->isVisible(), !started);
}

void TestCreateUpdaterDialog::cancelStartsNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

// Proves that something did not happen, which takes several independent signs: no run window, no
// trace of one having been created, and a version file with the same bytes as before.
void TestCreateUpdaterDialog::cancelStartsNothing()
{
    QFETCH(bool, escape);
    ProjektListElementForm *row = makeRow();
    const QByteArray versionFile = m_folder->read(QStringLiteral("main.cpp"));

    MessageCollector messages;
    bool opened = false;
    whenModalOpens<CreateUpdaterDialog>([&](CreateUpdaterDialog *dialog) {
        opened = true;
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    QTest::mouseClick(child<QToolButton>(row, "toolButton_3"), Qt::LeftButton);
    QVERIFY(opened);
    // The row's handler has returned; a run it left for later, through a queued call or a zero
    // timer, has started once what was posted before this point has run.
    QVERIFY(processPostedCalls());

    QVERIFY(taskManagers().isEmpty());
    // The trace lines cover what the window list cannot show: a run window or worker that was
    // created and had already gone again. The destructor line expected below makes the missing
    // lines meaningful, since it proves that the collector was receiving output.
    QVERIFY(!messages.debugLines().contains(QStringLiteral("       TaskManager()")));
    QVERIFY(!messages.debugLines().contains(QStringLiteral("           Worker()")));
    QVERIFY(messages.debugLines().contains(QStringLiteral("       ~CreateUpdaterDialog()")));
    QCOMPARE(m_folder->read(QStringLiteral("main.cpp")), versionFile);
}

// Checks where the findings stand, between the option frames and the buttons, and that they change
// with the options. The list from preflightFindings() and the label's text are compared
// separately, so neither can lag behind the other unnoticed.
void TestCreateUpdaterDialog::findingsShownUnderTheOptions()
{
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *findings = child<QLabel>(dialog.get(), "label_preflight");
    QVERIFY(findings->isVisible());
    QVERIFY(findings->mapTo(dialog.get(), QPoint(0, 0)).y() >
            child<QFrame>(dialog.get(), "frame_2")->geometry().bottom());
    QVERIFY(child<QDialogButtonBox>(dialog.get(), "buttonBox")->mapTo(dialog.get(), QPoint(0, 0)).y() >
            findings->geometry().bottom());

    // Checked once the dialog opens: the build (on by default) finds no qmake in the kit.
    const QString noQmake = QStringLiteral("Werkzeug nicht gefunden: qmake");
    QVERIFY(!dialog->preflightFindings().isEmpty());
    QVERIFY2(dialog->preflightFindings().first().text.startsWith(noQmake),
             qPrintable(dialog->preflightFindings().first().text));
    QVERIFY2(findings->text().contains(QStringLiteral("<span style=\"color:red\">Fehler: ") + noQmake),
             qPrintable(findings->text()));

    // Without the build: the project has no built program.
    box(dialog.get(), "checkBox_buildProject")->setChecked(false);
    const QString missing = QStringLiteral("Das erstellte Programm fehlt: ") + m_folder->dir() +
                            QStringLiteral("/release/") + Platform::executableName(m_record->targetName());
    // The check runs a moment after the change, so the result is polled. value(0) gives an empty
    // finding while the list is empty, where first() would not be allowed.
    QTRY_COMPARE(dialog->preflightFindings().value(0).text, missing);
    QVERIFY2(findings->text().contains(QStringLiteral("<span style=\"color:red\">Fehler: ") + missing),
             qPrintable(findings->text()));
    // An error does not keep the user from starting the release.
    QVERIFY(child<QDialogButtonBox>(dialog.get(), "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
}

void TestCreateUpdaterDialog::findingsFollowVersionAndOptions()
{
    // Set before the dialog is built so that the first check already reports it. The name contains
    // "../", which the check does not accept in a package name.
    m_record->packageName = QStringLiteral("../fremd");
    auto dialog = makeDialog();
    auto *findings = child<QLabel>(dialog.get(), "label_preflight");
    // Reads the findings anew at each call, because the polling macros evaluate their expression
    // repeatedly. A list stored once would not show the result of a later check.
    const auto texts = [&dialog] {
        QStringList list;
        for (const PreflightFinding &finding : dialog->preflightFindings())
            list << finding.text;
        return list.join(QLatin1Char('\n'));
    };
    const QString formError = QStringLiteral("Ungültige Version: „2.0“");
    QVERIFY(texts().contains(QStringLiteral("Ungültiger Paketname: „../fremd“")));
    QVERIFY(!texts().contains(formError));

    auto *version = child<QLineEdit>(dialog.get(), "lineEditVersion");
    version->selectAll();
    QTest::keyClicks(version, QStringLiteral("2.0"));
    // Gathered: typing does not run a check per key.
    QVERIFY(!texts().contains(formError));
    // Typing sets off a delayed check. The version 2.0 is refused for its form, having two
    // numbers; 2.0.0 at the end of the test is accepted.
    QTRY_VERIFY(texts().contains(formError));
    QVERIFY(findings->text().contains(formError));
    QVERIFY(child<QDialogButtonBox>(dialog.get(), "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());

    // The package name matters only to the installer steps. Without the version file, the
    // version update has a finding of its own, which shows when the next check has run.
    const QString noVersionFile =
        QStringLiteral("Die Versionsdatei fehlt: ") + m_folder->path(QStringLiteral("main.cpp"));
    // Deleting the file changes nothing in the dialog. It is the group switched off in the next
    // line that leads to a new check, and that one check has to drop the package name and report
    // the missing file.
    QVERIFY(QFile::remove(m_folder->path(QStringLiteral("main.cpp"))));
    group(dialog.get(), "updater")->setChecked(false);
    QTRY_VERIFY(!texts().contains(QLatin1String("Paketname")));
    QVERIFY(!findings->text().contains(QLatin1String("Paketname")));
    QVERIFY2(texts().contains(noVersionFile), qPrintable(texts()));
    // The version's form matters without the version update too: the tag carries the version.
    box(dialog.get(), "checkBox_UpdateVersionInFile")->setChecked(false);
    QTRY_VERIFY(!texts().contains(noVersionFile));
    // By now the installer group and the version update are off, while the Git group is still on.
    // The finding about the version's form has to survive both changes.
    QVERIFY(texts().contains(formError));
    QVERIFY(findings->text().contains(formError));
    version->setText(QStringLiteral("2.0.0"));
    QTRY_VERIFY(!texts().contains(formError));
}

// The label shows rich text, so what comes from the project has to be escaped. The package name
// carries tags of its own to show that they arrive as visible characters.
void TestCreateUpdaterDialog::findingsMarkup()
{
    // A note is plain text; texts from the project are no markup.
    m_record->versionFile.clear();
    m_record->packageName = QStringLiteral("<b>paket</b>/x");
    auto dialog = makeDialog();
    // Read directly after construction, without showing the dialog or waiting: the first check
    // belongs to building the dialog, while later ones come with a delay.
    const QString text = child<QLabel>(dialog.get(), "label_preflight")->text();
    QVERIFY2(text.contains(QStringLiteral("<br>Hinweis: Keine Versionsdatei angegeben")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Ungültiger Paketname: „&lt;b&gt;paket&lt;/b&gt;/x“")),
             qPrintable(text));
    QVERIFY(!text.contains(QLatin1String("<b>paket")));
}

// The opposite of the error tests. The program exists and the steps with needs of their own are
// off, so the list has to become empty and the label has to say so instead of staying blank.
void TestCreateUpdaterDialog::nothingMissing()
{
    m_folder->write(QStringLiteral("release/") + Platform::executableName(QStringLiteral("App")), "built\n");
    auto dialog = makeDialog();
    for (const char *name :
         {"checkBox_cleanprojekt", "checkBox_buildProject", "checkBox_UpdateVersionInFile"})
        box(dialog.get(), name)->setChecked(false);
    for (const char *name : {"groupBox_GIT", "updater", "groupBoxRepoUpdate"})
        group(dialog.get(), name)->setChecked(false);
    auto *findings = child<QLabel>(dialog.get(), "label_preflight");
    // The default options produce findings when the dialog is built, so the list is not empty at
    // first. Polling waits for the check that follows the changes above.
    QTRY_VERIFY(dialog->preflightFindings().isEmpty());
    QVERIFY2(
        findings->text().contains(QStringLiteral("Es fehlt nichts, was die gewählten Schritte brauchen.")),
        qPrintable(findings->text()));
    QVERIFY(!findings->text().contains(QLatin1String("Fehler")));
}

void TestCreateUpdaterDialog::dryRunOpensOverTheDialog()
{
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Options whose real run would not touch the project either, should the run not hold back;
    // without the build, the missing program fails the run.
    for (const char *name :
         {"checkBox_cleanprojekt", "checkBox_buildProject", "checkBox_UpdateVersionInFile"})
        box(dialog.get(), name)->setChecked(false);
    group(dialog.get(), "updater")->setChecked(false);
    const TaskOptions chosen = dialog->taskOptions();

    auto *buttons = child<QDialogButtonBox>(dialog.get(), "buttonBox");
    auto *dryRun = child<QPushButton>(dialog.get(), "pushButton_probelauf");
    QVERIFY(dryRun);
    QCOMPARE(dryRun->text(), QStringLiteral("Probelauf"));
    QCOMPARE(buttons->buttonRole(dryRun), QDialogButtonBox::ActionRole);
    QVERIFY(taskManagers().isEmpty());
    // The click returns while the run is still going, because the window is shown without a loop
    // of its own. The state of the window can therefore be compared first and the end of the run
    // awaited later.
    QTest::mouseClick(dryRun, Qt::LeftButton);

    const QList<TaskManager *> managers = taskManagers();
    QCOMPARE(managers.size(), 1);
    TaskManager *manager = managers.first();
    // In contrast to a release, the dry run belongs to the dialog: it blocks just that window and
    // is destroyed with it. Its worker gets the dry run flag together with the same options a
    // release would get.
    QCOMPARE(manager->parentWidget(), dialog.get());
    QCOMPARE(manager->windowModality(), Qt::WindowModal);
    QVERIFY(manager->isVisible());
    QVERIFY(manager->taskWorker()->dryRun);
    QCOMPARE(manager->windowTitle(), QStringLiteral("Probelauf – Prozesslog – App"));
    QCOMPARE(manager->taskWorker()->options.version, chosen.version);
    QCOMPARE(flags(manager->taskWorker()->options), flags(chosen));

    auto *log = child<QPlainTextEdit>(manager, "textEdit");
    QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(QLatin1String("Fertig!")), 20000);
    // The label tells the outcome once the run's file is on the disk, a moment after the log's end.
    QTRY_COMPARE_WITH_TIMEOUT(
        child<QLabel>(manager, "label")->text(),
        QStringLiteral("Probelauf: der Lauf würde fehlschlagen – Details im Protokoll."), 20000);
    QVERIFY(dialog->isVisible());
    QVERIFY(buttons->button(QDialogButtonBox::Ok)->isEnabled());
}

// A dry run lists the installer tool's command without starting it and goes through to its end;
// without the tool the real run would fail there: the dry run ends as failed, with the check's
// error in its log.
void TestCreateUpdaterDialog::dryRunWithCheckErrorsEndsFailed()
{
    // No installer framework anywhere, not on the search path either.
    const TestPlatform::SearchPathWithoutInstallerFramework searchPath;
    // The program and a valid package name remove the other reasons for an error. The updater
    // group stays on, so the installer tool is the thing the check misses.
    m_folder->write(QStringLiteral("release/") + Platform::executableName(QStringLiteral("App")), "built\n");
    m_record->packageName = QStringLiteral("de.app.main");
    auto dialog = makeDialog();
    dialog->show();
    for (const char *name :
         {"checkBox_cleanprojekt", "checkBox_buildProject", "checkBox_UpdateVersionInFile"})
        box(dialog.get(), name)->setChecked(false);
    for (const char *name : {"groupBox_GIT", "groupBoxRepoUpdate"})
        group(dialog.get(), name)->setChecked(false);
    child<QPushButton>(dialog.get(), "pushButton_probelauf")->click();
    auto *dryRun = dialog->findChild<TaskManager *>();
    QVERIFY(dryRun);
    // The close button stays hidden while the run is going and thus marks its end. isHidden() asks
    // about the button itself, whatever the state of the window around it.
    QTRY_VERIFY_WITH_TIMEOUT(!child<QPushButton>(dryRun, "pushButton_close")->isHidden(), 20000);
    // The run itself counts as completed, since it went through its steps. The failure shown in
    // the label and the progress bar comes from the errors of the check, so both results have to
    // be kept apart.
    QCOMPARE(dryRun->taskWorker()->runResult(), Worker::RunResult::Completed);
    QCOMPARE(child<QLabel>(dryRun, "label")->text(),
             QStringLiteral("Probelauf: der Lauf würde fehlschlagen – Details im Protokoll."));
    QCOMPARE(child<QProgressBar>(dryRun, "progressBar")->text(), QStringLiteral("Fehlgeschlagen"));
    const QString log = child<QPlainTextEdit>(dryRun, "textEdit")->toPlainText();
    QVERIFY2(log.startsWith(QStringLiteral(" !! Fehler: ")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Werkzeug nicht gefunden: binarycreator")), qPrintable(log));
}

// The user looks at the dry run, closes it and starts the release from the same dialog.
void TestCreateUpdaterDialog::dryRunThenRelease()
{
    m_folder->write(QStringLiteral("release/") + Platform::executableName(QStringLiteral("App")), "built\n");
    ProjektListElementForm *row = makeRow();
    const QByteArray versionFile = m_folder->read(QStringLiteral("main.cpp"));
    // Set late in the callback and tested after the click. A check that fails inside the callback
    // ends just the callback, and without this flag the test could go on as if the dry run had
    // been seen.
    bool dryRunEnded = false;
    whenModalOpens<CreateUpdaterDialog>([&](CreateUpdaterDialog *dialog) {
        for (const char *name :
             {"checkBox_cleanprojekt", "checkBox_buildProject", "checkBox_UpdateVersionInFile"})
            box(dialog, name)->setChecked(false);
        for (const char *name : {"groupBox_GIT", "updater", "groupBoxRepoUpdate"})
            group(dialog, name)->setChecked(false);
        child<QPushButton>(dialog, "pushButton_probelauf")->click();
        auto *dryRun = dialog->findChild<TaskManager *>();
        QVERIFY(dryRun);
        auto *close = child<QPushButton>(dryRun, "pushButton_close");
        // Waiting inside the callback runs a further event loop within the dialog's modal one, so
        // the dry run can reach its end while the dialog stays open.
        QTRY_VERIFY_WITH_TIMEOUT(!close->isHidden(), 20000);
        QCOMPARE(child<QLabel>(dryRun, "label")->text(),
                 QStringLiteral("Probelauf beendet – nichts wurde verändert."));
        dryRunEnded = true;
        close->click();
        // The closed window does not have to disappear at once. Waiting until the dialog has no
        // such child keeps the dry run's window out of the count below, where exactly one window
        // is expected.
        QTRY_VERIFY(!dialog->findChild<TaskManager *>());
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    MessageBox::clearShownBoxes();
    QTest::mouseClick(child<QToolButton>(row, "toolButton_3"), Qt::LeftButton);
    QVERIFY(dryRunEnded);
    // Nothing found: OK asks nothing.
    QVERIFY(MessageBox::shownBoxes().isEmpty());

    const QList<TaskManager *> managers = taskManagers();
    QCOMPARE(managers.size(), 1);
    QVERIFY(!managers.first()->taskWorker()->dryRun);
    QCOMPARE(managers.first()->windowTitle(), QStringLiteral("Prozesslog – App"));
    auto *log = child<QPlainTextEdit>(managers.first(), "textEdit");
    QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains(QLatin1String("Fertig!")), 20000);
    // The label tells the outcome once the run's file is on the disk, a moment after the log's end.
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(managers.first(), "label")->text(),
                              QStringLiteral("Alle Aufgaben erfolgreich ausgeführt."), 20000);
    QCOMPARE(m_folder->read(QStringLiteral("main.cpp")), versionFile);
}

// The row shows the version the file holds once the run that wrote it has ended.
void TestCreateUpdaterDialog::rowFollowsTheVersionFileAfterTheRun()
{
    m_folder->write(QStringLiteral("release/") + Platform::executableName(QStringLiteral("App")), "built\n");
    ProjektListElementForm *row = makeRow();
    auto *label = child<QLabel>(row, "labelVersion");
    QCOMPARE(label->text(), QStringLiteral(" v1.4.2"));
    whenModalOpens<CreateUpdaterDialog>([&](CreateUpdaterDialog *dialog) {
        for (const char *name : {"checkBox_cleanprojekt", "checkBox_buildProject"})
            box(dialog, name)->setChecked(false);
        for (const char *name : {"groupBox_GIT", "updater", "groupBoxRepoUpdate"})
            group(dialog, name)->setChecked(false);
        child<QLineEdit>(dialog, "lineEditVersion")->setText(QStringLiteral("1.5.0"));
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    QTest::mouseClick(child<QToolButton>(row, "toolButton_3"), Qt::LeftButton);
    const QList<TaskManager *> managers = taskManagers();
    QCOMPARE(managers.size(), 1);
    // The end of the run is awaited here, and the comparisons below do not poll. The file and the
    // row must both be up to date by the time the close button appears.
    QTRY_VERIFY_WITH_TIMEOUT(!child<QPushButton>(managers.first(), "pushButton_close")->isHidden(), 20000);
    // Compares the whole file, not just the version: the quotes, the line ends and the second line
    // have to come through the replacement unchanged.
    QCOMPARE(m_folder->read(QStringLiteral("main.cpp")),
             QByteArray("#define APP_VERSION \"1.5.0\"\nint main() {}\n"));
    QCOMPARE(label->text(), QStringLiteral(" v1.5.0"));
    delete managers.first();
}

// The box is off and the package stays as without it; the field proposes the commits since the
// previous release tag, follows the version until the user edits it, and its text is the
// option's once the box is on.
void TestCreateUpdaterDialog::updateTextFromTheCommits()
{
    FENNWERK_NEEDS_REAL_GIT();
    // Uses the folder outside the project, so what is set up for git does not turn up among the
    // files that are committed below.
    StepTestTools::isolateGit(m_folder->outside());
    const QString d = m_folder->dir();
    int code = -1;
    // Runs git in the project folder and turns its exit code into a result that QVERIFY can take.
    // The code is shared through the captured variable and overwritten by each call.
    const auto run = [&](const QStringList &arguments) {
        StepTestTools::git(d, arguments, &code);
        return code == 0;
    };
    QVERIFY(run({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}));
    QVERIFY(run({QStringLiteral("add"), QStringLiteral(".")}));
    QVERIFY(run({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("v1.3.0")}));
    QVERIFY(run({QStringLiteral("tag"), QStringLiteral("v1.3.0")}));
    // Empty commits are enough, because the proposal is made of the subjects alone. The second
    // subject contains an umlaut and an ampersand, which must arrive as they are.
    for (const QString &subject : {QStringLiteral("Export als CSV"), QStringLiteral("Öffnen & Speichern schneller")})
        QVERIFY(run({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                     QStringLiteral("-m"), subject}));
    // The version file says 1.4.2, which this release makes again: its own tag is no earlier one.
    QVERIFY(run({QStringLiteral("tag"), QStringLiteral("v1.4.2")}));

    auto dialog = makeDialog();
    // This local variable hides the helper function box() for the rest of the test, which is why
    // the lookups here call findChild directly.
    QCheckBox *box = dialog->findChild<QCheckBox *>(QStringLiteral("checkBox_updateText"));
    auto *field = dialog->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_updateText"));
    QVERIFY(box && field);
    QVERIFY(!box->isChecked());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(!field->isVisible());
    // Newest commit first, one line each. For version 1.4.2 the starting point is v1.3.0, since
    // v1.4.2 is the release's own tag, so the two commits between them are listed.
    const QString proposed = QStringLiteral("- Öffnen & Speichern schneller\n- Export als CSV");
    QCOMPARE(field->toPlainText(), proposed);
    QCOMPARE(field->toolTip(), QStringLiteral("Vorgeschlagen: die Commits seit v1.3.0."));
    QVERIFY(!dialog->taskOptions().addUpdateText);
    // The field is already filled but hidden, and its text must not reach the options as long as
    // the box is off.
    QCOMPARE(dialog->taskOptions().updateText, QString());

    // A new version: the release after v1.4.2 lists nothing yet.
    auto *version = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditVersion"));
    version->selectAll();
    QTest::keyClicks(version, QStringLiteral("1.5.0"));
    // With 1.5.0 the tag v1.4.2 counts as the previous release. It sits on the latest commit, so
    // there are no commits after it and the proposal is empty. The tooltip is polled because the
    // proposal follows the version with a delay.
    QTRY_COMPARE(field->toolTip(), QStringLiteral("Vorgeschlagen: die Commits seit v1.4.2."));
    QCOMPARE(field->toPlainText(), QString());

    // What the user writes stays, whatever the version does.
    box->setChecked(true);
    QVERIFY(field->isVisible());
    // Below its box, above the repository group, with the room it asks for.
    const auto fieldRect = [&] { return QRect(field->mapTo(dialog.get(), QPoint(0, 0)), field->size()); };
    QTRY_VERIFY(group(dialog.get(), "groupBoxRepoUpdate")->mapTo(dialog.get(), QPoint(0, 0)).y() >
                fieldRect().bottom());
    // Mapping the point at the box's full height gives the first row of pixels under it, so the
    // field may touch the box but not overlap it.
    QVERIFY(fieldRect().top() >= box->mapTo(dialog.get(), QPoint(0, box->height())).y());
    QVERIFY(field->height() >= field->minimumHeight());
    QTest::keyClicks(field, QStringLiteral("- Eigener Text <mit> \"Zeichen\""));
    version->selectAll();
    QTest::keyClicks(version, QStringLiteral("1.4.2"));
    // The dialog's check after a change has run (its timer is the dialog's only one).
    auto *check = dialog->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(check);
    // An inactive timer means that the delayed check for version 1.4.2 is over. That version would
    // bring back the two commits, so comparing earlier could pass merely because the proposal had
    // not been renewed yet.
    QTRY_VERIFY(!check->isActive());
    QCOMPARE(field->toPlainText(), QStringLiteral("- Eigener Text <mit> \"Zeichen\""));
    const TaskOptions options = dialog->taskOptions();
    QVERIFY(options.addUpdateText);
    QCOMPARE(options.updateText, QStringLiteral("- Eigener Text <mit> \"Zeichen\""));

    // An unchecked installer group takes the box with it.
    group(dialog.get(), "updater")->setChecked(false);
    QVERIFY(!box->isEnabled());
}

FENNWERK_TEST_MAIN(TestCreateUpdaterDialog)

#include "tst_createupdaterdialog.moc"
