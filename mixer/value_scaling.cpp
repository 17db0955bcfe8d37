// The four mappings between values, travel pixels and controller data.
#include "mixer/value_scaling.h"

#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"

namespace {

// Products and sums wrap as 32-bit words would; divisions on taper
// percentages are signed, the others unsigned.
std::int32_t Mul(std::int32_t a, std::int32_t b) {
    // Signed overflow is undefined in C++, so the product is formed unsigned, where wrapping is
    // defined, and then cast back.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t Add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t Sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t UDiv(std::int32_t a, std::int32_t b) {
    // A negative operand is read as a large unsigned number: -1000 / 10 gives 429496629, not -100.
    // A zero divisor is not caught here, so callers pass divisors that may be zero through
    // OneWhenZero first.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) / static_cast<std::uint32_t>(b));
}
std::int32_t OneWhenZero(std::int32_t v) { return v == 0 ? 1 : v; }
// Multiplying before dividing keeps the precision: 50 percent of 255 is 12750 / 100 = 127, rounded
// towards zero.
std::int32_t Percent(std::int32_t percent, std::int32_t length) { return Mul(percent, length) / 100; }

// Node i pairs level[i] with percent[i], the share of the travel at which that level sits.
// FaderTaper holds the six levels first and the six percentages after them.
struct Taper {
    std::int32_t level[6];
    std::int32_t percent[6];
};

// Each mapping works on its own copy: the taper editor may move nodes meanwhile.
Taper CopyTaper() {
    Taper t{};
    // The nodes load one by one, so a copy made during an edit can mix old and new nodes, but it
    // stays fixed for the whole mapping.
    for (std::int32_t i = 0; i < 6; ++i) {
        t.level[i] = FaderTaper[i].load(std::memory_order_relaxed);
        t.percent[i] = FaderTaper[6 + i].load(std::memory_order_relaxed);
    }
    return t;
}

struct Segment {
    std::int32_t lo;
    std::int32_t hi;
};

// The first node at or above u closes the segment and the node before it opens it. At or below
// node 0 both ends are 0, and above the last node both are 5; such an empty segment has no width,
// which is why the callers guard their divisors.
Segment FindSegment(std::int32_t u, const std::int32_t (&nodes)[6]) {
    Segment s{0, 5};
    for (std::int32_t i = 0; i < 6; ++i) {
        if (u <= nodes[i]) {
            s.hi = i;
            return s;
        }
        s.lo = i;
    }
    return s;
}

std::int32_t TaperValueToPixel(std::int32_t value, std::int32_t length) {
    const Taper t = CopyTaper();
    const Segment s = FindSegment(value, t.level);
    const std::int32_t pLo = Percent(t.percent[s.lo], length);
    const std::int32_t pHi = Percent(t.percent[s.hi], length);
    const std::int32_t dV = OneWhenZero(Sub(t.level[s.hi], t.level[s.lo]));
    // Slope is in thousandths of a pixel per unit. With levels 100 to 200 at 20 and 60 percent of
    // 200 pixels, pLo is 40, pHi 120 and slope 800; value 150 gives 40 + 50 * 800 / 1000 = 80. In
    // an empty segment the slope is 0, so the result stays on the end node.
    const std::int32_t slope = UDiv(Mul(Sub(pHi, pLo), 1000), dV);
    return Add(pLo, UDiv(Mul(Sub(value, t.level[s.lo]), slope), 1000));
}

std::int32_t TaperPixelToValue(std::int32_t pixel, std::int32_t length) {
    const Taper t = CopyTaper();
    std::int32_t nodes[6];
    for (std::int32_t i = 0; i < 6; ++i) nodes[i] = Percent(t.percent[i], length);
    const Segment s = FindSegment(pixel, nodes);
    const std::int32_t dV = OneWhenZero(Sub(t.level[s.hi], t.level[s.lo]));
    // Slope is the divisor on the way back, so it must not be 0. With the same nodes, pixel 80
    // gives 100 + (80000 - 40000) / 800 = 150. Past the last node slope becomes 1 and each extra
    // pixel adds 1000, so callers must clamp.
    const std::int32_t slope = OneWhenZero(UDiv(Mul(Sub(nodes[s.hi], nodes[s.lo]), 1000), dV));
    return Add(t.level[s.lo], UDiv(Sub(Mul(pixel, 1000), Mul(nodes[s.lo], 1000)), slope));
}

// The controller maps store 48 and 96 as these two codes in their maxima.
std::int32_t ReadMaximum(std::int32_t stored) {
    if (stored == -0x30000) return 48;
    if (stored == -0x40000) return 96;
    return stored;
}

// These six are indices into CtrlMapEntry::words.
constexpr std::int32_t kEntryKind = 17;
constexpr std::int32_t kEntryParam = 18;
constexpr std::int32_t kEntryValueMin = 19;
constexpr std::int32_t kEntryValueMax = 20;
constexpr std::int32_t kEntryDataMin = 21;
constexpr std::int32_t kEntryDataMax = 22;

ScaledTravel TravelOf(const MixerZone& zone) {
    return {zone.kind, zone.param, zone.travelTop, zone.travelBottom, zone.minimum, zone.maximum};
}

}  // namespace

std::int32_t IsTaperParam(std::int32_t kind, std::int32_t param) {
    switch (kind) {
        case kChannelInput:
            // The second test accepts 45, 50, 55, 60, 65 and 70.
            return param == 106 || (param >= 45 && param <= 70 && (param - 45) % 5 == 0) ? 1 : 0;
        case kChannelReturn:
            return param == 5 || param == 47 ? 1 : 0;
        case kChannelOutput:
            return param == 36 ? 1 : 0;
        default:
            return 0;
    }
}

std::int32_t ValueToPixel(const ScaledTravel& travel, std::int32_t value) {
    // Zero maps to pixel 0 before the taper or the range is looked at.
    if (value == 0) return 0;
    const std::int32_t length = Sub(travel.bottom, travel.top);
    if (IsTaperParam(travel.kind, travel.param) != 0) return TaperValueToPixel(value, length);
    // A travel of 100 pixels over a range of 400 gives slope 250, so value 200 lands on pixel 50.
    const std::int32_t slope = UDiv(Mul(length, 1000), OneWhenZero(Sub(travel.maximum, travel.minimum)));
    return UDiv(Mul(value, slope), 1000);
}

std::int32_t PixelToValue(const ScaledTravel& travel, std::int32_t pixel) {
    if (pixel == 0) return 0;
    const std::int32_t length = Sub(travel.bottom, travel.top);
    if (IsTaperParam(travel.kind, travel.param) != 0) return TaperPixelToValue(pixel, length);
    // The inner guard covers an empty range, the outer one a travel so short that the slope rounds
    // to 0. With slope 250, pixel 50 gives 50000 / 250 = 200.
    const std::int32_t slope =
        OneWhenZero(UDiv(Mul(length, 1000), OneWhenZero(Sub(travel.maximum, travel.minimum))));
    return UDiv(Mul(pixel, 1000), slope);
}

std::int32_t ValueToPixel(const MixerZone& zone, std::int32_t value) { return ValueToPixel(TravelOf(zone), value); }
std::int32_t PixelToValue(const MixerZone& zone, std::int32_t pixel) { return PixelToValue(TravelOf(zone), pixel); }
std::int32_t ValueToPixel(const MixerDisplayItem& item, std::int32_t value) {
    return ValueToPixel(ScaledTravel{item.kind, item.param, item.drawTop, item.drawBottom, item.minimum, item.maximum},
                        value);
}

std::int32_t ControllerToValue(const CtrlMapEntry& entry, std::int32_t data) {
    if (data == 0) return 0;
    const std::int32_t* w = entry.words;
    const std::int32_t valueMax = ReadMaximum(w[kEntryValueMax]);
    const std::int32_t dataMax = ReadMaximum(w[kEntryDataMax]);
    // The top end is returned exactly, so rounding in step can neither miss nor pass it.
    if (data == dataMax) return valueMax;
    const std::int32_t range = Sub(dataMax, w[kEntryDataMin]);
    if (IsTaperParam(w[kEntryKind], w[kEntryParam]) != 0) return TaperPixelToValue(data, range);
    // The + 1 counts the values with both ends included. For values 0 to 1 over data 0 to 127,
    // step is 2000 / 127 = 15, so data 66 still gives 0 and data 67 gives 1.
    const std::int32_t step = UDiv(Mul(Add(Sub(valueMax, w[kEntryValueMin]), 1), 1000), OneWhenZero(range));
    return UDiv(Mul(data, step), 1000);
}

std::int32_t ValueToController(const CtrlMapEntry& entry, std::int32_t value) {
    if (value == 0) return 0;
    const std::int32_t* w = entry.words;
    if (value == w[kEntryValueMax]) return w[kEntryDataMax];
    const std::int32_t range = Sub(w[kEntryDataMax], w[kEntryDataMin]);
    if (IsTaperParam(w[kEntryKind], w[kEntryParam]) != 0) return TaperValueToPixel(value, range);
    // Here the + 1 widens the data side. Values 0 to 400 over data 0 to 127 give step 320, so 200
    // becomes 64; 400 would become 128, one too many, but the equality test above has already
    // returned 127.
    const std::int32_t step =
        UDiv(Mul(Add(range, 1), 1000), OneWhenZero(Sub(w[kEntryValueMax], w[kEntryValueMin])));
    return UDiv(Mul(value, step), 1000);
}
