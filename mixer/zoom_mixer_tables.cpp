// The Zoom and Wide mixers' zone and display-item tables, made from their
// strip layouts when the program is compiled.
#include "mixer/mixer_views.h"
#include "mixer/strip_layouts.h"

using namespace strip_layouts;

namespace {

constexpr StripTables kZoom = BuildStripTables(kZoomLayout);
constexpr StripTables kWide = BuildStripTables(kWideLayout);

static_assert(kZoom.zoneCount == 312 && kZoom.itemCount == 239);
static_assert(kZoom.zoneKindStart[1] == 189 && kZoom.zoneKindStart[2] == 262);
static_assert(kZoom.itemKindStart[1] == 134 && kZoom.itemKindStart[2] == 193);
static_assert(kWide.zoneCount == 311 && kWide.itemCount == 238);
static_assert(sizeof kZoom.zones / sizeof kZoom.zones[0] == kZoomZoneCapacity);
static_assert(sizeof kZoom.items / sizeof kZoom.items[0] == kZoomItemCapacity);

struct EndOnly {
    MixerZone rows[kZoomZoneCapacity];
};
constexpr EndOnly MakeEndOnly() {
    EndOnly t{};
    for (MixerZone& r : t.rows) r = zone_rows::EndZone();
    return t;
}
// The Zoom mixer's quick right click has no zones of its own.
constexpr EndOnly kZoomCtrlRight = MakeEndOnly();

}  // namespace

const MixerZone (&ZoomMixerClickZones)[kZoomZoneCapacity] = kZoom.zones;
const MixerZone (&ZoomMixerCtrlRightZones)[kZoomZoneCapacity] = kZoomCtrlRight.rows;
const MixerDisplayItem (&ZoomMixerDisplayItems)[kZoomItemCapacity] = kZoom.items;
const MixerZone (&WideMixerClickZones)[kZoomZoneCapacity] = kWide.zones;
const MixerDisplayItem (&WideMixerDisplayItems)[kZoomItemCapacity] = kWide.items;
