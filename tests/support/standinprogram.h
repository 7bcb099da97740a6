#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A program that stands in for an external one (windeployqt, mingw32-make, binarycreator, the
// maintenance tool, git where a real one is not needed, ...). It records the arguments and the
// working directory of every call, prints what the test asks for, and exits with the asked
// code, or hangs until it is killed. Its behaviour can be changed between two calls.
//
// It is a copy of one small program of the test support (tests/support/standin/), built for
// the same system as the tests, so the same test runs on Linux and on Windows (under Wine
// too): name it with Platform::executableName() where the product looks for a ".exe". The copy
// reads its instructions from the folder <path>.standin/ beside it.
class StandInProgram
{
public:
    struct Call
    {
        QString workingDirectory; // with "/" separators on every system
        QStringList arguments;
        qint64 processId = 0; // of the stand-in's process during that call
        // The variables named by recordEnvironment() as the call saw them (empty: unset).
        QMap<QString, QString> environment;
    };

    // Writes <folder>/<name> (executable) and its control folder <folder>/<name>.standin/.
    StandInProgram(const QString &folder, const QString &name);

    QString path() const { return m_path; }
    // The stand-in program itself, for a test that places copies of its own.
    static QString programPath();

    void setOutput(const QByteArray &text);
    void setErrorOutput(const QByteArray &text);
    void setExitCode(int code);
    void setHang(bool hang);
    void setDelayMs(int milliseconds);
    // Each call starts a copy of the stand-in, which starts another, generations deep (0: none),
    // as a tool does that starts helpers of its own. Every copy records its call and then acts
    // as told (hangs, when setHang() asks for it); a copy's call holds the variable
    // kGenerationVariable (1 for the child, 2 for the grandchild) when recordEnvironment() names it.
    void setDescendants(int generations);
    static constexpr const char kGenerationVariable[] = "FENNWERK_STANDIN_GENERATION";
    // A stand-in that cannot be started (false): without its execute permission on POSIX
    // systems, a file that is no program on Windows; true makes it a program again.
    bool setStartable(bool startable);
    // Also records these environment variables of every later call.
    void recordEnvironment(const QStringList &names);

    // Calls in the order they happened.
    QList<Call> calls() const;
    int callCount() const { return int(calls().size()); }
    void clearCalls();

private:
    void writeControl(const QString &name, const QByteArray &content, bool present = true);

    QString m_path;
    QString m_control;
};
