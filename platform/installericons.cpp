#include "platform/installericons.h"

#include <QtGlobal>

namespace Platform {

InstallerIconNames installerIconNames()
{
#ifdef Q_OS_WIN
    const QString suffix = QStringLiteral(".ico");
    const QByteArray format;
#else
    const QString suffix = QStringLiteral(".png");
    const QByteArray format = QByteArrayLiteral("png");
#endif
    const QString application = QStringLiteral("installerIcon1");
    const QString window = QStringLiteral("installerIcon2");
    return {format, {application + suffix, application}, {window + suffix, window + suffix}};
}

} // namespace Platform
