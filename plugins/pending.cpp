// Plug-in hosting's services as the other subsystems see them, with the least
// behaviour they rely on until each one is built in its own file: the module
// list is empty, no video or MIDI module is loaded, and patches stay empty.
#include "plugins/fx_modules.h"
#include "plugins/directx/directx_host.h"
#include "plugins/module_hosts.h"
#include "plugins/vst/vst_host.h"
#include "platform/ui/window.h"

// --- fx modules ---

FxPatchSlot prePatchSlots[66][64]{};
FxPatchSlot postPatchSlots[66][64]{};
FxPatchSlot finalResPatchSlots[12][64]{};
std::int32_t prePatchBypassed[66]{};
std::int32_t postPatchBypassed[66]{};
std::int32_t finalResPatchBypassed[12]{};
std::int32_t finalResPatchFailed[12]{};
std::int32_t trackSynthOutputs[48]{};
std::int32_t trackSynthStereo[48]{};
ListViewState fxPrePatchesView{};
ListViewState fxPostPatchesView{};
ListViewState fxFinalResPatchesView{};
PluginPageWindow vstEditorWindows[128]{};

void NotifyMidiFunctionKey(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
plat::LResult VstEditorWndProc(plat::WindowH, std::uint32_t, plat::WParam, plat::LParam) {
    return 0;
}

// --- module hosts ---


void ShowMidiModuleWindow() {}
void HideMidiModuleWindow() {}
std::int32_t SaveMidiModuleSessionData(std::uint8_t*, const char*) { return 0; }
std::int32_t LoadMidiModuleSessionData(const std::uint8_t*, std::int32_t, const char*) { return 0; }
void ResetMidiModuleSession() {}
void NotifyMidiTakeStart(std::uint32_t) {}
void NotifyMidiTakeEnd(std::uint32_t) {}
void NotifyMidiZeroLocate() {}
void ExtendEndByMidi(std::uint32_t*) {}

// --- what callers rely on already ---




// --- the VST host ---

void AddVstPatch(FxModuleIndex) {}
void RemoveVstPatch(std::int32_t) {}
void ShowVstEditor(FxModuleIndex, std::int32_t, plat::WindowH) {}
std::int32_t LoadVstPatchState(FxModuleIndex, std::int32_t, std::int32_t, const std::uint8_t*) { return 1; }
std::int32_t SaveVstPatchState(FxModuleIndex, std::int32_t, std::uint8_t*) { return 0; }
void StartVstPatch() {}
void StopVstPatch(std::int32_t) {}
void ProcessVstPatch(std::int32_t, void*) {}
void SetVstSampleRate(FxModuleIndex, std::int32_t) {}
void EnableVstWindows(FxModuleIndex, std::int32_t) {}
void FreeVstLibrary(FxModuleIndex) {}
std::int32_t VstAutomation(std::int32_t) { return 0; }
std::int32_t DxStoredControlValue(std::int32_t) { return 0; }
