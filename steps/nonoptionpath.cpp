/*
 * Puts "./" before a path whose first character is "-".
 */
#include "steps/nonoptionpath.h"

QString nonOptionPath(const QString &path)
{
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}
