#include "steps/releasesteps.h"

#include "data/projektdata.h"
#include "platform/paths.h"
#include "steps/filegate.h"
#include "steps/gitsteps.h"
#include "steps/installersteps.h"
#include "steps/taskoptions.h"

#include <QFileInfo>
#include <QStringList>

bool ReleaseSteps::run()
{
    const ProjektData *project = m_context.project;
    const TaskOptions &options = *m_context.options;
    // Without the build the program must be there before anything else; with it, after the build.
    QString exe = project->executablePath();
    if (!options.buildProject && (exe.isEmpty() || !QFileInfo::exists(exe))) {
        m_context.log(QStringLiteral(" !! Failed: No Executable in /release/!"));
        return false;
    }
    if (!buildExecutable(&exe))
        return false;
    if (options.installerGroup && !copyIntoPackage(exe))
        return false;

    // Commit and tag stay local until everything the run builds has been built: a run that fails
    // or is cancelled on the way leaves no release on the remote whose installers are missing,
    // and the next run of the same version goes on from the local commit and tag.
    if (options.gitGroup && !GitSteps(m_context).releaseGit())
        return false;

    if (!options.installerGroup && !options.repoGroup)
        return !options.gitGroup || GitSteps(m_context).pushRelease();

    if (!runInstallerBuilds())
        return false;

    if (interrupted())
        return false;
    if (options.gitGroup && !GitSteps(m_context).pushRelease())
        return false;
    if (!options.commit_nad_push_u_repo)
        return true;
    return GitSteps(m_context).publishRepository();
}

bool ReleaseSteps::buildExecutable(QString *exe)
{
    const ProjektData *project = m_context.project;
    const TaskOptions &options = *m_context.options;
    if (options.cleanUpProject && !m_steps.clean()) {
        m_context.log(QStringLiteral(" !! MingwClean failed!"));
        return false;
    }
    if (!options.buildProject)
        return true;
    if (!m_steps.build()) {
        m_context.log(QStringLiteral(" !! Build failed!"));
        return false;
    }
    m_context.confirmStep(RunSummary::Step::Built);
    *exe = project->executablePath();
    // A dry run built nothing: the program will be where the build puts it.
    const bool listedOnly = exe->isEmpty() && m_context.dryRun;
    if (listedOnly)
        *exe = project->projectDirectory() + QStringLiteral("release/") +
               Platform::executableName(project->targetName());
    if (exe->isEmpty() || (!listedOnly && !m_context.files->exists(*exe))) {
        m_context.log(QStringLiteral(" !! Failed: No Executable in /release/!"));
        return false;
    }
    return true;
}

bool ReleaseSteps::copyIntoPackage(const QString &exe)
{
    const ProjektData *project = m_context.project;
    const QString dataDir = project->projectDirectory() + QStringLiteral("installer/packages/") +
                            project->packageName + QStringLiteral("/data/");
    const bool copied = m_context.options->copyRelease && m_context.files->isDir(dataDir)
                            ? m_steps.swapExecutable(exe)
                            : m_steps.copyBuildFolder();
    if (!copied)
        return false;
    m_context.confirmStep(RunSummary::Step::PackageCopied);
    return true;
}

bool ReleaseSteps::runInstallerBuilds()
{
    const TaskOptions &options = *m_context.options;
    InstallerSteps steps(m_context);
    // The three builds run side by side. A build whose start failed is still waited for: its
    // wait reports the failure with the process's error text.
    if (options.offline_installer || options.online_installer) {
        m_context.log(QStringLiteral(" >  Create Installers..."));
        if (options.offline_installer)
            steps.startOfflineBuild();
        if (options.online_installer)
            steps.startOnlineBuild();
    }
    if (options.update_updater_repo)
        steps.startRepositoryBuild();

    // The first build that failed ends the stage; builds still running then are ended with the
    // run (the worker ends its leftover programs).
    if (options.online_installer) {
        if (!steps.finishOnlineBuild())
            return false;
        m_context.confirmStep(RunSummary::Step::OnlineInstaller);
    }
    if (options.update_updater_repo) {
        if (interrupted() || !steps.finishRepositoryBuild())
            return false;
        m_context.confirmStep(RunSummary::Step::Repository);
    }
    if (options.offline_installer) {
        if (interrupted() || !steps.finishOfflineBuild())
            return false;
        m_context.confirmStep(RunSummary::Step::OfflineInstaller);
    }
    return interrupted() ? false : writeInstallerChecksums();
}

bool ReleaseSteps::writeInstallerChecksums()
{
    // Of the installers this run built, so that the file never vouches for an older one.
    const ProjektData &p = *m_context.project;
    const TaskOptions &options = *m_context.options;
    const QString folder = p.projectDirectory() + QStringLiteral("installer/");
    QStringList built;
    if (options.offline_installer)
        built << folder + InstallerSteps::offlineInstallerName(p);
    if (options.online_installer)
        built << folder + InstallerSteps::onlineInstallerName(p);
    return built.isEmpty() || InstallerSteps(m_context).writeChecksums(built, options.version);
}
