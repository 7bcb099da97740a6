/*
 * Turns the runs returned by RunHistory::markCutOffRuns into German warning boxes. The marking is
 * finished before the first box opens, so it does not depend on the user answering them.
 * cutOffRunText only builds a string and can be used without a window.
 */
#include "app/cutoffrunreport.h"

#include "widgets/messagebox.h"

#include <QDateTime>
#include <QDir>
#include <QList>

QString cutOffRunText(const RunHistory::CutOffRun &run)
{
    const QDateTime started = QDateTime::fromString(run.started, Qt::ISODateWithMs);
    QString text =
        QStringLiteral("Ein Lauf wurde unterbrochen: Fennwerk wurde beendet, während er lief.\n\n");
    text += QStringLiteral("Projekt: ") + run.project + QLatin1Char('\n');
    if (!run.version.isEmpty())
        text += QStringLiteral("Version: ") + run.version + QLatin1Char('\n');
    // A start time that cannot be parsed is shown as it was stored. A valid one is converted to
    // local time: 10:00:00 in UTC reads 12:00:00 where the clock is two hours ahead.
    text += QStringLiteral("Beginn: ") +
            (started.isValid() ? started.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                               : run.started) +
            QLatin1Char('\n');
    text += QStringLiteral("Letzte Zeile im Protokoll: ") + run.lastLogLine.trimmed() + QLatin1Char('\n');
    text += QStringLiteral("Protokoll: ") + QDir::toNativeSeparators(run.file);
    if (!run.unconfirmed.isEmpty())
        text += QStringLiteral("\n\nNicht bestätigt, bitte prüfen:\n- ") +
                run.unconfirmed.join(QStringLiteral("\n- "));
    return text;
}

void reportCutOffRuns(QWidget *parent)
{
    const QList<RunHistory::CutOffRun> runs = RunHistory::markCutOffRuns(RunHistory::folderPath());
    for (const RunHistory::CutOffRun &run : runs)
        MessageBox::warning(parent, QStringLiteral("Unterbrochener Lauf"), cutOffRunText(run),
                            QMessageBox::Ok);
}
