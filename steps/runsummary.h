#pragma once

#include "steps/taskoptions.h"

#include <QString>
#include <QStringList>

#include <atomic>

// What a release run has done so far, step by step, as its steps confirmed it: the version in
// the sources, the build, the package, the commit and tag (local, then pushed), the installers,
// the repository and its publication. The worker thread confirms, any thread reads.
//
// At the end of a run its lines() close the log; the run history keeps the confirmed steps in
// its file while the run goes on (keys()), so that a run that was cut off can still tell what
// it could not confirm (unconfirmed()).
class RunSummary
{
public:
    enum class Step : unsigned {
        VersionWritten = 1u << 0,
        Built = 1u << 1,
        PackageCopied = 1u << 2,
        Committed = 1u << 3,
        Tagged = 1u << 4,
        Pushed = 1u << 5,
        OfflineInstaller = 1u << 6,
        OnlineInstaller = 1u << 7,
        Repository = 1u << 8,
        Published = 1u << 9,
        NothingToCommit = 1u << 10, // the commit step found nothing to commit
        TagExisted = 1u << 11,      // the tag was there before the run
        BranchPublished = 1u << 12, // the repository's publication pushed the project's branch
        UpdateText = 1u << 13,      // the package file carries the update text
        Checksums = 1u << 14,       // the checksum file of the installers is written
    };

    RunSummary() = default;
    RunSummary(const RunSummary &other)
        : m_steps(other.m_steps.load())
    {}
    RunSummary &operator=(const RunSummary &other)
    {
        m_steps = other.m_steps.load();
        return *this;
    }

    void confirm(Step step) { m_steps |= unsigned(step); }
    bool confirmed(Step step) const { return (m_steps.load() & unsigned(step)) != 0; }
    void clear() { m_steps = 0; }

    // The confirmed steps as stable words joined by ", " ("version, build, commit"), and back.
    QString keys() const;
    static RunSummary fromKeys(const QString &keys);

    // The closing lines of a release run with these options: a heading (" > Zusammenfassung:"),
    // then one line per chosen step ("- Programm gebaut"), saying whether it happened. The log
    // shows them as one piece, so the window indents the step lines as continuation lines. A dry run says
    // what it went through, and that nothing changed. target (the project's) names the checksum
    // file; the update text follows its line, each of its lines indented by two blanks.
    QStringList lines(const TaskOptions &options, bool dryRun, const QString &target = QString()) const;

    // For a run that was cut off: every chosen step it could not confirm, worded for the user,
    // with what may be left half done (a commit or tag made locally but not pushed).
    QStringList unconfirmed(const TaskOptions &options) const;

private:
    std::atomic<unsigned> m_steps{0};
};
