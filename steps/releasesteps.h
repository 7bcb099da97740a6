#pragma once

#include "steps/stepcontext.h"

#include <QString>

#include <functional>

// The release run's steps after its version and installer files: the check for the program,
// the clean and the build, the copy into the installer package, the local commit and tag, the
// installer builds and their checksums, and last the push and the repository's publication, in
// that order, stopping at the first one that fails.
//
// The steps a run may replace (the worker's virtual ones, which tests take over) come in as
// Replaceable; everything else is done here with the run's context. Runs in the worker thread.
class ReleaseSteps
{
public:
    struct Replaceable
    {
        std::function<bool()> clean;
        std::function<bool()> build;
        std::function<bool(const QString &exe)> swapExecutable;
        std::function<bool()> copyBuildFolder;
    };

    ReleaseSteps(const StepContext &context, Replaceable steps)
        : m_context(context)
        , m_steps(std::move(steps))
    {}

    bool run();

private:
    // The clean and the build as chosen; *exe is then the program the package gets.
    bool buildExecutable(QString *exe);
    bool copyIntoPackage(const QString &exe);
    bool runInstallerBuilds();
    bool writeInstallerChecksums();
    bool interrupted() const { return m_context.interruptionRequested(); }

    const StepContext &m_context;
    const Replaceable m_steps;
};
