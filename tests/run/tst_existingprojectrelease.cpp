/*
 * Runs whole releases through Worker with the real qmake, make and git, and checks what they leave
 * on disk, in the log and in the repositories. initTestCase stores the tool paths in the settings
 * first. Each test then writes a small qmake project below the shared temporary directory and
 * passes it with its TaskOptions to runRelease, which blocks until the run ends and hands back
 * result and log. Both tests make a run fail on purpose and repeat it with unchanged options, so
 * what the failed run left behind is the input of the next one.
 */
#include "run/worker.h"

#include "data/projektdata.h"
#include "data/toolpaths.h"

#include "tests/support/smalldisk.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace StepTestTools;

namespace {

using RunResult = Worker::RunResult;

// A small program as users keep it: in-source qmake builds leave a Makefile, objects, qmake's
// stash and moc's files beside the sources, and its own .gitignore names none of them.
const QByteArray kPro = "QT = core\n"
                        "CONFIG += console\n"
                        "TARGET = app\n"
                        "SOURCES += main.cpp\n"
                        "HEADERS += counter.h version.h\n";
// Q_OBJECT is what brings moc into the build: without it there would be no moc_counter.cpp for the
// release test to find in the folder and miss in the tag.
const QByteArray kCounter = "#pragma once\n#include <QObject>\n"
                            "class Counter : public QObject\n{\n    Q_OBJECT\npublic:\n"
                            "    int value() const { return 0; }\n};\n";
const QByteArray kMain = "#include \"counter.h\"\n#include \"version.h\"\n#include <cstdio>\n"
                         "int main() { std::puts(APP_VERSION); return Counter().value(); }\n";

struct RunRecord
{
    // Stays NotEnded when the run did not start or did not end in time, so a check for Completed
    // or Failed fails in both cases.
    RunResult result = RunResult::NotEnded;
    QStringList output;
};

// Blocks the caller, but keeps its event loop turning in ended.wait(), so signals queued from
// another thread are delivered meanwhile. The wait gives up after 300000 ms, five minutes. The
// worker lives only for this call, so a second release starts with a new Worker on the same
// project.
RunRecord runRelease(ProjektData *project, const TaskOptions &options, bool dryRun = false)
{
    RunRecord record;
    Worker worker(project);
    worker.options = options;
    worker.dryRun = dryRun;
    // Context object of the connection below: the lambda runs in this thread, and since receiver
    // is destroyed before record, no line can be appended to a record that is gone.
    QObject receiver;
    QObject::connect(&worker, &Worker::newOutput, &receiver,
                     [&record](const QString &text) { record.output << text; });
    QSignalSpy ended(&worker, &Worker::runEnded);
    if (!worker.startRun(6) || !ended.wait(300000))
        return record;
    record.result = ended.constFirst().constFirst().value<RunResult>();
    return record;
}

} // namespace

// A release of a project that Fennwerk did not set up, with the real qmake, make and git: branch
// "master" with a history and old tags, its own .gitignore, a remote without upstream.
class TestExistingProjectRelease : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void releaseAfterAFailedPush();
    void releaseAfterAFullProjectDisk();

private:
    // Shared by both tests, which keep apart by folder: app, remote.git and the missing gone.git
    // for one, disk for the other. Removed with the test object.
    QTemporaryDir m_dir;
};

void TestExistingProjectRelease::initTestCase()
{
    FENNWERK_NEEDS_REAL_GIT();
    const QString kit = QStringLiteral("/usr/lib/qt6/bin/");
    // A QSKIP in initTestCase skips the test functions too, so they can rely on both tools being
    // there.
    if (!QFileInfo(kit + QStringLiteral("qmake")).isExecutable() ||
        QStandardPaths::findExecutable(QStringLiteral("make")).isEmpty())
        QSKIP(TestPlatform::kNoQmake);
    QVERIFY(m_dir.isValid());
    isolateGit(TestEnvironment::root());
    QSettings settings = settingsStore();
    settings.setValue(QStringLiteral("QtKitDirPath"), kit);
    // absolutePath() ends without a separator, so one is added to give the same form as kit:
    // /usr/bin/make becomes /usr/bin/.
    settings.setValue(QStringLiteral("QtMinGWDirPath"),
                      QFileInfo(QStandardPaths::findExecutable(QStringLiteral("make"))).absolutePath() +
                          QLatin1Char('/'));
    settings.setValue(QStringLiteral("GitExePath"), realGit());
    settings.sync();
}

void TestExistingProjectRelease::releaseAfterAFailedPush()
{
    const QString d = m_dir.path() + QStringLiteral("/app/");
    const QString remote = m_dir.path() + QStringLiteral("/remote.git");
    QVERIFY(writeFile(d + QStringLiteral("app.pro"), kPro));
    QVERIFY(writeFile(d + QStringLiteral("counter.h"), kCounter));
    QVERIFY(writeFile(d + QStringLiteral("main.cpp"), kMain));
    QVERIFY(writeFile(d + QStringLiteral("version.h"), "#define APP_VERSION \"1.2.0\"\n"));
    QVERIFY(writeFile(d + QStringLiteral(".gitignore"), "*.user\n"));
    QVERIFY(QDir().mkpath(remote));
    int code = -1;
    git(remote, {QStringLiteral("init"), QStringLiteral("--bare"), QStringLiteral("-q")}, &code);
    QCOMPARE(code, 0);
    // The order matters: the commit needs the added files, and the tags need a commit to point at.
    // -b fixes the branch name, which otherwise depends on git's configuration.
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"),
                      QStringLiteral("master")},
          QStringList{QStringLiteral("add"), QStringLiteral(".")},
          QStringList{QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                      QStringLiteral("old")},
          QStringList{QStringLiteral("tag"), QStringLiteral("0.1.0.1")},
          QStringList{QStringLiteral("tag"), QStringLiteral("0.1.0.2")},
          // Not reachable for the first run.
          QStringList{QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                      m_dir.path() + QStringLiteral("/gone.git")}}) {
        git(d, arguments, &code);
        QVERIFY2(code == 0, qPrintable(arguments.join(QLatin1Char(' '))));
    }
    // Kept to show at the end that exactly one commit was put on top of it.
    const QString old = git(d, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});

    std::unique_ptr<ProjektData> p = makeProject(d + QStringLiteral("app.pro"));
    p->installerEnabled = true;
    p->installerTitle = QStringLiteral("App Setup");
    p->publisher = QStringLiteral("Beispiel");
    p->gitAddRemote = true;
    TaskOptions options;
    options.version = QStringLiteral("1.3.0");
    options.commitMessage = QStringLiteral("Release 1.3.0");
    options.updateVersionInFile = options.cleanUpProject = options.buildProject = true;
    options.installerGroup = options.copyRelease = true;
    options.gitGroup = options.gitAddAll = options.add_git_tag = options.gitHochladen = true;

    // Never built: the dry run knows the build makes the program and its folder.
    const RunRecord dry = runRelease(p.get(), options, true);
    QVERIFY2(dry.result == RunResult::Completed, qPrintable(dry.output.join(QLatin1Char('\n'))));
    // The dry run must complete without writing the build folder, which also proves that the real
    // run below starts unbuilt.
    QVERIFY(!QFileInfo::exists(d + QStringLiteral("release")));

    const RunRecord failed = runRelease(p.get(), options);
    QVERIFY2(failed.result == RunResult::Failed, qPrintable(failed.output.join(QLatin1Char('\n'))));
    const QString failedLog = failed.output.join(QLatin1Char('\n'));
    // The three checks place the failure at the push: the command was logged, the program is
    // built, and the log reports a commit that exists only locally.
    QVERIFY2(failedLog.contains(QStringLiteral(" > git push -u origin master")), qPrintable(failedLog));
    QVERIFY(QFileInfo(d + QStringLiteral("release/app")).isExecutable());
    QVERIFY2(failedLog.contains(QStringLiteral("- Commit angelegt (nur lokal)")), qPrintable(failedLog));

    // The same release again, the remote back: built anew, nothing new to commit, all pushed.
    git(d, {QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"), remote}, &code);
    QCOMPARE(code, 0);
    const RunRecord again = runRelease(p.get(), options);
    const QString log = again.output.join(QLatin1Char('\n'));
    QVERIFY2(again.result == RunResult::Completed, qPrintable(log));
    for (const QString &line : {QStringLiteral("- kein neuer Commit: nichts geändert"),
                                QStringLiteral("- Tag v1.3.0 gab es schon, nicht neu angelegt; hochgeladen"),
                                QStringLiteral("- Commit und Tags hochgeladen")})
        QVERIFY2(log.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + log));

    // One release commit on the old history; tag, HEAD and the remote's master on it.
    const QString head = git(d, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    // HEAD~1 is the commit from before both real runs, so the failed run and its repetition
    // together added one commit, not two.
    QCOMPARE(git(d, {QStringLiteral("rev-parse"), QStringLiteral("HEAD~1")}), old);
    // ^{commit} follows an annotated tag to its commit; plain v1.3.0 would then give the id of the
    // tag object, which differs from head.
    QCOMPARE(git(d, {QStringLiteral("rev-parse"), QStringLiteral("v1.3.0^{commit}")}), head);
    QCOMPARE(git(remote, {QStringLiteral("rev-parse"), QStringLiteral("master")}), head);
    QCOMPARE(git(remote, {QStringLiteral("tag")}), QStringLiteral("v1.3.0"));
    // An empty status means that no tracked file differs from the commit. Untracked files are left
    // out because the build's output still lies in the folder.
    QCOMPARE(git(d, {QStringLiteral("status"), QStringLiteral("--porcelain"),
                     QStringLiteral("--untracked-files=no")}),
             QString());
    QCOMPARE(readAll(d + QStringLiteral(".gitignore")), QByteArray("*.user\n"));

    // The tag holds the sources with the new version and the package's program, none of the
    // build's output.
    const QStringList tree = git(d, {QStringLiteral("ls-tree"), QStringLiteral("-r"),
                                     QStringLiteral("--name-only"), QStringLiteral("v1.3.0")})
                                 .split(QLatin1Char('\n'));
    QVERIFY2(tree.contains(QStringLiteral("installer/packages/com.example.app/data/app")),
             qPrintable(tree.join(QLatin1Char('\n'))));
    QCOMPARE(git(d, {QStringLiteral("show"), QStringLiteral("v1.3.0:version.h")}),
             QStringLiteral("#define APP_VERSION \"1.3.0\""));
    // Both files are on disk, so their absence from the tag shows that they were kept out, not
    // that the build never made them.
    QVERIFY(QFileInfo::exists(d + QStringLiteral("Makefile")));
    QVERIFY(QFileInfo::exists(d + QStringLiteral("moc_counter.cpp")));
    for (const QString &file : tree) {
        QVERIFY2(!file.startsWith(QLatin1String("release/")) && !file.startsWith(QLatin1String("Makefile")) &&
                     !file.startsWith(QLatin1String("moc_")) && !file.endsWith(QLatin1String(".o")) &&
                     file != QLatin1String(".qmake.stash"),
                 qPrintable(file));
    }
}

// The project's disk full while qmake writes the first Makefile: qmake leaves it cut off and
// still reports success, and the build fails. With room again, the next release cleans, builds
// and completes without anyone's hand: the clean has qmake write the Makefile anew.
void TestExistingProjectRelease::releaseAfterAFullProjectDisk()
{
    const QString folder = m_dir.path() + QStringLiteral("/disk");
    SmallDisk disk(folder, 4096);
    if (!disk.isMounted())
        QSKIP(disk.whyNot());
    const QString d = folder + QStringLiteral("/app/");
    QVERIFY(writeFile(d + QStringLiteral("app.pro"), kPro));
    QVERIFY(writeFile(d + QStringLiteral("counter.h"), kCounter));
    QVERIFY(writeFile(d + QStringLiteral("main.cpp"), kMain));
    QVERIFY(writeFile(d + QStringLiteral("version.h"), "#define APP_VERSION \"1.2.0\"\n"));
    std::unique_ptr<ProjektData> p = makeProject(d + QStringLiteral("app.pro"));
    TaskOptions options;
    options.version = QStringLiteral("1.3.0");
    options.cleanUpProject = options.buildProject = true;

    QVERIFY(disk.fillLeaving(8 * 1024));
    const RunRecord full = runRelease(p.get(), options);
    const QString fullLog = full.output.join(QLatin1Char('\n'));
    QVERIFY2(full.result == RunResult::Failed, qPrintable(fullLog));
    QVERIFY2(fullLog.contains(QStringLiteral(" !! Build failed!")), qPrintable(fullLog));
    // What qmake left: a Makefile cut short.
    const QByteArray cutOff = readAll(d + QStringLiteral("Makefile"));
    // qmake writes the FORCE rule near the end of a Makefile, so its absence shows a cut. The
    // file's existence is checked as well, because an empty cutOff alone would pass the search.
    QVERIFY2(QFileInfo::exists(d + QStringLiteral("Makefile")) && !cutOff.contains("\nFORCE:\n"),
             qPrintable(QString::number(cutOff.size())));

    qInfo("qmake left a Makefile of %lld bytes on the full disk", qint64(cutOff.size()));

    QVERIFY(disk.free());
    const RunRecord again = runRelease(p.get(), options);
    const QString log = again.output.join(QLatin1Char('\n'));
    QVERIFY2(again.result == RunResult::Completed, qPrintable(log));
    QVERIFY2(log.contains(
                 QStringLiteral(" > Das Makefile ist unvollständig oder unlesbar, qmake schreibt es neu...")),
             qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral(" !! MingwClean failed!")));
    QVERIFY(QFileInfo(d + QStringLiteral("release/app")).isExecutable());
    // The FORCE rule is back, so the Makefile was written to its end this time.
    QVERIFY(readAll(d + QStringLiteral("Makefile")).contains("\nFORCE:\n"));
}

FENNWERK_TEST_MAIN(TestExistingProjectRelease)
#include "tst_existingprojectrelease.moc"
