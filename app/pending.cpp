// The application frame's routines whose windows are not built yet, with the
// least behaviour the other subsystems rely on: windows that do not exist do
// nothing.
#include "app/context_help.h"
#include "app/help_windows.h"

// --- context help --------------------------------------------------------------

std::int32_t contextHelpActive = 0;
std::int32_t contextHelpSubState = 0;
plat::WindowH helpTextWindow = 0;

void ToggleContextHelp() {}
void ClearHelpZone() {}
void HandleHelpMouse(std::uint32_t, plat::WParam, plat::LParam) {}
void ScrollHelpText(std::int32_t) {}
