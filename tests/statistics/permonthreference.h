#pragma once

// The commits-per-month series as git itself counts it: one `git rev-list --count --since
// --before` process per month since the first commit. Slow on a long history, but it asks git
// directly, so the tests and the benchmark compare the one-pass commitsPerMonth() with it.
// A history with several root commits starts at the earliest root commit's author date.

#include "data/toolpaths.h"
#include "data/projektdata.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace PerMonthReference {

struct Run
{
    bool ok = false;
    QByteArray output;
};

inline Run git(const QString &dir, const QStringList &arguments)
{
    Run run;
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(gitExecutablePath(), arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(-1);
        return run;
    }
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.output = process.readAllStandardOutput();
    return run;
}

inline QList<QPointF> commitsPerMonth(const ProjektData *project)
{
    const QString dir = project->projectDirectory();
    const Run roots =
        git(dir, {QStringLiteral("rev-list"), QStringLiteral("--max-parents=0"), QStringLiteral("HEAD")});
    if (!roots.ok)
        return {};

    QDateTime first;
    QString firstHash;
    const QList<QByteArray> hashes = roots.output.trimmed().split('\n');
    for (const QByteArray &line : hashes) {
        const QString hash = QString::fromUtf8(line.trimmed());
        if (hash.isEmpty())
            continue;
        const Run date = git(dir, {QStringLiteral("log"), QStringLiteral("--format=%aI"), hash});
        if (!date.ok)
            return {};
        const QDateTime authored =
            QDateTime::fromString(QString::fromUtf8(date.output).trimmed(), Qt::ISODate);
        if (!authored.isValid())
            continue;
        if (!first.isValid() || authored < first || (authored == first && hash < firstHash)) {
            first = authored;
            firstHash = hash;
        }
    }
    if (!first.isValid())
        return {};

    QList<QPointF> points;
    // Day 1 of the month at 00:00:00.000, in the date-time's own offset.
    const auto monthStartOf = [](QDateTime dateTime) {
        dateTime.setDate(QDate(dateTime.date().year(), dateTime.date().month(), 1));
        dateTime.setTime(QTime(0, 0));
        return dateTime;
    };
    const QDateTime firstMonth = monthStartOf(first);
    points.append(QPointF(double(firstMonth.addSecs(-1).toMSecsSinceEpoch()), 0));

    QDateTime cur = first;
    while (cur.isValid()) {
        if (QDateTime::currentDateTime() < cur)
            break;
        const QDateTime monthStart = monthStartOf(cur);
        const QDateTime monthEnd = monthStart.addMonths(1).addSecs(-1);
        const Run count =
            git(dir, {QStringLiteral("rev-list"), QStringLiteral("--count"),
                      QStringLiteral("--since=") + monthStart.toString(Qt::ISODate),
                      QStringLiteral("--before=") + monthEnd.toString(Qt::ISODate), QStringLiteral("HEAD")});
        if (!count.ok) {
            points.append(QPointF(double(monthStart.toMSecsSinceEpoch()), 0));
            points.append(QPointF(double(monthEnd.toMSecsSinceEpoch()), 0));
        } else {
            bool isNumber = false;
            const int n = QString::fromUtf8(count.output).trimmed().toInt(&isNumber);
            if (isNumber) {
                points.append(QPointF(double(monthStart.toMSecsSinceEpoch()), n));
                points.append(QPointF(double(monthEnd.toMSecsSinceEpoch()), n));
            }
        }
        cur = monthStart.addMonths(1);
    }
    return points;
}

} // namespace PerMonthReference
