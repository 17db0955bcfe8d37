// The setup windows of the Options menu: audio devices, MIDI devices, sync
// devices and file paths. Each refuses to open while the engine runs, edits a
// pending copy of its settings and writes the preferences record only when
// applied; the file is written only by the preferences' own Save.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/types.h"

// One device choice: -1 with an empty name is "Not Assigned"; entry id + 1 of
// its box.
struct SetupDevice {
    std::int32_t id = -1;
    char name[32] = {};
};

inline constexpr std::int32_t kSetupDeviceRows = 6;

// "Audio Device Setup": the page shown (output or input) and its first row
// (device 1 or 7); the device boxes are filled by the engine's driver model.
struct AudioSetupState {
    plat::WindowH hwnd = 0;
    plat::WindowH deviceBoxes[kSetupDeviceRows] = {};  // ids 1100-1105
    plat::WindowH preloadBox = 0;
    plat::WindowH bufferBox = 0;
    SetupDevice outputs[12];
    SetupDevice inputs[12];
    std::uint32_t outBufferSamples = 0;
    std::uint32_t outPreloadBuffers = 0;
    std::uint32_t inBufferSamples = 0;
    std::uint32_t inPreloadBuffers = 0;
    std::int32_t inputPage = 0;
    std::int32_t firstShown = 0;  // 0 or 6
};
extern AudioSetupState audioSetup;

// "Midi Device Setup": box 1150 (control in) and 1200 (control out).
struct MidiSetupState {
    plat::WindowH hwnd = 0;
    plat::WindowH inBox = 0;
    plat::WindowH outBox = 0;
    SetupDevice ctrlIn;
    SetupDevice ctrlOut;
};
extern MidiSetupState midiSetup;

// "Sync Device Setup": 1210 MTC in, 1212 MTC out, 1214 SMPTE in, 1216 SMPTE out.
struct SyncSetupState {
    plat::WindowH hwnd = 0;
    plat::WindowH mtcInBox = 0;
    plat::WindowH mtcOutBox = 0;
    plat::WindowH smpteInBox = 0;
    plat::WindowH smpteOutBox = 0;
    SetupDevice mtcIn;
    SetupDevice mtcOut;
    SetupDevice smpteIn;
    SetupDevice smpteOut;
};
extern SyncSetupState syncSetup;

// "Default File Path Setup": the seven edit boxes are the pending state.
inline constexpr std::int32_t kPathSetupRows = 7;
extern plat::WindowH pathSetupHwnd;
extern plat::WindowH pathSetupEdits[kPathSetupRows];  // ids 1300, 1302 ... 1312

void OpenAudioDeviceSetup();
void ApplyAudioDeviceSetup();
plat::LResult AudioSetupWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                plat::LParam lParam);
void OpenMidiDeviceSetup();
void ApplyMidiDeviceSetup();
plat::LResult MidiSetupWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);
void OpenSyncDeviceSetup();
void ApplySyncDeviceSetup();
plat::LResult SyncSetupWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);
void OpenPathSetup();
plat::LResult PathSetupWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);

// Fills a device box: "Not Assigned", then count names in id order (nameOf
// writes device id's name), selecting the choice's id + 1. The device-combo
// fillers of the engine and of sync share it.
void FillSetupDeviceBox(plat::WindowH box, std::int32_t count,
                        const std::function<void(std::int32_t id, char (&name)[32])>& nameOf,
                        const SetupDevice& choice);
