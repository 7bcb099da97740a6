#pragma once

#include "steps/stepcontext.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The setup run's one-time changes to the project folder and its .pro file: the application
// icon, the updater library block, the sources and forms moved into src/. Each change is
// guarded so that a second setup run does not repeat it.
class RestructureSteps
{
public:
    explicit RestructureSteps(const StepContext &context)
        : m_context(context)
    {}

    bool restructureProject();

    // Finishes the source move that a cut-off setup recorded in its journal (the plan's line):
    // the files of the plan still beside the .pro file go into src/, the .pro file names every
    // one of them there, and the record follows a moved version file. Every part is done only
    // where it is not done yet. False, after its failure line, when that cannot be done.
    bool finishMoves(const QString &dir, const QString &proPath, const QJsonObject &plan);

    // The files in dir that the source move takes into src/ (unsorted, as listed).
    static QStringList sourcesToMove(const QString &dir);
    // Whether the setup's chosen changes write the .pro file whose text is proText.
    static bool willChangeProFile(const ProjektData &project, const QString &proText);

private:
    // What the source move did so far, so that it can be undone.
    struct MoveState
    {
        QByteArray originalPro;
        QStringList moved; // in the order moved
        bool proRewritten = false;
        bool createdSrc = false;
    };
    // Where the record's version file lies before and after the move; equal when it stays.
    struct VersionMove
    {
        QString from;
        QString to;
    };

    bool addAppIcon();
    bool addUpdaterLibrary();
    bool moveSourcesToSrc();
    // Moves the named files of dir that are still there into src/, then writes the .pro file
    // once with every reference to them rewritten, then lets the record follow the version file.
    // A fresh move (state given) undoes itself when a part fails; a finished one stops there.
    bool moveAndRewrite(const QString &dir, const QString &proPath, const QStringList &names,
                        const VersionMove &version, MoveState *state);
    bool undoMoves(const QString &dir, const QString &proPath, const MoveState &state,
                   const VersionMove &version, bool recordChanged);
    VersionMove versionMoveFor(const QString &dir, const QStringList &names) const;
    bool followVersionFile(const VersionMove &version);
    bool journalStep(const QString &name, const QJsonObject &values = QJsonObject());

    const StepContext &m_context;
};
