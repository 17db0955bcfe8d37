// The audio engine's services as the other subsystems see them, with the least
// behaviour they rely on until each one is built in its own file: buffers
// allocate nothing and succeed, the transport stays idle, devices and files
// refuse to open, and a stop with nothing running finishes at once.
#include "sync/time_formats.h"
#include "engine/build_mix.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "engine/engine_buffers.h"
#include "engine/meters.h"
#include "engine/mix_cycle.h"
#include "engine/recording.h"
#include "engine/region_cache.h"
#include "engine/transport.h"
#include "platform/ui/window.h"

// --- build mix ---

std::int32_t buildMixRate{};
std::int32_t buildMixBits{};
std::int32_t buildMixDither{};
BuildMixSettings buildMixSettings{};

void BuildMix(std::int32_t, std::int32_t) {}
void BuildMixToFx() {}
void ExportRegionsToSoundFiles() {}
void ExportTracksToSoundFiles(std::int32_t) {}
void RemoveSilence(std::int32_t) {}
void SetSilenceGateFromHotChannel() {}

// --- devices ---

std::int32_t asioBufferSamples{};


// --- engine buffers ---

TrackSourceRing trackSourceRings[48]{};
std::atomic<std::int32_t> sourceRepositionRequest[48]{};
std::int32_t recordInputLevels[49]{};

std::int32_t AllocMeterBlocks() { return 0; }
std::int32_t AllocSlotTables() { return 0; }
void FreeMeterBlocks() {}
void FreeSlotTables() {}


// --- mix cycle ---

void CaptureRecordInputs() {}
void WriteRecordedData(std::int32_t, std::int32_t) {}
void TrackKesmoPosition() {}
void BlinkRecordLamp(std::int32_t) {}
void OnAsioBufferSwitchTimeInfo(std::int32_t, std::int32_t) {}

// --- recording ---

std::atomic<std::int32_t> recordArmed{};
std::int32_t recordMeterCount{};
std::int32_t recordMeterInputs[kMaxRecordMeters]{};
std::int32_t trackRecordArmed[48]{};
std::uint32_t hostPunchIn{};
std::uint32_t hostPunchOut{};
char takeBaseName[260]{};
char sfRecordFileName[260]{};
char lastExportFolder[260]{};
RecordTemplate recordTemplate{};
RecordViewState recordView{};
RecordRemoteViewState recordRemoteView{};

void ArmRecordReady() {}
void PlayRecordTransport() {}
void StartRecording() {}
void StopRecordTransport() {}
void ArmTrackForRecord(std::int32_t) {}
void ArmRecordTrack(std::int32_t, std::int32_t, std::int32_t) {}
void DisarmRecordTrack(std::int32_t) {}
void OpenRecordMeter(std::int32_t, std::int32_t, std::int32_t) {}
void SetRecordMeterInput(std::int32_t, std::int32_t, std::int32_t) {}
void MoveRecordMeterToTrack(std::int32_t, std::int32_t) {}
void ShowRetakeMenu(std::int32_t) {}
void FinishTake() {}
void ResetRecordInputMemory() {}
void UpdateTakeFileNameForTrack(std::int32_t) {}
void DrawRecordProgress(std::int32_t) {}
void RefreshAllTakeFileNames(std::int32_t) {}
void RefreshMixerChannelRecordInputs() {}
std::int32_t CreateRecordWindow() { return 0; }
std::int32_t CreateRecordRemoteWindow(plat::WindowH) { return 0; }
void DestroyRecordWindow() {}
void DestroyRecordRemoteWindow() {}
void CloseRecordWindow() {}
void DrawRecordWindowTitle(std::int32_t) {}
void LayoutRecordWindow(const plat::Rect*) {}
void ScrollRecordWindowToTrack(std::int32_t) {}

// --- transport ---

// --- what callers rely on already ---

std::int32_t RenderMultiTrack(std::int32_t, std::int32_t) { return 1; }
std::int32_t ReadRecordTemplate(const char*) { return 1; }
std::int32_t WriteRecordTemplate(const char*) { return 1; }


std::int32_t recordTemplateFirstTrack = -1;
std::int32_t removeSilenceGate[3] = {5, 64, 240};

plat::LResult RecordWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}
plat::LResult RecordRemoteWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}
