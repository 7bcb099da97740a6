/*
 * Exercises FileGate in three situations: writes gathered and put in place together, a gathered
 * write that fails on a full disk, and a dry run that leaves the folder untouched. Each test
 * builds a gate whose callback collects the log in m_log, passes the dry-run flag to begin(), then
 * calls gather() and later placeGathered(). The files are read straight from the disk beside the
 * gate's own answers, which is how a pending write is told from a placed one. init() gives each
 * test a fresh folder and an empty log.
 */
#include "platform/atomicfile.h"
#include "steps/filegate.h"

#include "tests/support/smalldisk.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The marker keeps a file that cannot be opened apart from an empty one, and it shows in the
// output of a failed comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Looks in the folder itself, not below it. Without the Hidden filter entryList() would leave out
// names that begin with a dot on Unix.
QStringList temporaryFiles(const QString &folder)
{
    return QDir(folder).entryList({QLatin1Char('*') + AtomicFile::temporarySuffix()},
                                  QDir::Files | QDir::Hidden);
}

} // namespace

// The gate's gathered writes: a step that writes several files has them synced together at its
// end, and the files end as writing them one by one would have left them.
class TestFileGate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gatheredFilesArePutInPlaceTogether();
    void aFailedWriteFirstPlacesThoseBeforeIt();
    void aDryRunGathersNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_log;
};

void TestFileGate::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_log.clear();
}

void TestFileGate::cleanup()
{
    // The folder of a failed test is kept for a look at it. The flag has to be set before reset(),
    // whose destructor does the removing.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

void TestFileGate::gatheredFilesArePutInPlaceTogether()
{
    FileGate files([this](const QString &text) { m_log << text; });
    files.begin(false);
    const QString config = m_dir->filePath(QStringLiteral("config.xml"));
    const QString package = m_dir->filePath(QStringLiteral("package.xml"));
    const QString program = m_dir->filePath(QStringLiteral("release-App"));
    const QString copy = m_dir->filePath(QStringLiteral("data-App"));
    QVERIFY(writeFile(config, "old config"));
    QVERIFY(writeFile(program, "PROGRAM"));

    files.gather();
    QVERIFY(files.writeFile(config, "<Installer/>\n"));
    // The third argument asks for text mode: on Windows this file ends with CR LF, as checked
    // below, while the config written without it keeps its bytes.
    QVERIFY(files.writeFile(package, "<Package/>\n", true));
    QVERIFY(files.copyFile(program, copy));
    // Nothing is in place yet, but the gate counts the gathered files as there: a copy onto one
    // of them fails as a copy onto an existing file does.
    QCOMPARE(readAll(config), QByteArray("old config"));
    QVERIFY(!QFile::exists(package));
    QVERIFY(files.exists(package) && files.isFile(copy));
    QVERIFY(!files.copyFile(program, copy));
    QCOMPARE(files.lastCopyError(), QStringLiteral("Destination file exists"));
    // That failure put the three in place.
    QCOMPARE(readAll(copy), QByteArray("PROGRAM"));

    // The failed copy already placed the first config, so this is a second write to the same path,
    // and the newer content must win.
    QVERIFY(files.writeFile(config, "<Installer>2</Installer>\n"));
    QCOMPARE(files.placeGathered(), QString());
    QCOMPARE(readAll(config), QByteArray("<Installer>2</Installer>\n"));
#ifdef Q_OS_WIN
    QCOMPARE(readAll(package), QByteArray("<Package/>\r\n"));
#else
    QCOMPARE(readAll(package), QByteArray("<Package/>\n"));
#endif
    QCOMPARE(temporaryFiles(m_dir->path()), QStringList());
    QCOMPARE(m_log,
             QStringList{QStringLiteral(" !! Datei konnte nicht kopiert werden: ") +
                         QDir::toNativeSeparators(copy) + QStringLiteral(": Destination file exists")});

    // Once placed, the gate writes at once again.
    QVERIFY(files.writeFile(config, "now\n"));
    QCOMPARE(readAll(config), QByteArray("now\n"));
}

void TestFileGate::aFailedWriteFirstPlacesThoseBeforeIt()
{
    SmallDisk disk(m_dir->filePath(QStringLiteral("disk")), 256);
    if (!disk.isMounted())
        QSKIP(disk.whyNot());
    FileGate files([this](const QString &text) { m_log << text; });
    files.begin(false);
    const QString first = disk.folder() + QStringLiteral("/config.xml");
    const QString second = disk.folder() + QStringLiteral("/package.xml");
    const QString third = disk.folder() + QStringLiteral("/installscript.qs");
    for (const QString &path : {first, second, third})
        QVERIFY(writeFile(path, "old"));

    files.gather();
    // 10 * 1024 = 10240 bytes fit on the small disk; the 1024 * 1024 = 1048576 bytes of the next
    // write do not.
    QVERIFY(files.writeFile(first, QByteArray(10 * 1024, 'c')));
    QVERIFY(!files.writeFile(second, QByteArray(1024 * 1024, 'p')));
    // The error is logged by the writeFile() call that met it, not put off until placeGathered().
    QCOMPARE(m_log,
             QStringList{QStringLiteral(" !! Datei konnte nicht geschrieben werden: ") +
                         QDir::toNativeSeparators(second) + QStringLiteral(": No space left on device")});
    QCOMPARE(readAll(first), QByteArray(10 * 1024, 'c'));
    QCOMPARE(readAll(second), QByteArray("old"));
    // The gathering goes on after the failure, as a folder's copy goes on after one file.
    QVERIFY(files.writeFile(third, "script"));
    QCOMPARE(readAll(third), QByteArray("old"));
    QCOMPARE(files.placeGathered(), QString());
    QCOMPARE(readAll(third), QByteArray("script"));
    QCOMPARE(temporaryFiles(disk.folder()), QStringList());
}

void TestFileGate::aDryRunGathersNothing()
{
    FileGate files([this](const QString &text) { m_log << text; });
    files.begin(true);
    const QString config = m_dir->filePath(QStringLiteral("config.xml"));
    files.gather();
    QVERIFY(files.writeFile(config, "<Installer/>\n"));
    QCOMPARE(m_log, QStringList{QStringLiteral(" ?> Datei schreiben: ") + config});
    bool read = false;
    // In a dry run read() answers with the content that would have been written, though the disk
    // holds no such file.
    QCOMPARE(files.read(config, &read), QByteArray("<Installer/>\n"));
    QVERIFY(read);
    QCOMPARE(files.placeGathered(), QString());
    QVERIFY(!QFile::exists(config));
    QCOMPARE(temporaryFiles(m_dir->path()), QStringList());
}

FENNWERK_TEST_MAIN(TestFileGate)
#include "tst_filegate.moc"
