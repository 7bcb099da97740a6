#pragma once

#include "steps/stepcontext.h"

#include <QString>
#include <QStringList>

class ProjektData;

// What the program writes for the installer framework (configuration, package description,
// licence, install script, icons) and the framework's builds of the offline and online
// installers and the update repository, which run side by side.
class InstallerSteps
{
public:
    explicit InstallerSteps(const StepContext &context)
        : m_context(context)
    {}

    bool createInstallerFiles(const QString &version);

    // What the record's updaterIconPath becomes once the icons are copied; no file of that name
    // is written.
    static QString copiedIconsMarker(const ProjektData &project);
    // The two copies config.xml names, in this order: the application icon, the window icon.
    static QStringList installerIconCopies(const ProjektData &project);

    // The file names of the two installers in installer/, as the builds make them.
    static QString offlineInstallerName(const ProjektData &project);
    static QString onlineInstallerName(const ProjektData &project);
    // The checksum file of a release beside its installers: target + "-" + version +
    // "-SHA256SUMS.txt".
    static QString checksumFileName(const ProjektData &project, const QString &version);

    bool startOfflineBuild();
    bool startOnlineBuild();
    bool startRepositoryBuild();
    bool finishOnlineBuild();
    bool finishRepositoryBuild();
    bool finishOfflineBuild();

    // Writes checksumFileName() into installer/: one line "<SHA-256 in hex>  <file name>" per
    // installer (full paths, in this order), as sha256sum writes and checks them. An installer
    // that is not there after its build is left out with a warning line; without any, no file
    // is written (and one of an earlier run of the version is removed). A dry run lists the file without
    // reading the installers, which it did not build. False when an installer cannot be read or the file
    // cannot be written.
    bool writeChecksums(const QStringList &installers, const QString &version);

private:
    // The parts of createInstallerFiles(), in the order it runs them; each false after its
    // failure line. The folders of the configuration and of the package's meta data:
    bool makeInstallerFolders(const QString &meta);
    // The updater icon's copies beside the configuration, once; *icons tells whether there are any.
    bool copyIcons(bool *icons);
    // config.xml, package.xml, the licence and the install script.
    bool writeInstallerFiles(const QString &version, bool icons, const QString &meta);
    // The licence from the bundled text, unless the package has one.
    bool writeLicense(const QString &licensePath);
    // The update text this run puts into the package, cleaned; empty when none is chosen.
    QString updateText() const;
    void logUpdateText(const QString &text) const;

    const StepContext &m_context;
};
