#pragma once

#include <QString>

// The installer framework's real tools for the tests that need what the framework itself does
// with the files Fennwerk writes (building installers, installing, updating), where a stand-in's
// recorded call says too little. The tools come as an archive beside the project (FENNWERK_IFW_ARCHIVE);
// it is checked against its .sha256 file and unpacked once into the build folder, whichever test
// comes first, and shared by every later test and run.
//
//   const RealInstallerFramework framework = RealInstallerFramework::unpacked();
//   if (!framework.isReady())
//       QSKIP(qPrintable(framework.skipReason()));
//   settingsStore().setValue(QStringLiteral("InstallerFrameworkBinDirPath"), framework.binDirectory());
class RealInstallerFramework
{
public:
    static RealInstallerFramework unpacked();

    bool isReady() const { return !m_binDirectory.isEmpty(); }
    // Why there are no tools: no archive here, a checksum that does not match, an unpacking
    // that failed. Empty when ready.
    QString skipReason() const { return m_skipReason; }
    // The folder of binarycreator, repogen and installerbase, ending with "/".
    QString binDirectory() const { return m_binDirectory; }
    // A tool of that folder by its bare name ("binarycreator"), with ".exe" on Windows.
    QString tool(const QString &name) const;
    // The archive the tools come from.
    static QString archivePath();

private:
    QString m_binDirectory;
    QString m_skipReason;
};
