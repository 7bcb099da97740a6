/*
 * Names the data folder that could not be created in a critical box, or returns silently where no
 * box can be shown.
 */
#include "app/datafolderfailurebox.h"

#include "widgets/messagebox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>

void showDataFolderFailureBox(const QString &folder)
{
    // A box needs the user-interface thread of a window program.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    // No parent, because main() installs this report before it creates the main window.
    MessageBox::critical(nullptr, QStringLiteral("Datenordner nicht verfügbar"),
                         QStringLiteral("Der Datenordner kann nicht angelegt werden:\n") + folder +
                             QStringLiteral("\n\nFennwerk wird beendet."));
}
