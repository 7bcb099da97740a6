/*
 * Runs StyleHandler::setAutostart() against a real desktop entry in the generic configuration
 * folder, and compares the command from Platform::autostartCommand() with literal expectations.
 * initTestCase() first makes sure that the test program's own path passes through the quoting
 * unchanged, because currentExecLine() rebuilds the expected Exec line without any escaping.
 * init() gives each test function and data row a new handler, and cleanup() clears the autostart
 * path, which is the state the tests share on disk.
 */
#include "kestrup/stylehandler.h"
#include "platform/autostart.h"
#include "tests/support/messagecollector.h"
#include "tests/support/testmain.h"
#include "tests/support/testplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

const QString kApplication = QStringLiteral("Fennwerk");

QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString entryPath()
{
    return autostartFolder() + QStringLiteral("/Fennwerk.desktop");
}

// A file that cannot be opened reads as empty, so a missing entry shows up as a failed comparison
// in the caller.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY marks the test as failed but returns only from this helper, so the calling test
// runs on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Collects every Exec line instead of stopping at the first, so that a comparison with a
// one-element list also fails on a duplicate or a leftover line.
QStringList execLines(const QString &path)
{
    QStringList lines;
    const QStringList all = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
    for (const QString &line : all) {
        if (line.startsWith(QLatin1String("Exec=")))
            lines << line;
    }
    return lines;
}

// The Exec line for the running test program, whose path needs no escaping.
QString currentExecLine()
{
    return QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath() +
           QStringLiteral("\" /minimized");
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void enableWritesEntry();
    void enableTwiceKeepsOneCurrentEntry();
    void disableRemovesEntry();
    void disableWithoutEntry();
    void unwritableStore_data();
    void unwritableStore();
    void execQuoting_data();
    void execQuoting();

private:
    std::unique_ptr<StyleHandler> m_handler;
};

void TestAutostart::initTestCase()
{
#ifdef Q_OS_WIN
    // A skip in initTestCase() skips all test functions of the class, not just this check.
    QSKIP("the desktop entries of other systems; the Run key has its test in tst_settingsstore");
#endif
    const QString path = QCoreApplication::applicationFilePath();
    QVERIFY2(Platform::autostartCommand(path) == QLatin1Char('"') + path + QStringLiteral("\" /minimized"),
             "the test program's path needs escaping; the checks below assume it does not");
}

void TestAutostart::init()
{
    m_handler = std::make_unique<StyleHandler>(QStringLiteral("V$LDAR"), kApplication, false, QStringList());
}

void TestAutostart::cleanup()
{
    m_handler.reset();
    // Write permission has to come back first: unwritableStore() takes it from the folder, and
    // nothing inside a read-only folder can be deleted.
    QFile::setPermissions(autostartFolder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(autostartFolder()).removeRecursively();
    // Covers the rows of unwritableStore() that put a plain file where the folder belongs;
    // removing a directory tree does not apply to it.
    QFile::remove(autostartFolder());
}

void TestAutostart::enableWritesEntry()
{
    // The expected message has to be registered before the call that prints it, and the test fails
    // if it never comes.
    QTest::ignoreMessage(QtDebugMsg,
                         qUtf8Printable(QStringLiteral("autostart updated to ") +
                                        QDir::toNativeSeparators(QCoreApplication::applicationFilePath())));
    QVERIFY(m_handler->setAutostart(true));

    const QStringList lines = QString::fromUtf8(readFile(entryPath())).split(QLatin1Char('\n'));
    // The group header must be the first line, while the keys below it may stand in any order.
    QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=Fennwerk")));
    QCOMPARE(execLines(entryPath()), QStringList{currentExecLine()});
}

void TestAutostart::enableTwiceKeepsOneCurrentEntry()
{
    // An entry left by the program when it lived elsewhere.
    QVERIFY(QDir().mkpath(autostartFolder()));
    writeFile(entryPath(), "[Desktop Entry]\nType=Application\nName=Fennwerk\n"
                           "Exec=\"/old/place/Fennwerk\" /minimized\n");

    // The first call meets an entry with an outdated path, the second one an entry that is already
    // current. Neither may leave a second file or a second Exec line.
    QVERIFY(m_handler->setAutostart(true));
    QVERIFY(m_handler->setAutostart(true));
    // Hidden files are listed too, so a helper file left behind by the writing would fail the
    // comparison.
    QCOMPARE(QDir(autostartFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Fennwerk.desktop")});
    QCOMPARE(execLines(entryPath()), QStringList{currentExecLine()});
}

void TestAutostart::disableRemovesEntry()
{
    QVERIFY(m_handler->setAutostart(true));
    QVERIFY(QFileInfo::exists(entryPath()));

    // Created only after the entry was enabled, because enabling prints a debug line and disabling
    // must print none.
    MessageCollector messages;
    QVERIFY(m_handler->setAutostart(false));
    QVERIFY(!QFileInfo::exists(entryPath()));
    QCOMPARE(messages.debugLines(), QStringList());
}

// Disabling an entry that does not exist counts as success and stays silent.
void TestAutostart::disableWithoutEntry()
{
    MessageCollector messages;
    QVERIFY(m_handler->setAutostart(false));
    QCOMPARE(messages.debugLines(), QStringList());
    QVERIFY(!QFileInfo::exists(entryPath()));
}

// Combines two ways to block the store with both requests, since writing and removing have to fail
// alike.
void TestAutostart::unwritableStore_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<bool>("enable");
    QTest::newRow("read-only folder, enable") << true << true;
    QTest::newRow("read-only folder, disable") << true << false;
    QTest::newRow("file in place of the folder, enable") << false << true;
    QTest::newRow("file in place of the folder, disable") << false << false;
}

void TestAutostart::unwritableStore()
{
    QFETCH(bool, readOnlyFolder);
    QFETCH(bool, enable);

    QString watched;
    if (readOnlyFolder) {
        if (TestPlatform::isSuperUser())
            QSKIP("permissions do not bind the super-user");
        QVERIFY(QDir().mkpath(autostartFolder()));
        watched = entryPath();
        writeFile(watched, "[Desktop Entry]\nType=Application\nName=Fennwerk\nExec=\"/old/place/Fennwerk\" "
                           "/minimized\n");
        // Only the folder loses its write permission; the entry file keeps its own. Rewriting the
        // entry in place would therefore still work, and the enable row would then fail on the
        // changed content.
        QVERIFY(QFile::setPermissions(autostartFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        // The parent folder must exist before a plain file can take the place of the autostart
        // folder.
        QVERIFY(QDir().mkpath(QFileInfo(autostartFolder()).path()));
        watched = autostartFolder();
        writeFile(watched, "not a folder\n");
    }
    // Taken after the setup, so that the comparison below proves a refused request leaves the
    // content as it was.
    const QByteArray before = readFile(watched);

    QTest::ignoreMessage(QtDebugMsg, "NICHT SCHREIBBAR!!!");
    QVERIFY(!m_handler->setAutostart(enable));
    QCOMPARE(readFile(watched), before);
    QVERIFY(QFileInfo(watched).isFile());
}

void TestAutostart::execQuoting_data()
{
    QTest::addColumn<QString>("programPath");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "/opt/fennwerk/Fennwerk"
                           << "\"/opt/fennwerk/Fennwerk\" /minimized";
    QTest::newRow("blank") << "/home/ich/Meine Programme/Fennwerk"
                           << "\"/home/ich/Meine Programme/Fennwerk\" /minimized";
    // Without the C++ escapes, a"b turns into a\\"b: one backslash escapes the quote inside the
    // argument, and the value syntax doubles that backslash. The backtick and the dollar sign are
    // treated the same way.
    QTest::newRow("shell characters") << "/opt/a\"b`c$d/Fennwerk"
                                      << "\"/opt/a\\\\\"b\\\\`c\\\\$d/Fennwerk\" /minimized";
    // A backslash is escaped for the quoted argument and again for the file's value syntax.
    QTest::newRow("backslash") << "/opt/a\\b/Fennwerk"
                               << "\"/opt/a\\\\\\\\b/Fennwerk\" /minimized";
    // A percent sign introduces a field code in an Exec value, so a literal one has to be doubled.
    QTest::newRow("percent") << "/opt/100%/Fennwerk"
                             << "\"/opt/100%%/Fennwerk\" /minimized";
    // The line feed becomes a backslash and the letter n, which keeps the whole path on one Exec
    // line.
    QTest::newRow("line break") << "/opt/a\nExec=evil/Fennwerk"
                                << "\"/opt/a\\nExec=evil/Fennwerk\" /minimized";
}

void TestAutostart::execQuoting()
{
    QFETCH(QString, programPath);
    QFETCH(QString, expected);
    QCOMPARE(Platform::autostartCommand(programPath), expected);
}

FENNWERK_TEST_MAIN(TestAutostart)
#include "tst_autostart.moc"
