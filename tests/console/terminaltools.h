#pragma once

#include "platform/paths.h"

#include "tests/support/standinprogram.h"
#include "tests/support/testenvironment.h"
#include "tests/support/stepharness.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <memory>

// The tools a terminal release of the command-line tests runs: stand-ins for the kit's qmake and
// the tool chain's make in folders below root, and the settings that name them and the real git.
// False when the folders cannot be made.
inline bool setUpTerminalTools(const QString &root, std::unique_ptr<StandInProgram> &qmake,
                               std::unique_ptr<StandInProgram> &make)
{
    const QString kit = root + QStringLiteral("/Qt/6.4.2/gcc_64/bin");
    const QString toolChain = root + QStringLiteral("/mingw/bin");
    if (!QDir().mkpath(kit) || !QDir().mkpath(toolChain))
        return false;
    qmake = std::make_unique<StandInProgram>(kit, Platform::executableName(QStringLiteral("qmake")));
    make =
        std::make_unique<StandInProgram>(toolChain, Platform::executableName(QStringLiteral("mingw32-make")));
#ifdef Q_OS_WIN
    // A Windows kit has its deployment tool, which a release with an installer runs and the check
    // before the run asks for; the stand-in stays in the kit's folder for the whole test.
    const StandInProgram deployTool(kit, Platform::executableName(QStringLiteral("windeployqt")));
#endif

    QSettings settings = StepTestTools::settingsStore();
    settings.setValue(QStringLiteral("QtKitDirPath"), kit + QLatin1Char('/'));
    settings.setValue(QStringLiteral("QtMinGWDirPath"), toolChain + QLatin1Char('/'));
    settings.setValue(QStringLiteral("GitExePath"), StepTestTools::realGit());
    settings.sync();
    return true;
}

// The environment of a program started as from a terminal: it finds the data this test process
// writes in QStandardPaths' test mode, with the same home and, as its data folder's root, the
// test mode's configuration folder (through XDG_CONFIG_HOME where the system takes it from
// there, through the program's FENNWERK_DATA_ROOT on Windows, where AppData does not move).
// No display: the command line must not need one.
inline QProcessEnvironment terminalEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString configuration = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    environment.insert(QStringLiteral("HOME"), TestEnvironment::root());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configuration);
    environment.insert(QStringLiteral("FENNWERK_DATA_ROOT"), configuration);
    for (const QString &variable :
         {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")})
        environment.remove(variable);
    return environment;
}

// The program's data folder as a program with terminalEnvironment() has it, ending with "/".
inline QString terminalDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/V$LDAR/Fennwerk/");
}

// Text a program printed, with the line ends of the system's text mode ("\r\n" on Windows) read
// as "\n".
inline QString consoleText(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
#ifdef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

