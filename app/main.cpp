#include "app/consolelessstart.h"
#include "app/datafolderfailurebox.h"
#include "app/displayguard.h"
#include "app/mainwindow.h"
#include "app/qttranslation.h"
#include "app/startoptions.h"
#include "app/wakeuplistener.h"
#include "console/commandlinerequest.h"
#include "console/consoleprogram.h"
#include "data/appdatadirectory.h"
#include "data/identity.h"
#include "platform/gui/systemtray.h"
#include "platform/launch.h"
#include "platform/parentconsole.h"
#include "platform/paths.h"
#include "platform/processexit.h"
#include "resources/resourcebundles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QThreadPool>

#include <cstdio>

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

int runConsoleCommand(int argc, char *argv[])
{
    const bool console = ParentConsole::attach();
    QString errors;
    int code = 0;
    {
        QCoreApplication app(argc, argv);
        code = ConsoleProgram::run(QCoreApplication::arguments(), console ? nullptr : &errors);
        endBackgroundWork();
    }
    ParentConsole::release();
    if (!console && code == ConsoleProgram::BadArguments) {
        QApplication app(argc, argv);
        ConsolelessStart::showNotice(errors);
    }
    return code;
}

#ifdef FENNWERK_CONSOLE_COMPANION

// The console companion leaves the window to the window program beside it, so that the console
// gets its prompt back at once, as it does for any window program.
int startWindowProgram(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                            Platform::executableName(Identity::applicationName);
    if (Platform::startDetached(program, QCoreApplication::arguments().mid(1), QString()))
        return 0;
    const QByteArray text = (QStringLiteral("Fennwerk: das Fenster konnte nicht gestartet werden: ") +
                             QDir::toNativeSeparators(program) + QLatin1Char('\n'))
                                .toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return 1;
}

#else

int runWindow(int argc, char *argv[])
{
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
    setDataFolderFailureReport(showDataFolderFailureBox);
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

#endif

} // namespace

int main(int argc, char *argv[])
{
    int code = 0;
    {
        BundleRegistration bundles;
        // Decided before any application object: a command from a terminal needs no display, and
        // must neither wake the running instance nor wait for a replaced one.
        if (CommandLineRequest::isConsoleCommand(rawArguments(argc, argv))) {
            code = runConsoleCommand(argc, argv);
        } else {
#ifdef FENNWERK_CONSOLE_COMPANION
            code = startWindowProgram(argc, argv);
#else
            code = runWindow(argc, argv);
            endBackgroundWork();
#endif
        }
    }
    // Everything is saved and every thread of the program has ended by now.
    return ProcessExit::end(code);
}
