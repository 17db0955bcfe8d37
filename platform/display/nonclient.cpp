// Frames are drawn from the outside in: the face colour under the whole
// non-client band, the raised rings of a sizing or dialog frame (or the black
// ring of a plain border), then the caption and the menu bar. Widths come from
// nonClientInsets, the same source the window rectangles were made from.
#include "platform/display/nonclient.h"

#include <algorithm>
#include <string>

#include "platform/display/caption_text.h"
#include "platform/display/compose.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"

namespace plat {
namespace {

struct RingColours {
    std::uint32_t topLeft;
    std::uint32_t bottomRight;
};

void drawRing(Surface& screen, const Rect& r, const Rect& clip, RingColours c) {
    if (r.empty()) return;
    fillClipped(screen, Rect{r.left, r.top, r.right, r.top + 1}, clip, c.topLeft);
    fillClipped(screen, Rect{r.left, r.top + 1, r.left + 1, r.bottom}, clip, c.topLeft);
    fillClipped(screen, Rect{r.left + 1, r.bottom - 1, r.right, r.bottom}, clip, c.bottomRight);
    fillClipped(screen, Rect{r.right - 1, r.top + 1, r.right, r.bottom - 1}, clip, c.bottomRight);
}

Rect inset(const Rect& r, std::int32_t by) { return Rect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

bool raisedFrame(const WindowView& v) {
    return (v.style & (kStyleThickFrame | kStyleDialogFrame)) || (v.exStyle & kExStyleDialogModalFrame);
}

// The painter draws the whole bar; when only part of it is being composed it
// draws into a bar of its own, of which that part is copied.
void paintMenuBarClipped(MenuBarPainter paint, Surface& screen, const WindowView& view, const Rect& clip) {
    const Rect& bar = view.menuBarRect;
    Surface scratch(bar.width(), bar.height());
    paint(view.window, scratch, Rect{0, 0, bar.width(), bar.height()});
    const Rect r = intersect(intersect(bar, clip), Rect{0, 0, screen.width, screen.height});
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
        const std::uint32_t* from = scratch.row(y - bar.top) + (r.left - bar.left);
        std::copy(from, from + r.width(), screen.row(y) + r.left);
    }
}

}  // namespace

void fillClipped(Surface& screen, const Rect& r, const Rect& clip, std::uint32_t pixel) {
    Rect f = intersect(intersect(r, clip), Rect{0, 0, screen.width, screen.height});
    if (f.empty()) return;
    for (std::int32_t y = f.top; y < f.bottom; ++y) std::fill_n(screen.row(y) + f.left, f.width(), pixel);
}

void drawNonClient(Surface& screen, const WindowView& view, const Rect& clip) {
    const Rect& w = view.windowRect;
    const Rect& c = view.clientRect;
    if (w == c) return;

    // The band around the client area, as four strips.
    fillClipped(screen, Rect{w.left, w.top, w.right, c.top}, clip, kFrameFacePixel);
    fillClipped(screen, Rect{w.left, c.bottom, w.right, w.bottom}, clip, kFrameFacePixel);
    fillClipped(screen, Rect{w.left, c.top, c.left, c.bottom}, clip, kFrameFacePixel);
    fillClipped(screen, Rect{c.right, c.top, w.right, c.bottom}, clip, kFrameFacePixel);

    const std::int32_t frame = nonClientInsets(view.style, view.exStyle, view.hasMenuBar).left;
    if (raisedFrame(view)) {
        if (frame >= 1) drawRing(screen, w, clip, {kFrameFacePixel, kFrameDarkPixel});
        if (frame >= 2) drawRing(screen, inset(w, 1), clip, {kFrameLightPixel, kFrameShadowPixel});
    } else if (view.style & kStyleBorder) {
        for (std::int32_t i = 0; i < frame; ++i) drawRing(screen, inset(w, i), clip, {kBorderPixel, kBorderPixel});
    }

    if ((view.style & kStyleCaption) == kStyleCaption) {
        Rect caption{w.left + frame, w.top + frame, w.right - frame, w.top + frame + kCaptionHeight};
        fillClipped(screen, caption, clip, view.active ? kActiveCaptionPixel : kInactiveCaptionPixel);
        drawCaptionText(screen, view.window, caption, clip);
    }

    if (view.hasMenuBar && !view.menuBarRect.empty() && !intersect(view.menuBarRect, clip).empty()) {
        MenuBarPainter paint = menuBarPainter();
        if (!paint) fillClipped(screen, view.menuBarRect, clip, kMenuBarPixel);
        else if (intersect(view.menuBarRect, clip) == view.menuBarRect) paint(view.window, screen, view.menuBarRect);
        else paintMenuBarClipped(paint, screen, view, clip);
    }
}

}  // namespace plat
