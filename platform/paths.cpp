/*
 * Fixes the platform's path and line-end conventions at compile time through Q_OS_WIN; executable
 * names are composed from the suffix function, so "tool" becomes "tool.exe" on Windows.
 */
#include "platform/paths.h"

#include <QtGlobal>

namespace Platform {

QString nativeFolderSeparator()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\\");
#else
    return QStringLiteral("/");
#endif
}

QByteArray nativeLineEnd()
{
#ifdef Q_OS_WIN
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

QString executableSuffix()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return QString();
#endif
}

QString executableName(const QString &baseName)
{
    return baseName + executableSuffix();
}

} // namespace Platform
