// The frame the engine mixes in and hands to effect modules: two signed
// 32-bit samples in the 24-bit range; 16-bit material enters shifted left by 8.
#pragma once

#include <cstdint>

struct StereoFrame {
    std::int32_t left;
    std::int32_t right;
};
static_assert(sizeof(StereoFrame) == 8);
