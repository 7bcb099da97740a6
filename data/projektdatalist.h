#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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
// The list has no lock; it is meant to be used from the user-interface thread.
class ProjektDataList
{
public:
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

    QList<ProjektData *> m_retired;
    ReadReport m_lastRead;
    QString m_damagedPath;
    // The damaged file as read, until it is kept.
    QByteArray m_damagedContent;
    bool m_damagedCopyPending = false;
    QString m_saveError;
};
