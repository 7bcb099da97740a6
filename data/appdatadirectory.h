#pragma once

#include <QString>

// The per-user folder of Fennwerk's data files, created when missing, followed by the platform's
// folder separator (a backslash on Windows). It depends on the organization name set at the
// moment of the call: the project list's path is taken before the organization is known, the
// task duration file's after. When the folder cannot be created, it warns, hands the folder to
// the failure report (the window's program shows it in a box) and ends the process with exit
// code 1.
QString appDataDirectory();

// Tells the user which folder could not be created, on the thread that asked for it, just
// before the process ends.
using DataFolderFailureReport = void (*)(const QString &folder);

// Sets the report appDataDirectory() calls on a failure; none (the default) leaves the warning
// only, as a terminal run needs.
void setDataFolderFailureReport(DataFolderFailureReport report);
