#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the terminal's request to stop (Ctrl+C; also SIGTERM and a closed terminal, SIGHUP,
// outside Windows, and closing the console window on Windows) into the signal interrupted() in
// the thread that created the notifier, so that a command-line run can cancel as the window's
// "Abbrechen" does instead of being killed with its programs still running. Outside Windows a
// reader of the output that went away (SIGPIPE) is ignored meanwhile, for the same reason. While a notifier
// exists the program no longer ends on such a request; at most one exists at a time, and its destruction
// restores what was there before. POSIX: signal handlers that write to a socket pair read by a socket
// notifier; Windows: a console control handler that posts to the notifier's thread.
class InterruptNotifier : public QObject
{
    Q_OBJECT

public:
    explicit InterruptNotifier(QObject *parent = nullptr);
    ~InterruptNotifier() override;

    InterruptNotifier(const InterruptNotifier &) = delete;
    InterruptNotifier &operator=(const InterruptNotifier &) = delete;

    // How many requests arrived so far.
    int count() const { return m_count; }

signals:
    void interrupted();

private:
    // Invokable by name: on Windows the system's handler thread posts it to this thread.
    Q_INVOKABLE void deliver();

    QSocketNotifier *m_notifier = nullptr;
    int m_count = 0;
};
