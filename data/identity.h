#pragma once

#include <QString>

// Fennwerk's identity strings, fixed before the program entry runs. They name the settings
// store (organization, application) and the data folder, so every layer above data/ uses them.
namespace Identity {

inline const QString applicationName = QStringLiteral("Fennwerk");
inline const QString organizationName = QStringLiteral("V$LDAR");
// The version of CMake's project(), which also goes into the Windows program's version resource.
inline const QString programVersion = QStringLiteral(FENNWERK_VERSION);

} // namespace Identity
