#pragma once

#include "steps/stepcontext.h"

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
    // Removes the lock files that git commands of a setup cut off in its git stage left in the
    // repository of dir (the index's, HEAD's, the configuration's, the references'): git would
    // refuse every later command on them. False, after its failure line, when one stays.
    static bool removeLocksOfACutOffRun(const StepContext &context, const QString &dir);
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
