#include "platform/colorscheme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>
#include <QPointer>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QStyleHints>
#else
#include <QList>
#include <QMetaObject>
#endif

namespace Platform {

namespace {

ColorScheme schemeOfPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF()
               ? ColorScheme::Dark
               : ColorScheme::Light;
}

} // namespace

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)

ColorScheme applicationColorScheme()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return ColorScheme::Unknown;
    const ColorScheme scheme = QGuiApplication::styleHints()->colorScheme();
    // Desktops that do not report a scheme would otherwise get the icons for a dark one on a
    // light palette.
    if (scheme == ColorScheme::Unknown)
        return schemeOfPalette(QGuiApplication::palette());
    return scheme;
}

void onColorSchemeChanged(QObject *context, std::function<void(ColorScheme)> slot)
{
    QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, context,
                     std::move(slot));
}

void applyOwnLook(const std::function<void()> &apply)
{
    apply();
}

#else

namespace {

// Watches the application palette through an event filter on the application object, which
// receives QEvent::ApplicationPaletteChange after every change of the application palette,
// whoever made it. The scheme is latched when such a change comes from outside the program's
// own looks, so resetting the palette for a look does not undo what the desktop chose.
class PaletteSchemeWatcher : public QObject
{
public:
    static PaletteSchemeWatcher *instance()
    {
        static QPointer<PaletteSchemeWatcher> watcher;
        QCoreApplication *application = QCoreApplication::instance();
        if (!watcher && qobject_cast<QGuiApplication *>(application))
            watcher = new PaletteSchemeWatcher(application);
        return watcher;
    }

    ColorScheme scheme() const { return m_scheme; }

    void addListener(QObject *context, std::function<void(ColorScheme)> slot)
    {
        m_listeners.append({QPointer<QObject>(context), std::move(slot)});
    }

    void beginOwnChange() { ++m_ownChanges; }
    void endOwnChange() { --m_ownChanges; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Seen for every event of the application: keep the common path to one comparison.
        if (event->type() == QEvent::ApplicationPaletteChange && watched == parent() && m_ownChanges == 0) {
            m_scheme = schemeOfPalette(QGuiApplication::palette());
            if (m_scheme != m_announced && !m_announcementPending) {
                m_announcementPending = true;
                QMetaObject::invokeMethod(this, &PaletteSchemeWatcher::announce, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Listener
    {
        QPointer<QObject> context;
        std::function<void(ColorScheme)> slot;
    };

    explicit PaletteSchemeWatcher(QCoreApplication *application)
        : QObject(application)
        , m_scheme(schemeOfPalette(QGuiApplication::palette()))
        , m_announced(m_scheme)
    {
        application->installEventFilter(this);
    }

    void announce()
    {
        m_announcementPending = false;
        if (m_scheme == m_announced)
            return;
        m_announced = m_scheme;
        m_listeners.removeIf([](const Listener &listener) { return listener.context.isNull(); });
        // A slot may add listeners; call the ones present now.
        const QList<Listener> listeners = m_listeners;
        for (const Listener &listener : listeners) {
            if (listener.context)
                listener.slot(m_announced);
        }
    }

    ColorScheme m_scheme;
    ColorScheme m_announced;
    bool m_announcementPending = false;
    int m_ownChanges = 0;
    QList<Listener> m_listeners;
};

} // namespace

ColorScheme applicationColorScheme()
{
    if (PaletteSchemeWatcher *watcher = PaletteSchemeWatcher::instance())
        return watcher->scheme();
    return ColorScheme::Unknown;
}

void onColorSchemeChanged(QObject *context, std::function<void(ColorScheme)> slot)
{
    if (PaletteSchemeWatcher *watcher = PaletteSchemeWatcher::instance())
        watcher->addListener(context, std::move(slot));
}

void applyOwnLook(const std::function<void()> &apply)
{
    PaletteSchemeWatcher *watcher = PaletteSchemeWatcher::instance();
    if (watcher)
        watcher->beginOwnChange();
    apply();
    if (watcher)
        watcher->endOwnChange();
}

#endif

} // namespace Platform
