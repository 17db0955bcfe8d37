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

// --- console link ---

std::atomic<std::int32_t> qdvLinkActive{};
std::int32_t qdvLinkLatency{};

void LinkToQdv() {}
void UnlinkFromQdv(std::int32_t) {}
void ToggleQdvLink() {}
void SetQdvInputTapPoint(std::int32_t) {}
void SwitchToQdvWindow() {}
void ExportMixDataToQdv() {}
void ImportQdvInputChannelMix() {}
void HandleQdvCommand(plat::WParam, plat::LParam) {}
void StartQdvSecondStream() {}
void StopQdvSecondStream() {}

// --- devices ---

std::atomic<std::int32_t> kesmoDevicesOpen{};
std::int32_t asioBufferSamples{};

void CloseAllAudioDevices() {}
void RebindAudioDeviceNames() {}
void FillAudioDeviceCombos() {}
void FillAsioDeviceCombo(plat::WindowH) {}
void OpenAsioDriver() {}
void CloseAsioDriver() {}
void ShowAsioDriverMenu() {}
std::int32_t ShowAsioControlPanel() { return 0; }
void UpdateAsioProtocolMenuText() {}
void SelectStandardMultiMedia() {}
void ToggleHiPerformanceMultiMedia() {}
void Toggle24BitWdmMultiMedia() {}
void ToggleKesmoProtocol() {}
void ToggleAsioSkipFirstPreload() {}
void SetMonitorSwitchingMode(std::int32_t) {}
void SetResampleQuality(std::int32_t, std::int32_t) {}
void CloseOutputDevice(std::int32_t) {}
void StopDevices(std::int32_t) {}
void PrimeDevices(std::int32_t) {}
void StartDevices(std::int32_t) {}

// --- engine buffers ---

TrackSourceRing trackSourceRings[48]{};
std::atomic<std::int32_t> sourceRepositionRequest[48]{};
std::int32_t recordInputLevels[49]{};
StereoFrame* mixWorkBuffer{};

std::int32_t AllocSourceBuffers() { return 0; }
std::int32_t AllocDeviceRings() { return 0; }
std::int32_t AllocMeterBlocks() { return 0; }
std::int32_t AllocSlotTables() { return 0; }
std::int32_t AllocWaveHeaders() { return 0; }
std::int32_t AllocDeviceStatusTables() { return 0; }
std::int32_t AllocDeviceBuffers() { return 0; }
void FreeSourceBuffers() {}
void FreeDeviceRings() {}
void FreeMeterBlocks() {}
void FreeSlotTables() {}
void FreeWaveHeaders() {}
void FreeDeviceStatusTables() {}
void SetEngineBufferSizes() {}
void RepositionTrackSource(std::int32_t, std::int64_t) {}
void ResampleBlock(ResamplerState*) {}

// --- meters ---

void DrawPlayMeters() {}
void DrawRecordMeters() {}
void DrawCpuLoadCounter() {}
void DrawSourceBufferCounter() {}
void ResetCpuLoadCounter() {}
void ResetSourceBufferCounter() {}

// --- mix cycle ---

WaveCallbackQueue waveCallbackQueue{};

void RunPlayMixCycles() {}
void RunLiveMixCycles() {}
void CaptureRecordInputs() {}
void RefillSourceBuffers(std::int32_t, std::int32_t) {}
void WriteRecordedData(std::int32_t, std::int32_t) {}
void UpdateEngineLoadCounters() {}
void TrackKesmoPosition() {}
void BlinkRecordLamp(std::int32_t) {}
void WaveDeviceCallback(std::uint32_t, std::uint32_t, std::uintptr_t, std::uintptr_t,
                        std::uintptr_t) {}
void ServiceWaveBuffer(std::uint32_t, std::uint32_t, std::uintptr_t, std::uintptr_t,
                       std::uintptr_t) {}
void OnAsioBufferSwitchTimeInfo(std::int32_t, std::int32_t) {}
void ApplyInputChannelMode(std::int32_t, std::int32_t) {}
void RunPreFaderFxPatch(std::int32_t) {}
void ApplyFaderGain(std::int32_t) {}
void ApplyPanGains(std::int32_t, std::int32_t) {}
void RunPostFaderFxPatch(std::int32_t) {}
void AddOutputToDeviceRings(std::int32_t) {}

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
void AccumulateTakePeaks() {}
void AccumulateBuildMixPeaks() {}
void RefreshAllTakeFileNames(std::int32_t) {}
std::int32_t CreateRecordWindow() { return 0; }
std::int32_t CreateRecordRemoteWindow(plat::WindowH) { return 0; }
void DestroyRecordWindow() {}
void DestroyRecordRemoteWindow() {}
void CloseRecordWindow() {}
void DrawRecordWindowTitle(std::int32_t) {}
void LayoutRecordWindow(const plat::Rect*) {}
void ScrollRecordWindowToTrack(std::int32_t) {}

// --- region cache ---

std::int32_t activeRegionCount{};
std::int32_t cachedAudioRegionCount{};
std::int32_t cachedPeakRegionCount{};

void CacheAllRegionAudio() {}
void CacheAllRegionPeaks() {}
void CacheTrackRegionAudio(std::int32_t) {}
void CacheTrackRegionPeaks(std::int32_t) {}
void FreeRegionCache(std::int32_t) {}
void ClearRegionCacheFields() {}

// --- transport ---

std::atomic<std::int32_t> engineState{};
std::atomic<std::int32_t> engineStopReason{};
std::atomic<std::int32_t> engineRunning{};
std::int32_t editWhileRunning{};
std::int32_t postStopAction{};
std::int32_t postStopArgs[4]{};
std::int32_t savedEngineState{};
std::int32_t relocatePosition{};
std::atomic<std::uint32_t> playCursor{};
std::int32_t preloadPromptPending{};
std::atomic<std::int32_t> liveInputMode{};
std::atomic<std::int32_t> monitorThroughMixer{};
std::int32_t tempoPositionOffset{};
std::int32_t silenceInactiveTracks{};
std::uint32_t sessionEndPosition{};
std::uint32_t clockStartPosition{};
std::uint32_t playClockRate{};
std::int32_t playClockLatency{};
std::int32_t playClockOffset{};
std::int32_t playClockCorrection{};
std::int32_t recordClockCorrection{};
std::uint32_t devicePlayedFrames{};
std::int32_t engineSampleRate{};
std::int32_t engineBits{};
std::uint32_t engineBlockBytes{};
std::uint32_t mixBlockPosition{};

void StopMultiTrackPlay() {}
void ToggleLiveInputMode() {}
void TogglePlay(std::int32_t) {}
void TogglePlayWithPreload(std::int32_t) {}
void ToggleRecord(std::int32_t) {}
void ToggleRecordPause(std::int32_t) {}

// --- what callers rely on already ---

// With nothing running a stop finishes at once; otherwise the first reason wins.
std::int32_t StopEngine(std::int32_t reason) {
    StopSyncChase();
    StopChaseTrigger();
    if (engineState == kEngineIdle && engineRunning == 0) return 0;
    std::int32_t running = kStopNone;
    engineStopReason.compare_exchange_strong(running, reason);
    return 0;
}

// The stop message that start-up provokes finds the engine idle.
void FinishEngineStop() {
    if (engineState == kEngineIdle) return;
    engineState = kEngineIdle;
    engineStopReason = kStopNone;
}

void RequestEngineStop() {
    if (engineState == kEngineIdle) return;
    std::int32_t running = kStopNone;
    engineStopReason.compare_exchange_strong(running, std::int32_t(kStopEndOfPlay));
}

// No device can open yet, so nothing starts.
std::int32_t StartMultiTrackPlay(std::int32_t) { return 1; }
std::int32_t RenderMultiTrack(std::int32_t, std::int32_t) { return 1; }
std::int32_t OpenOutputDevice(std::uint32_t, std::uint32_t, std::int32_t) { return 1; }
std::int32_t SendQdvCommand(std::int32_t, std::int32_t) { return -1; }
std::int32_t LoadTrackEntrySourceForScan(std::int32_t, std::int32_t, std::uint32_t) { return 1; }
std::int32_t FetchSourceFrames(std::int32_t, std::uint32_t) { return -1; }
std::int32_t ReadRecordTemplate(const char*) { return 1; }
std::int32_t WriteRecordTemplate(const char*) { return 1; }

void FindTrackEndPosition(std::int32_t) { sessionEndPosition = 0; }

std::int32_t recordTemplateFirstTrack = -1;
std::int32_t removeSilenceGate[3] = {5, 64, 240};

plat::LResult RecordWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}
plat::LResult RecordRemoteWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}
void FreeRateConverterTable() {}
