#pragma once

#include <QString>

// Fennwerk's identity strings, fixed before the program entry runs.
namespace Identity {

inline const QString applicationName = QStringLiteral("Fennwerk");
inline const QString organizationName = QStringLiteral("V$LDAR");
inline const QString programVersion = QStringLiteral("1.11.1");

} // namespace Identity
