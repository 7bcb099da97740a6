#pragma once

#include <QString>

// A path (or a name that becomes one) handed to a program as an argument, so that the program
// never reads it as one of its options: a path that starts with "-" ("-rfOnlineInstaller.exe",
// from a target name) is given as "./-rfOnlineInstaller.exe", which names the same file. Every
// other path stays as it is.
QString nonOptionPath(const QString &path);
