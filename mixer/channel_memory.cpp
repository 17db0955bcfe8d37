// The four channel memory cells: storing a channel's section with its effect
// states, recalling it into a channel or its gang, clearing a channel to its
// defaults, writing a channel into automation, and the channel memory popup.
#include "mixer/channel_memory.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_popup.h"
#include "mixer/mixer_views.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "session/undo.h"
#include "views/multitrack.h"

// Zeroed storage is not an empty cell: a zero module counts as a directory entry, so
// InitChannelMemoryCells must write the -1 end marks before a recall reads a cell. The states
// pointers stay null until AllocChannelMemoryBuffers succeeds.
ChannelMemoryCell channelMemoryCells[kMemoryCells]{};
// One buffer serves all cells: an effect state is saved here first, so its size is known before it
// is packed behind the others in a cell.
std::uint8_t* channelStateScratch{};

namespace {

bool EngineRuns() { return engineRunning.load(std::memory_order_relaxed) != 0; }

bool ValidChannel(std::int32_t channel) { return channel >= 0 && channel < kMixerChannels; }

void SaveUndo(const char* label) {
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", label);
    SaveEdlUndoState(0, 2);
}

// Any point other than 0 or 1 is taken as final-resolution, whose rows start at channel 54:
// channel 54 uses row 0, channel 56 row 2. Lower channels get null. The channel itself is not
// checked here.
FxPatchSlot* PatchOf(std::int32_t channel, std::int32_t point) {
    if (point == 0) return prePatchSlots[channel];
    if (point == 1) return postPatchSlots[channel];
    return channel >= 54 ? finalResPatchSlots[channel - 54] : nullptr;
}

// The patch edits would store undo states of their own; the channel edit's
// one state, taken first, is the one that brings everything back.
struct OneUndoState {
    // A count instead of a flag, because the guards nest: RestoreCellFx holds one while
    // ClearPatches takes another, and the inner one's end must not lift the outer one.
    OneUndoState() { ++undoSuppressCount; }
    ~OneUndoState() { --undoSuppressCount; }
};

void ClearPatches(std::int32_t channel) {
    const OneUndoState single;
    ClearPreFx(channel, 1);
    ClearPostFx(channel, 1);
    if (channelKinds[channel] == kChannelOutput) ClearFinalResFx(channel);
}

// Walks the patch points in order and rewrites the cell's directory and state buffer from the
// start. The 64 entries are shared by all points, and statesUsed is the write position in the
// buffer.
void RebuildCellFx(ChannelMemoryCell& cell, std::int32_t channel) {
    std::int32_t slot = 0;
    cell.statesUsed = 0;
    // Only outputs are asked for point 2, since PatchOf returns null for channels below 54 and the
    // loop reads the patch without a check.
    const std::int32_t points = channelKinds[channel] == kChannelOutput ? 3 : 2;
    for (std::int32_t point = 0; point < points; ++point) {
        const FxPatchSlot* patch = PatchOf(channel, point);
        for (std::int32_t i = 0; i < kCellFxSlots && patch[i].module != -1 && slot < kCellFxSlots; ++i) {
            // A skipped module advances i but not slot, so the directory stays dense: a patch of
            // usable, missing, usable fills entries 0 and 1.
            if (patch[i].module >= kMissingFxModule || patch[i].module < 0) continue;
            CellFxEntry& e = cell.fx[slot++];
            // The entry starts without a state. If the save below yields nothing or does not fit,
            // the recall still adds the effect but restores no settings into it.
            e = {patch[i].module, point, -1, 0};
            if (channelStateScratch == nullptr || cell.states == nullptr) continue;
            const std::int32_t size = SaveFxState(patch[i].module, channelStateScratch, kCellStateBytes, patch[i].instance, nullptr);
            // The 4 is the size word before each state, and the sum is taken in 64 bits so it
            // cannot wrap. With 2097000 bytes used, a state of 148 fits exactly and one of 149 is
            // left out; a smaller one after it may still fit.
            if (size <= 0 || std::uint64_t{cell.statesUsed} + std::uint32_t(size) + 4 > kCellStateBytes) continue;
            std::memcpy(cell.states + cell.statesUsed, &size, 4);
            std::memcpy(cell.states + cell.statesUsed + 4, channelStateScratch, std::uint32_t(size));
            // The offset points past the size word. A first state of 100 bytes gets offset 4 and
            // leaves statesUsed at 104, so the next state's offset is 108.
            e.stateOffset = static_cast<std::int32_t>(cell.statesUsed + 4);
            e.stateSize = size;
            cell.statesUsed += std::uint32_t(size) + 4;
        }
    }
    // Even with 64 entries used this stays in bounds, as fx has one element more for the end mark.
    cell.fx[slot].module = -1;
}

// Replaces the channel's effects instead of adding to them: a cell with an empty directory leaves
// the channel with no patches.
void RestoreCellFx(const ChannelMemoryCell& cell, std::int32_t channel) {
    const OneUndoState single;
    ClearPatches(channel);
    for (std::int32_t i = 0; i < kCellFxSlots && cell.fx[i].module != -1; ++i) {
        const CellFxEntry& e = cell.fx[i];
        std::int32_t slot = -1;
        if (e.patchPoint == 0) slot = AddPreFx(channel, e.module, 0);
        else if (e.patchPoint == 1) slot = AddPostFx(channel, e.module, 0);
        else if (e.patchPoint == 2 && channelKinds[channel] == kChannelOutput) slot = AddFinalResFx(channel, e.module, 0);
        // The slot is still -1 when the entry's patch point does not exist on this channel. That
        // entry is passed over and the rest of the directory is still replayed.
        if (slot < 0 || e.stateOffset < 0 || cell.states == nullptr) continue;
        // The directory keeps no instance, so the state goes to the instance found in the slot
        // that the add has just returned.
        const FxPatchSlot* patch = PatchOf(channel, e.patchPoint);
        if (patch != nullptr && slot < kCellFxSlots)
            RestoreFxState(e.module, cell.states + e.stateOffset, e.stateSize, patch[slot].instance);
    }
}

// One word of a recall or clear: the change without the gang, as a click makes it.
void SetWord(std::int32_t channel, std::int32_t param, std::int32_t value) {
    // SetMixerParam stores the value as given; the range is only handed on to the automation
    // calls. The residual of 0 drops what an earlier gang move had left over for this word.
    const std::int32_t kind = channelKinds[channel];
    SetMixerParam(0, channel, param, value, kindParamMin[kind][param], kindParamMax[kind][param], 0);
    // Redraws address a strip by its position in the view, while control-out and automation take
    // the channel number.
    const std::int32_t position = GetMixerViewIndex(channel);
    RedrawMixerParam(position, param);
    if (kind == kChannelInput && param == kInParamMode && fullMixerView.hwnd != 0) RedrawFullMixerParam(position, 0);
    PostCtrlOut(0, channel, param, value);
    if (automationWrite != 0)
        WriteAutomationEntry(-1, channel, mtCursor.cursor, 0, param, value, kindParamMin[kind][param],
                             kindParamMax[kind][param]);
}

// The channel, or with a gang every member of its kind.
template <typename Fn>
void ForChannelOrGang(std::int32_t channel, bool group, Fn fn) {
    // The list and count are shared with ChangeMixerParam, so a single-channel edit zeroes the
    // count first, and an empty selection falls back to the one channel.
    if (group) CollectSelectedChannels(channel);
    else groupGangCount = 0;
    if (groupGangCount == 0) {
        fn(channel);
        return;
    }
    for (std::int32_t i = 0; i < kMixerChannels && groupGangList[i] != -1; ++i) {
        // The list holds strip positions and ends at -1. Other kinds are skipped because a word
        // number means different things per kind: word 13 is an effect word on a return but an Eq
        // word on an input.
        const std::int32_t c = ChannelAtStrip(groupGangList[i]);
        if (c >= 0 && channelKinds[c] == channelKinds[channel]) fn(c);
    }
    // A count left standing would make the next ChangeMixerParam move these channels too.
    groupGangCount = 0;
}

// Solo words are among those a recall or clear can write through SetWord, so the solo state is
// derived again here. ReleaseMtDraw pairs with the HoldMtDraw of the caller, which tests the same
// automationWrite; that switch must not change in between.
void FinishChannelEdit() {
    RebuildSolos();
    if (automationWrite != 0) ReleaseMtDraw();
    if (EngineRuns()) DrawAutomationMarks(-1, 1);
    else RedrawMtTracks(-1, 0);
    sessionModified = 1;
}

std::int32_t HotChannel() { return ChannelAtStrip(hotStrip); }

MixerPopup CellSubmenu(std::uint32_t firstId) {
    MixerPopup sub = BeginMixerPopup();
    for (std::int32_t c = 0; c < kMemoryCells; ++c) {
        char text[32];
        std::snprintf(text, sizeof text, "Cell %02d", c + 1);
        AddMixerPopupItem(sub, firstId + static_cast<std::uint32_t>(c), text);
    }
    return sub;
}

}  // namespace

// Both bounds are inclusive. Input aux runs 44 to 73, six sends of five words. The Dyn range
// leaves out word 109, which belongs to the section but lies apart, so each caller handles it
// separately.
bool ChannelSectionRange(std::int32_t kind, std::int32_t section, std::int32_t& first, std::int32_t& last) {
    switch (section) {
        case kSectionAll: first = 0, last = kKindParamEnd[kind] - 1; return kind >= 0 && kind <= 2;
        case kSectionEq: first = 5, last = 25; return kind == kChannelInput;
        case kSectionDyn: first = 26, last = 41; return kind == kChannelInput;
        case kSectionFx:
            if (kind == kChannelInput) first = 42, last = 43;
            else if (kind == kChannelReturn) first = 13, last = 14;
            else first = 1, last = 3;
            return kind >= 0 && kind <= 2;
        case kSectionAux:
            if (kind == kChannelInput) first = 44, last = 73;
            else first = 0, last = 7;
            return kind == kChannelInput || kind == kChannelReturn;
        default: return false;
    }
}

// With the engine running, a Dyn recall on an input therefore leaves words 26 and 29 alone and
// still writes 27, 28, 30 to 41 and 109.
bool IsRunLockedParam(std::int32_t kind, std::int32_t p) {
    switch (kind) {
        case kChannelInput: return p == 0 || p == 26 || p == 29 || (p >= 74 && p <= 97) || p == 101;
        case kChannelReturn: return p == 0 || p == 8 || (p >= 15 && p <= 38) || p == 42;
        case kChannelOutput: return p >= 4 && p <= 33;
        default: return false;
    }
}

// Returns 0 when all five buffers exist and 1 on the first failure. Buffers already held are kept,
// so it can be called again; those made before a failure stay until FreeChannelMemoryBuffers.
std::int32_t AllocChannelMemoryBuffers() {
    for (ChannelMemoryCell& cell : channelMemoryCells) {
        if (cell.states == nullptr) cell.states = new (std::nothrow) std::uint8_t[kCellStateBytes];
        if (cell.states == nullptr) return 1;
    }
    if (channelStateScratch == nullptr) channelStateScratch = new (std::nothrow) std::uint8_t[kCellStateBytes];
    return channelStateScratch == nullptr ? 1 : 0;
}

void FreeChannelMemoryBuffers() {
    for (ChannelMemoryCell& cell : channelMemoryCells) {
        delete[] cell.states;
        cell.states = nullptr;
    }
    delete[] channelStateScratch;
    channelStateScratch = nullptr;
}

void InitChannelMemoryCells() {
    for (ChannelMemoryCell& cell : channelMemoryCells) {
        for (std::int32_t p = 0; p < kChannelParams; ++p) cell.values.params[p] = ChannelDefaults[kChannelInput][p];
        cell.kind = kChannelInput;
        // Later entries need no reset, because readers stop at the first -1.
        cell.fx[0].module = -1;
        cell.statesUsed = 0;
    }
}

void StoreChannelToCell(std::int32_t channel, std::int32_t cellIndex, std::int32_t section) {
    if (!ValidChannel(channel) || cellIndex < 0 || cellIndex >= kMemoryCells) return;
    const std::int32_t kind = channelKinds[channel];
    std::int32_t first = 0, last = 0;
    if (!ChannelSectionRange(kind, section, first, last)) return;
    ChannelMemoryCell& cell = channelMemoryCells[cellIndex];
    // A full store takes the whole record, past the last word the kind uses, so no word of the
    // cell's former content remains.
    if (section == kSectionAll) {
        first = 0;
        last = kChannelParams - 1;
    }
    for (std::int32_t p = first; p <= last; ++p) cell.values.params[p] = mixerParams[channel][p];
    if (section == kSectionDyn) cell.values.params[109] = mixerParams[channel][109];
    cell.kind = kind;
    // Storing Eq, Dyn or Aux leaves the cell's effect directory and its other words as they were,
    // so one cell can gather sections from several stores.
    if (section == kSectionFx || section == kSectionAll) RebuildCellFx(cell, channel);
}

std::int32_t RecallChannelFromCell(std::int32_t channel, std::int32_t cellIndex, std::int32_t section,
                                   std::int32_t group) {
    if (!ValidChannel(channel) || cellIndex < 0 || cellIndex >= kMemoryCells) return 1;
    const ChannelMemoryCell& cell = channelMemoryCells[cellIndex];
    const std::int32_t kind = channelKinds[channel];
    if (cell.kind != kind) {
        static const char* const kMismatch[3] = {"Channel Type Mismatch!\nCurrent Cell Is An Input Chan",
                                                 "Channel Type Mismatch!\nCurrent Cell Is A Return Chan",
                                                 "Channel Type Mismatch!\nCurrent Cell Is An Output Chan"};
        const std::int32_t shown = cell.kind >= 0 && cell.kind <= 2 ? cell.kind : 0;
        ShowMessageBox(mainHwnd, kMismatch[shown], "WARNING!", kBoxWarningFlags, 0, -1, -1);
        return 1;
    }
    std::int32_t first = 0, last = 0;
    if (!ChannelSectionRange(kind, section, first, last)) return 1;
    // Every refusal comes before this point, so a recall that does nothing leaves no undo state
    // behind.
    SaveUndo("_Recall-From-Mem-Cell");
    if (automationWrite != 0) HoldMtDraw();
    // Read once, so that all channels of the gang skip the same words even if the engine starts or
    // stops meanwhile.
    const bool running = EngineRuns();
    ForChannelOrGang(channel, group != 0, [&](std::int32_t c) {
        if (section == kSectionDyn) SetWord(c, 109, cell.values.params[109]);
        for (std::int32_t p = first; p <= last; ++p)
            if (!(running && IsRunLockedParam(kind, p))) SetWord(c, p, cell.values.params[p]);
        if (section == kSectionFx || section == kSectionAll) RestoreCellFx(cell, c);
    });
    FinishChannelEdit();
    return 0;
}

// Patches are cleared even while the engine runs; only the run-locked words keep their values
// then.
void ClearMixerChannelAt(std::int32_t channel) {
    if (!ValidChannel(channel)) return;
    SaveUndo("_Clr-Mixer-Chan");
    if (automationWrite != 0) HoldMtDraw();
    const bool running = EngineRuns();
    ForChannelOrGang(channel, true, [&](std::int32_t c) {
        const std::int32_t kind = channelKinds[c];
        for (std::int32_t p = 0; p < kKindParamEnd[kind]; ++p)
            if (!(running && IsRunLockedParam(kind, p))) SetWord(c, p, kindResetDefaults[kind][p]);
        ClearPatches(c);
    });
    FinishChannelEdit();
}

void ClearMixerChannel() { ClearMixerChannelAt(HotChannel()); }

void SnapshotChannelToAutomationAt(std::int32_t channel) {
    if (!ValidChannel(channel)) return;
    // Writing is switched on just for the snapshot and put back afterwards. The channel check
    // comes first, so an early return cannot leave it on. Unlike a recall, the snapshot skips
    // run-locked words with the engine stopped too.
    const std::int32_t wasWriting = automationWrite;
    automationWrite = 1;
    SaveUndo("_Snapshot-Mixer-Chan-To-Automation");
    ForChannelOrGang(channel, true, [](std::int32_t c) {
        const std::int32_t kind = channelKinds[c];
        for (std::int32_t p = 0; p < kKindParamEnd[kind]; ++p)
            if (!IsRunLockedParam(kind, p))
                WriteAutomationEntry(-1, c, mtCursor.cursor, 0, p, mixerParams[c][p], kindParamMin[kind][p],
                                     kindParamMax[kind][p]);
    });
    automationWrite = wasWriting;
    if (wasWriting != 0) {
        if (EngineRuns()) DrawAutomationMarks(-1, 1);
        else RedrawMtTracks(-1, 0);
    }
    std::snprintf(noticeTitle, sizeof noticeTitle, "NOTICE!");
    std::snprintf(noticeText, sizeof noticeText, "Writing Chan Settings To Automation");
    ShowNoticePopup(-1, -1, 300, 80, 600, 513);
    sessionModified = 1;
}

void SnapshotChannelToAutomation() { SnapshotChannelToAutomationAt(HotChannel()); }

void ShowChannelMemoryMenu(plat::WindowH) {
    // Taken before the popup opens, so the chosen command acts on this channel even if the hot
    // strip changes while the menu is up.
    const std::int32_t channel = HotChannel();
    if (!ValidChannel(channel)) return;
    const std::int32_t kind = channelKinds[channel];
    static const char* const kSectionNames[5] = {"Eq", "Dyn", "Fx", "Aux", "All"};
    static constexpr std::int32_t kSectionCodes[5] = {kSectionEq, kSectionDyn, kSectionFx, kSectionAux, kSectionAll};
    static const char* const kKindNames[3] = {"{Input Chan}", "{Return Chan}", "{Output Chan}"};
    MixerPopup popup = BeginMixerPopup();
    auto refused = [kind](std::int32_t code) {
        std::int32_t a = 0, b = 0;
        return !ChannelSectionRange(kind, code, a, b);
    };
    for (std::int32_t s = 0; s < 5; ++s) {
        MixerPopup sub = CellSubmenu(static_cast<std::uint32_t>(19400 + 10 * s));
        char title[48];
        std::snprintf(title, sizeof title, "Store %s To Memory", kSectionNames[s]);
        AddMixerPopupSubmenu(popup, sub, title, refused(kSectionCodes[s]));
    }
    for (std::int32_t s = 0; s < 5; ++s) {
        MixerPopup sub = BeginMixerPopup();
        for (std::int32_t c = 0; c < kMemoryCells; ++c) {
            const std::int32_t cellKind = channelMemoryCells[c].kind;
            char text[48];
            std::snprintf(text, sizeof text, "Cell %02d - %s", c + 1, kKindNames[cellKind >= 0 && cellKind <= 2 ? cellKind : 0]);
            AddMixerPopupItem(sub, static_cast<std::uint32_t>(19500 + 10 * s + c), text);
        }
        char title[48];
        std::snprintf(title, sizeof title, "Recall %s From Memory", kSectionNames[s]);
        AddMixerPopupSubmenu(popup, sub, title, refused(kSectionCodes[s]));
    }
    AddMixerPopupItem(popup, 19570, "Clear Current Channel");
    AddMixerPopupSeparator(popup);
    for (std::int32_t f = 0; f < 2; ++f) {
        MixerPopup sub = CellSubmenu(static_cast<std::uint32_t>(19550 + 10 * f));
        AddMixerPopupSubmenu(popup, sub, f == 0 ? "Save All To File From Memory" : "Load All From File To Memory",
                             EngineRuns());
    }
    AddMixerPopupItem(popup, 19580, "Store All From Channel To File");
    AddMixerPopupItem(popup, 19582, "Recall All From File To Channel");
    AddMixerPopupItem(popup, 19584, "Recall All From File And Duplicate To Selected Channels");
    const std::int32_t id = TrackMixerPopup(popup, 0, 0);
    // Ids carry the section in the tens and the cell in the units: 19523 gives (19523 - 19500) /
    // 10 = 2, the Fx section, and cell 3, shown as "Cell 04". An id outside the ranges does
    // nothing.
    const std::int32_t cell = id % 10;
    if (id >= 19400 && id < 19450 && cell < kMemoryCells) {
        StoreChannelToCell(channel, cell, kSectionCodes[(id - 19400) / 10]);
    } else if (id >= 19500 && id < 19550 && cell < kMemoryCells) {
        RecallChannelFromCell(channel, cell, kSectionCodes[(id - 19500) / 10], 1);
    } else if (id >= 19550 && id < 19554) {
        WriteChannelTemplate(channel, id - 19550, 1);
    } else if (id >= 19560 && id < 19564) {
        ReadChannelTemplate(channel, id - 19560, 1);
    } else if (id == 19570) {
        ClearMixerChannelAt(channel);
    } else if (id == 19580) {
        StoreChannelsToFiles(channel);
    } else if (id == 19582) {
        RecallChannelsFromFiles(channel);
    } else if (id == 19584) {
        // The file passes through the first cell, whose former content is lost. The recall then
        // applies it to the gang and still refuses a cell of another kind.
        if (ReadChannelTemplate(channel, 0, 1) == kTemplateDone) RecallChannelFromCell(channel, 0, kSectionAll, 1);
    }
}

// Modes 100 and 101 copy words from src to dest; 102 and 103 write them as automation at position
// and use dest only for comparison. The odd modes take only words that differ: with 5 in both
// records, 103 writes no entry.
void CopyChannelSection(std::int32_t channel, std::uint32_t position, MixerChannelRecord* dest,
                        const MixerChannelRecord* src, std::int32_t section, std::int32_t mode) {
    if (!ValidChannel(channel) || dest == nullptr || src == nullptr) return;
    std::int32_t first = 0, last = 0;
    if (!ChannelSectionRange(kChannelInput, section, first, last)) return;
    if (section == kSectionAll) last = kChannelParams - 1;
    const std::int32_t kind = channelKinds[channel];
    // Wider than IsRunLockedParam and applied whether or not the engine runs: it adds words 42, 43
    // and 102 for inputs, 13, 14 and 43 for returns, and 1 to 3 for outputs.
    auto skipAutomation = [kind](std::int32_t p) {
        switch (kind) {
            case kChannelInput:
                return p == 0 || p == 26 || p == 29 || p == 42 || p == 43 || (p >= 74 && p <= 97) || p == 101 ||
                       p == 102;
            case kChannelReturn: return p == 0 || p == 8 || (p >= 13 && p <= 38) || p == 42 || p == 43;
            default: return p >= 1 && p <= 33;
        }
    };
    auto words = [&](auto fn) {
        for (std::int32_t p = first; p <= last; ++p) fn(p);
        if (section == kSectionDyn) fn(109);
    };
    words([&](std::int32_t p) {
        const std::int32_t from = src->params[p];
        const bool differs = from != dest->params[p];
        switch (mode) {
            case 100:
            case 101:
                // The effect patch switches stay with dest, so copying the Fx section, which is
                // just these two words, changes nothing in these modes.
                if (p == 42 || p == 43) return;
                if (mode == 100 || differs) dest->params[p] = from;
                return;
            case 102:
            case 103:
                if (p >= kKindParamEnd[kind] || skipAutomation(p) || (mode == 103 && !differs)) return;
                AppendAutomationEntry(-1, channel, position, EngineRuns() ? 1 : 0, p, from, kindParamMin[kind][p],
                                      kindParamMax[kind][p], 1);
                return;
            default: return;
        }
    });
}
