#include "run/runhistory.h"
#include "run/runhistoryfile.h"

#include "data/identity.h"
#include "data/projektdata.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"
#include "platform/gui/systemtray.h"
#include "resources/resourcebundles.h"
#include "run/runnotifier.h"
#include "progress/taskmanager.h"
#include "run/tasktimes.h"
#include "run/worker.h"

#include "tests/support/messagecollector.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

using RunResult = Worker::RunResult;

// An upper limit, not a delay: the QTRY macros run the event loop and go on as soon as their
// condition holds.
constexpr int kRunTimeoutMs = 20000;

// The end texts are compared word for word with the window's label and with the text handed to the
// tray, so a change of wording there has to be made here too.
const QString completedText = QStringLiteral("Alle Aufgaben erfolgreich ausgeführt.");
const QString failedText = QStringLiteral("Fehlgeschlagen – Details im Protokoll.");
const QString cancelledText = QStringLiteral("Abgebrochen.");

// A run file as it was written: the header's keys and values, and the text after the empty line.
struct RunFile
{
    // Kept beside the map because QMap sorts its keys: the list is what shows the order in the
    // file, and a key that was written twice.
    QStringList keys;
    QMap<QString, QString> values;
    QString log;
    // Stays false for a file that could not be opened, so a check of it also catches a missing
    // file.
    bool validUtf8 = false;
};

// Splits a file at its first empty line into header and log. A file that cannot be opened gives an
// empty RunFile; one without an empty line gives no keys and no log, though validUtf8 is already
// set by then.
RunFile readRunFile(const QString &path)
{
    RunFile run;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return run;
    const QByteArray bytes = file.readAll();
    // Decoded by hand rather than with QString::fromUtf8, which replaces invalid bytes without
    // reporting them; the decoder remembers that it met one.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    run.validUtf8 = !decoder.hasError();
    // The first empty line ends the header, so empty lines further down belong to the log. This
    // relies on header values holding no line breaks, which headerValuesStayOneLine checks.
    const qsizetype end = text.indexOf(QStringLiteral("\n\n"));
    if (end < 0)
        return run;
    const QStringList lines = text.left(end).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // The first ": " separates key and value, so a value may hold further ones: "Projekt: A:
        // B" gives the key "Projekt" and the value "A: B". A line without it becomes a key with an
        // empty value and then shows up in the comparison with headerKeys.
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        const QString key = colon < 0 ? line : line.left(colon);
        run.keys << key;
        run.values.insert(key, colon < 0 ? QString() : line.mid(colon + 2));
    }
    // Skips both line breaks found above, so the log begins with its first line.
    run.log = text.mid(end + 2);
    return run;
}

// Full paths in the order of RunHistory::runFiles, which is the oldest run first; the folder is
// asked for at each call, so the list shows what is on disk now.
QStringList runFilePaths()
{
    const QString folder = RunHistory::folderPath();
    QStringList paths;
    for (const QString &name : RunHistory::runFiles(folder))
        paths << QDir(folder).filePath(name);
    return paths;
}

// Searches the whole tree below the parent. An unknown name or another type gives a null pointer,
// which the callers use unchecked, so the names must match the object names in the window.
template <typename T> T *child(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// Takes the close button as the sign of the end. isHidden() asks for the button's own state;
// isVisible() would also be false while the window around it is hidden, and
// hiddenRunAnnouncesItsEnd waits in just that state.
bool hasEnded(TaskManager *manager)
{
    return !child<QPushButton>(manager, "pushButton_close")->isHidden();
}

// A release run that checks for the built program and adds and commits through git.
TaskOptions gitRelease()
{
    // Options not set here keep their defaults, and fileOfAWindowRunHoldsHeaderAndLog expects
    // "nein" for them. Another option switched on here has to go into its list of "ja" keys as
    // well.
    TaskOptions options;
    options.version = QStringLiteral("1.2.0");
    options.commitMessage = QStringLiteral("Veröffentlichung 1.2.0");
    options.gitGroup = true;
    options.gitAddAll = true;
    return options;
}

// Every header key, in the order the file holds them.
const QStringList headerKeys = {
    QStringLiteral("Modus"),
    QStringLiteral("Probelauf"),
    QStringLiteral("Projekt"),
    QStringLiteral("Ziel"),
    QStringLiteral("Projekt-ID"),
    QStringLiteral("Projektordner"),
    QStringLiteral("Beginn"),
    QStringLiteral("Dauer"),
    QStringLiteral("Ergebnis"),
    QStringLiteral("Version"),
    QStringLiteral("Commit-Nachricht"),
    QStringLiteral("Version in Datei schreiben"),
    QStringLiteral("Projekt aufräumen"),
    QStringLiteral("Git-Schritte"),
    QStringLiteral("Git alle Änderungen committen"),
    QStringLiteral("Git-Versionstag"),
    QStringLiteral("Git Änderungen hochladen"),
    QStringLiteral("Installer-Schritte"),
    QStringLiteral("Nur Programmdatei austauschen"),
    QStringLiteral("Offline-Installer"),
    QStringLiteral("Online-Installer"),
    QStringLiteral("Repository-Schritte"),
    QStringLiteral("Repository aktualisieren"),
    QStringLiteral("Repository hochladen"),
    QStringLiteral("Programm bauen"),
    QStringLiteral("Update-Text"),
    QStringLiteral("Bestätigt"),
};

} // namespace

// Qt Test calls the private slots in the order of their declaration, with init() and cleanup()
// around each one and around each row of a _data table. A slot named like another with _data added
// fills that other's table and is no test itself.
class TestRunHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cutOffRunsAreMarkedOnce();
    void confirmedStepsAreWrittenInPlace();

    void fileOfAWindowRunHoldsHeaderAndLog();
    void outcomeAndMode_data();
    void outcomeAndMode();
    void runCutOffByTheProgramsEndIsKept();
    void keepsTheNewestRuns();
    void twoPrunesAtOnce();
    void fileNames_data();
    void fileNames();
    void uniqueNamesWithinOneMillisecond();
    void headerValuesStayOneLine();
    void failedWriteFailsTheRun();
    void hiddenRunAnnouncesItsEnd_data();
    void hiddenRunAnnouncesItsEnd();

private:
    // Declared outside the slots, so Qt Test does not take it for a test.
    void writeBuiltProgram();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjektData> m_record;
    std::unique_ptr<StandInProgram> m_git;
};

void TestRunHistory::initTestCase()
{
    // Done once for the whole program, before the first init().
    ResourceBundles::registerAll();
    // A hidden window is what the tray message is for.
    Platform::setSystemTrayAvailableForTesting(true);
}

void TestRunHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The umlauts are there to go through the paths, the file name and the header; the trailing
    // slash lets the names below be appended directly.
    const QString project = m_dir->filePath(QStringLiteral("Wörterbuch/"));
    // mkpath creates the project folder along with "release", so the .pro file can be written
    // next.
    QVERIFY(QDir().mkpath(project + QStringLiteral("release")));
    QFile pro(project + QStringLiteral("Wörterbuch.pro"));
    QVERIFY(pro.open(QIODevice::WriteOnly));
    pro.write("TEMPLATE = app\n");
    pro.close();

    m_record = std::make_unique<ProjektData>(QStringLiteral("1.3.0"));
    m_record->validityMagic = ProjektData::VALID_MAGIC;
    m_record->projectName = QStringLiteral("Wörterbuch für Ärzte");
    m_record->proFilePath = project + QStringLiteral("Wörterbuch.pro");
    // Larger than 32 bits can hold (4294967296 is the limit), so the header shows the number in
    // full only if it is kept as a 64-bit value on the way.
    m_record->projectId = 1712345678901;
    m_record->versionFile = QStringLiteral("main.cpp");
    m_record->versionIdentifier = QStringLiteral("APP_VERSION");

    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("bin"))));
    // Made after its folder exists. Through the setting below, the runs start this program where
    // they would start git.
    m_git = std::make_unique<StandInProgram>(m_dir->filePath(QStringLiteral("bin")),
                                             Platform::executableName(QStringLiteral("git")));
    QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    // Clearing comes before setting the path, or the path would be lost again. Settings left from
    // an earlier test would otherwise steer this one.
    settings.clear();
    settings.setValue(QStringLiteral("GitExePath"), m_git->path());
    QFile::remove(taskTimesFilePath());
    const QString logs = RunHistory::folderPath();
    // A plain file may lie where the folder belongs if failedWriteFailsTheRun stopped early.
    // cleanPath drops a trailing slash, with which the path would not name a file. On a folder
    // this call fails and changes nothing; the next line removes that, and it also succeeds when
    // there is no folder.
    QFile::remove(QDir::cleanPath(logs));
    QVERIFY(QDir(logs).removeRecursively());
}

void TestRunHistory::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_git.reset();
    m_record.reset();
    Platform::settingsStore(Identity::organizationName, Identity::applicationName).clear();
    // After a failure the folder stays on disk to be looked at. This has to be set before the
    // reset below, whose destructor acts on it.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

void TestRunHistory::writeBuiltProgram()
{
    // An empty file is enough, since a release run looks for it and does not start it. It is named
    // after the .pro file and lies in "release"; without it the run fails before its first git
    // step, as outcomeAndMode shows.
    QFile program(m_record->projectDirectory() + QStringLiteral("release/") +
                  Platform::executableName(QStringLiteral("Wörterbuch")));
    QVERIFY(program.open(QIODevice::WriteOnly));
}

// The whole way through the window: what the log showed is what the file holds, line by line,
// also for a long program output that reached the window in many pieces.
void TestRunHistory::fileOfAWindowRunHoldsHeaderAndLog()
{
    writeBuiltProgram();
    QByteArray output;
    // Every fifth line (0, 5, 10 and so on) ends with "\r\n" and the others with "\n"; the file
    // and the window must treat both as one break. The text added below has none, so the last
    // piece of output ends in the middle of a line.
    for (int i = 0; i < 20000; ++i)
        output += "Änderung " + QByteArray::number(i) + (i % 5 ? "\n" : "\r\n");
    output += "letzte Zeile ohne Umbruch: größer";
    m_git->setOutput(output);
    // A step's second program ends its output with a line break, as most programs do.
    m_git->setErrorOutput("fatal-freie Zeile\n");

    // Taken before the window exists and again after the end, so the two times enclose the start
    // and the duration that the header names.
    const QDateTime before = QDateTime::currentDateTime();
    auto manager = std::make_unique<TaskManager>(m_record.get(), nullptr);
    QVERIFY(manager->startTasks(6, gitRelease()));
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager.get()), kRunTimeoutMs);
    const QDateTime after = QDateTime::currentDateTime();

    const QStringList files = runFilePaths();
    // One run leaves one file, and files[0] below needs at least that one.
    QCOMPARE(files.size(), qsizetype(1));
    QVERIFY2(QFileInfo(files[0]).fileName().endsWith(QStringLiteral("_Wörterbuch.txt")),
             qPrintable(files[0]));
    const RunFile run = readRunFile(files[0]);
    QVERIFY(run.validUtf8);
    // Compares the keys with their order, so a missing, added, moved or doubled header line fails
    // here.
    QCOMPARE(run.keys, headerKeys);

    QCOMPARE(run.values[QStringLiteral("Modus")], QStringLiteral("6 (Veröffentlichung)"));
    QCOMPARE(run.values[QStringLiteral("Probelauf")], QStringLiteral("nein"));
    QCOMPARE(run.values[QStringLiteral("Projekt")], QStringLiteral("Wörterbuch für Ärzte"));
    QCOMPARE(run.values[QStringLiteral("Ziel")], QStringLiteral("Wörterbuch"));
    QCOMPARE(run.values[QStringLiteral("Projekt-ID")], QStringLiteral("1712345678901"));
    QCOMPARE(run.values[QStringLiteral("Projektordner")],
             QDir::toNativeSeparators(m_record->projectDirectory()));
    QCOMPARE(run.values[QStringLiteral("Ergebnis")], QStringLiteral("Abgeschlossen"));
    QCOMPARE(run.values[QStringLiteral("Version")], QStringLiteral("1.2.0"));
    QCOMPARE(run.values[QStringLiteral("Commit-Nachricht")], QStringLiteral("Veröffentlichung 1.2.0"));
    const QStringList yes = {QStringLiteral("Git-Schritte"), QStringLiteral("Git alle Änderungen committen")};
    // The yes/no keys run from this one up to the one before "Update-Text": with the positions 11
    // and 25 in headerKeys that is mid(11, 14). A new choice put between them is checked here
    // without further change and expected to be "nein".
    const qsizetype firstChoice = headerKeys.indexOf(QStringLiteral("Version in Datei schreiben"));
    for (const QString &key :
         headerKeys.mid(firstChoice, headerKeys.indexOf(QStringLiteral("Update-Text")) - firstChoice))
        QCOMPARE(run.values[key], yes.contains(key) ? QStringLiteral("ja") : QStringLiteral("nein"));
    // The steps the run confirmed: its commit.
    QCOMPARE(run.values[QStringLiteral("Bestätigt")], QStringLiteral("commit"));

    // ISO 8601 with the offset, to the millisecond, within the run.
    const QString startText = run.values[QStringLiteral("Beginn")];
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$"))
                 .match(startText)
                 .hasMatch(),
             qPrintable(startText));
    const QDateTime started = QDateTime::fromString(startText, Qt::ISODateWithMs);
    QVERIFY(started.isValid());
    // The millisecond of room at the start allows for rounding when the time is written with three
    // decimals.
    QVERIFY(started >= before.addMSecs(-1) && started <= after);
    // The value is in seconds with exactly three decimals: "1.250 s" captures 1.250 and is
    // compared as 1250 ms. It may be no longer than the time from the start to the moment after
    // the end, plus one millisecond for rounding.
    const QRegularExpressionMatch duration =
        QRegularExpression(QStringLiteral("^(\\d+\\.\\d{3}) s$")).match(run.values[QStringLiteral("Dauer")]);
    QVERIFY2(duration.hasMatch(), qPrintable(run.values[QStringLiteral("Dauer")]));
    QVERIFY(duration.captured(1).toDouble() * 1000 <= double(started.msecsTo(after)) + 1);

    // Line for line what the window showed, the closing line included.
    const QString shown = child<QPlainTextEdit>(manager.get(), "textEdit")->toPlainText();
    QVERIFY(run.log.endsWith(QLatin1Char('\n')));
    // The last line break is taken off first, because splitting would turn it into an additional
    // empty line that the window's text does not have. Comparing lists names the first differing
    // line instead of printing two huge texts.
    QCOMPARE(run.log.chopped(1).split(QLatin1Char('\n')), shown.split(QLatin1Char('\n')));
    // Program output is indented by four blanks in the log, which sets it apart from the run's own
    // lines.
    QVERIFY(run.log.contains(QStringLiteral("\n    Änderung 19999\n")));
    QVERIFY(run.log.contains(QStringLiteral("\n    letzte Zeile ohne Umbruch: größer")));
    QVERIFY(run.log.contains(QStringLiteral("\n     > Fertig! (")));
    // No piece of output is followed by an empty (indented) line: the break that ends a
    // program's output ends its line, nothing more.
    QVERIFY2(!run.log.contains(QStringLiteral("\n    \n")), qPrintable(run.log.right(2000)));
}

void TestRunHistory::outcomeAndMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("builtProgram");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("modeText");
    QTest::addColumn<QString>("outcome");

    // All rows for mode 6 share this text: a dry run keeps the mode and is told apart by its own
    // header line, "Probelauf".
    const QString release = QStringLiteral("6 (Veröffentlichung)");
    QTest::newRow("release completed") << 6 << true << false << false << release << "Abgeschlossen";
    QTest::newRow("release without program") << 6 << false << false << false << release << "Fehlgeschlagen";
    QTest::newRow("release cancelled") << 6 << true << true << false << release << "Abgebrochen";
    QTest::newRow("dry run") << 6 << true << false << true << release << "Abgeschlossen";
    QTest::newRow("setup of a new project")
        << 4 << false << false << false << "4 (Einrichtung eines neuen Projekts)"
        << "Abgeschlossen";
    QTest::newRow("setup after a change")
        << 5 << false << false << false << "5 (Einrichtung nach geänderten Einstellungen)"
        << "Abgeschlossen";
}

void TestRunHistory::outcomeAndMode()
{
    QFETCH(int, mode);
    QFETCH(bool, builtProgram);
    QFETCH(bool, cancel);
    QFETCH(bool, dryRun);
    QFETCH(QString, modeText);
    QFETCH(QString, outcome);

    if (builtProgram)
        writeBuiltProgram();
    m_git->setHang(cancel);
    Worker worker(m_record.get());
    // Attached before the start, so that an end that comes early is counted too.
    QSignalSpy ended(&worker, &Worker::runEnded);
    // The setups of modes 4 and 5 keep the default options, for which the header must say "nein"
    // at "Git-Schritte".
    if (mode == 6)
        worker.options = gitRelease();
    worker.dryRun = dryRun;
    QVERIFY(worker.startRun(mode));
    if (cancel) {
        // Waits until the program has really been started; stopped earlier, the run would have
        // nothing to kill and the "Killed" line expected below would be missing.
        QTRY_VERIFY_WITH_TIMEOUT(m_git->callCount() == 1, kRunTimeoutMs);
        worker.stopRun();
    }
    // The file is there when the end is announced.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kRunTimeoutMs);

    const QStringList files = runFilePaths();
    QCOMPARE(files.size(), qsizetype(1));
    const RunFile run = readRunFile(files[0]);
    QCOMPARE(run.values[QStringLiteral("Modus")], modeText);
    QCOMPARE(run.values[QStringLiteral("Ergebnis")], outcome);
    QCOMPARE(run.values[QStringLiteral("Probelauf")], dryRun ? QStringLiteral("ja") : QStringLiteral("nein"));
    QCOMPARE(run.values[QStringLiteral("Git-Schritte")],
             mode == 6 ? QStringLiteral("ja") : QStringLiteral("nein"));
    // The log begins with the failure, so the check for the built program comes before any git
    // command.
    if (!builtProgram && mode == 6)
        QVERIFY(run.log.startsWith(QStringLiteral(" !! Failed: No Executable in /release/!\n")));
    if (cancel)
        QVERIFY2(run.log.contains(QStringLiteral(" !> Killed: ") + m_git->path()), qPrintable(run.log));
    // The closing line is written after a failure and after a cancel as well. The break in front
    // of it demands that at least one other line precedes it.
    QVERIFY(run.log.contains(QStringLiteral("\n     > Fertig! (")));
}

// The program ends while a run is going on: its window deletes the worker, which ends the run
// without the closing line; what it logged is kept.
void TestRunHistory::runCutOffByTheProgramsEndIsKept()
{
    writeBuiltProgram();
    m_git->setHang(true);
    auto worker = std::make_unique<Worker>(m_record.get());
    worker->options = gitRelease();
    QVERIFY(worker->startRun(6));
    // The run has to be inside its first git command, so that there is a logged line to keep.
    QTRY_VERIFY_WITH_TIMEOUT(m_git->callCount() == 1, kRunTimeoutMs);
    // Deletes the worker in the middle of the run. The file is read straight afterwards without an
    // event loop, so it must be complete when the destructor returns.
    worker.reset();

    const QStringList files = runFilePaths();
    QCOMPARE(files.size(), qsizetype(1));
    const RunFile run = readRunFile(files[0]);
    // The worker still got to close its file, hence "Abgebrochen". "Unterbrochen" is for files
    // that were left saying "läuft", see cutOffRunsAreMarkedOnce.
    QCOMPARE(run.values[QStringLiteral("Ergebnis")], QStringLiteral("Abgebrochen"));
    QVERIFY2(run.log.startsWith(QStringLiteral(" > git add .\n")), qPrintable(run.log));
    QVERIFY(!run.log.contains(QStringLiteral("Fertig!")));
}

// 205 older runs and a file of the user's: one more run leaves the 200 newest runs.
void TestRunHistory::keepsTheNewestRuns()
{
    const QString folder = RunHistory::folderPath();
    QVERIFY(QDir().mkpath(folder));
    QStringList older;
    // The 205 names lie 97 s apart and span about five and a half hours. In that night much of
    // Europe puts its clocks forward at 01:00 UTC; as the names hold UTC, their order is not
    // touched by it.
    const QDateTime first(QDate(2025, 3, 30), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < 205; ++i) {
        const QString name = RunHistory::fileName(first.addSecs(i * 97), QStringLiteral("Alt"));
        older << name;
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Neither may be counted or removed. The second begins like a run file and differs by its
    // ending, so a check of the beginning alone would take it for one.
    const QStringList foreign = {QStringLiteral("notizen.txt"),
                                 QStringLiteral("20250101-000000-000_1_1_x.txt.bak")};
    for (const QString &name : foreign) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Shows that the list is sorted from old to new and leaves out the foreign files; the
    // comparison after the run rests on both.
    QCOMPARE(RunHistory::runFiles(folder), older);

    writeBuiltProgram();
    Worker worker(m_record.get());
    QSignalSpy ended(&worker, &Worker::runEnded);
    worker.options.version = QStringLiteral("2.0.0");
    QVERIFY(worker.startRun(6));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kRunTimeoutMs);

    const QStringList kept = RunHistory::runFiles(folder);
    QCOMPARE(kept.size(), qsizetype(RunHistory::kKeptRuns));
    // 205 old runs and the new one make 206, so the 6 oldest go: what remains is older[6] to
    // older[204], which are 199 names, and the new run as the last.
    QCOMPARE(kept.mid(0, 199), older.mid(6));
    QVERIFY(kept.constLast().endsWith(QStringLiteral("_Wörterbuch.txt")));
    QCOMPARE(readRunFile(QDir(folder).filePath(kept.constLast())).values[QStringLiteral("Version")],
             QStringLiteral("2.0.0"));
    for (const QString &name : foreign)
        QVERIFY2(QFileInfo::exists(QDir(folder).filePath(name)), qPrintable(name));
}

// Two processes that end runs at the same moment prune the same folder; neither minds what the
// other removed.
void TestRunHistory::twoPrunesAtOnce()
{
    const QString folder = RunHistory::folderPath();
    QVERIFY(QDir().mkpath(folder));
    const QDateTime first(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    QStringList names;
    // The names differ by one millisecond each, from 000000-000 to 000001-199, so their order is
    // that of the loop.
    for (int i = 0; i < 1200; ++i) {
        names << RunHistory::fileName(first.addMSecs(i), QStringLiteral("App"));
        QFile file(QDir(folder).filePath(names.constLast()));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Collects from before the thread starts, so that a warning from either prune about a file
    // already gone is seen.
    MessageCollector messages;
    // The folder is captured by value, so the thread works on its own string.
    std::unique_ptr<QThread> other(QThread::create([folder] { RunHistory::prune(folder); }));
    other->start();
    RunHistory::prune(folder);
    // The thread must have ended before the folder is listed, and before its QThread object is
    // deleted at the end of the test.
    QVERIFY(other->wait(kRunTimeoutMs));
    // Of 1200 files the newest 200 stay, so the first 1000 are gone, no matter which of the two
    // removed them.
    QCOMPARE(RunHistory::runFiles(folder), names.mid(1000));
    QVERIFY2(messages.warnings().isEmpty(), qPrintable(messages.warnings().join(QLatin1Char('\n'))));
}

void TestRunHistory::fileNames_data()
{
    // The expected name is given as a beginning and an end, because the process id between them is
    // different in each test run.
    QTest::addColumn<QDateTime>("started");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");

    // 14:30:05.123 UTC becomes "143005-123". The row with the other zone has 15:30:05.123 at an
    // offset of 3600 s, which is the same moment and must give the same beginning.
    const QDateTime utc(QDate(2026, 12, 21), QTime(14, 30, 5, 123), Qt::UTC);
    QTest::newRow("plain") << utc << "App"
                           << "20261221-143005-123_"
                           << "_App.txt";
    // The zone of the clock does not change the order of the names.
    QTest::newRow("other zone") << QDateTime(QDate(2026, 12, 21), QTime(15, 30, 5, 123), Qt::OffsetFromUTC,
                                             3600)
                                << "App"
                                << "20261221-143005-123_"
                                << "_App.txt";
    QTest::newRow("umlauts are kept") << utc << "Wörterbuch"
                                      << "20261221-143005-123_"
                                      << "_Wörterbuch.txt";
    // Each of the nine reserved characters and the blank becomes one underscore, so the letters a
    // to k end up joined by ten of them.
    QTest::newRow("separators and reserved characters") << utc << "a/b\\c:d*e?f\"g<h>i|j k"
                                                        << "20261221-143005-123_"
                                                        << "_a_b_c_d_e_f_g_h_i_j_k.txt";
    // Dots alone would name a folder and not a run, so the name falls back to "Lauf", as it does
    // for an empty target.
    QTest::newRow("only dots") << utc << ".."
                               << "20261221-143005-123_"
                               << "_Lauf.txt";
    QTest::newRow("no target") << utc << ""
                               << "20261221-143005-123_"
                               << "_Lauf.txt";
    // The target is cut to 64 characters, so 300 of them still give a name that file systems
    // accept.
    QTest::newRow("long target") << utc << QString(300, QLatin1Char('x')) << "20261221-143005-123_"
                                 << QLatin1Char('_') + QString(64, QLatin1Char('x')) + QStringLiteral(".txt");
}

void TestRunHistory::fileNames()
{
    QFETCH(QDateTime, started);
    QFETCH(QString, target);
    QFETCH(QString, start);
    QFETCH(QString, end);

    const QString name = RunHistory::fileName(started, target);
    QVERIFY2(name.startsWith(start), qPrintable(name));
    QVERIFY2(name.endsWith(end), qPrintable(name));
    const QString pid =
        QLatin1Char('_') + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_');
    // The beginning ends with the underscore that also opens the id, so the comparison starts one
    // character before its end: at position 19 of 20, where a process 4711 must show "_4711_".
    QCOMPARE(name.mid(start.size() - 1, pid.size()), pid);
}

void TestRunHistory::uniqueNamesWithinOneMillisecond()
{
    RunHistory::Run run;
    run.mode = 6;
    // The run only points to the record, which has to live until the last write.
    run.project = m_record.get();
    run.started = QDateTime(QDate(2026, 12, 21), QTime(14, 30, 5, 123), Qt::UTC);
    run.result = RunResult::Completed;
    const QString folder = m_dir->filePath(QStringLiteral("logs"));
    // Both writes have the same start, process and target, so the name needs something more to
    // differ. The folder does not exist yet; write() has to create it.
    const QString first = RunHistory::write(run, {QStringLiteral(" > erster")}, folder);
    const QString second = RunHistory::write(run, {QStringLiteral(" > zweiter")}, folder);
    QVERIFY(!first.isEmpty());
    QVERIFY(!second.isEmpty());
    QVERIFY(first != second);
    QCOMPARE(RunHistory::runFiles(folder).size(), qsizetype(2));
    // Reading both back shows that the second write did not touch the first file. Each log line
    // gets its line break from write().
    QCOMPARE(readRunFile(first).log, QStringLiteral(" > erster\n"));
    QCOMPARE(readRunFile(second).log, QStringLiteral(" > zweiter\n"));
}

// A commit message given on the command line may hold line breaks; the header stays readable.
void TestRunHistory::headerValuesStayOneLine()
{
    RunHistory::Run run;
    run.mode = 6;
    run.started = QDateTime::currentDateTime();
    // Holds all three kinds of line break. Each becomes the two characters backslash and n, "\r\n"
    // counting as one break and not as two.
    run.options.commitMessage = QStringLiteral("Erste Zeile\nzweite\r\ndritte\rvierte");
    run.options.addUpdateText = true;
    run.options.updateText = QStringLiteral("- Export\r\n- Öffnen & Speichern\n");
    // Written with an empty log, which must still leave the empty line after the header, or
    // readRunFile would find no keys.
    const QString path = RunHistory::write(run, {}, m_dir->filePath(QStringLiteral("logs")));
    const RunFile file = readRunFile(path);
    QCOMPARE(file.keys, headerKeys);
    QCOMPARE(file.values[QStringLiteral("Commit-Nachricht")],
             QStringLiteral("Erste Zeile\\nzweite\\ndritte\\nvierte"));
    // The text as the package got it, its lines joined as the commit message's.
    QCOMPARE(file.values[QStringLiteral("Update-Text")], QStringLiteral("- Export\\n- Öffnen & Speichern"));
    // No project was set in this run: its line stays in the header with an empty value, and
    // write() has to cope with that.
    QCOMPARE(file.values[QStringLiteral("Projekt")], QString());
}

// A run whose file cannot be begun does not begin: it fails before its first step, saying why.
void TestRunHistory::failedWriteFailsTheRun()
{
    // A file where the folder belongs.
    const QString logs = QDir::cleanPath(RunHistory::folderPath());
    {
        // The inner block closes this file before the run starts, so that the path is blocked by
        // its existence and not by an open handle.
        QFile blocker(logs);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    writeBuiltProgram();
    Worker worker(m_record.get());
    QSignalSpy ended(&worker, &Worker::runEnded);
    worker.options.version = QStringLiteral("2.0.0");
    MessageCollector messages;
    // Starting still succeeds; that the file could not be begun is reported through runEnded, like
    // any other failure of a run.
    QVERIFY(worker.startRun(6));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kRunTimeoutMs);
    QCOMPARE(ended.at(0).at(0).value<RunResult>(), RunResult::Failed);
    // An empty path tells that there is no log file to show.
    QCOMPARE(worker.runLogFile(), QString());
    QVERIFY(!messages.warnings()
                 .filter(QStringLiteral("Das Protokoll des Laufs konnte nicht geschrieben werden: ") +
                         QDir::toNativeSeparators(logs))
                 .isEmpty());
    // Frees the place for the folder again, and fails if the run had removed or replaced the
    // user's file.
    QVERIFY(QFile::remove(logs));
}

void TestRunHistory::hiddenRunAnnouncesItsEnd_data()
{
    // "how" says what is done with the window: left visible, hidden by its button, hidden and then
    // cancelled, or rejected as with the Escape key. An empty project means that no announcement
    // is expected; an empty outcome means that the exact text is not compared.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("gitExitCode");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("outcome");

    const QString name = QStringLiteral("Wörterbuch für Ärzte");
    QTest::newRow("visible") << "visible" << 0 << false << QString() << QString();
    QTest::newRow("hidden, completed") << "hide" << 0 << false << name << completedText;
    // The exit code other than 0 makes the git step, and with it the run, fail.
    QTest::newRow("hidden, failed") << "hide" << 128 << false << name << failedText;
    QTest::newRow("hidden, cancelled") << "cancel" << 0 << false << name << cancelledText;
    // Rejecting the dialog during a run hides it and lets the run go on, so the run completes and
    // is announced.
    QTest::newRow("rejected") << "reject" << 0 << false << name << completedText;
    QTest::newRow("hidden dry run") << "hide" << 0 << true << name << QString();
}

void TestRunHistory::hiddenRunAnnouncesItsEnd()
{
    QFETCH(QString, how);
    QFETCH(int, gitExitCode);
    QFETCH(bool, dryRun);
    QFETCH(QString, project);
    QFETCH(QString, outcome);

    writeBuiltProgram();
    m_git->setExitCode(gitExitCode);
    if (how == QLatin1String("cancel"))
        m_git->setHang(true);
    else
        m_git->setDelayMs(300);

    // The notifier is one object for the whole program, so the spy is made anew for each row and
    // counts this run's signals alone.
    QSignalSpy announced(RunNotifier::instance(), &RunNotifier::hiddenRunEnded);
    auto manager = std::make_unique<TaskManager>(m_record.get(), nullptr);
    TaskOptions options = gitRelease();
    // A dry run starts no git command that changes something; the tag probe, which reads only,
    // keeps it going until the window is hidden.
    options.add_git_tag = dryRun;
    QVERIFY(manager->startTasks(6, options, dryRun));
    if (how == QLatin1String("hide") || how == QLatin1String("cancel"))
        QTest::mouseClick(child<QPushButton>(manager.get(), "pushButtonHide"), Qt::LeftButton);
    else if (how == QLatin1String("reject"))
        manager->reject();
    // Also shows that the click and the reject took effect at once, before the event loop runs
    // again.
    QCOMPARE(manager->isVisible(), how == QLatin1String("visible"));
    // Hidden after the end, the window would have closed itself.
    if (!manager->taskWorker()->isRunning()) {
        (void)manager.release();
        // QFAIL leaves the test. The pointer has let go of the window before, so that it is not
        // deleted here once more after closing itself.
        QFAIL("The run ended before its window was hidden.");
    }
    if (how == QLatin1String("cancel")) {
        // Stopping waits for the first git call, so that the cancel meets a running program.
        QTRY_VERIFY_WITH_TIMEOUT(m_git->callCount() == 1, kRunTimeoutMs);
        manager->taskWorker()->stopRun();
    }
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(manager.get()), kRunTimeoutMs);
    // The window came back; the tray has been told once.
    QVERIFY(manager->isVisible());

    // The run with a visible window ends here: it must not have announced anything.
    if (project.isEmpty()) {
        QCOMPARE(announced.count(), 0);
        return;
    }
    // Exactly one signal; its arguments are the project's name, the end text and the result,
    // checked in this order below.
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).toString(), project);
    // The end text the window shows, whatever it says for a dry run.
    const QString shownOutcome = child<QLabel>(manager.get(), "label")->text();
    QCOMPARE(announced.at(0).at(1).toString(), shownOutcome);
    if (!outcome.isEmpty())
        QCOMPARE(shownOutcome, outcome);
    // Works in both directions: a dry run has to say so in its end text, and a real run must not.
    QCOMPARE(shownOutcome.contains(QStringLiteral("Probelauf")), dryRun);
    QCOMPARE(announced.at(0).at(2).value<RunResult>(), manager->taskWorker()->runResult());
    // The tray message puts the two together, for example "Wörterbuch für Ärzte: Abgebrochen."
    QCOMPARE(RunNotifier::messageText(project, shownOutcome), project + QStringLiteral(": ") + shownOutcome);
}

// Only a file that says "läuft" and whose process is gone is a cut-off run: one of a process
// that still runs, and one that this process is still writing, stay as they are.
void TestRunHistory::cutOffRunsAreMarkedOnce()
{
    // A folder of its own, so that the marking sees just the three files made here.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ProjektData project(QStringLiteral("1.3.0"));
    project.projectName = QStringLiteral("Kassenbuch");
    project.proFilePath = folder.path() + QStringLiteral("/Kassenbuch/Kassenbuch.pro");
    RunHistory::Run run;
    run.mode = 6;
    run.project = &project;
    run.options.version = QStringLiteral("2.5.0");
    // Four git choices are on, but of the steps just the written version and the commit are
    // confirmed below. Tag and upload stay open, and these are what the two sentences expected in
    // "unconfirmed" speak of.
    run.options.gitGroup = run.options.gitAddAll = run.options.add_git_tag = run.options.gitHochladen = true;
    run.options.updateVersionInFile = true;
    run.started = QDateTime::currentDateTime();
    run.summary.confirm(RunSummary::Step::VersionWritten);
    run.summary.confirm(RunSummary::Step::Committed);

    // A run of this process that ended under it (the file is nobody's any more).
    const QString mine = RunHistory::begin(run, folder.path());
    // The result is left unset, so the file says "läuft". The empty last line is there to be
    // skipped: lastLogLine must be the line before it.
    QVERIFY(RunHistory::rewrite(mine, run, {QStringLiteral(" > git tag v2.5.0"), QString()}));
    // A run of another process that still runs (pid 1 always does; Windows has no such process,
    // a stand-in that waits serves there), and a live one of this one.
#ifdef Q_OS_WIN
    StandInProgram waiting(folder.path(), Platform::executableName(QStringLiteral("waiting")));
    waiting.setHang(true);
    QProcess otherProcess;
    otherProcess.start(waiting.path(), QStringList());
    QVERIFY(otherProcess.waitForStarted());
    const auto endOther = qScopeGuard([&otherProcess] {
        otherProcess.kill();
        otherProcess.waitForFinished();
    });
    const QString otherPid = QString::number(otherProcess.processId());
#else
    const QString otherPid = QStringLiteral("1");
#endif
    // The copy has the same content and differs in the process id in its name, for example
    // "_4711_" turned into "_1_". So it is the name that tells whose run it is.
    const QString other = folder.filePath(QFileInfo(mine).fileName().replace(
        QLatin1Char('_') + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_'),
        QLatin1Char('_') + otherPid + QLatin1Char('_')));
    QVERIFY(QFile::copy(mine, other));
    // Stays in scope until the end of the test, so this run is still being written during both
    // calls of markCutOffRuns.
    RunHistoryFile live;
    QVERIFY(live.begin(run, folder.path()));

    const QList<RunHistory::CutOffRun> cutOff = RunHistory::markCutOffRuns(folder.path());
    QCOMPARE(cutOff.size(), qsizetype(1));
    // Its name carries the id of this process, which is alive. The id alone therefore does not
    // decide: a file with the own id counts as cut off when no RunHistoryFile is writing it.
    QCOMPARE(cutOff[0].file, mine);
    QCOMPARE(cutOff[0].project, QStringLiteral("Kassenbuch"));
    QCOMPARE(cutOff[0].version, QStringLiteral("2.5.0"));
    QCOMPARE(cutOff[0].lastLogLine, QStringLiteral(" > git tag v2.5.0"));
    QCOMPARE(cutOff[0].unconfirmed,
             QStringList(
                 {QStringLiteral("Das Tag v2.5.0 wurde vielleicht lokal angelegt, aber nicht hochgeladen."),
                  QStringLiteral("Commit bzw. Tag v2.5.0 sind lokal angelegt, aber nicht bestätigt "
                                 "hochgeladen.")}));
    // Returns every line that holds "Ergebnis: ", so comparing with a list of one entry also shows
    // that the mark replaced the old line and did not add a second.
    const auto result = [](const QString &path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll())
            .split(QLatin1Char('\n'))
            .filter(QStringLiteral("Ergebnis: "));
    };
    QCOMPARE(result(mine), QStringList{QStringLiteral("Ergebnis: Unterbrochen")});
    QCOMPARE(result(other), QStringList{QStringLiteral("Ergebnis: läuft")});
    QCOMPARE(result(live.path()), QStringList{QStringLiteral("Ergebnis: läuft")});
    // The marked file no longer says "läuft", so a second call has nothing to report and a user is
    // told of a cut-off run once.
    QVERIFY(RunHistory::markCutOffRuns(folder.path()).isEmpty());
}

// While the run goes on its file is only ever added to: each confirmed step is written into the
// room the header keeps for it, the log stays where it is, and the file stays the same file.
// The last write gives it a finished run's header.
void TestRunHistory::confirmedStepsAreWrittenInPlace()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    RunHistory::Run run;
    run.mode = 6;
    run.options.version = QStringLiteral("2.5.0");
    run.started = QDateTime::currentDateTime();
    RunHistoryFile live;
    QVERIFY(live.begin(run, folder.path()));
    // Opened before the first update and kept open: were the file replaced by a new one, this
    // handle would go on showing the old content.
    QFile held(live.path());
    QVERIFY(held.open(QIODevice::ReadOnly));
    // Nothing is logged yet, so this is the size of the header with its reserved room and the
    // empty line.
    const qint64 headerSize = held.size();
    // Goes back to the start each time, as the previous call left the position at the end.
    const auto content = [&held] {
        held.seek(0);
        return QString::fromUtf8(held.readAll());
    };

    live.append(QStringLiteral(" > Aktualisere Version in Datei..."));
    run.summary.confirm(RunSummary::Step::VersionWritten);
    live.update(run);
    // One entry of two lines: the second is indented by four blanks in the file, so it cannot be
    // taken for an entry of its own.
    live.append(QStringLiteral(" > git commit\nzwei Zeilen"));
    run.summary.confirm(RunSummary::Step::Committed);
    live.update(run);
    const QString log =
        QStringLiteral(" > Aktualisere Version in Datei...\n > git commit\n    zwei Zeilen\n");
    // Polled, since the writes need not have reached the file when append() and update() return.
    // The blank after "commit" is left of the reserved room, which the two steps have not filled.
    QTRY_VERIFY_WITH_TIMEOUT(content().endsWith(log) &&
                                 content().contains(QStringLiteral("\nBestätigt: version, commit ")),
                             kRunTimeoutMs);
    // What the open file holds is what the path names: it was not replaced.
    QFile byPath(live.path());
    QVERIFY(byPath.open(QIODevice::ReadOnly));
    QCOMPARE(content(), QString::fromUtf8(byPath.readAll()));
    // The file grew by the 65 bytes of the log and by nothing else, so the confirmed steps took no
    // additional room in the header.
    QCOMPARE(held.size(), headerSize + log.toUtf8().size());
    QVERIFY(content().contains(QStringLiteral("\nErgebnis: läuft\n")));

    // Set before finish(), which writes the closing header from the run it is given.
    run.result = RunResult::Completed;
    QString error;
    const QString path = live.finish(run, &error);
    // The path stays the same to the end, so whoever noted it during the run still finds the file.
    QCOMPARE(path, live.path());
    const RunFile finished = readRunFile(path);
    // Where the held file cannot be replaced (Windows), the closing header takes the first one's
    // place and keeps the room as blanks, which every reader of the file drops.
    QCOMPARE(finished.values[QStringLiteral("Bestätigt")].trimmed(), QStringLiteral("version, commit"));
    QCOMPARE(finished.values[QStringLiteral("Ergebnis")], QStringLiteral("Abgeschlossen"));
    QCOMPARE(finished.log, log);
}

// Supplies the main function that runs the class. The .moc file has to be included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
FENNWERK_TEST_MAIN(TestRunHistory)
#include "tst_runhistory.moc"
