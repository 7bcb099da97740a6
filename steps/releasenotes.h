#pragma once

#include <QString>
#include <QStringList>

class ProjektData;

// The text a release puts into its update for the maintenance tool to show (the package's
// <UpdateText>): by default the subjects of the commits since the previous release tag, one
// "- " line each, newest first, which the user may edit in the release dialog or give in a file
// on the command line.
class ReleaseNotes
{
public:
    // At most this many commits are listed; a last line tells how many more there are.
    static constexpr int kListedCommits = 40;

    // What git gave for a project.
    struct FromGit
    {
        QString text;        // the "- " lines; empty when there is nothing to list
        QString previousTag; // the tag the list starts after; empty: all commits are listed
        QString problem;     // why git gave no list (no repository, git not startable); German
    };

    // "- " + subject per line, in the given order, blank subjects left out; beyond
    // kListedCommits the last line is "- … und N weitere Commits".
    static QString fromSubjects(const QStringList &subjects);

    // The commits since the newest release tag ("v" + digits) that HEAD contains, other than
    // "v" + version, the tag the release itself makes (so that a release repeated after a
    // failure still lists its changes); all commits when there is no earlier tag. Merge commits
    // and the commits that published an update repository ("Update repository to version ...")
    // are left out. Runs git (read-only) in the project folder and waits for it.
    static FromGit fromGit(const ProjektData &project, const QString &version);

    // The text as the package carries it: line ends as "\n", characters an XML file cannot hold
    // (control characters other than tab and line break) removed, blank lines and blanks at the
    // end trimmed.
    static QString cleaned(const QString &text);

    // Reads a UTF-8 text file (a byte order mark at its start is skipped); false with *error
    // (German, naming the file) when it cannot be read or is no valid UTF-8.
    static bool readFile(const QString &path, QString *text, QString *error);
};
