#include "platform/parentconsole.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <cstdio>

namespace {

// A handle that already leads somewhere (a file, a pipe, a console) was redirected by the
// caller and must stay as it is.
bool isRedirected(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

bool ParentConsole::attach()
{
    const bool outRedirected = isRedirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = isRedirected(STD_ERROR_HANDLE);
    if (outRedirected && errRedirected)
        return true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return outRedirected || errRedirected;
    SetConsoleOutputCP(CP_UTF8);
    // A stream that cannot be reopened stays as it was: without a console there is nothing
    // better to write to.
    if (!outRedirected && !std::freopen("CONOUT$", "w", stdout))
        return false;
    if (!errRedirected && !std::freopen("CONOUT$", "w", stderr))
        return false;
    return true;
}

#else

bool ParentConsole::attach()
{
    return true;
}

#endif
