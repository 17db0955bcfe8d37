// The viewer's frame and display windows: their creation, layout and
// painting, the frame's messages and the clicks on its controls.
#include "videomodule/viewer_windows.h"

#include <algorithm>

#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "videomodule/capture.h"
#include "videomodule/conversion.h"
#include "videomodule/file_graphs.h"
#include "videomodule/layback.h"
#include "videomodule/frame_display.h"
#include "videomodule/media_files.h"
#include "videomodule/module_startup.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"

namespace ocellar {

// While no frame exists this holds kNoHandle, and most routines below test it first and return.
// CreateViewerWindows sets it only after createWindow has returned, and DestroyViewerWindows
// clears it before destroying the window, so the `w == frameWindow` tests in the window procedure
// fail for messages sent during either step.
plat::WindowH frameWindow = plat::kNoHandle;
plat::WindowH displayWindow = plat::kNoHandle;
plat::WindowH noticeWindow = plat::kNoHandle;
// Cleared by the Close control after it hides the windows; the kMsgNoFrame handler reads it to
// decide whether the display window is worth filling.
std::atomic<std::int32_t> viewerVisible{0};
// Left, top, width and height in screen coordinates, not left, top, right, bottom. RelayoutViewer
// and DestroyViewerWindows write it, and CreateViewerWindows reads it back to reopen the frame in
// the same place.
std::int32_t viewerRect[4]{};
ViewerLayout viewerLayout;
// Recursive because PaintViewerFrame holds it while calling RepaintFromBitmap, which takes it
// again on the same thread.
std::recursive_mutex viewerDcLock;
plat::DcH frameDc = plat::kNoHandle;
plat::DcH frameMemDc = plat::kNoHandle;
plat::DcH displayDc = plat::kNoHandle;

namespace {

// Private messages handled in ViewerFrameWndProc. The numbers lie above 32768, where the
// application message range starts, so they cannot clash with system messages; senders must use
// the same values.
inline constexpr std::uint32_t kMsgConversionDone = 32778;
inline constexpr std::uint32_t kMsgExtractionDone = 32780;
inline constexpr std::uint32_t kMsgNoFrame = 32788;
inline constexpr std::uint32_t kMsgToggleOverlay = 32918;
inline constexpr std::uint32_t kMsgToggleFireWire = 32920;
inline constexpr std::uint32_t kMsgToggleExtended = 32922;

// An unknown name yields an empty size instead of an error, so a bitmap that was not loaded adds
// nothing to the layout. The bitmap table must therefore be filled before ComputeViewerConstants
// runs.
plat::Size BitmapSize(const char* name) {
    const auto it = viewerBitmaps.find(name);
    return it != viewerBitmaps.end() ? it->second.size : plat::Size{};
}

// Used both to create the frame and to ask for its border insets. The two uses must stay the same,
// or the computed inset and minimum sizes no longer match the real window.
constexpr std::uint32_t kFrameStyle = plat::kStylePopup | plat::kStyleThickFrame | plat::kStyleClipChildren;
constexpr std::uint32_t kFrameExStyle = plat::kExStyleTopmost;

// The frame rectangle at the last relayout, for WM_SIZING.
plat::Size lastFrameSize{};
// Set at the end of the first full paint of the bars and cleared on destruction.
// HandleViewerButtons ignores the transport buttons until then, as there is nothing visible to
// press.
std::atomic<bool> barsPainted{false};

plat::Rect Offset(const plat::Rect& r, std::int32_t x, std::int32_t y) {
    return plat::Rect{r.left + x, r.top + y, r.right + x, r.bottom + y};
}

// Rectangles of the hit table, inclusive as written, made exclusive.
plat::Rect Hit(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) { return plat::Rect{l, t, r + 1, b + 1}; }

// Left and top are inside, right and bottom outside, which is why Hit adds one to the inclusive
// table values.
bool Contains(const plat::Rect& r, plat::Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Repeats a bitmap along one axis and cuts the last copy at the end coordinate. Across, y1 is
// ignored, and downwards x1 is, so callers pass 0 there. With a tile 100 wide from 50 to 400,
// copies start at 50, 150, 250 and 350, and the last one is only 50 wide.
void TileBitmap(const char* name, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, bool across) {
    const plat::Size s = BitmapSize(name);
    // A zero step would never advance the loops below.
    if (s.cx <= 0 || s.cy <= 0) return;
    if (across)
        for (std::int32_t x = x0; x < x1; x += s.cx) RepaintFromBitmap(name, 0, 0, {x, y0, std::min(x + s.cx, x1), y0 + s.cy});
    else
        for (std::int32_t y = y0; y < y1; y += s.cy) RepaintFromBitmap(name, 0, 0, {x0, y, x0 + s.cx, std::min(y + s.cy, y1)});
}

// Covers the engine and capture but not edit playback, so callers that must also exclude that test
// editPlaybackRunning themselves.
bool ViewerBusy() {
    return engineState.load() != 0 || captureRunning.load() != 0;
}

}  // namespace

// Fills the part of the layout that depends only on the bitmaps and the border, so it runs once at
// window creation, before anything uses the minimum or inset sizes.
void ComputeViewerConstants() {
    ViewerLayout& l = viewerLayout;
    // The frame's own sizing border, so a zoom gives the display its exact size.
    const std::int32_t f = plat::nonClientInsets(kFrameStyle, kFrameExStyle, false).left;
    l.stripHeight = BitmapSize("Viewer_Left_Client_Y_Bit").cy;
    l.leftWidth = BitmapSize("Viewer_Left_Bit").cx;
    l.rightWidth = BitmapSize("Viewer_Right_Bit").cx;
    l.topHeight = BitmapSize("Viewer_Top_Bit").cy;
    l.bottomHeight = BitmapSize("Viewer_Bottom_Bit").cy;
    // Room for both corners and a single copy of the top tile, plus the border on both sides,
    // since the minimum is applied to the outer window size.
    l.minWidth = BitmapSize("Viewer_Top_Left_Bit").cx + BitmapSize("Viewer_Top_Bit").cx +
                 BitmapSize("Viewer_Top_Right_Bit").cx + 2 * f;
    l.minHeight = BitmapSize("Viewer_Bottom_Left_Bit").cy + BitmapSize("Viewer_Left_Bit").cy +
                  BitmapSize("Viewer_Top_Left_Bit").cy + l.stripHeight + 2 * f;
    l.displayX = l.leftWidth;
    l.displayY = l.stripHeight + l.topHeight;
    // Frame size minus display size. With sides of 8 and 8 and a border of 4 the inset is 24, so a
    // video 320 wide needs a frame of 344; its client area is 336 and RelayoutViewer gives the
    // display exactly 320.
    l.insetWidth = l.leftWidth + l.rightWidth + 2 * f;
    l.insetHeight = l.stripHeight + l.topHeight + l.bottomHeight + 2 * f;
}

// Takes the client size and centres the status panel and the button bars in it. With a client
// width of 600 and a status bitmap of 216, statusX is 192 and ledX is 242. It reads stripHeight
// and bottomHeight, so ComputeViewerConstants must have run first.
void ComputeLayoutValues(std::int32_t w, std::int32_t h) {
    ViewerLayout& l = viewerLayout;
    l.clientWidth = w;
    l.clientHeight = h;
    l.statusX = (w - BitmapSize("Viewer_C_Status_Client_Y_Bit").cx) / 2;
    l.ledX = l.statusX + 50;
    l.ledY = 26;
    l.barsX = (w - BitmapSize("Viewer_Top_Btn_Bar_Bit").cx) / 2;
    l.topBarY = l.stripHeight;
    l.bottomBarY = h - l.bottomHeight;
    l.rightStripX = w - BitmapSize("Viewer_Right_Client_Y_Bit").cx;
}

// Table positions are relative to the bitmap a control is drawn in, and the offset moves them to
// where that bitmap sits in the client area. Stop is Hit(5, 7, 32, 21), that is 5 to 33 by 7 to 22
// exclusive; with barsX at 100 it covers x from 105 up to but not including 133. The table and the
// skin artwork have to agree.
plat::Rect ControlRect(ViewerControl c) {
    const ViewerLayout& l = viewerLayout;
    switch (c) {
    case ViewerControl::Menu: return Hit(1, 0, 30, 27);
    case ViewerControl::Track: return Hit(2, 36, 29, 62);
    case ViewerControl::Close: return Offset(Hit(0, 0, 29, 24), l.rightStripX, 0);
    case ViewerControl::EditMode: return Offset(Hit(3, 32, 26, 49), l.rightStripX, 0);
    case ViewerControl::Stop: return Offset(Hit(5, 7, 32, 21), l.barsX, l.topBarY);
    case ViewerControl::Play: return Offset(Hit(37, 7, 64, 21), l.barsX, l.topBarY);
    case ViewerControl::StepBack: return Offset(Hit(69, 7, 96, 21), l.barsX, l.topBarY);
    case ViewerControl::StepForward: return Offset(Hit(101, 7, 128, 21), l.barsX, l.topBarY);
    case ViewerControl::InMark: return Offset(Hit(152, 7, 179, 21), l.barsX, l.topBarY);
    case ViewerControl::OutMark: return Offset(Hit(184, 7, 211, 21), l.barsX, l.topBarY);
    case ViewerControl::Slider: return Offset(Hit(7, 9, 208, 23), l.barsX, l.bottomBarY);
    case ViewerControl::InOutBar: return Offset(Hit(6, 27, 210, 30), l.barsX, l.bottomBarY);
    case ViewerControl::Status: return Offset(Hit(9, 25, 206, 64), l.statusX, 0);
    case ViewerControl::LowerStatus: return Offset(Hit(9, 45, 206, 64), l.statusX, 0);
    case ViewerControl::None: break;
    }
    return {};
}

// Returns the first control containing the point. InOutBar, Status and LowerStatus are left out on
// purpose of the search list, so a click on them counts as None and drags the frame.
ViewerControl HitViewerControl(plat::Point p) {
    for (ViewerControl c : {ViewerControl::Menu, ViewerControl::Track, ViewerControl::Close, ViewerControl::EditMode,
                            ViewerControl::Stop, ViewerControl::Play, ViewerControl::StepBack,
                            ViewerControl::StepForward, ViewerControl::InMark, ViewerControl::OutMark,
                            ViewerControl::Slider})
        if (Contains(ControlRect(c), p)) return c;
    return ViewerControl::None;
}

std::int32_t SliderLeft() { return viewerLayout.barsX + 7; }
// The distance from the track's first pixel to its last, 201, which is one less than the 202 pixel
// width of the Slider rectangle.
std::int32_t SliderWidth() { return 208 - 7; }

// Works in thousandths with integer division, so results round down. From 400 x 300, dragging the
// bottom edge to a height of 330 gives 330 * 1000 / 300 = 1100, then 1100 * 400 / 1000 = 440 for
// the width. Dragging a corner to a width of 500 gives 1250 and a height of 375. The left and
// right edges leave the rectangle as dragged.
plat::Rect KeepSizingAspect(std::int32_t edge, plat::Rect r, std::int32_t oldW, std::int32_t oldH) {
    // No relayout has recorded a size yet, and dividing by it would fail.
    if (oldW <= 0 || oldH <= 0) return r;
    switch (edge) {
    case kEdgeTop:
    case kEdgeBottom: r.right = r.left + (r.height() * 1000 / oldH) * oldW / 1000; break;
    case kEdgeTopLeft:
    case kEdgeTopRight:
    case kEdgeBottomLeft:
    case kEdgeBottomRight: r.bottom = r.top + (r.width() * 1000 / oldW) * oldH / 1000; break;
    default: break;
    }
    return r;
}

// Moves the rectangle without changing its size. On a screen 1920 wide, a frame 500 wide at 1500
// would end at 2000, so its left becomes 1920 - 500 - 2 = 1418. An empty virtual screen falls back
// to the primary screen's size.
plat::Rect KeepFrameOnDesktop(plat::Rect r, bool primaryOnly) {
    const plat::Size screen = plat::screenSize();
    const plat::Rect virt = plat::virtualScreen();
    const std::int32_t right = primaryOnly || virt.width() == 0 ? screen.cx : virt.right;
    const std::int32_t bottom = primaryOnly || virt.height() == 0 ? screen.cy : virt.bottom;
    const std::int32_t w = r.width(), h = r.height();
    if (r.left + w > right) r.left = right - w - 2;
    if (r.top + h > bottom) r.top = bottom - h - 2;
    // Applied after the right and bottom corrections so that it wins: a frame larger than the
    // screen keeps its top left corner reachable and runs off the other side.
    r.left = std::max(r.left, 2);
    r.top = std::max(r.top, 2);
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

// Copies an area the size of the target, starting at (bx, by) in the bitmap, without scaling. A
// missing bitmap or frame context makes it do nothing.
void RepaintFromBitmap(const char* name, std::int32_t bx, std::int32_t by, const plat::Rect& t) {
    const plat::BitmapH b = ViewerBitmapOf(name);
    if (b == plat::kNoHandle || frameDc == plat::kNoHandle) return;
    std::lock_guard hold(viewerDcLock);
    const plat::GdiObjectH old = plat::selectObject(frameMemDc, b);
    plat::bitBlt(frameDc, t.left, t.top, t.width(), t.height(), frameMemDc, bx, by, plat::kSrcCopy);
    // Put the former bitmap back: a bitmap can be selected into only one device context at a time
    // and cannot be deleted while it is selected.
    plat::selectObject(frameMemDc, old);
}

void BlitViewerBitmap(const char* name, std::int32_t x, std::int32_t y) {
    const plat::Size s = BitmapSize(name);
    RepaintFromBitmap(name, 0, 0, {x, y, x + s.cx, y + s.cy});
}

bool ViewerBarsPainted() { return barsPainted.load(); }

// Draws back to front: the strip along the top, the border pieces, then the button bars over the
// border, and last the slider and the texts. The bars overwrite tiled border, so changing the
// order would hide them.
void PaintViewerFrame() {
    if (frameDc == plat::kNoHandle) return;
    const ViewerLayout& l = viewerLayout;
    // Held for the whole paint so that no other thread's drawing lands between the background and
    // what goes on top of it.
    std::lock_guard hold(viewerDcLock);
    const std::int32_t w = l.clientWidth, h = l.clientHeight;
    BlitViewerBitmap("Viewer_Left_Client_Y_Bit", 0, 0);
    const std::int32_t leftStrip = BitmapSize("Viewer_Left_Client_Y_Bit").cx;
    TileBitmap("Viewer_Center_Client_Y_Bit", leftStrip, 0, l.rightStripX, 0, true);
    BlitViewerBitmap("Viewer_Right_Client_Y_Bit", l.rightStripX, 0);
    BlitViewerBitmap("Viewer_C_Status_Client_Y_Bit", l.statusX, 0);
    const std::int32_t y = l.stripHeight;
    const plat::Size tl = BitmapSize("Viewer_Top_Left_Bit"), tr = BitmapSize("Viewer_Top_Right_Bit");
    const plat::Size bl = BitmapSize("Viewer_Bottom_Left_Bit"), br = BitmapSize("Viewer_Bottom_Right_Bit");
    BlitViewerBitmap("Viewer_Top_Left_Bit", 0, y);
    TileBitmap("Viewer_Top_Bit", tl.cx, y, w - tr.cx, 0, true);
    BlitViewerBitmap("Viewer_Top_Right_Bit", w - tr.cx, y);
    TileBitmap("Viewer_Left_Bit", 0, y + tl.cy, 0, h - bl.cy, false);
    TileBitmap("Viewer_Right_Bit", w - l.rightWidth, y + tr.cy, 0, h - br.cy, false);
    BlitViewerBitmap("Viewer_Bottom_Left_Bit", 0, h - bl.cy);
    TileBitmap("Viewer_Bottom_Bit", bl.cx, h - l.bottomHeight, w - br.cx, 0, true);
    BlitViewerBitmap("Viewer_Bottom_Right_Bit", w - br.cx, h - br.cy);
    BlitViewerBitmap("Viewer_Top_Btn_Bar_Bit", l.barsX, l.topBarY);
    BlitViewerBitmap("Viewer_Bottom_Btn_Bar_Bit", l.barsX, l.bottomBarY);
    barsPainted.store(true);
    DrawSlider(false);
    if (viewerEditMode.load() != 0) {
        const plat::Rect e = ControlRect(ViewerControl::EditMode);
        BlitViewerBitmap("Viewer_Edit_On_Bit", e.left, e.top);
        ShowFrameNumberLed(editFrame.load(), true);
        ShowInOutText(editInMark, editOutMark, false);
    } else {
        ShowTimecodeLed(true);
    }
}

// Brings everything that depends on the frame's position or size up to date: the display window,
// the stored rectangles and the layout values. The display is a popup and not a child, so it does
// not follow the frame by itself and must be placed in screen coordinates after each move or
// resize.
void RelayoutViewer() {
    if (frameWindow == plat::kNoHandle) return;
    plat::Rect r;
    plat::getWindowRect(frameWindow, r);
    const plat::Rect kept = KeepFrameOnDesktop(r, extendedMonitorOn.load() != 0);
    if (kept.left != r.left || kept.top != r.top)
        plat::setWindowPos(frameWindow, plat::kNoHandle, kept.left, kept.top, 0, 0,
                           plat::kPosNoSize | plat::kPosNoZOrder | plat::kPosNoActivate);
    // Read again because the move above may have changed the position, and viewerRect must record
    // where the frame really is.
    plat::getWindowRect(frameWindow, r);
    // The reference aspect for the next sizing drag. It stays fixed until the next relayout.
    lastFrameSize = plat::Size{r.width(), r.height()};
    plat::Rect client;
    plat::getClientRect(frameWindow, client);
    plat::Point origin{0, 0};
    plat::clientToScreen(frameWindow, origin);
    const ViewerLayout& l = viewerLayout;
    // Clamped because a client area smaller than the borders would give a negative size.
    const std::int32_t dw = std::max(0, client.width() - l.leftWidth - l.rightWidth);
    const std::int32_t dh = std::max(0, client.height() - l.stripHeight - l.topHeight - l.bottomHeight);
    if (displayWindow != plat::kNoHandle)
        plat::setWindowPos(displayWindow, plat::kNoHandle, origin.x + l.displayX, origin.y + l.displayY, dw, dh,
                           plat::kPosNoZOrder | plat::kPosNoActivate);
    display.displayRect = plat::Rect{origin.x + l.displayX, origin.y + l.displayY, origin.x + l.displayX + dw,
                                     origin.y + l.displayY + dh};
    viewerRect[0] = r.left;
    viewerRect[1] = r.top;
    viewerRect[2] = r.width();
    viewerRect[3] = r.height();
    // Must come before the repaint is requested, as PaintViewerFrame draws from these values.
    ComputeLayoutValues(client.width(), client.height());
    plat::invalidateRect(frameWindow, nullptr, false);
    if (displayWindow != plat::kNoHandle) plat::invalidateRect(displayWindow, nullptr, false);
}

// Constants come first because the default size needs them, then the frame with its contexts, then
// the display window, which the frame owns. RelayoutViewer runs once both exist.
void CreateViewerWindows() {
    ComputeViewerConstants();
    plat::Rect r;
    const plat::Size screen = plat::screenSize();
    // The stored rectangle comes from a session block or the preferences
    // file: one that is no rectangle inside a word opens the frame centred,
    // and one larger than the screen is held to the screen's size.
    const std::int32_t storedWidth = std::min(viewerRect[2], screen.cx), storedHeight = std::min(viewerRect[3], screen.cy);
    // Summed in 64 bits so that a stored left near the 32-bit limit is detected instead of
    // overflowing.
    const std::int64_t right = std::int64_t(viewerRect[0]) + storedWidth;
    const std::int64_t bottom = std::int64_t(viewerRect[1]) + storedHeight;
    if (storedWidth > 0 && storedHeight > 0 && right <= INT32_MAX && bottom <= INT32_MAX) {
        r = plat::Rect{viewerRect[0], viewerRect[1], std::int32_t(right), std::int32_t(bottom)};
    } else {
        const std::int32_t w = viewerLayout.minWidth + 240, h = viewerLayout.minHeight + 160;
        r = plat::Rect{(screen.cx - w) / 2, (screen.cy - h) / 2, (screen.cx - w) / 2 + w, (screen.cy - h) / 2 + h};
        // Comma expressions store the default as left, top, width, height, so viewerRect is valid
        // even before the first relayout.
        viewerRect[0] = r.left, viewerRect[1] = r.top, viewerRect[2] = w, viewerRect[3] = h;
    }
    frameWindow = plat::createWindow(kFrameExStyle, "FX_PLUGIN", "", kFrameStyle, r.left, r.top, r.width(), r.height(),
                                     hostWindow, 0, moduleInstance, nullptr);
    if (frameWindow == plat::kNoHandle) return;
    {
        std::lock_guard hold(viewerDcLock);
        frameDc = plat::getDC(frameWindow);
        plat::setBkMode(frameDc, plat::kBkTransparent);
        if (font != plat::kNoHandle) plat::selectObject(frameDc, font);
        frameMemDc = plat::createCompatibleDc(frameDc);
    }
    // The 10 x 10 size is only a placeholder; RelayoutViewer gives the window its real place and
    // size.
    displayWindow = plat::createWindow(0, "FX_VIDEO_DISPLAY", "", plat::kStylePopup, 0, 0, 10, 10, frameWindow, 0,
                                       moduleInstance, nullptr);
    if (displayWindow != plat::kNoHandle) {
        std::lock_guard hold(viewerDcLock);
        displayDc = plat::getDC(displayWindow);
        plat::setBkMode(displayDc, plat::kBkTransparent);
        plat::setTextColor(displayDc, plat::rgb(255, 255, 255));
        if (font != plat::kNoHandle) plat::selectObject(displayDc, font);
    }
    RelayoutViewer();
    // Created after the relayout and not touched by it, so it keeps its placeholder size.
    extMonitor.hidden = plat::createWindow(0, "FX_VIDEO_DISPLAY", "", plat::kStylePopup, 0, 0, 10, 10, frameWindow, 0,
                                           moduleInstance, nullptr);
}

// Safe to call with no frame open, when it only closes the edit file. Otherwise it saves the
// frame's rectangle for the next CreateViewerWindows, gives up the device contexts while their
// windows still exist, and destroys the windows last.
void DestroyViewerWindows() {
    CloseEditModeFile();
    if (frameWindow == plat::kNoHandle) return;
    plat::Rect r;
    plat::getWindowRect(frameWindow, r);
    viewerRect[0] = r.left, viewerRect[1] = r.top, viewerRect[2] = r.width(), viewerRect[3] = r.height();
    {
        std::lock_guard hold(viewerDcLock);
        // The memory context was created and must be deleted; the other two were borrowed from
        // their windows and must be released.
        if (frameMemDc != plat::kNoHandle) plat::deleteDc(frameMemDc);
        if (frameDc != plat::kNoHandle) plat::releaseDC(frameWindow, frameDc);
        if (displayDc != plat::kNoHandle) plat::releaseDC(displayWindow, displayDc);
        frameDc = frameMemDc = displayDc = plat::kNoHandle;
    }
    // The globals are cleared before any window is destroyed, so messages sent during destruction
    // find no current viewer. The owned windows go before the frame, because destroying an owner
    // also destroys what it owns and would leave stale handles in the loop.
    const plat::WindowH frame = frameWindow, shown = displayWindow, hidden = extMonitor.hidden;
    frameWindow = displayWindow = extMonitor.hidden = plat::kNoHandle;
    barsPainted.store(false);
    for (plat::WindowH w : {shown, hidden, frame})
        if (w != plat::kNoHandle) plat::destroyWindow(w);
}

// Handles and contexts stay valid, so the viewer can be shown again without being rebuilt.
// viewerVisible is left to the caller.
void HideViewerWindows() {
    if (displayWindow != plat::kNoHandle) plat::showWindow(displayWindow, plat::kShowHide);
    if (frameWindow != plat::kNoHandle) plat::showWindow(frameWindow, plat::kShowHide);
}

void EnableViewerWindows(bool enable) {
    if (frameWindow != plat::kNoHandle) plat::enableWindow(frameWindow, enable);
    if (displayWindow != plat::kNoHandle) plat::enableWindow(displayWindow, enable);
}

void InvalidateViewer() {
    if (frameWindow != plat::kNoHandle) plat::invalidateRect(frameWindow, nullptr, false);
    if (displayWindow != plat::kNoHandle) plat::invalidateRect(displayWindow, nullptr, false);
}

// Invalidating only queues a paint; updateWindow carries it out at once. That second step is taken
// only on the frame's own thread, since from another thread it would wait for the window's thread
// to paint.
void RefreshViewer() {
    InvalidateViewer();
    if (frameWindow != plat::kNoHandle && plat::getWindowThreadId(frameWindow) == plat::currentThreadId()) {
        plat::updateWindow(frameWindow);
        if (displayWindow != plat::kNoHandle) plat::updateWindow(displayWindow);
    }
}

// Restores the status background and then redraws the texts on it. The source offset 9, 25 is the
// corner of the Status rectangle within its bitmap, so the two must change together.
void RepaintStatusStrip() {
    if (frameDc == plat::kNoHandle) return;
    const plat::Rect s = ControlRect(ViewerControl::Status);
    RepaintFromBitmap("Viewer_C_Status_Client_Y_Bit", 9, 25, s);
    // The background has just covered the old glyphs, so the caches must forget them or unchanged
    // digits could be taken as still on screen.
    timecodeLedCache.invalidate();
    frameLedCache.invalidate();
    if (viewerEditMode.load() != 0) {
        ShowFrameNumberLed(editFrame.load(), true);
        ShowInOutText(editInMark, editOutMark, false);
    } else {
        ShowTimecodeLed(true);
    }
}

// Puts the frame at 2, 2 on the primary screen whatever its size. Unlike the move in
// RelayoutViewer, this one may activate the window. The relayout afterwards brings the display
// window along.
void PullViewerOnScreen() {
    if (frameWindow == plat::kNoHandle) return;
    plat::Rect r;
    plat::getWindowRect(frameWindow, r);
    const plat::Rect kept = KeepFrameOnDesktop(plat::Rect{2, 2, 2 + r.width(), 2 + r.height()}, true);
    plat::setWindowPos(frameWindow, plat::kNoHandle, kept.left, kept.top, 0, 0, plat::kPosNoSize | plat::kPosNoZOrder);
    RelayoutViewer();
}

// Other messages are dispatched as usual while waiting, so handlers can run and change viewer
// state before this returns. The awaited message is removed without being dispatched, and 0 means
// the time ran out.
std::int32_t WaitForMessage(std::uint32_t ms, std::uint32_t message) {
    const std::uint32_t start = plat::tickCount();
    plat::Message msg{};
    // Unsigned subtraction stays right when the tick counter wraps: a start of 4294967290 and a
    // present count of 10 give 16. The time is checked only after the queue has been emptied, so a
    // busy queue can stretch the wait.
    while (plat::tickCount() - start < ms) {
        while (plat::peekMessage(msg, plat::kNoHandle, 0, 0, plat::kPeekRemove)) {
            if (msg.message == message) return 1;
            plat::translateMessage(msg);
            plat::dispatchMessage(msg);
        }
        plat::sleepMs(1);
    }
    return 0;
}

// Flashes a button by inverting it and then copying its area back from the bar's bitmap. It blocks
// the calling thread for the 60 ms in between.
void AnimateButton(ViewerControl control, const char* bitmap) {
    if (frameDc == plat::kNoHandle) return;
    const plat::Rect r = ControlRect(control);
    const ViewerLayout& l = viewerLayout;
    {
        // The lock is released before the sleep so that other threads can go on drawing.
        std::lock_guard hold(viewerDcLock);
        plat::invertRect(frameDc, r);
    }
    plat::sleepMs(60);
    // The bars were drawn at barsX and at their own y, so subtracting those turns the client
    // rectangle into a position in the bitmap.
    const bool top = std::string(bitmap) == "Viewer_Top_Btn_Bar_Bit";
    RepaintFromBitmap(bitmap, r.left - l.barsX, r.top - (top ? l.topBarY : l.bottomBarY), r);
}

// In this switch `return` means the click was used up, while `break` goes on to the code at the
// end that drags the frame. Transport buttons break until the bars have been painted.
void HandleViewerButtons(plat::Point p, bool shift, bool ctrl) {
    const bool busy = ViewerBusy();
    const bool playing = editPlaybackRunning.load() != 0;
    switch (HitViewerControl(p)) {
    case ViewerControl::Menu:
        // Tests the engine and not ViewerBusy, so the menu still opens during capture.
        if (engineState.load() == 0 && !playing) ShowViewerMenu();
        return;
    case ViewerControl::Track:
        SendRequest(kRequestSelectTrack, videoTrack);
        if (mtWindow != plat::kNoHandle) plat::setFocus(mtWindow);
        return;
    case ViewerControl::Close:
        HideViewerWindows();
        PostRequest(kRequestVideoHidden, 0);
        viewerVisible.store(0);
        return;
    case ViewerControl::EditMode:
        if (!busy && !playing) ToggleEditMode();
        return;
    case ViewerControl::Stop:
        if (!barsPainted.load()) break;
        // Layback is tested before capture, and the plain transport is stopped only when neither
        // is active. Play below uses the same order.
        if (laybackActive.load() != 0)
            StopLayback();
        else if (captureRunning.load() == 0)
            StopTransport();
        else
            StopCapture();
        return;
    case ViewerControl::Play:
        if (!barsPainted.load()) break;
        AnimateButton(ViewerControl::Play, "Viewer_Top_Btn_Bar_Bit");
        // During layback or capture the button toggles pause; otherwise playback starts on another
        // thread, with the shift and control states passed as the message's two parameters. A
        // click during running edit playback only flashes the button.
        if (laybackActive.load() != 0)
            ToggleLaybackPause();
        else if (captureRunning.load() != 0)
            ToggleCapturePause();
        else if (!playing)
            plat::postThreadMessage(playbackCaptureThread.id, kThreadEditPlayback, plat::WParam(shift), plat::LParam(ctrl));
        return;
    case ViewerControl::StepBack:
    case ViewerControl::StepForward: {
        if (!barsPainted.load()) break;
        const bool back = HitViewerControl(p) == ViewerControl::StepBack;
        if (!busy) AnimateButton(back ? ViewerControl::StepBack : ViewerControl::StepForward, "Viewer_Top_Btn_Bar_Bit");
        // During capture the forward button grabs one frame and the back button does nothing.
        if (captureRunning.load() != 0) {
            if (!back) CaptureOneFrame();
            return;
        }
        if (back)
            StepBack(shift, ctrl, false);
        else
            StepForward(shift, ctrl, false);
        return;
    }
    case ViewerControl::InMark:
    case ViewerControl::OutMark:
        if (!barsPainted.load()) break;
        // Marks belong to the edit file, so these buttons are inert on the timeline and during
        // capture.
        if (viewerEditMode.load() == 0 || captureRunning.load() != 0) return;
        AnimateButton(HitViewerControl(p), "Viewer_Top_Btn_Bar_Bit");
        if (HitViewerControl(p) == ViewerControl::InMark)
            SetInMark(ctrl);
        else
            SetOutMark(ctrl);
        return;
    case ViewerControl::Slider:
        if (!busy) {
            Jog(p.x, shift);
            // Keeps mouse moves coming to the frame when the pointer leaves it, until the
            // button-up handler ends the jog and releases the capture.
            plat::setCapture(frameWindow);
        }
        return;
    default: break;
    }
    // Anywhere else the frame moves as by its caption.
    plat::releaseCapture();
    plat::Point screen = p;
    // Non-client mouse messages carry screen coordinates, while the click came in client
    // coordinates.
    plat::clientToScreen(frameWindow, screen);
    plat::postMessage(frameWindow, plat::kMsgNcLButtonDown, plat::WParam(plat::kHitCaption),
                      plat::pointToParam(screen));
    plat::setFocus(frameWindow);
}

plat::LResult ViewerFrameWndProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    switch (m) {
    case plat::kMsgSize:
    case plat::kMsgExitSizeMove:
        // The end of a move is handled like a size change because the separate display window has
        // to be brought along.
        if (w == frameWindow) RelayoutViewer();
        break;
    case plat::kMsgSizing: {
        // The system passes the drag rectangle by pointer; changing it in place and returning 1
        // makes the drag use the changed one.
        auto* r = reinterpret_cast<plat::Rect*>(lp);
        if (r) *r = KeepSizingAspect(std::int32_t(wp), *r, lastFrameSize.cx, lastFrameSize.cy);
        return 1;
    }
    case plat::kMsgGetMinMaxInfo: {
        auto* info = reinterpret_cast<plat::MinMaxInfo*>(lp);
        if (info) info->minTrackSize = plat::Point{viewerLayout.minWidth, viewerLayout.minHeight};
        return 0;
    }
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        // The begin and end pair marks the window as painted, without which the paint message
        // would keep coming. The drawing itself goes through frameDc and so covers the whole
        // client area, not just the invalid part.
        plat::beginPaint(w, ps);
        if (w == frameWindow) PaintViewerFrame();
        plat::endPaint(w, ps);
        return 0;
    }
    // Claims the background is erased, which avoids a flash before the bitmaps cover it.
    case plat::kMsgEraseBackground: return 1;
    case plat::kMsgClose:
        if (w == frameWindow) DestroyViewerWindows();
        return 0;
    case plat::kMsgKeyDown:
        // Space is used up only during capture; otherwise it goes on to the default handling.
        if (wp == plat::kVkSpace && captureRunning.load() != 0) {
            CaptureOneFrame();
            return 0;
        }
        if (wp == plat::kVkLeft || wp == plat::kVkRight) {
            // Arrow keys are consumed even when the engine is running, but then no step is made.
            // Key messages do not carry the modifiers, so they are read from the key state, where
            // a negative value means pressed.
            if (engineState.load() == 0) {
                const bool shift = plat::getKeyState(plat::kVkShift) < 0, ctrl = plat::getKeyState(plat::kVkControl) < 0;
                if (wp == plat::kVkLeft)
                    StepBack(shift, ctrl, true);
                else
                    StepForward(shift, ctrl, true);
            }
            plat::setFocus(frameWindow);
            return 0;
        }
        break;
    case plat::kMsgLButtonDown:
        if (ConvertPanelOpen()) return 0;
        HandleViewerButtons(plat::Point{plat::xFromParam(lp), plat::yFromParam(lp)}, (wp & plat::kMkShift) != 0,
                            (wp & plat::kMkControl) != 0);
        return 0;
    case plat::kMsgMouseMove:
        if (JogActive()) Jog(plat::xFromParam(lp), (wp & plat::kMkShift) != 0);
        return 0;
    case plat::kMsgLButtonUp:
        // Done on every release, even without a jog, so the pointer cannot stay confined.
        plat::clipCursor(nullptr);
        if (JogActive()) {
            EndJog();
            plat::releaseCapture();
        }
        return 0;
    case kMsgConversionDone: HandleConversionEvents(); return 0;
    case kMsgExtractionDone: ContinueAudioExtraction(); return 0;
    case kMsgCaptureStopped: FinishCaptureStop(wp, lp); return 0;
    case kMsgNoFrame:
        if (viewerVisible.load() != 0 && displayWindow != plat::kNoHandle) {
            std::lock_guard hold(viewerDcLock);
            plat::Rect c;
            plat::getClientRect(displayWindow, c);
            plat::fillRect(displayDc, c, gdi.black != plat::kNoHandle ? gdi.black : plat::BrushH(0));
        }
        // The extended monitor is handled separately from the viewer window: it is filled from a
        // 320 x 240 source area even when the viewer is hidden.
        if (extendedMonitorOn.load() != 0 && extMonitor.black && display.primary) {
            const plat::Rect src{0, 0, 320, 240};
            display.primary->blt(&extMonitor.destination, extMonitor.black, &src);
        }
        return 0;
    case kMsgToggleOverlay: ToggleOverlayRender(); return 0;
    case kMsgToggleFireWire: ToggleFireWireRender(); return 0;
    case kMsgToggleExtended: ToggleExtendedMonitor(false); return 0;
    default: break;
    }
    return plat::defWindowProc(w, m, wp, lp);
}

plat::LResult VideoDisplayWndProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    switch (m) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        plat::beginPaint(w, ps);
        plat::endPaint(w, ps);
        // Any other window using this procedure is validated but gets no picture. While the engine
        // or a capture runs, no still frame is painted over the display either.
        if (w == displayWindow && engineState.load() == 0 && captureRunning.load() == 0) {
            if (viewerEditMode.load() != 0)
                PaintEditFrame();
            else
                PaintTimelineFrame();
        }
        return 0;
    }
    case plat::kMsgEraseBackground: return 1;
    case plat::kMsgRButtonDown:
        if (ConvertPanelOpen() || w != displayWindow) return 0;
        // With shift held, the frame is resized so that the display matches the video's size
        // exactly. The size message that follows runs RelayoutViewer, which resizes the display.
        // An unknown video size leaves the frame alone.
        if ((wp & plat::kMkShift) != 0) {
            const plat::Size v = ShownVideoSize();
            if (v.cx > 0 && v.cy > 0 && frameWindow != plat::kNoHandle)
                plat::setWindowPos(frameWindow, plat::kNoHandle, 0, 0, v.cx + viewerLayout.insetWidth,
                                   v.cy + viewerLayout.insetHeight, plat::kPosNoMove | plat::kPosNoZOrder);
            plat::setFocus(frameWindow);
        } else if (engineState.load() == 0 && editPlaybackRunning.load() == 0) {
            // The module lock is held for as long as ShowFileInfo runs.
            ModuleHold hold(moduleLock);
            ShowFileInfo();
        }
        return 0;
    case plat::kMsgLButtonDown: {
        if (ConvertPanelOpen() || frameWindow == plat::kNoHandle) return 0;
        // A drag on the picture is handed to the frame as a caption click, so the two windows move
        // as one. The point is converted from this window's client area, not the frame's.
        plat::Point screen{plat::xFromParam(lp), plat::yFromParam(lp)};
        plat::clientToScreen(w, screen);
        plat::postMessage(frameWindow, plat::kMsgNcLButtonDown, plat::WParam(plat::kHitCaption),
                          plat::pointToParam(screen));
        plat::setFocus(frameWindow);
        return 0;
    }
    default: break;
    }
    return plat::defWindowProc(w, m, wp, lp);
}

}  // namespace ocellar
