#pragma once

#include <QtGlobal>

// Ties the programs that task runs start to the life of this program, so that none of them goes
// on when it ends in any way, a kill included.
//
// Linux and other POSIX systems: the child asks for a kill when its parent thread goes away
// (inChild(), before its program starts; the thread that starts a run's programs waits for them
// before it ends). That reaches the child only, not what it starts itself (a script's sleep, a
// tool's helpers), so each started child's process group is also handed to a guard: a small
// process forked once, which holds one end of a pipe whose other end only this program holds.
// When this program ends, the pipe breaks and the guard kills every group it still holds.
// Windows: every started child joins a job object that kills its processes when the job's last
// handle closes, which is at the end of this program; children started after that join too.
class ChildLifeline
{
public:
    // Called in the child between fork and exec (async-signal-safe only). parentPid is the pid of
    // this program, taken before the fork.
    static void inChild(qint64 parentPid);

    // Hands a started child (its pid, which is also its process group's id) to the guard.
    static void adopt(qint64 pid);
    // The child was reaped: its group is no longer the guard's to kill.
    static void release(qint64 pid);
};
