#include "app/mainwindow.h"
#include "app/qttranslation.h"
#include "app/startoptions.h"
#include "app/wakeuplistener.h"
#include "console/commandlinerequest.h"
#include "console/consoleprogram.h"
#include "data/identity.h"
#include "platform/parentconsole.h"
#include "platform/systemtray.h"
#include "resources/resourcebundles.h"

#include <QApplication>
#include <QCoreApplication>

namespace {

// Unregisters the bundles when the program ends, after every object that uses them is gone.
struct BundleRegistration
{
    BundleRegistration() { ResourceBundles::registerAll(); }
    ~BundleRegistration() { ResourceBundles::unregisterAll(); }
};

QStringList rawArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    BundleRegistration bundles;

    // Decided before any application object: a command from a terminal needs no display, and
    // must neither wake the running instance nor wait for a replaced one.
    if (CommandLineRequest::isConsoleCommand(rawArguments(argc, argv))) {
        ParentConsole::attach();
        QCoreApplication app(argc, argv);
        return ConsoleProgram::run(QCoreApplication::arguments());
    }

    QApplication app(argc, argv);
    loadQtTranslations();
    waitForReplacedInstance();

    MainWindow window;
    WakeUpListener listener(&window, Identity::applicationName);

    if (!startsMinimized(QCoreApplication::arguments()))
        window.show();
    else if (!Platform::systemTrayAvailable())
        window.showMinimized(); // without a tray nothing else could bring it up
    return app.exec();
}
