// Mapping a mixer parameter value to a position along a control's travel and
// to controller data, and back. Level faders go through the fader taper, every
// other parameter maps linearly. Integer arithmetic only, in the order the
// results are pinned by: a changed rounding moves knobs by a pixel.
#pragma once

#include <cstdint>

struct MixerZone;
struct CtrlMapEntry;

// What the mappings read of a zone or display item: kind, parameter, the
// second rectangle's top and bottom, and the value range.
struct ScaledTravel {
    std::int32_t kind;
    std::int32_t param;
    std::int32_t top;
    std::int32_t bottom;
    std::int32_t minimum;
    std::int32_t maximum;
};

// 1 for the parameters whose travel follows the fader taper.
std::int32_t IsTaperParam(std::int32_t kind, std::int32_t param);

// Results are not clamped: callers keep them in their ranges.
std::int32_t ValueToPixel(const ScaledTravel& travel, std::int32_t value);
std::int32_t PixelToValue(const ScaledTravel& travel, std::int32_t pixel);
std::int32_t ValueToPixel(const MixerZone& zone, std::int32_t value);
std::int32_t PixelToValue(const MixerZone& zone, std::int32_t pixel);
std::int32_t ControllerToValue(const CtrlMapEntry& entry, std::int32_t data);
std::int32_t ValueToController(const CtrlMapEntry& entry, std::int32_t value);
struct MixerDisplayItem;
std::int32_t ValueToPixel(const MixerDisplayItem& item, std::int32_t value);
