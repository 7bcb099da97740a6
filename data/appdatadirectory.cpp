#include "data/appdatadirectory.h"

#include "data/identity.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

#include <cstdlib>

QString appDataDirectory()
{
    QCoreApplication::setApplicationName(Identity::applicationName);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!QDir(dir).exists() && !QDir().mkpath(dir)) {
        qWarning("%s", qUtf8Printable(QStringLiteral("Failed to create directory:") + dir));
        std::exit(1);
    }
    return dir + Platform::nativeFolderSeparator();
}
