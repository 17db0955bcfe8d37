// Clip regions as lists of disjoint rectangles, and the context's clip routines.
#include "platform/gfx/gfx_internal.h"

namespace plat::gfx_detail {

void intersectRegion(std::vector<Rect>& region, const Rect& r) {
    std::vector<Rect> out;
    for (const Rect& a : region) {
        Rect s = intersect(a, r);
        if (!s.empty()) out.push_back(s);
    }
    region.swap(out);
}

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
