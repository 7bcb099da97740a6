#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// An executable script that stands in for an external program (windeployqt, mingw32-make,
// binarycreator, the maintenance tool, ...). It records the arguments and the working directory
// of every call, prints what the test asks for, and exits with the asked code, or hangs until
// it is killed. Its behaviour can be changed between two calls.
class StandInProgram
{
public:
    struct Call
    {
        QString workingDirectory;
        QStringList arguments;
    };

    // Writes <folder>/<name> (executable) and its control folder <folder>/<name>.standin/.
    StandInProgram(const QString &folder, const QString &name);

    QString path() const { return m_path; }

    void setOutput(const QByteArray &text);
    void setErrorOutput(const QByteArray &text);
    void setExitCode(int code);
    void setHang(bool hang);
    void setDelayMs(int milliseconds);

    // Calls in the order they happened.
    QList<Call> calls() const;
    int callCount() const { return int(calls().size()); }
    void clearCalls();

private:
    void writeControl(const QString &name, const QByteArray &content, bool present = true);

    QString m_path;
    QString m_control;
};
