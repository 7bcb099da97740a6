/*
 * Checks how ProjektDataList reads, writes and shares its list file. FileBuilder produces files by
 * hand, so reader and writer are held to given bytes and not just to each other. The tests go from
 * the format, old versions and damaged input to the lifetime of records, and then to two writers
 * on one file through transact(), refresh() and saveRecordChange(). Two lists on the same path act
 * as the two processes. A list with a path saves itself on destruction, so several tests clear
 * filePath to prevent that last write.
 */
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "platform/processfilelock.h"

#include "tests/support/messagecollector.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>


namespace {

// Writes list-file items the way the format describes them, independently of the program's
// writer, so that the tests pin the byte layout.
class FileBuilder
{
public:
    // The length counts bytes, not characters, and QDataStream writes big-endian by default: "A"
    // becomes 00 00 00 02 00 41. A null string is the length FFFFFFFF with nothing after it, which
    // keeps it apart from an empty string with length 0.
    FileBuilder &string(const QString &text)
    {
        if (text.isNull()) {
            m_out << quint32(0xFFFFFFFF);
        } else {
            m_out << quint32(text.size() * 2);
            for (QChar c : text)
                m_out << quint16(c.unicode());
        }
        return *this;
    }
    FileBuilder &flag(bool value)
    {
        m_out << quint8(value ? 1 : 0);
        return *this;
    }
    FileBuilder &int64(qint64 value)
    {
        m_out << value;
        return *this;
    }
    // writeRawData() adds no length of its own, so damaged or ready-made bytes land in the file
    // exactly as given.
    FileBuilder &raw(const QByteArray &bytes)
    {
        m_out.writeRawData(bytes.constData(), int(bytes.size()));
        return *this;
    }

    // One record in table order; "1.2.0" records end before versionFile.
    FileBuilder &record(qint64 magic, const QString &name, qint64 id, bool withVersionFile)
    {
        int64(magic).string(name).string(QStringLiteral("C:/dev/") + name + QStringLiteral(".pro"));
        int64(id);
        for (int i = 0; i < 9; ++i) // installerName .. updaterIconPath
            string(name + QString::number(i));
        // The values alternate, beginning with true, so startAfterInstall as the ninth (i = 8) is
        // true. The git flags below begin with false.
        for (int i = 0; i < 9; ++i) // onlineRepo .. startAfterInstall
            flag(i % 2 == 0);
        string(QStringLiteral("icon.png"));
        for (int i = 0; i < 5; ++i) // gitInit .. gitAddRemote
            flag(i % 2 == 1);
        string(QStringLiteral("git@host:") + name).flag(true).string(QStringLiteral("# ") + name);
        flag(true); // overwriteReadme
        if (withVersionFile)
            string(QStringLiteral("src/main.cpp"));
        return *this;
    }

    QByteArray bytes() const { return m_bytes; }

private:
    // Must stay declared before m_out: members are built in this order, and the stream takes the
    // address of the array when it is constructed.
    QByteArray m_bytes;
    QDataStream m_out{&m_bytes, QIODevice::WriteOnly};
};

// No string is empty and neighbouring flags alternate within their two groups, so an item that is
// lost or swapped with its neighbour shows in a comparison. The caller owns the record until
// append() hands it to a list. In the file one such record takes 448 bytes.
ProjektData *fullRecord(qint64 id)
{
    auto *r = new ProjektData(QStringLiteral("Projekt ä"), QStringLiteral("C:/dev/App/App.pro"), id,
                              QStringLiteral("Installer"), QStringLiteral("PROGRAM_VERSION"),
                              QStringLiteral("Titel"), QStringLiteral("Publisher"), QStringLiteral("Start"),
                              QStringLiteral("https://example.invalid/repo"), QStringLiteral("com.app"),
                              QStringLiteral("line one\nline two"), QStringLiteral("C:/icons/up.ico"), true,
                              false, true, false, true, false, true, false, true, QStringLiteral("app.ico"),
                              false, true, false, true, false, QStringLiteral("git@host:app.git"), true,
                              QStringLiteral("# App\n"), true, QStringLiteral("src/main.cpp"), DATA_VERSION);
    return r;
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// non-empty bytes also proves that the file is there.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestProjektDataList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyListIsTheVersionString();
    void recordByteLayout();
    void roundTripKeepsEveryItem();
    void nullAndEmptyStringsReadBackEmpty();
    void convertsFormat120WithBackup();
    void dropsRecordWithWrongMarker();
    void unknownVersionLoadsNothingAndKeepsBackup_data();
    void unknownVersionLoadsNothingAndKeepsBackup();
    void missingFileKeepsTheList();
    void truncatedFileKeepsRecordsWithValidMarker();
    void damagedFileIsKeptOnceBeforeTheFirstSave();
    void damagedCopyThatCannotBeWrittenStopsTheSave();
    void cleanFileLeavesNoCopy();
    void backupComesBeforeTheRecords();
    void damagedLengthsAreRejected_data();
    void damagedLengthsAreRejected();
    void failedSaveKeepsThePreviousFile();
    void saveToUnwritablePathFails();
    void destructorSavesAndTraces();
    void destructorWithoutPathWritesNothing();
    void retiredRecordsStayValid();
    void refreshTakesWhatAnotherWriterSaved();
    void transactionChangesTheFileAsItIs();
    void failedTransactionKeepsTheFileAndTheChange();
    void lockHeldElsewhereChangesNothing();
    void refreshOfAnOlderFormatKeepsTheBackup();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProjektDataList::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProjektDataList::cleanup()
{
    // Keeps the folder of a failed test, with the list file as that test left it.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

void TestProjektDataList::emptyListIsTheVersionString()
{
    ProjektDataList list{QString()};
    QVERIFY(list.saveTo(path(QStringLiteral("list"))));
    // No record count follows the version, so an empty list is 14 bytes: the length 10, then five
    // characters of two bytes each. The size is passed explicitly because the literal begins with
    // zero bytes, at which a plain C string would end.
    QCOMPARE(readAll(path(QStringLiteral("list"))),
             QByteArray("\x00\x00\x00\x0A\x00\x31\x00\x2E\x00\x33\x00\x2E\x00\x30", 14));
}

void TestProjektDataList::recordByteLayout()
{
    ProjektDataList list{QString()};
    ProjektData *r = new ProjektData(QString());
    r->validityMagic = -1; // the writer always writes the valid marker
    r->projectName = QStringLiteral("A");
    r->proFilePath = QStringLiteral("C:/dev/A.pro");
    r->projectId = 7;
    r->startAfterInstall = true;
    r->addAppIcon = false;
    r->installerEnabled = true;
    r->versionFile = QStringLiteral("main.cpp");
    list.append(r);
    QVERIFY(list.saveTo(path(QStringLiteral("list"))));

    // The eight raw bytes below are 1225356987344 in big-endian order, written although the record
    // itself carries -1. They are spelled out instead of taken from VALID_MAGIC, so a change of
    // that constant would be noticed here.
    FileBuilder expected;
    expected.string(QStringLiteral("1.3.0"))
        .raw(QByteArray("\x00\x00\x01\x1D\x4C\xF7\xCB\xD0", 8))
        .string(QStringLiteral("A"))
        .string(QStringLiteral("C:/dev/A.pro"))
        .int64(7);
    // Strings that were never set are null, so each of them is the length FFFFFFFF alone, four
    // bytes.
    for (int i = 0; i < 9; ++i)
        expected.string(QString());
    for (int i = 0; i < 8; ++i) // onlineRepo .. addAppIcon
        expected.flag(false);
    expected
        .flag(true) // startAfterInstall after the other eight
        .string(QString());
    for (int i = 0; i < 5; ++i)
        expected.flag(false);
    expected.string(QString()).flag(true).string(QString()).flag(false).string(QStringLiteral("main.cpp"));
    // Compared as hex text, so that a mismatch shows the differing bytes in readable form.
    QCOMPARE(readAll(path(QStringLiteral("list"))).toHex(' '), expected.bytes().toHex(' '));
}

void TestProjektDataList::roundTripKeepsEveryItem()
{
    {
        // The inner scope ends the writing list first. Its destructor saves once more, so the file
        // is final before the second list reads it.
        ProjektDataList list(path(QStringLiteral("list")));
        list.append(fullRecord(1111));
        list.append(fullRecord(2222));
        QVERIFY(list.save());
    }
    ProjektDataList list(path(QStringLiteral("list")));
    QVERIFY(list.load());
    QCOMPARE(list.dataVersion, QStringLiteral("1.3.0"));
    QCOMPARE(list.records.size(), 2);
    // Never appended to a list, so the test has to free it. The second record is the one compared
    // item by item, because a first record read with the wrong length would shift everything in
    // it.
    std::unique_ptr<ProjektData> want(fullRecord(2222));
    const ProjektData *got = list.records.at(1);
    QCOMPARE(list.records.at(0)->projectId, qint64(1111));
    QCOMPARE(got->getOwnerList(), &list);
    QVERIFY(got->isValid());
    QCOMPARE(got->dataVersion, want->dataVersion);
    QCOMPARE(got->projectName, want->projectName);
    QCOMPARE(got->proFilePath, want->proFilePath);
    QCOMPARE(got->projectId, want->projectId);
    QCOMPARE(got->installerName, want->installerName);
    QCOMPARE(got->versionIdentifier, want->versionIdentifier);
    QCOMPARE(got->installerTitle, want->installerTitle);
    QCOMPARE(got->publisher, want->publisher);
    QCOMPARE(got->startMenuDir, want->startMenuDir);
    QCOMPARE(got->onlineRepoUrl, want->onlineRepoUrl);
    QCOMPARE(got->packageName, want->packageName);
    QCOMPARE(got->description, want->description);
    QCOMPARE(got->updaterIconPath, want->updaterIconPath);
    QCOMPARE(got->onlineRepo, want->onlineRepo);
    QCOMPARE(got->addStartMenuLink, want->addStartMenuLink);
    QCOMPARE(got->addDesktopLink, want->addDesktopLink);
    QCOMPARE(got->addGpl3Licence, want->addGpl3Licence);
    QCOMPARE(got->addUpdaterLib, want->addUpdaterLib);
    QCOMPARE(got->removeShadowBuild, want->removeShadowBuild);
    QCOMPARE(got->moveFilesToSrcDir, want->moveFilesToSrcDir);
    QCOMPARE(got->addAppIcon, want->addAppIcon);
    QCOMPARE(got->startAfterInstall, want->startAfterInstall);
    QCOMPARE(got->appIconPath, want->appIconPath);
    QCOMPARE(got->gitInit, want->gitInit);
    QCOMPARE(got->gitDailyBackup, want->gitDailyBackup);
    QCOMPARE(got->gitInitReadme, want->gitInitReadme);
    QCOMPARE(got->gitAddGitignore, want->gitAddGitignore);
    QCOMPARE(got->gitAddRemote, want->gitAddRemote);
    QCOMPARE(got->gitRemoteUrl, want->gitRemoteUrl);
    QCOMPARE(got->installerEnabled, want->installerEnabled);
    QCOMPARE(got->readmeInitText, want->readmeInitText);
    QCOMPARE(got->overwriteReadme, want->overwriteReadme);
    QCOMPARE(got->versionFile, want->versionFile);
}

void TestProjektDataList::nullAndEmptyStringsReadBackEmpty()
{
    FileBuilder file;
    // The project name is the item under test: null in this file, length 0 in the second one. Both
    // have to load as one record with an empty name; whether that name is null is left open.
    file.string(QStringLiteral("1.3.0")).record(ProjektData::VALID_MAGIC, QString(), 5, true);
    writeAll(path(QStringLiteral("list")), file.bytes());
    FileBuilder second;
    second.string(QStringLiteral("1.3.0")).record(ProjektData::VALID_MAGIC, QStringLiteral(""), 5, true);
    writeAll(path(QStringLiteral("list2")), second.bytes());

    ProjektDataList a{QString()};
    QVERIFY(a.loadFrom(path(QStringLiteral("list"))));
    ProjektDataList b{QString()};
    QVERIFY(b.loadFrom(path(QStringLiteral("list2"))));
    QCOMPARE(a.records.size(), 1);
    QCOMPARE(b.records.size(), 1);
    QVERIFY(a.records.at(0)->projectName.isEmpty());
    QVERIFY(b.records.at(0)->projectName.isEmpty());
}

void TestProjektDataList::convertsFormat120WithBackup()
{
    FileBuilder file;
    file.string(QStringLiteral("1.2.0"))
        .record(ProjektData::VALID_MAGIC, QStringLiteral("Alt"), 1, false)
        .record(ProjektData::VALID_MAGIC, QStringLiteral("Zwei"), 2, false);
    const QString listPath = path(QStringLiteral("projectsList.settings"));
    writeAll(listPath, file.bytes());

    ProjektDataList list(listPath);
    // Each ignoreMessage() covers one message. The backup line comes once per load, the conversion
    // line once per record, hence two of them.
    QTest::ignoreMessage(QtDebugMsg, "list.dataVersion != DATA_VERSION ==> Create BackUP!");
    QTest::ignoreMessage(QtDebugMsg, "Convert Data from 1.1.0");
    QTest::ignoreMessage(QtDebugMsg, "Convert Data from 1.1.0");
    QVERIFY(list.load());
    // After a load dataVersion tells what the file held, not what the next save writes: once
    // save() has run, the reread list reports 1.3.0.
    QCOMPARE(list.dataVersion, QStringLiteral("1.2.0"));
    QCOMPARE(list.records.size(), 2);
    for (const ProjektData *r : std::as_const(list.records)) {
        QVERIFY(r->versionFile.isEmpty());
        // The file holds true for this flag in both records, yet a converted record reads false.
        // The byte must still be consumed, or the second record would begin one byte off and lose
        // its marker.
        QVERIFY(!r->overwriteReadme);
        QCOMPARE(r->dataVersion, QStringLiteral("1.2.0"));
        QCOMPARE(r->getOwnerList(), &list);
    }
    QCOMPARE(list.records.at(0)->projectName, QStringLiteral("Alt"));
    QCOMPARE(list.records.at(1)->gitRemoteUrl, QStringLiteral("git@host:Zwei"));
    QVERIFY(list.records.at(1)->installerEnabled);
    QCOMPARE(readAll(listPath + QStringLiteral("_Backup")), file.bytes());

    QVERIFY(list.save());
    ProjektDataList reread{QString()};
    QVERIFY(reread.loadFrom(listPath));
    QCOMPARE(reread.dataVersion, QStringLiteral("1.3.0"));
    QCOMPARE(reread.records.size(), 2);
    // The save leaves the backup alone, so it still holds the 1.2.0 bytes after the list file has
    // moved on to the new format.
    QCOMPARE(readAll(listPath + QStringLiteral("_Backup")), file.bytes());
}

void TestProjektDataList::dropsRecordWithWrongMarker()
{
    FileBuilder file;
    // The middle record has all its items and only a wrong marker, so the reader can step over it
    // and meet the third marker where it belongs. The version is the current one, so no backup is
    // made.
    file.string(QStringLiteral("1.3.0"))
        .record(ProjektData::VALID_MAGIC, QStringLiteral("Eins"), 1, true)
        .record(12345, QStringLiteral("Kaputt"), 2, true)
        .record(ProjektData::VALID_MAGIC, QStringLiteral("Drei"), 3, true);
    writeAll(path(QStringLiteral("list")), file.bytes());

    ProjektDataList list{QString()};
    QVERIFY(list.loadFrom(path(QStringLiteral("list"))));
    QCOMPARE(list.records.size(), 2);
    QCOMPARE(list.records.at(0)->projectName, QStringLiteral("Eins"));
    QCOMPARE(list.records.at(1)->projectName, QStringLiteral("Drei"));
    QVERIFY(!QFile::exists(path(QStringLiteral("list_Backup"))));
}

// The reader loads no records for these versions, older or newer. The load still reports success:
// the list is empty and carries the version it found.
void TestProjektDataList::unknownVersionLoadsNothingAndKeepsBackup_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("newer format") << "1.4.0";
    QTest::newRow("no record data") << "-1.0.0";
    QTest::newRow("older format") << "1.1.0";
}

void TestProjektDataList::unknownVersionLoadsNothingAndKeepsBackup()
{
    QFETCH(QString, version);
    FileBuilder file;
    file.string(version).record(ProjektData::VALID_MAGIC, QStringLiteral("Neu"), 1, true);
    const QString listPath = path(QStringLiteral("projectsList.settings"));
    writeAll(listPath, file.bytes());
    // An older backup must give way to the new one. The destructor below replaces the list file,
    // and from then on the backup holds the only copy of the record.
    writeAll(listPath + QStringLiteral("_Backup"), "older backup");

    {
        ProjektDataList list(listPath);
        QTest::ignoreMessage(QtDebugMsg, "list.dataVersion != DATA_VERSION ==> Create BackUP!");
        QVERIFY(list.load());
        QCOMPARE(list.dataVersion, version);
        QVERIFY(list.records.isEmpty());
        QCOMPARE(readAll(listPath + QStringLiteral("_Backup")), file.bytes());
    }
    // The destructor's save replaced the file by an empty list in the current format.
    QCOMPARE(readAll(listPath), FileBuilder().string(QStringLiteral("1.3.0")).bytes());
}

void TestProjektDataList::missingFileKeepsTheList()
{
    ProjektDataList list{QString()};
    list.append(fullRecord(1));
    QVERIFY(!list.loadFrom(path(QStringLiteral("missing"))));
    QVERIFY(!list.loadFrom(QString()));
    QCOMPARE(list.records.size(), 1);
    // The list was built without a path and the failed loads gave it none, so save() has nowhere
    // to write and must say so.
    QVERIFY(!list.save());
}

// Reading stops at the cut; a record whose marker was read whole stays, with what followed the
// cut empty, and the report tells a clean end from a cut one.
void TestProjektDataList::truncatedFileKeepsRecordsWithValidMarker()
{
    FileBuilder header;
    header.string(QStringLiteral("1.3.0"));
    FileBuilder file;
    file.string(QStringLiteral("1.3.0"))
        .record(ProjektData::VALID_MAGIC, QStringLiteral("Eins"), 1, true)
        .record(ProjektData::VALID_MAGIC, QStringLiteral("Zwei"), 2, true);
    const QByteArray whole = file.bytes();
    const qsizetype headerEnd = header.bytes().size();
    // Halving works because both names have four characters, which makes the records equally long:
    // 14 bytes of version, then 298 bytes for each record, 610 in all.
    const qsizetype recordSize = (whole.size() - headerEnd) / 2;
    const qsizetype firstEnd = headerEnd + recordSize;

    // Thousands of trace lines would drown the output.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The message handler is process-wide and must be restored before the test ends. A QFAIL
    // inside the loop would return past that line, so the first failure is collected here and
    // raised afterwards.
    QString failure;
    for (qsizetype cut = 0; cut < whole.size() && failure.isEmpty(); ++cut) {
        writeAll(path(QStringLiteral("list")), whole.left(cut));
        ProjektDataList list{QString()};
        if (!list.loadFrom(path(QStringLiteral("list")))) {
            failure = QStringLiteral("cut at %1 did not load").arg(cut);
            break;
        }
        // A record counts as soon as its 8-byte marker is whole. With headerEnd 14 and firstEnd
        // 312, cuts up to 21 give no record, cuts from 22 to 319 give one, and from 320 on there
        // are two.
        const qsizetype want = (cut >= headerEnd + 8 ? 1 : 0) + (cut >= firstEnd + 8 ? 1 : 0);
        // Cuts at 14 and 312 fall between records and read as a clean end. A cut inside the
        // version string leaves an unknown version, which loads nothing and is not reported as
        // damage.
        const bool damaged = cut > headerEnd && cut != firstEnd;
        if (list.records.size() != want)
            failure = QStringLiteral("cut at %1 loaded %2 records").arg(cut).arg(list.records.size());
        else if (list.lastRead().damaged() != damaged)
            failure = QStringLiteral("cut at %1 reported damaged %2").arg(cut).arg(list.lastRead().damaged());
        else if (cut >= firstEnd && list.records.at(0)->projectName != QStringLiteral("Eins"))
            failure = QStringLiteral("the whole first record must survive a cut in the second");
        else if (want > 0 && !list.records.last()->projectName.isEmpty() &&
                 list.records.last()->projectName !=
                     (want == 1 ? QStringLiteral("Eins") : QStringLiteral("Zwei")))
            failure = QStringLiteral("cut at %1 left part of a name").arg(cut); // read whole or not at all
    }
    qInstallMessageHandler(previous);
    if (!failure.isEmpty())
        QFAIL(qPrintable(failure));
}

// The case met in use: a list of one project cut short. The project stays with what was read,
// the file as found is kept once before the first save replaces it, later saves leave the copy.
void TestProjektDataList::damagedFileIsKeptOnceBeforeTheFirstSave()
{
    const QString listPath = path(QStringLiteral("projectsList.settings"));
    const QString copyPath = listPath + QStringLiteral("_damaged");
    {
        ProjektDataList list(listPath);
        // There is no save() here; the destructor at the end of the scope writes the file.
        list.append(fullRecord(4711));
    }
    // Byte 200 lies in the length of onlineRepoUrl: the version takes 14 bytes, the project id
    // ends at 92 and startMenuDir at 198. Name and id are therefore read whole, while versionFile
    // is lost.
    const QByteArray cutShort = readAll(listPath).left(200);
    writeAll(listPath, cutShort);

    ProjektDataList list(listPath);
    QVERIFY(list.load());
    QCOMPARE(list.records.size(), 1);
    const ProjektData *kept = list.records.at(0);
    QCOMPARE(kept->projectName, QStringLiteral("Projekt ä"));
    QCOMPARE(kept->projectId, qint64(4711));
    QCOMPARE(kept->getOwnerList(), &list);
    QVERIFY(kept->versionFile.isEmpty()); // beyond the cut
    QCOMPARE(list.lastRead().names, QStringList{QStringLiteral("Projekt ä")});
    QCOMPARE(list.lastRead().incomplete, 1);
    QCOMPARE(list.lastRead().dropped, 0);
    QCOMPARE(list.damagedCopyPath(), copyPath);
    QVERIFY(!QFile::exists(copyPath)); // nothing has replaced the file yet

    QVERIFY(list.save());
    QCOMPARE(readAll(copyPath), cutShort);
    ProjektDataList reread{QString()};
    QVERIFY(reread.loadFrom(listPath));
    QCOMPARE(reread.records.size(), 1);
    // The new file is complete again, with the items beyond the cut written as empty. From now on
    // only the copy shows that something was lost.
    QVERIFY(!reread.lastRead().damaged());

    // Foreign content makes a second copying visible; with the original bytes still in place it
    // could go unnoticed.
    writeAll(copyPath, "looked at by the user");
    QVERIFY(list.save());
    QCOMPARE(readAll(copyPath), QByteArray("looked at by the user"));
    QVERIFY(!QFile::exists(listPath + QStringLiteral("_Backup")));
}

void TestProjektDataList::damagedCopyThatCannotBeWrittenStopsTheSave()
{
    FileBuilder file;
    file.string(QStringLiteral("1.3.0"))
        .record(ProjektData::VALID_MAGIC, QStringLiteral("Eins"), 1, true)
        .record(42, QStringLiteral("Kaputt"), 2, true);
    const QString listPath = path(QStringLiteral("projectsList.settings"));
    writeAll(listPath, file.bytes());
    // A folder that bears the name of the copy makes the copying fail without any change of access
    // rights.
    QVERIFY(QDir().mkpath(listPath + QStringLiteral("_damaged"))); // in the way of the copy

    ProjektDataList list{QString()};
    QVERIFY(list.loadFrom(listPath));
    QCOMPARE(list.records.size(), 1);
    // The wrong marker drops the record although its items were read to the end, so it counts as
    // dropped and not as incomplete.
    QCOMPARE(list.lastRead().dropped, 1);
    QCOMPARE(list.lastRead().incomplete, 0);
    QVERIFY(!list.keepDamagedCopy());
    // The dropped record is no longer in memory. Saving without the copy would destroy the last
    // trace of it, so the save is refused and the file stays as found.
    QVERIFY(!list.saveTo(listPath));
    QCOMPARE(readAll(listPath), file.bytes());
    // Another file is not the damaged one and is written as always.
    QVERIFY(list.saveTo(path(QStringLiteral("other"))));

    QVERIFY(QDir().rmdir(listPath + QStringLiteral("_damaged")));
    // The refusal is not final: the list still knows that this file was damaged, and the next save
    // makes the copy first.
    QVERIFY(list.saveTo(listPath));
    QCOMPARE(readAll(listPath + QStringLiteral("_damaged")), file.bytes());
}

void TestProjektDataList::cleanFileLeavesNoCopy()
{
    const QString listPath = path(QStringLiteral("projectsList.settings"));
    {
        ProjektDataList list(listPath);
        list.append(fullRecord(1));
    }
    ProjektDataList list(listPath);
    QVERIFY(list.load());
    QVERIFY(!list.lastRead().damaged());
    QVERIFY(list.damagedCopyPath().isEmpty());
    // With nothing to keep this reports success; false would mean a copy that failed, which stops
    // a save.
    QVERIFY(list.keepDamagedCopy());
    QVERIFY(list.save());
    // The whole folder is listed, so a backup, a damaged copy or a leftover of the save would show
    // up under whatever name.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             QStringList{QStringLiteral("projectsList.settings")});
}

// The version decides about the backup first; the records and their trace lines come after.
void TestProjektDataList::backupComesBeforeTheRecords()
{
    FileBuilder file;
    file.string(QStringLiteral("1.2.0"))
        .record(ProjektData::VALID_MAGIC, QStringLiteral("Alt"), 1, false)
        .record(ProjektData::VALID_MAGIC, QStringLiteral("Zwei"), 2, false);
    const QString listPath = path(QStringLiteral("projectsList.settings"));
    writeAll(listPath, file.bytes());

    ProjektDataList list(listPath);
    QStringList lines;
    {
        // Lives only as long as the load, so the lines written when the records are destroyed do
        // not get in.
        MessageCollector collector;
        QVERIFY(list.load());
        lines = collector.debugLines();
    }
    // The order shows that the records are handled one by one: each is constructed, then
    // converted, before the next is begun.
    QCOMPARE(lines, (QStringList{
                        QStringLiteral("list.dataVersion != DATA_VERSION ==> Create BackUP!"),
                        QStringLiteral("       ProjektData()"), QStringLiteral("Convert Data from 1.1.0"),
                        QStringLiteral("       ProjektData()"), QStringLiteral("Convert Data from 1.1.0")}));
    QCOMPARE(list.records.size(), 2);
}

void TestProjektDataList::damagedLengthsAreRejected_data()
{
    QTest::addColumn<QByteArray>("damage");
    // The three lengths are wrong in different ways: 2147483646 is even but absurdly large,
    // 1048576 is a possible size with far fewer bytes following, and 3 cannot hold whole two-byte
    // characters.
    QTest::newRow("huge length") << QByteArray("\x7F\xFF\xFF\xFE", 4);
    QTest::newRow("length past the end") << QByteArray("\x00\x10\x00\x00", 4);
    QTest::newRow("odd length") << QByteArray("\x00\x00\x00\x03", 4);
}

void TestProjektDataList::damagedLengthsAreRejected()
{
    QFETCH(QByteArray, damage);
    FileBuilder good;
    good.string(QStringLiteral("1.3.0")).record(ProjektData::VALID_MAGIC, QStringLiteral("Gut"), 1, true);
    FileBuilder file;
    // The 64 filler bytes keep the stream from simply being at its end, so it is the length that
    // gets refused. A reader that went on after the bad length would find filler for the project
    // id and not 0.
    file.raw(good.bytes()).int64(ProjektData::VALID_MAGIC).raw(damage).raw(QByteArray(64, 'x'));
    writeAll(path(QStringLiteral("list")), file.bytes());

    // The second record's marker came out valid: it stays, with every item after the damage empty.
    ProjektDataList list{QString()};
    QVERIFY(list.loadFrom(path(QStringLiteral("list"))));
    QCOMPARE(list.records.size(), 2);
    QCOMPARE(list.records.at(0)->projectName, QStringLiteral("Gut"));
    QVERIFY(list.records.at(1)->projectName.isEmpty());
    QVERIFY(list.records.at(1)->proFilePath.isEmpty());
    QCOMPARE(list.records.at(1)->projectId, qint64(0));
    QCOMPARE(list.lastRead().incomplete, 1);

    // A damaged version string is an unknown version: nothing is loaded.
    writeAll(path(QStringLiteral("list")), damage + QByteArray(64, 'x'));
    // The same list is used again on purpose: it held two records, so finding it empty also shows
    // that this load cleared them.
    QVERIFY(list.loadFrom(path(QStringLiteral("list"))));
    QVERIFY(list.records.isEmpty());
}

void TestProjektDataList::failedSaveKeepsThePreviousFile()
{
    if (!TestPlatform::hasFileSizeLimit())
        QSKIP(TestPlatform::kNoFileSizeLimit);
    const QString listPath = path(QStringLiteral("list"));
    ProjektDataList list{QString()};
    list.append(fullRecord(1));
    QVERIFY(list.saveTo(listPath));
    const QByteArray before = readAll(listPath);

    // At 448 bytes a record the list grows to about 90 KB, far beyond the limit of 4096 bytes set
    // below. The first save, with 462 bytes, was well within it.
    for (int i = 0; i < 200; ++i)
        list.append(fullRecord(100 + i));

    // Let the write run into the file size limit, as on a full disk.
    QVERIFY(TestPlatform::limitFileSize(4096));
    // Only stored here and checked after the limit is lifted. A failing QVERIFY in between would
    // return and leave the limit in force for the tests that follow.
    const bool saved_ok = list.saveTo(listPath);
    QVERIFY(TestPlatform::restoreFileSizeLimit());

    QVERIFY(!saved_ok);
    QCOMPARE(readAll(listPath), before);
    // The failed attempt must not leave a partly written file beside the list either.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("list")});
}

void TestProjektDataList::saveToUnwritablePathFails()
{
    ProjektDataList list{QString()};
    // Three ways to fail: no path at all, a parent folder that does not exist and that saveTo()
    // does not create, and a name already taken by a folder.
    QVERIFY(!list.saveTo(QString()));
    QVERIFY(!list.saveTo(path(QStringLiteral("no/such/folder/list"))));
    QDir().mkpath(path(QStringLiteral("folder")));
    QVERIFY(!list.saveTo(path(QStringLiteral("folder"))));
}

void TestProjektDataList::destructorSavesAndTraces()
{
    const QString listPath = path(QStringLiteral("list"));
    QTest::ignoreMessage(QtDebugMsg, "   ProjektDataList()");
    auto *list = new ProjektDataList(listPath);
    list->append(fullRecord(9));
    // The list deletes the records appended to it, so its own end brings the destructor line of
    // the record as well.
    QTest::ignoreMessage(QtDebugMsg, "       ~ProjektData()");
    QTest::ignoreMessage(QtDebugMsg, "   ~ProjektDataList()");
    delete list;

    ProjektDataList reread{QString()};
    QVERIFY(reread.loadFrom(listPath));
    QCOMPARE(reread.records.size(), 1);
    QCOMPARE(reread.records.at(0)->projectId, qint64(9));
}

void TestProjektDataList::destructorWithoutPathWritesNothing()
{
    const QString before = QDir::currentPath();
    // With the test folder as current directory, a file written under an empty or relative name
    // would turn up there; the listing below includes hidden ones. The old directory is set again
    // before that check, because a failed check returns at once.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    {
        ProjektDataList list{QString()};
        list.append(fullRecord(1));
    }
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// replace(), remove() and a reload only detach a record: it loses its owner list but stays
// allocated, so a task that still holds the pointer can go on reading it. A null getOwnerList() is
// how such a task can tell that its record has left the list.
void TestProjektDataList::retiredRecordsStayValid()
{
    ProjektDataList list{QString()};
    ProjektData *first = fullRecord(1);
    ProjektData *second = fullRecord(2);
    list.append(first);
    list.append(second);
    QCOMPARE(list.findById(2), second);
    QCOMPARE(list.indexOfId(2), 1);
    QVERIFY(list.findById(3) == nullptr);

    ProjektData *edited = fullRecord(1);
    edited->projectName = QStringLiteral("Neu");
    list.replace(0, edited);
    QCOMPARE(list.records.at(0), edited);
    QCOMPARE(edited->getOwnerList(), &list);
    QVERIFY(first->getOwnerList() == nullptr);
    QCOMPARE(first->projectName, QStringLiteral("Projekt ä")); // still readable by a running task

    QVERIFY(list.remove(second));
    // The record is still allocated but no longer in the list, so the second call finds nothing
    // and returns false.
    QVERIFY(!list.remove(second));
    QCOMPARE(list.records.size(), 1);
    QVERIFY(second->getOwnerList() == nullptr);
    QCOMPARE(second->projectId, qint64(2));

    // A reload retires what the list held.
    QVERIFY(list.saveTo(path(QStringLiteral("list"))));
    QVERIFY(list.loadFrom(path(QStringLiteral("list"))));
    QVERIFY(edited->getOwnerList() == nullptr);
    QCOMPARE(edited->projectName, QStringLiteral("Neu"));
    QCOMPARE(list.records.size(), 1);
}

// Another process saved the list: the list takes the file's content, keeps the objects of the
// records that stayed the same, and a record that the other one changed still belongs to the
// list by its id.
void TestProjektDataList::refreshTakesWhatAnotherWriterSaved()
{
    const QString listPath = path(QStringLiteral("projectsList.settings"));
    ProjektDataList list(listPath);
    int taken = 0;
    // Counts how often the list takes over content from the file. What the list writes itself must
    // not count, as the first transaction shows.
    list.contentTakenFromFile = [&] { ++taken; };
    QCOMPARE(list.transact(
                 [](ProjektDataList &l) {
                     for (qint64 id : {1, 2, 3})
                         l.append(fullRecord(id));
                     return true;
                 },
                 0),
             ProjektDataList::FileResult::Done);
    QCOMPARE(taken, 0);
    ProjektData *first = list.records.at(0);
    ProjektData *second = list.records.at(1);
    ProjektData *third = list.records.at(2);

    {
        ProjektDataList other(listPath);
        QVERIFY(other.load());
        other.findById(2)->projectName = QStringLiteral("Anders");
        QVERIFY(other.remove(other.findById(3)));
        other.append(fullRecord(4));
        QVERIFY(other.save());
        // Without a path the destructor does not save a second time, so the save above remains the
        // last write of this writer.
        other.filePath.clear();
    }
    QCOMPARE(list.refresh(0), ProjektDataList::FileResult::Done);
    QCOMPARE(taken, 1);
    QCOMPARE(list.records.size(), 3);
    // The file now holds the ids 1, 2 and 4. Record 1 is unchanged and keeps its object, record 2
    // differs and gets a new one, record 3 is gone, and record 4 comes last as it does in the
    // file.
    QCOMPARE(list.records.at(0), first);
    QCOMPARE(list.records.at(1)->projectName, QStringLiteral("Anders"));
    QVERIFY(list.records.at(1) != second);
    QCOMPARE(second->getOwnerList(), &list); // replaced, but by its id still in the list
    QCOMPARE(second->projectName, QStringLiteral("Projekt ä"));
    QVERIFY(third->getOwnerList() == nullptr); // gone from the file
    QCOMPARE(list.records.at(2)->projectId, qint64(4));
    // After a refresh, memory and file must agree byte for byte; otherwise the next save would
    // change records that nobody edited.
    QCOMPARE(ProjektDataList::serialize(list.records), readAll(listPath));

    // Nothing new in the file: nothing is taken.
    QCOMPARE(list.refresh(0), ProjektDataList::FileResult::Done);
    // Done says only that the list is up to date. The counter tells whether anything was replaced,
    // and here it stays at 1.
    QCOMPARE(taken, 1);
}

void TestProjektDataList::transactionChangesTheFileAsItIs()
{
    const QString listPath = path(QStringLiteral("projectsList.settings"));
    ProjektDataList list(listPath);
    list.append(fullRecord(1));
    list.append(fullRecord(2));
    // The callback changes nothing, but its true is what asks for the save, so this call writes
    // the two appended records.
    QCOMPARE(list.transact([](ProjektDataList &) { return true; }, 0), ProjektDataList::FileResult::Done);
    ProjektData *held = list.findById(1); // as a run in the window holds its project

    // Another process changes the first record while this list still holds the older copy.
    {
        ProjektDataList other(listPath);
        QVERIFY(other.load());
        other.findById(1)->description = QStringLiteral("von dort");
        QVERIFY(other.save());
        other.filePath.clear();
    }
    // This list's own change of the second record keeps the other's change.
    QCOMPARE(list.transact(
                 [](ProjektDataList &l) {
                     // Looked up inside the callback, because transact() first takes over what the
                     // other writer saved. A pointer fetched before the call may belong to an
                     // object that has just been replaced.
                     l.findById(2)->publisher = QStringLiteral("von hier");
                     return true;
                 },
                 0),
             ProjektDataList::FileResult::Done);
    // A run's change on the object it holds, which the list has replaced meanwhile, reaches the
    // file by the record's id, on the record as it is there.
    const auto change = [](ProjektData &record) { record.setAppIconPath(QStringLiteral("neu.ico")); };
    // The change is applied twice: here to the object the run holds, and by saveRecordChange() to
    // the record with the same id in the list. Saving the held object as a whole would put its
    // older description over "von dort".
    change(*held);
    QCOMPARE(list.saveRecordChange(*held, change), ProjektDataList::FileResult::Done);

    ProjektDataList saved{QString()};
    QVERIFY(saved.loadFrom(listPath));
    QCOMPARE(saved.findById(1)->description, QStringLiteral("von dort"));
    QCOMPARE(saved.findById(1)->appIconPath, QStringLiteral("neu.ico"));
    QCOMPARE(saved.findById(2)->publisher, QStringLiteral("von hier"));
    QCOMPARE(ProjektDataList::serialize(list.records), readAll(listPath));

    // A change that finds nothing to change writes nothing.
    QCOMPARE(list.transact([](ProjektDataList &l) { return l.findById(9) != nullptr; }, 0),
             ProjektDataList::FileResult::Declined);
    {
        ProjektDataList other(listPath);
        QVERIFY(other.load());
        QVERIFY(other.remove(other.findById(1)));
        QVERIFY(other.save());
        other.filePath.clear();
    }
    // Id 1 has left the file, so there is no record to apply the change to. The held object must
    // not bring the removed project back, hence one record below.
    QCOMPARE(list.saveRecordChange(*held, change), ProjektDataList::FileResult::Declined);
    QVERIFY(saved.loadFrom(listPath));
    QCOMPARE(saved.records.size(), 1);
}

// A save that fails leaves the file as it was; the list keeps the change, and the next
// transaction saves it along with its own.
void TestProjektDataList::failedTransactionKeepsTheFileAndTheChange()
{
    FileBuilder file;
    file.string(QStringLiteral("1.3.0"))
        .record(ProjektData::VALID_MAGIC, QStringLiteral("Eins"), 1, true)
        .record(42, QStringLiteral("Kaputt"), 2, true);
    const QString listPath = path(QStringLiteral("projectsList.settings"));
    writeAll(listPath, file.bytes());
    QVERIFY(QDir().mkpath(listPath + QStringLiteral("_damaged"))); // the save fails on it

    ProjektDataList list(listPath);
    QVERIFY(list.load());
    int taken = 0;
    list.contentTakenFromFile = [&] { ++taken; };
    QCOMPARE(list.transact(
                 [&](ProjektDataList &l) {
                     l.append(fullRecord(7));
                     return true;
                 },
                 0),
             ProjektDataList::FileResult::NotSaved);
    QCOMPARE(readAll(listPath), file.bytes());
    // These are "Eins" and the new id 7, while the file still holds "Eins" and the dropped record.
    QCOMPARE(list.records.size(), 2);
    QVERIFY(!list.problemText(ProjektDataList::FileResult::NotSaved).isEmpty());

    QVERIFY(QDir().rmdir(listPath + QStringLiteral("_damaged")));
    QCOMPARE(list.transact(
                 [](ProjektDataList &l) {
                     l.records.at(0)->projectName = QStringLiteral("Umbenannt");
                     return true;
                 },
                 0),
             ProjektDataList::FileResult::Done);
    // Taking over the file in the second transaction would have thrown away record 7, which exists
    // only in memory. Zero shows that the unsaved change kept the list from being replaced.
    QCOMPARE(taken, 0);
    ProjektDataList saved{QString()};
    QVERIFY(saved.loadFrom(listPath));
    QCOMPARE(saved.records.size(), 2);
    QCOMPARE(saved.records.at(0)->projectName, QStringLiteral("Umbenannt"));
    QCOMPARE(saved.records.at(1)->projectId, qint64(7));
    // The copy is made by the first save that succeeds, and since the failed save never touched
    // the file, it still equals the bytes written at the start.
    QCOMPARE(readAll(listPath + QStringLiteral("_damaged")), file.bytes());
    // Cleared so that the destructor does not write the file again after the checks.
    list.filePath.clear();
}

void TestProjektDataList::lockHeldElsewhereChangesNothing()
{
    const QString listPath = path(QStringLiteral("projectsList.settings"));
    ProjektDataList list(listPath);
    list.append(fullRecord(1));
    QCOMPARE(list.transact([](ProjektDataList &) { return true; }, 0), ProjektDataList::FileResult::Done);
    const QByteArray before = readAll(listPath);

    ProcessFileLock holder;
    // The lock also keeps out a second lock object within the same process, so no child process is
    // needed to hold it.
    QVERIFY(holder.lock(list.lockFilePath(), 0));
    bool called = false;
    QCOMPARE(list.transact(
                 [&](ProjektDataList &l) {
                     called = true;
                     return l.remove(l.records.at(0));
                 },
                 50),
             ProjektDataList::FileResult::NotLocked);
    // The lock comes before the callback. Had the callback run without it, the record would be
    // gone from memory while the file still listed it.
    QVERIFY(!called);
    QCOMPARE(list.refresh(0), ProjektDataList::FileResult::NotLocked);
    QCOMPARE(list.records.size(), 1);
    QCOMPARE(readAll(listPath), before);
    // The text for the user has to end with the lock file in the platform's own notation, here the
    // list path followed by ".lock".
    QVERIFY2(list.problemText(ProjektDataList::FileResult::NotLocked)
                 .endsWith(QDir::toNativeSeparators(listPath + QStringLiteral(".lock"))),
             qPrintable(list.problemText(ProjektDataList::FileResult::NotLocked)));

    holder.unlock();
    // The same removal goes through once the lock is free, so the refusal above came from the lock
    // and not from the change.
    QCOMPARE(list.transact([](ProjektDataList &l) { return l.remove(l.records.at(0)); }, 0),
             ProjektDataList::FileResult::Done);
    QCOMPARE(list.records.size(), 0);
    list.filePath.clear();
}

// An older list file that appears under the list (restored by the user) is taken as a load
// takes it: converted, and kept as it was in the backup.
void TestProjektDataList::refreshOfAnOlderFormatKeepsTheBackup()
{
    const QString listPath = path(QStringLiteral("projectsList.settings"));
    ProjektDataList list(listPath);
    list.append(fullRecord(1));
    QCOMPARE(list.transact([](ProjektDataList &) { return true; }, 0), ProjektDataList::FileResult::Done);
    // Makes sure that the backup found further down comes from the refresh and not from this first
    // save.
    QVERIFY(!QFileInfo::exists(listPath + QStringLiteral("_Backup")));

    FileBuilder file;
    file.string(QStringLiteral("1.2.0")).record(ProjektData::VALID_MAGIC, QStringLiteral("Alt"), 5, false);
    writeAll(listPath, file.bytes());
    QTest::ignoreMessage(QtDebugMsg, "list.dataVersion != DATA_VERSION ==> Create BackUP!");
    QTest::ignoreMessage(QtDebugMsg, "Convert Data from 1.1.0");
    QCOMPARE(list.refresh(0), ProjektDataList::FileResult::Done);
    // Record 1 of the list is not in the restored file and disappears. With no unsaved change in
    // memory, the content of the file wins, whatever its format version.
    QCOMPARE(list.records.size(), 1);
    QCOMPARE(list.records.at(0)->projectName, QStringLiteral("Alt"));
    QCOMPARE(readAll(listPath + QStringLiteral("_Backup")), file.bytes());

    // The next change writes the current format; the backup stays.
    QCOMPARE(list.transact([](ProjektDataList &) { return true; }, 0), ProjektDataList::FileResult::Done);
    QCOMPARE(readAll(listPath), ProjektDataList::serialize(list.records));
    QCOMPARE(readAll(listPath + QStringLiteral("_Backup")), file.bytes());
    list.filePath.clear();
}

FENNWERK_TEST_MAIN(TestProjektDataList)
#include "tst_projektdatalist.moc"
