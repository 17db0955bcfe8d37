// Blending another session file into the open one at the cursor: its regions
// become new regions of this session, its entries land on the tracks from the
// hot row down, and on tracks that were empty its labels, layers, textures and
// whole channels come along; elsewhere only its differing mixer values arrive,
// as automation at the blend position. The file is walked with the session
// reader's chunk code, every count and index bounded the way the reader bounds
// them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "plugins/module_hosts.h"
#include "session/mt_edits.h"
#include "session/session_chunk_pass.h"
#include "session/session_file.h"
#include "session/session_file_layout.h"
#include "session/session_tables.h"
#include "session/templates.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "views/list_views.h"
#include "views/multitrack.h"

using namespace session_chunks;

namespace {

constexpr char kMsgConflict[] = "Sequence Entry Conflict!\nOperation Cancelled.";
constexpr char kMsgRateMismatch[] = "SampleRate Mismatch!\nOperation Canceled.";
// Records of the other session whose state or kind differs from these two values are skipped when
// automation and control entries are copied.
constexpr std::int32_t kStateAutomationEntry = 5;
constexpr std::int32_t kStateCtrlTrackEntry = 4;

// State handed from step to step of one blend. The steps depend on their order: createRegions
// turns files and regions into newRegion, readEntryGroup fills emptyBefore and received, and the
// layer, mixer and texture steps read those flags afterwards.
struct Blend {
    Pass p{};
    std::uint32_t offset = 0;  // the cursor when reading started
    std::int32_t hotRow = 0;
    // Indexed by this session's tracks, not the other's, and taken before the first entry is
    // placed. It looks only at the layer each track currently shows.
    bool emptyBefore[kInputTracks]{};
    // Set once a list has been handled for that input track, even if every record in it was
    // skipped.
    bool received[kInputTracks]{};
    std::vector<SoundFileRecord> files;
    std::vector<RegionRecord> regions;
    std::vector<std::int32_t> newRegion;  // the region made for each of the other's, -1 none

    // The track a list of the other session's track (or channel) n lands on; -1 past the last row.
    std::int32_t target(std::int64_t n) const {
        // The sum is made in 64 bits so that a large n from the file cannot wrap into a valid row.
        // With hotRow 3, the other session's track 2 falls on row 5 and so on the track that
        // trackOrder[5] names.
        const std::int64_t row = std::int64_t(hotRow) + n;
        return n < 0 || row >= kMtTrackCount ? -1 : trackOrder[row];
    }
    // Narrows target() to input tracks, because the per-input arrays such as emptyBefore, received
    // and channelLabels have no element for other tracks. A row holding such a track gives -1, and
    // the callers skip it.
    std::int32_t targetInput(std::int64_t n) const {
        const std::int32_t t = target(n);
        return t >= 0 && t < kInputTracks ? t : -1;
    }
};

// Adds in 64 bits and caps at kLastPosition, so a late entry stops at the end of the range instead
// of wrapping round to the start.
std::uint32_t plusOffset(std::uint32_t position, std::uint32_t offset) {
    return std::uint32_t(std::min<std::uint64_t>(std::uint64_t(position) + offset, kLastPosition));
}

// Every step is false once the user has been told why the blend stops.
bool check(Blend& b, bool ok) {
    // The text comes from b.p.result, so the reason has to be stored there before this runs. That
    // is why callers write check(b, p.fail(...)): the argument is evaluated first.
    if (!ok) ShowWarning(SessionReadMessage(b.p.result));
    return ok;
}

bool warnAndStop(const char* text) {
    ShowWarning(text);
    return false;
}

// Factors of the older scale are brought up; one that still names no speed
// an entry may hold plays at its own speed.
std::int32_t blendedVariSpeed(std::int32_t factor) {
    // -1 already means the entry's own speed and must not reach the unsigned comparison below.
    if (factor == -1) return -1;
    std::uint64_t v = std::uint32_t(factor);
    // Only a value too small to be a speed is taken for the older scale and multiplied by 100. A
    // factor of 0 stays 0, is still too slow and ends as -1.
    if (v < kSlowestSpeed) v *= 100;
    return v < kSlowestSpeed || v > kFastestSpeed ? -1 : std::int32_t(v);
}

// Checks the sample rate, then fixes where the blend lands. Cursor and hot row are copied once
// here, so all later steps use the same position and row even if the live values change meanwhile.
bool readFormatChunk(Blend& b) {
    Pass& p = b.p;
    if (!check(b, p.tag(kTagSessionFormat) && p.has(40))) return false;
    const std::int32_t rate = p.word();
    // Skips the rest of the 40 bytes checked above: 4 were read as the rate, 36 remain.
    p.at += 36;
    // Positions are later shifted by the offset but never converted between rates, so the two
    // rates have to be equal.
    if (std::uint32_t(rate) != sessionSampleRate) return warnAndStop(kMsgRateMismatch);
    b.offset = mtCursor.cursor;
    // The row becomes an index into trackOrder, so it is forced into range.
    b.hotRow = std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1);
    // Stays set while the remaining steps change the tables. Both ways out of BlendSessionFile
    // after this point clear it again.
    mtDrawFrozen = 1;
    return true;
}

// Reads one table laid out as tag, record count, record size, extraWords unused words, then the
// records. The bytes are copied straight over the elements of out, so recordBytes must equal the
// size of T.
template <typename T>
bool takeTable(Blend& b, const char* tagText, std::int32_t recordBytes, std::int32_t extraWords, std::vector<T>& out) {
    Pass& p = b.p;
    // Room is needed for the count and the record size, 8 bytes, and 4 more for each extra word:
    // 12 for the region table, which has one.
    if (!check(b, p.tag(tagText) && p.has(8 + 4 * std::uint64_t(extraWords)))) return false;
    const std::int32_t count = p.word();
    // The second word() call reads the record size, so the order of these reads matters. A
    // different size would shift every record after the first, and a table without a single record
    // is refused.
    if (p.word() != recordBytes || count < 1) return check(b, p.fail(kReadBadFormat));
    p.at += 4 * std::size_t(extraWords);
    // Checked before the resize, so a false count in the file cannot ask for a huge allocation.
    if (!check(b, p.counted(count, recordBytes))) return false;
    out.resize(std::size_t(count));
    std::memcpy(static_cast<void*>(out.data()), p.take(std::size_t(count) * std::size_t(recordBytes)),
                std::size_t(count) * std::size_t(recordBytes));
    return true;
}

// Makes a region here for each usable one of the other session and notes its index in newRegion.
// Unusable ones keep -1, which placeEntries later takes as a reason to skip the entry.
bool createRegions(Blend& b) {
    b.newRegion.assign(b.regions.size(), -1);
    for (std::size_t i = 0; i < b.regions.size(); ++i) {
        RegionRecord& r = b.regions[i];
        if (r.state == kTableEnd) break;
        if (r.state != kStateRegion || r.file == kMissingFile) continue;
        // The file index comes from the other session, so it is checked against the table just
        // read, and the record it names must hold a sound file.
        if (r.file < 0 || std::size_t(r.file) >= b.files.size() || b.files[std::size_t(r.file)].state != kStateSoundFile)
            continue;
        SoundFileRecord& f = b.files[std::size_t(r.file)];
        // Both texts are raw bytes from the file and may fill their fields without a closing zero,
        // so they are terminated before being passed on as C strings.
        TerminateTextField(f.path, sizeof f.path);
        TerminateTextField(r.name, sizeof r.name);
        // A stamp of -1 is kept as it is, since shifting it would turn it into a real position.
        // Otherwise a stamp of 1000 with an offset of 500 becomes 1500.
        const std::int32_t stamp = r.timeStamp == -1 ? -1 : std::int32_t(plusOffset(std::uint32_t(r.timeStamp), b.offset));
        std::int32_t index = -1;
        if (CreateRegion(f.path, r.name, r.start, r.end, stamp, &index) != 0 || index < 0)
            return warnAndStop(kMsgNoTableRoom);
        // If the other session's region 7 becomes region 42 here, newRegion[7] is 42, and entries
        // naming 7 are placed with 42.
        b.newRegion[i] = index;
    }
    b.files.clear();
    return true;
}

// Places one list of the other session on the row its track number leads to. False means the user
// has already been warned; a list that has no place here returns true, so the walk goes on.
bool placeEntries(Blend& b, std::int32_t layer, std::int32_t track, std::int32_t count, const std::uint8_t* records) {
    if (layer < 0 || layer >= kLayers || track < 0 || track >= kInputTracks) return true;
    const std::int64_t row = std::int64_t(b.hotRow) + track;
    // A list that would land below the last row has nowhere to go; the others still do.
    if (row >= kMtTrackCount) return true;
    const std::int32_t to = trackOrder[row];
    // A track that already has entries on this layer accepts more only when the blend starts at or
    // after the session's end. Empty tracks accept them anywhere.
    if (to >= 0 && to < kInputTracks && mtEntryCount[layer][to] != 0 && b.offset < sessionEndPosition)
        return warnAndStop(kMsgConflict);
    std::int32_t placed = 0;
    // The last record of a list is its end record, so the loop stops one short of count.
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        MtEntry e;
        // Copied out because the records lie at arbitrary byte offsets in the file data and may
        // not be aligned for MtEntry.
        std::memcpy(&e, records + std::size_t(i) * sizeof e, sizeof e);
        if (e.type == kTableEnd) break;
        if (e.type != kStateMtEntry || e.region < 0 || std::size_t(e.region) >= b.newRegion.size()) continue;
        const std::int32_t region = b.newRegion[std::size_t(e.region)];
        if (region < 0) continue;  // its region had no sound file to make it from
        const std::uint32_t start = plusOffset(e.start, b.offset);
        // AddMtEntry is given the row, not the track from trackOrder. Any nonzero result ends the
        // whole blend as a conflict.
        if (AddMtEntry(layer, std::int32_t(row), start, region, 0, 0, 0, std::int32_t(e.startSoftEdge),
                       std::int32_t(e.endSoftEdge), blendedVariSpeed(e.variSpeed), e.offset, e.reverse, 1) != 0)
            return warnAndStop(kMsgConflict);
        ++placed;
    }
    // Tracks beyond the inputs have no source buffers to allocate and no received flag. If nothing
    // could be placed on one, the blend stops.
    if (to < 0 || to >= kInputTracks) {
        return placed == 0 ? warnAndStop(kMsgConflict) : true;
    }
    AllocTrackSourceBuffers(layer, to, 0);
    // Lets readMixer bring this track's mixer values along.
    b.received[to] = true;
    return true;
}

bool readEntryGroup(Blend& b) {
    // Must come before the walk, because afterwards every track that received entries would look
    // occupied. The mask keeps the layer index within 0 to 3.
    for (std::int32_t t = 0; t < kInputTracks; ++t) b.emptyBefore[t] = mtEntryCount[trackLayer[t] & 3][t] == 0;
    ++redrawBatchDepth;
    // On only around walks whose lists are to change this session. Chunks read through pass() run
    // with it off.
    b.p.apply = true;
    bool told = false;  // a refusal of the placing, already shown
    const bool ok = readListGroup(b.p, kMtEntryBytes, [&](std::int32_t layer, std::int32_t track,
                                                          std::int32_t count, const std::uint8_t* records) {
        told = !placeEntries(b, layer, track, count, records);
        return !told;
    });
    --redrawBatchDepth;
    b.p.apply = false;
    b.regions.clear();
    // When placeEntries has already warned, check is bypassed so the user does not see a second
    // message for the same stop.
    return told ? false : check(b, ok);
}

// Passes over the other session's track order, since this session keeps its own, and takes the
// shown layer only for tracks that were empty before the blend.
bool readLayers(Blend& b) {
    Pass& p = b.p;
    const std::int64_t sum = p.layout.trackSum();
    if (!check(b, p.tag(kTagTrackOrder) && p.has(std::uint64_t(sum) * 4))) return false;
    p.at += std::size_t(sum) * 4;
    if (!check(b, p.tag(kTagTrackLayer) && p.has(std::uint64_t(p.layout.inputs) * 4))) return false;
    for (std::int32_t i = 0; i < p.layout.inputs; ++i) {
        // Read for every input, even those with no target, because each read moves the position on
        // to the next track's word.
        const std::int32_t layer = p.word();
        const std::int32_t to = i < kInputTracks ? b.targetInput(i) : -1;
        if (to >= 0 && b.emptyBefore[to] && layer >= 0 && layer < kLayers) trackLayer[to] = std::uint32_t(layer);
    }
    return true;
}

// Returns a pointer into the loaded file, not a copy, with the block's byte length in n. Null
// means the warning was already shown.
const std::uint8_t* takeBlock(Blend& b, const char* tagText, std::uint32_t& n) {
    Pass& p = b.p;
    if (!check(b, p.tag(tagText) && p.has(4))) return nullptr;
    n = std::uint32_t(p.word());
    if (!check(b, p.has(n))) return nullptr;
    return p.take(n);
}

bool readMixer(Blend& b) {
    std::uint32_t n = 0;
    const std::uint8_t* labels = takeBlock(b, kTagMixerLabels, n);
    if (!labels) return false;
    // Stops at the last complete label the block holds: with n at 50 bytes, two labels of 24 are
    // used and the remaining 2 bytes ignored.
    for (std::int32_t i = 0; i < b.p.layout.inputs && i < kInputTracks && (std::uint64_t(i) + 1) * 24 <= n; ++i) {
        const std::int32_t to = b.targetInput(i);
        // The label replaces this session's only where the track was empty and the blend put a
        // list on it.
        if (to < 0 || !b.emptyBefore[to] || !b.received[to]) continue;
        std::memcpy(channelLabels[to], labels + std::size_t(i) * 24, 24);
        TerminateTextField(channelLabels[to], 24);
    }
    const std::uint8_t* bank = takeBlock(b, kTagMixerTemplate, n);
    if (!bank) return false;
    constexpr std::size_t kRecord = sizeof(MixerChannelRecord);
    for (std::int32_t i = 0; i < b.p.layout.inputs && i < kInputTracks && (std::uint64_t(i) + 1) * kRecord <= n; ++i) {
        const std::int32_t to = b.targetInput(i);
        if (to < 0 || !b.received[to]) continue;
        MixerChannelRecord other;
        std::memcpy(&other, bank + std::size_t(i) * kRecord, kRecord);
        auto* own = reinterpret_cast<MixerChannelRecord*>(mixerStaticParams[to]);
        // The snapshot decides between the two forms of copy, because by now the track holds the
        // newly placed entries and would no longer count as empty.
        CopyChannelSection(to, b.offset, own, &other, 0, b.emptyBefore[to] ? 100 : 103);
    }
    ClearUnsetMixerValues();
    return true;
}

bool readTexturesChunk(Blend& b) {
    Pass& p = b.p;
    const std::int64_t sum = p.layout.trackSum();
    const std::uint64_t words = std::uint64_t(sum) * std::uint64_t(p.layout.layers);
    if (!check(b, p.tag(kTagTextures) && p.has(words * 4))) return false;
    // Takes the whole chunk at once, so the position is past it however few of its tracks are used
    // below.
    const std::uint8_t* values = p.take(std::size_t(words) * 4);
    for (std::int32_t i = 0; i < p.layout.inputs && i < kInputTracks; ++i) {
        const std::int32_t to = b.targetInput(i);
        if (to < 0 || !b.emptyBefore[to]) continue;
        // Values are stored track by track with the file's own layer count as the stride. With 4
        // layers, track 2 on layer 1 is word 2 * 4 + 1 = 9, at byte 36.
        for (std::int32_t layer = 0; layer < p.layout.layers && layer < kLayers; ++layer)
            entryTextures[layer][to] = std::int32_t(LoadLe32(values + 4 * (std::size_t(i) * p.layout.layers + layer)));
    }
    return true;
}

// Appends the other session's automation to the lists of the tracks it lands on, shifted by the
// blend offset, and sorts each list afterwards. Occupied tracks take part too.
bool readAutomation(Blend& b) {
    b.p.apply = true;
    bool told = false;
    const bool ok = readListGroup(b.p, kAutomationEntryBytes, [&](std::int32_t layer, std::int32_t channel,
                                                                  std::int32_t count, const std::uint8_t* records) {
        if (layer < 0 || layer >= kLayers || count < 1) return true;
        const std::int32_t to = b.targetInput(channel);
        if (to < 0) return true;
        AutomationList& list = automationLists[layer][to];
        const std::int32_t old = list.count;
        // Asks for the most that can be added before writing anything: 10 entries here and a list
        // of 4 records, the last being its end record, ask for 13.
        if (GrowEditTable(kEditTableAutomation, std::uint32_t(old + count - 1), layer, to) != 0) {
            told = true;
            return warnAndStop(kMsgNoTableRoom);
        }
        // Counts only accepted records, so skipped ones leave no gaps.
        std::int32_t kept = old;
        for (std::int32_t i = 0; i + 1 < count; ++i) {
            AutomationEntry e;
            std::memcpy(&e, records + std::size_t(i) * sizeof e, sizeof e);
            if (e.state != kStateAutomationEntry || e.param < 0 || e.param >= kChannelParams) continue;
            e.position = plusOffset(e.position, b.offset);
            list.entries[kept++] = e;
        }
        // The end record goes directly behind the last kept entry. Sorting follows because the
        // added entries may lie earlier than the old ones.
        fillEndRecord(list.entries[kept]);
        list.count = kept;
        SortAutomationList(to, layer);
        return true;
    });
    b.p.apply = false;
    return told ? false : check(b, ok);
}

// Reads control tables one after another until the word behind a tag is -1, appending each to this
// session's table, then sorts and rebuilds what depends on it.
bool readCtrlGroup(Blend& b) {
    Pass& p = b.p;
    for (;;) {
        if (!check(b, p.has(kTagBytes + 4))) return false;
        // Looks past the tag without moving, because the closing record has the same leading bytes
        // but -1 where a table has its count.
        if (p.peek(kTagBytes) == -1) break;
        if (!check(b, p.tag(kTagCtrlData) && p.has(8))) return false;
        const std::int32_t count = p.word();
        if (p.word() != kCtrlTrackEntryBytes) return check(b, p.fail(kReadBadFormat));
        if (!check(b, p.counted(count, kCtrlTrackEntryBytes))) return false;
        const std::uint8_t* records = p.take(std::size_t(count) * kCtrlTrackEntryBytes);
        // One record is just the end record, so there is nothing to add.
        if (count < 2) continue;
        const std::int32_t old = ctrlTrackCount;
        if (GrowEditTable(kEditTableCtrlTrack, std::uint32_t(old + count - 1), 0, 0) != 0)
            return warnAndStop(kMsgNoTableRoom);
        // Held while entries, end record and count change together, so a holder of the same lock
        // never sees a count that disagrees with the table. It is taken after the growth and
        // released for each table.
        std::lock_guard<plat::Lock> hold(editDataLock);
        std::int32_t kept = old;
        for (std::int32_t i = 0; i + 1 < count; ++i) {
            CtrlTrackEntry e;
            std::memcpy(static_cast<void*>(&e), records + std::size_t(i) * sizeof e, sizeof e);
            // Positions already out of range are dropped here, as plusOffset would otherwise
            // gather them all at kLastPosition.
            if (e.kind != kStateCtrlTrackEntry || e.position > kLastPosition) continue;
            e.position = plusOffset(e.position, b.offset);
            ctrlTrackTable[kept++] = e;
        }
        fillEndRecord(ctrlTrackTable[kept]);
        ctrlTrackCount = kept;
    }
    if (!check(b, p.has(kTagBytes + 16))) return false;
    p.at += kTagBytes + 16;
    // Done once, after the last table, since each table was merely appended behind the existing
    // entries.
    SortCtrlTrackEntries();
    FillCtrlTrackList(-1);
    BuildCtrlTrackTriggers();
    return true;
}

// Passed over, but proven sound as the reader proves them.
bool pass(Blend& b, bool (*read)(Pass&)) { return check(b, read(b.p)); }

// Hands the video block to MergeVideoSessionData together with the blend offset. An empty block
// merges nothing and is not an error.
bool readVideoChunk(Blend& b) {
    b.p.apply = true;
    const bool ok = readModuleBlock(b.p, kTagVideoModule, false, [&](const std::uint8_t* data, std::int32_t size) {
        if (size != 0) MergeVideoSessionData(data, size, b.offset);
        return 0;
    });
    b.p.apply = false;
    return check(b, ok);
}

// The chunks after the mixer; the file may end before any of them.
bool readTrailing(Blend& b) {
    // The chunks have a fixed order, so each must be read or passed over to reach the next. Ending
    // between two chunks is success; ending inside one is a failure.
    Pass& p = b.p;
    if (p.ended()) return true;
    if (!readTexturesChunk(b)) return false;
    if (p.ended()) return true;
    if (!pass(b, readGroupNames)) return false;
    if (p.ended()) return true;
    if (!readAutomation(b)) return false;
    // These belong to the other session as a whole and change nothing here, but walking them
    // brings the position to the control tracks.
    for (auto read : {readFxStates, readFxPatches, readBuildMix, readTimeline, readLocates, readLibrary}) {
        if (p.ended()) return true;
        if (!pass(b, read)) return false;
    }
    if (p.ended()) return true;
    if (!readCtrlGroup(b)) return false;
    for (auto read : {readRecordTemplate, readTempo}) {
        if (p.ended()) return true;
        if (!pass(b, read)) return false;
    }
    return p.ended() || readVideoChunk(b);
}

// Runs only after every step succeeded. It refreshes what depends on the changed tables, unfreezes
// drawing, puts the cursor back where it stood before the blend and marks the session modified.
void finish(std::uint32_t cursor) {
    RefreshSoundFileHeaders();
    RemapPluginAutomationModules();
    NormalizeAutomationLists();
    RedrawMultiTrack();
    UpdateOutputSelfAssignFlags();
    MarkUsedInputSources();
    ResyncMixerValues(0);
    RedrawAllMixerStrips(1);
    RebuildSolos();
    mtDrawFrozen = 0;
    mtCursor.cursor = cursor;
    UpdateMtCursor();
    sessionModified = 1;
}


}  // namespace

// Returns 0 when the file was blended and 1 when the user cancelled or a step failed. A null or
// empty path brings up the file dialog.
std::int32_t BlendSessionFile(const char* path) {
    char chosen[260];
    if (path == nullptr || path[0] == '\0') {
        if (!ChooseSessionFile("Blend Session File", chosen)) return 1;
    } else {
        std::snprintf(chosen, sizeof chosen, "%s", path);
    }
    FocusView(mtView.hwnd);
    FindTrackEndPosition(-1);
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Blend-Session");
    // Saved before the file is even loaded, so the undo state holds the session without any part
    // of the blend. The label has to be set first.
    SaveEdlUndoState(0, kUndoFull);

    std::vector<std::uint8_t> bytes;
    const std::int32_t loaded = LoadSessionBytes(chosen, bytes);
    if (loaded != 0) {
        ShowWarning(loaded == 1 ? kMsgTroubleOpening : kMsgTroubleReading);
        return 1;
    }
    std::int32_t head[64];
    // The version is compared unsigned, so a negative one counts as too new. The parameter count
    // must match because mixer records and automation are taken over by parameter index without
    // translation.
    if (!ReadSessionHead(bytes, head) || std::uint32_t(head[kHeadVersion]) > std::uint32_t(kSessionVersion) ||
        head[kHeadBanks] != 1 || head[kHeadParams] != kChannelParams) {
        ShowWarning(bytes.size() < kSessionHeadBytes ? kMsgTroubleReading : kMsgBadFormat);
        return 1;
    }
    Blend b;
    // The pass only points into bytes and chosen, so both must outlive b, and bytes must not be
    // resized while it is being read.
    b.p.data = bytes.data();
    b.p.size = bytes.size();
    b.p.apply = false;
    b.p.layout = LayoutFromHead(head);
    b.p.path = chosen;
    const std::uint32_t cursor = mtCursor.cursor;
    // The order is that of the chunks in the file, and the first false ends the chain. Each step
    // has shown its own message by then, so none follows below.
    const bool blended = readFormatChunk(b) && takeTable(b, kTagFileData, kSoundFileRecordBytes, 0, b.files) &&
                         takeTable(b, kTagRegionData, kRegionRecordBytes, 1, b.regions) && createRegions(b) &&
                         readEntryGroup(b) && readLayers(b) && readMixer(b) && readTrailing(b);
    // Unfreezing is harmless if the format chunk failed before drawing was frozen. The regions
    // title is redrawn because regions may already have been added.
    if (!blended) {
        mtDrawFrozen = 0;
        mtCursor.cursor = cursor;
        UpdateMtCursor();
        DrawRegionsTitle();
        return 1;
    }
    finish(cursor);
    return 0;
}
