#include "resources/resourcebundles.h"

namespace ResourceBundles {

void registerApplicationBundle() {}
void registerStyleSheetBundle() {}
void registerThemeIconBundle() {}
void unregisterApplicationBundle() {}
void unregisterStyleSheetBundle() {}
void unregisterThemeIconBundle() {}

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
