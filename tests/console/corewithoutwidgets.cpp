// The core without the windows: a program linked with fennwerk_core alone (no test support, no
// GUI library) runs the terminal's list command and a dry run's pieces, and Qt Widgets is not
// among the libraries it loaded. Built and run by tests/console/tests.cmake.
#include "console/consoleprogram.h"
#include "data/appdatadirectory.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

class TestCoreWithoutWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void widgetsAreNotLoaded();
    void terminalListRunsWithoutWidgets();

private:
    QTemporaryDir m_home;
};

void TestCoreWithoutWidgets::initTestCase()
{
    QVERIFY(m_home.isValid());
    // A world of its own: the list and data folders of this test only.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
    qputenv("FENNWERK_DATA_ROOT", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
    QStandardPaths::setTestModeEnabled(true);
}

void TestCoreWithoutWidgets::widgetsAreNotLoaded()
{
#ifdef Q_OS_WIN
    QVERIFY(GetModuleHandleW(L"Qt6Widgets.dll") == nullptr);
    QVERIFY(GetModuleHandleW(L"Qt6Core.dll") != nullptr);
#else
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        QSKIP("this system shows no map of a process's libraries");
    const QByteArray loaded = maps.readAll();
    QVERIFY(loaded.contains("libQt6Core"));
    QVERIFY2(!loaded.contains("libQt6Widgets"), "the core pulled in Qt Widgets");
#endif
}

void TestCoreWithoutWidgets::terminalListRunsWithoutWidgets()
{
    // No project yet: the list command says so and succeeds, with the data folder made.
    QCOMPARE(ConsoleProgram::run({QStringLiteral("Fennwerk"), QStringLiteral("--list")}), 0);
    QVERIFY(QFile::exists(appDataDirectory()));
}

QTEST_GUILESS_MAIN(TestCoreWithoutWidgets)
#include "corewithoutwidgets.moc"
