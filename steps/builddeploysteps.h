#pragma once

#include "steps/stepcontext.h"

#include <QString>

class FileGate;

// The release run's work on the project's files and build output: the version number into the
// version file, the clean of the build, the deployment of the Qt libraries, and the copy of the
// program (or of the whole build folder) into the installer package.
class BuildDeploySteps
{
public:
    explicit BuildDeploySteps(const StepContext &context)
        : m_context(context)
    {}

    bool runVersionUpdate();
    // make clean where there is a Makefile, then the files qmake leaves. A failing clean logs
    // make's own words; a Makefile that qmake wrote (and a full disk may have cut off) is written
    // anew by qmake and the clean made once more.
    bool mingwclean();
    // qmake on the project file for a release build, then make with one job per core, both with
    // the kit's and the tool chain's folders first on the search path; make's output is shown.
    // False when either cannot start or fails; the caller says so.
    bool buildProject();
    bool windeployqt();
    bool swapExecutable(const QString &exe);
    bool copyBuildFolder();

    // Copies source into destination, folders recursively; a file already there is kept and the
    // new one goes beside it with "_copy" before its suffix. Every folder and file goes through
    // files (the first form copies at once).
    // False when a file or folder could not be copied (the others are copied all the same).
    static bool copyFolder(const QString &source, const QString &destination);
    static bool copyFolder(FileGate &files, const QString &source, const QString &destination);
    // Replaces before by after in every line of the file at path that holds marker, in any
    // letter case (an empty marker is in every line). Only the replaced text changes: the file's
    // line ends, byte order mark and encoding stay; a UTF-16 file is refused. The file is
    // replaced as a whole; a missing one is not created. On failure why (when given) says why,
    // as the end of a sentence.
    static bool replaceInFile(const QString &path, const QString &marker, const QString &before,
                              const QString &after, QString *why = nullptr);
    static bool replaceInFile(FileGate &files, const QString &path, const QString &marker,
                              const QString &before, const QString &after, QString *why = nullptr);

private:
    enum class Clean { Done, NotStarted, Failed, Ended };
    // make clean in the project folder; Failed: make finished with an error (logged), Ended: it
    // was ended or a stop was asked for.
    Clean makeClean(const QString &make);
    // qmake on the project file for a release build, its output in the log.
    bool runQmake();

    const StepContext &m_context;
};
