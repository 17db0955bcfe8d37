// Older files kept EQ gains on a wider scale and Q values on another; they are
// brought to today's values once, right after the read.
#include <algorithm>

#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "session/snap_grid.h"

namespace {

constexpr std::int32_t kInputChannels = 48;
constexpr std::int32_t kBands = 5;
constexpr std::int32_t kMaxGain = 60, kMaxQ = 29;

std::int32_t gainStep(std::int32_t gain) { return eqGainTable[std::clamp(gain, 0, kMaxGain)]; }

// About a quarter of the way back towards flat; divisions truncate toward zero.
std::int32_t convertedGain(std::int32_t gain) {
    // With a table step of 120: 3 * 120 / 4 = 90, 120 - 90 = 30, 2 * 30 / 10 = 6, so the gain
    // index drops by 6; at -120 it rises by 6.
    const std::int32_t s = gainStep(gain);
    return std::clamp(gain - (2 * (s - 3 * s / 4)) / 10, 0, kMaxGain);
}

std::int32_t convertedQ(std::int32_t q, std::int32_t s) {
    return std::clamp(s < 0 ? (8 * q + 32) / 10 : q + 13, 0, kMaxQ);
}

}  // namespace

void ConvertLegacyEqValues(std::int32_t withAutomation) {
    for (std::int32_t ch = 0; ch < kInputChannels; ++ch) {
        for (std::int32_t b = 0; b < kBands; ++b) {
            const std::int32_t qParam = kInParamEqFirst + 3 * b, gainParam = qParam + 2;
            const std::int32_t g = mixerStaticParams[ch][gainParam];
            const std::int32_t s = gainStep(g);
            // q has to be worked out from the gain step as stored, before the gain itself is
            // converted. A flat band takes the default instead.
            const std::int32_t q = s == 0 ? kindParamDefault[0][qParam] : convertedQ(mixerStaticParams[ch][qParam], s);
            const std::int32_t gain = convertedGain(g);
            // mixerOffsetReference also serves as the running state for the automation pass below.
            mixerStaticParams[ch][qParam] = mixerOffsetReference[ch][qParam] = q;
            mixerStaticParams[ch][gainParam] = mixerOffsetReference[ch][gainParam] = gain;
        }
    }
    if (withAutomation == 0) return;
    for (std::int32_t ch = 0; ch < kInputChannels; ++ch) {
        for (auto& layer : automationLists) {
            AutomationList& list = layer[ch];
            for (std::int32_t i = 0; list.entries != nullptr && i < list.count && i < list.capacity; ++i) {
                AutomationEntry& e = list.entries[i];
                if (e.state == -1) break;
                const std::int32_t rel = e.param - kInParamEqFirst;
                // Of each band's three parameters, 0 is Q and 2 is gain; 1 is left as it is.
                if (rel < 0 || rel >= 3 * kBands || rel % 3 == 1) continue;
                if (rel % 3 == 0) e.value = convertedQ(e.value, gainStep(mixerOffsetReference[ch][e.param + 2]));
                else e.value = convertedGain(e.value);
                // Written back so that a later Q entry is judged by the gain last set before it in
                // the list; unlike the old static gain above, that one is already converted.
                mixerOffsetReference[ch][e.param] = e.value;
            }
        }
    }
}
