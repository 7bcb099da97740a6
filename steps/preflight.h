#pragma once

#include "steps/taskoptions.h"

#include <QList>
#include <QString>

class ProjektData;

// What a release run with the given options needs, checked before it starts: the built program,
// every tool the options use, a git repository for the git steps, what the push needs (a branch
// checked out, a remote "origin" that answers and holds no commits of the branch that are missing
// here), the tag (not on another commit, here or on origin), the version's form and the package
// name. Errors are what would make the run fail; notes tell what the run will skip or what stays
// open. Runs in the user-interface thread; it starts at most a few read-only git probes, each
// given up after a few seconds, one of which (with a push) asks the remote without waiting for
// credentials.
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
