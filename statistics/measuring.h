#pragma once

#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <functional>

class ProjektData;

// The numbers the statistics dialog draws for one project. Each function reads only the
// record's project file path and folder, the project's files and what the git program prints;
// it shares nothing, so any thread may call them, several at once. Failures are reported in
// the debug log and give 0 or an empty series.

// A measure of one project: one count, or a list of points (x = milliseconds since 1970 UTC).
using CountFunction = std::function<quint64(const ProjektData *)>;
using SeriesFunction = std::function<QList<QPointF>(const ProjektData *)>;
// Why a measure of the project gave nothing, in words for the user; empty when there is nothing
// to say (the project simply has none).
using EmptyReasonFunction = std::function<QString(const ProjektData *)>;

// Lines of the project's *.h and *.cpp files (its own folder, then src/; what uic, moc and rcc
// generate left out) that hold more than blanks.
quint64 countNonEmptyLines(const ProjektData *project);

// Lines of the same files that hold "//" anywhere.
quint64 countSlashCommentLines(const ProjektData *project);

// Commits reachable from HEAD.
quint64 countCommits(const ProjektData *project);

// Commits per calendar month from the month of the first commit up to the current one, as a
// step line: a zero point one second before the first month, then each month's first and last
// second at the height of its count. Months are taken in the UTC offset of the first commit's
// author date (the earliest root commit's, in a history with several roots); a commit belongs
// to the month of its committer date, counted as git's --since/--before count it.
QList<QPointF> commitsPerMonth(const ProjektData *project);

// Why git tells nothing about the project: "git wurde nicht gefunden: <program>", "kein
// Git-Repository", "noch kein Commit" or "git ist fehlgeschlagen: <git's first line>"; empty
// when its history can be read.
QString gitHistoryProblem(const ProjektData *project);
