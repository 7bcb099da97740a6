/*
 * Drives the project wizard through its widgets, looked up by object name, and checks what a user
 * would see as well as the record the dialog hands back. Test functions typically build a
 * temporary project folder, open the dialog empty or with a stored record, change fields or click
 * buttons, then compare texts, colours, pages and record fields. File dialogs and message boxes
 * are replaced by classes with static queues: an answer is queued before the click that needs it,
 * and what was asked is read back afterwards. Because the queues, the settings and the environment
 * outlive a single dialog, they are reset before each run of a test function.
 */
#include "data/identity.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "dialogs/newprojektdialog.h"
#include "platform/settingsstore.h"
#include "platform/useraccount.h"
#include "widgets/elidinglabel.h"
#include "widgets/filedialog.h"
#include "widgets/inputdialog.h"
#include "widgets/messagebox.h"

#include "tests/dialogs/projectfolder.h"
#include "tests/support/testmain.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <memory>

namespace {

// Callers use the returned object as a temporary for one statement. QSettings hands its changes
// over when it is destroyed, so a value set this way is in place before the next statement builds
// a dialog.
QSettings settingsStore()
{
    return Platform::settingsStore(Identity::organizationName, Identity::applicationName);
}

// Takes a const object but returns a widget that can be changed, because tests type into it.
// Callers dereference the result without a check, so the name must belong to an existing QLineEdit
// of the dialog.
QLineEdit *lineEdit(const QObject *dialog, const char *name)
{
    return widgetNamed<QLineEdit>(dialog, name);
}

QPushButton *button(const QObject *dialog, const char *name)
{
    return widgetNamed<QPushButton>(dialog, name);
}

QCheckBox *checkBox(const QObject *dialog, const char *name)
{
    return widgetNamed<QCheckBox>(dialog, name);
}

QGroupBox *groupBox(const QObject *dialog, const char *name)
{
    return widgetNamed<QGroupBox>(dialog, name);
}

// Pages count from 0 to 3. The index comes from the stacked widget itself and not from which
// buttons are visible, so navigation() can compare the two independently.
int currentPage(const QObject *dialog)
{
    return widgetNamed<QStackedWidget>(dialog, "stackedWidget")->currentIndex();
}

// The text colour of a line edit, which must be the same in every colour group.
QColor textColour(const QLineEdit *edit)
{
    const QPalette palette = edit->palette();
    // Active serves as the reference for the other two groups. A colour set for one group alone
    // would change as soon as the window lost focus or the field was disabled.
    const QColor active = palette.color(QPalette::Active, QPalette::Text);
    if (palette.color(QPalette::Inactive, QPalette::Text) != active ||
        palette.color(QPalette::Disabled, QPalette::Text) != active)
        return QColor(); // an invalid colour never equals an expected one
    return active;
}

// Writes a plain blue picture of exactly the given size. The format is passed explicitly and is
// not derived from the path. A failure ends the whole run through qFatal, since a QVERIFY here
// would merely return from the helper and let the calling test continue without its image.
void writeImage(const QString &path, const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    if (!image.save(path, format))
        qFatal("cannot write %s", qPrintable(path));
}

// Every value differs from the form's defaults and from what the dialog would compute itself.
std::unique_ptr<ProjektData> fullRecord(const QString &proPath, bool flags)
{
    // The arguments are positional and many neighbours share a type, so the compiler does not
    // notice two swapped values; compare with the ProjektData constructor before changing the
    // order. The one parameter flags fills all 16 booleans. The id 1234567890123 is expected again
    // in removal(), and the name Kassenbuch in the window title test.
    return std::make_unique<ProjektData>(
        QStringLiteral("Kassenbuch"), proPath, qint64(1234567890123), QStringLiteral("KassenbuchSetup"),
        QStringLiteral("APP_VERSION"), QStringLiteral("Kasse 2"), QStringLiteral("Firma Beispiel"),
        QStringLiteral("Buero"), QStringLiteral("https://git.example.org/k/raw"), QStringLiteral("org.kasse"),
        QStringLiteral("Zeile 1\nZeile 2"), QStringLiteral("/icons/updater.ico"), flags, flags, flags, flags,
        flags, flags, flags, flags, flags, QStringLiteral("/icons/app.png"), flags, flags, flags, flags,
        flags, QStringLiteral("git@example.org:k.git"), flags, QStringLiteral("# Kasse\nText"), flags,
        QStringLiteral("src/version.h"), QStringLiteral("1.2.0"));
}

} // namespace

// Qt Test treats the private slots as test functions and runs them in the order of declaration. A
// slot ending in _data fills the table for the slot named before that suffix, and init() and
// cleanup() run around each row, not once per function.
class TestNewProjektDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newModeStartsOnTheFirstPage();
    void formLeavesTwoChoicesLocked();
    void defaults_data();
    void defaults();
    void defaultsNeverOverwriteTypedText();
    void accountNameWithoutUserVariables();
    void appIconInsideTheProjectIsProposed();
    void pathValidity_data();
    void pathValidity();
    void appIconColour_data();
    void appIconColour();
    void updaterIconColour_data();
    void updaterIconColour();
    void navigation();
    void applyAndCancelCloseWithoutChecks();
    void browsingForFiles();
    void dialogsOpenAtTheFieldsFolder();
    void iconConversion_data();
    void iconConversion();
    void iconConversionFailureKeepsTheField();
    void longNameInTheHeaderIsCutShort();
    void adjustModeKeepsEveryField_data();
    void adjustModeKeepsEveryField();
    void versionFileInsideTheProjectBecomesRelative_data();
    void versionFileInsideTheProjectBecomesRelative();
    void newRecordCarriesTheOpeningTime();
    void removal_data();
    void removal();

private:
    // Declared outside the slots section, so Qt Test does not take it for a test function.
    void setUser(const QByteArray &user, const QByteArray &userName);

    // Value of USER before the current test. An empty array stands for an unset variable as well
    // as for an empty one, because qgetenv returns the same for both.
    QByteArray m_savedUser;
    QByteArray m_savedUserName;
};

// Puts every run on the same footing: a known user name, no stored settings and empty queues. A
// test that needs something else changes it after this has run.
void TestNewProjektDialog::init()
{
    // Both variables have to be read before setUser() overwrites them, otherwise cleanup() would
    // restore the test values.
    m_savedUser = qgetenv("USER");
    m_savedUserName = qgetenv("USERNAME");
    setUser("anna", "");
    // Removes a hosting address that an earlier row of defaults() may have stored; it would
    // otherwise show up in the repository address of later tests.
    settingsStore().clear();
    // Answers and logs are static, so a test that stopped at a failed check can leave entries
    // behind. Clearing the logs also lets tests compare the complete list of captions or boxes
    // without subtracting old ones.
    MessageBox::clearAnswers();
    MessageBox::clearShownBoxes();
    InputDialog::clearAnswers();
    InputDialog::clearAsked();
    FileDialog::clearAnswers();
    FileDialog::clearAsked();
}

void TestNewProjektDialog::cleanup()
{
    // Comes before the check because a failing QVERIFY2 returns at once and would leave the
    // changed environment to the tests that follow.
    setUser(m_savedUser, m_savedUserName);
    // A leftover answer means that a question the test expected was never asked. This catches the
    // case even if the test itself does not look at the shown boxes.
    QVERIFY2(!MessageBox::hasPendingAnswers(), "a queued answer was not used");
}

void TestNewProjektDialog::setUser(const QByteArray &user, const QByteArray &userName)
{
    // An empty argument removes the variable. On Unix, qputenv with an empty value would leave it
    // set but empty, while on Windows it would remove it; the explicit call gives the same state
    // on both.
    if (user.isEmpty())
        qunsetenv("USER");
    else
        qputenv("USER", user);
    if (userName.isEmpty())
        qunsetenv("USERNAME");
    else
        qputenv("USERNAME", userName);
}

void TestNewProjektDialog::newModeStartsOnTheFirstPage()
{
    // ignoreMessage does more than silence the line: the test fails if the message does not
    // arrive. It therefore has to be registered before the constructor runs, and it checks the
    // exact text, leading spaces included.
    QTest::ignoreMessage(QtDebugMsg, "   NewProjektDialog()");
    // Held by pointer so that the destructor runs at the reset() below, after its own message has
    // been registered.
    auto dialog = std::make_unique<NewProjektDialog>();

    QCOMPARE(dialog->windowTitle(), QStringLiteral("Neues Projekt einrichten"));
    QCOMPARE(widgetNamed<QLabel>(dialog.get(), "label_projekt_einrichten")->text(),
             QStringLiteral("  Neues Projekt einrichten..."));
    QVERIFY(!widgetNamed<QLabel>(dialog.get(), "label_4")->pixmap().isNull());
    QCOMPARE(currentPage(dialog.get()), 0);
    // isHidden() is used because the dialog is never shown here. isVisible() would be false for
    // every child of an unshown window and would tell nothing about which buttons the dialog hid
    // itself.
    QVERIFY(button(dialog.get(), "pushButton_remove_entry")->isHidden());
    QVERIFY(button(dialog.get(), "pushButton_zurueck")->isHidden());
    QVERIFY(!button(dialog.get(), "pushButton_weiter")->isHidden());
    QVERIFY(button(dialog.get(), "pushButton_anwenden")->isHidden());
    // The empty path is not valid.
    QVERIFY(!button(dialog.get(), "pushButton_weiter")->isEnabled());
    // The apply button is hidden on this page but still follows the validity of the path, so its
    // enabled state is checked separately from its visibility.
    QVERIFY(!button(dialog.get(), "pushButton_anwenden")->isEnabled());
    QVERIFY(lineEdit(dialog.get(), "lineEditProjektName")->text().isEmpty());

    QTest::ignoreMessage(QtDebugMsg, "       ~NewProjektDialog()");
    dialog.reset();
}

void TestNewProjektDialog::formLeavesTwoChoicesLocked()
{
    // Opened without a record, so the values checked below are the starting state a user meets for
    // a new project.
    NewProjektDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The form's own defaults for a new project.
    QVERIFY(groupBox(&dialog, "groupBoxInstaller")->isChecked());
    QVERIFY(!checkBox(&dialog, "checkBox_qt_online_repo")->isChecked());
    QVERIFY(checkBox(&dialog, "checkBox_qt_add_link_to_start_menue")->isChecked());
    QVERIFY(checkBox(&dialog, "checkBox_add_link_to_desktop")->isChecked());
    QVERIFY(!checkBox(&dialog, "checkBox_add_gpl3licence")->isChecked());
    QVERIFY(!checkBox(&dialog, "checkBoxstartafterInstall")->isChecked());
    QVERIFY(!groupBox(&dialog, "groupBox_git_init")->isChecked());
    QVERIFY(checkBox(&dialog, "checkBox_git_add_gitignore")->isChecked());
    QVERIFY(checkBox(&dialog, "checkBox_git_init_readme")->isChecked());
    QVERIFY(!checkBox(&dialog, "checkBoxOverwriteReadme")->isChecked());
    QVERIFY(!groupBox(&dialog, "groupBox_git_add_remote")->isChecked());

    // "Remove Shadow Build" and "Enable Daily Auto Backup" only show a value.
    const auto page = widgetNamed<QStackedWidget>(&dialog, "stackedWidget");
    QCheckBox *shadow = checkBox(&dialog, "checkBox_qt_remove_shadow_build");
    QCheckBox *backup = checkBox(&dialog, "checkBox_git_enable_daily_update");
    // The page holding the check box is brought to the front first, so the click goes to a box the
    // user could really reach. If the box took clicks, its value would flip and the last two
    // checks would fail.
    page->setCurrentIndex(1);
    QTest::mouseClick(shadow, Qt::LeftButton);
    page->setCurrentIndex(3);
    QTest::mouseClick(backup, Qt::LeftButton);
    QVERIFY(!shadow->isEnabled());
    QVERIFY(!backup->isEnabled());
    // The values after the clicks equal the fixed ones, off for the shadow build and on for the
    // backup.
    QVERIFY(!shadow->isChecked());
    QVERIFY(backup->isChecked());
}

// Each row names the environment, an optional hosting address and the address the repository URL
// must start with. The expected account is anna in all rows, so the user columns show which
// variable it was taken from.
void TestNewProjektDialog::defaults_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("userName");
    QTest::addColumn<QString>("hostingSetting"); // empty: not set
    QTest::addColumn<QString>("expectedBase");

    // Both variables are set to different names. Since the test expects anna, a dialog that
    // preferred USERNAME would produce bob and fail.
    QTest::newRow("USER, default hosting")
        << QByteArray("anna") << QByteArray("bob") << QString() << QStringLiteral("https://codeberg.org/");
    QTest::newRow("USERNAME when USER is empty")
        << QByteArray() << QByteArray("anna") << QString() << QStringLiteral("https://codeberg.org/");
    QTest::newRow("hosting from the settings")
        << QByteArray("anna") << QByteArray() << QStringLiteral("https://git.example.org/")
        << QStringLiteral("https://git.example.org/");
    QTest::newRow("hosting setting without final slash")
        << QByteArray("anna") << QByteArray() << QStringLiteral("https://git.example.org/team")
        << QStringLiteral("https://git.example.org/team/");
}

void TestNewProjektDialog::defaults()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, userName);
    QFETCH(QString, hostingSetting);
    QFETCH(QString, expectedBase);
    // Environment and settings are prepared before the dialog exists, so it makes no difference
    // whether the dialog reads them when it is built or when the path changes.
    setUser(user, userName);
    // An empty column leaves the key absent instead of storing an empty text, because the row is
    // about the built-in hosting address.
    if (!hostingSetting.isEmpty())
        settingsStore().setValue(QStringLiteral("GitHostingBaseUrl"), hostingSetting);

    ProjectFolder project;
    NewProjektDialog dialog;
    dialog.show();
    // The answer must be queued before the click: the click handler runs inside mouseClick and has
    // asked for the file by the time that call returns.
    FileDialog::setNextFileName(project.proPath());
    QTest::mouseClick(button(&dialog, "pushButton_browse"), Qt::LeftButton);
    // Comparing the whole list also proves that one click opened exactly one file dialog.
    QCOMPARE(FileDialog::askedCaptions(), QList<QString>{QStringLiteral("Open Qt Project File")});

    QCOMPARE(lineEdit(&dialog, "lineEdit_path")->text(), project.proPath());
    // From here on the expected texts derive from the base name of the project file: App.pro gives
    // App, then AppInstaller, de.App.main and the title with its Name tags.
    QCOMPARE(lineEdit(&dialog, "lineEditProjektName")->text(), QStringLiteral("App"));
    QCOMPARE(lineEdit(&dialog, "lineEdit_qt_installer_name")->text(), QStringLiteral("AppInstaller"));
    QCOMPARE(lineEdit(&dialog, "lineEdit_qt_package_name")->text(), QStringLiteral("de.App.main"));
    QCOMPARE(lineEdit(&dialog, "lineEdit_qt_titel")->text(), QStringLiteral("<Name>App</Name> Installer"));
    QCOMPARE(lineEdit(&dialog, "lineEdit_startMenueDir")->text(), QStringLiteral("App"));
    QCOMPARE(lineEdit(&dialog, "lineEdit_qt_publisher")->text(), QStringLiteral("anna"));
    QCOMPARE(lineEdit(&dialog, "lineEdit_qt_online_repo_url")->text(),
             expectedBase + QStringLiteral("anna/App/raw/branch/main/installer/repository"));
    // Without icons/appicon.ico no icon is proposed.
    QVERIFY(lineEdit(&dialog, "lineEdit_qt_app_icon_path")->text().isEmpty());
    QVERIFY(!checkBox(&dialog, "checkBox_qt_add_app_icon")->isChecked());
    QVERIFY(button(&dialog, "pushButton_weiter")->isEnabled());
    QVERIFY(button(&dialog, "pushButton_anwenden")->isEnabled());
}

// Started from a service or a cleaned environment, neither USER nor USERNAME may be set; the
// defaults then take the account name the system reports, never an empty name.
void TestNewProjektDialog::accountNameWithoutUserVariables()
{
    // Removes both variables, including the USER value that init() has just set.
    setUser(QByteArray(), QByteArray());
    const QString account = Platform::accountName();
    QVERIFY2(!account.isEmpty(), "the system reports no account name");
#ifndef Q_OS_WIN
    // The id command gives an independent answer to compare with: it reports the name of the
    // effective user from the system's account database and does not rely on the variables removed
    // above.
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    // Waits at most ten seconds. A command that cannot be started or does not finish fails the
    // test here, before its output is read.
    QVERIFY(id.waitForFinished(10000));
    // trimmed() removes the line break that id prints after the name.
    QCOMPARE(account, QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed());
#endif

    ProjectFolder project;
    NewProjektDialog dialog;
    // Setting the text is enough to make the dialog compute its defaults; it needs neither to be
    // shown nor to go through the file dialog.
    lineEdit(&dialog, "lineEdit_path")->setText(project.proPath());
    QCOMPARE(lineEdit(&dialog, "lineEdit_qt_publisher")->text(), account);
    QCOMPARE(lineEdit(&dialog, "lineEdit_qt_online_repo_url")->text(),
             QStringLiteral("https://codeberg.org/") + account +
                 QStringLiteral("/App/raw/branch/main/installer/repository"));
}

void TestNewProjektDialog::defaultsNeverOverwriteTypedText()
{
    ProjectFolder project;
    NewProjektDialog dialog;
    dialog.show();
    QLineEdit *name = lineEdit(&dialog, "lineEditProjektName");
    QLineEdit *publisher = lineEdit(&dialog, "lineEdit_qt_publisher");
    QLineEdit *title = lineEdit(&dialog, "lineEdit_qt_titel");
    // Name and publisher are typed while the path is still empty, so they are already filled when
    // the defaults arrive.
    QTest::keyClicks(name, QStringLiteral("Mein Projekt"));
    QTest::keyClicks(publisher, QStringLiteral("Firma"));
    // Typing reports a change for every character, so the dialog sees many unfinished paths before
    // the complete one. The defaults must be taken from the full path, as the title and installer
    // name below show.
    QTest::keyClicks(lineEdit(&dialog, "lineEdit_path"), project.proPath());

    QCOMPARE(name->text(), QStringLiteral("Mein Projekt"));
    QCOMPARE(publisher->text(), QStringLiteral("Firma"));
    // The other defaults still come from the file name, not from the typed name.
    QCOMPARE(title->text(), QStringLiteral("<Name>App</Name> Installer"));
    QCOMPARE(lineEdit(&dialog, "lineEdit_qt_installer_name")->text(), QStringLiteral("AppInstaller"));

    // An emptied name comes back at once; an emptied title waits for the next watched change.
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    QCOMPARE(name->text(), QStringLiteral("App"));
    title->clear();
    QVERIFY(title->text().isEmpty());
    // An unchecked QGroupBox disables its children and a disabled line edit ignores key presses.
    // Both groups start unchecked, so they are ticked before anything is typed into the remote
    // address.
    groupBox(&dialog, "groupBox_git_init")->setChecked(true);
    groupBox(&dialog, "groupBox_git_add_remote")->setChecked(true);
    // One letter is enough to be the watched change. It makes the dialog look for empty fields
    // again, which refills the title but leaves the typed publisher alone.
    QTest::keyClicks(lineEdit(&dialog, "lineEdit_git_remote_url"), QStringLiteral("g"));
    QCOMPARE(title->text(), QStringLiteral("<Name>App</Name> Installer"));
    QCOMPARE(publisher->text(), QStringLiteral("Firma"));
}

void TestNewProjektDialog::appIconInsideTheProjectIsProposed()
{
    ProjectFolder project;
    // The content is no icon on purpose: the proposal depends on the file being there under this
    // name, not on whether it can be decoded.
    const QString icon = project.write(QStringLiteral("icons/appicon.ico"), "not really an icon");
    {
        NewProjektDialog dialog;
        lineEdit(&dialog, "lineEdit_path")->setText(project.proPath());
        QCOMPARE(lineEdit(&dialog, "lineEdit_qt_app_icon_path")->text(), icon);
        QVERIFY(checkBox(&dialog, "checkBox_qt_add_app_icon")->isChecked());
    }
    {
        NewProjektDialog dialog;
        // The own icon is entered before the project path and does not exist on disk. It must
        // still win over the existing icons/appicon.ico, because a proposal fills an empty field
        // only.
        lineEdit(&dialog, "lineEdit_qt_app_icon_path")->setText(QStringLiteral("/elsewhere/own.ico"));
        lineEdit(&dialog, "lineEdit_path")->setText(project.proPath());
        QCOMPARE(lineEdit(&dialog, "lineEdit_qt_app_icon_path")->text(),
                 QStringLiteral("/elsewhere/own.ico"));
    }
}

void TestNewProjektDialog::pathValidity_data()
{
    QTest::addColumn<QString>("relativePath"); // below the temporary folder; empty: empty text
    QTest::addColumn<bool>("valid");

    // A path is accepted if the file exists and its name ends in lower-case .pro. The other rows
    // break one of these conditions, or leave the text empty.
    QTest::newRow("existing .pro") << QStringLiteral("App/App.pro") << true;
    QTest::newRow("upper-case .PRO") << QStringLiteral("App/Upper.PRO") << false;
    QTest::newRow("missing .pro") << QStringLiteral("App/Missing.pro") << false;
    QTest::newRow("other file") << QStringLiteral("App/App.pro.user") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestNewProjektDialog::pathValidity()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, valid);

    ProjectFolder project;
    // The upper-case file and the .pro.user file are really created, so their rows are refused for
    // the name and not because the file is missing.
    project.write(QStringLiteral("Upper.PRO"), "TEMPLATE = app\n");
    project.write(QStringLiteral("App.pro.user"), "<xml/>\n");
    // The rows start with the project folder's own name, so they are resolved against its parent:
    // App/App.pro becomes outside()/App/App.pro.
    const QString path =
        relativePath.isEmpty() ? QString() : project.outside() + QLatin1Char('/') + relativePath;

    NewProjektDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit *pathEdit = lineEdit(&dialog, "lineEdit_path");
    pathEdit->setText(QStringLiteral("x")); // a change, also for the empty row
    pathEdit->setText(path);

    // A valid path has the application's normal button text colour, not a special one; an invalid
    // path is red. The expected colour is taken from the running palette, so the test does not
    // depend on the desktop theme.
    const QColor expected = valid ? QGuiApplication::palette().color(QPalette::ButtonText) : QColor(Qt::red);
    QCOMPARE(textColour(pathEdit), expected);
    QCOMPARE(button(&dialog, "pushButton_weiter")->isEnabled(), valid);
    QCOMPARE(button(&dialog, "pushButton_anwenden")->isEnabled(), valid);
    // The name field shows whether defaults were computed: it is filled exactly when the path is
    // valid.
    QCOMPARE(lineEdit(&dialog, "lineEditProjektName")->text().isEmpty(), !valid);

    // A click on a disabled button has no effect, so an invalid path keeps the wizard on page 0,
    // and the check below shows that it does so without a message box.
    QTest::mouseClick(button(&dialog, "pushButton_weiter"), Qt::LeftButton);
    QCOMPARE(currentPage(&dialog), valid ? 1 : 0);
    QVERIFY(MessageBox::shownBoxes().isEmpty());
}

void TestNewProjektDialog::appIconColour_data()
{
    QTest::addColumn<QString>("existingFile"); // created in the project; empty: none
    QTest::addColumn<QString>("text");         // relative to the project; empty: empty text
    QTest::addColumn<bool>("green");

    // Green needs an existing file with a lower-case ico or png suffix. An existing jpg stays red
    // here although the file dialog offers it, because browsing converts such a file to an ico
    // first.
    QTest::newRow("existing ico") << QStringLiteral("a.ico") << QStringLiteral("a.ico") << true;
    QTest::newRow("existing png") << QStringLiteral("a.png") << QStringLiteral("a.png") << true;
    QTest::newRow("existing jpg") << QStringLiteral("a.jpg") << QStringLiteral("a.jpg") << false;
    QTest::newRow("upper-case ICO") << QStringLiteral("a.ICO") << QStringLiteral("a.ICO") << false;
    QTest::newRow("missing ico") << QString() << QStringLiteral("a.ico") << false;
    QTest::newRow("cleared") << QString() << QString() << false;
}

void TestNewProjektDialog::appIconColour()
{
    QFETCH(QString, existingFile);
    QFETCH(QString, text);
    QFETCH(bool, green);

    ProjectFolder project;
    if (!existingFile.isEmpty())
        project.write(existingFile, "icon");
    NewProjektDialog dialog;
    QLineEdit *edit = lineEdit(&dialog, "lineEdit_qt_app_icon_path");
    QCheckBox *addIcon = checkBox(&dialog, "checkBox_qt_add_app_icon");
    // Gives the field a text first, so that the row with the empty text is a change too. This also
    // ticks the check box, which is why it is unticked before the change under test.
    edit->setText(QStringLiteral("x"));
    addIcon->setChecked(false);

    // Every change ticks the check box, whatever the text is.
    edit->setText(text.isEmpty() ? QString() : project.path(text));
    QCOMPARE(textColour(edit), green ? QColor(Qt::darkGreen) : QColor(Qt::red));
    QVERIFY(addIcon->isChecked());
}

void TestNewProjektDialog::updaterIconColour_data()
{
    QTest::addColumn<QString>("existingFile");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("green");

    // The text names icon.ico while the folder contains only icon1.ico. That is enough for green,
    // so the updater field accepts a numbered variant in place of the file itself.
    QTest::newRow("numbered variant only")
        << QStringLiteral("icon1.ico") << QStringLiteral("icon.ico") << true;
    QTest::newRow("the file itself") << QStringLiteral("icon.ico") << QStringLiteral("icon.ico") << true;
    QTest::newRow("neither") << QStringLiteral("other.ico") << QStringLiteral("icon.ico") << false;
    // Differs from the application icon field, where an existing png is green.
    QTest::newRow("existing png") << QStringLiteral("icon.png") << QStringLiteral("icon.png") << false;
}

void TestNewProjektDialog::updaterIconColour()
{
    QFETCH(QString, existingFile);
    QFETCH(QString, text);
    QFETCH(bool, green);

    ProjectFolder project;
    project.write(existingFile, "icon");
    NewProjektDialog dialog;
    QLineEdit *edit = lineEdit(&dialog, "lineEdit_qt_updater_icon_path");
    edit->setText(project.path(text));
    QCOMPARE(textColour(edit), green ? QColor(Qt::darkGreen) : QColor(Qt::red));
}

void TestNewProjektDialog::navigation()
{
    ProjectFolder project;
    NewProjektDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Without a valid path the next button stays disabled and the loop below would never leave
    // page 0.
    lineEdit(&dialog, "lineEdit_path")->setText(project.proPath());
    QPushButton *back = button(&dialog, "pushButton_zurueck");
    QPushButton *next = button(&dialog, "pushButton_weiter");
    QPushButton *apply = button(&dialog, "pushButton_anwenden");

    // A failing QCOMPARE in the lambda records the failure but returns from the lambda alone, so
    // the remaining clicks still run. isVisible() gives a usable answer here because the window
    // has been exposed before.
    const auto expectPage = [&](int page) {
        QCOMPARE(currentPage(&dialog), page);
        QCOMPARE(back->isVisible(), page != 0);
        QCOMPARE(next->isVisible(), page != 3);
        QCOMPARE(apply->isVisible(), page == 3);
    };
    expectPage(0);
    // Three clicks lead from page 0 to page 3, and the buttons are checked after each of them. On
    // page 3 the next button makes way for the apply button.
    for (int page = 1; page <= 3; ++page) {
        QTest::mouseClick(next, Qt::LeftButton);
        expectPage(page);
    }
    QTest::mouseClick(back, Qt::LeftButton);
    expectPage(2);
    QTest::mouseClick(back, Qt::LeftButton);
    // Together with the click before it this goes from page 2 to page 0, where the back button has
    // to disappear again.
    QTest::mouseClick(back, Qt::LeftButton);
    expectPage(0);
    QVERIFY(dialog.isVisible());
}

void TestNewProjektDialog::applyAndCancelCloseWithoutChecks()
{
    ProjectFolder project;
    {
        NewProjektDialog dialog;
        dialog.show();
        lineEdit(&dialog, "lineEdit_path")->setText(project.proPath());
        // The apply button is shown on the last page only, which is three clicks away from the
        // first.
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(button(&dialog, "pushButton_weiter"), Qt::LeftButton);
        // No valid address, yet applying must close the dialog as accepted: the dialog does not
        // judge this field.
        lineEdit(&dialog, "lineEdit_git_remote_url")->setText(QStringLiteral("not checked at all"));
        QTest::mouseClick(button(&dialog, "pushButton_anwenden"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        // result() returns an int, and QCOMPARE needs both sides to have the same type, hence the
        // cast of the enumerator.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    {
        NewProjektDialog dialog; // path empty and invalid
        dialog.show();
        QTest::mouseClick(button(&dialog, "pushButton_abbruch"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QVERIFY(MessageBox::shownBoxes().isEmpty());
}

void TestNewProjektDialog::browsingForFiles()
{
    ProjectFolder project;
    NewProjektDialog dialog;
    dialog.show();
    QLineEdit *path = lineEdit(&dialog, "lineEdit_path");
    // The field is filled first, so a cancelled dialog that wrote its empty answer into the field
    // would be noticed.
    path->setText(project.proPath());

    FileDialog::setNextFileName(QString()); // cancelled
    QTest::mouseClick(button(&dialog, "pushButton_browse"), Qt::LeftButton);
    QCOMPARE(path->text(), project.proPath());

    QTest::mouseClick(button(&dialog, "pushButton_weiter"), Qt::LeftButton);
    const QString versionFile = project.write(QStringLiteral("src/version.h"), "// none\n");
    FileDialog::setNextFileName(versionFile);
    QTest::mouseClick(button(&dialog, "pushButtonVersionFIle"), Qt::LeftButton);
    // The browsed path stays absolute in the field, although it lies inside the project.
    // Shortening is tested separately, for a record that is opened for adjusting.
    QCOMPARE(lineEdit(&dialog, "lineEditVersionFile")->text(), versionFile);
    FileDialog::setNextFileName(QString());
    QTest::mouseClick(button(&dialog, "pushButtonVersionFIle"), Qt::LeftButton);
    QCOMPARE(lineEdit(&dialog, "lineEditVersionFile")->text(), versionFile);

    // Three clicks must give three entries in this order. A cancelled dialog counts as well, since
    // it was asked.
    QCOMPARE(FileDialog::askedCaptions(),
             (QList<QString>{QStringLiteral("Open Qt Project File"), QStringLiteral("Open Project File"),
                             QStringLiteral("Open Project File")}));
}

// Each dialog opens where the field's file lies (a relative version file counts from the project
// folder), in the project folder while the field is empty, and keeps its filter text.
void TestNewProjektDialog::dialogsOpenAtTheFieldsFolder()
{
    ProjectFolder project;
    project.write(QStringLiteral("src/version.h"), "// none\n");
    // Lies beside the project folder, so a dialog that wrongly fell back to the project folder
    // could not pass for one that used the icon's folder.
    const QString icons = project.outside() + QStringLiteral("/Grafik");
    QVERIFY(QDir().mkpath(icons));

    NewProjektDialog dialog;
    dialog.show();
    // Cancelling leaves the fields as they are, so each browse depends on the text set just before
    // it. The test looks at the folder and filter that were requested, not at a result.
    const auto browse = [&dialog](const char *name) {
        FileDialog::setNextFileName(QString()); // cancelled
        QTest::mouseClick(button(&dialog, name), Qt::LeftButton);
    };
    browse("pushButton_browse"); // no project yet: the dialog's own choice
    lineEdit(&dialog, "lineEdit_path")->setText(project.proPath());
    browse("pushButton_browse");
    QTest::mouseClick(button(&dialog, "pushButton_weiter"), Qt::LeftButton);
    // Makes sure the next browse meets an empty field, which has to lead to the project folder.
    lineEdit(&dialog, "lineEditVersionFile")->clear();
    browse("pushButtonVersionFIle");
    lineEdit(&dialog, "lineEditVersionFile")->setText(QStringLiteral("src/version.h"));
    browse("pushButtonVersionFIle");
    // The file logo.png is never created; the folder is taken from the path text even though the
    // file is missing.
    lineEdit(&dialog, "lineEdit_qt_app_icon_path")->setText(icons + QStringLiteral("/logo.png"));
    browse("pushButton_browseappicon");
    lineEdit(&dialog, "lineEdit_qt_updater_icon_path")->clear();
    browse("pushButtonBrowseIcon");

    // The six entries follow the order of the calls: nothing chosen yet, the project file's
    // folder, the project folder for the empty version field, its src folder for the relative
    // src/version.h, the icon folder, and the project folder for the empty updater field.
    QCOMPARE(FileDialog::askedFolders(),
             (QList<QString>{QString(), project.dir(), project.dir(), project.path(QStringLiteral("src")),
                             icons, project.dir()}));
    const QString image = QStringLiteral("Image (*.ico; *png; *jpg)");
    QCOMPARE(
        FileDialog::askedFilters(),
        (QList<QString>{QStringLiteral("Qt Project File (*.pro)"), QStringLiteral("Qt Project File (*.pro)"),
                        QStringLiteral("Project File (*.cpp; *.h)"),
                        QStringLiteral("Project File (*.cpp; *.h)"), image, image}));
}

// The rows cover both icon buttons with wide, tall, small and square pictures. A png or jpg is
// scaled so that its longer side is 256 while the proportions stay; an ico is taken over as it is.
void TestNewProjektDialog::iconConversion_data()
{
    QTest::addColumn<QByteArray>("buttonName");
    QTest::addColumn<QByteArray>("fieldName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("chosen"); // file name inside the project
    QTest::addColumn<QSize>("sourceSize");
    QTest::addColumn<QSize>("icoSize"); // invalid: the chosen file is used as it is

    const QByteArray app = "pushButton_browseappicon";
    const QByteArray appField = "lineEdit_qt_app_icon_path";
    const QString appCaption = QStringLiteral("Open App Icon");
    const QByteArray updater = "pushButtonBrowseIcon";
    const QByteArray updaterField = "lineEdit_qt_updater_icon_path";
    const QString updaterCaption = QStringLiteral("Open Icon File");

    // The width 512 is halved to 256, so the height goes from 256 to 128.
    QTest::newRow("app png, wide, scaled down")
        << app << appField << appCaption << QStringLiteral("logo.png") << QSize(512, 256) << QSize(256, 128);
    // Here the height is the longer side: 400 becomes 256, a factor of 0.64, which turns the width
    // 100 into 64.
    QTest::newRow("app jpg, tall") << app << appField << appCaption << QStringLiteral("photo.jpg")
                                   << QSize(100, 400) << QSize(64, 256);
    // Small pictures are enlarged: 32 by 16 is multiplied by 8.
    QTest::newRow("updater png, small, scaled up")
        << updater << updaterField << updaterCaption << QStringLiteral("small.png") << QSize(32, 16)
        << QSize(256, 128);
    QTest::newRow("updater jpg, square") << updater << updaterField << updaterCaption
                                         << QStringLiteral("sq.jpg") << QSize(300, 300) << QSize(256, 256);
    // QSize() has negative sides and is therefore invalid, which iconConversion() reads as no
    // conversion expected.
    QTest::newRow("app ico unchanged")
        << app << appField << appCaption << QStringLiteral("ready.ico") << QSize(48, 48) << QSize();
    QTest::newRow("updater ico unchanged") << updater << updaterField << updaterCaption
                                           << QStringLiteral("ready.ico") << QSize(48, 48) << QSize();
}

void TestNewProjektDialog::iconConversion()
{
    QFETCH(QByteArray, buttonName);
    QFETCH(QByteArray, fieldName);
    QFETCH(QString, caption);
    QFETCH(QString, chosen);
    QFETCH(QSize, sourceSize);
    QFETCH(QSize, icoSize);

    ProjectFolder project;
    const QString source = project.path(chosen);
    // The suffix doubles as the image format, so each row's file really contains png, jpg or ico
    // data.
    const QByteArray format = QFileInfo(chosen).suffix().toLatin1();
    writeImage(source, sourceSize, format.constData());
    // Kept from before the click, to show that the conversion writes a new file and leaves the
    // chosen one untouched.
    const QByteArray sourceBytes = project.read(chosen);
    // An older conversion is replaced.
    project.write(chosen + QStringLiteral(".ico"), "stale");

    NewProjektDialog dialog;
    dialog.show();
    // The page is set directly because the path is empty and the next button would be disabled.
    // The updater button is on page 2, the application icon button on page 1.
    widgetNamed<QStackedWidget>(&dialog, "stackedWidget")
        ->setCurrentIndex(buttonName == "pushButtonBrowseIcon" ? 2 : 1);
    FileDialog::setNextFileName(source);
    QTest::mouseClick(button(&dialog, buttonName.constData()), Qt::LeftButton);
    QCOMPARE(FileDialog::askedCaptions(), QList<QString>{caption});

    QLineEdit *field = lineEdit(&dialog, fieldName.constData());
    // Stands before the branch on purpose, so it covers the converted rows and the unchanged ones
    // alike.
    QCOMPARE(project.read(chosen), sourceBytes);
    if (!icoSize.isValid()) {
        QCOMPARE(field->text(), source);
        QCOMPARE(project.read(chosen + QStringLiteral(".ico")), QByteArray("stale"));
        return;
    }
    const QString ico = source + QStringLiteral(".ico");
    QCOMPARE(field->text(), ico);
    // The file is decoded again instead of merely being looked for: the old content would also
    // exist under this name but could not be read as an image.
    QImageReader reader(ico);
    QCOMPARE(reader.format(), QByteArray("ico"));
    const QImage written = reader.read();
    QVERIFY2(!written.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(written.size(), icoSize);
}

void TestNewProjektDialog::iconConversionFailureKeepsTheField()
{
    ProjectFolder project;
    // Has the suffix of a picture but holds plain text, so the conversion starts and fails while
    // loading.
    const QString broken = project.write(QStringLiteral("broken.png"), "this is no image");
    NewProjektDialog dialog;
    dialog.show();
    QLineEdit *field = lineEdit(&dialog, "lineEdit_qt_app_icon_path");
    field->setText(QStringLiteral("/before.ico"));

    FileDialog::setNextFileName(broken);
    // Registered before the click, because the failure is reported during it. The test also fails
    // if this message is missing.
    QTest::ignoreMessage(QtDebugMsg, "Error: Failed to load PNG image");
    QTest::mouseClick(button(&dialog, "pushButton_browseappicon"), Qt::LeftButton);
    // The earlier text survives the failed conversion, and no half-finished ico file may remain
    // next to the source.
    QCOMPARE(field->text(), QStringLiteral("/before.ico"));
    QVERIFY(!QFileInfo::exists(broken + QStringLiteral(".ico")));

    FileDialog::setNextFileName(QString()); // cancelled
    QTest::mouseClick(button(&dialog, "pushButton_browseappicon"), Qt::LeftButton);
    QCOMPARE(field->text(), QStringLiteral("/before.ico"));
    // Neither the failure nor the cancelled dialog opens a message box; the failure shows up in
    // the debug output alone.
    QVERIFY(MessageBox::shownBoxes().isEmpty());
}

// A long project name must not make the wizard wider than the screen: the header is cut short
// and the tool tip shows the whole name.
void TestNewProjektDialog::longNameInTheHeaderIsCutShort()
{
    ProjectFolder project;
    auto record = fullRecord(project.proPath(), false);
    // 150 wide letters make the name far longer than the header can show at a width of 572.
    record->projectName = QStringLiteral("Kassenbuch für den Verein ") + QString(150, QLatin1Char('W'));
    NewProjektDialog dialog(*record);
    dialog.show();
    // Width, elision and button positions are meaningful only after the window has been laid out
    // and shown.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto *header = widgetNamed<ElidingLabel>(&dialog, "label_projekt_einrichten");
    // text() still returns the whole header. Shortening affects what is drawn, so it has to be
    // asked for with isElided().
    QCOMPARE(header->text(), QLatin1Char('\'') + record->projectName + QStringLiteral("' anpassen"));
    QCOMPARE(header->toolTip(), record->projectName);
    QVERIFY(header->isElided());
    QCOMPARE(dialog.width(), 572);
    // A layout never lets the window get narrower than its minimum hint, so a header that demanded
    // its full text width would show up here.
    QVERIFY(dialog.minimumSizeHint().width() <= 572);
    QPushButton *remove = button(&dialog, "pushButton_remove_entry");
    QPushButton *cancel = button(&dialog, "pushButton_abbruch");
    QVERIFY(remove->isVisible());
    // Maps the right edge of the cancel button into the dialog's coordinates. A value above the
    // dialog's width would mean that the button is cut off.
    QVERIFY(cancel->mapTo(&dialog, QPoint(cancel->width(), 0)).x() <= dialog.width());
}

void TestNewProjektDialog::adjustModeKeepsEveryField_data()
{
    QTest::addColumn<bool>("flags");
    QTest::newRow("every flag set") << true;
    // Also the unticked "Applikation Icon" beside a stored icon path.
    QTest::newRow("every flag clear") << false;
}

void TestNewProjektDialog::adjustModeKeepsEveryField()
{
    QFETCH(bool, flags);
    ProjectFolder project;
    // A default icon exists, so showing the record passes through the icon proposal too.
    project.write(QStringLiteral("icons/appicon.ico"), "icon");
    // Serves as the input and as the reference: the record built by the dialog is compared with it
    // field by field.
    const std::unique_ptr<ProjektData> stored = fullRecord(project.proPath(), flags);

    // Registered twice because opening the dialog with a record logs the line twice, and each call
    // accounts for one message.
    QTest::ignoreMessage(QtDebugMsg, "   NewProjektDialog()");
    QTest::ignoreMessage(QtDebugMsg, "   NewProjektDialog()");
    NewProjektDialog dialog(*stored);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("'Kassenbuch' anpassen"));
    QCOMPARE(widgetNamed<QLabel>(&dialog, "label_projekt_einrichten")->text(),
             QStringLiteral("'Kassenbuch' anpassen"));
    // The project file of a stored entry cannot be exchanged by browsing, while the button for
    // removing the entry becomes available.
    QVERIFY(!button(&dialog, "pushButton_browse")->isEnabled());
    QVERIFY(!button(&dialog, "pushButton_remove_entry")->isHidden());
    QCOMPARE(button(&dialog, "pushButton_remove_entry")->text(), QStringLiteral("Eintrag entfernen"));
    QCOMPARE(currentPage(&dialog), 0);

    ProjektDataList list{QString()};
    // The caller owns the record that createRecord() returns, hence the unique_ptr. It is declared
    // after the list, so it is destroyed before the list that it names as owner.
    const std::unique_ptr<ProjektData> created(dialog.createRecord(&list));
    QVERIFY(created->isValid());
    QCOMPARE(created->getOwnerList(), &list);
    QCOMPARE(created->dataVersion, DATA_VERSION);
    // The id is carried over from the stored record, in contrast to a new project, which gets its
    // id from the time the dialog was opened.
    QCOMPARE(created->projectId, stored->projectId);
    QCOMPARE(created->projectName, stored->projectName);
    QCOMPARE(created->proFilePath, stored->proFilePath);
    QCOMPARE(created->installerName, stored->installerName);
    QCOMPARE(created->versionIdentifier, stored->versionIdentifier);
    QCOMPARE(created->versionFile, stored->versionFile);
    QCOMPARE(created->installerTitle, stored->installerTitle);
    QCOMPARE(created->publisher, stored->publisher);
    QCOMPARE(created->startMenuDir, stored->startMenuDir);
    QCOMPARE(created->onlineRepoUrl, stored->onlineRepoUrl);
    QCOMPARE(created->packageName, stored->packageName);
    QCOMPARE(created->description, stored->description);
    QCOMPARE(created->updaterIconPath, stored->updaterIconPath);
    QCOMPARE(created->installerEnabled, flags);
    QCOMPARE(created->onlineRepo, flags);
    QCOMPARE(created->addStartMenuLink, flags);
    QCOMPARE(created->addDesktopLink, flags);
    QCOMPARE(created->addGpl3Licence, flags);
    QCOMPARE(created->startAfterInstall, flags);
    QCOMPARE(created->addUpdaterLib, flags);
    // Also checks the two locked check boxes, this one and the daily backup: the user cannot
    // change them, but a stored value has to pass through in both states.
    QCOMPARE(created->removeShadowBuild, flags);
    QCOMPARE(created->moveFilesToSrcDir, flags);
    // Any change of the icon path ticks this box, as appIconColour() shows. With the flag clear,
    // the stored value must therefore prevail over the tick caused by filling in the path, while
    // the path itself is kept.
    QCOMPARE(created->addAppIcon, flags);
    QCOMPARE(created->appIconPath, stored->appIconPath);
    QCOMPARE(created->gitInit, flags);
    QCOMPARE(created->gitDailyBackup, flags);
    QCOMPARE(created->gitInitReadme, flags);
    QCOMPARE(created->gitAddGitignore, flags);
    QCOMPARE(created->gitAddRemote, flags);
    QCOMPARE(created->gitRemoteUrl, stored->gitRemoteUrl);
    QCOMPARE(created->readmeInitText, stored->readmeInitText);
    QCOMPARE(created->overwriteReadme, flags);
}

void TestNewProjektDialog::versionFileInsideTheProjectBecomesRelative_data()
{
    QTest::addColumn<QString>("stored"); // "<project>" and "<outside>" stand for the folders
    QTest::addColumn<QString>("shown");

    // The project folder is cut off, leaving src/version.h. A path that is already relative and
    // one outside the project pass unchanged.
    QTest::newRow("absolute inside") << QStringLiteral("<project>/src/version.h")
                                     << QStringLiteral("src/version.h");
    QTest::newRow("relative") << QStringLiteral("main.cpp") << QStringLiteral("main.cpp");
    QTest::newRow("absolute outside")
        << QStringLiteral("<outside>/version.h") << QStringLiteral("<outside>/version.h");
}

void TestNewProjektDialog::versionFileInsideTheProjectBecomesRelative()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    ProjectFolder project;
    // Takes the text by value because replace() changes it in place. The folders are temporary and
    // unknown when the rows are written, so the placeholders are filled in here.
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("<project>"), project.dir())
            .replace(QStringLiteral("<outside>"), project.outside());
    };
    std::unique_ptr<ProjektData> record = fullRecord(project.proPath(), true);
    record->versionFile = expand(stored);

    NewProjektDialog dialog(*record);
    QCOMPARE(lineEdit(&dialog, "lineEditVersionFile")->text(), expand(shown));
    // A record can be created without an owner list. The shortened path has to reach the record as
    // well as the field.
    const std::unique_ptr<ProjektData> created(dialog.createRecord(nullptr));
    QCOMPARE(created->versionFile, expand(shown));
}

void TestNewProjektDialog::newRecordCarriesTheOpeningTime()
{
    // The clock is read on both sides of the constructor, so the id must lie between before and
    // after, both ends included.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    NewProjektDialog dialog;
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // Until the clock has moved on: a record stamped when it is created, not when the dialog
    // opened, then carries a later time.
    QVERIFY(QTest::qWaitFor([after] { return QDateTime::currentMSecsSinceEpoch() > after; }, 20000));

    const std::unique_ptr<ProjektData> first(dialog.createRecord(nullptr));
    // A second record from the same dialog has to carry the same id, since the time belongs to the
    // dialog and not to the call.
    const std::unique_ptr<ProjektData> second(dialog.createRecord(nullptr));
    QVERIFY(first->projectId >= before);
    QVERIFY(first->projectId <= after);
    QCOMPARE(second->projectId, first->projectId);
    QVERIFY(first->getOwnerList() == nullptr);
    QCOMPARE(first->dataVersion, DATA_VERSION);
}

void TestNewProjektDialog::removal_data()
{
    // The answer is stored as int because this type needs no further registration as a column;
    // removal() converts it back.
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
}

void TestNewProjektDialog::removal()
{
    QFETCH(int, answer);
    ProjectFolder project;
    const std::unique_ptr<ProjektData> stored = fullRecord(project.proPath(), true);
    NewProjektDialog dialog(*stored);
    // The spy records emissions from the moment it is created, so it has to exist before the
    // remove button is clicked.
    QSignalSpy removed(&dialog, &NewProjektDialog::removeClicked);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The question names what the field holds now.
    lineEdit(&dialog, "lineEditProjektName")->setText(QStringLiteral("Kasse neu"));

    // Queued before the click, since the question is asked and answered while the click is being
    // handled.
    MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
    QTest::mouseClick(button(&dialog, "pushButton_remove_entry"), Qt::LeftButton);

    const QList<MessageBox::Shown> boxes = MessageBox::shownBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().icon, QMessageBox::Question);
    QCOMPARE(boxes.first().title, QStringLiteral("Eintrag 'Kasse neu' löschen?"));
    QCOMPARE(boxes.first().text, QStringLiteral("Wollen sie den Eintrag 'Kasse neu' wirklich entfernen?\n"
                                                "Die lokalen Datein werden nicht gelöscht."));
    // Yes and No, with no third button that would need handling of its own.
    QCOMPARE(boxes.first().buttons.size(), 2);

    if (answer == QMessageBox::Yes) {
        QCOMPARE(removed.size(), 1);
        // The signal carries the id of the stored record, the number set in fullRecord(), and not
        // its name, which has just been edited.
        QCOMPARE(removed.first().first().value<qulonglong>(), qulonglong(1234567890123));
        QVERIFY(!dialog.isVisible());
        // Confirmed removal closes the dialog as rejected. The signal alone announces the removal,
        // so code that acts on an accepted dialog does not take the entry for an edited one.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    } else {
        // After No nothing is emitted, the dialog stays open and the unsaved name is still in the
        // field.
        QCOMPARE(removed.size(), 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(lineEdit(&dialog, "lineEditProjektName")->text(), QStringLiteral("Kasse neu"));
    }
}

// The class is declared in a source file and uses Q_OBJECT, so the moc output has to be included
// after it, as the next line does.
FENNWERK_TEST_MAIN(TestNewProjektDialog)
#include "tst_newprojektdialog.moc"
