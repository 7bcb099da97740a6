#include "steps/filegate.h"

#include "platform/atomicfile.h"
#include "steps/userfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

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

// A symbolic link, or on Windows a junction (which Qt does not count as a symbolic link).
bool isLink(const QFileInfo &info)
{
    return info.isSymLink() || info.isJunction();
}

// Takes away the link itself, never what it leads to. A link to a folder is a folder entry on
// Windows (a junction or a folder link), which only a folder removal takes away; elsewhere the
// folder removal of a link fails and touches nothing.
bool removeLink(const QString &path)
{
    return QFile::remove(path) || QDir().rmdir(path);
}

// Removes the folder with everything in it without ever going through a link: a link inside
// is removed as a link, what it leads to stays. True when the folder is not there.
bool removeTree(const QString &path)
{
    const QFileInfo top(QDir::cleanPath(path)); // without a trailing "/", which would follow a link
    if (isLink(top))
        return removeLink(top.filePath());
    if (!top.isDir())
        return true;
    bool removed = true;
    QDirIterator entries(top.filePath(),
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        bool ok = false;
        if (isLink(entry)) {
            ok = removeLink(entry.filePath());
        } else if (entry.isDir()) {
            ok = removeTree(entry.filePath());
        } else {
            ok = QFile::remove(entry.filePath());
            if (!ok) {
                // A read-only file cannot be deleted on Windows.
                QFile file(entry.filePath());
                ok = file.setPermissions(file.permissions() | QFileDevice::WriteOwner |
                                         QFileDevice::WriteUser) &&
                     file.remove();
            }
        }
        removed = ok && removed;
    }
    return removed && QDir().rmdir(top.filePath());
}

} // namespace

QString FileGate::linkTarget(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(path));
    if (info.isJunction())
        return QDir::cleanPath(info.junctionTarget());
    if (info.isSymLink())
        return QDir::cleanPath(info.symLinkTarget());
    return QString();
}

QString FileGate::resolvedPath(const QString &path)
{
    // A link is followed to its target, and the target's own links are followed in turn.
    const QString target = linkTarget(path);
    QFileInfo existing(target.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : target);
    // Of a place that does not exist (yet), the nearest folder above it that does, with the rest
    // of the name.
    QString rest;
    while (existing.canonicalFilePath().isEmpty()) {
        rest = QLatin1Char('/') + existing.fileName() + rest;
        const QString up = existing.absolutePath();
        if (up == existing.absoluteFilePath())
            return QDir::cleanPath(existing.absoluteFilePath() + rest);
        existing = QFileInfo(up);
    }
    return QDir::cleanPath(existing.canonicalFilePath() + rest);
}

bool FileGate::leadsOutOf(const QString &path, const QString &root)
{
    const QFileInfo rootInfo(QDir::cleanPath(root));
    if (rootInfo.canonicalFilePath().isEmpty())
        return true;
    // Compared the way the file system compares names (without letter case on Windows).
    for (QFileInfo step(resolvedPath(path));;) {
        if (step == rootInfo)
            return false;
        const QString up = step.absolutePath();
        if (up == step.absoluteFilePath())
            return true;
        step = QFileInfo(up);
    }
}

FileGate::FileGate(Log log)
    : m_log(std::move(log))
{}

FileGate::~FileGate() = default;

void FileGate::begin(bool dryRun)
{
    m_dryRun = dryRun;
    m_entries.clear();
    m_gathering = false;
    m_gathered.clear();
    m_gatheredPaths.clear();
    m_gatheredKeys.clear();
}

void FileGate::gather()
{
    m_gathering = !m_dryRun;
}

QString FileGate::placeGathered()
{
    m_gathering = false;
    QList<AtomicFile *> files;
    for (const std::unique_ptr<AtomicFile> &file : m_gathered)
        files << file.get();
    const qsizetype failed = AtomicFile::commitAll(files);
    QString path;
    if (failed >= 0) {
        path = m_gatheredPaths.at(failed);
        list(QStringLiteral(" !! Datei konnte nicht geschrieben werden: ") + files.at(failed)->errorString());
    }
    m_gathered.clear();
    m_gatheredPaths.clear();
    m_gatheredKeys.clear();
    return path;
}

bool FileGate::keepGathered(std::unique_ptr<AtomicFile> file, const QString &path)
{
    m_gatheredKeys.insert(keyOf(path));
    m_gatheredPaths << path;
    m_gathered.push_back(std::move(file));
    return true;
}

void FileGate::placeGatheredBeforeFailure()
{
    // As if written one by one: what came before the failure is in place.
    if (!m_gathered.empty()) {
        placeGathered();
        m_gathering = true;
    }
}

void FileGate::list(const QString &text) const
{
    if (m_log)
        m_log(text);
}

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
        return QFileInfo::exists(path) || m_gatheredKeys.contains(keyOf(path));
    bool decided = false;
    const Entry *entry = entryFor(keyOf(path), &decided);
    if (decided)
        return entry && entry->kind != Entry::Gone;
    return QFileInfo::exists(path);
}

bool FileGate::isFile(const QString &path) const
{
    if (!m_dryRun)
        return QFileInfo(path).isFile() || m_gatheredKeys.contains(keyOf(path));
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
    if (!entry->contentPath.isNull())
        return readFromDisk(entry->contentPath, ok);
    *ok = true;
    return entry->content;
}

bool FileGate::writeFile(const QString &path, const QByteArray &content, bool textMode)
{
    if (!m_dryRun) {
        QString error;
        if (m_gathering) {
            auto file =
                std::make_unique<AtomicFile>(path, textMode ? AtomicFile::TextMode : AtomicFile::NoOptions);
            if (file->open() && file->write(content))
                return keepGathered(std::move(file), path);
            error = file->errorString();
            file.reset();
            placeGatheredBeforeFailure();
        } else if (replaceUserFile(path, content, textMode, &error)) {
            return true;
        }
        list(QStringLiteral(" !! Datei konnte nicht geschrieben werden: ") + error);
        return false;
    }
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
        return QFile::remove(path) || (isLink(QFileInfo(QDir::cleanPath(path))) && removeLink(path));
    if (!isFile(path))
        return false;
    list(QStringLiteral(" ?> Datei entfernen: ") + path);
    m_entries.insert(keyOf(path), Entry());
    return true;
}

bool FileGate::copyFile(const QString &source, const QString &target)
{
    m_copyError.clear();
    if (!m_dryRun) {
        QString error;
        if (m_gathering) {
            auto file = std::make_unique<AtomicFile>(target);
            if (!m_gatheredKeys.contains(keyOf(target)) && file->openCopyOf(source, &error, &m_copyError))
                return keepGathered(std::move(file), target);
            if (m_gatheredKeys.contains(keyOf(target))) {
                m_copyError = QStringLiteral("Destination file exists");
                error = QDir::toNativeSeparators(target) + QStringLiteral(": ") + m_copyError;
            }
            file.reset();
            placeGatheredBeforeFailure();
        } else if (AtomicFile::copy(source, target, &error, &m_copyError)) {
            return true;
        }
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
    for (QString key = keyOf(path); !key.isNull() && !isDir(key); key = parentKey(key))
        m_entries.insert(key, folder);
    return true;
}

bool FileGate::removeFolder(const QString &path)
{
    if (!m_dryRun)
        return removeTree(path);
    if (!isDir(path))
        return true;
    list(QStringLiteral(" ?> Ordner entfernen: ") + path);
    const QString key = keyOf(path);
    forgetBelow(key);
    m_entries.insert(key, Entry());
    return true;
}
