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

#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "engine/region_cache.h"
#include "platform/controls/control_messages.h"
#include "platform/controls/listbox_model.h"
#include "platform/fs/paths.h"
#include "platform/ui/send_post.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/text_fields.h"
#include "session/undo.h"
#include "views/list_views.h"
#include "views/multitrack.h"

std::int32_t listSelection[5000]{};
char lastImportDestination[260]{};

namespace {

constexpr std::size_t kNameChars = 127;
constexpr std::size_t kCutBeforeSuffix = 118;
constexpr std::int32_t kMaxSelection = 5000;

void warn(const char* text) {
    ShowMessageBox(mainHwnd, text, "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
}

bool validRegion(std::int32_t r) {
    return regionTable && r >= 0 && std::uint32_t(r) < regionCapacity && regionTable[r].state == kStateRegion;
}

// A list line's text: the name, and "  @" for a time-stamped region.
void lineText(const RegionRecord& r, char* text) {
    std::size_t n = TextFieldLength(r.name, sizeof r.name);
    std::memcpy(text, r.name, n);
    std::strcpy(text + n, r.timeStamp != -1 ? "  @" : "");
}

bool listedInGroup(const RegionRecord& r, std::int32_t group) {
    return group <= 0 || (group <= 30 && (r.groupMask >> (group - 1) & 1));
}

plat::LResult sendList(std::uint32_t message, plat::WParam w, plat::LParam l) {
    if (regionsView.listHwnd == 0) return plat::kListError;
    return plat::sendMessage(regionsView.listHwnd, message, w, l);
}

void selectLineAlone(std::int32_t line) {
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
    sendList(plat::kListInsertString, plat::WParam(lo), plat::LParam(reinterpret_cast<std::intptr_t>(text)));
    return lo;
}

void removeListLine(std::int32_t line) {
    std::memmove(regionListOrder + line, regionListOrder + line + 1,
                 sizeof(std::int32_t) * std::size_t(regionListLines - line - 1));
    --regionListLines;
    regionListOrder[regionListLines] = -1;
    sendList(plat::kListDeleteString, plat::WParam(line), 0);
}

void storeUndo(const char* label) {
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", label);
    SaveEdlUndoState(0, kUndoFiles);
}

// The regions of a file found by path, or -1.
std::int32_t fileOfPath(const char* path) {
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
    for (std::uint32_t i = 0; regionTable && i < regionCapacity && regionTable[i].state != kTableEnd; ++i)
        if (regionTable[i].state == kStateRegion) f(std::int32_t(i));
}

}  // namespace

void RenumberRegionName(char* name, std::int32_t replaceFromBar) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, " | #%.3u", nextRegionNumber);
    std::size_t length = TextFieldLength(name, kNameChars + 1);
    const char* bar = replaceFromBar ? static_cast<const char*>(std::memchr(name, '|', length)) : nullptr;
    if (bar) {
        for (const char* p = bar; p < name + length; ++p)
            if (*p == '|') bar = p;
        std::size_t keep = std::min<std::size_t>(std::size_t(bar - name), kNameChars - (std::strlen(suffix) - 1));
        std::strcpy(name + keep, suffix + 1);
        return;
    }
    // Long numbers take their room from the name, never from past the field.
    std::size_t keep = std::min({length, kCutBeforeSuffix, kNameChars - std::strlen(suffix)});
    std::strcpy(name + keep, suffix);
}

std::int32_t StoreRegionRecord(RegionInfo* info) {
    std::lock_guard<plat::Lock> hold(editDataLock);
    if (!regionTable) return 1;
    std::uint32_t slot = 0;
    while (slot < regionCapacity && regionTable[slot].state != kTableFree && regionTable[slot].state != kTableEnd)
        ++slot;
    if (slot >= regionCapacity) return 1;
    if (regionTable[slot].state == kTableEnd) {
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
    info->index = std::int32_t(slot);
    ++regionCount;
    ++nextRegionNumber;
    selectLineAlone(insertListLine(std::int32_t(slot)));
    return 0;
}

std::int32_t GetRegionInfo(RegionInfo* info) {
    if (!regionTable || info->index < 0 || std::uint32_t(info->index) >= regionCapacity) {
        warn("Corrupted Region Data!");
        return 1;
    }
    const RegionRecord& r = regionTable[info->index];
    if (r.file < 0 || std::uint32_t(r.file) >= soundFileCapacity ||
        soundFileTable[r.file].state != kStateSoundFile || r.state != kStateRegion) {
        info->file = kMissingFile;
        warn("The File (Can Not Determine FileName)\nReferenced By This Region Cannot Be Found\n"
             "Or Is An Un-Supported File Format!");
        return 1;
    }
    if (r.start >= r.end) {
        warn("Region Has Zero Length!");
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
    if (start >= end) {
        warn("Region Has Zero Length!");
        return 1;
    }
    if (!regionTable || GrowEditTable(kEditTableRegions, std::uint32_t(regionCount) + 1, 0, 0) != 0) {
        warn("Max Region Limit Reached!");
        return 1;
    }
    RegionInfo info{};
    if (name) {
        CopyTextField(info.name, 127, name, std::strlen(name) + 1);
    } else {
        char file[260];
        GetFileNamePart(path, file);
        if (char* dot = std::strrchr(file, '.')) *dot = '\0';
        CopyTextField(info.name, 127, file, sizeof file);
    }
    if (IsRegionNameTaken(info.name)) RenumberRegionName(info.name, 0);
    std::int32_t file = FindOrAddSoundFile(path, 1);
    if (file < 0) return 1;
    info.kind = kStateRegion;
    info.start = start;
    info.end = end;
    info.file = file;
    info.zoom = info.scale = info.spare = -1;
    info.timeStamp = timeStamp;
    if (StoreRegionRecord(&info) != 0) {
        warn("Trouble Storing Region Data!");
        return 1;
    }
    if (outIndex) *outIndex = info.index;
    DrawRegionsTitle();
    sessionModified = 1;
    return 0;
}

std::int32_t CreateBlankRegion() {
    if (!regionTable || GrowEditTable(kEditTableRegions, std::uint32_t(regionCount) + 1, 0, 0) != 0) {
        warn("Max Region Limit Reached!");
        return 1;
    }
    char path[400];
    std::snprintf(path, sizeof path, "%sConfiguration\\ZunVorkelBlank.wav", programFolder);
    std::int32_t file = FindOrAddSoundFile(path, 0);
    if (file < 0) return 1;
    storeUndo("_Create-Blank-Region");
    RegionInfo info{};
    std::strcpy(info.name, "Blank");
    info.kind = kStateRegion;
    info.start = 0;
    info.end = 20000;
    info.file = file;
    info.zoom = info.scale = info.spare = info.timeStamp = -1;
    if (StoreRegionRecord(&info) != 0) {
        warn("Trouble Storing Region Data!");
        return 1;
    }
    DrawRegionsTitle();
    sessionModified = 1;
    return 0;
}

std::int32_t DuplicateRegionRecord(RegionInfo* info) {
    std::lock_guard<plat::Lock> hold(editDataLock);
    RenumberRegionName(info->name, 1);
    info->ramCache = info->peakCache = info->cacheLeadIn = 0;
    if (!regionTable || GrowEditTable(kEditTableRegions, std::uint32_t(regionCount) + 1, 0, 0) != 0) {
        warn("Max Region Limit Reached!");
        return 1;
    }
    if (StoreRegionRecord(info) != 0) {
        warn("Trouble Storing Region Data!");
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
    FreeRegionCache(region);
    std::int32_t file = regionTable[region].file;
    if (file < 0 || std::uint32_t(file) >= soundFileCapacity) file = kMissingFile;
    std::int32_t* words = reinterpret_cast<std::int32_t*>(&regionTable[region]);
    std::fill(words, words + sizeof(RegionRecord) / 4, kTableFree);
    removeListLine(line);
    sendList(plat::kListSetSel, 0, plat::LParam(-1));
    if (line < regionListLines) sendList(plat::kListSetSel, 1, plat::LParam(line));
    --regionCount;
    if (file != kMissingFile && IsSoundFileUnused(file)) FreeSoundFileRecord(file);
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
    sendList(plat::kMsgSetRedraw, 0, 0);
    sendList(plat::kListResetContent, 0, 0);
    regionListLines = 0;
    if (regionListOrder) std::fill(regionListOrder, regionListOrder + regionCapacity, -1);
    forEachRegion([](std::int32_t i) {
        if (listedInGroup(regionTable[i], currentRegionGroup)) insertListLine(i);
    });
    sendList(plat::kListSetSel, 1, 0);
    sendList(plat::kMsgSetRedraw, 1, 0);
}

void ReinsertRegionListLine(std::int32_t line, const char* text) {
    std::lock_guard<plat::Lock> hold(editDataLock);
    if (line < 0 || line >= regionListLines) return;
    std::int32_t region = regionListOrder[line];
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
    return -1;
}

std::int32_t GetSelectedRegions(plat::WindowH list) {
    plat::LResult selected = list ? plat::sendMessage(list, plat::kListGetSelCount, 0, 0) : 0;
    if (selected > kMaxSelection) {
        warn("Maximum Selection Limit Exceeded!\nOnly The First 5000 Items Will Be Used.");
        selected = kMaxSelection;
    }
    if (selected <= 0) {
        warn("No Currently Selected Item(s)!");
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
        warn("No Currently Selected Item(s)!");
        return -1;
    }
    return count;
}

std::int32_t GetSelectedRegion(plat::WindowH list) {
    plat::LResult selected = list ? plat::sendMessage(list, plat::kListGetSelCount, 0, 0) : 0;
    if (selected <= 0) {
        warn("No Currently Selected Item(s)!");
        return -1;
    }
    if (selected > 1) {
        warn("Multiple Items Are Currently Selected!");
        return -1;
    }
    std::int32_t count = GetSelectedRegions(list);
    return count == 1 ? listSelection[0] : -1;
}

std::int32_t SelectRegionInList(std::int32_t region) {
    if (!validRegion(region)) return 1;
    const RegionRecord& r = regionTable[region];
    if (currentRegionGroup > 0 && !listedInGroup(r, currentRegionGroup)) {
        std::int32_t group = 0;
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
        if (regionTable[i].file == file) FreeRegionCache(i);
    });
}

void DeleteUnusedRegions() {
    forEachRegion([](std::int32_t i) {
        if (!IsRegionUsed(i)) DeleteRegion(i, 0);
    });
}

void ClearRegionExtractMarks() {
    forEachRegion([](std::int32_t i) { regionTable[i].extractMark = -1; });
}

void CountActiveRegions() {
    std::int32_t count = 0;
    forEachRegion([&](std::int32_t i) { count += IsRegionOnCurrentLayers(i); });
    activeRegionCount = count;
}
