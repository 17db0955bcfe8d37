// The drawing steps of the controls over the graphics layer: solid fills and
// frames from a small cache of brushes and pens, bevels, glyphs drawn as
// pixel rows, and text in the controls' font.
#include <map>
#include <mutex>

#include "platform/controls/controls_internal.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/stock.h"
#include "platform/ui/send_post.h"

namespace plat::controls_detail {

namespace {

// Brushes and pens of the controls' colours live for the process.
struct Cache {
    std::mutex lock;
    std::map<Color, BrushH> brushes;
    std::map<Color, PenH> pens;
};
Cache& cache() {
    static Cache* c = new Cache;
    return *c;
}

PenH penFor(Color c) {
    std::lock_guard guard(cache().lock);
    PenH& p = cache().pens[c];
    if (!p) p = createPen(kPenSolid, 1, c);
    return p;
}

constexpr Color kColorLight = 0x00E3E3E3;

}  // namespace

BrushH solidBrushFor(Color c) {
    std::lock_guard guard(cache().lock);
    BrushH& b = cache().brushes[c];
    if (!b) b = createSolidBrush(c);
    return b;
}

void fillSolid(DcH dc, const Rect& r, Color c) {
    if (!r.empty()) fillRect(dc, r, solidBrushFor(c));
}

void fillWithBrush(DcH dc, const Rect& r, BrushH brush) {
    if (!r.empty()) fillRect(dc, r, brush ? brush : solidBrushFor(kColorWindow));
}

void frameSolid(DcH dc, const Rect& r, Color c) {
    if (!r.empty()) frameRect(dc, r, solidBrushFor(c));
}

void drawLine(DcH dc, Point from, Point to, Color c) {
    GdiObjectH old = selectObject(dc, penFor(c));
    moveTo(dc, from);
    lineTo(dc, to);
    setPixel(dc, to, c);
    if (old) selectObject(dc, old);
}

void drawBevel(DcH dc, const Rect& r, bool sunken) {
    if (r.width() < 2 || r.height() < 2) return;
    // Outer and inner rings: light from the top left, shadow at the bottom right.
    const Color outerLight = sunken ? kColorShadow : kColorLight;
    const Color outerDark = sunken ? kColorWindow : kColorDarkShadow;
    const Color innerLight = sunken ? kColorDarkShadow : kColorWindow;
    const Color innerDark = sunken ? kColorLight : kColorShadow;
    auto ring = [&](const Rect& q, Color light, Color dark) {
        fillSolid(dc, Rect{q.left, q.top, q.right - 1, q.top + 1}, light);
        fillSolid(dc, Rect{q.left, q.top, q.left + 1, q.bottom - 1}, light);
        fillSolid(dc, Rect{q.left, q.bottom - 1, q.right, q.bottom}, dark);
        fillSolid(dc, Rect{q.right - 1, q.top, q.right, q.bottom}, dark);
    };
    ring(r, outerLight, outerDark);
    if (r.width() > 4 && r.height() > 4) ring(Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, innerLight, innerDark);
}

void drawCheckMark(DcH dc, const Rect& box, Color c) {
    // A tick two pixels thick: down from the left third, then up to the right.
    std::int32_t w = box.width(), h = box.height();
    if (w < 5 || h < 5) return;
    Point a{box.left + 1, box.top + h / 2 - 1};
    Point b{box.left + w / 3 + 1, box.bottom - 3};
    Point e{box.right - 2, box.top + 1};
    for (std::int32_t dy = 0; dy < 2; ++dy) {
        drawLine(dc, Point{a.x, a.y + dy}, Point{b.x, b.y + dy}, c);
        drawLine(dc, Point{b.x, b.y + dy}, Point{e.x, e.y + dy}, c);
    }
}

void drawArrow(DcH dc, const Rect& r, ArrowDir dir, Color c) {
    // A solid triangle four rows deep, centred.
    const std::int32_t depth = 4;
    std::int32_t cx = r.left + r.width() / 2, cy = r.top + r.height() / 2;
    for (std::int32_t i = 0; i < depth; ++i) {
        std::int32_t half = depth - 1 - i;
        switch (dir) {
        case ArrowDir::Down: fillSolid(dc, Rect{cx - half - 1, cy - 2 + i, cx + half, cy - 1 + i}, c); break;
        case ArrowDir::Up: fillSolid(dc, Rect{cx - half - 1, cy + 1 - i, cx + half, cy + 2 - i}, c); break;
        case ArrowDir::Right: fillSolid(dc, Rect{cx - 2 + i, cy - half - 1, cx - 1 + i, cy + half}, c); break;
        case ArrowDir::Left: fillSolid(dc, Rect{cx + 1 - i, cy - half - 1, cx + 2 - i, cy + half}, c); break;
        }
    }
}

void setDcTextColor(DcH dc, Color c) { setTextColor(dc, c); }
void setDcBackColor(DcH dc, Color c) { setBkColor(dc, c); }
Color dcTextColor(DcH dc) { return textColor(dc); }
Color dcBackColor(DcH dc) { return bkColor(dc); }

}  // namespace plat::controls_detail
