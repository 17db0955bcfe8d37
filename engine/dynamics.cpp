// Dynamics: the key signal with its two integer filters, the gate, the
// compressor (walked in half-waves so a whole half-wave shares one target) and
// the gain-reduction meter. The per-sample paths are integer only.
#include "engine/dynamics.h"

#include <atomic>
#include <cmath>

#include "app/preferences.h"
#include "engine/build_mix.h"
#include "engine/equaliser.h"
#include "engine/meter_collection.h"
#include "engine/strip_block.h"
#include "engine/vector_loops.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"

namespace {

template <std::size_t N>
struct TableBuilder {
    std::array<std::int32_t, N> table{};
    std::size_t next = 0;
    constexpr void run(std::int32_t first, std::int32_t last, std::int32_t step) {
        for (std::int32_t v = first; v <= last; v += step) table[next++] = v;
    }
};

constexpr std::array<std::int32_t, 121> MakeAttackTable() {
    TableBuilder<121> b;
    b.run(0, 50, 1);
    b.run(52, 100, 2);
    b.run(105, 200, 5);
    b.run(210, 300, 10);
    b.run(350, 1000, 50);
    b.run(2000, 2000, 1);
    return b.table;
}

constexpr std::array<std::int32_t, 74> MakeReleaseTable() {
    TableBuilder<74> b;
    b.run(0, 480, 10);
    b.run(500, 680, 20);
    b.run(730, 980, 50);
    b.run(1180, 1980, 200);
    b.run(2480, 3980, 500);
    return b.table;
}

constexpr std::int32_t kMaxGrSamples = 512;  // per block and side; far above 32768 frames / 186
constexpr std::uint32_t kKeyBufferFrames = 32768;  // the mix work buffer's frames
StereoFrame keyBuffer[kKeyBufferFrames];
std::uint32_t gateSamples[2][kMaxGrSamples];
std::uint32_t compSamples[2][kMaxGrSamples];

std::int32_t Clamped(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

std::int32_t EngineRate() { return engineSampleRate > 0 ? engineSampleRate : 44100; }

// Frames in t milliseconds at the engine rate, never 0 so no step divides by it.
std::uint32_t FramesIn(std::uint32_t ms) {
    const std::uint64_t frames = std::uint64_t{ms} * static_cast<std::uint32_t>(EngineRate()) / 1000;
    return frames == 0 ? 1 : static_cast<std::uint32_t>(frames);
}

// Every gain a step is sized against is held at or below unity, so a floor or
// threshold above 0 dB sizes its steps as 0 dB does instead of wrapping.
std::uint32_t AtMostUnity(std::uint32_t gain) { return gain > kUnityGain ? kUnityGain : gain; }

std::uint32_t AtLeastOne(std::uint32_t v) { return v == 0 ? 1 : v; }

const std::int32_t* Values(std::int32_t channel) { return mixerEngineParams[channel]; }

// During a Remove Silence prescan a channel whose gate is off takes the
// detector's gate settings with a floor of 0; a gate that is on keeps its own.
std::int32_t GateValue(std::int32_t channel, std::int32_t param) {
    const std::int32_t* p = Values(channel);
    if (removeSilencePrescan == 0 || p[kDynParamGateOn] == 1) return p[param];
    switch (param) {
    case kDynParamGateAttack: return static_cast<std::int32_t>(prefs.removeSilenceGate[0]);
    case kDynParamGateRelease: return static_cast<std::int32_t>(prefs.removeSilenceGate[1]);
    case kDynParamGateThreshold: return static_cast<std::int32_t>(prefs.removeSilenceGate[2]);
    case kDynParamGateFloor: return 0;
    default: return p[param];
    }
}

std::int32_t LevelOf(std::uint32_t gain) {
    return static_cast<std::int32_t>((std::int64_t{gain} * kFullScale) >> 20);
}

void SetKeyFilter(KeyFilter& f, std::int32_t frequency, bool highPass) {
    f.frequency = frequency;
    const double w = 2.0 * 3.14159265358979 * frequency / EngineRate();
    const double s = 0.8 * std::sin(w);
    const double beta = 0.5 * (1.0 - s) / (1.0 + s);
    const double gamma = (0.5 + beta) * std::cos(w);
    const double alpha = (highPass ? 0.5 + beta + gamma : 0.5 + beta - gamma) / 4.0;
    f.alpha = static_cast<std::int32_t>(alpha * 134217728.0);
    f.beta = static_cast<std::int32_t>(beta * 134217728.0);
    f.gamma = static_cast<std::int32_t>(gamma * 134217728.0);
}

std::int32_t KeyClampFrequency() { return EngineRate() / 2 - 1000; }

std::int32_t KeyFrequency(std::int32_t channel, std::int32_t param) {
    const std::int32_t f = eqFrequencyTable[Clamped(Values(channel)[param], 0, 243)];
    return f > KeyClampFrequency() ? KeyClampFrequency() : f;
}

void RunKeyFilter(KeyFilter& f, bool highPass, StereoFrame* frames, std::uint32_t count) {
    const std::int64_t a = f.alpha, b = f.beta, g = f.gamma;
    for (std::int32_t s = 0; s < 2; ++s) {
        std::int32_t StereoFrame::*side = s == 0 ? &StereoFrame::left : &StereoFrame::right;
        std::int64_t x1 = f.history[s][0], x2 = f.history[s][1];
        std::int64_t y1 = f.history[s][2], y2 = f.history[s][3];
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::int64_t x = frames[i].*side;
            const std::int64_t t = highPass ? x - 2 * x1 + x2 : x + 2 * x1 + x2;
            std::int64_t v = ((t * a) >> 22) + ((y1 * g) >> 27) - ((y2 * b) >> 27);
            v = static_cast<std::int32_t>(v * 2);  // the history holds 32-bit words
            frames[i].*side = static_cast<std::int32_t>(v >> 5);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = v;
        }
        f.history[s][0] = static_cast<std::int32_t>(x1);
        f.history[s][1] = static_cast<std::int32_t>(x2);
        f.history[s][2] = static_cast<std::int32_t>(y1);
        f.history[s][3] = static_cast<std::int32_t>(y2);
    }
}

bool AtOrAboveThreshold(std::int32_t key, std::int32_t threshold) {
    return key >= threshold || key <= -threshold;
}

// Gain-reduction samples fall at countdown, countdown + interval, ... of a block.
struct GrSampler {
    std::uint32_t next;
    std::uint32_t* out;
    std::int32_t count = 0;
    void at(std::uint32_t frame, std::uint32_t gain) {
        if (frame != next) return;
        if (count < kMaxGrSamples) out[count++] = gain;
        next += grSampleInterval;
    }
};

template <std::int32_t s>
void GateSideOf(ChannelDynamics& d, bool reverse, const StereoFrame* key, StereoFrame* frames, std::uint32_t count) {
    constexpr std::int32_t StereoFrame::*side = s == 0 ? &StereoFrame::left : &StereoFrame::right;
    std::int64_t gain = d.gateGain[s];
    std::int32_t ramping = d.gateRamping[s];
    std::int32_t hold = d.gateHold[s];
    const std::int64_t floor = d.gateFloorGain, attack = d.gateAttackStep, release = d.gateReleaseStep;
    const std::int32_t threshold = d.gateThresholdLevel;
    GrSampler sampler{d.grCountdown, gateSamples[s]};
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t& x = frames[i].*side;
        if (!reverse) {
            if (ramping) {
                x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
                gain += attack;
                if (gain >= kUnityGain) {
                    gain = kUnityGain;
                    ramping = 0;
                }
            } else if (AtOrAboveThreshold(key[i].*side, threshold)) {
                hold = kGateHoldFrames;
                if (gain != kUnityGain) {
                    ramping = 1;
                    x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
                }
            } else {
                if (gain != kUnityGain) x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
                if (--hold <= 0) {
                    hold = 1;
                    gain = gain - release < floor ? floor : gain - release;
                }
            }
        } else {
            if (ramping) {
                x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
                gain -= attack;
                if (gain < floor) {
                    gain = floor;
                    ramping = 0;
                }
            } else if (AtOrAboveThreshold(key[i].*side, threshold)) {
                hold = kGateHoldFrames;
                if (gain != floor) {
                    ramping = 1;
                    x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
                }
            } else if (gain != kUnityGain) {
                x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
                if (--hold <= 0) {
                    hold = 1;
                    gain = gain + release > kUnityGain ? kUnityGain : gain + release;
                }
            }
        }
        sampler.at(i, static_cast<std::uint32_t>(gain));
    }
    d.gateGain[s] = static_cast<std::uint32_t>(gain);
    d.gateRamping[s] = ramping;
    d.gateHold[s] = hold;
}

std::int64_t Magnitude(std::int32_t v) { return v < 0 ? -std::int64_t{v} : v; }

template <std::int32_t s>
void CompressorSideOf(ChannelDynamics& d, std::uint32_t ratio, const StereoFrame* key, StereoFrame* frames,
                      std::uint32_t count) {
    constexpr std::int32_t StereoFrame::*side = s == 0 ? &StereoFrame::left : &StereoFrame::right;
    std::int64_t gain = d.compGain[s];
    std::int64_t target = d.compTarget[s];
    std::int64_t release = d.compRunningRelease;
    const std::int64_t attack = d.compAttackStep;
    const std::int64_t threshold = d.compThresholdLevel;
    GrSampler sampler{d.grCountdown, compSamples[s]};
    bool positive = key[0].*side >= 0;
    std::uint32_t i = 0;
    while (i < count) {
        // The key's run of this half-wave's sign gives its peak; a run reaching
        // the block end is still open.
        std::int64_t peak = 0;
        std::uint32_t j = i;
        for (; j < count && ((key[j].*side >= 0) == positive); ++j)
            if (Magnitude(key[j].*side) > peak) peak = Magnitude(key[j].*side);
        const bool open = j == count;
        if (peak >= threshold)
            target = threshold * kUnityGain / (threshold + (peak - threshold) * ratio / 1024);
        else if (!open)
            target = kUnityGain;

        std::uint32_t f = i;
        for (; f < count && ((frames[f].*side >= 0) == positive); ++f) {
            std::int32_t& x = frames[f].*side;
            if (gain != kUnityGain) x = ScaleQ20(x, static_cast<std::uint32_t>(gain));
            if (gain > target) {
                gain = gain - attack < target ? target : gain - attack;
            } else if (gain < target) {
                gain += release;
                if (gain >= target) {
                    gain = target;
                    release = d.compReleaseStep;
                }
            }
            sampler.at(f, static_cast<std::uint32_t>(gain));
        }
        if (f >= count) break;
        positive = frames[f].*side >= 0;
        i = f;
    }
    d.compGain[s] = static_cast<std::uint32_t>(gain);
    d.compTarget[s] = static_cast<std::uint32_t>(target);
    d.compRunningRelease = static_cast<std::uint32_t>(release);
}

// Records of one block: how many samples fell inside it.
std::uint32_t GrSampleCount(std::uint32_t countdown, std::uint32_t frames) {
    if (countdown >= frames || grSampleInterval == 0) return 0;
    return (frames - countdown - 1) / grSampleInterval + 1;
}

}  // namespace

const std::array<std::int32_t, 121> dynAttackTable = MakeAttackTable();
const std::array<std::int32_t, 74> dynReleaseTable = MakeReleaseTable();
const std::array<std::uint32_t, 22> compRatioTable = {1024, 341, 512, 683, 768, 819, 853, 878,
                                                      896,  910, 922, 939, 951, 960, 967, 973,
                                                      990,  998, 1004, 1007, 1009, 1024};
const std::array<std::uint32_t, 12> grMeterSteps = {1048576, 934281, 832569, 742392, 661652, 589300,
                                                    525337,  372245, 263193, 132121, 66165,  33135};

ChannelDynamics channelDynamics[48]{};
std::int32_t compThresholds[48]{};
std::int32_t trackRunActive[48]{};
std::uint32_t grSampleInterval = 1024;
GrMeterQueue grMeterQueues[48]{};

void ResetGrMeterQueue(std::int32_t channel) {
    GrMeterQueue& q = grMeterQueues[channel];
    q.writeOffset.store(0, std::memory_order_relaxed);
    q.readOffset.store(0, std::memory_order_relaxed);
    std::atomic_ref<std::int32_t>(q.records[0]).store(-1, std::memory_order_release);
}

void ComputeGateFloorGain(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    d.gateFloorGain = AtMostUnity(GainTable[Clamped(GateValue(channel, kDynParamGateFloor), 0, 400)]);
    d.gateFloorLevel = LevelOf(d.gateFloorGain);
}

void ComputeGateThresholdLevel(std::int32_t channel) {
    const std::int32_t level = LevelOf(GainTable[Clamped(GateValue(channel, kDynParamGateThreshold), 0, 400)]);
    channelDynamics[channel].gateThresholdLevel = level < 1 ? 1 : level;
}

void ComputeGateAttackStep(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    const std::int32_t ms = dynAttackTable[Clamped(GateValue(channel, kDynParamGateAttack), 0, 120)];
    // A step of 0 would leave the gate opening for ever, deaf to its key.
    d.gateAttackStep = ms == 0 ? 0x40000 : AtLeastOne((kUnityGain - d.gateFloorGain) / FramesIn(ms));
    d.gateRamping[0] = d.gateRamping[1] = 0;
}

void ComputeGateReleaseStep(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    const std::int32_t ms = dynReleaseTable[Clamped(GateValue(channel, kDynParamGateRelease), 0, 73)];
    d.gateReleaseStep = ms == 0 ? 0x10000 : AtLeastOne((kUnityGain - d.gateFloorGain) / FramesIn(ms));
    d.gateHold[0] = d.gateHold[1] = kGateHoldFrames;
}

void ComputeCompressorThreshold(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    const std::int32_t* p = Values(channel);
    const std::uint32_t gain = GainTable[Clamped(p[kDynParamCompThreshold], 0, 400)];
    const std::int32_t level = LevelOf(gain);
    d.compThresholdLevel = level < 1 ? 1 : level;
    compThresholds[channel] = d.compThresholdLevel;
    const std::uint32_t ratio = compRatioTable[Clamped(p[kDynParamCompRatio], 0, 20) + 1];
    d.compReductionFloor = kUnityGain - (kUnityGain - AtMostUnity(gain)) * ratio / 1024;
}

void ComputeCompressorAttackStep(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    const std::int32_t ms = dynAttackTable[Clamped(Values(channel)[kDynParamCompAttack], 0, 120)];
    std::uint32_t step = AtLeastOne((kUnityGain - d.compReductionFloor) / FramesIn(ms == 0 ? 1 : ms));
    if (ms == 0) step *= 8;
    d.compAttackStep = step;
}

void ComputeCompressorReleaseStep(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    const std::int32_t ms = dynReleaseTable[Clamped(Values(channel)[kDynParamCompRelease], 0, 73)];
    d.compReleaseStep = AtLeastOne((kUnityGain - d.compReductionFloor) / FramesIn(ms + 40));
    // A shorter release speeds one already running; a longer one waits for the next.
    if (d.compReleaseStep > d.compRunningRelease) d.compRunningRelease = d.compReleaseStep;
}

void ComputeKeyEqLoCoefficients(std::int32_t frequency, std::int32_t channel) {
    SetKeyFilter(channelDynamics[channel].keyEqLo, frequency, true);
}

void ComputeKeyEqHiCoefficients(std::int32_t frequency, std::int32_t channel) {
    SetKeyFilter(channelDynamics[channel].keyEqHi, frequency, false);
}

void ClampKeyFilterFrequencies(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    if (d.keyEqLo.frequency > KeyClampFrequency()) ComputeKeyEqLoCoefficients(KeyClampFrequency(), channel);
    if (d.keyEqHi.frequency > KeyClampFrequency()) ComputeKeyEqHiCoefficients(KeyClampFrequency(), channel);
}

namespace {

void SetKeyFilterFromValue(std::int32_t channel, std::int32_t param) {
    ChannelDynamics& d = channelDynamics[channel];
    KeyFilter& f = param == kDynParamKeyEqLo ? d.keyEqLo : d.keyEqHi;
    f.on = Values(channel)[param] != 0 ? 1 : 0;
    if (param == kDynParamKeyEqLo)
        ComputeKeyEqLoCoefficients(KeyFrequency(channel, param), channel);
    else
        ComputeKeyEqHiCoefficients(KeyFrequency(channel, param), channel);
}

void ComputeDynamicsGain(std::int32_t channel) {
    channelDynamics[channel].dynamicsGain = GainTable[Clamped(Values(channel)[kDynParamGain], 0, 400)];
}

}  // namespace

void SetupChannelDynamics(std::int32_t channel) {
    if (channel < 0 || channel >= 48) return;
    ChannelDynamics& d = channelDynamics[channel];
    ComputeGateFloorGain(channel);
    ComputeGateThresholdLevel(channel);
    ComputeGateAttackStep(channel);
    ComputeGateReleaseStep(channel);
    ComputeCompressorThreshold(channel);
    ComputeCompressorAttackStep(channel);
    ComputeCompressorReleaseStep(channel);
    ComputeDynamicsGain(channel);
    // A normal gate starts closed; a ducking gate and the compressor start open.
    const bool reverse = Values(channel)[kDynParamGateReverse] != 0;
    d.gateGain[0] = d.gateGain[1] = reverse ? kUnityGain : d.gateFloorGain;
    d.compGain[0] = d.compGain[1] = kUnityGain;
    d.compTarget[0] = d.compTarget[1] = kUnityGain;
    d.compRunningRelease = d.compReleaseStep;
    SetKeyFilterFromValue(channel, kDynParamKeyEqLo);
    SetKeyFilterFromValue(channel, kDynParamKeyEqHi);
    for (KeyFilter* f : {&d.keyEqLo, &d.keyEqHi})
        for (auto& sideHistory : f->history)
            for (std::int32_t& v : sideHistory) v = 0;
    ClampKeyFilterFrequencies(channel);
}

void SetupActiveChannelDynamics(const std::int32_t* tracks, std::int32_t trackCount,
                                const std::int32_t* liveTracks, std::int32_t liveCount) {
    for (std::int32_t& active : trackRunActive) active = 0;
    auto setUp = [](std::int32_t channel) {
        if (channel < 0 || channel >= 48) return;
        SetupChannelDynamics(channel);
        trackRunActive[channel] = 1;
    };
    for (std::int32_t i = 0; i < trackCount; ++i) {
        bool live = false;
        for (std::int32_t j = 0; j < liveCount; ++j) live = live || liveTracks[j] == tracks[i];
        if (!live) setUp(tracks[i]);
    }
    for (std::int32_t j = 0; j < liveCount; ++j) setUp(liveTracks[j]);
}

void ApplyDynamicsValueChange(std::int32_t channel, std::int32_t param) {
    if (channel < 0 || channel >= 48) return;
    switch (param) {
        case kDynParamGateAttack:
            ComputeGateFloorGain(channel);
            ComputeGateAttackStep(channel);
            break;
        case kDynParamGateRelease:
            ComputeGateFloorGain(channel);
            ComputeGateReleaseStep(channel);
            break;
        case kDynParamGateFloor:
            ComputeGateFloorGain(channel);
            ComputeGateAttackStep(channel);
            ComputeGateReleaseStep(channel);
            break;
        case kDynParamGateThreshold: ComputeGateThresholdLevel(channel); break;
        case kDynParamCompAttack:
            ComputeCompressorThreshold(channel);
            ComputeCompressorAttackStep(channel);
            break;
        case kDynParamCompRelease:
            ComputeCompressorThreshold(channel);
            ComputeCompressorReleaseStep(channel);
            break;
        case kDynParamCompRatio:
        case kDynParamCompThreshold:
            ComputeCompressorThreshold(channel);
            ComputeCompressorAttackStep(channel);
            ComputeCompressorReleaseStep(channel);
            break;
        case kDynParamGain: ComputeDynamicsGain(channel); break;
        case kDynParamKeyEqHi:
        case kDynParamKeyEqLo: SetKeyFilterFromValue(channel, param); break;
        case kDynParamGateOn:
        case kDynParamGateReverse:
        case kDynParamCompOn:
            std::atomic_ref<std::int32_t>(channelDynamics[channel].grRedraw).store(1, std::memory_order_release);
            break;
        default: break;
    }
}

void CopyKeyTrackFrames(std::int32_t track, std::int32_t channel, StereoFrame* out, std::uint32_t frames) {
    const TrackSourceRing* ring = track >= 0 && track < 48 ? &trackSourceRings[track] : nullptr;
    // A key that is not playing in this run, has finished or has no ring is silent.
    if (ring == nullptr || !trackRunActive[track] || trackAtEnd[track] || ring->playRing == nullptr ||
        ring->playRingEnd <= ring->playRing) {
        for (std::uint32_t i = 0; i < frames; ++i) out[i] = StereoFrame{0, 0};
        return;
    }
    const auto ringFrames = static_cast<std::uint32_t>(ring->playRingEnd - ring->playRing);
    std::uint32_t at = (ringReadPos[channel] / 8) % ringFrames;
    for (std::uint32_t i = 0; i < frames; ++i) {
        out[i] = ring->playRing[at];
        if (++at == ringFrames) at = 0;
    }
    ApplyMonoModeToFrames(out, frames, Values(track)[kInParamMode]);
}

void BuildSideChainSignal(std::int32_t channel) {
    const StripBlock& block = stripBlock;
    const std::uint32_t n = block.frameCount;
    const std::int32_t source = Values(channel)[kDynParamKeySource];
    if (source == 0) {
        for (std::uint32_t i = 0; i < n; ++i) keyBuffer[i] = block.frames[i];
    } else {
        CopyKeyTrackFrames(source - 1, channel, keyBuffer, n);
    }
    ChannelDynamics& d = channelDynamics[channel];
    if (d.keyEqLo.on) RunKeyFilter(d.keyEqLo, true, keyBuffer, n);
    if (d.keyEqHi.on) RunKeyFilter(d.keyEqHi, false, keyBuffer, n);
}

void ProcessGate(std::int32_t channel) {
    const bool reverse = Values(channel)[kDynParamGateReverse] != 0;
    // Each side with its word fixed at compile time.
    GateSideOf<0>(channelDynamics[channel], reverse, keyBuffer, stripBlock.frames, stripBlock.frameCount);
    GateSideOf<1>(channelDynamics[channel], reverse, keyBuffer, stripBlock.frames, stripBlock.frameCount);
}

void ProcessCompressor(std::int32_t channel) {
    const std::uint32_t ratio = compRatioTable[Clamped(Values(channel)[kDynParamCompRatio], 0, 20) + 1];
    CompressorSideOf<0>(channelDynamics[channel], ratio, keyBuffer, stripBlock.frames, stripBlock.frameCount);
    CompressorSideOf<1>(channelDynamics[channel], ratio, keyBuffer, stripBlock.frames, stripBlock.frameCount);
}

void CollectGainReductionMeter(std::int32_t channel) {
    ChannelDynamics& d = channelDynamics[channel];
    const std::int32_t* p = Values(channel);
    const bool gateOn = p[kDynParamGateOn] == 1, compOn = p[kDynParamCompOn] == 1;
    const bool reverse = p[kDynParamGateReverse] != 0;
    const std::uint32_t frames = stripBlock.frameCount;
    const std::uint32_t countdown = d.grCountdown;
    const std::uint32_t samples = GrSampleCount(countdown, frames);
    GrMeterQueue& q = grMeterQueues[channel];
    for (std::uint32_t i = 0; i < samples && i < kMaxGrSamples; ++i) {
        std::uint32_t value = kUnityGain;
        if (gateOn) {
            const std::uint32_t l = gateSamples[0][i], r = gateSamples[1][i];
            value = reverse ? (l < r ? l : r) : (l > r ? l : r);
        }
        if (compOn) {
            const std::uint32_t c = compSamples[0][i] < compSamples[1][i] ? compSamples[0][i] : compSamples[1][i];
            if (c < value) value = c;
        }
        std::int32_t step = 0;
        for (std::int32_t n = 11; n >= 1 && step == 0; --n)
            if (value <= grMeterSteps[n]) step = n;
        const std::int32_t record[2] = {
            static_cast<std::int32_t>(stripBlock.position + countdown + i * grSampleInterval), step * 8};
        PublishQueueRecord(q.records, kGrMeterQueueBytes, q.writeOffset, &q.readOffset, record, 2);
    }
    d.grCountdown = countdown + samples * grSampleInterval - frames;
}

void ProcessChannelDynamics(std::int32_t channel) {
    StripBlock& block = stripBlock;
    if (engineStopReason != 0 || block.frameCount == 0 || channel < 0 || channel >= 48) return;
    if (block.frameCount > kKeyBufferFrames) return;
    const std::int32_t* p = Values(channel);
    if (p[kDynParamKeyListen] == 1) {
        BuildSideChainSignal(channel);
        for (std::uint32_t i = 0; i < block.frameCount; ++i) block.frames[i] = keyBuffer[i];
        return;
    }
    const bool gateOn = p[kDynParamGateOn] == 1, compOn = p[kDynParamCompOn] == 1;
    const bool prescan = removeSilencePrescan != 0;
    if (!gateOn && !compOn && !prescan) return;
    BuildSideChainSignal(channel);
    if (prescan) DetectSilence(channel, keyBuffer, block.frameCount, block.position);
    else if (gateOn) ProcessGate(channel);
    if (compOn) ProcessCompressor(channel);
    const std::uint32_t gain = channelDynamics[channel].dynamicsGain;
    if (gain != kUnityGain) ScaleFrameSides(block.frames, block.frameCount, gain, 2);
    CollectGainReductionMeter(channel);
}
