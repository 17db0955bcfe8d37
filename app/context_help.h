// Roll-over context help: while on, the pointer over a zone shows its help
// text in the help text window instead of acting.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

extern std::int32_t contextHelpActive;
extern std::int32_t contextHelpSubState;  // 2 while a topic is held
extern plat::WindowH helpTextWindow;

void ToggleContextHelp();
void ClearHelpZone();
// The main window's mouse messages in help mode.
void HandleHelpMouse(std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
// -2 page up, -1 line up, 1 line down, 2 page down.
void ScrollHelpText(std::int32_t step);
