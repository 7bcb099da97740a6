#include "app/mainsettingsdialog.h"
#include "data/identity.h"
#include "data/toolpaths.h"
#include "platform/settingsstore.h"

#include "tests/support/messagecollector.h"
#include "tests/support/testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

// The updater library's sources that come with the program: this test program lies in a folder
// of its own with "Kestrup/kestrup/Kestrup.pro" beside it, as Fennwerk.exe in the Windows package.
class TestBundledLibrary : public QObject
{
    Q_OBJECT

private slots:
    void init() { settings().clear(); }
    void cleanup() { settings().clear(); }

    void emptyFieldStandsForTheBundledLibrary_data();
    void emptyFieldStandsForTheBundledLibrary();
    void chosenFolderWins();

private:
    static QSettings settings()
    {
        return Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    }
    static QString bundled()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/Kestrup/kestrup/");
    }
};

void TestBundledLibrary::emptyFieldStandsForTheBundledLibrary_data()
{
    QTest::addColumn<bool>("storedEmpty");
    QTest::newRow("never set") << false;
    QTest::newRow("cleared") << true;
}

void TestBundledLibrary::emptyFieldStandsForTheBundledLibrary()
{
    QFETCH(bool, storedEmpty);
    if (storedEmpty)
        settings().setValue(QStringLiteral("KestrupLibPath"), QString());

    QCOMPARE(bundledUpdaterLibraryDirectory(), bundled());
    {
        MessageCollector log;
        QCOMPARE(updaterLibraryDirectory(), bundled());
        // The setting itself is still unset, and the log says so.
        QCOMPARE(log.debugLines(), QStringList{QStringLiteral("KestrupLibPath wurde nicht festgelegt!")});
    }

    // The settings check lets a project be added with nothing but the package.
    MainSettingsDialog dialog(nullptr);
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("lineEditKestrupLib"));
    QVERIFY(field);
    QCOMPARE(field->text(), QString());
    QCOMPARE(field->placeholderText(), QStringLiteral("leer: ") + QDir::toNativeSeparators(bundled()));
    QCOMPARE(field->styleSheet(), QStringLiteral("QLineEdit { border: 1px solid darkGreen; }"));
    QVERIFY(!dialog.invalidPathFields().contains(QStringLiteral("KestrupLibPath")));
    // Nothing is written in its place: a package moved elsewhere keeps working.
    QCOMPARE(settings().value(QStringLiteral("KestrupLibPath")).toString(), QString());
}

void TestBundledLibrary::chosenFolderWins()
{
    const QString chosen = QCoreApplication::applicationDirPath() + QStringLiteral("/Kestrup/");
    settings().setValue(QStringLiteral("KestrupLibPath"), chosen);
    QCOMPARE(updaterLibraryDirectory(), chosen);

    MainSettingsDialog dialog(nullptr);
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("lineEditKestrupLib"));
    QVERIFY(field);
    QCOMPARE(field->text(), chosen);
    // That folder holds no Kestrup.pro of its own.
    QCOMPARE(field->styleSheet(), QStringLiteral("QLineEdit { border: 1px solid red; }"));
}

FENNWERK_TEST_MAIN(TestBundledLibrary)
#include "tst_bundledlibrary.moc"
