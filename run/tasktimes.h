#pragma once

#include "steps/taskoptions.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

// The history of completed task runs in "tasktimeslist.qt" beside the program's data: the ten
// key flags and the duration of every completed run, oldest first, and after them which of the
// runs built the program (BuildMarks). It gives the estimate of how long a run with the same keys
// and the same build choice will take.
//
// Every file operation holds one process-wide lock, because runs start and end in several
// threads at once, and a lock file beside the history (its path + ".lock"), because a
// command-line run and the window instance may end runs at the same time. Neither is waited for
// longer than 2 s in all: a load that does not get them within that time reads nothing and says
// so through its locked argument (durations must never hold up a run). A store that does not get
// them in time is made again in the background, on the global thread pool (which the program's
// end waits for), until 60 s after it was asked for; only then is its entry given up and
// reported. A store rewrites the file atomically, so a crash or a full disk leaves the previous history
// whole. A damaged file (cut short, a count that the entries do not fill, a negative count) reads as an empty
// history; before a store replaces it, it is kept as "tasktimeslist.qt_damaged".
//
// The history keeps the newest 10,000 entries: a store drops older ones, and a longer file (of
// an older program) reads as its newest 10,000, so that neither time nor memory grow with it.

// The file of the history: appDataDirectory() + "tasktimeslist.qt".
QString taskTimesFilePath();

// The recorded runs, only keys and time filled; empty when the file is missing or damaged, or
// when the file's lock was not had in time (then *locked is set true, otherwise false).
QList<TaskOptions> loadTaskTimes(bool *locked = nullptr);

// Called, in a thread of the global pool, with the reason when a store handed to the background
// could not be made after all: "der Speicher der Laufzeiten blieb gesperrt", or the file's path
// and the system's reason of a failed write.
using TaskTimeDropped = std::function<void(const QString &reason)>;

// Appends options with the given time (tenths of a second) and rewrites the file. False when the
// file could not be written completely (the old file then stays as it was); *error, when given,
// receives the file's path and the system's reason. When the file's lock was not had in time the
// store is handed to the background and made there as soon as the lock is free, *deferred is set
// true and the result is true; dropped (when given) hears of it only if it is given up in the
// end, which also goes to the diagnostic output as a warning.
bool storeTaskTime(TaskOptions options, qint32 time, QString *error = nullptr, bool *deferred = nullptr,
                   TaskTimeDropped dropped = {});

// How long loads and stores wait for the locks (2000 ms) and until when a store handed to the
// background is made again, counted from the store (60000 ms). Only tests shorten them, to
// meet a lock held beyond both without waiting a minute.
void setTaskTimesLockWaits(int waitMs, int retryMs);

// The average duration of the recorded runs with the same keys, in tenths of a second; without
// one, 400 for a run with a version (release run) and 10 otherwise (setup run). A history that
// could not be read because its lock was not had in time counts as empty (*locked set true).
quint32 estimatedTime(const TaskOptions &options, bool *locked = nullptr);

// True when the ten key flags and the build choice are pairwise equal. Entries written before the
// build choice was kept count as runs without the build (see BuildMarks).
bool sameKeys(const TaskOptions &a, const TaskOptions &b);
