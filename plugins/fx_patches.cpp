// The effect patches: every channel's pre- and post-fader patch and every
// output's final-resolution patch, as ordered slots with no gaps and an end
// mark, edited together with the rows of their patch views so that a row's
// index is its slot's. The mix thread runs the slots under fxPatchLock, so each
// table change takes it; the module commands go out with the lock free.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "platform/controls/control_messages.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "session/session_tables.h"
#include "views/multitrack.h"

namespace {

// One slot is kept for the end mark, so a patch holds at most 63 effects.
constexpr std::int32_t kSlots = 64;
constexpr char kEndRow[] = "[End Of List]";

// Tells the shared edit functions which slot table, list view and undo labels to use; the exported
// functions below each bind one of the three constants.
struct PatchKind {
    std::int32_t kind;  // 0 pre, 1 post, 2 final resolution
    ListViewState* view;
    const char* addLabel;
    const char* removeLabel;
    const char* clearLabel;
};
const PatchKind kPre{0, &fxPrePatchesView, "_Add Pre FX", "_Rem Pre FX", "_Clr Pre FX"};
const PatchKind kPost{1, &fxPostPatchesView, "_Add Pst FX", "_Rem Pst FX", "_Clr Pst FX"};
const PatchKind kFinal{2, &fxFinalResPatchesView, "_Add FRes FX", "_Rem FRes FX", "_Clr FRes FX"};

// The slots of a channel (0-65) or, for the final-resolution patch, of an output (0-11).
FxPatchSlot* slotsOf(const PatchKind& k, std::int32_t index) {
    return k.kind == 0 ? prePatchSlots[index] : k.kind == 1 ? postPatchSlots[index] : finalResPatchSlots[index];
}

// Returns a reference so that callers can clear the flag in whichever table applies.
std::int32_t& activeFlag(const PatchKind& k, std::int32_t index) {
    return k.kind == 0 ? prePatchActive[index] : k.kind == 1 ? postPatchActive[index] : finalResPatchActive[index];
}

// Counts up to the first -1, which is right only while the slots have no gaps. The result is also
// the index of the end row in the list.
std::int32_t usedSlots(const FxPatchSlot* slots) {
    std::int32_t n = 0;
    while (n < kSlots && slots[n].module != -1) ++n;
    return n;
}

// The final-resolution patches belong to outputs: a track below them means
// the first output, one past them the last.
std::int32_t outputTrack(std::int32_t track) { return std::clamp(track, 54, 65); }

// Maps a channel and patch kind to the mixer parameter holding that patch's switch. The
// final-resolution case comes first because its parameter doesn't depend on the kind of channel;
// the last line serves channels that are neither input nor return.
std::int32_t switchParam(std::int32_t channel, std::int32_t kind) {
    if (kind == 2) return 3;
    if (channelKinds[channel] == kChannelInput) return kind == 0 ? kInParamPreFxSwitch : kInParamPostFxSwitch;
    if (channelKinds[channel] == kChannelReturn) return kind == 0 ? 13 : 14;
    return kind == 0 ? 1 : 2;
}

plat::WindowH listOf(const PatchKind& k) { return k.view->listHwnd; }

// The lists take extended selections; an edit acts on exactly one row.
std::int32_t selectedRow(plat::WindowH list, std::int32_t quiet) { return GetSingleListSelection(list, quiet); }

// An extended-selection list keeps earlier selections when a row is added to them, so all rows are
// cleared first. That leaves the single selected row the edits ask for.
void selectRow(plat::WindowH list, std::int32_t row) {
    if (list == 0) return;
    plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
    plat::sendMessage(list, plat::kListSetSel, 1, plat::LParam(row));
}

// Like the other list helpers, does nothing without a list, so the slot tables can be edited
// before the view exists.
void insertRow(plat::WindowH list, std::int32_t row, const char* text) {
    if (list != 0) plat::sendMessage(list, plat::kListInsertString, plat::WParam(row), reinterpret_cast<plat::LParam>(text));
}

void deleteRow(plat::WindowH list, std::int32_t row) {
    if (list != 0) plat::sendMessage(list, plat::kListDeleteString, plat::WParam(row), 0);
}

void resetList(plat::WindowH list) {
    if (list == 0) return;
    plat::sendMessage(list, plat::kListResetContent, 0, 0);
    plat::sendMessage(list, plat::kListAddString, 0, reinterpret_cast<plat::LParam>(kEndRow));
    // Selects the end row, so the next add goes into slot 0.
    selectRow(list, 0);
}

// Numbers from kMissingFxModule up index the saved names: kMissingFxModule + 3 reads
// missingName[3]. A number outside both tables gives an empty string, so the result is never null.
const char* moduleName(FxModuleIndex module) {
    if (module >= kMissingFxModule) {
        const std::int32_t saved = module - kMissingFxModule;
        return saved >= 0 && saved < kMaxFxModules ? fxModules.missingName[saved] : "";
    }
    return module >= 0 && module < kMaxFxModules ? fxModules.displayName[module] : "";
}

// Call it before changing the slots, so that the state saved is the one to return to. The label is
// written first, ready for the save.
void storeUndo(const char* label) {
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", label);
    SaveEdlUndoState(0, 2);
}

// Inserts an effect before the selected row and returns its instance, or -1 when nothing was
// added. Example with 3 slots used and row 1 selected: the new effect takes slot 1, the old slots
// 1 and 2 become 2 and 3, slot 4 gets the end mark, and row 2 is selected.
std::int32_t add(const PatchKind& k, std::int32_t track, FxModuleIndex module, std::int32_t openEditor) {
    if (track < 0 || track >= 66) {
        ShowWarning("HotTrack Is On An Invalid Track For FX Patch!");
        return -1;
    }
    if (k.kind == 2) track = outputTrack(track);
    // After this, -1 means that FX Choices had no usable selection, and the range test below ends
    // the call. That test also turns away the numbers of missing modules beyond fxModuleCount.
    if (module == -1) module = GetSelectedFxChoice(0);
    if (module < 0 || module >= fxModuleCount) return -1;
    // A remote station can add only modules that the host has too.
    if (stationMode == kStationRemote && fxModules.hostHasModule[module] == 0) return -1;
    // Final-resolution tables count from the first output: track 56 is index 2. Other patches use
    // the track number directly.
    const std::int32_t index = k.kind == 2 ? track - 54 : track;
    FxPatchSlot* slots = slotsOf(k, index);
    const std::int32_t used = usedSlots(slots);
    // With 62 used, the new effect still fits and the end mark lands in slot 63. With 63 used
    // there would be no place left for the mark.
    if (used >= kSlots - 1) {
        ShowWarning("Maximum FX Assigned To This Patch!");
        return -1;
    }
    storeUndo(k.addLabel);
    // Created before the lock is taken, so the lock covers only the table change and the slot is
    // complete when it appears in the table.
    const std::int32_t instance = CreateFxInstance(module, track, k.kind == 2 ? 1 : 0);
    if (instance == -1) return -1;
    const plat::WindowH list = listOf(k);
    std::int32_t row = selectedRow(list, 1);
    // Without a single valid selection the effect is appended. Selecting the end row does the
    // same, because its index equals used.
    if (row < 0 || row > used) row = used;
    insertRow(list, row, moduleName(module));
    // The selection moves past the new row, so effects added one after another end up in the order
    // they were added.
    selectRow(list, row + 1);
    {
        std::lock_guard<plat::Lock> hold(fxPatchLock);
        // Runs from the top down so that each slot is copied before it is overwritten.
        for (std::int32_t s = kSlots - 2; s > row; --s) slots[s] = slots[s - 1];
        slots[row] = FxPatchSlot{module, instance, -1, nullptr, 0};
        slots[used + 1] = FxPatchSlot{-1, -1};
    }
    if (engineRunning != 0) StartFxPatchInstance(module, instance, index, row, k.kind);
    // Turns an empty patch's switch on, but leaves one that is already on or bypassed as it is.
    SetFxPatchSwitch(track, k.kind, 1);
    AddFxUse(module);
    if (openEditor != 0) OpenFxEditor(module, instance, track, k.view->hwnd, k.kind == 2 ? 1 : 0);
    sessionModified = 1;
    return instance;
}

// The patch of a track and its view's single selected row, when that row is
// an instance (not the end row).
struct SelectedSlot {
    std::int32_t track = -1;
    // Index into the slot table: the track itself, or track - 54 for the final-resolution patch.
    std::int32_t index = -1;
    FxPatchSlot* slots = nullptr;
    std::int32_t used = 0;
    plat::WindowH list = 0;
    std::int32_t row = -1;
};

// Fills out and returns true only when a used slot is selected. After false, out may be partly
// filled and must not be used.
bool selectedSlot(const PatchKind& k, std::int32_t track, SelectedSlot& out) {
    // Done before the range test, so a final-resolution edit accepts every track number and acts
    // on the nearest output.
    if (k.kind == 2) track = outputTrack(track);
    if (track < 0 || track >= 66) return false;
    out.track = track;
    out.index = k.kind == 2 ? track - 54 : track;
    out.slots = slotsOf(k, out.index);
    out.used = usedSlots(out.slots);
    out.list = listOf(k);
    out.row = selectedRow(out.list, 0);
    return out.row >= 0 && out.row < out.used;
}

void removeSelected(const PatchKind& k, std::int32_t hot) {
    SelectedSlot at;
    if (!selectedSlot(k, hot, at)) return;
    const std::int32_t track = at.track, index = at.index, used = at.used, row = at.row;
    FxPatchSlot* slots = at.slots;
    const plat::WindowH list = at.list;
    storeUndo(k.removeLabel);
    deleteRow(list, row);
    // The row below has moved up into this index, so the next effect is selected, or the end row
    // after removing the last one. Repeated removes thus work down the list.
    selectRow(list, row);
    // Copied because the shift below overwrites this slot, while module and instance are still
    // needed to stop and delete the effect.
    const FxPatchSlot gone = slots[row];
    if (used == 1 && engineRunning != 0) activeFlag(k, index) = 0;
    ReleaseFxUse(gone.module);
    {
        std::lock_guard<plat::Lock> hold(fxPatchLock);
        // Closes the gap and carries the end mark along. With 3 used and row 1 removed, slot 2
        // moves to 1 and the mark from 3 to 2; slot 63 is then filled with a fresh mark.
        for (std::int32_t s = row; s < kSlots - 1; ++s) slots[s] = slots[s + 1];
        slots[kSlots - 1] = FxPatchSlot{-1, -1};
    }
    // Stopped and deleted only after leaving the table, so the mix thread can no longer find the
    // instance there.
    if (engineRunning != 0) StopFxInstance(gone.module, gone.instance);
    DeleteFxInstance(gone.module, gone.instance);
    // The switch goes off with the patch's last effect.
    if (used == 1) SetFxPatchSwitch(track, k.kind, 0);
    sessionModified = 1;
}

// Every instance of one channel's patch deleted, its switch off.
void clearChannel(const PatchKind& k, std::int32_t track) {
    // The caller must pass a track of 54 or more for the final-resolution patch, or the index
    // would be negative.
    const std::int32_t index = k.kind == 2 ? track - 54 : track;
    FxPatchSlot* slots = slotsOf(k, index);
    if (engineRunning != 0) activeFlag(k, index) = 0;
    // Counted before the loop, which marks slots empty from the front; a count taken afterwards
    // would be 0.
    const std::int32_t used = usedSlots(slots);
    for (std::int32_t s = 0; s < used; ++s) {
        const FxPatchSlot gone = slots[s];
        ReleaseFxUse(gone.module);
        {
            // The lock is held only while one slot is marked. Slot 0 goes first, so any walk that
            // stops at the first -1 sees an empty patch from then on.
            std::lock_guard<plat::Lock> hold(fxPatchLock);
            slots[s].module = -1;
            slots[s].instance = -1;
        }
        if (engineRunning != 0) StopFxInstance(gone.module, gone.instance);
        DeleteFxInstance(gone.module, gone.instance);
    }
    SetFxPatchSwitch(track, k.kind, 0);
}

// The scope is chosen in this order: one channel if the caller insists, every channel with Ctrl
// held, all selected channels if the given one is among them, otherwise just the given one. One
// undo state covers them all.
void clear(const PatchKind& k, std::int32_t track, std::int32_t oneChannel) {
    if (k.kind == 2) track = outputTrack(track);
    if (track < 0 || track >= 66) return;
    storeUndo(k.clearLabel);
    resetList(listOf(k));
    // Final-resolution clears loop over tracks 54 to 65, the others over 0 to 65.
    const std::int32_t first = k.kind == 2 ? 54 : 0;
    const auto selected = [&](std::int32_t t) {
        // Outputs and mixer channels keep their selections in separate tables.
        return k.kind == 2 ? trackSelection.numberSelected[t] != 0 : mixerSelection[t] != 0;
    };
    if (oneChannel != 0) {
        clearChannel(k, track);
    } else if (IsKeyDown(plat::kVkControl) != 0) {
        for (std::int32_t t = first; t < 66; ++t) clearChannel(k, t);
    } else if (selected(track)) {
        for (std::int32_t t = first; t < 66; ++t)
            if (selected(t)) clearChannel(k, t);
    } else {
        clearChannel(k, track);
    }
    sessionModified = 1;
}

void move(const PatchKind& k, std::int32_t up) {
    SelectedSlot at;
    if (!selectedSlot(k, trackOrder[std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1)], at)) return;
    const std::int32_t used = at.used, row = at.row;
    FxPatchSlot* slots = at.slots;
    const plat::WindowH list = at.list;
    const std::int32_t other = up != 0 ? row - 1 : row + 1;
    // Stops at both ends. Row 0 can't go up, and the last effect can't go down, since its target
    // would be the end row, which has to stay last.
    if (other < 0 || other >= used) return;
    deleteRow(list, row);
    // Inserting at the target index works in both directions because the row has already been
    // taken out: moving A down in A, B, C leaves B, C, and inserting at 1 gives B, A, C. The name
    // must be read before the slots are swapped.
    insertRow(list, other, moduleName(slots[row].module));
    selectRow(list, other);
    {
        std::lock_guard<plat::Lock> hold(fxPatchLock);
        std::swap(slots[row], slots[other]);
    }
    sessionModified = 1;
}

// Row -1 means the row selected in the view. An out-of-range track is moved to the nearest valid
// one, while the end row or a row past it opens nothing.
void openEditor(const PatchKind& k, std::int32_t row, std::int32_t track) {
    track = k.kind == 2 ? outputTrack(track) : std::clamp(track, 0, 65);
    const std::int32_t index = k.kind == 2 ? track - 54 : track;
    FxPatchSlot* slots = slotsOf(k, index);
    if (row == -1) row = selectedRow(listOf(k), 0);
    if (row < 0 || row >= usedSlots(slots)) return;
    OpenFxEditor(slots[row].module, slots[row].instance, track, k.view->hwnd, k.kind == 2 ? 1 : 0);
}

}  // namespace

FxModuleIndex GetSelectedFxChoice(std::int32_t quiet) {
    const plat::WindowH list = fxChoicesView.listHwnd;
    const std::int32_t row = selectedRow(list, quiet);
    if (row < 0) return -1;
    // The module number comes from the row's item data, so it doesn't depend on the order in which
    // FX Choices lists its rows.
    const auto module = static_cast<std::int32_t>(plat::sendMessage(list, plat::kListGetItemData, plat::WParam(row), 0));
    return module >= 0 && module < fxModuleCount ? module : -1;
}

std::int32_t AddPreFx(std::int32_t track, FxModuleIndex module, std::int32_t openEditor) {
    return add(kPre, track, module, openEditor);
}
std::int32_t AddPostFx(std::int32_t track, FxModuleIndex module, std::int32_t openEditor) {
    return add(kPost, track, module, openEditor);
}
std::int32_t AddFinalResFx(std::int32_t track, FxModuleIndex module, std::int32_t openEditor) {
    return add(kFinal, track, module, openEditor);
}
void RemovePreFx(std::int32_t track) { removeSelected(kPre, track); }
void RemovePostFx(std::int32_t track) { removeSelected(kPost, track); }
void RemoveFinalResFx(std::int32_t track) { removeSelected(kFinal, track); }
void ClearPreFx(std::int32_t track, std::int32_t oneChannel) { clear(kPre, track, oneChannel); }
void ClearPostFx(std::int32_t track, std::int32_t oneChannel) { clear(kPost, track, oneChannel); }
// There is no one-channel form here, so Ctrl and the output selection always count.
void ClearFinalResFx(std::int32_t track) { clear(kFinal, track, 0); }
void MovePreFx(std::int32_t up) { move(kPre, up); }
void MovePostFx(std::int32_t up) { move(kPost, up); }
void MoveFinalResFx(std::int32_t up) { move(kFinal, up); }
void OpenPreFxEditor(std::int32_t row, std::int32_t track) { openEditor(kPre, row, track); }
void OpenPostFxEditor(std::int32_t row, std::int32_t track) { openEditor(kPost, row, track); }
void OpenFinalResFxEditor(std::int32_t row, std::int32_t track) { openEditor(kFinal, row, track); }

// Writes the static and the current parameter together, so the two agree after a change. Turning
// off also ends a bypass; channels outside the mixer are ignored.
void SetFxPatchSwitch(std::int32_t channel, std::int32_t kind, std::int32_t on) {
    if (channel < 0 || channel >= kMixerChannels) return;
    const std::int32_t param = switchParam(channel, kind);
    if (on != 0) {
        if (mixerStaticParams[channel][param] != 0) return;  // on or bypassed stays
        mixerStaticParams[channel][param] = mixerParams[channel][param] = 1;
    } else {
        mixerStaticParams[channel][param] = mixerParams[channel][param] = 0;
    }
    RedrawMixerParam(channel, param);
}

void ClearAllFxPatches() {
    for (auto* table : {prePatchSlots, postPatchSlots})
        for (std::int32_t c = 0; c < 66; ++c)
            for (std::int32_t s = 0; s < kSlots && table[c][s].module != -1; ++s)
                DeleteFxInstance(table[c][s].module, table[c][s].instance);
    for (auto& output : finalResPatchSlots)
        for (std::int32_t s = 0; s < kSlots && output[s].module != -1; ++s)
            DeleteFxInstance(output[s].module, output[s].instance);
    {
        std::lock_guard<plat::Lock> hold(fxPatchLock);
        // Each table decays to a pointer to its rows, so table[c] is still an array and the inner
        // loop resets all its slots, not only the used ones.
        for (auto* table : {prePatchSlots, postPatchSlots})
            for (std::int32_t c = 0; c < 66; ++c)
                for (FxPatchSlot& s : table[c]) s = FxPatchSlot{-1, -1};
        for (auto& output : finalResPatchSlots)
            for (FxPatchSlot& s : output) s = FxPatchSlot{-1, -1};
    }
    for (std::int32_t i = 0; i < kMaxFxModules; ++i) {
        fxModules.missingName[i][0] = '\0';
        // Back to the identity mapping, where saved module number i means module i.
        fxModules.sessionRemap[i] = i;
    }
    resetList(fxPrePatchesView.listHwnd);
    resetList(fxPostPatchesView.listHwnd);
    resetList(fxFinalResPatchesView.listHwnd);
    // Resets all uses at once, where single removals call ReleaseFxUse for each instance.
    ResetFxUses();
    sessionModified = 1;
}
