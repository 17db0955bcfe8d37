// What the viewer draws into its frame besides the skin: the LED digits,
// the In/Out text and bar, the slider, the dropped-frame line, the About box
// and the custom-convert panel.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/text.h"
#include "platform/fs/paths.h"
#include "platform/media/devices.h"
#include "platform/ui/cursor.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "videomodule/capture.h"
#include "videomodule/conversion.h"
#include "videomodule/file_graphs.h"
#include "videomodule/frame_display.h"
#include "videomodule/graph_services.h"
#include "videomodule/module_startup.h"
#include "videomodule/video_module.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"
#include "videomodule/viewer_windows.h"

namespace ocellar {

// Draws the changing parts of the viewer into the shared frameDc and runs the FX_PLUGIN_MSG
// windows, which show either the custom-convert panel or the About box. The frame drawing takes
// viewerDcLock; status texts, bar and slider clear old pixels by copying a piece of the skin back,
// while the LED texts remember the last glyph per position and blit only what changed. In the
// panel a click travels from PluginMsgWndProc to PanelClick, which edits viewerSettings in place
// and paints again, or closes the window and starts the work. aboutBox decides which content
// PaintPanel draws, so it must be set before the window is created.
LedCache timecodeLedCache;
LedCache frameLedCache;
CustomConvertPanel convertPanel;

namespace {

// Set once the panel's window exists and cleared before that window is destroyed; PluginMsgWndProc
// ignores clicks outside that span.
std::atomic<bool> panelOpen{false};
bool aboutBox = false;  // the message window shows the About box, not the panel

// A glyph without a loaded bitmap measures 0 x 0, so callers need no test of their own before
// using the width.
plat::Size GlyphSize(std::int32_t g) {
    const auto it = viewerBitmaps.find("LED_S_" + std::to_string(g));
    return it != viewerBitmaps.end() ? it->second.size : plat::Size{};
}

// Takes corners that both belong to the field and returns a rectangle whose right and bottom lie
// outside it. FieldRect(113, 19, 381, 41) becomes 113, 19, 382, 42, so with Inside a click at x
// 381 still hits and one at 382 does not.
plat::Rect FieldRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) { return {l, t, r + 1, b + 1}; }
// These rectangles are client coordinates of the panel bitmap, which is copied unscaled to 0, 0; a
// bitmap with another layout needs new numbers here, for the texts and the clicks alike.
const plat::Rect kVideoField = FieldRect(113, 19, 381, 41);
const plat::Rect kAudioField = FieldRect(113, 84, 381, 105);
const plat::Rect kDvTypeField = FieldRect(15, 19, 90, 41);
const plat::Rect kMuteField = FieldRect(15, 84, 90, 105);
const plat::Rect kCancelButton = FieldRect(12, 144, 81, 165);
const plat::Rect kStartButton = FieldRect(325, 144, 393, 165);

bool Inside(const plat::Rect& r, plat::Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The letter case of the codec name is ignored. This test decides whether the DV type field shows
// a type and can be clicked.
bool IsDvEncoder(const std::string& name) { return plat::equalNoCase(name, "DV Video Encoder"); }

// Draws through its own device context instead of one from beginPaint, so it can be called at any
// moment: from the paint message, after a click, or right after the window is shown.
void PaintPanel(plat::WindowH w) {
    const plat::DcH dc = plat::getDC(w);
    plat::setBkMode(dc, plat::kBkTransparent);
    if (font != plat::kNoHandle) plat::selectObject(dc, font);
    if (aboutBox) {
        plat::Rect c;
        plat::getClientRect(w, c);
        plat::fillRect(dc, c, gdi.lightGrey != plat::kNoHandle ? gdi.lightGrey : plat::BrushH(0));
        plat::setTextColor(dc, plat::rgb(0, 0, 0));
        plat::Rect t = c;
        plat::drawText(dc, std::string(kDisplayName) + "\nVideo Track Module", t, plat::kDtCenter | plat::kDtWordBreak);
        plat::releaseDC(w, dc);
        return;
    }
    {
        // The whole background is copied before the texts, which wipes the earlier choices; the
        // texts are drawn transparently and would otherwise pile up on each other.
        const plat::BitmapH b = ViewerBitmapOf("Viewer_Custom_Convert_Bit");
        const plat::DcH mem = plat::createCompatibleDc(dc);
        const plat::GdiObjectH old = plat::selectObject(mem, b);
        const plat::Size s = plat::bitmapSize(b);
        plat::bitBlt(dc, 0, 0, s.cx, s.cy, mem, 0, 0, plat::kSrcCopy);
        // The bitmap has to leave the memory context before that is deleted: it is shared with the
        // rest of the viewer, and GDI lets a bitmap be selected into only one context at a time.
        plat::selectObject(mem, old);
        plat::deleteDc(mem);
    }
    const CustomConvertPanel& p = convertPanel;
    const std::string video = viewerSettings.customVideoCodec.empty() ? "None" : viewerSettings.customVideoCodec;
    const std::string audio = viewerSettings.customAudioCodec.empty() ? "None" : viewerSettings.customAudioCodec;
    const bool dv = IsDvEncoder(viewerSettings.customVideoCodec);
    struct Field {
        plat::Rect r;
        std::string text;
        bool grey;
    };
    // The DV type reads Type-1 only for the value 1 and Type-2 for any other value, which matches
    // the toggle in PanelClick. With another encoder it shows dashes in grey, whatever the stored
    // type is.
    const Field fields[] = {
        {kVideoField, video, p.videoDisabled},
        {kAudioField, audio, p.audioDisabled},
        {kDvTypeField, dv ? (viewerSettings.customDvType == 1 ? "DV Type-1" : "DV Type-2") : "- - - -",
         p.dvTypeDisabled || !dv},
        {kMuteField, viewerSettings.customMuteAudio != 0 ? "Mute" : "Enabled", p.muteDisabled},
    };
    for (const Field& f : fields) {
        plat::setTextColor(dc, f.grey ? plat::rgb(128, 128, 128) : plat::rgb(0, 0, 0));
        plat::Rect t = f.r;
        plat::drawText(dc, f.text, t, plat::kDtCenter | plat::kDtWordBreak);
    }
    plat::releaseDC(w, dc);
}

// Inverting the same rectangle twice restores its pixels, so no repaint is needed. The 60 ms pause
// holds up the calling thread.
void AnimatePanelButton(plat::WindowH w, const plat::Rect& r) {
    const plat::DcH dc = plat::getDC(w);
    plat::invertRect(dc, r);
    plat::sleepMs(60);
    plat::invertRect(dc, r);
    plat::releaseDC(w, dc);
}

// Flag and handle are reset before destroyWindow, so messages sent during the destruction already
// find the panel closed.
void ClosePanel(plat::WindowH w) {
    panelOpen.store(false);
    if (noticeWindow == w) noticeWindow = plat::kNoHandle;
    plat::destroyWindow(w);
}

// Buttons are tested first and end the call; a field click changes one setting and falls through
// to the repaint at the end. A click on a disabled field or on bare background returns without
// painting.
void PanelClick(plat::WindowH w, plat::Point p) {
    CustomConvertPanel& c = convertPanel;
    const bool dv = IsDvEncoder(viewerSettings.customVideoCodec);
    if (Inside(kCancelButton, p)) {
        AnimatePanelButton(w, kCancelButton);
        ClosePanel(w);
        return;
    }
    if (Inside(kStartButton, p)) {
        AnimatePanelButton(w, kStartButton);
        // The panel is gone before the work starts. Its choices outlive it, because c refers to
        // the global convertPanel and the rest is in viewerSettings. Purpose 0 also needs edit
        // mode at this moment, and with any purpose other than 0 and 2 the button just closes the
        // panel.
        ClosePanel(w);
        // The conversion or the analog capture runs with the panel's choices.
        if (c.purpose == 0 && viewerEditMode.load() != 0)
            StartConversion(viewerSettings.customDvType, viewerSettings.customMuteAudio != 0);
        else if (c.purpose == 2)
            StartAnalogCapture(0, viewerSettings.customMuteAudio != 0);
        return;
    }
    if (Inside(kVideoField, p) && !c.videoDisabled) {
        char name[128]{};
        std::int32_t position = 0;
        ShowDeviceMenu(plat::kCategoryVideoCompressor, name, sizeof name, &position);
        // A name that is still empty after the menu keeps the earlier codec. The position is not
        // kept; the codec is remembered by name.
        if (name[0] != '\0') viewerSettings.customVideoCodec = name;
    } else if (Inside(kAudioField, p) && !c.audioDisabled) {
        char name[128]{};
        std::int32_t position = 0;
        ShowDeviceMenu(plat::kCategoryAudioCompressor, name, sizeof name, &position);
        if (name[0] != '\0') viewerSettings.customAudioCodec = name;
    } else if (Inside(kDvTypeField, p) && !c.dvTypeDisabled && dv) {
        viewerSettings.customDvType = viewerSettings.customDvType == 1 ? 2 : 1;
    } else if (Inside(kMuteField, p) && !c.muteDisabled) {
        viewerSettings.customMuteAudio = viewerSettings.customMuteAudio != 0 ? 0 : 1;
    } else {
        return;
    }
    PaintPanel(w);
}

}  // namespace

// The result is the number in the bitmap name LED_S_n: '7' gives 7 and ':' gives 10. A character
// without a glyph gives -1.
std::int32_t LedGlyphOf(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    switch (c) {
    case ':': return 10;
    case '.': return 11;
    case '<': return 12;
    case '>': return 13;
    case '-': return 14;
    case '+': return 15;
    default: return -1;
    }
}

// Returns how many positions changed their glyph. Going from 00:01:00:04 to 00:01:00:05 touches
// only the last one. The cache knows positions in the text but not pixels, so a caller must force
// when the text moves or its background has been painted over. At most 16 characters are handled.
std::int32_t DrawLedText(plat::DcH dc, const std::string& text, std::int32_t x, std::int32_t y, bool force,
                         LedCache& cache) {
    std::lock_guard hold(viewerDcLock);
    if (force) cache.invalidate();
    const plat::Size zero = GlyphSize(0);
    std::int32_t blitted = 0;
    for (std::size_t i = 0; i < text.size() && i < 16; ++i) {
        const std::int32_t g = LedGlyphOf(text[i]);
        if (g < 0) {
            // An unknown character takes no room, since x stays where it is, but its cache entry
            // is cleared so that a later glyph at this index is drawn.
            cache.glyph[i] = -1;
            continue;
        }
        // The colon keeps its own width; the other glyphs advance by the width of the zero, which
        // keeps digits from shifting as they change.
        const std::int32_t width = g == 10 ? GlyphSize(10).cx : zero.cx;
        if (cache.glyph[i] != g) {
            cache.glyph[i] = g;
            const plat::BitmapH b = ViewerBitmapOf("LED_S_" + std::to_string(g));
            if (dc != plat::kNoHandle && frameMemDc != plat::kNoHandle && b != plat::kNoHandle) {
                const plat::GdiObjectH old = plat::selectObject(frameMemDc, b);
                plat::bitBlt(dc, x, y, width, zero.cy, frameMemDc, 0, 0, plat::kSrcCopy);
                plat::selectObject(frameMemDc, old);
            }
            ++blitted;
        }
        x += width;
    }
    return blitted;
}

// Draws nothing while a capture runs. This text and the frame number start at different x, 2 and
// 22 past ledX, and so each has its own cache; after a switch from one to the other the new one
// must be forced, or glyphs it believes present stay undrawn.
void ShowTimecodeLed(bool force) {
    if (frameDc == plat::kNoHandle || captureRunning.load() != 0) return;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", timecode[0].load(), timecode[1].load(), timecode[2].load(),
                  timecode[3].load());
    DrawLedText(frameDc, text, viewerLayout.ledX + 2, viewerLayout.ledY, force, timecodeLedCache);
}

void ShowFrameNumberLed(std::uint32_t frame, bool force) {
    if (frameDc == plat::kNoHandle) return;
    char text[32];
    // Padded to six digits, so frame 42 shows as 000042 and every number up to 999999 fills the
    // same positions.
    std::snprintf(text, sizeof text, "%06u", frame);
    DrawLedText(frameDc, text, viewerLayout.ledX + 22, viewerLayout.ledY, force, frameLedCache);
}

void ShowInOutText(std::int32_t in, std::int32_t out, bool clearFirst) {
    if (frameDc == plat::kNoHandle) return;
    // DrawInOutBar takes this lock again while it is held here, so viewerDcLock has to be
    // recursive.
    std::lock_guard hold(viewerDcLock);
    const plat::Rect lower = ControlRect(ViewerControl::LowerStatus);
    if (clearFirst) RepaintFromBitmap("Viewer_C_Status_Client_Y_Bit", 9, 45, lower);
    // Without an edit graph the text is left out, but the clearing above and the bar below still
    // run.
    if (editMedia.graph) {
        char text[64];
        std::snprintf(text, sizeof text, "In / Out = %u / %u", std::uint32_t(in), std::uint32_t(out));
        plat::Rect r = ControlRect(ViewerControl::Status);
        plat::setTextColor(frameDc, plat::rgb(255, 255, 255));
        plat::drawText(frameDc, text, r, plat::kDtSingleLine | plat::kDtBottom | plat::kDtCenter);
    }
    DrawInOutBar(clearFirst);
}

// Maps the marks to pixels along the slider, three pixels high and just below it. With left 20,
// width 500 and total 1000, marks 100 and 300 give x 71 to 171. Marks beyond the file are clamped
// to its ends, and marks in reverse order give the same bar.
plat::Rect InOutBarSpan(std::int32_t in, std::int32_t out, std::int32_t total) {
    // A file without frames has no bar to place.
    if (in == out || total <= 0) return {};
    const std::int32_t left = SliderLeft(), width = SliderWidth();
    const double a = std::clamp(double(in) / double(total), 0.0, 1.0);
    const double b = std::clamp(double(out) / double(total), 0.0, 1.0);
    const std::int32_t x0 = left + 1 + std::int32_t(a * width), x1 = left + 1 + std::int32_t(b * width);
    const std::int32_t trackBottom = ControlRect(ViewerControl::Slider).bottom - 1;
    return plat::Rect{std::min(x0, x1), trackBottom + 4, std::max(x0, x1), trackBottom + 7};
}

void DrawInOutBar(bool clearFirst) {
    if (frameDc == plat::kNoHandle || viewerEditMode.load() == 0) return;
    std::lock_guard hold(viewerDcLock);
    const plat::Rect area = ControlRect(ViewerControl::InOutBar);
    if (clearFirst) RepaintFromBitmap("Viewer_Bottom_Btn_Bar_Bit", 6, 27, area);
    const plat::Rect bar = InOutBarSpan(editInMark, editOutMark, editTotalFrames);
    // An empty span, or one so short that both ends truncate to the same pixel, leaves just the
    // background.
    if (bar.width() > 0) plat::fillRect(frameDc, bar, gdi.darkRed);
}

// With width 400, position 250 of 1000 lies at SliderLeft() + 101. An empty timeline puts position
// 0 at the left end and any other position at the right end, which avoids the division by zero.
std::int32_t SliderLineX(std::int64_t position, std::int64_t length) {
    double fraction = 0.0;
    if (length == 0)
        fraction = position == 0 ? 0.0 : 1.0;
    else
        fraction = std::clamp(double(position) / double(length), 0.0, 1.0);
    return SliderLeft() + std::int32_t(std::trunc(fraction * SliderWidth())) + 1;
}

void DrawSlider(bool repaintBackground) {
    if (frameDc == plat::kNoHandle) return;
    std::int64_t position = 0, length = 0;
    if (viewerEditMode.load() != 0) {
        position = editFrame.load();
        length = editTotalFrames;
    } else {
        position = currentFrame.load();
        length = TimelineLength();
    }
    std::lock_guard hold(viewerDcLock);
    const plat::Rect track = ControlRect(ViewerControl::Slider);
    // The line is drawn over whatever is there, so without the background the line of the earlier
    // position stays visible.
    if (repaintBackground) RepaintFromBitmap("Viewer_Bottom_Btn_Bar_Bit", 7, 9, track);
    const std::int32_t x = SliderLineX(position, length);
    const plat::GdiObjectH old = plat::selectObject(frameDc, gdi.blackPen);
    plat::moveTo(frameDc, {x, track.top});
    plat::lineTo(frameDc, {x, track.bottom});
    plat::selectObject(frameDc, old);
}

// Uses the same line of the status area as the In/Out text, so each replaces the other; here the
// background is repainted on every call.
void DrawDroppedFrames(std::uint32_t dropped) {
    if (frameDc == plat::kNoHandle) return;
    std::lock_guard hold(viewerDcLock);
    const plat::Rect lower = ControlRect(ViewerControl::LowerStatus);
    RepaintFromBitmap("Viewer_C_Status_Client_Y_Bit", 9, 45, lower);
    char text[48];
    std::snprintf(text, sizeof text, "Dropped Frames = %u", dropped);
    plat::Rect r = ControlRect(ViewerControl::Status);
    plat::setTextColor(frameDc, plat::rgb(255, 255, 255));
    plat::drawText(frameDc, text, r, plat::kDtSingleLine | plat::kDtBottom | plat::kDtCenter);
}

bool ConvertPanelOpen() { return panelOpen.load(); }

// Returns 0 when the panel is up, and 1 when one is open already, there is no frame window, or the
// window could not be created. The choices are copied, so the caller's panel may be a local.
std::int32_t OpenCustomConvertPanel(const CustomConvertPanel& panel) {
    if (panelOpen.load() || frameWindow == plat::kNoHandle) return 1;
    convertPanel = panel;
    aboutBox = false;
    const plat::Size s = plat::bitmapSize(ViewerBitmapOf("Viewer_Custom_Convert_Bit"));
    plat::Rect f;
    plat::getWindowRect(frameWindow, f);
    // Centred over the frame: a panel 400 wide over a frame 600 wide at left 100 starts at x 200.
    const std::int32_t x = f.left + (f.width() - s.cx) / 2, y = f.top + (f.height() - s.cy) / 2;
    noticeWindow = plat::createWindow(plat::kExStyleTopmost, "FX_PLUGIN_MSG", "", plat::kStylePopup, x, y, s.cx, s.cy,
                                      frameWindow, 0, moduleInstance, nullptr);
    if (noticeWindow == plat::kNoHandle) return 1;
    panelOpen.store(true);
    plat::showWindow(noticeWindow, plat::kShowNormal);
    PaintPanel(noticeWindow);
    return 0;
}

// Runs its own message loop and returns only when the box is gone. The window is not stored in
// noticeWindow, which is how PluginMsgWndProc tells it from the panel.
void ShowViewerAboutBox() {
    if (frameWindow == plat::kNoHandle) return;
    plat::Rect f;
    plat::getWindowRect(frameWindow, f);
    const std::int32_t w = 280, h = 120;
    aboutBox = true;
    const plat::WindowH box =
        plat::createWindow(plat::kExStyleTopmost, "FX_PLUGIN_MSG", "About", plat::kStylePopup | plat::kStyleCaption,
                           f.left + (f.width() - w) / 2, f.top + (f.height() - h) / 2, w, h, frameWindow, 0,
                           moduleInstance, nullptr);
    if (box == plat::kNoHandle) {
        aboutBox = false;
        return;
    }
    plat::showWindow(box, plat::kShowNormal);
    PaintPanel(box);
    plat::Message msg{};
    while (plat::isWindow(box) && plat::getMessage(msg, plat::kNoHandle, 0, 0) > 0) {
        const std::uint32_t m = msg.message;
        // A key or a click in any window of this thread ends the box, and that message is dropped,
        // not dispatched, so it has no second effect in the viewer.
        if (m == plat::kMsgKeyDown || m == plat::kMsgLButtonDown || m == plat::kMsgRButtonDown ||
            m == plat::kMsgNcLButtonDown)
            break;
        plat::translateMessage(msg);
        plat::dispatchMessage(msg);
        if (m == plat::kMsgPaint && plat::isWindow(box)) PaintPanel(box);
    }
    // The box may already be destroyed here, by a close message dispatched in the loop.
    if (plat::isWindow(box)) plat::destroyWindow(box);
    aboutBox = false;
}

plat::LResult PluginMsgWndProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    switch (m) {
    case plat::kMsgPaint: {
        // The beginPaint and endPaint pair only validates the window; without it the paint message
        // would keep coming back. The drawing follows through PaintPanel's own context.
        plat::PaintStruct ps;
        plat::beginPaint(w, ps);
        plat::endPaint(w, ps);
        PaintPanel(w);
        return 0;
    }
    // Claims the erasing as done, so the background does not flash up before PaintPanel covers it.
    case plat::kMsgEraseBackground: return 1;
    case plat::kMsgLButtonDown:
        if (!aboutBox && panelOpen.load()) PanelClick(w, plat::Point{plat::xFromParam(lp), plat::yFromParam(lp)});
        return 0;
    case plat::kMsgClose:
        // Only the panel is closed by hand, because its flag and handle need resetting. The About
        // box goes on to the default procedure, which destroys it and so ends its loop.
        if (w == noticeWindow) {
            ClosePanel(w);
            return 0;
        }
        break;
    default: break;
    }
    return plat::defWindowProc(w, m, wp, lp);
}

}  // namespace ocellar
