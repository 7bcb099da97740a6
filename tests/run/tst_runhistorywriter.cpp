/*
 * Drives a RunHistoryWriter through a run's life (begin, keep, confirm, update, finish) and checks
 * the Run it hands out and the text file it leaves. init() gives each data row a fresh folder,
 * project and start time, and the begin() helper starts a dry run of mode 6 with them. finish()
 * reports through a callback that fills a Kept, so a test can count the reports and read the file
 * at the reported path. The last test lets begin() fail and checks that the log still reaches the
 * history's own folder.
 */
#include "run/runhistorywriter.h"

#include "data/projektdata.h"

#include "tests/support/stepharness.h"
#include "tests/support/testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace StepTestTools;
using RunResult = Fennwerk::RunResult;

namespace {

// calls tells a report that did not come from one that came twice; path and error alone would look
// the same after a repeated report.
struct Kept
{
    int calls = 0;
    QString path;
    QString error;
};

TaskOptions releaseOptions()
{
    TaskOptions options;
    options.version = QStringLiteral("2.0.1");
    options.buildProject = true;
    return options;
}

} // namespace

class TestRunHistoryWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runIsMadeFromTheRunsState_data();
    void runIsMadeFromTheRunsState();
    void finishWritesTheFileALastTime_data();
    void finishWritesTheFileALastTime();
    void withoutItsFileTheLogIsKeptHere_data();
    void withoutItsFileTheLogIsKeptHere();

private:
    void begin(RunHistoryWriter &writer, const QString &folder);

    // cleanup() only decides whether this folder is removed; the removal itself happens when the
    // next init() replaces the pointer or the test object is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjektData> m_project;
    QDateTime m_started;
};

void TestRunHistoryWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_project = makeProject(m_dir->filePath(QStringLiteral("App/App.pro")));
    m_started = QDateTime::currentDateTime();
}

void TestRunHistoryWriter::cleanup()
{
    // After a failed check the folder stays on disk, so its files can be looked at.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    // The history's own folder is shared by all rows, and withoutItsFileTheLogIsKeptHere() counts
    // its files: one left from an earlier row would turn an expected 0 into 1.
    for (const QString &file : RunHistory::runFiles(RunHistory::folderPath()))
        QFile::remove(RunHistory::folderPath() + file);
}

void TestRunHistoryWriter::begin(RunHistoryWriter &writer, const QString &folder)
{
    QVERIFY2(writer.begin(6, true, m_project.get(), releaseOptions(), m_started, folder),
             qPrintable(writer.error()));
}

void TestRunHistoryWriter::runIsMadeFromTheRunsState_data()
{
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<RunResult>("result");
    // NotEnded with a duration of 0 is the state of a run that is asked about while it is still
    // going on.
    QTest::newRow("going on") << qint64(0) << RunResult::NotEnded;
    QTest::newRow("completed") << qint64(1234) << RunResult::Completed;
    QTest::newRow("cancelled") << qint64(98765) << RunResult::Cancelled;
}

void TestRunHistoryWriter::runIsMadeFromTheRunsState()
{
    QFETCH(qint64, durationMs);
    QFETCH(RunResult, result);

    RunHistoryWriter writer;
    begin(writer, m_dir->path());
    QVERIFY(writer.isKeeping());
    writer.confirm(RunSummary::Step::Built);
    writer.confirm(RunSummary::Step::PackageCopied);

    const RunHistory::Run run = writer.run(durationMs, result);
    QCOMPARE(run.mode, 6);
    QCOMPARE(run.dryRun, true);
    QCOMPARE(run.project, m_project.get());
    QCOMPARE(run.options.version, QStringLiteral("2.0.1"));
    QCOMPARE(run.options.buildProject, true);
    QCOMPARE(run.started, m_started);
    QCOMPARE(run.durationMs, durationMs);
    QCOMPARE(run.result, result);
    QVERIFY(run.summary.confirmed(RunSummary::Step::Built));
    QVERIFY(run.summary.confirmed(RunSummary::Step::PackageCopied));
    // A step that was not confirmed has to stay open, otherwise the two checks above would also
    // pass for a summary that reports everything as confirmed.
    QVERIFY(!run.summary.confirmed(RunSummary::Step::OfflineInstaller));

    // The next run begins with nothing confirmed and its own mode.
    QVERIFY(writer.begin(4, false, nullptr, TaskOptions(), m_started.addSecs(5), m_dir->path()));
    // The result is left out here, and the check below expects NotEnded for it. The first run was
    // not finished either, so begin() alone has to drop its confirmed steps.
    const RunHistory::Run next = writer.run(0);
    QCOMPARE(next.mode, 4);
    QCOMPARE(next.dryRun, false);
    QCOMPARE(next.project, nullptr);
    QCOMPARE(next.started, m_started.addSecs(5));
    QCOMPARE(next.result, RunResult::NotEnded);
    QVERIFY(!next.summary.confirmed(RunSummary::Step::Built));
}

void TestRunHistoryWriter::finishWritesTheFileALastTime_data()
{
    QTest::addColumn<bool>("wait");
    QTest::newRow("waiting for the file") << true;
    QTest::newRow("written in the background") << false;
}

void TestRunHistoryWriter::finishWritesTheFileALastTime()
{
    QFETCH(bool, wait);

    RunHistoryWriter writer;
    begin(writer, m_dir->path());
    // Only the first line is indented. The file is expected to show both with four blanks, so the
    // indentation of a piece's start has to be carried over to its later lines.
    const QString piece = QStringLiteral("    Ausgabe\nzweite Zeile\n");
    writer.keep(piece, RunHistory::shownPiece(piece).toUtf8());
    writer.confirm(RunSummary::Step::Built);
    writer.update(10);
    // Kept after update(), so the final file must hold text from both sides of that call.
    writer.keep(QStringLiteral(" > Fertig!"), RunHistory::shownPiece(QStringLiteral(" > Fertig!")).toUtf8());

    Kept kept;
    // The callback holds a reference to kept, which is why the row that does not wait stays in
    // this test until the report has come.
    const RunHistoryWriter::Done done = [&kept](const QString &path, const QString &error) {
        ++kept.calls;
        kept.path = path;
        kept.error = error;
    };
    QVERIFY(writer.finish(1500, RunResult::Completed, true, wait, done));
    QVERIFY(!writer.isKeeping());
    if (!wait) {
        // Checked before the event loop runs again: finish() has returned, but its report is still
        // to come. QTRY_COMPARE then processes events until it arrives.
        QVERIFY(writer.isEnding());
        QTRY_COMPARE(kept.calls, 1);
    }
    // For the waiting row this is the first look at the count, so the report must have come before
    // finish() returned.
    QCOMPARE(kept.calls, 1);
    QVERIFY(!writer.isEnding());
    QVERIFY2(kept.error.isEmpty(), qPrintable(kept.error));
    QCOMPARE(QDir(QFileInfo(kept.path).absolutePath()), QDir(m_dir->path()));
    const QString text = QString::fromUtf8(readAll(kept.path));
    QVERIFY2(text.contains(QStringLiteral("Ergebnis: Abgeschlossen\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Bestätigt: build\n")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("\n    Ausgabe\n    zweite Zeile\n > Fertig!\n")),
             qPrintable(text));

    // Kept once.
    QVERIFY(!writer.finish(1600, RunResult::Failed, true, true, done));
    // The second finish() was refused, so neither its other result nor its callback has any
    // effect.
    QCOMPARE(kept.calls, 1);
    QCOMPARE(writer.waitForEnding(), QString());
}

void TestRunHistoryWriter::withoutItsFileTheLogIsKeptHere_data()
{
    QTest::addColumn<bool>("began");
    QTest::newRow("a run that went on writes its file at the end") << true;
    QTest::newRow("a run that did not begin writes none") << false;
}

void TestRunHistoryWriter::withoutItsFileTheLogIsKeptHere()
{
    QFETCH(bool, began);

    // A file where the folder should be: the run's file cannot be begun.
    const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
    QVERIFY(writeFile(blocked, "no folder"));
    RunHistoryWriter writer;
    QVERIFY(!writer.begin(6, true, m_project.get(), releaseOptions(), m_started, blocked));
    QVERIFY(!writer.error().isEmpty());
    QVERIFY(writer.isKeeping());
    // The shown bytes are passed empty, yet the file must end with both lines, so the writer has
    // to build them from the text.
    writer.keep(QStringLiteral(" > erste Zeile"), QByteArray());
    writer.keep(QStringLiteral(" > zweite Zeile"), QByteArray());

    Kept kept;
    // began is the only thing that differs between the rows. wait is false, but without a file of
    // its own the writer is expected to report before finish() returns, so the checks below don't
    // wait.
    const bool wrote =
        writer.finish(10, RunResult::Completed, began, false, [&kept](const QString &path, const QString &) {
            ++kept.calls;
            kept.path = path;
        });
    QCOMPARE(wrote, began);
    // Written at once, as a whole, into the history's own folder.
    QCOMPARE(kept.calls, began ? 1 : 0);
    QCOMPARE(RunHistory::runFiles(RunHistory::folderPath()).size(), began ? 1 : 0);
    if (began) {
        QCOMPARE(QDir(QFileInfo(kept.path).absolutePath()), QDir(RunHistory::folderPath()));
        const QString text = QString::fromUtf8(readAll(kept.path));
        QVERIFY2(text.endsWith(QStringLiteral("\n > erste Zeile\n > zweite Zeile\n")), qPrintable(text));
    }
    QVERIFY(!writer.isKeeping());
}

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after its
// definition.
FENNWERK_TEST_MAIN(TestRunHistoryWriter)
#include "tst_runhistorywriter.moc"
