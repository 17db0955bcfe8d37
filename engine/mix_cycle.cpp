// The mix cycle: its drivers during play, preload and builds, the input-track
// strip, the aux sends and the way a channel adds itself into the output and
// surround sum rings. A channel runs in steps until it is one mix buffer ahead
// of every destination it feeds; a destination runs only as far as all of its
// feeders have written.
#include "engine/mix_cycle.h"

#include <algorithm>
#include <cstring>

#include "app/locks.h"
#include "app/worker_threads.h"
#include "engine/build_mix.h"
#include "engine/dynamics.h"
#include "engine/console_link.h"
#include "engine/engine_preparation.h"
#include "engine/equaliser.h"
#include "engine/gain_stages.h"
#include "engine/meter_collection.h"
#include "engine/mix_rings.h"
#include "engine/mix_stages.h"
#include "engine/recording.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "engine/vector_loops.h"
#include "engine/wave_driver_model.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "plugins/fx_modules.h"
#include "sync/time_formats.h"
#include "platform/base/time.h"
#include "views/multitrack.h"

std::int32_t preloadCounter{};
std::atomic<bool> automationFastPaths{true};
std::atomic<std::uint32_t> automationStepRuns{};
std::atomic<std::int32_t> engineCpuLoad{};
std::int64_t cpuLoadTicks{};
std::uint32_t cpuLoadCountdown{};

namespace {

bool Stopping() { return engineStopReason.load(std::memory_order_relaxed) != 0; }

std::uint32_t OutAssignFirst(std::int32_t channel) { return channelKinds[channel] == kChannelInput ? 74 : 15; }
std::int32_t XyInParam(std::int32_t channel) { return channelKinds[channel] == kChannelInput ? 101 : 42; }

// The first XY output switch that is on (1-6), 0 none.
std::int32_t XyOutputRow(std::int32_t output) {
    for (std::int32_t s = 0; s < 6; ++s)
        if (EngineValue(54 + output, 28 + s) != 0) return s + 1;
    return 0;
}

// A plain copy of a ramped gain for one pass over the block.
struct Ramp {
    std::uint32_t current, target;
    std::int32_t step;
    explicit Ramp(const RampedGain& g)
        : current(g.current.load(std::memory_order_relaxed)),
          target(g.target.load(std::memory_order_relaxed)),
          step(g.step.load(std::memory_order_relaxed)) {}
    void Advance() {
        if (current == target) return;
        const std::int64_t next = std::int64_t{current} + step;
        if (step >= 0) current = next > target ? target : static_cast<std::uint32_t>(next);
        else current = next < std::int64_t{target} ? target : static_cast<std::uint32_t>(next);
    }
    void StoreTo(RampedGain& g) const { g.current.store(current, std::memory_order_relaxed); }
};

void CutAtAutomation(std::uint32_t position, std::uint32_t next, std::uint32_t& frames, bool& cut) {
    const std::int32_t state = engineState.load(std::memory_order_relaxed);
    cut = false;
    if (state == kEngineRecordReady || state == kEngineLiveInput) return;
    if (next > position && next - position < frames) {
        frames = next - position;
        cut = true;
    }
}

}  // namespace

void PublishStripBlock(std::int32_t channel, std::uint32_t position, std::uint32_t frames) {
    stripBlock.frames = mixWorkBuffer;
    stripBlock.frameCount = frames;
    stripBlock.byteCount = frames * 8;
    stripBlock.position = position;
    stripBlock.channel = channel;
}

std::uint32_t ChannelShortestLead(std::int32_t channel) {
    const ChannelMixState& m = channelMix[channel];
    const std::uint32_t first = OutAssignFirst(channel);
    const bool xy = EngineValue(channel, XyInParam(channel)) != 0;
    std::uint32_t lead = 0xFFFFFFFF;
    for (const std::int32_t* k = outputList; *k != -1; ++k) {
        const SumRing& ring = outputSumRings[*k];
        if (EngineValue(channel, static_cast<std::int32_t>(first) + *k) != 0)
            lead = std::min(lead, RingLead(m.outputWrite, ring.readOffset, ring.bytes));
        if (xy && XyOutputRow(*k) != 0) lead = std::min(lead, RingLead(m.xyWrite, ring.readOffset, ring.bytes));
    }
    if (channelKinds[channel] != kChannelInput) return lead;
    for (const std::int32_t* n = auxBusList; *n != -1; ++n) {
        const std::uint32_t w = m.auxSendWrite[*n];
        if (w >= kUnsetOffset) return 0;
        lead = std::min(lead, RingLead(w, auxBusRings[*n].readOffset, auxBusRings[*n].bytes));
    }
    return lead;
}

std::int32_t ChannelNeedsMixing(std::int32_t channel, std::uint32_t bytes) {
    return ChannelShortestLead(channel) < bytes ? 1 : 0;
}

std::int32_t TrackNeedsMixing(std::int32_t track, std::uint32_t bytes) { return ChannelNeedsMixing(track, bytes); }

namespace {

// Steps of a channel that automation entries cut, mixed as one block. Most
// stages give the same frames on the block as on its steps in turn; those
// whose result could depend on where a block ends (equaliser, dynamics, a
// moving pan, a moving surround gain two outputs share) still take the steps
// one by one, and the stages automation moves take the block in spans, each
// playing its own entries where their step starts.
constexpr std::uint32_t kRunSteps = 256;
constexpr std::uint32_t kRunEntries = 512;
struct StepRun {
    std::uint32_t steps;
    std::uint32_t frames[kRunSteps];
    std::uint32_t entryEnd[kRunSteps];  // the entries played before step s are [entryEnd[s - 1], entryEnd[s])
    std::uint16_t plays[kRunSteps];     // their stages, one bit each (RunStage)
    std::uint16_t playsAny;
    AutomationEntry entries[kRunEntries];
    std::uint16_t stage[kRunEntries];
};
StepRun stepRun;
const StepRun* runOfSteps = nullptr;  // while the strip mixes one

std::uint16_t StageOf(std::int32_t channel, bool auxMaster, AutomationParamId param) {
    if (auxMaster) return param == 5 ? kRunStageFader : param == 3 ? kRunStagePan : 0;
    switch (channelKinds[channel]) {
        case kChannelInput:
            if (param == 1) return kRunStageTrim;
            if (param == 2) return kRunStagePolarity;
            if (param == 3) return kRunStageSwap;
            if (param == kInParamMute) return kRunStageMute;
            if (param == kInParamFader) return kRunStageFader;
            if (param == kInParamPan) return kRunStagePan;
            if (param >= 98 && param <= 100) return kRunStageSurround;
            // A send's pan, level and switch; its place switches move it in the strip.
            if (param >= 44 && param < 74 && (param - 44) % 5 <= 2) return kRunStageSends;
            return 0;
        case kChannelReturn:
            if (param >= 9 && param <= 11) return param == 9 ? kRunStageTrim : param == 10 ? kRunStagePolarity : kRunStageSwap;
            return param == 44 ? kRunStageMute : param == 47 ? kRunStageFader : param == 45 ? kRunStagePan
                 : param >= 39 && param <= 41 ? kRunStageSurround : 0;
        default: return param == 40 ? kRunStageMute : param == 36 ? kRunStageFader : param == kOutParamPan ? kRunStagePan : 0;
    }
}

bool PlaysInsideRun(std::int32_t channel, AutomationParamId param) { return StageOf(channel, false, param) != 0; }
bool PlaysInsideAuxMasterRun(std::int32_t channel, AutomationParamId param) { return StageOf(channel, true, param) != 0; }

// The steps the stepping loop would take from position while the channel is
// short of a buffer ahead (lead bytes now) and its source holds a step (fill
// frames; a whole one unless partial), taking the entries due between them
// when each plays inside the run. False: a single step.
bool PlanStepRun(std::int32_t channel, bool auxMaster, std::uint32_t position, std::uint64_t lead, std::uint32_t fill,
                 bool partial) {
    constexpr std::uint32_t kRoom = kMixWorkBufferBytes / 8;
    StepRun& run = stepRun;
    run.steps = 0;
    run.playsAny = 0;
    std::uint32_t taken = 0, consumed = 0;
    std::uint32_t& next = auxMaster ? auxMasterAutomationNext[channel - 48] : channelMix[channel].automationNext;
    const auto plays = auxMaster ? PlaysInsideAuxMasterRun : PlaysInsideRun;
    std::lock_guard<plat::Lock> hold(automationLock);
    std::uint32_t due = DueAutomation(next);
    for (;;) {
        std::uint16_t bits = 0;
        if (run.steps > 0) {
            if (lead + std::uint64_t{consumed} * 8 >= mixBytes || fill - consumed < (partial ? 1 : mixFrames) ||
                consumed + mixFrames > kRoom || run.steps == kRunSteps)
                break;
            if (position == due) {
                const std::int32_t n = TakeDueAutomation(channel, auxMaster, plays, run.entries + taken, kRunEntries - taken);
                if (n < 0) break;  // the advance after the run plays them
                for (std::int32_t k = 0; k < n; ++k) {
                    run.stage[taken + k] = StageOf(channel, auxMaster, run.entries[taken + k].param);
                    bits |= run.stage[taken + k];
                }
                taken += static_cast<std::uint32_t>(n);
                due = DueAutomation(next);
            }
        }
        std::uint32_t frames = std::min(mixFrames, fill - consumed);
        if (due > position && due - position < frames) frames = due - position;
        run.frames[run.steps] = frames;
        run.plays[run.steps] = bits;
        run.playsAny |= bits;
        run.entryEnd[run.steps++] = taken;
        position += frames;
        consumed += frames;
    }
    return run.steps > 1;
}

// The strip block as the frames [from, to) of the whole run's block.
void PublishRunSpan(const StripBlock& whole, std::uint32_t from, std::uint32_t to) {
    stripBlock.frames = whole.frames + from;
    stripBlock.frameCount = to - from;
    stripBlock.byteCount = (to - from) * 8;
    stripBlock.position = whole.position + from;
}

// The entries of one stage played before step s.
void PlayStageEntries(const StepRun& run, std::uint32_t s, std::uint16_t stage, std::int32_t channel) {
    for (std::uint32_t k = run.entryEnd[s - 1]; k < run.entryEnd[s]; ++k)
        if (run.stage[k] == stage) PlayTakenAutomation(channel, run.entries[k]);
}

// A stage over the run's steps: split, each step on its own; otherwise in
// spans that end only where an entry of the stage plays.
template <typename Stage>
void OverSteps(std::uint16_t bit, bool split, const Stage& stage) {
    const StepRun* run = runOfSteps;
    if (run == nullptr || (!split && (run->playsAny & bit) == 0)) {
        stage();
        return;
    }
    const StripBlock whole = stripBlock;
    const auto span = [&](std::uint32_t from, std::uint32_t to) {
        PublishRunSpan(whole, from, to);
        stage();
    };
    std::uint32_t from = 0, at = run->frames[0];
    for (std::uint32_t s = 1; s < run->steps; ++s) {
        const bool plays = (run->plays[s] & bit) != 0;
        if (split || plays) {
            span(from, at);
            from = at;
            if (plays) PlayStageEntries(*run, s, bit, whole.channel);
        }
        at += run->frames[s];
    }
    span(from, at);
    stripBlock = whole;
}

bool Moving(const RampedGain& g) {
    return g.current.load(std::memory_order_relaxed) != g.target.load(std::memory_order_relaxed);
}

}  // namespace

std::uint32_t BeginStepRun(std::int32_t channel, bool auxMaster, std::uint32_t position, std::uint64_t lead,
                           std::uint32_t fill, std::uint32_t frames, bool cut, bool partial) {
    if (!cut || fill <= frames || (!partial && fill < mixFrames) || !automationFastPaths.load(std::memory_order_relaxed) ||
        !PlanStepRun(channel, auxMaster, position, lead, fill, partial))
        return frames;
    runOfSteps = &stepRun;
    frames = 0;
    for (std::uint32_t s = 0; s < stepRun.steps; ++s) frames += stepRun.frames[s];
    automationStepRuns.fetch_add(1, std::memory_order_relaxed);
    return frames;
}

void EndStepRun() { runOfSteps = nullptr; }

void OverRunSteps(RunStage stage, bool split, void (*run)(std::int32_t), std::int32_t arg) {
    OverSteps(stage, split, [run, arg] { run(arg); });
}

void RunFrontStages(std::int32_t channel, std::int32_t trimParam) {
    OverSteps(kRunStageTrim, false, [channel, trimParam] { ApplyInputTrim(channel, trimParam); });
    OverSteps(kRunStagePolarity, false, [channel, trimParam] { ApplyPolarity(channel, trimParam + 1); });
    OverSteps(kRunStageSwap, false, [channel, trimParam] { SwapLeftRight(channel, trimParam + 2); });
}

bool StripTakesRuns(std::int32_t channel) {
    if (FxPatchRuns(channel, false) || FxPatchRuns(channel, true)) return false;
    return channelKinds[channel] != kChannelInput ||
           (channelRecordTap[channel].load(std::memory_order_relaxed) == 0 && EngineValue(channel, kDynParamKeySource) == 0 &&
            trackSynthOutputs[channel].load(std::memory_order_relaxed) <= 0);
}

// A pan pair that moves takes each step apart, as its sides take turns per block.
bool PanMovesInRun(std::int32_t channel, bool auxMaster) {
    if (runOfSteps == nullptr) return false;
    const RampedGain& left = auxMaster ? auxMasterGains[channel - 48].panLeft : channelGains[channel].panLeft;
    const RampedGain& right = auxMaster ? auxMasterGains[channel - 48].panRight : channelGains[channel].panRight;
    return Moving(left) || Moving(right) || (runOfSteps->playsAny & kRunStagePan) != 0;
}

namespace {

// A step's sends as its strip found them at its start: each send is handled
// at exactly one of the four places, even when its switches change while the
// strip runs, so its write offset moves once a step, in line with the others.
struct SendPlan {
    std::uint32_t count;
    std::int32_t bus[6];
    std::int32_t place[6];  // post-fader switch x 2 + post-effect switch
    std::uint32_t level[6], left[6], right[6];  // level 0: the send adds nothing
};
SendPlan sendPlans[48];
// In a run whose send entries play: the plan of each span of its steps, from
// the span's first frame on.
SendPlan runSendPlans[kRunSteps];
std::uint32_t runSendFrom[kRunSteps];
std::uint32_t runSendSpans;

void PlanSendsNow(std::int32_t track, SendPlan& plan) {
    plan.count = 0;
    for (const std::int32_t* n = auxBusList; *n != -1 && plan.count < 6; ++n) {
        const std::int32_t base = 44 + 5 * *n;
        const std::uint32_t k = plan.count++;
        plan.bus[k] = *n;
        plan.place[k] = (EngineValue(track, base + 3) != 0 ? 2 : 0) + (EngineValue(track, base + 4) != 0 ? 1 : 0);
        // A send switched off or at minus infinity adds only zeros.
        plan.level[k] = EngineValue(track, base + 2) != 0 ? GainTable[std::clamp(EngineValue(track, base + 1), 0, 400)] : 0;
        if (plan.level[k] != 0) PanLawGains(EngineValue(track, base), &plan.left[k], &plan.right[k]);
    }
}

// A run's send entries play here, before any send of the run mixes: nothing
// else in the strip reads them, and a send keeps its place through the run.
void PlanAuxSends(std::int32_t track) {
    PlanSendsNow(track, sendPlans[track]);
    runSendSpans = 0;
    const StepRun* run = runOfSteps;
    if (run == nullptr || (run->playsAny & kRunStageSends) == 0) return;
    runSendPlans[0] = sendPlans[track];
    runSendFrom[0] = 0;
    runSendSpans = 1;
    for (std::uint32_t s = 1, at = run->frames[0]; s < run->steps; at += run->frames[s++]) {
        if ((run->plays[s] & kRunStageSends) == 0) continue;
        PlayStageEntries(*run, s, kRunStageSends, track);
        PlanSendsNow(track, runSendPlans[runSendSpans]);
        runSendFrom[runSendSpans++] = at;
    }
}

void MixSendsOfPlan(std::int32_t track, const SendPlan& plan, std::int32_t place) {
    // The sends of this place in the strip that add anything, taken in one
    // pass over the block; every send's offset moves on regardless.
    SumRing* rings[6];
    std::uint32_t at[6], summed[6];
    ScaledDestination each[6];
    std::uint32_t count = 0;
    const std::uint32_t bytes = stripBlock.byteCount;
    for (std::uint32_t k = 0; k < plan.count; ++k) {
        if (plan.place[k] != place) continue;
        SumRing& ring = auxBusRings[plan.bus[k]];
        std::uint32_t& w = channelMix[track].auxSendWrite[plan.bus[k]];
        if (w >= kUnsetOffset) w = ring.readOffset;
        if (plan.level[k] != 0) {
            rings[count] = &ring;
            at[count] = w / 8;
            summed[count] = ClaimRingSpan(ring, w, bytes) / 8;
            each[count] = {nullptr, plan.level[k], plan.left[k], plan.right[k]};
            ++count;
        } else {
            ExtendRingHighWater(ring, w, bytes);
        }
        w = RingAdvance(w, bytes, ring.bytes);
    }
    // In runs that end where a ring wraps or where a ring's summed part ends:
    // within a run every place is either added into or stored.
    const StereoFrame* from = stripBlock.frames;
    for (std::uint32_t done = 0; done < stripBlock.frameCount && count > 0;) {
        std::uint32_t run = stripBlock.frameCount - done;
        for (std::uint32_t k = 0; k < count; ++k) {
            run = std::min(run, rings[k]->bytes / 8 - at[k]);
            if (done < summed[k]) run = std::min(run, summed[k] - done);
            each[k].to = rings[k]->base + at[k];
            each[k].fresh = done >= summed[k];
        }
        AddScaledFramesToEach(from + done, run, each, count);
        for (std::uint32_t k = 0; k < count; ++k)
            if ((at[k] += run) == rings[k]->bytes / 8) at[k] = 0;
        done += run;
    }
}

}  // namespace

void MixAuxSends(std::int32_t track, std::int32_t postFader, std::int32_t postFx) {
    if (Stopping() || stripBlock.frameCount == 0) return;
    const std::int32_t place = (postFader != 0 ? 2 : 0) + (postFx != 0 ? 1 : 0);
    if (runOfSteps == nullptr || runSendSpans == 0) {
        MixSendsOfPlan(track, sendPlans[track], place);
        return;
    }
    const StripBlock whole = stripBlock;
    for (std::uint32_t j = 0; j < runSendSpans; ++j) {
        PublishRunSpan(whole, runSendFrom[j], j + 1 < runSendSpans ? runSendFrom[j + 1] : whole.frameCount);
        MixSendsOfPlan(track, runSendPlans[j], place);
    }
    stripBlock = whole;
}

void MixChannelToOutputTracks(std::int32_t channel) {
    if (Stopping() || stripBlock.frameCount == 0) return;
    ChannelMixState& m = channelMix[channel];
    const std::uint32_t first = OutAssignFirst(channel);
    bool fed = false;
    for (const std::int32_t* k = outputList; *k != -1; ++k) {
        if (EngineValue(channel, static_cast<std::int32_t>(first) + *k) == 0) continue;
        AddFramesIntoRing(outputSumRings[*k], m.outputWrite, stripBlock.frames, stripBlock.frameCount);
        fed = true;
    }
    if (fed) m.outputWrite = RingAdvance(m.outputWrite, stripBlock.byteCount, kOutputSumRingBytes);
}

namespace {

// Each output of a row ramps that row's gains from where the last one left
// them, so two outputs of one row move a ramp by where the blocks end.
bool SurroundMovesInRun(std::int32_t channel) {
    if (runOfSteps == nullptr || EngineValue(channel, XyInParam(channel)) == 0) return false;
    const ChannelGains& g = channelGains[channel];
    const XyGainSet& xy = g.xy;
    const bool moving = (runOfSteps->playsAny & kRunStageSurround) != 0 || Moving(g.sub) || Moving(g.centre);
    if (!moving && !Moving(xy.left) && !Moving(xy.right) && !Moving(xy.centre) && !Moving(xy.top) && !Moving(xy.top2) &&
        !Moving(xy.bottom) && !Moving(xy.bottom2) && !Moving(xy.middle))
        return false;
    std::uint32_t rows = 0;
    for (const std::int32_t* k = outputList; *k != -1; ++k) {
        const std::int32_t row = XyOutputRow(*k);
        if (row == 0) continue;
        if ((rows & (1u << row)) != 0) return true;
        rows |= 1u << row;
    }
    return false;
}

void MixXyOutputs(std::int32_t channel) {
    if (Stopping() || stripBlock.frameCount == 0 || EngineValue(channel, XyInParam(channel)) == 0) return;
    ChannelMixState& m = channelMix[channel];
    XyGainSet& xy = channelGains[channel].xy;
    const std::int32_t nodeFirst = channelKinds[channel] == kChannelInput ? 110 : 50;
    auto off = [&](std::int32_t node) { return EngineValue(channel, nodeFirst + node) != 0; };  // LF CF RF LC RC LR CR RR
    bool fed = false;
    // The side gains the first output of rows 1-3 reached: stored only after
    // every output, so that each pair ramps from where this cycle began.
    std::uint32_t reachedLeft = 0, reachedRight = 0;
    bool sidesReached = false;
    for (const std::int32_t* k = outputList; *k != -1; ++k) {
        const std::int32_t row = XyOutputRow(*k);
        if (row == 0) continue;
        RampedGain* common = nullptr;
        RampedGain *sideL = nullptr, *sideR = nullptr;
        bool zeroL = false, zeroR = false;
        switch (row) {
            case 1: common = &xy.top, sideL = &xy.left, sideR = &xy.right, zeroL = off(0), zeroR = off(2); break;
            case 2: common = &xy.middle, sideL = &xy.left, sideR = &xy.right, zeroL = off(3), zeroR = off(4); break;
            case 3: common = &xy.bottom, sideL = &xy.left, sideR = &xy.right, zeroL = off(5), zeroR = off(7); break;
            case 4: common = &xy.centre, sideL = &xy.top2, sideR = &xy.bottom2, zeroL = off(1), zeroR = off(6); break;
            case 5: common = &channelGains[channel].sub; break;
            default: common = &channelGains[channel].centre; break;
        }
        SumRing& ring = outputSumRings[*k];
        ExtendRingHighWater(ring, m.xyWrite, stripBlock.byteCount);
        Ramp c(*common);
        Ramp l = sideL ? Ramp(*sideL) : Ramp(*common), r = sideR ? Ramp(*sideR) : Ramp(*common);
        std::uint32_t at = m.xyWrite / 8;
        const std::uint32_t ringFrames = ring.bytes / 8;
        for (std::uint32_t i = 0; i < stripBlock.frameCount; ++i) {
            std::int32_t sl = stripBlock.frames[i].left, sr = stripBlock.frames[i].right;
            if (c.current != kUnityGain) sl = ScaleQ20(sl, c.current), sr = ScaleQ20(sr, c.current);
            if (sideL != nullptr) {
                const bool useL = r.current == kUnityGain, useR = l.current == kUnityGain;
                if (useL) sl = ScaleQ20(sl, l.current), l.Advance();
                if (useR) sr = ScaleQ20(sr, r.current), r.Advance();
            }
            c.Advance();
            StereoFrame& d = ring.base[at];
            if (!zeroL) d.left = static_cast<std::int32_t>(static_cast<std::uint32_t>(d.left) + static_cast<std::uint32_t>(sl));
            if (!zeroR) d.right = static_cast<std::int32_t>(static_cast<std::uint32_t>(d.right) + static_cast<std::uint32_t>(sr));
            if (++at == ringFrames) at = 0;
        }
        c.StoreTo(*common);
        if (sideL != nullptr && row <= 3 && !sidesReached) {
            reachedLeft = l.current, reachedRight = r.current;
            sidesReached = true;
        } else if (row == 4) {
            l.StoreTo(*sideL);
            r.StoreTo(*sideR);
        }
        fed = true;
    }
    if (sidesReached) {
        xy.left.current.store(reachedLeft, std::memory_order_relaxed);
        xy.right.current.store(reachedRight, std::memory_order_relaxed);
    }
    if (fed) m.xyWrite = RingAdvance(m.xyWrite, stripBlock.byteCount, kOutputSumRingBytes);
}

}  // namespace

void MixChannelToXyOutputs(std::int32_t channel) {
    OverSteps(kRunStageSurround, SurroundMovesInRun(channel), [channel] { MixXyOutputs(channel); });
}

void RunEqAndDynamics(std::int32_t channel) {
    // Both stages pass a block they have nothing to do on.
    const bool acts = EngineValue(channel, kEqParamEqIn) == 1 || EngineValue(channel, kDynParamGateOn) == 1 ||
                      EngineValue(channel, kDynParamCompOn) == 1 || EngineValue(channel, kDynParamKeyListen) == 1 ||
                      removeSilencePrescan != 0;
    OverSteps(0, acts, [channel] {
        if (dynBeforeEq[channel] != 0) {
            ProcessChannelDynamics(channel);
            ProcessChannelEq(channel, kEqParamEqIn);
        } else {
            ProcessChannelEq(channel, kEqParamEqIn);
            ProcessChannelDynamics(channel);
        }
    });
}

void RunInputStripHead(std::int32_t track, bool withSynth, bool consoleTaps, bool tapePlayback) {
    PlanAuxSends(track);
    SilenceInactiveTrack(track);
    RunFrontStages(track, 1);
    ApplyInputChannelMode(track, kInParamMode);
    if (recordTapBeforeEqDyn != 0) TapChannelToRecordMeter(track);
    if (recordTapBeforeEqDyn != 0 && tapePlayback) ApplyTapeStylePlayback(track);
    if (consoleTaps) TapChannelToQdv(track, 0);
    if (preFxBeforeEqDyn[track] == 0) RunEqAndDynamics(track);
    MixAuxSends(track, 0, 0);
    if (withSynth) FetchSynthTrackInput(track);
    RunPreFaderFxPatch(track);
    if (recordTapBeforeEqDyn == 0) TapChannelToRecordMeter(track);
    if (recordTapBeforeEqDyn == 0 && tapePlayback) ApplyTapeStylePlayback(track);
    if (consoleTaps) TapChannelToQdv(track, 1);
    MixAuxSends(track, 0, 1);
}

// The input strip from the mute on, common to play, live and monitored tracks.
void RunInputStripTail(std::int32_t track, bool panBeforePostFaderSends, bool consoleTaps) {
    if (preFxBeforeEqDyn[track] != 0) RunEqAndDynamics(track);
    if (soloMode == 1) FeedSoloBus(track);
    OverSteps(kRunStageMute, false, [track] { ApplyMuteSoloGain(track); });
    OverSteps(kRunStageFader, false, [track] { ApplyFaderGain(track); });
    const auto pan = [track] {
        OverSteps(kRunStagePan, PanMovesInRun(track, false), [track] { ApplyPanGains(track, kInParamPan); });
    };
    if (panBeforePostFaderSends) pan();
    MixAuxSends(track, 1, 0);
    if (!panBeforePostFaderSends) pan();
    RunPostFaderFxPatch(track);
    MixAuxSends(track, 1, 1);
    if (soloMode == 2) FeedSoloBus(track);
    ApplyReturnSoloCut(track);
    CollectMeterPeaks(track);
    if (consoleTaps) TapChannelToQdv(track, 2);
    MixChannelToXyOutputs(track);
    MixChannelToOutputTracks(track);
}

std::int32_t ProcessPlayTracks() {
    std::lock_guard<plat::Lock> hold(engineLock);
    if (Stopping()) return 0;
    std::int32_t result = 0;
    for (const std::int32_t* tp = activePlayTracks; *tp != -1; ++tp) {
        const std::int32_t t = *tp;
        if (trackPlayedLive[t] != 0) continue;
        const TrackSourceRing& source = trackSourceRings[t];
        while (TrackNeedsMixing(t, mixBytes) != 0 && !Stopping()) {
            std::uint32_t frames = mixFrames, fill = 0;
            bool silent = trackAtEnd[t] != 0 || source.playRing == nullptr;
            if (!silent) {
                fill = RingLead(ringWritePos[t].load(std::memory_order_acquire), ringReadPos[t], kTrackSourceRingBytes) / 8;
                if (fill < mixFrames) {
                    if (sourceEnded[t].load(std::memory_order_acquire) != 0) {
                        trackAtEnd[t] = 1;
                        ++tracksAtEnd;
                        silent = fill == 0;
                        if (fill != 0) frames = fill;
                    } else if (fill == 0 && preloadCounter != 0) {
                        result = 1;
                        break;
                    } else {
                        frames = fill;
                    }
                }
            }
            // An empty step waits for the disk side until the next call.
            if (frames == 0) break;
            bool cut = false;
            CutAtAutomation(trackMixPosition[t], DueAutomation(channelMix[t].automationNext), frames, cut);
            // The tape-style monitor could shorten the block.
            frames = BeginStepRun(t, false, trackMixPosition[t], ChannelShortestLead(t), fill, frames,
                                  cut && recordMeterCount <= 0 && StripTakesRuns(t), false);
            PublishStripBlock(t, trackMixPosition[t], frames);
            if (silent) std::memset(mixWorkBuffer, 0, std::size_t{frames} * sizeof(StereoFrame));
            else CopyFramesFromRing(source.playRing, kTrackSourceRingBytes, ringReadPos[t], mixWorkBuffer, frames);

            ApplyTapeStyleMonitoring(t);
            frames = stripBlock.frameCount;  // the monitor may wait for input that has not come
            RunInputStripHead(t, false);
            RunInputStripTail(t, false);
            EndStepRun();

            if (!silent)
                ringReadPos[t].store(RingAdvance(ringReadPos[t].load(std::memory_order_relaxed), frames * 8, kTrackSourceRingBytes),
                                     std::memory_order_release);
            trackMixPosition[t] += frames;
            // Cut or not: a step that ends on the due position plays what is due there.
            if (trackMixPosition[t] == DueAutomation(channelMix[t].automationNext)) AdvanceTrackAutomation(t);
        }
    }
    return result;
}

// A refill request when the first play track still playing holds a mix buffer or less.
void RefillIfLow() {
    for (const std::int32_t* tp = activePlayTracks; *tp != -1; ++tp) {
        const std::int32_t t = *tp;
        if (trackAtEnd[t] != 0 || trackPlayedLive[t] != 0) continue;
        const std::uint32_t fill =
            RingLead(ringWritePos[t].load(std::memory_order_acquire), ringReadPos[t], kTrackSourceRingBytes) / 8;
        if (fill <= mixFrames && sourceEnded[t].load(std::memory_order_acquire) == 0) RefillSourceBuffers(-1, 0);
        return;
    }
}

namespace {

// Busses, returns and outputs after the tracks; 1 when a destination could not be filled.
std::int32_t RunDestinationStages(bool withDeviceReturns) {
    ProcessAuxBusses();
    if (ProcessAuxReturns() != 0) return 1;
    if (withDeviceReturns && ProcessFxReturns() != 0) return 1;
    if (ProcessOutputTracks() != 0) return 1;
    return ProcessMasterOutputs();
}

void CountCpuWindow(std::int64_t started) {
    cpuLoadTicks += plat::performanceCounter() - started;
    if (cpuLoadCountdown > 1) {
        --cpuLoadCountdown;
        return;
    }
    const std::int64_t frequency = plat::performanceFrequency();
    const std::uint32_t window = cpuLoadWindowMs == 0 ? 1u : cpuLoadWindowMs;
    std::int64_t load = frequency > 0 ? (cpuLoadTicks * 10000 / frequency) * 10 / window : 0;
    engineCpuLoad = static_cast<std::int32_t>(load > 99 ? 99 : load);
    cpuLoadTicks = 0;
    cpuLoadCountdown = cpuMeterCycles == 0 ? 1 : cpuMeterCycles;
}

}  // namespace

void MixOneBuffer() {
    const std::int64_t started = plat::performanceCounter();
    {
        std::lock_guard<plat::Lock> hold(mixCycleLock);
        while (!Stopping()) {
            ProcessLiveInputTracks();
            ProcessPlayTracks();
            if (RunDestinationStages(true) == 0) {
                RenderLtcAudio();
                WriteOutputDevices();
                break;
            }
            if (preloadCounter == 0) break;  // continued by the next call
            if (++preloadCounter >= 500) {
                std::int32_t none = kStopNone;
                engineStopReason.compare_exchange_strong(none, std::int32_t{kStopSourceUnderrun});
                break;
            }
        }
    }
    CountCpuWindow(started);
}

void MixPreloadBuffer() {
    while (!Stopping()) {
        ProcessLiveInputTracks();
        const std::int32_t tracksShort = ProcessPlayTracks();
        if (tracksShort == 0 && RunDestinationStages(true) == 0) {
            RenderLtcAudio();
            WriteOutputDevices();
            return;
        }
        RefillSourceBuffers(-1, 0);
        if (++preloadCounter >= 500) {
            std::int32_t none = kStopNone;
            engineStopReason.compare_exchange_strong(none, std::int32_t{kStopSourceUnderrun});
            return;
        }
    }
}

void PreloadPlayRings() {
    preloadCounter = 1;
    RefillSourceBuffers(-1, 0);
    RefillSourceBuffers(-1, 0);
    for (std::uint32_t i = 0; i < preloadCount; ++i) {
        RefillIfLow();
        MixPreloadBuffer();
    }
    RefillSourceBuffers(-1, 0);
    RefillSourceBuffers(-1, 0);
    preloadCounter = 0;
}

// A stop reason ends the build's retries, so a render never spins on a stage
// that cannot fill; a cycle that still cannot fill after 500 tries (a source
// that cannot be read) stops with a source underrun.
std::int32_t MixBuildBuffer() {
    for (;;) {
        if (Stopping()) return 1;
        RefillIfLow();
        ProcessLiveInputTracks();
        ProcessPlayTracks();
        if (RunDestinationStages(false) == 0) break;
        if (preloadCounter == 0) continue;
        RefillSourceBuffers(-1, 0);
        if (++preloadCounter >= 500) {
            std::int32_t none = kStopNone;
            engineStopReason.compare_exchange_strong(none, std::int32_t{kStopSourceUnderrun});
            return 1;
        }
    }
    if (preloadCounter != 0) preloadCounter = 1;
    RenderLtcAudio();
    WriteBuildMixOutput();
    return 0;
}

namespace {

// The live chain: no track plays from disk, and the LTC generator takes no
// part. 1 when a stage was not ready, which ends the cycle.
std::int32_t RunLiveChain() {
    ProcessLiveInputTracks();
    ProcessMonitoredRecordInputs();
    if (RunDestinationStages(true) != 0) return 1;
    WriteOutputDevices();
    return 0;
}

void StopFor(std::int32_t reason) {
    std::int32_t none = kStopNone;
    engineStopReason.compare_exchange_strong(none, reason);
}

// True when the master device ring holds its preload count of buffers, which
// lets the mix thread rest until the next buffer played.
bool MasterRingFull(std::int32_t d) {
    if (qdvLinkActive.load(std::memory_order_relaxed) != 0) {
        if (QdvPlayFill() < playAheadBytes) return false;
        workerThreads[kMixThread].userCount = 1;
        return true;
    }
    const std::uint32_t used = DevicePlayRingUsedBytes();
    const std::uint32_t fill = RingLead(devicePlayWriteOffset[d].load(std::memory_order_relaxed),
                                        devicePlayReadOffset[d].load(std::memory_order_acquire), used);
    if (fill < preloadCount * outputDeviceBytes) return false;
    workerThreads[kMixThread].userCount = 1;
    return true;
}

}  // namespace

void MixLiveBuffer() {
    const std::int64_t started = plat::performanceCounter();
    {
        std::lock_guard<plat::Lock> hold(mixCycleLock);
        if (!Stopping()) RunLiveChain();
    }
    CountCpuWindow(started);
}

void MixLivePreloadBuffer() {
    while (!Stopping()) {
        if (RunLiveChain() == 0) return;
        if (++preloadCounter >= 500) {
            StopFor(kStopSourceUnderrun);
            return;
        }
    }
}

void RunLiveMixCycles() {
    if (Stopping()) return;
    const std::int32_t d = masterOutputDevice;
    if (d < 0 || d >= 12 || MasterRingFull(d)) return;
    MixLiveBuffer();
    if (silentBufferCount[d].load(std::memory_order_relaxed) != 0) StopFor(kStopPlayOverrun);
}

void RunPlayMixCycles() {
    if (Stopping()) return;
    const std::int32_t d = masterOutputDevice;
    if (d < 0 || d >= 12 || MasterRingFull(d)) return;
    const bool linked = qdvLinkActive.load(std::memory_order_relaxed) != 0;
    if (tracksAtEnd >= activePlayTrackCount && engineState.load(std::memory_order_relaxed) != kEngineRecordingWithPlay &&
        mtCursor.playEnd <= std::atomic_ref<std::uint32_t>(mtCursor.playPosition).load(std::memory_order_relaxed)) {
        plat::sleepMs(1);
        // The console plays what it was given; no device counts silent buffers.
        if (linked || silentBufferCount[d].load(std::memory_order_relaxed) > preloadCount) StopFor(kStopEndReached);
        return;
    }
    MixOneBuffer();
    if (!linked && silentBufferCount[d].load(std::memory_order_relaxed) != 0) StopFor(kStopPlayOverrun);
}
