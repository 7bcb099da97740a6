#include "platform/interruptnotifier.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

InterruptNotifier *g_instance = nullptr;

#ifdef Q_OS_WIN

BOOL WINAPI consoleControlHandler(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        // Runs in a thread the system creates; the notifier lives in the main thread.
        if (g_instance)
            QMetaObject::invokeMethod(g_instance, "deliver", Qt::QueuedConnection);
        return TRUE;
    default:
        return FALSE;
    }
}

#else

int g_pipe[2] = {-1, -1};
// Ctrl+C, kill's default and a closed terminal: each cancels the run.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];
struct sigaction g_previousPipe;

void signalHandler(int)
{
    // Only async-signal-safe calls here; the notifier's thread does the rest.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}

#endif

} // namespace

InterruptNotifier::InterruptNotifier(QObject *parent)
    : QObject(parent)
{
    Q_ASSERT(!g_instance);
    g_instance = this;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(consoleControlHandler, TRUE);
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) {
        qWarning("Interrupt notifier: no socket pair, Ctrl+C ends the program at once");
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    for (int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(g_pipe[1], bytes, sizeof bytes) > 0) {
        }
        deliver();
    });

    struct sigaction action = {};
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kStopSignals[i], &action, &g_previous[i]);
    // A reader of the output that went away (a pipe into head) must not end the program in the
    // middle of a run: the writes fail, the run goes on to its end.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &g_previousPipe);
#endif
}

InterruptNotifier::~InterruptNotifier()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(consoleControlHandler, FALSE);
#else
    if (g_pipe[0] >= 0) {
        for (int i = 0; i < 3; ++i)
            ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
        ::sigaction(SIGPIPE, &g_previousPipe, nullptr);
        delete m_notifier;
        m_notifier = nullptr;
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
#endif
    g_instance = nullptr;
}

void InterruptNotifier::deliver()
{
    ++m_count;
    emit interrupted();
}
