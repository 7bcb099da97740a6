/*
 * Builds the maintenance tool's full path from the application name by joining strings; it does
 * not check that the file exists.
 */
#include "platform/maintenancetool.h"

#include <QtGlobal>

namespace Platform {

QString maintenanceToolPath(const QString &applicationName)
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Program Files\\") + applicationName +
           QStringLiteral("\\FennwerkMaintenanceTool.exe");
#else
    return QStringLiteral("/opt/") + applicationName + QStringLiteral("/FennwerkMaintenanceTool");
#endif
}

} // namespace Platform
