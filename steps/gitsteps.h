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
    {}

    // Sets the project's repository up as the record asks, in four parts (below), each of which
    // reads from the repository what an earlier setup, perhaps cut off, already did.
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
    class Git;
    struct Repository;

    // The four parts of gitSetup, in the order it runs them. Each returns false when the setup
    // ends there: after its failure line, or on an interruption.
    // Writes the README and sets the repository up: one that is there is kept, otherwise git init
    // makes one. What the later parts need to know of it is read here, in one probe of its HEAD.
    bool setUpRepository(Git &git, Repository &repository);
    // Makes the first commit in a repository that has none yet: the README, on the branch "main".
    bool makeFirstCommit(Git &git, Repository &repository);
    // Adds the remote the record names, unless the repository has one, and pushes the branch to it
    // once.
    bool connectRemote(Git &git, const Repository &repository);
    // Writes the .gitignore from the template and commits it; a .gitignore of the user's own stays.
    bool commitGitignore(Git &git);

    const StepContext &m_context;
};
