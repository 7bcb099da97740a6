#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QList>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

class AtomicFile;

// The way the steps of a run change files and folders of the project. In a normal run it does the
// operation; in a dry run it leaves the disk alone, lists the operation in the log (" ?> Datei
// schreiben: ...", " ?> Ordner entfernen: ...") and remembers it, so that what the steps read
// afterwards through the gate (exists, isFile, isDir, read) is what a real run would find: a
// removed Makefile is gone for the second clean, a re-created data/ folder is empty, the version
// file holds the new version for the read-back check.
//
// Used in the worker thread only.
class FileGate
{
public:
    using Log = std::function<void(const QString &text)>;

    explicit FileGate(Log log = Log());
    // Gathered files that were not put in place are given up.
    ~FileGate();
    FileGate(const FileGate &) = delete;
    FileGate &operator=(const FileGate &) = delete;

    // Starts a run: in a dry run from now on, or not; what an earlier dry run listed is forgotten.
    void begin(bool dryRun);
    bool isDryRun() const { return m_dryRun; }

    // Replaces the file by content at once (the old file stays whole when the write fails); in
    // text mode the line ends become the platform's. A write or copy that fails is logged with
    // the file's path and the system's reason (" !! Datei konnte nicht geschrieben werden: ...").
    bool writeFile(const QString &path, const QByteArray &content, bool textMode = false);
    bool removeFile(const QString &path);
    // Copies source to target completely, or not at all; fails, as QFile::copy does, when target
    // exists.
    bool copyFile(const QString &source, const QString &target);
    bool moveFile(const QString &source, const QString &target);
    // Creates the folder with every missing folder above it; nothing is listed when it exists.
    bool makePath(const QString &path);
    // Removes the folder with everything in it; true when it is not there. Links are removed as
    // links, never followed: a path that is itself a link loses the link, a link inside the folder
    // is taken away and what it leads to stays as it is.
    bool removeFolder(const QString &path);

    // From now on the files written and copied are gathered: each is written at once, as
    // writeFile() and copyFile() do, but put in place only by placeGathered(), which syncs them
    // side by side, so that a step that writes several files waits for the disk once instead of
    // once for each. A write or copy that fails first puts those gathered before it in place, so
    // that the files end as written one by one would leave them. A gathered file counts as
    // there for exists() and isFile(); read() still gives what is on the disk until it is in
    // place. Nothing changes in a dry run.
    void gather();
    // Puts the gathered files in place and ends the gathering; the path of the first one that
    // could not be (logged as writeFile() logs a failure; those after it keep their old files),
    // or a null string when every one is on the disk.
    QString placeGathered();

    bool exists(const QString &path) const;
    bool isFile(const QString &path) const;
    bool isDir(const QString &path) const;
    // The file's content; *ok is false when it cannot be read.
    QByteArray read(const QString &path, bool *ok) const;

    // Where path leads with every link on the way followed (symbolic links, junctions), as an
    // absolute path; a place that does not exist is taken where the nearest folder above it
    // that exists puts it, and a link that leads nowhere at the place it names.
    static QString resolvedPath(const QString &path);
    // Whether path, followed the same way, leads to a place outside the folder root.
    static bool leadsOutOf(const QString &path, const QString &root);
    // Where the link at path points (absolute), or a null string where path is no link.
    static QString linkTarget(const QString &path);

    // Why the last copy failed (the file system's words), for the step's failure line.
    QString lastCopyError() const { return m_copyError; }

private:
    // What a dry run did to one path. A path below a Gone, FreshFolder or File entry that has no
    // entry of its own does not exist; a path with no entry above it is as on disk.
    struct Entry
    {
        enum Kind { Gone, FreshFolder, File };
        Kind kind = Gone;
        QByteArray content;  // a written file
        QString contentPath; // a copied or moved file: its content lies in this file on disk
    };

    const Entry *entryFor(const QString &key, bool *decided) const;
    // The entry a copy or move of the file at path gives its target.
    Entry fileAsItStands(const QString &path) const;
    void forgetBelow(const QString &key);
    void list(const QString &text) const;
    bool keepGathered(std::unique_ptr<AtomicFile> file, const QString &path);
    void placeGatheredBeforeFailure();

    Log m_log;
    bool m_dryRun = false;
    bool m_gathering = false;
    // The gathered files, in the order they were written, and their paths (by key).
    std::vector<std::unique_ptr<AtomicFile>> m_gathered;
    QList<QString> m_gatheredPaths;
    QSet<QString> m_gatheredKeys;
    QString m_copyError;
    QHash<QString, Entry> m_entries; // by QDir::cleanPath of the path
};
