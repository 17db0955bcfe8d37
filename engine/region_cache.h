// The region memory cache: audio and peak data of the regions in use, filled by
// the region-cache thread and freed before any region changes.
#pragma once

#include <cstdint>

extern std::int32_t activeRegionCount;  // written by CountActiveRegions
extern std::int32_t cachedAudioRegionCount;
extern std::int32_t cachedPeakRegionCount;

void CacheAllRegionAudio();
void CacheAllRegionPeaks();
void CacheTrackRegionAudio(std::int32_t track);
void CacheTrackRegionPeaks(std::int32_t track);
// region -1 frees every region's cache; the cache thread must be paused.
void FreeRegionCache(std::int32_t region);
// File values of the cache fields mean nothing; cleared after every table read.
void ClearRegionCacheFields();
