// Device contexts: their handles, state setters and the per-operation scope
// that resolves a window's target, locks the store and works out the clip.
#include <algorithm>
#include <utility>

#include "platform/base/errors.h"
#include "platform/gfx/gfx_internal.h"

namespace plat {

using namespace gfx_detail;

namespace gfx_detail {

std::shared_ptr<DcObject> lookupDc(DcH dc) { return lookupAs<DcObject>(dc, HandleKind::Dc); }

// Copies the context's state, finds the store it draws into and, with lockNow, locks that store
// and computes the canvas and clip. A scope for a bad handle stays invalid and holds no lock.
DrawScope::DrawScope(DcH dc, bool lockNow) {
    auto obj = lookupDc(dc);
    if (!obj) {
        setLastError(kErrorInvalidHandle);
        return;
    }
    {
        // The context is locked only for the copy. Setters called later do not affect this
        // operation, and the copied shared pointers keep the selected objects alive until it ends.
        std::lock_guard guard(obj->lock);
        state_ = obj->s;
    }
    // Valid means only that the handle was good. A window context whose resolver gives no surface
    // is valid too, but has no store to lock.
    valid_ = true;
    if (state_.memory) {
        bitmap_ = state_.bitmap;
        if (bitmap_) lock_ = &bitmap_->lock;
    } else if (state_.resolve) {
        // Resolving takes the window layer's lock: never with a store locked.
        DcTarget t = state_.resolve();
        surface_ = std::move(t.surface);
        targetOrigin_ = t.origin;
        targetClip_ = t.clip;
        if (surface_) lock_ = &surface_->lock;
    }
    // With lockNow false the store stays unlocked and the clip is not worked out until lockPair
    // does both.
    if (lockNow && lock_) {
        lock_->lock();
        locked_ = true;
        lockedSetup();
    }
}

DrawScope::~DrawScope() {
    if (locked_ && lock_) lock_->unlock();
}

// Locks the stores of two scopes for an operation that needs both. Both must have been made with
// lockNow false, since the mutexes are locked here and are not recursive.
void DrawScope::lockPair(DrawScope& a, DrawScope& b) {
    std::mutex* first = a.lock_;
    std::mutex* second = b.lock_;
    // Always locking the lower address first keeps two threads that copy between the same stores
    // in opposite directions from waiting on each other forever. std::less orders unrelated
    // pointers, which the plain operator does not promise.
    if (first && second && std::less<std::mutex*>()(second, first)) std::swap(first, second);
    if (first) first->lock();
    if (second && second != first) second->lock();
    if (a.lock_) {
        a.locked_ = true;
        a.lockedSetup();
    }
    if (b.lock_) {
        // When both scopes share one store its mutex was locked once, so only a may unlock it. In
        // that case b is covered by a's lock and must not be used after a is destroyed.
        b.locked_ = b.lock_ != a.lock_;
        b.lockedSetup();
    }
}

// Works out canvas, offset and clip from the store. It runs with the store's lock held, because it
// reads the store's size and pixel pointer.
void DrawScope::lockedSetup() {
    Rect base;
    if (bitmap_) {
        canvas_ = bitmap_->canvas();
        base = canvas_.bounds();
        deviceOrigin_ = Point{};
    } else if (surface_) {
        canvas_.top = reinterpret_cast<std::uint8_t*>(surface_->pixels.data());
        // Bytes per row at four bytes a pixel: a surface 100 pixels wide has a stride of 400.
        canvas_.stride = std::ptrdiff_t(surface_->width) * 4;
        canvas_.width = surface_->width;
        canvas_.height = surface_->height;
        canvas_.bpp = 32;
        // The resolver's clip is cut to the surface's real bounds, so no clip rectangle can reach
        // outside the pixels.
        base = intersect(canvas_.bounds(), targetClip_);
        deviceOrigin_ = targetOrigin_;
    } else {
        return;
    }
    // Takes logical to store pixels. With the target origin at (100, 50) and a viewport of (-10,
    // 0), logical (0, 0) lands on (90, 50).
    offset_ = Point{deviceOrigin_.x + state_.viewport.x, deviceOrigin_.y + state_.viewport.y};
    clip_.clear();
    if (base.empty()) return;
    if (state_.clip) {
        for (const Rect& r : *state_.clip) {
            // The stored clip already includes the viewport that was set when it was made, so only
            // the device origin is added here; using offset_ would count the viewport twice.
            Rect s = intersect(offsetRect(r, deviceOrigin_.x, deviceOrigin_.y), base);
            if (!s.empty()) clip_.push_back(s);
        }
    } else {
        clip_.push_back(base);
    }
}

// Adds in 64 bits and clamps each edge to 2^29 either way. An edge of 2000000000 moved by
// 300000000 would overflow 32 bits; it becomes 536870912, which leaves room for later additions.
Rect shiftRect(const Rect& r, Point by) {
    auto move = [](std::int32_t v, std::int32_t d) {
        return std::int32_t(std::clamp<std::int64_t>(std::int64_t(v) + d, -(1 << 29), 1 << 29));
    };
    return Rect{move(r.left, by.x), move(r.top, by.y), move(r.right, by.x), move(r.bottom, by.y)};
}

// Takes store pixels. The area reported is cut to the box around the clip, so with a clip of
// several pieces it can include pixels that were not touched.
void DrawScope::noteDrawn(const Rect& store) const {
    if (surface_) noteDrawnOn(*surface_, intersect(store, regionBox(clip_)));
    else noteDrawnOffScreen();
}

void DrawScope::noteDrawn() const {
    if (surface_) noteDrawnOn(*surface_, regionBox(clip_));
    else noteDrawnOffScreen();
}

bool DrawScope::inClip(std::int32_t x, std::int32_t y) const {
    for (const Rect& r : clip_)
        if (r.contains(Point{x, y})) return true;
    return false;
}

}  // namespace gfx_detail

namespace {

// Gives a new context its default pen, brush and font. Each is kept as a handle, to return from
// selectObject, and as a shared pointer, to draw with; the two must be set together.
DcH makeDc(DcState s) {
    auto obj = std::make_shared<DcObject>();
    s.penH = getStockObject(kBlackPen);
    s.pen = lookupPen(s.penH);
    s.brushH = getStockObject(kWhiteBrush);
    s.brush = lookupBrush(s.brushH);
    s.fontH = defaultFont();
    s.font = lookupHandle(s.fontH, HandleKind::Font);
    obj->s = std::move(s);
    DcH h = allocHandle(HandleKind::Dc, obj);
    if (!h) setLastError(kErrorNotEnoughMemory);
    return h;
}

// Runs f on the state of a live context under its lock; false for a bad handle.
template <class F>
bool withState(DcH dc, F f) {
    auto obj = lookupDc(dc);
    if (!obj) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    std::lock_guard guard(obj->lock);
    f(obj->s);
    return true;
}

}  // namespace

// The resolver is only stored here; it is first called when a DrawScope is made.
DcH createWindowDc(WindowH window, DcResolver resolve) {
    DcState s;
    s.window = window;
    s.resolve = std::move(resolve);
    return makeDc(std::move(s));
}

DcH createCompatibleDc(DcH) {
    DcState s;
    s.memory = true;
    s.bitmapH = defaultBitmap();
    s.bitmap = lookupBitmap(s.bitmapH);
    return makeDc(std::move(s));
}

WindowH windowFromDc(DcH dc) {
    WindowH w = kNoHandle;
    withState(dc, [&](DcState& s) { w = s.window; });
    return w;
}

bool deleteDc(DcH dc) {
    // Checks the kind first, since freeHandle alone is not told that the handle should be a
    // context.
    if (!lookupDc(dc)) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    return freeHandle(dc);
}

// The object is looked up before the context's lock is taken, and handle and pointer are then
// swapped together under that lock, so a DrawScope never copies a mismatched pair.
GdiObjectH selectObject(DcH dc, GdiObjectH object) {
    HandleKind kind = handleKind(object);
    GdiObjectH previous = kNoHandle;
    bool ok = false;
    switch (kind) {
        case HandleKind::Bitmap: {
            auto b = lookupBitmap(object);
            ok = withState(dc, [&](DcState& s) {
                // Leaves previous at 0, which is turned into kErrorInvalidParameter below.
                if (!s.memory) return;
                previous = s.bitmapH;
                s.bitmapH = object;
                s.bitmap = b;
            });
            break;
        }
        case HandleKind::Pen: {
            auto p = lookupPen(object);
            ok = withState(dc, [&](DcState& s) {
                previous = s.penH;
                s.penH = object;
                s.pen = p;
            });
            break;
        }
        case HandleKind::Brush: {
            auto b = lookupBrush(object);
            ok = withState(dc, [&](DcState& s) {
                previous = s.brushH;
                s.brushH = object;
                s.brush = b;
            });
            break;
        }
        case HandleKind::Font: {
            auto f = lookupHandle(object, HandleKind::Font);
            ok = withState(dc, [&](DcState& s) {
                previous = s.fontH;
                s.fontH = object;
                s.font = f;
            });
            break;
        }
        default:
            setLastError(kErrorInvalidHandle);
            return kNoHandle;
    }
    if (ok && !previous) setLastError(kErrorInvalidParameter);
    return ok ? previous : kNoHandle;
}

GdiObjectH currentObject(DcH dc, HandleKind kind) {
    GdiObjectH h = kNoHandle;
    withState(dc, [&](DcState& s) {
        switch (kind) {
            case HandleKind::Bitmap: h = s.bitmapH; break;
            case HandleKind::Pen: h = s.penH; break;
            case HandleKind::Brush: h = s.brushH; break;
            case HandleKind::Font: h = s.fontH; break;
            default: break;
        }
    });
    return h;
}

Color setTextColor(DcH dc, Color c) {
    Color old = kInvalidColor;
    // The top byte is dropped, so 0xFF123456 is stored as 0x123456 and no colour set here can
    // equal kInvalidColor.
    withState(dc, [&](DcState& s) { old = std::exchange(s.text, c & 0xFFFFFF); });
    return old;
}
Color textColor(DcH dc) {
    Color c = kInvalidColor;
    withState(dc, [&](DcState& s) { c = s.text; });
    return c;
}
Color setBkColor(DcH dc, Color c) {
    Color old = kInvalidColor;
    withState(dc, [&](DcState& s) { old = std::exchange(s.back, c & 0xFFFFFF); });
    return old;
}
Color bkColor(DcH dc) {
    Color c = kInvalidColor;
    withState(dc, [&](DcState& s) { c = s.back; });
    return c;
}

int setBkMode(DcH dc, int mode) {
    // Neither mode is 0, so a return of 0 can only mean failure.
    if (mode != kBkTransparent && mode != kBkOpaque) {
        setLastError(kErrorInvalidParameter);
        return 0;
    }
    int old = 0;
    withState(dc, [&](DcState& s) { old = std::exchange(s.bkMode, mode); });
    return old;
}
int bkMode(DcH dc) {
    int m = 0;
    withState(dc, [&](DcState& s) { m = s.bkMode; });
    return m;
}

int setRop2(DcH dc, int mode) {
    // The whole range from 1 to 16 is accepted, including values that have no named constant.
    if (mode < kRop2Black || mode > kRop2White) {
        setLastError(kErrorInvalidParameter);
        return 0;
    }
    int old = 0;
    withState(dc, [&](DcState& s) { old = std::exchange(s.rop2, mode); });
    return old;
}
int rop2(DcH dc) {
    int m = 0;
    withState(dc, [&](DcState& s) { m = s.rop2; });
    return m;
}

bool setViewportOrg(DcH dc, Point org, Point* previous) {
    // Checked before the state is touched, so a refused origin leaves both the viewport and
    // *previous as they were.
    if (!saneCoordinates(org.x, org.y)) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    return withState(dc, [&](DcState& s) {
        if (previous) *previous = s.viewport;
        s.viewport = org;
    });
}
Point viewportOrg(DcH dc) {
    Point p;
    withState(dc, [&](DcState& s) { p = s.viewport; });
    return p;
}
bool setBrushOrg(DcH dc, Point org, Point* previous) {
    return withState(dc, [&](DcState& s) {
        if (previous) *previous = s.brushOrg;
        s.brushOrg = org;
    });
}

// Only records the position in the state; nothing is drawn.
bool moveTo(DcH dc, Point to, Point* previous) {
    return withState(dc, [&](DcState& s) {
        if (previous) *previous = s.position;
        s.position = to;
    });
}
Point currentPosition(DcH dc) {
    Point p;
    withState(dc, [&](DcState& s) { p = s.position; });
    return p;
}

}  // namespace plat
