// Text of the controls: DejaVu Sans at the desktop's usual size, measured
// through one memory context of our own so that any thread may measure.
#include <mutex>

#include "platform/controls/controls.h"
#include "platform/controls/controls_internal.h"
#include "platform/gfx/clip.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"

namespace plat::controls_detail {
namespace {

// One memory context shared by all measuring threads. Selecting a font and reading its sizes are
// separate calls on the same context, so the lock must be held across both, or another thread's
// font could be measured instead.
struct Measurer {
    std::mutex lock;
    DcH dc = createCompatibleDc(kNoHandle);
};
// Created on first use and never deleted, so a thread still measuring while the process exits does
// not meet a destroyed mutex.
Measurer& measurer() {
    static Measurer* m = new Measurer;
    return *m;
}

TextMetrics metricsOf(FontH font) {
    Measurer& m = measurer();
    std::lock_guard guard(m.lock);
    GdiObjectH old = selectObject(m.dc, font ? font : defaultControlFont());
    TextMetrics tm;
    getTextMetrics(m.dc, tm);
    // The previous font goes back before the lock is released, so the shared context does not keep
    // holding a caller's font.
    if (old) selectObject(m.dc, old);
    return tm;
}

// Draws with font and colour selected for the call only.
template <class F>
void withText(DcH dc, FontH font, Color c, F draw) {
    GdiObjectH oldFont = selectObject(dc, font ? font : defaultControlFont());
    Color oldColor = setTextColor(dc, c);
    int oldMode = setBkMode(dc, kBkTransparent);
    draw();
    setBkMode(dc, oldMode);
    setTextColor(dc, oldColor);
    if (oldFont) selectObject(dc, oldFont);
}

}  // namespace

}  // namespace plat::controls_detail

namespace plat {

// A negative height asks for the character height rather than the cell height. Every caller gets
// this same handle, so none of them may delete it.
FontH standardControlFont() {
    static FontH font = createFont(-12, 0, kWeightNormal, false, false, kPitchVariable | kFamilySwiss, "DejaVu Sans");
    return font;
}

}  // namespace plat

namespace plat::controls_detail {

FontH defaultControlFont() { return standardControlFont(); }

std::int32_t fontLineHeight(FontH font) { return metricsOf(font).height; }
std::int32_t fontAverageCharWidth(FontH font) { return metricsOf(font).aveCharWidth; }

// With no context given, the shared one is used under its lock; otherwise the caller's context is
// borrowed and gets its old font back. A null font means the default one in both cases.
std::int32_t textWidthIn(DcH dc, FontH font, std::string_view text) {
    Size size;
    if (!dc) {
        Measurer& m = measurer();
        std::lock_guard guard(m.lock);
        GdiObjectH old = selectObject(m.dc, font ? font : defaultControlFont());
        getTextExtent(m.dc, text, size);
        if (old) selectObject(m.dc, old);
        return size.cx;
    }
    GdiObjectH old = selectObject(dc, font ? font : defaultControlFont());
    getTextExtent(dc, text, size);
    if (old) selectObject(dc, old);
    return size.cx;
}

void drawTextLine(DcH dc, FontH font, std::string_view text, const Rect& r, std::uint32_t align, Color c) {
    if (text.empty() || r.empty()) return;
    std::uint32_t flags = kDtSingleLine | kDtVCenter;
    if (align & kTextCenter) flags |= kDtCenter;
    if (align & kTextRight) flags |= kDtRight;
    if (align & kTextEllipsis) flags |= kDtEndEllipsis;
    // Unless the caller asks for mnemonics, an ampersand is drawn as it stands: "&Open" shows the
    // sign instead of underlining the O.
    if (!(align & kTextMnemonic)) flags |= kDtNoPrefix;
    withText(dc, font, c, [&] {
        Rect box = r;
        drawText(dc, text, box, flags);
    });
}

void drawTextAt(DcH dc, FontH font, std::string_view text, Point at, const Rect& clip, Color c) {
    if (text.empty() || clip.empty()) return;
    Rect before;
    // The clip box must be read before the next call narrows it, since it is what gets put back
    // after drawing. When it cannot be read, the clip is removed altogether at the end.
    bool hadClip = getClipBox(dc, before) != kRegionError;
    intersectClipRect(dc, clip);
    withText(dc, font, c, [&] { textOut(dc, at.x, at.y, text); });
    if (hadClip)
        selectClipRect(dc, &before);
    else
        selectClipRect(dc, nullptr);
}

}  // namespace plat::controls_detail
