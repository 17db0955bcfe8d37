// The MultiTrack view: its state and geometry, cursor, marks, hot track and
// selections, locate points, its drawing and redraw entry points, transport
// buttons, switches and options. A sample's x is
// lanesLeftX + (sample - originSample) / samplesPerPixel, truncating.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"
#include "views/entry_waveforms.h"

inline constexpr std::uint32_t kRecentreOrigin = 0xFFFFFFFFu;
inline constexpr std::uint32_t kTimelineEnd = 0xF0000000u;

struct BitmapDescription;

struct MtViewState {
    plat::WindowH hwnd = 0;
    plat::DcH windowDc = 0;    // user-interface thread
    plat::DcH positionDc = 0;  // the position-display thread's own
    plat::DcH scratchDc = 0;   // skin blits into the window
    plat::DcH backDc = 0;      // the active back buffer: backDcA or backDcB
    plat::DcH backDcA = 0;
    plat::DcH backDcB = 0;
    plat::BitmapH backBitmapA = 0;  // 24-bit bottom-up DIB sections of desktop size
    plat::BitmapH backBitmapB = 0;
    BitmapDescription* backInfo = nullptr;  // of the active one
    std::int32_t layoutChanged = 0;          // the next paint draws the whole view
    std::int32_t redrawRowsAfterLayout = 0;  // the next whole draw hands the rows to the redraw thread
    std::int32_t frameInsetX = 0;
    std::int32_t rowsTopY = 0;
    std::int32_t lanesLeftX = 0;
    plat::Rect clientRect;
    plat::Rect rowsRect;   // lanes of the visible rows, bottom rulerTopY - 1
    plat::Rect laneRect;   // the same rectangle, as the edits and the control row name it
    plat::Rect rulerRect;
    std::int32_t rulerTopY = 0;
    std::int32_t rulerHeight = 0;
    std::int32_t topRow = 0;
    std::int32_t visibleRows = 1;  // 1-68
    std::int32_t rowHeight = 0;    // kept across skin changes
    std::int32_t rowHeightStep = 20;
    std::int32_t maxRowHeight = 0;
    std::int32_t minWindowHeight = 0;
    std::int32_t minWindowWidth = 0;
    std::int32_t rowTopY[68] = {};
    std::uint32_t samplesPerPixel = 4096;
    std::uint32_t originSample = 0;  // kRecentreOrigin: recentre
    std::uint32_t waveformScale[68] = {};  // per track; 0x800000 spans half a lane
    std::int32_t dirtyRows[68] = {};  // by display row; redrawn by RedrawMtTracks(-2, ...)
    std::int32_t skipRuler = 0;
    std::int32_t edgeZoneX = 20;
    std::int32_t edgeZoneY = 8;
    std::int32_t edgeScrollDelayX = 20;  // ms
    std::int32_t edgeScrollDelayY = 40;
    plat::Rect closeRect;
    plat::Rect titleBarRect;
};
extern MtViewState mtView;
extern plat::Rect mtViewRects[53];

struct MtCursorState {
    std::uint32_t cursor = 0;  // session samples
    std::uint32_t playPosition = 0;  // written by the position thread: std::atomic_ref only
    std::uint32_t playStart = 0;
    std::uint32_t rewindPosition = 0;
    std::uint32_t playEnd = 0;
    std::int32_t cursorColumn = 0;  // last requested x of the cursor line
    std::int32_t drawnColumn = -1;  // x of the line on the window, -1 none
};
extern MtCursorState mtCursor;

// Begin >= end: nothing marked.
struct MarkedArea {
    std::uint32_t markBegin = 0;
    std::uint32_t markEnd = 0;  // exclusive
    std::int32_t markEdge = 0;  // 1 or 2 while an edge is set, so a jog moves it
    std::int32_t markDragActive = 0;
    plat::Rect drawnMarkRect;   // left == right: none drawn
};
extern MarkedArea mtMarks;

struct HotTrack {
    std::int32_t hotRow = 0;     // the track is trackOrder[hotRow]
    std::int32_t barsIndex = -1; // visible index the bars are drawn at
};
extern HotTrack hotTrack;

struct TrackSelection {
    std::int32_t numberSelected[68] = {};
    std::int32_t labelSelected[68] = {};
    std::int32_t numberCount = 0;  // of numberSelected
    std::int32_t labelCount = 0;
    std::int32_t lastNumberRow = -1;
    std::int32_t numberAnchorRow = -1;
    std::int32_t lastLabelRow = -1;
    std::int32_t labelAnchorRow = -1;
    std::int32_t numberDragActive = 0;
    std::int32_t labelDragActive = 0;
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

// The draw holds: while any is open the position-display thread leaves the
// cursor line alone. Counted only while the engine runs outside states 2, 10
// and 40 and above; every engine start and stop resets them.
extern std::atomic<std::uint32_t> mtDrawHoldCount;
extern std::atomic<std::int32_t> mtCursorSuspended;  // under mtViewLock
extern std::int32_t mtDrawFrozen;         // blend and import: no cursor line
extern std::int32_t redrawBatchDepth;     // row redraws draw nothing while above 0
extern std::int32_t mtFullRedrawBlocked;  // start-up and session close
extern std::uint32_t zeroLocate;
extern std::uint32_t displayZero;
extern std::int32_t locatePositions[30];  // -1 unset
extern char locateNames[30][48];
extern std::int32_t regionAudioCaching;
extern std::int32_t peakDataCaching;
// The record marks per track are the recording's (engine/recording.h). The
// disk writer keeps data only while this is 1.
extern std::atomic<std::int32_t> recordProgressShown;

// The title of the last DrawMultiTrackTitle, as drawn.
extern char mtTitleText[400];

// 0, or 2 when the window cannot be made (the menu item is greyed then).
std::int32_t CreateMultiTrackWindow();
void DestroyMultiTrackWindow();
void HideMultiTrackWindow();
// The proposed window rectangle while sizing, else null for the client area.
void LayoutMultiTrackWindow(const plat::Rect* windowRect);
void ResetMultiTrackView();
void PaintMultiTrack(plat::DcH paintDc);
void DrawMultiTrackView(std::int32_t fullFrame, std::int32_t blit);
void DrawMultiTrackTitle(std::int32_t redrawStrip);
void DrawMtLeftFrame(plat::DcH dc);
void DrawMtTopBar(plat::DcH dc);
void DrawMtSwitchStates();
// row -1 every visible row, -2 the rows flagged in mtView.dirtyRows.
void RedrawMtTracks(std::int32_t row, std::int32_t skipRuler);
void RedrawMultiTrack();
// The transport's solo button, pressed (lit) or released.
void DrawMtSoloButton(std::int32_t pressed);
void RedrawMtTracksAroundCursor(std::int32_t ignored);
void RedrawMtTrackLabel(std::int32_t track, std::int32_t blit);
void DrawMtRow(std::int32_t row, std::int32_t blit);
void DrawMtTrackRows(std::int32_t row, std::int32_t blit);
// One entry of a visible input row (track is the row's, as callers know it).
void DrawMtEntry(std::int32_t row, std::int32_t track, std::int32_t entry, std::int32_t blit);
void DrawMtRecordButtons(std::int32_t row);
// A track's number as its header shows it: "3", "2<", "4>", "1V", "1C" (16 characters).
void FormatMtTrackNumber(std::int32_t track, char* text);
void InvertNumberSelectedZones();
void InvertLabelSelectedZones();
void FillMtLane(std::int32_t visibleIndex);
void FillMtLaneRect(std::int32_t track, const plat::Rect& rect);
void DrawHotTrackBars(std::int32_t blit);
void EraseHotTrackBars(std::int32_t blit);
void DrawMtSoftEdges(std::int32_t row, std::int32_t blit);
void DrawDisabledTrackHatch(const plat::Rect& rect);
void BlitMtRows(std::int32_t row);
void BlitMtRect(const plat::Rect& rect, std::int32_t dx, std::int32_t dy);
// The one-row scrolls: rows move between the two back buffers, one row is drawn.
void ShiftMtRowsDown();
void ShiftMtRowsUp();
// The ruler strip into the back buffer; with blit also to the window.
void DrawTimelineRuler(std::int32_t blit);
// The labels of the last ruler drawn, left to right, as drawn.
struct MtRulerLabels {
    std::int32_t count = 0;
    std::int32_t x[128] = {};
    char text[128][20] = {};
};
extern MtRulerLabels mtRulerLabels;
void EraseMtPlayCursor();
void DrawMtPlayCursor(std::int32_t column);
void EraseMtMarkedArea(std::int32_t blit = 0);
void DrawMtMarkedArea(std::int32_t flag);
void DrawMarkedAreaAndNotify(std::int32_t flag);
// 2 on Cancel with nothing cleared.
std::int32_t ClearMarks(std::int32_t blit, std::int32_t askOffsetMode);
void MarkToSessionEnd(std::int32_t fromZero);
void SetMarkIn();
void SetMarkOut();
void MarkMtEntryAtCursor();
void MoveNearestMarkToCursor();
// After the cursor changed elsewhere: playStart follows and the line moves.
void UpdateMtCursor();
void HoldMtDraw();
void ReleaseMtDraw();
// Engine start and stop: no hold outlives a run.
void ResetMtDrawHold();
void HoldSoundFileDraw();
void ReleaseSoundFileDraw();
void MoveMtCursorLine();
void MoveMtCursorLinePaged();
void SetMtCursorFromMouse();
void CenterMtViewOnCursor();
// The session sample under a client x: 64-bit, so a wide zoom never wraps.
std::uint64_t MtSampleAtX(std::int32_t x);
// The client x of a position, truncating; left of the origin lanesLeftX.
std::int32_t MtXOfSample(std::uint32_t sample);
// The client y of a display row's top, -1 when the row is scrolled out of view.
std::int32_t MtRowTopY(std::int32_t row);
void GotoZeroLocate();
void GotoSessionEnd();
void GotoAdjacentEntryEdge(std::int32_t backward);
void UseLocatePoint(std::int32_t n);
void ShowLocateMenu();
void RenameLocatePoint(std::int32_t index);
void SetZeroLocatePoint();
void ClearZeroLocatePoint();
void RescaleLocatePositions(std::uint32_t from, std::uint32_t to);
// which -1 clears all; any other index outside 0-29 is ignored.
void ClearLocatePoints(std::int32_t which);
// 68 when the track has no row.
std::int32_t FindTrackRow(std::int32_t track);
void ResetTrackOrder();
// row -1: the row under the mouse. 1 when the hot track changed.
std::int32_t SelectMtTrackRow(std::int32_t row, std::int32_t redraw);
// The name the session edits and mixers call it by.
inline std::int32_t SetHotTrack(std::int32_t row, std::int32_t redraw) { return SelectMtTrackRow(row, redraw); }
// Without scrolling, the Record window or station notices (the FX patch views).
void SelectTrackQuietly(std::int32_t track);
// The track's row, made hot and scrolled into view (to the top with scrollToTop).
std::int32_t SelectTrack(std::int32_t track, std::int32_t scrollToTop);
void SelectPrevMtTrackRow();
void SelectNextMtTrackRow();
void ToggleTrackNumberSelect(std::int32_t row, std::int32_t flag);
void InvertTrackNumberZone(std::int32_t row, std::int32_t blit = 1);
void InvertTrackLabelZone(std::int32_t row, std::int32_t blit = 1);
std::int32_t AnyTrackNumberSelected();
// The number-selected tracks, in track order, into the rows from r on.
void MoveNumberSelectedTracksToRow(std::int32_t r);
// 1 when cancelled; with continueDown the prompt goes on down the mixer tracks.
std::int32_t EditTrackLabel(std::int32_t track, std::int32_t headerX, std::int32_t rowTop, std::int32_t continueDown);
void ShowTrackSelectMenu();
// Per mixer section (inputs, aux returns, outputs): the hot row and the Zoom
// and Exploded mixers' scrolls when the section was left, -1 not yet.
extern std::int32_t sectionHotRow[3];
extern std::int32_t sectionZoomScroll[3];
extern std::int32_t sectionExplodedScroll[3];
// The first track of the record meter set of the last mix-data import, -1 none.
extern std::int32_t qdvImportFirstTrack;
// The mixer strip offset of left-frame section button 1-8 for the track's kind, -1 none.
std::int32_t MixerSectionOffset(std::int32_t button, std::int32_t track);
void ScrollMixersToSection(std::int32_t offset);
void ClearTrackNumberSelections();
void ClearTrackLabelSelections();
void ApplyTrackOrderPreset();
void SetMtRowHeight(std::int32_t pixels);
void SetEntryNamePosition(std::int32_t mode);
// The zone dispatchers of the window; 1 when the click was theirs.
std::int32_t HandleMtToolbarClick();
std::int32_t HandleMtToolbarRightClick();
std::int32_t HandleMtLeftFrameClick();
std::int32_t HandleTrackHeaderMouse();
std::int32_t HandleTrackHeaderRightClick();
// The track-header drag that moves a track to another row.
extern std::int32_t trackRowDragActive;
// 1 + the visible index of the header grabbed for re-ordering, 0 none; the
// rows scrolled meanwhile (+1 per row up).
extern std::int32_t trackDragRow;
extern std::int32_t trackDragScroll;
void DragTrackRow();
void DropTrackRow();
void ToggleTrackLabelSelect(std::int32_t row, std::int32_t flag);
// Row heights, hot-row pages, sections and edge scrolls.
void GrowMtRowHeight();
void ShrinkMtRowHeight();
void MaximizeMtRowHeight();
void MinimizeMtRowHeight();
void PageMtHotRowUp();
void PageMtHotRowDown();
void SelectPrevMtSection();
void SelectNextMtSection();
void EdgeScrollMtRight(std::int32_t dragging);
void EdgeScrollMtLeft(std::int32_t dragging);
void EdgeScrollMtUp(std::int32_t dragging);
void EdgeScrollMtDown(std::int32_t dragging);
// Set around a Ctrl wheel turn so the scale moves one step, not to its limit.
extern std::int32_t wheelScaleStep;
// Bit 1 the horizontal axis of the right-button drag scroll is armed, bit 2 the vertical.
std::int32_t MtDragScrollArmed();
void GotoMarkBegin();
void GotoMarkEnd();
void GotoAdjacentSoftEdge(std::int32_t backward);
void MarkMtEntryWithSoftEdges();
// What the window's input keeps between messages.
extern std::int32_t focusClickConsumed;     // the last click in the rows only focused or changed the hot track
extern std::int32_t markedAreaDragPending;  // an Alt click waits for its release to drag the marked area
void StepMtDragScrollHorizontal();
void StepMtDragScrollVertical();
void StartMtDragScroll();
void EndMtDragScroll();
void SetWaveformScale(std::int32_t scale);
void HalveMtWaveformScale();
void DoubleMtWaveformScale();
// Only a power of two from 1 to 2^21 is taken.
void SetMtZoom(std::uint32_t samplesPerPixel);
void ShowZoomMenu();
void ScrollMtRight(std::int32_t pixels);
void ScrollMtLeft(std::int32_t pixels);
void ScrollMtRowsDown();
void ScrollMtRowsUp();
void PageMtRowsDown();
void PageMtRowsUp();
// The edge scrolls' divisor of a lane width: four times finer while a mark edge follows.
std::uint32_t MtEdgeScrollDivisor();
// The drag scroll's horizontal step in pixels and its vertical pause in ms
// (0: none) for the pointer's distance from the anchor.
std::int32_t MtDragScrollStep(std::int32_t distance);
std::int32_t MtDragScrollRowPause(std::int32_t distance);
// The end of the last entry on any track, video and MIDI module included.
std::uint32_t MtSessionEnd();
void ZoomMtIn();
void ZoomMtOut();
void ZoomMtInFully();
void ZoomMtOutFully();
void ShowExplodedMixerForTrack(std::int32_t channel, std::int32_t popUp);
void ToggleTrackRecordArm(std::int32_t track);

// 0 released, 1 pressed and waiting for the host (remote station), 2 playing.
extern std::atomic<std::int32_t> playPressed;
extern std::atomic<std::int32_t> playMarkPressed;
extern std::atomic<std::int32_t> playLoopPressed;
// The offset mode was switched on without Shift.
extern std::int32_t automationOffsetPlain;
void PlayMultiTrackButton();
void PlayMarkedAreaButton();
void LoopMarkedAreaButton();
void StopMultiTrackButton();
void ReleaseMtTransportButtons();
// A label from another station or a controller: stored and shown.
void SetTrackLabel(std::int32_t track, const char* text);

// Switches and options, each flipping its setting and its check mark.
void ToggleWaveDisplay();
void ToggleAutoRewind();
void ToggleAutomationWrite();
void ToggleAutomationOffset(std::int32_t flag);
void ToggleAutomationDisable();
void ToggleShowAutomationMarks();
// The "Aut" switch as automationMode, automationDisabled and automationTypeFilter stand.
void DrawMtAutomationSwitch();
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
