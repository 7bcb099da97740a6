#include "data/identity.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"
#include "resources/resourcebundles.h"
#include "run/projectrunlock.h"
#include "run/runhistory.h"
#include "run/runhistoryfile.h"
#include "steps/stepcontext.h"
#include "run/tasktimes.h"
#include "run/worker.h"

#include "tests/support/smalldisk.h"
#include "tests/support/testmain.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace StepTestTools;

namespace {

using RunResult = Worker::RunResult;

constexpr int kRunTimeoutMs = 30000;

struct RunOutcome
{
    RunResult result = RunResult::NotEnded;
    QStringList log;
};

// A run whose version step is preceded by something the test does meanwhile (in the run's
// thread), such as filling the disk.
class RunWithPause : public Worker
{
public:
    RunWithPause(ProjektData *project, std::function<void(const StepContext &)> pause)
        : Worker(project)
        , m_pause(std::move(pause))
    {}

protected:
    bool runVersionUpdate() override
    {
        if (m_pause)
            m_pause(stepContext());
        return Worker::runVersionUpdate();
    }

private:
    std::function<void(const StepContext &)> m_pause;
};

RunOutcome runWorker(ProjektData *project, int mode, const TaskOptions &options,
                     std::function<void(const StepContext &)> beforeVersion = {},
                     QStringList *summary = nullptr)
{
    RunOutcome outcome;
    RunWithPause worker(project, std::move(beforeVersion));
    worker.options = options;
    QObject::connect(&worker, &Worker::newOutput, &worker,
                     [&outcome](const QString &piece) { outcome.log << piece; });
    QSignalSpy ended(&worker, &Worker::runEnded);
    if (!worker.startRun(mode))
        return outcome;
    if (!ended.wait(kRunTimeoutMs) && ended.isEmpty())
        return outcome;
    outcome.result = ended.at(0).at(0).value<RunResult>();
    if (summary)
        *summary = worker.runSummary();
    return outcome;
}

// A project in folder (ending with "/") whose program is built, with its version file at 1.0.0;
// null when its files could not be written.
std::unique_ptr<ProjektData> makeBuiltProject(const QString &folder)
{
    if (!writeFile(folder + QStringLiteral("App.pro"), "TEMPLATE = app\n") ||
        !writeFile(folder + QStringLiteral("version.h"), "#define APP_VERSION \"1.0.0\"\n") ||
        !writeFile(folder + QStringLiteral("release/") + Platform::executableName(QStringLiteral("App")),
                   "PROGRAM"))
        return nullptr;
    return makeProject(folder + QStringLiteral("App.pro"));
}

QStringList temporaryFilesBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, {QLatin1Char('*') + AtomicFile::temporarySuffix()}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

// What a run's saves do when they cannot be completed, and what saves that were cut off leave.
class TestSaves : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fullDiskFailsTheRun_data();
    void fullDiskFailsTheRun();
    void fullDataFolder_data();
    void fullDataFolder();
    void runFileClosesInPlaceOnAFullDisk_data();
    void runFileClosesInPlaceOnAFullDisk();
    void leftoversAreRemovedBeforeARun();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSaves::initTestCase()
{
    ResourceBundles::registerAll();
}

void TestSaves::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    settings.clear();
    settings.setValue(QStringLiteral("KestrupLibPath"), m_dir->filePath(QStringLiteral("Kestrup/")));
    settings.sync();
    QFile::remove(taskTimesFilePath());
    QDir(RunHistory::folderPath()).removeRecursively();
}

void TestSaves::cleanup()
{
    Platform::settingsStore(Identity::organizationName, Identity::applicationName).clear();
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

// A disk that is full while a run writes one of its files: the file keeps every byte it had,
// the run fails and says which file and why, and the next run, with room again, completes.
void TestSaves::fullDiskFailsTheRun_data()
{
    QTest::addColumn<QString>("full"); // what lies on the full disk
    QTest::addColumn<int>("mode");     // the run
    QTest::addColumn<QString>("line"); // the start of the failure line, before the file's path

    const QString notWritten = QStringLiteral(" !! Datei konnte nicht geschrieben werden: ");
    QTest::newRow("version file in a release") << "version file" << 6 << notWritten;
    QTest::newRow(".pro file in a setup") << ".pro file" << 4 << notWritten;
    QTest::newRow("project list in a setup")
        << "project list" << 4 << QStringLiteral(" !! Die Projektliste konnte nicht gespeichert werden: ");
}

void TestSaves::fullDiskFailsTheRun()
{
    QFETCH(QString, full);
    QFETCH(int, mode);
    QFETCH(QString, line);

    const bool projectOnDisk = full == QLatin1String("version file") || full == QLatin1String(".pro file");
    const QString diskFolder = m_dir->filePath(QStringLiteral("disk"));
    SmallDisk disk(diskFolder);
    if (!disk.isMounted())
        QSKIP(disk.whyNot());

    // The project, with a .pro file and a version file of some size, as real ones are.
    const QString projectDir =
        (projectOnDisk ? diskFolder : m_dir->filePath(QStringLiteral("work"))) + QStringLiteral("/App/");
    QByteArray pro = "TEMPLATE = app\nQT += widgets\n";
    while (pro.size() < 6825)
        pro += "SOURCES += src/file" + QByteArray::number(pro.size()) + ".cpp\n";
    QVERIFY(writeFile(projectDir + QStringLiteral("App.pro"), pro));
    QVERIFY(
        writeFile(projectDir + QStringLiteral("version.h"), "#pragma once\n#define APP_VERSION \"1.0.0\"\n"));
    QVERIFY(
        writeFile(projectDir + QStringLiteral("release/") + Platform::executableName(QStringLiteral("App")),
                  "PROGRAM"));
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("icon.ico")), "ICON"));

    const QString listPath = (full == QLatin1String("project list") ? diskFolder : m_dir->path()) +
                             QStringLiteral("/projectsList.settings");
    ProjektDataList list(listPath);
    std::unique_ptr<ProjektData> made = makeProject(projectDir + QStringLiteral("App.pro"));
    ProjektData *record = made.release();
    list.append(record);
    record->versionFile = QStringLiteral("version.h");
    record->versionIdentifier = QStringLiteral("APP_VERSION");
    record->addUpdaterLib = full == QLatin1String(".pro file");
    record->addAppIcon = full == QLatin1String("project list");
    record->appIconPath = m_dir->filePath(QStringLiteral("icon.ico"));
    QVERIFY(list.save());

    TaskOptions options;
    if (mode == 6) {
        options.version = QStringLiteral("1.1.0");
        options.updateVersionInFile = true;
    }

    const QString fullFile = full == QLatin1String("version file") ? projectDir + QStringLiteral("version.h")
                             : full == QLatin1String(".pro file")  ? projectDir + QStringLiteral("App.pro")
                                                                   : listPath;
    const QByteArray before = readAll(fullFile);
    QVERIFY(disk.fill());

    const RunOutcome failed = runWorker(record, mode, options);
    QCOMPARE(failed.result, RunResult::Failed);
    const QString expectedLine =
        line + QDir::toNativeSeparators(fullFile) + QStringLiteral(": No space left on device");
    QVERIFY2(!failed.log.filter(expectedLine).isEmpty(), qPrintable(failed.log.join(QLatin1Char('\n'))));
    QVERIFY2(failed.log.filter(QStringLiteral("No space left on device")).size() >= 1,
             qPrintable(failed.log.join(QLatin1Char('\n'))));
    QCOMPARE(readAll(fullFile), before);
    QCOMPARE(temporaryFilesBelow(diskFolder), QStringList());

    QVERIFY(disk.free());
    const RunOutcome again = runWorker(record, mode, options);
    QVERIFY2(again.result == RunResult::Completed, qPrintable(again.log.join(QLatin1Char('\n'))));
    QCOMPARE(again.log.filter(QStringLiteral(" !! ")), QStringList());
    if (full == QLatin1String("version file"))
        QCOMPARE(readAll(fullFile), QByteArray("#pragma once\n#define APP_VERSION \"1.1.0\"\n"));
    else if (full == QLatin1String(".pro file"))
        QVERIFY(readAll(fullFile).startsWith(pro) && readAll(fullFile).contains("-lKestrup"));
    else {
        ProjektDataList saved(QString{});
        QVERIFY(saved.loadFrom(listPath));
        QCOMPARE(saved.records.size(), qsizetype(1));
        QCOMPARE(saved.records.constFirst()->appIconPath, projectDir + QStringLiteral("icons/appicon.ico"));
    }
    list.filePath.clear();
}

// The program's data folder full: before the run's first change, the run stops there, names the
// file and leaves the project as it was; once the steps are done, what the run could not save
// about itself is a warning and the run is completed. With room again, the next run completes
// without a word about it.
void TestSaves::fullDataFolder_data()
{
    QTest::addColumn<QString>("folder");  // where the small disk lies
    QTest::addColumn<bool>("duringRun");  // filled after the start instead of before it
    QTest::addColumn<QString>("line");    // the run's line about it, up to the file's folder
    QTest::addColumn<QString>("unsaved"); // the summary's warning of a completed run

    const QString stopped = QStringLiteral(" !! Der Lauf beginnt nicht, nichts wurde verändert: ");
    QTest::newRow("lock note before the start")
        << "runlocks" << false
        << stopped + QStringLiteral("die Notiz zur Projektsperre lässt sich nicht schreiben: ") << QString();
    QTest::newRow("run history before the start")
        << "logs" << false << stopped + QStringLiteral("das Protokoll des Laufs lässt sich nicht anlegen: ")
        << QString();
    QTest::newRow("whole data folder during the run")
        << "data" << true << QStringLiteral(" !> Dauer nicht gespeichert: ")
        << QStringLiteral("die Dauer des Laufs (");
    // With a long output after the disk filled up: the log cannot be kept whole.
    QTest::newRow("run history during the run")
        << "logs" << true << QStringLiteral(" !> Das Protokoll des Laufs konnte nicht gespeichert werden: ")
        << QStringLiteral("das Protokoll des Laufs (");
}

void TestSaves::fullDataFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, duringRun);
    QFETCH(QString, line);
    QFETCH(QString, unsaved);

    const QString dataFolder = QFileInfo(taskTimesFilePath()).absolutePath();
    const QString diskFolder = folder == QLatin1String("runlocks")
                                   ? QDir::cleanPath(ProjectRunLock::lockFolder())
                               : folder == QLatin1String("logs") ? QDir::cleanPath(RunHistory::folderPath())
                                                                 : dataFolder;
    SmallDisk disk(diskFolder);
    if (!disk.isMounted())
        QSKIP(disk.whyNot());
    const QString projectDir = m_dir->filePath(QStringLiteral("work/App/"));
    std::unique_ptr<ProjektData> record = makeBuiltProject(projectDir);
    QVERIFY(record);
    record->versionFile = QStringLiteral("version.h");
    record->versionIdentifier = QStringLiteral("APP_VERSION");
    TaskOptions options;
    options.version = QStringLiteral("1.1.0");
    options.updateVersionInFile = true;

    if (!duringRun)
        QVERIFY(disk.fill());
    bool filled = false;
    QStringList summary;
    const RunOutcome run = runWorker(
        record.get(), 6, options,
        [&](const StepContext &context) {
            filled = !duringRun || disk.fill();
            if (duringRun && folder == QLatin1String("logs"))
                context.log(QString(64 * 1024, QLatin1Char('x')));
        },
        &summary);
    const QString log = run.log.join(QLatin1Char('\n'));
    const QStringList lines = log.split(QLatin1Char('\n'));
    const QString named = line + QDir::toNativeSeparators(diskFolder);
    if (duringRun) {
        QVERIFY(filled);
        QVERIFY2(run.result == RunResult::Completed, qPrintable(log));
        QCOMPARE(readAll(projectDir + QStringLiteral("version.h")),
                 QByteArray("#define APP_VERSION \"1.1.0\"\n"));
        const QStringList warned = lines.filter(named);
        QVERIFY2(warned.size() == 1 &&
                     warned.constFirst().endsWith(QStringLiteral(": No space left on device")),
                 qPrintable(log));
        QVERIFY2(!summary.filter(QStringLiteral("- Warnung: nicht gespeichert: ") + unsaved).isEmpty(),
                 qPrintable(summary.join(QLatin1Char('\n'))));
        QCOMPARE(lines.filter(QStringLiteral(" !! ")), QStringList());
        // Its file in the history tells of a completed run, not of one that was cut off.
        QCOMPARE(RunHistory::markCutOffRuns(RunHistory::folderPath()).size(), qsizetype(0));
    } else {
        QCOMPARE(run.result, RunResult::Failed);
        QVERIFY2(lines.filter(named).size() == 1 && lines.filter(QStringLiteral(" !! ")).size() == 1,
                 qPrintable(log));
        QVERIFY2(lines.filter(named).constFirst().endsWith(QStringLiteral(": No space left on device")),
                 qPrintable(log));
        QCOMPARE(readAll(projectDir + QStringLiteral("version.h")),
                 QByteArray("#define APP_VERSION \"1.0.0\"\n"));
        QVERIFY(!log.contains(QStringLiteral(" > Aktualisere Version in Datei...")));
        QCOMPARE(summary, QStringList());
    }
    QCOMPARE(temporaryFilesBelow(diskFolder), QStringList());

    QVERIFY(disk.free());
    options.version = QStringLiteral("1.2.0");
    const RunOutcome again = runWorker(record.get(), 6, options);
    QVERIFY2(again.result == RunResult::Completed, qPrintable(again.log.join(QLatin1Char('\n'))));
    QCOMPARE(again.log.filter(QStringLiteral(" !")), QStringList());
    QCOMPARE(readAll(projectDir + QStringLiteral("version.h")),
             QByteArray("#define APP_VERSION \"1.2.0\"\n"));
}

// A disk with no room for the run file's last write as a new file: the closing header takes
// the first one's place in the file itself, so that the file never tells of a completed run as
// one that is still going on (the next window start would call it cut off). Pieces that found
// no room before follow if they can; otherwise the log ends with its last whole piece and the
// last write reports it.
void TestSaves::runFileClosesInPlaceOnAFullDisk_data()
{
    QTest::addColumn<int>("lateBytes"); // size of the piece logged after the disk is full
    QTest::addColumn<bool>("complete");

    QTest::newRow("a line that fits the file's last block") << 40 << true;
    QTest::newRow("a piece larger than any room left") << 64 * 1024 << false;
}

void TestSaves::runFileClosesInPlaceOnAFullDisk()
{
    QFETCH(int, lateBytes);
    QFETCH(bool, complete);
    SmallDisk disk(m_dir->filePath(QStringLiteral("logs")));
    if (!disk.isMounted())
        QSKIP(disk.whyNot());
    RunHistory::Run run;
    run.mode = 6;
    run.options.version = QStringLiteral("1.1.0");
    run.started = QDateTime::currentDateTime();
    RunHistoryFile live;
    QVERIFY(live.begin(run, disk.folder()));
    live.append(QStringLiteral(" > Aktualisere Version in Datei..."));
    run.summary.confirm(RunSummary::Step::VersionWritten);
    live.update(run);
    // Handed over in order: the line is in the file before the disk fills.
    QString error;
    QTRY_VERIFY(readAll(live.path()).contains(" > Aktualisere Version in Datei...\n"));
    QVERIFY(disk.fill());
    const QString late = QString(lateBytes, QLatin1Char('x'));
    live.append(late);
    run.summary.confirm(RunSummary::Step::Committed);
    run.result = RunResult::Completed;
    const QString path = live.finish(run, &error);

    const QString text = QString::fromUtf8(readAll(live.path()));
    QVERIFY2(text.contains(QStringLiteral("\nErgebnis: Abgeschlossen\n")), qPrintable(text.left(2000)));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("\nBestätigt: version, commit *\n\n"))));
    QVERIFY(text.contains(QStringLiteral("\n\n > Aktualisere Version in Datei...\n")));
    QCOMPARE(text.endsWith(late + QLatin1Char('\n')), complete);
    if (complete) {
        QCOMPARE(path, live.path());
    } else {
        QCOMPARE(path, QString());
        QVERIFY2(error.endsWith(QStringLiteral(": No space left on device")), qPrintable(error));
        QVERIFY(text.endsWith(QStringLiteral(" > Aktualisere Version in Datei...\n")));
    }
    QCOMPARE(RunHistory::markCutOffRuns(disk.folder()).size(), qsizetype(0));
    QCOMPARE(temporaryFilesBelow(disk.folder()), QStringList());
}

// A program that was cut off between the start and the rename of a save left the temporary file;
// the next run takes it away before it starts, and leaves files of other names alone.
void TestSaves::leftoversAreRemovedBeforeARun()
{
    const QString projectDir = m_dir->filePath(QStringLiteral("work/App/"));
    std::unique_ptr<ProjektData> record = makeBuiltProject(projectDir);
    QVERIFY(record);
    const QString suffix = AtomicFile::temporarySuffix();
    const QStringList leftovers{
        projectDir + QStringLiteral("version.h.4199999-1") + suffix,
        projectDir + QStringLiteral("installer/config/config.xml.4199999-2") + suffix,
        projectDir + QStringLiteral("installer/packages/com.example.app/meta/installscript.qs.4199999-3") +
            suffix,
        QFileInfo(taskTimesFilePath()).absolutePath() + QStringLiteral("/tasktimeslist.qt.4199999-4") +
            suffix,
        RunHistory::folderPath() + QStringLiteral("x.txt.4199999-5") + suffix,
        ProjectRunLock::lockFolder() + QStringLiteral("17.holder.4199999-6") + suffix};
    for (const QString &path : leftovers)
        QVERIFY(writeFile(path, "half"));
    const QStringList others{projectDir + QStringLiteral("version.h.Rxmbnr"),
                             projectDir + QStringLiteral("notes") + suffix};
    for (const QString &path : others)
        QVERIFY(writeFile(path, "mine"));

    TaskOptions options;
    options.version = QStringLiteral("1.0.1");
    const RunOutcome run = runWorker(record.get(), 6, options);
    QVERIFY2(run.result == RunResult::Completed, qPrintable(run.log.join(QLatin1Char('\n'))));
    for (const QString &path : leftovers)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    for (const QString &path : others)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    // The project's own are named in the run's log.
    for (const QString &path : leftovers.mid(0, 4))
        QVERIFY2(run.log.contains(QStringLiteral(" > Übrig gebliebene temporäre Datei entfernt: ") +
                                  QDir::toNativeSeparators(path)),
                 qPrintable(run.log.join(QLatin1Char('\n'))));
}

FENNWERK_TEST_MAIN(TestSaves)
#include "tst_saves.moc"
