// The region memory cache, filled by the region-cache thread with
// editDataLock held for a whole track (an edit waits at most for one track's
// reads), checking the pause request between entries and between pieces.
// It never takes physical memory below the reserve.
#include "engine/region_cache.h"

#include <cstring>
#include <mutex>
#include <new>

#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/threads.h"
#include "engine/transport.h"
#include "platform/base/handles.h"
#include "platform/base/memory.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "platform/ui/send_post.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "views/list_views.h"

// Reads the audio and peak bytes of regions used on the tracks into a fixed table of heap blocks,
// and hands them to readers by slot. A pass walks each track's current layer under editDataLock,
// reads a range of the sound file or its peak file, stores it in a free slot and publishes the
// slot in the region record. Readers take a count with AcquireRegionCache and give it back with
// ReleaseRegionCache. Freeing a region's cache deletes a block at once only when it is unread and
// the engine is idle; otherwise it is detached and a later CollectRegionCacheGarbage deletes it.
std::atomic<std::int32_t> activeRegionCount{};
std::atomic<std::int32_t> cachedAudioRegionCount{};
std::atomic<std::int32_t> cachedPeakRegionCount{};

namespace {

constexpr std::uint32_t kRegionsTitleMessage = 1035;

struct CacheSlot {
    std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    std::atomic<std::int32_t> readers{0};
    std::atomic<std::int32_t> detached{0};  // freed by its region; goes with its last reader
};
// Slot 0 stands for "none".
CacheSlot cacheSlots[kRegionCacheSlots];

bool pauseRequested() { return RegionCachePauseRequested(); }

// Deletes the block right away or leaves it for the collector. A detached slot keeps its bytes, so
// StoreRegionCacheBlock cannot hand it out again until the collector has cleared it.
void releaseSlot(std::uint32_t slot) {
    if (slot == 0 || slot >= kRegionCacheSlots) return;
    CacheSlot& s = cacheSlots[slot];
    // While the engine runs the disk thread may still be reading the block.
    if (s.readers.load() == 0 && engineState.load() == kEngineIdle) {
        delete[] s.bytes;
        s.bytes = nullptr;
        s.size = 0;
        s.detached = 0;
    } else {
        s.detached = 1;
    }
}

// Adding the reserve to the request avoids a subtraction that would wrap when less than the
// reserve is free. A 10485760-byte block needs 144703488 bytes available.
bool roomFor(std::uint64_t bytes) { return plat::availablePhysicalMemory() >= bytes + kCacheMemoryReserve; }

// Reads bytes at offset in pieces; stops at a pause request before the first
// piece. The block is freed on any failure.
std::uint8_t* readBlock(plat::FileH file, std::uint64_t offset, std::uint32_t bytes) {
    std::uint8_t* block = new (std::nothrow) std::uint8_t[bytes];
    if (block == nullptr) return nullptr;
    bool ok = !pauseRequested() && plat::setFilePointer(file, static_cast<std::int64_t>(offset), plat::kFileBegin, nullptr);
    for (std::uint32_t at = 0; ok && at < bytes;) {
        // The last piece is whatever remains: 300000 bytes are read as 131072, 131072 and 37856. A
        // short read counts as a failure, so a block is never returned partly filled.
        const std::uint32_t piece = std::min(kCachePieceBytes, bytes - at);
        std::uint32_t done = 0;
        ok = plat::readFile(file, block + at, piece, &done) && done == piece;
        at += piece;
    }
    if (!ok) {
        delete[] block;
        return nullptr;
    }
    return block;
}

// A slot holding bytes read at offset, or 0 when memory is short, the read
// fails or the slot table is full.
std::uint32_t cacheFromFile(plat::FileH file, std::uint64_t offset, std::uint64_t bytes) {
    if (bytes > 0xFFFFFFFFu || !roomFor(bytes)) return 0;
    std::uint8_t* block = readBlock(file, offset, static_cast<std::uint32_t>(bytes));
    if (block == nullptr) return 0;
    const std::uint32_t slot = StoreRegionCacheBlock(block, static_cast<std::uint32_t>(bytes));
    if (slot == 0) delete[] block;
    return slot;
}

plat::FileH openForCache(const char* path) {
    return plat::createFile(path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite, plat::kOpenExisting, 0);
}

const SoundFileRecord* regionFile(const RegionRecord& r) {
    if (r.file < 0 || soundFileTable == nullptr || std::uint32_t(r.file) >= soundFileCapacity) return nullptr;
    const SoundFileRecord& f = soundFileTable[r.file];
    // blockAlign is a divisor in cacheEntryAudio, so a zero must be refused here before a caller
    // uses the record.
    if (f.state != kStateSoundFile || f.streamHandle == kMissingFileHandle || f.blockAlign == 0 || f.dataOffset <= 0)
        return nullptr;
    return &f;
}

void refreshTitle() {
    if (mainHwnd != 0) plat::postMessage(mainHwnd, kRegionsTitleMessage, 1, 0);
}

// Caches one entry's region audio; false when skipped.
bool cacheEntryAudio(const MtEntry& e) {
    if (e.reverse != -1 || e.region < 0 || std::uint32_t(e.region) >= regionCapacity) return false;
    RegionRecord& r = regionTable[e.region];
    if (r.state != kStateRegion || r.ramCache != 0) return false;
    // A region has one audio block and one lead-in word, both sized from this entry's soft edges,
    // so a region reported as used with other settings is left uncached.
    if (IsRegionUsedWithOtherSettings(e.region, e.startSoftEdge, e.endSoftEdge, e.variSpeed, e.reverse) != 0)
        return false;
    const SoundFileRecord* f = regionFile(r);
    if (f == nullptr) return false;
    const plat::FileH file = openForCache(f->path);
    if (file == plat::kInvalidFile) return false;
    // Soft edges are counted at the session rate and the block at the file's rate: an edge of 4800
    // frames at 48000 becomes 4410 at 44100. Vari-speed then scales that by variSpeed /
    // kUnitSpeed.
    std::uint32_t leadIn = RescaleRounded(e.startSoftEdge, sessionSampleRate, f->sampleRate);
    std::uint32_t leadOut = RescaleRounded(e.endSoftEdge, sessionSampleRate, f->sampleRate);
    if (e.variSpeed != -1) {
        leadIn = MulDivRounded(leadIn, static_cast<std::uint32_t>(e.variSpeed), kUnitSpeed);
        leadOut = MulDivRounded(leadOut, static_cast<std::uint32_t>(e.variSpeed), kUnitSpeed);
    }
    // Clamped at the start of the audio, so the lead-in kept can be shorter than the edge. With
    // r.start 1000 and leadIn 4410 the block starts at frame 0 and cacheLeadIn becomes 1000; with
    // r.start 10000 it starts at 5590 and cacheLeadIn is 4410.
    const std::uint32_t cacheStart = leadIn < r.start ? r.start - leadIn : 0;
    const std::uint64_t frames = f->dataBytes / f->blockAlign;
    const std::uint64_t cacheEnd = std::min<std::uint64_t>(std::uint64_t(r.end) + leadOut, frames);
    const std::uint64_t bytes = cacheEnd > cacheStart ? (cacheEnd - cacheStart) * f->blockAlign : 0;
    const std::uint32_t slot =
        bytes != 0 ? cacheFromFile(file, std::uint64_t(f->dataOffset) + std::uint64_t(cacheStart) * f->blockAlign, bytes)
                   : 0;
    plat::closeHandle(file);
    if (slot == 0) return false;
    PublishCacheWord(r.cacheLeadIn, r.start - cacheStart);
    PublishCacheWord(r.ramCache, slot);
    ++cachedAudioRegionCount;
    refreshTitle();
    return true;
}

// The peak file beside the sound file: the extension after its first character
// becomes "pd" (take.wav gives take.wpd).
bool peakPath(const char* path, char* out) {
    const std::size_t n = std::strlen(path);
    std::size_t dot = n;
    while (dot > 0 && path[dot - 1] != '.' && path[dot - 1] != '\\') --dot;
    // Refuses a name without an extension or ending in its dot, and one whose terminator, at index
    // dot + 3, would fall outside the caller's 260 bytes. The search stops at a backslash, so a
    // dot in a folder name does not count.
    if (dot == 0 || path[dot - 1] != '.' || dot >= n || dot + 3 > 259) return false;
    std::memcpy(out, path, dot + 1);
    out[dot + 1] = 'p';
    out[dot + 2] = 'd';
    out[dot + 3] = 0;
    return true;
}

bool cacheEntryPeaks(const MtEntry& e) {
    if (e.region < 0 || std::uint32_t(e.region) >= regionCapacity) return false;
    RegionRecord& r = regionTable[e.region];
    if (r.state != kStateRegion || r.peakCache != 0 || r.start >= r.end) return false;
    const SoundFileRecord* f = regionFile(r);
    if (f == nullptr) return false;
    // The peak file is addressed as one record of blockAlign bytes per 256 frames. Start 1000 and
    // end 10000 give records 3 up to but not including 39, so 36 records; with blockAlign 4 that
    // is 144 bytes read at offset 12. A region inside one 256-frame step gives zero and is
    // skipped.
    const std::uint64_t bytes = std::uint64_t(f->blockAlign) * ((r.end >> 8) - (r.start >> 8));
    if (bytes == 0) return false;
    char path[260];
    if (!peakPath(f->path, path)) return false;
    const plat::FileH file = openForCache(path);
    if (file == plat::kInvalidFile) return false;
    std::uint64_t size = 0;
    const std::uint32_t slot = plat::getFileSize(file, size) && size != 0
                                   ? cacheFromFile(file, std::uint64_t(r.start >> 8) * f->blockAlign, bytes)
                                   : 0;
    plat::closeHandle(file);
    if (slot == 0) return false;
    PublishCacheWord(r.peakCache, slot);
    ++cachedPeakRegionCount;
    refreshTitle();
    return true;
}

// The track's lists and counts are read under the lock only; false when the
// track had no entries on its current layer.
template <bool (*kCacheEntry)(const MtEntry&)>
bool cacheTrack(std::int32_t track) {
    if (track < 0 || track >= kInputTracks) return false;
    std::lock_guard<plat::Lock> hold(editDataLock);
    if (track >= inputTrackCount) return false;
    const std::int32_t layer = static_cast<std::int32_t>(trackLayer[track] & 3);
    const MtEntry* e = mtEntryLists[layer][track];
    if (e == nullptr || mtEntryCount[layer][track] <= 0) return false;
    for (std::int32_t i = 0; i <= mtEntryCount[layer][track] && e[i].type != kTableEnd; ++i) {
        if (pauseRequested()) break;
        if (!kCacheEntry(e[i])) plat::sleepMs(1);
    }
    return true;
}

template <bool (*kCacheEntry)(const MtEntry&)>
void cacheAll() {
    CollectRegionCacheGarbage();
    for (std::int32_t t = 0; t < kInputTracks; ++t) {
        if (pauseRequested()) return;
        // cacheTrack has let go of editDataLock by now, so a waiting edit can take it during this
        // sleep.
        if (cacheTrack<kCacheEntry>(t)) plat::sleepMs(2);
    }
}

}  // namespace

void CacheTrackRegionAudio(std::int32_t track) { cacheTrack<cacheEntryAudio>(track); }
void CacheTrackRegionPeaks(std::int32_t track) { cacheTrack<cacheEntryPeaks>(track); }
void CacheAllRegionAudio() { cacheAll<cacheEntryAudio>(); }
void CacheAllRegionPeaks() { cacheAll<cacheEntryPeaks>(); }

// Peaks go first, so when memory or slots run short they are served before the audio.
void RunRegionCachePass(bool peaks, bool audio) {
    CountActiveRegions();
    if (peaks) CacheAllRegionPeaks();
    if (audio) CacheAllRegionAudio();
}

void FreeRegionCache(std::int32_t region) {
    if (regionTable == nullptr) return;
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        for (std::uint32_t i = region < 0 ? 0 : std::uint32_t(region); i < regionCapacity; ++i) {
            RegionRecord& r = regionTable[i];
            if (r.state == kTableEnd) break;
            if (r.state != kTableFree) {
                bool freed = false;
                // The disk thread binds to the words without editDataLock.
                if (prefs.regionAudioCaching != 0 && r.ramCache != 0) {
                    releaseSlot(r.ramCache);
                    PublishCacheWord(r.ramCache, 0);
                    PublishCacheWord(r.cacheLeadIn, 0);
                    --cachedAudioRegionCount;
                    freed = true;
                }
                if (prefs.peakDataCaching != 0 && r.peakCache != 0) {
                    releaseSlot(r.peakCache);
                    PublishCacheWord(r.peakCache, 0);
                    --cachedPeakRegionCount;
                    freed = true;
                }
                // Counted down once per region, even when both its audio and its peaks went.
                if (freed && activeRegionCount > 0) --activeRegionCount;
            }
            if (region >= 0) break;
        }
    }
    DrawRegionsTitle();
}

void ClearRegionCacheFields() {
    if (regionTable == nullptr) return;
    std::lock_guard<plat::Lock> hold(editDataLock);
    for (std::uint32_t i = 0; i < regionCapacity && regionTable[i].state != kTableEnd; ++i) {
        if (regionTable[i].state == kTableFree) continue;
        // The words are zeroed without passing them to releaseSlot, because values read from a
        // file may name slots these regions do not own; the sweep below works from the slot table
        // instead.
        PublishCacheWord(regionTable[i].ramCache, 0);
        PublishCacheWord(regionTable[i].peakCache, 0);
        PublishCacheWord(regionTable[i].cacheLeadIn, 0);
    }
    // No region names a block any more: whatever is still held goes once unread.
    for (std::uint32_t i = 1; i < kRegionCacheSlots; ++i)
        if (cacheSlots[i].bytes != nullptr) releaseSlot(i);
    cachedAudioRegionCount = 0;
    cachedPeakRegionCount = 0;
}

// The count keeps releaseSlot and the collector from deleting the block. Call ReleaseRegionCache
// only after a view with bytes: an empty view added no count, and releasing it could take away
// another reader's.
RegionCacheView AcquireRegionCache(std::uint32_t slot) {
    if (slot == 0 || slot >= kRegionCacheSlots) return {};
    CacheSlot& s = cacheSlots[slot];
    if (s.bytes == nullptr || s.detached.load() != 0) return {};
    s.readers.fetch_add(1);
    return {s.bytes, s.size};
}

// Only lowers the count; a detached block whose last reader leaves here stays allocated until the
// collector runs.
void ReleaseRegionCache(std::uint32_t slot) {
    if (slot == 0 || slot >= kRegionCacheSlots) return;
    CacheSlot& s = cacheSlots[slot];
    if (s.readers.load() > 0) s.readers.fetch_sub(1);
}

// Does nothing while the engine is not idle, so blocks detached during play stay allocated until
// it stops. Blocks that are not detached are left alone even when unread, since a region may still
// name them.
void CollectRegionCacheGarbage() {
    if (engineState.load() != kEngineIdle) return;
    for (std::uint32_t i = 1; i < kRegionCacheSlots; ++i) {
        CacheSlot& s = cacheSlots[i];
        if (s.bytes != nullptr && s.detached.load() != 0 && s.readers.load() == 0) {
            delete[] s.bytes;
            s.bytes = nullptr;
            s.size = 0;
            s.detached = 0;
        }
    }
}

// Takes the lowest free slot, starting at 1 because 0 means none. A detached mark left on the slot
// is cleared, or AcquireRegionCache would refuse the new block.
std::uint32_t StoreRegionCacheBlock(std::uint8_t* bytes, std::uint32_t size) {
    for (std::uint32_t i = 1; i < kRegionCacheSlots; ++i) {
        CacheSlot& s = cacheSlots[i];
        if (s.bytes == nullptr && s.readers.load() == 0) {
            s.bytes = bytes;
            s.size = size;
            s.detached = 0;
            return i;
        }
    }
    return 0;
}
