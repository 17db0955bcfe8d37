// What the Full and Zoom mixers keep per view beside MixerViewState, and the
// section paging the Zoom and Exploded mixers share.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"

// The built-in skin's value displays and label plates are dark: what the
// painters write into a strip lights up as the skin's LED digits do.
inline constexpr plat::Color kStripTextColor = plat::rgb(70, 255, 110);

struct StripViewData {
    std::int32_t builtKind[66];     // per back-buffer slot: the kind and channel drawn there, -1 none
    std::int32_t builtChannel[66];
    std::atomic<std::int32_t> frameSlot{-1};  // slot of the hot-strip frame on screen, -1 none; the painters read it
};
extern StripViewData fullStripView;
extern StripViewData zoomStripView;
// Set while the channel jump popup is shown right-aligned at the cursor.
extern std::int32_t mixerPopupRightAligned;

// The vertical scroll that Page Down / Page Up give for a strip of the kind.
std::int32_t PageDownTarget(std::int32_t kind, std::int32_t scrollY, std::int32_t visible, std::int32_t stripHeight);
std::int32_t PageUpTarget(std::int32_t kind, std::int32_t scrollY, std::int32_t visible);
