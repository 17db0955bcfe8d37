// The application frame's services as the other subsystems see them, with the
// least behaviour they rely on until each one is built in its own file: windows
// that do not exist yet do nothing, questions take their default answer,
// dialogs are cancelled, and the pure helpers already do their whole job.
#include <cstring>

#include "app/command_line.h"
#include "app/config_files.h"
#include "app/context_help.h"
#include "app/fkey_layouts.h"
#include "app/help_windows.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/options_menu.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/setup_windows.h"
#include "app/skin_drawing.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "platform/gfx/brush_pen.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"

// --- main window -------------------------------------------------------------

plat::InstanceH appInstance = 0;
plat::WindowH mainHwnd = 0;
plat::WindowH mainAltWindow = 0;
std::atomic<std::int32_t> shuttingDown{0};
std::atomic<std::int32_t> startupComplete{0};
std::int32_t modalActive = 0;
std::int32_t modalFlags[2] = {0, 0};
std::int32_t mainMinimizedForView = 0;
std::int32_t snapshotUndo = 0;
std::int32_t titlesFrozen = 0;

// --- interface kit -------------------------------------------------------------

std::int32_t BrowseForFolder(const char*, const char*, const char* const*, std::int32_t,
                             plat::WindowH, std::int32_t, std::int32_t, std::int32_t) {
    return 0;
}

// --- program resources, layouts, files, options ----------------------------------

char programFolder[260] = {};
char nativePlugInsFolder[260] = {};
char directXPresetsFolder[260] = {};
char vstPlugInsFolder[260] = {};
char vstPresetsFolder[260] = {};
char commandLineThirdFKeyFile[260] = {};
std::uint8_t* sessionIoBuffer = nullptr;
std::uint8_t* waveformFrames = nullptr;
std::uint8_t* waveformRawBuffer = nullptr;
std::uint8_t* waveformResampleBuffer = nullptr;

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
