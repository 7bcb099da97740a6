#include "resources/resourcebundles.h"

#include <QtGlobal>

// Q_INIT_RESOURCE and Q_CLEANUP_RESOURCE declare the bundle's generated function in the scope
// they are used in, so they must stay outside any namespace to name the global functions the
// resource compiler wrote. Qt keeps one entry per bundle: registering a registered bundle finds
// it and adds nothing, and one cleanup removes it, however often it was registered.
static void initApplicationBundle()
{
    Q_INIT_RESOURCE(application);
}
static void initStyleSheetBundle()
{
    Q_INIT_RESOURCE(stylesheets);
}
static void initThemeIconBundle()
{
    Q_INIT_RESOURCE(themeicons);
}
static void cleanupApplicationBundle()
{
    Q_CLEANUP_RESOURCE(application);
}
static void cleanupStyleSheetBundle()
{
    Q_CLEANUP_RESOURCE(stylesheets);
}
static void cleanupThemeIconBundle()
{
    Q_CLEANUP_RESOURCE(themeicons);
}

namespace ResourceBundles {

void registerApplicationBundle()
{
    initApplicationBundle();
}
void registerStyleSheetBundle()
{
    initStyleSheetBundle();
}
void registerThemeIconBundle()
{
    initThemeIconBundle();
}
void unregisterApplicationBundle()
{
    cleanupApplicationBundle();
}
void unregisterStyleSheetBundle()
{
    cleanupStyleSheetBundle();
}
void unregisterThemeIconBundle()
{
    cleanupThemeIconBundle();
}

void registerAll()
{
    registerApplicationBundle();
    registerStyleSheetBundle();
    registerThemeIconBundle();
}

void unregisterAll()
{
    unregisterThemeIconBundle();
    unregisterStyleSheetBundle();
    unregisterApplicationBundle();
}

} // namespace ResourceBundles
