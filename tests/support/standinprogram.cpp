#include "tests/support/standinprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QByteArray shellQuoted(const QString &text)
{
    QByteArray quoted = text.toLocal8Bit();
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

} // namespace

StandInProgram::StandInProgram(const QString &folder, const QString &name)
    : m_path(QDir(folder).filePath(name))
    , m_control(QDir(folder).filePath(name + QStringLiteral(".standin")))
{
    QDir().mkpath(m_control + QStringLiteral("/calls"));
    const QByteArray d = shellQuoted(m_control);
    const QByteArray script =
        "#!/bin/sh\n"
        "d=" +
        d +
        "\n"
        "f=\"$d/calls/$(date +%s%N)-$$\"\n"
        "{ printf '%s\\0' \"$PWD\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$f.part\"\n"
        "mv \"$f.part\" \"$f.call\"\n"
        "[ -f \"$d/delay\" ] && sleep \"$(cat \"$d/delay\")\"\n"
        "[ -f \"$d/stdout\" ] && cat \"$d/stdout\"\n"
        "[ -f \"$d/stderr\" ] && cat \"$d/stderr\" >&2\n"
        "[ -f \"$d/hang\" ] && exec sleep 100000\n"
        "exit \"$(cat \"$d/exitcode\" 2>/dev/null || echo 0)\"\n";
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(script);
        file.close();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup);
}

void StandInProgram::writeControl(const QString &name, const QByteArray &content, bool present)
{
    const QString path = m_control + QLatin1Char('/') + name;
    if (!present) {
        QFile::remove(path);
        return;
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

void StandInProgram::setOutput(const QByteArray &text)
{
    writeControl(QStringLiteral("stdout"), text);
}

void StandInProgram::setErrorOutput(const QByteArray &text)
{
    writeControl(QStringLiteral("stderr"), text);
}

void StandInProgram::setExitCode(int code)
{
    writeControl(QStringLiteral("exitcode"), QByteArray::number(code));
}

void StandInProgram::setHang(bool hang)
{
    writeControl(QStringLiteral("hang"), QByteArray(), hang);
}

void StandInProgram::setDelayMs(int milliseconds)
{
    writeControl(QStringLiteral("delay"), QByteArray::number(milliseconds / 1000.0, 'f', 3),
                 milliseconds > 0);
}

QList<StandInProgram::Call> StandInProgram::calls() const
{
    QDir dir(m_control + QStringLiteral("/calls"));
    QStringList names = dir.entryList({QStringLiteral("*.call")}, QDir::Files);
    // Names start with the nanosecond time of the call.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.section(QLatin1Char('-'), 0, 0).toULongLong() <
               b.section(QLatin1Char('-'), 0, 0).toULongLong();
    });
    QList<Call> result;
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QList<QByteArray> parts = file.readAll().split('\0');
        if (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        Call call;
        if (!parts.isEmpty())
            call.workingDirectory = QString::fromLocal8Bit(parts.takeFirst());
        for (const QByteArray &part : parts)
            call.arguments << QString::fromLocal8Bit(part);
        result << call;
    }
    return result;
}

void StandInProgram::clearCalls()
{
    QDir dir(m_control + QStringLiteral("/calls"));
    const QStringList names = dir.entryList(QDir::Files);
    for (const QString &name : names)
        dir.remove(name);
}
