// Task runs: what the worker adds to the commands of a whole release run, the installer stage's
// three builds side by side, and a git command that prints 100,000 lines into the progress
// dialog. Each figure is printed; the goals are checked at the end of each function.
#include "data/projektdata.h"
#include "resources/resourcebundles.h"
#include "progress/taskmanager.h"
#include "run/tasktimes.h"
#include "run/worker.h"

#include "tests/support/kitsafetemporarydir.h"
#include "tests/support/testmain.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace StepTestTools;

namespace {

// Every stand-in records its call when asked to (only while the commands of a run are being
// collected), may wait, then does its own small part.
const QByteArray kStandInHead = "#!/bin/sh\n"
                                "[ -n \"$FENNWERK_BENCH_RECORD\" ] && printf '%s\\0' \"$0\" \"$PWD\" \"$@\" "
                                "> \"$FENNWERK_BENCH_RECORD/$(date +%s%N)-$$\"\n";
// The three installer builds may take a while.
const QByteArray kDelay = "[ -n \"$FENNWERK_BENCH_DELAY\" ] && sleep \"$FENNWERK_BENCH_DELAY\"\n";

QByteArray shellQuoted(const QString &text)
{
    QByteArray quoted = text.toLocal8Bit();
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

void writeProgram(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, kStandInHead + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values[values.size() / 2];
}

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Copies the files below source over destination, leaving out git's folder.
void overlay(const QString &source, const QString &destination)
{
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(source).relativeFilePath(path);
        if (relative.startsWith(QLatin1String(".git/")))
            continue;
        const QString target = destination + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        QFile::copy(path, target);
    }
}

struct Call
{
    QString program;
    QString workingDirectory;
    QStringList arguments;
};

} // namespace

class BenchTaskRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void releaseRunOverhead();
    void installerStageInParallel();
    void logThroughput();

private:
    // A fresh project with a built program and a git repository whose "origin" is a local bare
    // repository, below the folder name.
    std::unique_ptr<ProjektData> freshProject(const QString &name);
    // Runs one run to its end in a plain worker; the elapsed milliseconds.
    double timedRun(ProjektData *project, const TaskOptions &options, Worker::RunResult *result = nullptr);
    QList<Call> recordedCalls() const;

    QTemporaryDir m_tools = kitSafeTemporaryDir();
    QTemporaryDir m_work;
    QString m_gitRecorder;
    QString m_recordFolder;
    int m_projects = 0;
};

void BenchTaskRuns::initTestCase()
{
    // The run's trace lines would measure the terminal, not the run.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg &&
            !message.startsWith(QLatin1String("Failed to open file")))
            fprintf(stderr, "%s\n", qPrintable(message));
    });
    ResourceBundles::registerAll();
    QVERIFY(!realGit().isEmpty());
    isolateGit(m_tools.path());

    // The tool places as the program settings name them; the installer framework lies below the
    // Qt root, which is found once per process.
    const QString kit = m_tools.filePath(QStringLiteral("Qt/6.6.2/gcc_64/bin/"));
    const QString mingw = m_tools.filePath(QStringLiteral("mingw/bin/"));
    const QString framework = m_tools.filePath(QStringLiteral("Qt/Tools/QtInstallerFramework/4.7/bin/"));
    writeProgram(kit + QStringLiteral("windeployqt"), "exit 0\n");
    writeProgram(mingw + QStringLiteral("mingw32-make"), "exit 0\n");
    writeProgram(framework + QStringLiteral("binarycreator"), kDelay + "exit 0\n");
    // The published repository must change with every run, or its commit has nothing to do.
    writeProgram(framework + QStringLiteral("repogen"),
                 kDelay + "mkdir -p repository && date +%s%N > repository/Updates.xml\n");
    m_gitRecorder = m_tools.filePath(QStringLiteral("recorder/git"));
    writeProgram(m_gitRecorder, "exec " + shellQuoted(realGit()) + " \"$@\"\n");
    m_recordFolder = m_tools.filePath(QStringLiteral("calls"));

    settingsStore().clear();
    settingsStore().setValue(QStringLiteral("QtKitDirPath"), kit);
    settingsStore().setValue(QStringLiteral("QtMinGWDirPath"), mingw);
    settingsStore().setValue(QStringLiteral("GitExePath"), realGit());
}

void BenchTaskRuns::init()
{
    qunsetenv("FENNWERK_BENCH_RECORD");
    qunsetenv("FENNWERK_BENCH_DELAY");
    settingsStore().setValue(QStringLiteral("GitExePath"), realGit());
    QFile::remove(taskTimesFilePath());
}

std::unique_ptr<ProjektData> BenchTaskRuns::freshProject(const QString &name)
{
    const QString base = m_work.filePath(name + QString::number(++m_projects));
    const QString folder = base + QStringLiteral("/App");
    QDir().mkpath(folder + QStringLiteral("/release"));
    writeFile(folder + QStringLiteral("/App.pro"), "SOURCES += main.cpp\n");
    writeFile(folder + QStringLiteral("/main.cpp"), "int main() { return 0; }\n");
    writeFile(folder + QStringLiteral("/version.h"), "#define APP_VERSION \"1.0.0\"\n");
    writeFile(folder + QStringLiteral("/Makefile"), "clean:\n");
    writeFile(folder + QStringLiteral("/release/App"), "#!/bin/sh\n");

    git(base, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"),
               QStringLiteral("remote.git")});
    git(folder, {QStringLiteral("init"), QStringLiteral("-q")});
    git(folder, {QStringLiteral("add"), QStringLiteral(".")});
    git(folder,
        {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("init")});
    git(folder, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                 base + QStringLiteral("/remote.git")});
    git(folder, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"),
                 QStringLiteral("HEAD")});

    std::unique_ptr<ProjektData> record = makeProject(folder + QStringLiteral("/App.pro"));
    record->validityMagic = ProjektData::VALID_MAGIC;
    record->installerName = QStringLiteral("App");
    record->installerTitle = QStringLiteral("App Installer");
    record->publisher = QStringLiteral("Fennwerk Test");
    record->onlineRepo = true;
    record->onlineRepoUrl = QStringLiteral("https://example.invalid/repository");
    record->installerEnabled = true;
    return record;
}

double BenchTaskRuns::timedRun(ProjektData *project, const TaskOptions &options, Worker::RunResult *result)
{
    Worker worker(project);
    worker.options = options;
    QString log;
    connect(&worker, &Worker::newOutput, &worker, [&log](const QString &text) { log += text; });
    QEventLoop loop;
    connect(&worker, &Worker::runEnded, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    if (!worker.startRun(6))
        return -1;
    loop.exec();
    const double elapsed = milliseconds(timer);
    if (result)
        *result = worker.runResult();
    if (worker.runResult() != Worker::RunResult::Completed)
        fprintf(stderr, "%s\n", qPrintable(log));
    return elapsed;
}

QList<Call> BenchTaskRuns::recordedCalls() const
{
    QList<Call> calls;
    QStringList names = QDir(m_recordFolder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : std::as_const(names)) {
        QFile file(m_recordFolder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QList<QByteArray> fields = file.readAll().split('\0');
        fields.removeLast(); // after the last terminator
        if (fields.size() < 2)
            continue;
        Call call;
        call.program = QString::fromLocal8Bit(fields.takeFirst());
        call.workingDirectory = QString::fromLocal8Bit(fields.takeFirst());
        for (const QByteArray &field : std::as_const(fields))
            call.arguments << QString::fromLocal8Bit(field);
        calls << call;
    }
    return calls;
}

void BenchTaskRuns::releaseRunOverhead()
{
    // 1. Which commands does a release run with every option on run? Collected once, through
    //    recording stand-ins and a recording git in front of the real one.
    QDir(m_recordFolder).removeRecursively();
    QDir().mkpath(m_recordFolder);
    qputenv("FENNWERK_BENCH_RECORD", m_recordFolder.toLocal8Bit());
    settingsStore().setValue(QStringLiteral("GitExePath"), m_gitRecorder);
    std::unique_ptr<ProjektData> recorded = freshProject(QStringLiteral("record"));
    Worker::RunResult result = Worker::RunResult::NotEnded;
    timedRun(recorded.get(), everyOption(), &result);
    QCOMPARE(result, Worker::RunResult::Completed);
    qunsetenv("FENNWERK_BENCH_RECORD");
    settingsStore().setValue(QStringLiteral("GitExePath"), realGit());

    const QList<Call> calls = recordedCalls();
    QVERIFY(calls.size() >= 10);
    const QString recordedFolder = recorded->projectDirectory();

    // 2. The same commands from a plain shell script, one after another, in a project prepared
    //    to the same state (the files the run's own steps write are laid over it).
    const auto scriptFor = [&](const QString &folder) {
        QByteArray script = "#!/bin/sh\n";
        for (const Call &call : calls) {
            const QString program = call.program == m_gitRecorder ? realGit() : call.program;
            QString directory = call.workingDirectory;
            directory.replace(recordedFolder.chopped(1), folder.chopped(1));
            script += "cd " + shellQuoted(directory) + " && " + shellQuoted(program);
            for (const QString &argument : call.arguments) {
                QString a = argument;
                a.replace(recordedFolder.chopped(1), folder.chopped(1));
                script += ' ' + shellQuoted(a);
            }
            script += '\n';
        }
        return script;
    };
    fprintf(stderr, "Commands of the run (%d):\n", int(calls.size()));
    for (const Call &call : calls)
        fprintf(stderr, "  %s %s\n", qPrintable(QFileInfo(call.program).fileName()),
                qPrintable(call.arguments.join(QLatin1Char(' '))));

    // 3. Alternating, so that both see the same machine.
    const int rounds = 9;
    QList<double> runs;
    QList<double> scripts;
    for (int round = 0; round < rounds; ++round) {
        std::unique_ptr<ProjektData> project = freshProject(QStringLiteral("run"));
        const double run = timedRun(project.get(), everyOption(), &result);
        QCOMPARE(result, Worker::RunResult::Completed);
        runs << run;

        std::unique_ptr<ProjektData> scripted = freshProject(QStringLiteral("script"));
        overlay(recordedFolder, scripted->projectDirectory().chopped(1));
        const QString scriptPath = m_work.filePath(QStringLiteral("script%1.sh").arg(round));
        writeFile(scriptPath, scriptFor(scripted->projectDirectory()));
        QProcess shell;
        QElapsedTimer timer;
        timer.start();
        shell.start(QStringLiteral("/bin/sh"), {scriptPath});
        QVERIFY(shell.waitForFinished(-1));
        scripts << milliseconds(timer);
        QCOMPARE(shell.exitCode(), 0);
        // The script did what the run did: the release tag reached the remote.
        const QString remote =
            QFileInfo(scripted->projectDirectory() + QStringLiteral("../remote.git")).absoluteFilePath();
        QCOMPARE(git(remote, {QStringLiteral("tag")}), QStringLiteral("v1.1.0"));
    }

    const double run = median(runs);
    const double script = median(scripts);
    fprintf(stderr,
            "Release run, every option on: median %.1f ms (worker) vs %.1f ms (shell script), ratio %.2f\n",
            run, script, run / script);
    fprintf(stderr, "  worker runs:  ");
    for (double v : std::as_const(runs))
        fprintf(stderr, " %.1f", v);
    fprintf(stderr, "\n  script runs:  ");
    for (double v : std::as_const(scripts))
        fprintf(stderr, " %.1f", v);
    fprintf(stderr, "\n");
    QVERIFY2(run <= 1.05 * script, "orchestration overhead above 5 %");
}

void BenchTaskRuns::installerStageInParallel()
{
    // Only the installer stage waits: each of the three builds takes one second.
    std::unique_ptr<ProjektData> project = freshProject(QStringLiteral("installer"));
    TaskOptions options;
    options.version = QStringLiteral("1.1.0");
    options.installerGroup = options.offline_installer = options.online_installer = true;
    options.repoGroup = options.update_updater_repo = true;

    const int rounds = 5;
    QList<double> stages;
    QList<double> totals;
    for (int round = 0; round < rounds; ++round) {
        Worker worker(project.get());
        worker.options = options;
        QElapsedTimer clock;
        double stageStart = -1;
        double stageEnd = -1;
        int finished = 0;
        // The builds run after the copy; their start and their three success lines mark the stage.
        connect(&worker, &Worker::newOutput, &worker, [&](const QString &text) {
            if (text == QLatin1String(" >  Create Installers..."))
                stageStart = milliseconds(clock);
            if (text.contains(QLatin1String("successfully!")) && ++finished == 3)
                stageEnd = milliseconds(clock);
        });
        QEventLoop loop;
        connect(&worker, &Worker::runEnded, &loop, &QEventLoop::quit);
        qputenv("FENNWERK_BENCH_DELAY", "1");
        clock.start();
        QVERIFY(worker.startRun(6));
        loop.exec();
        qunsetenv("FENNWERK_BENCH_DELAY");
        totals << milliseconds(clock);
        QCOMPARE(worker.runResult(), Worker::RunResult::Completed);
        QCOMPARE(finished, 3);
        stages << stageEnd - stageStart;
    }
    fprintf(stderr, "Installer stage, three builds of 1 s each: median %.1f ms (whole run %.1f ms)\n",
            median(stages), median(totals));
    QVERIFY2(median(stages) < 1500, "the three builds did not run side by side");
}

void BenchTaskRuns::logThroughput()
{
    // A git that prints 100,000 lines for "git add .", one write per line, as a slow pipe
    // writer would; every other git command ends at once.
    const int lines = 100000;
    const QString printer = m_tools.filePath(QStringLiteral("printer/git"));
    writeProgram(printer, "if [ \"$1\" = add ]; then\n"
                          "  i=1\n"
                          "  while [ $i -le " +
                              QByteArray::number(lines) +
                              " ]; do echo \"Zeile $i\"; i=$((i+1)); done\n"
                              "fi\n"
                              "exit 0\n");
    std::unique_ptr<ProjektData> project = freshProject(QStringLiteral("log"));

    // The stand-in's own time, read by a plain process.
    QList<double> own;
    for (int round = 0; round < 3; ++round) {
        QProcess alone;
        QElapsedTimer timer;
        timer.start();
        alone.start(printer, {QStringLiteral("add"), QStringLiteral(".")});
        QVERIFY(alone.waitForFinished(-1));
        const QByteArray output = alone.readAllStandardOutput();
        own << milliseconds(timer);
        QCOMPARE(output.count('\n'), lines);
    }

    settingsStore().setValue(QStringLiteral("GitExePath"), printer);
    TaskOptions options;
    options.version = QStringLiteral("1.1.0");
    options.commitMessage = QStringLiteral("Release");
    options.gitGroup = options.gitAddAll = true;

    // Once with the real dialog showing the log, as the user sees it, and once with a bare
    // receiver, which shows what the worker itself costs.
    for (const bool withDialog : {false, true}) {
        const int rounds = 3;
        QList<double> runs;
        QList<double> stalls;
        for (int round = 0; round < rounds; ++round) {
            std::unique_ptr<TaskManager> dialog;
            std::unique_ptr<Worker> bare;
            Worker *worker = nullptr;
            if (withDialog) {
                dialog = std::make_unique<TaskManager>(project.get());
                worker = dialog->taskWorker();
            } else {
                bare = std::make_unique<Worker>(project.get());
                worker = bare.get();
                worker->options = options;
            }
            QString text;
            connect(worker, &Worker::newOutput, worker, [&text](const QString &piece) {
                text += piece.startsWith(QLatin1String("    ")) ? piece.mid(4) : piece + QLatin1Char('\n');
            });
            // The user interface answers as long as this timer keeps its pace.
            QElapsedTimer clock;
            double lastTick = 0;
            double longestGap = 0;
            QTimer beat;
            beat.setInterval(10);
            connect(&beat, &QTimer::timeout, worker, [&] {
                const double now = milliseconds(clock);
                longestGap = std::max(longestGap, now - lastTick);
                lastTick = now;
            });
            QEventLoop loop;
            connect(worker, &Worker::runEnded, &loop, &QEventLoop::quit);
            clock.start();
            beat.start();
            QVERIFY(withDialog ? dialog->startTasks(6, options) : worker->startRun(6));
            loop.exec();
            const double run = milliseconds(clock);
            // The last stretch up to the end counts too.
            longestGap = std::max(longestGap, run - lastTick);
            beat.stop();
            QCOMPARE(worker->runResult(), Worker::RunResult::Completed);
            QStringList shown;
            if (withDialog) {
                const QPlainTextEdit *edit = dialog->findChild<QPlainTextEdit *>(QStringLiteral("textEdit"));
                QVERIFY(edit);
                // The view takes a backlog in slices over the next turns: its closing line comes
                // after the run's end on a busy machine.
                QTRY_VERIFY_WITH_TIMEOUT(
                    edit->toPlainText().section(QLatin1Char('\n'), -1).startsWith(QLatin1String("     > Fertig! (")),
                    60000);
                shown = edit->toPlainText().split(QLatin1Char('\n'));
            }
            dialog.reset();
            bare.reset();

            // Every line arrived, whole and in order.
            const QStringList received = text.split(QLatin1Char('\n'));
            int next = 1;
            for (const QString &line : received) {
                if (line.startsWith(QLatin1String("Zeile "))) {
                    QCOMPARE(line, QStringLiteral("Zeile %1").arg(next));
                    ++next;
                }
            }
            QCOMPARE(next - 1, lines);
            if (withDialog) {
                // The window shows them all too, indented, and the closing line after them.
                next = 1;
                for (const QString &line : std::as_const(shown)) {
                    if (line.contains(QLatin1String("Zeile "))) {
                        QCOMPARE(line, QStringLiteral("    Zeile %1").arg(next));
                        ++next;
                    }
                }
                QCOMPARE(next - 1, lines);
                QVERIFY(shown.constLast().startsWith(QLatin1String("     > Fertig! (")));
            }
            runs << run;
            stalls << longestGap;
        }
        fprintf(
            stderr,
            "Log throughput, %d lines, %s: run median %.1f ms, stand-in alone median %.1f ms, ratio %.2f; "
            "longest event-loop gap median %.1f ms (max %.1f)\n",
            lines, withDialog ? "shown in the dialog" : "bare receiver", median(runs), median(own),
            median(runs) / median(own), median(stalls), *std::max_element(stalls.begin(), stalls.end()));
        QVERIFY2(*std::max_element(stalls.begin(), stalls.end()) <= 100,
                 "the user interface stopped answering");
        QVERIFY2(median(runs) <= 2 * median(own), "the run took more than twice the stand-in's own time");
    }
    settingsStore().setValue(QStringLiteral("GitExePath"), realGit());
}

FENNWERK_TEST_MAIN(BenchTaskRuns)
#include "bench_taskruns.moc"
