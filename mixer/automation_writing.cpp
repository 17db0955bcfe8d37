// Control changes into automation entries: point writes at the cursor, the
// marked-area writes that hold a value over the marks and put the earlier one
// back at their end, and the plug-in control forms of both. A write during
// play continues from the previous write's index, so a fader move over a long
// list costs one short walk per change.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "engine/mix_rings.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/automation_internal.h"
#include "mixer/mixer_params.h"
#include "platform/ui/messages.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "views/multitrack.h"

// Stores control values in a track's automation list, which is kept in ascending position order. A
// writer checks its arguments, settles the layer, takes automationLock with room for the slots it
// may add, finds its place by position, and either overwrites the matching entry or inserts one;
// redrawing and the sessionModified flag follow once the lock is released. With the engine
// stopped, a point write inside the marks can be passed on to the range form. lastAutomationWrite
// carries the previous point write to the next one, and while running the playback indices are
// shifted to match each insertion.
std::atomic<std::int32_t> automationWrite{0};
std::int32_t channelRecallInProgress{};
AutomationWriteMark lastAutomationWrite{};

namespace {

bool Running() { return engineRunning.load(std::memory_order_relaxed) != 0; }

bool Marked() { return mtMarks.markBegin < mtMarks.markEnd; }

// Parameters listed here get no entries; WriteAutomationEntry puts their value straight into
// mixerStaticParams. The numbers mean different things per kind, so a renumbering has to be
// carried over here and into WriteSlope.
bool NonAutomatable(std::int32_t kind, std::int32_t param) {
    switch (kind) {
        case kChannelInput:
            return param == 0 || param == 26 || param == 29 || (param >= 74 && param <= 97) || param == 101 ||
                   param == 102;
        case kChannelReturn:
            return param == 0 || param == 8 || (param >= 15 && param <= 38) || param == 42 || param == 43;
        default: return (param >= 4 && param <= 33) || param == 39;
    }
}

// The kind indexes the table and so must be 0, 1 or 2. For kind 1, parameter 47 gets
// defaultFaderSlope and parameter 46 falls through to 1. The -1 in the last row matches nothing,
// because the caller has already refused negative parameters.
std::int32_t WriteSlope(std::int32_t kind, std::int32_t param) {
    struct Slopes {
        std::int32_t mute, fader, pan, xy;
    };
    static constexpr Slopes kSlopes[3] = {{103, 106, 104, 98}, {44, 47, 45, 39}, {40, 36, 34, -1}};
    const Slopes& s = kSlopes[kind];
    if (param == s.mute) return defaultMuteSlope;
    if (param == s.fader) return defaultFaderSlope;
    if (param == s.pan || param == s.xy) return defaultPanSlope;
    return 1;
}

bool ShiftHeld() { return IsKeyDown(static_cast<std::int32_t>(plat::kVkShift)) != 0; }

// A MultiTrack entry edge at position: the ramp would smear a cut.
bool AtEntryEdge(std::int32_t layer, std::int32_t track, std::uint32_t position) {
    // The end edge is looked for from one position earlier, where the ending entry is still found:
    // for one that ends at 5000 the lookup at 4999 gives end 5000. Position 0 skips this, as the
    // unsigned subtraction would wrap.
    MtEntryCursor c{};
    if (position > 0) {
        FindMtEntryAt(layer, track, position - 1, &c);
        if (c.pastEnd == 0 && c.end == position) return true;
    }
    FindMtEntryAt(layer, track, position, &c);
    return c.pastEnd == 0 && c.atStart != 0;
}

// The walk after a point write while playing: the display's next-due pair
// follows the insertion, and so does the engine's index (a later entry that
// moved up one would otherwise play twice).
void FollowInsertion(std::int32_t track, std::int32_t index, bool inserted) {
    const AutomationList& list = AutomationListOf(-1, track);
    // A position of 0xFFFFFFFF means no entry is due and the pair stays as it is. An insertion at
    // 3 with entry 5 due moves the index to 6. A write at or behind the due entry makes the one
    // after it the next due, or resets the pair at the end of the list.
    AutomationNext& d = automationDisplayNext[track];
    if (d.position != 0xFFFFFFFF) {
        if (inserted && std::uint32_t(index) < d.index) {
            ++d.index;
        } else if (std::uint32_t(index) >= d.index) {
            const std::int32_t next = index + 1;
            if (next >= list.count) d = AutomationNext{};
            else d = AutomationNext{list.entries[next].position, std::uint32_t(next)};
        }
    }
    // An overwrite shifts nothing, so the engine's indices need care only after an insertion.
    if (!inserted) return;
    std::uint32_t& engine = channelMix[track].automationIndex;
    if (std::uint32_t(index) < engine) ++engine;
    // Tracks 48 to 53 have a second playback index of their own, which must move along with the
    // first.
    if (track >= 48 && track < 54) {
        std::uint32_t& aux = auxMasterAutomationIndex[track - 48];
        if (std::uint32_t(index) < aux) ++aux;
    }
}

void RedrawAfterPointWrite(std::int32_t track, bool idleRowRedraw) {
    // During a redraw batch or a channel recall many values may arrive in a row, so no single
    // write draws.
    if (redrawBatchDepth > 0 || channelRecallInProgress != 0) return;
    const std::int32_t row = FindTrackRow(track);
    if (row >= kMtTrackCount) return;
    if (Running()) DrawAutomationMarks(row, 1);
    else if (idleRowRedraw) RedrawMtTracks(row, 1);
    else RedrawMtTracks(row, 0);
}

// The value in force at markBegin and the slot the begin entry takes; the
// walk is shared by the channel and plug-in forms.
template <typename Same>
std::int32_t WriteRangeEntries(AutomationList& list, std::int32_t layer, std::int32_t track, std::int32_t slope,
                               std::int32_t earlier, AutomationParamId param, std::int32_t value, std::int32_t minimum,
                               std::int32_t maximum, Same same, std::int32_t control, std::int32_t module,
                               std::int32_t instance, bool edgeSlopes) {
    const std::uint32_t begin = mtMarks.markBegin, end = mtMarks.markEnd;
    // earlier comes in as the caller's fallback and is replaced by the last matching entry at or
    // before the begin mark. With an entry of 20 at 100 and marks 300 to 800, writing 90 puts 90
    // at 300 and 20 at 800.
    std::int32_t i = 0, at = -1;
    for (; i < list.count && list.entries[i].position <= begin; ++i) {
        if (!same(list.entries[i])) continue;
        earlier = list.entries[i].value;
        if (list.entries[i].position == begin) at = i;
    }
    // A matching entry exactly on the begin mark is overwritten, but its old value has already
    // been saved in earlier. Otherwise the new slot goes behind everything at that position, which
    // keeps the order.
    if (at < 0) at = InsertAutomationSlots(list, i, 1);
    MtEntryCursor c{};
    FindMtEntryAt(layer, track, begin, &c);
    const bool beginsEntry = c.pastEnd == 0 && c.atStart != 0;
    // The slope applies only if edgeSlopes is set and the mark does not fall on the start of a
    // MultiTrack entry; on such an edge the value steps with slope 1.
    FillAutomationEntry(list.entries[at], begin, 0, edgeSlopes && !beginsEntry ? slope : 1, param, value, minimum,
                        maximum);
    // Set after the fill on both entries, since the plug-in form finds its entries again by these
    // three fields. The channel form passes -1 for them.
    list.entries[at].control = control;
    list.entries[at].module = module;
    list.entries[at].instance = instance;
    // The search for the end slot starts behind the begin entry and passes everything up to and
    // including the end mark. A matching entry already on that mark keeps its own value, so
    // between zero and two slots are added, the two the callers reserve.
    std::int32_t j = at + 1;
    bool endKept = false;
    for (; j < list.count && list.entries[j].position <= end; ++j)
        if (list.entries[j].position == end && same(list.entries[j])) endKept = true;
    if (!endKept) {
        // Compares with the MultiTrack entry found at the begin mark: if that one ends exactly on
        // the end mark, the return to the earlier value is a step as well.
        const bool endsEntry = c.pastEnd == 0 && c.end == end;
        const std::int32_t e = InsertAutomationSlots(list, j, 1);
        FillAutomationEntry(list.entries[e], end, 0, edgeSlopes && !endsEntry ? slope : 1, param, earlier, minimum,
                            maximum);
        list.entries[e].control = control;
        list.entries[e].module = module;
        list.entries[e].instance = instance;
    }
    AutomationListChanged(track);
    return 0;
}

}  // namespace

// kPluginAutomationParam itself is refused, because such an entry also needs a control, module and
// instance. The parameter's static value serves as the earlier one when no entry precedes the
// marks.
std::int32_t WriteAutomationRange(std::int32_t layer, std::int32_t track, std::int32_t slope, AutomationParamId param,
                                  std::int32_t value, std::int32_t minimum, std::int32_t maximum) {
    if (!Marked() || !IsMixerTrack(track) || param < 0 || param >= kPluginAutomationParam) return 1;
    layer = CurrentLayer(layer, track);
    {
        std::unique_lock<plat::Lock> hold(automationLock, std::defer_lock);
        if (!LockWithRoom(hold, layer, track, 2)) return 1;
        WriteRangeEntries(
            automationLists[layer][track], layer, track, slope, mixerStaticParams[track][param], param, value, minimum,
            maximum, [&](const AutomationEntry& e) { return e.param == param; }, -1, -1, -1, true);
        mixerDrawnParams[track][param] = -1;
    }
    const std::int32_t row = FindTrackRow(track);
    if (row < kMtTrackCount) RedrawMtTracks(row, 0);
    sessionModified = 1;
    return 0;
}

// Returns 0 once an entry is written and 1 otherwise, which includes a non-automatable parameter
// whose static value was stored. Offset mode is tested first, so in that mode not even the static
// value changes.
std::int32_t WriteAutomationEntry(std::int32_t layer, std::int32_t track, std::uint32_t position,
                                  std::int32_t writtenWhileRunning, AutomationParamId param, std::int32_t value,
                                  std::int32_t minimum, std::int32_t maximum) {
    if (automationOffsetMode != 0) return 1;
    if (!IsMixerTrack(track) || param < 0 || param >= kPluginAutomationParam) return 1;
    const std::int32_t kind = channelKinds[track];
    if (NonAutomatable(kind, param)) {
        mixerStaticParams[track][param] = value;
        sessionModified = 1;
        return 1;
    }
    // -1 asks for the limits of the channel kind's parameter, so -1 cannot be passed as a real
    // limit.
    if (minimum == -1) minimum = kindParamMin[kind][param];
    if (maximum == -1) maximum = kindParamMax[kind][param];
    std::int32_t slope = ShiftHeld() ? 1 : WriteSlope(kind, param);
    layer = CurrentLayer(layer, track);
    const bool running = Running();
    // Marks and entry edges count only while the engine is stopped; a write during play is always
    // a point write. Both marks belong to the range.
    if (!running) {
        if (Marked() && position >= mtMarks.markBegin && position <= mtMarks.markEnd)
            return WriteAutomationRange(layer, track, slope, param, value, minimum, maximum);
        if (AtEntryEdge(layer, track, position)) slope = 1;
    }
    {
        std::unique_lock<plat::Lock> hold(automationLock, std::defer_lock);
        if (!LockWithRoom(hold, layer, track, 1)) return 1;
        AutomationList& list = automationLists[layer][track];
        std::int32_t i = 0;
        // The stored index is valid only for the same track and parameter. A position behind the
        // previous write is refused, since a walk begun at that index could not find its place.
        // The index is cut to the count in case the list has become shorter.
        if (running && lastAutomationWrite.track == track && lastAutomationWrite.param == param) {
            if (position < lastAutomationWrite.position) return 1;
            i = std::min(lastAutomationWrite.index, list.count);
        }
        bool inserted = true;
        // Starting on the previous index itself, not behind it, lets a second write at the same
        // position find that entry: after a write at 9000 in slot 40, another at 9000 overwrites
        // slot 40.
        for (; i < list.count && list.entries[i].position <= position; ++i)
            if (list.entries[i].position == position && list.entries[i].param == param) {
                // Overwriting changes the value but keeps the slope the entry already had.
                slope = list.entries[i].slope;
                inserted = false;
                break;
            }
        if (inserted) InsertAutomationSlots(list, i, 1);
        FillAutomationEntry(list.entries[i], position, writtenWhileRunning, slope, param, value, minimum, maximum);
        lastAutomationWrite = AutomationWriteMark{param, -1, track, position, i};
        // Called while the lock is still held, so the indices and the list change together.
        if (running) FollowInsertion(track, i, inserted);
        else mixerDrawnParams[track][param] = -1;
    }
    RedrawAfterPointWrite(track, true);
    sessionModified = 1;
    return 0;
}

// Both entries get slope 1, with no test for entry edges. When no matching entry precedes the
// marks, the value to return to comes from DxStoredControlValue.
std::int32_t WritePluginAutomationRange(std::int32_t module, std::int32_t instance, std::int32_t track,
                                        std::int32_t control, std::int32_t value, std::int32_t minimum,
                                        std::int32_t maximum) {
    if (!Marked() || !IsMixerTrack(track)) return 1;
    const std::int32_t layer = CurrentLayer(-1, track);
    {
        std::unique_lock<plat::Lock> hold(automationLock, std::defer_lock);
        if (!LockWithRoom(hold, layer, track, 2)) return 1;
        WriteRangeEntries(
            automationLists[layer][track], layer, track, 1, DxStoredControlValue(instance + control),
            kPluginAutomationParam, value, minimum, maximum,
            [&](const AutomationEntry& e) {
                return e.param == kPluginAutomationParam && e.control == control && e.module == module &&
                       e.instance == instance;
            },
            control, module, instance, false);
    }
    const std::int32_t row = FindTrackRow(track);
    if (row < kMtTrackCount) RedrawMtTracks(row, 0);
    sessionModified = 1;
    return 0;
}

// Writes at the cursor, and returns 0 without writing when automation writing is off, offset mode
// is on or the track is no mixer track. A result of 1 from the point write means there was no room
// or the position lies behind the previous write.
std::int32_t WritePluginAutomationEntry(std::int32_t module, std::int32_t instance, std::int32_t track,
                                        std::int32_t control, std::int32_t value, std::int32_t minimum,
                                        std::int32_t maximum) {
    if (automationWrite == 0 || automationOffsetMode != 0 || !IsMixerTrack(track)) return 0;
    const std::uint32_t position = mtCursor.cursor;
    const std::int32_t layer = CurrentLayer(-1, track);
    const bool running = Running();
    // The range test comes first, so a module number outside the table is never used as an index.
    const bool hosted = module >= 0 && module < kMaxFxModules &&
                        (fxModules.kind[module] == kFxDirectX || fxModules.kind[module] == kFxVst);
    // Only control 0 of a DirectX or VST module fills the marks; other controls write a single
    // entry at the cursor even inside them.
    if (!running && Marked() && position >= mtMarks.markBegin && position <= mtMarks.markEnd && hosted && control == 0)
        return WritePluginAutomationRange(module, instance, track, control, value, minimum, maximum);
    {
        std::unique_lock<plat::Lock> hold(automationLock, std::defer_lock);
        if (!LockWithRoom(hold, layer, track, 1)) return 1;
        AutomationList& list = automationLists[layer][track];
        std::int32_t i = 0;
        // The parameter is the same for all plug-in controls, so the control number must match as
        // well before the walk may continue from the stored index.
        if (running && lastAutomationWrite.track == track && lastAutomationWrite.param == kPluginAutomationParam &&
            lastAutomationWrite.control == control) {
            if (position < lastAutomationWrite.position) return 1;
            i = std::min(lastAutomationWrite.index, list.count);
        }
        bool inserted = true;
        for (; i < list.count && list.entries[i].position <= position; ++i) {
            const AutomationEntry& e = list.entries[i];
            if (e.position == position && e.param == kPluginAutomationParam && e.control == control &&
                e.module == module && e.instance == instance) {
                inserted = false;
                break;
            }
        }
        if (inserted) InsertAutomationSlots(list, i, 1);
        // Taken after the insertion, which decides what lies in slot i.
        AutomationEntry& e = list.entries[i];
        FillAutomationEntry(e, position, running ? 1 : 0, 1, kPluginAutomationParam, value, minimum, maximum);
        e.control = control;
        e.module = module;
        e.instance = instance;
        lastAutomationWrite = AutomationWriteMark{kPluginAutomationParam, control, track, position, i};
        if (running) FollowInsertion(track, i, inserted);
    }
    RedrawAfterPointWrite(track, false);
    sessionModified = 1;
    return 0;
}
