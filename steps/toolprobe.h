#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// What the checks before a run (a release's, a setup's) ask of the user's tools: whether a tool
// that the settings name can be started, and what a read-only git command answers. A probe never
// waits for ever, and git asks nobody for credentials during it: nobody would answer in time.

// The program a process would start for path: a bare name is looked for on the search path, as
// starting it does. Empty when it is not found there.
QString resolvedProgram(const QString &path);

// The name a finding gives the tool at path: its file name, or fallback for an empty path.
QString toolName(const QString &path, const QString &fallback);

// Why the tool named name at path (as the settings give it) cannot be started, as a finding
// ("Werkzeug nicht gefunden: ..." or "Werkzeug nicht ausführbar: ..."); empty when it can.
// lookedAt tells, for a tool looked for on the search path, where it was looked for before;
// advice follows the text of a tool that was not found, there or at its path.
QString toolProblem(const QString &name, const QString &path, const QString &lookedAt = QString(),
                    const QString &advice = QString());

// What a read-only git command in a folder gave.
struct GitProbeResult
{
    enum class Outcome { Finished, NotStarted, TimedOut };
    Outcome outcome = Outcome::Finished;
    bool succeeded = false; // finished with exit code 0
    QByteArray output;
};

// A probe that does not answer in this time is given up.
constexpr int kGitProbeTimeoutMs = 5000;

// Runs git with arguments in folder (which must exist, else the result is a failed Finished)
// and waits at most timeoutMs for it; a probe still running then is ended, with what it started
// (ssh, a remote helper), and comes back as TimedOut. So does one that stopRequested, asked
// while it runs, wants ended.
GitProbeResult probeGit(const QString &git, const QStringList &arguments, const QString &folder,
                        int timeoutMs = kGitProbeTimeoutMs,
                        const std::function<bool()> &stopRequested = std::function<bool()>());

// A remote's address as a finding shows it: without a password that an https address may carry.
QString shownRemoteUrl(const QString &url);
