#pragma once

#include "tasks/stepcontext.h"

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

private:
    bool addAppIcon();
    bool addUpdaterLibrary();
    bool moveSourcesToSrc();
    void followMovedVersionFile(const QString &name);

    const StepContext &m_context;
};
