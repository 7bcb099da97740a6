#pragma once

#include "steps/taskoptions.h"

#include <QString>
#include <QStringList>

class ProjektData;

// What the program was asked to do from a terminal: list the projects, run a release of one
// project, show the help, or nothing that can be done (error holds why). A release request
// keeps the user's choices apart from the project's defaults; releaseOptions() puts them
// together the way the release dialog would.
class CommandLineRequest
{
public:
    enum class Kind { Help, List, Release, Error };

    // Whether the arguments (the program's own name first) ask for the command line rather
    // than the window: an argument that starts with "-" (other than an option that Qt's window
    // system takes, with one dash or two, and its value), or one that looks like a mistyped
    // command ("list", "/list", "/?"), which parse() then refuses with its reason. "/minimized"
    // (in any letter case), other words and a start without arguments go the window way.
    static bool isConsoleCommand(const QStringList &arguments);

    static CommandLineRequest parse(const QStringList &arguments);

    // The German help: what the program does from a terminal, the options by group, examples
    // and the exit codes.
    static QString helpText();

    // The project's dialog defaults with this request's choices applied.
    TaskOptions releaseOptions(const ProjektData &project) const;

    Kind kind = Kind::Error;
    QString error;

    QString target; // target name or project id
    QString version;
    bool hasMessage = false;
    QString message;
    bool dryRun = false;
    bool force = false;

    // Each switch turns one box of the release dialog away from its default.
    bool noClean = false;
    bool noBuild = false;
    bool noVersionFile = false;
    bool noGit = false;
    bool noCommit = false;
    bool tag = false;
    bool noPush = false;
    bool noInstaller = false;
    bool noOffline = false;
    bool noOnline = false;
    bool fullCopy = false;
    bool noRepo = false;
    bool noRepoUpdate = false;
    bool noPublish = false;

    // Where the update text comes from: the commits since the previous release tag, or a file.
    bool notesFromGit = false;
    QString notesFile;
};
