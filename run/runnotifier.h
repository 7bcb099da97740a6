#pragma once

#include "run/worker.h"

#include <QObject>
#include <QString>

// Tells the program that a run whose progress window the user had hidden has ended, so that the
// main window can say so through its tray icon. Release windows have no parent that could be
// told; every progress window reports through this one process-wide object instead. It lives in
// the user-interface thread.
class RunNotifier : public QObject
{
    Q_OBJECT

public:
    static RunNotifier *instance();

    // The tray message for it: "<project>: <outcome>".
    static QString messageText(const QString &project, const QString &outcome);

    // Emits hiddenRunEnded().
    void announceHiddenRunEnd(const QString &project, const QString &outcome, Worker::RunResult result);

signals:
    // project: the project's name; outcome: the end text the progress window shows, e.g.
    // "Alle Aufgaben erfolgreich ausgeführt." (a dry run's says that it was one).
    void hiddenRunEnded(const QString &project, const QString &outcome, Worker::RunResult result);

private:
    RunNotifier() = default;
};
