#include "data/appdatadirectory.h"

#include "data/identity.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"
#include "widgets/messagebox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QThread>
#include <QtGlobal>

#include <cstdlib>

namespace {

// The system's configuration folder for the program, or the same layout below a moved root.
QString dataFolder()
{
    QString root = Platform::dataRoot();
    if (root.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    root = QDir::fromNativeSeparators(root);
    for (const QString &name : {QCoreApplication::organizationName(), QCoreApplication::applicationName()}) {
        if (!name.isEmpty())
            root += QLatin1Char('/') + name;
    }
    return root;
}

} // namespace

QString appDataDirectory()
{
    // Task runs look their folder up from worker threads: only the first call may write the
    // application's name, later ones find it set and only read.
    if (QCoreApplication::applicationName() != Identity::applicationName)
        QCoreApplication::setApplicationName(Identity::applicationName);
    const QString dir = dataFolder();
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
