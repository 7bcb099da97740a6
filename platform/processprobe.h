#pragma once

#include <QtGlobal>

namespace Platform {

// Whether a process with this id is running now (possibly another program that got the id of
// an ended one). False for an id of 0 or less.
bool processIsRunning(qint64 pid);

} // namespace Platform
