// The three walks over the automation lists: the engine walk the mix thread
// runs at each due position, the display walk that moves the mixer views and
// control surfaces along during play, and the refresh of the shown values at a
// cursor position; the chases that prepare them at a start position.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/locks.h"
#include "app/main_window.h"
#include "engine/gain_stages.h"
#include "engine/mix_rings.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/automation_internal.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/ui/send_post.h"
#include "plugins/fx_modules.h"
#include "session/session_tables.h"
#include "sync/stations.h"
#include "views/multitrack.h"

// Plays position-ordered automation lists into the engine, the shown mixer values and the control
// surfaces. A chase replays what lies at or before a start position and stores, per track, the
// position and index of the next entry; the engine and display walks then continue from their own
// stored pairs. Returns carry a second engine pair, because their parameters 0 to 7 are walked
// separately as aux-master parameters. The lists and pairs are shared under automationLock, while
// posts to the window and surfaces are made after it is released.
AutomationNext automationDisplayNext[66]{};
// The list ends at the first -1, so it starts out empty. The slot beyond the 66 tracks leaves room
// for that end mark when all of them are active.
std::int32_t automationActiveTracks[67] = {-1};
// Parameter, track, control, module, instance, minimum and maximum of the last entry applied to
// the hot track by RebuildShownValues. All are -1 when there was none, and the last five are -1
// for an entry that is not a plug-in's.
std::int32_t hotTrackAutomationType[7] = {-1, -1, -1, -1, -1, -1, -1};

namespace {

// Stored as a position, it means that the walk has nothing left to play.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

std::int32_t Playable(std::int32_t slope) { return slope <= 0 ? 1 : slope; }

bool IsReturn(std::int32_t track) { return track >= 48 && track < 54; }

// The engine's pairs; the mix thread reads the position without the lock.
void SetEngineNext(std::int32_t track, std::uint32_t position, std::uint32_t index) {
    channelMix[track].automationIndex = index;
    std::atomic_ref<std::uint32_t>(channelMix[track].automationNext).store(position, std::memory_order_relaxed);
}
// bus counts from 0 and is the return's track number less 48, so track 50 uses bus 2.
void SetAuxMasterNext(std::int32_t bus, std::uint32_t position, std::uint32_t index) {
    auxMasterAutomationIndex[bus] = index;
    std::atomic_ref<std::uint32_t>(auxMasterAutomationNext[bus]).store(position, std::memory_order_relaxed);
}

// Points all walks of the track at the same entry, even one that a given engine walk does not
// play. That walk passes over it and stores the first later entry of its own.
void SetAllNext(std::int32_t track, std::uint32_t position, std::uint32_t index) {
    SetEngineNext(track, position, index);
    automationDisplayNext[track] = AutomationNext{position, index};
    if (IsReturn(track)) SetAuxMasterNext(track - 48, position, index);
}

// An effect-patch switch that points at an empty patch shows 0.
std::int32_t ShownValue(std::int32_t track, const AutomationEntry& e) {
    // A switch that is already off needs no patch lookup. For the others the first slot decides:
    // module -1 there means an empty patch.
    if (e.value == 0) return e.value;
    const FxPatchSlot* patch = nullptr;
    switch (channelKinds[track]) {
        case kChannelInput:
            if (e.param == kInParamPreFxSwitch) patch = prePatchSlots[track];
            else if (e.param == kInParamPostFxSwitch) patch = postPatchSlots[track];
            break;
        case kChannelReturn:
            if (e.param == 13) patch = prePatchSlots[track];
            else if (e.param == 14) patch = postPatchSlots[track];
            break;
        default:
            if (e.param == 1) patch = prePatchSlots[track];
            else if (e.param == 2) patch = postPatchSlots[track];
            else if (e.param == 3) patch = finalResPatchSlots[track - 54];
            break;
    }
    return patch != nullptr && patch[0].module == -1 ? 0 : e.value;
}

enum class Walk { kChase, kRenderChase, kEngine };

// What the chases and the engine walk do with a due entry. The engine walk
// runs on the mix thread, which never waits for the module block.
void PlayEntry(std::int32_t track, const AutomationEntry& e, Walk walk) {
    if (e.param == kPluginAutomationParam) {
        if (walk == Walk::kRenderChase) SendFxAutoSetValue(e.module, e.instance, track, e.control, e.value);
        else SendFxAutoPlayValue(e.module, e.instance, track, e.control, e.value,
                                 walk == Walk::kEngine ? kFxKeepIfBusy : kFxWaitForBlock);
        return;
    }
    // The parameter indexes mixerAutomationParams below, so anything outside the mixer's range is
    // dropped here.
    if (e.param < 0 || e.param >= kPluginAutomationParam) return;
    std::atomic_ref<std::int32_t>(mixerAutomationParams[track][e.param]).store(e.value, std::memory_order_relaxed);
    ApplyAutomationValue(0, track, e.param, e.value, e.minimum, e.maximum, Playable(e.slope));
}

// Replays every entry up to and including position, so the last one for each parameter decides its
// value. With entries at 0, 1000 and 5000 and a start at 1000, the first two are played and the
// next pair becomes position 5000, index 2.
void Chase(std::uint32_t position, bool render) {
    SupersedeKeptFxAutoValues(-1);
    // Runs before automationLock is taken below, because the refresh takes that lock itself. It
    // shows the values at the MultiTrack cursor, which need not be the chase position.
    if (automationOffsetMode == 0) RefreshAutomationState(mtCursor.cursor, 0);
    // The engine starts from the static mix, and the offsets or the replayed entries then go on
    // top. Copying later would wipe them out.
    std::memcpy(mixerEngineParams, mixerStaticParams, sizeof(MixerBank));
    if (automationOffsetMode != 0) UpdateAutomationOffsets(-1);
    for (auto& record : mixerAutomationParams)
        for (std::int32_t& word : record) word = -1;
    if (render) BeginFxAutomation(-1);
    std::lock_guard<plat::Lock> hold(automationLock);
    std::int32_t active = 0;
    for (std::int32_t t = 0; t < kAutomatedChannels; ++t) {
        // Cleared before the checks, so a track with an empty list, or with automation disabled,
        // keeps no pair from an earlier run.
        SetAllNext(t, kNone, 0);
        const AutomationList& list = AutomationListOf(-1, t);
        if (list.entries == nullptr || list.count == 0 || automationDisabled != 0) continue;
        automationActiveTracks[active++] = t;
        for (std::int32_t i = 0; i < list.count; ++i) {
            const AutomationEntry& e = list.entries[i];
            if (e.position > position) {
                SetAllNext(t, e.position, std::uint32_t(i));
                break;
            }
            PlayEntry(t, e, render ? Walk::kRenderChase : Walk::kChase);
        }
    }
    automationActiveTracks[active] = -1;
    lastAutomationWrite = AutomationWriteMark{};
}

// One engine walk from a stored pair; auxMaster selects the aux-master
// parameters 0-7 of a return, else they are passed over on returns.
void Advance(std::int32_t track, std::uint32_t& due, std::uint32_t& index, bool auxMaster) {
    // The walk starts from the stored due position, not from the play position, so the caller must
    // call it when that position is reached. With due 1000 at index 1 and entries 1 to 3 at 1000,
    // 1000 and 1480, it plays 1 and 2 and stores 1480 with index 3.
    std::lock_guard<plat::Lock> hold(automationLock);
    const std::uint32_t at = std::atomic_ref<std::uint32_t>(due).load(std::memory_order_relaxed);
    if (at == kNone) return;
    const AutomationList& list = AutomationListOf(-1, track);
    const bool returnTrack = IsReturn(track);
    for (std::uint32_t i = index; list.entries != nullptr && i <= std::uint32_t(list.count); ++i) {
        if (i == std::uint32_t(list.count)) break;
        const AutomationEntry& e = list.entries[i];
        const bool masterParam = returnTrack && e.param >= 0 && e.param <= 7;
        // Tested before the position, so the stored next entry is one this walk plays. On a return
        // with parameter 5 at 2000 and parameter 45 at 3000, the track walk stores 3000 and the
        // aux-master walk 2000.
        if (auxMaster ? !masterParam : masterParam) continue;
        if (e.position > at) {
            index = i;
            std::atomic_ref<std::uint32_t>(due).store(e.position, std::memory_order_relaxed);
            return;
        }
        if (auxMaster && e.param == kPluginAutomationParam) continue;
        PlayEntry(track, e, Walk::kEngine);
    }
    index = 0;
    std::atomic_ref<std::uint32_t>(due).store(kNone, std::memory_order_relaxed);
}

// Appends the track unless it is already listed and moves the end mark behind it. A full list is
// left as it is, which keeps the end mark inside the array.
void AddActiveTrack(std::int32_t track) {
    std::int32_t i = 0;
    while (i < kAutomatedChannels && automationActiveTracks[i] != -1) {
        if (automationActiveTracks[i] == track) return;
        ++i;
    }
    if (i >= kAutomatedChannels) return;
    automationActiveTracks[i] = track;
    automationActiveTracks[i + 1] = -1;
}

bool FilterApplies(std::int32_t track) {
    return automationTypeFilter != 0 && channelKinds[track] == automationFilterType[1];
}

}  // namespace

void AutomationListChanged(std::int32_t track) {
    lastAutomationWrite = AutomationWriteMark{};
    // With the engine stopped the pairs are left alone; a chase sets them again at the next start
    // position.
    if (engineRunning.load(std::memory_order_relaxed) == 0) return;
    // The display walk seeks its next entry from the play position again.
    const std::uint32_t at = playCursor.load(std::memory_order_relaxed);
    const AutomationList& list = AutomationListOf(-1, track);
    AutomationNext next{};
    // Only entries strictly after the play position count, so one exactly at it is not shown a
    // second time.
    for (std::int32_t i = 0; list.entries != nullptr && i < list.count; ++i)
        if (list.entries[i].position > at) {
            next = AutomationNext{list.entries[i].position, std::uint32_t(i)};
            break;
        }
    automationDisplayNext[track] = next;
    // An engine index past a shortened list ends that walk rather than reading beyond it.
    if (channelMix[track].automationIndex > std::uint32_t(list.count)) SetEngineNext(track, kNone, 0);
    if (IsReturn(track) && auxMasterAutomationIndex[track - 48] > std::uint32_t(list.count))
        SetAuxMasterNext(track - 48, kNone, 0);
}

void ChaseAutomation(std::uint32_t position) { Chase(position, false); }

void ChaseAutomationForRender(std::uint32_t position) { Chase(position, true); }

void AdvanceTrackAutomation(std::int32_t track) {
    if (!IsMixerTrack(track)) return;
    Advance(track, channelMix[track].automationNext, channelMix[track].automationIndex, false);
}

void AdvanceAuxMasterAutomation(std::int32_t returnTrack) {
    if (!IsReturn(returnTrack)) return;
    const std::int32_t bus = returnTrack - 48;
    Advance(returnTrack, auxMasterAutomationNext[bus], auxMasterAutomationIndex[bus], true);
}

// Hands out the entries Advance would play, in the same order, and moves the pair on just as it
// does. The result is the number taken, or -1 when the track does not fit, room runs out or
// playsAhead refuses an entry. It takes no lock itself, unlike Advance.
std::int32_t TakeDueAutomation(std::int32_t track, bool auxMaster, bool (*playsAhead)(std::int32_t, AutomationParamId),
                               AutomationEntry* out, std::uint32_t room) {
    if (auxMaster ? !IsReturn(track) : !IsMixerTrack(track)) return -1;
    std::uint32_t& due = auxMaster ? auxMasterAutomationNext[track - 48] : channelMix[track].automationNext;
    std::uint32_t& index = auxMaster ? auxMasterAutomationIndex[track - 48] : channelMix[track].automationIndex;
    const std::uint32_t at = std::atomic_ref<std::uint32_t>(due).load(std::memory_order_relaxed);
    if (at == kNone) return 0;
    const AutomationList& list = AutomationListOf(-1, track);
    const bool returnTrack = IsReturn(track);
    std::uint32_t taken = 0;
    // The entries the advance would pass over or play, in its order.
    for (std::uint32_t i = index; list.entries != nullptr && i < std::uint32_t(list.count); ++i) {
        const AutomationEntry& e = list.entries[i];
        const bool masterParam = returnTrack && e.param >= 0 && e.param <= 7;
        if (auxMaster ? !masterParam : masterParam) continue;
        if (e.position > at) {
            index = i;
            std::atomic_ref<std::uint32_t>(due).store(e.position, std::memory_order_relaxed);
            return static_cast<std::int32_t>(taken);
        }
        if (auxMaster && e.param == kPluginAutomationParam) continue;
        // Leaves the stored pair untouched, so the whole due group can still be played by Advance.
        // Entries already copied to out must then be ignored, or they would play twice.
        if (taken == room || !playsAhead(track, e.param)) return -1;
        out[taken++] = e;
    }
    index = 0;
    std::atomic_ref<std::uint32_t>(due).store(kNone, std::memory_order_relaxed);
    return static_cast<std::int32_t>(taken);
}

void PlayTakenAutomation(std::int32_t track, const AutomationEntry& entry) { PlayEntry(track, entry, Walk::kEngine); }

// Collects the final value of each mixer parameter first and applies it once, where Chase plays
// every entry in turn. Plug-in entries are still sent one by one, in list order.
void ChaseTrackAutomation(std::int32_t track, std::uint32_t position) {
    if (!IsMixerTrack(track)) return;
    const std::int32_t kind = channelKinds[track];
    std::int32_t pending[kChannelParams];
    std::int32_t slopes[kChannelParams];
    SupersedeKeptFxAutoValues(track);
    BeginFxAutomation(track);
    for (std::int32_t p = 0; p < kChannelParams; ++p) {
        slopes[p] = 1;
        // In offset mode the static value is shifted by how far the offset lies from the default:
        // static 100, offset 120 and default 100 give 120, or 110 if that is the maximum. The sum
        // is 64-bit so that it cannot overflow before the clamp.
        std::int64_t v = mixerStaticParams[track][p];
        if (automationOffsetMode != 0)
            v = std::clamp<std::int64_t>(v + mixerOffsetParams[track][p] - kindParamDefault[kind][p],
                                         kindParamMin[kind][p], kindParamMax[kind][p]);
        // -1 marks a parameter with nothing to send. Values the engine already has are skipped,
        // unless an entry below sets the parameter.
        pending[p] = EngineValue(track, p) != v ? std::int32_t(v) : -1;
    }
    {
        std::lock_guard<plat::Lock> hold(automationLock);
        SetEngineNext(track, kNone, 0);
        automationDisplayNext[track] = AutomationNext{};
        if (IsReturn(track)) SetAuxMasterNext(track - 48, kNone, 0);
        const AutomationList& list = AutomationListOf(-1, track);
        if (list.entries != nullptr && list.count != 0 && automationDisabled == 0) {
            AddActiveTrack(track);
            for (std::int32_t i = 0; i < list.count; ++i) {
                const AutomationEntry& e = list.entries[i];
                if (e.position > position) {
                    SetAllNext(track, e.position, std::uint32_t(i));
                    break;
                }
                if (e.param == kPluginAutomationParam) {
                    SendFxAutoSetValue(e.module, e.instance, track, e.control, e.value);
                } else if (e.param >= 0 && e.param < kPluginAutomationParam) {
                    pending[e.param] = e.value;
                    slopes[e.param] = Playable(e.slope);
                }
            }
        }
    }
    // The entries' slopes are used only while live input runs; otherwise each value is applied
    // with a slope of 1.
    const bool live = engineState.load(std::memory_order_relaxed) == kEngineLiveInput;
    const std::int32_t strip = GetMixerViewIndex(track);
    for (std::int32_t p = 0; p < kChannelParams; ++p) {
        if (pending[p] == -1) continue;
        // Both banks are written together, so a later RefreshAutomationState does not take this
        // value for an undrawn change.
        mixerParams[track][p] = mixerDrawnParams[track][p] = pending[p];
        std::atomic_ref<std::int32_t>(mixerAutomationParams[track][p]).store(pending[p], std::memory_order_relaxed);
        ApplyAutomationValue(0, track, p, pending[p], kindParamMin[kind][p], kindParamMax[kind][p],
                             live ? slopes[p] : 1);
        RedrawMixerParam(strip, p);
        PostCtrlOut(0, track, p, pending[p]);
    }
    lastAutomationWrite = AutomationWriteMark{};
    RefreshFxAutomationPatches(track);
}

namespace {

// The shown values from the static mix and the entries due at position; under
// automationLock, which the display walk holds while it writes the same banks.
void RebuildShownValues(std::uint32_t position) {
    // Starting from the static mix returns parameters without an entry at or before position to
    // their static values, as when the cursor moves back ahead of the first entry.
    std::memcpy(mixerParams, mixerStaticParams, sizeof(MixerBank));
    for (auto& record : mixerAutomationParams)
        for (std::int32_t& word : record) word = -1;
    for (std::int32_t& w : hotTrackAutomationType) w = -1;
    const std::int32_t hotTrackNumber = RowTrack(hotTrack.hotRow);
    for (std::int32_t t = 0; t < kAutomatedChannels; ++t) {
        const AutomationList& list = AutomationListOf(-1, t);
        const bool filtered = FilterApplies(t);
        for (std::int32_t i = 0; list.entries != nullptr && i < list.count && list.entries[i].position <= position; ++i) {
            const AutomationEntry& e = list.entries[i];
            // Entries hidden by the filter are not applied either, so their parameters show the
            // static value or that of an earlier matching entry.
            if (filtered && !AutomationFilterMatches(e, channelKinds[t], automationFilterType[0], automationFilterType[1]))
                continue;
            const std::int32_t v = ShownValue(t, e);
            if (e.param == kPluginAutomationParam) SendFxAutoSetValue(e.module, e.instance, t, e.control, v);
            else if (e.param >= 0 && e.param < kPluginAutomationParam) mixerParams[t][e.param] = mixerAutomationParams[t][e.param] = v;
            else continue;
            if (t != hotTrackNumber) continue;
            const bool plugin = e.param == kPluginAutomationParam;
            const std::int32_t type[7] = {e.param,
                                          t,
                                          plugin ? e.control : -1,
                                          plugin ? e.module : -1,
                                          plugin ? e.instance : -1,
                                          plugin ? e.minimum : -1,
                                          plugin ? e.maximum : -1};
            // Overwritten by each applied entry, so the last one in list order remains.
            std::memcpy(hotTrackAutomationType, type, sizeof type);
        }
    }
}

}  // namespace

// Rebuilds the shown mix at a position, then redraws and posts only what differs from the values
// last drawn. While live input runs it chases the automated tracks instead, which also changes
// what the engine plays. It does nothing when automation is disabled or in offset mode.
std::int32_t RefreshAutomationState(std::uint32_t position, std::int32_t redraw) {
    if (automationDisabled != 0 || automationOffsetMode != 0) return 0;
    if (engineState.load(std::memory_order_relaxed) == kEngineLiveInput) {
        // The live strips run: each automated track is chased again under engineLock.
        std::memcpy(mixerParams, mixerStaticParams, sizeof(MixerBank));
        for (auto& record : mixerAutomationParams)
            for (std::int32_t& word : record) word = -1;
        BeginFxAutomation(-1);
        for (std::int32_t& w : hotTrackAutomationType) w = -1;
        for (std::int32_t t = 0; t < kAutomatedChannels; ++t) {
            bool any = false;
            {
                // This lock is released before engineLock is taken. ChaseTrackAutomation takes
                // automationLock inside engineLock, and nesting them the other way round here
                // could deadlock.
                std::lock_guard<plat::Lock> hold(automationLock);
                any = AutomationListOf(-1, t).count != 0;
            }
            if (!any) continue;
            std::lock_guard<plat::Lock> engine(engineLock);
            ChaseTrackAutomation(t, position);
        }
        return 0;
    }
    BeginFxAutomation(-1);
    struct Changed {
        std::int32_t channel, param, value;
    };
    std::vector<Changed> changed;
    {
        std::lock_guard<plat::Lock> hold(automationLock);
        RebuildShownValues(position);
    }
    // The views redraw what differs from what they drew; the control surfaces follow.
    RedrawAllMixerStrips(redraw);
    {
        std::lock_guard<plat::Lock> hold(automationLock);
        // Runs after the redraw: marking the values as drawn any earlier would leave the redraw no
        // difference to find. The changes are copied out so that the surfaces are served without
        // the lock.
        for (std::int32_t c = 0; c < kMixerChannels; ++c)
            for (std::int32_t p = 0; p < kChannelParams; ++p)
                if (mixerDrawnParams[c][p] != mixerParams[c][p]) {
                    mixerDrawnParams[c][p] = mixerParams[c][p];
                    changed.push_back({c, p, mixerParams[c][p]});
                }
    }
    for (const Changed& c : changed) PostCtrlOut(0, c.channel, c.param, c.value);
    RefreshFxAutomation(-1);
    return 0;
}

// Shows every entry passed since the last call, without applying mixer values to the engine; the
// engine walk does that.
void DispatchAutomationDisplay() {
    if (automationOffsetMode != 0) return;
    // Shows an earlier walk kept while the block was taken.
    DeliverKeptFxAutoValues();
    struct Shown {
        std::int32_t track, param, value;
    };
    // Posts follow the lock's release; a pass that fills this leaves the rest to the next one.
    static constexpr std::int32_t kMaxShown = 512;
    Shown shown[kMaxShown];
    std::int32_t n = 0;
    {
        std::lock_guard<plat::Lock> hold(automationLock);
        const std::uint32_t position = playCursor.load(std::memory_order_relaxed);
        for (std::int32_t a = 0; a < kAutomatedChannels && automationActiveTracks[a] != -1 && n < kMaxShown; ++a) {
            const std::int32_t t = automationActiveTracks[a];
            AutomationNext& d = automationDisplayNext[t];
            // Tracks whose next entry is still ahead cost only this test, and their lists are not
            // looked up.
            if (d.position == kNone || d.position > position) continue;
            const AutomationList& list = AutomationListOf(-1, t);
            std::uint32_t i = d.index;
            for (; list.entries != nullptr && i < std::uint32_t(list.count) && n < kMaxShown; ++i) {
                const AutomationEntry& e = list.entries[i];
                if (e.position > position) break;
                const std::int32_t v = ShownValue(t, e);
                if (e.param == kPluginAutomationParam) {
                    SendFxAutoShowValue(e.module, e.instance, t, e.control, v, kFxKeepIfBusy);
                } else if (e.param >= 0 && e.param < kPluginAutomationParam) {
                    std::atomic_ref<std::int32_t>(mixerParams[t][e.param]).store(v, std::memory_order_relaxed);
                    std::atomic_ref<std::int32_t>(mixerDrawnParams[t][e.param]).store(v, std::memory_order_relaxed);
                }
                // Entries for one parameter are not merged, so three passed in one call give three
                // posts, the newest last.
                shown[n++] = Shown{t, e.param, v};
            }
            // If the buffer filled up, entry i is already due. Storing it as the next one lets the
            // following pass resume there, and tracks not reached in this pass keep their old
            // pairs.
            if (list.entries == nullptr || i >= std::uint32_t(list.count)) d = AutomationNext{};
            else d = AutomationNext{list.entries[i].position, i};
        }
    }
    for (std::int32_t k = 0; k < n; ++k) {
        // Posted rather than sent, so this walk does not wait for the window to redraw.
        plat::postMessage(mainHwnd, MsgRedrawMixerParam, plat::WParam(GetMixerViewIndex(shown[k].track)),
                          plat::LParam(shown[k].param));
        PostCtrlOut(0, shown[k].track, shown[k].param, shown[k].value);
    }
}
