#include "data/identity.h"
#include "data/toolpaths.h"
#include "platform/autostart.h"
#include "platform/settingsstore.h"

#include "tests/support/testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#undef MessageBox
#endif

namespace {

#ifdef Q_OS_WIN
// The program's own places in the real user's registry. A test never opens them for writing;
// it only looks whether they exist and when they last changed.
const wchar_t *const kSystemKeys[] = {
    L"Software\\V$LDAR\\Fennwerk",
    L"Software\\V$LDAR",
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
};

struct KeyState
{
    bool exists = false;
    quint64 lastWrite = 0;
    quint32 values = 0;
    quint32 subkeys = 0;
    bool operator==(const KeyState &other) const
    {
        return exists == other.exists && lastWrite == other.lastWrite && values == other.values &&
               subkeys == other.subkeys;
    }
};

KeyState keyState(const wchar_t *path)
{
    KeyState state;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return state;
    state.exists = true;
    DWORD subkeys = 0;
    DWORD values = 0;
    FILETIME written{};
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, &written);
    RegCloseKey(key);
    state.subkeys = subkeys;
    state.values = values;
    state.lastWrite = (quint64(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return state;
}

// Whether the Run key holds a value of that name (read-only access).
bool runKeyHasValue(const wchar_t *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSystemKeys[2], 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}
#endif

} // namespace

// The one seam that moves the program's settings and autostart entry away from the system's
// own place (platform/settingsstore.h), and on Windows the registry a test run leaves alone.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void movedStoreHoldsSettingsAndAutostart();
    void systemPlaceIsLeftAlone();
    void runKeyEntry();
};

void TestSettingsStore::movedStoreHoldsSettingsAndAutostart()
{
#ifdef Q_OS_WIN
    // The test environment has moved the store already, to a key of this test process.
    const QString root = Platform::settingsRoot();
    QVERIFY(root.startsWith(QLatin1String("HKEY_CURRENT_USER\\Software\\Fennwerk-Tests\\")));
    const QString settingsPath = root + QStringLiteral("\\V$LDAR\\Fennwerk");
    QCOMPARE(Platform::autostartLocation(), root + QStringLiteral("\\Run"));
#else
    // The test environment moves HOME here; the seam itself is shown with a folder of its own.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("store"));
    qputenv("FENNWERK_SETTINGS_ROOT", QFile::encodeName(root));
    const QString settingsPath = root + QStringLiteral("/V$LDAR/Fennwerk.conf");
    QCOMPARE(Platform::autostartLocation(), root + QStringLiteral("/autostart"));
#endif
    Platform::settingsStore(Identity::organizationName, Identity::applicationName)
        .setValue(QStringLiteral("GitExePath"), QStringLiteral("C:/Tools/git.exe"));
    QCOMPARE(gitExecutablePath(), QStringLiteral("C:/Tools/git.exe"));
    QCOMPARE(QSettings(settingsPath, QSettings::NativeFormat).value(QStringLiteral("GitExePath")).toString(),
             QStringLiteral("C:/Tools/git.exe"));
    QVERIFY(Platform::setAutostart(Identity::applicationName, true));
#ifdef Q_OS_WIN
    QVERIFY(QSettings(root + QStringLiteral("\\Run"), QSettings::NativeFormat).contains(Identity::applicationName));
#else
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/autostart/Fennwerk.desktop")));
    // Nothing went to the system's own place (here the test's HOME).
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(!QFileInfo::exists(config + QStringLiteral("/V$LDAR/Fennwerk.conf")));
    QVERIFY(!QFileInfo::exists(config + QStringLiteral("/autostart/Fennwerk.desktop")));
#endif
    QVERIFY(Platform::setAutostart(Identity::applicationName, false));
#ifndef Q_OS_WIN
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/autostart/Fennwerk.desktop")));
    qunsetenv("FENNWERK_SETTINGS_ROOT");
    QCOMPARE(Platform::settingsRoot(), QString());
#endif
}

void TestSettingsStore::systemPlaceIsLeftAlone()
{
#ifndef Q_OS_WIN
    QSKIP("on other systems the test environment's own HOME is the system's place");
#else
    // Passes on a developer's own Windows machine as under Wine: the settings and autostart
    // entry of the real user are not touched while the program under test writes both.
    KeyState before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = keyState(kSystemKeys[i]);
    const bool hadRunValue = runKeyHasValue(L"Fennwerk");

    QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    settings.setValue(QStringLiteral("QtKitDirPath"), QStringLiteral("C:/Qt/6.4.2/mingw_64/bin/"));
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
    QVERIFY(Platform::setAutostart(Identity::applicationName, true));
    QVERIFY(Platform::setAutostart(Identity::applicationName, false));
    QVERIFY(Platform::setAutostart(Identity::applicationName, true));

    for (int i = 0; i < 3; ++i)
        QVERIFY2(keyState(kSystemKeys[i]) == before[i], qPrintable(QString::fromWCharArray(kSystemKeys[i])));
    QCOMPARE(runKeyHasValue(L"Fennwerk"), hadRunValue);
    QVERIFY(Platform::setAutostart(Identity::applicationName, false));
#endif
}

void TestSettingsStore::runKeyEntry()
{
#ifndef Q_OS_WIN
    QSKIP("the Run key exists on Windows only; tst_autostart covers the desktop entries");
#else
    const QString expected = QLatin1Char('"') + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) +
                             QStringLiteral("\" /minimized");
    QCOMPARE(Platform::autostartCommand(QCoreApplication::applicationFilePath()), expected);

    // An entry left when the program lived elsewhere is replaced; enabling twice keeps one.
    QSettings(Platform::autostartLocation(), QSettings::NativeFormat)
        .setValue(Identity::applicationName, QStringLiteral("\"C:\\old\\Fennwerk.exe\" /minimized"));
    QTest::ignoreMessage(QtDebugMsg, qUtf8Printable(QStringLiteral("autostart updated to ") +
                                                    QDir::toNativeSeparators(QCoreApplication::applicationFilePath())));
    QVERIFY(Platform::setAutostart(Identity::applicationName, true));
    QVERIFY(Platform::setAutostart(Identity::applicationName, true));
    QSettings check(Platform::autostartLocation(), QSettings::NativeFormat);
    QCOMPARE(check.childKeys(), QStringList{Identity::applicationName});
    QCOMPARE(check.value(Identity::applicationName).toString(), expected);

    QVERIFY(Platform::setAutostart(Identity::applicationName, false));
    check.sync();
    QVERIFY(!check.contains(Identity::applicationName));
    // Removing an entry that is not there succeeds.
    QVERIFY(Platform::setAutostart(Identity::applicationName, false));
#endif
}

FENNWERK_TEST_MAIN(TestSettingsStore)

#include "tst_settingsstore.moc"
