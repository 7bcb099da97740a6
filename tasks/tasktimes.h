#pragma once

#include "tasks/taskoptions.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// The history of completed task runs in "tasktimeslist.qt" beside the program's data: the ten
// key flags and the duration of every completed run, oldest first. It gives the estimate of how
// long a run with the same keys will take.
//
// Every file operation holds one process-wide lock, because runs start and end in several
// threads at once, and a lock file beside the history (its path + ".lock"), because a
// command-line run and the window instance may end runs at the same time; a store rewrites
// the file atomically, so a crash or a full disk leaves the previous history whole. A damaged file (cut
// short, a count that the entries do not fill, a negative count) reads as an empty history; before a store
// replaces it, it is kept as "tasktimeslist.qt_damaged".

// The file of the history: appDataDirectory() + "tasktimeslist.qt".
QString taskTimesFilePath();

// The recorded runs, only keys and time filled; empty when the file is missing or damaged.
QList<TaskOptions> loadTaskTimes();

// Appends options with the given time (tenths of a second) and rewrites the file. False when the
// file could not be written completely (the old file then stays as it was); *error, when given,
// receives the file's path and the system's reason.
bool storeTaskTime(TaskOptions options, qint32 time, QString *error = nullptr);

// The average duration of the recorded runs with the same keys, in tenths of a second; without
// one, 400 for a run with a version (release run) and 10 otherwise (setup run).
quint32 estimatedTime(const TaskOptions &options);

// True when the ten key flags are pairwise equal.
bool sameKeys(const TaskOptions &a, const TaskOptions &b);
