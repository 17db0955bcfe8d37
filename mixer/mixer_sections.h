// The sections of a channel strip as the section jumps address them: the strip
// row that a jump brings to the bottom of the Zoom and Exploded mixers, and the
// name its button carries. The MultiTrack's left frame and the mixers' jump
// buttons read one table, so a button shows the section its name says.
#pragma once

#include <cstdint>

// The strip offsets of the MultiTrack left frame's eight section buttons by the
// hot track's kind (input, aux return, output); -1: the button does nothing.
inline constexpr std::int32_t kMtSectionOffsets[8][3] = {
    {240, -1, -1},    {1168, -1, -1},   {1898, -1, -1},   {2026, 3096, 3090},
    {3090, 2700, -1}, {3433, 3433, 3433}, {3945, 3945, 3945}, {4293, 4293, 4293},
};

// The name of the section of a kind's strip that ends at target; "" for none.
// The same row holds different controls per kind: 3090 ends an input's aux
// sends but an output's effect switches.
constexpr const char* MixerSectionName(std::int32_t kind, std::int32_t target) {
    switch (target) {
    case 240: return kind == 0 ? "IN" : "";
    case 1168: return kind == 0 ? "EQ" : "";
    case 1898: return kind == 0 ? "DYN" : "";
    case 2026: return kind == 0 ? "FX" : "";
    case 2700: return kind == 1 ? "AUX" : "";
    case 3090: return kind == 0 ? "AUX" : kind == 2 ? "FX" : "";
    case 3096: return kind == 1 ? "FX" : "";
    case 3433: return "OUT";
    case 3945: return "PAN";
    case 4293: return "FDR";
    default: return "";
    }
}

// The label of left-frame button 1-8: its section's name on an input strip,
// where every button has one.
constexpr const char* MtSectionButtonName(std::int32_t button) {
    return button < 1 || button > 8 ? "" : MixerSectionName(0, kMtSectionOffsets[button - 1][0]);
}
