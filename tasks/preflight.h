#pragma once

#include "tasks/taskoptions.h"

#include <QList>
#include <QString>

class ProjektData;

// What a release run with the given options needs, checked before it starts: the built program,
// every tool the options use, a git repository for the git steps, the tag, the version's form
// and the package name. Errors are what would make the run fail; notes tell what the run will
// skip. Runs in the user-interface thread; it starts at most a few quick read-only git probes.
struct PreflightFinding
{
    enum class Kind { Error, Note };
    Kind kind = Kind::Error;
    QString text;

    bool isError() const { return kind == Kind::Error; }
};

QList<PreflightFinding> checkBeforeRelease(const ProjektData &project, const TaskOptions &options);

// True when one of the findings is an error.
bool hasPreflightError(const QList<PreflightFinding> &findings);

// Whether the version update can write version so that the project reads it back: two dots,
// no double quote, no line break (the version is read between two quotes on one line).
bool isReadableVersion(const QString &version);
