/*
 * Keeps one project's values and works out paths and the version from them. Folder, target name
 * and program path all derive from proFilePath; the version file's path joins that folder with
 * versionFile, and currentVersion() reads the file found there. One parser, versionIn(), serves
 * both a file on disk and a text not yet written, so both are judged by the same rule. Nothing is
 * cached: a changed field or file shows at the next call.
 */
#include "data/projektdata.h"

#include "platform/paths.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

// Sets the magic number, so the record is valid at once, but it has no list until setOwnerList()
// is called. Many neighbouring parameters are bools and their order differs from the fields', so
// swapped arguments still compile.
ProjektData::ProjektData(const QString &projectName, const QString &proFilePath, qint64 projectId,
                         const QString &installerName, const QString &versionIdentifier,
                         const QString &installerTitle, const QString &publisher, const QString &startMenuDir,
                         const QString &onlineRepoUrl, const QString &packageName, const QString &description,
                         const QString &updaterIconPath, bool onlineRepo, bool addStartMenuLink,
                         bool addDesktopLink, bool addGpl3Licence, bool addUpdaterLib, bool removeShadowBuild,
                         bool moveFilesToSrcDir, bool addAppIcon, bool startAfterInstall,
                         const QString &appIconPath, bool gitInit, bool gitDailyBackup, bool gitInitReadme,
                         bool gitAddGitignore, bool gitAddRemote, const QString &gitRemoteUrl,
                         bool installerEnabled, const QString &readmeInitText, bool overwriteReadme,
                         const QString &versionFile, const QString &dataVersion)
    : validityMagic(VALID_MAGIC)
    , dataVersion(dataVersion)
    , projectName(projectName)
    , proFilePath(proFilePath)
    , projectId(projectId)
    , installerName(installerName)
    , versionIdentifier(versionIdentifier)
    , versionFile(versionFile)
    , installerTitle(installerTitle)
    , publisher(publisher)
    , startMenuDir(startMenuDir)
    , onlineRepoUrl(onlineRepoUrl)
    , packageName(packageName)
    , description(description)
    , updaterIconPath(updaterIconPath)
    , installerEnabled(installerEnabled)
    , onlineRepo(onlineRepo)
    , addStartMenuLink(addStartMenuLink)
    , addDesktopLink(addDesktopLink)
    , addGpl3Licence(addGpl3Licence)
    , startAfterInstall(startAfterInstall)
    , addUpdaterLib(addUpdaterLib)
    , removeShadowBuild(removeShadowBuild)
    , moveFilesToSrcDir(moveFilesToSrcDir)
    , addAppIcon(addAppIcon)
    , appIconPath(appIconPath)
    , gitInit(gitInit)
    , gitDailyBackup(gitDailyBackup)
    , gitInitReadme(gitInitReadme)
    , gitAddGitignore(gitAddGitignore)
    , gitAddRemote(gitAddRemote)
    , gitRemoteUrl(gitRemoteUrl)
    , readmeInitText(readmeInitText)
    , overwriteReadme(overwriteReadme)
{
    qDebug("       ProjektData()");
}

// Leaves validityMagic at -1, so isValid() stays false until the field is filled in.
ProjektData::ProjektData(const QString &dataVersion)
    : dataVersion(dataVersion)
{
    qDebug("       ProjektData()");
}

std::unique_ptr<ProjektData> ProjektData::detachedCopy() const
{
    // The copy constructor is private, which std::make_unique could not reach.
    std::unique_ptr<ProjektData> copy(new ProjektData(*this));
    // The memberwise copy took the list pointer along; clearing it cuts the copy off from the
    // list.
    copy->ownerList = nullptr;
    qDebug("       ProjektData()");
    return copy;
}

ProjektData::~ProjektData()
{
    qDebug("       ~ProjektData()");
}

QString ProjektData::projectDirectory() const
{
    // A relative .pro path is resolved against the current working directory.
    return QFileInfo(proFilePath).absolutePath() + QLatin1Char('/');
}

QString ProjektData::targetName() const
{
    return targetNameOf(proFilePath);
}

QString ProjektData::targetNameOf(const QString &proFilePath)
{
    // For example, "C:\work\App.pro" becomes "C:\work\App", then "C:/work/App", then "App". The
    // removal is case-sensitive, so "App.PRO" keeps its ending.
    QString name = proFilePath;
    name.remove(QStringLiteral(".pro"));
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name.replace(QStringLiteral("//"), QStringLiteral("/"));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    return name;
}

QString ProjektData::executablePath() const
{
    const QString program = Platform::executableName(targetName());
    // The release program wins whenever it exists, even if the debug one is newer.
    const QString release = projectDirectory() + QStringLiteral("release/") + program;
    if (QFileInfo(release).isFile())
        return release;
    const QString debug = projectDirectory() + QStringLiteral("debug/") + program;
    if (QFileInfo(debug).isFile())
        return debug;
    return QString();
}

namespace {

QString versionIn(QTextStream &in, const QString &versionIdentifier)
{
    const QString none = QStringLiteral("0.0.0");
    QString line;
    while (in.readLineInto(&line)) {
        // An empty identifier is contained in every line, so then the first line with a quote
        // decides.
        if (!line.contains(versionIdentifier, Qt::CaseInsensitive))
            continue;
        const qsizetype lastQuote = line.lastIndexOf(QLatin1Char('"'));
        // A line that names the identifier but has no quote, such as an #ifndef, does not end the
        // search.
        if (lastQuote < 0)
            continue;
        // The last quoted text of the line counts: from #define APP_VERSION "1.4.2" the cut leaves
        // everything before the closing quote, and the next one leaves 1.4.2.
        QString text = line.left(lastQuote);
        const qsizetype openingQuote = text.lastIndexOf(QLatin1Char('"'));
        if (openingQuote >= 0)
            text = text.mid(openingQuote + 1);
        // Only the dots are counted. "1.4" has one, so it gives "0.0.0", and later lines are not
        // tried.
        return text.count(QLatin1Char('.')) == 2 ? text : none;
    }
    return none;
}

} // namespace

QString ProjektData::versionFilePath() const
{
    const QString dir = projectDirectory();
    // With the folder "/work/App/", "version.h" becomes "/work/App/version.h". An empty
    // versionFile gives the folder itself, which currentVersion() turns down because it is not a
    // file.
    return versionFile.contains(dir) ? versionFile : dir + versionFile;
}

QString ProjektData::currentVersion() const
{
    const QString path = versionFilePath();
    QFile file(path);
    // A missing or unreadable file gives the same "0.0.0" as one without a usable version, so
    // callers cannot tell these cases apart.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("0.0.0");
    QTextStream in(&file);
    return versionIn(in, versionIdentifier);
}

QString ProjektData::versionInText(const QString &text, const QString &versionIdentifier)
{
    // QTextStream takes a pointer to a non-const string, hence the copy.
    QString copy = text;
    QTextStream in(&copy, QIODevice::ReadOnly);
    return versionIn(in, versionIdentifier);
}
