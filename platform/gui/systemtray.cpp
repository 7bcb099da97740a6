#include "platform/gui/systemtray.h"

#include <QSystemTrayIcon>

namespace Platform {

namespace {

std::optional<bool> &trayOverride()
{
    static std::optional<bool> available;
    return available;
}

} // namespace

bool systemTrayAvailable()
{
    if (trayOverride().has_value())
        return *trayOverride();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void setSystemTrayAvailableForTesting(std::optional<bool> available)
{
    trayOverride() = available;
}

} // namespace Platform
