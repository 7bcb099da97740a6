#include "statistics/measuring.h"

#include "data/generatedsources.h"
#include "data/projektdata.h"
#include "data/toolpaths.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Long enough for a large repository; a count read from a wait that was cut off would be a
// wrong 0 (or a part of the output), so a git call that takes longer counts as failed.
constexpr int kGitTimeoutMs = 30000;

struct GitResult
{
    bool started = false;
    bool finished = false; // ended normally (not failed to start, crashed or timed out)
    int exitCode = -1;
    QByteArray output;
};

GitResult runGit(const QString &workingDirectory, const QStringList &arguments)
{
    GitResult result;
    const QString program = gitExecutablePath();
    if (program.isEmpty())
        return result;
    QProcess git;
    git.setWorkingDirectory(workingDirectory);
    // A long listing goes through a file: through a pipe, git waits for this side to read each
    // time the pipe is full, which makes a history of many commits take a third longer.
    QTemporaryFile output(QDir::tempPath() + QStringLiteral("/fennwerk-git-XXXXXX"));
    const bool toFile = output.open();
    if (toFile) {
        output.close();
        git.setStandardOutputFile(output.fileName(), QIODevice::Truncate);
    }
    git.start(program, arguments, QIODevice::ReadWrite);
    if (!git.waitForStarted(kGitTimeoutMs))
        return result;
    result.started = true;
    if (!git.waitForFinished(kGitTimeoutMs)) {
        // Never leave a running child behind for QProcess' destructor.
        git.kill();
        git.waitForFinished(-1);
        return result;
    }
    result.finished = git.exitStatus() == QProcess::NormalExit;
    result.exitCode = git.exitCode();
    if (!toFile)
        result.output = git.readAllStandardOutput();
    else if (output.open())
        result.output = output.readAll();
    else
        result.finished = false;
    return result;
}

// Applies lineCounts to every line of the project's sources; 0 when a file cannot be read.
template <typename Rule> quint64 scanSources(const ProjektData *project, Rule lineCounts)
{
    const QFileInfo proFile(project->proFilePath);
    if (!proFile.exists())
        return 0;
    const QString dir = proFile.absolutePath();
    const QStringList filters = {QStringLiteral("*.h"), QStringLiteral("*.cpp")};

    quint64 count = 0;
    for (const QString &folder : {dir + QLatin1Char('/'), dir + QStringLiteral("/src/")}) {
        const QStringList names = QDir(folder).entryList(filters, QDir::Files, QDir::Unsorted);
        for (const QString &name : names) {
            // What uic, moc and rcc generate is not the project's own code.
            if (isGeneratedSourceName(name))
                continue;
            const QString path = folder + name;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                qDebug().noquote() << QStringLiteral("Failed to open file: ") + path;
                return 0;
            }
            QTextStream in(&file);
            QString line;
            while (in.readLineInto(&line)) {
                if (lineCounts(line))
                    ++count;
            }
        }
    }
    return count;
}

constexpr qint64 kJulianDayOf1970 = 2440588;
constexpr qint64 kSecondsPerDay = 86400;

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Months counted from year 0, in a fixed UTC offset.
qint64 monthIndex(qint64 secsSinceEpoch, int offsetSecs)
{
    const QDate date =
        QDate::fromJulianDay(kJulianDayOf1970 + floorDiv(secsSinceEpoch + offsetSecs, kSecondsPerDay));
    return qint64(date.year()) * 12 + (date.month() - 1);
}

// The instant of the first day of the month at 00:00:00 in the offset.
qint64 monthStartSecs(qint64 index, int offsetSecs)
{
    const QDate first(int(floorDiv(index, 12)), int(index - floorDiv(index, 12) * 12) + 1, 1);
    return (first.toJulianDay() - kJulianDayOf1970) * kSecondsPerDay - offsetSecs;
}

// The history as `rev-list --format=%P%x09%ct%x09%aI` lists it: per commit a "commit <hash>"
// line, then its parents, committer date and author date. Commit i's parents are
// parents[parentsBegin[i]] up to parents[parentsBegin[i + 1]]; the views point into the listing.
struct History
{
    QList<QByteArrayView> hashes;
    QList<qint64> committed; // seconds since 1970
    QList<QByteArrayView> authored;
    QList<int> parentsBegin;
    QList<int> parents;

    qsizetype size() const { return hashes.size(); }
    bool isRoot(qsizetype i) const { return parentsBegin.at(i) == parentsBegin.at(i + 1); }
};

History parseListing(const QByteArray &listing)
{
    History history;
    QList<QByteArrayView> parentHashes; // each commit's as one blank-separated text
    const qsizetype expected = listing.count('\n') / 2 + 1;
    history.hashes.reserve(expected);
    history.committed.reserve(expected);
    history.authored.reserve(expected);
    parentHashes.reserve(expected);

    const QByteArrayView header("commit ");
    const char *const end = listing.constData() + listing.size();
    for (const char *line = listing.constData(); line < end;) {
        const char *lineEnd = static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
        if (!lineEnd)
            lineEnd = end;
        const QByteArrayView text(line, lineEnd - line);
        line = lineEnd + 1;
        if (text.startsWith(header)) {
            history.hashes.append(text.sliced(header.size()).trimmed());
            history.committed.append(0);
            history.authored.append(QByteArrayView());
            parentHashes.append(QByteArrayView());
            continue;
        }
        const qsizetype firstTab = text.indexOf('\t');
        const qsizetype secondTab = firstTab < 0 ? -1 : text.indexOf('\t', firstTab + 1);
        if (history.hashes.isEmpty() || secondTab < 0)
            continue;
        parentHashes.last() = text.first(firstTab);
        history.committed.last() = text.sliced(firstTab + 1, secondTab - firstTab - 1).toLongLong();
        history.authored.last() = text.sliced(secondTab + 1).trimmed();
    }

    QHash<QByteArrayView, int> indexOf;
    indexOf.reserve(history.hashes.size());
    for (qsizetype i = 0; i < history.hashes.size(); ++i)
        indexOf.insert(history.hashes.at(i), int(i));
    history.parentsBegin.reserve(history.hashes.size() + 1);
    history.parents.reserve(history.hashes.size() + history.hashes.size() / 8);
    for (const QByteArrayView hashes : std::as_const(parentHashes)) {
        history.parentsBegin.append(int(history.parents.size()));
        qsizetype from = 0;
        while (from < hashes.size()) {
            qsizetype blank = hashes.indexOf(' ', from);
            if (blank < 0)
                blank = hashes.size();
            if (blank > from) {
                const auto found = indexOf.constFind(hashes.sliced(from, blank - from));
                if (found != indexOf.constEnd())
                    history.parents.append(*found);
            }
            from = blank + 1;
        }
    }
    history.parentsBegin.append(int(history.parents.size()));
    return history;
}

// git's --since stops the walk at every commit that is older than the bound: its parents are
// reached only through other, young enough paths. A commit is counted for its month exactly
// when some path from HEAD to it keeps every commit at or after that month's start, so for each
// commit this is the largest, over all paths from HEAD, of the oldest committer date on the
// path (the commit itself included). Children are settled before their parents; HEAD is the one
// commit without children.
QList<qint64> reachedSince(const History &history)
{
    const qsizetype n = history.size();
    QList<int> children(n, 0);
    for (const int parent : history.parents)
        ++children[parent];
    QList<qint64> best(n, std::numeric_limits<qint64>::min());
    QList<qint64> reached(n, std::numeric_limits<qint64>::min());
    QList<int> ready;
    for (int i = 0; i < int(n); ++i) {
        if (children.at(i) == 0) {
            best[i] = std::numeric_limits<qint64>::max();
            ready.append(i);
        }
    }
    while (!ready.isEmpty()) {
        const int i = ready.takeLast();
        reached[i] = std::min(best.at(i), history.committed.at(i));
        for (int p = history.parentsBegin.at(i); p < history.parentsBegin.at(i + 1); ++p) {
            const int parent = history.parents.at(p);
            best[parent] = std::max(best.at(parent), reached.at(i));
            if (--children[parent] == 0)
                ready.append(parent);
        }
    }
    return reached;
}

} // namespace

quint64 countNonEmptyLines(const ProjektData *project)
{
    return scanSources(project, [](const QString &line) {
        return std::any_of(line.cbegin(), line.cend(), [](QChar c) { return c != QLatin1Char(' '); });
    });
}

quint64 countSlashCommentLines(const ProjektData *project)
{
    return scanSources(project, [](const QString &line) { return line.contains(QLatin1String("//")); });
}

quint64 countCommits(const ProjektData *project)
{
    const GitResult git =
        runGit(project->projectDirectory(),
               {QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("HEAD")});
    // A git that never ran has nothing to report: the count is simply 0.
    if (!git.started)
        return 0;
    if (!git.finished || git.exitCode != 0) {
        qDebug("  failed: git rev-list --count HEAD");
        return 0;
    }
    QByteArray output = git.output;
    output.replace('\n', QByteArray());
    bool ok = false;
    const int count = output.toInt(&ok);
    return ok && count > 0 ? quint64(count) : 0;
}

QString gitHistoryProblem(const ProjektData *project)
{
    const QString program = gitExecutablePath();
    const auto ask = [&](const QStringList &arguments, QByteArray *said) {
        QProcess git;
        git.setWorkingDirectory(project->projectDirectory());
        git.start(program, arguments);
        if (!git.waitForStarted(kGitTimeoutMs))
            return -2;
        if (!git.waitForFinished(kGitTimeoutMs)) {
            git.kill();
            git.waitForFinished(-1);
            return -1;
        }
        *said = git.readAllStandardError().trimmed();
        return git.exitStatus() == QProcess::NormalExit ? git.exitCode() : -1;
    };
    const auto firstLine = [](const QByteArray &said) {
        const QString text = QString::fromLocal8Bit(said);
        const QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
        return line.isEmpty() ? QStringLiteral("ohne Meldung") : line;
    };
    if (program.isEmpty())
        return QStringLiteral("git wurde nicht gefunden: in den Einstellungen ist kein Git eingetragen");
    if (!QFileInfo(project->projectDirectory()).isDir())
        return QStringLiteral("der Projektordner fehlt");
    QByteArray said;
    int code = ask({QStringLiteral("rev-parse"), QStringLiteral("--git-dir")}, &said);
    if (code == -2)
        return QStringLiteral("git wurde nicht gefunden: ") + QDir::toNativeSeparators(program);
    if (code != 0) {
        if (said.contains("not a git repository"))
            return QStringLiteral("kein Git-Repository");
        return QStringLiteral("git ist fehlgeschlagen: ") + firstLine(said);
    }
    code = ask({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                QStringLiteral("HEAD")},
               &said);
    if (code == 1)
        return QStringLiteral("noch kein Commit");
    if (code != 0)
        return QStringLiteral("git ist fehlgeschlagen: ") + firstLine(said);
    return QString();
}

QList<QPointF> commitsPerMonth(const ProjektData *project)
{
    // One walk over the history gives every commit with its parents and both dates; the months
    // are counted here instead of asking git once per month.
    const GitResult git = runGit(
        project->projectDirectory(),
        {QStringLiteral("rev-list"), QStringLiteral("--format=%P%x09%ct%x09%aI"), QStringLiteral("HEAD")});
    if (!git.finished || git.exitCode != 0) {
        qDebug("Failed to get the first commit.");
        return {};
    }
    const History history = parseListing(git.output);
    if (history.size() == 0) {
        qDebug("No commits found in the repository.");
        return {};
    }

    // The first commit is the root commit with the earliest author date; merged histories have
    // several roots. Equal dates are decided by the hash, so the choice never depends on order.
    QDateTime first;
    QByteArrayView firstHash;
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (!history.isRoot(i))
            continue;
        const QByteArrayView date = history.authored.at(i);
        const QDateTime authored =
            QDateTime::fromString(QString::fromUtf8(date.data(), date.size()), Qt::ISODate);
        if (!authored.isValid())
            continue;
        if (!first.isValid() || authored < first || (authored == first && history.hashes.at(i) < firstHash)) {
            first = authored;
            firstHash = history.hashes.at(i);
        }
    }
    if (!first.isValid()) {
        qDebug("Failed to get the date of the first commit.");
        return {};
    }

    const int offset = first.offsetFromUtc();
    const qint64 firstMonth = monthIndex(first.toSecsSinceEpoch(), offset);
    QList<QPointF> points;
    points.append(QPointF(double(monthStartSecs(firstMonth, offset) - 1) * 1000.0, 0));

    const QDateTime now = QDateTime::currentDateTime();
    if (now < first)
        return points;
    const qint64 lastMonth = monthIndex(floorDiv(now.toMSecsSinceEpoch(), 1000), offset);

    QList<quint32> perMonth(lastMonth - firstMonth + 1, 0);
    const QList<qint64> reached = reachedSince(history);
    for (qsizetype i = 0; i < history.size(); ++i) {
        const qint64 month = monthIndex(history.committed.at(i), offset);
        if (month < firstMonth || month > lastMonth)
            continue;
        if (reached.at(i) >= monthStartSecs(month, offset))
            ++perMonth[month - firstMonth];
    }
    for (qint64 month = firstMonth; month <= lastMonth; ++month) {
        const double count = perMonth.at(month - firstMonth);
        points.append(QPointF(double(monthStartSecs(month, offset)) * 1000.0, count));
        points.append(QPointF(double(monthStartSecs(month + 1, offset) - 1) * 1000.0, count));
    }
    return points;
}
