#include "app/displayguard.h"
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
#include <QLoggingCategory>
#include <QThreadPool>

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

// The global thread pool keeps idle threads for a while. Left to the pool's own clean-up they
// are joined while the runtime unloads its libraries, which on Windows can wait forever; ended
// here, the program's end has no background work left (the statistics' own pool belongs to the
// application object and ends with it).
void endBackgroundWork()
{
    QThreadPool::globalInstance()->waitForDone();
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
        const int code = ConsoleProgram::run(QCoreApplication::arguments());
        endBackgroundWork();
        return code;
    }

    // A window start without a display ends with a German explanation, never with the window
    // system's abort: checked before the application object, and caught while it is made.
    if (!DisplayGuard::displayReachable(rawArguments(argc, argv)))
        return DisplayGuard::ExitCode;
    DisplayGuard displayGuard;
    // The trace lines are for whoever asks for them (QT_LOGGING_RULES, whose rules come after
    // these), not for the terminal the window was started from. Warnings still reach it: they
    // tell of what went wrong outside the window's boxes (a refused single-instance folder).
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QApplication app(argc, argv);
    displayGuard.release();
    loadQtTranslations();
    waitForReplacedInstance();

    MainWindow window;
    WakeUpListener listener(&window, Identity::applicationName);

    if (!startsMinimized(QCoreApplication::arguments()))
        window.show();
    else if (!Platform::systemTrayAvailable())
        window.showMinimized(); // without a tray nothing else could bring it up
    const int code = app.exec();
    endBackgroundWork();
    return code;
}
