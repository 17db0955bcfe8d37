// The one way a mixer value changes: SetMixerParam stores it in the banks (and
// the running engine) and mirrors it to the other stations; the change
// sequence adds the redraws, control-surface feedback, automation, the
// modified mark and the group gang; ResyncMixerValues re-derives the banks.
#include <atomic>
#include <cstring>
#include <mutex>

#include "app/locks.h"
#include "app/main_window.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_in_steps.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/base/thread.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "sync/stations.h"
#include "views/multitrack.h"

std::int32_t groupGangList[kMixerChannels + 1] = {-1};
std::int32_t groupGangCount{};
std::atomic<std::int32_t> forceStaticWrite{0};

namespace {

bool ValidSlot(std::int32_t channel, std::int32_t param) {
    return channel >= 0 && channel < kMixerChannels && param >= 0 && param < kChannelParams;
}

// Follower values may be anything a damaged session held; the sums stay in 64 bits.
struct Clamped {
    std::int32_t value;
    std::int32_t residual;
};
Clamped ClampWithResidual(std::int64_t value, std::int32_t minimum, std::int32_t maximum) {
    if (value < minimum) return {minimum, static_cast<std::int32_t>(value - minimum)};
    if (value > maximum) return {maximum, static_cast<std::int32_t>(value - maximum)};
    return {static_cast<std::int32_t>(value), 0};
}

std::int32_t HighHalf(std::int32_t word) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(word) >> 16); }
std::int32_t LowHalf(std::int32_t word) { return word & 0xFFFF; }
std::int32_t SignedHigh(std::int32_t word) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(word) >> 16));
}
std::int32_t SignedLow(std::int32_t word) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(word)); }
std::int32_t PackHalves(std::int32_t high, std::int32_t low) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(high) << 16) | (static_cast<std::uint32_t>(low) & 0xFFFF));
}
std::int32_t ClampHalf(std::int32_t residual) {
    return residual < -32768 ? -32768 : (residual > 32767 ? 32767 : residual);
}

// The followers of the effect patch switches skip channels without a patch;
// the final-resolution switch of outputs is not one of them.
bool IsPatchSwitch(std::int32_t kind, std::int32_t param) {
    switch (kind) {
        case kChannelInput: return param == 42 || param == 43;
        case kChannelReturn: return param == 13 || param == 14;
        case kChannelOutput: return param == 1 || param == 2;
        default: return false;
    }
}

void RedrawChange(std::int32_t position, const MixerChange& c) {
    RedrawMixerParam(position, c.param);
    if (c.redraw1 >= 0) RedrawMixerParam(position, c.redraw1);
    if (c.redraw2 >= 0) RedrawMixerParam(position, c.redraw2);
}

// The automation lists, the marks and the cursor are the main window's: a
// change the hover thread's readout drag makes is written there, in order.
void WriteChangeAutomation(std::int32_t channel, std::int32_t value, const MixerChange& c) {
    if (automationWrite == 0) return;
    if (mainHwnd == 0 || plat::getWindowThreadId(mainHwnd) == plat::currentThreadId()) {
        WriteAutomationEntry(-1, channel, mtCursor.cursor, c.running, c.param, value, c.minimum, c.maximum);
        return;
    }
    const std::int32_t running = c.running, param = c.param, minimum = c.minimum, maximum = c.maximum;
    CtrlHandToMainWindow(kCtrlHandedWork, 0, [=] {
        // The hover thread changes the banks under this lock, and the write
        // clears the drawn value its change set.
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        if (automationWrite != 0) WriteAutomationEntry(-1, channel, mtCursor.cursor, running, param, value, minimum, maximum);
    });
}

void FinishChange(std::int32_t channel, std::int32_t value, const MixerChange& c) {
    RedrawChange(GetMixerViewIndex(channel), c);
    PostCtrlOut(0, channel, c.param, value);
    WriteChangeAutomation(channel, value, c);
}

void MoveFollower(std::int32_t follower, const MixerChange& c, std::int32_t oldValue) {
    const std::int32_t current = mixerParams[follower][c.param];
    const std::int32_t residual = mixerGangResidual[follower][c.param];
    std::int32_t value = c.value;
    std::int32_t newResidual = 0;
    if (c.gang == kGangRelative) {
        const Clamped r = ClampWithResidual(std::int64_t{current} + residual + (std::int64_t{c.value} - oldValue),
                                            c.minimum, c.maximum);
        value = r.value;
        newResidual = r.residual;
    } else if (c.gang == kGangXy) {
        const Clamped x = ClampWithResidual(std::int64_t{HighHalf(current)} + SignedHigh(residual) +
                                                (HighHalf(c.value) - HighHalf(oldValue)),
                                            HighHalf(c.minimum), HighHalf(c.maximum));
        const Clamped y = ClampWithResidual(std::int64_t{LowHalf(current)} + SignedLow(residual) +
                                                (LowHalf(c.value) - LowHalf(oldValue)),
                                            LowHalf(c.minimum), LowHalf(c.maximum));
        value = PackHalves(x.value, y.value);
        newResidual = PackHalves(ClampHalf(x.residual), ClampHalf(y.residual));
    } else if (IsPatchSwitch(channelKinds[follower], c.param) && current == 0) {
        return;
    }
    SetMixerParam(0, follower, c.param, value, c.minimum, c.maximum, newResidual);
    FinishChange(follower, value, c);
}

}  // namespace

std::int32_t SoloParamOfKind(std::int32_t kind) {
    return kind == kChannelInput ? kInParamSolo : (kind == kChannelReturn ? kRetParamSolo : kOutParamSolo);
}

std::int32_t MirrorMixerChange(std::int32_t channel, std::int32_t param, std::int32_t value) {
    std::int32_t id = 0;
    if (stationMode == kStationRemote) {
        if (netExecuting == 0) id = 400;
    } else if (stationMode == kStationSlave) {
        // A slave tells the host only of its solos.
        if (netExecuting == 0 && param == SoloParamOfKind(channelKinds[channel])) id = 20400;
    } else if (stationMode == kStationHost) {
        id = 10400;
    }
    if (id == 0) return 0;
    netParams[0] = channel;
    netParams[1] = param;
    netParams[2] = value;
    if (id == 400) SendRemoteMessage(id);
    else if (id == 20400) SendSlaveMessage(id);
    else SendHostMessage(id, 0, kToAllStations);
    return id;
}

void SetMixerParam(std::int32_t, std::int32_t channel, std::int32_t param, std::int32_t value, std::int32_t minimum,
                   std::int32_t maximum, std::int32_t residual) {
    if (!ValidSlot(channel, param)) return;
    MirrorMixerChange(channel, param, value);
    const bool running = engineRunning.load(std::memory_order_relaxed) != 0;
    // The switches as the interface thread last set them: a change on the
    // control-in or hover thread needs only their own words.
    const bool offsets = automationOffsetMode.load(std::memory_order_relaxed) != 0;
    const bool writing = automationWrite.load(std::memory_order_relaxed) != 0;
    mixerGangResidual[channel][param] = residual;
    mixerParams[channel][param] = value;
    if (offsets) {
        mixerOffsetParams[channel][param] = value;
        if (running) {
            const std::int32_t automated = mixerAutomationParams[channel][param];
            const std::int32_t base = automated != -1 ? automated : mixerStaticParams[channel][param];
            ApplyAutomationValue(0, channel, param, base, minimum, maximum, -1);
        }
        return;
    }
    if (!writing ? mixerAutomationParams[channel][param] == -1 : forceStaticWrite != 0)
        mixerStaticParams[channel][param] = value;
    mixerDrawnParams[channel][param] = value;
    if (running) ApplyAutomationValue(0, channel, param, value, minimum, maximum, -1);
}

void SetStaticMixerParam(std::int32_t channel, std::int32_t param, std::int32_t value, std::int32_t minimum,
                         std::int32_t maximum) {
    // The flag is one for every thread: the control-in thread sets it under
    // this lock too, so neither's reaches the other's change.
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    forceStaticWrite = 1;
    SetMixerParam(0, channel, param, value, minimum, maximum, 0);
    forceStaticWrite = 0;
}

void ChangeMixerParam(const MixerChange& c) {
    if (!ValidSlot(c.channel, c.param)) return;
    const std::int32_t oldValue = mixerParams[c.channel][c.param];
    SetMixerParam(0, c.channel, c.param, c.value, c.minimum, c.maximum, 0);
    FinishChange(c.channel, c.value, c);
    sessionModified = 1;
    if (groupGangCount == 0 || c.gang == kGangNone) return;
    if (c.gang != kGangAbsolute && c.value == oldValue && c.gangUnchanged == 0) return;
    const std::int32_t own = GetMixerViewIndex(c.channel);
    for (std::int32_t i = 0; i < kMixerChannels && groupGangList[i] != -1; ++i) {
        if (groupGangList[i] == own) continue;
        const std::int32_t follower = ChannelAtStrip(groupGangList[i]);
        if (follower >= 0) MoveFollower(follower, c, oldValue);
    }
}

void ResyncMixerValues(std::int32_t flag) {
    if (automationOffsetMode == 0) {
        std::memcpy(mixerDrawnParams, mixerParams, sizeof(MixerBank));
        RefreshAutomationState(mtCursor.cursor, flag);
        return;
    }
    if (offsetReferenceCapture != 0) {
        std::memcpy(mixerOffsetReference, mixerParams, sizeof(MixerBank));
        return;
    }
    if (soloCount != 0 || outputSoloCount != 0) ClearAllSolos(0);
    std::memcpy(mixerParams, mixerOffsetParams, sizeof(MixerBank));
    RedrawAllMixerStrips(1);
    SendCtrlOutBank(-1, -1);
}
