#pragma once

#include "tests/support/standinprogram.h"
#include "tests/tasks/stepharness.h"

#include <QDir>
#include <QSettings>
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
    qmake = std::make_unique<StandInProgram>(kit, QStringLiteral("qmake"));
    make = std::make_unique<StandInProgram>(toolChain, QStringLiteral("mingw32-make"));

    QSettings settings = StepTestTools::settingsStore();
    settings.setValue(QStringLiteral("QtKitDirPath"), kit + QLatin1Char('/'));
    settings.setValue(QStringLiteral("QtMinGWDirPath"), toolChain + QLatin1Char('/'));
    settings.setValue(QStringLiteral("GitExePath"), StepTestTools::realGit());
    settings.sync();
    return true;
}
