// Block transfers: plain and stretched blits between any two stores, and
// pattern blits. Rows are read into 0x00RRGGBB spans, so 24- and 32-bit stores
// mix freely; copies into 32-bit rows convert straight into place.
#include <algorithm>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/gfx_internal.h"

namespace plat {

using namespace gfx_detail;

namespace {

// Moves pixel rectangles between two device contexts, or fills one from its brush, under a raster
// code reduced to an 8-bit truth table. A table that does not read the source goes to the brush
// fill; the others open both contexts, lock them as a pair and translate logical rectangles into
// store coordinates. Source rows then come through a row reader as 0x00RRGGBB spans and are mixed
// into each clip rectangle of the destination. When both contexts share a store, the source part
// must be copied before the first write, and that copy is made when the row reader is constructed.
constexpr std::uint8_t tableOf(std::uint32_t rop) { return std::uint8_t(rop >> 16); }
// Whether a truth table depends on the source, or on the pattern.
constexpr bool readsSource(std::uint8_t t) { return (((t >> 2) ^ t) & 0x33) != 0; }
// The pattern selects the high or low half of the table, so equal halves mean it has no effect.
// For 0xF0 the halves are F and 0, which differ; for 0xCC both are C, so no brush is needed.
constexpr bool readsPattern(std::uint8_t t) { return (((t >> 4) ^ t) & 0x0F) != 0; }

// The source of a transfer: its canvas, or for a transfer within one store a
// copy of the part read, taken before anything is written.
class SourceRows {
public:
    // The snapshot is taken here, so construct this before writing to the destination. The canvas
    // is kept by reference and must outlive the object.
    SourceRows(const Canvas& canvas, const Rect& area, bool snapshot) : canvas_(canvas), area_(area), snap_(snapshot) {
        if (!snap_ || area.empty()) return;
        copy_.resize(std::size_t(area.width()) * std::size_t(area.height()));
        for (std::int32_t y = area.top; y < area.bottom; ++y)
            canvas.readSpan(y, area.left, area.right, copy_.data() + std::size_t(y - area.top) * area.width());
    }
    bool direct() const { return !snap_; }
    // Pixels [x0, x1) of source row y; all inside the area.
    const std::uint32_t* row(std::int32_t y, std::int32_t x0, std::int32_t x1, std::vector<std::uint32_t>& scratch) const {
        // A snapshot row is a pointer into the copy and leaves scratch alone. A direct row lives
        // in scratch, so it lasts only until the next call with the same vector.
        if (snap_) return copy_.data() + std::size_t(y - area_.top) * area_.width() + (x0 - area_.left);
        scratch.resize(std::size_t(x1 - x0));
        canvas_.readSpan(y, x0, x1, scratch.data());
        return scratch.data();
    }

private:
    const Canvas& canvas_;
    Rect area_;
    bool snap_;
    std::vector<std::uint32_t> copy_;
};

// A negative extent runs left or up from the start point. With x = 10 and w = -4 the result spans
// 6 to 10.
Rect extentRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    return Rect{x, y, x + w, y + h};
}

// Two contexts share a store when they hold the same lock pointer. A null lock does not count as a
// match.
bool sameStore(const DrawScope& a, const DrawScope& b) { return a.storeLock() && a.storeLock() == b.storeLock(); }

// Mixes one destination row span with source pixels under a raster table.
void mixRow(const DrawScope& d, std::int32_t y, std::int32_t x0, std::int32_t x1, const std::uint32_t* src,
            std::uint8_t table) {
    const Canvas& c = d.canvas();
    if (table == 0xCC) {
        c.writeSpan(y, x0, x1, src);
        return;
    }
    // Only 32-bit rows can be mixed in place as whole words. The mask in the loop matters for
    // results such as ~s, which would otherwise set the spare top byte.
    if (c.bpp == 32 && !readsPattern(table)) {
        // The source-and-destination mixes the program blits with, as plain loops.
        std::uint32_t* p = c.row32(y) + x0;
        const std::int32_t n = x1 - x0;
        auto each = [&](auto op) {
            for (std::int32_t i = 0; i < n; ++i) p[i] = op(src[i], p[i]) & 0xFFFFFF;
        };
        switch (table) {
            case 0x66: return each([](std::uint32_t s, std::uint32_t v) { return s ^ v; });
            case 0x88: return each([](std::uint32_t s, std::uint32_t v) { return s & v; });
            case 0xEE: return each([](std::uint32_t s, std::uint32_t v) { return s | v; });
            case 0x33: return each([](std::uint32_t s, std::uint32_t) { return ~s; });
            case 0x44: return each([](std::uint32_t s, std::uint32_t v) { return s & ~v; });
            case 0xBB: return each([](std::uint32_t s, std::uint32_t v) { return ~s | v; });
            // Tables without a loop of their own, such as 0x11, go on to the general per-pixel mix
            // below.
            default: break;
        }
    }
    const BrushObject* brush = d.state().brush.get();
    if (readsPattern(table) && brush && brush->kind != BrushObject::Kind::Null) {
        const Point org = d.state().brushOrg, dev = d.deviceOrigin();
        mapSpan(c, y, x0, x1, [&](std::int32_t x, std::uint32_t v) {
            return mixRop3(table, brushPixelAt(*brush, org, dev, x, y), src[x - x0], v);
        });
        return;
    }
    // Reached for tables that ignore the pattern, and also when one reads it but no usable brush
    // is selected; the pattern is then passed as 0. patternOnly differs here: it draws nothing
    // without a brush.
    mapSpan(c, y, x0, x1, [&](std::int32_t x, std::uint32_t v) { return mixRop3(table, 0, src[x - x0], v); });
}

bool patternOnly(DcH dc, const Rect& r, std::uint8_t table) {
    DrawScope scope(dc);
    if (!scope.valid()) return false;
    // Having nothing to draw on, or an empty rectangle, counts as success; only an invalid context
    // returns false.
    if (!scope.drawable() || r.empty()) return true;
    // Stands in when the table ignores the pattern, as 0x55 does, so such a fill works with no
    // brush selected.
    BrushObject none;
    const BrushObject* brush = &none;
    if (readsPattern(table)) {
        brush = scope.state().brush.get();
        if (!brush || brush->kind == BrushObject::Kind::Null) return true;
    }
    fillStoreRect(scope, scope.toStore(r), *brush, table);
    scope.noteDrawn(scope.toStore(r));
    return true;
}

bool refuse() {
    setLastError(kErrorInvalidParameter);
    return false;
}

}  // namespace

bool patBlt(DcH dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint32_t rop) {
    if (!saneCoordinates(x, y, width, height)) return refuse();
    return patternOnly(dc, extentRect(x, y, width, height), tableOf(rop));
}

bool bitBlt(DcH dst, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, DcH src,
            std::int32_t sx, std::int32_t sy, std::uint32_t rop) {
    if (!saneCoordinates(x, y, width, height, sx, sy)) return refuse();
    const std::uint8_t table = tableOf(rop);
    // This comes before the source context is opened, which is what lets src be 0 for these codes.
    // Negative extents are normalised on this path, whereas the source path below draws nothing
    // for them.
    if (!readsSource(table)) return patternOnly(dst, extentRect(x, y, width, height), table);
    DrawScope d(dst, false), s(src, false);
    if (!d.valid() || !s.valid()) return false;
    DrawScope::lockPair(d, s);
    if (!d.drawable() || width <= 0 || height <= 0 || !s.storeLock()) return true;

    Rect dr = d.toStore(Rect{x, y, x + width, y + height});
    // Adding delta to a destination store position gives the source position. If the destination
    // starts at column 100 and the source at 30, delta.x is -70 and column 105 reads column 35.
    const Point delta{sx + s.offset().x - dr.left, sy + s.offset().y - dr.top};
    // Trims the destination to pixels whose source exists. With delta.x = -70 and a source 50
    // wide, the source covers columns 70 to 120, so a blit over 100 to 140 shrinks to 100 to 120.
    dr = intersect(dr, offsetRect(s.canvas().bounds(), -delta.x, -delta.y));
    if (dr.empty()) return true;
    SourceRows rows(s.canvas(), offsetRect(dr, delta.x, delta.y), sameStore(d, s));
    const Canvas& dc = d.canvas();
    std::vector<std::uint32_t> scratch;
    for (const Rect& clip : d.clip()) {
        const Rect r = intersect(dr, clip);
        if (r.empty()) continue;
        for (std::int32_t row = r.top; row < r.bottom; ++row) {
            // Needs a direct source because it reads the canvas while writing; within one store,
            // an overlapping move would pick up rows already overwritten.
            if (table == 0xCC && rows.direct() && dc.bpp == 32) {
                // The common case: convert or copy the source straight into place.
                s.canvas().readSpan(row + delta.y, r.left + delta.x, r.right + delta.x, dc.row32(row) + r.left);
                continue;
            }
            mixRow(d, row, r.left, r.right, rows.row(row + delta.y, r.left + delta.x, r.right + delta.x, scratch), table);
        }
    }
    d.noteDrawn(dr);
    return true;
}

bool stretchBlt(DcH dst, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, DcH src,
                std::int32_t sx, std::int32_t sy, std::int32_t sourceWidth, std::int32_t sourceHeight,
                std::uint32_t rop) {
    if (!saneCoordinates(x, y, width, height, sx, sy, sourceWidth, sourceHeight)) return refuse();
    const std::uint8_t table = tableOf(rop);
    // Equal positive sizes need no scaling. Equal negative sizes stay here, since bitBlt draws
    // nothing for them.
    if (width == sourceWidth && height == sourceHeight && width > 0 && height > 0)
        return bitBlt(dst, x, y, width, height, src, sx, sy, rop);
    if (!readsSource(table)) return patternOnly(dst, extentRect(x, y, width, height), table);
    DrawScope d(dst, false), s(src, false);
    if (!d.valid() || !s.valid()) return false;
    DrawScope::lockPair(d, s);
    if (!d.drawable() || !width || !height || !sourceWidth || !sourceHeight || !s.storeLock()) return true;

    // Mirroring depends on the signs differing: two negative widths cancel out and copy
    // unmirrored.
    const bool mirrorX = (width < 0) != (sourceWidth < 0);
    const bool mirrorY = (height < 0) != (sourceHeight < 0);
    const Rect dr = d.toStore(extentRect(x, y, width, height));
    const Rect sr = offsetRect(extentRect(sx, sy, sourceWidth, sourceHeight), s.offset().x, s.offset().y);
    // Source column and row under the centre of destination column or row i.
    auto mapAxis = [](std::int32_t i, std::int32_t n, std::int32_t sn, std::int32_t start, bool mirror) {
        // Works out floor((i + 0.5) * sn / n) in integers, which stays below sn for i < n. Growing
        // 2 columns to 4 gives 0, 0, 1, 1; shrinking 4 to 2 gives 1, 3.
        const std::int32_t j = std::int32_t((std::int64_t(2 * i + 1) * sn) / (2 * std::int64_t(n)));
        return start + (mirror ? sn - 1 - j : j);
    };
    auto srcX = [&](std::int32_t col) { return mapAxis(col - dr.left, dr.width(), sr.width(), sr.left, mirrorX); };
    auto srcY = [&](std::int32_t row) { return mapAxis(row - dr.top, dr.height(), sr.height(), sr.top, mirrorY); };
    // The scale still comes from the full source rectangle sr; this part only decides which pixels
    // can be read. Scaling from the trimmed part would shift the picture.
    const Rect readable = intersect(sr, s.canvas().bounds());
    if (readable.empty()) return true;
    SourceRows rows(s.canvas(), readable, sameStore(d, s));
    std::vector<std::uint32_t> scratch, line;
    for (const Rect& clip : d.clip()) {
        const Rect r = intersect(dr, clip);
        if (r.empty()) continue;
        for (std::int32_t row = r.top; row < r.bottom; ++row) {
            const std::int32_t srow = srcY(row);
            if (srow < readable.top || srow >= readable.bottom) continue;
            const std::uint32_t* srcRow = rows.row(srow, readable.left, readable.right, scratch);
            // Runs of columns whose source is readable; others stay as they are.
            std::int32_t col = r.left;
            while (col < r.right) {
                auto inside = [&](std::int32_t c) {
                    const std::int32_t v = srcX(c);
                    return v >= readable.left && v < readable.right;
                };
                if (!inside(col)) {
                    ++col;
                    continue;
                }
                std::int32_t end = col;
                line.clear();
                while (end < r.right && inside(end)) {
                    // Gathers pixels in destination order, so mirrored or repeated columns need no
                    // special care in mixRow. srcRow begins at readable.left, hence the
                    // subtraction.
                    line.push_back(srcRow[srcX(end) - readable.left]);
                    ++end;
                }
                mixRow(d, row, col, end, line.data(), table);
                col = end;
            }
        }
    }
    d.noteDrawn(dr);
    return true;
}

}  // namespace plat
