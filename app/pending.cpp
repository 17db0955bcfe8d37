// The application frame's routines whose windows and options are not built
// yet, with the least behaviour the other subsystems rely on: windows that do
// not exist do nothing and the folder browser is cancelled.
#include "app/context_help.h"
#include "app/help_windows.h"
#include "app/interface_kit.h"
#include "app/options_menu.h"
#include "app/setup_windows.h"

// --- interface kit -------------------------------------------------------------

std::int32_t BrowseForFolder(const char*, const char*, const char* const*, std::int32_t,
                             plat::WindowH, std::int32_t, std::int32_t, std::int32_t) {
    return 0;
}

// --- options ---------------------------------------------------------------------

void UpdateHotChannelColorMenuText() {}
void UpdateLoopbackLatencyMenuText() {}
void UpdateSoloBusDeviceMenuText() {}
void UpdateSoloBusLevelMenuText() {}
void UpdateScreenResolutionMenuText() {}
void UpdateShadesMenuText() {}
void ChooseSoloBusLevel() {}
void ApplyScreenResolution() {}

// --- menu commands of the frame's own windows and options ------------------------

std::int32_t contextHelpActive = 0;
std::int32_t contextHelpSubState = 0;
plat::WindowH helpTextWindow = 0;

void ChooseSoloBusOutDevice() {}
void SetSoloMode(std::int32_t) {}
void SetHotChannelColor() {}
void SetRecordLoopbackLatency() {}
void SetMaxScreenResolution() {}
void OpenAudioDeviceSetup() {}
void OpenMidiDeviceSetup() {}
void OpenSyncDeviceSetup() {}
void OpenPathSetup() {}
void ToggleContextHelp() {}
void ClearHelpZone() {}
void HandleHelpMouse(std::uint32_t, plat::WParam, plat::LParam) {}
void ScrollHelpText(std::int32_t) {}
