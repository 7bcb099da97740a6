#pragma once

#include <optional>

// Whether the desktop has a system tray to keep a hidden window reachable. Without one a window
// that hides is gone until the program is started a second time, so windows minimise instead.
namespace Platform {

bool systemTrayAvailable();

// Tests decide the answer (offscreen and a bare X server have no tray); an empty value asks the
// desktop again.
void setSystemTrayAvailableForTesting(std::optional<bool> available);

} // namespace Platform
