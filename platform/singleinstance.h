#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class QLocalServer;
class QLockFile;

// The single-instance server's address. On Windows the named pipe carries the plain name.
// Elsewhere the name becomes a socket in a folder that only the current user can enter
// ($XDG_RUNTIME_DIR, or a private folder in the temporary directory), and the server accepts
// only its own user. Empty when there is no such folder: a folder in the temporary directory
// that someone else created or may write to could hold a planted socket, and is not used.
namespace Platform {

QString localServerName(const QString &name);

// Settings the listening server gets before listen(): owner-only access outside Windows.
void prepareLocalServer(QLocalServer *server);

// Proof that no other instance owns the server: outside Windows a lock file beside the socket
// that the system releases when its process dies, so that a socket left by a crashed instance
// can be removed safely. Null when another live process holds it. On Windows, where a pipe
// disappears with its process, there is nothing to hold and the guard is always granted.
std::unique_ptr<QLockFile> acquireServerGuard(const QString &serverName);

// Removes what a crashed instance left under this name; only call while holding the guard.
void removeStaleServer(const QString &serverName);

// Waits until the process pid has ended, at most timeoutMs. True when it has ended (or never
// existed), false when it still runs. A restarted instance waits so for the one it replaces.
bool waitForProcessEnd(qint64 pid, int timeoutMs);

// Whether folder is a real folder (no link) that belongs to the current user and that nobody
// else may enter, read or write: the only kind of folder the server's socket may lie in.
// Always true on Windows, where the pipe needs no folder.
bool isPrivateFolder(const QString &folder);

} // namespace Platform
