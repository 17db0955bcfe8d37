// The last stages of a mix cycle: submix outputs into the outputs they name,
// outputs that drive their own device pair into the device sum rings, and the
// conversion of each device pair's sum into its play ring (16 bits, or 24 bits
// in the top of a 32-bit word) with soft clipping and the final-resolution patch.
#include <algorithm>
#include <cstring>

#include "app/preferences.h"
#include "engine/dither.h"
#include "engine/console_link.h"
#include "engine/engine_preparation.h"
#include "engine/gain_stages.h"
#include "engine/meter_collection.h"
#include "engine/mix_cycle.h"
#include "engine/mix_rings.h"
#include "engine/mix_stages.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "engine/vector_loops.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"

namespace {

// Runs the output strips and then the device pairs at the end of a mix cycle. ProcessOutputs walks
// outputList and, for outputs of the kind asked for, repeats one sequence: RunOutputStep copies
// frames out of the output's sum ring and processes them, a mixing function adds the result to
// other outputs or to device sum rings, and AdvanceOutput moves the offsets on. The mixing
// functions read the stripBlock that RunOutputStep left, so that order matters. WriteOutputDevices
// and WriteBuildMixOutput then take one block per device pair from the device sum rings and
// convert it into the play ring. Flow is controlled by byte leads between write and read offsets.
bool Stopping() { return engineStopReason.load(std::memory_order_relaxed) != 0; }

// The same cells serve both kinds of output: for a master k is a device pair, for the others it is
// another output. The caller has to know which kind it holds before it reads the answer.
bool OutAssigned(std::int32_t output, std::int32_t k) { return EngineValue(54 + output, 4 + k) != 0; }

// Callers start from 0xFFFFFFFF, so the first real lead replaces it and the value survives only
// when nothing was compared.
std::uint32_t MinLead(std::uint32_t current, std::uint32_t write, std::uint32_t read, std::uint32_t bytes) {
    const std::uint32_t lead = RingLead(write, read, bytes);
    return lead < current ? lead : current;
}

// One nonzero cell of the six is enough. OutputAvailableBytes asks once per call and then also
// counts the xyWrite offsets of the sources.
bool HasXyRow(std::int32_t output) {
    for (std::int32_t s = 28; s <= 33; ++s)
        if (EngineValue(54 + output, s) != 0) return true;
    return false;
}

// How far the output leads what it feeds (masters: device pairs, others:
// outputs); 0xFFFFFFFF when it feeds none.
std::uint32_t OutputLead(std::int32_t k, bool masters) {
    // The start value also keeps an output that feeds nothing from running: it is never below
    // mixBytes, so the loop in ProcessOutputs does not start for it.
    std::uint32_t lead = 0xFFFFFFFF;
    if (masters) {
        const std::uint32_t w = channelMix[54 + k].deviceWrite;
        for (std::int32_t d = 0; d < 12; ++d)
            if (OutAssigned(k, d)) lead = MinLead(lead, w, deviceSumRings[d].readOffset, kDeviceSumRingBytes);
        return lead;
    }
    const std::uint32_t w = channelMix[54 + k].outputWrite;
    // Skips the output itself, as MixOutputToOutputTracks does, so the lead is measured against
    // the rings this output fills.
    for (const std::int32_t* j = outputList; *j != -1; ++j)
        if (*j != k && OutAssigned(k, *j)) lead = MinLead(lead, w, outputSumRings[*j].readOffset, kOutputSumRingBytes);
    return lead;
}

// A master's write offset moves only when a pair it is assigned to has its ring.
bool AllAssignedPairsOpen(std::int32_t k) {
    for (std::int32_t d = 0; d < 12; ++d)
        if (OutAssigned(k, d) && deviceSumRings[d].base == nullptr) return false;
    return true;
}

// Run the output strip on a step (or a run of steps) taken from the output's
// sum ring; returns the frames.
std::uint32_t RunOutputStep(std::int32_t k, std::uint32_t available, bool masters) {
    const std::int32_t ch = 54 + k;
    ChannelMixState& m = channelMix[ch];
    SumRing& ring = outputSumRings[k];
    // Frames in the sum ring take 8 bytes, so 4096 bytes available are 512 frames, cut to
    // mixFrames if that is less.
    const std::uint32_t step = std::min(available / 8, mixFrames);
    std::uint32_t frames = step;
    const std::int32_t state = engineState.load(std::memory_order_relaxed);
    // Ends the step exactly on the next automation entry, because AdvanceOutput tests for
    // equality. At position 1000 with an entry due at 1100, a step of 256 becomes 100 frames and
    // the next step starts on the entry.
    const std::uint32_t due = DueAutomation(m.automationNext);
    if (state != kEngineRecordReady && state != kEngineLiveInput && due > m.position && due - m.position < frames)
        frames = due - m.position;
    // A latency count holds the position, and so the entries, back.
    frames = BeginStepRun(ch, false, m.position, OutputLead(k, masters), available / 8, frames,
                          frames != step && m.latencyCount == 0 && (!masters || AllAssignedPairsOpen(k)) && StripTakesRuns(ch),
                          true);
    // The stages below are given just the channel number, so the block and its position have to be
    // published before they run.
    PublishStripBlock(ch, m.position, frames);
    CopyFramesFromRing(ring.base, ring.bytes, ring.readOffset, mixWorkBuffer, frames);
    ApplyInputChannelMode(ch, 0);
    RunPreFaderFxPatch(ch);
    // Mode 1 feeds the solo bus ahead of the mute, fader and pan stages, so these do not change
    // what it hears. Mode 2 feeds it after them and after the post-fader patch.
    if (soloMode == 1) FeedSoloBus(ch);
    OverRunSteps(kRunStageMute, false, [](std::int32_t c) { ApplyOutputMuteSoloGain(c); }, ch);
    OverRunSteps(kRunStageFader, false, ApplyFaderGain, ch);
    OverRunSteps(kRunStagePan, PanMovesInRun(ch, false), [](std::int32_t c) { ApplyPanGains(c, kOutParamPan); }, ch);
    RunPostFaderFxPatch(ch);
    if (soloMode == 2) FeedSoloBus(ch);
    CollectMeterPeaks(ch);
    m.processed = 1;
    return frames;
}

// The latency count absorbs steps before the position moves.
void AdvanceOutput(std::int32_t k, std::uint32_t frames) {
    ChannelMixState& m = channelMix[54 + k];
    SumRing& ring = outputSumRings[k];
    // The ring is consumed in full even while the latency count holds the position, otherwise the
    // same frames would be read again.
    ring.readOffset = RingAdvance(ring.readOffset, frames * 8, ring.bytes);
    const std::uint32_t before = m.position;
    // With a count of 100 and a step of 256, the count drops to 0 and the position moves by 156.
    if (m.latencyCount == 0) m.position += frames;
    else if (frames <= m.latencyCount) m.latencyCount -= frames;
    else m.position += frames - m.latencyCount, m.latencyCount = 0;
    // A step swallowed whole by the latency count leaves the position where it was. Without the
    // comparison with the old position, an entry due right there would be advanced again on each
    // such step.
    if (m.position != before && m.position == DueAutomation(m.automationNext)) AdvanceTrackAutomation(54 + k);
}

// All destinations receive the block at the same write offset, which moves once after the loop.
// Moving it inside the loop would put the later destinations out of step with the first.
void MixOutputToOutputTracks(std::int32_t k) {
    if (Stopping() || stripBlock.frameCount == 0) return;
    ChannelMixState& m = channelMix[54 + k];
    bool fed = false;
    for (const std::int32_t* j = outputList; *j != -1; ++j) {
        if (*j == k || !OutAssigned(k, *j)) continue;
        AddFramesIntoRing(outputSumRings[*j], m.outputWrite, stripBlock.frames, stripBlock.frameCount);
        fed = true;
    }
    if (fed) m.outputWrite = RingAdvance(m.outputWrite, stripBlock.byteCount, kOutputSumRingBytes);
}

// Each matching output runs until it leads what it feeds by at least mixBytes. The result is 1
// when some output ran out of input before that, and 0 otherwise.
std::int32_t ProcessOutputs(bool masters) {
    std::int32_t result = 0;
    for (const std::int32_t* kp = outputList; *kp != -1 && !Stopping(); ++kp) {
        const std::int32_t k = *kp;
        if ((outputSelfAssigned[k] != 0) != masters) continue;
        while (!Stopping() && OutputLead(k, masters) < mixBytes) {
            const std::uint32_t available = OutputAvailableBytes(k);
            if (available < 8) {
                result = 1;
                break;
            }
            const std::uint32_t frames = RunOutputStep(k, available, masters);
            if (masters) AddOutputToDeviceRings(k);
            else MixOutputToOutputTracks(k);
            // Closes the run that RunOutputStep opened, after the block was mixed on and before
            // the position moves.
            EndStepRun();
            AdvanceOutput(k, frames);
        }
    }
    return result;
}

// Drops the low 8 bits of a 24-bit value. With softClip, 8388608 >> 8 = 32768 is held at 32767;
// without it the low 16 bits are kept, which gives -32768.
std::int16_t ToDevice16(std::int32_t sample, bool softClip) {
    const std::int32_t v = sample >> 8;
    if (softClip) return static_cast<std::int16_t>(std::clamp(v, -32767, 32767));
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFF));
}

// The device's block in the work buffer: its sum at the read offset, with the
// solo bus and dither applied.
void TakeDeviceBlock(std::int32_t d, bool withSoloBus) {
    SumRing& ring = deviceSumRings[d];
    ExtendRingHighWater(ring, ring.readOffset, mixBytes);  // a pair nothing fed plays silence
    PublishStripBlock(54 + d, devicePosition[d], mixFrames);
    CopyFramesFromRing(ring.base, ring.bytes, ring.readOffset, mixWorkBuffer, mixFrames);
    if (withSoloBus && d == soloBusDevice) PlaySoloBusOut();
    // The pair named by smpteAudioOutput goes out without dither.
    if (d != smpteAudioOutput) ApplyDither(d);
}

// The two rings move by different amounts: the sum ring by mixBytes, the play ring by the size of
// the converted block. Call it last, since the release store hands the samples to whoever reads
// the play ring, and the patch must be done with them by then.
void AdvanceDevice(std::int32_t d, std::uint32_t playBytes, std::uint32_t ringUsed) {
    deviceSumRings[d].readOffset = RingAdvance(deviceSumRings[d].readOffset, mixBytes, kDeviceSumRingBytes);
    devicePosition[d] += mixFrames;
    const std::uint32_t write = devicePlayWriteOffset[d].load(std::memory_order_relaxed);
    devicePlayWriteOffset[d].store(RingAdvance(write, playBytes, ringUsed), std::memory_order_release);
}

// Points stripBlock at the converted samples so that the patch works on them in place. For 16-bit
// data a frame takes 4 bytes although the pointer type says 8, so byteCount, not the type, gives
// the extent.
void RunFinalResOn(std::int32_t d, std::uint8_t* data, std::uint32_t bytes) {
    stripBlock.frames = reinterpret_cast<StereoFrame*>(data);
    stripBlock.byteCount = bytes;
    stripBlock.frameCount = mixFrames;
    RunFinalResFxPatch(d);
}

}  // namespace

// The sum is complete only up to its slowest contributor, so the answer is the smallest lead of
// all sources assigned here. Two tracks leading by 4096 and 2048 bytes leave 2048 to read.
std::uint32_t OutputAvailableBytes(std::int32_t k) {
    const SumRing& ring = outputSumRings[k];
    std::uint32_t lead = 0xFFFFFFFF;
    const bool xy = HasXyRow(k);
    for (const std::int32_t* list : {static_cast<const std::int32_t*>(activePlayTracks), static_cast<const std::int32_t*>(liveInputTracks)}) {
        for (const std::int32_t* t = list; *t != -1; ++t) {
            if (EngineValue(*t, 74 + k) != 0) lead = MinLead(lead, channelMix[*t].outputWrite, ring.readOffset, ring.bytes);
            if (xy && EngineValue(*t, 101) != 0) lead = MinLead(lead, channelMix[*t].xyWrite, ring.readOffset, ring.bytes);
        }
    }
    for (const std::int32_t* list : {static_cast<const std::int32_t*>(returnList), static_cast<const std::int32_t*>(deviceReturnList)}) {
        // An empty device return does not hold the start-up preload back.
        if (list == deviceReturnList && preloadCounter != 0) continue;
        for (const std::int32_t* n = list; *n != -1; ++n) {
            const std::int32_t ch = 48 + *n;
            if (EngineValue(ch, 15 + k) != 0) lead = MinLead(lead, channelMix[ch].outputWrite, ring.readOffset, ring.bytes);
            if (xy && EngineValue(ch, 42) != 0) lead = MinLead(lead, channelMix[ch].xyWrite, ring.readOffset, ring.bytes);
        }
    }
    // Masters are left out because they write into the device rings, and their outputWrite would
    // hold this output back for nothing.
    for (const std::int32_t* j = outputList; *j != -1; ++j)
        if (*j != k && outputSelfAssigned[*j] == 0 && OutAssigned(*j, k))
            lead = MinLead(lead, channelMix[54 + *j].outputWrite, ring.readOffset, ring.bytes);
    // No contributor means nothing to read, not an endless supply.
    return lead == 0xFFFFFFFF ? 0 : lead;
}

std::int32_t ProcessOutputTracks() { return ProcessOutputs(false); }

std::int32_t ProcessMasterOutputs() { return ProcessOutputs(true); }

// Pairs without a ring are passed over. The shared write offset moves once if at least one pair
// took the block, and stays if none did.
void AddOutputToDeviceRings(std::int32_t k) {
    if (Stopping() || stripBlock.frameCount == 0) return;
    ChannelMixState& m = channelMix[54 + k];
    bool fed = false;
    for (std::int32_t d = 0; d < 12; ++d) {
        if (!OutAssigned(k, d) || deviceSumRings[d].base == nullptr) continue;
        AddFramesIntoRing(deviceSumRings[d], m.deviceWrite, stripBlock.frames, stripBlock.frameCount);
        fed = true;
    }
    if (fed) m.deviceWrite = RingAdvance(m.deviceWrite, stripBlock.byteCount, kDeviceSumRingBytes);
}

void WriteOutputDevices() {
    if (Stopping()) return;
    if (qdvLinkActive.load(std::memory_order_relaxed) != 0) {
        WriteQdvPlayRings();
        return;
    }
    const bool softClip = prefs.softClipping != 0;
    const std::uint32_t used = DevicePlayRingUsedBytes();
    for (const std::int32_t* dp = outputDeviceList; *dp != -1; ++dp) {
        const std::int32_t d = *dp;
        // A pair without a play ring is skipped whole, so its sum ring's read offset and its
        // position stay too.
        if (devicePlayRings[d] == nullptr) continue;
        TakeDeviceBlock(d, true);
        std::uint8_t* out = devicePlayRings[d] + devicePlayWriteOffset[d].load(std::memory_order_relaxed);
        const StereoFrame* f = mixWorkBuffer;
        if (engineBits <= 16) {
            FramesToDevice16(f, reinterpret_cast<std::int16_t*>(out), mixFrames, softClip);
            RunFinalResOn(d, out, outputDeviceBytes);
        } else {
            auto* w = reinterpret_cast<std::int32_t*>(out);
            FramesToDevice24(f, w, mixFrames, softClip);
            // The patch has to run before the shift, while the words still hold values in the
            // 24-bit range.
            RunFinalResOn(d, out, outputDeviceBytes);
            // The 24-bit range goes to the top of the word.
            ShiftWordsUp8(w, 2 * mixFrames);
        }
        AdvanceDevice(d, outputDeviceBytes, used);
    }
}

// Differs from WriteOutputDevices in that the solo bus stays out and the play ring gets 32-bit
// words at either bit depth, with values in the 24-bit range that are not shifted to the top.
void WriteBuildMixOutput() {
    if (Stopping()) return;
    const bool softClip = prefs.softClipping != 0;
    // Keeps to whole mix blocks so that none wraps in its middle: a ring of 65536 bytes with
    // blocks of 6000 uses 60000.
    const std::uint32_t used = devicePlayRingBytes / mixBytes * mixBytes;
    for (const std::int32_t* dp = outputDeviceList; *dp != -1; ++dp) {
        const std::int32_t d = *dp;
        if (devicePlayRings[d] == nullptr) continue;
        TakeDeviceBlock(d, false);
        auto* out = reinterpret_cast<std::int32_t*>(devicePlayRings[d] + devicePlayWriteOffset[d].load(std::memory_order_relaxed));
        StereoFrame* f = mixWorkBuffer;
        if (engineBits <= 16) {
            // Narrowed in place: the 16-bit samples fill the front half of the work buffer.
            auto* s = reinterpret_cast<std::int16_t*>(f);
            // Frame i is read at byte 8i and written at byte 4i, so going forward the writes never
            // reach a frame still to be read. Going backward would destroy them.
            for (std::uint32_t i = 0; i < mixFrames; ++i) {
                const std::int16_t l = ToDevice16(f[i].left, softClip), r = ToDevice16(f[i].right, softClip);
                s[2 * i] = l;
                s[2 * i + 1] = r;
            }
            RunFinalResOn(d, reinterpret_cast<std::uint8_t*>(f), mixFrames * 4);
            // Brings the patched 16-bit samples back to the 24-bit scale, so 100 is stored as
            // 25600.
            for (std::uint32_t i = 0; i < 2 * mixFrames; ++i) out[i] = static_cast<std::int32_t>(s[i]) * 256;
        } else {
            FramesToDevice24(f, out, mixFrames, softClip);
            RunFinalResOn(d, reinterpret_cast<std::uint8_t*>(out), mixBytes);
        }
        AdvanceDevice(d, mixBytes, used);
    }
}
