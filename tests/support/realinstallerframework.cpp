/*
 * Finds the installer framework's tools or records why a test has to skip. Outside Windows,
 * unpacked() reads the expected checksum, takes a lock in the cache folder, reuses tools already
 * there and otherwise verifies the archive, unpacks it with tar and moves the result into place.
 * On Windows it only checks a folder fixed at build time. A failure ends in an object with a skip
 * reason and no bin folder, which is what isReady() goes by.
 */
#include "tests/support/realinstallerframework.h"

#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

#ifndef Q_OS_WIN
// Gives lower-case hex, or an empty string when the file cannot be read. Empty never equals the 64
// characters expected, so unpacked() reports a read error as a mismatch.
QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// The first word of "<hash>  <file name>", as sha256sum writes it.
QString expectedSha256(const QString &archive, QString *error)
{
    QFile file(archive + QStringLiteral(".sha256"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("no checksum file beside the installer framework's archive: ") + file.fileName();
        return QString();
    }
    // Field 0 ends at the first of the two spaces; trimmed() drops the line end when the file
    // holds the hash alone.
    const QString word = QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 0).trimmed();
    if (word.size() != 64) {
        *error = QStringLiteral("the checksum file holds no SHA-256: ") + file.fileName();
        return QString();
    }
    // The comparison with sha256Of() is case-sensitive, and the hash also names the cache folder.
    return word.toLower();
}
#endif

// The folder must end with "/", as the names are appended directly. Serves both to recognise an
// earlier unpacking and to check a new one.
bool hasTools(const QString &binDirectory)
{
    for (const char *name : {"binarycreator", "repogen", "installerbase"}) {
        if (!QFileInfo(binDirectory + Platform::executableName(QString::fromLatin1(name))).isExecutable())
            return false;
    }
    return true;
}

} // namespace

QString RealInstallerFramework::archivePath()
{
    return QStringLiteral(FENNWERK_IFW_ARCHIVE);
}

QString RealInstallerFramework::tool(const QString &name) const
{
    // Without a bin folder this is just the bare program name, so ask isReady() first.
    return m_binDirectory + Platform::executableName(name);
}

RealInstallerFramework RealInstallerFramework::unpacked()
{
    RealInstallerFramework framework;
#ifdef Q_OS_WIN
    // Under Wine the tests cannot run the build machine's tar: scripts/test-windows checks the
    // Windows tools' archive against its checksum, unpacks it once and names its bin/ here.
    QString binDirectory = QDir::fromNativeSeparators(QStringLiteral(FENNWERK_IFW_WINDOWS_BIN));
    // An empty setting must stay empty: with a slash added it would pass for the root folder and
    // miss the check below.
    if (!binDirectory.isEmpty() && !binDirectory.endsWith(QLatin1Char('/')))
        binDirectory += QLatin1Char('/');
    if (binDirectory.isEmpty())
        framework.m_skipReason = QStringLiteral("no installer framework for Windows in this build "
                                                "(scripts/test-windows unpacks ../shared/windows/"
                                                "qt-installer-framework-4.8.1-windows-x64-mingw.tar.zst)");
    else if (!hasTools(binDirectory))
        framework.m_skipReason =
            QStringLiteral("no binarycreator.exe, repogen.exe and installerbase.exe in ") + binDirectory;
    else
        framework.m_binDirectory = binDirectory;
    return framework;
#else
    const QString archive = archivePath();
    if (!QFileInfo(archive).isFile()) {
        framework.m_skipReason = QStringLiteral("no installer framework archive at ") + archive;
        return framework;
    }
    QString error;
    const QString expected = expectedSha256(archive, &error);
    if (expected.isEmpty()) {
        framework.m_skipReason = error;
        return framework;
    }

    // One folder per archive content; a test beside this one waits while the first unpacks.
    const QString cache = QStringLiteral(FENNWERK_IFW_CACHE);
    // The first 16 of the 64 hex digits name the folder, so an archive with another checksum gets
    // a folder of its own.
    const QString target = cache + QLatin1Char('/') + expected.left(16);
    const QString binDirectory = target + QStringLiteral("/bin/");
    // The lock file lies in this folder, so it has to exist before the lock is taken.
    if (!QDir().mkpath(cache)) {
        framework.m_skipReason = QStringLiteral("cannot create ") + cache;
        return framework;
    }
    QLockFile lock(cache + QStringLiteral("/unpack.lock"));
    // By default a lock counts as stale after 30 seconds. With 0 it does not expire by age, so a
    // slow unpacking is not interrupted by a second one.
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        framework.m_skipReason = QStringLiteral("cannot lock ") + lock.fileName();
        return framework;
    }
    // Looked up only once the lock is held, so a process that waited finds what the other one
    // unpacked. The archive itself is not hashed on this path.
    if (hasTools(binDirectory)) {
        framework.m_binDirectory = binDirectory;
        return framework;
    }

    const QString actual = sha256Of(archive);
    if (actual != expected) {
        framework.m_skipReason =
            QStringLiteral("the installer framework's archive does not match its checksum: ") + archive;
        return framework;
    }
    // Unpacked beside the target and moved into its place whole, so that a target folder is
    // always complete.
    QTemporaryDir unpacking(cache + QStringLiteral("/unpacking-XXXXXX"));
    if (!unpacking.isValid()) {
        framework.m_skipReason = QStringLiteral("cannot create a folder in ") + cache;
        return framework;
    }
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("--zstd"), QStringLiteral("-xf"), archive,
                                      QStringLiteral("-C"), unpacking.path()});
    // -1 waits without a limit, where the default gives up after 30 seconds. The call also returns
    // false when tar could not be started; errorString() then tells why, while tar's own
    // complaints come from standard error.
    if (!tar.waitForFinished(-1) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        framework.m_skipReason = QStringLiteral("tar --zstd could not unpack ") + archive +
                                 QStringLiteral(": ") + tar.errorString() + QLatin1Char(' ') +
                                 QString::fromLocal8Bit(tar.readAllStandardError());
        return framework;
    }
    const QStringList found =
        QDir(unpacking.path()).entryList({QStringLiteral("qt-installer-framework-*")}, QDir::Dirs);
    // The size is tested first because constFirst() must not be called on an empty list.
    if (found.size() != 1 ||
        !hasTools(unpacking.path() + QLatin1Char('/') + found.constFirst() + QStringLiteral("/bin/"))) {
        framework.m_skipReason = QStringLiteral("the archive holds no qt-installer-framework-*/bin/ with "
                                                "binarycreator, repogen and installerbase: ") +
                                 archive;
        return framework;
    }
    // Reached only when the target lacks a tool, so what is left there is incomplete. It has to
    // go, as rename() does not replace an existing folder.
    QDir(target).removeRecursively();
    // The archive's own top folder becomes the target, which puts its bin/ at the path worked out
    // above.
    if (!QDir().rename(unpacking.path() + QLatin1Char('/') + found.constFirst(), target)) {
        framework.m_skipReason = QStringLiteral("cannot move the unpacked tools to ") + target;
        return framework;
    }
    framework.m_binDirectory = binDirectory;
    return framework;
#endif
}
