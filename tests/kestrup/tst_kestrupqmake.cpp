/*
 * Copies the library's source folders into a temporary directory, builds them there with qmake and
 * make, then builds and runs a small program against the result. Child processes go through
 * runIn(), and each step's exit code is checked before the next step uses what it produced. The
 * program prints a version line and a sorted list of resource checksums; the test makes the same
 * list in its own process and compares the two. The data function supplies a release and a debug
 * row, and each row runs the whole chain in a fresh directory.
 */
#include "kestrup/stylehandler.h"
#include "resources/resourcebundles.h"
#include "steps/restructuresteps.h"

#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"
#include "tests/support/stepharness.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace StepTestTools;

namespace {

// Every resource file below ":/" with the checksum of its content, Qt's own left out.
QStringList resourceListing()
{
    // Each entry is the path, a space and the SHA-1 in hexadecimal. kProgram repeats this format,
    // so a change here needs the same change there or the final comparison fails.
    QStringList entries;
    QDirIterator it(QStringLiteral(":/"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Qt's own resources depend on which Qt libraries a process has loaded, so they may differ
        // between the test and the program.
        if (path.startsWith(QLatin1String(":/qt-project.org/")))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        entries << path + QLatin1Char(' ') +
                       QString::fromLatin1(
                           QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    }
    // The directory iterator promises no order; sorting makes lists from two processes comparable.
    entries.sort();
    return entries;
}

// A program that uses the library the way a user's project does: its headers through the
// library folder alone, its classes, and its bundles, which it lists as resourceListing() does.
const QByteArray kProgram = R"(#include "kestrup.h"
#include "stylehandler.h"
#include "../resources/resourcebundles.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ResourceBundles::registerAll();
    StyleHandler looks(QStringLiteral("Org"), QStringLiteral("App"), true, QStringList());
    Kestrup updater(QString(), QStringLiteral("Org"), QStringLiteral("App"), false);
    QTextStream out(stdout);
    out << "Kestrup " << StyleHandler::versionString() << " " << int(updater.status()) << "\n";
    QStringList entries;
    QDirIterator it(QStringLiteral(":/"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(QLatin1String(":/qt-project.org/")))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        entries << path + QLatin1Char(' ') +
                       QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    }
    entries.sort();
    for (const QString &entry : entries)
        out << entry << "\n";
    return 0;
}
)";

// Prefers the fixed path to a search of PATH. The result is empty when neither finds an
// executable, which the test checks before using it.
QString qmakeProgram()
{
    const QString debians = QStringLiteral("/usr/lib/qt6/bin/qmake");
    if (QFileInfo(debians).isExecutable())
        return debians;
    return QStandardPaths::findExecutable(QStringLiteral("qmake6"));
}

struct Outcome
{
    // Stays -1 unless the process ended normally, so a timeout, a crash or a failed start never
    // looks like success.
    int exitCode = -1;
    QString output;
};

// The output of both channels, or of the standard output alone (the trace lines go to the other).
Outcome runIn(const QString &folder, const QString &program, const QStringList &arguments,
              bool standardOutputOnly = false)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(standardOutputOnly ? QProcess::SeparateChannels : QProcess::MergedChannels);
    process.start(program, arguments);
    Outcome outcome;
    // The limit is five minutes. The wait also fails when the program could not be started; kill()
    // then has nothing to do and the output is empty.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished(-1);
        outcome.output = QString::fromLocal8Bit(process.readAll());
        return outcome;
    }
    // After a crash exitCode() has no valid meaning, so the exit status is looked at first.
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Adds the error text to a failed run's output, because the callers print that output as their
    // failure message. With merged channels nothing is left to read here.
    if (outcome.exitCode != 0)
        outcome.output += QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

// Copies the folders the library's project reads, as they are in the source tree, without what
// an in-source build may have left there.
bool copyTree(const QString &from, const QString &to)
{
    // Compared with the first part of the relative path only: "release/a.o" is skipped,
    // "sub/release/a.o" is copied. The Makefile test likewise looks at the start of the whole
    // relative path.
    const QStringList leftovers = {QStringLiteral("release"), QStringLiteral("debug"),
                                   QStringLiteral(".qmake.stash")};
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(from).relativeFilePath(path);
        if (leftovers.contains(relative.section(QLatin1Char('/'), 0, 0)) ||
            relative.startsWith(QLatin1String("Makefile")))
            continue;
        // QFile::copy() does not overwrite, so the target must be a fresh folder. The first
        // failure ends the copy and leaves what was already written; a source folder without files
        // counts as success.
        if (!QDir().mkpath(QFileInfo(to + QLatin1Char('/') + relative).absolutePath()) ||
            !QFile::copy(path, to + QLatin1Char('/') + relative))
            return false;
    }
    return true;
}

} // namespace

class TestKestrupQmake : public QObject
{
    Q_OBJECT

private slots:
    void libraryBuildsAndProjectLinksIt_data();
    void libraryBuildsAndProjectLinksIt();
};

void TestKestrupQmake::libraryBuildsAndProjectLinksIt_data()
{
    QTest::addColumn<QStringList>("qmakeArguments");
    QTest::addColumn<QString>("buildFolder");
    // The second column is the folder below the project in which the library file is expected for
    // these arguments.
    QTest::newRow("release") << QStringList() << QStringLiteral("release");
    QTest::newRow("debug") << QStringList{QStringLiteral("CONFIG+=debug")} << QStringLiteral("debug");
}

void TestKestrupQmake::libraryBuildsAndProjectLinksIt()
{
    QFETCH(QStringList, qmakeArguments);
    QFETCH(QString, buildFolder);
    const QString qmake = qmakeProgram();
    const QString make = QStandardPaths::findExecutable(QStringLiteral("make"));
#ifdef Q_OS_WIN
    QSKIP(TestPlatform::kNoQmake);
#endif
    QVERIFY2(!qmake.isEmpty(), "Debian's qmake (package qmake6) is needed");
    QVERIFY2(!make.isEmpty(), "make (package build-essential) is needed");
    // At least two and at most eight jobs: one thread gives -j2, four give -j4, 32 give -j8.
    const QString jobs = QStringLiteral("-j") + QString::number(qBound(2, QThread::idealThreadCount(), 8));

    // The library's folders as a copy of the source tree.
    QTemporaryDir world;
    // The directory and all that is built in it are removed when the function returns, also after
    // a failed check.
    QVERIFY(world.isValid());
    const QString source = QDir::cleanPath(QStringLiteral(FENNWERK_TEST_DATA_DIR "/.."));
    const QString copy = world.path() + QStringLiteral("/Fennwerk");
    for (const QString &folder : {QStringLiteral("kestrup"), QStringLiteral("platform"),
                                  QStringLiteral("widgets"), QStringLiteral("resources")})
        QVERIFY(copyTree(source + QLatin1Char('/') + folder, copy + QLatin1Char('/') + folder));
    // The trailing slash matters: the build folder and file names are appended directly, and the
    // project file is searched for this exact text.
    const QString library = copy + QStringLiteral("/kestrup/");

    Outcome outcome = runIn(library, qmake, qmakeArguments + QStringList{QStringLiteral("Kestrup.pro")});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.output));
    outcome = runIn(library, make, {jobs});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.output));
    // Make's exit code alone does not tell in which folder the library landed, and the program's
    // Makefile must name this very file later.
    QVERIFY2(QFileInfo(library + buildFolder + QStringLiteral("/libKestrup.a")).isFile(),
             qPrintable(outcome.output));

    // A small project gets the library lines from the setup step, with the folder as the
    // settings name it.
    const QString app = world.path() + QStringLiteral("/App/");
    // Written without any library lines, so that those found afterwards can only come from the
    // setup step.
    QVERIFY(
        writeFile(app + QStringLiteral("App.pro"), "QT += widgets\nCONFIG += c++17\nSOURCES += main.cpp\n"));
    QVERIFY(writeFile(app + QStringLiteral("main.cpp"), kProgram));
    settingsStore().setValue(QStringLiteral("KestrupLibPath"), library);
    auto record = makeProject(app + QStringLiteral("App.pro"));
    record->addUpdaterLib = true;
    StepHarness harness(record.get());
    QVERIFY2(RestructureSteps(harness.context).restructureProject(),
             qPrintable(harness.lines.join(QLatin1Char('\n'))));
    QVERIFY(readAll(app + QStringLiteral("App.pro")).contains("PRE_TARGETDEPS += " + library.toUtf8()));

    // Uses the same arguments as the library build, so that the program looks in the folder that
    // was filled above.
    outcome = runIn(app, qmake, qmakeArguments + QStringList{QStringLiteral("App.pro")});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.output));
    outcome = runIn(app, make, {jobs});
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.output));
    // It really is linked against the library: the library's file is one of its prerequisites.
    QVERIFY(readAll(app + QStringLiteral("Makefile"))
                .contains(library.toUtf8() + buildFolder.toUtf8() + "/libKestrup.a"));

    outcome = runIn(app, app + QStringLiteral("App"), {}, true);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.output));
    QStringList lines = outcome.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // takeFirst() needs a list that is not empty. It also removes the version line, which leaves
    // only resource entries for the last comparison.
    QVERIFY(!lines.isEmpty());
    // The version the CMake build reports, and an updater that has not searched yet.
    QCOMPARE(lines.takeFirst(),
             QStringLiteral("Kestrup ") + StyleHandler::versionString() + QStringLiteral(" 0"));
    // The same resources, byte for byte, as the library that CMake builds into Fennwerk.
    ResourceBundles::registerAll();
    const QStringList expected = resourceListing();
    // Keeps two lists that are equally empty or short from passing as equal.
    QVERIFY(expected.size() > 400);
    QCOMPARE(lines, expected);
}

FENNWERK_TEST_MAIN(TestKestrupQmake)

#include "tst_kestrupqmake.moc"
