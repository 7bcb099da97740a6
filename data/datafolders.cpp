/*
 * Builds every path anew on appDataDirectory(), so any call here may create that folder or end the
 * process.
 */
#include "data/datafolders.h"

#include "data/appdatadirectory.h"
#include "platform/paths.h"

#include <QDir>

QString DataFolders::taskTimesFile()
{
    return appDataDirectory() + QStringLiteral("tasktimeslist.qt");
}

QString DataFolders::runLocks()
{
    const QString folder = appDataDirectory() + QStringLiteral("runlocks");
    // Succeeds too when the folder already exists, so repeated calls are harmless.
    QDir().mkpath(folder);
    return folder + Platform::nativeFolderSeparator();
}

QString DataFolders::runHistory()
{
    return appDataDirectory() + QStringLiteral("logs") + Platform::nativeFolderSeparator();
}

QString DataFolders::setupJournals()
{
    // Unlike runLocks(), this only names the folder without creating it.
    return appDataDirectory() + QStringLiteral("setups") + Platform::nativeFolderSeparator();
}
