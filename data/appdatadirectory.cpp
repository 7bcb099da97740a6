#include "data/appdatadirectory.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include <cstdlib>

QString appDataDirectory()
{
    QCoreApplication::setApplicationName(QStringLiteral("Fennwerk"));
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!QDir(dir).exists() && !QDir().mkpath(dir)) {
        qWarning().noquote() << "Failed to create directory:" << dir;
        std::exit(1);
    }
    return dir + Platform::nativeFolderSeparator();
}
