// Row builders for the zone and display-item tables: a row names what it
// differs in, every other word keeps the tables' "none" value.
#pragma once

#include "mixer/zone_records.h"

namespace zone_rows {

// Builds table rows that can be evaluated at compile time. A row begins as Zone or Item, which
// take the matching end row and fill in the words given; the With... functions then receive it by
// value, change their few words and return it, so calls nest and a later one overwrites what an
// earlier one set. Nothing here checks a range or a table's length.
struct Box {
    std::int32_t left, top, right, bottom;
};

// The values are positional and must follow the field order of MixerZone. A kind of -1 stops the
// table scans; condition, default and redraw words of -1 mean none.
constexpr MixerZone EndZone() {
    return {-1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, -1, -1, -1, 0, 0, kGlobalNone, 0, 0, -1, -1, kTextNone, kHandlerNone};
}
constexpr MixerDisplayItem EndItem() {
    return {-1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, -1, -1, 0, 0, kGlobalNone, 0, 0, kTextNone, kPainterNone};
}

// Hit and travel rectangles the same unless a travel is given.
constexpr MixerZone Zone(std::int32_t kind, Box hit, std::int32_t param, std::int32_t minimum, std::int32_t maximum,
                         std::int32_t defaultValue, MixerHandler handler) {
    MixerZone z = EndZone();
    z.kind = kind;
    z.left = z.travelLeft = hit.left;
    z.top = z.travelTop = hit.top;
    z.right = z.travelRight = hit.right;
    z.bottom = z.travelBottom = hit.bottom;
    z.param = param;
    z.minimum = minimum;
    z.maximum = maximum;
    z.defaultValue = defaultValue;
    z.handler = handler;
    return z;
}
// Must wrap Zone, which sets both rectangles alike; the hit rectangle stays as it was. For
// StepZoneValue these four words carry the arrow split and the Ctrl step instead.
constexpr MixerZone WithTravel(MixerZone z, Box travel) {
    z.travelLeft = travel.left;
    z.travelTop = travel.top;
    z.travelRight = travel.right;
    z.travelBottom = travel.bottom;
    return z;
}
// Both limits are included. On a zone this condition replaces the global one, so setting both
// leaves the global unread.
constexpr MixerZone WithParamCondition(MixerZone z, std::int32_t param, std::int32_t lo, std::int32_t hi) {
    z.condParam = param;
    z.condMin = lo;
    z.condMax = hi;
    return z;
}
constexpr MixerZone WithGlobal(MixerZone z, MixerGlobal global, std::int32_t lo, std::int32_t hi) {
    z.condGlobal = global;
    z.globalMin = lo;
    z.globalMax = hi;
    return z;
}
// Live only while no audio device runs.
constexpr MixerZone Stopped(MixerZone z) { return WithGlobal(z, kGlobalEngineRunning, 0, 0); }
constexpr MixerZone WithRedraws(MixerZone z, std::int32_t first, std::int32_t second) {
    z.redraw1 = first;
    z.redraw2 = second;
    return z;
}
constexpr MixerZone WithTexts(MixerZone z, MixerTextTable table) {
    z.valueTexts = table;
    return z;
}

constexpr MixerDisplayItem Item(std::int32_t kind, Box area, std::int32_t param, std::int32_t minimum,
                                std::int32_t maximum, std::int32_t sprite, MixerPainter painter) {
    MixerDisplayItem d = EndItem();
    d.kind = kind;
    d.left = d.drawLeft = area.left;
    d.top = d.drawTop = area.top;
    d.right = d.drawRight = area.right;
    d.bottom = d.drawBottom = area.bottom;
    d.param = param;
    d.minimum = minimum;
    d.maximum = maximum;
    d.sprite = sprite;
    d.painter = painter;
    return d;
}
constexpr MixerDisplayItem WithDraw(MixerDisplayItem d, Box draw) {
    d.drawLeft = draw.left;
    d.drawTop = draw.top;
    d.drawRight = draw.right;
    d.drawBottom = draw.bottom;
    return d;
}
constexpr MixerDisplayItem WithParamCondition(MixerDisplayItem d, std::int32_t param, std::int32_t lo, std::int32_t hi) {
    d.condParam = param;
    d.condMin = lo;
    d.condMax = hi;
    return d;
}
// Unlike on a zone, this is tested in addition to a parameter condition.
constexpr MixerDisplayItem WithGlobal(MixerDisplayItem d, MixerGlobal global, std::int32_t lo, std::int32_t hi) {
    d.condGlobal = global;
    d.globalMin = lo;
    d.globalMax = hi;
    return d;
}
constexpr MixerDisplayItem WithTexts(MixerDisplayItem d, MixerTextTable table) {
    d.valueTexts = table;
    return d;
}

// A table filled with end rows after its rows.
template <typename Row, int N>
struct Table {
    // Rows left out of an initialiser become zero words, and kind 0 does not stop a scan, so the
    // tail has to be filled with kind -1 rows.
    Row rows[N];
};

}  // namespace zone_rows
