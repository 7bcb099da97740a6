/*
 * Builds the list of changes for a release from git and brings notes text into a form that fits
 * XML. The git path runs probes one after another, each needing the one before: a commit must
 * exist, then the earlier tag is looked up, then the log from that tag on is filtered and
 * formatted. Failures travel in the result's problem text, or in *error for file reading. No state
 * is kept between calls; cleaning and file reading are separate steps that fromGit does not call.
 */
#include "steps/releasenotes.h"

#include "data/projektdata.h"
#include "data/toolpaths.h"
#include "steps/toolprobe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Skipping empty parts also drops the piece after the final line break, which would otherwise
// count as a line.
QStringList outputLines(const QByteArray &output)
{
    return QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Empty when git ran to its end, even with a failing exit; callers then supply a text that fits
// their own command.
QString gitProblem(const GitProbeResult &probe, const QString &git, const QString &folder)
{
    if (probe.outcome == GitProbeResult::Outcome::NotStarted)
        return QStringLiteral("Git lässt sich nicht starten: ") + git;
    if (probe.outcome == GitProbeResult::Outcome::TimedOut)
        return QStringLiteral("Git hat in ") + QDir::toNativeSeparators(folder) +
               QStringLiteral(" nicht rechtzeitig geantwortet.");
    return QString();
}

} // namespace

QString ReleaseNotes::fromSubjects(const QStringList &subjects)
{
    QStringList lines;
    qsizetype left = 0;
    for (const QString &subject : subjects) {
        const QString line = subject.trimmed();
        if (line.isEmpty())
            continue;
        // Blank subjects count neither here nor in the rest: 43 non-blank subjects give 40 lines
        // and "- … und 3 weitere Commits".
        if (lines.size() < kListedCommits)
            lines << QStringLiteral("- ") + line;
        else
            ++left;
    }
    if (left > 0)
        lines << QStringLiteral("- … und ") + QString::number(left) +
                     (left == 1 ? QStringLiteral(" weiterer Commit") : QStringLiteral(" weitere Commits"));
    return lines.join(QLatin1Char('\n'));
}

ReleaseNotes::FromGit ReleaseNotes::fromGit(const ProjektData &project, const QString &version)
{
    FromGit result;
    const QString git = gitExecutablePath();
    const QString folder = project.projectDirectory();
    if (!QFileInfo(folder).isDir()) {
        result.problem = QStringLiteral("Der Projektordner fehlt: ") + QDir::toNativeSeparators(folder);
        return result;
    }

    // Fails outside a repository and also in one without commits. Ruling both out here is what
    // lets a failing describe below be read as "no earlier tag".
    const GitProbeResult head = probeGit(git,
                                         {QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                          QStringLiteral("--quiet"), QStringLiteral("HEAD^{commit}")},
                                         folder);
    if (!head.succeeded) {
        result.problem = gitProblem(head, git, folder);
        if (result.problem.isEmpty())
            result.problem =
                QStringLiteral("Kein Git-Repository mit Commits in ") + QDir::toNativeSeparators(folder);
        return result;
    }

    // With --abbrev=0 describe prints the bare tag name, without distance and hash. For version
    // 1.4.0 with v1.3.0 and v1.4.0 both in the history, the exclude makes it answer v1.3.0.
    const GitProbeResult tag =
        probeGit(git,
                 {QStringLiteral("describe"), QStringLiteral("--tags"), QStringLiteral("--abbrev=0"),
                  QStringLiteral("--match"), QStringLiteral("v[0-9]*"), QStringLiteral("--exclude"),
                  QStringLiteral("v") + version, QStringLiteral("HEAD")},
                 folder);
    if (tag.outcome != GitProbeResult::Outcome::Finished) {
        result.problem = gitProblem(tag, git, folder);
        return result;
    }
    // A failed describe is a history without an earlier release tag: everything is new.
    if (tag.succeeded)
        result.previousTag = QString::fromUtf8(tag.output).trimmed();

    // By its full name: a tag can have the name of a branch or a file.
    const QString range = result.previousTag.isEmpty()
                              ? QStringLiteral("HEAD")
                              : QStringLiteral("refs/tags/") + result.previousTag + QStringLiteral("..HEAD");
    const GitProbeResult log =
        probeGit(git,
                 {QStringLiteral("log"), QStringLiteral("--no-merges"), QStringLiteral("--encoding=UTF-8"),
                  QStringLiteral("--format=%s"), range},
                 folder);
    // previousTag may already be set when this fails, so a non-empty problem is the sign of
    // failure.
    if (!log.succeeded) {
        result.problem = gitProblem(log, git, folder);
        if (result.problem.isEmpty())
            result.problem = QStringLiteral("Git konnte die Commits nicht auflisten.");
        return result;
    }
    // The commits that publish an update repository are the release's own, no change to tell of.
    QStringList subjects = outputLines(log.output);
    // Removed before formatting, so that these commits take none of the listed places and don't
    // raise the count of the rest.
    subjects.removeIf([](const QString &subject) {
        return subject.startsWith(QLatin1String("Update repository to version "));
    });
    result.text = fromSubjects(subjects);
    return result;
}

QString ReleaseNotes::cleaned(const QString &text)
{
    QString unified = text;
    // Must come before the lone "\r" is replaced, or each "\r\n" would turn into two line breaks.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    unified.replace(QChar::LineSeparator, QLatin1Char('\n'));
    unified.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QString kept;
    kept.reserve(unified.size());
    for (qsizetype i = 0; i < unified.size(); ++i) {
        const QChar c = unified.at(i);
        const char16_t u = c.unicode();
        // XML 1.0 has no way to write these, not even escaped.
        if ((u < 0x20 && u != '\n' && u != '\t') || u == 0xFFFE || u == 0xFFFF)
            continue;
        // A surrogate is kept only as half of a complete pair; ++i steps over the second half so
        // that the loop doesn't meet it again as a stray one.
        if (c.isHighSurrogate()) {
            if (i + 1 < unified.size() && unified.at(i + 1).isLowSurrogate()) {
                kept += c;
                kept += unified.at(++i);
            }
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        kept += c;
    }
    // Trimming follows the filter because a line of control characters only becomes empty there.
    // "\nA  \n\nB\n" ends as "A\n\nB": indents and inner blank lines stay.
    QStringList lines = kept.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.constFirst().isEmpty())
        lines.removeFirst();
    return lines.join(QLatin1Char('\n'));
}

bool ReleaseNotes::readFile(const QString &path, QString *text, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Die Datei lässt sich nicht lesen: ") + QDir::toNativeSeparators(path) +
                 QStringLiteral(" (") + file.errorString() + QLatin1Char(')');
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself, so without this check a partly read file would pass as
    // complete.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("Die Datei lässt sich nicht lesen: ") + QDir::toNativeSeparators(path) +
                 QStringLiteral(" (") + file.errorString() + QLatin1Char(')');
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result is turned into a QString, so hasError means
    // something only after this assignment.
    QString decoded = decoder(bytes);
    if (decoder.hasError()) {
        *error = QStringLiteral("Die Datei ist kein gültiger UTF-8-Text: ") + QDir::toNativeSeparators(path);
        return false;
    }
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    *text = decoded;
    return true;
}
