// The timeline views' services as the other subsystems see them, with the least
// behaviour they rely on until each one is built in its own file: the windows
// do not exist yet, so drawing does nothing, and the view state keeps its
// defaults.
#include "engine/transport.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"
#include "platform/ui/window.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "sync/time_formats.h"

#include <cstdio>

// --- list views ---

ListViewState regionsView{};
ListViewState fileView{};
LibraryViewsState libraryViews{};

void DrawRegionsTitle() {}
void UpdateRegionsWindowRects() {}
void DestroyRegionsWindow() {}
void DrawLibraryTitle(std::int32_t, std::int32_t) {}
void FillLibraryRegionList(std::int32_t) {}
void CollectLibraryGroupMask(std::int32_t) {}
void SelectLibraryGroup(std::int32_t, std::int32_t) {}
void ResetLibraryView(std::int32_t) {}
void ClearLibraryViews() {}
void OpenLibraryFolder(std::int32_t, const char*) {}
void UpdateLibraryWindowRects(std::int32_t) {}
void DestroyLibraryWindows() {}
void ShowFileView() {}
void DrawFileViewTitle(std::int32_t) {}
void DestroyFileView() {}

// --- multitrack ---

std::int32_t entryTextures[4][68]{};
std::int32_t selectMode{};
std::int32_t automationMode{};
std::int32_t automationDisabled{};
EntryDrawState entryDrawState{};
BlockDrag blockDrag{};
std::uint32_t zeroLocate{};
std::uint32_t displayZero{};
char locateNames[30][48]{};
std::int32_t regionAudioCaching{};
std::uint32_t recordMarkIn{};
std::uint32_t recordMarkOut{};
std::int32_t recordMarkMeter{};
std::int32_t recordProgressShown{};

void DrawMtAutomationSwitch() {}
void DrawTimelineRuler(std::int32_t) {}
void EraseMtMarkedArea() {}
void DrawMtMarkedArea(std::int32_t) {}
void DrawMarkedAreaAndNotify(std::int32_t) {}
std::int32_t ClearMarks(std::int32_t, std::int32_t) { return 0; }
void MarkToSessionEnd(std::int32_t) {}
void SetMarkIn() {}
void SetMarkOut() {}
void MarkMtEntryAtCursor() {}
void MoveNearestMarkToCursor() {}
void GotoZeroLocate() {}
void GotoSessionEnd() {}
void GotoAdjacentEntryEdge(std::int32_t) {}
void UseLocatePoint(std::int32_t) {}
void ShowLocateMenu() {}
void SetZeroLocatePoint() {}
void ClearZeroLocatePoint() {}
void RescaleLocatePositions(std::uint32_t, std::uint32_t) {}
void ClearLocatePoints(std::int32_t) {}
void SelectPrevMtTrackRow() {}
void SelectNextMtTrackRow() {}
void ToggleTrackNumberSelect(std::int32_t, std::int32_t) {}
void InvertTrackNumberZone(std::int32_t) {}
void InvertTrackLabelZone(std::int32_t) {}
void ClearTrackNumberSelections() {}
void DrawMtSoloButton(std::int32_t) {}
void ClearTrackLabelSelections() {}
void SetEntryNamePosition(std::int32_t) {}
void StepMtDragScrollHorizontal() {}
void StepMtDragScrollVertical() {}
void StartMtDragScroll() {}
void EndMtDragScroll() {}
void SetWaveformScale(std::int32_t) {}
void HalveMtWaveformScale() {}
void DoubleMtWaveformScale() {}
void SetMtZoom(std::uint32_t) {}
void ZoomMtIn() {}
void ZoomMtOut() {}
void ZoomMtInFully() {}
void ZoomMtOutFully() {}
void ShowExplodedMixerForTrack(std::int32_t, std::int32_t) {}
void ToggleTrackRecordArm(std::int32_t) {}
// Until the transport buttons are drawn, their engine side: play chains after
// live input, else starts; stop asks the engine to stop.
void PlayMultiTrackButton() {
    if (engineState.load() == kEngineLiveInput) {
        postStopAction = kAfterStopPlay;
        savedEngineState = kEngineLiveInput;
        StopEngine(kStopEndOfPlay);
        return;
    }
    if (engineRunning.load() == 0 && engineState.load() == kEngineIdle && StartMultiTrackPlay(kEngineMtPlay) != 0)
        ReleaseMtTransportButtons();
}
void PlayMarkedAreaButton() {}
void LoopMarkedAreaButton() {}
void StopMultiTrackButton() {
    StopSyncChase();
    StopChaseTrigger();
    RequestEngineStop();
}
void SetTrackLabel(std::int32_t track, const char* text) {
    if (track < 0 || track >= kChannelLabels || text == nullptr) return;
    std::snprintf(channelLabels[track], sizeof channelLabels[track], "%s", text);
}
void ReleaseMtTransportButtons() {}
void ToggleWaveDisplay() {}
void ToggleAutoRewind() {}
void ToggleAutomationWrite() {}
void ToggleAutomationOffset(std::int32_t) {}
void ToggleAutomationDisable() {}
void ToggleShowAutomationMarks() {}
void ToggleMtSoftClipping() {}
void ToggleSoftEdgeDisplay() {}
void ToggleDblClickToSoundFileView() {}
void ToggleEdgeVerticalScroll() {}
void ToggleAutoRecordSrpLatch() {}
void ToggleRecordMarkDisplay() {}
void ToggleEngineToggleDisable(std::int32_t) {}
void ToggleRetakeAllDisable() {}
void ToggleCenterToQuarter() {}
void ToggleSfFixedPositionScroll() {}
void ToggleRegionMemoryCaching() {}
void TogglePeakDataMemoryCaching() {}

// --- soundfile ---

SoundFileViewState sfView{};
std::atomic<std::int32_t> sfFollowSuspended{};
SampleInfoWindow sampleInfo{};

std::int32_t CreateSoundFileWindow() { return 0; }
void DestroySoundFileWindow() {}
void LayoutSoundFileWindow(const plat::Rect*) {}
void DrawSoundFileCaption(std::int32_t) {}
void RedrawSoundFileWaveform(std::int32_t) {}
// With the Lock on the view keeps its zoom and scales.
void ResetSoundFileView() {
    if (sfView.lock) return;
    const SoundFileViewState defaults;
    sfView.samplesPerPixel = defaults.samplesPerPixel;
    sfView.waveformScale = defaults.waveformScale;
}
void ZoomSfToFitFile() {}
void UpdateSoundFileCursor() {}
void MoveSfCursorLine() {}
void SetSfCursorFromMouse() {}
void GotoSfFileEnd() {}
void ShowSfCursorSampleLevels() {}
void ResetSfSampleInfo() {}
void PaintSfSampleInfo(plat::DcH) {}
void HandleSfSampleInfoClick() {}
void CloseSfSampleInfo() {}
void PencilEditSample() {}
void PlayRegionsSelection() {}
void PlayLibrarySelection(std::int32_t) {}
void FinishSoundFilePlayStop() {}
void SetupSoundFilePlayBuffers(std::uint32_t, std::uint32_t) {}
std::int32_t ReadSoundFileForPlay(std::uint32_t) { return 0; }
void ReadAheadSoundFilePlay() {}
void RunSfPlayMixCycle() {}
void RunSfRecordMonitorCycle() {}
void MixSfRecordMonitorBlock() {}
void DrawSfPlayMeters() {}

// --- what callers rely on already ---

std::int32_t locatePositions[30] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
std::int32_t waveDisplay = 1;
std::int32_t peakDataCaching = 1;

std::int32_t StartSoundFilePlay(std::int32_t) { return 1; }
std::int32_t GetSingleLibrarySelection(std::int32_t) { return -1; }
std::int32_t ReadSoundFileAsRegion(SoundFileInfo*, RegionInfo*, std::int32_t, std::int32_t) {
    return 1;
}
std::int32_t GetLibraryRegionInfo(RegionInfo*, std::int32_t) { return 1; }
std::int32_t GetLibrarySoundFileInfo(SoundFileInfo*, std::int32_t) { return 1; }

plat::LResult RegionsWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}
plat::LResult LibraryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}
plat::LResult FileViewWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}
plat::LResult SoundFileWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}
