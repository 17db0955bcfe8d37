// What the graphics files share and the program never sees: the objects behind
// the handles, the pixel stores they draw into, and the per-operation snapshot
// of a context (its state, its target locked, its clip in target pixels).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/handles.h"
#include "platform/gfx/dc.h"

namespace plat::gfx_detail {

// Pixels of a locked store: row 0 is the top row whatever the stored order;
// stride is negative for bottom-up rows.
struct Canvas {
    std::uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bpp = 32;  // 24 or 32

    std::uint8_t* rowBytes(std::int32_t y) const { return top + stride * y; }
    std::uint32_t* row32(std::int32_t y) const { return reinterpret_cast<std::uint32_t*>(rowBytes(y)); }
    std::uint32_t get(std::int32_t x, std::int32_t y) const {
        if (bpp == 32) return row32(y)[x];
        const std::uint8_t* p = rowBytes(y) + 3 * x;
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
    }
    void set(std::int32_t x, std::int32_t y, std::uint32_t v) const {
        if (bpp == 32) {
            row32(y)[x] = v & 0xFFFFFF;
            return;
        }
        std::uint8_t* p = rowBytes(y) + 3 * x;
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v >> 8);
        p[2] = std::uint8_t(v >> 16);
    }
    // Pixels [x0, x1) of row y into out as 0x00RRGGBB, and back.
    void readSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* out) const;
    void writeSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, const std::uint32_t* in) const;
    Rect bounds() const { return Rect{0, 0, width, height}; }
};

// Applies f(x, pixel) -> pixel over [x0, x1) of row y, in place.
template <class F>
void mapSpan(const Canvas& c, std::int32_t y, std::int32_t x0, std::int32_t x1, F f) {
    if (c.bpp == 32) {
        std::uint32_t* p = c.row32(y);
        for (std::int32_t x = x0; x < x1; ++x) p[x] = f(x, p[x]) & 0xFFFFFF;
        return;
    }
    std::uint8_t* p = c.rowBytes(y) + 3 * x0;
    for (std::int32_t x = x0; x < x1; ++x, p += 3) {
        std::uint32_t v = f(x, std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16));
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v >> 8);
        p[2] = std::uint8_t(v >> 16);
    }
}

// The binary mix of a line mode: code - 1 is its truth table over pen and
// destination bits, so every mode 1..16 comes out of one expression.
constexpr std::uint32_t mixRop2(int mode, std::uint32_t pen, std::uint32_t dst) {
    const unsigned t = unsigned(mode - 1);
    std::uint32_t r = 0;
    if (t & 1) r |= ~pen & ~dst;
    if (t & 2) r |= ~pen & dst;
    if (t & 4) r |= pen & ~dst;
    if (t & 8) r |= pen & dst;
    return r & 0xFFFFFF;
}

// A ternary raster operation: bits 16..23 of the code are its truth table
// indexed by (pattern << 2 | source << 1 | destination).
constexpr std::uint32_t mixRop3(std::uint8_t table, std::uint32_t pat, std::uint32_t src, std::uint32_t dst) {
    switch (table) {
        case 0x00: return 0;
        case 0xFF: return 0xFFFFFF;
        case 0xCC: return src;
        case 0xF0: return pat;
        case 0x55: return ~dst & 0xFFFFFF;
        case 0x66: return src ^ dst;
        case 0x88: return src & dst;
        case 0xEE: return src | dst;
        case 0x5A: return pat ^ dst;
        case 0x33: return ~src & 0xFFFFFF;
        case 0xAA: return dst;
        default: break;
    }
    std::uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!((table >> i) & 1)) continue;
        std::uint32_t m = (i & 4 ? pat : ~pat) & (i & 2 ? src : ~src) & (i & 1 ? dst : ~dst);
        r |= m;
    }
    return r & 0xFFFFFF;
}

struct BitmapObject : HandleObject {
    std::mutex lock;  // guards the bits while a context draws
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bpp = 32;
    std::int32_t stride = 0;  // bytes per stored row
    bool bottomUp = false;
    bool dib = false;
    bool stock = false;
    std::unique_ptr<std::uint8_t[]> bits;

    Canvas canvas() {
        Canvas c;
        c.width = width;
        c.height = height;
        c.bpp = bpp;
        c.stride = bottomUp ? -std::ptrdiff_t(stride) : stride;
        c.top = bottomUp && height > 0 ? bits.get() + std::ptrdiff_t(stride) * (height - 1) : bits.get();
        return c;
    }
};

std::shared_ptr<BitmapObject> makeBitmap(std::int32_t width, std::int32_t height, std::int32_t bpp, bool bottomUp,
                                         bool dib);

struct BrushObject : HandleObject {
    enum class Kind : std::uint8_t { Solid, Pattern, Null } kind = Kind::Solid;
    std::uint32_t pixel = 0;  // 0x00RRGGBB of a solid brush
    std::int32_t patternWidth = 0;
    std::int32_t patternHeight = 0;
    std::vector<std::uint32_t> pattern;  // top row first
    bool stock = false;
};

struct PenObject : HandleObject {
    int style = kPenSolid;
    std::int32_t width = 1;
    std::uint32_t pixel = 0;
    bool stock = false;
};

struct FontObject;  // font.cpp

// A context's drawing state; a copy of it serves one operation.
struct DcState {
    WindowH window = kNoHandle;
    DcResolver resolve;  // window contexts
    bool memory = false;
    BitmapH bitmapH = kNoHandle;
    std::shared_ptr<BitmapObject> bitmap;
    PenH penH = kNoHandle;
    std::shared_ptr<PenObject> pen;
    BrushH brushH = kNoHandle;
    std::shared_ptr<BrushObject> brush;
    FontH fontH = kNoHandle;
    std::shared_ptr<HandleObject> font;  // a FontObject
    Color text = 0;
    Color back = 0x00FFFFFF;
    int bkMode = kBkOpaque;
    int rop2 = kRop2CopyPen;
    Point viewport;
    Point brushOrg;
    Point position;
    std::optional<std::vector<Rect>> clip;  // device pixels; none = no clip region
};

struct DcObject : HandleObject {
    std::mutex lock;  // guards s; never held while drawing or resolving
    DcState s;
};

std::shared_ptr<DcObject> lookupDc(DcH dc);

// offsetRect that saturates at +-2^29 (widths stay inside 32 bits), so a rectangle out at the ends of the
// coordinate range stays out there instead of wrapping round.
Rect shiftRect(const Rect& r, Point by);

// One drawing operation's view of a context: a copy of its state, the store
// locked for the operation's life, and the clip as disjoint rectangles of
// store pixels. Converting logical points: add `offset`.
class DrawScope {
public:
    // lockNow false: the caller locks through lockPair.
    explicit DrawScope(DcH dc, bool lockNow = true);
    ~DrawScope();
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

    bool valid() const { return valid_; }
    // False when nothing can be drawn (bad context, no surface, empty clip).
    bool drawable() const { return valid_ && !clip_.empty(); }
    const DcState& state() const { return state_; }
    const Canvas& canvas() const { return canvas_; }
    const std::vector<Rect>& clip() const { return clip_; }
    Point offset() const { return offset_; }
    Point deviceOrigin() const { return deviceOrigin_; }  // device (0,0) in store pixels
    Rect toStore(const Rect& logical) const { return shiftRect(logical, offset_); }
    bool inClip(std::int32_t x, std::int32_t y) const;
    std::mutex* storeLock() const { return lock_; }
    // Tells the display what the operation changed, in store pixels (the
    // clip bounds it); by default all the clip lets through.
    void noteDrawn(const Rect& store) const;
    void noteDrawn() const;

    // For blits: a second context's store locked together with this one's, in
    // address order; the same store is locked once.
    static void lockPair(DrawScope& a, DrawScope& b);

private:
    void lockedSetup();

    bool valid_ = false;
    bool locked_ = false;
    DcState state_;
    std::shared_ptr<Surface> surface_;
    std::shared_ptr<BitmapObject> bitmap_;
    Rect targetClip_;
    Point targetOrigin_;
    Canvas canvas_;
    std::vector<Rect> clip_;
    Point offset_;
    Point deviceOrigin_;
    std::mutex* lock_ = nullptr;
};

// Brush pixel at store point (x, y) given the device origin in store pixels.
inline std::uint32_t brushPixelAt(const BrushObject& b, Point brushOrg, Point deviceOrigin, std::int32_t x,
                                  std::int32_t y) {
    if (b.kind != BrushObject::Kind::Pattern) return b.pixel;
    std::int32_t px = (x - deviceOrigin.x - brushOrg.x) % b.patternWidth;
    std::int32_t py = (y - deviceOrigin.y - brushOrg.y) % b.patternHeight;
    if (px < 0) px += b.patternWidth;
    if (py < 0) py += b.patternHeight;
    return b.pattern[std::size_t(py) * std::size_t(b.patternWidth) + std::size_t(px)];
}

// Fills a rectangle of store pixels (already offset) with a brush under a
// ternary raster operation that reads no source, clipped to the scope.
void fillStoreRect(const DrawScope& scope, const Rect& r, const BrushObject& brush, std::uint8_t rop3);
// The same through a line mode (rectangles drawn with the current pen and brush).
void fillStoreRectRop2(const DrawScope& scope, const Rect& r, const BrushObject& brush, int mode);

// Coordinates and sizes beyond this are a caller's mistake, not a drawing:
// refusing them keeps every sum of coordinates and offsets inside 32 bits and
// every walk along a line short.
inline constexpr std::int32_t kMaxCoordinate = 1 << 24;
template <class... T>
constexpr bool saneCoordinates(T... v) {
    return ((v > -kMaxCoordinate && v < kMaxCoordinate) && ...);
}

// Puts a new object in the handle table; 0 with the last error set when the
// object is null (kErrorInvalidParameter) or the table is full.
Handle publishObject(HandleKind kind, std::shared_ptr<HandleObject> object);

// The four one-pixel edges inside r (store pixels), none sharing a pixel.
template <class F>
void forFrameEdges(const Rect& r, F edge) {
    if (r.empty()) return;
    edge(Rect{r.left, r.top, r.right, r.top + 1});
    if (r.height() > 1) edge(Rect{r.left, r.bottom - 1, r.right, r.bottom});
    edge(Rect{r.left, r.top + 1, r.left + 1, r.bottom - 1});
    if (r.width() > 1) edge(Rect{r.right - 1, r.top + 1, r.right, r.bottom - 1});
}

// Region helpers over disjoint rectangle lists.
void intersectRegion(std::vector<Rect>& region, const Rect& r);
void subtractRegion(std::vector<Rect>& region, const Rect& r);
Rect regionBox(const std::vector<Rect>& region);

std::shared_ptr<BrushObject> lookupBrush(BrushH h);
std::shared_ptr<PenObject> lookupPen(PenH h);
std::shared_ptr<BitmapObject> lookupBitmap(BitmapH h);

// Fonts (font.cpp): the stock fonts, and whether a handle is one.
Handle makeStockFont(int id);
bool isStockFont(FontH h);

// Stock objects a fresh context starts with.
BitmapH defaultBitmap();
FontH defaultFont();

}  // namespace plat::gfx_detail
