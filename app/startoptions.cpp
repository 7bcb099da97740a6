#include "app/startoptions.h"

bool startsMinimized(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("/minimized"), Qt::CaseSensitive);
}
