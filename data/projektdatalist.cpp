#include "data/projektdatalist.h"

#include "data/projektdata.h"
#include "platform/atomicfile.h"
#include "platform/processfilelock.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <utility>

namespace {

// Reads the big-endian items of a list file out of memory. Every read checks the bytes that
// are left, so a damaged length can neither allocate more than the file holds nor run past
// its end; after the first failure ok() stays false and every further item reads as empty.
class ItemReader
{
public:
    explicit ItemReader(const QByteArray &content)
        : m_data(reinterpret_cast<const uchar *>(content.constData()))
        , m_size(content.size())
    {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return !m_ok || m_pos >= m_size; }

    qint64 readInt64()
    {
        if (!require(8))
            return 0;
        const qint64 value = qFromBigEndian<qint64>(m_data + m_pos);
        m_pos += 8;
        return value;
    }

    bool readBool()
    {
        if (!require(1))
            return false;
        return m_data[m_pos++] != 0;
    }

    QString readString()
    {
        if (!require(4))
            return QString();
        const quint32 length = qFromBigEndian<quint32>(m_data + m_pos);
        m_pos += 4;
        if (length == 0xFFFFFFFFu)
            return QString();
        if (length % 2 != 0 || !require(length)) {
            m_ok = false;
            return QString();
        }
        QString text(qsizetype(length / 2), Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < text.size(); ++i)
            out[i] = qFromBigEndian<quint16>(m_data + m_pos + 2 * i);
        m_pos += length;
        return text;
    }

private:
    bool require(qint64 bytes)
    {
        if (m_ok && m_size - m_pos < bytes)
            m_ok = false;
        return m_ok;
    }

    const uchar *m_data;
    qint64 m_size;
    qint64 m_pos = 0;
    bool m_ok = true;
};

// Items 2 to 32 of a record; the same in formats "1.2.0" and "1.3.0".
void readCommonItems(ItemReader &in, ProjektData *r)
{
    r->projectName = in.readString();
    r->proFilePath = in.readString();
    r->projectId = in.readInt64();
    r->installerName = in.readString();
    r->versionIdentifier = in.readString();
    r->installerTitle = in.readString();
    r->publisher = in.readString();
    r->startMenuDir = in.readString();
    r->onlineRepoUrl = in.readString();
    r->packageName = in.readString();
    r->description = in.readString();
    r->updaterIconPath = in.readString();
    r->onlineRepo = in.readBool();
    r->addStartMenuLink = in.readBool();
    r->addDesktopLink = in.readBool();
    r->addGpl3Licence = in.readBool();
    r->addUpdaterLib = in.readBool();
    r->removeShadowBuild = in.readBool();
    r->moveFilesToSrcDir = in.readBool();
    r->addAppIcon = in.readBool();
    r->startAfterInstall = in.readBool();
    r->appIconPath = in.readString();
    r->gitInit = in.readBool();
    r->gitDailyBackup = in.readBool();
    r->gitInitReadme = in.readBool();
    r->gitAddGitignore = in.readBool();
    r->gitAddRemote = in.readBool();
    r->gitRemoteUrl = in.readString();
    r->installerEnabled = in.readBool();
    r->readmeInitText = in.readString();
    r->overwriteReadme = in.readBool();
}

// Reads the records that follow the version string, until the end of the content or the first
// item that cannot be read; a record whose marker came out valid stays with the items after
// that failure left empty, any other record is dropped.
QList<ProjektData *> readRecords(ItemReader &in, const QString &version, ProjektDataList::ReadReport *report)
{
    ProjektDataList::ReadReport counts;
    QList<ProjektData *> parsed;
    // No record data exists in a "-1.0.0" file, and a record of an unknown format cannot be
    // read, so only the two known formats get past this point.
    if (version == QLatin1String("1.3.0") || version == QLatin1String("1.2.0")) {
        while (!in.atEnd()) {
            auto *record = new ProjektData(version);
            if (version == QLatin1String("1.3.0")) {
                record->validityMagic = in.readInt64();
                readCommonItems(in, record);
                record->versionFile = in.readString();
            } else {
                qDebug("Convert Data from 1.1.0");
                record->validityMagic = in.readInt64();
                readCommonItems(in, record);
                record->overwriteReadme = false;
            }
            if (record->isValid() && !in.ok())
                ++counts.incomplete;
            parsed.append(record);
        }
    }

    QList<ProjektData *> valid;
    for (ProjektData *record : std::as_const(parsed)) {
        if (record->isValid()) {
            valid.append(record);
            counts.names << record->projectName;
        } else {
            ++counts.dropped;
            delete record;
        }
    }
    if (report)
        *report = counts;
    return valid;
}

} // namespace

ProjektDataList::ProjektDataList(const QString &filePath)
    : filePath(filePath)
    , dataVersion(DATA_VERSION)
{
    qDebug("   ProjektDataList()");
}

ProjektDataList::~ProjektDataList()
{
    if (!filePath.isEmpty() && !save())
        qWarning().noquote() << QStringLiteral("Die Projektliste konnte nicht gespeichert werden: ") +
                                    lastSaveError();
    qDeleteAll(records);
    records.clear();
    qDeleteAll(m_retired);
    m_retired.clear();
    qDebug("   ~ProjektDataList()");
}

bool ProjektDataList::load()
{
    return loadFrom(filePath);
}

bool ProjektDataList::save()
{
    if (!saveTo(filePath))
        return false;
    // What this list wrote is no other process's content for the next transaction.
    m_fileContent = serialize(records);
    m_fileExists = true;
    return true;
}

QByteArray ProjektDataList::serialize(const QList<ProjektData *> &records)
{
    QByteArray content;
    QDataStream out(&content, QIODevice::WriteOnly);
    out << DATA_VERSION;
    for (const ProjektData *r : records) {
        out << ProjektData::VALID_MAGIC << r->projectName << r->proFilePath << r->projectId
            << r->installerName << r->versionIdentifier << r->installerTitle << r->publisher
            << r->startMenuDir << r->onlineRepoUrl << r->packageName << r->description << r->updaterIconPath
            << r->onlineRepo << r->addStartMenuLink << r->addDesktopLink << r->addGpl3Licence
            << r->addUpdaterLib << r->removeShadowBuild << r->moveFilesToSrcDir << r->addAppIcon
            << r->startAfterInstall << r->appIconPath << r->gitInit << r->gitDailyBackup << r->gitInitReadme
            << r->gitAddGitignore << r->gitAddRemote << r->gitRemoteUrl << r->installerEnabled
            << r->readmeInitText << r->overwriteReadme << r->versionFile;
    }
    return content;
}

bool ProjektDataList::saveTo(const QString &path)
{
    m_saveError.clear();
    if (path.isEmpty())
        return false;
    // What could not be read would be gone with this save.
    if (m_damagedCopyPending && path == m_damagedPath && !keepDamagedCopy())
        return false;
    // The caller reports a failure (the window in a box, a run in its log, the terminal on stderr).
    return AtomicFile::save(path, serialize(records), &m_saveError);
}

QList<ProjektData *> ProjektDataList::parse(const QByteArray &content, QString *dataVersion,
                                            ReadReport *report)
{
    ItemReader in(content);
    const QString version = in.readString();
    if (dataVersion)
        *dataVersion = version;
    return readRecords(in, version, report);
}

bool ProjektDataList::loadFrom(const QString &path)
{
    if (path.isEmpty())
        return false;
    // What a save that was cut off left beside the file.
    AtomicFile::removeLeftovers(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    file.close();
    return takeContent(content, path);
}

bool ProjektDataList::takeContent(const QByteArray &content, const QString &path)
{
    if (path == filePath) {
        m_fileContent = content;
        m_fileExists = true;
    }
    for (ProjektData *record : std::as_const(records))
        retire(record);
    records.clear();

    // The version decides about the backup before any record is read, so that the backup line
    // comes before the records' own trace lines.
    ItemReader in(content);
    dataVersion = in.readString();
    if (dataVersion != DATA_VERSION) {
        qDebug("list.dataVersion != DATA_VERSION ==> Create BackUP!");
        // Without a file of its own the list has no place for a backup.
        QString error;
        if (!filePath.isEmpty() && !AtomicFile::save(filePath + QStringLiteral("_Backup"), content, &error))
            qWarning().noquote() << QStringLiteral(
                                        "Die Sicherung der Projektliste konnte nicht geschrieben werden: ") +
                                        error;
    }

    const QList<ProjektData *> loaded = readRecords(in, dataVersion, &m_lastRead);
    m_damagedPath.clear();
    m_damagedContent.clear();
    m_damagedCopyPending = false;
    if (m_lastRead.damaged()) {
        m_damagedPath = path;
        m_damagedContent = content;
        m_damagedCopyPending = true;
    }

    for (ProjektData *record : std::as_const(loaded)) {
        record->setOwnerList(this);
        records.append(record);
    }
    return true;
}

QString ProjektDataList::damagedCopyPath() const
{
    return m_damagedPath.isEmpty() ? QString() : m_damagedPath + QStringLiteral("_damaged");
}

bool ProjektDataList::keepDamagedCopy()
{
    if (!m_damagedCopyPending)
        return true;
    if (!AtomicFile::save(damagedCopyPath(), m_damagedContent, &m_saveError)) {
        qWarning().noquote() << QStringLiteral(
                                    "Die beschädigte Projektliste konnte nicht aufbewahrt werden: ") +
                                    m_saveError;
        return false;
    }
    m_damagedCopyPending = false;
    m_damagedContent.clear();
    return true;
}

void ProjektDataList::append(ProjektData *record)
{
    record->setOwnerList(this);
    records.append(record);
}

void ProjektDataList::replace(qsizetype index, ProjektData *record)
{
    ProjektData *old = records.at(index);
    record->setOwnerList(this);
    records[index] = record;
    if (old != record)
        retire(old);
}

bool ProjektDataList::remove(ProjektData *record)
{
    const qsizetype index = records.indexOf(record);
    if (index < 0)
        return false;
    records.removeAt(index);
    retire(record);
    return true;
}

ProjektData *ProjektDataList::findById(qint64 projectId) const
{
    const qsizetype index = indexOfId(projectId);
    return index < 0 ? nullptr : records.at(index);
}

qsizetype ProjektDataList::indexOfId(qint64 projectId) const
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records.at(i)->projectId == projectId)
            return i;
    }
    return -1;
}

QString ProjektDataList::lockFilePath() const
{
    return filePath + QStringLiteral(".lock");
}

bool ProjektDataList::readFile(QByteArray *content, bool *exists) const
{
    QFile file(filePath);
    *exists = file.exists();
    content->clear();
    if (!*exists)
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool ProjektDataList::takeFileContent(const QByteArray &content)
{
    // Out of the list while the file is taken, so that only the records that went are retired.
    const QList<ProjektData *> before = std::exchange(records, {});
    takeContent(content, filePath);
    QHash<qint64, ProjektData *> beforeById;
    for (ProjektData *old : before) {
        if (!beforeById.contains(old->projectId))
            beforeById.insert(old->projectId, old);
    }
    bool changed = records.size() != before.size();
    QSet<ProjektData *> stayed;
    for (qsizetype i = 0; i < records.size(); ++i) {
        ProjektData *fresh = records.at(i);
        ProjektData *old = beforeById.take(fresh->projectId);
        if (!old) {
            changed = true;
            continue;
        }
        if (serialize({old}) != serialize({fresh})) {
            // Replaced by the file's version; by its id the project still belongs here, so that
            // a run's change to the old object still reaches the file.
            retire(old);
            old->setOwnerList(this);
            stayed.insert(old);
            changed = true;
            continue;
        }
        // The fresh object was never seen outside: the old one stands for it.
        records[i] = old;
        delete fresh;
        stayed.insert(old);
        if (i >= before.size() || before.at(i) != old)
            changed = true;
    }
    for (ProjektData *old : before) {
        if (!stayed.contains(old))
            retire(old);
    }
    return changed;
}

bool ProjektDataList::syncWithFile(const QByteArray &content, bool exists)
{
    if (!exists || (m_fileExists && content == m_fileContent)) {
        // A list file that was removed is written anew by the next save, from this list.
        m_fileExists = exists;
        if (!exists)
            m_fileContent.clear();
        return false;
    }
    const bool changed = takeFileContent(content);
    if (changed && contentTakenFromFile)
        contentTakenFromFile();
    return changed;
}

ProjektDataList::FileResult ProjektDataList::refresh(int lockTimeoutMs)
{
    // A list without a file has nothing to follow.
    if (filePath.isEmpty())
        return FileResult::Done;
    ProcessFileLock lock;
    if (!lock.lock(lockFilePath(), lockTimeoutMs))
        return FileResult::NotLocked;
    // What a save that was cut off left beside the file.
    AtomicFile::removeLeftovers(QFileInfo(filePath).absolutePath());
    QByteArray content;
    bool exists = false;
    if (!readFile(&content, &exists))
        return FileResult::NotRead;
    syncWithFile(content, exists);
    return FileResult::Done;
}

ProjektDataList::FileResult ProjektDataList::transact(const std::function<bool(ProjektDataList &)> &change,
                                                      int lockTimeoutMs)
{
    // A list without a file is changed in memory only.
    if (filePath.isEmpty())
        return change(*this) ? FileResult::Done : FileResult::Declined;
    ProcessFileLock lock;
    if (!lock.lock(lockFilePath(), lockTimeoutMs))
        return FileResult::NotLocked;
    QByteArray onDisk;
    bool exists = false;
    if (!readFile(&onDisk, &exists))
        return FileResult::NotRead;
    syncWithFile(onDisk, exists);
    if (!change(*this))
        return FileResult::Declined;

    const QByteArray content = serialize(records);
    if (exists && content == onDisk && !m_damagedCopyPending)
        return FileResult::Done;
    // Not saved, the change stays in the list and goes into the file with the next change, unless
    // another process saves first: what is in the file then stands, as for any older copy.
    if (!saveTo(filePath))
        return FileResult::NotSaved;
    m_fileContent = content;
    m_fileExists = true;
    return FileResult::Done;
}

QString ProjektDataList::problemText(FileResult result) const
{
    switch (result) {
    case FileResult::NotLocked:
        return QStringLiteral("die Projektliste blieb von einem anderen Prozess gesperrt: ") +
               QDir::toNativeSeparators(lockFilePath());
    case FileResult::NotRead:
        return QStringLiteral("die Projektliste konnte nicht gelesen werden: ") +
               QDir::toNativeSeparators(filePath);
    case FileResult::NotSaved:
        return QStringLiteral("die Projektliste konnte nicht gespeichert werden: ") +
               (m_saveError.isEmpty() ? QDir::toNativeSeparators(filePath) : m_saveError);
    case FileResult::Done:
    case FileResult::Declined:
        break;
    }
    return QString();
}

ProjektDataList::FileResult
ProjektDataList::saveRecordChange(const ProjektData &changed,
                                  const std::function<void(ProjektData &)> &change, int lockTimeoutMs)
{
    const qint64 projectId = changed.projectId;
    return transact(
        [&](ProjektDataList &list) {
            ProjektData *record = list.findById(projectId);
            if (!record)
                return false;
            // The change was made on changed already.
            if (record != &changed)
                change(*record);
            return true;
        },
        lockTimeoutMs);
}

void ProjektDataList::retire(ProjektData *record)
{
    record->setOwnerList(nullptr);
    if (!m_retired.contains(record))
        m_retired.append(record);
}
