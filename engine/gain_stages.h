// The pan law, the ramped gains every level change passes through, and the
// small stages of a channel strip (trim, polarity, swap, mono, mute and solo,
// fader, pan, the aux master, the solo bus, the inactive-track silencer, the
// soft-synth input and the effect patch runs). Each works in place on the
// strip block and does nothing while a stop reason is set or the block is empty.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/engine_buffers.h"
#include "mixer/mixer_params.h"

// 161 Q20 factors: 0 at index 0, unity at 160.
extern const std::array<std::uint32_t, 161> PanTable;

// Balance: below 160 the right side falls, from 160 the left; one side is unity.
void PanLawGains(std::int32_t pan, std::uint32_t* left, std::uint32_t* right);

// current is the gain of the next frame; step is never 0 once a ramp was set.
// The change path writes target and step from other threads while the stages
// run, so every word is atomic (relaxed: a torn change only bends one ramp).
struct RampedGain {
    std::atomic<std::uint32_t> current{0x100000};
    std::atomic<std::uint32_t> target{0x100000};
    std::atomic<std::int32_t> step{1};
};

// Six surround gains from the XY pad; top and bottom twice, one copy for each
// pair of surround positions that uses them.
struct XyGainSet {
    RampedGain left, right, centre, top, top2, bottom, bottom2, middle;
};

struct ChannelGains {
    RampedGain fader, mute, panLeft, panRight, sub, centre;
    XyGainSet xy;
};
extern ChannelGains channelGains[66];
struct AuxMasterGains {
    RampedGain fader, panLeft, panRight;
};
extern AuxMasterGains auxMasterGains[6];

// The targets of an XY word (x high 16 bits, y low 16 bits, each 0-320).
struct XyTargets {
    std::uint32_t left, right, centre, top, bottom, middle;
};
XyTargets XyPanTargets(std::int32_t xy);

// length 1 jumps; otherwise the step is the truncated difference over length,
// at least 1. The mute step is unity over length whatever the current gain.
void SetRampTarget(RampedGain& gain, std::uint32_t target, std::int32_t length);
void SetMuteRampTarget(RampedGain& gain, std::uint32_t target, std::int32_t length);
// A running engine's change of one engine value: re-targets the gains it
// drives. slope 0 takes the parameter's default ramp length.
void RampLiveGain(std::int32_t channel, std::int32_t param, std::int32_t slope);
// Gains straight at their values at engine start, so play starts without ramps.
void InitLiveStripGains();

// Kept by the solo operations on other threads while the strips read them.
extern std::atomic<std::int32_t> soloCounts[66];  // non-zero: a reason to stay audible
extern std::atomic<std::int32_t> returnSoloCount;
extern std::int32_t monitorMode;     // 0 off, 1 monitor protocol, 2 and 3 tape style
extern std::uint32_t soloBusWrite[66];
extern std::int32_t finalResFailedOutput;  // the output whose final-resolution patch failed

// The engine bank as the mix thread reads it while other threads write it.
inline std::int32_t EngineValue(std::int32_t channel, std::int32_t param) {
    return std::atomic_ref<std::int32_t>(mixerEngineParams[channel][param]).load(std::memory_order_relaxed);
}

void ApplyInputTrim(std::int32_t channel, std::int32_t param);
void ApplyPolarity(std::int32_t channel, std::int32_t param);
void SwapLeftRight(std::int32_t channel, std::int32_t param);
void ApplyFaderGain(std::int32_t channel);
void ApplyReturnFaderGain(std::int32_t bus);
void ApplyPanGains(std::int32_t channel, std::int32_t panParam);
void ApplyAuxMasterPanGains(std::int32_t bus);
std::int32_t ApplyMuteSoloGain(std::int32_t channel);
std::int32_t ApplyReturnMuteSoloGain(std::int32_t channel);
std::int32_t ApplyOutputMuteSoloGain(std::int32_t channel);
std::int32_t ApplyReturnSoloCut(std::int32_t channel);
void SilenceInactiveTrack(std::int32_t track);
void FetchSynthTrackInput(std::int32_t track);
void FeedSoloBus(std::int32_t channel);
void FeedSoloBusFromAuxMaster(std::int32_t bus);
void PlaySoloBusOut();
void RunFinalResFxPatch(std::int32_t output);
// Whether the channel's pre-fader (post false) or post-fader patch runs on its blocks.
bool FxPatchRuns(std::int32_t channel, bool post);

// The one ramped-gain loop: scales the frames' sides by the gain and steps it,
// ending exactly on the target. side 0 left, 1 right, 2 both.
void RunRampedGain(RampedGain& gain, StereoFrame* frames, std::uint32_t count, std::int32_t side);
