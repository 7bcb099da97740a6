/*
 * Runs GitSteps with a real git on repositories in temporary folders and compares both the log and
 * the state the repositories end in. init() makes a project in a fresh folder; helpers add a bare
 * remote or a repository with history; a StepHarness then carries options, command runner and log
 * into the step. Covered are gitSetup(), releaseGit() followed by pushRelease(),
 * publishRepository() and excludeRunProducts(). The log is compared as exact text, so a changed
 * message or a changed order of commands in the steps has to be followed here.
 */
#include "steps/gitsteps.h"

#include "platform/atomicfile.h"
#include "platform/installernames.h"

#include "data/projektdata.h"
#include "resources/resourcebundles.h"

#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace StepTestTools;

namespace {

// The line of the release step that puts the rules for what a run builds into the exclude file.
QString excludeLine(const QString &project)
{
    // The project folder comes with its trailing slash, so the path is appended without a
    // separator.
    return QStringLiteral(" > Build-Ausgaben und Installer vom Commit ausschließen: ") + project +
           QStringLiteral(".git/info/exclude");
}

// The template's rules as a project gets them: on Windows as they are; elsewhere the installers
// are named without ".exe", and one rule for each installer takes the place of "installer/*.exe".
QByteArray templateText()
{
    // Text mode turns CR LF into LF, so the search for the rule below works whatever line ends the
    // resource has.
    QFile file(QStringLiteral(":/ressources/gitignoreTemplate.txt"));
    QByteArray text = file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
#ifndef Q_OS_WIN
    // The line breaks on both sides make this match the rule as a whole line, not as a part of a
    // longer one.
    const QByteArray windowsRule("\ninstaller/*.exe\n");
    // A template in which the rule is missing or stands twice gives an empty result. setupRuns()
    // checks for that, so a changed template fails there instead of being compared half converted.
    if (text.count(windowsRule) != 1)
        return QByteArray();
    text.replace(windowsRule, "\ninstaller/*OfflineInstaller\ninstaller/*OnlineInstaller\n");
#endif
    return text;
}

} // namespace

// QtTest calls init() and cleanup() around each test function and around each row of a data table,
// so every row starts with its own folder and project. m_remote is not reset there; a test that
// reads it first assigns it, directly or through one of the repository helpers.
class TestGitSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setupRuns_data();
    void setupRuns();
    void setupOnRepositoryWithoutRemote();
    void setupGoesOnWhereItWasCutOff_data();
    void setupGoesOnWhereItWasCutOff();
    void setupCommandsFollowTheRepository_data();
    void setupCommandsFollowTheRepository();
    void setupKeepsAnotherRemote();
    void setupWithoutGitInit();
    void readmeChoices_data();
    void readmeChoices();
    void existingGitignoreIsKept();
    void interruptionEndsTheStep();
    void unstartableGit_data();
    void unstartableGit();

    void releaseCommitTagAndPush();
    void releaseOfUnchangedTree();
    void releaseCommitsNoTemporaryFile();
    void releaseWithExistingTag();
    void releaseFailures_data();
    void releaseFailures();

    void publishRepository();
    void publishUnchangedRepository();

    void releaseOfAnExistingProject_data();
    void releaseOfAnExistingProject();
    void excludeRulesStayOneBlock();
    void setupKeepsTheBranchOfAnExistingRepository();

private:
    void makeProject(const QString &folderName = QStringLiteral("app"));
    QString makeRemote(const QString &relativePath = QStringLiteral("remote.git"));
    // A repository on "main" with one commit, pushed to a new bare remote with upstream tracking.
    void makeRepositoryWithRemote();
    // A repository as users have them: branch "master" with history, its own .gitignore that
    // names no build output, two old local tags, and a remote "origin" (empty) without upstream.
    void makeExistingRepository();
    // What a release run leaves in the project besides its sources: the build's output and the
    // installers of the version before, as they lie there when the release commit is made.
    void writeRunProducts();
    // Ends with a slash: the tests append file names directly, and chopped(1) gives the folder's
    // plain path where one is needed.
    QString dir() const { return m_project->projectDirectory(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjektData> m_project;
    QString m_remote;
};

void TestGitSteps::initTestCase()
{
    // Comes before the tests because templateText() reads the template from a ":/" resource path.
    ResourceBundles::registerApplicationBundle();
    FENNWERK_NEEDS_REAL_GIT();
    QVERIFY(!realGit().isEmpty());
    isolateGit(TestEnvironment::root());
}

void TestGitSteps::init()
{
    // Set anew for each test, since unstartableGit() points this setting to a program that does
    // not exist.
    settingsStore().setValue(QStringLiteral("GitExePath"), realGit());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    makeProject();
}

void TestGitSteps::cleanup()
{
    // The project goes before the folder it lies in, and the flag for keeping a failed test's
    // folder is set before the folder object is destroyed.
    m_project.reset();
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

// Replaces m_project; init() calls it with the default name, and setupRuns() calls it again with
// the folder name of its row. In that case the folder "app" from init() stays beside the new one.
void TestGitSteps::makeProject(const QString &folderName)
{
    const QString folder = m_dir->path() + QLatin1Char('/') + folderName;
    // No folder is made beforehand, so this writeFile() has to create missing parent folders
    // itself. Other tests rely on that for paths deep below "installer/".
    QVERIFY(writeFile(folder + QStringLiteral("/app.pro"), "SOURCES += main.cpp\n"));
    QVERIFY(writeFile(folder + QStringLiteral("/main.cpp"), "int main() { return 0; }\n"));
    m_project = StepTestTools::makeProject(folder + QStringLiteral("/app.pro"));
    ProjektData &p = *m_project;
    // With these four set, gitSetup() goes through all its parts; a test switches off what it does
    // not need. gitRemoteUrl is left open because each test has its own remote.
    p.gitInit = true;
    p.gitInitReadme = true;
    p.gitAddRemote = true;
    p.gitAddGitignore = true;
    // The umlaut makes the comparison of the written README depend on UTF-8 being used.
    p.readmeInitText = QStringLiteral("# App\n\nÜber diese App.\n");
}

// Makes a bare repository below "remotes/", where setupRuns() expects the changes of a push. The
// path may hold several folders, as in "x.git/sub/remote.git". On failure it returns an empty
// path, which the caller checks, because a QVERIFY in here would leave only this helper and not
// the test.
QString TestGitSteps::makeRemote(const QString &relativePath)
{
    const QString path = m_dir->path() + QStringLiteral("/remotes/") + relativePath;
    QDir().mkpath(path);
    // Starts at -1 so that a code that was not set is not taken for success.
    int code = -1;
    git(path, {QStringLiteral("init"), QStringLiteral("--bare"), QStringLiteral("-q")}, &code);
    return code == 0 ? path : QString();
}

void TestGitSteps::makeRepositoryWithRemote()
{
    m_remote = makeRemote();
    QVERIFY(!m_remote.isEmpty());
    int code = -1;
    // The order matters: the branch is named before the first commit, so "main" does not depend on
    // git's default name, and the commit has to exist before the push. "add ." takes everything
    // that lies in the project at this moment, which publishUnchangedRepository() uses to get its
    // file committed beforehand.
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("init"), QStringLiteral("-q")},
          QStringList{QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"),
                      QStringLiteral("main")},
          QStringList{QStringLiteral("add"), QStringLiteral(".")},
          QStringList{QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                      QStringLiteral("start")},
          QStringList{QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), m_remote},
          QStringList{QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"),
                      QStringLiteral("origin"), QStringLiteral("main")}}) {
        git(dir(), arguments, &code);
        // Gives the failed command in the message, since the loop would otherwise show the same
        // line for each of them.
        QVERIFY2(code == 0, qPrintable(arguments.join(QLatin1Char(' '))));
    }
}

void TestGitSteps::setupRuns_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("remotePath");
    QTest::newRow("plain") << QStringLiteral("app") << QStringLiteral("remote.git");
    // Paths with blanks and letters outside ASCII must reach git whole, as one argument, both as
    // working folder and as remote.
    QTest::newRow("blanks and umlauts")
        << QStringLiteral("Mein Projekt äöü") << QStringLiteral("Entfernt ß.git");
    // An address cut after its first ".git" would read ".../my.git" on the second run.
    QTest::newRow("pages address") << QStringLiteral("app") << QStringLiteral("my.github.io.git");
    // A search for the first ".git" would end at "x.git" here and leave out "/sub/remote.git".
    QTest::newRow(".git inside the path") << QStringLiteral("app") << QStringLiteral("x.git/sub/remote.git");
    // Covers a remote whose address offers no ".git" to search for.
    QTest::newRow("no .git at all") << QStringLiteral("app") << QStringLiteral("plain-remote");
}

void TestGitSteps::setupRuns()
{
    QFETCH(QString, folderName);
    QFETCH(QString, remotePath);
    makeProject(folderName);
    const QString remote = makeRemote(remotePath);
    QVERIFY(!remote.isEmpty());
    m_project->gitRemoteUrl = remote;
    // The second argument is the path to leave out, so this holds everything beside the project,
    // including the new, still empty remote.
    const auto outside = snapshot(m_dir->path(), dir().chopped(1));

    StepHarness first(m_project.get());
    QVERIFY(GitSteps(first.context).gitSetup());
    // The .gitignore part comes after the push. That is why the local log below has two commits
    // while the remote's main ends at "add README".
    QCOMPARE(
        first.lines,
        QStringList(
            {QStringLiteral(" > Write README.md"), QStringLiteral(" > git init"),
             QStringLiteral(" > git checkout -b main"), QStringLiteral(" > git add README.md"),
             QStringLiteral(" > git commit -m add README"), QStringLiteral(" > Set git remote repo..."),
             QStringLiteral(" > git remote add origin ") + remote,
             QStringLiteral(" > git push -u origin main"), QStringLiteral(" > Add .gitignore File"),
             QStringLiteral("    ...created!"), QStringLiteral(" > Add .gitignore to git..."),
             QStringLiteral(" > git add .gitignore"), QStringLiteral(" > git commit -m 'add gitignore'")}));
    // git's own output reaches the log, indented.
    QVERIFY(first.allLines.size() > first.lines.size());
    // Exactly one match: git init ran once, and its output was logged once.
    QVERIFY(first.allLines.filter(QStringLiteral("Initialized empty Git repository")).size() == 1);

    // Written in text mode: with CR LF line ends on Windows.
    QCOMPARE(readAll(dir() + QStringLiteral("README.md")),
             TestPlatform::textModeBytes(m_project->readmeInitText.toUtf8()));
    QCOMPARE(readAll(dir() + QStringLiteral(".gitignore")), TestPlatform::textModeBytes(templateText()));
    // Were the template empty, the comparison above would also pass for an empty .gitignore.
    QVERIFY(!templateText().isEmpty());
    // git log lists the newest commit first.
    QCOMPARE(git(dir(), {QStringLiteral("log"), QStringLiteral("--format=%s")}),
             QStringLiteral("add gitignore\nadd README"));
    // Shows that the push ran with -u: without it "main" would have no upstream, and the command
    // would not answer "origin/main".
    QCOMPARE(git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"),
                         QStringLiteral("main@{upstream}")}),
             QStringLiteral("origin/main"));
    QCOMPARE(git(remote, {QStringLiteral("log"), QStringLiteral("--format=%s"), QStringLiteral("main")}),
             QStringLiteral("add README"));
    // The setup commits only what it wrote; the sources are the release's business.
    QCOMPARE(git(dir(), {QStringLiteral("status"), QStringLiteral("--porcelain")}),
             QStringLiteral("?? app.pro\n?? main.cpp"));

    // A second run on the same project finds everything in place and changes nothing.
    const QString head = git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    // The .git folder is left out because even git status may rewrite the index there. The
    // comparison of HEAD shows that no commit was added.
    const auto files = snapshot(dir(), dir() + QStringLiteral(".git"));
    const QString remoteRefs = git(remote, {QStringLiteral("for-each-ref")});
    StepHarness second(m_project.get());
    QVERIFY(GitSteps(second.context).gitSetup());
    // No push line this time: the remote is set and main has been pushed. The row "after the
    // remote was added" in setupGoesOnWhereItWasCutOff_data() has the same skip line, but there
    // the push is still due and follows.
    QCOMPARE(second.lines,
             QStringList({QStringLiteral(" > Write README.md"),
                          QStringLiteral("    ...Skip adding README File -> File already exists!"),
                          QStringLiteral(" > Skip git init -> A Repo already exists!"),
                          QStringLiteral(" > Set git remote repo..."),
                          QStringLiteral("    ... skip operation: remote url is alreay set"),
                          QStringLiteral(" > Add .gitignore File"),
                          QStringLiteral("    ...skip it -> File is already existing!")}));
    QCOMPARE(git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}), head);
    QCOMPARE(snapshot(dir(), dir() + QStringLiteral(".git")), files);
    QCOMPARE(git(remote, {QStringLiteral("for-each-ref")}), remoteRefs);

    // Only the remote and the project changed.
    auto now = snapshot(m_dir->path(), dir().chopped(1));
    // The push added object files to the remote. New names below "remotes/" are therefore dropped,
    // while files that were there before stay in the map. erase() already returns the next entry,
    // so the iterator is advanced only in the other branch.
    for (auto it = now.begin(); it != now.end();) {
        if (it.key().startsWith(QStringLiteral("remotes/")) && !outside.contains(it.key()))
            it = now.erase(it);
        else
            ++it;
    }
    // Compares names, not contents: a file that appeared or vanished outside the project is
    // noticed.
    QCOMPARE(now.keys(), outside.keys());
}

void TestGitSteps::setupOnRepositoryWithoutRemote()
{
    // The user's own repository, before the project got a remote: the setup keeps its history
    // and goes on to add the remote and the .gitignore.
    int code = -1;
    // Only main.cpp is committed, so app.pro and later the new README.md stay untracked. The setup
    // has to leave them so.
    for (const QStringList &arguments : {QStringList{QStringLiteral("init"), QStringLiteral("-q")},
                                         QStringList{QStringLiteral("checkout"), QStringLiteral("-q"),
                                                     QStringLiteral("-b"), QStringLiteral("main")},
                                         QStringList{QStringLiteral("add"), QStringLiteral("main.cpp")},
                                         QStringList{QStringLiteral("commit"), QStringLiteral("-q"),
                                                     QStringLiteral("-m"), QStringLiteral("mine")}}) {
        git(dir(), arguments, &code);
        QCOMPARE(code, 0);
    }
    m_remote = makeRemote();
    m_project->gitRemoteUrl = m_remote;
    StepHarness h(m_project.get());
    QVERIFY(GitSteps(h.context).gitSetup());
    // README.md is written but neither added nor committed: the setup makes the first commit only
    // in a repository without one. The branch line is missing for the same reason.
    QCOMPARE(
        h.lines,
        QStringList({QStringLiteral(" > Write README.md"),
                     QStringLiteral(" > Skip git init -> A Repo already exists!"),
                     QStringLiteral(" > Set git remote repo..."),
                     QStringLiteral(" > git remote add origin ") + m_remote,
                     QStringLiteral(" > git push -u origin main"), QStringLiteral(" > Add .gitignore File"),
                     QStringLiteral("    ...created!"), QStringLiteral(" > Add .gitignore to git..."),
                     QStringLiteral(" > git add .gitignore"),
                     QStringLiteral(" > git commit -m 'add gitignore'")}));
    // The push takes the user's commit as it is; the .gitignore commit comes later and stays
    // local.
    QCOMPARE(git(m_remote, {QStringLiteral("log"), QStringLiteral("--format=%s"), QStringLiteral("main")}),
             QStringLiteral("mine"));
    QCOMPARE(git(dir(), {QStringLiteral("log"), QStringLiteral("--format=%s")}),
             QStringLiteral("add gitignore\nmine"));
}

void TestGitSteps::setupGoesOnWhereItWasCutOff_data()
{
    // The git commands an earlier setup run got through before it was cut off, and the lines of
    // the next run between the repository probe and the .gitignore.
    QTest::addColumn<QList<QStringList>>("done");
    // Each inner list of "done" is one git command with its arguments.
    QTest::addColumn<QStringList>("expected");

    const QStringList init{QStringLiteral("init"), QStringLiteral("-q")};
    const QStringList checkout{QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"),
                               QStringLiteral("main")};
    const QStringList add{QStringLiteral("add"), QStringLiteral("README.md")};
    const QStringList commit{QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                             QStringLiteral("add README")};
    // The address is a placeholder because the data function runs before init(), when the
    // temporary folder does not exist yet. The test puts in the real path, both here and in the
    // expected lines.
    const QStringList remote{QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                             QStringLiteral("%REMOTE%")};
    const QString checkoutLine = QStringLiteral(" > git checkout -b main");
    // The log joins the arguments with blanks and adds no quotes, so the message "add README"
    // stands bare after -m.
    const QStringList commitLines{QStringLiteral(" > git add README.md"),
                                  QStringLiteral(" > git commit -m add README")};
    const QString remoteLine = QStringLiteral(" > Set git remote repo...");
    const QString addRemoteLine = QStringLiteral(" > git remote add origin %REMOTE%");
    const QString pushLine = QStringLiteral(" > git push -u origin main");

    // After a bare git init the branch has no commit and is not yet "main", so the branch and the
    // first commit are both still due.
    QTest::newRow("after git init") << QList<QStringList>{init}
                                    << (QStringList{checkoutLine} + commitLines +
                                        QStringList{remoteLine, addRemoteLine, pushLine});
    QTest::newRow("after the branch") << QList<QStringList>{init, checkout}
                                      << (commitLines + QStringList{remoteLine, addRemoteLine, pushLine});
    // The README is already staged here. Adding it again does no harm, so the expected lines are
    // those of the row above.
    QTest::newRow("after the README was added")
        << QList<QStringList>{init, checkout, add}
        << (commitLines + QStringList{remoteLine, addRemoteLine, pushLine});
    // With a commit in place, neither the branch nor the README is touched again; the run goes
    // straight to the remote.
    QTest::newRow("after the first commit") << QList<QStringList>{init, checkout, add, commit}
                                            << QStringList{remoteLine, addRemoteLine, pushLine};
    // A remote that is set does not prove that the push happened. The run skips adding it but
    // still pushes, because the branch has not arrived there.
    QTest::newRow("after the remote was added")
        << QList<QStringList>{init, checkout, add, commit, remote}
        << QStringList{remoteLine, QStringLiteral("    ... skip operation: remote url is alreay set"),
                       pushLine};
}

void TestGitSteps::setupGoesOnWhereItWasCutOff()
{
    QFETCH(QList<QStringList>, done);
    QFETCH(QStringList, expected);
    m_remote = makeRemote();
    m_project->gitRemoteUrl = m_remote;
    // The README has to exist before the commands run, as some rows add it. It also matches a run
    // that was cut off, since the setup writes the README before its first git command.
    QVERIFY(writeFile(dir() + QStringLiteral("README.md"), m_project->readmeInitText.toUtf8()));
    // Taken by value, because replaceInStrings() changes the list in place.
    for (QStringList arguments : done) {
        arguments.replaceInStrings(QStringLiteral("%REMOTE%"), m_remote);
        int code = -1;
        git(dir(), arguments, &code);
        QCOMPARE(code, 0);
    }

    StepHarness h(m_project.get());
    QVERIFY(GitSteps(h.context).gitSetup());
    expected.replaceInStrings(QStringLiteral("%REMOTE%"), m_remote);
    // The first three lines and the last five are the same for every row; only the part between
    // them depends on where the earlier run ended.
    QCOMPARE(h.lines,
             QStringList({QStringLiteral(" > Write README.md"),
                          QStringLiteral("    ...Skip adding README File -> File already exists!"),
                          QStringLiteral(" > Skip git init -> A Repo already exists!")}) +
                 expected +
                 QStringList({QStringLiteral(" > Add .gitignore File"), QStringLiteral("    ...created!"),
                              QStringLiteral(" > Add .gitignore to git..."),
                              QStringLiteral(" > git add .gitignore"),
                              QStringLiteral(" > git commit -m 'add gitignore'")}));
    // Whatever the starting point, the remote ends at the same commit, and no row gets a second
    // "add README".
    QCOMPARE(git(m_remote, {QStringLiteral("log"), QStringLiteral("--format=%s"), QStringLiteral("main")}),
             QStringLiteral("add README"));
    QCOMPARE(git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"),
                         QStringLiteral("main@{upstream}")}),
             QStringLiteral("origin/main"));
    // Nothing the setup wrote is left uncommitted; only the project's sources are still untracked.
    QCOMPARE(git(dir(), {QStringLiteral("status"), QStringLiteral("--porcelain")}),
             QStringLiteral("?? app.pro\n?? main.cpp"));

    // A third run finds everything done.
    StepHarness third(m_project.get());
    QVERIFY(GitSteps(third.context).gitSetup());
    QVERIFY(!third.lines.contains(QStringLiteral(" > git push -u origin main")));
    QVERIFY(third.lines.contains(QStringLiteral("    ... skip operation: remote url is alreay set")));
}

void TestGitSteps::setupCommandsFollowTheRepository_data()
{
    // The git commands made in the project folder before the setup, and every git command of the
    // setup in its order: "?" marks a probe, "!" a command that changes something. What HEAD
    // answers decides the first commit and the push; a probe comes again only after a command
    // that changed the repository (git init, a commit).
    QTest::addColumn<QList<QStringList>>("done");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("pushLine"); // the last line of the remote's part

    // Without -b the branch gets git's default name. The row "repository with a commit" expects
    // that to be "master", in contrast to the rows that use toMain.
    const QStringList init{QStringLiteral("init"), QStringLiteral("-q")};
    const QStringList toMain{QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"),
                             QStringLiteral("main")};
    const QStringList add{QStringLiteral("add"), QStringLiteral("main.cpp")};
    const QStringList commit{QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                             QStringLiteral("mine")};
    const QStringList detach{QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")};

    // %D% stands for the project folder and is replaced in the test, where the folder is known.
    const QString status = QStringLiteral("? -C %D% status");
    const QString head = QStringLiteral("? -C %D% rev-parse --verify --quiet HEAD");
    const QString branch = QStringLiteral("? symbolic-ref --quiet --short HEAD");
    // The first commit runs only in a repository without commits, so only the first three rows
    // hold these two commands.
    const QStringList firstCommit{QStringLiteral("! add README.md"), QStringLiteral("! commit -m add README")};
    // The branch is asked for after the remote was added, as its name decides what is pushed. On a
    // detached HEAD this probe gives no name and the push is left out.
    const QStringList remote{QStringLiteral("? -C %D% config --get remote.origin.url"),
                             QStringLiteral("! remote add origin %REMOTE%"), branch};
    // For "main" this gives a probe of refs/heads/main, a probe of refs/remotes/origin/main and
    // then "push -u origin main". The first asks whether there is a commit to push, the second
    // whether origin is known to have the branch. "^{commit}" makes git resolve the name to a
    // commit.
    auto push = [](const QString &name) {
        return QStringList{QStringLiteral("? rev-parse --verify --quiet refs/heads/") + name +
                               QStringLiteral("^{commit}"),
                           QStringLiteral("? rev-parse --verify --quiet refs/remotes/origin/") + name +
                               QStringLiteral("^{commit}"),
                           QStringLiteral("! push -u origin ") + name};
    };
    // The status before it runs on the log process, so that the log shows it.
    const QStringList gitignore{status, QStringLiteral("! add .gitignore"),
                                QStringLiteral("! commit -m add gitignore")};

    QTest::newRow("no repository")
        << QList<QStringList>{}
        << (QStringList{status, QStringLiteral("! init"), QStringLiteral("! checkout -b main")} + firstCommit +
            QStringList{status} + remote + push(QStringLiteral("main")) + gitignore)
        << QStringLiteral(" > git push -u origin main");
    // HEAD names a branch without a commit here. The probe for HEAD fails, the branch probe gives
    // a name other than "main", and so checkout -b follows.
    QTest::newRow("empty repository")
        << QList<QStringList>{init}
        << (QStringList{status, head, branch, QStringLiteral("! checkout -b main")} + firstCommit +
            QStringList{status} + remote + push(QStringLiteral("main")) + gitignore)
        << QStringLiteral(" > git push -u origin main");
    // Differs from the row above in one command: the branch is already "main", so the checkout is
    // missing.
    QTest::newRow("empty repository on main")
        << QList<QStringList>{init, toMain}
        << (QStringList{status, head, branch} + firstCommit + QStringList{status} + remote +
            push(QStringLiteral("main")) + gitignore)
        << QStringLiteral(" > git push -u origin main");
    // Nothing changed the repository between the first look and the remote: no second status.
    QTest::newRow("repository with a commit")
        << QList<QStringList>{init, add, commit}
        << (QStringList{status, head} + remote + push(QStringLiteral("master")) + gitignore)
        << QStringLiteral(" > git push -u origin master");
    // Without a branch there is nothing to push, so both ref probes and the push are missing. The
    // remote is still added, and the .gitignore is still committed.
    QTest::newRow("detached HEAD") << QList<QStringList>{init, add, commit, detach}
                                   << (QStringList{status, head} + remote + gitignore)
                                   << QStringLiteral("    ... skip operation: no branch to push");
}

void TestGitSteps::setupCommandsFollowTheRepository()
{
    QFETCH(QList<QStringList>, done);
    QFETCH(QStringList, expected);
    QFETCH(QString, pushLine);
    m_remote = makeRemote();
    m_project->gitRemoteUrl = m_remote;
    for (const QStringList &arguments : done) {
        int code = -1;
        git(dir(), arguments, &code);
        QVERIFY2(code == 0, qPrintable(arguments.join(QLatin1Char(' '))));
    }

    StepHarness h(m_project.get());
    QStringList calls;
    // The observer has to be set before gitSetup() to get every call. The arguments are joined
    // with blanks, so "commit -m add README" stands for three arguments, the last of them with a
    // blank inside.
    h.runner.setObserver([&calls](const CommandRunner::Call &call) {
        calls << (call.effect == CommandRunner::Probe ? QStringLiteral("? ") : QStringLiteral("! ")) +
                     call.arguments.join(QLatin1Char(' '));
    });
    QVERIFY(GitSteps(h.context).gitSetup());
    expected.replaceInStrings(QStringLiteral("%D%"), dir());
    expected.replaceInStrings(QStringLiteral("%REMOTE%"), m_remote);
    // Compares the whole sequence: a probe that is repeated without need fails the test just as a
    // missing command does.
    QCOMPARE(calls, expected);
    const qsizetype remoteLine = h.lines.indexOf(QStringLiteral(" > Set git remote repo..."));
    QVERIFY(remoteLine >= 0);
    // Line +1 is the one about adding the remote, +2 the result of the push, and +3 must already
    // belong to the .gitignore, so no further line can hide between them. value() gives an empty
    // string past the end instead of an assertion.
    QCOMPARE(h.lines.value(remoteLine + 2), pushLine);
    QCOMPARE(h.lines.value(remoteLine + 3), QStringLiteral(" > Add .gitignore File"));
}

void TestGitSteps::setupKeepsAnotherRemote()
{
    // The user's repository already pushes somewhere else: that stays, and the setup completes.
    makeRepositoryWithRemote();
    // The helper left its remote in m_remote and pushed to it. "ours" is a second bare repository,
    // the one the project's settings name.
    const QString theirs = m_remote;
    const QString ours = makeRemote(QStringLiteral("ours.git"));
    m_project->gitRemoteUrl = ours;
    const QString theirRefs = git(theirs, {QStringLiteral("for-each-ref")});

    StepHarness h(m_project.get());
    QVERIFY(GitSteps(h.context).gitSetup());
    // No push line at all: with origin set to another address, the setup neither changes it nor
    // sends anything there. The .gitignore commit is still made, but stays local.
    QCOMPARE(
        h.lines,
        QStringList({QStringLiteral(" > Write README.md"),
                     QStringLiteral(" > Skip git init -> A Repo already exists!"),
                     QStringLiteral(" > Set git remote repo..."),
                     QStringLiteral("    ... skip operation: remote origin is already set to ") + theirs,
                     QStringLiteral(" > Add .gitignore File"), QStringLiteral("    ...created!"),
                     QStringLiteral(" > Add .gitignore to git..."), QStringLiteral(" > git add .gitignore"),
                     QStringLiteral(" > git commit -m 'add gitignore'")}));
    QCOMPARE(git(dir(), {QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")}),
             theirs);
    // One name only: the project's address was not added under another name either.
    QCOMPARE(git(dir(), {QStringLiteral("remote")}), QStringLiteral("origin"));
    QCOMPARE(git(theirs, {QStringLiteral("for-each-ref")}), theirRefs);
    // No refs means that nothing was pushed to the project's own remote.
    QCOMPARE(git(ours, {QStringLiteral("for-each-ref")}), QString());
}

void TestGitSteps::setupWithoutGitInit()
{
    // The flags for README, remote and .gitignore are still set by makeProject(), yet gitInit
    // alone switches all of them off.
    m_project->gitInit = false;
    // A path that does not exist: an attempt to push there could not succeed unnoticed.
    m_project->gitRemoteUrl = QStringLiteral("/nowhere/remote.git");
    StepHarness h(m_project.get());
    QVERIFY(GitSteps(h.context).gitSetup());
    // allLines also holds git's own output, so this is stricter than a look at the step's lines.
    QVERIFY(h.allLines.isEmpty());
    QVERIFY(!QFileInfo::exists(dir() + QStringLiteral(".git")));
    QVERIFY(!QFileInfo::exists(dir() + QStringLiteral("README.md")));
    QVERIFY(!QFileInfo::exists(dir() + QStringLiteral(".gitignore")));
}

void TestGitSteps::readmeChoices_data()
{
    // "wanted" and "overwrite" are project settings, "existing" tells whether a README lies there
    // before the run, and "committed" is what the first commit must hold.
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("readmeLine"); // logged after " > Write README.md", if any
    QTest::addColumn<QByteArray>("committed");

    // The same bytes that readmeChoices() writes when a row has "existing" set; the two have to be
    // changed together.
    const QByteArray own("# Mine\n");
    // What the step writes, in text mode (CR LF line ends on Windows).
    const QByteArray init =
        TestPlatform::textModeBytes(QStringLiteral("# App\n\nÜber diese App.\n").toUtf8());
    const QString skip = QStringLiteral("    ...Skip adding README File -> File already exists!");
    QTest::newRow("kept") << true << false << true << true << skip << own;
    QTest::newRow("overwritten") << true << true << true << true << QString() << init;
    QTest::newRow("written") << true << false << false << true << QString() << init;
    // "wanted" governs the writing only: a README that is already there is added and committed
    // even when none was asked for.
    QTest::newRow("not wanted, existing") << false << false << true << true << QString() << own;
    // Nothing to add: "git add README.md" fails and ends the step.
    QTest::newRow("not wanted, none") << false << false << false << false << QString() << QByteArray();
}

void TestGitSteps::readmeChoices()
{
    QFETCH(bool, wanted);
    QFETCH(bool, overwrite);
    QFETCH(bool, existing);
    QFETCH(bool, succeeds);
    QFETCH(QString, readmeLine);
    QFETCH(QByteArray, committed);
    m_project->gitInitReadme = wanted;
    m_project->overwriteReadme = overwrite;
    // Without the remote and the .gitignore the run ends at the first commit, so the expected list
    // can end there too.
    m_project->gitAddRemote = false;
    m_project->gitAddGitignore = false;
    if (existing)
        QVERIFY(writeFile(dir() + QStringLiteral("README.md"), "# Mine\n"));

    StepHarness h(m_project.get());
    QCOMPARE(GitSteps(h.context).gitSetup(), succeeds);
    QStringList expected;
    // The heading is logged whenever a README is wanted, even if the existing one is then kept.
    if (wanted)
        expected << QStringLiteral(" > Write README.md");
    if (!readmeLine.isEmpty())
        expected << readmeLine;
    expected << QStringLiteral(" > git init") << QStringLiteral(" > git checkout -b main")
             << QStringLiteral(" > git add README.md");
    // When "git add" fails, the failure line stands in place of the commit line, and nothing
    // follows.
    if (succeeds)
        expected << QStringLiteral(" > git commit -m add README");
    else
        expected << QStringLiteral("    ...failed!");
    QCOMPARE(h.lines, expected);
    // HEAD has no commit in the failing row, so there is no file to show. git() gives its output
    // without the trailing line break, hence the trimmed() on the other side.
    if (succeeds)
        QCOMPARE(git(dir(), {QStringLiteral("show"), QStringLiteral("HEAD:README.md")}).toUtf8(),
                 committed.trimmed());
}

void TestGitSteps::existingGitignoreIsKept()
{
    QVERIFY(writeFile(dir() + QStringLiteral(".gitignore"), "mine\n"));
    m_project->gitAddRemote = false;
    StepHarness h(m_project.get());
    QVERIFY(GitSteps(h.context).gitSetup());
    // Being the last two lines, they also show that no "git add" or commit followed for a file the
    // setup did not write.
    QCOMPARE(h.lines.mid(h.lines.size() - 2),
             QStringList({QStringLiteral(" > Add .gitignore File"),
                          QStringLiteral("    ...skip it -> File is already existing!")}));
    QCOMPARE(readAll(dir() + QStringLiteral(".gitignore")), QByteArray("mine\n"));
}

void TestGitSteps::interruptionEndsTheStep()
{
    {
        StepHarness h(m_project.get());
        // Set before the run starts, and still the README heading appears: the interruption takes
        // effect between writing the README and git init.
        h.interrupted = true;
        QVERIFY(!GitSteps(h.context).gitSetup());
        QCOMPARE(h.lines, QStringList{QStringLiteral(" > Write README.md")});
        QVERIFY(!QFileInfo::exists(dir() + QStringLiteral(".git")));
    }
    makeRepositoryWithRemote();
    // Gives the release something to commit, so that the missing commit at the end can only come
    // from the interruption.
    QVERIFY(writeFile(dir() + QStringLiteral("main.cpp"), "changed\n"));
    StepHarness h(m_project.get());
    h.options.gitAddAll = true;
    h.options.add_git_tag = true;
    h.options.gitHochladen = true;
    h.options.version = QStringLiteral("1.0.0");
    h.options.commitMessage = QStringLiteral("release");
    h.interrupted = true;
    QVERIFY(!GitSteps(h.context).releaseGit());
    // The rules are written and "git add" is logged before the interruption takes effect; commit,
    // tag and push are not reached.
    QCOMPARE(h.lines, QStringList({excludeLine(dir()), QStringLiteral(" > git add .")}));
    QCOMPARE(git(dir(), {QStringLiteral("log"), QStringLiteral("--format=%s")}), QStringLiteral("start"));
}

void TestGitSteps::unstartableGit_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("setup") << QStringLiteral("setup") << QStringLiteral(" > Write README.md");
    // The project has no repository here, so the line about the exclude file, which comes first in
    // the other releases that add all files, is not there.
    QTest::newRow("release") << QStringLiteral("release") << QStringLiteral(" > git add .");
    QTest::newRow("publish") << QStringLiteral("publish") << QStringLiteral(" > Updating git Repo...");
}

void TestGitSteps::unstartableGit()
{
    QFETCH(QString, operation);
    QFETCH(QString, firstLine);
    // The blank in the path checks that the message gives the whole path and that it is not split
    // into program and argument.
    const QString wrong = m_dir->path() + QStringLiteral("/no such/git");
    settingsStore().setValue(QStringLiteral("GitExePath"), wrong);
    // publishRepository() adds "./repository/" below "installer", so the folder is made for that
    // operation; the other two do not need it.
    QVERIFY(QDir().mkpath(dir() + QStringLiteral("installer/repository")));

    StepHarness h(m_project.get());
    h.options.gitAddAll = true;
    h.options.add_git_tag = true;
    h.options.gitHochladen = true;
    h.options.version = QStringLiteral("1.0.0");
    GitSteps steps(h.context);
    const bool result = operation == QLatin1String("setup")     ? steps.gitSetup()
                        : operation == QLatin1String("release") ? steps.releaseGit()
                                                                : steps.publishRepository();
    QVERIFY(!result);
    QCOMPARE(h.lines.first(), firstLine);
    // The lines counted are the heading of the step, the start failure and the final "failed". The
    // check also guards the access to the last but one entry below.
    QVERIFY(h.lines.size() >= 3);
    const QString startFailure = h.lines.at(h.lines.size() - 2);
    // The reason in the brackets comes from the system and differs between platforms, so only the
    // text around it is compared.
    QVERIFY2(startFailure.startsWith(QStringLiteral(" !! Programm konnte nicht gestartet werden: ") + wrong +
                                     QStringLiteral(" (")),
             qPrintable(startFailure));
    QVERIFY(startFailure.endsWith(QLatin1Char(')')));
    QCOMPARE(h.lines.last(), QStringLiteral("    ...failed!"));
    QVERIFY(!QFileInfo::exists(dir() + QStringLiteral(".git")));
}

void TestGitSteps::releaseCommitTagAndPush()
{
    makeRepositoryWithRemote();
    QVERIFY(writeFile(dir() + QStringLiteral("main.cpp"), "int main() { return 1; }\n"));
    // A package's content below "installer/" belongs to the release and must be committed, unlike
    // the installers and the repository that lie in the same folder.
    QVERIFY(writeFile(dir() + QStringLiteral("installer/packages/p/data/app"), "program"));
    StepHarness h(m_project.get());
    h.options.gitAddAll = true;
    h.options.add_git_tag = true;
    h.options.gitHochladen = true;
    h.options.version = QStringLiteral("1.4.2");
    // Quotes of both kinds and a line break: the message must reach git as one argument. The log
    // sets it between single quotes without escaping anything, while the remote's commit below
    // must hold the exact text.
    h.options.commitMessage = QStringLiteral("Release \"1.4.2\"\nwith 'notes'");
    QVERIFY(GitSteps(h.context).releaseGit());
    // Commit and tag are local until the push.
    QCOMPARE(git(m_remote, {QStringLiteral("tag"), QStringLiteral("-l")}), QString());
    // A new GitSteps object on the same context, so nothing the push needs may be kept in the
    // object that made the commit.
    QVERIFY(GitSteps(h.context).pushRelease());
    // The branch already has an upstream here, so the push runs without -u. Branch and tag are
    // pushed by two commands, the branch first.
    QCOMPARE(h.lines, QStringList({excludeLine(dir()), QStringLiteral(" > git add ."),
                                   QStringLiteral(" > git commit -m 'Release \"1.4.2\"\nwith 'notes''"),
                                   QStringLiteral(" > git tag v1.4.2"), QStringLiteral(" > git push origin main"),
                                   QStringLiteral(" > git push origin v1.4.2")}));
    // "%B" is the whole message, so the second line is compared too, which "%s" would leave out.
    QCOMPARE(git(m_remote, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B"),
                            QStringLiteral("main")}),
             h.options.commitMessage);
    const QString head = git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    // "^{commit}" resolves the tag to the commit it stands on, whether the tag has an object of
    // its own or not.
    QCOMPARE(git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("v1.4.2^{commit}")}), head);
    QCOMPARE(git(m_remote, {QStringLiteral("show"), QStringLiteral("main:installer/packages/p/data/app")}),
             QStringLiteral("program"));
}

// Saves that were cut off leave temporary files beside the files they wrote; the release's commit
// removes those no save uses any more and stages none of them, also one it cannot remove.
void TestGitSteps::releaseCommitsNoTemporaryFile()
{
    makeRepositoryWithRemote();
    m_project->packageName = QStringLiteral("com.example.app");
    const QString config = dir() + QStringLiteral("installer/config/");
    // Two leftovers in different folders, one in the project's root and one beside the config, so
    // that a removal in only one place fails the test.
    const QStringList stale{dir() + QStringLiteral("version.h.4199999-3") + AtomicFile::temporarySuffix(),
                            config + QStringLiteral("config.xml.4199998-1") + AtomicFile::temporarySuffix()};
    for (const QString &path : stale)
        QVERIFY(writeFile(path, "half a file"));
    // One of a process that still runs (this one, in the middle of a save) stays, but uncommitted.
    AtomicFile running(dir() + QStringLiteral("installer/packages/com.example.app/meta/package.xml"));
    QVERIFY(QDir().mkpath(dir() + QStringLiteral("installer/packages/com.example.app/meta")));
    // The folder has to exist before open(), which puts the temporary file beside its target. The
    // file stays until commit() below, so the save is under way during the whole release.
    QVERIFY(running.open());
    // The real file beside a leftover must still be committed.
    QVERIFY(writeFile(config + QStringLiteral("config.xml"), "<Installer/>\n"));

    StepHarness h(m_project.get());
    h.options.gitAddAll = true;
    h.options.commitMessage = QStringLiteral("v1.0.1");
    QVERIFY(GitSteps(h.context).releaseGit());

    QStringList removedLines;
    for (const QString &path : stale) {
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        removedLines << QStringLiteral(" > Übrig gebliebene temporäre Datei entfernt: ") +
                            QDir::toNativeSeparators(path);
    }
    // Both lists are sorted because the order in which the leftovers are found is not part of what
    // is tested.
    removedLines.sort();
    QStringList logged = h.lines.filter(QStringLiteral("temporäre Datei"));
    logged.sort();
    // Equal lists also mean that the file of the running save was not reported as removed.
    QCOMPARE(logged, removedLines);
    const QString tracked = git(dir(), {QStringLiteral("ls-files")});
    QVERIFY2(tracked.contains(QStringLiteral("installer/config/config.xml")), qPrintable(tracked));
    QVERIFY2(!tracked.contains(AtomicFile::temporarySuffix()), qPrintable(tracked));
    // Finishing the save after the release shows that its temporary file was neither removed nor
    // replaced.
    QVERIFY(running.write("<Package/>\n") && running.commit());
}

void TestGitSteps::releaseOfUnchangedTree()
{
    // The helper commits everything in the project, so the release finds a clean tree.
    makeRepositoryWithRemote();
    StepHarness h(m_project.get());
    h.options.gitAddAll = true;
    h.options.add_git_tag = true;
    h.options.version = QStringLiteral("2.0.0");
    h.options.commitMessage = QStringLiteral("nothing new");
    // "git commit" exits with 1 here; the release goes on to the tag.
    QVERIFY(GitSteps(h.context).releaseGit());
    QCOMPARE(h.lines,
             QStringList({excludeLine(dir()), QStringLiteral(" > git add ."),
                          QStringLiteral(" > git commit -m 'nothing new'"), QStringLiteral(" > git tag v2.0.0")}));
    // With no new commit, the tag goes to the commit that was already there.
    QCOMPARE(git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("v2.0.0^{commit}")}),
             git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}));
}

void TestGitSteps::releaseWithExistingTag()
{
    makeRepositoryWithRemote();
    int code = -1;
    // The tag stands on "start"; the change to main.cpp then gives the release a new commit, so
    // tag and HEAD differ.
    git(dir(), {QStringLiteral("tag"), QStringLiteral("v1.0.0")}, &code);
    QCOMPARE(code, 0);
    const QString tagged = git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("v1.0.0^{commit}")});
    QVERIFY(writeFile(dir() + QStringLiteral("main.cpp"), "changed\n"));
    StepHarness h(m_project.get());
    h.options.gitAddAll = true;
    h.options.add_git_tag = true;
    h.options.gitHochladen = true;
    h.options.version = QStringLiteral("1.0.0");
    h.options.commitMessage = QStringLiteral("again");
    QVERIFY(GitSteps(h.context).releaseGit());
    QVERIFY(GitSteps(h.context).pushRelease());
    // Entries 0 to 2 are the exclude file, "git add" and the commit; 3 and 4 are the tag and its
    // skip line. An existing tag does not make the release fail.
    QCOMPARE(h.lines.mid(3, 2), QStringList({QStringLiteral(" > git tag v1.0.0"),
                                             QStringLiteral("    ...skip: Tag already exists!")}));
    QCOMPARE(git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("v1.0.0^{commit}")}), tagged);
    // The tag is pushed although this run did not create it, and it arrives on its old commit.
    QCOMPARE(git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("v1.0.0^{commit}")}), tagged);
}

void TestGitSteps::releaseFailures_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("withRemote");
    QTest::addColumn<QStringList>("expected");
    // "v1.0 beta" is no valid tag name: git refuses it.
    QTest::newRow("version with a blank")
        << QStringLiteral("1.0 beta") << true
        << QStringList({QStringLiteral(" > git tag v1.0 beta"), QStringLiteral("    ...failed!")});
    // Removing the remote also removes the branch's upstream, which is why the push is tried with
    // -u here and without it in releaseCommitTagAndPush(). The tag is made before the push fails.
    QTest::newRow("push without a remote")
        << QStringLiteral("1.0.0") << false
        << QStringList({QStringLiteral(" > git tag v1.0.0"), QStringLiteral(" > git push -u origin main"),
                        QStringLiteral("    ...failed!")});
}

void TestGitSteps::releaseFailures()
{
    QFETCH(QString, version);
    QFETCH(bool, withRemote);
    QFETCH(QStringList, expected);
    makeRepositoryWithRemote();
    if (!withRemote) {
        int code = -1;
        git(dir(), {QStringLiteral("remote"), QStringLiteral("remove"), QStringLiteral("origin")}, &code);
        QCOMPARE(code, 0);
    }
    StepHarness h(m_project.get());
    // gitAddAll stays off, so neither the exclude file nor "git add" and the commit appear: the
    // log begins with the tag.
    h.options.add_git_tag = true;
    h.options.gitHochladen = true;
    h.options.version = version;
    // In the first row releaseGit() itself fails and && keeps the push from running; in the second
    // it succeeds and pushRelease() fails. Either way the whole must be false.
    QVERIFY(!(GitSteps(h.context).releaseGit() && GitSteps(h.context).pushRelease()));
    QCOMPARE(h.lines, expected);
    // A name that git refuses must leave no tag behind.
    if (version.contains(QLatin1Char(' ')))
        QCOMPARE(git(dir(), {QStringLiteral("tag"), QStringLiteral("-l")}), QString());
}

void TestGitSteps::publishRepository()
{
    makeRepositoryWithRemote();
    QVERIFY(writeFile(dir() + QStringLiteral("installer/repository/Updates.xml"), "<Updates/>\n"));
    StepHarness h(m_project.get());
    h.options.version = QStringLiteral("1.4.2");
    QVERIFY(GitSteps(h.context).publishRepository());
    // git runs in "installer", as the relative path shows. The logged commit line is a wording of
    // its own; the message the commit really gets is checked below.
    QCOMPARE(
        h.lines,
        QStringList({QStringLiteral(" > Updating git Repo..."), QStringLiteral(" > git add ./repository/"),
                     QStringLiteral(" > git commit -m \"update repository to version 1.4.2 --quiet\""),
                     QStringLiteral(" > git push origin main")}));
    QCOMPARE(git(m_remote, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B"),
                            QStringLiteral("main")}),
             QStringLiteral("Update repository to version 1.4.2"));
    QCOMPARE(git(m_remote, {QStringLiteral("show"), QStringLiteral("main:installer/repository/Updates.xml")}),
             QStringLiteral("<Updates/>"));
}

void TestGitSteps::publishUnchangedRepository()
{
    // Has to come before the helper, whose "add ." commits this file. Written afterwards, it would
    // be a change, and the publication would succeed.
    QVERIFY(writeFile(dir() + QStringLiteral("installer/repository/Updates.xml"), "<Updates/>\n"));
    makeRepositoryWithRemote();
    StepHarness h(m_project.get());
    h.options.version = QStringLiteral("1.4.2");
    // Nothing to commit ends the run here, unlike the release commit.
    QVERIFY(!GitSteps(h.context).publishRepository());
    // The first two lines, the heading and "git add", are skipped; after the failed commit there
    // must be no push line.
    QCOMPARE(h.lines.mid(2),
             QStringList({QStringLiteral(" > git commit -m \"update repository to version 1.4.2 --quiet\""),
                          QStringLiteral("    ...failed!")}));
}

void TestGitSteps::makeExistingRepository()
{
    m_remote = makeRemote();
    QVERIFY(!m_remote.isEmpty());
    // Written before "add .", so it is part of the old commit. It ignores no build output, so the
    // rules that keep the run's products out of the release have to come from somewhere else.
    QVERIFY(writeFile(dir() + QStringLiteral(".gitignore"), "*.user\n"));
    int code = -1;
    // The remote is added but nothing is pushed: it stays empty, the branch has no upstream, and
    // the two tags exist only here. The tests on the release check that these old tags are not
    // sent along.
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("master")},
          QStringList{QStringLiteral("add"), QStringLiteral(".")},
          QStringList{QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("old")},
          QStringList{QStringLiteral("tag"), QStringLiteral("0.1.0.1")},
          QStringList{QStringLiteral("tag"), QStringLiteral("0.1.0.2")},
          QStringList{QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), m_remote}}) {
        git(dir(), arguments, &code);
        QVERIFY2(code == 0, qPrintable(arguments.join(QLatin1Char(' '))));
    }
}

void TestGitSteps::writeRunProducts()
{
    // Covers build folder, makefiles, generated sources, checksums and the package repository,
    // each of which must be caught by an exclude rule.
    for (const char *file : {"release/app", "release/moc_predefs.h", "release/main.o", "Makefile",
                             "Makefile.Release", ".qmake.stash", "moc_window.cpp", "ui_window.h",
                             "installer/app-1.2.0-SHA256SUMS.txt",
                             "installer/repository/com.example.app/1.2.0content.7z"})
        QVERIFY(writeFile(dir() + QString::fromLatin1(file), "built by the run"));
    // The installers' names depend on the platform, so they are asked for rather than written out.
    for (const QString &installer : {Platform::offlineInstallerName(QStringLiteral("app")),
                                     Platform::onlineInstallerName(QStringLiteral("app"))})
        QVERIFY(writeFile(dir() + QStringLiteral("installer/") + installer, "built by the run"));
}

namespace {

// Files a release commit must never hold, however the project's .gitignore reads.
const QStringList kRunProducts = {
    QStringLiteral("release/"), QStringLiteral("Makefile"), QStringLiteral(".qmake.stash"),
    QStringLiteral("moc_"), QStringLiteral("ui_window.h"), QStringLiteral("installer/app"),
    QStringLiteral("installer/repository/")};

// Sends each step that GitSteps confirms to the given summary. The summary is held by reference
// and has to outlive the runs of the harness. Several harnesses may report to the same summary, as
// the row "publish" needs.
void confirmInto(StepHarness &h, RunSummary &summary)
{
    h.context.confirm = [&summary](RunSummary::Step step) { summary.confirm(step); };
}

} // namespace

void TestGitSteps::releaseOfAnExistingProject_data()
{
    // The word chooses the course of the test: "push" is the plain case, "retry" runs twice,
    // "local" pushes nothing, "publish" adds the publication, and "stale tag" sets the tag
    // beforehand.
    QTest::addColumn<QString>("run");
    QTest::addColumn<QStringList>("summary");
    QTest::newRow("first release, no upstream yet")
        << QStringLiteral("push")
        << QStringList({QStringLiteral("- Commit angelegt und hochgeladen"),
                        QStringLiteral("- Tag v1.3.0 angelegt und hochgeladen"),
                        QStringLiteral("- Commit und Tags hochgeladen")});
    // The first run already made commit and tag. The second therefore reports that neither is new,
    // and only the push is its own.
    QTest::newRow("again after a push that failed")
        << QStringLiteral("retry")
        << QStringList({QStringLiteral("- kein neuer Commit: nichts geändert"),
                        QStringLiteral("- Tag v1.3.0 gab es schon, nicht neu angelegt; hochgeladen"),
                        QStringLiteral("- Commit und Tags hochgeladen")});
    QTest::newRow("without the push")
        << QStringLiteral("local")
        << QStringList({QStringLiteral("- Commit angelegt (nur lokal)"), QStringLiteral("- Tag v1.3.0 angelegt (nur lokal)")});
    // The release itself does not push in this row. Its commit goes along when the publication
    // pushes the branch, but the tag is not sent and stays local.
    QTest::newRow("pushed by the repository's publication")
        << QStringLiteral("publish")
        << QStringList({QStringLiteral("- Commit angelegt und mit dem Repository hochgeladen"),
                        QStringLiteral("- Tag v1.3.0 angelegt (nur lokal)")});
    QTest::newRow("tag already on another commit")
        << QStringLiteral("stale tag")
        << QStringList({QStringLiteral("- Commit angelegt und hochgeladen"),
                        QStringLiteral("- Tag v1.3.0 gab es schon, nicht neu angelegt; hochgeladen"),
                        QStringLiteral("- Commit und Tags hochgeladen")});
}

void TestGitSteps::releaseOfAnExistingProject()
{
    QFETCH(QString, run);
    QFETCH(QStringList, summary);
    makeExistingRepository();
    const QString old = git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    // The tag is put on the old commit before the release makes its own.
    if (run == QLatin1String("stale tag")) {
        int code = -1;
        git(dir(), {QStringLiteral("tag"), QStringLiteral("v1.3.0")}, &code);
        QCOMPARE(code, 0);
    }
    QVERIFY(writeFile(dir() + QStringLiteral("main.cpp"), "// 1.3.0\nint main() { return 0; }\n"));
    QVERIFY(writeFile(dir() + QStringLiteral("installer/packages/com.example.app/data/app"), "program 1.3.0"));
    writeRunProducts();

    TaskOptions options;
    options.gitGroup = options.gitAddAll = options.add_git_tag = true;
    // True for "push", "retry" and "stale tag". In the row "publish" it is off so that the upload
    // of the commit can come only from publishRepository().
    options.gitHochladen = run != QLatin1String("local") && run != QLatin1String("publish");
    options.version = QStringLiteral("1.3.0");
    options.commitMessage = QStringLiteral("Release 1.3.0");
    // One complete release with a harness of its own, reporting to the summary it is given. The
    // push follows only if commit and tag succeeded; with gitHochladen off, pushRelease() still
    // returns true and sends nothing.
    const auto runRelease = [&](RunSummary &done, QStringList *lines = nullptr) {
        StepHarness h(m_project.get());
        h.options = options;
        confirmInto(h, done);
        const bool ok = GitSteps(h.context).releaseGit() && GitSteps(h.context).pushRelease();
        if (lines)
            *lines = h.lines;
        return ok;
    };

    RunSummary done;
    QStringList lines;
    if (run == QLatin1String("retry")) {
        // The remote cannot be reached: commit and tag stay here, the push fails.
        int code = -1;
        git(dir(), {QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
                    m_dir->path() + QStringLiteral("/gone.git")},
            &code);
        // A summary of its own: were the failed run to report to "done", its new commit and tag
        // would show up in the lines of the second run.
        RunSummary failed;
        QVERIFY(!runRelease(failed));
        // A step is confirmed as soon as it succeeds, so the failed push takes nothing back from
        // commit and tag.
        QVERIFY(failed.confirmed(RunSummary::Step::Committed) && failed.confirmed(RunSummary::Step::Tagged));
        QVERIFY(!failed.confirmed(RunSummary::Step::Pushed));
        git(dir(), {QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"), m_remote}, &code);
        // The next build leaves its output anew.
        writeRunProducts();
    }
    QVERIFY(runRelease(done, &lines));
    if (run == QLatin1String("publish")) {
        // A new file for the publication to commit. It lies in a folder that the release leaves
        // out, so publishRepository() has to add it all the same.
        QVERIFY(writeFile(dir() + QStringLiteral("installer/repository/com.example.app/1.3.0content.7z"), "1.3.0"));
        StepHarness h(m_project.get());
        h.options = options;
        // The same summary as the release's, as only both together can tell that the commit was
        // uploaded with the repository.
        confirmInto(h, done);
        QVERIFY(GitSteps(h.context).publishRepository());
    }
    // The first line of the summary is skipped; only the lines about git are compared.
    const QStringList summaryLines = done.lines(options, false).mid(1);
    QCOMPARE(summaryLines, summary);

    const QString head = git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    // The publication puts its own commit on top, so the release's commit is one step below HEAD
    // there. In the other rows it is HEAD itself.
    const QString release = run == QLatin1String("publish") ? git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("HEAD~1")}) : head;
    // One release commit on top of the old history, whatever the number of runs.
    QCOMPARE(git(dir(), {QStringLiteral("rev-parse"), release + QStringLiteral("~1")}), old);
    QCOMPARE(git(dir(), {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s"), release}),
             QStringLiteral("Release 1.3.0"));
    const QString tagged = git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("v1.3.0^{commit}")});
    // The tag stays where it was, and the log has to say so with the first seven characters of
    // both hashes.
    if (run == QLatin1String("stale tag")) {
        QCOMPARE(tagged, old);
        QVERIFY2(lines.contains(QStringLiteral(" !! Das Tag v1.3.0 steht auf einem anderen Commit (") + old.left(7) +
                                QStringLiteral(") als der aktuelle Stand (") + head.left(7) +
                                QStringLiteral("); es bleibt dort.")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(tagged, release);
    }

    // The release's tree holds the sources and the package, nothing the run builds.
    const QString tree = git(dir(), {QStringLiteral("ls-tree"), QStringLiteral("-r"), QStringLiteral("--name-only"), release});
    QVERIFY2(tree.contains(QStringLiteral("installer/packages/com.example.app/data/app")), qPrintable(tree));
    // Looked for as parts of the listing: "moc_" finds both "moc_window.cpp" and
    // "release/moc_predefs.h", and "installer/app" finds the installers and their checksums. The
    // package's path does not contain "installer/app", so it does not trip the check.
    for (const QString &product : kRunProducts)
        QVERIFY2(!tree.contains(product), qPrintable(product + QStringLiteral(" in:\n") + tree));
    // The run's rules go into .git/info/exclude; the user's own file must not change.
    QCOMPARE(readAll(dir() + QStringLiteral(".gitignore")), QByteArray("*.user\n"));
    QCOMPARE(git(dir(), {QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("--untracked-files=no")}),
             QString());
    QCOMPARE(git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")}),
             QStringLiteral("master"));

    // The remote has the branch where the runs left it and only the release's own tag.
    const QString remoteTags = git(m_remote, {QStringLiteral("tag")});
    if (options.gitHochladen) {
        QCOMPARE(git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("master")}), head);
        QCOMPARE(remoteTags, QStringLiteral("v1.3.0"));
        QCOMPARE(git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("v1.3.0^{commit}")}), tagged);
        // The branch had no upstream before, so the first push has to set it.
        QCOMPARE(git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("@{upstream}")}),
                 QStringLiteral("origin/master"));
    } else {
        QCOMPARE(remoteTags, QString());
        // Asked for a name it does not know, "git rev-parse" without --verify prints the name
        // itself. "master" as the answer thus means that the remote has no such branch, which is
        // right for the row "local".
        QCOMPARE(git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("master")}),
                 run == QLatin1String("publish") ? head : QStringLiteral("master"));
    }
}

void TestGitSteps::excludeRulesStayOneBlock()
{
    makeExistingRepository();
    const QString exclude = dir() + QStringLiteral(".git/info/exclude");
    // The user's own rules stay; the run's rules are added once and kept up to date.
    QVERIFY(writeFile(exclude, "# mine\nnotes.txt"));
    // The first run adds the block and logs one line; the second finds it up to date and must stay
    // silent.
    for (int run = 0; run < 2; ++run) {
        StepHarness h(m_project.get());
        QVERIFY(GitSteps(h.context).excludeRunProducts());
        QCOMPARE(h.lines.size(), qsizetype(run == 0 ? 1 : 0));
    }
    QByteArray text = readAll(exclude);
    // The user's last line has no line break, so one has to be put in before the block. Otherwise
    // "notes.txt" and the block's first line would run together and the user's rule would be lost.
    QVERIFY(text.startsWith("# mine\nnotes.txt\n# Fennwerk: "));
    // A single end marker after two runs shows that the block was not added again.
    QCOMPARE(text.count("# Fennwerk: Ende\n"), 1);
    QVERIFY(text.contains(templateText()));

    // A block that an older program wrote is replaced, not added to.
    const qsizetype begin = text.indexOf("# Fennwerk: ");
    // The first rule begins after the line break of the opening marker. Everything from there up
    // to the end marker is exchanged for "old-rule", while both marker lines stay, as they are
    // what the block is found by.
    const qsizetype firstRule = text.indexOf('\n', begin) + 1;
    text.replace(firstRule, text.indexOf("# Fennwerk: Ende") - firstRule, "old-rule\n");
    // The text after the end marker lets the test see that an update touches only what lies
    // between the markers.
    QVERIFY(writeFile(exclude, text + "# after\n"));
    StepHarness h(m_project.get());
    QVERIFY(GitSteps(h.context).excludeRunProducts());
    const QByteArray updated = readAll(exclude);
    QVERIFY(!updated.contains("old-rule"));
    QVERIFY(updated.contains(templateText()));
    QVERIFY(updated.startsWith("# mine\nnotes.txt\n"));
    // The block stays in its place, and the line behind it is kept.
    QVERIFY(updated.endsWith("# Fennwerk: Ende\n# after\n"));

    // A dry run lists the write and leaves the file.
    QVERIFY(writeFile(exclude, "# mine\n"));
    StepHarness dry(m_project.get());
    // The gate and the context each have their own dry-run setting, and the test sets both.
    dry.files.begin(true);
    dry.context.dryRun = true;
    QVERIFY(GitSteps(dry.context).excludeRunProducts());
    QCOMPARE(readAll(exclude), QByteArray("# mine\n"));
    // " ?> " marks an action that a dry run only lists, as in the gate's own test.
    QVERIFY(dry.lines.filter(QStringLiteral(" ?> ")).size() >= 1);
}

void TestGitSteps::setupKeepsTheBranchOfAnExistingRepository()
{
    makeExistingRepository();
    m_project->gitRemoteUrl = m_remote;
    // Leaves the setup with the remote and the push only, so that HEAD must be the same commit
    // before and after.
    m_project->gitAddGitignore = false;
    StepHarness h(m_project.get());
    QVERIFY(GitSteps(h.context).gitSetup());
    QVERIFY2(!h.lines.contains(QStringLiteral(" > git checkout -b main")), qPrintable(h.lines.join(QLatin1Char('\n'))));
    QVERIFY(h.lines.contains(QStringLiteral(" > git push -u origin master")));
    QCOMPARE(git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")}),
             QStringLiteral("master"));
    // The old commit has arrived as it was: the setup put no README commit on top, because the
    // repository already had a history.
    QCOMPARE(git(m_remote, {QStringLiteral("rev-parse"), QStringLiteral("master")}),
             git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}));
    // With --verify and --quiet git prints nothing for a name it cannot resolve, so an empty
    // answer means that no branch "main" was made.
    QCOMPARE(git(dir(), {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"), QStringLiteral("main")}),
             QString());
}

FENNWERK_TEST_MAIN(TestGitSteps)
#include "tst_gitsteps.moc"
