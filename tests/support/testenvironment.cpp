#include "tests/support/testenvironment.h"

#include "tests/support/testplatform.h"

#include "widgets/filedialog.h"
#include "widgets/inputdialog.h"
#include "widgets/messagebox.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h names a function MessageBox as well.
#undef MessageBox
#endif

namespace {

QString g_root;
int g_faults = 0;
QtMessageHandler g_previousHandler = nullptr;

// Warnings that never belong to a correct run.
const char *const kFaultMarkers[] = {
    "QProcess: Destroyed while process",
    "Cannot create children for a parent that is in a different thread",
    "Socket notifiers cannot be enabled or disabled from another thread",
    "Timers cannot be started from another thread",
    "Timers cannot be stopped from another thread",
    "QObject::moveToThread: Current thread",
    "Cannot move objects with a parent",
};

void faultCatchingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        for (const char *marker : kFaultMarkers) {
            if (message.contains(QLatin1String(marker))) {
                ++g_faults;
                std::fprintf(stderr, "FAULT: %s\n", qUtf8Printable(message));
                if (QTest::currentTestFunction())
                    QTest::qFail(qUtf8Printable(QStringLiteral("fault warning: ") + message),
                                 context.file ? context.file : __FILE__, context.line);
                break;
            }
        }
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

void makeFolder(const QByteArray &path, int mode)
{
    TestPlatform::makeFolder(QString::fromLocal8Bit(path), mode);
}

#ifdef Q_OS_WIN
// The registry key below which every test keeps its settings and autostart entry, one subkey
// per test process; never the program's own Software\<organization> key or the Run key.
const wchar_t kTestRegistryParent[] = L"Software\\Fennwerk-Tests";

QString registryRoot(const QString &name)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromWCharArray(kTestRegistryParent) +
           QLatin1Char('\\') + name;
}

void removeRegistryRoot(const QString &name)
{
    HKEY parent = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kTestRegistryParent, 0, KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS)
        return;
    RegDeleteTreeW(parent, reinterpret_cast<const wchar_t *>(name.utf16()));
    RegCloseKey(parent);
    // The parent goes too once the last test has gone.
    RegDeleteKeyW(HKEY_CURRENT_USER, kTestRegistryParent);
}
#endif

} // namespace

TestEnvironment::TestEnvironment()
{
#ifdef Q_OS_WIN
    const QString base = QDir::tempPath();
#else
    QString base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty())
        base = QStringLiteral("/tmp");
#endif
    QByteArray templ;
    // Some tests lay out a Qt installation below the root, whose Qt folder the program finds by
    // the first "Qt/" in a path: a random name that ends in "Qt" is drawn again.
    for (;;) {
        const QString folder = TestPlatform::makeTemporaryFolder(base, QStringLiteral("fennwerk-test-"));
        if (folder.isEmpty()) {
            std::perror("temporary test folder");
            std::abort();
        }
        templ = QFile::encodeName(folder);
        if (!QByteArray(templ + '/').contains("Qt/"))
            break;
        QDir().rmdir(folder);
    }
    m_root = templ;
    g_root = QString::fromLocal8Bit(m_root);

    const struct
    {
        const char *variable;
        const char *folder;
    } folders[] = {
        {"XDG_CONFIG_HOME", "/.config"}, {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},   {"XDG_STATE_HOME", "/.local/state"},
        {"XDG_RUNTIME_DIR", "/run"},
    };
    makeFolder(m_root + "/.local", 0700);
    for (const auto &f : folders) {
        const QByteArray path = m_root + f.folder;
        makeFolder(path, 0700);
        qputenv(f.variable, path);
    }
    qputenv("HOME", m_root);
    qputenv("XDG_CONFIG_DIRS", m_root + "/etc-xdg");
    qputenv("XDG_DATA_DIRS", m_root + "/share:/usr/share");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
#ifdef Q_OS_WIN
    // HOME does not move the registry: settings and the autostart entry go to a key of this
    // test process (platform/settingsstore.h), programs it starts inherit it.
    m_registryName = QFileInfo(g_root).fileName();
    qputenv("FENNWERK_SETTINGS_ROOT", registryRoot(m_registryName).toLocal8Bit());
#endif
    // Every program this test starts carries the token, so that the test tells its own
    // processes from those of another copy of the suite (TestPlatform::ownProcessesWith).
    if (TestPlatform::testToken().isEmpty())
        qputenv(TestPlatform::kTestTokenVariable, QFileInfo(g_root).fileName().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);

    MessageBox::setUnattended(true);
    InputDialog::setUnattended(true);
    FileDialog::setUnattended(true);

    g_previousHandler = qInstallMessageHandler(faultCatchingHandler);
    m_keep = qEnvironmentVariableIsSet("FENNWERK_KEEP_TEST_HOME");
}

TestEnvironment::~TestEnvironment()
{
    qInstallMessageHandler(g_previousHandler);
    if (m_keep)
        std::fprintf(stderr, "test home kept at %s\n", m_root.constData());
    else
        QDir(QString::fromLocal8Bit(m_root)).removeRecursively();
#ifdef Q_OS_WIN
    if (!m_keep)
        removeRegistryRoot(m_registryName);
#endif
}

QString TestEnvironment::root()
{
    return g_root;
}

int TestEnvironment::testFaults()
{
    return g_faults;
}
