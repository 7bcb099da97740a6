#pragma once

#include "steps/stepcontext.h"

#include <QStringList>

// The test that a setup run makes before its first change: what the chosen steps will write can
// be written (the project folder, src/ and icons/ when they are used, the .pro file when a step
// changes it, the version file, the repository's .git folder), the .pro file and the version
// file are in an encoding whose bytes the changes keep, no source file would collide with one
// already in src/, and what the git stage needs is there: git itself, a README.md for the first
// commit, an identity for its commits, and a remote that answers when the setup pushes to it.
// The installer files need none of the framework's tools, only a package name that stays
// inside the installer folder and an updater icon that can be converted where it must be.
//
// It only looks (git is asked with read-only probes, each given up after a bounded time); on a
// problem it logs one line per problem and the run ends before anything changed. What stays open
// (a probe that did not answer in time) is logged as a note and does not end the run.
class SetupCheck
{
public:
    explicit SetupCheck(const StepContext &context)
        : m_context(context)
    {}

    // changedBefore: what was changed in the project before the check, in this run or by the
    // wizard (each a phrase), which the closing line of a refusal names; moreProblems: problems
    // the caller found, logged with the check's own.
    bool run(const QStringList &changedBefore = {}, const QStringList &moreProblems = {});

    struct Findings
    {
        QStringList problems; // each a sentence naming its path (without the log's prefix)
        QStringList notes;    // what stays open; the run goes on
    };
    Findings findings() const;

    // How long the remote may take to answer before the check leaves it open.
    static constexpr int kRemoteTimeoutMs = 10000;

private:
    void checkGit(Findings &found) const;

    const StepContext &m_context;
};
