// The time axis a ruler strip shows, shared by the MultiTrack and SoundFile
// rulers: which positions lie where, at what rate and from which zero.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

struct MtRulerLabels;
struct TempoSegment;

struct TimelineAxis {
    plat::DcH dc = 0;
    plat::Rect strip;  // the ruler's rectangle, also its clip
    std::int32_t height = 0;
    std::int32_t leftX = 0;  // x of originSample
    std::uint32_t originSample = 0;
    std::uint32_t samplesPerPixel = 1;
    std::uint32_t pixelsPerSample = 0;  // magnified: the finest grid
    std::uint32_t rate = 44100;
    std::uint32_t zero = 0;  // the position labelled 0
    MtRulerLabels* labels = nullptr;  // where the labels are noted, if anywhere
};

// Ticks and labels in a time display mode (0-3); the tempo mode walks seg.
void DrawTimelineAxis(const TimelineAxis& axis, std::int32_t mode, const TempoSegment& seg);
