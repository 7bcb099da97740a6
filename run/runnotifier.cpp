/*
 * Relays a hidden run's end from its caller to the signal's receivers.
 */
#include "run/runnotifier.h"

RunNotifier *RunNotifier::instance()
{
    // Created by the first call, whose thread the object then belongs to.
    static RunNotifier notifier;
    return &notifier;
}

QString RunNotifier::messageText(const QString &project, const QString &outcome)
{
    return project + QStringLiteral(": ") + outcome;
}

void RunNotifier::announceHiddenRunEnd(const QString &project, const QString &outcome,
                                       Worker::RunResult result)
{
    emit hiddenRunEnded(project, outcome, result);
}
