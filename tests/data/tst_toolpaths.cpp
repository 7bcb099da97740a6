/*
 * Checks the lookups of the tool paths against values written to the settings store: what they
 * return for a missing, empty or differently typed value, and which debug line they leave. Further
 * slots build a small Qt folder tree in a temporary folder and check which Installer Framework
 * version is chosen from it, and how that choice is kept. A slot writes its settings first and
 * calls the lookup afterwards. The store and the remembered framework folder outlive a slot, so
 * init() and cleanup() reset both around each data row.
 */
#include "data/toolpaths.h"
#include "data/identity.h"
#include "platform/pastedpath.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"
#include "platform/toolplaces.h"

#include "tests/support/kitsafetemporarydir.h"
#include "tests/support/messagecollector.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Lookup = std::function<QString()>;

// Gives a new QSettings on each call. Used as a temporary it is destroyed at the end of the
// statement, and its destructor writes pending changes out, so a value set in one line is there
// for the lookup in the next.
QSettings settingsStore()
{
    return Platform::settingsStore(Identity::organizationName, Identity::applicationName);
}

// Lets the data rows name a lookup by text. gitUsesBash() is wrapped to give "true" or "false", so
// that it fits the same expected column as the paths. An unknown name gives an empty function, and
// calling that throws std::bad_function_call, so a new lookup needs a branch here before a row can
// use it.
Lookup lookupNamed(const QString &name)
{
    if (name == QLatin1String("qtKitDirectory"))
        return qtKitDirectory;
    if (name == QLatin1String("qtRootDirectory"))
        return qtRootDirectory;
    if (name == QLatin1String("minGwDirectory"))
        return minGwDirectory;
    if (name == QLatin1String("updaterLibraryDirectory"))
        return updaterLibraryDirectory;
    if (name == QLatin1String("gitExecutablePath"))
        return gitExecutablePath;
    if (name == QLatin1String("gitUsesBash"))
        return [] { return gitUsesBash() ? QStringLiteral("true") : QStringLiteral("false"); };
    return {};
}

} // namespace

class TestToolPaths : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lookupsWithoutStoredValues_data();
    void lookupsWithoutStoredValues();
    void lookupsWithStoredValues_data();
    void lookupsWithStoredValues();
    void lookupsSeeChangesAtOnce();

    void installerFrameworkFolderChoice_data();
    void installerFrameworkFolderChoice();
    void installerFrameworkFolderIsKeptOnceFound();
    void installerFrameworkFolderIsLookedForAgainWhileMissing();
    void installerFrameworkFolderWithoutQtRootIsRelative();
    void installerFrameworkFolderFromTheSettings_data();
    void installerFrameworkFolderFromTheSettings();

    void programOrFolder_data();
    void programOrFolder();

private:
    // Returns an empty string when a folder or file cannot be made, so callers check the result
    // before they store it as the kit.
    QString makeQtRoot(const QStringList &versionFolders, const QStringList &versionFiles = {});
    // Held by pointer so that each data row gets a new folder and cleanup() decides when the old
    // one is removed. It is null outside the span from init() to cleanup(), and so in the _data()
    // functions too, which Qt Test calls before init().
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestToolPaths::init()
{
    settingsStore().clear();
    // A framework folder found by an earlier row would otherwise be returned again, whatever this
    // row sets up.
    forgetInstallerFrameworkBinDirectory();
    // The Qt root ends after the first "Qt/" in the kit path. If the temporary path had a folder
    // named Qt higher up, the root would end there and not at the tree built by makeQtRoot().
    m_dir = std::make_unique<QTemporaryDir>(kitSafeTemporaryDir());
    QVERIFY(m_dir->isValid());
}

void TestToolPaths::cleanup()
{
    // After a failure the folder stays on disk for inspection. This has to be set before the
    // reset, because the destructor is what removes the folder.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
    settingsStore().clear();
    forgetInstallerFrameworkBinDirectory();
}

// Builds <tmp>/Qt/Tools/QtInstallerFramework/<version>/bin/ for each version folder (plus plain
// files next to them) and returns the kit folder below that Qt root.
QString TestToolPaths::makeQtRoot(const QStringList &versionFolders, const QStringList &versionFiles)
{
    // The framework folder is made even when no version is asked for, so an empty list gives an
    // existing folder without versions in it.
    const QString framework = m_dir->path() + QStringLiteral("/Qt/Tools/QtInstallerFramework/");
    const QString kit = m_dir->path() + QStringLiteral("/Qt/6.6.2/mingw_64/bin/");
    if (!QDir().mkpath(kit) || !QDir().mkpath(framework))
        return QString();
    for (const QString &version : versionFolders) {
        if (!QDir().mkpath(framework + version + QStringLiteral("/bin")))
            return QString();
    }
    for (const QString &name : versionFiles) {
        QFile file(framework + name);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
    }
    return kit;
}

void TestToolPaths::lookupsWithoutStoredValues_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("debugLines");

    // The Qt root is derived from the kit path, so a missing kit leaves the same line for both
    // lookups.
    const QStringList kitNotSet{QStringLiteral("QtKitDirPath wurde nicht festgelegt!")};
    QTest::newRow("kit") << "qtKitDirectory" << QString() << kitNotSet;
    QTest::newRow("qt root") << "qtRootDirectory" << QString() << kitNotSet;
    QTest::newRow("mingw") << "minGwDirectory" << QString()
                           << QStringList{QStringLiteral("QtMinGWDirPath wurde nicht festgelegt!")};
    QTest::newRow("updater library") << "updaterLibraryDirectory" << QString()
                                     << QStringList{QStringLiteral("KestrupLibPath wurde nicht festgelegt!")};
    // The one path here with a fallback: without a stored value the bare program name is returned,
    // and the missing setting is still reported.
    QTest::newRow("git falls back to the platform's program name")
        << "gitExecutablePath" << Platform::executableName(QStringLiteral("git"))
        << QStringList{QStringLiteral("GitExePath wurde nicht festgelegt!")};
    QTest::newRow("git bash is the default") << "gitUsesBash"
                                             << "true" << QStringList();
}

void TestToolPaths::lookupsWithoutStoredValues()
{
    QFETCH(QString, lookup);
    QFETCH(QString, expected);
    QFETCH(QStringList, debugLines);

    QString result;
    QStringList lines;
    {
        // The collector lives just for the lookup, so messages from the comparisons below stay out
        // of it. Its lines must be copied out before the block ends.
        MessageCollector log;
        result = lookupNamed(lookup)();
        lines = log.debugLines();
    }
    QCOMPARE(result, expected);
    QCOMPARE(lines, debugLines);
}

void TestToolPaths::lookupsWithStoredValues_data()
{
    QTest::addColumn<QString>("key");
    // A QVariant, so that paths and the Git flag can share one column.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("debugLines");

    // The form in which folder lookups return a path: forward slashes and one slash at the end.
    // The rows below with other spellings expect exactly this text.
    const QString kit = QStringLiteral("C:/Qt/6.6.2/mingw_64/bin/");
    QTest::newRow("kit") << "QtKitDirPath" << QVariant(kit) << "qtKitDirectory" << kit << QStringList();
    QTest::newRow("qt root ends after the first Qt/") << "QtKitDirPath" << QVariant(kit) << "qtRootDirectory"
                                                      << "C:/Qt/" << QStringList();
    // The cut comes after the first "Qt/": "/home/me/Qt/Qt/6.6.2/gcc_64/bin/" gives
    // "/home/me/Qt/", not "/home/me/Qt/Qt/".
    QTest::newRow("qt root of a nested Qt folder")
        << "QtKitDirPath" << QVariant(QStringLiteral("/home/me/Qt/Qt/6.6.2/gcc_64/bin/")) << "qtRootDirectory"
        << "/home/me/Qt/" << QStringList();
    // A kit is set but contains no "Qt/", so the root is empty and no line is logged. The line
    // about the missing setting belongs to an empty kit.
    QTest::newRow("qt root is case-sensitive")
        << "QtKitDirPath" << QVariant(QStringLiteral("C:/qt/6.6.2/mingw_64/bin/")) << "qtRootDirectory"
        << QString() << QStringList();
    // Stored as typed by an older version, or by hand in the registry: the lookups derive from
    // the kept form.
    const QString pasted = QStringLiteral("C:\\Qt\\6.6.2\\mingw_64\\bin");
    // Where a backslash is an ordinary character in file names it must not be turned into a slash,
    // so these rows exist only where it separates folders.
    const bool backslashSeparates = PastedPath::systemSeparators() == PastedPath::Separators::BackslashToo;
    if (backslashSeparates) {
        QTest::newRow("kit stored with backslashes")
            << "QtKitDirPath" << QVariant(pasted) << "qtKitDirectory" << kit << QStringList();
        QTest::newRow("qt root of a kit stored with backslashes")
            << "QtKitDirPath" << QVariant(pasted) << "qtRootDirectory" << "C:/Qt/" << QStringList();
        QTest::newRow("qt root of a kit stored mixed")
            << "QtKitDirPath" << QVariant(QStringLiteral("C:\\Qt\\6.6.2\\mingw_64\\bin/")) << "qtRootDirectory"
            << "C:/Qt/" << QStringList();
        // A program path gets its separators changed too, but no slash at the end, unlike the
        // folders.
        QTest::newRow("git stored with backslashes")
            << "GitExePath" << QVariant(QStringLiteral("C:\\Program Files\\Git\\bin\\git.exe"))
            << "gitExecutablePath" << "C:/Program Files/Git/bin/git.exe" << QStringList();
    }
    QTest::newRow("kit stored without its final slash")
        << "QtKitDirPath" << QVariant(QStringLiteral("C:/Qt/6.6.2/mingw_64/bin")) << "qtKitDirectory" << kit
        << QStringList();
    // Two corrections in one row: "Qt//Tools" becomes "Qt/Tools", and the missing final slash is
    // added.
    QTest::newRow("mingw stored with doubled slashes")
        << "QtMinGWDirPath" << QVariant(QStringLiteral("C:/Qt//Tools/mingw1120_64/bin")) << "minGwDirectory"
        << "C:/Qt/Tools/mingw1120_64/bin/" << QStringList();
    QTest::newRow("qt root of a kit without Qt/")
        << "QtKitDirPath" << QVariant(QStringLiteral("D:/kits/6.6.2/bin/")) << "qtRootDirectory" << QString()
        << QStringList();
    // A key that is present but empty counts as not set and is reported the same way as a missing
    // one.
    QTest::newRow("empty kit is reported")
        << "QtKitDirPath" << QVariant(QString()) << "qtKitDirectory" << QString()
        << QStringList{QStringLiteral("QtKitDirPath wurde nicht festgelegt!")};
    QTest::newRow("mingw") << "QtMinGWDirPath" << QVariant(QStringLiteral("C:/Qt/Tools/mingw1120_64/bin/"))
                           << "minGwDirectory"
                           << "C:/Qt/Tools/mingw1120_64/bin/" << QStringList();
    // A relative path stays relative; it is not resolved against the current directory.
    QTest::newRow("updater library") << "KestrupLibPath" << QVariant(QStringLiteral("../Kestrup/"))
                                     << "updaterLibraryDirectory"
                                     << "../Kestrup/" << QStringList();
    QTest::newRow("git") << "GitExePath" << QVariant(QStringLiteral("/usr/bin/git")) << "gitExecutablePath"
                         << "/usr/bin/git" << QStringList();
    // Differs from the row without a stored value: a missing key falls back to the program name,
    // while a key stored empty gives an empty path. The debug line is the same in both cases.
    QTest::newRow("git stored empty stays empty")
        << "GitExePath" << QVariant(QString()) << "gitExecutablePath" << QString()
        << QStringList{QStringLiteral("GitExePath wurde nicht festgelegt!")};
    // The flag means the opposite of what its key suggests: false selects the Git GUI and true
    // selects Bash, which is also the default when the key is missing.
    QTest::newRow("git gui chosen") << "AppGitGui" << QVariant(false) << "gitUsesBash"
                                    << "false" << QStringList();
    QTest::newRow("git bash chosen") << "AppGitGui" << QVariant(true) << "gitUsesBash"
                                     << "true" << QStringList();
}

void TestToolPaths::lookupsWithStoredValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, lookup);
    QFETCH(QString, expected);
    QFETCH(QStringList, debugLines);

    // Must come before the lookup, which reads the store when it is called.
    settingsStore().setValue(key, stored);
    QString result;
    QStringList lines;
    {
        MessageCollector log;
        result = lookupNamed(lookup)();
        lines = log.debugLines();
    }
    QCOMPARE(result, expected);
    QCOMPARE(lines, debugLines);
}

// These lookups keep nothing between calls, so a setting changed while the program runs takes
// effect with the next call. The framework folder behaves differently, see
// installerFrameworkFolderIsKeptOnceFound().
void TestToolPaths::lookupsSeeChangesAtOnce()
{
    settingsStore().setValue(QStringLiteral("GitExePath"), QStringLiteral("/opt/git/bin/git"));
    QCOMPARE(gitExecutablePath(), QStringLiteral("/opt/git/bin/git"));
    settingsStore().setValue(QStringLiteral("GitExePath"), QStringLiteral("/usr/bin/git"));
    QCOMPARE(gitExecutablePath(), QStringLiteral("/usr/bin/git"));
    settingsStore().setValue(QStringLiteral("AppGitGui"), false);
    QCOMPARE(gitUsesBash(), false);
}

void TestToolPaths::installerFrameworkFolderChoice_data()
{
    QTest::addColumn<QStringList>("versionFolders");
    QTest::addColumn<QStringList>("versionFiles");
    QTest::addColumn<QString>("chosen");

    // The folder that sorts first by name wins, not the newest: of "4.7" and "4.6" it is "4.6",
    // although "4.7" is created first.
    QTest::newRow("4.6 before 4.7") << QStringList{QStringLiteral("4.7"), QStringLiteral("4.6")}
                                    << QStringList() << "4.6";
    QTest::newRow("one version") << QStringList{QStringLiteral("4.8")} << QStringList() << "4.8";
#ifdef Q_OS_WIN
    // Folder names are case-insensitive there: "b" and "B" would be one folder.
    QTest::newRow("upper case sorts first")
        << QStringList{QStringLiteral("a"), QStringLiteral("B")} << QStringList() << "B";
#else
    // The order goes by character code, where "B" (66) comes before "a" (97) and "b" (98). Sorting
    // without regard to case would choose "a".
    QTest::newRow("upper case sorts first")
        << QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("B")} << QStringList() << "B";
#endif
    // The file "4.0" would sort before "4.8" and win if files were counted as versions.
    QTest::newRow("plain files are not versions")
        << QStringList{QStringLiteral("4.8")} << QStringList{QStringLiteral("4.0"), QStringLiteral("1.txt")}
        << "4.8";
    // With only a file present nothing is found and the folder is empty; the programs are then
    // expected as bare names.
    QTest::newRow("no version folder") << QStringList() << QStringList{QStringLiteral("4.0")} << QString();
}

void TestToolPaths::installerFrameworkFolderChoice()
{
    QFETCH(QStringList, versionFolders);
    QFETCH(QStringList, versionFiles);
    QFETCH(QString, chosen);

    const QString kit = makeQtRoot(versionFolders, versionFiles);
    QVERIFY(!kit.isEmpty());
    // makeQtRoot() puts the kit below the temporary Qt folder, so the root derived from this
    // setting leads to the version folders just made.
    settingsStore().setValue(QStringLiteral("QtKitDirPath"), kit);

    // The empty case needs its own branch: an empty version put into the path would give a folder
    // ending in "//bin/" and not the empty string.
    const QString bin = chosen.isEmpty() ? QString()
                                         : m_dir->path() + QStringLiteral("/Qt/Tools/QtInstallerFramework/") +
                                               chosen + QStringLiteral("/bin/");
    QCOMPARE(installerFrameworkBinDirectory(), bin);
    QCOMPARE(binaryCreatorPath(), bin + Platform::executableName(QStringLiteral("binarycreator")));
    QCOMPARE(repogenPath(), bin + Platform::executableName(QStringLiteral("repogen")));
}

void TestToolPaths::installerFrameworkFolderIsKeptOnceFound()
{
    const QString kit = makeQtRoot({QStringLiteral("4.6")});
    QVERIFY(!kit.isEmpty());
    settingsStore().setValue(QStringLiteral("QtKitDirPath"), kit);
    // This first successful call fixes the folder until forgetInstallerFrameworkBinDirectory() is
    // called.
    const QString found = installerFrameworkBinDirectory();
    QCOMPARE(found, m_dir->path() + QStringLiteral("/Qt/Tools/QtInstallerFramework/4.6/bin/"));

    // Neither an earlier version appearing nor another kit changes the folder during a run.
    QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/Qt/Tools/QtInstallerFramework/4.0/bin")));
    settingsStore().setValue(QStringLiteral("QtKitDirPath"),
                             QStringLiteral("/elsewhere/Qt/6.7.0/gcc_64/bin/"));
    // A new search would not return this folder: "4.0" now sorts before "4.6", and the kit stored
    // last leads to a different Qt root.
    QCOMPARE(installerFrameworkBinDirectory(), found);
    QCOMPARE(binaryCreatorPath(), found + Platform::executableName(QStringLiteral("binarycreator")));
}

// Only a folder that was found is remembered. An empty result is not, so a framework installed
// while the program runs is picked up by the next call without any reset.
void TestToolPaths::installerFrameworkFolderIsLookedForAgainWhileMissing()
{
    const QString kit = makeQtRoot({});
    QVERIFY(!kit.isEmpty());
    settingsStore().setValue(QStringLiteral("QtKitDirPath"), kit);
    QCOMPARE(installerFrameworkBinDirectory(), QString());

    QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/Qt/Tools/QtInstallerFramework/4.7/bin")));
    QCOMPARE(installerFrameworkBinDirectory(),
             m_dir->path() + QStringLiteral("/Qt/Tools/QtInstallerFramework/4.7/bin/"));
}

void TestToolPaths::installerFrameworkFolderWithoutQtRootIsRelative()
{
    // Without a Qt root the framework folder is looked for relative to the current directory.
    QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/Tools/QtInstallerFramework/4.5/bin")));
    // This kit path has no "Qt/" in it, so the Qt root is empty and the search path begins
    // directly with "Tools/".
    settingsStore().setValue(QStringLiteral("QtKitDirPath"), QStringLiteral("/kits/6.6.2/bin/"));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const QString found = installerFrameworkBinDirectory();
    // The current directory belongs to the whole process. It is put back before the check, because
    // a failing check returns at once and would leave later slots in a folder that no longer
    // belongs to them.
    QDir::setCurrent(previous);
    QCOMPARE(found, QStringLiteral("Tools/QtInstallerFramework/4.5/bin/"));
}

void TestToolPaths::installerFrameworkFolderFromTheSettings_data()
{
    // The rows use placeholders because the temporary folder does not exist yet when they are
    // built; the test function fills them in for each row.
    QTest::addColumn<QString>("kit");     // <qt> is a Qt root with the framework's version 4.6
    QTest::addColumn<QString>("setting"); // <own> is a folder of its own
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason"); // %1: reasonPath, in native form
    QTest::addColumn<QString>("reasonPath");

    const QString derived = QStringLiteral("<qt>/Tools/QtInstallerFramework/4.6/bin/");
    QTest::newRow("empty: derived") << "<qt>/6.6.2/mingw_64/bin/"
                                    << "" << derived << ""
                                    << "";
    // The setting wins although the kit would lead to version 4.6. No folder is created for <own>,
    // so the path is returned without a look at the disk.
    QTest::newRow("set: taken before the derived one") << "<qt>/6.6.2/mingw_64/bin/"
                                                       << "<own>/"
                                                       << "<own>/"
                                                       << ""
                                                       << "";
    // With the setting filled in, the kit no longer matters: no Qt root can be derived from this
    // one, and still there is no reason to report.
    QTest::newRow("set, kit without Qt/") << "/usr/lib/qt6/bin/"
                                          << "<own>/"
                                          << "<own>/"
                                          << ""
                                          << "";
    // The reason names the kit path itself, since that is where the derivation stops.
    QTest::newRow("empty, kit without Qt/") << "/usr/lib/qt6/bin/"
                                            << ""
                                            << ""
                                            << "kein Qt-Ordner: der Qt-Kit-Pfad %1 enthält kein „Qt/“"
                                            << "/usr/lib/qt6/bin/";
    // Without a kit there is no path to name, so this reason has no %1 and reasonPath stays empty.
    QTest::newRow("empty, no kit") << ""
                                   << ""
                                   << ""
                                   << "kein Qt Kit eingestellt, daher kein Qt-Ordner"
                                   << "";
    // The kit gives a Qt root here, but nothing lies below its Tools folder. The reason therefore
    // names the folder that was searched, not the kit.
    QTest::newRow("empty, Qt root without the framework") << "<m>/Qt/6.6.2/gcc_64/bin/"
                                                          << ""
                                                          << ""
                                                          << "kein Versionsordner in %1"
                                                          << "<m>/Qt/Tools/QtInstallerFramework/";
}

// The settings may name the framework's bin folder; left empty, it is derived from the kit as
// before, and when that finds nothing the reason says where it looked.
void TestToolPaths::installerFrameworkFolderFromTheSettings()
{
    QFETCH(QString, kit);
    QFETCH(QString, setting);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    QFETCH(QString, reasonPath);
    // Made for each row, so that in the rows that expect another result a usable version 4.6 is
    // present and could be chosen by mistake.
    const QString qtKit = makeQtRoot({QStringLiteral("4.6")});
    QVERIFY(!qtKit.isEmpty());
    const QString other = m_dir->path() + QStringLiteral("/other");
    // A second Qt root with a kit but without a Tools folder, which is what <m> stands for.
    QVERIFY(QDir().mkpath(other + QStringLiteral("/Qt/6.6.2/gcc_64/bin")));
    // Takes its text by value because QString::replace() changes the string in place. Text without
    // a placeholder, the empty string included, comes back unchanged.
    const auto place = [&](QString text) {
        return text.replace(QLatin1String("<qt>"), m_dir->path() + QStringLiteral("/Qt"))
            .replace(QLatin1String("<own>"), m_dir->path() + QStringLiteral("/ifw/bin"))
            .replace(QLatin1String("<m>"), other);
    };
    // An empty kit is left out of the store altogether, whereas the framework setting below is
    // written even when empty, so its empty rows test a key that is present.
    if (!kit.isEmpty())
        settingsStore().setValue(QStringLiteral("QtKitDirPath"), place(kit));
    settingsStore().setValue(QStringLiteral("InstallerFrameworkBinDirPath"), place(setting));

    QCOMPARE(installerFrameworkSetting(), place(setting));
    QCOMPARE(installerFrameworkBinDirectory(), place(folder));
    QCOMPARE(binaryCreatorPath(), place(folder) + Platform::executableName(QStringLiteral("binarycreator")));
    QCOMPARE(repogenPath(), place(folder) + Platform::executableName(QStringLiteral("repogen")));
    // arg() is called only when there is a path to insert, because Qt prints a warning for a
    // string without %1. The path is shown with the system's own separators, so the expected text
    // is converted as well.
    const QString expectedReason =
        reasonPath.isEmpty() ? reason : reason.arg(QDir::toNativeSeparators(place(reasonPath)));
    QCOMPARE(installerFrameworkNotFoundReason(), expectedReason);
}

void TestToolPaths::programOrFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("program");

    // Rows relative to the temporary folder start with "@".
    QTest::newRow("installed program") << "/usr/bin/git" << true;
    QTest::newRow("bare name on the search path") << "git" << true;
    // Being a regular file is enough when a path is given; the execute permission is not asked
    // for.
    QTest::newRow("regular file, not executable") << "@notes.txt" << true;
    QTest::newRow("folder") << "@folder" << false;
    QTest::newRow("folder with slash") << "@folder/" << false;
    QTest::newRow("missing program with folder") << "@missing/git" << false;
    QTest::newRow("bare name not on the search path") << "no-such-program-fennwerk" << false;
    // The test makes its temporary folder the current directory, so "folder" does exist there. The
    // row shows that a bare name is not accepted just because something of that name lies in the
    // current directory.
    QTest::newRow("bare name of a folder in the working directory") << "folder" << false;
    QTest::newRow("empty") << "" << false;
}

void TestToolPaths::programOrFolder()
{
    // Where executables have a suffix, rows such as "@notes.txt" would have other answers, so the
    // whole table is left out there.
    if (!Platform::executableSuffix().isEmpty())
        QSKIP("programs are told by their suffix on this system");
    QFETCH(QString, path);
    QFETCH(bool, program);

    QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/folder")));
    QFile notes(m_dir->path() + QStringLiteral("/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();
    // "@folder/" becomes the temporary path plus "/folder/". Rows without the mark are passed on
    // exactly as written, which the bare names depend on.
    if (path.startsWith(QLatin1Char('@')))
        path = m_dir->path() + QLatin1Char('/') + path.mid(1);

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const bool result = Platform::namesProgram(path);
    // Put back before the comparison, so that a failing row does not leave the process in the
    // temporary folder.
    QDir::setCurrent(previous);
    QCOMPARE(result, program);
}

FENNWERK_TEST_MAIN(TestToolPaths)
#include "tst_toolpaths.moc"
