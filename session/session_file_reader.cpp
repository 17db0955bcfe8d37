// The session file reader. The whole file is read into memory and walked
// twice: first only to prove it sound (every count, size and index bounded by
// the tables and by the bytes that remain), then to fill the tables of every
// subsystem. A file that fails the first walk changes nothing; one that ends
// early after the mixer chunks opens with defaults for the rest. Files of
// older layouts are re-addressed on the way (older_layout_conversion.cpp).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "app/input_state.h"
#include "app/file_reads.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/build_mix.h"
#include "engine/recording.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/byte_order.h"
#include "session/library_slots.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_chunk_pass.h"
#include "session/session_file_layout.h"
#include "session/snap_grid.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "session/templates.h"
#include "session/text_fields.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/list_views.h"
#include "views/multitrack.h"

// Rebuilds the program's session state from the bytes of a saved file. ReadSessionFileAdopting
// closes the open session, loads the bytes, calls ReadSessionChunks to prove and then to apply
// them, and ends with FinishSessionRead. The chunk readers run in a fixed order over one Pass,
// which carries the position, the layout, the first failure and values that later chunks need,
// such as the effect remap. Sound files come before regions and regions before entries, because
// each table is checked against the one before it. Records are copied into the tables unchanged,
// hence the demand for a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace session_chunks {

// 1 shifted left by 30 is 1073741824 bytes, or 1 GiB; it is the size limit given to ReadWholeFile.
constexpr std::uint64_t kLargestSessionFile = 1ull << 30;
constexpr std::int32_t kStateAutomation = 5;
constexpr std::int32_t kStateCtrlEntry = 4;
// The low 30 bits of a region's group mask; clearing them leaves the top two bits as they were.
constexpr std::uint32_t kRegionGroupBits = 0x3FFFFFFFu;
const char* const kAllFilesFilter[] = {"All Files  *.*", "*.*", nullptr};



// The sign is tested before the cast to unsigned, and the bounds before the table is touched, so
// an index straight from a file may be passed in.
bool usedFile(std::int32_t index) {
    return index >= 0 && std::uint32_t(index) < soundFileCapacity && soundFileTable &&
           soundFileTable[index].state == kStateSoundFile;
}

// Entries whose region fails this test are dropped by readEntryLists, so it relies on the region
// table having been filled first.
bool usedRegion(std::int32_t index) {
    return index >= 0 && std::uint32_t(index) < regionCapacity && regionTable &&
           regionTable[index].state == kStateRegion;
}

// Records up to the end marker: a state other than used or free makes a
// record free; an end marker inside ends the table there. The used count.
template <typename T, typename Fix>
std::int32_t settleTable(T* table, std::uint32_t count, std::int32_t usedState, Fix fix) {
    std::int32_t used = 0;
    std::uint32_t i = 0;
    // Stops at count - 1 at the latest, so the end record written below stays within the copied
    // records; count must be at least 1. With states used, odd, used, end, used, the odd one
    // becomes free, record 3 is refilled as the end and the result is 2. Records are not moved
    // together, because other tables refer to them by index.
    for (; i + 1 < count; ++i) {
        // Reads the record's first word as its state, so T must begin with its state field.
        std::int32_t& state = *reinterpret_cast<std::int32_t*>(&table[i]);
        if (state == kTableEnd) break;
        if (state != usedState) state = kTableFree;
        if (state == usedState) {
            fix(table[i]);
            ++used;
        }
    }
    fillEndRecord(table[i]);
    return used;
}


// --- head ---

bool magicMatches(const std::uint8_t* field) {
    const char* text = reinterpret_cast<const char*>(field);
    const std::size_t n = TextFieldLength(text, kMagicField);
    // The lengths must agree as well, so a field that merely begins with the magic text is
    // refused; case is ignored.
    return n == sizeof kSessionMagic - 1 && plat::equalNoCase(std::string_view(text, n), kSessionMagic);
}

void applyHead(const std::int32_t* head, const SessionReadFlags& flags) {
    // A stored 0 leaves the current zero point alone. The cast turns a negative word into a large
    // one, so -1 becomes 4294967295 and is then cut to kLastPosition.
    if (head[kHeadZeroLocate] != 0) {
        zeroLocate = displayZero = std::min(std::uint32_t(head[kHeadZeroLocate]), kLastPosition);
        ForceRedrawTimeDisplays();
    }
    // Marks come back for undo and redo; an ordinary open ignores the ones in the head.
    if (undoRestoring != 0 || flags.undoState) {
        mtMarks.markBegin = std::min(std::uint32_t(head[kHeadMarkBegin]), kLastPosition);
        mtMarks.markEnd = std::min(std::uint32_t(head[kHeadMarkEnd]), kLastPosition);
    }
    ctrlTrackMidiSettings.receiveChannel = std::clamp(head[kHeadCtrlChannel], 0, 15);
    ctrlTrackMidiSettings.playNote = head[kHeadPlayNote];
    ctrlTrackMidiSettings.stopNote = head[kHeadStopNote];
    // Two zeros mean that no notes were set and become -1 each; a single 0 beside another note is
    // kept as note 0.
    if (head[kHeadPlayNote] == 0 && head[kHeadStopNote] == 0)
        ctrlTrackMidiSettings.playNote = ctrlTrackMidiSettings.stopNote = -1;
    ctrlTrackMidiSettings.triggerActive = head[kHeadTriggerActive] != 0;
    // The video track's layer travels in the head because the layer chunk holds words for input
    // tracks alone.
    trackLayer[kVideoTrackNumber] = std::uint32_t(std::clamp(head[kHeadVideoLayer], 0, 7));
    SetRecordTapBeforeEqDyn(head[kHeadRecordTap] != 0);
}

// --- tables of this subsystem ---

bool readFormat(Pass& p) {
    if (!p.tag(kTagSessionFormat) || !p.has(40)) return false;
    std::int32_t w[10];
    for (std::int32_t& v : w) v = p.word();
    // Rate and bit depth are the two values that refuse the file. The dither type, frame rate code
    // and sync mode are brought into range further down when applied.
    if (w[0] < 3000 || w[0] > 400000 || (w[1] != 16 && w[1] != 20 && w[1] != 24)) return p.fail(kReadBadFormat);
    if (!p.apply) return true;
    // This setter rescales existing positions, so it has to run before the region and entry chunks
    // bring in the file's own.
    SetSessionSampleRate(std::uint32_t(w[0]), 0, 0);
    SetSessionBitDepth(std::uint32_t(w[1]), 0);
    SetDitherType(std::clamp(w[2], 0, 3));
    StoreFrameRateCode(w[3] >= 1 && w[3] <= 10 ? w[3] : 1);
    SetSmpteStartOffset(SmpteOffset{w[4], w[5], w[6], w[7], w[8]});
    SetSyncMode(std::clamp(w[9], 0, 7));  // with its device checks and flags
    return true;
}

bool readSoundFiles(Pass& p) {
    if (!p.tag(kTagFileData) || !p.has(8)) return false;
    const std::int32_t count = p.word();
    // A table holds at least its end record, so a count below 1 is malformed; settleTable depends
    // on this.
    if (p.word() != kSoundFileRecordBytes || count < 1) return p.fail(kReadBadFormat);
    if (!p.counted(count, kSoundFileRecordBytes)) return false;
    const std::uint8_t* records = p.take(std::size_t(count) * kSoundFileRecordBytes);
    // The records have already been taken, so the position is right for the next chunk even when
    // nothing is stored.
    if (!p.apply || p.flags.keepFiles) return true;
    // The handles live in the records about to be overwritten, so they must be closed first or
    // they would be lost.
    CloseSoundFileHandles();
    if (GrowEditTable(kEditTableSoundFiles, std::uint32_t(count), 0, 0) != 0) return p.fail(kReadNoRoom);
    std::memcpy(static_cast<void*>(soundFileTable), records, std::size_t(count) * kSoundFileRecordBytes);
    soundFileCount = settleTable(soundFileTable, std::uint32_t(count), kStateSoundFile, [](SoundFileRecord& r) {
        TerminateTextField(r.path, sizeof r.path);
        // Handles of another run name nothing here.
        r.streamHandle = r.bufferedHandle = kMissingFileHandle;
    });
    // Runs after settling, when the paths are terminated and the stale handles have been replaced.
    ReopenSoundFiles();
    return true;
}

bool readRegions(Pass& p) {
    if (!p.tag(kTagRegionData) || !p.has(12)) return false;
    const std::int32_t count = p.word();
    if (p.word() != kRegionRecordBytes || count < 1) return p.fail(kReadBadFormat);
    const std::uint32_t next = std::uint32_t(p.word());
    if (!p.counted(count, kRegionRecordBytes)) return false;
    const std::uint8_t* records = p.take(std::size_t(count) * kRegionRecordBytes);
    if (!p.apply) return true;
    if (GrowEditTable(kEditTableRegions, std::uint32_t(count), 0, 0) != 0) return p.fail(kReadNoRoom);
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        std::memcpy(static_cast<void*>(regionTable), records, std::size_t(count) * kRegionRecordBytes);
        regionCount = settleTable(regionTable, std::uint32_t(count), kStateRegion, [](RegionRecord& r) {
            TerminateTextField(r.name, sizeof r.name);
            // A region whose sound file is not in the table is kept and marked as missing its
            // file, so the entries that refer to the region still find it.
            if (r.file != kMissingFile && !usedFile(r.file)) r.file = kMissingFile;
            // Cache values from the run that saved the file mean nothing now; they are cleared
            // before the lock is released.
            r.ramCache = r.peakCache = r.cacheLeadIn = 0;
        });
        nextRegionNumber = next;
    }
    FillRegionList();
    return true;
}


bool readEntryLists(Pass& p) {
    return readListGroup(p, kMtEntryBytes, [&](std::int32_t layer, std::int32_t track, std::int32_t count,
                                               const std::uint8_t* records) {
        // Returning true steps over a list that has no place here; readListGroup has already moved
        // past its records.
        if (layer < 0 || layer >= kLayers || track < 0 || track >= kInputTracks) return true;
        // settleList writes an end record even when it keeps nothing, so a list without records
        // just has its count cleared.
        if (count == 0) {
            mtEntryCount[layer][track] = 0;
            return true;
        }
        if (GrowEditTable(kEditTableMtEntries, std::uint32_t(count), layer, track) != 0) return p.fail(kReadNoRoom);
        std::lock_guard<plat::Lock> hold(editDataLock);
        // Fetched after the growth, so that it names the list as it now stands.
        MtEntry* list = mtEntryLists[layer][track];
        std::memcpy(static_cast<void*>(list), records, std::size_t(count) * kMtEntryBytes);
        // Factors beyond the range divide entry lengths by nothing sound; the
        // older scale's small ones wait for their conversion after a session read.
        const std::uint32_t slowest = p.flags.undoState ? kSlowestSpeed : 0;
        // Unusable entries are closed up: good, bad, good, end becomes good, good, end with a
        // count of 2. A speed of -1 means none and passes. Any other negative reads as a huge
        // unsigned value and is cut to 200000000. A factor of 1000000 becomes 50000000 in an undo
        // state, but is left for UpgradeVariSpeedUnits in an ordinary read.
        mtEntryCount[layer][track] = settleList(list, count, [&](MtEntry& e) {
            if (e.variSpeed != -1)
                e.variSpeed = std::int32_t(std::clamp(std::uint32_t(e.variSpeed), slowest, kFastestSpeed));
            return e.type == kStateMtEntry && usedRegion(e.region);
        });
        AllocTrackSourceBuffers(layer, track, 1);
        return true;
    });
}

bool readTrackOrderAndLayers(Pass& p) {
    const std::int64_t sum = p.layout.trackSum();
    if (!p.tag(kTagTrackOrder) || !p.has(std::uint64_t(sum) * 4)) return false;
    const std::uint8_t* rows = p.take(std::size_t(sum) * 4);
    if (!p.tag(kTagTrackLayer) || !p.has(std::uint64_t(p.layout.inputs) * 4)) return false;
    const std::uint8_t* layers = p.take(std::size_t(p.layout.inputs) * 4);
    if (!p.apply) return true;
    // Without conversion the file's rows match this program's tracks one for one, so the loop in
    // the other branch may run over kMtTrackCount.
    if (p.layout.convert) {
        std::vector<std::int32_t> fileRows(static_cast<std::size_t>(sum));
        for (std::int64_t r = 0; r < sum; ++r) fileRows[std::size_t(r)] = std::int32_t(LoadLe32(rows + 4 * r));
        RebuildTrackOrder(p.layout, fileRows.data(), sum, trackOrder);
    } else {
        for (std::int32_t r = 0; r < kMtTrackCount; ++r) trackOrder[r] = std::int32_t(LoadLe32(rows + 4 * r));
    }
    // Track order values are used as indexes later, for example by FinishSessionRead, so a damaged
    // order must not get past this point.
    EnsureTrackOrderPermutation(trackOrder);
    for (std::int32_t t = 0; t < p.layout.inputs && t < kInputTracks; ++t)
        trackLayer[t] = std::uint32_t(std::clamp(std::int32_t(LoadLe32(layers + 4 * t)), 0, kLayers - 1));
    return true;
}

// A byte count other than this layout's bank size reads the rest of the file
// in convert mode.
const std::uint8_t* takeMixerBlock(Pass& p, const char* tagText, std::size_t bankBytes, std::uint32_t& n) {
    if (!p.tag(tagText) || !p.has(4)) return nullptr;
    n = std::uint32_t(p.word());
    if (!p.has(n)) return nullptr;
    // The change stays in the Pass, so textures, automation, patches and library data after this
    // block follow it too. Each walk starts with a fresh Pass and reaches the same decision by
    // itself.
    if (n != bankBytes) p.layout.convert = 1;
    return p.take(n);
}

bool readMixerBanks(Pass& p) {
    std::uint32_t n = 0;
    const std::uint8_t* labels = takeMixerBlock(p, kTagMixerLabels, sizeof channelLabels, n);
    if (!labels) return false;
    // The layout is handed over after takeMixerBlock has looked at the size, so an unusual size
    // already counts for the block it came with.
    if (p.apply) TakeMixerLabelsBlock(labels, n, p.layout);
    const std::uint8_t* bank = takeMixerBlock(p, kTagMixerTemplate, sizeof mixerStaticParams, n);
    if (!bank) return false;
    if (p.apply) TakeMixerTemplateBlock(bank, n, p.layout);
    return true;
}

bool readTextures(Pass& p) {
    const std::int64_t sum = p.layout.trackSum();
    const std::uint64_t words = std::uint64_t(sum) * std::uint64_t(p.layout.layers);
    if (!p.tag(kTagTextures) || !p.has(words * 4)) return false;
    const std::uint8_t* values = p.take(std::size_t(words) * 4);
    if (p.apply) {
        // Values are stored track by track with the layers of a track side by side. With 8 layers,
        // track 2 on layer 3 is word 2 * 8 + 3 = 19, at byte 76. The step uses the file's layer
        // count even when fewer layers are kept.
        for (std::int64_t t = 0; t < sum; ++t) {
            const std::int32_t to = p.layout.convert ? MapFileTrack(p.layout, t, false) : std::int32_t(t);
            for (std::int32_t layer = 0; to >= 0 && layer < p.layout.layers && layer < kLayers; ++layer)
                entryTextures[layer][to] = std::int32_t(LoadLe32(values + 4 * (t * p.layout.layers + layer)));
        }
    }
    // Files that end here predate region groups.
    if (p.apply && p.ended()) {
        for (std::uint32_t r = 0; regionTable && r < regionCapacity && regionTable[r].state != kTableEnd; ++r)
            regionTable[r].groupMask &= ~kRegionGroupBits;
    }
    return true;
}

bool readNames(Pass& p, const char* tagText, std::int32_t rows, char (*names)[kNameFieldBytes]) {
    if (!p.tag(tagText) || !p.has(8)) return false;
    // The row count must match exactly, since the bytes are copied over the whole name table in
    // one go.
    if (p.word() != rows || p.word() != kNameFieldBytes) return p.fail(kReadBadFormat);
    if (!p.has(std::uint64_t(rows) * kNameFieldBytes)) return false;
    const std::uint8_t* bytes = p.take(std::size_t(rows) * kNameFieldBytes);
    if (!p.apply) return true;
    std::memcpy(names, bytes, std::size_t(rows) * kNameFieldBytes);
    for (std::int32_t r = 0; r < rows; ++r) TerminateTextField(names[r], kNameFieldBytes);
    return true;
}

bool readGroupNames(Pass& p) {
    return readNames(p, kTagRegionGroups, kRegionGroupRows, regionGroupNames) &&
           readNames(p, kTagSelectGroups, kSelectGroupRows, selectGroupNames);
}

bool readAutomationLists(Pass& p) {
    return readListGroup(p, kAutomationEntryBytes, [&](std::int32_t layer, std::int32_t channel,
                                                       std::int32_t count, const std::uint8_t* records) {
        if (layer < 0 || layer >= kLayers) return true;
        // With or without conversion, -1 means the channel has no place here and its list is
        // stepped over.
        const std::int32_t to = p.layout.convert ? MapFileTrack(p.layout, channel, true)
                                                 : (channel >= 0 && channel < kAutomatedChannels ? channel : -1);
        if (to < 0) return true;
        AutomationList& list = automationLists[layer][to];
        if (count == 0) {
            list.count = 0;
            return true;
        }
        if (GrowEditTable(kEditTableAutomation, std::uint32_t(count), layer, to) != 0) return p.fail(kReadNoRoom);
        std::memcpy(static_cast<void*>(list.entries), records, std::size_t(count) * kAutomationEntryBytes);
        // An entry must carry the automation state and name an existing channel parameter; others
        // are closed up just as in the MultiTrack lists.
        list.count = settleList(list.entries, count, [](const AutomationEntry& e) {
            return e.state == kStateAutomation && e.param >= 0 && e.param < kChannelParams;
        });
        return true;
    });
}

// --- effects ---

void corruptedData(const char* name) {
    char text[512];
    // Names come from 128-byte fields that have been terminated, so the message fits the buffer
    // with room to spare.
    std::snprintf(text, sizeof text,
                  "%s Has Corrupted Data Settings!\nPlease Reset Parameters For All Instances Of This PlugIn In This EDL!",
                  name);
    ShowWarning(text);
}

bool readFxStates(Pass& p) {
    if (!p.tag(kTagFxParams)) return false;
    // Each number starts out as its own missing-module number, so a patch that names a module
    // without a state record still gets a distinct value.
    for (std::int32_t i = 0; i < kMaxFxModules; ++i) p.remap[i] = kMissingFxModule + i;
    if (p.apply && !p.flags.keepFx) ClearAllFxPatches();
    for (;;) {
        if (!p.has(4)) return false;
        const std::int32_t saved = p.word();
        if (saved == -1) return true;
        if (!p.has(kModuleNameBytes + 4)) return false;
        char name[kModuleNameBytes];
        std::memcpy(name, p.take(kModuleNameBytes), sizeof name);
        TerminateTextField(name, sizeof name);
        const std::int32_t size = p.word();
        if (!p.counted(size, 1)) return false;
        const std::uint8_t* state = p.take(std::size_t(size));
        // Numbers outside the table are skipped after their state bytes have been taken, which
        // keeps the walk in step.
        if (saved < 0 || saved >= kMaxFxModules) continue;
        std::int32_t found = -1;
        // Modules are matched by name because their numbers can differ from those in the file. The
        // saved number is tried first, which settles equal names; after that the first match wins.
        // A module saved as 3 and now found at 5 gives remap[3] = 5.
        if (saved < fxModuleCount && plat::equalNoCase(fxModules.displayName[saved], name)) found = saved;
        for (std::int32_t m = 0; found < 0 && m < fxModuleCount && m < kMaxFxModules; ++m)
            if (plat::equalNoCase(fxModules.displayName[m], name)) found = m;
        p.remap[saved] = found >= 0 ? found : kMissingFxModule + saved;
        if (!p.apply) continue;
        std::memcpy(fxModules.missingName[saved], name, sizeof name);
        fxModules.sessionRemap[saved] = p.remap[saved];
        // A size of 0 means that no state was saved, so the module is left alone and no warning
        // appears.
        if (!p.flags.keepFx && size != 0 && RestoreFxState(p.remap[saved], state, size, -1) != 0) corruptedData(name);
    }
}

bool readFxPatches(Pass& p) {
    return readPatchRecords(p, [&](const std::int32_t* r) {
        if (!p.apply || p.flags.keepFx) return;
        const std::int32_t kind = r[0], slot = r[2], saved = r[3];
        std::int32_t channel = r[1];
        // Kind 2 names an output rather than a mixer channel, so its number is not re-addressed.
        if (p.layout.convert && kind != 2) channel = MapFileTrack(p.layout, channel, true);
        // A patch outside the tables is dropped without refusing the file. PatchSlotsOf checks the
        // channel afterwards, including the -1 of a channel that has no place.
        if (slot < 0 || slot >= 64 || saved < 0 || saved >= kMaxFxModules) return;
        FxPatchSlot* slots = PatchSlotsOf(kind, channel);
        if (!slots) return;
        // Uses the remap that readFxStates left in this same Pass, so the state chunk has to come
        // first.
        slots[slot] = FxPatchSlot{p.remap[saved], r[4]};
        AddFxUse(p.remap[saved]);
    });
}

// --- settings of other subsystems ---

bool readBuildMix(Pass& p) {
    if (!p.tag(kTagBuildMix) || !p.has(16 + kPathFieldBytes + 4)) return false;
    std::int32_t w[4];
    for (std::int32_t& v : w) v = p.word();
    const std::uint8_t* base = p.take(kPathFieldBytes);
    const std::int32_t baseMono = p.word();
    if (p.apply) {
        buildMixRate = w[0];
        buildMixBits = w[1];
        buildMixPacking = w[2];
        buildMixDither = w[3];
        std::memcpy(buildMixBaseName, base, kPathFieldBytes);
        TerminateTextField(buildMixBaseName, kPathFieldBytes);
        buildMixBaseMono = baseMono;
        // The file lists pairs one by one, so the paths are emptied first and a pair without a
        // record ends up with none.
        for (auto& name : buildMixPath) name[0] = '\0';
    }
    for (;;) {
        if (!p.has(4)) return false;
        const std::int32_t pair = p.word();
        if (pair == -1) return true;
        if (!p.has(kPathFieldBytes + 4)) return false;
        const std::uint8_t* name = p.take(kPathFieldBytes);
        const std::int32_t mode = p.word();
        // Pairs beyond the 12 kept are read past rather than refused, so the loop still reaches
        // its closing -1.
        if (!p.apply || pair < 0 || pair >= 12) continue;
        std::memcpy(buildMixPath[pair], name, kPathFieldBytes);
        TerminateTextField(buildMixPath[pair], kPathFieldBytes);
        buildMixChannelMode[pair] = mode;
    }
}

bool readTimeline(Pass& p) {
    if (!p.tag(kTagTimeline) || !p.has(4)) return false;
    const std::int32_t mode = p.word();
    // An unknown mode falls back to kDisplayTime and does not refuse the file.
    if (p.apply) SetTimeDisplayMode(mode >= kDisplayTime && mode <= kDisplaySamples ? mode : kDisplayTime);
    return true;
}

bool readLocates(Pass& p) {
    if (!p.tag(kTagLocateData) || !p.has(4)) return false;
    const std::int32_t count = p.word();
    // More positions than the 30 locate points are refused rather than cut; a negative count is
    // caught by counted just below.
    if (count > kLocatePoints) return p.fail(kReadBadFormat);
    if (!p.counted(count, 4)) return false;
    const std::uint8_t* positions = p.take(std::size_t(count) * 4);
    if (!p.tag(kTagLocateNames) || !p.has(8)) return false;
    const std::int32_t names = p.word();
    if (names < 0 || names > kLocatePoints || p.word() != kNameFieldBytes) return p.fail(kReadBadFormat);
    if (!p.has(std::uint64_t(names) * kNameFieldBytes)) return false;
    const std::uint8_t* texts = p.take(std::size_t(names) * kNameFieldBytes);
    if (!p.apply) return true;
    for (std::int32_t i = 0; i < count; ++i) locatePositions[i] = std::int32_t(LoadLe32(positions + 4 * i));
    std::memcpy(locateNames, texts, std::size_t(names) * kNameFieldBytes);
    // Every row is terminated, not just those that came from the file.
    for (auto& name : locateNames) TerminateTextField(name, sizeof name);
    return true;
}

bool readLibrary(Pass& p) {
    if (!p.tag(kTagLibrary)) return false;
    // Leaves room for one record per slot plus the closing -1. In the current layout that is 3
    // rounds: two records and then -1 is accepted, while a third record falls out of the loop and
    // is refused.
    const std::int32_t looked = p.layout.convert ? p.layout.librarySlots + 1 : 3;
    bool asked = false, refused = false;
    for (std::int32_t i = 0; i < looked; ++i) {
        if (!p.has(4)) return false;
        const std::int32_t slot = p.word();
        if (slot == -1) return true;
        if (!p.has(4 + kPathFieldBytes)) return false;
        const std::int32_t kind = p.word();
        char path[kPathFieldBytes];
        std::memcpy(path, p.take(kPathFieldBytes), sizeof path);
        TerminateTextField(path, sizeof path);
        // Goes on instead of returning, because the remaining records must still be walked to find
        // the closing -1.
        if (!p.apply || p.flags.undoState || undoRestoring != 0 || slot < 0 || slot > 1 || refused) continue;
        // The question comes once per file. No skips the remaining records, while Yes unlocks the
        // windows, which stay unlocked after the read.
        if (libraryWindowsLocked != 0 && !asked) {
            asked = true;
            if (ShowMessageBox(mainHwnd,
                               "This Session Includes Library Data But The Library Windows Are Locked!\n\nClear The "
                               "Lock And Open The New Library Data?",
                               "NOTICE!", kBoxQuestionFlags, kBoxYesNo, -1, -1) != kAnswerYes) {
                refused = true;
                continue;
            }
            libraryWindowsLocked = 0;
        }
        if (kind == kLibraryKindSession) LoadLibraryEdl(slot, path);
        else OpenLibraryFolder(slot, path);
    }
    // More records than the file's slots allow: not a list this reader knows.
    return p.fail(kReadBadFormat);
}

// Unlike the entry and automation lists, the one control-track chunk has no
// layer and index words: count (the end record included), 248, the records.
bool readCtrlTrack(Pass& p) {
    if (!p.has(kTagBytes + 4)) return false;
    // The word after the tag tells the two cases apart: -1 is the end group itself, anything else
    // is the count of a list that stands before it.
    if (p.peek(kTagBytes) != -1) {
        if (!p.has(kTagBytes + 8)) return false;
        p.at += kTagBytes;
        const std::int32_t count = p.word();
        if (p.word() != kCtrlTrackEntryBytes) return p.fail(kReadBadFormat);
        if (!p.counted(count, kCtrlTrackEntryBytes)) return false;
        const std::uint8_t* records = p.take(std::size_t(count) * kCtrlTrackEntryBytes);
        if (p.apply && count == 0) ctrlTrackCount = 0;
        if (p.apply && count > 0) {
            if (GrowEditTable(kEditTableCtrlTrack, std::uint32_t(count), 0, 0) != 0) return p.fail(kReadNoRoom);
            std::lock_guard<plat::Lock> hold(editDataLock);
            std::memcpy(static_cast<void*>(ctrlTrackTable), records, std::size_t(count) * kCtrlTrackEntryBytes);
            ctrlTrackCount = settleList(ctrlTrackTable, count, [](const CtrlTrackEntry& e) {
                // Entries past the last valid position are dropped here, before sorting and
                // building the triggers.
                return e.kind == kStateCtrlEntry && e.position <= kLastPosition;
            });
        }
    }
    if (!p.has(kTagBytes + 16)) return false;
    p.at += kTagBytes + 16;
    if (p.apply) {
        // A file may hold its entries out of order; play walks them in order.
        SortCtrlTrackEntries();
        FillCtrlTrackList(-1);
        BuildCtrlTrackTriggers();
    }
    return true;
}

bool readRecordTemplate(Pass& p) {
    if (!p.tag(kTagRecordTemplate) || !p.has(4)) return false;
    const std::int32_t count = p.word();
    // counted refuses a negative count first; the second test adds the word that follows the
    // meters.
    if (!p.counted(count, 8) || !p.has(std::uint64_t(count) * 8 + 4)) return false;
    // Keeps the file's own count, not the reduced one, because readRecordOffsets must step over
    // one word for each meter saved.
    p.recordMeters = count;
    const std::int32_t kept = std::min(count, kMaxRecordMeters);
    if (p.apply) {
        recordTemplate.count = kept;
        for (std::int32_t m = 0; m < kept; ++m) {
            recordTemplate.meters[m].inputWord = std::uint32_t(LoadLe32(p.data + p.at + 8 * m));
            recordTemplate.meters[m].inputIndex = std::int32_t(LoadLe32(p.data + p.at + 8 * m + 4));
            // Offsets come in a later chunk that a file may lack, so they start at 0.
            recordTemplate.meters[m].trackOffset = 0;
        }
    }
    p.at += std::size_t(count) * 8 + 4;
    return true;
}

bool readTempo(Pass& p) {
    if (!p.tag(kTagTempo) || !p.has(16)) return false;
    std::int32_t w[4];
    for (std::int32_t& v : w) v = p.word();
    if (p.apply) TakeTempoWords(w[0], w[1], w[2], w[3]);
    // A file may stop between the tempo words and the map. The main loop tests for the end between
    // chunks, so this reader needs its own test.
    if (p.ended()) return true;
    if (!p.tag(kTagTempoMap) || !p.has(4)) return false;
    const std::int32_t rows = p.word();
    if (!p.counted(rows, kTempoMapRowWords * 4)) return false;
    // Rows past kTempoMapRows are dropped, but the step below still covers what the file holds: 9
    // words, or 36 bytes, per row.
    if (p.apply) TakeTempoMapRows(p.data + p.at, std::min(rows, kTempoMapRows));
    p.at += std::size_t(rows) * kTempoMapRowWords * 4;
    return true;
}


bool readVideoModule(Pass& p) {
    return readModuleBlock(p, kTagVideoModule, p.flags.keepVideo, [&](const std::uint8_t* data, std::int32_t size) {
        // An undo state is read over the open session, whose video data is still loaded; an
        // ordinary read has been through CloseSession, which reset it.
        if (p.flags.undoState) ResetVideoSession();
        // An empty block counts as accepted, so the corrupted-data warning does not appear.
        return size != 0 ? LoadVideoSessionData(data, size) : 0;
    });
}

bool readMidiModule(Pass& p) {
    return readModuleBlock(p, kTagMidiModule, p.flags.keepMidi, [&](const std::uint8_t* data, std::int32_t size) {
        // As with the video module, an undo read has to clear the live data itself before loading.
        if (p.flags.undoState) ResetMidiModuleSession();
        return size != 0 ? LoadMidiModuleSessionData(data, size, p.path) : 0;
    });
}

// One word (or pair) per input track of the file; those of tracks 0-47 are used.
bool readTrackWords(Pass& p, const char* tagText, std::int32_t perTrack, std::int32_t* first, std::int32_t* second) {
    if (!p.tag(tagText) || !p.has(std::uint64_t(p.layout.inputs) * 4 * perTrack)) return false;
    // Pairs lie next to each other, so with two words per track, track 3 owns words 6 and 7. Words
    // are read before the range test so that surplus tracks are stepped over.
    for (std::int32_t t = 0; t < p.layout.inputs; ++t) {
        const std::int32_t a = p.word();
        const std::int32_t b = perTrack == 2 ? p.word() : 0;
        if (!p.apply || t >= kInputTracks) continue;
        first[t] = a;
        if (second) second[t] = b;
    }
    return true;
}

bool readTrackDisable(Pass& p) { return readTrackWords(p, kTagTrackDisable, 1, trackDisabled, nullptr); }
bool readFxAutoBypass(Pass& p) { return readTrackWords(p, kTagFxAutoBypass, 1, trackFxAutoBypass, nullptr); }
// The first word of each pair goes to preFxBeforeEqDyn and the second to dynBeforeEq.
bool readSignalFlow(Pass& p) { return readTrackWords(p, kTagSignalFlow, 2, preFxBeforeEqDyn, dynBeforeEq); }

bool readRecordOffsets(Pass& p) {
    // Depends on the meter count from readRecordTemplate; one more word follows the offsets.
    if (!p.tag(kTagRecordOffsets) || !p.has(std::uint64_t(p.recordMeters) * 4 + 4)) return false;
    for (std::int32_t m = 0; m < p.recordMeters; ++m) {
        const std::int32_t offset = p.word();
        if (p.apply && m < kMaxRecordMeters) recordTemplate.meters[m].trackOffset = offset;
    }
    p.word();
    return true;
}

bool readMixerGroups(Pass& p) {
    if (!p.tag(kTagMixerGroups) || !p.has(8)) return false;
    const std::int32_t groups = p.word();
    const std::int32_t channels = p.word();
    if (groups < 0 || channels < 0) return p.fail(kReadBadFormat);
    const std::uint64_t bytes = std::uint64_t(groups) * std::uint64_t(channels) * 4 +
                                std::uint64_t(groups) * kNameFieldBytes + 4;
    if (!p.has(bytes)) return false;
    const std::uint8_t* members = p.take(std::size_t(groups) * std::size_t(channels) * 4);
    const std::uint8_t* names = p.take(std::size_t(groups) * kNameFieldBytes);
    p.word();
    if (!p.apply) return true;
    // A row is as wide as the file's channel count, not this program's: with 100 channels, group 2
    // channel 5 is word 205. Groups and channels beyond the tables are ignored.
    for (std::int32_t g = 0; g < groups && g < kMixerGroupCount; ++g) {
        for (std::int32_t c = 0; c < channels && c < kMtTrackCount; ++c)
            mixerGroups.members[g][c] = std::int32_t(LoadLe32(members + 4 * (std::size_t(g) * channels + c)));
        std::memcpy(mixerGroups.names[g], names + std::size_t(g) * kNameFieldBytes, kNameFieldBytes);
        TerminateTextField(mixerGroups.names[g], kNameFieldBytes);
    }
    return true;
}

using ChunkReader = bool (*)(Pass&);
// Before the end test: a file must hold these.
constexpr ChunkReader kLeadingChunks[] = {readFormat, readSoundFiles, readRegions, readEntryLists,
                                          readTrackOrderAndLayers, readMixerBanks};
// Files of older versions may end before any of these.
constexpr ChunkReader kTrailingChunks[] = {
    readTextures,    readGroupNames,  readAutomationLists, readFxStates,     readFxPatches,     readBuildMix,
    readTimeline,    readLocates,     readLibrary,         readCtrlTrack,    readRecordTemplate, readTempo,
    readVideoModule, readTrackDisable, readMidiModule,     readFxAutoBypass, readRecordOffsets, readMixerGroups,
    readSignalFlow};

void refuse(std::int32_t result) {
    ShowWarning(SessionReadMessage(result));
}

void restoreArrowCursor() {
    waitCursorActive = 0;
}

}  // namespace session_chunks

// Both a zero return and an empty name count as Cancel; path is written on success alone.
bool ChooseSessionFile(const char* title, char* path) {
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", title);
    char folder[300];
    SessionDialogFolder(folder);
    if (ShowOpenFileDialog("", folder, session_chunks::kAllFilesFilter, 0, ".edl", nullptr, mainHwnd, 1) == 0 ||
        dialogFilePath[0] == '\0') {
        FocusView(mtView.hwnd);
        return false;
    }
    UpdateAllViews();
    std::snprintf(path, 260, "%s", dialogFilePath);
    return true;
}


using namespace session_chunks;

const char* SessionReadMessage(std::int32_t result) {
    switch (result) {
        case kReadBadFormat: return kMsgBadFormat;
        case kReadNoRoom: return kMsgNoTableRoom;
        default: return kMsgTroubleReading;
    }
}

std::int32_t LoadSessionBytes(const char* path, std::vector<std::uint8_t>& bytes) {
    return ReadWholeFile(path, plat::kShareNone, kLargestSessionFile, bytes);
}

bool ReadSessionHead(const std::vector<std::uint8_t>& bytes, std::int32_t* head) {
    if (bytes.size() < kSessionHeadBytes || !magicMatches(bytes.data())) return false;
    // The 64 words fill the 256-byte head. The magic field takes the first 128 bytes, words 0 to
    // 31, so the version at word 32 comes right after it.
    for (std::int32_t w = 0; w < 64; ++w) head[w] = std::int32_t(LoadLe32(bytes.data() + 4 * w));
    return true;
}

std::int32_t ReadSessionChunks(const std::vector<std::uint8_t>& bytes, const SessionReadFlags& flags, bool apply,
                               const char* path) {
    std::int32_t head[64];
    if (bytes.size() < kSessionHeadBytes) return kReadShort;
    if (!ReadSessionHead(bytes, head)) return kReadBadFormat;
    // Compared as unsigned, so a negative version looks huge and is refused like one above 11. The
    // parameter count must match exactly, whatever the version.
    if (std::uint32_t(head[kHeadVersion]) > std::uint32_t(kSessionVersion) || head[kHeadBanks] != 1 ||
        head[kHeadParams] != kChannelParams)
        return kReadBadFormat;
    Pass p{bytes.data(), bytes.size()};
    p.apply = apply;
    p.flags = flags;
    p.layout = LayoutFromHead(head);
    p.path = path;
    // Comes after the head has passed its tests and before any chunk, so the chunks work on top of
    // these settings.
    if (apply) applyHead(head, flags);
    // No end test here: a file that stops among these chunks fails in the next reader with
    // kReadShort.
    for (ChunkReader read : kLeadingChunks)
        if (!read(p)) return p.result;
    for (ChunkReader read : kTrailingChunks) {
        // Tested between chunks, so a file may end at a chunk boundary, while one cut inside a
        // chunk is refused.
        if (p.ended()) break;
        if (!read(p)) return p.result;
    }
    return kReadDone;
}

void FinishSessionRead(const std::int32_t* head, const SessionReadFlags& flags) {
    // Files up to version 10 hold EQ values in the older form; undo states go through this step as
    // well.
    if (head[kHeadVersion] <= 10) ConvertLegacyEqValues(1);
    if (!flags.undoState) {
        UpgradeVariSpeedUnits();
        RefreshSoundFileHeaders();
        RemapPluginAutomationModules();
        NormalizeAutomationLists();
    }
    // A counter rather than a flag, so it is raised and lowered in pairs around the load. The
    // effects are told about the tempo further down, when everything is in place.
    ++tempoNotifySuppressed;
    LoadTempoSegment(tempoSegment.entryIndex, &tempoSegment, 0, 0);
    --tempoNotifySuppressed;
    // The hot track is kept as a row, so it is bounded and then looked up in the order just read.
    const std::int32_t hotTrackNumber = trackOrder[std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1)];
    if (!flags.keepFx) {
        RefreshFxPatchLists(hotTrackNumber);
        NotifyFxHotTrack();
    }
    if (undoRestoring != 0 || flags.undoState) {
        const std::uint32_t cursor = std::min(std::uint32_t(head[kHeadCursor]), kLastPosition);
        // An unchanged cursor is left alone, which spares the view update and the new selection of
        // control-track entries.
        if (cursor != mtCursor.cursor) {
            mtCursor.cursor = mtCursor.playStart = cursor;
            UpdateMtCursor();
            SelectCtrlTrackEntriesAt(cursor, 0);
        }
        // A row outside the MultiTrack means no key entry, all four words -1.
        const std::int32_t keyRow = head[kHeadKeyRow];
        if (keyRow < 0 || keyRow >= kMtTrackCount) {
            ForgetKeyEntry();
        } else {
            keyEntryStart = std::uint32_t(head[kHeadKeyStart]);
            keyEntryEnd = std::uint32_t(head[kHeadKeyEnd]);
            keyEntryOffset = head[kHeadKeyOffset];
            keyEntryRow = keyRow;
        }
        if (hotTrackNumber < kInputTracks) {
            MtEntryCursor found{};
            FindMtEntryAt(std::int32_t(trackLayer[hotTrackNumber]), hotTrackNumber, cursor, &found);
        }
    }
    // The used group masks are not saved: they follow what was read.
    UpdateUsedSelectGroupMask();
    UpdateUsedRegionGroupMask();
    RedrawMultiTrack();
    DrawMultiTrackTitle(1);
    ForceRedrawTimeDisplays();
    SyncMixerOrderToMultiTrack();
    DrawRegionsTitle();
    UpdateOutputSelfAssignFlags();
    MarkUsedInputSources();
    ResyncMixerValues(0);
    // The resync takes the read values as the drawn ones, so the mixer views
    // would find nothing changed: they are drawn again whole.
    RedrawAllMixerStrips(1);
    RebuildSolos();
    NotifyFxBitDepth();
    NotifyFxSampleRate();
    NotifyFxSmpteFormat();
    NotifyFxTempo();
    NotifyFxTempoMap();
    ReadUndoIndexFile(sessionPath);
    // Cleared last, so changes made by the steps above do not leave a freshly read session marked
    // as modified.
    sessionModified = 0;
}

std::int32_t ReadSessionFileAdopting(const char* path, std::int32_t adoptPath) {
    char chosen[260];
    const bool asked = path == nullptr || path[0] == '\0';
    if (asked) {
        if (!ChooseSessionFile("Open Session File", chosen)) return 1;
    } else {
        std::snprintf(chosen, sizeof chosen, "%s", path);
    }
    // A remote station sends the request on and reads nothing itself. With netExecuting set it
    // carries on below and opens the file.
    if (stationMode == kStationRemote && netExecuting == 0) {
        std::snprintf(lastSessionFolder, sizeof lastSessionFolder, "%s", chosen);
        StripFileName(lastSessionFolder);
        netText = chosen;
        SendRemoteMessage(MsgOpenSession);
        return 0;
    }
    char keptPath[260];
    // Copied before the close, because saving an untitled session there can give it a new path.
    // Without adoption the earlier path is put back.
    std::memcpy(keptPath, sessionPath, sizeof keptPath);
    // Raised for this one call, so the close after a refused read further down does its own
    // drawing.
    closeRedrawsDeferred = 1;
    const std::int32_t kept = CloseSession(1, 0, 0);
    closeRedrawsDeferred = 0;
    if (kept != 0) return 1;
    if (adoptPath) {
        std::snprintf(sessionPath, sizeof sessionPath, "%s", chosen);
        AddRecentSession(chosen);
    } else {
        std::memcpy(sessionPath, keptPath, sizeof keptPath);
    }
    if (asked || adoptPath) {
        std::snprintf(lastSessionFolder, sizeof lastSessionFolder, "%s", chosen);
        StripFileName(lastSessionFolder);
    }
    if (showRunning == 0) FocusView(mtView.hwnd);
    waitCursorActive = 1;

    std::vector<std::uint8_t> bytes;
    const std::int32_t loaded = LoadSessionBytes(chosen, bytes);
    if (loaded == 1) {
        ShowWarning(kMsgTroubleOpening);
        // The old session is already closed, so the path is emptied. The views are drawn here
        // because that close left them out.
        sessionPath[0] = '\0';
        RedrawMultiTrack();
        ForceRedrawTimeDisplays();
        RedrawTimeRulers();
        DrawMultiTrackTitle(1);
        restoreArrowCursor();
        return 1;
    }
    const SessionReadFlags flags;
    std::int32_t result = loaded == 0 ? ReadSessionChunks(bytes, flags, false, chosen) : kReadShort;
    // Applied once the proving walk has passed. This walk can still fail with kReadNoRoom when a
    // table cannot grow.
    if (result == kReadDone) result = ReadSessionChunks(bytes, flags, true, chosen);
    if (result != kReadDone) {
        refuse(result);
        regionCount = 0;
        // What was read is no change of the user's to keep.
        sessionModified = 0;
        // Clears what a partly applied read left in the tables and brings back the default mix.
        // With quiet set and the modified flag at 0, it asks nothing.
        CloseSession(1, 1, 1);
        sessionPath[0] = '\0';
        DrawMultiTrackTitle(1);
        restoreArrowCursor();
        return 1;
    }
    std::int32_t head[64];
    ReadSessionHead(bytes, head);
    FinishSessionRead(head, flags);
    if (stationMode == kStationRemote) SendRemoteMessage(MsgSessionLoaded);
    restoreArrowCursor();
    return 0;
}

std::int32_t ReadSessionFile(const char* path) { return ReadSessionFileAdopting(path, 1); }

std::int32_t IsPeerSessionPathAllowed(const char* path) {
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= 260) return 0;
    // No component may climb out of the folder it starts in.
    for (const char* c = path; (c = std::strstr(c, "..")) != nullptr; ++c) {
        // Two dots count when they form a whole path component: Audio\..\x.edl is refused, while
        // take..2.edl passes.
        const bool startsPart = c == path || c[-1] == '\\' || c[-1] == '/';
        const bool endsPart = c[2] == '\0' || c[2] == '\\' || c[2] == '/';
        if (startsPart && endsPart) return 0;
    }
    char sessionFolder[260];
    // Works on a copy because StripFileName cuts the text in place and sessionPath must stay
    // whole.
    CopyTextField(sessionFolder, sizeof sessionFolder, sessionPath, sizeof sessionPath);
    if (sessionFolder[0] != '\0') StripFileName(sessionFolder);
    const char* folders[] = {prefs.sessionFolder, lastSessionFolder, sessionFolder};
    const std::size_t length = std::strlen(path);
    for (const char* folder : folders) {
        const std::size_t n = std::strlen(folder);
        if (n == 0 || folder[n - 1] != '\\' || n >= length) continue;
        if (plat::equalNoCase(std::string_view(path, n), std::string_view(folder, n))) return 1;
    }
    return 0;
}
