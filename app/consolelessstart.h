#pragma once

#include <QString>

// A terminal command given where nobody reads the program's output: on Windows a start from
// Explorer, a shortcut or the autostart entry has no console. A command refused for its
// arguments would end with exit code 2 and a message to a console that does not exist; instead
// the program entry shows the same text in a message box.
class ConsolelessStart
{
public:
    // The box (title "Fennwerk", warning icon, OK) with what the command wrote to standard
    // error. Needs the QApplication.
    static void showNotice(const QString &errorText);
};
