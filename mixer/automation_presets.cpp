// Automation preset files (".aut"): a run of entries cut from the marked area
// of the hot track with positions made relative, saved without ever leaving a
// partial file, read with every count checked, and inserted at the cursor or
// stretched into the marks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/safe_save.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/automation_internal.h"
#include "mixer/automation_presets.h"
#include "mixer/mixer_params.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/byte_order.h"
#include "session/session_file.h"
#include "session/undo.h"
#include "views/multitrack.h"

// Turns automation entries into a file of one 256-byte header followed by fixed-size little-endian
// records, and back. Saving copies the matching entries under automationLock and lets the lock go
// before the dialog and the write. Loading runs the other way: the reader fills a plain vector and
// reports a code, then the insertion compares the channel kind, makes room in the track's list,
// shifts the records to their start, sorts and, with marks set, stretches. The builder and the
// reader share the header offsets 128 to 140 and the record layout, so neither can change alone.
char lastMixFolder[260]{};

namespace {

constexpr char kPresetMagic[] = "ZUNVORKEL - VIRTUAL - AUTOMATION PRESET";
constexpr std::uint32_t kPresetHeaderBytes = 256;
constexpr std::int32_t kPresetVersion = 10;
// 2097152 - 1024 is 2096128 bytes, and at 64 bytes a record that is the 32752 limit the reader
// applies. It bounds the records alone; the header is not counted in.
constexpr std::uint32_t kMaxPresetBytes = 2097152 - 1024;

void Notice(const char* text) { ShowMessageBox(mainHwnd, text, "NOTICE!", kBoxWarningFlags, kBoxOk, -1, -1); }

// With automationTypeFilter at 0 every entry passes, so the two filter types matter only while the
// filter is on.
bool Filtered(std::int32_t kind, const AutomationEntry& e) {
    return automationTypeFilter == 0 ||
           AutomationFilterMatches(e, kind, automationFilterType[0], automationFilterType[1]);
}

// Writes the entry as consecutive 32-bit words in a fixed byte order, so the file does not depend
// on the machine. The whole struct is treated as 4-byte units: a field of another width would be
// stored in the wrong order on some machines, and a size that is not a multiple of 4 would lose
// its tail.
void StoreEntry(std::uint8_t* at, const AutomationEntry& e) {
    const auto* words = reinterpret_cast<const std::int32_t*>(&e);
    for (std::size_t w = 0; w < sizeof e / 4; ++w) {
        std::int32_t v;
        std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(words) + w * 4, 4);
        StoreLe32(at + w * 4, std::uint32_t(v));
    }
}

// The inverse of StoreEntry; at must have sizeof(AutomationEntry) readable bytes. No field is
// checked here, so the caller has to test what it will use as an index.
AutomationEntry LoadEntry(const std::uint8_t* at) {
    AutomationEntry e{};
    auto* bytes = reinterpret_cast<std::uint8_t*>(&e);
    for (std::size_t w = 0; w < sizeof e / 4; ++w) {
        const std::uint32_t v = LoadLe32(at + w * 4);
        std::memcpy(bytes + w * 4, &v, 4);
    }
    return e;
}

}  // namespace

// Entries must come in ascending position order: the first position is subtracted from each one
// unsigned, so a smaller one further on would wrap to a huge value. Positions 4800, 5000 and 6000
// are stored as 0, 200 and 1200.
std::vector<std::uint8_t> BuildAutomationPreset(std::int32_t kind, const std::vector<AutomationEntry>& entries) {
    std::vector<std::uint8_t> out(kPresetHeaderBytes + entries.size() * sizeof(AutomationEntry), 0);
    // Copied without its terminator; the zero fill after it ends the string, and that is where the
    // reader's strnlen stops.
    std::memcpy(out.data(), kPresetMagic, sizeof kPresetMagic - 1);
    StoreLe32(out.data() + 128, kPresetVersion);
    StoreLe32(out.data() + 132, std::uint32_t(entries.size()));
    // The record size travels with the file, so a build whose AutomationEntry has another size
    // refuses it instead of misreading the fields.
    StoreLe32(out.data() + 136, sizeof(AutomationEntry));
    StoreLe32(out.data() + 140, std::uint32_t(kind));
    const std::uint32_t first = entries.empty() ? 0 : entries.front().position;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        AutomationEntry e = entries[i];
        e.position -= first;
        StoreEntry(out.data() + kPresetHeaderBytes + i * sizeof e, e);
    }
    return out;
}

// Leaves *kind and *entries untouched until all the records have been read; a caller that gets an
// earlier error still has its old values. After a successful open each outcome is kept in result
// and runs down to the one closeHandle.
std::int32_t ReadAutomationPreset(const char* path, std::int32_t* kind, std::vector<AutomationEntry>* entries) {
    const plat::FileH file = plat::createFile(path, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
    if (file == plat::kInvalidFile) return kPresetCannotOpen;
    std::uint8_t head[kPresetHeaderBytes];
    std::uint32_t done = 0;
    // A read at the end of a file can succeed with fewer bytes than asked for, so the count is
    // compared too: a 200-byte file ends as kPresetShort.
    const bool whole = plat::readFile(file, head, sizeof head, &done) && done == sizeof head;
    std::int32_t result = whole ? kPresetRead : kPresetShort;
    if (whole) {
        const char* magic = reinterpret_cast<const char*>(head);
        // A damaged field may hold no zero byte, so the scan stops at the 128 bytes in front of
        // the version.
        const std::size_t length = strnlen(magic, 128);
        const std::int32_t version = std::int32_t(LoadLe32(head + 128));
        const std::int32_t count = std::int32_t(LoadLe32(head + 132));
        const std::int32_t size = std::int32_t(LoadLe32(head + 136));
        // A count outside 1-32752 is a damaged file, never a buffer size.
        const bool good = plat::equalNoCase(std::string_view(magic, length), kPresetMagic) && version <= kPresetVersion &&
                          size == std::int32_t(sizeof(AutomationEntry)) && count >= 1 &&
                          std::uint64_t(count) * sizeof(AutomationEntry) <= kMaxPresetBytes;
        if (!good) {
            result = kPresetBadFormat;
        } else {
            // Allocated only after count has passed its limits, which also keeps the byte size
            // within the 32-bit length given to readFile.
            std::vector<std::uint8_t> records(std::size_t(count) * sizeof(AutomationEntry));
            if (!plat::readFile(file, records.data(), std::uint32_t(records.size()), &done) || done != records.size()) {
                result = kPresetShort;
            } else {
                *kind = std::int32_t(LoadLe32(head + 140));
                entries->clear();
                for (std::int32_t i = 0; i < count; ++i) {
                    const AutomationEntry e = LoadEntry(records.data() + std::size_t(i) * sizeof(AutomationEntry));
                    // A damaged record would index the mix's tables by its param: it is left out.
                    if (e.param >= 0 && e.param <= kPluginAutomationParam) entries->push_back(e);
                }
                if (entries->empty()) result = kPresetBadFormat;  // nothing left to insert
            }
        }
    }
    plat::closeHandle(file);
    return result;
}

// Does nothing while the engine runs or automationMode is 0. The entries are chosen before the
// dialog opens, so an empty selection is reported without asking for a file name first.
void SaveAutomationPresetFile() {
    if (engineRunning.load() != 0 || automationMode == 0) return;
    if (mtMarks.markBegin >= mtMarks.markEnd) {
        Notice("No Currently Marked MT Area!");
        return;
    }
    const std::int32_t track = RowTrack(hotTrack.hotRow);
    if (track < 0) return;
    const std::int32_t kind = channelKinds[track];
    std::vector<AutomationEntry> chosen;
    {
        // Held just for the copy, so the dialog and the disk write do not block other users of the
        // list.
        std::lock_guard<plat::Lock> hold(automationLock);
        const AutomationList& list = AutomationListOf(-1, track);
        for (std::int32_t i = 0; list.entries != nullptr && i < list.count; ++i) {
            const AutomationEntry& e = list.entries[i];
            // Both marks are inclusive: with marks at 1000 and 2000 an entry at 2000 is taken. The
            // list order is kept, which the relative positions depend on.
            if (e.position >= mtMarks.markBegin && e.position <= mtMarks.markEnd && Filtered(kind, e)) chosen.push_back(e);
        }
    }
    if (chosen.empty()) {
        Notice("No Active Automation Entries In Range!");
        return;
    }
    char folder[260];
    if (lastMixFolder[0] != '\0') std::snprintf(folder, sizeof folder, "%s", lastMixFolder);
    else if (!JoinPath(folder, programFolder, "Mix")) folder[0] = '\0';
    static const char* const kFilters[] = {"All Files  *.*", "*.*", nullptr};
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Save Automation Preset File");
    const std::int32_t picked = ShowSaveFileDialog("", folder, kFilters, 0, ".aut", 1, mainHwnd, 1, -1, -1);
    if (picked == 0) return;
    UpdateAllViews();
    char path[260];
    std::snprintf(path, sizeof path, "%s", saveFileName);
    // Set before the write, so the next dialog starts in this folder even if this save fails.
    std::snprintf(lastMixFolder, sizeof lastMixFolder, "%s", saveFileName);
    StripFileName(lastMixFolder);
    const std::vector<std::uint8_t> bytes = BuildAutomationPreset(kind, chosen);
    // Through a temporary file, so a failed write leaves no partial preset.
    const std::int32_t saved = WriteFileReplacing(path, bytes.data(), std::uint32_t(bytes.size()));
    if (saved == kSaveCreateFailed) {
        ShowWarning("Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName "
                    "Characters.\nMake Sure There Is Enough Disk Space For The Operation.");
        return;
    }
    if (saved != kSaveDone) {
        ShowWarning("Trouble Writing File!");
        return;
    }
    if (galleryFolder[0] != '\0') LoadAutomationGalleryFolder(galleryFolder);
}

// Reads and checks the whole preset before touching the track's list, so a bad file or a wrong
// channel kind changes nothing.
std::int32_t InsertAutomationPreset(const char* path) {
    if (automationMode == 0) return 1;
    const std::int32_t track = RowTrack(hotTrack.hotRow);
    if (track < 0) return 1;
    std::int32_t kind = -1;
    std::vector<AutomationEntry> preset;
    switch (ReadAutomationPreset(path, &kind, &preset)) {
        case kPresetCannotOpen: ShowWarning("Trouble Opening File!\n(File Possibly No Longer Exists)"); return 1;
        case kPresetShort: ShowWarning("Trouble Reading File!"); return 1;
        case kPresetBadFormat: ShowWarning("Incorrect File Format!\nPossibly A Newer EDL Version."); return 1;
        default: break;
    }
    if (kind != channelKinds[track]) {
        ShowWarning("Channel Type MisMatch!");
        return 1;
    }
    const std::int32_t layer = CurrentLayer(-1, track);
    const bool marked = mtMarks.markBegin < mtMarks.markEnd;
    const std::uint32_t at = marked ? mtMarks.markBegin : mtCursor.cursor;
    // Ends up as the position of the last preset entry, the source end of the stretch. With marks
    // 1000 to 3000 and a preset spanning 0 to 500 it becomes 1500, and the stretch moves that end
    // to 3000.
    std::uint32_t lastInserted = at;
    {
        std::unique_lock<plat::Lock> hold(automationLock, std::defer_lock);
        // Room is tested before the undo state is saved, so a preset that does not fit leaves no
        // undo step behind. The lock is released for the save, and the list may change meanwhile,
        // so the same test is made again after it.
        if (!LockWithRoom(hold, layer, track, std::int32_t(preset.size()))) return 1;
        hold.unlock();
        std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Insert-Automation-To-MT");
        SaveEdlUndoState(0, kUndoKeepFiles);
        if (!LockWithRoom(hold, layer, track, std::int32_t(preset.size()))) return 1;
        AutomationList& list = automationLists[layer][track];
        // The slot is found only under the second lock; it lies behind existing entries at the
        // same position.
        std::int32_t slot = 0;
        while (slot < list.count && list.entries[slot].position <= at) ++slot;
        InsertAutomationSlots(list, slot, std::int32_t(preset.size()));
        for (std::size_t i = 0; i < preset.size(); ++i) {
            AutomationEntry e = preset[i];
            // Added in 64 bits, since a 32-bit sum could wrap to a small position before the clamp
            // to kTimelineEnd saw it.
            e.position = std::uint32_t(std::min<std::uint64_t>(std::uint64_t{e.position} + at, kTimelineEnd));
            list.entries[slot + std::int32_t(i)] = e;
            lastInserted = e.position;
        }
    }
    // The preset went in as one block, so older entries may now be out of order: a block at 1000
    // and 1500 put before an entry at 1200 gives 1000, 1500, 1200. The stretch comes after the
    // sort.
    SortAutomationList(track, layer);
    // A one-entry preset has no length to stretch; the stretch leaves it alone.
    if (marked)
        StretchAutomationRange(hotTrack.hotRow, automationTypeFilter != 0 ? automationFilterType[0] : -1,
                               automationTypeFilter != 0 ? automationFilterType[1] : -1, mtMarks.markBegin,
                               lastInserted, mtMarks.markEnd, 1);
    RedrawMtTracks(hotTrack.hotRow, 0);
    RefreshAutomationState(mtCursor.cursor, 0);
    sessionModified = 1;
    return 0;
}
