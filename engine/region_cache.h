// The region memory cache: audio and peak data of the regions in use, filled by
// the region-cache thread and freed before any region changes.
//
// A region record keeps 32-bit slot ids (0 none) in its cache words, so the
// record keeps its size in session files. A track source that plays from a
// cached block holds a reader count on its slot; freeing a slot that is being
// read only detaches it from its region, and the block goes once the last
// reader has let go (the next cache pass or engine stop collects it), so an
// edit made during play never pulls memory from under the disk thread.
#pragma once

#include <atomic>
#include <cstdint>

// Changed under editDataLock by the cache thread and the edits; the Regions
// view reads them without it.
extern std::atomic<std::int32_t> activeRegionCount;  // written by CountActiveRegions
extern std::atomic<std::int32_t> cachedAudioRegionCount;
extern std::atomic<std::int32_t> cachedPeakRegionCount;
// Bytes of physical memory the cache always leaves free.
inline constexpr std::uint64_t kCacheMemoryReserve = 134217728;
inline constexpr std::uint32_t kCachePieceBytes = 131072;
inline constexpr std::uint32_t kRegionCacheSlots = 8192;

// One pass of the region-cache thread: the active-region count, then the
// peak data and the audio of the regions in use, as the caller's settings ask.
void RunRegionCachePass(bool peaks, bool audio);
void CacheAllRegionAudio();
void CacheAllRegionPeaks();
void CacheTrackRegionAudio(std::int32_t track);
void CacheTrackRegionPeaks(std::int32_t track);
// region -1 frees every region's cache; the cache thread must be paused.
void FreeRegionCache(std::int32_t region);
// File values of the cache fields mean nothing; cleared after every table read.
void ClearRegionCacheFields();

// The cache thread fills a region's cache words while the views read them
// without the lock: the lead-in is stored before the slot that publishes it.
inline std::uint32_t LoadCacheWord(const std::uint32_t& word) {
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(word)).load(std::memory_order_acquire);
}
inline void PublishCacheWord(std::uint32_t& word, std::uint32_t value) {
    std::atomic_ref<std::uint32_t>(word).store(value, std::memory_order_release);
}

// A cached block as a reader sees it; bytes null when the slot holds nothing.
struct RegionCacheView {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
};
// Takes a reader count on the slot (0 gives an empty view and takes nothing).
RegionCacheView AcquireRegionCache(std::uint32_t slot);
void ReleaseRegionCache(std::uint32_t slot);
// Frees detached blocks nobody reads any more; cache thread or engine stop.
void CollectRegionCacheGarbage();
// Puts a block into a free slot (the block is the cache's from then on); 0
// when the table is full. The cache pass and tests use it.
std::uint32_t StoreRegionCacheBlock(std::uint8_t* bytes, std::uint32_t size);
