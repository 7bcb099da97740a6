#include "platform/installernames.h"

#include "platform/paths.h"

#include <QList>

namespace Platform {

QString offlineInstallerName(const QString &targetName)
{
    return executableName(targetName + QStringLiteral("OfflineInstaller"));
}

QString onlineInstallerName(const QString &targetName)
{
    return executableName(targetName + QStringLiteral("OnlineInstaller"));
}

QByteArray gitignoreRules(const QByteArray &templateRules)
{
#ifdef Q_OS_WIN
    return templateRules;
#else
    // Line by line, so that a rule that only contains the text stays as it is, and the template's
    // own line ends are kept.
    QList<QByteArray> lines = templateRules.split('\n');
    for (QByteArray &line : lines) {
        const bool carriageReturn = line.endsWith('\r');
        const QByteArray rule = carriageReturn ? line.chopped(1) : line;
        if (rule == "installer/*.exe") {
            const QByteArray end = carriageReturn ? QByteArrayLiteral("\r") : QByteArray();
            line = "installer/*OfflineInstaller" + end + "\ninstaller/*OnlineInstaller" + end;
        }
    }
    return lines.join('\n');
#endif
}

} // namespace Platform
