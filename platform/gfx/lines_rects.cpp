// Filled, framed and inverted rectangles, focus rectangles, lines and pixels.
#include <algorithm>
#include <cstdlib>

#include "platform/base/errors.h"
#include "platform/gfx/gfx_internal.h"

namespace plat {

using namespace gfx_detail;

namespace gfx_detail {

// Clip rectangles are disjoint, so f gets each pixel of r that the clip lets through exactly once,
// as half-open spans [left, right) of a row. The inverting and XOR fills rely on this: a pixel
// visited twice would change back.
template <class F>
static void forClipped(const DrawScope& scope, const Rect& r, F f) {
    for (const Rect& c : scope.clip()) {
        Rect s = intersect(r, c);
        if (s.empty()) continue;
        for (std::int32_t y = s.top; y < s.bottom; ++y) f(y, s.left, s.right);
    }
}

// The table must not depend on the source, because 0 is passed in its place. Any kind other than
// Pattern is painted with brush.pixel, so callers have to filter out Null brushes themselves.
void fillStoreRect(const DrawScope& scope, const Rect& r, const BrushObject& brush, std::uint8_t rop3) {
    const Canvas& c = scope.canvas();
    const Point org = scope.state().brushOrg;
    const Point dev = scope.deviceOrigin();
    const bool solid = brush.kind != BrushObject::Kind::Pattern;
    forClipped(scope, r, [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
        if (solid) {
            const std::uint32_t pat = brush.pixel;
            // 0xF0 yields the pattern alone, so 32-bit rows can be filled without reading the
            // destination.
            if (rop3 == 0xF0 && c.bpp == 32) {
                std::fill(c.row32(y) + x0, c.row32(y) + x1, pat);
                return;
            }
            mapSpan(c, y, x0, x1, [&](std::int32_t, std::uint32_t d) { return mixRop3(rop3, pat, 0, d); });
        } else {
            mapSpan(c, y, x0, x1, [&](std::int32_t x, std::uint32_t d) {
                return mixRop3(rop3, brushPixelAt(brush, org, dev, x, y), 0, d);
            });
        }
    });
}

void fillStoreRectRop2(const DrawScope& scope, const Rect& r, const BrushObject& brush, int mode) {
    // Copy mode ignores the destination, so it goes through the ternary fill as 0xF0 and gains its
    // fast path.
    if (mode == kRop2CopyPen) return fillStoreRect(scope, r, brush, 0xF0);
    const Point org = scope.state().brushOrg;
    const Point dev = scope.deviceOrigin();
    forClipped(scope, r, [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
        mapSpan(scope.canvas(), y, x0, x1, [&](std::int32_t x, std::uint32_t d) {
            return mixRop2(mode, brushPixelAt(brush, org, dev, x, y), d);
        });
    });
}

}  // namespace gfx_detail

namespace {

// Pixels of a Bresenham line from a to b, b left out; f(x, y) for each.
template <class F>
void walkLine(Point a, Point b, F f) {
    // The caller keeps the points and the offset each below 2^24 in magnitude, so sums stay below
    // 2^25 and the doubled differences here fit in 32 bits.
    const std::int32_t dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    const bool xMajor = dx >= dy;
    const std::int32_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const std::int32_t stepX = a.x < b.x ? 1 : -1, stepY = a.y < b.y ? 1 : -1;
    std::int32_t x = a.x, y = a.y;
    // References onto x and y let one loop serve both steep and flat lines while f still receives
    // the point as (x, y).
    std::int32_t& along = xMajor ? x : y;
    std::int32_t& across = xMajor ? y : x;
    const std::int32_t alongStep = xMajor ? stepX : stepY, acrossStep = xMajor ? stepY : stepX;
    // From (0,0) to (4,2), major is 4, minor is 2 and err starts at 0. The walk gives (0,0),
    // (1,0), (2,1), (3,1) and stops before (4,2). When both ends are equal, major is 0 and nothing
    // is visited.
    std::int32_t err = 2 * minor - major;
    for (std::int32_t i = 0; i < major; ++i) {
        f(x, y);
        if (err > 0) {
            across += acrossStep;
            err -= 2 * major;
        }
        err += 2 * minor;
        along += alongStep;
    }
}

bool lineInRange(Point p) { return saneCoordinates(p.x, p.y); }

// Applies the pen in the line mode to each store pixel in points, once each.
void plotPen(const DrawScope& scope, std::vector<Point>& points) {
    const PenObject& pen = *scope.state().pen;
    const int mode = scope.state().rop2;
    const Canvas& c = scope.canvas();
    if (pen.width > 1) {
        // A wide pen is a square stamped at each point; a pixel is mixed once
        // however many stamps cover it, so XOR stays reversible.
        std::vector<Point> wide;
        // Width 3 gives offsets -1..1 and width 2 gives -1..0, so an even pen leans left and up.
        const std::int32_t lo = -(pen.width / 2), hi = pen.width - 1 - pen.width / 2;
        for (Point p : points)
            for (std::int32_t oy = lo; oy <= hi; ++oy)
                for (std::int32_t ox = lo; ox <= hi; ++ox) wide.push_back(Point{p.x + ox, p.y + oy});
        // std::unique drops only neighbouring duplicates, so equal points must first be sorted
        // next to each other.
        std::sort(wide.begin(), wide.end(), [](Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        wide.erase(std::unique(wide.begin(), wide.end()), wide.end());
        points.swap(wide);
    }
    // Canvas access has no bounds check of its own; the clip test is what keeps stamps that hang
    // over the edge out of memory beyond the store.
    for (Point p : points)
        if (scope.inClip(p.x, p.y)) c.set(p.x, p.y, mixRop2(mode, pen.pixel, c.get(p.x, p.y)));
}

// Draws segments from the current position through pts. Pixels of all segments are gathered first
// and plotted together, so a wide pen's stamps at a joint merge into one mix.
bool drawPath(DcH dc, const Point* pts, std::size_t count) {
    DrawScope scope(dc);
    if (!scope.valid()) return false;
    Point start = scope.state().position;
    std::vector<Point> pixels;
    const Point off = scope.offset();
    bool visible = scope.drawable() && scope.state().pen && scope.state().pen->style != kPenNull;
    // All points are checked before anything is drawn, so a refused call leaves both the pixels
    // and the current position as they were.
    for (std::size_t i = 0; i < count; ++i)
        if (!lineInRange(pts[i]) || !lineInRange(off)) {
            setLastError(kErrorInvalidParameter);
            return false;
        }
    // Only pixels a pen stamp could bring into the store are kept.
    const std::int32_t reach = visible ? scope.state().pen->width : 0;
    // The margin is the full pen width, more than a stamp extends from its centre, so no point
    // whose stamp touches the store is dropped.
    const Rect near{-reach, -reach, scope.canvas().width + reach, scope.canvas().height + reach};
    for (std::size_t i = 0; i < count; ++i) {
        // The first start comes from the context, not from pts, so the loop above has not checked
        // it. If it is out of range, only that first segment is skipped.
        if (visible && lineInRange(start))
            walkLine(Point{start.x + off.x, start.y + off.y}, Point{pts[i].x + off.x, pts[i].y + off.y},
                     [&](std::int32_t x, std::int32_t y) {
                         if (near.contains(Point{x, y})) pixels.push_back(Point{x, y});
                     });
        start = pts[i];
    }
    if (visible && !pixels.empty()) {
        // Afterwards pixels holds every pixel the pen's stamps covered.
        plotPen(scope, pixels);
        Rect box{pixels.front().x, pixels.front().y, pixels.front().x + 1, pixels.front().y + 1};
        for (Point p : pixels) box = unite(box, Rect{p.x, p.y, p.x + 1, p.y + 1});
        scope.noteDrawn(box);
    }
    // The scope holds a copy of the state, so the new position has to be written to the live
    // object under its lock. This happens even when nothing was visible, for example with a null
    // pen.
    if (auto obj = lookupDc(dc)) {
        std::lock_guard guard(obj->lock);
        obj->s.position = start;
    }
    return true;
}

// Runs paint(scope, brush) for a live context and brush with something to draw.
template <class F>
bool withBrush(DcH dc, BrushH brushH, const Rect& r, F paint) {
    auto brush = lookupBrush(brushH);
    DrawScope scope(dc);
    if (!scope.valid()) return false;
    if (!brush) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    // An empty clip or a null brush counts as success with nothing painted, unlike a bad handle.
    if (!scope.drawable() || brush->kind == BrushObject::Kind::Null) return true;
    paint(scope, *brush);
    scope.noteDrawn(scope.toStore(r));
    return true;
}

}  // namespace

bool fillRect(DcH dc, const Rect& r, BrushH brush) {
    return withBrush(dc, brush, r, [&](const DrawScope& scope, const BrushObject& b) {
        fillStoreRect(scope, scope.toStore(r), b, 0xF0);
    });
}

bool frameRect(DcH dc, const Rect& r, BrushH brush) {
    return withBrush(dc, brush, r, [&](const DrawScope& scope, const BrushObject& b) {
        // The edges share no pixel: a 3 by 3 frame is 3 + 3 + 1 + 1 = 8 pixels.
        forFrameEdges(scope.toStore(r), [&](const Rect& e) { fillStoreRect(scope, e, b, 0xF0); });
    });
}

bool invertRect(DcH dc, const Rect& r) {
    DrawScope scope(dc);
    if (!scope.valid()) return false;
    if (!scope.drawable()) return true;
    BrushObject none;
    // Table 0x55 is the inverted destination and ignores the brush, so a default one will do.
    // 0x123456 becomes 0xEDCBA9, and a second call brings it back.
    fillStoreRect(scope, scope.toStore(r), none, 0x55);
    scope.noteDrawn(scope.toStore(r));
    return true;
}

bool drawFocusRect(DcH dc, const Rect& r) {
    DrawScope scope(dc);
    if (!scope.valid()) return false;
    if (!scope.drawable() || r.empty()) return true;
    // Every other pixel, counted from the context's origin, inverted: the four
    // edges never share a pixel, so a second call takes the frame away.
    BrushObject dots;
    dots.kind = BrushObject::Kind::Pattern;
    dots.patternWidth = dots.patternHeight = 2;
    // White sits where x + y is even, counted from the brush origin. Under 0x5A (pattern XOR
    // destination) white inverts a pixel and 0 leaves it alone.
    dots.pattern = {0xFFFFFF, 0, 0, 0xFFFFFF};
    forFrameEdges(scope.toStore(r), [&](const Rect& e) { fillStoreRect(scope, e, dots, 0x5A); });
    scope.noteDrawn(scope.toStore(r));
    return true;
}

bool rectangle(DcH dc, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    DrawScope scope(dc);
    if (!scope.valid()) return false;
    // Corners may come in any order; from here on left <= right and top <= bottom.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (!scope.drawable()) return true;
    const DcState& st = scope.state();
    const bool pen = st.pen && st.pen->style != kPenNull;
    Rect s = scope.toStore(Rect{left, top, right, bottom});
    if (!pen) {
        // Without an outline the fill covers one pixel less to the right and below.
        if (st.brush && st.brush->kind != BrushObject::Kind::Null)
            fillStoreRectRop2(scope, Rect{s.left, s.top, s.right - 1, s.bottom - 1}, *st.brush, st.rop2);
        scope.noteDrawn(s);
        return true;
    }
    // The outline runs along the edge pixels with the pen centred on them; the
    // interior is what it leaves inside.
    const std::int32_t lo = -(st.pen->width / 2), hi = st.pen->width - 1 + lo;
    if (st.brush && st.brush->kind != BrushObject::Kind::Null)
        fillStoreRectRop2(scope, Rect{s.left + hi + 1, s.top + hi + 1, s.right - 1 + lo, s.bottom - 1 + lo}, *st.brush,
                          st.rop2);
    if (s.width() > 0 && s.height() > 0) {
        // The edge pixels, only as far as a pen stamp could reach into the store.
        std::vector<Point> outline;
        const std::int32_t x1 = s.right - 1, y1 = s.bottom - 1, reach = st.pen->width;
        const Rect near{-reach, -reach, scope.canvas().width + reach, scope.canvas().height + reach};
        // Each range is clipped alone by means of a one-pixel strip, so a box with huge
        // coordinates costs no more steps than the store's size plus the margin.
        const Rect cols = intersect(Rect{s.left, 0, s.right, 1}, Rect{near.left, 0, near.right, 1});
        const Rect rows = intersect(Rect{0, s.top, 1, s.bottom}, Rect{0, near.top, 1, near.bottom});
        for (std::int32_t x = cols.left; x < cols.right; ++x)
            for (std::int32_t y : {s.top, y1}) outline.push_back({x, y});
        for (std::int32_t y = rows.top; y < rows.bottom; ++y)
            for (std::int32_t x : {s.left, x1}) outline.push_back({x, y});
        // A one-pixel-high or wide box names some pixels twice; mix each once.
        std::sort(outline.begin(), outline.end(), [](Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        // Corners come out of both loops too: a 3 by 3 box lists 12 points and keeps 8. plotPen
        // removes duplicates only for wide pens, so it has to be done here.
        outline.erase(std::unique(outline.begin(), outline.end()), outline.end());
        plotPen(scope, outline);
    }
    const std::int32_t reach = st.pen->width;
    scope.noteDrawn(Rect{s.left - reach, s.top - reach, s.right + reach, s.bottom + reach});
    return true;
}

bool lineTo(DcH dc, Point to) { return drawPath(dc, &to, 1); }

bool polyline(DcH dc, const Point* points, std::size_t count) {
    if (!points || count == 0) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    // drawPath starts at the context's current position, so the first point must be made current
    // beforehand. A single point therefore only moves.
    if (!moveTo(dc, points[0])) return false;
    return count == 1 || drawPath(dc, points + 1, count - 1);
}

Color setPixel(DcH dc, Point at, Color c) {
    if (!saneCoordinates(at.x, at.y)) return kInvalidColor;
    DrawScope scope(dc);
    if (!scope.drawable()) return kInvalidColor;
    Point s{at.x + scope.offset().x, at.y + scope.offset().y};
    // The clip test must precede set, which writes without checking bounds.
    if (!scope.inClip(s.x, s.y)) return kInvalidColor;
    scope.canvas().set(s.x, s.y, pixelFromColor(c));
    scope.noteDrawn(Rect{s.x, s.y, s.x + 1, s.y + 1});
    // The colour is returned after its conversion to a pixel and back, not as it was passed in.
    return colorFromPixel(pixelFromColor(c));
}

Color getPixel(DcH dc, Point at) {
    if (!saneCoordinates(at.x, at.y)) return kInvalidColor;
    DrawScope scope(dc);
    if (!scope.drawable()) return kInvalidColor;
    Point s{at.x + scope.offset().x, at.y + scope.offset().y};
    // Pixels outside the clip cannot be read either; they give the same result as a bad context.
    if (!scope.inClip(s.x, s.y)) return kInvalidColor;
    return colorFromPixel(scope.canvas().get(s.x, s.y));
}

}  // namespace plat
