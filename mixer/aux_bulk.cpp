// Operations on one aux send of all 48 inputs at once, from an input strip's
// aux popup: build an aux mix from the main mix or another aux, engage,
// disengage, pre or post fader, clear, and solo the aux master's device.
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "session/session_file.h"

namespace {

// Send n's first word: pan, then level, in, post fader, post FX.
std::int32_t AuxBase(std::int32_t n) { return 44 + 5 * (n - 1); }

// A word of -1 is left alone. Values that change mark the session modified,
// so a close does not drop a new aux mix without asking.
void SetAuxWords(std::int32_t n, std::int32_t (*valueFor)(std::int32_t channel, std::int32_t word, std::int32_t n)) {
    if (n < 1 || n > 6) return;
    const std::int32_t base = AuxBase(n);
    bool changed = false;
    for (std::int32_t c = 0; c < 48; ++c) {
        for (std::int32_t w = 0; w < 5; ++w) {
            const std::int32_t value = valueFor(c, w, n);
            if (value == -1) continue;
            const std::int32_t p = base + w;
            changed = changed || mixerParams[c][p] != value;
            SetMixerParam(0, c, p, value, kindParamMin[kChannelInput][p], kindParamMax[kChannelInput][p], 0);
            PostCtrlOut(0, c, p, value);
        }
    }
    if (changed) sessionModified = 1;
    RedrawAllMixerStrips(1);
}

std::int32_t auxSource{};

}  // namespace

void DuplicateAuxMix(std::int32_t source, std::int32_t n) {
    if (source < 0 || source > 6) return;
    auxSource = source;
    SetAuxWords(n, [](std::int32_t c, std::int32_t w, std::int32_t) {
        if (auxSource != 0) return mixerParams[c][AuxBase(auxSource) + w];
        static constexpr std::int32_t kFixed[5] = {-1, -1, 1, 0, 1};
        if (w == 0) return mixerParams[c][kInParamPan];
        if (w == 1) return mixerParams[c][kInParamFader];
        return kFixed[w];
    });
}

void EngageAuxMix(std::int32_t n) {
    SetAuxWords(n, [](std::int32_t, std::int32_t w, std::int32_t) { return w == 2 ? 1 : -1; });
}

void DisengageAuxMix(std::int32_t n) {
    SetAuxWords(n, [](std::int32_t, std::int32_t w, std::int32_t) { return w == 2 ? 0 : -1; });
}

void SetAuxMixPreFader(std::int32_t n) {
    SetAuxWords(n, [](std::int32_t, std::int32_t w, std::int32_t) { return w == 3 ? 0 : -1; });
}

void SetAuxMixPostFader(std::int32_t n) {
    SetAuxWords(n, [](std::int32_t, std::int32_t w, std::int32_t) { return w == 3 ? 1 : -1; });
}

void ClearAuxMix(std::int32_t n) {
    SetAuxWords(n, [](std::int32_t, std::int32_t w, std::int32_t) {
        static constexpr std::int32_t kCleared[5] = {160, 0, 0, 0, 1};
        return kCleared[w];
    });
}

void SoloAuxMixOutDevice(std::int32_t n) {
    if (n < 1 || n > 6) return;
    const std::int32_t device = mixerParams[47 + n][0];
    if (device < 1 || device > 12) return;
    const std::int32_t output = 53 + device;
    const std::int32_t position = GetMixerViewIndex(output);
    SetStaticMixerParam(output, kOutParamSolo, 1, 0, 1);
    SoloChannelOn(position);
    RedrawMixerParam(position, kOutParamSolo);
    PostCtrlOut(0, output, kOutParamSolo, 1);
}
