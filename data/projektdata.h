#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class ProjektDataList;

// One managed qmake project: where its .pro file lies, what its installer says, which setup
// steps were chosen and how git is set up. A plain value holder with public fields in the
// order of the persisted record; the derived values are computed on every call.
//
// Records live on the heap and belong to the ProjektDataList that holds them. A record that
// the list drops or replaces (an edited project, a removed one, a reload) is not destroyed at
// once: the list retires it, clears its ownerList and keeps it until the list itself is
// destroyed at program end. A task run works on its own copy of the record, taken when it
// starts (detachedCopy), and carries its icon-path changes out on that copy and, in the
// user-interface thread, on the record it was started for; once the user edited or removed the
// project, those changes no longer reach the list file (the retired record's ownerList is null).
// A record that the list replaced by the newer version another process saved keeps its
// ownerList: its run's changes reach the file by the record's id
// (ProjektDataList::saveRecordChange).
class ProjektData
{
public:
    static constexpr qint64 VALID_MAGIC = 1225356987344; // 0x11D4CF7CBD0

    ProjektData(const QString &projectName, const QString &proFilePath, qint64 projectId,
                const QString &installerName, const QString &versionIdentifier, const QString &installerTitle,
                const QString &publisher, const QString &startMenuDir, const QString &onlineRepoUrl,
                const QString &packageName, const QString &description, const QString &updaterIconPath,
                bool onlineRepo, bool addStartMenuLink, bool addDesktopLink, bool addGpl3Licence,
                bool addUpdaterLib, bool removeShadowBuild, bool moveFilesToSrcDir, bool addAppIcon,
                bool startAfterInstall, const QString &appIconPath, bool gitInit, bool gitDailyBackup,
                bool gitInitReadme, bool gitAddGitignore, bool gitAddRemote, const QString &gitRemoteUrl,
                bool installerEnabled, const QString &readmeInitText, bool overwriteReadme,
                const QString &versionFile, const QString &dataVersion);
    // An empty record that is not valid until its fields were read (the list reader's start).
    explicit ProjektData(const QString &dataVersion);
    ~ProjektData();

    ProjektData &operator=(const ProjektData &) = delete;

    // A copy of every field that belongs to no list: a task run's own record, taken when the
    // run starts, so that its thread never reads a record that the user-interface thread may
    // change meanwhile.
    std::unique_ptr<ProjektData> detachedCopy() const;

    bool isValid() const { return validityMagic == VALID_MAGIC; }

    ProjektDataList *getOwnerList() const { return ownerList; }
    void setOwnerList(ProjektDataList *list) { ownerList = list; }

    void setAppIconPath(const QString &path) { appIconPath = path; }
    void setUpdaterIconPath(const QString &path) { updaterIconPath = path; }

    QString getReadmeInitText() const { return readmeInitText; }
    bool getOverwriteReadme() const { return overwriteReadme; }
    bool getStartAfterInstall() const { return startAfterInstall; }
    QString getVersionFile() const { return versionFile; }

    // Absolute folder of the .pro file, ending with "/".
    QString projectDirectory() const;
    // The .pro file's name without every ".pro" in the path.
    QString targetName() const;
    // The same for a .pro path that has no record (yet).
    static QString targetNameOf(const QString &proFilePath);
    // The built program in release/ or else debug/, or empty when neither exists.
    QString executablePath() const;
    // The version file: versionFile as it stands when it holds the project folder, else below it.
    QString versionFilePath() const;
    // The version in the version file's line that holds versionIdentifier, or "0.0.0".
    QString currentVersion() const;
    // The same for the text of a version file (a step checks what it is about to write).
    static QString versionInText(const QString &text, const QString &versionIdentifier);

    qint64 validityMagic = -1;
    QString dataVersion;
    ProjektDataList *ownerList = nullptr;
    QString projectName;
    QString proFilePath;
    qint64 projectId = 0;
    QString installerName;
    QString versionIdentifier;
    QString versionFile;
    QString installerTitle;
    QString publisher;
    QString startMenuDir;
    QString onlineRepoUrl;
    QString packageName;
    QString description;
    QString updaterIconPath;
    bool installerEnabled = false;
    bool onlineRepo = false;
    bool addStartMenuLink = false;
    bool addDesktopLink = false;
    bool addGpl3Licence = false;
    bool startAfterInstall = false;
    bool addUpdaterLib = false;
    bool removeShadowBuild = false;
    bool moveFilesToSrcDir = false;
    bool addAppIcon = false;
    QString appIconPath;
    bool gitInit = false;
    bool gitDailyBackup = false;
    bool gitInitReadme = false;
    bool gitAddGitignore = false;
    bool gitAddRemote = false;
    QString gitRemoteUrl;
    QString readmeInitText;
    bool overwriteReadme = false;

private:
    // Only through detachedCopy(): a record that is copied by accident would keep its list.
    ProjektData(const ProjektData &) = default;
};
