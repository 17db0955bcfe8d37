// A scroll bar as data: its range, page and position with the clamping rules
// the program relies on, and the geometry of its arrows, track and thumb for
// hit tests and drags. Used by the list box's bars and the scroll-bar control.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

// Which bar a call addresses.
inline constexpr int kScrollBarHorizontal = 0;
inline constexpr int kScrollBarVertical = 1;
inline constexpr int kScrollBarControl = 2;

// The request codes of the scroll messages' low word.
inline constexpr int kScrollLineUp = 0;
inline constexpr int kScrollLineDown = 1;
inline constexpr int kScrollPageUp = 2;
inline constexpr int kScrollPageDown = 3;
inline constexpr int kScrollThumbPosition = 4;
inline constexpr int kScrollThumbTrack = 5;
inline constexpr int kScrollTop = 6;
inline constexpr int kScrollBottom = 7;
inline constexpr int kScrollEnd = 8;

// Which fields of ScrollInfo a call sets or reads.
inline constexpr std::uint32_t kScrollInfoRange = 0x01;
inline constexpr std::uint32_t kScrollInfoPage = 0x02;
inline constexpr std::uint32_t kScrollInfoPos = 0x04;
inline constexpr std::uint32_t kScrollInfoDisableNoScroll = 0x08;
inline constexpr std::uint32_t kScrollInfoTrackPos = 0x10;
inline constexpr std::uint32_t kScrollInfoAll = 0x17;

struct ScrollInfo {
    std::uint32_t mask = kScrollInfoAll;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::uint32_t page = 0;
    std::int32_t pos = 0;
    std::int32_t trackPos = 0;
};

struct ScrollParts {
    Rect lineUp, pageUp, thumb, pageDown, lineDown;
};

class ScrollBarModel {
public:
    // Applies the fields named by info.mask; the page is limited to the range
    // and the position to min .. max - page + 1. Returns the new position.
    std::int32_t set(const ScrollInfo& info);
    ScrollInfo get() const { return info_; }
    std::int32_t pos() const { return info_.pos; }
    std::int32_t setPos(std::int32_t pos);
    std::int32_t maxPos() const;
    // Something to scroll: the range is larger than one page.
    bool active() const;

    // The parts of a bar occupying rect; arrows are square on the bar's
    // thickness and the thumb is never shorter than minThumb.
    ScrollParts layout(const Rect& rect, bool vertical, std::int32_t minThumb = 8) const;
    // The request code for a press at p, or -1 outside the bar.
    static int hitTest(const ScrollParts& parts, Point p);
    // The position for a thumb dragged so that it starts offset pixels into
    // the track (after the first arrow).
    std::int32_t posFromThumbOffset(const ScrollParts& parts, bool vertical, std::int32_t offset) const;

private:
    void clamp();
    ScrollInfo info_{kScrollInfoAll, 0, 100, 0, 0, 0};
};

}  // namespace plat
