#pragma once

// Builds git repositories with a chosen history in one git fast-import run: any dates and
// offsets for author and committer, merges, several root commits. Shared by the statistics
// tests and benchmark.

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>

struct GeneratedCommit
{
    qint64 authored = 0;  // seconds since 1970 UTC
    int authorOffset = 0; // minutes east of UTC
    qint64 committed = 0;
    int committerOffset = 0;
    QList<int> parents; // indices of earlier commits; none for a root commit
};

namespace GeneratedHistory {

inline QByteArray gitOffset(int minutes)
{
    const int magnitude = minutes < 0 ? -minutes : minutes;
    return (minutes < 0 ? "-" : "+") + QByteArray::number(magnitude / 60).rightJustified(2, '0') +
           QByteArray::number(magnitude % 60).rightJustified(2, '0');
}

inline QByteArray fastImportStream(const QList<GeneratedCommit> &commits)
{
    QByteArray stream;
    stream.reserve(commits.size() * 160);
    for (qsizetype i = 0; i < commits.size(); ++i) {
        const GeneratedCommit &commit = commits.at(i);
        // Every commit names its parents itself, so a root commit may follow others.
        stream += "reset refs/heads/main\ncommit refs/heads/main\nmark :" + QByteArray::number(i + 1) +
                  "\nauthor Anna <anna@example.org> " + QByteArray::number(commit.authored) + ' ' +
                  gitOffset(commit.authorOffset) + "\ncommitter Anna <anna@example.org> " +
                  QByteArray::number(commit.committed) + ' ' + gitOffset(commit.committerOffset) +
                  "\ndata 0\n";
        for (qsizetype p = 0; p < commit.parents.size(); ++p)
            stream += (p == 0 ? "from :" : "merge :") + QByteArray::number(commit.parents.at(p) + 1) + '\n';
        stream += '\n';
    }
    return stream;
}

inline bool runGit(const QString &dir, const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess git;
    git.setWorkingDirectory(dir);
    git.start(QStringLiteral("git"), arguments);
    if (!git.waitForStarted(30000))
        return false;
    if (!input.isEmpty())
        git.write(input);
    git.closeWriteChannel();
    if (!git.waitForFinished(120000)) {
        git.kill();
        git.waitForFinished(-1);
        return false;
    }
    return git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0;
}

// A new repository in dir (created when missing) whose HEAD is the last commit.
inline bool write(const QString &dir, const QList<GeneratedCommit> &commits)
{
    QDir().mkpath(dir);
    if (!runGit(dir,
                {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}))
        return false;
    if (commits.isEmpty())
        return true;
    return runGit(dir, {QStringLiteral("fast-import"), QStringLiteral("--quiet")}, fastImportStream(commits));
}

// A line of count commits between from and to, at random instants in random offsets, each the
// child of the one before.
inline QList<GeneratedCommit> linear(int count, qint64 from, qint64 to, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<qint64> instants;
    for (int i = 0; i < count; ++i)
        instants.append(from + qint64(random.bounded(quint64(to - from))));
    std::sort(instants.begin(), instants.end());
    static const int offsets[] = {60, 120, 0, -300, 345, -570, 840};
    QList<GeneratedCommit> commits;
    for (int i = 0; i < count; ++i) {
        GeneratedCommit commit;
        commit.authored = commit.committed = instants.at(i);
        commit.authorOffset = commit.committerOffset = offsets[random.bounded(int(std::size(offsets)))];
        if (i > 0)
            commit.parents = {i - 1};
        commits.append(commit);
    }
    return commits;
}

} // namespace GeneratedHistory
