/*
 * Checks what a ProjektData record derives from its fields: target name, project directory and
 * built program from proFilePath, and the version number from the source file named by
 * versionFile. Tests that need files write them to a temporary folder that init() creates and
 * cleanup() drops. The last two tests cover the validity marker, the long constructor and the
 * debug lines of construction and destruction.
 */
#include "data/projektdata.h"
#include "platform/paths.h"

#include "tests/support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestProjektData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void targetName_data();
    void targetName();
    void projectDirectoryEndsWithSlash();
    void executablePath_data();
    void executablePath();
    void currentVersion_data();
    void currentVersion();
    void currentVersionWithAbsoluteVersionFile();
    void emptyRecordIsNotValid();
    void constructorsAndDestructorTrace();

private:
    void writeFile(const QString &relativePath, const QByteArray &content);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProjektData::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProjektData::cleanup()
{
    // A failed test leaves its folder on disk for inspection. This must be set before reset(),
    // since the destructor of QTemporaryDir does the removal.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
    m_dir.reset();
}

// Creates missing parent folders first. A failing QVERIFY in here returns only from this helper:
// the test counts as failed, but the caller goes on.
void TestProjektData::writeFile(const QString &relativePath, const QByteArray &content)
{
    const QString path = m_dir->filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void TestProjektData::targetName_data()
{
    QTest::addColumn<QString>("proFilePath");
    QTest::addColumn<QString>("target");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("forward slashes") << "C:/dev/App/App.pro"
                                     << "App";
    QTest::newRow("backslashes") << "C:\\dev\\App\\App.pro"
                                 << "App";
    QTest::newRow("doubled slashes") << "C:\\\\dev//App//App.pro"
                                     << "App";
    // The text ".pro" goes wherever it stands, not just at the end: "my.project.pro" loses it
    // twice, which leaves "my" and "ject".
    QTest::newRow("every .pro removed") << "my.project.pro"
                                        << "myject";
    QTest::newRow("in a folder named .pro") << "/home/x.pro/Tool.pro"
                                            << "Tool";
    QTest::newRow("no folder") << "App.pro"
                               << "App";
    QTest::newRow("trailing slash") << "C:/dev/App/"
                                    << "";
}

void TestProjektData::targetName()
{
    QFETCH(QString, proFilePath);
    QFETCH(QString, target);
    ProjektData record{QString()};
    record.proFilePath = proFilePath;
    QCOMPARE(record.targetName(), target);
}

void TestProjektData::projectDirectoryEndsWithSlash()
{
    ProjektData record{QString()};
    // Neither the folder nor the .pro file exists here, so the result must not depend on finding
    // them.
    record.proFilePath = m_dir->filePath(QStringLiteral("App/App.pro"));
    QCOMPARE(record.projectDirectory(), m_dir->path() + QStringLiteral("/App/"));
}

void TestProjektData::executablePath_data()
{
    QTest::addColumn<QStringList>("built");
    QTest::addColumn<QString>("expected");
    QTest::newRow("neither") << QStringList() << QString();
    QTest::newRow("debug only") << QStringList{"debug"} << "debug";
    QTest::newRow("release only") << QStringList{"release"} << "release";
    QTest::newRow("both: release wins") << QStringList{"debug", "release"} << "release";
}

void TestProjektData::executablePath()
{
    QFETCH(QStringList, built);
    QFETCH(QString, expected);
    const QString program = QStringLiteral("App") + Platform::executableSuffix();
    for (const QString &folder : std::as_const(built))
        writeFile(QStringLiteral("App/%1/%2").arg(folder, program), "binary");

    ProjektData record{QString()};
    record.proFilePath = m_dir->filePath(QStringLiteral("App/App.pro"));
    // An empty expectation has to stay empty. Put through arg() it would turn into a path with an
    // empty folder name and never match.
    const QString want =
        expected.isEmpty() ? QString() : m_dir->filePath(QStringLiteral("App/%1/%2").arg(expected, program));
    QCOMPARE(record.executablePath(), want);
}

// The rows pin the search: the first line that holds both the identifier and a quote decides, and
// no later line is tried. The text between its last two quotes counts as a version only with
// exactly two dots. Otherwise the result is "0.0.0", as it is for a missing file or a folder.
void TestProjektData::currentVersion_data()
{
    QTest::addColumn<QString>("versionFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("version");

    const QByteArray define = "#include <QApplication>\n#define PROGRAM_VERSION \"1.4.2\"\nint main() {}\n";
    QTest::newRow("define") << "main.cpp" << define << "PROGRAM_VERSION"
                            << "1.4.2";
    QTest::newRow("identifier ignores case") << "main.cpp" << define << "program_version"
                                             << "1.4.2";
    // Every line contains an empty identifier, so the quote alone selects: "int a;" has none and
    // is passed over, the next line gives 2.0.1.
    QTest::newRow("empty identifier takes the first quoted line")
        << "main.cpp" << QByteArray("int a;\nconst char *v = \"2.0.1\";\n") << ""
        << "2.0.1";
    QTest::newRow("one dot") << "main.cpp" << QByteArray("#define PROGRAM_VERSION \"1.4\"\n")
                             << "PROGRAM_VERSION"
                             << "0.0.0";
    QTest::newRow("three dots") << "main.cpp" << QByteArray("#define PROGRAM_VERSION \"1.4.2.7\"\n")
                                << "PROGRAM_VERSION"
                                << "0.0.0";
    QTest::newRow("first quoted line ends the search")
        << "main.cpp" << QByteArray("#define PROGRAM_VERSION \"1.4\"\n#define PROGRAM_VERSION \"1.4.2\"\n")
        << "PROGRAM_VERSION"
        << "0.0.0";
    QTest::newRow("line without quote is passed over")
        << "src/version.h"
        << QByteArray("// PROGRAM_VERSION comes below\n#define PROGRAM_VERSION \"3.2.1\"\n")
        << "PROGRAM_VERSION"
        << "3.2.1";
    // Of the six quotes on this line the last two enclose 9.8.7; the pairs around x and the
    // identifier play no part.
    QTest::newRow("text between the last two quotes")
        << "main.cpp" << QByteArray("QString v = QString(\"x\") + \"PROGRAM_VERSION\" + \"9.8.7\";\n")
        << "PROGRAM_VERSION"
        << "9.8.7";
    // With one quote the whole text before it counts.
    QTest::newRow("single quote on the line")
        << "main.cpp" << QByteArray("PROGRAM_VERSION 1.2.3\" trailing\n") << "PROGRAM_VERSION"
        << "PROGRAM_VERSION 1.2.3";
    QTest::newRow("no matching line") << "main.cpp" << define << "OTHER_VERSION"
                                      << "0.0.0";
    QTest::newRow("empty version file names the folder") << "" << QByteArray() << "X"
                                                         << "0.0.0";
    QTest::newRow("missing file") << "missing.cpp" << QByteArray() << "X"
                                  << "0.0.0";
    QTest::newRow("a folder") << "src" << QByteArray() << "X"
                              << "0.0.0";
}

void TestProjektData::currentVersion()
{
    QFETCH(QString, versionFile);
    QFETCH(QByteArray, content);
    QFETCH(QString, identifier);
    QFETCH(QString, version);

    // Made for rows without content too, since the "a folder" row needs App/src to exist.
    QDir().mkpath(m_dir->filePath(QStringLiteral("App/src")));
    // Rows with empty content write nothing: the missing file has to stay missing, and the other
    // two names lead to folders, which cannot be opened as files.
    if (!content.isEmpty())
        writeFile(QStringLiteral("App/") + versionFile, content);

    ProjektData record{QString()};
    record.proFilePath = m_dir->filePath(QStringLiteral("App/App.pro"));
    record.versionFile = versionFile;
    record.versionIdentifier = identifier;
    QCOMPARE(record.currentVersion(), version);
}

void TestProjektData::currentVersionWithAbsoluteVersionFile()
{
    writeFile(QStringLiteral("App/src/main.cpp"), "#define PROGRAM_VERSION \"1.0.0\"\n");
    ProjektData record{QString()};
    record.proFilePath = m_dir->filePath(QStringLiteral("App/App.pro"));
    record.versionIdentifier = QStringLiteral("PROGRAM_VERSION");
    // An absolute path must be taken as it is; put behind the project directory, it would name a
    // file that does not exist and give "0.0.0".
    record.versionFile = m_dir->filePath(QStringLiteral("App/src/main.cpp"));
    QCOMPARE(record.currentVersion(), QStringLiteral("1.0.0"));
}

void TestProjektData::emptyRecordIsNotValid()
{
    ProjektData record(QStringLiteral("1.3.0"));
    QVERIFY(!record.isValid());
    QCOMPARE(record.validityMagic, qint64(-1));
    QCOMPARE(record.dataVersion, QStringLiteral("1.3.0"));
    QCOMPARE(record.projectId, qint64(0));
    QVERIFY(record.getOwnerList() == nullptr);
    // The marker alone decides: isValid() turns true with this value although the other fields are
    // still as the constructor left them.
    record.validityMagic = 1225356987344;
    QVERIFY(record.isValid());
}

void TestProjektData::constructorsAndDestructorTrace()
{
    // ignoreMessage() also demands the line: the test fails if an announced message never appears,
    // so the trace is checked here and not merely hidden.
    QTest::ignoreMessage(QtDebugMsg, "       ProjektData()");
    QTest::ignoreMessage(QtDebugMsg, "       ~ProjektData()");
    {
        ProjektData record{QString()};
    }
    QTest::ignoreMessage(QtDebugMsg, "       ProjektData()");
    // The record below lives until the function returns, so its destructor line comes after the
    // last check and has to be announced beforehand.
    QTest::ignoreMessage(QtDebugMsg, "       ~ProjektData()");
    // Long runs of bool arguments are easy to shift. The three true ones are startAfterInstall,
    // installerEnabled and overwriteReadme, and the checks below would read false if one of them
    // slid to a neighbouring place.
    ProjektData full(QStringLiteral("App"), QStringLiteral("C:/dev/App/App.pro"), 42, QString(), QString(),
                     QString(), QString(), QString(), QString(), QString(), QString(), QString(), false,
                     false, false, false, false, false, false, false, true, QString(), false, false, false,
                     false, false, QString(), true, QString(), true, QStringLiteral("main.cpp"),
                     QStringLiteral("1.3.0"));
    QVERIFY(full.isValid());
    QVERIFY(full.getStartAfterInstall());
    QVERIFY(full.getOverwriteReadme());
    QVERIFY(full.installerEnabled);
    QCOMPARE(full.getVersionFile(), QStringLiteral("main.cpp"));
    QVERIFY(full.getOwnerList() == nullptr);
}

FENNWERK_TEST_MAIN(TestProjektData)
#include "tst_projektdata.moc"
