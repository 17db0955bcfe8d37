// Live Input Mode: the mixer runs on the live inputs alone, fed by their input
// devices and played out, with no MultiTrack playback; the session stays
// editable meanwhile. Any stop tears it down through the engine's one stop.
#include <cstring>

#include "app/main_menu.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/main_window.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "engine/dither.h"
#include "engine/disk_read_ahead.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/meters.h"
#include "engine/mix_stages.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "platform/ui/cursor.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "views/multitrack.h"

namespace {

constexpr std::uint32_t kLiveModeItem = 40276;
constexpr std::uint32_t kLivePlayEnd = 0xF0000000;

void CloseLiveDevices() {
    for (std::int32_t d = 0; d < 12; ++d) {
        CloseInputDevice(d);
        CloseOutputDevice(d);
    }
}

void RedrawMainTitle() {
    if (mainDc != 0) PaintMainTitleBar(mainDc);
}

// Before anything was paused or started: nothing stays open, the mode is off.
std::int32_t FailLiveStart() {
    engineState = kEngineIdle;
    CloseLiveDevices();
    liveInputMode = 0;
    editWhileRunning = 0;
    return 1;
}

std::int32_t OpenLiveDevices() {
    const auto rate = static_cast<std::uint32_t>(engineSampleRate), bits = static_cast<std::uint32_t>(engineBits);
    for (std::int32_t d = 0; d < 12; ++d)
        if (inputDevicesUsed[d] != 0 && OpenInputDevice(rate, bits, d) != 0) return 1;
    for (const std::int32_t* d = outputDeviceList; *d != -1; ++d)
        if (OpenOutputDevice(rate, bits, *d) != 0) return 1;
    return 0;
}

}  // namespace

void ToggleLiveInputMode() {
    if (liveInputMode.load() != 0) StopEngine(kStopEndOfPlay);
    else StartLiveInput();
}

std::int32_t StartLiveInput() {
    if (qdvLinkActive.load() != 0) return 1;
    // A reason left by an earlier run is shown and cleared, never left to block this start.
    if (engineRunning.load() == 0 && engineState.load() == kEngineIdle && engineStopReason.load() != kStopNone)
        FinishEngineStop();
    if (engineRunning.load() != 0 || engineState.load() != kEngineIdle || engineStopReason.load() != kStopNone) return 1;

    engineSampleRate = static_cast<std::int32_t>(sessionSampleRate);
    engineBits = static_cast<std::int32_t>(sessionBits);
    engineDitherType = static_cast<std::int32_t>(prefs.ditherType);
    liveInputMode = 1;
    PrepareEngineChannels(prefs.outBufferSamples, prefs.inBufferSamples, 0, 1);
    SetEngineBufferSizes();
    if (liveInputTracks[0] == -1) {
        PostCtrlOut(0, -1, 1032, 1);
        ShowEngineWarning("No Live Inputs Have Been Assigned!");
        PostCtrlOut(0, -1, 1026, 1);
        return FailLiveStart();
    }
    if (outputList[0] == -1) {
        ShowEngineWarning("No Active Track Is Assigned To A Valid Output!");
        return FailLiveStart();
    }
    if (ValidateOutputRouting() != 0 || ValidateInputRouting() != 0 || OpenLiveDevices() != 0) return FailLiveStart();

    mtCursor.playEnd = kLivePlayEnd;
    mtCursor.cursor = mtCursor.rewindPosition = mtCursor.playStart;
    engineState = kEngineLiveInput;
    // The disk side treats every play track as ended.
    endedSourceCount = activePlayTrackCount;
    PostCtrlOut(0, -1, 1031, 1);
    PrepareEngineRun();
    preloadCounter = 1;
    for (std::uint32_t i = 0; i < preloadCount && engineStopReason.load() == kStopNone; ++i) MixLivePreloadBuffer();
    preloadCounter = 0;
    if (engineStopReason.load() != kStopNone) {
        // The stop routine tells why, closes the devices, stops the plug-ins,
        // tells the control surface and lets the region cache go on.
        FinishEngineStop();
        return 1;
    }
    PrimeDevices(-1);
    RedrawMainTitle();
    SetMenuCheck(kLiveModeItem, true);
    if (cursors.liveMode != 0) plat::setCursor(cursors.liveMode);
    editWhileRunning = 1;
    return 0;
}

void StopLiveInput() {
    if (engineState.load() == kEngineIdle) return;
    StopDevices(-1);
    CloseLiveDevices();
    RedrawActiveChannelMeters();
    StopFxPatchInstances();
    ResetCpuLoadCounter();
    liveInputMode = 0;
    editWhileRunning = 0;
    RedrawMainTitle();
    SetMenuCheck(kLiveModeItem, false);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    PostCtrlOut(0, -1, 1008, 1);
    PostCtrlOut(0, -1, 1031, 0);
}
