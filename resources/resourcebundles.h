#pragma once

// The three bundles compiled into the program: the application bundle (icons, licence,
// .gitignore template), the style-sheet bundle (":/qss_icons/...") and the theme-icon bundle
// (the look selector's icons). Registering a registered bundle changes nothing; unregistering
// removes it whoever registered it.
namespace ResourceBundles {

void registerApplicationBundle();
void registerStyleSheetBundle();
void registerThemeIconBundle();
void unregisterApplicationBundle();
void unregisterStyleSheetBundle();
void unregisterThemeIconBundle();

// All three, as the program entry does before the application object exists.
void registerAll();
void unregisterAll();

} // namespace ResourceBundles
