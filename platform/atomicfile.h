#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QFile;

// Replaces a file as a whole, for every file the program writes: the new content goes into a
// temporary file beside it, every write is checked as it is made (nothing is buffered, so a full
// disk is met by the write that runs into it and not hidden in a later flush), the data is synced
// to the disk, and only then is the temporary file renamed over the file. A save that fails at
// any point removes its temporary file and leaves the old file as it was, byte for byte;
// errorString() then names the file and gives the system's reason. A long content is handed to
// the disk while it is still being written, so that the sync at the end waits only for its rest.
//
// A file name that is a symbolic link is followed: the link's target gets the new content and
// the link stays. The new file keeps the permissions of the file it replaces.
//
// Temporary files are named after the file, the process and a number counted per process:
// "version.h.4711-3.fennwerk-tmp". A program that is cut off between the creation and the rename
// leaves such a file; removeLeftovers() takes away those whose process has ended.
//
// One object serves one save and is used by one thread (commitAll() borrows others for the
// syncs); saves of different objects may run at the same time.
class AtomicFile
{
public:
    enum Option {
        NoOptions = 0,
        // Every "\n" is written as the platform's line end (on Windows "\r\n"), as a file opened
        // in text mode would write it.
        TextMode = 1,
        // In a folder that takes no new file, an existing writable file is written over in place
        // (not atomically: a failed write then leaves it cut short, and says so).
        DirectWriteFallback = 2,
        // A file that only matters while this program runs (the note beside a lock that the
        // system frees when the program ends): not synced to the disk before the rename, which
        // saves a wait on the disk. A power cut may leave it empty; it is still never torn.
        NotSynced = 4,
    };

    explicit AtomicFile(const QString &path, int options = NoOptions);
    // Discards a save that was not committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the temporary file; false when it cannot be created (see errorString()).
    bool open();
    // Appends data to the new content; false, and every later write and commit() false too,
    // when it could not be written completely.
    bool write(const QByteArray &data);
    // Appends the bytes of source (open for reading) from offset on, length of them or, with
    // length -1, all up to its end, in slices (a long log, a large program). False, as write()
    // is, when they could not be written, and also when source could not be read or ended before
    // length bytes: then *sourceError, when given, receives the reason of the source (the save
    // has failed all the same).
    bool writeFrom(QFile &source, qint64 offset, qint64 length = -1, QString *sourceError = nullptr);
    // Syncs the new content to the disk and puts it in place of the file; false when anything
    // of the save failed, with the old file unchanged and the temporary file removed.
    bool commit();
    // Gives the save up: the temporary file is removed, the file stays as it was.
    void discard();
    // Opens the save with the content and the permissions of the file at source, for a file that
    // must not exist yet; false as copy() is, with *error naming the file that failed.
    bool openCopyOf(const QString &source, QString *error = nullptr, QString *reason = nullptr);

    // Commits several saves, each as commit() does, with their syncs made side by side (in other
    // threads for the moment), so that the disk writes them together instead of one after
    // another; then they take their files' places in the order given. Each is on the disk before
    // this returns. It stops at the first one that fails: those before it are in place, it and
    // those after it are given up, their files as they were. Returns the index of the one that
    // failed, or -1 when all were committed.
    static qsizetype commitAll(const QList<AtomicFile *> &files);

    // The path as given.
    QString fileName() const { return m_path; }
    // Why the save failed, in the system's words ("No space left on device"); empty while
    // nothing failed.
    QString reason() const { return m_reason; }
    // The file's path (native separators) and the reason: "/home/u/app/version.h: No space left
    // on device".
    QString errorString() const;

    // Saves content to path in one go; on failure *error, when given, receives errorString().
    static bool save(const QString &path, const QByteArray &content, QString *error = nullptr,
                     int options = NoOptions);
    // Copies the file at source to target, which must not exist yet, with the source's
    // permissions; on failure *error receives the path and the reason, *reason the reason alone.
    static bool copy(const QString &source, const QString &target, QString *error = nullptr,
                     QString *reason = nullptr);

    // ".fennwerk-tmp", the ending of every temporary file of a save.
    static QString temporarySuffix();
    // Whether a file name is one of a save's temporary files.
    static bool isTemporaryName(const QString &fileName);
    // Removes the temporary files directly in folder that no save is using any more: those of a
    // process that has ended, and those of this process that no save of it has open. Returns
    // the paths removed; a file that cannot be removed is left (and not returned).
    static QStringList removeLeftovers(const QString &folder);

    struct Handle;

private:
    bool fail(const QString &reason);
    // The two halves of commit(): the sync, which may be made in another thread, and the rename.
    bool syncAndClose(QString *why);
    bool place();

    QString m_path;
    QString m_target; // m_path with its links followed
    QString m_temporary;
    int m_options = NoOptions;
    QString m_reason;
    std::unique_ptr<Handle> m_handle;
    bool m_failed = false;
    bool m_direct = false; // writing the file itself (DirectWriteFallback)
    bool m_committed = false;
};
