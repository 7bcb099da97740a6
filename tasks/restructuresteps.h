#pragma once

#include "tasks/stepcontext.h"

#include <QByteArray>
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

    // The files in dir that the source move takes into src/ (unsorted, as listed).
    static QStringList sourcesToMove(const QString &dir);
    // Whether the setup's chosen changes write the .pro file whose text is proText.
    static bool willChangeProFile(const ProjektData &project, const QString &proText);

private:
    // What the source move did so far, so that it can be undone.
    struct MoveState
    {
        QByteArray originalPro;
        QStringList moved;    // in the order moved
        QStringList notInPro; // moved, but not yet named in the .pro file as written
        bool proRewritten = false;
        bool createdSrc = false;
    };

    bool addAppIcon();
    bool addUpdaterLibrary();
    bool moveSourcesToSrc();
    bool undoMoves(const MoveState &state);
    // False when the record that follows the file could not be saved.
    bool followMovedVersionFile(const QString &name);

    const StepContext &m_context;
};
