#include "platform/atomicfile.h"

#include "platform/processprobe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Temporary files of this process that a save has open; the others of this process are left over.
QMutex g_liveMutex;
QSet<QString> g_live;
// Atomic, so that saves in different threads draw different numbers without taking the mutex.
std::atomic<quint64> g_number{0};

void setLive(const QString &path, bool live)
{
    QMutexLocker lock(&g_liveMutex);
    if (live)
        g_live.insert(path);
    else
        g_live.remove(path);
}

bool isLive(const QString &path)
{
    QMutexLocker lock(&g_liveMutex);
    return g_live.contains(path);
}

// The first group captures the process id. The leading part is greedy, so the last id counts:
// "a.12-3.45-6.fennwerk-tmp" yields 45. The ending has to agree with temporarySuffix().
const QRegularExpression &temporaryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^.+\\.(\\d+)-\\d+\\.fennwerk-tmp$"));
    return pattern;
}

// Follows a chain of links to the file it ends at; the path itself when it is no link (or the
// chain does not end).
QString followedLinks(const QString &path)
{
    QFileInfo info(path);
    int depth = 128;
    // The counter stops a ring of links. A chain of 126 links is still resolved; with 127 the
    // counter reaches 0 and the original path is returned.
    while (--depth > 0 && info.isSymLink())
        info.setFile(info.symLinkTarget());
    return depth > 0 ? info.filePath() : path;
}

constexpr int kCopyChunk = 1 << 20;
// Written bytes that are handed to the disk in one go while a long content is still being
// written (see Handle::wrote).
constexpr qint64 kWritebackChunk = 8 << 20;

} // namespace

// The open temporary file, in the system's own terms.
struct AtomicFile::Handle
{
    // The folder refused the new file (permissions, a read-only file system).
    bool refused = false;
#ifdef Q_OS_WIN
    HANDLE file = INVALID_HANDLE_VALUE;

    static QString lastReason()
    {
        // Has to be called straight after the failed call, before another system call can
        // overwrite the error code.
        return qt_error_string(int(GetLastError()));
    }

    // CREATE_NEW: an existing file of that name is never taken over.
    bool create(const QString &path, QString *reason, bool *exists)
    {
        // With share mode 0 nobody else can open the file while it is being written. It also means
        // the file cannot be moved before close().
        file = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                           GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return true;
        const DWORD code = GetLastError();
        *exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        refused = code == ERROR_ACCESS_DENIED;
        *reason = qt_error_string(int(code));
        return false;
    }

    bool openExisting(const QString &path, QString *reason)
    {
        // TRUNCATE_EXISTING empties the file at once and fails if there is none, so from here on
        // the old content is gone.
        file = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                           GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return true;
        *reason = lastReason();
        return false;
    }

    bool writeAll(const char *data, qint64 size, QString *reason)
    {
        while (size > 0) {
            // WriteFile takes a 32-bit length, so large data goes out in pieces of at most
            // 1073741824 bytes; 3 GiB take at least three calls. A call that writes nothing counts
            // as a failure, or the loop might not end.
            const DWORD chunk = DWORD(qMin<qint64>(size, 1 << 30));
            DWORD written = 0;
            if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
                *reason = lastReason();
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }

    bool sync(QString *reason)
    {
        if (FlushFileBuffers(file))
            return true;
        *reason = lastReason();
        return false;
    }

    bool close(QString *reason)
    {
        // A second close is harmless: when the move fails after commit() has closed the file,
        // discard() calls this again.
        if (file == INVALID_HANDLE_VALUE)
            return true;
        const bool closed = CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        if (!closed)
            *reason = lastReason();
        return closed;
    }

    // A virus scanner or an indexer that holds the old file open makes the move fail for a
    // moment; it is tried again for about a second.
    static bool replace(const QString &from, const QString &to, QString *reason)
    {
        const auto source = QDir::toNativeSeparators(from);
        const auto target = QDir::toNativeSeparators(to);
        for (int attempt = 0;; ++attempt) {
            if (MoveFileExW(reinterpret_cast<const wchar_t *>(source.utf16()),
                            reinterpret_cast<const wchar_t *>(target.utf16()),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return true;
            const DWORD code = GetLastError();
            if (attempt >= 20 || (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION)) {
                *reason = qt_error_string(int(code));
                return false;
            }
            QThread::msleep(50);
        }
    }
    // Nothing to hand over early: the sync at the commit writes the content.
    void wrote(qint64) {}
#else
    int fd = -1;
    // Bytes written so far, and how many of them the disk has been asked to write already.
    qint64 writtenBytes = 0;
    qint64 handedToDisk = 0;

    // A long content is handed to the disk in chunks while it is being written, so that the
    // sync at the commit finds most of it there and waits only for the rest. It only starts
    // the writing early: the sync at the commit is what makes the content durable.
    void wrote(qint64 bytes)
    {
        writtenBytes += bytes;
#ifdef Q_OS_LINUX
        if (writtenBytes - handedToDisk < kWritebackChunk)
            return;
        ::sync_file_range(fd, handedToDisk, writtenBytes - handedToDisk, SYNC_FILE_RANGE_WRITE);
        handedToDisk = writtenBytes;
#endif
    }

    bool create(const QString &path, QString *reason, bool *exists)
    {
        const QByteArray name = QFile::encodeName(path);
        do {
            // O_EXCL makes the call fail if the name exists, even as a link. The mode 0666 is
            // narrowed by the process's umask.
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            return true;
        *exists = errno == EEXIST;
        refused = errno == EACCES || errno == EPERM || errno == EROFS;
        *reason = qt_error_string(errno);
        return false;
    }

    bool openExisting(const QString &path, QString *reason)
    {
        do {
            fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            return true;
        *reason = qt_error_string(errno);
        return false;
    }

    bool writeAll(const char *data, qint64 size, QString *reason)
    {
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size_t(qMin<qint64>(size, 1 << 30)));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                *reason = qt_error_string(written < 0 ? errno : ENOSPC);
                return false;
            }
            data += written;
            size -= written;
            wrote(written);
        }
        return true;
    }

    bool sync(QString *reason)
    {
        if (::fsync(fd) == 0)
            return true;
        *reason = qt_error_string(errno);
        return false;
    }

    bool close(QString *reason)
    {
        if (fd < 0)
            return true;
        // Some file systems (network ones) report a failed write only here.
        const int result = ::close(fd);
        // Forgotten whatever the result was: closing the same number again could hit a file that
        // another thread has opened since.
        fd = -1;
        if (result != 0 && errno != EINTR) {
            *reason = qt_error_string(errno);
            return false;
        }
        return true;
    }

    static bool replace(const QString &from, const QString &to, QString *reason)
    {
        // rename() replaces the target in one step but works only within one file system, which is
        // why the temporary file lies beside its target.
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
            return true;
        *reason = qt_error_string(errno);
        return false;
    }
#endif
};

AtomicFile::AtomicFile(const QString &path, int options)
    : m_path(path)
    , m_options(options)
{}

AtomicFile::~AtomicFile()
{
    if (!m_committed)
        discard();
}

// Returns false so that callers can fail and return in one expression. The reason is stored before
// discard(), whose own errors are dropped.
bool AtomicFile::fail(const QString &reason)
{
    m_failed = true;
    m_reason = reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
    discard();
    return false;
}

QString AtomicFile::errorString() const
{
    return QDir::toNativeSeparators(m_path) + QStringLiteral(": ") + m_reason;
}

bool AtomicFile::open()
{
    m_direct = false;
    m_failed = false;
    m_committed = false;
    m_reason.clear();
    if (m_path.isEmpty())
        return fail(QStringLiteral("No file name specified"));
    // From here on the resolved path is used, so the temporary file lies in the folder of the real
    // file and the rename does not replace the link.
    m_target = followedLinks(m_path);
    const QFileInfo existing(m_target);
    if (existing.isDir())
        return fail(qt_error_string(
#ifdef Q_OS_WIN
            int(ERROR_DIRECTORY)
#else
            EISDIR
#endif
                ));
    // Renaming over a file needs rights on the folder, not on the file, so on POSIX systems a
    // write-protected file would be replaced without this check.
    if (existing.exists() && !existing.isWritable())
        return fail(qt_error_string(
#ifdef Q_OS_WIN
            int(ERROR_ACCESS_DENIED)
#else
            EACCES
#endif
                ));

    const QString stem =
        m_target + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-');
    m_handle = std::make_unique<Handle>();
    // A file of the same name can only be one left over by an ended process that had this id.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The number grows with each attempt, so a name that is taken is not tried twice. A
        // leftover ending in "-1" is passed over and the next attempt uses "-2".
        const QString candidate = stem + QString::number(++g_number) + temporarySuffix();
        QString why;
        bool exists = false;
        // Marked live before it exists, so that a clean-up at the same time leaves it alone.
        setLive(candidate, true);
        if (m_handle->create(candidate, &why, &exists)) {
            m_temporary = candidate;
            return true;
        }
        setLive(candidate, false);
        // Writing in place needs all four: the name was not taken, the folder refused the file,
        // the caller allowed it, and there is a regular file to overwrite.
        if (!exists && m_handle->refused && (m_options & DirectWriteFallback) && existing.isFile()) {
            if (!m_handle->openExisting(m_target, &why)) {
                m_handle.reset();
                return fail(why);
            }
            // m_temporary stays empty in this mode, so discard() closes the file but does not
            // delete it.
            m_direct = true;
            return true;
        }
        if (!exists) {
            m_handle.reset();
            return fail(why);
        }
    }
    m_handle.reset();
    return fail(QStringLiteral("No unused temporary file name"));
}

bool AtomicFile::write(const QByteArray &data)
{
    if (m_failed || !m_handle)
        return false;
#ifdef Q_OS_WIN
    if (m_options & TextMode) {
        QByteArray text = data;
        // Works on a copy and lengthens it: the three bytes of "a\nb" are written as four.
        text.replace("\n", "\r\n");
        QString why;
        return m_handle->writeAll(text.constData(), text.size(), &why) || fail(why);
    }
#endif
    QString why;
    return m_handle->writeAll(data.constData(), data.size(), &why) || fail(why);
}

bool AtomicFile::writeFrom(QFile &source, qint64 offset, qint64 length, QString *sourceError)
{
    if (m_failed || !m_handle)
        return false;
    // In slices: the content may be far larger than should be held in memory. (The system's own
    // copy between files is no faster here, and far slower at offsets that are not aligned.)
    if (!source.seek(offset)) {
        if (sourceError)
            *sourceError = source.errorString();
        return fail(source.errorString());
    }
    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    while (length != 0) {
        const qint64 read =
            source.read(buffer.data(), length < 0 ? kCopyChunk : qMin<qint64>(length, kCopyChunk));
        if (read <= 0) {
            if (read == 0 && length < 0)
                return true;
            const QString reason =
                read == 0 ? QStringLiteral("Unexpected end of file") : source.errorString();
            if (sourceError)
                *sourceError = reason;
            return fail(reason);
        }
        if (!write(QByteArray::fromRawData(buffer.constData(), read)))
            return false;
        if (length > 0)
            length -= read;
    }
    return true;
}

bool AtomicFile::commit()
{
    if (m_failed || !m_handle)
        return false;
    QString why;
    return (syncAndClose(&why) || fail(why)) && place();
}

bool AtomicFile::syncAndClose(QString *why)
{
    return ((m_options & NotSynced) || m_handle->sync(why)) && m_handle->close(why);
}

bool AtomicFile::place()
{
    if (m_direct) {
        m_handle.reset();
        m_committed = true;
        return true;
    }
    // The replacement keeps what the old file allowed (an executable script stays executable).
    const QFileInfo existing(m_target);
    if (existing.exists())
        QFile::setPermissions(m_temporary, existing.permissions());
    QString why;
    if (!Handle::replace(m_temporary, m_target, &why))
        return fail(why);
    setLive(m_temporary, false);
    m_temporary.clear();
    m_handle.reset();
    m_committed = true;
    return true;
}

qsizetype AtomicFile::commitAll(const QList<AtomicFile *> &files)
{
    // The syncs side by side: each waits for the disk, and the disk writes what reaches it at
    // the same time in one go. Those that find no free thread are made here, as the first one.
    const qsizetype count = files.size();
    QList<QString> reasons(count);
    QList<char> synced(count, 0);
    const auto sync = [&files, &reasons, &synced](qsizetype i) {
        AtomicFile *file = files.at(i);
        synced[i] = !file->m_failed && file->m_handle && file->syncAndClose(&reasons[i]);
    };
    QSemaphore done;
    int elsewhere = 0;
    QList<qsizetype> here;
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && QThreadPool::globalInstance()->tryStart([&sync, &done, i] {
                sync(i);
                done.release();
            }))
            ++elsewhere;
        else
            here << i;
    }
    for (const qsizetype i : std::as_const(here))
        sync(i);
    done.acquire(elsewhere);

    // In the order given, up to the first that failed; the others keep their files as they were.
    for (qsizetype i = 0; i < count; ++i) {
        AtomicFile *file = files.at(i);
        if (synced.at(i) && file->place())
            continue;
        if (!synced.at(i) && !file->m_failed && file->m_handle)
            file->fail(reasons.at(i));
        for (qsizetype j = i + 1; j < count; ++j)
            files.at(j)->discard();
        return i;
    }
    return -1;
}

// Closes before removing, since Windows does not delete a file held open without sharing. Both
// parts check their state first, so calling it again, or with nothing open, does nothing.
void AtomicFile::discard()
{
    if (m_handle) {
        QString ignored;
        m_handle->close(&ignored);
        m_handle.reset();
    }
    if (!m_temporary.isEmpty()) {
        QFile::remove(m_temporary);
        setLive(m_temporary, false);
        m_temporary.clear();
    }
}

bool AtomicFile::save(const QString &path, const QByteArray &content, QString *error, int options)
{
    AtomicFile file(path, options);
    // The chain stops at the first failure, which has already cleaned up and left its reason for
    // errorString().
    if (file.open() && file.write(content) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool AtomicFile::copy(const QString &source, const QString &target, QString *error, QString *reason)
{
    AtomicFile out(target);
    if (!out.openCopyOf(source, error, reason))
        return false;
    if (out.commit())
        return true;
    if (error)
        *error = out.errorString();
    if (reason)
        *reason = out.reason();
    return false;
}

bool AtomicFile::openCopyOf(const QString &source, QString *error, QString *reason)
{
    const auto failed = [error, reason](const QString &path, const QString &why) {
        if (error)
            *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + why;
        if (reason)
            *reason = why;
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failed(source, in.errorString());
    if (QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink())
        return failed(m_path, QStringLiteral("Destination file exists"));
    if (!open())
        return failed(m_path, m_reason);
    QString readError;
    if (!writeFrom(in, 0, -1, &readError))
        return readError.isEmpty() ? failed(m_path, m_reason) : failed(source, readError);
    QFile::setPermissions(m_temporary, in.permissions());
    return true;
}

QString AtomicFile::temporarySuffix()
{
    return QStringLiteral(".fennwerk-tmp");
}

bool AtomicFile::isTemporaryName(const QString &fileName)
{
    return temporaryPattern().match(fileName).hasMatch();
}

QStringList AtomicFile::removeLeftovers(const QString &folder)
{
    QStringList removed;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return removed;
    const qint64 own = QCoreApplication::applicationPid();
    // The wildcard is only a first selection; the pattern below checks the whole name. Hidden
    // files are included because the temporary file of ".profile" starts with a dot too.
    const QStringList names =
        dir.entryList({QLatin1Char('*') + temporarySuffix()}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = temporaryPattern().match(name);
        if (!match.hasMatch())
            continue;
        const QString path = dir.filePath(name);
        const qint64 pid = match.captured(1).toLongLong();
        // For this process's own id a running check would always say yes, so the live set decides.
        // That also catches files of an ended process whose id this one now has.
        const bool inUse = pid == own ? isLive(path) : Platform::processIsRunning(pid);
        if (inUse)
            continue;
        if (QFile::remove(path))
            removed << path;
    }
    return removed;
}
