// Library slots: another session file's sound files, regions and region-group
// names, read chunk by chunk into a slot for browsing. A library is read-only:
// none of its files is opened, and nothing it stores reaches the file layer
// unchecked. Every count and record size is bounded by the bytes the file
// still holds, text fields are cut at their end, and stored handle words
// become 0 (the -3 of a missing file stays).
#include "session/library_slots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/controls/control_messages.h"
#include "platform/fs/paths.h"
#include "platform/ui/send_post.h"
#include "session/byte_order.h"
#include "session/session_file.h"
#include "session/session_file_layout.h"
#include "session/text_fields.h"
#include "views/list_views.h"

LibrarySlot librarySlots[2]{};
char lastLibraryFolder[260] = {};

namespace {

enum class Outcome { Loaded, BadFormat, NoRoom, ReadFailed };

constexpr plat::FileH kMissingHandle = 0xFFFFFFFDu;

// The file's bytes with bounds: every read past the end fails the load.
struct Bytes {
    const std::uint8_t* data;
    std::uint64_t size;
    // Written as a subtraction, since at + n could wrap around for a huge n; at <= size is tested
    // first so that size - at cannot. word() checks nothing and relies on a has() made before.
    bool has(std::uint64_t at, std::uint64_t n) const { return at <= size && n <= size - at; }
    std::int32_t word(std::uint64_t at) const { return std::int32_t(LoadLe32(data + at)); }
    bool tagAt(std::uint64_t at, const char* tag) const { return has(at, kTagBytes) && std::memcmp(data + at, tag, kTagBytes) == 0; }
};

bool magicMatches(const Bytes& b) {
    char magic[kMagicField + 1] = {};
    // b.data must hold kMagicField bytes; parse tests the size before it calls this.
    std::memcpy(magic, b.data, kMagicField);
    return plat::equalNoCase(magic, kSessionMagic);
}

// Counts records up to the end mark, leaving out the free ones of state -2: in use, -2, in use,
// kTableEnd gives 2. firstWord is the state field of the first record, and a stride in bytes lets
// one loop serve files and regions alike.
std::int32_t recordsInUse(const std::int32_t* firstWord, std::size_t stride, std::int32_t count) {
    std::int32_t used = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t state = *reinterpret_cast<const std::int32_t*>(reinterpret_cast<const std::uint8_t*>(firstWord) + i * stride);
        if (state == kTableEnd) break;
        if (state != -2) ++used;
    }
    return used;
}

// Fills the slot while it checks, so a refusal part way leaves tables half filled; LoadLibraryEdl
// clears the slot on BadFormat and NoRoom.
Outcome parse(std::int32_t slot, const Bytes& b) {
    LibrarySlot& s = librarySlots[slot];
    if (!b.has(0, 2 * kSessionHeadBytes) || !magicMatches(b)) return Outcome::BadFormat;
    const std::int32_t version = b.word(128);
    // Older versions are let through as long as their records have today's sizes.
    if (version > kSessionVersion) return Outcome::BadFormat;
    const std::int64_t inputs = b.word(132);
    std::int64_t tracks = 0;
    // Adds the five words at 132 to 148, of which inputs is the first. The 64-bit sum cannot
    // overflow.
    for (std::uint64_t at = 132; at <= 148; at += 4) tracks += b.word(at);
    const std::int64_t layers = b.word(168);
    // These limits keep the texture block below to at most 4096 * 64 * 4 = 1048576 bytes.
    if (inputs < 0 || tracks < 0 || layers < 0 || tracks > 4096 || layers > 64) return Outcome::BadFormat;

    // The file records.
    if (!b.tagAt(312, kTagFileData) || b.word(332) != kSoundFileRecordBytes) return Outcome::BadFormat;
    const std::int32_t files = b.word(328);
    std::uint64_t at = 336;
    if (files < 0 || !b.has(at, std::uint64_t(files) * kSoundFileRecordBytes)) return Outcome::BadFormat;
    // Growing comes after the bounds test, so a false count cannot ask for more records than the
    // file holds.
    if (GrowLibraryTable(kEditTableSoundFiles, std::uint32_t(files), slot) != 0) return Outcome::NoRoom;
    for (std::int32_t i = 0; i < files; ++i) {
        SoundFileRecord& r = s.files[i];
        std::memcpy(static_cast<void*>(&r), b.data + at + std::uint64_t(i) * kSoundFileRecordBytes, sizeof r);
        TerminateTextField(r.path, sizeof r.path);
        if (r.streamHandle != kMissingHandle) r.streamHandle = 0;
        if (r.bufferedHandle != kMissingHandle) r.bufferedHandle = 0;
    }
    // Without room for an end mark the table is full, and loops over it stop at the capacity.
    if (std::uint32_t(files) < s.fileCapacity) s.files[files].state = kTableEnd;
    s.fileCount = recordsInUse(&s.files[0].state, sizeof(SoundFileRecord), files);
    at += std::uint64_t(files) * kSoundFileRecordBytes;
    // Needs the end mark set above, where its loop stops, and s.libraryPath, which LoadLibraryEdl
    // sets before it parses.
    RelocateLibraryFiles(slot);

    // The regions.
    if (!b.tagAt(at, kTagRegionData) || !b.has(at, 28) || b.word(at + 20) != kRegionRecordBytes) return Outcome::BadFormat;
    const std::int32_t regions = b.word(at + 16);
    at += 28;
    if (regions < 0 || !b.has(at, std::uint64_t(regions) * kRegionRecordBytes)) return Outcome::BadFormat;
    if (GrowLibraryTable(kEditTableRegions, std::uint32_t(regions), slot) != 0) return Outcome::NoRoom;
    for (std::int32_t i = 0; i < regions; ++i) {
        RegionRecord& r = s.regions[i];
        std::memcpy(static_cast<void*>(&r), b.data + at + std::uint64_t(i) * kRegionRecordBytes, sizeof r);
        TerminateTextField(r.name, sizeof r.name);
    }
    if (std::uint32_t(regions) < s.regionCapacity) s.regions[regions].state = kTableEnd;
    s.regionCount = recordsInUse(&s.regions[0].state, sizeof(RegionRecord), regions);
    at += std::uint64_t(regions) * kRegionRecordBytes;

    // The entry lists are skipped up to the end of the list.
    for (;;) {
        // Each list is a 32-byte head and its entries. at grows by at least 32 per turn, so the
        // loop ends at the list with count -1 or at the end of the file.
        if (!b.has(at, 24)) return Outcome::BadFormat;
        const std::int32_t count = b.word(at + 16);
        if (count == -1) {
            at += 32;
            break;
        }
        if (count < 0 || b.word(at + 20) != kMtEntryBytes || !b.has(at + 32, std::uint64_t(count) * kMtEntryBytes))
            return Outcome::BadFormat;
        at += 32 + std::uint64_t(count) * kMtEntryBytes;
    }
    if (!b.tagAt(at, kTagTrackOrder) || !b.tagAt(at + 16 + std::uint64_t(tracks) * 4, kTagTrackLayer))
        return Outcome::BadFormat;
    // Two blocks are passed at once: a tag and one word per track, then a tag and one word per
    // input. With 8 tracks, 4 of them inputs, that is 16 + 32 + 16 + 16 = 80 bytes.
    at += 32 + std::uint64_t(tracks + inputs) * 4;
    for (const char* tag : {kTagMixerLabels, kTagMixerTemplate}) {
        if (!b.tagAt(at, tag) || !b.has(at, 20)) return Outcome::BadFormat;
        const std::int32_t bytes = b.word(at + 16);
        if (bytes < 0 || !b.has(at + 20, std::uint64_t(bytes))) return Outcome::BadFormat;
        at += 20 + std::uint64_t(bytes);
    }
    if (!b.tagAt(at, kTagTextures)) return Outcome::BadFormat;
    at += 16 + std::uint64_t(tracks) * std::uint64_t(layers) * 4;
    // Row count and field width must match exactly, because the names are copied as one block over
    // the whole array.
    if (!b.tagAt(at, kTagRegionGroups) || !b.has(at, 24) || b.word(at + 16) != kRegionGroupRows ||
        b.word(at + 20) != kNameFieldBytes || !b.has(at + 24, sizeof s.groupNames))
        return Outcome::BadFormat;
    std::memcpy(s.groupNames, b.data + at + 24, sizeof s.groupNames);
    for (auto& name : s.groupNames) TerminateTextField(name, sizeof name);
    return Outcome::Loaded;
}

void emptyPath(std::int32_t slot) {
    librarySlots[slot].libraryPath[0] = '\0';
    DrawLibraryTitle(1, slot);
}

bool fileExists(const char* path) { return plat::getFileAttributes(path) != plat::kInvalidFileAttributes; }

}  // namespace

// Returns 0 once the slot is filled and 1 otherwise. A given path loads without this function's
// own warnings; a null one opens the dialog, and cancelling there leaves the slot as it was.
std::int32_t LoadLibraryEdl(std::int32_t slot, const char* path) {
    if (slot < 0 || slot > 1) return 1;
    LibrarySlot& s = librarySlots[slot];
    const bool quiet = path != nullptr;
    char chosen[260];
    if (quiet) {
        if (s.folderMode != 0) ResetLibraryView(slot);
        std::snprintf(chosen, sizeof chosen, "%s", path);
    } else {
        char folder[260];
        if (lastLibraryFolder[0] != '\0') std::snprintf(folder, sizeof folder, "%s", lastLibraryFolder);
        else ProgramFolderPath(folder, "Audio\\");
        static const char* const kFilters[] = {"All Files  *.*", "*.*", nullptr};
        std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Open Library EDL File");
        if (ShowOpenFileDialog(nullptr, folder, kFilters, 1, ".edl", nullptr, mainHwnd, 1) == 0) return 1;
        UpdateAllViews();
        if (s.folderMode != 0) ResetLibraryView(slot);
        std::snprintf(chosen, sizeof chosen, "%s", dialogFilePath);
    }
    std::snprintf(s.libraryPath, sizeof s.libraryPath, "%s", chosen);
    std::snprintf(lastLibraryFolder, sizeof lastLibraryFolder, "%s", chosen);
    StripFileName(lastLibraryFolder);
    if (AllocLibraryTables(slot) != 0) return 1;
    ResetLibraryTables(slot);
    const plat::FileH h = plat::createFile(chosen, plat::kGenericRead, 0, plat::kOpenExisting, 0);
    if (h == plat::kInvalidFile) {
        if (!quiet) ShowWarning(kMsgTroubleOpening);
        emptyPath(slot);
        return 1;
    }
    std::uint64_t size = 0;
    std::vector<std::uint8_t> bytes;
    std::uint32_t done = 0;
    // The order matters: the size is known and bounded before the buffer grows, and it must fit
    // the 32-bit count of readFile. A read that comes back short fails as well.
    const bool read = plat::getFileSize(h, size) && size < 0x7FFFFFFFu &&
                      (bytes.resize(std::size_t(size)), plat::readFile(h, bytes.data(), std::uint32_t(size), &done)) &&
                      done == size;
    // bytes now holds the contents, so the file is not kept open during parsing, which may stop to
    // ask for sound files.
    plat::closeHandle(h);
    if (!read) {
        if (!quiet) ShowWarning(kMsgTroubleReading);
        emptyPath(slot);
        return 1;
    }
    switch (parse(slot, Bytes{bytes.data(), size})) {
    case Outcome::Loaded: break;
    case Outcome::BadFormat:
        if (!quiet) ShowWarning(kMsgBadFormat);
        ClearLibrarySlot(slot);
        return 1;
    // Lack of table room costs more than a bad format: the open session is closed as well as the
    // slot.
    case Outcome::NoRoom:
        if (!quiet) ShowWarning(kMsgNoTableRoom);
        ClearLibrarySlot(slot);
        CloseSession(1, 1, 1);
        return 1;
    case Outcome::ReadFailed:
        if (!quiet) ShowWarning(kMsgTroubleReading);
        emptyPath(slot);
        return 1;
    }
    s.folderMode = 0;
    s.groupFilter = 0;
    FillLibraryRegionList(slot);
    DrawLibraryTitle(1, slot);
    CollectLibraryGroupMask(slot);
    s.loaded = 1;
    return 0;
}

void ClearLibrarySlot(std::int32_t slot) {
    if (slot < 0 || slot > 1) return;
    LibrarySlot& s = librarySlots[slot];
    s.loaded = 0;
    FreeLibraryTables(slot);
    // Capacities and counts go to 0 with the tables, so loops bounded by them do not touch freed
    // records.
    s.fileCapacity = s.regionCapacity = 0;
    s.fileCount = s.regionCount = 0;
    if (libraryViews.libraryListBoxes[slot] != 0)
        plat::sendMessage(libraryViews.libraryListBoxes[slot], plat::kListResetContent, 0, 0);
    emptyPath(slot);
    s.folderMode = 0;
    s.groupFilter = -1;
    SelectLibraryGroup(0, slot);
}

void RelocateLibraryFiles(std::int32_t slot) {
    if (slot < 0 || slot > 1) return;
    LibrarySlot& s = librarySlots[slot];
    ResetRepathState(s.libraryPath);
    for (std::uint32_t i = 0; i < s.fileCapacity && s.files != nullptr; ++i) {
        SoundFileRecord& r = s.files[i];
        if (r.state == kTableEnd) break;
        if (r.state == -2 || fileExists(r.path)) continue;
        std::int32_t attempt = 0;
        char candidate[260];
        // The search works on a copy, so r.path keeps the stored path until a file is found.
        std::snprintf(candidate, sizeof candidate, "%s", r.path);
        for (;;) {
            // 0 ends the search for this file: both handles get the mark that parse also keeps
            // from a stored record, and the path stays. Otherwise the loop asks again until
            // candidate exists.
            if (AskRepathMissingFile(candidate, &attempt, mainHwnd, 1) == 0) {
                r.streamHandle = r.bufferedHandle = kMissingHandle;
                break;
            }
            if (fileExists(candidate)) {
                std::snprintf(r.path, sizeof r.path, "%.255s", candidate);
                break;
            }
        }
    }
}
