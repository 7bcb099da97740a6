#include "platform/folderwatch.h"

#include <QtGlobal>

namespace Platform {

bool folderWatchLeavesFoldersFree()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

} // namespace Platform
