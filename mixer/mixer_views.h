// The Full, Zoom, Exploded and Wide mixer views, their control-zone tables, the
// hold gestures the hover thread polls, and the popup fader.
#pragma once

#include <atomic>

#include <atomic>
#include <cstdint>

#include "mixer/zone_records.h"
#include "platform/base/types.h"

struct MixerViewState {
    plat::WindowH hwnd = 0;
    plat::DcH windowDc = 0;  // the class's own DC, uiFont, transparent
    plat::DcH meterDc = 0;   // what the meter-display thread draws the meters with
    plat::DcH backDc = 0;    // holds the back buffer, a 24-bit DIB of the strips
    plat::DcH clientDc = 0;  // tiles the channel-number bar
    plat::DcH stripDc = 0;
    std::int32_t rebuildPending = 0;
    std::int32_t stripOriginX = 0;
    std::int32_t stripOriginY = 0;
    std::int32_t scrollY = 0;
    std::int32_t firstStrip = 0;  // Full and Zoom
    std::int32_t builtFirstStrip = 0;  // firstStrip when the last build ended; the meters compare
    std::int32_t stripCount = 0;  // strips visible (Full, Zoom)
    std::int32_t skipMeterClear = 0;
    std::int32_t rightDragScroll = 0;  // a right-button hold is active
    std::int32_t dragLastY = 0;        // the hold's reference y
    std::int32_t channelPopup[2] = {};  // the hold's gesture still undecided; its start x
    std::int32_t lock = 0;
    std::int32_t lockMode = 0;  // Zoom: 0 follows the hot track, 1 locked, 2 locked with Shift
    std::int32_t channel = 0;   // Exploded: strip position shown, -1 none
    plat::WindowH ownerHwnd = 0;  // Exploded: gets the focus back on hiding
    std::int32_t position = 0;  // Wide: strip shown, -1 none
    std::int32_t builtPosition = 0;
    plat::WindowH restoreFocus = 0;  // Wide
    std::int32_t scrollLock = 0;
    std::int32_t hotPosition = 0;
    plat::Rect titleBarRect;  // the title zone, left of the close box
    plat::Rect closeRect;
    plat::Rect clientRect;
};
extern MixerViewState fullMixerView;
extern MixerViewState zoomMixerView;
extern MixerViewState explodedMixerView;
extern MixerViewState wideMixerView;
extern std::int32_t fullMixerStripWidth;
extern std::int32_t zoomMixerStripWidth;
extern std::int32_t explodedMixerFullHeight;
extern std::int32_t explodedMixerHeight;
extern plat::WindowH lastFocusedMixer;
extern std::int32_t mixerHotChanged;  // set by SetMixerHotPosition, cleared by the hot follow-up
extern std::int32_t clickConsumed;    // the last left click in the Full mixer was consumed
extern std::atomic<std::int32_t> fullMixerRebuilding;  // meters are not drawn meanwhile
extern std::atomic<std::int32_t> zoomMixerRebuilding;
extern plat::DcH meterBitmapDc;

plat::LResult FullMixerWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);
plat::LResult ZoomMixerWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);
std::int32_t CreateFullMixerWindow();
std::int32_t CreateZoomMixerWindow();
std::int32_t CreateExplodedMixerWindow();
std::int32_t CreateWideMixerWindow();
void DestroyFullMixerWindow();
void DestroyZoomMixerWindow();
void DestroyExplodedMixerWindow();
void DestroyWideMixerWindow();
void LayoutFullMixer(const plat::Rect* windowRect);
void LayoutZoomMixer(const plat::Rect* windowRect);
void LayoutWideMixer(const plat::Rect* windowRect);
void LayoutExplodedMixer();
void BuildFullMixerStrips();
void BuildZoomMixerStrips();
void BuildExplodedMixerStrip();
void RedrawFullMixerStrips(std::int32_t full, std::int32_t invalidate);
void RedrawZoomMixerStrips(std::int32_t full, std::int32_t invalidate);
void RebuildMixerStripViews();
void SetExplodedMixerChannel(std::int32_t channel);
void ScrollMixerViewsToChannel(std::int32_t channel, std::int32_t flag);
void EmptyChannelHook(std::int32_t channel);
void HideFullMixer();
void HideZoomMixer();
void HideExplodedMixer();
void HideWideMixer();
void PaintFullMixerNameBar();
void DrawFullMixerChannelNumbers();
void ScrollFullMixerStrips(std::int32_t right, std::int32_t page);
void ScrollFullMixerToNextSection();
void ScrollFullMixerToPrevSection();
void ScrollFullMixerDown(std::int32_t pixels);
void ScrollFullMixerUp(std::int32_t pixels);
void ShowFullMixerChannelMenu(std::int32_t leftAligned);
void StartFullMixerRightHold();
void EndFullMixerRightDrag();
void FollowFullMixerHotStrip();
void RedrawChangedFullMixerParams(std::int32_t all);
void ScrollZoomMixerStrips(std::int32_t right, std::int32_t page);
void ScrollZoomMixerToNextSection();
void ScrollZoomMixerToPrevSection();
void PageZoomMixerDown();
void ScrollZoomMixerDown(std::int32_t pixels);
void ScrollZoomMixerUp(std::int32_t pixels);
void PageZoomMixerUp();
void ShowZoomMixerChannelMenu(std::int32_t leftAligned);
void FollowZoomMixerHotStrip();
void ToggleZoomMixerLock();
void ShowStripInFullMixer();
void RedrawChangedZoomMixerParams(std::int32_t all);
void PageExplodedMixerDown();
void PageExplodedMixerUp();
void ScrollExplodedMixerDown(std::int32_t pixels);
void ScrollExplodedMixerUp(std::int32_t pixels);
// A navigation target of the Wide mixer's keys; nothing while it shows no strip.
void SetWideMixerPosition(std::int32_t target);
void DrawFullMixerTitle(std::int32_t flag);
void DrawZoomMixerTitle(std::int32_t flag);
void DrawExplodedMixerTitle();
void DrawWideMixerTitle();
void DrawFullMixerHotFrame(std::int32_t position);
void EraseFullMixerHotFrame();
void DrawZoomMixerHotFrame(std::int32_t position);
void EraseZoomMixerHotFrame();
void LocateFullMixerHit();
void LocateZoomMixerHit();
void LocateExplodedMixerHit();
void LocateWideMixerHit();
void RedrawFullMixerParam(std::int32_t position, std::int32_t param);
void RedrawZoomMixerParam(std::int32_t position, std::int32_t param);
void RedrawExplodedMixerParam(std::int32_t position, std::int32_t param);
void RedrawWideMixerParam(std::int32_t position, std::int32_t param);
void RedrawFullMixerLabels();
void RedrawZoomMixerLabels();
void RedrawExplodedMixerLabels();
void PaintZoomMixerNameBar();
void DrawZoomMixerChannelNames();
void PaintExplodedMixerNameBar();
void DrawExplodedMixerChannelName();
void PaintWideMixerNameBar();
void DrawWideMixerChannelName();
void DrawMixerSelection(plat::WindowH mixerWindow);
// all: every item of the shown strip; else the parameters drawn with another value.
void RedrawChangedExplodedMixerParams(std::int32_t all);
void RedrawChangedWideMixerParams(std::int32_t all);
void ScrollFullMixerTo(std::int32_t position);
// Scrolls the Exploded mixer vertically so that its fader section shows.
void ShowExplodedMixerFaderSection();
// The selection marks over a strip's number zone in every view showing it.
void InvertMixerSelectionMarks(std::int32_t position);
// The strip under the mouse in the view whose number zone is being used, -1 none.
std::int32_t LocateMixerSelectionStrip();
// A selection drag near a Full or Zoom view's edge scrolls it one step.
void ScrollMixerSelectionEdge(std::int32_t dragging);
void ScrollZoomMixerTo(std::int32_t position);

// --- zones and display items ---

inline constexpr std::int32_t kFullZoneCapacity = 50;
inline constexpr std::int32_t kFullItemCapacity = 50;
inline constexpr std::int32_t kZoomZoneCapacity = 320;
inline constexpr std::int32_t kZoomItemCapacity = 270;
extern const MixerZone (&FullMixerClickZones)[kFullZoneCapacity];
extern const MixerZone (&FullMixerDoubleClickZones)[kFullZoneCapacity];
extern const MixerZone (&FullMixerCtrlRightZones)[kFullZoneCapacity];
extern const MixerDisplayItem (&FullMixerDisplayItems)[kFullItemCapacity];
extern const MixerZone (&ZoomMixerClickZones)[kZoomZoneCapacity];  // also the Exploded mixer's
extern const MixerZone (&ZoomMixerCtrlRightZones)[kZoomZoneCapacity];
extern const MixerDisplayItem (&ZoomMixerDisplayItems)[kZoomItemCapacity];
extern const MixerZone (&WideMixerClickZones)[kZoomZoneCapacity];
extern const MixerDisplayItem (&WideMixerDisplayItems)[kZoomItemCapacity];

// Rows before the end row (or the capacity).
std::int32_t CountZoneRows(const MixerZone* table, std::int32_t capacity);
std::int32_t CountItemRows(const MixerDisplayItem* table, std::int32_t capacity);

// The routines the enums name. Tests may put their own in; the views call
// through these tables only.
using MixerZoneRoutine = void (*)();
using MixerZoneMove = void (*)(std::int32_t dragMode, std::uint32_t packedXy);
using MixerPaintRoutine = void (*)();
extern MixerZoneRoutine mixerZoneRoutines[kMixerHandlerCount];
extern MixerZoneMove mixerZoneMoves[kMixerHandlerCount];
extern MixerPaintRoutine mixerPaintRoutines[kMixerPainterCount];
void RunZoneHandler(MixerHandler handler);
void RunZoneMove(MixerHandler handler, std::int32_t dragMode, std::uint32_t packedXy);

// Entry v of a value-text table, the value clamped into the table first.
const char* MixerValueText(MixerTextTable table, std::int32_t value);
std::int32_t MixerValueTextCount(MixerTextTable table);

// The working records of the user-interface thread.
extern MixerZone currentZone;
extern plat::WindowH zoneView;
extern std::int32_t hitStrip;
extern std::int32_t hitChannel;
extern std::int32_t hitKind;
extern std::int32_t hitX;
extern std::int32_t hitY;
extern std::int32_t dragMode;  // 0 none, 1 fader, slider or taper node, 2 XY pad
extern std::atomic<std::int32_t> readoutDragMode;
extern std::int32_t zoneKeepsClick;

// One item record and draw context per thread: the strip rebuilds of the
// view-redraw thread and the parameter walks of the user-interface thread run
// at the same time.
struct MixerDrawContext {
    MixerDisplayItem currentItem;
    plat::WindowH drawView;
    std::int32_t drawStrip;
    std::int32_t drawChannel;
    std::int32_t drawKind;
    std::int32_t drawOutputSelfAssigned;  // outputs: outputSelfAssigned of that output; else -1
    std::int32_t stripBuildInProgress;    // painters skip the restore
    std::int32_t redrawBatchDepth;        // above 0: painters leave the window copy to the batch
};
extern thread_local MixerDrawContext mixerDraw;
// Raises or lowers the calling thread's batch depth (never below 0).
void BeginMixerRedrawBatch();
void EndMixerRedrawBatch();

// The view whose resources a painter uses, by window.
MixerViewState* MixerViewOfWindow(plat::WindowH window);

// Whether a row is live for the current hit (zones) or draw context (items).
bool ZoneRowLive(const MixerZone& row);
bool ItemRowLive(const MixerDisplayItem& row);

// Hit tests: 0 when no zone ran (or a single click's handler kept the click).
std::int32_t HitFullMixerClickZone();
std::int32_t HitFullMixerDoubleClickZone();
std::int32_t HitFullMixerCtrlRightZone();
std::int32_t HitZoomMixerClickZone();
std::int32_t HitZoomMixerCtrlRightZone();
std::int32_t HitExplodedMixerClickZone();
std::int32_t HitWideMixerClickZone();
// Walks over a view's display items.
void DrawFullMixerStripItems(std::int32_t position);
void DrawZoomMixerStripItems(std::int32_t position);
void DrawExplodedMixerItems(std::int32_t position);
void DrawWideMixerItems(std::int32_t position);
void DrawFullMixerStripChanges(std::int32_t position, std::int32_t previousChannel);
void DrawZoomMixerStripChanges(std::int32_t position, std::int32_t previousChannel);

// Painters.
void DrawSwitchItem();
void DrawFaderItem();
void DrawTaperNodesItem();
void DrawSliderItem();
void DrawXyPanItem();
void DrawValueTextItem();
void DrawXyPanTextItem();
void DrawChannelLabelText();
void DrawFullMixerLabelText();
void DrawEqGainBarItem();

// Zone handlers.
void StartFaderDrag();
void StartTaperNodeDrag();
void StartSliderDrag();
void StartXyPanDrag();
void StartXyReadoutDrag();
void ShowValueListMenu();
void ShowModeListMenu();
void ShowKeySourceMenu();
void ShowAuxSendMenu();
void ShowDeviceRouteMenu();
void ShowMeterPeakMenu();
void ToggleZoneSwitch();
void ResetEqGains();
void ToggleSoloSwitch();
void ToggleOutputAssign();
void PromptMixerChannelLabel();
void JumpMixersToSection();
void PopupExplodedMixerAtSection();
void JumpZoomMixerToSection();
void DragFader(std::int32_t dragMode, std::uint32_t packedXy);
void DragTaperNode(std::int32_t dragMode, std::uint32_t packedXy);
void DragSlider(std::int32_t dragMode, std::uint32_t packedXy);
void DragXyPan(std::int32_t dragMode, std::uint32_t packedXy);
void SnapZoneToDefault();
void SnapXyPanToDefault(std::int32_t axis);
void EndReadoutDrag();
void StepZoneValue();
void StartReadoutDrag();

// Hover-thread steps during a right-button hold.
void PollFullMixerJumpGesture();
void PollZoomMixerJumpGesture();
void PollWideMixerJumpGesture();
void PollFullMixerVerticalDrag();
void PollZoomMixerVerticalDrag();
void PollWideMixerVerticalDrag();
void PollExplodedMixerVerticalDrag();
void PollReadoutDrag();
void BlinkSoloButton(std::int32_t on);

// The popup fader of the readouts.
extern plat::WindowH popupFaderWindow;
extern std::int32_t popupFaderMode;  // 0 closed, 1 a whole parameter, 2 the x half, 3 the y half
extern std::int32_t popupFaderValue;
extern std::int32_t popupFaderMin;
extern std::int32_t popupFaderRange;
extern std::int32_t popupFaderMoveCount;
std::int32_t CreatePopupFader();
void DestroyPopupFader();
void StartPopupFaderDrag(std::int32_t screenX, std::int32_t screenY);
void StartPopupFaderDragAlt(std::int32_t screenX, std::int32_t screenY, std::int32_t axis);
void OnPopupFaderDrag();
void OnPopupFaderDragAlt();
void EndPopupFader();

// Window procedures of the classes the start-up registers.
plat::LResult ExplodedMixerWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                   plat::LParam lParam);
plat::LResult WideMixerWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);
plat::LResult PopupFaderWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                plat::LParam lParam);

// The hold words are read by the hover thread while the interface thread sets them.
inline std::int32_t HoldWord(const std::int32_t& word) {
    return std::atomic_ref<const std::int32_t>(word).load(std::memory_order_relaxed);
}
inline void SetHoldWord(std::int32_t& word, std::int32_t value) {
    std::atomic_ref<std::int32_t>(word).store(value, std::memory_order_relaxed);
}
