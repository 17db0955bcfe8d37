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
#include "mixer/mixer_views.h"
#include "sync/time_formats.h"

#include <cstdio>
#include "platform/ui/paint.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/skin_drawing.h"
#include "app/main_window.h"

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
std::int32_t regionAudioCaching{};
std::atomic<std::int32_t> recordProgressShown{};

void ToggleTrackNumberSelect(std::int32_t, std::int32_t) {}
void InvertTrackNumberZone(std::int32_t) {}
void InvertTrackLabelZone(std::int32_t) {}
void ClearTrackNumberSelections() {}
void DrawMtSoloButton(std::int32_t) {}
void ClearTrackLabelSelections() {}
void SetEntryNamePosition(std::int32_t) {}
// Without the pop up, the channel is loaded into the Exploded mixer where it stands.
void ShowExplodedMixerForTrack(std::int32_t channel, std::int32_t popUp) {
    if (channel >= 0 && channel < 66 && popUp == 0) SetExplodedMixerChannel(channel);
}
void ToggleTrackRecordArm(std::int32_t) {}
void SetTrackLabel(std::int32_t track, const char* text) {
    if (track < 0 || track >= kChannelLabels || text == nullptr) return;
    std::snprintf(channelLabels[track], sizeof channelLabels[track], "%s", text);
}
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
void ToggleRegionMemoryCaching() {}
void TogglePeakDataMemoryCaching() {}

// --- what callers rely on already ---

std::int32_t waveDisplay = 1;
std::int32_t peakDataCaching = 1;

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

// --- multitrack zones, heights and scrolls (least behaviour until built) ---

std::int32_t trackRowDragActive = 0;

std::int32_t HandleMtLeftFrameClick() { return 1; }
// The header column takes its clicks.
std::int32_t HandleTrackHeaderMouse() { return mouseX < mtView.lanesLeftX ? 1 : 0; }
std::int32_t HandleTrackHeaderRightClick() { return mouseX < mtView.lanesLeftX ? 1 : 0; }
void DragTrackRow() {}
void DropTrackRow() {}
void ToggleTrackLabelSelect(std::int32_t, std::int32_t) {}
std::int32_t ArmedLibraryInsertSource() { return -1; }
void AddLibraryItemsToMultiTrack(std::int32_t, std::int32_t) {}

// The wave display on or off, with its switch and the rows redrawn.
void ToggleWaveDisplay() {
    waveDisplay = waveDisplay != 0 ? 0 : 1;
    if (mtView.hwnd != 0) plat::invalidateRect(mtView.hwnd, nullptr, false);
    RedrawMtTracks(-1, 1);
}
