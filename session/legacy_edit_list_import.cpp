// Importing an edit list of the family's older products as a new session: its
// sound files and regions, the entries of its tracks, its mix moves as
// automation of our mixer and its static fader, pan and mute. The older layout
// is walked twice, first only to prove every tag, count and record size sound,
// so a damaged or hostile file is refused before anything of it is taken.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/file_reads.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/region_cache.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "plugins/fx_modules.h"
#include "session/mt_edits.h"
#include "session/session_chunk_pass.h"
#include "session/session_file.h"
#include "session/session_file_layout.h"
#include "session/session_tables.h"
#include "session/templates.h"
#include "session/text_fields.h"
#include "views/list_views.h"
#include "views/multitrack.h"

using session_chunks::Pass;

namespace {

// Each magic is padded with spaces to 15 characters, which with the closing zero fill the 16-byte
// field. The spaces take part in the comparison, so trimming one of these strings would make its
// files fail as a bad format.
const char* const kLegacyMagics[] = {"ZUNKAR EDL     ", "ZUNTIBB32 EDL  ", "ZUN32 EDL      ", "ZUN32VESK EDL  "};
constexpr std::size_t kLegacyTagBytes = 8;
constexpr std::size_t kLegacyMagicBytes = 16;
// The older products read each table into a work buffer of this size.
constexpr std::uint64_t kLegacyTableLimit = 2097152;
constexpr std::uint64_t kLargestLegacyFile = 1ull << 30;
// The fields read of each record; a file's smaller records cannot hold them.
constexpr std::int32_t kRegionFieldBytes = 116;
constexpr std::int32_t kEntryFieldBytes = 8;
constexpr std::int32_t kMixFieldBytes = 20;
// The name starts the region record, so its first four bytes are also the word readRegions tests
// as the state.
constexpr std::int32_t kRegionNameBytes = 100;
constexpr std::int32_t kFirstUnplacedRegion = 0x8000;
// The lowest 32-bit value, meaning that a mix move leaves this control alone.
constexpr std::int32_t kNoMixValue = std::int32_t(0x80000000u);
constexpr std::size_t kMidiChunkBytes = 1036;
// The track number of a tag is two digits.
constexpr std::int32_t kLargestLegacyTrackCount = 99;

// A view into the file's bytes, not a copy: records stays valid only while the vector given to
// walk lives and is not resized.
struct Table {
    std::int32_t count = 0;
    std::int32_t recordBytes = 0;
    const std::uint8_t* records = nullptr;
    // No bounds are checked here. The record must be below count, and offset + 4 within the
    // fieldBytes that table() was given. With 20-byte records, record 3 at offset 8 reads bytes 68
    // to 71.
    std::int32_t word(std::int32_t record, std::int32_t offset) const {
        return std::int32_t(LoadLe32(records + std::size_t(record) * std::size_t(recordBytes) + std::size_t(offset)));
    }
};

// State of one walk, handed from step to step. newRegion is filled only in the applying pass;
// tracks and inputs are set by readMarkersAndSizes and drive the loops after it.
struct Import {
    Pass p{};
    Table files, regions;
    std::vector<std::int32_t> newRegion;  // the region made of each record, -1 none
    std::int32_t tracks = 0, inputs = 0;
};

bool tag(Pass& p, const char* text) {
    if (!p.has(kLegacyTagBytes)) return false;
    char expected[kLegacyTagBytes]{};
    std::memcpy(expected, text, std::min(std::strlen(text), kLegacyTagBytes - 1));
    if (std::memcmp(p.data + p.at, expected, kLegacyTagBytes) != 0) return p.fail(kReadBadFormat);
    p.at += kLegacyTagBytes;
    return true;
}

// count records of recordBytes each, every one holding at least the fields read.
bool table(Pass& p, std::int32_t count, std::int32_t recordBytes, std::int32_t fieldBytes, Table& out) {
    if (count < 0 || recordBytes < fieldBytes) return p.fail(kReadBadFormat);
    // The product is taken in 64 bits: 65536 records of 65536 bytes would come out as 0 in 32 bits
    // and pass both limits. Negative factors are already refused above, as no caller passes a
    // fieldBytes below 0.
    const std::uint64_t bytes = std::uint64_t(count) * std::uint64_t(recordBytes);
    if (bytes > kLegacyTableLimit || bytes > p.left()) return p.fail(kReadBadFormat);
    out.count = count;
    out.recordBytes = recordBytes;
    out.records = p.take(std::size_t(bytes));
    return true;
}

bool magicMatches(const std::uint8_t* field) {
    const char* text = reinterpret_cast<const char*>(field);
    const std::string_view magic(text, TextFieldLength(text, kLegacyMagicBytes));
    return std::any_of(std::begin(kLegacyMagics), std::end(kLegacyMagics),
                       [&](const char* m) { return plat::equalNoCase(magic, m); });
}

// The older track's mixer channel, -1 when this mixer has none for it.
std::int32_t channelOf(const Import& im, std::int32_t t) {
    // Older tracks are numbered inputs first, then outputs. With 8 inputs, t = 7 is input channel
    // 7 and t = 8 becomes kFirstOutputTrackNumber + 0. An input beyond kInputTracks gets -1 and
    // does not spill into the outputs.
    if (t < im.inputs) return t < kInputTracks ? t : -1;
    const std::int32_t output = kFirstOutputTrackNumber + (t - im.inputs);
    return output < kAutomatedChannels ? output : -1;
}

bool isInput(std::int32_t channel) { return channel >= 0 && channel < kInputTracks; }

// The older pans run 5-43 around a centre of 24.
std::int32_t panValue(std::int32_t p) {
    // Worked in steps of a percent: 24 gives 1900 / 38 = 50 and then 160, the centre; 5 gives 0
    // and 43 gives 320. Both divisions truncate, so 6 gives 2 percent and then 6. The 64-bit type
    // keeps an extreme word from the file from overflowing before the clamp.
    const std::int64_t v = (std::int64_t(p) * 100 - 500) / 38 * 320 / 100;
    return std::int32_t(std::clamp<std::int64_t>(v, 0, 320));
}
// A pan offset has no 500 to subtract, since it is a distance and not a place on the scale: 19
// gives 50 and then 160, -19 gives -160, and 0 stays 0.
std::int32_t panDelta(std::int32_t w) {
    return std::int32_t(std::clamp<std::int64_t>(std::int64_t(w) * 100 / 38 * 320 / 100, -320, 320));
}

bool readHeads(Import& im) {
    Pass& p = im.p;
    if (!tag(p, "SRATE  ") || !p.has(4)) return false;
    const std::uint32_t rate = std::uint32_t(p.word());
    if (rate < kLowestSessionRate || rate > kHighestSessionRate) return p.fail(kReadBadFormat);
    if (!tag(p, "SMPTE  ") || !p.has(16)) return false;
    p.at += 16;
    if (!tag(p, "FILES  ") || !p.has(8)) return false;
    const std::int32_t count = p.word();
    const std::int32_t bytes = p.word();
    if (!table(p, count, bytes, 1, im.files)) return false;
    // The rate is set only after the file table proved sound, and before readRegions creates the
    // first region.
    if (p.apply) SetSessionSampleRate(rate, 0, 0);
    return true;
}

bool readRegions(Import& im) {
    Pass& p = im.p;
    if (!tag(p, "REGIONS") || !p.has(12)) return false;
    const std::int32_t count = p.word();
    const std::int32_t bytes = p.word();
    p.word();
    if (!table(p, count, bytes, kRegionFieldBytes, im.regions)) return false;
    if (!p.apply) return true;
    // Starting from -1 lets records that are free, name no valid file or lie after the end mark
    // count as unmapped without more work.
    im.newRegion.assign(std::size_t(count), -1);
    for (std::int32_t r = 0; r < count; ++r) {
        const std::int32_t state = im.regions.word(r, 0);
        if (state == kTableEnd) break;
        const std::int32_t file = im.regions.word(r, 108);
        if (state == kTableFree || file < 0 || file >= im.files.count) continue;
        char path[256];
        CopyTextField(path, sizeof path,
                      reinterpret_cast<const char*>(im.files.records) + std::size_t(file) * std::size_t(im.files.recordBytes),
                      std::size_t(std::min<std::int32_t>(im.files.recordBytes, sizeof path)));
        char name[kRegionNameBytes + 1];
        CopyTextField(name, sizeof name,
                      reinterpret_cast<const char*>(im.regions.records) + std::size_t(r) * std::size_t(bytes),
                      kRegionNameBytes);
        std::int32_t index = -1;
        if (CreateRegion(path, name, std::uint32_t(im.regions.word(r, 100)), std::uint32_t(im.regions.word(r, 104)),
                         -1, &index) != 0)
            return p.fail(kReadNoRoom);  // its own message was shown
        im.newRegion[std::size_t(r)] = index;
    }
    return true;
}

// The marker records are only measured and stepped over, so any record size from 0 up will do. The
// counts from MAXINFO are checked here because later loops, tags and block sizes rest on them.
bool readMarkersAndSizes(Import& im) {
    Pass& p = im.p;
    if (!tag(p, "MARKERS") || !p.has(12)) return false;
    const std::int32_t count = p.word();
    const std::int32_t bytes = p.word();
    p.word();
    Table markers;
    if (!table(p, count, bytes, 0, markers)) return false;
    if (!tag(p, "MAXINFO") || !p.has(16)) return false;
    im.tracks = p.word();
    im.inputs = p.word();
    p.at += 8;
    if (im.tracks < 0 || im.tracks > kLargestLegacyTrackCount || im.inputs < 0 || im.inputs > im.tracks)
        return p.fail(kReadBadFormat);
    return true;
}

// Failures go through ok and not an early return, so the redraw depth raised on entry is lowered
// on the way out as well.
bool readTrackLists(Import& im) {
    Pass& p = im.p;
    if (p.apply) ++redrawBatchDepth;
    bool ok = true;
    for (std::int32_t t = 0; ok && t < im.tracks; ++t) {
        char text[16];
        std::snprintf(text, sizeof text, "TRACK%.2u", unsigned(t + 1));
        Table entries;
        ok = tag(p, text) && p.has(8);
        if (ok) {
            const std::int32_t count = p.word();
            const std::int32_t bytes = p.word();
            ok = table(p, count, bytes, kEntryFieldBytes, entries);
        }
        // Tracks past kMtTrackCount still had their table read above, as the next tag can only be
        // found behind it; just their entries are dropped.
        if (!ok || !p.apply || t >= kMtTrackCount) continue;
        for (std::int32_t e = 0; e < entries.count; ++e) {
            const std::int32_t region = entries.word(e, 0);
            if (region == kTableEnd) break;
            // The size test comes before the lookup, since an entry may name a region record the
            // file does not have. The last test drops entries whose record readRegions skipped.
            if (region < 0 || region >= kFirstUnplacedRegion || std::size_t(region) >= im.newRegion.size() ||
                im.newRegion[std::size_t(region)] < 0)
                continue;
            // A refused entry is left out; the rest still come.
            AddMtEntry(-1, t, std::uint32_t(entries.word(e, 4)), im.newRegion[std::size_t(region)], 0, 0, 0, 0, 0, -1,
                       -1, -1, 0);
        }
        RedrawMtTracksAroundCursor(0);
    }
    if (p.apply) --redrawBatchDepth;
    return ok;
}

bool readMixLists(Import& im) {
    Pass& p = im.p;
    for (std::int32_t t = 0; t < im.tracks; ++t) {
        char text[16];
        std::snprintf(text, sizeof text, "MIX%.2u  ", unsigned(t + 1));
        Table moves;
        if (!tag(p, text) || !p.has(8)) return false;
        const std::int32_t count = p.word();
        const std::int32_t bytes = p.word();
        if (!table(p, count, bytes, kMixFieldBytes, moves)) return false;
        const std::int32_t channel = channelOf(im, t);
        if (!p.apply || channel < 0) continue;
        const std::int32_t fader = isInput(channel) ? kInParamFader : kOutParamFader;
        const std::int32_t pan = isInput(channel) ? kInParamPan : kOutParamPan;
        for (std::int32_t m = 0; m < moves.count; ++m) {
            const std::int32_t value = moves.word(m, 0);
            if (value == kTableEnd) break;
            const std::uint32_t position = std::min(std::uint32_t(moves.word(m, 8)), kLastPosition);
            const std::int32_t third = moves.word(m, 12);
            const std::int32_t slope = moves.word(m, 16);
            // kNoMixValue must be tested before the clamp, which would turn it into 0 and pull the
            // fader right down.
            if (value != kNoMixValue &&
                AppendAutomationEntry(0, channel, position, third, fader, std::clamp(value, 0, 400), 0, 400, slope) != 0)
                return p.fail(kReadNoRoom);
            const std::int32_t panWord = moves.word(m, 4);
            if (panWord != kNoMixValue &&
                AppendAutomationEntry(0, channel, position, third, pan, panValue(panWord), 0, 320, slope) != 0)
                return p.fail(kReadNoRoom);
        }
    }
    return true;
}

bool readOffsetsAndMutes(Import& im) {
    Pass& p = im.p;
    if (!tag(p, "MXOFFST") || !p.has(8 * std::uint64_t(im.tracks))) return false;
    for (std::int32_t t = 0; t < im.tracks; ++t) {
        const std::int32_t v = p.word();
        const std::int32_t w = p.word();
        const std::int32_t channel = channelOf(im, t);
        if (!p.apply || channel < 0) continue;
        const std::int32_t faderDelta = std::clamp(v, -400, 400);
        const std::int32_t d = panDelta(w);
        const std::int32_t fader = isInput(channel) ? kInParamFader : kOutParamFader;
        const std::int32_t pan = isInput(channel) ? kInParamPan : kOutParamPan;
        // 320 is the fader's starting point: an offset of 50 gives 370, while 100 gives 420 and is
        // cut to 400. The pan works the same way around 160.
        mixerStaticParams[channel][fader] = std::clamp(320 + faderDelta, 0, 400);
        mixerStaticParams[channel][pan] = std::clamp(160 + d, 0, 320);
        // readMixLists must have run by now, so that its entries are there to be shifted by the
        // same offsets.
        OffsetAutomationValues(channel, fader, faderDelta);
        OffsetAutomationValues(channel, pan, d);
    }
    if (!tag(p, "MIDI   ") || !p.has(kMidiChunkBytes - kLegacyTagBytes)) return false;
    p.at += kMidiChunkBytes - kLegacyTagBytes;
    if (!tag(p, "MUTE   ") || !p.has(4 * std::uint64_t(im.tracks))) return false;
    for (std::int32_t t = 0; t < im.tracks; ++t) {
        const std::int32_t mute = p.word();
        if (p.apply && t < im.inputs && t < kInputTracks) mixerStaticParams[t][kInParamMute] = mute != 0;
    }
    return true;
}

// Runs the six steps in file order, stopping at the first that fails, and returns the pass's
// result. Each call starts with a fresh Import, so nothing found in the checking pass reaches the
// applying one.
std::int32_t walk(const std::vector<std::uint8_t>& bytes, bool apply) {
    Import im;
    im.p.data = bytes.data();
    im.p.size = bytes.size();
    im.p.at = kLegacyMagicBytes;
    im.p.apply = apply;
    readHeads(im) && readRegions(im) && readMarkersAndSizes(im) && readTrackLists(im) && readMixLists(im) &&
        readOffsetsAndMutes(im);
    return im.p.result;
}

// path must have room for 260 characters. Returns false on cancel or an empty choice, and then
// leaves path and lastImportPath unchanged.
bool chooseLegacyList(char* path) {
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Import EditListFile");
    char folder[260];
    if (lastImportPath[0] != '\0') std::snprintf(folder, sizeof folder, "%s", lastImportPath);
    else ProgramFolderPath(folder, "Audio\\");
    static const char* const kFilters[] = {"All Files  *.*", "*.*", nullptr};
    if (ShowOpenFileDialog("", folder, kFilters, 0, ".edl", nullptr, mainHwnd, 1) == 0 || dialogFilePath[0] == '\0') {
        FocusView(mtView.hwnd);
        return false;
    }
    std::snprintf(path, 260, "%s", dialogFilePath);
    std::snprintf(lastImportPath, sizeof lastImportPath, "%s", dialogFilePath);
    StripFileName(lastImportPath);
    return true;
}

void finishImport() {
    for (std::uint32_t r = 0; regionTable && r < regionCapacity && regionTable[r].state != kTableEnd; ++r)
        if (regionTable[r].state == kStateRegion) regionTable[r].groupMask = 0;
    sessionModified = 1;
    usedSelectGroupMask = 0;
    usedRegionGroupMask = 0;
    NormalizeAutomationLists();
    ClearRegionCacheFields();
    RefreshFxPatchLists(trackOrder[std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1)]);
    NotifyFxHotTrack();
    // The freeze set before the walks is lifted here, ahead of the redraws that need it gone.
    mtDrawFrozen = 0;
    RedrawMultiTrack();
    DrawMultiTrackTitle(1);
    SyncMixerOrderToMultiTrack();
    DrawRegionsTitle();
    UpdateUsedRegionGroupMask();
    UpdateOutputSelfAssignFlags();
    MarkUsedInputSources();
    ResyncMixerValues(0);
    RedrawAllMixerStrips(1);
}

// A refused list leaves the empty session the close made, untitled; text
// null when the table that refused already said why.
std::int32_t refuse(const char* text) {
    if (text) ShowWarning(text);
    mtDrawFrozen = 0;
    // Cleared before the close, so that the remains of a half-applied list do not count as unsaved
    // work.
    sessionModified = 0;
    CloseSession(1, 1, 1);
    sessionPath[0] = '\0';
    DrawMultiTrackTitle(1);
    waitCursorActive = 0;
    return 1;
}

}  // namespace

std::int32_t ImportLegacyEditList(const char* path) {
    char chosen[260];
    if (path == nullptr || path[0] == '\0') {
        if (!chooseLegacyList(chosen)) return 1;
    } else {
        // A copy is needed: path may point at a global such as sessionPath, which the steps below
        // change.
        std::snprintf(chosen, sizeof chosen, "%s", path);
    }
    // The open session is closed (and saved, if asked, to its own path)
    // before the older list's path becomes the session's.
    if (CloseSession(1, 0, 1) != 0) return 1;
    std::snprintf(sessionPath, sizeof sessionPath, "%s", chosen);
    FocusView(mtView.hwnd);

    std::vector<std::uint8_t> bytes;
    const std::int32_t loaded = ReadWholeFile(chosen, plat::kShareNone, kLargestLegacyFile, bytes);
    if (loaded == kWholeFileNotOpened) {
        ShowWarning(kMsgTroubleOpening);
        sessionPath[0] = '\0';
        DrawMultiTrackTitle(1);
        return 1;
    }
    // The size test guards magicMatches, which reads 16 bytes without asking.
    if (loaded != kWholeFileRead || bytes.size() < kLegacyMagicBytes) return refuse(kMsgTroubleReading);
    if (!magicMatches(bytes.data())) return refuse(kMsgBadFormat);
    waitCursorActive = 1;
    mtDrawFrozen = 1;
    std::int32_t result = walk(bytes, false);
    if (result == kReadDone) result = walk(bytes, true);
    // In the steps above, kReadNoRoom is raised only with p.apply set, so part of the list is
    // already in the session and has to be closed away.
    if (result == kReadNoRoom) return refuse(nullptr);
    if (result != kReadDone) return refuse(result == kReadBadFormat ? kMsgBadFormat : kMsgTroubleReading);
    finishImport();
    waitCursorActive = 0;
    return 0;
}
