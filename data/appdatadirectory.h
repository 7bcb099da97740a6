#pragma once

#include <QString>

// The per-user folder of Fennwerk's data files, created when missing, followed by the platform's
// folder separator (a backslash on Windows). It depends on the organization name set at the
// moment of the call: the project list's path is taken before the organization is known, the
// task duration file's after. Ends the process with exit code 1 when the folder cannot be
// created.
QString appDataDirectory();
