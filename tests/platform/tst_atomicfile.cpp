#include "platform/atomicfile.h"

#include "tests/support/smalldisk.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// A file that can't be opened gives a marker instead of an empty array, so a comparison tells a
// lost file from an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// WriteOnly truncates, so a second call on the same path replaces the content. A short write
// counts as failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A save's temporary files in folder.
QStringList temporaryFiles(const QString &folder)
{
    // Gives bare names without the folder, so callers have to put the folder in front again.
    // Hidden is needed to catch names that begin with a dot.
    return QDir(folder).entryList({QLatin1Char('*') + AtomicFile::temporarySuffix()},
                                  QDir::Files | QDir::Hidden);
}

// The name a save of name by process pid would give its temporary file.
QString temporaryName(const QString &name, qint64 pid, int number = 1)
{
    // For example, name "list" with pid 1 gives "list.1-1" followed by the suffix.
    return name + QLatin1Char('.') + QString::number(pid) + QLatin1Char('-') + QString::number(number) +
           AtomicFile::temporarySuffix();
}

// An id far above every id the system hands out, so that no process has it.
constexpr qint64 kEndedProcess = 4194304 + 4711;

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replacesTheWholeFile();
    void keepsPermissionsAndFollowsLinks();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void folderThatRefusesNewFiles();
    void copyCopiesOrFails();
    void writeFromTakesAPartOfAnotherFile();
    void commitAllStopsAtTheFirstFailure();
    void leftoversOfEndedSavesAreRemoved();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAtomicFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestAtomicFile::cleanup()
{
    // A failed test leaves its folder on disk to be looked at. This has to be set before the
    // reset, as the destructor does the removing.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

void TestAtomicFile::replacesTheWholeFile()
{
    const QString path = m_dir->filePath(QStringLiteral("version.h"));
    // The old text is the longer one, so writing over it without truncating would leave a tail
    // that the comparison after the commit catches.
    QVERIFY(writeFile(path, "old content that is longer than the new one\n"));

    // Written in pieces, the way the run history writes a long log.
    AtomicFile file(path);
    QVERIFY(file.open());
    // The temporary file exists from open() on, before anything is written.
    QCOMPARE(temporaryFiles(m_dir->path()).size(), qsizetype(1));
    QVERIFY(file.write("new "));
    QVERIFY(file.write("content\n"));
    // Nothing is replaced before the commit.
    QCOMPARE(readAll(path), QByteArray("old content that is longer than the new one\n"));
    QVERIFY(file.commit());
    QCOMPARE(readAll(path), QByteArray("new content\n"));
    QCOMPARE(temporaryFiles(m_dir->path()), QStringList());
    QCOMPARE(file.reason(), QString());

    // A save that is given up leaves the file and takes its temporary file away.
    {
        // The inner scope matters: the destructor runs without a commit, and the checks below look
        // at what it left.
        AtomicFile discarded(path);
        QVERIFY(discarded.open());
        QVERIFY(discarded.write("never seen"));
    }
    QCOMPARE(readAll(path), QByteArray("new content\n"));
    QCOMPARE(temporaryFiles(m_dir->path()), QStringList());

    // Text mode writes the platform's line ends.
    QVERIFY(AtomicFile::save(path, "a\nb\n", nullptr, AtomicFile::TextMode));
#ifdef Q_OS_WIN
    QCOMPARE(readAll(path), QByteArray("a\r\nb\r\n"));
#else
    QCOMPARE(readAll(path), QByteArray("a\nb\n"));
#endif

    // A file in a folder that is not there: the reason names the file.
    QString error;
    const QString missing = m_dir->filePath(QStringLiteral("nicht da/datei.txt"));
    QVERIFY(!AtomicFile::save(missing, "x", &error));
    QVERIFY2(error.startsWith(QDir::toNativeSeparators(missing) + QStringLiteral(": ")), qPrintable(error));
    // The 2 stands for the colon and the space, so some text must follow them.
    QVERIFY(error.size() > QDir::toNativeSeparators(missing).size() + 2);
}

void TestAtomicFile::keepsPermissionsAndFollowsLinks()
{
    if (!TestPlatform::hasPosixPermissions())
        QSKIP(TestPlatform::kNoPosixPermissions);
    const QString script = m_dir->filePath(QStringLiteral("build.sh"));
    QVERIFY(writeFile(script, "#!/bin/sh\n"));
    // Mode 0750 differs from what a new file normally gets, so a save that didn't carry the
    // permissions over would show.
    QVERIFY(TestPlatform::setMode(script, 0750));
    const QFile::Permissions before = QFile::permissions(script);
    QVERIFY(AtomicFile::save(script, "#!/bin/sh\necho neu\n"));
    QCOMPARE(QFile::permissions(script), before);

    // The link stays a link; its target gets the content.
    const QString link = m_dir->filePath(QStringLiteral("link.sh"));
    QVERIFY(TestPlatform::makeSymbolicLink(script, link));
    QVERIFY(AtomicFile::save(link, "through the link\n"));
    // A rename onto the link's own path would have turned it into a plain file.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(script), QByteArray("through the link\n"));
    QCOMPARE(temporaryFiles(m_dir->path()), QStringList());
}

void TestAtomicFile::fullDiskKeepsTheOldFile_data()
{
    // The column name must match the QFETCH in the test.
    QTest::addColumn<int>("size");
    // Below Qt's buffer size, where a buffered save used to claim success, and above it.
    QTest::newRow("a small list (600 bytes)") << 600;
    QTest::newRow("a .pro file (6825 bytes)") << 6825;
    QTest::newRow("a duration store (28018 bytes)") << 28018;
    QTest::newRow("a long log (300 kB)") << 300 * 1024;
}

void TestAtomicFile::fullDiskKeepsTheOldFile()
{
    QFETCH(int, size);
    SmallDisk disk(m_dir->filePath(QStringLiteral("disk")));
    if (!disk.isMounted())
        QSKIP(disk.whyNot());
    const QString path = disk.folder() + QStringLiteral("/projectsList.settings");
    const QByteArray old(506, 'o');
    // The old file has to be there before the disk is filled. Its letter differs from the new
    // content's, so even a partly overwritten file fails the comparison.
    QVERIFY(writeFile(path, old));
    QVERIFY(disk.fill());

    const QByteArray content(size, 'n');
    QString error;
    QVERIFY(!AtomicFile::save(path, content, &error));
    QCOMPARE(error, QDir::toNativeSeparators(path) + QStringLiteral(": No space left on device"));
    QCOMPARE(readAll(path), old);
    QCOMPARE(temporaryFiles(disk.folder()), QStringList());

    // The copy of a file onto the full disk fails just so and leaves nothing behind.
    const QString source = m_dir->filePath(QStringLiteral("program"));
    // The source lies outside the small disk, so only the target side runs out of space.
    QVERIFY(writeFile(source, content));
    QVERIFY(!AtomicFile::copy(source, disk.folder() + QStringLiteral("/program"), &error));
    QVERIFY2(error.endsWith(QStringLiteral(": No space left on device")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(disk.folder() + QStringLiteral("/program")));
    QCOMPARE(temporaryFiles(disk.folder()), QStringList());

    // With space available again the same save succeeds, so nothing the failed attempts left
    // behind blocks a later one.
    QVERIFY(disk.free());
    QVERIFY2(AtomicFile::save(path, content, &error), qPrintable(error));
    QCOMPARE(readAll(path), content);
}

void TestAtomicFile::folderThatRefusesNewFiles()
{
    if (!TestPlatform::hasPosixPermissions())
        QSKIP(TestPlatform::kNoPosixPermissions);
    // The superuser isn't bound by the folder's mode, so the save expected to fail would succeed.
    if (TestPlatform::isSuperUser())
        QSKIP("root writes into read-only folders");
    const QString folder = m_dir->filePath(QStringLiteral("nur lesen"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/main.cpp");
    QVERIFY(writeFile(path, "old"));
    // Mode 0500 allows entering and listing but no new entries, while the existing file stays
    // writable. It can only be set once that file is written.
    QVERIFY(TestPlatform::setMode(folder, 0500));

    QString error;
    QVERIFY(!AtomicFile::save(path, "new", &error));
    QCOMPARE(readAll(path), QByteArray("old"));
    // Asked for, the file itself is written over.
    AtomicFile direct(path, AtomicFile::DirectWriteFallback);
    QVERIFY(direct.open() && direct.write("new") && direct.commit());
    // The folder is made writable again so that cleanup() can delete what is in it.
    QVERIFY(TestPlatform::setMode(folder, 0700));
    QCOMPARE(readAll(path), QByteArray("new"));
    QCOMPARE(temporaryFiles(folder), QStringList());
}

void TestAtomicFile::copyCopiesOrFails()
{
    const QString source = m_dir->filePath(QStringLiteral("App"));
    // 3145745 bytes: the odd 17 leave a remainder for a copy that works in blocks of a round size.
    QVERIFY(writeFile(source, QByteArray(3 * 1024 * 1024 + 17, 'P')));
    if (TestPlatform::hasPosixPermissions())
        QVERIFY(TestPlatform::setMode(source, 0755));
    const QString target = m_dir->filePath(QStringLiteral("data/App"));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("data"))));

    QString error;
    QVERIFY2(AtomicFile::copy(source, target, &error), qPrintable(error));
    QCOMPARE(readAll(target), readAll(source));
    QCOMPARE(QFile::permissions(target), QFile::permissions(source));

    // An existing target is never replaced.
    QVERIFY(writeFile(source, "other"));
    QString reason;
    // The reason comes back bare, while the error has the target's path in front of it.
    QVERIFY(!AtomicFile::copy(source, target, &error, &reason));
    QCOMPARE(reason, QStringLiteral("Destination file exists"));
    QCOMPARE(error, QDir::toNativeSeparators(target) + QStringLiteral(": Destination file exists"));
    QCOMPARE(readAll(target).size(), qsizetype(3 * 1024 * 1024 + 17));
    QCOMPARE(temporaryFiles(m_dir->filePath(QStringLiteral("data"))), QStringList());
}

void TestAtomicFile::writeFromTakesAPartOfAnotherFile()
{
    // A source longer than what is handed to the disk at once, with every byte telling its place.
    QByteArray source(20 * 1024 * 1024 + 4711, Qt::Uninitialized);
    for (qsizetype i = 0; i < source.size(); ++i)
        source[i] = char('a' + (i * 7 + i / 4096) % 26);
    const QString sourcePath = m_dir->filePath(QStringLiteral("Verlauf.txt"));
    QVERIFY(writeFile(sourcePath, source));
    QFile in(sourcePath);
    QVERIFY(in.open(QIODevice::ReadOnly));

    // A header of its own, then the source from an offset that is aligned to nothing, then more.
    const QString path = m_dir->filePath(QStringLiteral("neu.txt"));
    QVERIFY(writeFile(path, "old"));
    {
        AtomicFile file(path);
        QString sourceError;
        QVERIFY(file.open());
        QVERIFY(file.write("Kopf\n\n"));
        QVERIFY(file.writeFrom(in, 333, source.size() - 333 - 21, &sourceError));
        QVERIFY(file.write("Ende\n"));
        QCOMPARE(sourceError, QString());
        QVERIFY(file.commit());
    }
    QVERIFY(readAll(path) == "Kopf\n\n" + source.mid(333, source.size() - 333 - 21) + "Ende\n");

    // Up to the source's end, wherever the source was read last.
    QVERIFY(in.seek(17));
    {
        AtomicFile file(path);
        QVERIFY(file.open());
        QVERIFY(file.writeFrom(in, source.size() - 5000));
        QVERIFY(file.commit());
    }
    QCOMPARE(readAll(path), source.right(5000));

    // A source that ends before the bytes asked for: the source is named, the save fails and the
    // file stays as it was.
    {
        AtomicFile file(path);
        QString sourceError;
        QVERIFY(file.open());
        QVERIFY(!file.writeFrom(in, source.size() - 10, 11, &sourceError));
        QCOMPARE(sourceError, QStringLiteral("Unexpected end of file"));
        QCOMPARE(file.reason(), QStringLiteral("Unexpected end of file"));
        QVERIFY(!file.write("more"));
        QVERIFY(!file.commit());
    }
    QCOMPARE(readAll(path), source.right(5000));
    QCOMPARE(temporaryFiles(m_dir->path()), QStringList());
}

void TestAtomicFile::commitAllStopsAtTheFirstFailure()
{
    QStringList paths;
    for (const char *name : {"config.xml", "package.xml", "license.txt", "installscript.qs"}) {
        paths << m_dir->filePath(QString::fromLatin1(name));
        QVERIFY(writeFile(paths.constLast(), "old"));
    }
    const auto saves = [&paths] {
        std::vector<std::unique_ptr<AtomicFile>> files;
        for (const QString &path : paths) {
            files.push_back(std::make_unique<AtomicFile>(path));
            if (!files.back()->open() || !files.back()->write("new " + path.toUtf8()))
                return std::vector<std::unique_ptr<AtomicFile>>();
        }
        return files;
    };
    const auto pointers = [](const std::vector<std::unique_ptr<AtomicFile>> &files) {
        QList<AtomicFile *> list;
        for (const auto &file : files)
            list << file.get();
        return list;
    };

    // All of them, each with its own content, nothing left beside them.
    std::vector<std::unique_ptr<AtomicFile>> all = saves();
    QCOMPARE(all.size(), size_t(4));
    QCOMPARE(AtomicFile::commitAll(pointers(all)), qsizetype(-1));
    for (const QString &path : std::as_const(paths))
        QCOMPARE(readAll(path), "new " + path.toUtf8());
    QCOMPARE(temporaryFiles(m_dir->path()), QStringList());
    QCOMPARE(AtomicFile::commitAll({}), qsizetype(-1));

    // The third given up before: the first two are in place, the last two keep their files.
    for (const QString &path : std::as_const(paths))
        QVERIFY(writeFile(path, "old"));
    std::vector<std::unique_ptr<AtomicFile>> broken = saves();
    QCOMPARE(broken.size(), size_t(4));
    broken.at(2)->discard();
    QCOMPARE(AtomicFile::commitAll(pointers(broken)), qsizetype(2));
    QCOMPARE(readAll(paths.at(0)), "new " + paths.at(0).toUtf8());
    QCOMPARE(readAll(paths.at(1)), "new " + paths.at(1).toUtf8());
    QCOMPARE(readAll(paths.at(2)), QByteArray("old"));
    QCOMPARE(readAll(paths.at(3)), QByteArray("old"));
    QVERIFY(!broken.at(3)->commit());
    QCOMPARE(temporaryFiles(m_dir->path()), QStringList());
}

void TestAtomicFile::leftoversOfEndedSavesAreRemoved()
{
    const QString folder = m_dir->path();
    const qint64 own = QCoreApplication::applicationPid();
    // Two kinds of leftovers: one from a process that no longer exists, and one with this
    // process's own pid but a number that none of its open saves uses.
    const QStringList stale{temporaryName(QStringLiteral("version.h"), kEndedProcess),
                            temporaryName(QStringLiteral("config.xml"), own, 999999)};
    // None of these may be taken for a leftover: a plain file, a name without the pid and number
    // part, and one with a different ending.
    const QStringList kept{QStringLiteral("version.h"), QStringLiteral("notes.fennwerk-tmp"),
                           QStringLiteral("version.h.Rxmbnr")};
    for (const QString &name : stale + kept)
        QVERIFY(writeFile(folder + QLatin1Char('/') + name, "x"));
#ifndef Q_OS_WIN
    // A process that runs (the first one of the system) may be in the middle of its save.
    const QString running = temporaryName(QStringLiteral("list"), 1);
    QVERIFY(writeFile(folder + QLatin1Char('/') + running, "x"));
#endif

    // A save of this process that is going on keeps its file.
    AtomicFile open(folder + QStringLiteral("/package.xml"));
    QVERIFY(open.open());
    // The stale files are in the folder too, so the filter picks out the one that belongs to the
    // open save.
    const QStringList live = temporaryFiles(folder).filter(QStringLiteral("package.xml."));
    QCOMPARE(live.size(), qsizetype(1));

    // The result holds paths; they are cut down to names and both lists sorted, so the comparison
    // doesn't depend on the order of removal. Equality also shows that nothing else was reported
    // as removed.
    QStringList removed = AtomicFile::removeLeftovers(folder);
    for (QString &path : removed)
        path = QFileInfo(path).fileName();
    removed.sort();
    QStringList expected = stale;
    expected.sort();
    QCOMPARE(removed, expected);
    for (const QString &name : kept)
        QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + name), qPrintable(name));
    QVERIFY(QFileInfo::exists(folder + QLatin1Char('/') + live.constFirst()));
#ifndef Q_OS_WIN
    QVERIFY(QFileInfo::exists(folder + QLatin1Char('/') + running));
#endif
    // The open save must still be able to finish after the clearing up.
    QVERIFY(open.write("content") && open.commit());
    QCOMPARE(readAll(folder + QStringLiteral("/package.xml")), QByteArray("content"));
    // The name alone decides here, as this file has already been removed.
    QVERIFY(AtomicFile::isTemporaryName(stale.constFirst()));
    QVERIFY(!AtomicFile::isTemporaryName(QStringLiteral("notes.fennwerk-tmp")));
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// below it.
FENNWERK_TEST_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
