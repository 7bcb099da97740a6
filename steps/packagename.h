#pragma once

#include <QString>

struct StepContext;

// The package name becomes a folder name below packages/ in the installer folder; the steps
// that create or remove folders from it must not be led outside that folder by it.
bool isValidPackageName(const QString &name);

// Logs " !! Ungültiger Paketname: " + the name and returns false when the run's project has a
// package name that is empty, ".", "..", or contains "/" or "\".
bool checkPackageName(const StepContext &context);
