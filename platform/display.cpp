#include "platform/display.h"

#include <QFileInfo>
#include <QtGlobal>

namespace Platform {

#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)

QString missingDisplay(const QStringList &)
{
    return QString();
}

#else

namespace {

bool isSet(const char *variable)
{
    return !qEnvironmentVariableIsEmpty(variable);
}

bool waylandReachable(bool askedForByName)
{
    if (isSet("WAYLAND_DISPLAY") || isSet("WAYLAND_SOCKET"))
        return true;
    // Asked for by name, Qt's Wayland plug-in connects to the compositor's default socket.
    return askedForByName && isSet("XDG_RUNTIME_DIR") &&
           QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/wayland-0"));
}

// The window system the start asks for: the last "-platform" argument, else QT_QPA_PLATFORM.
QString requestedPlatform(const QStringList &arguments)
{
    QString requested;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform"))
            requested = arguments.at(i + 1);
    }
    if (requested.isEmpty())
        requested = qEnvironmentVariable("QT_QPA_PLATFORM");
    return requested;
}

} // namespace

QString missingDisplay(const QStringList &arguments)
{
    const QString requested = requestedPlatform(arguments);
    if (requested.trimmed().isEmpty()) {
        if (isSet("DISPLAY") || waylandReachable(false))
            return QString();
        return QStringLiteral("weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt");
    }
    QStringList missing;
    // Qt tries the names one after the other; one that can start is enough.
    for (const QString &entry : requested.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // "offscreen:fontengine=freetype": the plug-in's own options follow a colon.
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
        if (name == QLatin1String("xcb")) {
            if (isSet("DISPLAY"))
                return QString();
            missing << QStringLiteral("für \"xcb\" ist DISPLAY nicht gesetzt");
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (waylandReachable(true))
                return QString();
            missing << QStringLiteral("für \"") + name +
                           QStringLiteral("\" ist WAYLAND_DISPLAY nicht gesetzt");
        } else if (!name.isEmpty()) {
            return QString();
        }
    }
    if (missing.isEmpty())
        return QString();
    return missing.join(QStringLiteral(", "));
}

#endif

} // namespace Platform
