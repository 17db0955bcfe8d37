// The VST host: the plug-in libraries of the "VST_PlugIns" folder listed as
// modules of kind 2, one open effect per patch, the host callback and time
// information, block processing with MIDI and soft-synth outputs, the editor
// window with its menus, presets and the saved state. The operations the
// command layer reaches read their arguments from the FxCallBlock like a
// native module.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"
#include "platform/plugin/vst_abi.h"
#include "plugins/fx_modules.h"
#include "shared/stereo_frame.h"

inline constexpr std::int32_t kVstPatchSlots = 128;
inline constexpr std::int32_t kVstMaxOutputs = 32;
inline constexpr std::int32_t kVstHostVersion = 2400;
inline constexpr std::int32_t kVstHostId = 0x565354;
inline constexpr std::uint32_t kVstAreaBytes = 16 * 131072;
inline constexpr std::uint32_t kVstChannelFloats = 16384;
inline constexpr std::int32_t kVstMaxEvents = 512;
inline constexpr std::uint32_t kVstMaxChunkBytes = 2097151;
inline constexpr std::uint32_t kVstLatencyLimit = 999999;

// Beside the common list fields of a module of kind 2.
extern plat::vst::EntryProc vstEntry[kMaxFxModules];

struct VstPatch {
    std::int32_t module = -1;  // -1: free
    std::int32_t channel = -1;
    std::int32_t bytesPerSample = 4;
    plat::vst::AEffect* effect = nullptr;
    std::int32_t numInputs = 0;
    std::int32_t numOutputs = 0;
    std::uint32_t blockSize = 0;
    std::int32_t isSynth = 0;
    std::int32_t midiCapable = 0;
    std::int32_t canReplacing = 0;
    std::int32_t midiPort = -1;
    std::uint32_t portReadPos = 0;  // in the port's ring (devices 0-15)
    std::int32_t outPair[kVstMaxOutputs] = {};
    std::int32_t outEnabled[kVstMaxOutputs] = {};
    std::int32_t bypassRequested = 0;
    std::atomic<std::int32_t> bypassActive{0};  // read by the mix thread
    // Played on the mix thread by automation, worked and painted on the interface thread.
    std::atomic<std::int32_t> bypassShown{0};
    std::int32_t bypassPrevShown = 0;
    std::uint32_t latency = 0;
    std::uint32_t latencyCompensated = 0;
    std::uint32_t silenceOwed = 0;  // frames of a bypass's put-back still to hand out
    // The editor's options set these while the mix thread puts a bypass's latency back by them.
    std::atomic<std::int32_t> latencyOverrideOn{0};
    std::atomic<std::uint32_t> latencyOverride{0};
    std::atomic<std::int32_t> disabled{0};
    std::int32_t notTopmost = 0;
    std::atomic<std::uint32_t> blockPosition{0};  // the block in progress, for its time requests
    // The editor window's fields.
    plat::WindowH window = 0;
    plat::WindowH editorWindow = 0;
    plat::DcH windowDc = 0;
    std::int32_t winLeft = 0;
    std::int32_t winTop = 0;
    std::int32_t stripOffsetX = 0;
    std::int32_t editorWidth = 0;
    std::int32_t editorHeight = 0;
    std::int32_t editorOpen = 0;  // effEditOpen was sent (a native child exists)
};
extern VstPatch vstPatches[kVstPatchSlots];
// The editor window's strip zones, relative to (stripOffsetX, 0).
extern const plat::Rect& vstBypassZone;
extern const plat::Rect& vstCloseZone;
extern const plat::Rect& vstOptionsZone;

extern std::int32_t vstInitialised;
extern std::int32_t vstPatchCount;
// Plug-in inputs, outputs and the soft-synth track outputs: 32 channels of
// 16384 floats each, channel 2k at k x 131072 bytes, 2k+1 65536 bytes on.
extern float* vstInputChannels[kVstMaxOutputs];
extern float* vstOutputChannels[kVstMaxOutputs];
extern float* vstSynthChannels[kVstMaxOutputs];
// Per output index: the synth that owns it is bypassed; cleared by new data.
extern std::atomic<std::int32_t> synthOutputMuted[kVstMaxOutputs];
// The session position and frames of the last block written into the synth track area.
extern std::atomic<std::uint32_t> vstSynthAreaPosition;
extern std::atomic<std::uint32_t> vstSynthAreaFrames;
// The patch whose routing set a track's synth output; -1 none.
extern std::int32_t trackSynthOwner[48];

// Start-up and shutdown, from the module-list loader and unloader.
void InitVstHost();
void ShutdownVstHost();
// Enters the folder's libraries and shortcut files as modules of kind 2.
void ScanVstFolder();
// 0 loaded and opened into the slot; 1 refused with its message.
std::int32_t LoadVstPlugin(FxModuleIndex module, std::int32_t slot);
void UnloadVstPlugin(std::int32_t slot);

void AddVstPatch(FxModuleIndex module);  // answers in newInstance
void RemoveVstPatch(std::int32_t instance);
void StartVstPatch();
void StopVstPatch(std::int32_t instance);
void SetVstSampleRate(FxModuleIndex module, std::int32_t rate);
void EnableVstWindows(FxModuleIndex module, std::int32_t enable);
void FreeVstLibrary(FxModuleIndex module);
// Commands 100-105 of control 0, the bypass switch; 102 answers.
std::int32_t VstAutomation(FxModuleIndex module, std::int32_t command, const FxAutomationCall& call);
void SetVstControl(std::int32_t slot, std::int32_t control, std::int32_t value);
std::intptr_t VstHostCallback(plat::vst::AEffect* effect, std::int32_t opcode, std::int32_t index,
                              std::intptr_t value, void* ptr, float opt);
// The record's flags answer what filter asked for.
void FillVstTimeInfo(plat::vst::VstTimeInfo& info, std::int32_t filter, std::uint32_t position);
void ShowSynthEditorForPort(std::int32_t port, std::int32_t x, std::int32_t y);
// The slot of an open effect, -1 for one the host does not hold.
std::int32_t VstSlotOf(const plat::vst::AEffect* effect);
std::intptr_t VstDispatch(std::int32_t slot, std::int32_t opcode, std::int32_t index = 0,
                          std::intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

// Processing, on the mix thread.
void ProcessVstPatch(std::int32_t instance, void* buffer);
void SendVstMidiEvents(std::int32_t slot, std::uint32_t position, std::uint32_t bytes);
// The synth's MIDI-in port, and with opened its read position at the port's
// write position, under fxPatchLock: the mix thread reads both in the patch run.
void SetVstMidiPort(std::int32_t slot, std::int32_t port, bool opened);
// The frames a patch drops from its start: the override when it is on, else the plug-in's delay.
std::uint32_t VstPatchDelay(const VstPatch& p);
// A patch's output enables change under fxPatchLock here, in ReleaseVstRouting
// and in SetVstOutputGroup: the mix thread copies the enabled outputs in the patch run.
void ApplyVstOutputMask(std::int32_t slot, std::uint32_t mask);
std::uint32_t VstOutputMask(std::int32_t slot);
void MuteSynthOutputs(std::int32_t slot);
// Clears the tracks this patch routed and its groups' enables.
void ReleaseVstRouting(std::int32_t slot);
// Sets or clears one output group's route (the multi-out menu); 0 when done.
std::int32_t SetVstOutputGroup(std::int32_t slot, std::int32_t output, std::int32_t on);
// Drains a stopping soft synth's tail in the work buffer; the blocks run.
std::int32_t DrainVstSynthTail(std::int32_t slot);
// The engine's take of a routed track: frames of the synth track area into out.
void CopySynthTrackFrames(std::int32_t track, std::uint32_t position, std::uint32_t frames, StereoFrame* out);
// Back from float with saturation; NaN gives 0.
std::int32_t VstFloatTo32(float value, double scale);
std::int16_t VstFloatTo16(float value);

// The editor window and its menus.
void ShowVstEditor(FxModuleIndex module, std::int32_t instance, plat::WindowH owner);
void HideVstEditor(std::int32_t slot);
void ToggleVstBypass(std::int32_t slot);
void DrawVstBypass(std::int32_t slot, std::int32_t on);
void ShowVstOptionsMenu(std::int32_t slot);
void ShowSoftSynthMidiInMenu(std::int32_t slot);
void ShowSoftSynthMultiOutMenu(std::int32_t slot);
void ShowVstProgramMenu(std::int32_t slot);
void AskVstLatencyCompensation(std::int32_t slot);
void RunVstOptionsCommand(std::int32_t slot, std::int32_t id);

// Presets and the saved state.
std::int32_t SaveVstPatchState(FxModuleIndex module, std::int32_t instance, std::uint8_t* buffer);
// 0 accepted.
std::int32_t LoadVstPatchState(FxModuleIndex module, std::int32_t instance, std::int32_t size,
                               const std::uint8_t* data);
// The state's length; what does not fit capacity is saved as 0 bytes.
std::uint32_t SaveVstStateToBuffer(std::int32_t slot, std::uint8_t* buffer, std::uint32_t capacity);
// 0 loaded, 1 refused.
std::int32_t LoadVstStateFromBuffer(std::int32_t slot, const std::uint8_t* data, std::uint32_t length,
                                    std::int32_t parameterFormOnly);
void SaveVstPresetFile(std::int32_t slot);
void LoadVstPresetFile(std::int32_t slot);
