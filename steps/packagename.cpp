/*
 * Tests whether a package name can serve as a single folder name and logs one that cannot.
 */
#include "steps/packagename.h"

#include "data/projektdata.h"
#include "steps/stepcontext.h"

bool isValidPackageName(const QString &name)
{
    // The dots are compared with the whole name: "a..b" passes.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool checkPackageName(const StepContext &context)
{
    const QString name = context.project->packageName;
    if (isValidPackageName(name))
        return true;
    context.log(QStringLiteral(" !! Ungültiger Paketname: ") + name);
    return false;
}
