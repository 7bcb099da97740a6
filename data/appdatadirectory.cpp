#include "data/appdatadirectory.h"

#include "data/identity.h"
#include "platform/paths.h"
#include "widgets/messagebox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QThread>
#include <QtGlobal>

#include <cstdlib>

QString appDataDirectory()
{
    // Task runs look their folder up from worker threads: only the first call may write the
    // application's name, later ones find it set and only read.
    if (QCoreApplication::applicationName() != Identity::applicationName)
        QCoreApplication::setApplicationName(Identity::applicationName);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!QDir(dir).exists() && !QDir().mkpath(dir)) {
        qWarning("%s", qUtf8Printable(QStringLiteral("Failed to create directory:") + dir));
        // The user must learn why the program ends, and which folder to repair. A box needs the
        // user-interface thread; a worker that ends the program leaves the warning only.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()) &&
            QThread::currentThread() == QCoreApplication::instance()->thread()) {
            MessageBox::critical(nullptr, QStringLiteral("Datenordner nicht verfügbar"),
                                 QStringLiteral("Der Datenordner kann nicht angelegt werden:\n") + dir +
                                     QStringLiteral("\n\nFennwerk wird beendet."));
        }
        std::exit(1);
    }
    return dir + Platform::nativeFolderSeparator();
}
