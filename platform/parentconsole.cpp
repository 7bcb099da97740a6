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

bool isConsole(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR;
}

UINT g_codePageBefore = 0;

// The program writes UTF-8; a console shows it as such only in that code page.
void useUtf8()
{
    if (g_codePageBefore == 0)
        g_codePageBefore = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
}

} // namespace

bool ParentConsole::attach()
{
    const bool outRedirected = isRedirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = isRedirected(STD_ERROR_HANDLE);
    if (outRedirected && errRedirected) {
        if (isConsole(STD_OUTPUT_HANDLE) || isConsole(STD_ERROR_HANDLE))
            useUtf8();
        return true;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return outRedirected || errRedirected;
    useUtf8();
    // A stream that cannot be reopened stays as it was: without a console there is nothing
    // better to write to.
    if (!outRedirected && !std::freopen("CONOUT$", "w", stdout))
        return false;
    if (!errRedirected && !std::freopen("CONOUT$", "w", stderr))
        return false;
    return true;
}

void ParentConsole::release()
{
    if (g_codePageBefore != 0)
        SetConsoleOutputCP(g_codePageBefore);
    g_codePageBefore = 0;
}

#else

bool ParentConsole::attach()
{
    return true;
}

void ParentConsole::release() {}

#endif
