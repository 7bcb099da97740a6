/*
 * Tells build output by the name's start alone, so "src/ui_main.h" gives false.
 */
#include "data/generatedsources.h"

bool isGeneratedSourceName(const QString &fileName)
{
    for (const char *prefix : {"ui_", "moc_", "qrc_"}) {
        if (fileName.startsWith(QLatin1String(prefix), Qt::CaseSensitive))
            return true;
    }
    return false;
}
