// The region table: named spans of sound files, stored into the first free
// slot (a region's index is its identity for its lifetime), kept apart by a
// " | #NNN" suffix, and mirrored line by line into the Regions list, whose
// sorted order regionListOrder records. Every change of the table or the list
// holds editDataLock, because the region-cache thread walks the table.
//
// The list order is computed here with the list box's own comparison, so the
// table and regionListOrder stay right whether or not the Regions view exists.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "engine/region_cache.h"
#include "platform/controls/control_messages.h"
#include "platform/controls/listbox_model.h"
#include "platform/fs/paths.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "mixer/mixer_views.h"
#include "session/sound_files.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/text_fields.h"
#include "session/undo.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Creates, renames, resizes, lists and deletes regions, and has the track entries, caches and
// sound-file records that depend on them follow. Creation makes room with GrowEditTable first and
// then calls StoreRegionRecord, which fills a slot but never grows the table. Deletion runs
// through DeleteRegion, which frees the slot without moving others. The list commands work on
// listSelection, where GetSelectedRegions leaves region indexes, not line numbers; the next call
// overwrites it, so the longer commands copy it first. regionListOrder and the list box change
// together, in insertListLine, removeListLine and FillRegionList.
std::int32_t listSelection[5000]{};
char lastImportDestination[260]{};

namespace {

// A name field has 128 bytes, so 127 characters leave room for the closing zero.
constexpr std::size_t kNameChars = 127;
// Leaves nine characters for the suffix, enough for " | #" and a five-digit number; a longer
// number shortens the name further.
constexpr std::size_t kCutBeforeSuffix = 118;
// Must not exceed the size of listSelection, which the list box fills with up to this many lines.
constexpr std::int32_t kMaxSelection = 5000;

bool validRegion(std::int32_t r) {
    return regionTable && r >= 0 && std::uint32_t(r) < regionCapacity && regionTable[r].state == kStateRegion;
}

// A list line's text: the name, and "  @" for a time-stamped region.
void lineText(const RegionRecord& r, char* text) {
    // A full name, the three-character mark and the zero stay below the 140 bytes that the callers
    // provide.
    std::size_t n = TextFieldLength(r.name, sizeof r.name);
    std::memcpy(text, r.name, n);
    std::strcpy(text + n, r.timeStamp != -1 ? "  @" : "");
}

bool listedInGroup(const RegionRecord& r, std::int32_t group) {
    // Group 1 is bit 0, so group 3 tests bit 2. Group 0 or less lists each region, and a number
    // above 30 lists none.
    return group <= 0 || (group <= 30 && (r.groupMask >> (group - 1) & 1));
}

plat::LResult sendList(std::uint32_t message, plat::WParam w, plat::LParam l) {
    // Without a Regions view the message is dropped, and the callers still update regionListOrder
    // and the table.
    if (regionsView.listHwnd == 0) return plat::kListError;
    return plat::sendMessage(regionsView.listHwnd, message, w, l);
}

void selectLineAlone(std::int32_t line) {
    // Line -1 addresses the whole list, so this clears the old selection before the one line is
    // selected.
    sendList(plat::kListSetSel, 0, plat::LParam(-1));
    sendList(plat::kListSetSel, 1, plat::LParam(line));
    sendList(plat::kListSetTopIndex, plat::WParam(line), 0);
}

// Inserts the region's line where the sorted list puts it (after equal texts).
std::int32_t insertListLine(std::int32_t region) {
    char text[140];
    lineText(regionTable[region], text);
    std::int32_t lo = 0, hi = regionListLines;
    while (lo < hi) {
        std::int32_t mid = (lo + hi) / 2;
        char other[140];
        lineText(regionTable[regionListOrder[mid]], other);
        if (plat::compareListText(other, text) <= 0) lo = mid + 1;
        else hi = mid;
    }
    std::memmove(regionListOrder + lo + 1, regionListOrder + lo,
                 sizeof(std::int32_t) * std::size_t(regionListLines - lo));
    regionListOrder[lo] = region;
    ++regionListLines;
    // Inserting at a given index keeps the list box from choosing a place itself, so its lines
    // match regionListOrder one for one.
    sendList(plat::kListInsertString, plat::WParam(lo), plat::LParam(reinterpret_cast<std::intptr_t>(text)));
    return lo;
}

void removeListLine(std::int32_t line) {
    // The line is not checked here, so callers pass one below regionListLines. The slot freed at
    // the end is set to -1, as FillRegionList does for unused ones.
    std::memmove(regionListOrder + line, regionListOrder + line + 1,
                 sizeof(std::int32_t) * std::size_t(regionListLines - line - 1));
    --regionListLines;
    regionListOrder[regionListLines] = -1;
    sendList(plat::kListDeleteString, plat::WParam(line), 0);
}

void storeUndo(const char* label) {
    // SaveEdlUndoState takes no label, so the text is left in pendingUndoLabel beforehand. Callers
    // run this before they change the table, as the state saved is the one to return to.
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", label);
    SaveEdlUndoState(0, kUndoFiles);
}

// The regions of a file found by path, or -1.
std::int32_t fileOfPath(const char* path) {
    // Returns the index of a sound-file record, with case ignored. Free records on the way are
    // skipped, and the walk ends at the first end record.
    for (std::uint32_t i = 0; soundFileTable && i < soundFileCapacity && soundFileTable[i].state != kTableEnd; ++i) {
        const SoundFileRecord& f = soundFileTable[i];
        if (f.state == kStateSoundFile &&
            plat::equalNoCase(std::string_view(f.path, TextFieldLength(f.path, sizeof f.path)), path))
            return std::int32_t(i);
    }
    return -1;
}

template <typename F>
void forEachRegion(F&& f) {
    // The state is read afresh at each step and slots never move, so the callback may delete the
    // region it is given. No lock is taken here.
    for (std::uint32_t i = 0; regionTable && i < regionCapacity && regionTable[i].state != kTableEnd; ++i)
        if (regionTable[i].state == kStateRegion) f(std::int32_t(i));
}

// The name prompt of the region commands: 400 x 80 pixels just below and right
// of the mouse, off any monitor seam and inside the desktop. The text is in
// textBuffer; false on cancel.
bool promptRegionName(const char* title, const char* initial) {
    constexpr std::int32_t kWidth = 400, kHeight = 80;
    std::int32_t x = mouseX + 10, y = mouseY + 10;
    plat::Rect rect{x, y, x + kWidth, y + kHeight};
    AvoidMonitorSeam(&rect, &x, &y, kWidth, kHeight);
    // On a desktop 1920 wide, a mouse at 1800 asks for x = 1810 and gets 1520, which leaves the
    // full 400 pixels visible. The outer max wins on a desktop smaller than the prompt.
    x = std::max(0, std::min(x, desktopWidth - kWidth));
    y = std::max(0, std::min(y, desktopHeight - kHeight));
    // Built again because both the seam check and the clamping can have moved x and y.
    rect = plat::Rect{x, y, x + kWidth, y + kHeight};
    std::snprintf(noticeTitle, sizeof noticeTitle, "%s", title);
    noticeText[0] = '\0';
    // textBuffer is shared, holding the proposal before the prompt and the answer after it, so
    // callers copy the answer out at once.
    std::snprintf(textBuffer, sizeof textBuffer, "%s", initial);
    return PromptForText(&rect, mainHwnd, std::int32_t(kNameChars), 0) == 0;
}

// The SoundFile view has a file and a marked area, and the table has room.
bool markedAreaReady() {
    if (sfView.info.handle == 0) return false;
    if (sfView.markBegin >= sfView.markEnd) {
        ShowWarning("No Currently Marked SF Area!");
        return false;
    }
    // Asked for before the name prompt, so nobody types a name for a region that has no room.
    if (!regionTable || GrowEditTable(kEditTableRegions, std::uint32_t(regionCount) + 1, 0, 0) != 0) {
        ShowWarning("Max Region Limit Reached!");
        return false;
    }
    return true;
}

const char* newRegionPrefill() {
    // The static buffer is overwritten by the next call. The number moves on when a region is
    // stored, so a cancelled prompt proposes the same one again.
    static char text[40];
    std::snprintf(text, sizeof text, "Region | #%03u", nextRegionNumber);
    return text;
}

// The view's file frames as session samples.
std::uint32_t toSession(std::uint32_t frames) { return RescaleRounded(frames, sfView.fileRate, sessionSampleRate); }

}  // namespace

void RenumberRegionName(char* name, std::int32_t replaceFromBar) {
    // name must have 128 bytes. With nextRegionNumber at 12 the suffix is " | #012", so "Kick"
    // becomes "Kick | #012".
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, " | #%.3u", nextRegionNumber);
    std::size_t length = TextFieldLength(name, kNameChars + 1);
    const char* bar = replaceFromBar ? static_cast<const char*>(std::memchr(name, '|', length)) : nullptr;
    if (bar) {
        // Looks for the last bar, so bars that belong to the name itself survive and just the old
        // number is replaced.
        for (const char* p = bar; p < name + length; ++p)
            if (*p == '|') bar = p;
        // The space before the bar is kept, so the suffix goes in without its own. "Kick | #004"
        // keeps "Kick " and becomes "Kick | #012". With a three-digit number at most 121
        // characters are kept.
        std::size_t keep = std::min<std::size_t>(std::size_t(bar - name), kNameChars - (std::strlen(suffix) - 1));
        std::strcpy(name + keep, suffix + 1);
        return;
    }
    // Long numbers take their room from the name, never from past the field.
    std::size_t keep = std::min({length, kCutBeforeSuffix, kNameChars - std::strlen(suffix)});
    // A name of 125 characters is cut to 118 and ends up 125 long again with a seven-character
    // suffix.
    std::strcpy(name + keep, suffix);
}

std::int32_t StoreRegionRecord(RegionInfo* info) {
    // DuplicateRegionRecord and CreateRegionFromMark already hold this lock when they call, so it
    // has to be one that the same thread can take twice.
    std::lock_guard<plat::Lock> hold(editDataLock);
    if (!regionTable) return 1;
    std::uint32_t slot = 0;
    // The first free slot wins, so the index of a deleted region is used again. Without one the
    // search stops at the end record, and the table gets longer by one slot.
    while (slot < regionCapacity && regionTable[slot].state != kTableFree && regionTable[slot].state != kTableEnd)
        ++slot;
    if (slot >= regionCapacity) return 1;
    if (regionTable[slot].state == kTableEnd) {
        // The end record moves one slot on, so the last slot of the table is never given to a
        // region this way: with a capacity of 100, slot 98 can be taken and slot 99 then ends the
        // table.
        if (slot + 1 >= regionCapacity) return 1;
        std::memset(&regionTable[slot + 1], 0xFF, sizeof(RegionRecord));
    }
    RegionRecord& r = regionTable[slot];
    std::memset(&r, 0, sizeof r);
    r.state = kStateRegion;
    CopyTextField(r.name, sizeof r.name, info->name, sizeof info->name);
    r.start = info->start;
    r.end = info->end;
    r.file = info->file;
    r.zoom = info->zoom;
    r.scale = info->scale;
    r.spare152 = info->spare;
    r.timeStamp = info->timeStamp;
    r.ramCache = info->ramCache;
    r.peakCache = info->peakCache;
    r.cacheLeadIn = info->cacheLeadIn;
    // Group 0, "All Regions", gives bit 31: a member of no numbered group.
    r.groupMask = 1u << ((std::uint32_t(currentRegionGroup) - 1) & 31);
    r.extractMark = -1;
    for (std::int32_t& w : r.spare) w = -1;
    // Hands the new index back to the caller, which is how CreateRegion fills outIndex.
    info->index = std::int32_t(slot);
    ++regionCount;
    // Moves on with each stored region, whether or not its name used the number.
    ++nextRegionNumber;
    // No group check is needed before listing: the mask was just made from the group shown, so the
    // new region belongs in the list.
    selectLineAlone(insertListLine(std::int32_t(slot)));
    return 0;
}

std::int32_t GetRegionInfo(RegionInfo* info) {
    // The caller sets info->index and the rest is filled in on success. Failures show their own
    // warning, so callers simply give up on a nonzero result.
    if (!regionTable || info->index < 0 || std::uint32_t(info->index) >= regionCapacity) {
        ShowWarning("Corrupted Region Data!");
        return 1;
    }
    const RegionRecord& r = regionTable[info->index];
    // The file index is tested against the table size before it is used to read the file's state.
    if (r.file < 0 || std::uint32_t(r.file) >= soundFileCapacity ||
        soundFileTable[r.file].state != kStateSoundFile || r.state != kStateRegion) {
        info->file = kMissingFile;
        ShowWarning("The File (Can Not Determine FileName)\nReferenced By This Region Cannot Be Found\n"
             "Or Is An Un-Supported File Format!");
        return 1;
    }
    if (r.start >= r.end) {
        ShowWarning("Region Has Zero Length!");
        return 1;
    }
    info->kind = kStateRegion;
    CopyTextField(info->name, sizeof info->name, r.name, sizeof r.name);
    info->start = r.start;
    info->end = r.end;
    info->file = r.file;
    info->zoom = r.zoom;
    info->scale = r.scale;
    info->spare = r.spare152;
    info->timeStamp = r.timeStamp;
    info->ramCache = r.ramCache;
    info->peakCache = r.peakCache;
    info->cacheLeadIn = r.cacheLeadIn;
    return 0;
}

std::int32_t IsRegionNameTaken(const char* name) {
    // A missing or empty name never counts as taken. Otherwise "Kick" and "kick" are the same
    // name.
    if (!name || name[0] == '\0') return 0;
    std::int32_t taken = 0;
    forEachRegion([&](std::int32_t i) {
        const RegionRecord& r = regionTable[i];
        if (plat::equalNoCase(std::string_view(r.name, TextFieldLength(r.name, sizeof r.name)), name)) taken = 1;
    });
    return taken;
}

std::int32_t CreateRegion(const char* path, const char* name, std::uint32_t start,
                          std::uint32_t end, std::int32_t timeStamp, std::int32_t* outIndex) {
    // No undo state is stored here. A caller that wants its step undone does that first, as
    // ImportRegion and DropRegionOnMt do.
    if (start >= end) {
        ShowWarning("Region Has Zero Length!");
        return 1;
    }
    if (!regionTable || GrowEditTable(kEditTableRegions, std::uint32_t(regionCount) + 1, 0, 0) != 0) {
        ShowWarning("Max Region Limit Reached!");
        return 1;
    }
    RegionInfo info{};
    if (name) {
        CopyTextField(info.name, 127, name, std::strlen(name) + 1);
    } else {
        char file[260];
        GetFileNamePart(path, file);
        // Cuts at the last dot, so "kick.v2.wav" gives "kick.v2".
        if (char* dot = std::strrchr(file, '.')) *dot = '\0';
        CopyTextField(info.name, 127, file, sizeof file);
    }
    // A second region made from kick.wav becomes something like "kick | #002". The numbered name
    // is not looked up again.
    if (IsRegionNameTaken(info.name)) RenumberRegionName(info.name, 0);
    // Comes after the checks for length and room, so a refused region adds no sound file.
    std::int32_t file = FindOrAddSoundFile(path, 1);
    if (file < 0) return 1;
    info.kind = kStateRegion;
    info.start = start;
    info.end = end;
    info.file = file;
    info.zoom = info.scale = info.spare = -1;
    info.timeStamp = timeStamp;
    if (StoreRegionRecord(&info) != 0) {
        ShowWarning("Trouble Storing Region Data!");
        return 1;
    }
    if (outIndex) *outIndex = info.index;
    DrawRegionsTitle();
    sessionModified = 1;
    return 0;
}

std::int32_t CreateBlankRegion() {
    if (!regionTable || GrowEditTable(kEditTableRegions, std::uint32_t(regionCount) + 1, 0, 0) != 0) {
        ShowWarning("Max Region Limit Reached!");
        return 1;
    }
    char path[260];
    ProgramFolderPath(path, "Configuration\\ZunVorkelBlank.wav");
    std::int32_t file = FindOrAddSoundFile(path, 0);
    if (file < 0) return 1;
    // The file is found before the undo state is stored, so a missing file leaves no undo step
    // behind.
    storeUndo("_Create-Blank-Region");
    RegionInfo info{};
    std::strcpy(info.name, "Blank");
    info.kind = kStateRegion;
    info.start = 0;
    info.end = 20000;
    info.file = file;
    info.zoom = info.scale = info.spare = info.timeStamp = -1;
    if (StoreRegionRecord(&info) != 0) {
        ShowWarning("Trouble Storing Region Data!");
        return 1;
    }
    DrawRegionsTitle();
    sessionModified = 1;
    return 0;
}

std::int32_t DuplicateRegionRecord(RegionInfo* info) {
    std::lock_guard<plat::Lock> hold(editDataLock);
    // Works on the caller's record: the name gets the next number in place of an old one, and
    // after success info->index is the copy's slot, no longer the original's.
    RenumberRegionName(info->name, 1);
    // The cache fields copied from the original belong to that region. Kept in both records, the
    // same cache would be reached, and freed, through two regions.
    info->ramCache = info->peakCache = info->cacheLeadIn = 0;
    if (!regionTable || GrowEditTable(kEditTableRegions, std::uint32_t(regionCount) + 1, 0, 0) != 0) {
        ShowWarning("Max Region Limit Reached!");
        return 1;
    }
    if (StoreRegionRecord(info) != 0) {
        ShowWarning("Trouble Storing Region Data!");
        return 1;
    }
    DrawRegionsTitle();
    sessionModified = 1;
    return 0;
}

void DeleteRegion(std::int32_t region, std::int32_t pullMode) {
    std::lock_guard<plat::Lock> hold(editDataLock);
    if (regionCount <= 0 || !validRegion(region)) return;
    std::int32_t line = FindRegionListLine(region);
    if (line < 0) return;  // hidden by the region group shown
    // Has to run while the record still exists, since the next steps overwrite it; the file index
    // is saved for the same reason.
    FreeRegionCache(region);
    std::int32_t file = regionTable[region].file;
    if (file < 0 || std::uint32_t(file) >= soundFileCapacity) file = kMissingFile;
    std::int32_t* words = reinterpret_cast<std::int32_t*>(&regionTable[region]);
    // Each 32-bit word of the record gets the free mark, the state among them. The slot stays in
    // place, so the indexes of other regions, which entries refer to, remain valid.
    std::fill(words, words + sizeof(RegionRecord) / 4, kTableFree);
    removeListLine(line);
    sendList(plat::kListSetSel, 0, plat::LParam(-1));
    // The line that moved up into the gap is selected, so repeated deleting walks down the list.
    // After the last line nothing is selected.
    if (line < regionListLines) sendList(plat::kListSetSel, 1, plat::LParam(line));
    --regionCount;
    // The region's record is already free, so it no longer counts as a user of the file.
    if (file != kMissingFile && IsSoundFileUnused(file)) FreeSoundFileRecord(file);
    // A caller with an open batch, such as DeleteRegions, redraws once at its own end. A single
    // delete opens a batch for itself and redraws here.
    bool batchOpen = redrawBatchDepth != 0;
    if (!batchOpen) redrawBatchDepth = 1;
    DeleteEntriesOfRegion(region, pullMode);
    if (!batchOpen) {
        redrawBatchDepth = 0;
        RedrawMtTracksAroundCursor(0);
    }
    DrawRegionsTitle();
    sessionModified = 1;
}

void DeleteRegions(std::int32_t pullMode) {
    // Indexed by pullMode, which is why values outside 0 to 2 are turned away before the question
    // is shown.
    static const char* const kQuestions[] = {
        "Remove Current Region(s) And Associated MT Entries!\nAre You Sure?",
        "Delete Current Region(s) And Associated MT Entries!\nAnd Pull Following Butt-Spliced MT Entries Forward!\nAre You Sure?",
        "Delete Current Region(s) And Associated MT Entries!\nAnd Pull Following MT Entries Forward!\nAre You Sure?",
    };
    std::int32_t count = GetSelectedRegions(regionsView.listHwnd);
    if (count < 0 || pullMode < 0 || pullMode > 2) return;
    if (confirmSuppressCount == 0 &&
        ShowMessageBox(mainHwnd, kQuestions[pullMode], "WARNING!", kBoxWarningFlags, kBoxOkCancel, -1, -1) !=
            kAnswerOk)
        return;
    // One state is stored for the whole selection, so a single undo brings back what this command
    // removed.
    storeUndo("_Delete-Region(s)");
    // The selection is a copy: deleting changes the list lines.
    std::int32_t regions[kMaxSelection];
    std::copy(listSelection, listSelection + count, regions);
    ++redrawBatchDepth;
    for (std::int32_t i = 0; i < count; ++i) DeleteRegion(regions[i], pullMode);
    if (redrawBatchDepth > 0) --redrawBatchDepth;
    RedrawMtTracksAroundCursor(0);
}

void FillRegionList() {
    std::lock_guard<plat::Lock> hold(editDataLock);
    // Drawing is off while the lines go in one by one, and the whole list is painted once at the
    // end.
    sendList(plat::kMsgSetRedraw, 0, 0);
    sendList(plat::kListResetContent, 0, 0);
    regionListLines = 0;
    // The array has a slot for each possible region, so the lines can never outgrow it.
    if (regionListOrder) std::fill(regionListOrder, regionListOrder + regionCapacity, -1);
    // Regions with equal texts end up in table order, because insertListLine goes behind its
    // equals.
    forEachRegion([](std::int32_t i) {
        if (listedInGroup(regionTable[i], currentRegionGroup)) insertListLine(i);
    });
    // Selects the first line; the earlier selection is lost, so a command that needs one sets it
    // again, as RenameRegions does.
    sendList(plat::kListSetSel, 1, 0);
    sendList(plat::kMsgSetRedraw, 1, 0);
}

void ReinsertRegionListLine(std::int32_t line, const char* text) {
    std::lock_guard<plat::Lock> hold(editDataLock);
    if (line < 0 || line >= regionListLines) return;
    std::int32_t region = regionListOrder[line];
    // The line goes out before the name changes. Otherwise the search in insertListLine would run
    // over a list with one line out of order.
    removeListLine(line);
    if (!validRegion(region)) return;
    RegionRecord& r = regionTable[region];
    std::memset(r.name, 0, sizeof r.name);
    CopyTextField(r.name, sizeof r.name, text, std::strlen(text) + 1);
    insertListLine(region);
}

std::int32_t FindRegionListLine(std::int32_t region) {
    for (std::int32_t line = 0; line < regionListLines; ++line)
        if (regionListOrder[line] == region) return line;
    // The region may still exist: the group shown can simply leave it out.
    return -1;
}

std::int32_t GetSelectedRegions(plat::WindowH list) {
    // list has to be the Regions list, because its line numbers are looked up in regionListOrder
    // further down.
    plat::LResult selected = list ? plat::sendMessage(list, plat::kListGetSelCount, 0, 0) : 0;
    if (selected > kMaxSelection) {
        ShowWarning("Maximum Selection Limit Exceeded!\nOnly The First 5000 Items Will Be Used.");
        selected = kMaxSelection;
    }
    if (selected <= 0) {
        ShowWarning("No Currently Selected Item(s)!");
        return -1;
    }
    plat::LResult got = plat::sendMessage(list, plat::kListGetSelItems, plat::WParam(selected),
                                          plat::LParam(reinterpret_cast<std::intptr_t>(listSelection)));
    std::int32_t count = 0;
    for (plat::LResult i = 0; i < got && i < selected; ++i) {
        std::int32_t line = listSelection[i];
        if (line >= 0 && line < regionListLines) listSelection[count++] = regionListOrder[line];
    }
    if (count == 0) {
        ShowWarning("No Currently Selected Item(s)!");
        return -1;
    }
    return count;
}

std::int32_t GetSelectedRegion(plat::WindowH list) {
    plat::LResult selected = list ? plat::sendMessage(list, plat::kListGetSelCount, 0, 0) : 0;
    if (selected <= 0) {
        ShowWarning("No Currently Selected Item(s)!");
        return -1;
    }
    if (selected > 1) {
        ShowWarning("Multiple Items Are Currently Selected!");
        return -1;
    }
    // The count is known to be one, so this call serves to turn the line into a region index in
    // listSelection[0].
    std::int32_t count = GetSelectedRegions(list);
    return count == 1 ? listSelection[0] : -1;
}

std::int32_t SelectRegionInList(std::int32_t region) {
    if (!validRegion(region)) return 1;
    const RegionRecord& r = regionTable[region];
    if (currentRegionGroup > 0 && !listedInGroup(r, currentRegionGroup)) {
        std::int32_t group = 0;
        // Takes the lowest numbered group that holds the region: with bits 2 and 4 set that is
        // group 3. A region in no numbered group leaves 0, which shows all regions.
        for (std::int32_t g = 1; g <= 30 && group == 0; ++g)
            if (r.groupMask >> (g - 1) & 1) group = g;
        SelectRegionGroup(group);
    }
    std::int32_t line = FindRegionListLine(region);
    if (line < 0) return 1;
    selectLineAlone(line);
    return 0;
}

std::int32_t AddRegionToListSelection(std::int32_t region) {
    // Group 0 leaves no region out, so the one asked for has a line whatever group was shown.
    if (currentRegionGroup != 0) SelectRegionGroup(0);
    std::int32_t line = FindRegionListLine(region);
    if (line < 0) return 1;
    sendList(plat::kListSetSel, 1, plat::LParam(line));
    sendList(plat::kListSetTopIndex, plat::WParam(line), 0);
    return 0;
}

void UnselectRegionInList(std::int32_t region) {
    std::int32_t line = FindRegionListLine(region);
    if (line < 0) return;
    sendList(plat::kListSetSel, 0, plat::LParam(line));
    sendList(plat::kListSetTopIndex, plat::WParam(line), 0);
}

void DeleteRegionsOfFile(const char* path) {
    // Looked up once in advance, because deleting the file's last region can free its record and
    // with it the path to compare.
    std::int32_t file = fileOfPath(path);
    if (file < 0) return;
    forEachRegion([&](std::int32_t i) {
        if (regionTable[i].file == file) DeleteRegion(i, 0);
    });
}

void FreeRegionCachesOfFile(const char* path) {
    std::int32_t file = fileOfPath(path);
    if (file < 0) return;
    forEachRegion([&](std::int32_t i) {
        // The regions themselves stay; just their cached audio is let go.
        if (regionTable[i].file == file) FreeRegionCache(i);
    });
}

void DeleteUnusedRegions() {
    forEachRegion([](std::int32_t i) {
        // pullMode 0 is the plain removal, and with no entries using the region nothing on the
        // tracks has to move.
        if (!IsRegionUsed(i)) DeleteRegion(i, 0);
    });
}

void ClearRegionExtractMarks() {
    forEachRegion([](std::int32_t i) { regionTable[i].extractMark = -1; });
}

void CountActiveRegions() {
    // Tested before the lock is requested, so a pause is not delayed by waiting for it. It is
    // tested again at each region, and an interrupted walk leaves the old activeRegionCount in
    // place.
    if (RegionCachePauseRequested()) return;
    // The walk holds the lock every table change takes, so the table cannot
    // grow under it; a count cut short by a pause is not stored.
    std::lock_guard<plat::Lock> hold(editDataLock);
    std::int32_t count = 0;
    for (std::uint32_t i = 0; regionTable && i < regionCapacity && regionTable[i].state != kTableEnd; ++i) {
        if (RegionCachePauseRequested()) return;
        if (regionTable[i].state == kStateRegion) count += IsRegionOnCurrentLayers(std::int32_t(i));
    }
    activeRegionCount = count;
}

void CreateRegionFromMark() {
    if (!markedAreaReady() || !promptRegionName("Create New Region", newRegionPrefill())) return;
    char name[128];
    CopyTextField(name, sizeof name, textBuffer, sizeof textBuffer);
    // Follows the prompt, so a cancelled name adds no sound-file record.
    std::int32_t file = FindOrAddSoundFile(sfView.path, 0);
    if (file < 0) return;
    storeUndo("_Create-New-Region");
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        RegionInfo info{};
        info.kind = kStateRegion;
        std::memcpy(info.name, name, sizeof name);
        info.start = sfView.markBegin;
        info.end = sfView.markEnd;
        info.file = file;
        // The view's zoom and waveform scale are stored with the region; regions made by
        // CreateRegion get -1 in these fields instead.
        info.zoom = std::int32_t(sfView.samplesPerPixel);
        info.scale = sfView.waveformScale;
        info.spare = info.timeStamp = -1;
        if (StoreRegionRecord(&info) != 0) {
            ShowWarning("Trouble Storing Region Data!");
            return;
        }
    }
    DrawRegionsTitle();
    sessionModified = 1;
}

// Returns 0 with the path in destination, which must have 260 bytes, and 1 on cancel. With a
// session D:\Songs\Demo.xyz and a record folder E:\Rec, the first proposal is
// E:\Rec\Demo_Import.wav.
std::int32_t ChooseImportDestination(char* destination) {
    char proposal[260];
    if (lastImportDestination[0] != '\0') {
        CopyTextField(proposal, sizeof proposal, lastImportDestination, sizeof lastImportDestination);
    } else {
        char base[520];
        if (sessionPath[0] != '\0') std::snprintf(base, sizeof base, "%s", sessionPath);
        else ProgramFolderPath(base, "Audio\\Untitled.wav");
        // The record folder takes the place of the session's folder; the file name is kept.
        if (recordFolder[0] != '\0') {
            char name[260];
            GetFileNamePart(base, name);
            char folder[260];
            CopyTextField(folder, sizeof folder, recordFolder, sizeof recordFolder);
            AppendBackslash(folder);
            std::snprintf(base, sizeof base, "%s%s", folder, name);
        }
        // The dot is searched after the last backslash, so a folder such as v1.2 keeps its name
        // when the file has no extension.
        char* name = std::strrchr(base, '\\');
        char* dot = std::strrchr(name ? name : base, '.');
        if (dot) *dot = '\0';
        std::strncat(base, "_Import.wav", sizeof base - std::strlen(base) - 1);
        CopyTextField(proposal, sizeof proposal, base, sizeof base);
    }
    char folder[260], name[260];
    CopyTextField(folder, sizeof folder, proposal, sizeof proposal);
    StripFileName(folder);
    GetFileNamePart(proposal, name);
    static const char* const kAllFiles[] = {"All Files  *.*", "*.*", nullptr};
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Import Destination File");
    const bool chosen = ShowSaveFileDialog(name, folder, kAllFiles, 0, ".wav", 1, mainHwnd, 1, -1, -1) != 0;
    UpdateAllViews();
    if (!chosen || saveFileName[0] == '\0') return 1;
    CopyTextField(destination, 260, saveFileName, sizeof saveFileName);
    // Just a changed choice is remembered. Accepting the derived proposal leaves
    // lastImportDestination empty, so the next one is derived from the session of that time.
    if (!plat::equalNoCase(destination, proposal))
        CopyTextField(lastImportDestination, sizeof lastImportDestination, destination, 260);
    return 0;
}

void ImportRegion() {
    if (!markedAreaReady()) return;
    char destination[260];
    if (ChooseImportDestination(destination) != 0) return;
    storeUndo("_Import-New-Region");
    if (!promptRegionName("Import New Region", newRegionPrefill())) return;
    char typed[128];
    CopyTextField(typed, sizeof typed, textBuffer, sizeof textBuffer);
    RegionInfo span{};
    span.kind = kStateRegion;
    span.start = sfView.markBegin;
    span.end = sfView.markEnd;
    // A copy, so whatever the file copying writes into it does not reach the view's own record.
    SoundFileInfo source = sfView.info;
    if (CopyRegionToFile(&span, &source, destination, 200) != 0) return;
    // span was passed by address to CopyRegionToFile, so the region takes the bounds as that call
    // left them, together with the path of the new file.
    CreateRegion(destination, typed, span.start, span.end, -1, nullptr);
}

void UpdateRegion() {
    if (sfView.info.handle == 0) return;
    if (sfView.markBegin >= sfView.markEnd) {
        ShowWarning("No Currently Marked SF Area!");
        return;
    }
    const std::int32_t region = GetSelectedRegion(regionsView.listHwnd);
    if (region < 0) return;
    RegionInfo info{};
    info.index = region;
    if (GetRegionInfo(&info) != 0) return;
    if (!promptRegionName("Update Current Region", info.name)) return;
    char name[128];
    CopyTextField(name, sizeof name, textBuffer, sizeof textBuffer);
    if (std::strcmp(name, info.name) != 0) {
        // Puts the line where the new name sorts. A region hidden by the group shown has no line
        // and gets its name further down.
        if (std::int32_t line = FindRegionListLine(region); line >= 0) ReinsertRegionListLine(line, name);
    }
    const std::uint32_t oldLength = info.end - info.start;
    const std::uint32_t newLength = sfView.markEnd - sfView.markBegin;
    const bool shrink = newLength < oldLength;
    // The lengths are unsigned, so the smaller is taken from the larger and shrink keeps the
    // direction. Going from 1000 to 1500 frames gives 500, converted to session samples, with
    // shrink false.
    const std::uint32_t delta = toSession(shrink ? oldLength - newLength : newLength - oldLength);
    // Just growth can run into neighbouring entries, so a shorter span skips the check. It comes
    // before the undo state and the new bounds.
    if (!shrink && delta > 0 && CheckRegionGrowthConflicts(region, delta) != 0) return;
    const std::int32_t file = FindOrAddSoundFile(sfView.path, 0);
    if (file < 0) return;
    storeUndo("_Update-Region");
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        // The cache was built for the old span and file, so it is dropped before either of them
        // changes.
        FreeRegionCache(region);
        RegionRecord& r = regionTable[region];
        const std::int32_t oldFile = r.file;
        std::memset(r.name, 0, sizeof r.name);
        CopyTextField(r.name, sizeof r.name, name, sizeof name);
        r.start = sfView.markBegin;
        r.end = sfView.markEnd;
        r.file = file;
        r.zoom = std::int32_t(sfView.samplesPerPixel);
        r.scale = sfView.waveformScale;
        r.ramCache = r.peakCache = r.cacheLeadIn = 0;
        // Tested after r.file has changed, so this region no longer counts as a user of the old
        // file.
        if (oldFile != file && IsSoundFileUnused(oldFile)) FreeSoundFileRecord(oldFile);
        // The record has its new bounds by now, and the entries follow in session samples. Equal
        // lengths leave them alone.
        if (delta > 0) ResizeEntriesOfRegion(region, delta, shrink ? 1 : 0);
    }
    RedrawMtTracks(-1, 0);
    sessionModified = 1;
}

void RenameRegions() {
    const std::int32_t count = GetSelectedRegions(regionsView.listHwnd);
    if (count <= 0) return;
    // A private copy, since listSelection is shared and the prompt and the list rebuilding come in
    // between.
    std::vector<std::int32_t> regions(listSelection, listSelection + count);
    storeUndo("_Rename-Region(s)");
    RegionInfo first{};
    first.index = regions[0];
    const bool known = validRegion(regions[0]);
    if (known) CopyTextField(first.name, sizeof first.name, regionTable[regions[0]].name, sizeof first.name);
    if (!known || !promptRegionName("Re-Name Region(s)...", first.name)) return;
    UpdateAllViews();
    char typed[128];
    CopyTextField(typed, sizeof typed, textBuffer, sizeof textBuffer);
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        for (std::int32_t k = 0; k < count; ++k) {
            if (!validRegion(regions[k])) continue;
            // Three regions named "Kick" become "Kick - 001" to "Kick - 003" in format 1, and
            // "Kick  {001}" to "Kick  {003}" otherwise. A single region gets the typed name
            // without a number.
            char suffix[24] = "";
            if (count > 1)
                std::snprintf(suffix, sizeof suffix, prefs.sequentialAppendFormat == 1 ? " - %03u" : "  {%03u}",
                              unsigned(k + 1));
            // The number stays whole; the typed text gives way.
            const std::size_t keep = std::min(std::strlen(typed), kNameChars - std::strlen(suffix));
            RegionRecord& r = regionTable[regions[k]];
            // Clearing the field first gives the new name its closing zero, as neither memcpy
            // below writes one.
            std::memset(r.name, 0, sizeof r.name);
            std::memcpy(r.name, typed, keep);
            std::memcpy(r.name + keep, suffix, std::strlen(suffix));
        }
    }
    // Several names changed in place, so the list order no longer holds and is built anew instead
    // of moving single lines.
    FillRegionList();
    SelectRegionInList(regions[0]);
    RedrawMtTracks(-1, 0);
}

void SetSequentialAppendFormat(std::int32_t format) {
    if ((format != 0 && format != 1) || std::uint32_t(format) == prefs.sequentialAppendFormat) return;
    // The two menu items act as a pair: both are cleared, then the one in force is checked.
    // Unknown values and the current format return before this.
    SetMenuCheck(40328, false);
    SetMenuCheck(40327, false);
    prefs.sequentialAppendFormat = std::uint32_t(format);
    SetMenuCheck(format == 1 ? 40327 : 40328, true);
}

namespace {

// One side of an edge adjust: the region whose bound moves, as file frames.
struct EdgeSide {
    // Stays false for a side without a region, which the adjustment then leaves alone.
    bool moves = false;
    std::int32_t region = -1;
    // File frames used up per second of session time, with the entry's speed counted in.
    std::uint32_t effRate = 0;
    std::uint32_t fileFrames = 0;
    std::uint32_t fileDelta = 0;
};

bool loadEdgeSide(const EntryAdjustSide& side, EdgeSide& out) {
    // A side without a region is valid and not an error; false is kept for a track, entry or file
    // that cannot be resolved.
    if (side.region < 0) return true;
    if (entryAdjust.track < 0 || entryAdjust.track >= kInputTracks) return false;
    const std::int32_t layer = std::int32_t(trackLayer[entryAdjust.track] & 3);
    if (!validRegion(side.region) || side.index < 0 || side.index >= mtEntryCount[layer][entryAdjust.track])
        return false;
    const MtEntry& e = mtEntryLists[layer][entryAdjust.track][side.index];
    SoundFileInfo f{};
    f.index = regionTable[side.region].file;
    if (GetSoundFileInfo(&f) != 0) return false;
    out.moves = true;
    out.region = side.region;
    // A 44100 Hz file played at twice kUnitSpeed has an effective rate of 88200, so the same move
    // on the track covers twice as many file frames.
    out.effRate = e.variSpeed > 0 ? MulDivRounded(f.sampleRate, std::uint32_t(e.variSpeed), kUnitSpeed) : f.sampleRate;
    // The file's length in frames: 400000 bytes in blocks of 4 are 100000. A zero block size gives
    // 0, which leaves no room to extend.
    out.fileFrames = f.blockAlign ? f.dataBytes / f.blockAlign : 0;
    return true;
}

std::uint32_t toFileFrames(std::uint32_t delta, const EdgeSide& s) {
    return RescaleRounded(delta, sessionSampleRate, s.effRate);
}

}  // namespace

std::int32_t AdjustEntryEdgeRegions() {
    EdgeSide left, right;
    // Both sides are loaded and checked before a bound changes, so a result of 1 leaves the region
    // table untouched.
    if (!loadEdgeSide(entryAdjust.left, left) || !loadEdgeSide(entryAdjust.right, right)) return 1;
    const bool earlier = entryAdjust.movingEarlier != 0;
    bool cut = false;
    if (left.moves) {
        const RegionRecord& r = regionTable[left.region];
        left.fileDelta = toFileFrames(entryAdjust.leftDelta, left);
        // Moving earlier shortens the left region at its end and lengthens the right one at its
        // start; moving later does the reverse. At least one frame must remain.
        if (earlier && left.fileDelta >= r.end - r.start) {
            ShowWarning("Reduction Of Region To Zero Length Is Not Allowed!");
            return 1;
        }
        // The left region can grow up to the end of its file. With 100000 frames and an end at
        // 99000 the room is 1000, so a wish for 1500 is cut to 1000 and leftDelta is rewritten to
        // match.
        const std::uint32_t room = left.fileFrames > r.end ? left.fileFrames - r.end : 0;
        if (!earlier && left.fileDelta > room) {
            left.fileDelta = room;
            entryAdjust.leftDelta = RescaleRounded(room, left.effRate, sessionSampleRate);
            cut = true;
        }
    }
    if (right.moves) {
        const RegionRecord& r = regionTable[right.region];
        right.fileDelta = toFileFrames(entryAdjust.rightDelta, right);
        if (!earlier && right.fileDelta >= r.end - r.start) {
            ShowWarning("Reduction Of Region To Zero Length Is Not Allowed!");
            return 1;
        }
        // The right region can grow back no further than frame 0 of its file, so its own start is
        // the limit.
        if (earlier && right.fileDelta > r.start) {
            right.fileDelta = r.start;
            entryAdjust.rightDelta = RescaleRounded(r.start, right.effRate, sessionSampleRate);
            cut = true;
        }
    }
    std::lock_guard<plat::Lock> hold(editDataLock);
    if (left.moves && right.moves && cut) {
        // Both bounds follow the smaller move; each side converts it at its own rate.
        const std::uint32_t delta = std::min(entryAdjust.leftDelta, entryAdjust.rightDelta);
        // The final move goes back into entryAdjust, so that both edges still meet when the caller
        // goes by these values.
        entryAdjust.leftDelta = entryAdjust.rightDelta = delta;
        // Converting the shared move again may round up by a frame; the minimum keeps it within
        // the limit found above.
        left.fileDelta = std::min(left.fileDelta, toFileFrames(delta, left));
        right.fileDelta = std::min(right.fileDelta, toFileFrames(delta, right));
    }
    if (left.moves) {
        // The cached audio matches the old bounds, so it is freed before the end moves.
        FreeRegionCache(left.region);
        RegionRecord& r = regionTable[left.region];
        r.end = earlier ? r.end - left.fileDelta : r.end + left.fileDelta;
    }
    if (right.moves) {
        FreeRegionCache(right.region);
        RegionRecord& r = regionTable[right.region];
        r.start = earlier ? r.start - right.fileDelta : r.start + right.fileDelta;
    }
    return 0;
}

namespace {

// Where the search for the selected region's next use goes on.
struct RegionUseSearch {
    std::int32_t region = -1;
    // A display row, turned into a track through trackOrder, so uses are found from top to bottom
    // as shown.
    std::int32_t row = 0;
    std::int32_t layer = 0;
    std::int32_t entry = 0;
};
RegionUseSearch regionUseSearch;

}  // namespace

void FindNextRegionUse() {
    if (regionCount <= 0) return;
    const std::int32_t region = GetSelectedRegion(regionsView.listHwnd);
    if (region < 0) return;
    RegionUseSearch& s = regionUseSearch;
    // Another region or a held Shift starts again at the top. Otherwise the search goes on from
    // the saved place, and after the last use it stays at the end.
    if (region != s.region || IsKeyDown(plat::kVkShift)) s = RegionUseSearch{region, 0, 0, 0};
    // The inner positions return to 0 when the outer one moves on, not on entry, which lets a call
    // resume in the middle of a layer.
    for (; s.row < kMtTrackCount; ++s.row, s.layer = 0) {
        const std::int32_t track = trackOrder[s.row];
        if (track < 0 || track >= kInputTracks) continue;
        for (; s.layer < kLayers; ++s.layer, s.entry = 0) {
            const MtEntry* list = mtEntryLists[s.layer][track];
            for (; list && s.entry < mtEntryCount[s.layer][track]; ++s.entry) {
                if (list[s.entry].region != region) continue;
                const std::uint32_t start = list[s.entry].start;
                const std::int32_t row = s.row, layer = s.layer;
                ++s.entry;  // the next call resumes after this use
                mtCursor.cursor = mtCursor.playStart = start;
                CenterMtViewOnCursor();
                UpdateMtCursor();
                // The layer holding the use is brought forward on its row before the row becomes
                // the hot track, as the entry may lie on a layer not shown.
                SetTrackLayer(layer, row);
                SetHotTrack(row, 1);
                ScrollMixerViewsToChannel(track, 1);
                return;
            }
        }
    }
}
