// The switches of the mixer zones: the generic on/off switch, the momentary
// Eq Reset, solo and the output channels' assignment switches. The other
// selected channels take the same value.
#include <mutex>

#include "app/locks.h"
#include "engine/recording.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/zone_handlers.h"
#include "platform/base/time.h"
#include "session/session_file.h"
#include "session/templates.h"
#include "views/multitrack.h"

namespace {

// Flips switches on the hit channel and gives the other gang members the same value. Each public
// routine checks the zone first and then changes the hit channel; ForEachFollower repeats the
// change on the rest of groupGangList, except in ToggleZoneSwitch, which hands ChangeZoneValue a
// gang mode instead. Solo and output assignment carry extra state, the solo counts and
// outputSelfAssigned, which SetSolo and OwnDeviceRule update along with the parameter.
struct EqResetRow {
    std::int32_t kind, param, value;
};
// Band gains 5 down to 1, each to 0 dB.
constexpr EqResetRow kEqResetRows[] = {{0, 19, 30}, {0, 16, 30}, {0, 13, 30}, {0, 10, 30}, {0, 7, 30}, {-1, 0, 0}};
constexpr std::uint32_t kEqResetLitMs = 100;

// A value that is neither limit goes to the minimum.
std::int32_t Toggled(std::int32_t value) {
    return value == currentZone.minimum ? currentZone.maximum : currentZone.minimum;
}

void RedrawAt(std::int32_t position, std::int32_t param) {
    RedrawMixerParam(position, param);
    if (currentZone.redraw1 >= 0) RedrawMixerParam(position, currentZone.redraw1);
    if (currentZone.redraw2 >= 0) RedrawMixerParam(position, currentZone.redraw2);
}

template <typename Fn>
void ForEachFollower(Fn fn) {
    if (groupGangCount == 0) return;
    // The list holds strip positions and ends at -1, so the hit channel is turned into its
    // position to be skipped.
    const std::int32_t own = GetMixerViewIndex(hitChannel);
    for (std::int32_t i = 0; i < kMixerChannels && groupGangList[i] != -1; ++i) {
        if (groupGangList[i] == own) continue;
        const std::int32_t m = ChannelAtStrip(groupGangList[i]);
        if (m >= 0) fn(m, groupGangList[i]);
    }
}

void SetSolo(std::int32_t channel, std::int32_t position, std::int32_t param, std::int32_t value) {
    {
        // As SetStaticMixerParam, with the solo counts inside the flag.
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        forceStaticWrite = 1;
        SetMixerParam(0, channel, param, value, currentZone.minimum, currentZone.maximum, 0);
        if (value == 1) SoloChannelOn(position);
        else SoloChannelOff(position);
        forceStaticWrite = 0;
    }
    // Redraw and control surface output run after the lock is released.
    RedrawAt(position, param);
    PostCtrlOut(0, channel, param, value);
}

// The own switch of an output drives its device pair alone; any other
// assignment ends that.
void OwnDeviceRule(std::int32_t channel, std::int32_t param, std::int32_t value) {
    const std::int32_t output = channel - mixerFirstOutput;
    if (output < 0 || output >= 12) return;
    // Outputs 0 to 11 have their own switch at parameters 4 to 15.
    const std::int32_t own = output + 4;
    const std::int32_t position = GetMixerViewIndex(channel);
    if (param == own) {
        if (value == 1) ClearOutputAssigns(position);
        outputSelfAssigned[output] = value == 1 ? 1 : 0;
    } else if (mixerParams[channel][own] != 0) {
        // A change of another assignment to off gets here too, as long as the own switch was on.
        SetMixerParam(0, channel, own, 0, 0, 1, 0);
        RedrawMixerParam(position, own);
        PostCtrlOut(0, channel, own, 0);
        outputSelfAssigned[output] = 0;
    }
}

}  // namespace

void ToggleZoneSwitch() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f) || !ZoneSlotValid()) return;
    const std::int32_t p = currentZone.param;
    // Assignments 13-24 are shown but lead nowhere.
    if ((hitKind == kChannelInput && p >= 86 && p <= 97) || (hitKind == kChannelReturn && p >= 27 && p <= 38)) return;
    const std::int32_t before = ZoneValue();
    ChangeZoneValue(Toggled(before), kGangAbsolute, 0);
    if (hitKind == kChannelInput && p == 29) {
        // Key listen solos the channel while it is on.
        currentZone.param = kInParamSolo;
        // Solo is given the listen switch's old value, so the toggle lands on its new one: with
        // limits 0 and 1, solo goes from 0 to 1 as listen goes on, and from 1 to 0 as it goes off.
        mixerParams[hitChannel][kInParamSolo] = before;
        ToggleSoloSwitch();
        currentZone.param = p;
    }
    RefreshAfterMonoMode(hitKind, p);
}

void ResetEqGains() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f) || !ZoneSlotValid()) return;
    const std::int32_t button = currentZone.param;
    auto apply = [button](std::int32_t channel, std::int32_t position) {
        mixerParams[channel][button] = currentZone.maximum;
        RedrawMixerParam(position, button);
        // Bands are reset on channels of the row's kind; on another kind the button merely lights.
        for (const EqResetRow* row = kEqResetRows; row->kind != -1; ++row) {
            if (row->kind != channelKinds[channel]) continue;
            SetMixerParam(0, channel, row->param, row->value, -1, -1, 0);
            RedrawMixerParam(position, row->param);
            PostCtrlOut(0, channel, row->param, row->value);
            if (automationWrite != 0)
                WriteAutomationEntry(-1, channel, mtCursor.cursor, 0, row->param, row->value, -1, -1);
        }
    };
    apply(hitChannel, hitStrip);
    sessionModified = 1;
    ForEachFollower([&](std::int32_t m, std::int32_t q) { apply(m, q); });
    // The followers are lit before this single wait and put out after it, so the whole group shows
    // for about 100 ms. The calling thread is blocked meanwhile.
    plat::sleepMs(kEqResetLitMs);
    mixerParams[hitChannel][button] = currentZone.minimum;
    RedrawMixerParam(hitStrip, button);
    ForEachFollower([&](std::int32_t m, std::int32_t q) {
        mixerParams[m][button] = currentZone.minimum;
        RedrawMixerParam(q, button);
    });
}

void ToggleSoloSwitch() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f) || !ZoneSlotValid() || soloFollowsHotTrack != 0) return;
    const std::int32_t p = currentZone.param;
    // Computed once from the hit channel, so followers align with it: if it goes from off to on,
    // one that is already on stays on.
    const std::int32_t v = Toggled(ZoneValue());
    SetSolo(hitChannel, hitStrip, p, v);
    ForEachFollower([&](std::int32_t m, std::int32_t q) { SetSolo(m, q, p, v); });
}

void ToggleOutputAssign() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f) || !ZoneSlotValid() || hitKind != kChannelOutput) return;
    const std::int32_t p = currentZone.param;
    if (p >= 16 && p <= 27) return;
    const std::int32_t v = Toggled(ZoneValue());
    auto apply = [&](std::int32_t channel, std::int32_t position) {
        // Has to run before the write: it clears the other assignments, or drops the own switch,
        // and the new value is stored afterwards.
        OwnDeviceRule(channel, p, v);
        SetMixerParam(0, channel, p, v, currentZone.minimum, currentZone.maximum, 0);
        RedrawAt(position, p);
        PostCtrlOut(0, channel, p, v);
    };
    apply(hitChannel, hitStrip);
    sessionModified = 1;
    ForEachFollower(apply);
}
