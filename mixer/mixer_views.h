// The Full, Zoom, Exploded and Wide mixer views, their control-zone tables, the
// hold gestures the hover thread polls, and the popup fader.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"

struct MixerViewState {
    plat::WindowH hwnd = 0;
    plat::DcH windowDc = 0;
    plat::DcH stripDc = 0;
    std::int32_t stripOriginX = 0;
    std::int32_t stripOriginY = 0;
    std::int32_t scrollY = 0;
    std::int32_t firstStrip = 0;  // Full and Zoom
    std::int32_t stripCount = 0;
    std::int32_t rebuildPending = 0;
    std::int32_t scrollLock = 0;
    std::int32_t lock = 0;
    std::int32_t lockMode = 0;  // Zoom: 0 follows the hot track, 1 locked, 2 locked with Shift
    std::int32_t channel = 0;   // Exploded
    std::int32_t position = 0;  // Wide: strip shown, -1 lets the view choose
    std::int32_t hotPosition = 0;
    std::int32_t skipMeterClear = 0;
    plat::Rect titleBarRect;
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

// A control zone: words 0-22 as the tables store them, then the handler, which
// is a pointer here and so not part of the 24-word layout.
using MixerZoneHandler = void (*)();
struct MixerZone {
    std::int32_t kind;  // ChannelKind; -1 ends the table
    std::int32_t left;  // relative to the strip, edges included
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    std::int32_t words5to8[4];
    std::int32_t param;  // -1 for jump zones and the aux popup zone
    std::int32_t words10to22[13];
    MixerZoneHandler handler;
};
extern const MixerZone FullMixerClickZones[];
extern const MixerZone ZoomMixerClickZones[];  // also the Exploded mixer's
extern const MixerZone WideMixerClickZones[];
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

std::int32_t CreatePopupFader();
void DestroyPopupFader();

// Window procedures of the classes the start-up registers.
plat::LResult ExplodedMixerWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                   plat::LParam lParam);
plat::LResult WideMixerWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);
plat::LResult PopupFaderWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                plat::LParam lParam);
