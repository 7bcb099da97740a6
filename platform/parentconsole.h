#pragma once

// Gives a command-line run a terminal to write to. On Windows the program is a GUI program,
// which the system starts without a console even from a terminal: it attaches to the console
// of the program that started it and points standard output and error there, unless they are
// already redirected (to a file or a pipe), and switches the console to UTF-8 for the run. The
// console companion (Fennwerk.com) has a console of its own; it only switches it. Elsewhere the
// terminal is already there and nothing is done.
class ParentConsole
{
public:
    // True when the run has somewhere to write to (always true outside Windows): false when the
    // program was started from Explorer or a shortcut and nothing of its output would be seen.
    static bool attach();

    // Gives the console back the code page it had before attach().
    static void release();
};
