#include "data/projektdata.h"
#include "data/projektdatalist.h"

#include "tests/support/smalldisk.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/stepharness.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace StepTestTools;

namespace {

const QString kLibraryFolder = QStringLiteral("/home/dev/Kestrup/");

QString qmakeProgram()
{
    const QString debians = QStringLiteral("/usr/lib/qt6/bin/qmake");
    if (QFileInfo(debians).isExecutable())
        return debians;
    return QStandardPaths::findExecutable(QStringLiteral("qmake6"));
}

// What one run of the setup program did.
struct SetupRun
{
    bool killed = false; // ended by SIGKILL (its own at a journal step, or the test's)
    int exitCode = -1;
    int lastStep = -1; // the last journal line it wrote
    QString journal;
    QString output;
};

// A project with sources beside its .pro file (main.cpp, version.h with the version, and more
// sources up to count), every setup choice on, a remote of its own, in a list of its own.
class Project
{
public:
    Project(const QString &root, int count, const QString &listFile = QString(), bool icon = true)
        : dir(root + QStringLiteral("/App Ä/"))
        , remote(root + QStringLiteral("/remote.git"))
        , listPath(listFile.isEmpty() ? root + QStringLiteral("/projectsList.settings") : listFile)
    {
        QByteArray pro = "TEMPLATE = app\nCONFIG += console\nQT -= gui\nSOURCES += main.cpp";
        sources.insert(QStringLiteral("main.cpp"), "#include \"version.h\"\nint main() { return 0; }\n");
        sources.insert(QStringLiteral("version.h"), "#pragma once\n#define APP_VERSION \"1.0.0\"\n");
        for (int i = 2; i < count; ++i) {
            const QString name = QStringLiteral("f%1.cpp").arg(i);
            sources.insert(name, "int f" + QByteArray::number(i) + "() { return " + QByteArray::number(i) +
                                     "; }\n");
            pro += " \\\n    " + name.toUtf8();
        }
        pro += "\nHEADERS += version.h\n";
        writeFile(dir + QStringLiteral("app.pro"), pro);
        for (auto it = sources.cbegin(); it != sources.cend(); ++it)
            writeFile(dir + it.key(), it.value());
        writeFile(root + QStringLiteral("/icon.ico"), "ICON");
        int code = -1;
        git(root, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), remote}, &code);

        ProjektDataList list(listPath);
        std::unique_ptr<ProjektData> made = makeProject(dir + QStringLiteral("app.pro"));
        ProjektData *record = made.release();
        record->addAppIcon = icon;
        record->addUpdaterLib = record->moveFilesToSrcDir = true;
        record->appIconPath = root + QStringLiteral("/icon.ico");
        record->installerEnabled = true;
        record->gitInit = record->gitInitReadme = record->gitAddGitignore = record->gitAddRemote = true;
        record->readmeInitText = QStringLiteral("# App\n");
        record->gitRemoteUrl = remote;
        id = record->projectId;
        list.append(record);
        list.save();
    }

    SetupRun run(int stopAt = -1, int killAfterMs = -1) const
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{listPath, QString::number(id)};
        if (stopAt >= 0)
            arguments << QString::number(stopAt);
        process.start(QStringLiteral(SETUP_RUNNER), arguments);
        process.waitForStarted(-1);
        // The cut at a random moment is the fault this test makes; no result waits for a time.
        if (killAfterMs >= 0) {
            const QDeadlineTimer cutAt(killAfterMs);
            while (process.state() != QProcess::NotRunning && !cutAt.hasExpired())
                process.waitForFinished(int(qMax<qint64>(1, cutAt.remainingTime())));
            if (process.state() != QProcess::NotRunning)
                TestPlatform::killProcess(process.processId());
        }
        process.waitForFinished(-1);
        // The remote's side of a push that was cut off ends on its own once the connection is
        // gone, taking its locks along, as a server's does; the next setup starts after that.
        while (!TestPlatform::ownProcessesWith("receive-pack").isEmpty())
            QTest::qWait(10);
        SetupRun run;
        run.output = QString::fromUtf8(process.readAll());
        run.killed = process.exitStatus() == QProcess::CrashExit;
        run.exitCode = run.killed ? -1 : process.exitCode();
        static const QRegularExpression step(QStringLiteral("^STEP (\\d+) "),
                                             QRegularExpression::MultilineOption);
        for (auto it = step.globalMatch(run.output); it.hasNext();)
            run.lastStep = it.next().captured(1).toInt();
        static const QRegularExpression journal(QStringLiteral("^JOURNAL (.*)$"),
                                                QRegularExpression::MultilineOption);
        run.journal = journal.match(run.output).captured(1);
        return run;
    }

    // Where the .pro file, the files and the record (as its file holds it) disagree, whatever
    // the setup did or did not do: a source in two places or none, one that qmake does not
    // find, a version file the record names that is not there. Empty when they agree.
    QString disagreement() const
    {
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            if (QFileInfo::exists(dir + it.key()) ==
                QFileInfo::exists(dir + QStringLiteral("src/") + it.key()))
                return QStringLiteral("lost or in two places: ") + it.key();
        }
        // qmake finds every source where the .pro file names it.
        const QString build = dir + QStringLiteral("../build");
        QDir().mkpath(build);
        QProcess qmake;
        qmake.setWorkingDirectory(build);
        qmake.setProcessChannelMode(QProcess::MergedChannels);
        qmake.start(qmakeProgram(), {dir + QStringLiteral("app.pro")});
        qmake.waitForFinished(-1);
        const QString qmakeOutput = QString::fromLocal8Bit(qmake.readAll());
        if (qmake.exitStatus() != QProcess::NormalExit || qmake.exitCode() != 0 ||
            qmakeOutput.contains(QLatin1String("Failure to find")))
            return QStringLiteral("qmake: ") + qmakeOutput;
        // The record, as its file holds it, names the moved version file.
        ProjektDataList list(listPath);
        const ProjektData *record = list.load() ? list.findById(id) : nullptr;
        if (!record || !QFileInfo(record->versionFilePath()).isFile() ||
            record->currentVersion() != QLatin1String("1.0.0"))
            return QStringLiteral("record: ") + (record ? record->versionFile : QStringLiteral("gone"));
        return QString();
    }

    // Why the project is not as a finished setup leaves it; empty when it is.
    QString problem(const SetupRun &last) const
    {
        if (last.killed || last.exitCode != 0)
            return QStringLiteral("the setup after the cut did not complete:\n") + last.output;
        if (QFileInfo::exists(last.journal))
            return QStringLiteral("the journal is still there");
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            if (QFileInfo::exists(dir + it.key()) ||
                readAll(dir + QStringLiteral("src/") + it.key()) != it.value())
                return QStringLiteral("lost or not moved: ") + it.key();
        }
        if (const QString apart = disagreement(); !apart.isEmpty())
            return apart;
        int code = -1;
        const QString fsck = git(dir, {QStringLiteral("fsck"), QStringLiteral("--no-dangling")}, &code);
        if (code != 0 || !fsck.isEmpty())
            return QStringLiteral("git fsck: ") + fsck;
        const QString history =
            git(dir, {QStringLiteral("log"), QStringLiteral("--format=%s"), QStringLiteral("main")});
        if (history != QLatin1String("add gitignore\nadd README"))
            return QStringLiteral("history: ") + history;
        if (git(remote, {QStringLiteral("rev-parse"), QStringLiteral("main")}) !=
                git(dir, {QStringLiteral("rev-parse"), QStringLiteral("main~1")}) &&
            git(remote, {QStringLiteral("rev-parse"), QStringLiteral("main")}) !=
                git(dir, {QStringLiteral("rev-parse"), QStringLiteral("main")}))
            return QStringLiteral("remote: ") +
                   git(remote, {QStringLiteral("log"), QStringLiteral("--oneline"), QStringLiteral("main")});
        return QString();
    }

    QString dir;
    QString remote;
    QString listPath;
    qint64 id = 0;
    QMap<QString, QByteArray> sources;
};

} // namespace

class TestSetupCuts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cutAtEveryJournalStep_data();
    void cutAtEveryJournalStep();
    void cutAtRandomMoments_data();
    void cutAtRandomMoments();
    void fullDataFolder_data();
    void fullDataFolder();

private:
    QTemporaryDir m_dir;
    int m_trial = 0;
    QString nextRoot() { return m_dir.path() + QStringLiteral("/trial") + QString::number(++m_trial); }
};

void TestSetupCuts::initTestCase()
{
    FENNWERK_NEEDS_REAL_GIT();
    if (qmakeProgram().isEmpty())
        QSKIP(TestPlatform::kNoQmake);
    QVERIFY(m_dir.isValid());
    // The records' trace lines of hundreds of list loads would bury the counts.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    isolateGit(TestEnvironment::root());
    // A remote is a server: the push's other side runs in a session of its own, so that a cut
    // of the setup ends the push but not the remote, which then cleans up after itself.
    QFile config(TestEnvironment::root() + QStringLiteral("/gitconfig"));
    QVERIFY(config.open(QIODevice::Append));
    config.write("[remote \"origin\"]\n\treceivepack = setsid git-receive-pack\n");
    config.close();
    QSettings settings = settingsStore();
    settings.setValue(QStringLiteral("GitExePath"), realGit());
    settings.setValue(QStringLiteral("KestrupLibPath"), kLibraryFolder);
    settings.sync();
}

void TestSetupCuts::cutAtEveryJournalStep_data()
{
    QTest::addColumn<int>("sources");
    QTest::newRow("10 sources") << 10;
    QTest::newRow("120 sources") << 120;
}

void TestSetupCuts::cutAtEveryJournalStep()
{
    QFETCH(int, sources);
    // How many journal lines a whole setup writes.
    const Project whole(nextRoot(), sources);
    const SetupRun uncut = whole.run();
    QCOMPARE(whole.problem(uncut), QString());
    const int steps = uncut.lastStep + 1;
    QVERIFY(steps >= sources + 5);

    int sound = 0;
    QStringList failures;
    for (int step = 0; step < steps; ++step) {
        const Project project(nextRoot(), sources);
        const SetupRun cut = project.run(step);
        QVERIFY2(cut.killed && cut.lastStep == step, qPrintable(cut.output));
        const QString problem = project.problem(project.run());
        if (problem.isEmpty())
            ++sound;
        else
            failures << QStringLiteral("step %1: ").arg(step) + problem;
    }
    qInfo("%d sources, cut at each of %d journal steps: %d of %d sound after one more setup", sources, steps,
          sound, steps);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

void TestSetupCuts::cutAtRandomMoments_data()
{
    QTest::addColumn<int>("sources");
    QTest::addColumn<int>("trials");
    QTest::newRow("10 sources") << 10 << 30;
    QTest::newRow("120 sources") << 120 << 30;
}

void TestSetupCuts::cutAtRandomMoments()
{
    QFETCH(int, sources);
    QFETCH(int, trials);
    // How long a whole setup takes on this machine now; the cuts fall anywhere in it.
    const Project whole(nextRoot(), sources);
    QElapsedTimer timer;
    timer.start();
    const SetupRun uncut = whole.run();
    const int wholeMs = int(qMax<qint64>(timer.elapsed(), 1));
    QCOMPARE(whole.problem(uncut), QString());

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    int cut = 0;
    int sound = 0;
    QMap<int, int> cutsAtStep; // last journal line written -> trials
    QStringList failures;
    for (int trial = 0; trial < trials; ++trial) {
        const Project project(nextRoot(), sources);
        const SetupRun first = project.run(-1, int(random.bounded(wholeMs)));
        if (first.killed) {
            ++cut;
            ++cutsAtStep[first.lastStep];
        }
        const QString problem = project.problem(project.run());
        if (problem.isEmpty())
            ++sound;
        else
            failures << QStringLiteral("trial %1 (cut after step %2): ").arg(trial).arg(first.lastStep) +
                            problem;
    }
    QStringList where;
    for (auto it = cutsAtStep.cbegin(); it != cutsAtStep.cend(); ++it)
        where << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
    qInfo("%d sources, %d trials (seed %u, whole setup %d ms): %d killed, %d sound after one more setup; "
          "killed after journal step (step:trials) %s",
          sources, trials, seed, wholeMs, cut, sound, qUtf8Printable(where.join(QLatin1Char(' '))));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

void TestSetupCuts::fullDataFolder_data()
{
    QTest::addColumn<int>("freeKilobytes");
    QTest::addColumn<bool>("icon"); // with it, the icon's path is the setup's first record change
    for (const bool icon : {true, false}) {
        for (const int free : {0, 4, 8, 12, 16, 24, 32, 64})
            QTest::addRow("%d KiB free, %s", free, icon ? "icon" : "no icon") << free << icon;
    }
}

void TestSetupCuts::fullDataFolder()
{
    QFETCH(int, freeKilobytes);
    QFETCH(bool, icon);
    // The data folder of the setup program (its journal's folder is one of its folders), which
    // also holds the project list here.
    const Project probe(nextRoot(), 10);
    const SetupRun learned = probe.run();
    QCOMPARE(probe.problem(learned), QString());
    const QString dataFolder = QFileInfo(QFileInfo(learned.journal).absolutePath()).absolutePath();
    SmallDisk disk(dataFolder);
    if (!disk.isMounted())
        QSKIP(disk.whyNot());

    const Project project(nextRoot(), 10, dataFolder + QStringLiteral("/projectsList.settings"), icon);
    QVERIFY(disk.fill(qint64(freeKilobytes) * 1024));
    const SetupRun onFullDisk = project.run();
    const QString atOnce = project.disagreement();
    QVERIFY(disk.free());
    const QString problem = project.problem(project.run());
    const QStringList failures = onFullDisk.output.split(QLatin1Char('\n')).filter(QStringLiteral(" !! "));
    qInfo("%d KiB free, %s: setup %s, first failure: %s; record and files right after it: %s; after one more "
          "setup with room: %s",
          freeKilobytes, icon ? "icon" : "no icon", onFullDisk.exitCode == 0 ? "completed" : "failed",
          failures.isEmpty() ? "none" : qUtf8Printable(failures.constFirst()),
          atOnce.isEmpty() ? "agree" : qUtf8Printable(atOnce), problem.isEmpty() ? "sound" : "NOT sound");
    QCOMPARE(atOnce, QString());
    QCOMPARE(problem, QString());
}

FENNWERK_TEST_MAIN(TestSetupCuts)
#include "tst_setupcuts.moc"
