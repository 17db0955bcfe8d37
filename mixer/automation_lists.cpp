// The automation entry lists as tables: the current list of a track, room for
// more entries, appends, the ordering and duplicate rule, fresh lists, range
// deletes, copies and moves, value offsets, and the fix-ups after a load.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/interface_kit.h"
#include "app/locks.h"
#include "mixer/automation.h"
#include "mixer/automation_internal.h"
#include "mixer/mixer_params.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "session/session_tables.h"

// Keeps the automation entries of each track in four layers, as growable arrays closed by an end
// marker at index count. Additions go through LockWithRoom, which returns with automationLock held
// and space assured, then open slots at the end; sorting afterwards restores position order and
// folds duplicates. Deletes and moves compact or shift entries in place under the same lock.
// Changes that shift entries end in AutomationListChanged, because indices remembered elsewhere no
// longer fit. After a load, the remap and normalize passes walk the lists of all layers.
AutomationList automationLists[4][66]{};
// Slots 2, 3 and 4 narrow a plug-in filter to one control, module and instance; -1 in a slot
// accepts any value.
std::int32_t automationFilterType[7] = {-1, -1, -1, -1, -1, -1, -1};

namespace {

bool SamePluginControl(const AutomationEntry& a, const AutomationEntry& b) {
    return a.control == b.control && a.module == b.module && a.instance == b.instance;
}

// All plug-in controls share one parameter number, so for that number the control, module and
// instance must agree too. Otherwise two knobs moved at one position would count as duplicates.
bool SameParameter(const AutomationEntry& a, const AutomationEntry& b) {
    return a.param == b.param && (a.param != kPluginAutomationParam || SamePluginControl(a, b));
}

// With every byte 0xFF the marker's position reads as 0xFFFFFFFF, the highest there is, so it
// sorts behind any real entry.
void FillEndMarker(AutomationEntry& e) { std::memset(static_cast<void*>(&e), 0xFF, sizeof e); }

// Entries stay in order of position, equal positions in their old order; of
// two neighbours at one position for one parameter the later wins in the
// earlier's place. Returns the new count.
std::int32_t SortEntries(AutomationEntry* list, std::int32_t count) {
    // A list already in order skips the sort. When sorting is needed it must be the stable kind,
    // since the duplicate rule below relies on the later written entry still coming second.
    const bool ordered = std::is_sorted(list, list + count, [](const AutomationEntry& a, const AutomationEntry& b) {
        return a.position < b.position;
    });
    if (!ordered)
        std::stable_sort(list, list + count,
                         [](const AutomationEntry& a, const AutomationEntry& b) { return a.position < b.position; });
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        // Two entries for one parameter at position 100 with values 5 and 9 leave a single one
        // with 9. Just the last kept entry is compared, so the sequence A, B, A at one position
        // keeps all three.
        if (kept > 0 && list[kept - 1].position == list[i].position && SameParameter(list[kept - 1], list[i])) {
            list[kept - 1] = list[i];
            continue;
        }
        if (kept != i) list[kept] = list[i];
        ++kept;
    }
    // When entries were folded away, the old marker lies too far back, so a new one is written at
    // the new end. With nothing folded the old one still stands.
    if (kept != count) FillEndMarker(list[kept]);
    return kept;
}

// Parameters a load keeps no entries for: sources, key sources, assigns, XY-in switches and solos.
bool DroppedOnLoad(std::int32_t kind, std::int32_t param) {
    // Parameter numbers mean different things per channel kind, so the kind picks the set: 8 is
    // dropped on a return channel but kept on an input.
    switch (kind) {
        case kChannelInput:
            return param == 0 || param == 26 || param == 29 || (param >= 74 && param <= 97) || param == 101 ||
                   param == 102;
        case kChannelReturn: return param == 0 || param == 8 || (param >= 15 && param <= 38) || param == 42 || param == 43;
        default: return param >= 4 && param <= 33;
    }
}

}  // namespace

bool IsMixerTrack(std::int32_t track) { return track >= 0 && track < kAutomatedChannels; }

std::int32_t RowTrack(std::int32_t row) {
    if (row < 0 || row >= kMtTrackCount) return -1;
    // Both ends are checked: the row before it indexes trackOrder, and the result because a row
    // can hold something other than a mixer track.
    const std::int32_t track = trackOrder[row];
    return IsMixerTrack(track) ? track : -1;
}

std::int32_t CurrentLayer(std::int32_t layer, std::int32_t track) {
    // The track must already have passed IsMixerTrack, as it indexes trackLayer here. Masking with
    // 3 keeps the result within the four layers.
    return layer >= 0 && layer < kLayers ? layer : std::int32_t(trackLayer[track] & 3);
}

// Hands out a reference into the table. Callers keep automationLock while using it, since a reset
// or growth replaces the entries pointer.
AutomationList& AutomationListOf(std::int32_t layer, std::int32_t track) {
    return automationLists[CurrentLayer(layer, track)][track];
}

bool AutomationFilterMatches(const AutomationEntry& e, std::int32_t trackKind, std::int32_t filterParam,
                             std::int32_t filterKind) {
    // The parameter number has meaning for filterKind alone, so on a track of another kind the
    // filter is ignored and all entries match.
    if (filterParam == -1 || trackKind != filterKind) return true;
    if (e.param != filterParam) return false;
    if (filterParam != kPluginAutomationParam) return true;
    const auto any = [](std::int32_t want, std::int32_t have) { return want == -1 || want == have; };
    return any(automationFilterType[2], e.control) && any(automationFilterType[3], e.module) &&
           any(automationFilterType[4], e.instance);
}

bool LockWithRoom(std::unique_lock<plat::Lock>& hold, std::int32_t layer, std::int32_t track, std::int32_t extra) {
    AutomationList& list = automationLists[layer][track];
    // Loops because the lock is free during growth: another thread may add entries in that time,
    // so the room is measured again before success is reported. The lock must come in unheld.
    for (;;) {
        hold.lock();
        const std::int64_t n = std::int64_t{list.count} + extra;
        // One slot beyond the entries is needed for the end marker. With 10 entries and 1 extra, n
        // is 11 and the capacity must be at least 13 to pass.
        if (list.entries != nullptr && n + 1 < list.capacity) return true;
        hold.unlock();
        // The growth takes the lock itself for the swap.
        if (n < 0 || n > 0x7FFFFF00 ||
            GrowEditTable(kEditTableAutomation, std::uint32_t(n), layer, track) != 0) {
            ShowWarning("Max Automation Entry Limit Reached!");
            return false;
        }
    }
}

std::int32_t EnsureAutomationRoom(std::int32_t layer, std::int32_t track, std::int32_t n) {
    if (!IsMixerTrack(track)) return 1;
    std::unique_lock<plat::Lock> hold(automationLock, std::defer_lock);
    // Turns the wanted total into an extra amount, which LockWithRoom adds to the count again: 100
    // wanted with 40 present asks for 60. The lock is released on return, so a caller that then
    // writes has to take it itself.
    return LockWithRoom(hold, CurrentLayer(layer, track), track, n - automationLists[CurrentLayer(layer, track)][track].count)
               ? 0
               : 1;
}

// Writes the entry's fields over whatever the slot held before, because freshly opened slots still
// contain old bytes. A plug-in entry needs its control, module and instance set after this call.
void FillAutomationEntry(AutomationEntry& e, std::uint32_t position, std::int32_t writtenWhileRunning,
                         std::int32_t slope, AutomationParamId param, std::int32_t value, std::int32_t minimum,
                         std::int32_t maximum) {
    e.state = kAutomationEntryState;
    e.position = position;
    e.writtenWhileRunning = writtenWhileRunning;
    e.slope = slope;
    e.reserved = 0;
    e.param = param;
    e.value = value;
    e.minimum = minimum;
    e.maximum = maximum;
    e.control = e.module = e.instance = -1;
    std::fill(std::begin(e.spare), std::end(e.spare), -1);
}

// The caller must have secured the room. With count 5, at 2 and n 1, four items move up by one,
// namely entries 2 to 4 and the marker at 5. Source and target overlap, hence memmove.
std::int32_t InsertAutomationSlots(AutomationList& list, std::int32_t at, std::int32_t n) {
    std::memmove(static_cast<void*>(list.entries + at + n), list.entries + at,
                 std::size_t(list.count + 1 - at) * sizeof(AutomationEntry));
    list.count += n;
    return at;
}

// With count 5, at 1 and n 2, three items move down: entries 3 and 4 and the marker, which lands
// at index 3, the new count. at + n must not exceed count.
void RemoveAutomationSlots(AutomationList& list, std::int32_t at, std::int32_t n) {
    std::memmove(static_cast<void*>(list.entries + at), list.entries + at + n,
                 std::size_t(list.count + 1 - at - n) * sizeof(AutomationEntry));
    list.count -= n;
}

// Appends at the end whatever the position is. Unless it lies at or after the last entry's,
// SortAutomationList has to follow before code that depends on order reads the list.
std::int32_t AppendAutomationEntry(std::int32_t layer, std::int32_t track, std::uint32_t position,
                                   std::int32_t writtenWhileRunning, AutomationParamId param, std::int32_t value,
                                   std::int32_t minimum, std::int32_t maximum, std::int32_t slope) {
    if (!IsMixerTrack(track)) return 1;
    layer = CurrentLayer(layer, track);
    std::unique_lock<plat::Lock> hold(automationLock, std::defer_lock);
    if (!LockWithRoom(hold, layer, track, 1)) return 1;
    AutomationList& list = automationLists[layer][track];
    const std::int32_t at = InsertAutomationSlots(list, list.count, 1);
    FillAutomationEntry(list.entries[at], position, writtenWhileRunning, slope, param, value, minimum, maximum);
    AutomationListChanged(track);
    return 0;
}

void SortAutomationList(std::int32_t track, std::int32_t layer) {
    if (!IsMixerTrack(track)) return;
    std::lock_guard<plat::Lock> hold(automationLock);
    AutomationList& list = AutomationListOf(layer, track);
    if (list.entries == nullptr || list.count <= 0) return;
    list.count = SortEntries(list.entries, list.count);
    AutomationListChanged(track);
}

void ResetAutomationList(std::int32_t track, std::int32_t layer) {
    if (!IsMixerTrack(track)) return;
    // Allocated before the lock is taken, so others are not held up; if it fails, the old list
    // stays in place.
    auto* fresh = static_cast<AutomationEntry*>(std::malloc(sizeof(AutomationEntry) * kFreshAutomationEntries));
    if (fresh == nullptr) {
        ShowWarning("Trouble Allocating Edl Buffers!");
        return;
    }
    // Filling the whole block with 0xFF makes the first slot a valid end marker for the empty
    // list.
    std::memset(static_cast<void*>(fresh), 0xFF, sizeof(AutomationEntry) * kFreshAutomationEntries);
    AutomationEntry* old = nullptr;
    {
        std::lock_guard<plat::Lock> hold(automationLock);
        AutomationList& list = AutomationListOf(layer, track);
        old = list.entries;
        list = AutomationList{fresh, kFreshAutomationEntries, 0};
        AutomationListChanged(track);
    }
    // Freed after the swap and outside the lock, when the table no longer points to it. A list
    // that had no entries yet gives null, which free accepts.
    std::free(old);
    sessionModified = 1;
}

// Changes the track's current layer only. Positions and indices stay as they are, so neither a
// sort nor AutomationListChanged is needed.
void OffsetAutomationValues(std::int32_t track, AutomationParamId param, std::int32_t delta) {
    if (!IsMixerTrack(track)) return;
    std::lock_guard<plat::Lock> hold(automationLock);
    AutomationList& list = AutomationListOf(-1, track);
    for (std::int32_t i = 0; i < list.count; ++i) {
        AutomationEntry& e = list.entries[i];
        if (e.param != param) continue;
        const std::int64_t v = std::int64_t{e.value} + delta;
        // Added in 64 bits so a large delta cannot wrap, then held to the entry's own range: 90
        // plus 30 in a range of 0 to 100 gives 100. The inner max keeps the bounds in order, which
        // clamp requires.
        e.value = std::int32_t(std::clamp<std::int64_t>(v, e.minimum, std::max(e.minimum, e.maximum)));
    }
}

// Compacts the survivors in one pass, which keeps their order without sorting. Both ends of the
// range are included. Returns 1 if nothing was deleted, 0 if something was.
std::int32_t DeleteAutomationRange(std::int32_t row, std::int32_t layer, std::int32_t filterParam,
                                   std::int32_t filterKind, std::uint32_t start, std::uint32_t end) {
    const std::int32_t track = RowTrack(row);
    if (track < 0) return 1;
    std::lock_guard<plat::Lock> hold(automationLock);
    AutomationList& list = AutomationListOf(layer, track);
    if (list.entries == nullptr) return 1;
    const std::int32_t kind = channelKinds[track];
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < list.count; ++i) {
        const AutomationEntry& e = list.entries[i];
        if (e.position >= start && e.position <= end && AutomationFilterMatches(e, kind, filterParam, filterKind))
            continue;
        if (kept != i) list.entries[kept] = e;
        ++kept;
    }
    if (kept == list.count) return 1;
    // The marker still sits at the old count and has to follow the survivors down before count is
    // lowered.
    list.entries[kept] = list.entries[list.count];
    list.count = kept;
    AutomationListChanged(track);
    return 0;
}

std::int32_t CopyAutomationRange(std::int32_t destRow, std::int32_t destLayer, std::int32_t filterParam,
                                 std::int32_t filterKind, std::uint32_t start, std::uint32_t end,
                                 std::int32_t sourceRow, std::int32_t sourceLayer, std::uint32_t offset,
                                 std::int32_t negative, std::int32_t keepSource) {
    const std::int32_t from = RowTrack(sourceRow), to = RowTrack(destRow);
    // Both tracks must be of one kind, because the same parameter number stands for something else
    // on another kind.
    if (from < 0 || to < 0 || channelKinds[from] != channelKinds[to]) return 1;
    const std::int32_t kind = channelKinds[from];
    const auto shifted = [&](std::uint32_t p) {
        // Capped one below the marker's 0xFFFFFFFF, so a shifted entry cannot pass for the end.
        // Without the 64-bit sum, 0xFFFFFFF0 plus 0x20 would wrap round to 0x10.
        if (negative == 0) return std::uint32_t(std::min<std::uint64_t>(std::uint64_t{p} + offset, 0xFFFFFFFEu));
        // A shift back past the start stops at 0: position 100 moved back by 150 becomes 0.
        return p > offset ? p - offset : 0u;
    };
    const auto inRange = [&](const AutomationEntry& e) {
        return e.position >= start && e.position <= end && AutomationFilterMatches(e, kind, filterParam, filterKind);
    };
    const std::int32_t fromLayer = CurrentLayer(sourceLayer, from), toLayer = CurrentLayer(destLayer, to);
    // A move within one row just rewrites positions, so no room is needed. Each index is visited
    // once, which keeps a shifted entry from being shifted again; the sort then settles order and
    // any duplicates it landed on.
    if (destRow == sourceRow && keepSource == 0) {
        std::lock_guard<plat::Lock> hold(automationLock);
        AutomationList& list = automationLists[fromLayer][from];
        if (list.entries == nullptr || list.count == 0) return 1;
        bool moved = false;
        for (std::int32_t i = 0; i < list.count; ++i)
            if (inRange(list.entries[i])) list.entries[i].position = shifted(list.entries[i].position), moved = true;
        if (!moved) return 1;
        list.count = SortEntries(list.entries, list.count);
        AutomationListChanged(from);
        return 0;
    }
    // Counted under a lock of its own that is released before LockWithRoom, which has to take the
    // lock itself and may free it to grow the list.
    std::int32_t matching = 0;
    {
        std::lock_guard<plat::Lock> hold(automationLock);
        const AutomationList& source = automationLists[fromLayer][from];
        if (source.entries == nullptr || source.count == 0) return 1;
        for (std::int32_t i = 0; i < source.count && source.entries[i].position <= end; ++i)
            if (inRange(source.entries[i])) ++matching;
    }
    if (matching == 0) return 1;
    std::unique_lock<plat::Lock> hold(automationLock, std::defer_lock);
    if (!LockWithRoom(hold, toLayer, to, matching)) return 1;
    // A copy onto its own list appends behind the entries it reads.
    AutomationList& source = automationLists[fromLayer][from];
    AutomationList& dest = automationLists[toLayer][to];
    // Fixed before the loop, because a copy onto its own list raises source.count with each append
    // and the loop would go on to read its own copies.
    const std::int32_t sourceCount = source.count;
    std::int32_t written = 0;
    // The list may have changed since the count was taken, so writing also stops at matching, the
    // number of slots room was made for.
    for (std::int32_t i = 0; i < sourceCount && written < matching; ++i) {
        const AutomationEntry e = source.entries[i];
        if (e.position > end) break;
        if (!inRange(e)) continue;
        const std::int32_t at = InsertAutomationSlots(dest, dest.count, 1);
        dest.entries[at] = e;
        dest.entries[at].position = shifted(e.position);
        ++written;
    }
    // Reached for two different rows only, as a move within one row returned earlier; the entries
    // removed here are therefore the originals on the source row.
    if (keepSource == 0) {
        std::int32_t kept = 0;
        for (std::int32_t i = 0; i < source.count; ++i) {
            if (inRange(source.entries[i])) continue;
            if (kept != i) source.entries[kept] = source.entries[i];
            ++kept;
        }
        source.entries[kept] = source.entries[source.count];
        source.count = kept;
        AutomationListChanged(from);
    }
    // Sorted last, as the copies were appended behind entries that may have later positions; on a
    // duplicate the copy wins because it comes second.
    dest.count = SortEntries(dest.entries, dest.count);
    AutomationListChanged(to);
    return written > 0 ? 0 : 1;
}

// Replaces the module numbers stored in plug-in entries through the remap table. It should run
// once per load: with 3 mapped to 5 and 5 to 2, a second pass would turn the 5 into 2.
void RemapPluginAutomationModules() {
    std::lock_guard<plat::Lock> hold(automationLock);
    for (auto& layer : automationLists)
        for (AutomationList& list : layer)
            for (std::int32_t i = 0; i < list.count && list.entries != nullptr; ++i) {
                AutomationEntry& e = list.entries[i];
                // A module number outside the table names nothing to look up.
                if (e.param != kPluginAutomationParam || e.module < 0 || e.module >= kMaxFxModules) continue;
                const std::int32_t now = fxModules.sessionRemap[e.module];
                // A remap value outside this range leaves the entry's module number as it was.
                if (now >= 0 && now < 0x80000) e.module = now;
            }
}

// Sorts each filled list, then drops the parameters a load does not keep. channelKinds must be set
// before this runs, as it decides which numbers are dropped.
void NormalizeAutomationLists() {
    std::lock_guard<plat::Lock> hold(automationLock);
    for (auto& layer : automationLists)
        for (std::int32_t track = 0; track < kAutomatedChannels; ++track) {
            AutomationList& list = layer[track];
            if (list.entries == nullptr || list.count <= 0) continue;
            list.count = SortEntries(list.entries, list.count);
            const std::int32_t kind = channelKinds[track];
            std::int32_t kept = 0;
            for (std::int32_t i = 0; i < list.count; ++i) {
                if (DroppedOnLoad(kind, list.entries[i].param)) continue;
                if (kept != i) list.entries[kept] = list.entries[i];
                ++kept;
            }
            list.entries[kept] = list.entries[list.count];
            // Written on each pass, even if nothing was dropped, so the list ends in a proper
            // marker whatever the slot at count held before.
            FillEndMarker(list.entries[kept]);
            list.count = kept;
        }
    // Sorting and dropping shift indices, so the remembered last write is forgotten and cannot
    // point at the wrong entry.
    lastAutomationWrite = AutomationWriteMark{};
}
