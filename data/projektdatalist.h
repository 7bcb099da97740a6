#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ProjektData;

// Version of the list file format this program writes.
inline const QString DATA_VERSION = QStringLiteral("1.3.0");

// The program's projects in display order, persisted in one binary file ("projectsList.settings")
// as a Qt data stream: the format version, then the records one after another until the end of
// the file. Format "1.2.0" (no versionFile, no overwriteReadme) is converted on reading; a file
// of another version is kept as filePath + "_Backup" before the next save replaces it.
//
// A file that was read with an error (cut short, a damaged length, a record with a broken
// marker) yields what could be read; before the first save replaces it, it is kept once as its
// path + "_damaged", so that what could not be read is not lost with that save.
//
// The list owns its records. Records that leave it (replace(), remove(), a reload) are retired,
// not destroyed: they stay valid, with ownerList cleared, until the list itself is destroyed,
// because a task run may still refer to them (see ProjektData).
//
// The list is meant to be used from one thread (the user-interface thread). Across processes
// (the window beside terminal runs, terminal runs beside each other) every read and change of
// the file goes through refresh() or transact(): under an exclusive lock on lockFilePath(),
// held for the few milliseconds of one read or save, on the file as it is at that moment. The
// list remembers the content it last read from or wrote to its file and takes the file's content
// again whenever that differs, so it never writes back an older copy over what another process
// saved. load(), save() and the destructor's save take no lock and merge nothing (what load()
// read and save() wrote counts as the list's own content all the same).
class ProjektDataList
{
public:
    // How long a transaction waits for the lock that another process holds: a save holds it for
    // milliseconds, so a longer wait means the holder hangs. The user-interface thread waits
    // briefly; a terminal run, which has no window to keep responsive, a little longer.
    static constexpr int kUserInterfaceLockWaitMs = 1000;
    static constexpr int kLockWaitMs = 5000;

    // The outcome of a transaction or a refresh.
    enum class FileResult {
        Done,      // the file holds the change (or needed no write), the list holds the file
        Declined,  // the change chose not to change anything (a record it looks for is gone)
        NotLocked, // another process held the lock longer than the wait; nothing was read or changed
        NotRead,   // the file exists but could not be read; nothing was changed
        NotSaved,  // the file could not be written and stays as it was; the list holds the change
    };

    explicit ProjektDataList(const QString &filePath);
    ~ProjektDataList();

    ProjektDataList(const ProjektDataList &) = delete;
    ProjektDataList &operator=(const ProjektDataList &) = delete;

    // What one read of a list file met.
    struct ReadReport
    {
        // The names of the records kept, in list order.
        QStringList names;
        // Kept records whose marker came out valid but whose later items could not be read;
        // those items are empty. Reading stops there, so only the last record can be one.
        int incomplete = 0;
        // Records dropped because their marker did not come out valid.
        int dropped = 0;

        bool damaged() const { return incomplete > 0 || dropped > 0; }
    };

    bool load();
    bool save();
    bool loadFrom(const QString &path);
    // Replaces the file at path only once the new content is complete; false when the path is
    // empty or the file could not be written completely (the old file then stays as it was).
    // A save over the file that the last load read with an error first keeps that file (see
    // keepDamagedCopy()) and fails when it cannot.
    bool saveTo(const QString &path);
    // Why the last save failed: the file's path and the system's reason; empty after a save
    // that succeeded.
    QString lastSaveError() const { return m_saveError; }

    // The lock file beside the list file (created when missing, never removed).
    QString lockFilePath() const;
    // Under the lock: takes the file's content when it differs from what this list last read
    // from or wrote to it. Records whose content stayed the same keep their objects; a record
    // that another process changed is replaced by the file's version (the old object is retired
    // but keeps its list, so that a run's later changes to it still reach the file by id), a
    // record the file no longer holds is retired. A missing file leaves the list as it is.
    FileResult refresh(int lockTimeoutMs);
    // One change of the list file, as a transaction under the lock: refresh(), then change on
    // the list as it is now (it returns false to change nothing), then the save, which is left
    // out when the content is the file's already. A failed save leaves the file as it was; the
    // list keeps the change, which the next transaction saves along with its own unless another
    // process saved the file meanwhile (its content is taken then, as always). change is not
    // called when the lock was not had in time or the file not read.
    // A list without a file (empty filePath) is only changed in memory.
    FileResult transact(const std::function<bool(ProjektDataList &)> &change, int lockTimeoutMs);
    // Carries a change that was made to changed (a record of this list, now or before a refresh)
    // over to the file: a transaction that applies it to the list's record with changed's id,
    // unless that record is changed itself; Declined when the list no longer holds the id.
    FileResult saveRecordChange(const ProjektData &changed, const std::function<void(ProjektData &)> &change,
                                int lockTimeoutMs = kUserInterfaceLockWaitMs);
    // What went wrong, for a message: "die Projektliste konnte nicht gespeichert werden: " and
    // the file, and so on; empty for Done and Declined.
    QString problemText(FileResult result) const;
    // Called when refresh() or a transaction took content that another process wrote into the
    // records (the records then are the file's): a window shows its rows anew.
    std::function<void()> contentTakenFromFile;

    // The outcome of the last loadFrom() that opened its file.
    const ReadReport &lastRead() const { return m_lastRead; }
    // Where the file that the last load read with an error is kept; empty after a clean load.
    QString damagedCopyPath() const;
    // Copies the file that the last load read with an error, as it was read, to
    // damagedCopyPath(), once. True when there is nothing (more) to keep.
    bool keepDamagedCopy();

    // Appends a record and makes the list its owner.
    void append(ProjektData *record);
    // Puts record at index, in place of the record there, which is retired.
    void replace(qsizetype index, ProjektData *record);
    // Takes the record out of the list and retires it; false when the list does not hold it.
    bool remove(ProjektData *record);
    ProjektData *findById(qint64 projectId) const;
    qsizetype indexOfId(qint64 projectId) const;

    // The file content for the given records, and the parse of such a content. Used by
    // saveTo() and loadFrom(); exposed for the reader's fuzzing harness and the benchmarks.
    static QByteArray serialize(const QList<ProjektData *> &records);
    static QList<ProjektData *> parse(const QByteArray &content, QString *dataVersion,
                                      ReadReport *report = nullptr);

    QList<ProjektData *> records;
    QString filePath;
    QString dataVersion;

private:
    void retire(ProjektData *record);
    // loadFrom() after the file was read.
    bool takeContent(const QByteArray &content, const QString &path);
    // Reads the list file; false when it exists but cannot be read (exists tells which).
    bool readFile(QByteArray *content, bool *exists) const;
    // takeContent() for the file's content read under the lock, keeping the objects of records
    // that stayed the same; true when the records changed.
    bool takeFileContent(const QByteArray &content);
    // The file as read under the lock: taken when it is not what this list last read or wrote.
    bool syncWithFile(const QByteArray &content, bool exists);

    QList<ProjektData *> m_retired;
    ReadReport m_lastRead;
    QString m_damagedPath;
    // The damaged file as read, until it is kept.
    QByteArray m_damagedContent;
    bool m_damagedCopyPending = false;
    // The list file's content as this list last read it from or wrote it to filePath, and whether
    // there was a file then; a list that never did either expects none.
    QByteArray m_fileContent;
    bool m_fileExists = false;
    QString m_saveError;
};
