#pragma once

// The program's last step, once main's objects are gone (the list saved, every thread of the
// program joined, the output written). On Windows the C++ runtime DLL, when it is unloaded at
// the exit, can wait forever for a lock that a thread ended by the exit still held, leaving a
// windowless process that keeps the program's files in use; the process therefore ends at once
// with its exit code, without unloading its libraries one by one. Elsewhere it returns the code
// for main to return.
class ProcessExit
{
public:
    static int end(int exitCode);
};
