/*
 * Writes out stdio's buffers before ending, since TerminateProcess would discard what they still
 * hold.
 */
#include "platform/processexit.h"

#include <QtGlobal>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int ProcessExit::end(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef Q_OS_WIN
    TerminateProcess(GetCurrentProcess(), UINT(exitCode));
#endif
    return exitCode;
}
