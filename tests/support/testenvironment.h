#pragma once

#include <QByteArray>
#include <QString>

// Gives one test process a world of its own: a temporary folder that becomes HOME and every XDG
// folder, and QStandardPaths' test mode, so that no test reads or writes the real user's
// settings, data, autostart entries or sockets. Construct it before the application object.
// On Windows, where settings and the autostart entry live in the registry, it points
// FENNWERK_SETTINGS_ROOT (platform/settingsstore.h) at a registry key of this test process,
// HKEY_CURRENT_USER\Software\Fennwerk-Tests\<name of root()>, removed at the end.
//
// It also turns the project's dialog seams to unattended mode (an unanswered dialog is
// answered with "cancel" instead of blocking) and installs a message handler that counts the
// warnings that always mean a fault (a process destroyed while running, cross-thread use of
// objects); testFaults() tells how many were seen.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    // Root of the temporary world (HOME).
    static QString root();
    static int testFaults();

private:
    QByteArray m_root;
    QString m_registryName;
    bool m_keep = false;
};
