/*
 * Wraps the operating-system calls that tests need, in two halves of which Q_OS_WIN compiles one.
 * Where Windows has no counterpart, its half answers false, -1 or an empty list and touches
 * nothing. The functions after the last #endif serve both systems and build on the chosen half, as
 * threadsLeftAfter() does by polling otherThreads(). Two things act on the whole process and have
 * to be undone: the file size limit, whose old value is kept in g_savedLimit, and PATH, which
 * SearchPathWithoutInstallerFramework restores in its destructor.
 */
#include "tests/support/testplatform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace TestPlatform {

#ifdef Q_OS_WIN

bool hasPosixPermissions() { return false; }
bool hasPosixShell() { return false; }
bool isSuperUser() { return false; }

bool makeFolder(const QString &path, int)
{
    return QDir().mkdir(path);
}

bool setMode(const QString &, int) { return false; }
bool giveToOtherUser(const QString &) { return false; }
int otherUserId() { return -1; }
bool makeSymbolicLink(const QString &, const QString &) { return false; }

bool makeHardLink(const QString &existing, const QString &newName)
{
    // CreateHardLinkW takes the new name first, the reverse of this function's parameters and of
    // link() in the POSIX half.
    return CreateHardLinkW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(newName).utf16()),
                           reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(existing).utf16()),
                           nullptr) != 0;
}

QString makeTemporaryFolder(const QString &base, const QString &prefix)
{
    QTemporaryDir dir(base + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!dir.isValid())
        return QString();
    // Otherwise dir would delete the folder again on return. From here on, removing it is up to
    // the caller.
    dir.setAutoRemove(false);
    return dir.path();
}

bool killProcess(qint64 pid)
{
    // SYNCHRONIZE is there for the wait below; PROCESS_TERMINATE alone does not allow it.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return false;
    // QProcess's own kill code, which it reports as a crash exit, as a SIGKILL elsewhere.
    const bool ended = TerminateProcess(process, 0xf291) != 0;
    // TerminateProcess returns before the process is gone. The wait, five seconds at most, lets an
    // isProcessAlive() right afterwards see it ended; running out of time does not change the
    // result.
    if (ended)
        WaitForSingleObject(process, 5000);
    CloseHandle(process);
    return ended;
}

bool isProcessAlive(qint64 pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return false;
    // A process handle becomes signalled when its process ends, so a wait of zero milliseconds
    // that times out means it still runs.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

bool hasSignals() { return false; }
bool sendSignal(qint64, Signal) { return false; }
bool hasFileSizeLimit() { return false; }
bool limitFileSize(qint64) { return false; }
bool restoreFileSizeLimit() { return false; }

QList<qint64> ownProcessesWith(const QByteArray &)
{
    return {};
}

QStringList otherThreads()
{
    return {};
}

int endTestProcess(int result)
{
    // TerminateProcess skips the C runtime's own flushing at exit, so output still in the buffers
    // would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), UINT(result));
    return result;
}

QByteArray textModeBytes(const QByteArray &text)
{
    QByteArray result = text;
    // Line ends that are "\r\n" already are reduced first, or they would become "\r\r\n".
    // "a\r\nb\n" turns into "a\nb\n" and then "a\r\nb\r\n".
    result.replace("\r\n", "\n");
    result.replace("\n", "\r\n");
    return result;
}

#else

namespace {
// The limits from before the first successful limitFileSize(); restoreFileSizeLimit() uses them
// only while g_limited is true.
struct rlimit g_savedLimit;
bool g_limited = false;
} // namespace

bool hasPosixPermissions() { return true; }
bool hasPosixShell() { return true; }
bool isSuperUser() { return ::geteuid() == 0; }

bool makeFolder(const QString &path, int mode)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), mode_t(mode)) != 0 && errno != EEXIST)
        return false;
    // mkdir() takes the umask's bits away from the mode: 0777 under umask 022 gives 0755. chmod()
    // sets it exactly, also on a path that existed before.
    return ::chmod(name.constData(), mode_t(mode)) == 0;
}

bool setMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

int otherUserId() { return 65534; }

bool giveToOtherUser(const QString &path)
{
    const auto other = uid_t(otherUserId());
    // The same number serves as user id and group id.
    return ::chown(QFile::encodeName(path).constData(), other, gid_t(other)) == 0;
}

bool makeHardLink(const QString &existing, const QString &newName)
{
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(newName).constData()) == 0;
}

bool makeSymbolicLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

QString makeTemporaryFolder(const QString &base, const QString &prefix)
{
    // mkdtemp() writes the unique letters over the six X in place, so it needs a buffer of its
    // own, which holds the final name afterwards.
    QByteArray templ = QFile::encodeName(base + QLatin1Char('/') + prefix) + "XXXXXX";
    if (!::mkdtemp(templ.data()))
        return QString();
    return QFile::decodeName(templ);
}

bool killProcess(qint64 pid)
{
    // kill() takes 0 and negative numbers as process groups or, for -1, every process it may
    // signal, so they are refused here and in sendSignal().
    return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
}

bool isProcessAlive(qint64 pid)
{
    // Signal 0 sends nothing and only checks that the process exists and may be signalled.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    // A zombie has ended; /proc tells its state.
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = status.readAll();
    // The program name stands in parentheses and may itself hold spaces or ")", so the last one
    // counts. In "42 (a) b) Z 1" it is at index 8, and the state letter is two further on, at 10.
    const int close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

bool hasSignals() { return true; }

bool sendSignal(qint64 pid, Signal signal)
{
    int number = SIGINT;
    switch (signal) {
    case Signal::Interrupt: number = SIGINT; break;
    case Signal::Terminate: number = SIGTERM; break;
    case Signal::Hangup: number = SIGHUP; break;
    }
    return pid > 0 && ::kill(pid_t(pid), number) == 0;
}

bool hasFileSizeLimit() { return true; }

bool limitFileSize(qint64 bytes)
{
    // SIGXFSZ ends the process by default; ignored, it lets the write fail with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the first call saves the limits. After limitFileSize(1000) and limitFileSize(500),
    // restoring still brings back the original, not 1000.
    if (!g_limited && ::getrlimit(RLIMIT_FSIZE, &g_savedLimit) != 0)
        return false;
    struct rlimit small = g_savedLimit;
    // Only the soft limit changes. An unprivileged process could not raise a lowered hard limit
    // again.
    small.rlim_cur = rlim_t(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
        return false;
    g_limited = true;
    return true;
}

bool restoreFileSizeLimit()
{
    if (!g_limited)
        return true;
    g_limited = false;
    return ::setrlimit(RLIMIT_FSIZE, &g_savedLimit) == 0;
}

QList<qint64> ownProcessesWith(const QByteArray &marker)
{
    const QByteArray token = QByteArray(kTestTokenVariable) + '=' + testToken();
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || !isProcessAlive(pid))
            continue;
        const QString folder = QStringLiteral("/proc/") + entry;
        QFile cmdline(folder + QStringLiteral("/cmdline"));
        // Arguments are separated by NUL bytes; as spaces, they let a marker such as "sleep 60"
        // span two of them.
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().replace('\0', ' ').contains(marker))
            continue;
        QFile environment(folder + QStringLiteral("/environ"));
        if (!environment.open(QIODevice::ReadOnly))
            continue;
        // Whole entries are compared, so a token ending in 12 does not match one ending in 123.
        if (environment.readAll().split('\0').contains(token))
            pids << pid;
    }
    return pids;
}

QStringList otherThreads()
{
    QStringList threads;
    const QString self = QString::number(::gettid());
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        if (id == self)
            continue;
        QFile name(QStringLiteral("/proc/self/task/") + id + QStringLiteral("/comm"));
        QString text = id;
        // A thread can end between the listing and this point; it is then reported by its id
        // alone.
        if (name.open(QIODevice::ReadOnly))
            text += QLatin1Char(' ') + QString::fromLocal8Bit(name.readAll().trimmed());
        threads << text;
    }
    return threads;
}

int endTestProcess(int result)
{
    return result;
}

QByteArray textModeBytes(const QByteArray &text)
{
    return text;
}

#endif

QStringList searchPathWithoutInstallerFramework()
{
#ifdef Q_OS_WIN
    const QString suffix = QStringLiteral(".exe");
#else
    const QString suffix;
#endif
    const QString path = qEnvironmentVariable("PATH");
    QStringList folders;
    for (const QString &folder : path.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        const QDir dir(folder);
        // One of the two programs is enough to drop the folder, along with whatever else it holds.
        if (QFileInfo::exists(dir.filePath(QStringLiteral("binarycreator") + suffix)) ||
            QFileInfo::exists(dir.filePath(QStringLiteral("repogen") + suffix)))
            continue;
        // Comparing the native form makes "C:/Tools" and "C:\Tools" one entry on Windows.
        const QString native = QDir::toNativeSeparators(folder);
        if (!folders.contains(native))
            folders.append(native);
    }
    return folders;
}

SearchPathWithoutInstallerFramework::SearchPathWithoutInstallerFramework()
    : m_saved(qgetenv("PATH"))
{
    // m_saved already holds the old PATH here. Programs started from now on inherit the shortened
    // one.
    qputenv("PATH", QFile::encodeName(searchPathWithoutInstallerFramework().join(QDir::listSeparator())));
}

SearchPathWithoutInstallerFramework::~SearchPathWithoutInstallerFramework()
{
    qputenv("PATH", m_saved);
}

bool hasRealGit()
{
    return !QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty();
}

QByteArray testToken()
{
    return qgetenv(kTestTokenVariable);
}

QStringList threadsLeftAfter(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QStringList left = otherThreads();
    // The threads are listed once before the deadline is looked at, so a timeout of 0 still gives
    // a true answer; -1 waits without limit.
    while (!left.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(5);
        left = otherThreads();
    }
    return left;
}

} // namespace TestPlatform
