/*
 * Writes the input of the Qt Installer Framework into the project's installer folder, runs the
 * framework's tools on it and lists SHA-256 sums of the results. The text of the configuration,
 * package and script files is built by free functions without file access; the class writes it
 * through the context's FileGate. Each build is split into a start and a finish that share one
 * process of the context, so the finish has to follow its own start. The files must be in place
 * before a build starts, because the tools read them by paths relative to the installer folder.
 * The record's icon path carries state between runs: once the icon copies are made it holds a
 * marker.
 */
#include "steps/installersteps.h"

#include "data/projektdata.h"
#include "data/toolpaths.h"
#include "platform/installericons.h"
#include "platform/installernames.h"
#include "steps/commandrunner.h"
#include "steps/filegate.h"
#include "steps/iconconversion.h"
#include "steps/nonoptionpath.h"
#include "steps/packagename.h"
#include "steps/releasenotes.h"
#include "steps/taskoptions.h"
#include "steps/userfile.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStringList>

namespace {

// The framework reads both files with an XML parser: a publisher such as "Müller & Söhne" must
// not make them unreadable. Plain values keep their exact bytes.
QString xmlEscaped(const QString &value)
{
    // One pass over the input, so the ampersand of an entity just written is not escaped again:
    // "Müller & Söhne" becomes "Müller &amp; Söhne" and nothing more. Escape a value once only; a
    // second call would turn that into "&amp;amp;".
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&':
            escaped += QLatin1String("&amp;");
            break;
        case '<':
            escaped += QLatin1String("&lt;");
            break;
        case '>':
            escaped += QLatin1String("&gt;");
            break;
        case '"':
            escaped += QLatin1String("&quot;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// The value goes into a double-quoted JavaScript string literal of the install script; without
// this a quote or a line break in it gives a script that does not parse.
QString jsStringEscaped(const QString &value)
{
    // Works in one pass like xmlEscaped(), so a backslash added here is not doubled again. The
    // text C:\new becomes C:\\new, which the script engine reads back as C:\new instead of seeing
    // a line break in it.
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '"':
            escaped += QLatin1String("\\\"");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        // U+2028 and U+2029 count as line ends in older JavaScript and would break off a string
        // literal just as a plain line break does.
        case 0x2028:
            escaped += QLatin1String("\\u2028");
            break;
        case 0x2029:
            escaped += QLatin1String("\\u2029");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Builds the text of config.xml. The flag icons says whether icon copies exist for the file to
// name; it comes from copyIcons().
QString configXml(const ProjektData &p, const QString &version, bool icons)
{
    // Escaped once and used for the name, the target folder and the maintenance tool, which have
    // to agree. With the target name Demo the tool is called DemoMaintenanceTool.
    const QString t = xmlEscaped(p.targetName());
    QString x;
    x += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    x += QLatin1String("<Installer>\n");
    x += QLatin1String("<Name>") + t + QLatin1String("</Name>\n");
    x += QLatin1String("    <Version>") + xmlEscaped(version) + QLatin1String("</Version>\n");
    x += QLatin1String("    <Title>") + xmlEscaped(p.installerTitle) + QLatin1String("</Title>\n");
    // Without copies both elements are left out, so that the configuration does not point to icons
    // that were not provided.
    if (icons) {
        const Platform::InstallerIconNames names = Platform::installerIconNames();
        // The element value and the file name used by installerIconCopies() come from the same
        // Platform::installerIconNames(), which keeps the reference and the copied file together.
        x += QLatin1String("    <InstallerApplicationIcon>") + names.application.elementValue +
             QLatin1String("</InstallerApplicationIcon>\n");
        x += QLatin1String("    <InstallerWindowIcon>") + names.window.elementValue +
             QLatin1String("</InstallerWindowIcon>\n");
    }
    x += QLatin1String("      <Publisher>") + xmlEscaped(p.publisher) + QLatin1String("</Publisher>\n");
    x += QLatin1String("        <StartMenuDir>") + xmlEscaped(p.startMenuDir) +
         QLatin1String("</StartMenuDir>\n");
    // The framework replaces @ApplicationsDir@ on the user's machine at installation time; it has
    // to reach the file literally.
    x += QLatin1String("        <TargetDir>@ApplicationsDir@/") + t + QLatin1String("/</TargetDir>\n");
    x += QLatin1String("        <WizardDefaultWidth>800</WizardDefaultWidth>\n");
    x += QLatin1String("        <WizardDefaultHeight>500</WizardDefaultHeight>\n");
    x += QLatin1String("        <MaintenanceToolName>") + t +
         QLatin1String("MaintenanceTool</MaintenanceToolName>\n");
    // The installed program's maintenance tool and the online installer look for packages at this
    // address. Without an online repository the whole block is missing, not merely disabled.
    if (p.onlineRepo) {
        x += QLatin1String("        <RemoteRepositories>\n");
        x += QLatin1String("            <Repository>\n");
        x += QLatin1String("                <Url>") + xmlEscaped(p.onlineRepoUrl) + QLatin1String("</Url>\n");
        x += QLatin1String("                <Enabled>1</Enabled>\n");
        x += QLatin1String("                <DisplayName>Main-Repo</DisplayName>\n");
        x += QLatin1String("            </Repository>\n");
        x += QLatin1String("        </RemoteRepositories>\n");
    }
    x += QLatin1String("</Installer>\n");
    return x;
}

// updateText: what the maintenance tool shows for the update; empty for none (the file is then
// exactly what it is without the option).
QString packageXml(const ProjektData &p, const QString &updateText)
{
    // This version is read from the project, while configXml() writes the one handed to
    // createInstallerFiles(). The two files agree only if the caller passes the current version.
    const QString current = xmlEscaped(p.currentVersion());
    QString x;
    x += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    x += QLatin1String("<Package>\n");
    x += QLatin1String("   <DisplayName>") + xmlEscaped(p.targetName()) + QLatin1Char(' ') + current +
         QLatin1String("</DisplayName>\n");
    x += QLatin1String("   <Description>") + xmlEscaped(p.description) + QLatin1String("</Description>\n");
    x += QLatin1String("   <Version>") + current + QLatin1String("</Version>\n");
    x += QLatin1String("   <Default>true</Default>\n");
    // The day of the run, so the same project gives a different package file on another day.
    x += QLatin1String("   <ReleaseDate>") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
         QLatin1String("</ReleaseDate>\n");
    if (!updateText.isEmpty())
        x += QLatin1String("   <UpdateText>") + xmlEscaped(updateText) + QLatin1String("</UpdateText>\n");
    // Only this element makes the installer show the licence. writeLicense() puts license.txt
    // beside the package file whether or not the option is set, so the file name here must match
    // the one written there.
    if (p.addGpl3Licence) {
        x += QLatin1String("   <Licenses>\n");
        x += QLatin1String("   <License name=\"GNU GENERAL PUBLIC LICENSE Version 3, 29 June 2007\" "
                           "file=\"license.txt\" />\n");
        x += QLatin1String("   </Licenses>\n");
    }
    // The package's files are unpacked into the bin folder below the target folder. The shortcuts
    // and the program start in installScript() use the same folder and have to change along with
    // it.
    x += QLatin1String("   <Operations>\n");
    x += QLatin1String("        <Operation name=\"Extract\">\n");
    x += QLatin1String("              <Argument>@TargetDir@/bin/</Argument>\n");
    x += QLatin1String("        </Operation>\n");
    x += QLatin1String("   </Operations>\n");
    // The script file is written in every case, but the framework runs it only when it is named
    // here. An option that adds new code to installScript() must be added to this condition too,
    // or its code stays without effect.
    if (p.startAfterInstall || p.addDesktopLink || p.addStartMenuLink)
        x += QLatin1String("   <Script>installscript.qs</Script>\n");
    else
        x += QLatin1Char('\n');
    x += QLatin1String("</Package> \n");
    return x;
}

// Builds installscript.qs. The frame of constructor, createOperations and installationFinished is
// always written; the project's options fill in the bodies.
QString installScript(const ProjektData &p)
{
    // The target name comes from a file name and can hold a quote just as the description can.
    const QString t = jsStringEscaped(p.targetName());
    const QString d = jsStringEscaped(p.description);
    QString s;
    s += QLatin1String("   function Component() { // default constructor\n");
    s += QLatin1String(
        "   installer.installationFinished.connect(this, Component.prototype.installationFinished);\n");
    s += QLatin1String("}\n");
    s += QLatin1Char('\n');
    s += QLatin1String("Component.prototype.createOperations = function() {\n");
    // The script's function takes the place of the framework's own, so it first calls the default
    // one, which sets up the unpacking of the files. Without this call only the shortcuts would be
    // created.
    s += QLatin1String("   component.createOperations();\n");
    // The test runs on the user's machine, not here: the same script text is written on every
    // platform, and the shortcuts inside the block are made on Windows only.
    s += QLatin1String("   if(systemInfo.productType === \"windows\") {\n");
    if (p.addStartMenuLink) {
        s += QLatin1Char('\n');
        // With the target name Demo this links Demo.lnk in the start menu folder to bin/Demo.exe
        // in the target folder. Name and description stand inside string literals, hence the
        // escaped values.
        s += QLatin1String("      component.addOperation(\"CreateShortcut\", \"@TargetDir@/bin/") + t +
             QLatin1String(".exe\", \"@StartMenuDir@/") + t + QLatin1String(".lnk\", \"description=") + d +
             QLatin1String("\");\n");
    }
    // Independent of the start menu link: with both options set the script holds two operations,
    // which differ in the folder of the link.
    if (p.addDesktopLink) {
        s += QLatin1Char('\n');
        s += QLatin1String("      component.addOperation(\"CreateShortcut\", \"@TargetDir@/bin/") + t +
             QLatin1String(".exe\", \"@HomeDir@/Desktop/") + t + QLatin1String(".lnk\", \"description=") + d +
             QLatin1String("\");\n");
    }
    s += QLatin1Char('\n');
    s += QLatin1String("   }\n");
    s += QLatin1String("}\n");
    // Written even when nothing is to be started, because the constructor connects the signal to
    // this function. An empty body keeps that connection valid.
    s += QLatin1String("Component.prototype.installationFinished = function()  {\n");
    if (p.startAfterInstall) {
        s += QLatin1String("   try {\n");
        // The maintenance tool loads the script as well. The program is to start after a first
        // installation only, not after an update or a removal.
        s += QLatin1String("       if (installer.isInstaller()) {\n");
        s += QLatin1String("           if (installer.status == QInstaller.Success) {\n");
        s += QLatin1String("               if (systemInfo.productType === \"windows\") {\n");
        s += QLatin1String("                   // Execute ") + p.targetName() +
             QLatin1String(" after installation\n");
        s += QLatin1String("                   if(installer.executeDetached(\"@TargetDir@/bin/") + t +
             QLatin1String(".exe\", [\"show\"]) !== 0) {\n");
        s += QLatin1String("                       print(\"Failed to start the application!\");\n");
        s += QLatin1String("                   } else {\n");
        s += QLatin1String("                       print(\"Application started successfully.\");\n");
        s += QLatin1String("                   }\n");
        s += QLatin1String("               } else {\n");
        s +=
            QLatin1String("                   print(\"Not on Windows. Skipping application execution.\");\n");
        s += QLatin1String("               }\n");
        s += QLatin1String("           } else {\n");
        s += QLatin1String("               print(\"Installation was not successful. Application will not be "
                           "started.\");\n");
        s += QLatin1String("           }\n");
        s += QLatin1String("       } else {\n");
        s +=
            QLatin1String("           print(\"Not in installer mode. Application will not be started.\");\n");
        s += QLatin1String("       }\n");
        s += QLatin1String("   } catch(e) {\n");
        s += QLatin1String("       console.log(e);\n");
        s += QLatin1String("   }\n");
    }
    s += QLatin1Char('\n');
    s += QLatin1String("}\n");
    return s;
}

// The working folder of all three builds. The name is appended without a separator, so
// projectDirectory() has to end with a slash: /work/demo/ gives /work/demo/installer.
QString installerFolder(const ProjektData &p)
{
    return p.projectDirectory() + QStringLiteral("installer");
}

} // namespace

// A value for the record that stands for "the icons have been copied". copyIcons() compares it as
// text and does not look for the file, so the same value serves where installerIconCopies() uses
// other file names.
QString InstallerSteps::copiedIconsMarker(const ProjektData &project)
{
    return project.projectDirectory() + QStringLiteral("installer/config/installerIcon.ico");
}

// The application's icon comes first, then the window's; copyIcons() numbers its log lines by this
// order.
QStringList InstallerSteps::installerIconCopies(const ProjektData &project)
{
    const Platform::InstallerIconNames names = Platform::installerIconNames();
    const QString config = project.projectDirectory() + QStringLiteral("installer/config/");
    return {config + names.application.fileName, config + names.window.fileName};
}

// Runs checks, folders, icons and files in this order and stops at the first that fails. A project
// without an installer also gives false, here without a log line, so false does not always mean
// that something went wrong.
bool InstallerSteps::createInstallerFiles(const QString &version)
{
    const ProjektData &p = *m_context.project;
    if (!p.installerEnabled)
        return false;
    // The package name becomes a folder name in the path below, so it has to pass the check before
    // any folder is made from it.
    if (!checkPackageName(m_context))
        return false;
    const QString meta = p.projectDirectory() + QStringLiteral("installer/packages/") + p.packageName +
                         QStringLiteral("/meta/");
    if (!makeInstallerFolders(meta))
        return false;
    // Carries the outcome of copyIcons() to configXml(); the return value alone cannot tell "no
    // icon" from "icons copied", since both are a success.
    bool icons = false;
    if (!copyIcons(&icons))
        return false;
    return writeInstallerFiles(version, icons, meta);
}

// Creates the two folders the later parts write into. The path in meta ends with a slash, because
// writeInstallerFiles() appends the file names to it directly.
bool InstallerSteps::makeInstallerFolders(const QString &meta)
{
    FileGate &files = *m_context.files;
    const QString dir = m_context.project->projectDirectory();
    if (!files.makePath(dir + QStringLiteral("installer/config"))) {
        m_context.log(QStringLiteral(" !! Failed to create the Path: ") + dir +
                      QStringLiteral("installer/config => Skip Updater!"));
        return false;
    }
    if (!files.makePath(meta)) {
        m_context.log(QStringLiteral(" !! Failed to create the Path: ") + meta +
                      QStringLiteral(" => Skip Updater!"));
        return false;
    }
    return true;
}

// Returns false only for a failure. Having no icon to copy is a success with *icons set to false,
// and the installer is then built without icon elements.
bool InstallerSteps::copyIcons(bool *icons)
{
    const ProjektData &p = *m_context.project;
    FileGate &files = *m_context.files;
    m_context.log(QStringLiteral(" > Copy Icons..."));
    const QString marker = copiedIconsMarker(p);
    // Three cases need no copying: the record holds the marker, it holds nothing, or the chosen
    // file is gone. Only the marker means that copies were made earlier, so only then does the
    // configuration name them.
    if (p.updaterIconPath == marker || p.updaterIconPath.isEmpty() ||
        !QFileInfo(p.updaterIconPath).isFile()) {
        *icons = p.updaterIconPath == marker;
        m_context.log(QStringLiteral("    ...skiped: Already copied!"));
        return true;
    }
    // An empty format means that the chosen file is copied byte for byte; otherwise it names the
    // format the picture is converted to.
    const QByteArray format = Platform::installerIconNames().format;
    // The framework takes the icon in one format only; where that is not the one chosen, both
    // copies are made from one conversion.
    QByteArray converted;
    // The conversion is finished before the loop below removes anything, so an unreadable picture
    // ends the step with the copies of an earlier run still in place.
    if (!format.isEmpty()) {
        const QImage image = readIconImage(p.updaterIconPath);
        if (image.isNull()) {
            m_context.log(QStringLiteral(" !! Das Icon ist kein lesbares Bild: ") + p.updaterIconPath);
            return false;
        }
        converted = encodedImage(fittedIcon(image), format);
        if (converted.isEmpty()) {
            m_context.log(QStringLiteral(" !! Das Icon lässt sich nicht als ") +
                          QString::fromLatin1(format.toUpper()) + QStringLiteral(" schreiben: ") +
                          p.updaterIconPath);
            return false;
        }
    }
    const QStringList targets = installerIconCopies(p);
    for (int i = 0; i < targets.size(); ++i) {
        const QString &target = targets.at(i);
        // A failure after this removal can leave a target missing. The record then still names the
        // user's own file, so the next run makes both copies again.
        if (files.exists(target) && !files.removeFile(target)) {
            m_context.log(QStringLiteral(" !! Failed to remove the Icon: ") + target);
            return false;
        }
        if (!(format.isEmpty() ? files.copyFile(p.updaterIconPath, target)
                               : files.writeFile(target, converted))) {
            m_context.log(QStringLiteral(" !! Failed to copy the Icon: ") + p.updaterIconPath +
                          QStringLiteral(" to ") + target);
            return false;
        }
        m_context.log(QStringLiteral("   ...Copied Icon") + QString::number(i + 1));
    }
    // The record gets the marker only after every copy has succeeded. Set earlier, it would make
    // the next run skip a copy that had failed. From here on the user's original file is no longer
    // needed.
    if (!m_context.changeProjectRecord(QStringLiteral("Updater-Icon = ") + marker,
                                       [marker](ProjektData &record) { record.setUpdaterIconPath(marker); }))
        return false;
    *icons = true;
    return true;
}

// Hands the configuration, package, licence and script to the FileGate in this order. A write can
// therefore fail twice over: when the gate takes the file, or later when it puts the gathered
// files in place.
bool InstallerSteps::writeInstallerFiles(const QString &version, bool icons, const QString &meta)
{
    const ProjektData &p = *m_context.project;
    FileGate &files = *m_context.files;
    const QString configPath = p.projectDirectory() + QStringLiteral("installer/config/config.xml");
    const QString packagePath = meta + QStringLiteral("package.xml");
    const QString licensePath = meta + QStringLiteral("license.txt");
    const QString scriptPath = meta + QStringLiteral("installscript.qs");
    // Both kinds of failure use the same line for a file. The script is the case left over at the
    // end, so a further file needs a branch of its own before it.
    const auto failureLine = [&](const QString &path) {
        if (path == configPath)
            return QStringLiteral(" !! Failed to open config File! => Skip Updater!");
        if (path == packagePath)
            return QStringLiteral(" !! Failed to open packageFile!");
        if (path == licensePath)
            return QStringLiteral("    ...failed!");
        return QStringLiteral(" !! Failed to open installscript!");
    };

    // The four files are synced together at the end of the step (FileGate::gather()); those
    // written when the step ends early are put in place all the same, as they were before. The
    // update text counts as done once the package file that holds it is in place (the files take
    // their places in the order written, up to the first that fails).
    QString text;
    // Declared before place(), which reads it and text by reference, possibly from the scope guard
    // on an early return. It keeps the update text from being confirmed when the package file was
    // never handed over.
    bool packageWritten = false;
    // Since files take their places in order, the name of the failed one tells what is already
    // there. If the script fails, the package file came before it and the update text is
    // confirmed; if the configuration fails, the package file was not reached and nothing is
    // confirmed.
    const auto place = [&] {
        const QString failed = files.placeGathered();
        if (packageWritten && !text.isEmpty() && failed != configPath && failed != packagePath)
            m_context.confirmStep(RunSummary::Step::UpdateText);
        return failed;
    };
    files.gather();
    // Covers each early return below: the files gathered so far are still put in place, although
    // the step itself reports a failure.
    auto placed = qScopeGuard(place);
    m_context.log(QStringLiteral(" > Create Updater Config..."));
    if (!files.writeFile(configPath, configXml(p, version, icons).toUtf8())) {
        m_context.log(failureLine(configPath));
        return false;
    }

    m_context.log(QStringLiteral(" > Create Package File..."));
    // Kept in the outer variable rather than passed straight on, because place() asks later
    // whether there was a text to confirm.
    text = updateText();
    logUpdateText(text);
    if (!files.writeFile(packagePath, packageXml(p, text).toUtf8())) {
        m_context.log(failureLine(packagePath));
        return false;
    }
    packageWritten = true;

    if (!writeLicense(licensePath))
        return false;

    m_context.log(QStringLiteral(" > Create Install Script..."));
    if (!files.writeFile(scriptPath, installScript(p).toUtf8())) {
        m_context.log(failureLine(scriptPath));
        return false;
    }
    // The guard is switched off first, so that place() runs once and its result can be examined,
    // which a call from the guard would discard.
    placed.dismiss();
    // A file that could not be put in place fails the step with its own line.
    const QString failed = place();
    // A null string means that every file has its place; otherwise it is the path of the first one
    // that failed.
    if (failed.isNull())
        return true;
    m_context.log(failureLine(failed));
    return false;
}

// A licence file that exists is kept, whatever it holds, so that a text the user has put there
// survives later runs.
bool InstallerSteps::writeLicense(const QString &licensePath)
{
    FileGate &files = *m_context.files;
    m_context.log(QStringLiteral(" > Create License..."));
    if (files.exists(licensePath)) {
        m_context.log(QStringLiteral("    ...skip it -> File is already existing!"));
        return true;
    }
    bool read = false;
    const QByteArray text = bundledTemplate(QStringLiteral(":/ressources/license.txt"), &read);
    // The licence file is opened before the text is read: without the text it is left empty, and
    // the next run keeps it as the user's own.
    if (!files.writeFile(licensePath, text, true)) {
        m_context.log(QStringLiteral("    ...failed!"));
        return false;
    }
    if (!read) {
        qDebug("Failed to open resource file for reading");
        return false;
    }
    m_context.log(QStringLiteral("    ...created!"));
    return true;
}

// A program that does not start is reported by the matching finish, with the process's error
// text, like every other failed build; the start only says whether it got going.
bool InstallerSteps::startOfflineBuild()
{
    const ProjektData &p = *m_context.project;
    m_context.log(QStringLiteral("    >  Create Offline Installer..."));
    // The configuration and package paths are relative and resolve against the working folder
    // given last. The call does not wait for the build; finishOfflineBuild() does so on the same
    // auxProcess.
    return m_context.runner->start(
        *m_context.auxProcess, binaryCreatorPath(),
        {QStringLiteral("--offline-only"), QStringLiteral("-c"), QStringLiteral("config/config.xml"),
         QStringLiteral("-p"), QStringLiteral("packages"),
         nonOptionPath(p.projectDirectory() + QStringLiteral("installer/") + offlineInstallerName(p))},
        installerFolder(p), CommandRunner::Changes);
}

// An online installer carries no packages and fetches them from the repository that configXml()
// names. Its process is a different one from the offline build's, so that neither start takes over
// the other's result.
bool InstallerSteps::startOnlineBuild()
{
    const ProjektData &p = *m_context.project;
    m_context.log(QStringLiteral("    >  Create Online Installer..."));
    // The installer is given by its bare name, which places it in the working folder, the same
    // installer folder that the offline build names with its path.
    return m_context.runner->start(*m_context.deployProcess, binaryCreatorPath(),
                                   {QStringLiteral("--online-only"), QStringLiteral("-c"),
                                    QStringLiteral("config/config.xml"), QStringLiteral("-p"),
                                    QStringLiteral("packages"), nonOptionPath(onlineInstallerName(p))},
                                   installerFolder(p), CommandRunner::Changes);
}

bool InstallerSteps::startRepositoryBuild()
{
    const ProjektData &p = *m_context.project;
    m_context.log(QStringLiteral(" >  Create Repository..."));
    QStringList arguments{QStringLiteral("-p"), QStringLiteral("packages"), QStringLiteral("repository")};
    // The framework's repository generator does not write into an existing target folder unless
    // told to update it. The option goes to the front, giving "--update -p packages repository";
    // the folder has to stay the last argument.
    if (m_context.files->isDir(p.projectDirectory() + QStringLiteral("installer/repository/")))
        arguments.prepend(QStringLiteral("--update"));
    return m_context.runner->start(*m_context.repoProcess, repogenPath(), arguments, installerFolder(p),
                                   CommandRunner::Changes);
}

namespace {

// dryRunLine stands in for success in a dry run, whose listed build made nothing.
bool finishBuild(const StepContext &context, QProcess &process, const QString &success,
                 const QString &dryRunLine, const QString &failure)
{
    // Blocks until the process has ended. A build that ends with exit code 3 is logged as the
    // failure text followed by "Exit-Code 3" and then the program's output.
    const CommandRunner::Result result = context.runner->waitForEnd(process);
    if (result.succeeded()) {
        // A listed build whose program is missing would make nothing: the listing has said so.
        if (!result.programMissing)
            context.log(context.dryRun ? dryRunLine : success);
        return true;
    }
    // A program that the user's cancel ended was not at fault: the process only knows it died.
    // A program that ended on its own says so by its exit code; the process's error text would
    // only say "Unknown error" there.
    const QString reason = context.runner->isStopping() ? QStringLiteral("abgebrochen")
                           : result.finished && !result.crashed
                               ? QStringLiteral("Exit-Code ") + QString::number(result.exitCode)
                               : result.errorText;
    // The standard output is placed as a whole before the error output, so the order of the lines
    // need not be the order in which the program wrote them.
    const QString output = QString::fromUtf8(process.readAllStandardOutput()) +
                           QString::fromUtf8(process.readAllStandardError());
    // The program's own words on lines of their own, below the failure.
    context.log(failure + reason + (output.isEmpty() ? QString() : QStringLiteral("\n") + output));
    return false;
}

} // namespace

// Has to use the process that startOnlineBuild() started; with another one it would report the
// outcome of a different build.
bool InstallerSteps::finishOnlineBuild()
{
    return finishBuild(m_context, *m_context.deployProcess,
                       QStringLiteral("   ...created onlineInstaller successfully!"),
                       QStringLiteral("   ...würde den Online Installer bauen"),
                       QStringLiteral("   ...failed to create onlineInstaller: "));
}

// The counterpart of startRepositoryBuild(), tied to it by repoProcess.
bool InstallerSteps::finishRepositoryBuild()
{
    return finishBuild(m_context, *m_context.repoProcess,
                       QStringLiteral("   ...repository has been created successfully!"),
                       QStringLiteral("   ...würde das Repository bauen"),
                       QStringLiteral("   ...failed to create the repository: "));
}

// The counterpart of startOfflineBuild(), tied to it by auxProcess. A program that could not be
// started is reported here.
bool InstallerSteps::finishOfflineBuild()
{
    return finishBuild(m_context, *m_context.auxProcess,
                       QStringLiteral("   ...created offlineInstaller successfully!"),
                       QStringLiteral("   ...würde den Offline Installer bauen"),
                       QStringLiteral("   ...failed to create offlineInstaller: "));
}

QString InstallerSteps::offlineInstallerName(const ProjektData &project)
{
    return Platform::offlineInstallerName(project.targetName());
}

QString InstallerSteps::onlineInstallerName(const ProjektData &project)
{
    return Platform::onlineInstallerName(project.targetName());
}

// Demo in version 1.2.0 gives Demo-1.2.0-SHA256SUMS.txt. With the version in the name, the sums of
// one release do not replace those of another.
QString InstallerSteps::checksumFileName(const ProjektData &project, const QString &version)
{
    return project.targetName() + QLatin1Char('-') + version + QStringLiteral("-SHA256SUMS.txt");
}

// Missing options count as the option being off. The result can also be empty with the option on,
// when cleaning leaves nothing of the text.
QString InstallerSteps::updateText() const
{
    const TaskOptions *options = m_context.options;
    if (!options || !options->addUpdateText)
        return QString();
    return ReleaseNotes::cleaned(options->updateText);
}

// Asks for the option again because an empty text alone is ambiguous: with the option off nothing
// is logged, with it on the user is told that the text was empty.
void InstallerSteps::logUpdateText(const QString &text) const
{
    const TaskOptions *options = m_context.options;
    if (!options || !options->addUpdateText)
        return;
    // One piece: the window shows the text's lines below the step.
    if (text.isEmpty())
        m_context.log(QStringLiteral("    ...kein Update-Text: der Text ist leer"));
    else
        m_context.log(QStringLiteral("    ...mit Update-Text:\n") + text);
}

namespace {

// One line of a checksum file as sha256sum writes it; a name with a backslash or a line break
// is marked with a leading backslash and written with those escaped.
QByteArray checksumLine(const QByteArray &hex, const QString &fileName)
{
    if (!fileName.contains(QLatin1Char('\\')) && !fileName.contains(QLatin1Char('\n')))
        return hex + "  " + fileName.toUtf8() + '\n';
    QString escaped = fileName;
    // Backslashes are doubled before line breaks are replaced. The other way round, the backslash
    // of a freshly written \n would be doubled too, and the name would read back as a backslash
    // and the letter n.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return '\\' + hex + "  " + escaped.toUtf8() + '\n';
}

} // namespace

// Collects all lines in memory and writes the file once at the end, so a failure or an
// interruption on the way leaves no half-filled list.
bool InstallerSteps::writeChecksums(const QStringList &installers, const QString &version)
{
    const ProjektData &p = *m_context.project;
    const QString name = checksumFileName(p, version);
    const QString path = p.projectDirectory() + QStringLiteral("installer/") + name;
    m_context.log(QStringLiteral(" > SHA-256-Prüfsummen der Installer schreiben..."));

    QByteArray content;
    int listed = 0;
    for (const QString &installer : installers) {
        // Only the bare name is listed, so the file can be checked wherever it lies beside the
        // installers, independent of the folder they were built in.
        const QString fileName = QFileInfo(installer).fileName();
        if (m_context.dryRun) {
            // Nothing was built: the file is listed with what it would name.
            content += checksumLine(QByteArray(64, '0'), fileName);
            ++listed;
            continue;
        }
        QFile file(installer);
        // An installer that is missing is reported and left out while the others are still listed;
        // one that is there but cannot be read ends the step.
        if (!file.exists()) {
            m_context.log(QStringLiteral(" !> Installer nicht gefunden, ohne Prüfsumme: ") + installer);
            continue;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // The file is opened first and then hashed piece by piece, without loading the whole
        // installer into memory. The error state is tested as well, so that a read that broke off
        // does not pass as the sum of the full file.
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) || file.error() != QFileDevice::NoError) {
            m_context.log(QStringLiteral(" !! Installer nicht lesbar: ") + installer + QStringLiteral(" (") +
                          file.errorString() + QLatin1Char(')'));
            return false;
        }
        content += checksumLine(hash.result().toHex(), fileName);
        ++listed;
        // Asked after each installer, so a stop takes effect once the current file is hashed. The
        // callback may be unset. Nothing has been written at this point.
        if (m_context.interruptionRequested && m_context.interruptionRequested())
            return false;
    }
    // Reached with an empty list as well as when every installer was missing. It counts as a
    // success, but the checksum step is not confirmed.
    if (listed == 0) {
        m_context.log(QStringLiteral("    ...keine Prüfsummen: kein Installer vorhanden"));
        // A file of an earlier run of this version would vouch for installers this run did not build.
        if (m_context.files->exists(path) && !m_context.files->removeFile(path)) {
            m_context.log(QStringLiteral(" !! Die alten Prüfsummen konnten nicht entfernt werden: ") + path);
            return false;
        }
        return true;
    }
    if (!m_context.files->writeFile(path, content)) {
        m_context.log(QStringLiteral(" !! Die Prüfsummen konnten nicht geschrieben werden: ") + path);
        return false;
    }
    const QString count = QString::number(listed);
    m_context.log(
        m_context.dryRun
            ? QStringLiteral("   ...würde ") + count +
                  (listed == 1 ? QStringLiteral(" Prüfsumme in ") : QStringLiteral(" Prüfsummen in ")) +
                  name + QStringLiteral(" schreiben")
            : QStringLiteral("    ...") + count +
                  (listed == 1 ? QStringLiteral(" Prüfsumme in ") : QStringLiteral(" Prüfsummen in ")) +
                  name + QStringLiteral(" geschrieben"));
    // Comes after the write, so the summary does not claim sums whose file could not be written. A
    // dry run gets here too.
    m_context.confirmStep(RunSummary::Step::Checksums);
    return true;
}
