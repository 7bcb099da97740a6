#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The few operating-system calls tests make, with a side for POSIX systems and one for Windows,
// so that a test compiles on both and says why a case does not apply where it does not.
//
//   if (!TestPlatform::hasPosixPermissions())
//       QSKIP(TestPlatform::kNoPosixPermissions);
//
// Every function that cannot be done on a system returns false there; a test checks the
// matching has...() first and skips with the reason given here.
namespace TestPlatform {

// Skips the running test function where the tests have no real git: on Windows when no git is on
// the search path (Wine cannot start the build machine's git; scripts/test-windows puts git for
// Windows there). Use it where a test needs a real git; a stand-in (StandInProgram) serves where a
// recorded call is enough. On other systems git is one of the build's packages and always there.
#ifdef Q_OS_WIN
#define FENNWERK_NEEDS_REAL_GIT()                 \
    do {                                          \
        if (!TestPlatform::hasRealGit())          \
            QSKIP(TestPlatform::kNoGit);          \
    } while (false)
#else
#define FENNWERK_NEEDS_REAL_GIT() \
    do {                          \
    } while (false)
#endif

// Reasons for skipping, letter for letter the same in every test.
inline constexpr const char kNoPosixPermissions[] = "POSIX file modes and owners do not exist on Windows";
inline constexpr const char kNoSignals[] = "POSIX signals do not exist on Windows";
inline constexpr const char kNoSymbolicLinks[] = "no symbolic links for an unprivileged Windows user";
inline constexpr const char kNoFileSizeLimit[] = "Windows has no per-process file size limit";
inline constexpr const char kNoGit[] = "no git for Windows here";
inline constexpr const char kNoShellScripts[] = "no POSIX shell on Windows";
inline constexpr const char kNoQmake[] = "no qmake for Windows here";

// A git program is on the search path.
bool hasRealGit();
// Scripts with a "#!/bin/sh" line and /bin/sh itself can be started (Windows: false; under Wine
// such a script half-runs and can leave orphans). A test that needs one skips with
// kNoShellScripts.
bool hasPosixShell();

// POSIX file modes, owners and root's bypass of them exist.
bool hasPosixPermissions();
// The process runs as the superuser, for whom file modes do not hold (never on Windows: no
// account bypasses read-only attributes the way root bypasses modes).
bool isSuperUser();

// A folder with the POSIX mode (Windows: a plain folder; the mode is ignored).
bool makeFolder(const QString &path, int mode = 0700);
// chmod (Windows: false).
bool setMode(const QString &path, int mode);
// Gives the file to the nobody user, root only (Windows: false).
bool giveToOtherUser(const QString &path);
// The nobody user's id (POSIX), -1 on Windows.
int otherUserId();
// A second name for an existing file (a hard link, on Windows too).
bool makeHardLink(const QString &existing, const QString &newName);
// A symbolic link (Windows: false).
bool makeSymbolicLink(const QString &target, const QString &link);

// A new folder below base whose name starts with prefix and is unique, 0700 on POSIX. Empty on
// failure.
QString makeTemporaryFolder(const QString &base, const QString &prefix);

// The processes of this test process's own, running (zombies left out), whose command line
// holds marker: those that carry this test's token (testToken()) in their environment, which
// every program started from the test inherits, wherever it ends up in the process tree. A
// second copy of the suite beside this one, running programs with the same markers, is never
// counted. Linux only (it reads /proc); elsewhere empty.
QList<qint64> ownProcessesWith(const QByteArray &marker);
// A name=value pair unique to this test process and the programs it starts, set by
// TestEnvironment (kept when inherited, so that a helper program counts to its test).
inline constexpr const char kTestTokenVariable[] = "FENNWERK_TEST_TOKEN";
QByteArray testToken();

// Ends a process at once (SIGKILL; TerminateProcess on Windows).
bool killProcess(qint64 pid);
// Whether the process is still running (a zombie counts as ended).
bool isProcessAlive(qint64 pid);

enum class Signal { Interrupt, Terminate, Hangup };
bool hasSignals();
// Sends the POSIX signal (Windows: false).
bool sendSignal(qint64 pid, Signal signal);

// Lets writes of this process fail beyond bytes, as on a full disk; restoreFileSizeLimit()
// undoes it (Windows: false).
bool hasFileSizeLimit();
bool limitFileSize(qint64 bytes);
bool restoreFileSizeLimit();

// The threads of this process other than the calling one, each as "<id> <name>" (Windows:
// empty, threads are not listed there).
QStringList otherThreads();
// Waits up to timeoutMs for every other thread to be gone and returns those still there. A
// QThread is detached: its wait() returns while the thread is still on its way out, and a thread
// that exits while LeakSanitizer stops the process at its end can crash the sanitizer's tracer.
QStringList threadsLeftAfter(int timeoutMs);

// The end of a test program, after its result, its test world and its application object:
// returns result on POSIX systems. On Windows the process ends here at once, without the
// libraries' unloading: under Wine, tst_statisticsdialog and tst_runhistory otherwise stay in
// the C++ runtime's detach (libstdc++-6.dll) for good in most runs, waiting for a lock,
// although none of their own threads is left by then (only the system's thread pool workers,
// which the process's end cuts off).
int endTestProcess(int result);

// The search path's folders (in the system's form, each once) without those that hold the
// installer framework's binarycreator or repogen: the search path of a machine that has no
// framework on it. (scripts/test-windows puts a real framework's bin/ on the Windows suite's
// search path for the installer tests.)
QStringList searchPathWithoutInstallerFramework();
// While it lives, PATH is searchPathWithoutInstallerFramework(); then PATH is as it was.
class SearchPathWithoutInstallerFramework
{
public:
    SearchPathWithoutInstallerFramework();
    ~SearchPathWithoutInstallerFramework();
    SearchPathWithoutInstallerFramework(const SearchPathWithoutInstallerFramework &) = delete;
    SearchPathWithoutInstallerFramework &operator=(const SearchPathWithoutInstallerFramework &) = delete;

private:
    QByteArray m_saved;
};

// The text a file written in text mode (QIODevice::Text) holds for text: "\r\n" line ends on
// Windows, text as it is elsewhere.
QByteArray textModeBytes(const QByteArray &text);

} // namespace TestPlatform
