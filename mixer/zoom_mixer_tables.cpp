// The Zoom and Wide mixers' zone and display-item tables.
#include "mixer/mixer_views.h"
#include "mixer/zone_rows.h"

using namespace zone_rows;

namespace {

constexpr Table<MixerZone, kZoomZoneCapacity> EndZones() {
    Table<MixerZone, kZoomZoneCapacity> t{};
    for (auto& r : t.rows) r = EndZone();
    return t;
}
constexpr Table<MixerDisplayItem, kZoomItemCapacity> EndItems() {
    Table<MixerDisplayItem, kZoomItemCapacity> t{};
    for (auto& r : t.rows) r = EndItem();
    return t;
}
constexpr auto kZoomClick = EndZones();
constexpr auto kZoomCtrlRight = EndZones();
constexpr auto kZoomItems = EndItems();
constexpr auto kWideClick = EndZones();
constexpr auto kWideItems = EndItems();

}  // namespace

const MixerZone (&ZoomMixerClickZones)[kZoomZoneCapacity] = kZoomClick.rows;
const MixerZone (&ZoomMixerCtrlRightZones)[kZoomZoneCapacity] = kZoomCtrlRight.rows;
const MixerDisplayItem (&ZoomMixerDisplayItems)[kZoomItemCapacity] = kZoomItems.rows;
const MixerZone (&WideMixerClickZones)[kZoomZoneCapacity] = kWideClick.rows;
const MixerDisplayItem (&WideMixerDisplayItems)[kZoomItemCapacity] = kWideItems.rows;
