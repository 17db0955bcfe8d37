// The edit tables: every session table's block, capacity and count, their
// growth by fixed steps, emptying for a new session, the library slots'
// tables, the per-input-track source buffers, and the start-up and shutdown
// of the edit system.
//
// Growth is checked arithmetic on 64 bits: an index near the top of the
// 32-bit range never wraps into "room", and a table never asks for more than
// kMaxTableBytes (the limits are memory limits, told as the table's limit
// message by the callers).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "engine/devices.h"
#include "engine/engine_buffers.h"
#include "engine/recording.h"
#include "engine/region_cache.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_views.h"
#include "plugins/fx_modules.h"
#include "session/library_slots.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "sync/control_track.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Keeps the edit tables as heap blocks, each with a capacity counted in records and, for most, a
// separate count of records in use. AllocEditTables makes the first blocks, the Grow functions
// make room before a record is written at an index, the Reset functions empty tables without
// giving memory back, and the Free functions release them. Blocks can move when they grow, so a
// pointer into a table must be fetched again afterwards. The region-cache thread reads the region
// table under editDataLock, and automation blocks are swapped under automationLock. InitEditSystem
// and FreeEditSystem set the order in which tables, devices and views come and go.
std::int32_t inputTrackCount = 0;
std::int32_t firstOutputTrack = 0;
std::int32_t videoTrack = 0;
std::int32_t controlTrack = 0;
std::int32_t mtTrackCount = 0;

SoundFileRecord* soundFileTable{};
std::uint32_t soundFileCapacity{};
std::int32_t soundFileCount{};
RegionRecord* regionTable{};
std::uint32_t regionCapacity{};
std::int32_t regionCount{};
// Has no capacity of its own: regionCapacity covers this block and regionTable, so the two must be
// allocated and grown together.
std::int32_t* regionListOrder{};
std::int32_t regionListLines{};
std::uint32_t nextRegionNumber = 1;
MtEntry* mtEntryLists[kLayers][kInputTracks]{};
std::uint32_t mtEntryCapacity[kLayers][kInputTracks]{};
std::int32_t mtEntryCount[kLayers][kInputTracks]{};
std::uint32_t ctrlTrackCapacity{};
std::uint32_t customCtrlCapacity{};
std::uint32_t showCtrlCapacity{};

// AllocTrackSourceBuffers takes the track's layer from the low two bits, so this word must be
// masked before it is used as a layer index.
std::uint32_t trackLayer[kMtTrackCount]{};
std::int32_t trackOrder[kMtTrackCount] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
    46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67};
std::int32_t trackDisabled[kInputTracks]{};
std::int32_t trackFxAutoBypass[kInputTracks]{};
char selectGroupNames[30][48]{};
// Entry 0 keeps its fixed name for the whole run; emptying a session clears names from index 1 up.
char regionGroupNames[31][48] = {"All Regions"};
std::int32_t currentRegionGroup{};
std::int32_t channelLayoutConversion{};

namespace {

// The limit holds for each block by itself, not for the sum of a table's blocks.
constexpr std::uint64_t kMaxTableBytes = 0x40000000;
constexpr std::int32_t kOutOfMemory = 5;

// Sizes and steps are in records. A step is added to the requested index, not to the old capacity,
// so a far index is reached in a single growth.
constexpr std::uint32_t kInitialSoundFiles = 100, kSoundFileStep = 50;
constexpr std::uint32_t kInitialRegions = 100, kRegionStep = 100;
constexpr std::uint32_t kInitialEntries = 10, kEntryStep = 100;
constexpr std::uint32_t kInitialCtrlEntries = 10, kCtrlStep = 20;
constexpr std::uint32_t kInitialAutomation = 20, kAutomationStep = 200;
constexpr std::uint32_t kInitialLibraryFiles = 20, kInitialLibraryRegions = 200;

// Type-erased handle on a table's pointer variable, which lets one growth routine resize tables of
// different record types and write the new address back.
struct Block {
    void** pointer;
    std::size_t recordBytes;
};

// Takes the pointer by reference so that the address stored is that of the table variable itself;
// with a copy, the address realloc returns would be lost.
template <typename T>
Block block(T*& pointer) {
    return {reinterpret_cast<void**>(&pointer), sizeof(T)};
}

// Room for the record at index and an end marker after it. Every block is
// resized first; a block that did resize keeps its new (larger) home even
// when a later one fails, and the capacity is written only when all did.
std::int32_t growBlocks(std::uint32_t& capacity, std::uint32_t index, std::uint32_t step,
                        std::initializer_list<Block> blocks) {
    // The strict comparison reserves the slot after index for the end marker. With a capacity of
    // 100, index 98 still fits, while index 99 makes the table grow to 149 records with a step of
    // 50. A step must be at least 2 to leave room for both.
    if (std::uint64_t(index) + 1 < capacity) return 0;
    std::uint64_t wanted = std::uint64_t(index) + step;
    if (wanted > 0xFFFFFFFFu) return kOutOfMemory;
    // Sizes are checked for the whole set before the first realloc, so a request over the limit
    // leaves every block as it was.
    for (const Block& b : blocks) {
        if (wanted * b.recordBytes > kMaxTableBytes) return kOutOfMemory;
    }
    for (const Block& b : blocks) {
        // A null table with capacity 0 works too, since realloc then acts as malloc. The added
        // records are not initialised; the caller has to write its record and the end marker after
        // it.
        void* grown = std::realloc(*b.pointer, std::size_t(wanted * b.recordBytes));
        if (!grown) return kOutOfMemory;
        *b.pointer = grown;
    }
    capacity = std::uint32_t(wanted);
    return 0;
}

// A fresh block of count records; 5 when it cannot be had.
template <typename T>
std::int32_t allocBlock(T*& pointer, std::uint32_t& capacity, std::uint32_t count) {
    // The old pointer is overwritten without being freed, so it must be null or already released.
    // On failure the pointer is null and the capacity is left unchanged. The records are
    // uninitialised until fillEnd runs.
    pointer = static_cast<T*>(std::malloc(sizeof(T) * count));
    if (!pointer) return kOutOfMemory;
    capacity = count;
    return 0;
}

// Freeing null does nothing, so this may run on a table that was never allocated or was already
// freed. The zero capacity makes the next growBlocks call allocate anew.
template <typename T>
void freeBlock(T*& pointer, std::uint32_t& capacity) {
    std::free(pointer);
    pointer = nullptr;
    capacity = 0;
}

// Every word of an emptied table is -1: every record an end marker.
template <typename T>
void fillEnd(T* pointer, std::uint32_t capacity) {
    // Covers the full capacity rather than the records in use, so no stale record is left behind
    // the first end marker.
    if (pointer) std::memset(static_cast<void*>(pointer), 0xFF, sizeof(T) * capacity);
}

// The mix and meter-display threads walk automation lists while writers grow
// them: the new block is allocated outside automationLock and swapped in under
// it, so a walker sees the old block or the new one, never a moving one.
std::int32_t growAutomation(AutomationList& list, std::uint32_t index) {
    std::unique_lock<plat::Lock> hold(automationLock);
    // A missing block counts as no room whatever the capacity says, and a negative capacity is
    // treated as 0 before the unsigned comparison.
    if (list.entries != nullptr && std::uint64_t(index) + 1 < std::uint64_t(std::max(list.capacity, 0))) return 0;
    const std::uint64_t wanted = std::uint64_t(index) + kAutomationStep;
    // Automation capacities are signed words; keep them there.
    if (wanted > 0x7FFFFFFFu || wanted * sizeof(AutomationEntry) > kMaxTableBytes) return kOutOfMemory;
    // The lock is let go for the allocation, so walkers do not wait on the heap. From here to the
    // next lock, the list may change.
    hold.unlock();
    auto* grown = static_cast<AutomationEntry*>(std::malloc(std::size_t(wanted * sizeof(AutomationEntry))));
    if (!grown) return kOutOfMemory;
    hold.lock();
    // Another writer may have grown the list in the meantime. If its block already has room, the
    // new one is thrown away; replacing the list anyway would be needless work.
    if (list.entries != nullptr && std::uint64_t(index) + 1 < std::uint64_t(std::max(list.capacity, 0))) {
        hold.unlock();
        std::free(grown);
        return 0;
    }
    AutomationEntry* old = list.entries;
    // Capacity and pointer are read again under the lock. The whole old capacity is copied, not
    // just count entries, so the end marker moves along. For example, index 19 in a list of 20
    // gives 219 entries, of which the first 20 are copied.
    const std::uint64_t keep = std::min<std::uint64_t>(std::uint64_t(std::max(list.capacity, 0)), wanted);
    if (old != nullptr && keep != 0) std::memcpy(static_cast<void*>(grown), old, std::size_t(keep * sizeof(AutomationEntry)));
    list.entries = grown;
    list.capacity = std::int32_t(wanted);
    // The old block is freed only after the list points to the new one, so a walker that takes the
    // lock now can no longer reach it.
    hold.unlock();
    std::free(old);
    return 0;
}

// Empties the tables in place: the blocks and their capacities stay for the next session. With
// keepFiles, the sound file records and the multitrack view are left alone while regions, entries,
// control track and automation still go.
void emptySessionTables(bool keepFiles) {
    if (!keepFiles) {
        soundFileCount = 0;
        fillEnd(soundFileTable, soundFileCapacity);
    }
    // Called before editDataLock is taken, as in FreeEditTables. Keep it outside the lock, which
    // the region-cache thread needs for its own walk.
    FreeRegionCache(-1);
    {
        // Regions, their list order and the track entries are emptied under one hold of the lock,
        // so the region-cache thread cannot find entries from the old session beside an emptied
        // region table.
        std::lock_guard<plat::Lock> hold(editDataLock);
        regionCount = 0;
        nextRegionNumber = 1;
        regionListLines = 0;
        fillEnd(regionTable, regionCapacity);
        fillEnd(regionListOrder, regionCapacity);
        for (std::int32_t layer = 0; layer < kLayers; ++layer)
            for (std::int32_t track = 0; track < kInputTracks; ++track) {
                mtEntryCount[layer][track] = 0;
                fillEnd(mtEntryLists[layer][track], mtEntryCapacity[layer][track]);
            }
    }
    ctrlTrackCount = 0;
    fillEnd(ctrlTrackTable, ctrlTrackCapacity);
    for (auto& layerLists : automationLists)
        for (AutomationList& list : layerLists) {
            list.count = 0;
            fillEnd(list.entries, std::uint32_t(list.capacity));
        }
    if (!keepFiles) ResetMultiTrackView();
    for (auto& name : selectGroupNames) name[0] = '\0';
    for (std::int32_t g = 1; g < 31; ++g) regionGroupNames[g][0] = '\0';
    // -1 matches no index in regionGroupNames, so selecting group 0 starts from no group instead
    // of the old session's choice.
    currentRegionGroup = -1;
    SelectRegionGroup(0);
    for (std::int32_t t = 0; t < kInputTracks; ++t) {
        trackFxAutoBypass[t] = 0;
        trackDisabled[t] = 0;
    }
}

// Assigning a fresh ring clears the end pointers and byte sizes along with the buffers. The null
// playRing is what lets AllocTrackSourceBuffers allocate again.
void freeTrackSourceBuffers(TrackSourceRing& ring) {
    std::free(ring.playRing);
    std::free(ring.liveRing);
    std::free(ring.readBuffer);
    std::free(ring.nextReadBuffer);
    ring = TrackSourceRing{};
}

// An alignment of 0 means plain malloc. Otherwise the size should be a multiple of the alignment,
// as aligned_alloc expects. Both kinds are released with std::free, so the ring need not record
// which was used.
template <typename T>
T* allocBytes(std::uint32_t bytes, std::size_t alignment) {
    return static_cast<T*>(alignment ? std::aligned_alloc(alignment, bytes) : std::malloc(bytes));
}

}  // namespace

// To be called before a record is written at index. Returns 0 when there is room, 1 for a layer or
// track out of range, and 5 when memory is refused or the kind is unknown. Layer and track matter
// only for track entries and automation.
std::int32_t GrowEditTable(std::int32_t kind, std::uint32_t index, std::int32_t layer,
                           std::int32_t track) {
    switch (kind) {
        case kEditTableSoundFiles:
            return growBlocks(soundFileCapacity, index, kSoundFileStep, {block(soundFileTable)});
        case kEditTableRegions: {
            // The region-cache thread walks this table; it must never see it half grown.
            std::lock_guard<plat::Lock> hold(editDataLock);
            return growBlocks(regionCapacity, index, kRegionStep,
                              {block(regionTable), block(regionListOrder)});
        }
        case kEditTableMtEntries:
            if (track < 0 || track >= kInputTracks || layer < 0 || layer >= kLayers) return 1;
            return growBlocks(mtEntryCapacity[layer][track], index, kEntryStep,
                              {block(mtEntryLists[layer][track])});
        case kEditTableCtrlTrack:
            return growBlocks(ctrlTrackCapacity, index, kCtrlStep, {block(ctrlTrackTable)});
        case kEditTableAutomation:
            // Automation is bounded by kAutomatedChannels, not by kInputTracks as the track
            // entries are.
            if (track < 0 || track >= kAutomatedChannels || layer < 0 || layer >= kLayers) return 1;
            return growAutomation(automationLists[layer][track], index);
        default:
            return kOutOfMemory;
    }
}

// Same room rule and result codes as growBlocks: with the initial 10 records, index 9 grows the
// table to 29.
std::int32_t GrowCustomCtrlTable(std::uint32_t index) {
    return growBlocks(customCtrlCapacity, index, kCtrlStep, {block(customCtrlTable)});
}

std::int32_t GrowShowCtrlTable(std::uint32_t index) {
    return growBlocks(showCtrlCapacity, index, kCtrlStep, {block(showCtrlTable)});
}

// Stops at the first failure and keeps what it already has; FreeEditTables can release such a
// partial set because null blocks are skipped. Blocks not filled here, such as the sound files and
// automation, get their end markers from the ResetEditTables call that follows in InitEditSystem.
std::int32_t AllocEditTables() {
    // The region-cache thread may already run: it finds the new tables whole,
    // every record an end marker, and only under the lock.
    std::lock_guard<plat::Lock> hold(editDataLock);
    if (allocBlock(soundFileTable, soundFileCapacity, kInitialSoundFiles)) return kOutOfMemory;
    if (allocBlock(regionTable, regionCapacity, kInitialRegions)) return kOutOfMemory;
    fillEnd(regionTable, regionCapacity);
    // Only satisfies allocBlock's parameter and is then dropped. The order block must use the same
    // initial count as regionTable, because regionCapacity speaks for both.
    std::uint32_t orderCapacity = 0;
    if (allocBlock(regionListOrder, orderCapacity, kInitialRegions)) return kOutOfMemory;
    nextRegionNumber = 1;
    for (std::int32_t layer = 0; layer < kLayers; ++layer)
        for (std::int32_t track = 0; track < kInputTracks; ++track) {
            mtEntryCount[layer][track] = 0;
            if (allocBlock(mtEntryLists[layer][track], mtEntryCapacity[layer][track], kInitialEntries))
                return kOutOfMemory;
            fillEnd(mtEntryLists[layer][track], mtEntryCapacity[layer][track]);
        }
    ctrlTrackCount = 0;
    if (allocBlock(ctrlTrackTable, ctrlTrackCapacity, kInitialCtrlEntries)) return kOutOfMemory;
    for (auto& layerLists : automationLists)
        for (AutomationList& list : layerLists) {
            std::uint32_t capacity = 0;
            list.count = 0;
            if (allocBlock(list.entries, capacity, kInitialAutomation)) return kOutOfMemory;
            list.capacity = std::int32_t(capacity);
        }
    soundFileCount = 0;
    regionCount = 0;
    return 0;
}

// Drops a track's entries and starts again with a small block of end markers. The lock is held
// from the free to the fill, so a reader using it never meets the freed block. If allocation
// fails, the list is null with capacity and count 0, a state from which GrowEditTable can still
// build it.
std::int32_t ReplaceMtEntryList(std::int32_t layer, std::int32_t track) {
    if (layer < 0 || layer >= kLayers || track < 0 || track >= kInputTracks) return 1;
    std::lock_guard<plat::Lock> hold(editDataLock);
    freeBlock(mtEntryLists[layer][track], mtEntryCapacity[layer][track]);
    mtEntryCount[layer][track] = 0;
    if (allocBlock(mtEntryLists[layer][track], mtEntryCapacity[layer][track], kInitialEntries)) return 1;
    fillEnd(mtEntryLists[layer][track], mtEntryCapacity[layer][track]);
    return 0;
}

void FreeEditTables() {
    for (TrackSourceRing& ring : trackSourceRings) freeTrackSourceBuffers(ring);
    FreeRegionCache(-1);
    std::lock_guard<plat::Lock> hold(editDataLock);
    freeBlock(soundFileTable, soundFileCapacity);
    // freeBlock zeroes the capacity it is given, so the second block sharing regionCapacity gets a
    // throwaway copy.
    std::uint32_t orderCapacity = regionCapacity;
    freeBlock(regionTable, regionCapacity);
    freeBlock(regionListOrder, orderCapacity);
    soundFileCount = regionCount = regionListLines = 0;
    for (std::int32_t layer = 0; layer < kLayers; ++layer)
        for (std::int32_t track = 0; track < kInputTracks; ++track) {
            freeBlock(mtEntryLists[layer][track], mtEntryCapacity[layer][track]);
            mtEntryCount[layer][track] = 0;
        }
    freeBlock(ctrlTrackTable, ctrlTrackCapacity);
    ctrlTrackCount = 0;
    for (auto& layerLists : automationLists)
        for (AutomationList& list : layerLists) {
            std::free(list.entries);
            // Pointer, count and capacity are reset together, so growAutomation later sees an
            // empty list and not a capacity without a block.
            list = AutomationList{};
        }
}

std::int32_t AllocCustomCtrlTable() {
    // Zeroed before the allocation, so a failure does not leave a count that refers to missing
    // records.
    customCtrlCount = 0;
    if (allocBlock(customCtrlTable, customCtrlCapacity, kInitialCtrlEntries)) return kOutOfMemory;
    fillEnd(customCtrlTable, customCtrlCapacity);
    return 0;
}

void FreeCustomCtrlTable() {
    freeBlock(customCtrlTable, customCtrlCapacity);
    customCtrlCount = 0;
}

std::int32_t AllocShowCtrlTable() {
    showCtrlCount = 0;
    if (allocBlock(showCtrlTable, showCtrlCapacity, kInitialCtrlEntries)) return kOutOfMemory;
    fillEnd(showCtrlTable, showCtrlCapacity);
    return 0;
}

void FreeShowCtrlTable() {
    freeBlock(showCtrlTable, showCtrlCapacity);
    showCtrlCount = 0;
}

void ResetEditTables() { emptySessionTables(false); }

void ResetEditTablesKeepFiles() { emptySessionTables(true); }

// Gives a track its two rings and two read buffers, or takes them back. With releaseIfEmpty set, a
// track without entries on the chosen layer loses its buffers, unless the engine runs; in other
// cases the call goes on to allocate.
void AllocTrackSourceBuffers(std::int32_t layer, std::int32_t track, std::int32_t releaseIfEmpty) {
    if (track < 0 || track >= kInputTracks) return;
    TrackSourceRing& ring = trackSourceRings[track];
    if (releaseIfEmpty) {
        // Layer -1 stands for the track's own layer. The mask can yield values up to 3, so the
        // result is still checked against kLayers before it indexes the counts.
        std::int32_t l = layer == -1 ? std::int32_t(trackLayer[track] & 3) : layer;
        if (l >= 0 && l < kLayers && mtEntryCount[l][track] == 0) {
            // The engine may be streaming from them.
            if (engineRunning != 0) return;
            freeTrackSourceBuffers(ring);
            return;
        }
    }
    // An existing playRing ends the call, so repeated calls neither leak buffers nor disturb a
    // ring in use.
    if (ring.playRing) return;
    ring.playRing = allocBytes<StereoFrame>(kTrackSourceRingBytes, 0);
    // The end pointer lies one past the last frame; the byte size is divided by the frame size
    // because pointer arithmetic counts frames.
    if (ring.playRing) ring.playRingEnd = ring.playRing + kTrackSourceRingBytes / sizeof(StereoFrame);
    // Each buffer is tried only if the one before it was obtained, so a failure at any step leaves
    // nextReadBuffer null and leads to the single warning at the end.
    if (ring.playRing) ring.liveRing = allocBytes<StereoFrame>(kTrackSourceRingBytes, 0);
    if (ring.liveRing) ring.liveRingEnd = ring.liveRing + kTrackSourceRingBytes / sizeof(StereoFrame);
    if (ring.liveRing) ring.readBuffer = allocBytes<std::uint8_t>(kTrackReadBufferBytes, 4096);
    if (ring.readBuffer) ring.readBufferBytes = kTrackReadBufferBytes;
    if (ring.readBuffer) ring.nextReadBuffer = allocBytes<std::uint8_t>(kTrackReadBufferBytes, 4096);
    if (ring.nextReadBuffer) {
        ring.nextReadBufferBytes = kTrackReadBufferBytes;
        return;
    }
    ShowWarning("Trouble Allocating Track Source Buffer!");
}

// --- library slots ---

std::int32_t AllocLibraryTables(std::int32_t slot) {
    if (slot < 0 || slot > 1) return 1;
    LibrarySlot& s = librarySlots[slot];
    if (s.files && s.regions && s.listOrder) return 0;
    std::uint32_t orderCapacity = 0;
    // Only missing tables are allocated, so a call after a partial failure completes the set and
    // keeps what was there. The records stay uninitialised until ResetLibraryTables fills them.
    if ((!s.files && allocBlock(s.files, s.fileCapacity, kInitialLibraryFiles)) ||
        (!s.regions && allocBlock(s.regions, s.regionCapacity, kInitialLibraryRegions)) ||
        (!s.listOrder && allocBlock(s.listOrder, orderCapacity, kInitialLibraryRegions))) {
        ShowWarning("Trouble Allocating Edl Buffers!");
        return 1;
    }
    return 0;
}

void FreeLibraryTables(std::int32_t slot) {
    if (slot < 0 || slot > 1) return;
    LibrarySlot& s = librarySlots[slot];
    std::uint32_t orderCapacity = 0;
    // Null tables are accepted here, so a slot that was only partly allocated can be released the
    // same way.
    freeBlock(s.files, s.fileCapacity);
    freeBlock(s.regions, s.regionCapacity);
    freeBlock(s.listOrder, orderCapacity);
    s.fileCount = s.regionCount = 0;
}

// Library slots use the session tables' kinds and steps: index 19 in the initial 20 files gives
// 69. A slot out of range returns 5 here, where AllocLibraryTables returns 1.
std::int32_t GrowLibraryTable(std::int32_t kind, std::uint32_t index, std::int32_t slot) {
    if (slot < 0 || slot > 1) return kOutOfMemory;
    LibrarySlot& s = librarySlots[slot];
    if (kind == kEditTableSoundFiles)
        return growBlocks(s.fileCapacity, index, kSoundFileStep, {block(s.files)});
    if (kind == kEditTableRegions)
        return growBlocks(s.regionCapacity, index, kRegionStep, {block(s.regions), block(s.listOrder)});
    return kOutOfMemory;
}

// Empties a slot but keeps its blocks. The list order is filled using regionCapacity, as both
// blocks have that length, and the group filter passes through -1 before group 0 is selected.
void ResetLibraryTables(std::int32_t slot) {
    if (slot < 0 || slot > 1) return;
    LibrarySlot& s = librarySlots[slot];
    s.fileCount = s.regionCount = 0;
    fillEnd(s.files, s.fileCapacity);
    fillEnd(s.regions, s.regionCapacity);
    fillEnd(s.listOrder, s.regionCapacity);
    s.groupFilter = -1;
    SelectLibraryGroup(0, slot);
}

// --- start-up and shutdown ---

std::int32_t InitEditSystem() {
    for (std::int32_t& level : recordInputLevels) level = 320;
    for (std::int32_t t = 0; t < kMtTrackCount; ++t) {
        trackLayer[t] = 0;
        trackOrder[t] = t;
    }
    inputTrackCount = kInputTracks;
    firstOutputTrack = kFirstOutputTrackNumber;
    videoTrack = kVideoTrackNumber;
    controlTrack = kControlTrackNumber;
    mtTrackCount = kMtTrackCount;
    RebindAudioDeviceNames();
    if (AllocEditTables() != 0) return kOutOfMemory;
    // Must follow the allocation, since it can only write end markers into blocks that exist. The
    // views are created later and so start from emptied tables.
    ResetEditTables();
    ClearLocatePoints(-1);
    if (AllocCustomCtrlTable() != 0) return kOutOfMemory;
    if (AllocShowCtrlTable() != 0) return kOutOfMemory;
    for (auto alloc : {AllocSourceBuffers, AllocDeviceRings, AllocMeterBlocks, AllocSlotTables,
                       AllocWaveHeaders, AllocDeviceStatusTables}) {
        if (std::int32_t failed = alloc()) return failed;
    }
    for (auto create : {CreateMultiTrackWindow, CreateRegionsWindow, CreateFxChoicesWindow, CreateFxPrePatchesWindow,
                        CreateFxPostPatchesWindow, CreateFxFinalResPatchesWindow, CreateRecordWindow}) {
        if (std::int32_t failed = create()) return failed;
    }
    // Takes the main window handle and so cannot share the loops of argument-free functions.
    // mainHwnd must be set before InitEditSystem is called.
    if (std::int32_t failed = CreateRecordRemoteWindow(mainHwnd)) return failed;
    for (auto create : {CreateSoundFileWindow, CreateLibraryWindows, CreateAutomationGallery}) {
        if (std::int32_t failed = create()) return failed;
    }
    if (std::int32_t failed = CreateCtrlTrackView(mainHwnd)) return failed;
    if (std::int32_t failed = CreateShowCtrlView(mainHwnd)) return failed;
    if (std::int32_t failed = CreateFileView()) return failed;
    if (std::int32_t failed = CreatePopupFader()) return failed;
    if (std::int32_t failed = LoadNativeFxModules()) return failed;
    // Nothing from this call reaches the return value, so start-up reports success whether or not
    // a driver opens.
    OpenAsioDriver();
    return 0;
}

void FreeEditSystem() {
    UnloadFxModules();
    // The views the start made, whether or not the program's shutdown got to them.
    for (auto destroy : {DestroyRegionsWindow, DestroyLibraryWindows, DestroyFileView, DestroyFxChoicesWindow, DestroyFxPrePatchesWindow, DestroyFxPostPatchesWindow, DestroyFxFinalResPatchesWindow,
                         DestroyCtrlTrackView, DestroyShowCtrlView, DestroyAutomationGallery})
        destroy();
    // Devices are closed before the rings, wave headers and tables are freed, so that memory
    // outlives the devices. FreeEditTables also releases the track source buffers and therefore
    // belongs after this point.
    CloseAllAudioDevices();
    CloseSoundFileHandles();
    CloseAsioDriver();
    FreeEditTables();
    FreeCustomCtrlTable();
    FreeShowCtrlTable();
    FreeSourceBuffers();
    FreeDeviceRings();
    FreeMeterBlocks();
    FreeSlotTables();
    FreeWaveHeaders();
    FreeDeviceStatusTables();
}
