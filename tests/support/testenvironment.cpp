#include "tests/support/testenvironment.h"

#include "widgets/filedialog.h"
#include "widgets/inputdialog.h"
#include "widgets/messagebox.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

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

void makeFolder(const QByteArray &path, mode_t mode)
{
    ::mkdir(path.constData(), mode);
    ::chmod(path.constData(), mode);
}

} // namespace

TestEnvironment::TestEnvironment()
{
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    QByteArray templ;
    // Some tests lay out a Qt installation below the root, whose Qt folder the program finds by
    // the first "Qt/" in a path: a random name that ends in "Qt" is drawn again.
    for (;;) {
        templ = base + "/fennwerk-test-XXXXXX";
        if (!::mkdtemp(templ.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        if (!QByteArray(templ + '/').contains("Qt/"))
            break;
        ::rmdir(templ.constData());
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
}

QString TestEnvironment::root()
{
    return g_root;
}

int TestEnvironment::testFaults()
{
    return g_faults;
}
