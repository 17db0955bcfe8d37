// Solo: per-channel counts of reasons to stay audible, kept by the solo
// switches so that a soloed output keeps its feeders and a Shift solo keeps the
// returns; the hot-track solo; and the MultiTrack solo lamp.
#include <atomic>

#include "app/input_state.h"
#include "app/worker_threads.h"
#include "engine/engine_preparation.h"
#include "engine/gain_stages.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/base/thread.h"
#include "platform/ui/messages.h"
#include "session/session_tables.h"
#include "sync/stations.h"
#include "views/multitrack.h"

// Counts solos at three levels: totals that decide whether anything is soloed, a count per
// channel, and the static solo switches. SoloChannelOn and SoloChannelOff raise and lower the
// counts, and both end in ApplySoloState, which turns the totals into the bus state and the lamp.
// RebuildSolos recounts from the switches, while ClearAllSolos zeroes counts and switches
// together. The hot-track solo drives the same pair through SetSoloSwitch, but holds
// ApplySoloState off while it is active, so it sets the bus state and the button itself.
std::atomic<std::int32_t> soloCount{};
// Output solos have their own total because soloCount includes them only while soloMode is 0.
std::atomic<std::int32_t> outputSoloCount{};
// While nonzero, ApplySoloState returns at once and leaves the bus state and the lamp alone.
std::atomic<std::int32_t> soloFollowsHotTrack{0};
// Strip position of the solo the hot track holds, or -1 for none; it is a view position, not a
// channel number.
std::int32_t hotSoloPosition = -1;
// Remembers the lamp state last applied, so the blink user is added and removed once per change.
std::atomic<std::int32_t> soloLampLit{};
// Set around a programmed switch-off, so that a held Ctrl does not turn it into a clear of every
// solo.
std::int32_t soloCtrlClearSuppressed{};

namespace {

// Relaxed order is enough for the count itself; it does not order other data for readers.
void Raise(std::atomic<std::int32_t>& count) { count.fetch_add(1, std::memory_order_relaxed); }
// Counts never go below zero.
void Lower(std::atomic<std::int32_t>& count) {
    // A failed exchange reloads v, so the zero test is repeated on the fresh count before the next
    // try.
    std::int32_t v = count.load(std::memory_order_relaxed);
    while (v > 0 && !count.compare_exchange_weak(v, v - 1, std::memory_order_relaxed)) {
    }
}
void Step(std::atomic<std::int32_t>& count, bool up) { up ? Raise(count) : Lower(count); }

// Moves the state only if it still equals from, so a change made meanwhile by another thread is
// not overwritten.
void MoveBusState(std::int32_t from, std::int32_t to) {
    std::int32_t expected = from;
    soloBusState.compare_exchange_strong(expected, to, std::memory_order_relaxed);
}


// The channels an output solo keeps audible: output k's own feeders (inputs and
// returns assigned to it, and through its XY switches the XY-panned ones), the
// outputs it submixes into, and the outputs that feed it with their feeders.
void StepOutputPath(std::int32_t k, bool up) {
    // Applies one step to each input and return that reaches output i, by direct assignment or by
    // XY pan.
    auto feeders = [up](std::int32_t i) {
        bool xy = false;
        for (std::int32_t p = 28; p <= 33; ++p) xy = xy || mixerStaticParams[54 + i][p] != 0;
        for (std::int32_t c = 0; c < 48; ++c)
            if (mixerStaticParams[c][74 + i] != 0 || (xy && mixerStaticParams[c][101] != 0)) Step(soloCounts[c], up);
        for (std::int32_t c = 48; c < 54; ++c)
            if (mixerStaticParams[c][15 + i] != 0 || (xy && mixerStaticParams[c][42] != 0)) Step(soloCounts[c], up);
    };
    // Counts are steps, not flags: a channel feeding both k and an output submixed into k is
    // stepped twice. Raising and lowering cancel when the assignments are the same at both calls.
    for (std::int32_t i = 0; i < 12; ++i) {
        if (i == k) {
            feeders(i);
            continue;
        }
        // Output k plays on through this one, so it must stay audible too, but its other feeders
        // are not stepped.
        if (mixerStaticParams[54 + k][4 + i] != 0) Step(soloCounts[54 + i], up);
        if (mixerStaticParams[54 + i][4 + k] != 0) {
            Step(soloCounts[54 + i], up);
            feeders(i);
        }
    }
}

void ShowSoloButton(std::int32_t pressed) { DrawMtSoloButton(pressed); }

}  // namespace

void SoloChannelOn(std::int32_t position) {
    // Position -1 counts a solo that belongs to no strip: the total changes, but no channel count
    // does.
    if (position == -1) {
        Raise(soloCount);
        ApplySoloState();
        return;
    }
    const std::int32_t c = ChannelAtStrip(position);
    if (c < 0) return;
    if (channelKinds[c] != kChannelOutput) {
        Raise(soloCounts[c]);
        Raise(soloCount);
        if (channelKinds[c] == kChannelReturn) Raise(returnSoloCount);
        if (IsKeyDown(plat::kVkShift) != 0) {
            for (std::int32_t r = 48; r < 54; ++r) {
                std::int32_t zero = 0;
                // Raises a return from 0 to 1 and leaves higher counts alone, so repeated Shift
                // solos do not pile up.
                if (r != c) soloCounts[r].compare_exchange_strong(zero, 1, std::memory_order_relaxed);
            }
        }
    } else {
        Raise(soloCounts[c]);
        Raise(outputSoloCount);
        // In mode 0 an output solo also counts as a channel solo and must keep its whole signal
        // path audible.
        if (soloMode == 0) {
            Raise(soloCount);
            StepOutputPath(c - 54, true);
        }
    }
    ApplySoloState();
}

void SoloChannelOff(std::int32_t position) {
    // Ctrl with a solo switch-off clears all solos instead of just this one.
    if (soloCtrlClearSuppressed == 0 && IsKeyDown(plat::kVkControl) != 0) {
        ClearAllSolos(1);
        return;
    }
    if (position == -1) {
        Lower(soloCount);
        ApplySoloState();
        return;
    }
    const std::int32_t c = ChannelAtStrip(position);
    if (c < 0) return;
    if (channelKinds[c] != kChannelOutput) {
        Lower(soloCounts[c]);
        Lower(soloCount);
        if (channelKinds[c] == kChannelReturn) Lower(returnSoloCount);
        // The last solo also releases the returns a Shift solo kept.
        if (soloCount.load(std::memory_order_relaxed) == 0)
            for (std::int32_t r = 48; r < 54; ++r) Lower(soloCounts[r]);
    } else {
        Lower(soloCounts[c]);
        Lower(outputSoloCount);
        if (soloMode == 0) {
            Lower(soloCount);
            StepOutputPath(c - 54, false);
        }
    }
    ApplySoloState();
}

void RebuildSolos() {
    // The totals and the hot-track flag are reset before ApplySoloState, which then puts the lamp
    // out; the switches that are on are counted afresh below.
    soloCount = 0;
    returnSoloCount = 0;
    outputSoloCount = 0;
    soloFollowsHotTrack = 0;
    ApplySoloState();
    for (auto& count : soloCounts) count.store(0, std::memory_order_relaxed);
    for (std::int32_t c = 0; c < kMixerChannels; ++c)
        if (mixerParams[c][SoloParamOfKind(channelKinds[c])] != 0) SoloChannelOn(GetMixerViewIndex(c));
}

void ClearAllSolos(std::int32_t redraw) {
    soloCount = 0;
    returnSoloCount = 0;
    outputSoloCount = 0;
    if (soloFollowsHotTrack != 0) {
        soloFollowsHotTrack = 0;
        hotSoloPosition = -1;
        // The hot-track solo lights the button without setting soloLampLit, so ApplySoloState
        // might see no change; the button is put out here.
        ShowSoloButton(0);
    }
    const bool running = engineRunning.load(std::memory_order_relaxed) != 0;
    for (std::int32_t c = 0; c < kMixerChannels; ++c) {
        // Channels held audible by another solo also have a count and pass through here; their
        // solo switch is simply written as 0.
        if (soloCounts[c].load(std::memory_order_relaxed) == 0) continue;
        soloCounts[c].store(0, std::memory_order_relaxed);
        const std::int32_t p = SoloParamOfKind(channelKinds[c]);
        mixerParams[c][p] = 0;
        mixerStaticParams[c][p] = 0;
        if (running) ApplyAutomationValue(0, c, p, 0, 0, 1, -1);
        if (redraw != 0) RedrawMixerParam(GetMixerViewIndex(c), p);
    }
    ApplySoloState();
    SendCtrlOutBank(-1, -1);
    // With netExecuting set, the clear stays local and no message goes out to other stations.
    if (netExecuting != 0) return;
    if (stationMode == kStationRemote) SendRemoteMessage(406);
    else if (stationMode == kStationSlave) SendSlaveMessage(20406);
    else if (stationMode == kStationHost) SendHostMessage(10406, 0, kToAllStations);
}

void StartHotTrackSolo() {
    // Set first, since it makes the ApplySoloState calls below do nothing; the bus state and
    // button are therefore set by hand.
    soloFollowsHotTrack = 1;
    if (soloMode != 0) MoveBusState(0, 1);
    ShowSoloButton(1);
    // Forgets the old position, so the move below neither switches off a strip nor stops because
    // the position is unchanged.
    hotSoloPosition = -1;
    MoveHotTrackSolo(hotTrack.hotRow, 1);
}

namespace {

void SetSoloSwitch(std::int32_t position, std::int32_t on) {
    const std::int32_t c = ChannelAtStrip(position);
    const std::int32_t p = SoloParamOfKind(channelKinds[c]);
    // The static switch is stored before the counts change, and the redraw and controller output
    // follow both.
    SetStaticMixerParam(c, p, on, 0, 1);
    if (on != 0) {
        SoloChannelOn(position);
    } else {
        soloCtrlClearSuppressed = 1;
        SoloChannelOff(position);
        soloCtrlClearSuppressed = 0;
    }
    RedrawMixerParam(position, p);
    PostCtrlOut(0, c, p, on);
}

}  // namespace

// With fromRow set, index is a track row and is mapped through trackOrder; otherwise it is already
// a channel number.
void MoveHotTrackSolo(std::int32_t index, std::int32_t fromRow) {
    std::int32_t channel = index;
    if (fromRow != 0) {
        if (index < 0 || index >= kMtTrackCount) return;
        channel = trackOrder[index];
    }
    if (channel < 0 || channel >= kMixerChannels) return;
    const std::int32_t position = GetMixerViewIndex(channel);
    if (position < 0 || position == hotSoloPosition) return;
    // The old strip goes off before the new one goes on, so the hot track holds one solo at a
    // time.
    if (hotSoloPosition >= 0) SetSoloSwitch(hotSoloPosition, 0);
    hotSoloPosition = position;
    SetSoloSwitch(position, 1);
}

void ApplySoloState() {
    if (soloFollowsHotTrack != 0) return;
    const bool any = soloCount != 0 || returnSoloCount != 0 || outputSoloCount != 0;
    if (soloMode != 0) {
        // State 0 goes to 1 when a solo appears and 2 goes to 3 when the last one ends; other
        // states are left as they are.
        if (any) MoveBusState(0, 1);
        else MoveBusState(2, 3);
    }
    // Unlike the bus test above, the lamp ignores returnSoloCount.
    const bool lit = soloCount != 0 || outputSoloCount != 0;
    if (lit && soloLampLit == 0) {
        ShowSoloButton(1);
        soloLampLit = 1;
        PostCtrlOut(0, -1, 1020, 1);
        AddBlinkUser();
    } else if (!lit && soloLampLit != 0) {
        soloLampLit = 0;
        ShowSoloButton(0);
        PostCtrlOut(0, -1, 1020, 0);
        RemoveBlinkUser();
    }
}

void BlinkSoloButton(std::int32_t on) {
    // A blink that arrives after the lamp went out draws nothing, so it cannot light the button
    // again.
    if (soloLampLit.load(std::memory_order_relaxed) != 0) ShowSoloButton(on);
}
