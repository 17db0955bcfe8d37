// Scroll-bar arithmetic. The track between the arrows maps the positions
// min .. maxPos onto the thumb's travel; a page of 0 means a thumb of the
// minimum size.
#include "platform/controls/scrollbar_model.h"

#include <algorithm>

namespace plat {

// Fields the mask leaves out keep their old values. Clamping runs once, after the last field is
// taken, so a new position is judged against the new range and page even when one call sets all
// three.
std::int32_t ScrollBarModel::set(const ScrollInfo& in) {
    if (in.mask & kScrollInfoRange) {
        info_.min = in.min;
        // A maximum below the minimum collapses to a single position, which keeps the span
        // computed elsewhere at 1 or more.
        info_.max = std::max(in.max, in.min);
    }
    if (in.mask & kScrollInfoPage) info_.page = in.page;
    if (in.mask & kScrollInfoPos) info_.pos = in.pos;
    if (in.mask & kScrollInfoTrackPos) info_.trackPos = in.trackPos;
    clamp();
    return info_.pos;
}

std::int32_t ScrollBarModel::setPos(std::int32_t pos) {
    info_.pos = pos;
    clamp();
    return info_.pos;
}

// The last position still shows a full page: 0 to 100 with a page of 10 gives 100 - 9 = 91, while
// a page of 0 or 1 gives 100. The span is 64-bit because max - min + 1 can exceed 32 bits.
std::int32_t ScrollBarModel::maxPos() const {
    std::int64_t span = std::int64_t(info_.max) - info_.min + 1;
    std::int64_t page = std::min<std::int64_t>(info_.page, span);
    return std::int32_t(info_.max - std::max<std::int64_t>(page - 1, 0));
}

bool ScrollBarModel::active() const {
    std::int64_t span = std::int64_t(info_.max) - info_.min + 1;
    return span > std::int64_t(info_.page) && info_.max > info_.min;
}

// A page cut to the whole span makes maxPos() equal min, so both positions are pinned there.
void ScrollBarModel::clamp() {
    std::int64_t span = std::int64_t(info_.max) - info_.min + 1;
    if (std::int64_t(info_.page) > span) info_.page = std::uint32_t(span);
    info_.pos = std::clamp(info_.pos, info_.min, std::max(maxPos(), info_.min));
    info_.trackPos = std::clamp(info_.trackPos, info_.min, std::max(maxPos(), info_.min));
}

ScrollParts ScrollBarModel::layout(const Rect& r, bool vertical, std::int32_t minThumb) const {
    ScrollParts p;
    std::int32_t length = vertical ? r.height() : r.width();
    std::int32_t thickness = vertical ? r.width() : r.height();
    // A bar shorter than two square arrows gives each half its length, leaving little or no track
    // for a thumb.
    std::int32_t arrow = std::min(thickness, length / 2);
    std::int32_t track = length - 2 * arrow;
    std::int32_t thumbLen = 0, thumbAt = 0;
    if (active() && track > 0) {
        std::int64_t span = std::int64_t(info_.max) - info_.min + 1;
        // With a track of 168, range 0 to 100 and page 10, the thumb is 168 * 10 / 101 = 16 long
        // and travels 152; position 45 of 91 puts it at 152 * 45 / 91 = 75.
        thumbLen = info_.page ? std::int32_t(std::int64_t(track) * info_.page / span) : 0;
        // The lower bound is capped at the track, since std::clamp needs its bounds in order when
        // the track is shorter than minThumb.
        thumbLen = std::clamp(thumbLen, std::min(minThumb, track), track);
        std::int64_t travel = track - thumbLen;
        std::int64_t range = std::int64_t(maxPos()) - info_.min;
        thumbAt = range > 0 ? std::int32_t(travel * (info_.pos - info_.min) / range) : 0;
    }
    auto seg = [&](std::int32_t from, std::int32_t to) {
        return vertical ? Rect{r.left, r.top + from, r.right, r.top + to} : Rect{r.left + from, r.top, r.left + to, r.bottom};
    };
    p.lineUp = seg(0, arrow);
    p.lineDown = seg(length - arrow, length);
    if (thumbLen > 0) {
        p.pageUp = seg(arrow, arrow + thumbAt);
        p.thumb = seg(arrow + thumbAt, arrow + thumbAt + thumbLen);
        p.pageDown = seg(arrow + thumbAt + thumbLen, length - arrow);
    }
    return p;
}

int ScrollBarModel::hitTest(const ScrollParts& parts, Point p) {
    if (parts.lineUp.contains(p)) return kScrollLineUp;
    if (parts.lineDown.contains(p)) return kScrollLineDown;
    if (parts.thumb.contains(p)) return kScrollThumbTrack;
    if (parts.pageUp.contains(p)) return kScrollPageUp;
    if (parts.pageDown.contains(p)) return kScrollPageDown;
    return -1;
}

// The inverse of layout(). Adding half the travel rounds to the nearest position, so an undragged
// thumb keeps its place: offset 75 of 152 over 91 positions gives (6825 + 76) / 152 = 45, where
// plain division would give 44.
std::int32_t ScrollBarModel::posFromThumbOffset(const ScrollParts& parts, bool vertical, std::int32_t offset) const {
    std::int32_t track = vertical ? parts.lineDown.top - parts.lineUp.bottom : parts.lineDown.left - parts.lineUp.right;
    std::int32_t thumbLen = vertical ? parts.thumb.height() : parts.thumb.width();
    std::int64_t travel = track - thumbLen;
    // A thumb that fills the track has no travel to divide by.
    if (travel <= 0) return info_.min;
    std::int64_t range = std::int64_t(maxPos()) - info_.min;
    std::int64_t clamped = std::clamp<std::int64_t>(offset, 0, travel);
    return std::int32_t(info_.min + (clamped * range + travel / 2) / travel);
}

}  // namespace plat
