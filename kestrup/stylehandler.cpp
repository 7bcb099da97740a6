/*
 * Applies a look to the whole application, remembers its key in the settings and offers the choice
 * in a combo box. A key picked in the box goes through setStyle() to applyLook(), and only an
 * applied key is stored, followed by new icons and the change signal. The stored key is the one
 * record of the current look: start-up, the list, the icons and a change of the system colour
 * scheme all read it back. The box is created on first request, and the later steps that touch it
 * do nothing while it is absent.
 */
#include "kestrup/stylehandler.h"

#include "platform/autostart.h"
#include "platform/settingsstore.h"
#include "resources/resourcebundles.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QMutexLocker>
#include <QPalette>
#include <QSettings>
#include <QSignalBlocker>
#include <QStyleFactory>

namespace {

// These keys are written to the settings and compared with exact case in applyLook(). Renaming one
// makes a choice stored under the old text unknown, so that look would no longer be applied.
const QString kDarkGray = QStringLiteral("Fusion_OWN_dark_gray");
const QString kDarkBlue = QStringLiteral("Fusion_OWN_dark_blue");
const QString kDarkBlue2 = QStringLiteral("Fusion_OWN_dark_blue2");
const QString kQDarkStyleDark = QStringLiteral("QDarkStyleDark");
const QString kQDarkStyleLight = QStringLiteral("QDarkStyleLight");

// The colours that differ between the own dark looks. applyLook() fills this by position, so the
// member order matters: for kDarkBlue2, QColor(38, 43, 58) is the second value and becomes base,
// QColor(51, 55, 71) is the fifth and becomes button.
struct OwnPalette
{
    QColor window, base, alternateBase, toolTipBase, button, brightText, link;
};

void fillPalette(QPalette &palette, const OwnPalette &colours)
{
    palette.setColor(QPalette::Window, colours.window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, colours.base);
    palette.setColor(QPalette::AlternateBase, colours.alternateBase);
    palette.setColor(QPalette::ToolTipBase, colours.toolTipBase);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, colours.button);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, colours.brightText);
    palette.setColor(QPalette::Link, colours.link);
    // Left to the style's defaults, these come from a light palette: placeholders and disabled
    // texts would be dark on dark. Grey keeps them readable and tells disabled from enabled.
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    // setColor() without a group sets the active, inactive and disabled colours at once. This loop
    // must therefore stay behind the calls above, or their white would overwrite the disabled
    // grey.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
}

// The text goes in as an argument, not as the format, so a percent sign in a style key is printed
// as it is.
void debugLine(const QString &line)
{
    qDebug("%s", qUtf8Printable(line));
}

} // namespace

StyleHandler::StyleHandler(const QString &organizationName, const QString &applicationName,
                           bool enableQDarkStyle, const QStringList &allowedStyles)
    : organizationName(organizationName)
    , applicationName(applicationName)
    , styleKey(QStringLiteral("KESTRUP_STYLE"))
    , enableQDarkStyle(enableQDarkStyle)
    , m_allowedStyles(allowedStyles)
{
    debugLine(QStringLiteral("       StyleHandler()"));
    ResourceBundles::registerThemeIconBundle();

    setStyle(getCurrentStyle());

    const StyleInfo autoIcons{QString(), QStringLiteral(":/icons/auto_icon.png"),
                              QStringLiteral(":/icons/auto_icon_white.png")};
    const StyleInfo sunIcons{QString(), QStringLiteral(":/icons/sun_icon.png"),
                             QStringLiteral(":/icons/sun_icon_white.png")};
    const StyleInfo moonIcons{QString(), QStringLiteral(":/icons/mond_icon.png"),
                              QStringLiteral(":/icons/mond_icon_white.png")};
    // Each entry takes only the two icon paths from the shared set; the display name left blank
    // there is replaced by its own.
    const auto add = [this](const QString &key, const QString &displayName, const StyleInfo &icons) {
        styles.insert(key, StyleInfo{displayName, icons.icon, icons.whiteIcon});
    };
    add(QStringLiteral("Fusion"), QStringLiteral("Fusion"), autoIcons);
    add(QStringLiteral("windowsvista"), QStringLiteral("Windows Classic"), sunIcons);
    add(QStringLiteral("Windows"), QStringLiteral("Windows Old"), autoIcons);
    add(kDarkGray, QStringLiteral("Fusion Gray"), moonIcons);
    add(kDarkBlue, QStringLiteral("Fusion Blue"), moonIcons);
    add(kDarkBlue2, QStringLiteral("Fusion LightBlue"), moonIcons);
    add(kQDarkStyleDark, QStringLiteral("QDarkStyle"), moonIcons);
    add(kQDarkStyleLight, QStringLiteral("QDarkStyleLight"), sunIcons);

    // Registered last, so a scheme change reported through it finds the table of styles filled.
    Platform::onColorSchemeChanged(this,
                                   [this](Platform::ColorScheme scheme) { colorSchemeChanged(scheme); });
}

StyleHandler::~StyleHandler()
{
    ResourceBundles::unregisterThemeIconBundle();
    if (comboBox) {
        debugLine(QStringLiteral("           ~StyleHandler::~combobox()"));
        delete comboBox;
        // Undoes the registration made in combobox(), which happens only together with the
        // creation of the box.
        ResourceBundles::unregisterStyleSheetBundle();
    }
    debugLine(QStringLiteral("       ~StyleHandler()"));
}

// Returns false for a key that applyLook() refuses; the stored key then stays as it was and no
// signal is sent.
bool StyleHandler::setStyle(const QString &key)
{
    debugLine(QStringLiteral("       > Style: ") + key);
    bool applied = false;
    m_applying = true;
    // The lambda writes to a local variable that is read right afterwards, so it has to run before
    // applyOwnLook() returns.
    Platform::applyOwnLook([&] { applied = applyLook(key); });
    m_applying = false;
    if (!applied)
        return false;

    // Must come before refreshIcons(), which asks effectiveColorScheme() and through it the stored
    // key. Stored later, a switch to kQDarkStyleLight would choose the icons by the look just
    // left.
    Platform::settingsStore(organizationName, applicationName).setValue(styleKey, key);
    refreshIcons();
    emit currentStyleChanged();
    return true;
}

bool StyleHandler::applyLook(const QString &key)
{
    // An application style sheet lies over whatever style is set, so the one from a former look
    // has to go first.
    qApp->setStyleSheet(QString());

    if (QStyleFactory::keys().contains(key)) {
        // A default palette drops the colours that an own look had set, so the chosen style shows
        // with the standard ones.
        QApplication::setPalette(QPalette());
        QCoreApplication::processEvents();
        QApplication::setStyle(QStyleFactory::create(key));
        return true;
    }

    // Stays at its defaults for the two style sheet looks, whose colours come from the sheet.
    QPalette palette;
    if (key == kDarkGray) {
        fillPalette(palette, {QColor(53, 53, 53), QColor(25, 25, 25), QColor(53, 53, 53), QColor(53, 53, 53),
                              QColor(53, 53, 53), Qt::red, QColor(42, 130, 218)});
    } else if (key == kDarkBlue) {
        fillPalette(palette, {QColor(30, 32, 37), QColor(28, 31, 47), QColor(30, 32, 37), QColor(30, 32, 37),
                              QColor(30, 32, 37), Qt::red, QColor(138, 211, 230)});
    } else if (key == kDarkBlue2) {
        fillPalette(palette, {QColor(28, 31, 47), QColor(38, 43, 58), QColor(30, 32, 37), QColor(30, 32, 37),
                              QColor(51, 55, 71), Qt::cyan, QColor(138, 211, 230)});
    } else if (key == kQDarkStyleDark || key == kQDarkStyleLight) {
        QFile file(key == kQDarkStyleDark ? QStringLiteral("://qss_icons/darkstyle.qss")
                                          : QStringLiteral("://qss_icons/lightstyle.qss"));
        // Leaves before the palette and the style are touched.
        if (!file.open(QIODevice::ReadOnly)) {
            debugLine(QStringLiteral("filenot opened"));
            return false;
        }
        qApp->setStyleSheet(QString::fromUtf8(withComboBoxIndicatorRuleDisabled(file.readAll())));
    } else {
        return false;
    }

    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
    // The own looks build on Fusion because it draws from the palette, which native styles may
    // partly ignore.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    return true;
}

// Turns the first such rule into a comment and returns the sheet unchanged if the rule or its
// closing brace is not found. The match is exact, including the single space before the brace.
QByteArray StyleHandler::withComboBoxIndicatorRuleDisabled(QByteArray styleSheet)
{
    const qsizetype start = styleSheet.indexOf("QComboBox::indicator {");
    if (start < 0)
        return styleSheet;
    // The brace belongs to the rule, hence the added 1: with start 10 and end 40, 31 bytes are
    // replaced.
    const qsizetype end = styleSheet.indexOf('}', start);
    if (end < 0)
        return styleSheet;
    // Style sheet comments do not nest: a comment inside the rule would end the new one early
    // and leave the rest of the rule as text the parser rejects, losing the whole sheet.
    QByteArray rule = styleSheet.mid(start, end + 1 - start);
    rule.replace("*/", "* /");
    styleSheet.replace(start, end + 1 - start, "/*" + rule + "*/");
    return styleSheet;
}

QComboBox *StyleHandler::combobox()
{
    if (comboBox)
        return comboBox;
    QMutexLocker locker(&comboBoxMutex);
    if (!comboBox) {
        debugLine(QStringLiteral("           StyleHandler::combobox()"));
        comboBox = new QComboBox;
        ResourceBundles::registerStyleSheetBundle();
        updateStyleList();
        // Connected only now, so that filling the list applies no look.
        connect(comboBox, &QComboBox::currentIndexChanged, this, &StyleHandler::indexChanged);
    }
    return comboBox;
}

// Only decides what the box offers; applyLook() does not consult it.
QStringList StyleHandler::availableStyles() const
{
    QStringList keys = QStyleFactory::keys();
    keys << kDarkGray << kDarkBlue << kDarkBlue2;
    if (enableQDarkStyle)
        keys << kQDarkStyleLight << kQDarkStyleDark;
    if (!m_allowedStyles.isEmpty()) {
        QStringList allowed;
        for (const QString &style : m_allowedStyles)
            allowed << style.toUpper();
        // Compares in upper case, so an allowed "fusion" keeps the key "Fusion". An empty list of
        // allowed styles means no restriction.
        keys.removeIf([&allowed](const QString &key) { return !allowed.contains(key.toUpper()); });
    }
    return keys;
}

// The light style sheet look leaves the palette at its defaults, so its scheme is told from the
// key instead of being asked from the platform.
Platform::ColorScheme StyleHandler::effectiveColorScheme()
{
    if (getCurrentStyle() == kQDarkStyleLight)
        return Platform::ColorScheme::Light;
    return Platform::applicationColorScheme();
}

bool StyleHandler::usesQDarkStyle()
{
    const QString current = getCurrentStyle();
    return current == kQDarkStyleLight || current == kQDarkStyleDark;
}

bool StyleHandler::isQDarkStyleEnabled() const
{
    return enableQDarkStyle;
}

// Does not refill an existing box; the next updateStyleList() takes the new value into account.
// The same holds for setAllowedStyles().
void StyleHandler::setQDarkStyleEnabled(bool enabled)
{
    enableQDarkStyle = enabled;
}

QStringList StyleHandler::allowedStyles() const
{
    return m_allowedStyles;
}

void StyleHandler::setAllowedStyles(const QStringList &styles)
{
    m_allowedStyles = styles;
}

bool StyleHandler::setAutostart(bool enable)
{
    return Platform::setAutostart(applicationName, enable);
}

QString StyleHandler::versionString()
{
    return QStringLiteral(KESTRUP_VERSION);
}

void StyleHandler::indexChanged(int i)
{
    if (comboBox)
        setStyle(comboBox->itemData(i, Qt::UserRole).toString());
}

void StyleHandler::updateStyleList()
{
    if (!comboBox)
        return;
    const QStringList keys = availableStyles();
    // Refilling must not apply looks, also when the selection signal is already connected.
    const QSignalBlocker blocker(comboBox);
    if (comboBox->count() > 0)
        comboBox->clear();
    const QString current = getCurrentStyle();

    const bool light = effectiveColorScheme() == Platform::ColorScheme::Light;
    int currentIndex = -1;
    for (const QString &key : keys) {
        const auto info = styles.constFind(key);
        // A style the factory knows but the table does not is listed under its bare key, without
        // an icon. Both forms keep the key as item data, from which indexChanged() and
        // refreshIcons() read it.
        if (info != styles.constEnd())
            comboBox->addItem(QIcon(light ? info->icon : info->whiteIcon), info->displayName, key);
        else
            comboBox->addItem(key, key);
        // The item was just appended, so its index is the count less one: the third entry gives 2.
        // If no key matches, the box keeps the index that filling gave it.
        if (key == current)
            currentIndex = comboBox->count() - 1;
    }
    if (currentIndex >= 0)
        comboBox->setCurrentIndex(currentIndex);
}

QString StyleHandler::getCurrentStyle()
{
    return Platform::settingsStore(organizationName, applicationName)
        .value(styleKey, QStringLiteral("Fusion"))
        .toString();
}

void StyleHandler::colorSchemeChanged(Platform::ColorScheme colorScheme)
{
    Q_UNUSED(colorScheme)
    // A look being applied lets the event loop run; a scheme change seen then is covered by the
    // look that is being set, which resolves against the new system palette.
    if (m_applying)
        return;
    // Applies the same key again, so that colours left to the system and the icons follow the new
    // scheme.
    setStyle(getCurrentStyle());
}

// Changes the icons in place, which keeps the entries and the selection and so does not trigger
// indexChanged().
void StyleHandler::refreshIcons()
{
    if (!comboBox)
        return;
    const bool light = effectiveColorScheme() == Platform::ColorScheme::Light;
    for (int i = 0; i < comboBox->count(); ++i) {
        const auto info = styles.constFind(comboBox->itemData(i, Qt::UserRole).toString());
        if (info != styles.constEnd())
            comboBox->setItemIcon(i, QIcon(light ? info->icon : info->whiteIcon));
    }
}
