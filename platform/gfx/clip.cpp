// Clip regions as lists of disjoint rectangles, and the context's clip routines.
#include "platform/gfx/clip.h"
#include "platform/gfx/gfx_internal.h"

namespace plat::gfx_detail {

// Cuts every piece to r and drops those that vanish. Pieces of a disjoint list stay disjoint. The
// result may be an empty list, which means nothing can be drawn.
void intersectRegion(std::vector<Rect>& region, const Rect& r) {
    std::vector<Rect> out;
    for (const Rect& a : region) {
        Rect s = intersect(a, r);
        if (!s.empty()) out.push_back(s);
    }
    region.swap(out);
}

// Replaces each piece that r touches with up to four around the hole. Cutting {3,3,7,7} from
// {0,0,10,10} leaves {0,0,10,3}, {0,7,10,10}, {0,3,3,7} and {7,3,10,7}: areas 30 + 30 + 12 + 12 =
// 84, which is 100 less the hole's 16.
void subtractRegion(std::vector<Rect>& region, const Rect& r) {
    std::vector<Rect> out;
    for (const Rect& a : region) {
        Rect s = intersect(a, r);
        if (s.empty()) {
            out.push_back(a);
            continue;
        }
        // Bands above and below the hole, then the pieces left and right of it.
        if (a.top < s.top) out.push_back(Rect{a.left, a.top, a.right, s.top});
        if (s.bottom < a.bottom) out.push_back(Rect{a.left, s.bottom, a.right, a.bottom});
        // The side pieces span only the hole's rows; taller ones would overlap the bands already
        // added.
        if (a.left < s.left) out.push_back(Rect{a.left, s.top, s.left, s.bottom});
        if (s.right < a.right) out.push_back(Rect{s.right, s.top, a.right, s.bottom});
    }
    region.swap(out);
}

Rect regionBox(const std::vector<Rect>& region) {
    Rect box;
    for (const Rect& r : region) box = unite(box, r);
    return box;
}

}  // namespace plat::gfx_detail

namespace plat {

using namespace gfx_detail;

namespace {

// Stands for "everything" when a context has no clip region of its own.
constexpr Rect kUnbounded{-(1 << 29), -(1 << 29), 1 << 29, 1 << 29};

// Judged by the count alone: two pieces that together form one rectangle still report
// kComplexRegion.
int kindOf(const std::vector<Rect>& region) {
    if (region.empty()) return kNullRegion;
    return region.size() == 1 ? kSimpleRegion : kComplexRegion;
}

// Runs f on the state under the context's lock and returns the kind of the resulting clip. A
// context without its own clip counts as simple.
template <class F>
int changeClip(DcH dc, F f) {
    auto obj = lookupDc(dc);
    if (!obj) return kRegionError;
    std::lock_guard guard(obj->lock);
    DcState& s = obj->s;
    f(s);
    return s.clip ? kindOf(*s.clip) : kSimpleRegion;
}

}  // namespace

int selectClipRect(DcH dc, const Rect* r) {
    return changeClip(dc, [&](DcState& s) {
        if (!r) {
            s.clip.reset();
            return;
        }
        Rect d = shiftRect(*r, s.viewport);
        // An empty rectangle stores an empty list, which hides everything; only a null r removes
        // the clip.
        s.clip = d.empty() ? std::vector<Rect>{} : std::vector<Rect>{d};
    });
}

int intersectClipRect(DcH dc, const Rect& r) {
    return changeClip(dc, [&](DcState& s) {
        if (!s.clip) s.clip = std::vector<Rect>{kUnbounded};
        intersectRegion(*s.clip, shiftRect(r, s.viewport));
    });
}

int excludeClipRect(DcH dc, const Rect& r) {
    return changeClip(dc, [&](DcState& s) {
        // There must be a rectangle to cut from, so a missing clip first becomes the unbounded
        // one.
        if (!s.clip) s.clip = std::vector<Rect>{kUnbounded};
        subtractRegion(*s.clip, shiftRect(r, s.viewport));
    });
}

int getClipBox(DcH dc, Rect& box) {
    DrawScope scope(dc);
    box = Rect{};
    if (!scope.valid()) return kRegionError;
    if (scope.clip().empty()) return kNullRegion;
    // The scope's clip is in store pixels, so the offset is taken off again to get logical
    // coordinates.
    box = offsetRect(regionBox(scope.clip()), -scope.offset().x, -scope.offset().y);
    return kindOf(scope.clip());
}

}  // namespace plat
