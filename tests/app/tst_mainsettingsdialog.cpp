#include "app/mainsettingsdialog.h"
#include "data/identity.h"
#include "data/toolpaths.h"
#include "kestrup/stylehandler.h"
#include "platform/launch.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"
#include "platform/toolplaces.h"
#include "widgets/filedialog.h"
#include "widgets/switch.h"

#include "tests/support/kitsafetemporarydir.h"
#include "tests/support/testmain.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Opens the store afresh for each call instead of keeping one object, so a test reads what the
// dialog wrote through an object of its own. Used as a temporary, it is destroyed at the end of
// the statement, and QSettings writes out pending changes then.
QSettings settingsStore()
{
    return Platform::settingsStore(Identity::organizationName, Identity::applicationName);
}

// A missing key and a stored empty text both come back as an empty string; a test that must tell
// them apart asks contains() as well.
QString stored(const QString &key)
{
    return settingsStore().value(key).toString();
}

// Builds the whole style sheet text, since the tests compare the complete string: a different
// blank or semicolon in the dialog's sheet counts as a different border.
QString border(const QString &colour)
{
    return QStringLiteral("QLineEdit { border: 1px solid ") + colour + QStringLiteral("; }");
}

// Initialised before main() runs. That works because border() only joins strings and needs no
// application object.
const QString kGreen = border(QStringLiteral("darkGreen"));
const QString kRed = border(QStringLiteral("red"));

// The autostart entries of the program: values of the Run key on Windows (in the test's own
// registry key), desktop entries anywhere below the test's HOME elsewhere.
QStringList autostartEntries()
{
#ifdef Q_OS_WIN
    QStringList found;
    // Const, so this object can only read the key; the entry itself is removed in cleanup().
    const QSettings run(Platform::autostartLocation(), QSettings::NativeFormat);
    for (const QString &name : run.childKeys()) {
        // The key may hold values of other names; only the exact name counts, so the result has no
        // entry or one.
        if (name == QLatin1String("Fennwerk"))
            found << name;
    }
#else
    QStringList found;
    // The Hidden filter also lets the iterator descend into folders whose names begin with a dot,
    // such as .config; without it an entry below such a folder would be missed and the tests would
    // take autostart for switched off.
    QDirIterator it(TestEnvironment::root(), {QStringLiteral("Fennwerk.desktop")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
#endif
    // The strings differ by platform: value names on Windows, full file paths elsewhere. Callers
    // compare only their number, apart from cleanup(), which deletes the paths on the other
    // systems.
    return found;
}

// A program installed on the system, as a user enters it in the git field.
QString installedProgram()
{
#ifdef Q_OS_WIN
    // The running test program is sure to exist, so the git field can be shown a valid absolute
    // path without git being installed.
    return QCoreApplication::applicationFilePath();
#else
    // Rows that expect a green git field need git at exactly this place on the test machine.
    return QStringLiteral("/usr/bin/git");
#endif
}

// Windows file names ignore letter case: "kestrup.pro" is "Kestrup.pro" there.
#ifdef Q_OS_WIN
constexpr bool kCaseSensitiveFiles = false;
#else
// Decides one expectation in pathValidation_data(): a folder with only "kestrup.pro" is red where
// case counts and green where it does not.
constexpr bool kCaseSensitiveFiles = true;
#endif

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// _data for the rows of its namesake. init() and cleanup() surround each row, not each function,
// so rows share no files or settings. The helpers stand under plain private, where Qt Test does
// not take them for tests.
class TestMainSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void form_data();
    void form();
    void embedsSwitchAndThemeSelector();
    void destructorHandsTheSelectorBack();

    void pathValidation_data();
    void pathValidation();
    void typingIntoTheKitFieldStoresEachChange();
    void pathsValid();
    void realLinuxToolsAreValid();
    void storedPathsAreValidatedByTheConstructor_data();
    void storedPathsAreValidatedByTheConstructor();
    void loadSettingsShowsStoredValues();
    void buildDirsFieldIsStoredUnchanged();

    void gitRadioButtons_data();
    void gitRadioButtons();
    void autostartSwitch();
    void storedAutostartIsRegisteredAgain();

    void browseButtons_data();
    void browseButtons();
    void cancelKeepsEditedPath();
    void installerFrameworkHintFollowsTheKit();
    void installerFrameworkField_data();
    void installerFrameworkField();
    void invalidFieldNamesWhereItLooked_data();
    void invalidFieldNamesWhereItLooked();
    void browseStartsAtTheFieldsFolder_data();
    void browseStartsAtTheFieldsFolder();

private:
    // The caller owns the dialog, which therefore ends with the test function and before the style
    // handler it was given.
    std::unique_ptr<MainSettingsDialog> makeDialog();
    // Usable only between init() and cleanup(), as m_dir is null outside them. Data functions run
    // before init(), which is why their rows carry "@" or "<t>" in place of the folder.
    QString temp(const QString &relative) const { return m_dir->path() + QLatin1Char('/') + relative; }
    void createFile(const QString &relative);
    void putOnSearchPath(const QStringList &programs);

    // Shared by the dialogs of all tests. A dialog borrows the theme selector from it and gives it
    // back when destroyed, so the handler has to outlive each dialog.
    std::unique_ptr<StyleHandler> m_themeHandler;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The search path as it was when the program started, kept as raw bytes so that it can be put
    // back without any conversion.
    QByteArray m_path;
};

// Runs once before the first test. PATH has to be saved here, because later tests replace it.
void TestMainSettingsDialog::initTestCase()
{
    m_path = qgetenv("PATH");
    m_themeHandler = std::make_unique<StyleHandler>(Identity::organizationName, Identity::applicationName,
                                                    false, QStringList{QStringLiteral("Fusion")});
}

// Qt Test calls this while the application object still exists. The handler has a combo box, and
// widgets must not be destroyed after the application object.
void TestMainSettingsDialog::cleanupTestCase()
{
    m_themeHandler.reset();
}

// Clears what an earlier row may have left behind, including prepared answers and recorded
// questions of the file dialog, so that a row that broke off early cannot answer the next one.
void TestMainSettingsDialog::init()
{
    settingsStore().clear();
    FileDialog::clearAnswers();
    FileDialog::clearAsked();
    m_dir = std::make_unique<QTemporaryDir>(kitSafeTemporaryDir());
    // If this check fails, Qt Test does not run the test function for the row.
    QVERIFY(m_dir->isValid());
}

// Also runs after a failed row, which is why PATH, settings and autostart entries are put back
// here and not at the end of the tests.
void TestMainSettingsDialog::cleanup()
{
    qputenv("PATH", m_path);
    // A failed row keeps its folder so that its files can be looked at. The flag has to be set
    // before reset(), as the destructor of QTemporaryDir decides by it.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
    settingsStore().clear();
#ifdef Q_OS_WIN
    // Only the program's own value is removed; anything else under the key stays.
    QSettings(Platform::autostartLocation(), QSettings::NativeFormat).remove(QStringLiteral("Fennwerk"));
#else
    // On these systems the entries are full paths, so each can be deleted as it was found. Without
    // this, the "no entry yet" checks of the autostart tests would depend on the order of the
    // tests.
    for (const QString &entry : autostartEntries())
        QFile::remove(entry);
#endif
}

// Settings, files and PATH that a test wants the constructor to see must be in place before this
// call.
std::unique_ptr<MainSettingsDialog> TestMainSettingsDialog::makeDialog()
{
    return std::make_unique<MainSettingsDialog>(m_themeHandler.get());
}

// Creates a small executable script below the test's folder, missing parent folders included, and
// overwrites a file already there. The checks in here return from this helper only: a failure is
// recorded for the running test, but the caller goes on to its next line.
void TestMainSettingsDialog::createFile(const QString &relative)
{
    const QString path = temp(relative);
    // Since parents are made as needed, a path like "bin/windeployqt/x" turns the tool's name into
    // a folder; one row of pathValidation_data() relies on that.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

// Puts stand-in tools into a folder of their own at the front of the search path.
void TestMainSettingsDialog::putOnSearchPath(const QStringList &programs)
{
    // With an empty list no folder is made. Its name still goes to the front of PATH, where a
    // lookup finds nothing in it and goes on to the next folder.
    for (const QString &program : programs)
        createFile(QStringLiteral("searchpath/") + program);
    qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(temp(QStringLiteral("searchpath")))) +
                        QDir::listSeparator().toLatin1() + m_path);
}

// One row per widget. The text column is read through the "text" property, so labels, buttons and
// line edits fit into the same table.
void TestMainSettingsDialog::form_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("paths section") << "label_8"
                                   << "Programmpfade:" << true;
    QTest::newRow("kit browse") << "pushButtonBrowseQTDir"
                                << "Browse" << true;
    QTest::newRow("git browse") << "pushButtonBrowseGitExe"
                                << "Browse" << true;
    QTest::newRow("library browse") << "pushButtonKestrupLibPath"
                                    << "Browse" << true;
    QTest::newRow("mingw browse") << "pushButtonMinGW"
                                  << "Browse" << true;
    QTest::newRow("program section") << "label_9"
                                     << "Fennwerk:" << true;
    QTest::newRow("autostart") << "label_4"
                               << "Autostart" << true;
    QTest::newRow("build dirs") << "label_3"
                                << "AutoDeleteBuildDirsIn" << true;
    // The field and its browse button are disabled in the form, unlike the other path rows; its
    // empty text follows from the settings being cleared before each row.
    QTest::newRow("build dirs field") << "lineEditDleteBuildDirs"
                                      << "" << false;
    QTest::newRow("build dirs browse") << "pushButtonAutoDelBuildDirsbrowse"
                                       << "Browse" << false;
    QTest::newRow("git") << "label_5"
                         << "Git" << true;
    QTest::newRow("git gui") << "radioButtonGitGUI"
                             << "GUI" << true;
    QTest::newRow("git bash") << "radioButtonGitBash"
                              << "Bash" << true;
    QTest::newRow("theme") << "label_6"
                           << "Theme" << true;
    QTest::newRow("installer framework") << "label_installerFramework"
                                         << "Installer Framework" << true;
    QTest::newRow("installer framework browse") << "pushButtonInstallerFramework"
                                                << "Browse" << true;
}

// The checks of title, size, captions and buttons do not depend on the row and are simply repeated
// for each one.
void TestMainSettingsDialog::form()
{
    QFETCH(QString, objectName);
    QFETCH(QString, text);
    QFETCH(bool, enabled);

    auto dialog = makeDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Einstellungen"));
    // Measured before the dialog is shown; embedsSwitchAndThemeSelector() checks that showing it
    // leaves the size alone.
    QCOMPARE(dialog->size(), QSize(479, 397));

    // Searched as a plain QWidget because the rows name labels, push buttons, radio buttons and a
    // line edit.
    auto *widget = dialog->findChild<QWidget *>(objectName);
    QVERIFY(widget);
    // An unknown property would give an empty text, so the row with an empty text shows only that
    // nothing is displayed.
    QCOMPARE(widget->property("text").toString(), text);
    QCOMPARE(widget->isEnabled(), enabled);

    // The four path rows carry their captions in front of their fields.
    const QStringList captions{QStringLiteral("QT Kit Dir"), QStringLiteral("Git Exe"),
                               QStringLiteral("KestrupLibPath"), QStringLiteral("MinGW Ordner")};
    // The captions are searched by their text and not by object name, so a label may be renamed in
    // the form, but its wording may not change.
    QStringList labels;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        labels << label->text();
    for (const QString &caption : captions)
        QVERIFY2(labels.contains(caption), qPrintable(caption));

    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    // Compares the complete set of flags: a further standard button fails here just as a missing
    // one does.
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

// The switch and the theme selector are not part of the plain form checks; this test looks at
// where they were placed in its layouts.
void TestMainSettingsDialog::embedsSwitchAndThemeSelector()
{
    // Must be announced before the dialog is made. The test fails if the message does not come, so
    // this line also checks the constructor's log output, leading blanks included.
    QTest::ignoreMessage(QtDebugMsg, "   MainSettingsDialog()");
    auto dialog = makeDialog();

    auto *autostartLayout = dialog->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout_autostart"));
    auto *stateLabel = dialog->findChild<QLabel *>(QStringLiteral("label_einausautostart"));
    auto *autostart = dialog->findChild<Switch *>();
    QVERIFY(autostartLayout && stateLabel && autostart);
    QCOMPARE(autostart->parent(), dialog.get());
    QVERIFY(autostartLayout->indexOf(stateLabel) >= 0);
    // indexOf() gives -1 for a widget that is not in the layout. As the label's index is known to
    // be 0 or more, a greater one proves both that the switch is in the layout and that it stands
    // behind the label.
    QVERIFY(autostartLayout->indexOf(autostart) > autostartLayout->indexOf(stateLabel));
    // The blank at the end belongs to the text, here and in "Ein ".
    QCOMPARE(stateLabel->text(), QStringLiteral("Aus "));

    auto *themeLayout = dialog->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout_theme"));
    QVERIFY(themeLayout);
    QComboBox *selector = m_themeHandler->combobox();
    QVERIFY(themeLayout->indexOf(selector) >= 0);
    // window() climbs to the topmost parent, so this holds however deep the selector is nested in
    // the dialog.
    QCOMPARE(selector->window(), dialog.get());

    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // A layout may enlarge its window when it is shown if the embedded widgets need more room; the
    // fixed size shows that they fit.
    QCOMPARE(dialog->size(), QSize(479, 397));
}

// The selector belongs to the style handler's side and is only lent to the dialog. As a QObject
// deletes its children, the dialog has to take it out of its own tree before it is gone.
void TestMainSettingsDialog::destructorHandsTheSelectorBack()
{
    auto dialog = makeDialog();
    // A QPointer becomes null when its object is deleted, so the check after reset() can tell a
    // surviving selector from a dangling address.
    QPointer<QComboBox> selector = m_themeHandler->combobox();
    QTest::ignoreMessage(QtDebugMsg, "   ~MainSettingsDialog()");
    dialog.reset();
    QVERIFY(selector);
    // Without a parent no other widget will delete it, and the next dialog can take it over.
    QCOMPARE(selector->parent(), nullptr);

    // A second dialog takes the same selector again.
    dialog = makeDialog();
    QCOMPARE(selector->window(), dialog.get());
}

// A row describes what is typed, which files exist, what must then be stored and which border the
// field shows. Storing and checking are separate results: an invalid path is stored as well, in
// its tidied form, and only the border turns red.
void TestMainSettingsDialog::pathValidation_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");          // "@" stands for the temporary folder
    QTest::addColumn<QStringList>("files");      // created below the temporary folder
    QTest::addColumn<QStringList>("searchPath"); // stand-ins on the search path
    QTest::addColumn<QString>("expectedStored");
    QTest::addColumn<bool>("valid");

    // Names come from the platform, so the same row creates and looks for the file with the ending
    // that programs have on the system running the test.
    const QString windeployqt = Platform::executableName(QStringLiteral("windeployqt"));
    const QString make = Platform::executableName(QStringLiteral("mingw32-make"));
    const QString git = Platform::executableName(QStringLiteral("git"));
    const QString kit = QStringLiteral("QtKitDirPath");

    // "bin" is typed and "bin/" stored: the tool's file name can then be appended to the stored
    // value directly.
    QTest::newRow("kit folder gets its slash") << "lineEditQTDir" << kit << "@Qt/6.6.2/mingw_64/bin"
                                               << QStringList{"Qt/6.6.2/mingw_64/bin/" + windeployqt}
                                               << QStringList() << "@Qt/6.6.2/mingw_64/bin/" << true;
    // The counterpart: a slash already there is not doubled.
    QTest::newRow("kit folder with slash") << "lineEditQTDir" << kit << "@Qt/6.6.2/mingw_64/bin/"
                                           << QStringList{"Qt/6.6.2/mingw_64/bin/" + windeployqt}
                                           << QStringList() << "@Qt/6.6.2/mingw_64/bin/" << true;
    // Pasted as users paste it: stored in the kept form the lookups derive from.
    QTest::newRow("kit folder pasted in quotes, with blanks")
        << "lineEditQTDir" << kit << " \"@Qt/6.6.2/mingw_64/bin\" " << QStringList{"Qt/6.6.2/mingw_64/bin/" + windeployqt}
        << QStringList() << "@Qt/6.6.2/mingw_64/bin/" << true;
    // Repeated slashes inside the path collapse in the stored value, so one folder is not kept in
    // two spellings.
    QTest::newRow("kit folder with doubled slashes")
        << "lineEditQTDir" << kit << "@Qt//6.6.2/mingw_64//bin" << QStringList{"Qt/6.6.2/mingw_64/bin/" + windeployqt}
        << QStringList() << "@Qt/6.6.2/mingw_64/bin/" << true;
#ifdef Q_OS_WIN
    // These rows exist only on Windows, because elsewhere a backslash is an ordinary character of
    // a file name and not a separator.
    QTest::newRow("kit folder with backslashes")
        << "lineEditQTDir" << kit << "@Qt\\6.6.2\\mingw_64\\bin" << QStringList{"Qt/6.6.2/mingw_64/bin/" + windeployqt}
        << QStringList() << "@Qt/6.6.2/mingw_64/bin/" << true;
    QTest::newRow("kit folder mixed, final backslash")
        << "lineEditQTDir" << kit << "@Qt\\6.6.2/mingw_64\\bin\\" << QStringList{"Qt/6.6.2/mingw_64/bin/" + windeployqt}
        << QStringList() << "@Qt/6.6.2/mingw_64/bin/" << true;
    // Here the value names a file: the separators are turned, but no slash is added at the end.
    QTest::newRow("git program with backslashes")
        << "lineEditGitExe" << "GitExePath" << "@Git\\bin\\git.exe" << QStringList{"Git/bin/git.exe"}
        << QStringList() << "@Git/bin/git.exe" << true;
    QTest::newRow("library folder with backslashes")
        << "lineEditKestrupLib" << "KestrupLibPath" << "@Kestrup\\kestrup" << QStringList{"Kestrup/kestrup/Kestrup.pro"}
        << QStringList() << "@Kestrup/kestrup/" << true;
#endif
    // Linux Qt kits have no deployment tool; their qmake marks them. On Windows the kit must hold
    // windeployqt.exe.
#ifdef Q_OS_WIN
    const bool linuxTools = false;
#else
    // The expected result of the rows whose folder holds only "qmake" or "make": green here, red
    // on Windows.
    const bool linuxTools = true;
#endif
    QTest::newRow("kit folder with qmake only")
        << "lineEditQTDir" << kit << "@qt6/bin" << QStringList{"qt6/bin/qmake"} << QStringList()
        << "@qt6/bin/" << linuxTools;
    // "qmake6" and "moc" beside each other are not enough, since the file has to be called exactly
    // "qmake".
    QTest::newRow("kit folder with neither deployment tool nor qmake")
        << "lineEditQTDir" << kit << "@qt6/bin" << QStringList{"qt6/bin/qmake6", "qt6/bin/moc"}
        << QStringList() << "@qt6/bin/" << false;
    // The folder does not exist, yet its path is stored and gets the slash. A half-typed path is
    // therefore not lost; it is only marked.
    QTest::newRow("missing kit folder") << "lineEditQTDir" << kit << "@nothing/here" << QStringList()
                                        << QStringList() << "@nothing/here/" << false;
    // Empty stays empty and does not become "/", which would name the root folder. The red border
    // presumes that the test machine has no such tool on its own search path, as putOnSearchPath()
    // keeps the machine's folders.
    QTest::newRow("empty kit, tool not on the search path")
        << "lineEditQTDir" << kit << "" << QStringList() << QStringList() << "" << false;
    // An empty kit field is valid if the tool can be started by its bare name from the search
    // path.
    QTest::newRow("empty kit, tool on the search path")
        << "lineEditQTDir" << kit << "" << QStringList() << QStringList{windeployqt} << "" << true;
    // The file "x" below it makes the tool's name a folder. Something of the right name is there,
    // but it is no program, so the field must be red.
    QTest::newRow("deployment tool is a folder")
        << "lineEditQTDir" << kit << "@bin" << QStringList{"bin/" + windeployqt + "/x"} << QStringList()
        << "@bin/" << false;

    QTest::newRow("installed git program")
        << "lineEditGitExe"
        << "GitExePath"
        << installedProgram() << QStringList() << QStringList() << installedProgram() << true;
    QTest::newRow("git program in a folder of its own")
        << "lineEditGitExe"
        << "GitExePath"
        << "@Git/bin/" + git << QStringList{"Git/bin/" + git} << QStringList() << "@Git/bin/" + git << true;
    // A bare program name is stored as it is, without a folder or a slash, and looked up on the
    // search path.
    QTest::newRow("git on the search path")
        << "lineEditGitExe"
        << "GitExePath" << git << QStringList() << QStringList{git} << git << true;
    // An existing folder typed into the git field gets the slash like any folder, but the field
    // wants the program itself, so it is red although git lies in that folder.
    QTest::newRow("git folder is not the program")
        << "lineEditGitExe"
        << "GitExePath"
        << "@Git/bin" << QStringList{"Git/bin/" + git} << QStringList() << "@Git/bin/" << false;
    // Unlike the kit and MinGW fields, an empty git field is never taken as "use the search path":
    // the program must at least be named.
    QTest::newRow("empty git stays empty") << "lineEditGitExe"
                                           << "GitExePath"
                                           << "" << QStringList() << QStringList() << "" << false;

    QTest::newRow("library folder") << "lineEditKestrupLib"
                                    << "KestrupLibPath"
                                    << "@Kestrup" << QStringList{"Kestrup/Kestrup.pro"} << QStringList()
                                    << "@Kestrup/" << true;
    // The library that comes with Fennwerk, as it is in the source tree.
    const QString ownLibrary = QDir::cleanPath(QStringLiteral(FENNWERK_TEST_DATA_DIR "/../kestrup"));
    // The stored value is the cleaned path plus one slash. cleanPath() resolved the ".." and left
    // no slash at the end, so the expectation can append it.
    QTest::newRow("Fennwerk's own library folder") << "lineEditKestrupLib"
                                                   << "KestrupLibPath" << ownLibrary << QStringList()
                                                   << QStringList() << ownLibrary + QLatin1Char('/') << true;
    // The file differs from the wanted "Kestrup.pro" only in its first letter, so the result
    // depends on whether the file system heeds case.
    QTest::newRow("library folder without project file")
        << "lineEditKestrupLib"
        << "KestrupLibPath"
        << "@Kestrup" << QStringList{"Kestrup/kestrup.pro"} << QStringList() << "@Kestrup/" << !kCaseSensitiveFiles;
    QTest::newRow("mingw folder") << "lineEditMinGW"
                                  << "QtMinGWDirPath"
                                  << "@mingw1120_64/bin" << QStringList{"mingw1120_64/bin/" + make}
                                  << QStringList() << "@mingw1120_64/bin/" << true;
    // Linux tool chains have make, no mingw32-make; Windows needs mingw32-make.exe.
    QTest::newRow("tool chain folder with make only")
        << "lineEditMinGW"
        << "QtMinGWDirPath"
        << "@usr/bin" << QStringList{"usr/bin/make"} << QStringList() << "@usr/bin/" << linuxTools;
    // Both names end in "make", which shows that the whole file name is compared and not a part of
    // it.
    QTest::newRow("tool chain folder with neither make program")
        << "lineEditMinGW"
        << "QtMinGWDirPath"
        << "@usr/bin" << QStringList{"usr/bin/gmake", "usr/bin/cmake"} << QStringList() << "@usr/bin/"
        << false;
    // The same rule as for the kit: an empty field is green when the search path offers the tool.
    QTest::newRow("empty mingw, tool on the search path")
        << "lineEditMinGW"
        << "QtMinGWDirPath"
        << "" << QStringList() << QStringList{make} << "" << true;
}

// Files and search path are prepared first, because the border is decided at the moment the text
// changes.
void TestMainSettingsDialog::pathValidation()
{
    QFETCH(QString, field);
    QFETCH(QString, key);
    QFETCH(QString, typed);
    QFETCH(QStringList, files);
    QFETCH(QStringList, searchPath);
    QFETCH(QString, expectedStored);
    QFETCH(bool, valid);

    for (const QString &file : files)
        createFile(file);
    putOnSearchPath(searchPath);
    // The fetched values are local copies, so the real folder can be put in here; the row itself
    // keeps its "@". Rows without "@" pass unchanged.
    typed.replace(QLatin1Char('@'), m_dir->path() + QLatin1Char('/'));
    expectedStored.replace(QLatin1Char('@'), m_dir->path() + QLatin1Char('/'));

    // Start from a value that differs from the one under test, so that setting it is a change.
    settingsStore().setValue(key, QStringLiteral("/start/value/"));
    auto dialog = makeDialog();
    auto *lineEdit = dialog->findChild<QLineEdit *>(field);
    QVERIFY(lineEdit);

    lineEdit->setText(typed);
    QCOMPARE(stored(key), expectedStored);
    // For the rows with an empty text this proves that the emptiness was stored: the comparison
    // above would also hold if the key were gone.
    QVERIFY(settingsStore().contains(key));
    // Only the stored value is tidied. The field keeps what was typed, quotes and missing slash
    // included, so the text does not change under the user's hands.
    QCOMPARE(lineEdit->text(), typed);
    QCOMPARE(lineEdit->styleSheet(), valid ? kGreen : kRed);
}

// Types key by key where pathValidation() sets the text at once. If the dialog wrote its slash
// back into the field after each key, "/tmp" would grow into something like "/t/m/p/" and the
// final path could never be reached.
void TestMainSettingsDialog::typingIntoTheKitFieldStoresEachChange()
{
    createFile(QStringLiteral("Qt/6.6.2/mingw_64/bin/") +
               Platform::executableName(QStringLiteral("windeployqt")));
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *lineEdit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditQTDir"));
    QVERIFY(lineEdit);

    lineEdit->clear();
    // Stops one letter early: "bi" names no existing folder, so the last key must lead from red to
    // green.
    QTest::keyClicks(lineEdit, m_dir->path() + QStringLiteral("/Qt/6.6.2/mingw_64/bi"));
    QCOMPARE(lineEdit->styleSheet(), kRed);
    QTest::keyClicks(lineEdit, QStringLiteral("n"));
    QCOMPARE(stored(QStringLiteral("QtKitDirPath")),
             m_dir->path() + QStringLiteral("/Qt/6.6.2/mingw_64/bin/"));
    QCOMPARE(lineEdit->styleSheet(), kGreen);
}

// Shows that one wrong field makes the whole answer false, and that the answer follows the fields
// as they change without a new dialog.
void TestMainSettingsDialog::pathsValid()
{
    createFile(QStringLiteral("kit/") + Platform::executableName(QStringLiteral("windeployqt")));
    createFile(QStringLiteral("lib/Kestrup.pro"));
    createFile(QStringLiteral("mingw/") + Platform::executableName(QStringLiteral("mingw32-make")));
    createFile(QStringLiteral("git/") + Platform::executableName(QStringLiteral("git")));

    auto dialog = makeDialog();
    const auto field = [&dialog](const char *name) {
        return dialog->findChild<QLineEdit *>(QLatin1String(name));
    };
    // Without settings the kit and library fields are empty and their tools are nowhere.
    QVERIFY(!dialog->pathsValid());

    field("lineEditQTDir")->setText(temp(QStringLiteral("kit")));
    field("lineEditKestrupLib")->setText(temp(QStringLiteral("lib")));
    // No folder "nomingw" was created, so the MinGW field is wrong while kit and library are
    // already right.
    field("lineEditMinGW")->setText(temp(QStringLiteral("nomingw")));
    QVERIFY(!dialog->pathsValid());
    field("lineEditMinGW")->setText(temp(QStringLiteral("mingw")));
    field("lineEditGitExe")
        ->setText(temp(QStringLiteral("git/")) + Platform::executableName(QStringLiteral("git")));
    QVERIFY(dialog->pathsValid());

    // The git field alone is emptied: it is not optional, even with the other three valid.
    field("lineEditGitExe")->setText(QString());
    QVERIFY(!dialog->pathsValid());
    field("lineEditGitExe")->setText(installedProgram());
    QVERIFY(dialog->pathsValid());
}

// Debian's own Qt kit and make, as a Linux user enters them: the kit folder holds qmake but no
// deployment tool, the tool chain folder make but no mingw32-make.
void TestMainSettingsDialog::realLinuxToolsAreValid()
{
#ifdef Q_OS_WIN
    QSKIP("Linux tool folders");
#else
    // These two lines check the machine and not the dialog. A missing package is reported with its
    // name here instead of as a red field further down.
    QVERIFY2(QFileInfo(QStringLiteral("/usr/lib/qt6/bin/qmake")).isExecutable(), "qmake6 is not installed");
    QVERIFY2(QFileInfo(QStringLiteral("/usr/bin/make")).isExecutable(), "make is not installed");
    createFile(QStringLiteral("lib/Kestrup.pro"));
    auto dialog = makeDialog();
    const auto field = [&dialog](const char *name) {
        return dialog->findChild<QLineEdit *>(QLatin1String(name));
    };
    // Entered without a slash at the end, the tool chain folder below with one; both must be
    // stored with exactly one.
    field("lineEditQTDir")->setText(QStringLiteral("/usr/lib/qt6/bin"));
    field("lineEditMinGW")->setText(QStringLiteral("/usr/bin/"));
    field("lineEditGitExe")->setText(installedProgram());
    field("lineEditKestrupLib")->setText(temp(QStringLiteral("lib")));

    QCOMPARE(field("lineEditQTDir")->styleSheet(), kGreen);
    QCOMPARE(field("lineEditMinGW")->styleSheet(), kGreen);
    QCOMPARE(stored(QStringLiteral("QtKitDirPath")), QStringLiteral("/usr/lib/qt6/bin/"));
    QCOMPARE(stored(QStringLiteral("QtMinGWDirPath")), QStringLiteral("/usr/bin/"));
    QVERIFY(dialog->pathsValid());
#endif
}

// An empty key means that nothing is broken. The other rows spoil one setting each, so that each
// of the four paths is shown to count by itself.
void TestMainSettingsDialog::storedPathsAreValidatedByTheConstructor_data()
{
    QTest::addColumn<QString>("brokenKey");

    QTest::newRow("all valid") << QString();
    QTest::newRow("kit") << "QtKitDirPath";
    QTest::newRow("git") << "GitExePath";
    QTest::newRow("library") << "KestrupLibPath";
    QTest::newRow("mingw") << "QtMinGWDirPath";
}

void TestMainSettingsDialog::storedPathsAreValidatedByTheConstructor()
{
    QFETCH(QString, brokenKey);

    createFile(QStringLiteral("kit/") + Platform::executableName(QStringLiteral("windeployqt")));
    createFile(QStringLiteral("lib/Kestrup.pro"));
    createFile(QStringLiteral("mingw/") + Platform::executableName(QStringLiteral("mingw32-make")));
    {
        // The settings object lives in a block of its own, so its changes are written out before
        // the dialog is made and reads them.
        QSettings settings = settingsStore();
        settings.setValue(QStringLiteral("QtKitDirPath"), temp(QStringLiteral("kit/")));
        settings.setValue(QStringLiteral("GitExePath"), installedProgram());
        settings.setValue(QStringLiteral("KestrupLibPath"), temp(QStringLiteral("lib/")));
        settings.setValue(QStringLiteral("QtMinGWDirPath"), temp(QStringLiteral("mingw/")));
        // Overwrites one of the good values set above with a folder that was never created.
        if (!brokenKey.isEmpty())
            settings.setValue(brokenKey, temp(QStringLiteral("gone/")));
    }
    auto dialog = makeDialog();
    // No field is touched: the verdict comes from the stored values alone.
    QCOMPARE(dialog->pathsValid(), brokenKey.isEmpty());
}

// Display does not depend on validity: most of these folders do not exist on the test machine and
// still have to appear exactly as stored.
void TestMainSettingsDialog::loadSettingsShowsStoredValues()
{
    {
        QSettings settings = settingsStore();
        // Stored without its slash on purpose: the field has to show it so, while the settings
        // hold it with the slash after loading.
        settings.setValue(QStringLiteral("QtKitDirPath"), QStringLiteral("C:/Qt/6.6.2/mingw_64/bin"));
        settings.setValue(QStringLiteral("GitExePath"), installedProgram());
        settings.setValue(QStringLiteral("KestrupLibPath"), QStringLiteral("../Kestrup/"));
        settings.setValue(QStringLiteral("QtMinGWDirPath"), QStringLiteral("C:/Qt/Tools/mingw1120_64/bin/"));
        settings.setValue(QStringLiteral("QtAutoRemoveBuildDirsDir"), QStringLiteral("C:/builds"));
    }
    auto dialog = makeDialog();
    const auto text = [&dialog](const char *name) {
        return dialog->findChild<QLineEdit *>(QLatin1String(name))->text();
    };
    QCOMPARE(text("lineEditQTDir"), QStringLiteral("C:/Qt/6.6.2/mingw_64/bin"));
    QCOMPARE(text("lineEditGitExe"), installedProgram());
    QCOMPARE(text("lineEditKestrupLib"), QStringLiteral("../Kestrup/"));
    QCOMPARE(text("lineEditMinGW"), QStringLiteral("C:/Qt/Tools/mingw1120_64/bin/"));
    QCOMPARE(text("lineEditDleteBuildDirs"), QStringLiteral("C:/builds"));
    // Loading validated the kit path and wrote it back with its slash.
    QCOMPARE(stored(QStringLiteral("QtKitDirPath")), QStringLiteral("C:/Qt/6.6.2/mingw_64/bin/"));

    // A value stored behind the dialog's back shows with the next load.
    settingsStore().setValue(QStringLiteral("KestrupLibPath"), QStringLiteral("/src/Kestrup/"));
    // Loads again into the same dialog, so the fields must take the new value although they
    // already hold one.
    dialog->loadSettings();
    QCOMPARE(text("lineEditKestrupLib"), QStringLiteral("/src/Kestrup/"));

    // Without settings the git field shows the platform's git program.
    settingsStore().clear();
    // A new dialog after the clearing: the first one still shows its old texts.
    auto fresh = makeDialog();
    QCOMPARE(fresh->findChild<QLineEdit *>(QStringLiteral("lineEditGitExe"))->text(),
             Platform::executableName(QStringLiteral("git")));
    // The default is not merely displayed. It is written to the settings, so other code finds a
    // program name there.
    QCOMPARE(stored(QStringLiteral("GitExePath")), Platform::executableName(QStringLiteral("git")));
}

// This path is outside the checks of the tool folders: no slash is added, no border is set, and
// the text is stored as it is.
void TestMainSettingsDialog::buildDirsFieldIsStoredUnchanged()
{
    auto dialog = makeDialog();
    auto *lineEdit = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditDleteBuildDirs"));
    QVERIFY(lineEdit);
    lineEdit->setText(QStringLiteral("C:/no/slash"));
    QCOMPARE(stored(QStringLiteral("QtAutoRemoveBuildDirsDir")), QStringLiteral("C:/no/slash"));
    QCOMPARE(lineEdit->styleSheet(), QString());
}

// An invalid QVariant stands for a key that does not exist, which a bool column could not express.
void TestMainSettingsDialog::gitRadioButtons_data()
{
    QTest::addColumn<QVariant>("storedChoice");
    QTest::addColumn<bool>("bashShown");

    QTest::newRow("nothing stored") << QVariant() << true;
    QTest::newRow("bash stored") << QVariant(true) << true;
    QTest::newRow("gui stored") << QVariant(false) << false;
}

// The stored value runs against its key's name: true under "AppGitGui" means Bash, and false means
// GUI. Both directions are checked, from the settings to the buttons and back.
void TestMainSettingsDialog::gitRadioButtons()
{
    QFETCH(QVariant, storedChoice);
    QFETCH(bool, bashShown);

    // An invalid value must not be stored, or the key would exist and the row "nothing stored"
    // would no longer test the default.
    if (storedChoice.isValid())
        settingsStore().setValue(QStringLiteral("AppGitGui"), storedChoice);
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *bash = dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonGitBash"));
    auto *gui = dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonGitGUI"));
    QVERIFY(bash && gui);
    QCOMPARE(bash->isChecked(), bashShown);
    QCOMPARE(gui->isChecked(), !bashShown);
    // Showing the stored choice does not store anything.
    QCOMPARE(settingsStore().contains(QStringLiteral("AppGitGui")), storedChoice.isValid());

    // The stored choice changes with the click, without Ok being pressed.
    QTest::mouseClick(gui, Qt::LeftButton);
    QVERIFY(gui->isChecked());
    QCOMPARE(settingsStore().value(QStringLiteral("AppGitGui")).toBool(), false);
    QTest::mouseClick(bash, Qt::LeftButton);
    QVERIFY(bash->isChecked());
    QCOMPARE(settingsStore().value(QStringLiteral("AppGitGui")).toBool(), true);
}

// Follows one switch through three places that have to agree: the label beside it, the stored
// setting and the entry the system reads at login.
void TestMainSettingsDialog::autostartSwitch()
{
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *autostart = dialog->findChild<Switch *>();
    auto *stateLabel = dialog->findChild<QLabel *>(QStringLiteral("label_einausautostart"));
    QVERIFY(autostart && stateLabel);
    QVERIFY(!autostart->isChecked());
    QCOMPARE(stateLabel->text(), QStringLiteral("Aus "));
    // Opening the dialog must neither store a choice nor register anything; otherwise looking at
    // the settings would already change them.
    QVERIFY(!settingsStore().contains(QStringLiteral("AppAutostart")));
    QVERIFY(autostartEntries().isEmpty());

    QTest::mouseClick(autostart, Qt::LeftButton);
    QVERIFY(autostart->isChecked());
    QCOMPARE(stateLabel->text(), QStringLiteral("Ein "));
    QCOMPARE(settingsStore().value(QStringLiteral("AppAutostart")).toBool(), true);
    // Exactly one, so that no second entry is left in another place.
    QCOMPARE(autostartEntries().size(), 1);

    QTest::mouseClick(autostart, Qt::LeftButton);
    QVERIFY(!autostart->isChecked());
    QCOMPARE(stateLabel->text(), QStringLiteral("Aus "));
    QCOMPARE(settingsStore().value(QStringLiteral("AppAutostart")).toBool(), false);
    // Switching off has to delete the entry, since the system starts the program by the entry and
    // knows nothing of the setting.
    QVERIFY(autostartEntries().isEmpty());
}

// The setting may say "on" while the entry is gone. Building a dialog is enough to restore it:
// nothing is clicked or shown here.
void TestMainSettingsDialog::storedAutostartIsRegisteredAgain()
{
    settingsStore().setValue(QStringLiteral("AppAutostart"), true);
    QVERIFY(autostartEntries().isEmpty());
    auto dialog = makeDialog();
    QVERIFY(dialog->findChild<Switch *>()->isChecked());
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("label_einausautostart"))->text(),
             QStringLiteral("Ein "));
    QCOMPARE(autostartEntries().size(), 1);
}

// An empty answer stands for a cancelled file dialog. Folder rows expect a slash added to the
// stored value; the git row names a program and the build dirs row an unchecked folder, so both
// are stored as picked.
void TestMainSettingsDialog::browseButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expectedStored");

    QTest::newRow("kit") << "pushButtonBrowseQTDir"
                         << "lineEditQTDir"
                         << "QtKitDirPath"
                         << "Open QTDir, e.g. C:/Qt/6.6.2/mingw_64/bin/"
                         << "/picked/Qt/6.6.2/gcc_64/bin"
                         << "/picked/Qt/6.6.2/gcc_64/bin/";
    QTest::newRow("git") << "pushButtonBrowseGitExe"
                         << "lineEditGitExe"
                         << "GitExePath"
                         << "Open Git Executable"
                         << installedProgram() << installedProgram();
    QTest::newRow("library") << "pushButtonKestrupLibPath"
                             << "lineEditKestrupLib"
                             << "KestrupLibPath"
                             << "Open Kestrup Library, ../Kestrup/"
                             << "/picked/Kestrup"
                             << "/picked/Kestrup/";
    QTest::newRow("mingw") << "pushButtonMinGW"
                           << "lineEditMinGW"
                           << "QtMinGWDirPath"
                           << "Open MinGW Directory, e.g. C:/Qt/Tools/mingw1120_64/bin/"
                           << "/picked/mingw/bin"
                           << "/picked/mingw/bin/";
    QTest::newRow("installer framework") << "pushButtonInstallerFramework"
                                         << "lineEditInstallerFramework"
                                         << "InstallerFrameworkBinDirPath"
                                         << "Open Installer Framework bin Directory, e.g. "
                                            "C:/Qt/Tools/QtInstallerFramework/4.7/bin/"
                                         << "/picked/ifw/bin"
                                         << "/picked/ifw/bin/";
    QTest::newRow("build dirs") << "pushButtonAutoDelBuildDirsbrowse"
                                << "lineEditDleteBuildDirs"
                                << "QtAutoRemoveBuildDirsDir"
                                << "Open remove Build-Dirs Directory"
                                << "/picked/builds"
                                << "/picked/builds";
    // Cancelling must leave both the field and the setting alone: "/before/" stays, and the empty
    // answer is not taken for an emptied field.
    QTest::newRow("kit cancelled") << "pushButtonBrowseQTDir"
                                   << "lineEditQTDir"
                                   << "QtKitDirPath"
                                   << "Open QTDir, e.g. C:/Qt/6.6.2/mingw_64/bin/"
                                   << ""
                                   << "/before/";
    QTest::newRow("git cancelled") << "pushButtonBrowseGitExe"
                                   << "lineEditGitExe"
                                   << "GitExePath"
                                   << "Open Git Executable"
                                   << ""
                                   << "/before/";
}

void TestMainSettingsDialog::browseButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, key);
    QFETCH(QString, caption);
    QFETCH(QString, answer);
    QFETCH(QString, expectedStored);

    // Gives each row a known earlier value, so that the cancel rows have something that could be
    // lost.
    settingsStore().setValue(key, QStringLiteral("/before/"));
    auto dialog = makeDialog();
    auto *lineEdit = dialog->findChild<QLineEdit *>(field);
    QVERIFY(lineEdit);
    // Read from the field instead of assumed, because loading decides what it shows.
    const QString before = lineEdit->text();

    // Supplies the answer in advance; otherwise the test would wait for a user at a file dialog.
    FileDialog::setNextFileName(answer);
    // The build dirs button is disabled in the form; its slot still works when invoked.
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), qPrintable(QStringLiteral("on_") + button + "_clicked")));
    // The list must hold exactly this caption, so the slot asked once and with the right question.
    QCOMPARE(FileDialog::askedCaptions(), QStringList{caption});
    // The picked path stands in the field as it was answered; a slash is added only to the stored
    // value, as with typed text.
    QCOMPARE(lineEdit->text(), answer.isEmpty() ? before : answer);
    QCOMPARE(stored(key), expectedStored);
}

// Paths are stored while they are edited, so Cancel closes the dialog but does not bring the old
// values back. Ok is tried as well to show that the buttons differ only in the dialog's result.
void TestMainSettingsDialog::cancelKeepsEditedPath()
{
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEditMinGW"))->setText(QStringLiteral("/edited/mingw"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(stored(QStringLiteral("QtMinGWDirPath")), QStringLiteral("/edited/mingw/"));

    // The same dialog is opened a second time, with another path, so that the value checked at the
    // end cannot stem from the first round.
    dialog->show();
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEditMinGW"))->setText(QStringLiteral("/edited/again"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(stored(QStringLiteral("QtMinGWDirPath")), QStringLiteral("/edited/again/"));
}

// The column "valid" speaks of the field alone. The dialog as a whole stays valid in each row,
// because installerFrameworkField() expects pathsValid() to be true even where this field is red.
void TestMainSettingsDialog::installerFrameworkField_data()
{
    QTest::addColumn<bool>("frameworkBelowQt"); // the kit's Qt root holds Tools/QtInstallerFramework/4.7
    QTest::addColumn<QString>("typed");         // <t> is the test's folder
    QTest::addColumn<QString>("expectedStored");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("toolTip");

    const QString binarycreator = Platform::executableName(QStringLiteral("binarycreator"));
    const QString derived = QStringLiteral("<t>/Qt/Tools/QtInstallerFramework/4.7/bin/");
    // Nothing is stored for a derived folder: the stored value stays empty while placeholder and
    // tooltip name the folder found.
    QTest::newRow("empty, derived folder found")
        << true << ""
        << "" << true << kGreen << "leer: " + derived
        << "Leer: der Ordner unter dem Qt-Ordner wird genommen. Gefunden: " + derived + binarycreator;
    // Nothing to mend in an empty field; the check before a release names the missing tool.
    QTest::newRow("empty, nothing below the Qt folder")
        << false << ""
        << "" << true << QString()
        << "leer: unter dem Qt-Ordner gesucht (kein Versionsordner in <t>/Qt/Tools/QtInstallerFramework/)"
        << "Leer: der Ordner wird unter dem Qt-Ordner gesucht. Nicht gefunden: kein Versionsordner in "
           "<t>/Qt/Tools/QtInstallerFramework/";
    // The folder typed in is used although nothing lies below the Qt folder. The empty placeholder
    // column means that the test does not check the placeholder.
    QTest::newRow("own folder with the tools") << false << "<t>/ifw/bin"
                                               << "<t>/ifw/bin/" << true << kGreen << ""
                                               << "Gefunden: <t>/ifw/bin/" + binarycreator;
    // Red, but only a release's installer steps need it: projects can still be added and edited.
    QTest::newRow("own folder without the tools")
        << true << "<t>/leer"
        << "<t>/leer/" << false << kRed << ""
        << "Nicht gefunden. Gesucht: <t>/leer/" + binarycreator +
               "\nNur die Installer- und Repository-Schritte eines Release brauchen ihn; Projekte lassen "
               "sich trotzdem hinzufügen und bearbeiten.";
}

// An empty installer framework field names what it would take from the kit; typing a kit changes
// that at once, without reopening the dialog.
void TestMainSettingsDialog::installerFrameworkHintFollowsTheKit()
{
    const QString binarycreator = Platform::executableName(QStringLiteral("binarycreator"));
    // From "Qt/6.6.2/gcc_64/bin/" the Qt root is three folders up. There
    // "Tools/QtInstallerFramework/4.7/bin/" is found, which the next line creates.
    createFile(QStringLiteral("Qt/6.6.2/gcc_64/bin/") + Platform::executableName(QStringLiteral("windeployqt")));
    createFile(QStringLiteral("Qt/Tools/QtInstallerFramework/4.7/bin/") + binarycreator);
    // The test has to begin without a kit, whatever the general preparation does.
    settingsStore().remove(QStringLiteral("QtKitDirPath"));
    forgetInstallerFrameworkBinDirectory();
    auto dialog = makeDialog();
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditInstallerFramework"));
    // Without a kit there is no Qt root to search below, and the tooltip says that instead of
    // naming a folder.
    QVERIFY2(field->toolTip().contains(QStringLiteral("kein Qt Kit eingestellt")), qPrintable(field->toolTip()));

    // Only the kit field is changed; the hint in the other field has to follow by itself.
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEditQTDir"))
        ->setText(temp(QStringLiteral("Qt/6.6.2/gcc_64/bin/")));
    const QString derived =
        QDir::toNativeSeparators(temp(QStringLiteral("Qt/Tools/QtInstallerFramework/4.7/bin/")));
    // The placeholder names the folder, the tooltip checked next the full path of the program in
    // it.
    QCOMPARE(field->placeholderText(), QStringLiteral("leer: ") + derived);
    QCOMPARE(field->toolTip(), QStringLiteral("Leer: der Ordner unter dem Qt-Ordner wird genommen. Gefunden: ") +
                                   derived + binarycreator);
    forgetInstallerFrameworkBinDirectory();
}

// Optional: empty keeps the folder derived from the kit; a folder typed in must hold the tools.
void TestMainSettingsDialog::installerFrameworkField()
{
    // Three things are tested together: what is stored, how the field looks, and that none of it
    // blocks the dialog as a whole.
    QFETCH(bool, frameworkBelowQt);
    QFETCH(QString, typed);
    QFETCH(QString, expectedStored);
    QFETCH(bool, valid);
    QFETCH(QString, styleSheet);
    QFETCH(QString, placeholder);
    QFETCH(QString, toolTip);
    // Takes its text by value, since replace() changes it in place. Separators are turned as well,
    // because the dialog shows paths in the system's own spelling.
    const auto place = [this](QString text) {
        return QDir::toNativeSeparators(text.replace(QLatin1String("<t>"), m_dir->path()));
    };
    const QString binarycreator = Platform::executableName(QStringLiteral("binarycreator"));
    createFile(QStringLiteral("Qt/6.6.2/gcc_64/bin/") +
               Platform::executableName(QStringLiteral("windeployqt")));
    createFile(QStringLiteral("lib/Kestrup.pro"));
    createFile(QStringLiteral("mingw/") + Platform::executableName(QStringLiteral("mingw32-make")));
    createFile(QStringLiteral("ifw/bin/") + binarycreator);
    // The folder exists but is empty, so the red border comes from the missing tool and not from a
    // missing folder.
    QVERIFY(QDir().mkpath(temp(QStringLiteral("leer"))));
    // Created in each row, so that in the row without a framework only the version folder is
    // missing; that is the case its expected text describes.
    QVERIFY(QDir().mkpath(temp(QStringLiteral("Qt/Tools/QtInstallerFramework"))));
    if (frameworkBelowQt)
        createFile(QStringLiteral("Qt/Tools/QtInstallerFramework/4.7/bin/") + binarycreator);
    // The other four paths are made valid, so pathsValid() could turn false only because of the
    // installer framework field.
    settingsStore().setValue(QStringLiteral("QtKitDirPath"), temp(QStringLiteral("Qt/6.6.2/gcc_64/bin/")));
    settingsStore().setValue(QStringLiteral("KestrupLibPath"), temp(QStringLiteral("lib/")));
    settingsStore().setValue(QStringLiteral("QtMinGWDirPath"), temp(QStringLiteral("mingw/")));
    settingsStore().setValue(QStringLiteral("GitExePath"), installedProgram());
    forgetInstallerFrameworkBinDirectory();

    auto dialog = makeDialog();
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditInstallerFramework"));
    QVERIFY(field);
    QCOMPARE(field->text(), QString());
    QVERIFY(dialog->pathsValid());
    // Works on a copy: "typed" is asked again at the end, where an empty field is left out of the
    // last comparison.
    QString typedText = typed;
    field->setText(typedText.replace(QLatin1String("<t>"), m_dir->path()));

    QString storedText = expectedStored;
    QCOMPARE(stored(QStringLiteral("InstallerFrameworkBinDirPath")),
             storedText.replace(QLatin1String("<t>"), m_dir->path()));
    // An expected empty style sheet counts as valid too. In the row "own folder without the tools"
    // the field is red and the expected sheet is not empty, which gives false, as the row says.
    QCOMPARE(field->styleSheet() == kGreen || styleSheet.isEmpty(), valid);
    // Holds in the red row too: the framework is needed for installer steps only and must not keep
    // anyone from working with projects.
    QVERIFY(dialog->pathsValid());
    QCOMPARE(dialog->invalidPathFields(), QStringList());
    QCOMPARE(field->styleSheet(), styleSheet);
    // An empty expectation compares the placeholder with itself, so it is checked only in the rows
    // that name one.
    QCOMPARE(field->placeholderText(), placeholder.isEmpty() ? field->placeholderText() : place(placeholder));
    QCOMPARE(field->toolTip(), place(toolTip));
    // The release steps take what the field says.
    if (!typed.isEmpty())
        QCOMPARE(binaryCreatorPath(), stored(QStringLiteral("InstallerFrameworkBinDirPath")) + binarycreator);
    forgetInstallerFrameworkBinDirectory();
}

// The kit rows take the searched paths from the same platform function instead of listing them, so
// their text follows when another tool is accepted. "<path>" is filled in by the test, as the
// search path is set only there.
void TestMainSettingsDialog::invalidFieldNamesWhereItLooked_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed"); // <t> is the test's folder
    QTest::addColumn<QString>("toolTip");

    const QString deploy = Platform::executableName(QStringLiteral("windeployqt"));
    QTest::newRow("kit folder without tools")
        << "lineEditQTDir"
        << "<t>/kit"
        << "Nicht gefunden. Gesucht: " + QStringList(Platform::qtKitProgramPaths("<t>/kit/")).join(", ");
    // The library folder is looked through for a single file, so the tooltip names one path and no
    // list.
    QTest::newRow("library folder without the project") << "lineEditKestrupLib"
                                                        << "<t>/lib"
                                                        << "Nicht gefunden. Gesucht: <t>/lib/Kestrup.pro";
    // An empty kit field leaves the tools to the search path.
    QTest::newRow("empty kit field, tools not on the search path")
        << "lineEditQTDir"
        << ""
        << "Nicht gefunden. Gesucht: " + QStringList(Platform::qtKitProgramPaths(QString())).join(", ") +
               " im Suchpfad: <path>";
}

// A red field says where its tool was looked for.
void TestMainSettingsDialog::invalidFieldNamesWhereItLooked()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, toolTip);
    QVERIFY(QDir().mkpath(temp(QStringLiteral("nothing"))));
    // Replaces PATH completely, where putOnSearchPath() only adds to it. A tool installed on the
    // machine would otherwise turn the empty kit field green. cleanup() puts the old value back.
    qputenv("PATH", QFile::encodeName(temp(QStringLiteral("nothing"))));
    // The field has to hold something before the test sets its text: setting an empty text in an
    // empty field is no change, and the check would not run again.
    settingsStore().setValue(field == QLatin1String("lineEditQTDir") ? QStringLiteral("QtKitDirPath")
                                                                     : QStringLiteral("KestrupLibPath"),
                             QStringLiteral("/before/"));
    auto dialog = makeDialog();
    auto *lineEdit = dialog->findChild<QLineEdit *>(field);
    // Neither "kit" nor "lib" was created, so the tooltip must name places in folders that do not
    // exist.
    lineEdit->setText(typed.replace(QLatin1String("<t>"), m_dir->path()));
    QCOMPARE(lineEdit->styleSheet(), kRed);
    // The order matters: "<t>" is filled in and the separators are turned first, then "<path>" is
    // replaced. The folders of the search path thus stay exactly as the platform function gives
    // them.
    QCOMPARE(lineEdit->toolTip(),
             QDir::toNativeSeparators(toolTip.replace(QLatin1String("<t>"), m_dir->path()))
                 .replace(QLatin1String("<path>"), Platform::searchPathFolders().join(QStringLiteral(", "))));
}

// The expected folder is where the file dialog should open. It is given without a slash at the
// end, whichever way the field was filled.
void TestMainSettingsDialog::browseStartsAtTheFieldsFolder_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value"); // "@" stands for the temporary folder
    QTest::addColumn<QString>("expectedFolder");

    QTest::newRow("kit folder") << "pushButtonBrowseQTDir"
                                << "lineEditQTDir"
                                << "@Qt/bin/"
                                << "@Qt/bin";
    QTest::newRow("library folder without slash") << "pushButtonKestrupLibPath"
                                                  << "lineEditKestrupLib"
                                                  << "@Kestrup"
                                                  << "@Kestrup";
    QTest::newRow("mingw folder") << "pushButtonMinGW"
                                  << "lineEditMinGW"
                                  << "@Qt/bin"
                                  << "@Qt/bin";
    // The field names a file, so the dialog opens in the folder that contains it.
    QTest::newRow("git program: its folder") << "pushButtonBrowseGitExe"
                                             << "lineEditGitExe"
                                             << "@Git/bin/git.exe"
                                             << "@Git/bin";
    // "Qt/gone" does not exist but "Qt" does, so browsing begins at the nearest place that is
    // left.
    QTest::newRow("folder that is gone: its parent") << "pushButtonBrowseQTDir"
                                                     << "lineEditQTDir"
                                                     << "@Qt/gone/"
                                                     << "@Qt";
    // Without a value no folder is passed on, so the expected text is empty.
    QTest::newRow("empty field") << "pushButtonMinGW"
                                 << "lineEditMinGW"
                                 << ""
                                 << "";
    // "git" has no folder part. It must not be taken for a file in the current folder, so this row
    // expects an empty text as well.
    QTest::newRow("bare program name") << "pushButtonBrowseGitExe"
                                       << "lineEditGitExe"
                                       << "git"
                                       << "";
}

void TestMainSettingsDialog::browseStartsAtTheFieldsFolder()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, expectedFolder);
    // Creates the folders the rows point to; "Qt/gone" is left out on purpose for the row about
    // the parent.
    QVERIFY(QDir().mkpath(temp(QStringLiteral("Qt/bin"))));
    QVERIFY(QDir().mkpath(temp(QStringLiteral("Kestrup"))));
    createFile(QStringLiteral("Git/bin/git.exe"));
    value.replace(QLatin1Char('@'), m_dir->path() + QLatin1Char('/'));
    expectedFolder.replace(QLatin1Char('@'), m_dir->path() + QLatin1Char('/'));

    auto dialog = makeDialog();
    dialog->findChild<QLineEdit *>(field)->setText(value);
    // The dialog is answered as cancelled, because only the folder it was asked to start in is of
    // interest.
    FileDialog::setNextFileName(QString());
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), qPrintable(QStringLiteral("on_") + button + "_clicked")));
    // One entry only: the slot must ask once, and with an empty folder where the field gives none.
    QCOMPARE(FileDialog::askedFolders(), QList<QString>{expectedFolder});
}

// The .moc file included below holds the meta-object code for the class, which is defined in a
// .cpp file with Q_OBJECT; it has to come after the class definition.
FENNWERK_TEST_MAIN(TestMainSettingsDialog)
#include "tst_mainsettingsdialog.moc"
