/*
 * Prefixes "./" to a path starting with "-"; an empty path stays empty.
 */
#include "steps/pathargument.h"

QString pathArgument(const QString &path)
{
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}
