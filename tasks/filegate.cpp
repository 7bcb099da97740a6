/*
 * Carries out file operations on disk or, in a dry run, only logs them and records their outcome
 * in a table keyed by cleaned path. Dry-run queries look in that table first and fall back to the
 * disk, so a later step sees the files as the earlier steps would have left them. begin() picks
 * the mode and empties the table, so it has to come before a run's first operation.
 */
#include "tasks/filegate.h"

#include "platform/atomicfile.h"
#include "tasks/userfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Gives different spellings one key: "/p/a/../b/" becomes "/p/b". A relative path stays relative
// and does not match the absolute form of the same file.
QString keyOf(const QString &path)
{
    return QDir::cleanPath(path);
}

// The folder above key ("/a/b" -> "/a", "/a" -> "/", "C:/a" -> "C:"), or a null string at the top.
QString parentKey(const QString &key)
{
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || key.size() == 1)
        return QString();
    return slash == 0 ? QStringLiteral("/") : key.left(slash);
}

QByteArray readFromDisk(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

} // namespace

FileGate::FileGate(Log log)
    : m_log(std::move(log))
{}

void FileGate::begin(bool dryRun)
{
    m_dryRun = dryRun;
    m_entries.clear();
}

void FileGate::list(const QString &text) const
{
    if (m_log)
        m_log(text);
}

// Sets decided to false when the disk must answer. Decided with a null result means that the path
// does not exist: with "/p/a" removed, "/p/a/x" has no entry of its own, meets "/p/a" on the way
// up and counts as absent, even if it is on disk.
const FileGate::Entry *FileGate::entryFor(const QString &key, bool *decided) const
{
    *decided = true;
    const auto own = m_entries.constFind(key);
    if (own != m_entries.constEnd())
        return &*own;
    // Below a removed folder, a folder the dry run created or a file, only what the dry run put
    // there exists.
    for (QString parent = parentKey(key); !parent.isNull(); parent = parentKey(parent)) {
        if (m_entries.contains(parent))
            return nullptr;
    }
    *decided = false;
    return nullptr;
}

// Needed because entryFor() tries a path's own entry before its ancestors: a file recorded in a
// folder would otherwise survive the folder's removal. The added slash spares "/a/bc" when "/a/b"
// is cleared.
void FileGate::forgetBelow(const QString &key)
{
    const QString prefix = key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/');
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it.key().startsWith(prefix))
            it = m_entries.erase(it);
        else
            ++it;
    }
}

bool FileGate::exists(const QString &path) const
{
    if (!m_dryRun)
        return QFileInfo::exists(path);
    bool decided = false;
    const Entry *entry = entryFor(keyOf(path), &decided);
    if (decided)
        return entry && entry->kind != Entry::Gone;
    return QFileInfo::exists(path);
}

bool FileGate::isFile(const QString &path) const
{
    if (!m_dryRun)
        return QFileInfo(path).isFile();
    bool decided = false;
    const Entry *entry = entryFor(keyOf(path), &decided);
    if (decided)
        return entry && entry->kind == Entry::File;
    return QFileInfo(path).isFile();
}

bool FileGate::isDir(const QString &path) const
{
    if (!m_dryRun)
        return QFileInfo(path).isDir();
    bool decided = false;
    const Entry *entry = entryFor(keyOf(path), &decided);
    if (decided)
        return entry && entry->kind == Entry::FreshFolder;
    return QFileInfo(path).isDir();
}

QByteArray FileGate::read(const QString &path, bool *ok) const
{
    if (!m_dryRun)
        return readFromDisk(path, ok);
    bool decided = false;
    const Entry *entry = entryFor(keyOf(path), &decided);
    if (!decided)
        return readFromDisk(path, ok);
    if (!entry || entry->kind != Entry::File) {
        *ok = false;
        return QByteArray();
    }
    // A disk file that was copied or moved is read from its first location, past the table: the
    // move was only listed, so the file is still there.
    if (!entry->contentPath.isNull())
        return readFromDisk(entry->contentPath, ok);
    *ok = true;
    return entry->content;
}

bool FileGate::writeFile(const QString &path, const QByteArray &content, bool textMode)
{
    m_writeError.clear();
    if (!m_dryRun) {
        if (replaceUserFile(path, content, textMode, &m_writeError))
            return true;
        list(QStringLiteral(" !! Datei konnte nicht geschrieben werden: ") + m_writeError);
        return false;
    }
    // An existing file may be replaced, but the parent folder has to exist, on disk or in the
    // table.
    if (isDir(path) || !isDir(QFileInfo(path).path()))
        return false;
    list(QStringLiteral(" ?> Datei schreiben: ") + path);
    Entry entry;
    entry.kind = Entry::File;
    entry.content = content;
    m_entries.insert(keyOf(path), entry);
    return true;
}

bool FileGate::removeFile(const QString &path)
{
    if (!m_dryRun)
        return QFile::remove(path);
    if (!isFile(path))
        return false;
    list(QStringLiteral(" ?> Datei entfernen: ") + path);
    // Recorded rather than erased: without an entry the lookup would fall back to the disk, where
    // the file may still stand.
    m_entries.insert(keyOf(path), Entry());
    return true;
}

bool FileGate::copyFile(const QString &source, const QString &target)
{
    m_copyError.clear();
    if (!m_dryRun) {
        QString error;
        if (AtomicFile::copy(source, target, &error, &m_copyError))
            return true;
        list(QStringLiteral(" !! Datei konnte nicht kopiert werden: ") + error);
        return false;
    }
    if (!isFile(source) || exists(target) || !isDir(QFileInfo(target).path())) {
        m_copyError = QStringLiteral("Cannot copy");
        return false;
    }
    list(QStringLiteral(" ?> Datei kopieren: ") + source + QStringLiteral(" -> ") + target);
    m_entries.insert(keyOf(target), fileAsItStands(source));
    return true;
}

// Callers have checked isFile(path) first. Copying a recorded entry whole keeps chains short: disk
// file a copied to b, then b to c, leaves c pointing at a.
FileGate::Entry FileGate::fileAsItStands(const QString &path) const
{
    // A file this dry run wrote or copied carries that content on; any other is the one on disk.
    bool decided = false;
    if (const Entry *listed = entryFor(keyOf(path), &decided); decided && listed)
        return *listed;
    Entry entry;
    entry.kind = Entry::File;
    entry.contentPath = path;
    return entry;
}

bool FileGate::moveFile(const QString &source, const QString &target)
{
    if (!m_dryRun)
        return QFile::rename(source, target);
    if (!isFile(source) || exists(target) || !isDir(QFileInfo(target).path()))
        return false;
    list(QStringLiteral(" ?> Datei verschieben: ") + source + QStringLiteral(" -> ") + target);
    // Comes before the source is marked as gone; in the other order the target would inherit the
    // gone entry.
    m_entries.insert(keyOf(target), fileAsItStands(source));
    m_entries.insert(keyOf(source), Entry());
    return true;
}

bool FileGate::makePath(const QString &path)
{
    if (!m_dryRun)
        return QDir().mkpath(path);
    if (isDir(path))
        return true;
    if (exists(path))
        return false;
    list(QStringLiteral(" ?> Ordner anlegen: ") + path);
    Entry folder;
    folder.kind = Entry::FreshFolder;
    // Walks up to the first existing folder: with only "/p" present, "/p/a/b" records "/p/a/b" and
    // "/p/a". A folder removed earlier in the run becomes a fresh one here, and its old disk
    // content stays hidden.
    for (QString key = keyOf(path); !key.isNull() && !isDir(key); key = parentKey(key))
        m_entries.insert(key, folder);
    return true;
}

bool FileGate::removeFolder(const QString &path)
{
    if (!m_dryRun)
        return QDir(path).removeRecursively();
    // A missing folder counts as success, as it does with removeRecursively().
    if (!isDir(path))
        return true;
    list(QStringLiteral(" ?> Ordner entfernen: ") + path);
    const QString key = keyOf(path);
    forgetBelow(key);
    m_entries.insert(key, Entry());
    return true;
}
