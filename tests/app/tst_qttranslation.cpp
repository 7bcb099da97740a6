/*
 * Checks that Qt's own dialog buttons appear in German once the Qt translations are loaded, and
 * that texts set by the program are left alone. The translations are loaded once before the tests;
 * if that fails, Qt Test runs none of them. No dialog is shown, since the texts are read straight
 * from the button objects.
 */
#include "app/qttranslation.h"

#include "tests/support/testmain.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Drops every '&', so "&Ja" compares equal to "Ja" wherever the shortcut letter is marked.
QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

class TestQtTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standardButtonsAreGerman_data();
    void standardButtonsAreGerman();
    void textsTheProgramSetsStay();
};

void TestQtTranslation::initTestCase()
{
    // The tests run with a pinned, non-German locale: the German texts must come from the
    // translations, not from the system's language.
    QVERIFY2(loadQtTranslations(), "Qt's German translations are not installed (qt6-translations-l10n)");
}

void TestQtTranslation::standardButtonsAreGerman_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");

    QTest::newRow("Yes") << int(QMessageBox::Yes) << QStringLiteral("Ja");
    QTest::newRow("No") << int(QMessageBox::No) << QStringLiteral("Nein");
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringLiteral("Abbrechen");
}

void TestQtTranslation::standardButtonsAreGerman()
{
    QFETCH(int, button);
    QFETCH(QString, text);

    // A new row's button must be added here too: button() returns null for one the box lacks, and
    // text() would then crash.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("Text"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(withoutMnemonic(box.button(QMessageBox::StandardButton(button))->text()), text);

    // The cast works because both classes give Yes, No and Cancel the same values.
    QDialogButtonBox buttons{QDialogButtonBox::StandardButtons(button)};
    QCOMPARE(withoutMnemonic(buttons.button(QDialogButtonBox::StandardButton(button))->text()), text);
}

void TestQtTranslation::textsTheProgramSetsStay()
{
    QMessageBox box;
    QPushButton *own = box.addButton(QStringLiteral("Programm beenden"), QMessageBox::RejectRole);
    QCOMPARE(own->text(), QStringLiteral("Programm beenden"));
    box.setWindowTitle(QStringLiteral("Bestätigung"));
    QCOMPARE(box.windowTitle(), QStringLiteral("Bestätigung"));
}

FENNWERK_TEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
