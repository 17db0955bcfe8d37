// The one link from a mixer value to the running engine: offset mode's shift,
// the engine bank word the mix thread reads, and the live strip state that
// follows from it (ramps, equaliser and dynamics coefficients, patch bypass).
#include <algorithm>
#include <atomic>

#include "engine/dynamics.h"
#include "engine/equaliser.h"
#include "engine/gain_stages.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "plugins/fx_modules.h"
#include "sync/stations.h"

// Carries one channel parameter's value to the running engine. ApplyAutomationValue holds it to
// the kind's range, adds the offset while offset mode is on, stores the engine word and then
// passes the result to ApplyLiveState. That step picks by channel kind between a bypass flag, an
// equaliser or dynamics update and a gain ramp. The engine words and bypass flags are stored with
// relaxed order, so a store publishes its own value and orders nothing else.
std::atomic<std::int32_t> automationOffsetMode{0};
std::int32_t offsetReferenceCapture{};

namespace {

// The switch parameter counts from 1 and the flag from 0: value 1 stores 0, value 2 stores 1.
// Other values leave the flag as it was.
void SetBypass(std::int32_t& flag, std::int32_t value) {
    if (value == 1 || value == 2) std::atomic_ref<std::int32_t>(flag).store(value - 1, std::memory_order_relaxed);
}

// Key listen is taken out of the dynamics range and goes on to the later tests. Only the bypass
// switches use value here, and only the gain ramp uses slope.
void ApplyInputLiveState(std::int32_t channel, std::int32_t param, std::int32_t value, std::int32_t slope) {
    if ((param >= 5 && param <= 21) || param == kEqParamEqIn) {
        ApplyEqValueChange(channel, param);
    } else if ((param >= kDynParamKeyEqHi && param <= kDynParamGain && param != kDynParamKeyListen) ||
               param == kDynParamCompOn || param == kDynParamGateReverse) {
        ApplyDynamicsValueChange(channel, param);
    } else if (param == kInParamPreFxSwitch) {
        SetBypass(prePatchBypassed[channel], value);
    } else if (param == kInParamPostFxSwitch) {
        SetBypass(postPatchBypassed[channel], value);
    } else {
        RampLiveGain(channel, param, slope);
    }
}

void ApplyLiveState(std::int32_t channel, std::int32_t param, std::int32_t value, std::int32_t slope) {
    switch (channelKinds[channel]) {
        case kChannelInput: ApplyInputLiveState(channel, param, value, slope); break;
        case kChannelReturn:
            if (param == 13) SetBypass(prePatchBypassed[channel], value);
            else if (param == 14) SetBypass(postPatchBypassed[channel], value);
            else RampLiveGain(channel, param, slope);
            break;
        // The third bypass table starts at channel 54, so channel 56 uses slot 2; a channel that
        // reaches this case must be numbered 54 or higher.
        default:
            if (param == 1) SetBypass(prePatchBypassed[channel], value);
            else if (param == 2) SetBypass(postPatchBypassed[channel], value);
            else if (param == 3) SetBypass(finalResPatchBypassed[channel - 54], value);
            else RampLiveGain(channel, param, slope);
            break;
    }
}

}  // namespace

void ApplyAutomationValue(std::int32_t, std::int32_t channel, std::int32_t param, std::int32_t value,
                          std::int32_t minimum, std::int32_t maximum, std::int32_t slope) {
    if (stationMode == kStationRemote) return;
    if (channel < 0 || channel >= kMixerChannels || param < 0 || param >= kChannelParams) return;
    const std::int32_t kind = channelKinds[channel];
    // The live state looks values up in tables sized by the parameter's range.
    value = std::clamp(value, kindParamMin[kind][param], std::max(kindParamMin[kind][param], kindParamMax[kind][param]));
    if (automationOffsetMode != 0) {
        // With reference capture on, a mixer value of 110 against a reference of 100 gives a delta
        // of 10. With it off, the delta is the offset parameter's distance from its default, so a
        // parameter at its default shifts nothing.
        const std::int64_t delta =
            offsetReferenceCapture != 0
                ? std::int64_t{mixerParams[channel][param]} - mixerOffsetReference[channel][param]
                : std::int64_t{mixerOffsetParams[channel][param]} - kindParamDefault[kind][param];
        if (delta != 0) {
            const std::int64_t low = minimum == -1 ? kindParamMin[kind][param] : minimum;
            const std::int64_t high = maximum == -1 ? kindParamMax[kind][param] : maximum;
            // The sum is limited again because the shift can leave the range: 120 with a delta of
            // 10 and a high limit of 127 gives 130 and ends at 127.
            std::int64_t shifted = std::int64_t{value} + delta;
            if (shifted < low) shifted = low;
            if (shifted > high) shifted = high;
            value = static_cast<std::int32_t>(shifted);
        }
    }
    // The stages read the engine word, so it is stored before they are re-targeted.
    std::atomic_ref<std::int32_t>(mixerEngineParams[channel][param]).store(value, std::memory_order_relaxed);
    ApplyLiveState(channel, param, value, slope);
}
