#include "tests/support/standinprogram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The stand-in program of this build: beside the test programs, or where the build put it.
QString standInSource()
{
    const QString name = QStringLiteral("fennwerk_standin") + QStringLiteral(FENNWERK_EXECUTABLE_SUFFIX);
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral(FENNWERK_STANDIN_PROGRAM);
}

QString decoded(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(bytes);
#else
    return QString::fromLocal8Bit(bytes);
#endif
}

} // namespace

StandInProgram::StandInProgram(const QString &folder, const QString &name)
    : m_path(QDir(folder).filePath(name))
    , m_control(QDir(folder).filePath(name + QStringLiteral(".standin")))
{
    // mkpath creates the control folder along with "calls", which writeControl() relies on: it
    // opens files but creates no folder.
    QDir().mkpath(m_control + QStringLiteral("/calls"));
    // QFile::copy() does not overwrite, so a file left at this path would otherwise stay in place.
    QFile::remove(m_path);
    QFile::copy(standInSource(), m_path);
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup);
}

QString StandInProgram::programPath()
{
    return standInSource();
}

bool StandInProgram::setStartable(bool startable)
{
#ifdef Q_OS_WIN
    QFile::remove(m_path);
    if (startable)
        return QFile::copy(standInSource(), m_path);
    QFile file(m_path);
    return file.open(QIODevice::WriteOnly) && file.write("not a program\n") > 0;
#else
    // setPermissions() replaces the whole set, so leaving out the execute bits takes them away;
    // with them the set equals the constructor's.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (startable)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    return QFile::setPermissions(m_path, permissions);
#endif
}

void StandInProgram::recordEnvironment(const QStringList &names)
{
    writeControl(QStringLiteral("environment"), names.join(QLatin1Char('\n')).toUtf8(), !names.isEmpty());
}

// A control file can matter by its presence alone: empty content still creates the file, and only
// present == false removes it.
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
    // The file holds seconds with three decimals: 1500 becomes "1.500". Zero or less removes the
    // file.
    writeControl(QStringLiteral("delay"), QByteArray::number(milliseconds / 1000.0, 'f', 3),
                 milliseconds > 0);
}

void StandInProgram::setDescendants(int generations)
{
    writeControl(QStringLiteral("descendants"), QByteArray::number(generations), generations > 0);
}

QList<StandInProgram::Call> StandInProgram::calls() const
{
    QDir dir(m_control + QStringLiteral("/calls"));
    QStringList names = dir.entryList({QStringLiteral("*.call")}, QDir::Files);
    // Names start with the nanosecond time of the call.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // Compared as numbers, since as text "10" would sort before "9".
        return a.section(QLatin1Char('-'), 0, 0).toULongLong() <
               b.section(QLatin1Char('-'), 0, 0).toULongLong();
    });
    QList<Call> result;
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Entries end with a NUL, so the split leaves one empty part at the end. Only that one is
        // dropped, which keeps an empty last argument: "dir\0a\0\0" gives "dir", "a" and "".
        QList<QByteArray> parts = file.readAll().split('\0');
        if (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        Call call;
        // The process id stands between the first dash and the dot: "1700-42.call" gives 42.
        call.processId = name.section(QLatin1Char('-'), 1, 1).section(QLatin1Char('.'), 0, 0).toLongLong();
        if (!parts.isEmpty())
            call.workingDirectory = QDir::fromNativeSeparators(decoded(parts.takeFirst()));
        // The environment, when recorded, follows the arguments behind an entry "\x1e".
        const qsizetype end = parts.indexOf(QByteArray("\x1e"));
        // Without the marker end is -1 and every remaining part is an argument.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (end >= 0 && i == end)
                continue;
            if (end >= 0 && i > end) {
                const QString entry = decoded(parts.at(i));
                // Split at the first "=", so a value may contain more of them: "A=b=c" gives "A"
                // and "b=c".
                const qsizetype equals = entry.indexOf(QLatin1Char('='));
                call.environment.insert(entry.left(equals), entry.mid(equals + 1));
            } else {
                call.arguments << decoded(parts.at(i));
            }
        }
        result << call;
    }
    return result;
}

void StandInProgram::clearCalls()
{
    // Only the records go; the instructions lie one folder up and stay in force.
    QDir dir(m_control + QStringLiteral("/calls"));
    const QStringList names = dir.entryList(QDir::Files);
    for (const QString &name : names)
        dir.remove(name);
}
