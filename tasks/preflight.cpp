#include "tasks/preflight.h"

#include "data/projektdata.h"

#include <algorithm>

QList<PreflightFinding> checkBeforeRelease(const ProjektData &project, const TaskOptions &options)
{
    Q_UNUSED(project)
    Q_UNUSED(options)
    return {};
}

bool hasPreflightError(const QList<PreflightFinding> &findings)
{
    return std::any_of(findings.cbegin(), findings.cend(),
                       [](const PreflightFinding &f) { return f.isError(); });
}
