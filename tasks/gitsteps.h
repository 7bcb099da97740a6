#pragma once

#include "tasks/stepcontext.h"

// The git steps: the repository set-up of a setup run (README, init, first commit, remote and
// push, .gitignore), the release commit, tag and push, and the publication of the update
// repository.
class GitSteps
{
public:
    explicit GitSteps(const StepContext &context)
        : m_context(context)
    {
    }

    bool gitSetup();
    // Puts the rules for what a run builds (the .gitignore template's) into the repository's
    // own exclude file, which git reads beside the project's .gitignore and never commits.
    bool excludeRunProducts();
    // Commit and tag, locally.
    bool releaseGit();
    // Pushes the release's branch and its tag to origin; the run does it only once everything it builds has
    // been built, so that a remote never holds a release whose installers are missing.
    bool pushRelease();
    bool publishRepository();

private:
    const StepContext &m_context;
};
