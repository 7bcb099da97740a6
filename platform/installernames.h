#pragma once

#include <QByteArray>
#include <QString>

// The file names of the installers the framework's binarycreator makes, and the .gitignore
// rules that keep them out of the repository. An installer is a program of the system it was
// built on: on Windows target name + "OfflineInstaller.exe" / "OnlineInstaller.exe", elsewhere
// the same names without the extension.
namespace Platform {

QString offlineInstallerName(const QString &targetName);
QString onlineInstallerName(const QString &targetName);

// The .gitignore template's rules for this system: as they are on Windows; elsewhere its rule
// for the installers ("installer/*.exe") becomes one for each installer name.
QByteArray gitignoreRules(const QByteArray &templateRules);

} // namespace Platform
