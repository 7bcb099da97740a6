#pragma once

#include <QString>

// The per-user folder of Fennwerk's data files, created when missing, followed by the platform's
// folder separator (a backslash on Windows). It depends on the organization name set at the
// moment of the call: the project list's path is taken before the organization is known, the
// task duration file's after. When the folder cannot be created, it says so in a critical
// box that names the folder (from the user-interface thread) and ends the process with exit
// code 1.
QString appDataDirectory();
