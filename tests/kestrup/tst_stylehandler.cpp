/*
 * Drives StyleHandler and checks what reaches the application: its style, palette, style sheet,
 * the saved setting and the entries of the selector. All but the selector outlive a single
 * handler, so init() puts them into a known state before every run and cleanup() drops the style
 * sheet after it. A test that needs a certain saved look stores it with saveLook() before it
 * constructs the handler, because the constructor applies the saved look. The helpers turn icons,
 * palettes and style sheets into values that can be compared.
 */
#include "kestrup/stylehandler.h"
#include "platform/settingsstore.h"
#include "resources/resourcebundles.h"
#include "tests/support/messagecollector.h"
#include "tests/support/testmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QPalette>
#include <QPixmap>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// The tests pass this pair to each handler and to the settings helpers alike, so both sides reach
// the same store.
const QString kOrganization = QStringLiteral("V$LDAR");
const QString kApplication = QStringLiteral("Fennwerk");
// Windows offers its own look ("windowsvista", shown as "Windows Classic") before the others.
bool offersWindowsVista()
{
    return QStyleFactory::keys().contains(QStringLiteral("windowsvista"));
}

// "WindowsVista" differs in case from the factory's key on purpose of the matching test: allowed
// names are compared without regard to case. "Fusion_OWN_dark_blue" is absent, which the "saved
// look no longer offered" row needs.
const QStringList kAboutDialogStyles = {QStringLiteral("WindowsVista"), QStringLiteral("Fusion"),
                                        QStringLiteral("Fusion_OWN_dark_blue2"),
                                        QStringLiteral("Fusion_OWN_dark_gray")};

// The roles the own palettes set, in the order of their colour lists below.
const QList<QPalette::ColorRole> kPaletteRoles = {
    QPalette::Window,      QPalette::WindowText,  QPalette::Base, QPalette::AlternateBase,
    QPalette::ToolTipBase, QPalette::ToolTipText, QPalette::Text, QPalette::Button,
    QPalette::ButtonText,  QPalette::BrightText,  QPalette::Link};

struct LookIcons
{
    // The text of the selector's entry; the two paths below are empty for a look that is expected
    // to have no icon.
    QString displayName;
    QString plain;
    QString white;
};

LookIcons lookIcons(const QString &key)
{
    const QString autoPlain = QStringLiteral(":/icons/auto_icon.png");
    const QString autoWhite = QStringLiteral(":/icons/auto_icon_white.png");
    const QString sunPlain = QStringLiteral(":/icons/sun_icon.png");
    const QString sunWhite = QStringLiteral(":/icons/sun_icon_white.png");
    const QString moonPlain = QStringLiteral(":/icons/mond_icon.png");
    const QString moonWhite = QStringLiteral(":/icons/mond_icon_white.png");
    static const QMap<QString, LookIcons> looks = {
        {QStringLiteral("Fusion"), {QStringLiteral("Fusion"), autoPlain, autoWhite}},
        {QStringLiteral("windowsvista"), {QStringLiteral("Windows Classic"), sunPlain, sunWhite}},
        {QStringLiteral("Windows"), {QStringLiteral("Windows Old"), autoPlain, autoWhite}},
        {QStringLiteral("Fusion_OWN_dark_gray"), {QStringLiteral("Fusion Gray"), moonPlain, moonWhite}},
        {QStringLiteral("Fusion_OWN_dark_blue"), {QStringLiteral("Fusion Blue"), moonPlain, moonWhite}},
        {QStringLiteral("Fusion_OWN_dark_blue2"), {QStringLiteral("Fusion LightBlue"), moonPlain, moonWhite}},
        {QStringLiteral("QDarkStyleDark"), {QStringLiteral("QDarkStyle"), moonPlain, moonWhite}},
        {QStringLiteral("QDarkStyleLight"), {QStringLiteral("QDarkStyleLight"), sunPlain, sunWhite}},
    };
    // A platform style that the table does not list is expected to appear under its own key and
    // without an icon, so the tests also run where Qt offers further styles.
    return looks.value(key, LookIcons{key, QString(), QString()});
}

QString savedLook()
{
    // Reads the store directly instead of asking the handler, so the tests see what was really
    // written.
    return Platform::settingsStore(kOrganization, kApplication).value(QStringLiteral("KESTRUP_STYLE")).toString();
}

void saveLook(const QString &key)
{
    // Changes the setting only. Nothing is applied until a handler is constructed afterwards.
    Platform::settingsStore(kOrganization, kApplication).setValue(QStringLiteral("KESTRUP_STYLE"), key);
}

QString styleName()
{
    // Lower case, because the spelling of a style's name and of its factory key may differ, as in
    // "fusion" and "Fusion".
    return QApplication::style()->name().toLower();
}

QImage imageOf(const QIcon &icon)
{
    // One fixed size and pixel format, so that equal pictures compare equal whatever format they
    // were loaded in. A null icon gives a null image.
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Which variant of its look's icon the combo box entry shows: "plain", "white" or "other".
QString iconVariant(QComboBox *combo, int index)
{
    // The entry's data holds the look's key, which leads to the two icon files to compare with.
    // Plain is tried first, so a look without icons counts as "plain": both images are null and
    // therefore equal.
    const LookIcons icons = lookIcons(combo->itemData(index).toString());
    const QImage shown = imageOf(combo->itemIcon(index));
    if (shown == imageOf(QIcon(icons.plain)))
        return QStringLiteral("plain");
    if (shown == imageOf(QIcon(icons.white)))
        return QStringLiteral("white");
    return QStringLiteral("other");
}

QStringList iconVariants(QComboBox *combo)
{
    QStringList variants;
    for (int i = 0; i < combo->count(); ++i)
        variants << iconVariant(combo, i);
    return variants;
}

QPalette schemePalette(bool dark)
{
    // setColor() without a group sets the role for active, inactive and disabled alike. The four
    // roles are marked as set explicitly, so the palette's resolve mask is not zero.
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(32, 32, 32) : QColor(239, 239, 239));
    palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
    palette.setColor(QPalette::Base, dark ? QColor(20, 20, 20) : QColor(Qt::white));
    palette.setColor(QPalette::Text, dark ? QColor(Qt::white) : QColor(Qt::black));
    return palette;
}

// The text without its comments, read the way the style sheet parser reads them (no nesting).
QString withoutComments(const QString &sheet)
{
    QString result;
    qsizetype pos = 0;
    while (pos < sheet.size()) {
        const qsizetype open = sheet.indexOf(QStringLiteral("/*"), pos);
        if (open < 0) {
            result += sheet.mid(pos);
            break;
        }
        result += sheet.mid(pos, open - pos);
        const qsizetype close = sheet.indexOf(QStringLiteral("*/"), open + 2);
        // A comment that is never closed swallows the rest of the text, so rules lost that way are
        // missing from the result too.
        if (close < 0)
            break;
        pos = close + 2;
    }
    return result;
}

// Widgets whose drawing with a style sheet loads the images it names, in every state.
std::unique_ptr<QMainWindow> widgetGallery()
{
    // The layouts, the central widget and the window's own add calls give every widget a parent,
    // so destroying the returned window frees the whole gallery.
    auto window = std::make_unique<QMainWindow>();
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    // Builds the same set of widgets twice, since a style sheet may name other images for disabled
    // widgets.
    for (const bool enabled : {true, false}) {
        auto *group = new QGroupBox(QStringLiteral("Gruppe"));
        group->setCheckable(true);
        group->setEnabled(enabled);
        auto *groupLayout = new QVBoxLayout(group);
        auto *combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        groupLayout->addWidget(combo);
        auto *editable = new QComboBox;
        editable->setEditable(true);
        groupLayout->addWidget(editable);
        for (const Qt::CheckState state : {Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked}) {
            auto *box = new QCheckBox(QStringLiteral("Option"));
            box->setTristate(true);
            box->setCheckState(state);
            groupLayout->addWidget(box);
        }
        for (const bool checked : {true, false}) {
            auto *radio = new QRadioButton(QStringLiteral("Wahl"));
            // Radio buttons with one parent normally exclude each other; without that, each keeps
            // the state set here.
            radio->setAutoExclusive(false);
            radio->setChecked(checked);
            groupLayout->addWidget(radio);
        }
        groupLayout->addWidget(new QSpinBox);
        groupLayout->addWidget(new QScrollBar(Qt::Horizontal));
        groupLayout->addWidget(new QScrollBar(Qt::Vertical));
        groupLayout->addWidget(new QSlider(Qt::Horizontal));
        auto *tree = new QTreeWidget;
        // One branch with two children is expanded and another stays closed, so that both branch
        // indicators are drawn.
        auto *top = new QTreeWidgetItem(tree, {QStringLiteral("oben")});
        new QTreeWidgetItem(top, {QStringLiteral("eins")});
        new QTreeWidgetItem(top, {QStringLiteral("zwei")});
        auto *closed = new QTreeWidgetItem(tree, {QStringLiteral("zu")});
        closed->addChild(new QTreeWidgetItem({QStringLiteral("x")}));
        top->setExpanded(true);
        groupLayout->addWidget(tree);
        auto *tabs = new QTabWidget;
        // Twelve tabs with scroll buttons allowed: a bar too narrow for them draws the arrows, and
        // each tab draws a close button.
        tabs->setUsesScrollButtons(true);
        tabs->setTabsClosable(true);
        for (int i = 0; i < 12; ++i)
            tabs->addTab(new QWidget, QStringLiteral("Reiter %1").arg(i));
        groupLayout->addWidget(tabs);
        groupLayout->addWidget(new QSizeGrip(group));
        layout->addWidget(group);
    }
    window->setCentralWidget(central);
    auto *toolBar = window->addToolBar(QStringLiteral("Werkzeuge"));
    toolBar->addAction(QStringLiteral("eins"));
    toolBar->addSeparator();
    toolBar->addAction(QStringLiteral("zwei"));
    // A second tool bar at the left edge, because handles and separators are drawn differently for
    // each orientation.
    auto *vertical = new QToolBar(QStringLiteral("Senkrecht"));
    vertical->addAction(QStringLiteral("drei"));
    vertical->addSeparator();
    window->addToolBar(Qt::LeftToolBarArea, vertical);
    auto *dock = new QDockWidget(QStringLiteral("Dock"));
    // These two features give the dock's title bar its close and float buttons.
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
    dock->setWidget(new QWidget);
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    return window;
}

} // namespace

// QTest finds the private slots through the meta-object. A slot ending in _data fills the table
// for the slot of the same name, which then runs once for each row; init() and cleanup() surround
// each of those runs.
class TestStyleHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void construction_data();
    void construction();
    void offeredLooks_data();
    void offeredLooks();
    void applyLook_data();
    void applyLook();
    void failedLook_data();
    void failedLook();
    void unreadableStyleSheet();
    void styleSheetLook_data();
    void styleSheetLook();
    void indicatorRuleDisabled_data();
    void indicatorRuleDisabled();
    void comboSelection();
    void iconsFollowColorScheme_data();
    void iconsFollowColorScheme();
};

// Empties the store first, since the next constructor would otherwise apply a look left by an
// earlier row. Registering the bundles each time also brings back the style sheets that
// unreadableStyleSheet() takes out.
void TestStyleHandler::init()
{
    Platform::settingsStore(kOrganization, kApplication).clear();
    // As the program does before its application object exists.
    ResourceBundles::registerStyleSheetBundle();
    ResourceBundles::registerThemeIconBundle();
    qApp->setStyleSheet(QString());
    QApplication::setPalette(schemePalette(false));
    // A default palette has a resolve mask of zero, so no colour set by an earlier test remains,
    // and tests can recognise an own palette by its mask.
    QApplication::setPalette(QPalette());
    // Lets a colour scheme change that the reset above announced pass before the next handler.
    QCoreApplication::processEvents();
}

// Also runs after a failed check, so a sheet from a test that stopped early does not reach the
// next one.
void TestStyleHandler::cleanup()
{
    qApp->setStyleSheet(QString());
}

void TestStyleHandler::construction_data()
{
    // An empty name means that nothing is saved before the handler is constructed. An invalid
    // expectedWindow stands for a look without an own palette.
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QString>("expectedStyle");
    QTest::addColumn<QColor>("expectedWindow");
    QTest::addColumn<QString>("expectedSaved");
    QTest::addColumn<QString>("expectedCurrentText");

    // The constructor not only falls back to Fusion but also saves it, so the expected setting is
    // "Fusion" although the store was empty.
    QTest::newRow("nothing saved: Fusion") << QString() << QStringList() << "fusion" << QColor() << "Fusion"
                                           << "Fusion";
    QTest::newRow("saved platform style") << "Windows" << QStringList() << "windows" << QColor() << "Windows"
                                          << "Windows Old";
    QTest::newRow("saved own palette")
        << "Fusion_OWN_dark_blue" << QStringList() << "fusion" << QColor(30, 32, 37) << "Fusion_OWN_dark_blue"
        << "Fusion Blue";
    // Still applied, but the selector shows its first entry without applying it: on Windows
    // that is the system's own look.
    QTest::newRow("saved look no longer offered")
        << "Fusion_OWN_dark_blue" << kAboutDialogStyles << "fusion" << QColor(30, 32, 37) << "Fusion_OWN_dark_blue"
        << (offersWindowsVista() ? "Windows Classic" : "Fusion");
}

void TestStyleHandler::construction()
{
    QFETCH(QString, saved);
    QFETCH(QStringList, allowed);
    QFETCH(QString, expectedStyle);
    QFETCH(QColor, expectedWindow);
    QFETCH(QString, expectedSaved);
    QFETCH(QString, expectedCurrentText);

    // An empty value is not written, so that the first row runs with the key really absent.
    if (!saved.isEmpty())
        saveLook(saved);
    // QTest fails the row when an announced message does not arrive, so these lines also show that
    // the constructor, the selector and the destructor ran. They come first because the
    // constructor already writes some of them.
    QTest::ignoreMessage(QtDebugMsg, "       StyleHandler()");
    QTest::ignoreMessage(QtDebugMsg, qUtf8Printable(QStringLiteral("       > Style: ") + expectedSaved));
    QTest::ignoreMessage(QtDebugMsg, "           StyleHandler::combobox()");
    QTest::ignoreMessage(QtDebugMsg, "           ~StyleHandler::~combobox()");
    QTest::ignoreMessage(QtDebugMsg, "       ~StyleHandler()");
    {
        StyleHandler handler(kOrganization, kApplication, false, allowed);
        QCOMPARE(savedLook(), expectedSaved);
        QCOMPARE(styleName(), expectedStyle);
        // With an own palette the window colour identifies it; without one, no role may be set
        // explicitly.
        if (expectedWindow.isValid())
            QCOMPARE(QApplication::palette().color(QPalette::Window), expectedWindow);
        else
            QCOMPARE(QApplication::palette().resolveMask(), QPalette::ResolveMask(0));

        // Created after the constructor has applied its look, so it counts only what asking for
        // the selector causes, which must be nothing.
        QSignalSpy changed(&handler, &StyleHandler::currentStyleChanged);
        QComboBox *combo = handler.combobox();
        QVERIFY(combo);
        // A second call hands out the same widget instead of building another one.
        QCOMPARE(handler.combobox(), combo);
        QCOMPARE(combo->currentText(), expectedCurrentText);
        QCOMPARE(changed.count(), 0);
        // Filling the selector must neither save nor apply anything. In the last row it shows its
        // first entry while the store and the palette still hold "Fusion_OWN_dark_blue".
        QCOMPARE(savedLook(), expectedSaved);
        if (expectedWindow.isValid())
            QCOMPARE(QApplication::palette().color(QPalette::Window), expectedWindow);
        QCOMPARE(StyleHandler::versionString(), QStringLiteral("1.1.0"));
    }
}

void TestStyleHandler::offeredLooks_data()
{
    QTest::addColumn<bool>("enableQDarkStyle");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QStringList>("expected");

    // The order within both lists matters: the test compares whole lists, with the factory's
    // styles first, then the own palettes, then the style sheets.
    const QStringList own = {QStringLiteral("Fusion_OWN_dark_gray"), QStringLiteral("Fusion_OWN_dark_blue"),
                             QStringLiteral("Fusion_OWN_dark_blue2")};
    const QStringList sheets = {QStringLiteral("QDarkStyleLight"), QStringLiteral("QDarkStyleDark")};
    QTest::newRow("all, without style sheets") << false << QStringList() << QStyleFactory::keys() + own;
    QTest::newRow("all, with style sheets") << true << QStringList() << QStyleFactory::keys() + own + sheets;
    // The result follows the order of the offered looks, not that of the allowed list: gray comes
    // before blue2 although the list names them the other way round. Where the factory has no
    // "windowsvista", three of the four names remain.
    QTest::newRow("About dialog's list")
        << false << kAboutDialogStyles
        << (offersWindowsVista() ? QStringList{"windowsvista"} : QStringList()) +
               QStringList{"Fusion", "Fusion_OWN_dark_gray", "Fusion_OWN_dark_blue2"};
    // Allowed names match in any case, but the result carries the handler's spelling:
    // "fusion_own_DARK_BLUE" comes back as "Fusion_OWN_dark_blue".
    QTest::newRow("any case, offered order kept")
        << true << QStringList{"qdarkstyledark", "FUSION", "windows", "fusion_own_DARK_BLUE"}
        << QStringList{"Windows", "Fusion", "Fusion_OWN_dark_blue", "QDarkStyleDark"};
    // Naming a style-sheet look in the allowed list does not enable it; the flag decides first.
    QTest::newRow("style sheets only when enabled")
        << false << QStringList{"QDarkStyleDark", "QDarkStyleLight", "Fusion"} << QStringList{"Fusion"};
}

void TestStyleHandler::offeredLooks()
{
    QFETCH(bool, enableQDarkStyle);
    QFETCH(QStringList, allowed);
    QFETCH(QStringList, expected);

    StyleHandler handler(kOrganization, kApplication, enableQDarkStyle, allowed);
    QCOMPARE(handler.isQDarkStyleEnabled(), enableQDarkStyle);
    QCOMPARE(handler.allowedStyles(), allowed);
    QCOMPARE(handler.availableStyles(), expected);

    QComboBox *combo = handler.combobox();
    QCOMPARE(combo->count(), expected.size());
    // The entry's data must be the key, not the shown text, because iconVariant() looks the icons
    // up by it.
    for (int i = 0; i < expected.size(); ++i) {
        const LookIcons look = lookIcons(expected.at(i));
        QCOMPARE(combo->itemData(i, Qt::UserRole).toString(), expected.at(i));
        QCOMPARE(combo->itemText(i), look.displayName);
        QCOMPARE(combo->itemIcon(i).isNull(), look.plain.isEmpty());
    }
    // init() emptied the store, so the constructor chose Fusion, and each row's list contains it.
    QCOMPARE(combo->currentText(), QStringLiteral("Fusion"));

    // Both setters work on a living handler: the reduced list holds at once, with no need to
    // construct another one.
    handler.setAllowedStyles({QStringLiteral("fusion")});
    QCOMPARE(handler.availableStyles(), QStringList{QStringLiteral("Fusion")});
    handler.setQDarkStyleEnabled(!enableQDarkStyle);
    QCOMPARE(handler.isQDarkStyleEnabled(), !enableQDarkStyle);
}

void TestStyleHandler::applyLook_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expectedStyle");
    QTest::addColumn<QList<QColor>>("expectedColours");
    QTest::addColumn<QString>("expectedSheet");
    QTest::addColumn<bool>("usesQDarkStyle");

    // Gives the literals the types of the columns. An empty colour list stands for no own palette,
    // an empty sheet path for no style sheet.
    const auto row = [](const char *name, const char *key, const char *style, const QList<QColor> &colours,
                        const char *sheet, bool usesQDarkStyle) {
        QTest::newRow(name) << QString::fromLatin1(key) << QString::fromLatin1(style) << colours
                            << QString::fromLatin1(sheet) << usesQDarkStyle;
    };
    // The lists below run parallel to kPaletteRoles, so length and order of both must agree: index
    // 7 is Button, which is (53, 53, 53) in gray but (51, 55, 71) in lightBlue.
    const QColor white(Qt::white);
    // Window, WindowText, Base, AlternateBase, ToolTipBase, ToolTipText, Text, Button, ButtonText,
    // BrightText, Link
    const QList<QColor> gray = {
        QColor(53, 53, 53), white, QColor(25, 25, 25), QColor(53, 53, 53),  QColor(53, 53, 53), white, white,
        QColor(53, 53, 53), white, QColor(Qt::red),    QColor(42, 130, 218)};
    const QList<QColor> blue = {
        QColor(30, 32, 37), white, QColor(28, 31, 47), QColor(30, 32, 37),   QColor(30, 32, 37), white, white,
        QColor(30, 32, 37), white, QColor(Qt::red),    QColor(138, 211, 230)};
    const QList<QColor> lightBlue = {
        QColor(28, 31, 47), white, QColor(38, 43, 58), QColor(30, 32, 37),   QColor(30, 32, 37), white, white,
        QColor(51, 55, 71), white, QColor(Qt::cyan),   QColor(138, 211, 230)};
    row("Fusion", "Fusion", "fusion", {}, "", false);
    row("Windows", "Windows", "windows", {}, "", false);
    row("Fusion Gray", "Fusion_OWN_dark_gray", "fusion", gray, "", false);
    row("Fusion Blue", "Fusion_OWN_dark_blue", "fusion", blue, "", false);
    row("Fusion LightBlue", "Fusion_OWN_dark_blue2", "fusion", lightBlue, "", false);
    // Here "fusion" is the widget style expected underneath the sheet, which the test recognises
    // by its standard palette.
    row("QDarkStyle", "QDarkStyleDark", "fusion", {}, ":/qss_icons/darkstyle.qss", true);
    row("QDarkStyleLight", "QDarkStyleLight", "fusion", {}, ":/qss_icons/lightstyle.qss", true);
}

void TestStyleHandler::applyLook()
{
    QFETCH(QString, key);
    QFETCH(QString, expectedStyle);
    QFETCH(QList<QColor>, expectedColours);
    QFETCH(QString, expectedSheet);
    QFETCH(bool, usesQDarkStyle);

    // Constructed before the left-overs are set, because the constructor applies a look itself and
    // would otherwise meet them first.
    StyleHandler handler(kOrganization, kApplication, true, {});
    // What the previous look or someone else left must not survive the new look.
    qApp->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    QPalette leftOver = schemePalette(false);
    // No own palette sets Highlight, so a green one found later shows that the new colours were
    // merged into the old palette instead of replacing it.
    leftOver.setColor(QPalette::Highlight, Qt::green);
    QApplication::setPalette(leftOver);

    QSignalSpy changed(&handler, &StyleHandler::currentStyleChanged);
    QTest::ignoreMessage(QtDebugMsg, qUtf8Printable(QStringLiteral("       > Style: ") + key));
    QVERIFY(handler.setStyle(key));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(savedLook(), key);
    QCOMPARE(handler.usesQDarkStyle(), usesQDarkStyle);
    // Fits the row of iconsFollowColorScheme_data() in which this look keeps the plain icons under
    // a dark palette.
    if (key == QLatin1String("QDarkStyleLight"))
        QCOMPARE(handler.effectiveColorScheme(), Platform::ColorScheme::Light);

    const QPalette palette = QApplication::palette();
    if (expectedColours.isEmpty()) {
        // A mask of zero means that no role is set explicitly, so the left-over palette is gone
        // and the colours come from the style.
        QCOMPARE(palette.resolveMask(), QPalette::ResolveMask(0));
    } else {
        // Disabled texts are grey, so that they stay readable and look disabled.
        const QList<QPalette::ColorRole> greyWhenDisabled = {QPalette::WindowText, QPalette::Text,
                                                            QPalette::ButtonText};
        // Checks 3 groups with 11 roles each, because a role set for the active group alone would
        // look right only in the active window.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (int i = 0; i < kPaletteRoles.size(); ++i) {
                QVERIFY(palette.isBrushSet(group, kPaletteRoles.at(i)));
                // For example, disabled WindowText must be (127, 127, 127) instead of white, while
                // disabled Link keeps the colour from the list.
                const bool grey = group == QPalette::Disabled && greyWhenDisabled.contains(kPaletteRoles.at(i));
                QCOMPARE(palette.color(group, kPaletteRoles.at(i)),
                         grey ? QColor(127, 127, 127) : expectedColours.at(i));
            }
            QCOMPARE(palette.color(group, QPalette::PlaceholderText), QColor(150, 150, 150));
            QVERIFY(!palette.isBrushSet(group, QPalette::Highlight));
        }
    }
    QVERIFY(palette.color(QPalette::Highlight) != QColor(Qt::green));

    const QString sheet = qApp->styleSheet();
    if (expectedSheet.isEmpty()) {
        // The style is compared by name only while no sheet is set, since a sheet puts a wrapper
        // around it.
        QCOMPARE(styleName(), expectedStyle);
        QVERIFY(sheet.isEmpty());
    } else {
        QFile file(expectedSheet);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(expectedSheet));
        const QString original = QString::fromUtf8(file.readAll());
        // Makes sure that the shipped sheet has the rule at all; otherwise the positions below
        // would be -1 and the comparisons would mean nothing.
        QVERIFY(original.contains(QLatin1String("QComboBox::indicator {")));
        // The one rule is commented out; the text before and after it is the sheet as shipped.
        const qsizetype rule = sheet.indexOf(QLatin1String("QComboBox::indicator {"));
        const qsizetype originalRule = original.indexOf(QLatin1String("QComboBox::indicator {"));
        // Leaves room for the two characters of the comment mark. If the rule starts at 100 in the
        // shipped sheet, it starts at 102 here, and the first 100 characters of both must be
        // equal.
        QVERIFY(rule >= 2);
        QCOMPARE(sheet.mid(rule - 2, 2), QStringLiteral("/*"));
        QCOMPARE(sheet.left(rule - 2), original.left(originalRule));
        const qsizetype end = sheet.indexOf(QLatin1String("}*/"), rule);
        QVERIFY(end > rule);
        QCOMPARE(sheet.mid(end + 3), original.mid(original.indexOf(QLatin1Char('}'), originalRule) + 1));
        // The style sheet wraps the widget style and hands on its standard palette.
        const std::unique_ptr<QStyle> expected(QStyleFactory::create(expectedStyle));
        // Serves as a counter-example: only if the two standard palettes differ does the last
        // comparison tell which style lies under the sheet.
        const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
        QVERIFY(expected->standardPalette() != windows->standardPalette());
        QCOMPARE(QApplication::style()->standardPalette(), expected->standardPalette());
    }
}

void TestStyleHandler::failedLook_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("unknown") << "Gone";
    // Unlike the allowed list, setStyle() takes a key only in its exact spelling, so this row and
    // the next must be refused although a similar key may exist.
    QTest::newRow("platform style in other case") << "WindowsVista";
    QTest::newRow("Fusion in lower case") << "fusion";
    QTest::newRow("empty") << "";
}

void TestStyleHandler::failedLook()
{
    QFETCH(QString, key);

    // Saved before construction, so the gray palette is already applied when the bad key arrives
    // and any change to it would show.
    saveLook(QStringLiteral("Fusion_OWN_dark_gray"));
    StyleHandler handler(kOrganization, kApplication, true, {});
    qApp->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    QSignalSpy changed(&handler, &StyleHandler::currentStyleChanged);

    // A refused key sends no signal and leaves setting, palette and style as they were. The
    // foreign style sheet is still removed, so the sheet is cleared on failure as well.
    QVERIFY(!handler.setStyle(key));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(savedLook(), QStringLiteral("Fusion_OWN_dark_gray"));
    QVERIFY(qApp->styleSheet().isEmpty());
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(53, 53, 53));
    QCOMPARE(styleName(), QStringLiteral("fusion"));
}

void TestStyleHandler::unreadableStyleSheet()
{
    saveLook(QStringLiteral("Fusion_OWN_dark_gray"));
    StyleHandler handler(kOrganization, kApplication, true, {});
    // Happens after construction, so that only the later change of look misses the file. init()
    // registers the bundle again before the next run.
    ResourceBundles::unregisterStyleSheetBundle();
    if (QFile::exists(QStringLiteral(":/qss_icons/darkstyle.qss")))
        QSKIP("the style-sheet bundle cannot be taken out of this build");
    qApp->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    QSignalSpy changed(&handler, &StyleHandler::currentStyleChanged);

    // Must match the handler's message letter for letter, and it shows that the attempt got as far
    // as opening the file.
    QTest::ignoreMessage(QtDebugMsg, "filenot opened");
    QVERIFY(!handler.setStyle(QStringLiteral("QDarkStyleDark")));
    QCOMPARE(changed.count(), 0);
    // A sheet that cannot be read ends like an unknown key: the previous look stays saved and its
    // palette stays in place.
    QCOMPARE(savedLook(), QStringLiteral("Fusion_OWN_dark_gray"));
    QVERIFY(qApp->styleSheet().isEmpty());
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(53, 53, 53));
}

void TestStyleHandler::styleSheetLook_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("imageFolder");
    // Each sheet may name images from its own folder only; a path into the other look's folder
    // fails the test.
    QTest::newRow("QDarkStyle") << "QDarkStyleDark"
                                << ":/qss_icons/dark/rc/";
    QTest::newRow("QDarkStyleLight") << "QDarkStyleLight"
                                     << ":/qss_icons/light/rc/";
}

void TestStyleHandler::styleSheetLook()
{
    QFETCH(QString, key);
    QFETCH(QString, imageFolder);

    StyleHandler handler(kOrganization, kApplication, true, {});
    // Creates the selector first, so that it already exists while the look changes.
    handler.combobox();
    // Set up before the sheet is applied, so that warnings from parsing it are collected along
    // with those from drawing the gallery.
    MessageCollector messages;
    QVERIFY(handler.setStyle(key));
    const QString sheet = qApp->styleSheet();
    QVERIFY(!sheet.isEmpty());

    // The commented-out rule is closed where it ends: the rest still parses as rules.
    const QString active = withoutComments(sheet);
    // Exactly one occurrence may vanish with the comments, namely the rule that was disabled.
    QCOMPARE(active.count(QLatin1String("QComboBox::indicator {")),
             sheet.count(QLatin1String("QComboBox::indicator {")) - 1);
    QVERIFY(active.contains(QLatin1String("QComboBox::indicator:alternate")));
    // A leftover end mark would mean that a comment inside the disabled rule closed the outer one
    // too early, which would leave the rule's tail as broken text.
    QVERIFY(!active.contains(QLatin1String("*/")));
    QCOMPARE(active.count(QLatin1Char('{')), active.count(QLatin1Char('}')));

    // Every image the sheet names is in the bundle.
    const QRegularExpression url(QStringLiteral("url\\(\"?([^\")]*)\"?\\)"));
    // The captured part is the path without the optional quotes, and the set keeps each path once
    // however many rules name it.
    QSet<QString> images;
    for (auto match = url.globalMatch(active); match.hasNext();)
        images.insert(match.next().captured(1));
    // With no match at all, the loop below would pass without having checked anything.
    QVERIFY(!images.isEmpty());
    for (const QString &image : std::as_const(images)) {
        QVERIFY2(image.startsWith(imageFolder), qPrintable(image));
        QVERIFY2(!QPixmap(image).isNull(), qPrintable(image));
    }

    auto gallery = widgetGallery();
    gallery->resize(900, 1400);
    gallery->show();
    QVERIFY(!gallery->grab().isNull());
    // Drawing each child by itself also paints those that the window's picture leaves out, such as
    // widgets on tab pages that are not in front.
    for (QWidget *widget : gallery->findChildren<QWidget *>())
        widget->grab();

    // Only warnings about images or parsing count, so unrelated ones from the platform do not fail
    // the test.
    for (const QString &warning : messages.warnings()) {
        const QString lower = warning.toLower();
        QVERIFY2(!lower.contains(QLatin1String("pixmap")) && !lower.contains(QLatin1String("image")) &&
                     !lower.contains(QLatin1String("qss_icons")) && !lower.contains(QLatin1String("parse")),
                 qPrintable(warning));
    }
}

void TestStyleHandler::indicatorRuleDisabled_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QByteArray>("expected");

    // The selector with ":alternate" begins with the same text but is another rule, so the sheet
    // must come back unchanged.
    QTest::newRow("no such rule")
        << QByteArray("QWidget { color: red; }\nQComboBox::indicator:alternate { x: y; }")
        << QByteArray("QWidget { color: red; }\nQComboBox::indicator:alternate { x: y; }");
    // Without a closing brace there is no end at which to close the comment, so the text is left
    // alone.
    QTest::newRow("rule not closed") << QByteArray("A {}\nQComboBox::indicator { border: none;")
                                     << QByteArray("A {}\nQComboBox::indicator { border: none;");
    QTest::newRow("one rule") << QByteArray("A {}\nQComboBox::indicator {\n  border: none;\n}\nB {}")
                              << QByteArray("A {}\n/*QComboBox::indicator {\n  border: none;\n}*/\nB {}");
    QTest::newRow("only the first")
        << QByteArray("QComboBox::indicator { a: b; }\nQComboBox::indicator { c: d; }")
        << QByteArray("/*QComboBox::indicator { a: b; }*/\nQComboBox::indicator { c: d; }");
    QTest::newRow("comment inside the rule")
        << QByteArray("QComboBox::indicator {\n  color: transparent;\n  /* fix #132 */\n}\nB {}")
        << QByteArray("/*QComboBox::indicator {\n  color: transparent;\n  /* fix #132 * /\n}*/\nB {}");
}

void TestStyleHandler::indicatorRuleDisabled()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QByteArray, expected);
    // Works on the bytes alone, so this test needs neither a handler nor the bundles.
    QCOMPARE(StyleHandler::withComboBoxIndicatorRuleDisabled(sheet), expected);
}

void TestStyleHandler::comboSelection()
{
    StyleHandler handler(kOrganization, kApplication, false, {});
    QComboBox *combo = handler.combobox();
    QSignalSpy changed(&handler, &StyleHandler::currentStyleChanged);

    // Changes the index as a choice by the user would. An index that is already current sends no
    // signal, so the count of one relies on the handler having started with Fusion.
    combo->setCurrentIndex(combo->findText(QStringLiteral("Fusion Gray")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(savedLook(), QStringLiteral("Fusion_OWN_dark_gray"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(53, 53, 53));
    QCOMPARE(QApplication::palette().color(QPalette::Base), QColor(25, 25, 25));
    QCOMPARE(styleName(), QStringLiteral("fusion"));

    combo->setCurrentIndex(combo->findText(QStringLiteral("Windows Old")));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(savedLook(), QStringLiteral("Windows"));
    // Going from an own palette to a platform style must drop the gray colours completely; a mask
    // of zero shows that none was kept.
    QCOMPARE(QApplication::palette().resolveMask(), QPalette::ResolveMask(0));
    QVERIFY(QApplication::palette().color(QPalette::Window) != QColor(53, 53, 53));
    QCOMPARE(styleName(), QStringLiteral("windows"));
}

void TestStyleHandler::iconsFollowColorScheme_data()
{
    // The icon variant that all entries of the selector must show under a dark palette, with the
    // saved look unchanged.
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("darkVariant");
    QTest::newRow("Fusion") << "Fusion"
                            << "white";
    QTest::newRow("Fusion Gray") << "Fusion_OWN_dark_gray"
                                 << "white";
    QTest::newRow("QDarkStyleLight keeps the plain icons") << "QDarkStyleLight"
                                                           << "plain";
}

void TestStyleHandler::iconsFollowColorScheme()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // With older Qt versions the test below can switch the scheme simply by setting an application
    // palette.
    QSKIP("the colour scheme comes from the platform theme, which a test cannot switch");
#else
    QFETCH(QString, saved);
    QFETCH(QString, darkVariant);

    saveLook(saved);
    StyleHandler handler(kOrganization, kApplication, true, {});
    QComboBox *combo = handler.combobox();
    QVERIFY(!QIcon(QStringLiteral(":/icons/auto_icon_white.png")).isNull());
    // If both files had the same pixels, iconVariant() would report "plain" for either and the
    // test could not see a change.
    QVERIFY(imageOf(QIcon(QStringLiteral(":/icons/auto_icon.png"))) !=
            imageOf(QIcon(QStringLiteral(":/icons/auto_icon_white.png"))));
    // One expected value for each entry, so a single icon that was not switched makes the
    // comparison fail.
    const QStringList allPlain(combo->count(), QStringLiteral("plain"));
    const QStringList allDark(combo->count(), darkVariant);
    QCOMPARE(iconVariants(combo), allPlain);

    QSignalSpy changed(&handler, &StyleHandler::currentStyleChanged);
    QApplication::setPalette(schemePalette(true));
    // The signal comes only after events have been processed, so the check repeats while the event
    // loop runs.
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(iconVariants(combo), allDark);
    // A change of scheme announces the style again and swaps the icons, but it must not alter
    // which look is saved or in use.
    QCOMPARE(savedLook(), saved);
    QCOMPARE(handler.usesQDarkStyle(), saved.startsWith(QLatin1String("QDarkStyle")));

    // Goes back to light, to show that the icons change in both directions and that each switch is
    // announced once.
    QApplication::setPalette(schemePalette(false));
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(iconVariants(combo), allPlain);

    // The handler's own palette changes must not start another round. Such a round would be
    // announced through a queued call, posted before the marker below: once the marker ran, it
    // would have shown.
    QObject context;
    bool reached = false;
    // The call is bound to the context object: if the wait fails, destroying that object drops the
    // call, so it cannot write to the flag after the function has returned.
    QMetaObject::invokeMethod(
        &context, [&reached] { reached = true; }, Qt::QueuedConnection);
    // The limit matters only on failure; the wait normally ends as soon as the event loop reaches
    // the marker.
    QVERIFY(QTest::qWaitFor([&reached] { return reached; }, 20000));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(savedLook(), saved);
#endif
}

// The class with Q_OBJECT is defined in a source file, so the code moc generates for it is
// included below, after the definition it needs.
FENNWERK_TEST_MAIN(TestStyleHandler)
#include "tst_stylehandler.moc"
