// The viewer's windows as its own routines see them: the layout taken from
// the skin bitmaps, the hit rectangles of the controls, the LED glyph caches,
// the drawing of the status strip, slider and In/Out bar, the menu and the
// custom-convert panel.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/base/types.h"

namespace ocellar {

struct ViewerLayout {
    // From the bitmap sizes and the dialog-frame width.
    std::int32_t stripHeight = 0;
    std::int32_t minWidth = 0, minHeight = 0;
    std::int32_t displayX = 0, displayY = 0;        // inside the frame's client area
    std::int32_t insetWidth = 0, insetHeight = 0;  // frame size less display size
    std::int32_t leftWidth = 0, rightWidth = 0, topHeight = 0, bottomHeight = 0;
    // Recomputed at every size change, in frame client coordinates.
    std::int32_t clientWidth = 0, clientHeight = 0;
    std::int32_t statusX = 0, ledX = 0, ledY = 26;
    std::int32_t barsX = 0, topBarY = 0, bottomBarY = 0;
    std::int32_t rightStripX = 0;
};
extern ViewerLayout viewerLayout;

void ComputeViewerConstants();
void ComputeLayoutValues(std::int32_t clientWidth, std::int32_t clientHeight);

enum class ViewerControl {
    None, Menu, Track, Close, EditMode, Stop, Play, StepBack, StepForward, InMark, OutMark, Slider, InOutBar,
    Status, LowerStatus
};
// The control's rectangle in frame client coordinates (right and bottom
// exclusive), and the control under a client point.
plat::Rect ControlRect(ViewerControl control);
ViewerControl HitViewerControl(plat::Point client);
// The slider's track: left edge and width in client coordinates.
std::int32_t SliderLeft();
std::int32_t SliderWidth();

// WM_SIZING's edge codes.
inline constexpr std::int32_t kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 3, kEdgeTopLeft = 4, kEdgeTopRight = 5,
                              kEdgeBottom = 6, kEdgeBottomLeft = 7, kEdgeBottomRight = 8;
// The dragged rectangle with the aspect of oldWidth x oldHeight kept.
plat::Rect KeepSizingAspect(std::int32_t edge, plat::Rect r, std::int32_t oldWidth, std::int32_t oldHeight);
// A frame rectangle moved so it stays on the primary screen or the virtual
// screen, at least 2 pixels from the top left.
plat::Rect KeepFrameOnDesktop(plat::Rect r, bool primaryOnly);

// The frame's device contexts: the worker threads draw LEDs and the slider
// into the frame too, and the memory context holds one bitmap at a time, so
// both are used under this lock.
extern std::recursive_mutex viewerDcLock;
extern plat::DcH frameDc;
extern plat::DcH frameMemDc;
extern plat::DcH displayDc;

struct LedCache {
    std::int32_t glyph[16];
    LedCache() { invalidate(); }
    void invalidate() {
        for (std::int32_t& g : glyph) g = -1;
    }
};
extern LedCache timecodeLedCache;
extern LedCache frameLedCache;
// The LED glyph of a character, -1 for none.
std::int32_t LedGlyphOf(char c);
// Draws text in LED glyphs; the number of glyphs blitted.
std::int32_t DrawLedText(plat::DcH dc, const std::string& text, std::int32_t x, std::int32_t y, bool force,
                         LedCache& cache);
void ShowTimecodeLed(bool force);
void ShowFrameNumberLed(std::uint32_t frame, bool force);
void ShowInOutText(std::int32_t in, std::int32_t out, bool clearFirst);
void DrawInOutBar(bool clearFirst);
void DrawSlider(bool repaintBackground);
void DrawDroppedFrames(std::uint32_t dropped);
// The bar's span in client x for marks of a file of total frames; empty when
// nothing is drawn.
plat::Rect InOutBarSpan(std::int32_t in, std::int32_t out, std::int32_t total);
// The end of the current layer's last entry.
std::int32_t TimelineLength();
// The slider line's x for a position of a length.
std::int32_t SliderLineX(std::int64_t position, std::int64_t length);

// A part of a skin bitmap, at its own coordinates, onto the frame.
void BlitViewerBitmap(const char* name, std::int32_t x, std::int32_t y);
void RepaintFromBitmap(const char* name, std::int32_t bitmapX, std::int32_t bitmapY, const plat::Rect& target);
void PaintViewerFrame();
void RelayoutViewer();
void HandleViewerButtons(plat::Point client, bool shift, bool ctrl);
void AnimateButton(ViewerControl control, const char* bitmap);
// Pumps the queue for up to ms; 1 as soon as message arrives.
std::int32_t WaitForMessage(std::uint32_t ms, std::uint32_t message);
bool ViewerBarsPainted();

void ShowViewerMenu();
void RunViewerMenuCommand(std::uint32_t id);
void ShowViewerAboutBox();
void ZoomViewer(std::uint32_t id);
void SetOverlayRenderSize(std::uint32_t id);
// The size of a zoom or overlay item: w x h of its text, or of the video.
plat::Size SizeOfViewerItem(std::uint32_t id);
// The video's size: the edit file's native size in edit mode, the current
// entry's rendered size on the timeline.
plat::Size ShownVideoSize();

// The custom-convert panel.
struct CustomConvertPanel {
    std::int32_t purpose = 0;  // 0 conversion, 1 FireWire capture, 2 analog capture
    bool videoDisabled = false, audioDisabled = false, dvTypeDisabled = false, muteDisabled = false;
};
extern CustomConvertPanel convertPanel;
std::int32_t OpenCustomConvertPanel(const CustomConvertPanel& panel);
bool ConvertPanelOpen();

}  // namespace ocellar
