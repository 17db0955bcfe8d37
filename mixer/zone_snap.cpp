// A right click during a drag, a readout drag or a popup-fader drag puts the
// zone's parameter back to its default, within the zone's snap range.
#include <cstdlib>

#include "app/interface_kit.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "mixer/threshold_lines.h"
#include "platform/ui/cursor.h"

namespace {

// Puts currentZone's parameter on hitChannel back to its default through ChangeMixerParam. Both
// entry points first run Ready, which frees the cursor and checks the zone, then compare the
// current value with the default and call Apply if it is near enough.
bool Near(std::int32_t value, std::int32_t target, std::int32_t window) {
    return window == -1 || std::abs(value - target) <= window;
}

void Apply(std::int32_t value) {
    ChangeMixerParam(MixerChange{hitChannel, currentZone.param, value, currentZone.minimum, currentZone.maximum,
                                 currentZone.redraw1, currentZone.redraw2, kGangAbsolute, engineRunning.load()});
    EraseDynThresholdLines();
}

// The clip and cursor are reset before the checks, so they are undone even when no snap follows.
bool Ready() {
    ClipCursorRect(nullptr);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    return currentZone.defaultValue != -1 && hitChannel >= 0 && hitChannel < kMixerChannels &&
           currentZone.param >= 0 && currentZone.param < kChannelParams;
}

}  // namespace

void SnapZoneToDefault() {
    if (!Ready()) return;
    const std::int32_t value = mixerParams[hitChannel][currentZone.param];
    // With default 300 and range 5, a value of 296 snaps and 306 stays.
    if (!Near(value, currentZone.defaultValue, currentZone.snapRange)) return;
    Apply(currentZone.defaultValue);
}

// x sits in the high 16 bits, y in the low. Axis 2 snaps x, 3 snaps y, and 0 needs both halves
// within range or changes neither.
void SnapXyPanToDefault(std::int32_t axis) {
    if (!Ready()) return;
    const auto value = static_cast<std::uint32_t>(mixerParams[hitChannel][currentZone.param]);
    const auto target = static_cast<std::uint32_t>(currentZone.defaultValue);
    const std::int32_t range = currentZone.snapRange;
    std::uint32_t x = value >> 16, y = value & 0xFFFF;
    if (axis == 0 || axis == 2) {
        if (!Near(static_cast<std::int32_t>(x), static_cast<std::int32_t>(target >> 16), range)) return;
        x = target >> 16;
    }
    if (axis == 0 || axis == 3) {
        if (!Near(static_cast<std::int32_t>(y), static_cast<std::int32_t>(target & 0xFFFF), range)) return;
        y = target & 0xFFFF;
    }
    Apply(static_cast<std::int32_t>((x << 16) | y));
}
