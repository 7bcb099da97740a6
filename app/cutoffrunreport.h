#pragma once

#include "run/runhistory.h"

#include <QString>

class QWidget;

// What the window tells at its start of runs that this program left unfinished when it ended
// under them (a kill, a crash, a power cut): one box "Unterbrochener Lauf" per run, saying what
// it was, how far its log got and what it could not confirm.

// The text of the box for one such run.
QString cutOffRunText(const RunHistory::CutOffRun &run);

// Marks the cut-off runs of the run history (RunHistory::markCutOffRuns) and shows a box for each.
void reportCutOffRuns(QWidget *parent);
