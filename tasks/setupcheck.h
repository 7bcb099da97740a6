#pragma once

#include "tasks/stepcontext.h"

#include <QStringList>

// The test that a setup run makes before its first change: what the chosen steps will write can
// be written (the project folder, src/ and icons/ when they are used, the .pro file when a step
// changes it, the version file), the .pro file and the version file are in an encoding whose
// bytes the changes keep, and no source file would collide with one already in src/. It only
// looks; on a problem it logs one line per problem and the run ends before anything changed.
class SetupCheck
{
public:
    explicit SetupCheck(const StepContext &context)
        : m_context(context)
    {}

    bool run();

    // The problems found, each a sentence naming its path (without the log's prefix).
    QStringList problems() const;

private:
    const StepContext &m_context;
};
