// The gain arithmetic of the strip: the pan table and law, ramp set-up and the
// ramped loops, and the small stages that scale, flip, fold and silence a block.
#include "engine/gain_stages.h"

#include "engine/dynamics.h"

#include <cstring>

#include "app/locks.h"
#include "app/preferences.h"
#include "engine/engine_preparation.h"
#include "engine/mix_rings.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "engine/vector_loops.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "plugins/vst/vst_host.h"

// Indexed by mixer channel: inputs at 0-47, the six returns at 48-53 and the outputs at 54-65. A
// return therefore reaches its entry in auxMasterGains with channel - 48.
ChannelGains channelGains[66];
AuxMasterGains auxMasterGains[6];
// Non-zero means the channel is soloed. The stages below test it only against zero.
std::atomic<std::int32_t> soloCounts[66]{};
std::atomic<std::int32_t> returnSoloCount{};
std::int32_t monitorMode{};
// Each channel keeps its own byte offset into the shared solo ring, so channels processed one
// after another add their blocks at the same place in time.
std::uint32_t soloBusWrite[66]{};
// Output index whose final patch stopped the engine; -1 until that happens.
std::int32_t finalResFailedOutput = -1;

namespace {

// Rows 1-39 stand as stored; from 39 on the table runs straight between the
// breakpoints, which it meets exactly.
std::array<std::uint32_t, 161> MakePanTable() {
    // Gains are in Q20, so the last entry, 1048576, is 2^20 or full level.
    std::array<std::uint32_t, 161> t{};
    constexpr std::uint32_t kLow[40] = {
        0,      331,    1049,   3314,   4173,   5253,   6617,   8326,   10486,  13212,
        16672,  18665,  20972,  23488,  26319,  29570,  33135,  35140,  37225,  39396,
        41733,  44246,  46871,  49592,  52534,  55630,  58930,  62460,  66165,  70082,
        74239,  78594,  83257,  88196,  93428,  98986,  104858, 110864, 117441, 124722};
    for (std::int32_t i = 0; i < 40; ++i) t[i] = kLow[i];
    struct Point {
        std::int32_t index;
        std::uint32_t value;
    };
    constexpr Point kBreaks[] = {{39, 124722},  {40, 139965},  {50, 166725},  {60, 209715},
                                 {70, 263195},  {73, 278927},  {75, 289413},  {80, 329142},
                                 {85, 346167},  {90, 374542},  {92, 404698},  {100, 525338},
                                 {130, 730870}, {131, 741466}, {160, 1048576}};
    // Neighbouring segments share a breakpoint and both write it. At i = z.index the formula gives
    // exactly z.value, so the second write changes nothing.
    for (std::size_t b = 0; b + 1 < std::size(kBreaks); ++b) {
        const Point a = kBreaks[b], z = kBreaks[b + 1];
        // The difference is taken in 64 bits, so it is signed and the product below has room.
        const std::int64_t span = z.index - a.index, rise = std::int64_t{z.value} - a.value;
        // Adding span before dividing by 2 * span rounds to the nearest integer. For index 76,
        // between 75 (289413) and 80 (329142), the rise is 39729 / 5 = 7945.8, which gives 7946
        // and an entry of 297359.
        for (std::int32_t i = a.index; i <= z.index; ++i)
            t[i] = static_cast<std::uint32_t>(a.value + (rise * (i - a.index) * 2 + span) / (2 * span));
    }
    return t;
}

// Tested at the head of the strip stages: nothing is processed once a stop reason is set, or when
// a plug-in has cut the block to no frames.
bool BlockIdle() { return engineStopReason.load(std::memory_order_relaxed) != 0 || stripBlock.frameCount == 0; }

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Clamping keeps a stray parameter value inside the table; levels run from 0 to 400.
std::uint32_t LevelGain(std::int32_t level) { return GainTable[Clamp(level, 0, 400)]; }

// side is 0 for left, 1 for right and 2 for both, as in RunRampedGain. Unity returns without
// touching the samples.
void ScaleFrames(StereoFrame* f, std::uint32_t n, std::uint32_t gain, std::int32_t side) {
    if (gain != kUnityGain) ScaleFrameSides(f, n, gain, side);
}

void ZeroBlock() { std::memset(stripBlock.frames, 0, std::size_t{stripBlock.frameCount} * sizeof(StereoFrame)); }

// The settled case of a gain stage scales (or, at unity, leaves); otherwise it ramps.
std::uint32_t Current(const RampedGain& g) { return g.current.load(std::memory_order_relaxed); }
bool Settled(const RampedGain& g) { return Current(g) == g.target.load(std::memory_order_relaxed); }

void ApplyGain(RampedGain& g, std::int32_t side) {
    if (Settled(g)) ScaleFrames(stripBlock.frames, stripBlock.frameCount, Current(g), side);
    else RunRampedGain(g, stripBlock.frames, stripBlock.frameCount, side);
}

// One side of a pan pair ramps only while the other side is exactly unity, so
// at most one side is ever below unity.
void ApplyPanPair(RampedGain& left, RampedGain& right) {
    // Take a move from pan 80 to 240, where right must rise from 329142 to unity and left fall
    // from unity to 329142. Left is looked at first and waits because right is below unity, while
    // right ramps. Left starts its fall in the block after right has arrived.
    if (BlockIdle()) return;
    // Both settled below unity: one pass over the block, left then right as below.
    if (Settled(left) && Settled(right) && Current(left) != kUnityGain && Current(right) != kUnityGain) {
        ScaleFramePair(stripBlock.frames, stripBlock.frameCount, Current(left), Current(right));
        return;
    }
    if (Settled(left)) ScaleFrames(stripBlock.frames, stripBlock.frameCount, Current(left), 0);
    else if (Current(right) == kUnityGain) RunRampedGain(left, stripBlock.frames, stripBlock.frameCount, 0);
    // Current(left) is read again after the left side has run. If left reached unity in this
    // block, right can begin its own ramp in the same block.
    if (Settled(right)) ScaleFrames(stripBlock.frames, stripBlock.frameCount, Current(right), 1);
    else if (Current(left) == kUnityGain) RunRampedGain(right, stripBlock.frames, stripBlock.frameCount, 1);
}

// The mute and solo stages share this tail: settled unity passes, settled
// anything else silences, a moving gain ramps.
std::int32_t ApplyMuteGain(RampedGain& g) {
    // A return of 1 tells the caller the block was silenced. The block in which a ramp reaches
    // zero still returns 0; the next one finds the gain settled and returns 1.
    if (Settled(g)) {
        if (Current(g) == kUnityGain) return 0;
        ZeroBlock();
        return 1;
    }
    RunRampedGain(g, stripBlock.frames, stripBlock.frameCount, 2);
    return 0;
}

// Parameter numbers of the gains that differ by channel kind; -1 marks one the kind does not have.
struct GainParams {
    std::int32_t fader, mute, pan, xy, sub, centre;
};
GainParams ParamsOfKind(std::int32_t channel) {
    switch (channelKinds[channel]) {
        case kChannelInput: return {106, 103, 104, 98, 99, 100};
        case kChannelReturn: return {47, 44, 45, 39, 40, 41};
        default: return {36, 40, 34, -1, -1, -1};
    }
}

// top2 and bottom2 get the same targets as top and bottom but hold their own ramp position.
// RunRampedGain advances the gain it is given, so one ramp run on two buffers would move twice as
// fast.
void SetXyTargets(XyGainSet& s, std::int32_t xy, std::int32_t length) {
    const XyTargets t = XyPanTargets(xy);
    SetRampTarget(s.left, t.left, length);
    SetRampTarget(s.right, t.right, length);
    SetRampTarget(s.centre, t.centre, length);
    SetRampTarget(s.top, t.top, length);
    SetRampTarget(s.top2, t.top, length);
    SetRampTarget(s.bottom, t.bottom, length);
    SetRampTarget(s.bottom2, t.bottom, length);
    SetRampTarget(s.middle, t.middle, length);
}

void SetPanTargets(RampedGain& left, RampedGain& right, std::int32_t pan, std::int32_t length) {
    std::uint32_t l = 0, r = 0;
    PanLawGains(pan, &l, &r);
    SetRampTarget(left, l, length);
    SetRampTarget(right, r, length);
}

// The chain counts as present when its first slot holds a module, so slots must be filled from 0
// without gaps; the loops stop at the first -1.
bool PatchRuns(std::int32_t channel, FxPatchSlot (*slots)[64], const std::int32_t* bypassed, std::int32_t switchParam) {
    // A patch state of 0 means the channel has no patch with running instances.
    return slots[channel][0].module != -1 && bypassed[channel] == 0 && EngineValue(channel, switchParam) == 1;
}

void RunFxPatch(std::int32_t channel, FxPatchSlot (*slots)[64], std::int32_t* bypassed, std::int32_t switchParam) {
    if (BlockIdle() || !PatchRuns(channel, slots, bypassed, switchParam)) return;
    // Held over the whole chain, since fxCallBlock is shared by every patch run and the slots must
    // stay put while their plug-ins are called. The first slot is tested again under the lock, so
    // a patch emptied in between runs nothing.
    std::lock_guard<plat::Lock> hold(fxPatchLock);
    fxCallBlock.bufferPosition = stripBlock.position;
    fxCallBlock.bufferBytes = static_cast<std::int32_t>(stripBlock.byteCount);
    fxCallBlock.bytesPerSample = 4;
    // A slot that is skipped inside the loop does not end the chain; only an empty slot or the
    // 64th does.
    for (std::int32_t s = 0; s < 64 && slots[channel][s].module != -1; ++s) {
        const FxPatchSlot& slot = slots[channel][s];
        // An instance added while the engine runs waits until it is started.
        if (slot.module >= kMissingFxModule || slot.running == 0) continue;
        if (slot.keyInputBuffer != nullptr)
            CopyKeyTrackFrames(slot.keyInputTrack, channel, static_cast<StereoFrame*>(slot.keyInputBuffer),
                               std::min<std::uint32_t>(stripBlock.frameCount, kFxMaxBufferBytes / 8));
        // bufferBytes carries over from one plug-in to the next, so a plug-in that changes it also
        // changes what the rest of the chain is told. Only the first change is flagged, while
        // fxBufferChangeModule is still -1.
        const std::int32_t before = fxCallBlock.bufferBytes;
        CallFxProcessBuffer(slot.module, slot.instance, stripBlock.frames);
        if (fxBufferChangeModule == -1 && fxCallBlock.bufferBytes != before) FlagFxBufferChange(slot.module, channel);
    }
    // A negative size counts as empty, which also keeps the unsigned comparison below from seeing
    // a huge number.
    std::uint32_t bytes = fxCallBlock.bufferBytes < 0 ? 0u : static_cast<std::uint32_t>(fxCallBlock.bufferBytes);
    if (bytes > stripBlock.byteCount) bytes = stripBlock.byteCount;  // never past the frames we own
    // Eight bytes make one stereo frame and a partial frame is dropped: 1020 bytes become 127
    // frames, and byteCount is set back to 1016 to match.
    stripBlock.frameCount = bytes / 8;
    stripBlock.byteCount = stripBlock.frameCount * 8;
}

}  // namespace

// Filled by a function that is not constexpr, so static initialisers in other source files must
// not count on its contents.
const std::array<std::uint32_t, 161> PanTable = MakePanTable();

// The side panned towards stays at unity and only the other is lowered. Pan 80 gives left unity
// and right PanTable[80] = 329142; pan 240 mirrors it through 320 - 240. The centre, 160, takes
// the second branch, where PanTable[160] leaves both sides full.
void PanLawGains(std::int32_t pan, std::uint32_t* left, std::uint32_t* right) {
    pan = Clamp(pan, 0, 320);
    if (pan < 160) {
        *left = kUnityGain;
        *right = PanTable[pan];
    } else {
        *right = kUnityGain;
        *left = PanTable[320 - pan];
    }
}

// The two positions are packed in one word, x in the high 16 bits and y in the low. 0x00A00050 is
// x = 160 and y = 80: left, right, centre and bottom are full, while top and middle are both
// 329142.
XyTargets XyPanTargets(std::int32_t xy) {
    // The unsigned cast makes the shift bring in zeros, so a word with its top bit set clamps to
    // 320 and not to 0.
    const std::int32_t x = Clamp(static_cast<std::int32_t>(static_cast<std::uint32_t>(xy) >> 16), 0, 320);
    const std::int32_t y = Clamp(xy & 0xFFFF, 0, 320);
    XyTargets t{};
    PanLawGains(x, &t.left, &t.right);
    // centre and middle are full at 160 and fall away evenly towards either end, unlike the pairs,
    // where one side stays full.
    t.centre = x < 160 ? PanTable[x] : PanTable[320 - x];
    t.top = y >= 160 ? kUnityGain : PanTable[y];
    t.bottom = y < 160 ? kUnityGain : PanTable[320 - y];
    t.middle = y < 160 ? PanTable[y] : PanTable[320 - y];
    return t;
}

namespace {

// The step is stored before the target, so a stage that sees the new target
// never runs it with the old step's sign.
void SetRamp(RampedGain& g, std::uint32_t target, std::int32_t length, bool mute) {
    // A length of 0 or 1 means no ramp: current is set as well, so the gain is settled at once and
    // the old step is never used.
    if (length <= 1) {
        g.target.store(target, std::memory_order_relaxed);
        g.current.store(target, std::memory_order_relaxed);
        return;
    }
    const std::uint32_t current = Current(g);
    const bool down = target < current;
    // A mute ramp takes its slope from the full range whatever the present gain, so a mute
    // reversed halfway needs about half the length. Other ramps divide the real distance, so they
    // take about the full length from anywhere.
    const std::uint32_t span = mute ? kUnityGain : (down ? current - target : target - current);
    // Length counts frames, and the division drops the remainder: unity to 0 over 1000 frames
    // steps by 1048 and needs one more frame for the last 576.
    const std::uint32_t magnitude = span / static_cast<std::uint32_t>(length);
    // A distance smaller than the length would give a step of 0 and never arrive. A change of 300
    // over 1000 frames steps by 1 and is done after 300.
    const std::int32_t step = magnitude == 0 ? 1 : static_cast<std::int32_t>(magnitude);
    g.step.store(down ? -step : step, std::memory_order_relaxed);
    g.target.store(target, std::memory_order_relaxed);
}

}  // namespace

void SetRampTarget(RampedGain& g, std::uint32_t target, std::int32_t length) { SetRamp(g, target, length, false); }

void SetMuteRampTarget(RampedGain& g, std::uint32_t target, std::int32_t length) { SetRamp(g, target, length, true); }

void RunRampedGain(RampedGain& g, StereoFrame* f, std::uint32_t n, std::int32_t side) {
    std::uint32_t current = Current(g);
    // Target and step are read once for the block, so a change made meanwhile is taken up at the
    // next block.
    const std::uint32_t target = g.target.load(std::memory_order_relaxed);
    const std::int32_t step = g.step.load(std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (side != 1) f[i].left = ScaleQ20(f[i].left, current);
        if (side != 0) f[i].right = ScaleQ20(f[i].right, current);
        // Each frame is scaled before the gain moves, so the first frame still has the old gain.
        // After arrival the remaining frames go on being scaled at the target.
        if (current == target) continue;
        // Signed 64-bit arithmetic lets a falling gain go below zero before the test: 500 with a
        // step of -1048 gives -548, which is under a target of 0 and is set to it.
        const std::int64_t next = std::int64_t{current} + step;
        if (step >= 0) current = next > target ? target : static_cast<std::uint32_t>(next);
        else current = next < std::int64_t{target} ? target : static_cast<std::uint32_t>(next);
    }
    g.current.store(current, std::memory_order_relaxed);
}

// Starts a ramp after one parameter has changed while running. A positive slope, in frames,
// replaces all three default lengths; parameters that drive no gain here fall through without
// effect.
void RampLiveGain(std::int32_t channel, std::int32_t param, std::int32_t slope) {
    if (channel < 0 || channel >= kMixerChannels) return;
    const GainParams p = ParamsOfKind(channel);
    ChannelGains& g = channelGains[channel];
    const auto v = [channel](std::int32_t word) { return EngineValue(channel, word); };
    const std::int32_t fader = slope > 0 ? slope : defaultFaderSlope;
    const std::int32_t mute = slope > 0 ? slope : defaultMuteSlope;
    const std::int32_t pan = slope > 0 ? slope : defaultPanSlope;
    if (param == p.fader) SetRampTarget(g.fader, LevelGain(v(param)), fader);
    else if (param == p.mute) SetMuteRampTarget(g.mute, v(param) != 0 ? 0 : kUnityGain, mute);
    else if (param == p.pan) SetPanTargets(g.panLeft, g.panRight, v(param), pan);
    else if (param == p.xy) SetXyTargets(g.xy, v(param), pan);
    else if (param == p.sub) SetRampTarget(g.sub, LevelGain(v(param)), fader);
    else if (param == p.centre) SetRampTarget(g.centre, LevelGain(v(param)), fader);
    else if (channelKinds[channel] == kChannelReturn && param == 5)
        SetRampTarget(auxMasterGains[channel - 48].fader, LevelGain(v(5)), fader);
    else if (channelKinds[channel] == kChannelReturn && param == 3)
        SetPanTargets(auxMasterGains[channel - 48].panLeft, auxMasterGains[channel - 48].panRight, v(3), pan);
}

// Length 1 throughout sets current and target together, so the first block starts at the mixer's
// values without a fade.
void InitLiveStripGains() {
    for (std::int32_t c = 0; c < kMixerChannels; ++c) {
        const GainParams p = ParamsOfKind(c);
        const std::int32_t* v = mixerEngineParams[c];
        ChannelGains& g = channelGains[c];
        SetRampTarget(g.fader, LevelGain(v[p.fader]), 1);
        SetRampTarget(g.mute, v[p.mute] != 0 ? 0 : kUnityGain, 1);
        SetPanTargets(g.panLeft, g.panRight, v[p.pan], 1);
        // One test covers all three, since xy, sub and centre are either all present or all -1.
        if (p.xy >= 0) {
            SetXyTargets(g.xy, v[p.xy], 1);
            SetRampTarget(g.sub, LevelGain(v[p.sub]), 1);
            SetRampTarget(g.centre, LevelGain(v[p.centre]), 1);
        }
    }
    for (std::int32_t n = 0; n < 6; ++n) {
        const std::int32_t* v = mixerEngineParams[48 + n];
        SetRampTarget(auxMasterGains[n].fader, LevelGain(v[5]), 1);
        SetPanTargets(auxMasterGains[n].panLeft, auxMasterGains[n].panRight, v[3], 1);
    }
}

// The trim has no ramp: the level is read for each block, so a change takes effect as a step at a
// block edge.
void ApplyInputTrim(std::int32_t channel, std::int32_t param) {
    if (BlockIdle()) return;
    const std::int32_t level = EngineValue(channel, param);
    if (level != 320) ScaleFrames(stripBlock.frames, stripBlock.frameCount, LevelGain(level), 2);
}

// Mode 1 flips both sides, 2 the left only and 3 the right only; other values leave the block
// alone.
void ApplyPolarity(std::int32_t channel, std::int32_t param) {
    if (BlockIdle()) return;
    const std::int32_t mode = EngineValue(channel, param);
    if (mode < 1 || mode > 3) return;
    StereoFrame* f = stripBlock.frames;
    for (std::uint32_t i = 0; i < stripBlock.frameCount; ++i) {
        // Negation wraps like every other stage: stages never clip.
        if (mode != 3) f[i].left = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(f[i].left));
        if (mode != 2) f[i].right = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(f[i].right));
    }
}

void SwapLeftRight(std::int32_t channel, std::int32_t param) {
    if (BlockIdle() || EngineValue(channel, param) != 1) return;
    StereoFrame* f = stripBlock.frames;
    for (std::uint32_t i = 0; i < stripBlock.frameCount; ++i) std::swap(f[i].left, f[i].right);
}

void ApplyInputChannelMode(std::int32_t channel, std::int32_t param) {
    if (BlockIdle()) return;
    ApplyMonoModeToFrames(stripBlock.frames, stripBlock.frameCount, EngineValue(channel, param));
}

void ApplyFaderGain(std::int32_t channel) {
    if (!BlockIdle()) ApplyGain(channelGains[channel].fader, 2);
}

void ApplyReturnFaderGain(std::int32_t bus) {
    if (!BlockIdle()) ApplyGain(auxMasterGains[bus].fader, 2);
}

void ApplyPanGains(std::int32_t channel, std::int32_t) { ApplyPanPair(channelGains[channel].panLeft, channelGains[channel].panRight); }

void ApplyAuxMasterPanGains(std::int32_t bus) { ApplyPanPair(auxMasterGains[bus].panLeft, auxMasterGains[bus].panRight); }

std::int32_t ApplyMuteSoloGain(std::int32_t channel) {
    if (BlockIdle()) return 0;
    // The solo cut comes before the mute gain and has no ramp; a mute ramp under way stands still
    // while the channel is cut. With a return soloed the channel is not cut here, and
    // ApplyReturnSoloCut covers that case.
    if (soloMode == 0 && soloCount != 0 && soloCounts[channel] == 0 && returnSoloCount == 0) {
        ZeroBlock();
        return 1;
    }
    return ApplyMuteGain(channelGains[channel].mute);
}

std::int32_t ApplyReturnMuteSoloGain(std::int32_t channel) {
    if (BlockIdle()) return 0;
    // Unlike the input test, this one ignores returnSoloCount, so an unsoloed return is cut
    // whenever soloCount is non-zero.
    if (soloMode == 0 && soloCount != 0 && soloCounts[channel] == 0) {
        ZeroBlock();
        return 1;
    }
    return ApplyMuteGain(channelGains[channel].mute);
}

std::int32_t ApplyOutputMuteSoloGain(std::int32_t channel) {
    if (BlockIdle()) return 0;
    // Outputs answer to their own count, so a solo on an input or return does not by itself
    // silence them.
    if (soloMode == 0 && outputSoloCount != 0 && soloCounts[channel] == 0) {
        ZeroBlock();
        return 1;
    }
    return ApplyMuteGain(channelGains[channel].mute);
}

std::int32_t ApplyReturnSoloCut(std::int32_t channel) {
    if (BlockIdle() || soloMode != 0 || returnSoloCount == 0 || soloCounts[channel] != 0) return 0;
    ZeroBlock();
    return 1;
}

void SilenceInactiveTrack(std::int32_t track) {
    if (BlockIdle() || silenceInactiveTracks == 0 || trackActive[track] != 0) return;
    ZeroBlock();
}

// A track routed to a soft synth's further output plays that output instead
// of its own input; a bypassed synth's output leaves the block as it is.
void FetchSynthTrackInput(std::int32_t track) {
    // The range test must stand before the array is indexed. A value of 0 or less means the track
    // has no synth output assigned.
    if (BlockIdle() || track < 0 || track >= 48 || trackSynthOutputs[track].load(std::memory_order_relaxed) <= 0) return;
    CopySynthTrackFrames(track, stripBlock.position, stripBlock.frameCount, stripBlock.frames);
}

namespace {

void FeedSoloBusAt(std::uint32_t& write, bool soloed) {
    if (BlockIdle() || soloBusRing.base == nullptr) return;
    if (soloed) {
        ExtendRingHighWater(soloBusRing, write, stripBlock.byteCount);
        AddFramesToRing(soloBusRing, write, stripBlock.frames, stripBlock.frameCount);
    }
    // The offset advances even when the channel is not soloed, so that a solo switched on later
    // lands in step with the other channels.
    write = RingAdvance(write, stripBlock.byteCount, soloBusRing.bytes);
}

// Kept apart from soloBusWrite, which already has entries for the return channels through
// FeedSoloBus. A shared offset would advance twice for one block.
std::uint32_t auxMasterSoloWrite[6]{};

}  // namespace

void FeedSoloBus(std::int32_t channel) {
    if (engineState.load(std::memory_order_relaxed) == kEngineBuildMix) return;
    FeedSoloBusAt(soloBusWrite[channel], soloCounts[channel] != 0);
}

void FeedSoloBusFromAuxMaster(std::int32_t bus) {
    if (engineState.load(std::memory_order_relaxed) == kEngineBuildMix) return;
    const std::int32_t out = EngineValue(48 + bus, 0);
    // The output number is one-based and indexed as out - 1, so the range test has to come first.
    // Output 3 reads entry 2; with 0 nothing is fed, but the offset still moves on.
    const bool feeds = out >= 1 && out <= 12 && outputSelfAssigned[out - 1] != 0 && soloCounts[48 + bus] != 0;
    FeedSoloBusAt(auxMasterSoloWrite[bus], feeds);
}

void PlaySoloBusOut() {
    if (BlockIdle() || soloBusRing.base == nullptr) return;
    // The solo operations move 0 to 1 and 2 to 3 meanwhile; each side only
    // takes its own transitions, so none is lost.
    std::int32_t state = soloBusState.load(std::memory_order_relaxed);
    // States 1 and 3 are requests to start and stop. The block that takes either is not played
    // from the ring, so playback begins one block after the request. A failed exchange loads the
    // present value into state, and the tests below go by that.
    if (state == 1 && soloBusState.compare_exchange_strong(state, 2, std::memory_order_relaxed)) state = 0;
    if (state == 3 && soloBusState.compare_exchange_strong(state, 0, std::memory_order_relaxed)) state = 0;
    if (state == 2) {
        CopyFramesFromRing(soloBusRing.base, soloBusRing.bytes, soloBusRing.readOffset, stripBlock.frames,
                           stripBlock.frameCount);
        const std::int32_t level = prefs.soloBusLevel;
        if (level != 320) ScaleFrames(stripBlock.frames, stripBlock.frameCount, LevelGain(level), 2);
    } else if (soloBusDeviceExclusive != 0) {
        ZeroBlock();
    }
    // The read offset moves on in every state, so it keeps pace with the writers while the bus is
    // not heard.
    soloBusRing.readOffset = RingAdvance(soloBusRing.readOffset, stripBlock.byteCount, soloBusRing.bytes);
}

namespace {

// The pre-fader switch is 42 on inputs, 13 on returns and 1 on outputs; the post-fader switch is
// the number after it.
std::int32_t PatchSwitchParam(std::int32_t channel, bool post) {
    const std::int32_t kind = channelKinds[channel];
    return (kind == kChannelInput ? 42 : (kind == kChannelReturn ? 13 : 1)) + (post ? 1 : 0);
}

}  // namespace

// The same test RunFxPatch makes, apart from the idle block check, and made without taking the
// lock.
bool FxPatchRuns(std::int32_t channel, bool post) {
    return post ? PatchRuns(channel, postPatchSlots, postPatchBypassed, PatchSwitchParam(channel, true))
                : PatchRuns(channel, prePatchSlots, prePatchBypassed, PatchSwitchParam(channel, false));
}

void RunPreFaderFxPatch(std::int32_t channel) {
    RunFxPatch(channel, prePatchSlots, prePatchBypassed, PatchSwitchParam(channel, false));
}

void RunPostFaderFxPatch(std::int32_t channel) {
    RunFxPatch(channel, postPatchSlots, postPatchBypassed, PatchSwitchParam(channel, true));
}

void RunFinalResFxPatch(std::int32_t output) {
    if (BlockIdle()) return;
    const bool runs = finalResPatchFailed[output] == 0 && finalResPatchBypassed[output] == 0 &&
                      finalResPatchSlots[output][0].module != -1 && EngineValue(54 + output, 3) == 1;
    // A session render takes its sound from the first output whether or not
    // that output has a patch to run; without it the render has no frames.
    if (!runs && output != 0) return;
    bool failed = false;
    {
        std::lock_guard<plat::Lock> hold(fxPatchLock);
        fxCallBlock.bufferPosition = stripBlock.position;
        fxCallBlock.bufferBytes = static_cast<std::int32_t>(stripBlock.byteCount);
        // At 16 bits or fewer the plug-ins are told two bytes per sample, whereas the strip
        // patches always work with four.
        fxCallBlock.bytesPerSample = engineBits <= 16 ? 2 : 4;
        // runs is part of the loop condition so that output 0 without a patch passes straight on
        // to the render feed.
        for (std::int32_t s = 0; runs && s < 64 && finalResPatchSlots[output][s].module != -1; ++s) {
            const FxPatchSlot& slot = finalResPatchSlots[output][s];
            if (slot.module >= kMissingFxModule || slot.running == 0) continue;
            CallFxProcessBuffer(slot.module, slot.instance, stripBlock.frames);
            // No change of size is accepted here, unlike in RunFxPatch. The output is marked
            // failed, which keeps its patch from running again while the mark stands, and the rest
            // of the chain is left out.
            if (fxCallBlock.bufferBytes != static_cast<std::int32_t>(stripBlock.byteCount)) {
                finalResPatchFailed[output] = 1;
                failed = true;
                break;
            }
        }
        // Comes after the plug-ins so that the render gets the processed sound, and still under
        // the lock.
        if (output == 0) FeedVideoRenderAudio(stripBlock.frames, stripBlock.byteCount, stripBlock.position);
    }
    if (failed) {
        // Stored before the stop reason, so the output number is in place when the stop is
        // announced.
        finalResFailedOutput = output;
        std::int32_t none = kStopNone;
        // The exchange succeeds only from kStopNone, so a reason set earlier is kept. Once a
        // reason stands, BlockIdle makes the stages pass over their blocks.
        engineStopReason.compare_exchange_strong(none, std::int32_t{kStopFinalResFailed});
    }
}
