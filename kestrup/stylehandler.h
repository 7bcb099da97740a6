#pragma once

// Relative to this header, as in kestrup.h: a project that links the library has only this
// folder on its include path.
#include "../platform/colorscheme.h"
#include "styleinfo.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;

// Chooses, applies and remembers the look of the whole application: a widget style of the
// platform, one of three dark palettes on top of Fusion, or one of the two complete style
// sheets on top of Fusion. It offers a selector for the allowed looks whose icons follow the
// light or dark colour scheme, and re-applies the saved look when the desktop switches between
// light and dark. It also registers the program's autostart entry, named after the program.
class StyleHandler : public QObject
{
    Q_OBJECT

public:
    StyleHandler(const QString &organizationName, const QString &applicationName, bool enableQDarkStyle,
                 const QStringList &allowedStyles);
    ~StyleHandler() override;

    StyleHandler(const StyleHandler &) = delete;
    StyleHandler &operator=(const StyleHandler &) = delete;

    // Applies and saves a look; false for an unknown key or an unreadable style sheet.
    bool setStyle(const QString &key);

    // The look selector, created on the first call and owned by the handler: a caller that puts
    // it into a layout must take it out again (and clear its parent) before its own widgets go.
    QComboBox *combobox();

    QStringList availableStyles() const;
    Platform::ColorScheme effectiveColorScheme();
    bool usesQDarkStyle();

    bool isQDarkStyleEnabled() const;
    void setQDarkStyleEnabled(bool enabled);
    QStringList allowedStyles() const;
    void setAllowedStyles(const QStringList &styles);

    bool setAutostart(bool enable);

    static QString versionString();

    // A style sheet with its first "QComboBox::indicator {" rule turned into a comment; unchanged
    // when there is no such rule or it is not closed.
    static QByteArray withComboBoxIndicatorRuleDisabled(QByteArray styleSheet);

signals:
    QString currentStyleChanged();

private slots:
    void indexChanged(int i);
    void updateStyleList();
    QString getCurrentStyle();
    void colorSchemeChanged(Platform::ColorScheme colorScheme);

private:
    bool applyLook(const QString &key);
    void refreshIcons();

    QString organizationName;
    QString applicationName;
    QString styleKey;
    QPointer<QComboBox> comboBox;
    QMutex comboBoxMutex;
    QMap<QString, StyleInfo> styles;
    bool enableQDarkStyle;
    // Named apart from the accessor allowedStyles().
    QStringList m_allowedStyles;
    bool m_applying = false;
};
