#pragma once

#include <QString>
#include <QStringList>

// A window start needs a display. Without one Qt's window system plug-in ends the program with
// an abort and English words; the guard says in German what is missing and how the commands run
// without a display, and ends the program with exit code 2.
//
//   if (!DisplayGuard::displayReachable(arguments)) return DisplayGuard::ExitCode;
//   DisplayGuard guard;
//   QApplication app(argc, argv);   // a plug-in that fails here ends the program the same way
//   guard.release();
class DisplayGuard
{
public:
    static constexpr int ExitCode = 2;

    // Whether the window can reach a display as far as can be told before the application
    // object exists; when it cannot, the explanation is on standard error.
    static bool displayReachable(const QStringList &arguments);

    // The German explanation, its first line ending with reason.
    static QString explanation(const QString &reason);

    // While the guard holds, a fatal message (the window system plug-in that cannot start)
    // prints the explanation and ends the program with ExitCode (a Windows program started
    // without a console has nowhere to print it and leaves the end to Qt); Qt's other messages
    // of that time are held back and given out in their order when the guard is released, and
    // dropped when the program ends for want of a display.
    DisplayGuard();
    ~DisplayGuard();
    void release();

    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

private:
    bool m_holding = false;
};
