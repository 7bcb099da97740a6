#pragma once

#include <QString>

namespace Platform {

// Where the program's installer puts the maintenance tool: on Windows
// "C:\Program Files\" + applicationName + "\FennwerkMaintenanceTool.exe", elsewhere the same
// layout under /opt without the suffix.
QString maintenanceToolPath(const QString &applicationName);

} // namespace Platform
