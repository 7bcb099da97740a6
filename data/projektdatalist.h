#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class ProjektData;

// Version of the list file format this program writes.
inline const QString DATA_VERSION = QStringLiteral("1.3.0");

// The program's projects in display order, persisted in one binary file ("projectsList.settings")
// as a Qt data stream: the format version, then the records one after another until the end of
// the file. Format "1.2.0" (no versionFile, no overwriteReadme) is converted on reading; a file
// of another version is kept as filePath + "_Backup" before the next save replaces it.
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

    bool load();
    bool save();
    bool loadFrom(const QString &path);
    // Replaces the file at path only once the new content is complete; false when the path is
    // empty or the file could not be written completely (the old file then stays as it was).
    bool saveTo(const QString &path);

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
    static QList<ProjektData *> parse(const QByteArray &content, QString *dataVersion);

    QList<ProjektData *> records;
    QString filePath;
    QString dataVersion;

private:
    void retire(ProjektData *record);

    QList<ProjektData *> m_retired;
};
