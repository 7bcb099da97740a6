#include "data/appdatadirectory.h"

#include "data/identity.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<DataFolderFailureReport> g_failureReport{nullptr};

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
        // The user must learn why the program ends, and which folder to repair.
        if (const DataFolderFailureReport report = g_failureReport.load())
            report(dir);
        std::exit(1);
    }
    return dir + Platform::nativeFolderSeparator();
}

void setDataFolderFailureReport(DataFolderFailureReport report)
{
    g_failureReport.store(report);
}
