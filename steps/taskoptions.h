#pragma once

#include <QString>
#include <QtGlobal>

// The options of one task run, as the release dialog chose them (a setup run gets an empty
// record). The same record, with time filled in, is an entry of the duration store; only the
// ten key flags and the time are stored there.
struct TaskOptions
{
    QString version;
    QString commitMessage;

    // The ten key flags, in the order of the duration store.
    bool copyRelease = false;
    bool cleanUpProject = false;
    bool offline_installer = false;
    bool online_installer = false;
    bool add_git_tag = false;
    bool update_updater_repo = false;
    bool updateVersionInFile = false;
    bool commit_nad_push_u_repo = false;
    bool gitAddAll = false;
    bool gitHochladen = false;

    bool installerGroup = false;
    bool gitGroup = false;
    bool repoGroup = false;

    // Builds the program (qmake, then make) after the clean, so that the package gets a program
    // built from the sources that carry the new version. Part of the duration store's keys, but
    // kept apart from the ten flags of an entry (see BuildMarks).
    bool buildProject = false;

    // Puts updateText into the package description as the text the maintenance tool shows for
    // the update ("Änderungen ins Update übernehmen"); off, the package file stays as without it.
    // Neither is part of the duration store's keys.
    bool addUpdateText = false;
    QString updateText;

    // Duration of the run in tenths of a second; only meaningful in the duration store.
    qint32 time = 0;
};
