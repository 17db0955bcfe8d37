// The MultiTrack view: its state and geometry, cursor, marks, hot track and
// selections, locate points, its drawing and redraw entry points, transport
// buttons, switches and options. A sample's x is
// lanesLeftX + (sample - originSample) / samplesPerPixel, truncating.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"

inline constexpr std::uint32_t kRecentreOrigin = 0xFFFFFFFFu;
inline constexpr std::uint32_t kTimelineEnd = 0xF0000000u;

struct MtViewState {
    plat::WindowH hwnd = 0;
    plat::DcH windowDc = 0;    // user-interface thread
    plat::DcH positionDc = 0;  // the position-display thread's own
    plat::DcH backDc = 0;      // the active back buffer
    std::int32_t frameInsetX = 0;
    std::int32_t rowsTopY = 0;
    std::int32_t lanesLeftX = 0;
    std::int32_t rulerTopY = 0;
    std::int32_t rulerHeight = 0;
    std::int32_t topRow = 0;
    std::int32_t visibleRows = 1;  // 1-68
    std::int32_t rowHeight = 0;    // kept across skin changes
    std::int32_t maxRowHeight = 0;
    std::int32_t rowTopY[68] = {};
    std::uint32_t originSample = 0;  // kRecentreOrigin: recentre
    std::uint32_t samplesPerPixel = 4096;
    plat::Rect clientRect;
    plat::Rect rowsRect;
    plat::Rect laneRect;
    std::int32_t dirtyRows[68] = {};  // redrawn by RedrawMtTracks(-2, ...)
    plat::Rect closeRect;
    plat::Rect titleBarRect;
    plat::Rect rulerRect;
};
extern MtViewState mtView;
extern plat::Rect mtViewRects[53];

struct MtCursorState {
    std::uint32_t cursor = 0;  // session samples
    std::uint32_t playPosition = 0;  // written by the position thread: std::atomic_ref only
    std::uint32_t playStart = 0;
    std::uint32_t rewindPosition = 0;
    std::uint32_t playEnd = 0;
};
extern MtCursorState mtCursor;

// Begin >= end: nothing marked.
struct MarkedArea {
    std::uint32_t markBegin = 0;
    std::uint32_t markEnd = 0;  // exclusive
    std::int32_t markEdge = 0;  // 1 or 2 while an edge is set, so a jog moves it
    plat::Rect drawnMarkRect;   // left == right: none drawn
};
extern MarkedArea mtMarks;

struct HotTrack {
    std::int32_t hotRow = 0;  // the track is trackOrder[hotRow]
};
extern HotTrack hotTrack;

struct TrackSelection {
    std::int32_t numberSelected[68] = {};
    std::int32_t labelSelected[68] = {};
    std::int32_t numberCount = 0;
    std::int32_t labelCount = 0;
};
extern TrackSelection trackSelection;

extern std::int32_t entryTextures[4][68];  // session chunk "MT TRACK TXTURE"
extern std::int32_t selectMode;
extern std::int32_t automationMode;
extern std::int32_t automationDisabled;
extern std::int32_t waveDisplay;

struct EntryDrawState {
    std::int32_t selected = 0;
    std::int32_t variSpeed = -1;
    std::int32_t reverse = -1;
};
extern EntryDrawState entryDrawState;

// The marked-block drag shared with the automation and control-track drags.
struct BlockDrag {
    std::int32_t vertical = 0;
    std::int32_t grabOffset = 0;
    std::int32_t copy = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t length = 0;
    std::int32_t active = 0;
    std::int32_t sourceRow = 0;
};
extern BlockDrag blockDrag;

extern std::int32_t redrawBatchDepth;  // row redraws draw nothing while above 0
extern std::int32_t mtDrawFrozen;
extern std::int32_t mtFullRedrawBlocked;
extern std::atomic<std::int32_t> mtCursorSuspended;
extern std::uint32_t zeroLocate;
extern std::uint32_t displayZero;
extern std::int32_t locatePositions[30];  // -1 unset
extern char locateNames[30][48];
extern std::int32_t regionAudioCaching;
extern std::int32_t peakDataCaching;
extern std::uint32_t recordMarkIn;
extern std::uint32_t recordMarkOut;
extern std::int32_t recordMarkMeter;
extern std::int32_t recordProgressShown;

std::int32_t CreateMultiTrackWindow();
void DestroyMultiTrackWindow();
void LayoutMultiTrackWindow(const plat::Rect* windowRect);
void ResetMultiTrackView();
void DrawMultiTrackView(std::int32_t headers, std::int32_t blit);
void DrawMultiTrackTitle(std::int32_t redraw);
// row -1 every row, -2 the rows flagged in mtView.dirtyRows.
void RedrawMtTracks(std::int32_t row, std::int32_t flag);
void RedrawMultiTrack();
// The transport's solo button, pressed (lit) or released.
void DrawMtSoloButton(std::int32_t pressed);
void RedrawMtTracksAroundCursor(std::int32_t ignored);
void RedrawMtTrackLabel(std::int32_t track, std::int32_t blit);
void DrawMtRow(std::int32_t row, std::int32_t blit);
void DrawMtEntry(std::int32_t row, std::int32_t entry, std::int32_t entryIndex, std::int32_t blit);
void BlitMtRows(std::int32_t row);
void BlitMtRect(const plat::Rect& rect, std::int32_t dx, std::int32_t dy);
// The ruler strip into the back buffer; with blit also to the window.
void DrawTimelineRuler(std::int32_t blit);
void EraseMtPlayCursor();
void DrawMtPlayCursor(std::int32_t column);
void EraseMtMarkedArea();
void DrawMtMarkedArea(std::int32_t flag);
void DrawMarkedAreaAndNotify(std::int32_t flag);
// 2 on Cancel with nothing cleared.
std::int32_t ClearMarks(std::int32_t blit, std::int32_t askOffsetMode);
void MarkToSessionEnd(std::int32_t fromZero);
void SetMarkIn();
void SetMarkOut();
void MarkMtEntryAtCursor();
void MoveNearestMarkToCursor();
// Also called MtCursorState by the frame: redraws the cursor after it changed.
void UpdateMtCursor();
void MtDrawHold();
void ReleaseMtDraw();
void HoldMtDraw();
void MoveMtCursorLine();
void MoveMtCursorLinePaged();
void SetMtCursorFromMouse();
void CenterMtViewOnCursor();
void GotoZeroLocate();
void GotoSessionEnd();
void GotoAdjacentEntryEdge(std::int32_t backward);
void UseLocatePoint(std::int32_t n);
void ShowLocateMenu();
void SetZeroLocatePoint();
void ClearZeroLocatePoint();
void RescaleLocatePositions(std::uint32_t from, std::uint32_t to);
void ClearLocatePoints(std::int32_t which);
// 68 when the track has no row.
std::int32_t FindTrackRow(std::int32_t track);
// Also called HotTrack by the session edits; 0 when unchanged or outside the rows.
std::int32_t SetHotTrack(std::int32_t row, std::int32_t redraw);
void SelectTrack(std::int32_t track, std::int32_t scroll);
void SelectPrevMtTrackRow();
void SelectNextMtTrackRow();
void ToggleTrackNumberSelect(std::int32_t row, std::int32_t flag);
void InvertTrackNumberZone(std::int32_t row);
void InvertTrackLabelZone(std::int32_t row);
void ClearTrackNumberSelections();
void ClearTrackLabelSelections();
void ApplyTrackOrderPreset();
void SetMtRowHeight(std::int32_t pixels);
void SetEntryNamePosition(std::int32_t mode);
void StepMtDragScrollHorizontal();
void StepMtDragScrollVertical();
void EndMtDragScroll();
void SetWaveformScale(std::int32_t scale);
void HalveMtWaveformScale();
void DoubleMtWaveformScale();
void SetMtZoom(std::uint32_t samplesPerPixel);
void ZoomMtIn();
void ZoomMtOut();
void ZoomMtInFully();
void ZoomMtOutFully();
void ShowExplodedMixerForTrack(std::int32_t channel, std::int32_t popUp);
void ToggleTrackRecordArm(std::int32_t track);

void PlayMultiTrackButton();
void PlayMarkedAreaButton();
void LoopMarkedAreaButton();
void StopMultiTrackButton();
void ReleaseMtTransportButtons();

// Switches and options, each flipping its setting and its check mark.
void ToggleWaveDisplay();
void ToggleAutoRewind();
void ToggleAutomationWrite();
void ToggleAutomationOffset(std::int32_t flag);
void ToggleAutomationDisable();
void ToggleShowAutomationMarks();
void ToggleMtSoftClipping();
void ToggleSoftEdgeDisplay();
void ToggleDblClickToSoundFileView();
void ToggleEdgeVerticalScroll();
void ToggleAutoRecordSrpLatch();
void ToggleRecordMarkDisplay();
void ToggleEngineToggleDisable(std::int32_t which);
void ToggleRetakeAllDisable();
void ToggleCenterToQuarter();
void ToggleSfFixedPositionScroll();
void ToggleRegionMemoryCaching();
void TogglePeakDataMemoryCaching();

// The window procedure of the class the start-up registers for this view.
plat::LResult MultiTrackWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                plat::LParam lParam);
