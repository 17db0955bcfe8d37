// Entry source binding: which file, region, rate ratio, read start, frame
// count and silence a track's stream takes from a MultiTrack entry, its two
// soft-edge ramps, and the overlap with the next entry.
#pragma once

#include <cstdint>

#include "engine/disk_read_ahead.h"

// The gain at an entry's boundary (Q20, about -6 dB).
inline constexpr std::int32_t kSoftEdgeGain = 525337;

struct SoftEdgeRamp {
    std::uint32_t interval;  // frames between gain steps
    std::int32_t step;
};
// The ramp of an edge of length samples (length > 0).
SoftEdgeRamp SoftEdgeRampFor(std::uint32_t length);

// File rate x 100000000 / engine rate, times vari-speed / 100000000 when the
// word is not -1. Sets stop reason 11 when the ratio is 0, does not fit the
// word, or is below 3/32 (a 12288-frame read would make more than 131072
// frames); the result is then 0.
std::uint32_t EntryRateRatio(std::uint32_t fileRate, std::uint32_t engineRate, std::int32_t variSpeed);

void PositionTrackSources(std::uint32_t position);
// Run at the end of PositionTrackSources when set, so a harness can put its own
// frames into the rings the positioning has just emptied.
extern void (*trackSourcesPositionedHook)();
// position -1: continue 8192 samples after the mix position, keeping what is queued.
void RepositionTrackSource(std::int32_t track, std::int64_t position);
void LoadTrackEntrySource(std::int32_t track, const MtEntry* entry);
void LoadOverlapEntrySource(std::int32_t track, const MtEntry* entry);
// 0, or 1 when the region or file is missing or the offset lies past the entry.
std::int32_t LoadTrackEntrySourceForScan(std::int32_t track, std::int32_t entry, std::uint32_t offsetSamples);
// Lets go of the memory-cache blocks the track sources read (engine stop).
void ReleaseTrackSourceCaches();
