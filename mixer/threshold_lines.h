// The dynamics threshold lines over the keying waveform while a gate floor,
// gate threshold or compressor threshold is dragged with the engine stopped.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

extern std::int32_t thresholdParam;  // 32, 33 or 38 while dragged; -1 none
extern std::int32_t thresholdLinesActive;
// One view's lane geometry and the lines now drawn (-1 none), per lane.
struct ThresholdLineView {
    plat::WindowH window;
    std::int32_t valid;
    std::int32_t divisor;
    std::int32_t centre, secondCentre, firstBottom;
    std::int32_t top, bottom, left, right;
    std::int32_t upper[2], lower[2];
};
extern ThresholdLineView thresholdLineViews[2];  // MultiTrack, SoundFile

void DrawDynThresholdLines(std::int32_t channel);
// Both views' lanes from the effect modules' call block as last filled.
void TakeThresholdLineGeometry();
void EraseDynThresholdLines();
void EraseSfThresholdLines();
