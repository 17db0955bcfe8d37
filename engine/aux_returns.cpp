// The live and bus stages of the mix cycle: input-device frames into the live
// tracks and device-fed returns, the live-input strip, the six aux busses with
// their aux masters, and the returns fed by their busses or by a device.
#include <algorithm>
#include <cstring>

#include "app/locks.h"
#include "engine/engine_preparation.h"
#include "engine/gain_stages.h"
#include "engine/meter_collection.h"
#include "engine/mix_cycle.h"
#include "engine/mix_rings.h"
#include "engine/mix_stages.h"
#include "engine/recording.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"

namespace {

// The loops below poll this before every block, so a stop reason raised elsewhere ends them at a
// block boundary and leaves offsets and positions consistent. A relaxed load is enough for a flag
// that guards no other data here.
bool Stopping() { return engineStopReason.load(std::memory_order_relaxed) != 0; }

// In the record-ready and live-input states blocks keep their full length and are not split at
// automation events; in every other state CutStep may shorten them.
bool CutsAtAutomation() {
    const std::int32_t s = engineState.load(std::memory_order_relaxed);
    return s != kEngineRecordReady && s != kEngineLiveInput;
}

// Shortens a block so that it ends exactly on the next automation event. With position 1000, next
// 1100 and frames 256 the result is 100. The test next > position comes first because the
// subtraction is unsigned: an event at or behind the position would otherwise wrap, or give an
// empty block.
std::uint32_t CutStep(std::uint32_t position, std::uint32_t next, std::uint32_t frames) {
    if (CutsAtAutomation() && next > position && next - position < frames) return next - position;
    return frames;
}

// Bytes of new capture frames of pair d beyond the cushion; 0 when none.
std::uint32_t CaptureAmount(std::int32_t d) {
    if (deviceCaptureRings[d] == nullptr) return 0;
    // Two samples per frame: 32-bit words above 16 bits, 16-bit words otherwise. CopyCaptureFrames
    // derives the same size, and the two must agree or the read offset drifts off the frame grid.
    const std::uint32_t frameBytes = engineBits > 16 ? 8 : 4;
    // The acquire load keeps the later reads of the ring from moving ahead of the read of the
    // write offset. The read offset is a plain variable that this mixing side advances itself.
    const std::uint32_t available = RingLead(deviceCaptureWriteOffset[d].load(std::memory_order_acquire),
                                             deviceCaptureReadOffset[d], deviceCaptureRingBytes);
    if (available <= captureReadyBytes) return 0;
    const std::uint32_t amount = available - captureReadyBytes;
    // Rounds down to whole frames, so a half-arrived frame waits for the next call. With 8-byte
    // frames and 1003 bytes beyond the cushion, 1000 are taken.
    return amount - amount % frameBytes;
}

// Device frames into a ring of StereoFrames: 16-bit samples widen by 8 bits,
// 32-bit words carry 24 bits in their top and narrow by 8.
std::uint32_t CopyCaptureFrames(std::int32_t d, std::uint32_t amount, StereoFrame* ring, std::uint32_t ringBytes,
                                std::uint32_t& write) {
    const std::uint32_t frameBytes = engineBits > 16 ? 8 : 4;
    // A local copy of the read offset: the shared one stays put so that further tracks or returns
    // on the same device can copy the same frames. The caller moves it once afterwards. The write
    // offset is a reference and does move here.
    std::uint32_t read = deviceCaptureReadOffset[d];
    const std::uint32_t frames = amount / frameBytes;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint8_t* src = deviceCaptureRings[d] + read;
        StereoFrame& f = ring[write / 8];
        if (frameBytes == 4) {
            std::int16_t s[2];
            std::memcpy(s, src, 4);
            // Both branches end on the same 24-bit scale: a 16-bit sample of -3 becomes -768, and
            // a 32-bit word 0x12345600 becomes 0x123456.
            f.left = s[0] * 256;
            f.right = s[1] * 256;
        } else {
            std::int32_t w[2];
            std::memcpy(w, src, 8);
            f.left = w[0] >> 8;
            f.right = w[1] >> 8;
        }
        // The two rings wrap independently: the source steps by 4 or 8 bytes, the destination by
        // 8, whatever the device format.
        read = RingAdvance(read, frameBytes, deviceCaptureRingBytes);
        write = RingAdvance(write, 8, ringBytes);
    }
    return frames;
}

// Size in bytes, since ring offsets are byte offsets. A track without a live ring gives 0, which
// callers must test before using it as a ring size.
std::uint32_t LiveRingBytes(std::int32_t t) {
    const TrackSourceRing& r = trackSourceRings[t];
    return r.liveRing == nullptr ? 0u : static_cast<std::uint32_t>((r.liveRingEnd - r.liveRing) * sizeof(StereoFrame));
}

// Runs one published block of a return through its strip in place, so the order of calls is the
// signal order. Solo mode 1 taps the block before mute, fader and pan; mode 2 taps it after them
// and after the post-fader patch. Meters, XY outputs and output tracks take the finished block.
void RunReturnStrip(std::int32_t ch) {
    RunFrontStages(ch, 9);
    ApplyInputChannelMode(ch, 12);
    RunPreFaderFxPatch(ch);
    if (soloMode == 1) FeedSoloBus(ch);
    OverRunSteps(kRunStageMute, false, [](std::int32_t c) { ApplyReturnMuteSoloGain(c); }, ch);
    OverRunSteps(kRunStageFader, false, ApplyFaderGain, ch);
    OverRunSteps(kRunStagePan, PanMovesInRun(ch, false), [](std::int32_t c) { ApplyPanGains(c, 45); }, ch);
    RunPostFaderFxPatch(ch);
    if (soloMode == 2) FeedSoloBus(ch);
    CollectMeterPeaks(ch);
    MixChannelToXyOutputs(ch);
    MixChannelToOutputTracks(ch);
}

// Returns of a list while they lag behind an output; 1 when one had nothing to
// read and that holds the cycle back.
std::int32_t ProcessReturns(const std::int32_t* list, bool holdsBack) {
    std::int32_t result = 0;
    for (const std::int32_t* n = list; *n != -1 && !Stopping(); ++n) {
        // Return n uses mixer channel 48 + n, while its ring and write offset are indexed by n
        // itself.
        const std::int32_t ch = 48 + *n;
        SumRing& ring = returnRings[*n];
        ChannelMixState& m = channelMix[ch];
        while (!Stopping() && ChannelNeedsMixing(ch, mixBytes) != 0) {
            const std::uint32_t fill = RingLead(returnWriteOffset[*n], ring.readOffset, ring.bytes) / 8;
            // An empty ring ends this return's turn without substituting silence: it stays behind
            // its output and is picked up again on a later call. The result 1 tells the caller so,
            // if this list may hold the cycle back.
            if (fill == 0) {
                if (holdsBack) result = 1;
                break;
            }
            const std::uint32_t step = std::min(fill, mixFrames);
            std::uint32_t frames = CutStep(m.position, DueAutomation(m.automationNext), step);
            // BeginStepRun gets the cut length and returns the one to use, so everything after it
            // must work with the returned value. The test frames != step says that automation
            // shortened the block, which is what makes a run of several steps worth asking for.
            frames = BeginStepRun(ch, false, m.position, ChannelShortestLead(ch), fill, frames,
                                  frames != step && StripTakesRuns(ch), true);
            const std::uint32_t due = DueAutomation(m.automationNext);
            PublishStripBlock(ch, m.position, frames);
            CopyFramesFromRing(ring.base, ring.bytes, ring.readOffset, mixWorkBuffer, frames);
            RunReturnStrip(ch);
            EndStepRun();
            // The ring offset counts bytes and the position counts frames, hence the factor 8.
            // Both move by the length just processed, after the strip is done with it.
            ring.readOffset = RingAdvance(ring.readOffset, frames * 8, ring.bytes);
            m.position += frames;
            // Automation advances only if the block ended exactly on the event, which is what
            // CutStep arranges. The event position was taken before the strip ran, so the
            // comparison uses the value the block was measured against.
            if (m.position == due) AdvanceTrackAutomation(ch);
        }
    }
    return result;
}

}  // namespace

// Distributes capture frames to the live tracks. The amount is fixed at the first track that uses
// a device, so frames arriving during the loop cannot give a later track on that device more than
// an earlier one. Tracks with a device number outside 0 to 11 are skipped.
void CopyInputDeviceFrames() {
    if (Stopping()) return;
    std::uint32_t amount[12];
    bool decided[12] = {};
    for (const std::int32_t* t = liveInputTracks; *t != -1; ++t) {
        const std::int32_t d = liveInputDevice[*t];
        if (d < 0 || d >= 12) continue;
        if (!decided[d]) amount[d] = CaptureAmount(d), decided[d] = true;
        const std::uint32_t bytes = LiveRingBytes(*t);
        // A track without a live ring copies nothing, but its device still counts as decided, so
        // the device's read offset advances below and the capture ring keeps draining.
        if (amount[d] == 0 || bytes == 0) continue;
        CopyCaptureFrames(d, amount[d], trackSourceRings[*t].liveRing, bytes, liveTrackWrite[*t]);
    }
    // All tracks on one device read the same frames; its read offset moves once.
    for (std::int32_t d = 0; d < 12; ++d)
        if (decided[d] && amount[d] != 0)
            deviceCaptureReadOffset[d] = RingAdvance(deviceCaptureReadOffset[d], amount[d], deviceCaptureRingBytes);
}

// Fills the live rings and then mixes each live track until it no longer lags, all under
// engineLock. The result is 0 in every case: a live track with no input plays silence instead of
// holding the cycle back.
std::int32_t ProcessLiveInputTracks() {
    std::lock_guard<plat::Lock> hold(engineLock);
    if (Stopping()) return 0;
    CopyInputDeviceFrames();
    for (const std::int32_t* tp = liveInputTracks; *tp != -1; ++tp) {
        const std::int32_t t = *tp;
        const std::uint32_t ringBytes = LiveRingBytes(t);
        ChannelMixState& m = channelMix[t];
        while (!Stopping() && TrackNeedsMixing(t, mixBytes) != 0) {
            // The ring size is tested first because a track without a live ring has no valid size
            // to hand to RingLead; such a track counts as empty and runs silent.
            const std::uint32_t fill = ringBytes == 0 ? 0 : RingLead(liveTrackWrite[t], liveTrackRead[t], ringBytes) / 8;
            const bool silent = fill == 0;
            const std::uint32_t step = silent ? mixFrames : std::min(fill, mixFrames);
            std::uint32_t frames = CutStep(trackMixPosition[t], DueAutomation(m.automationNext), step);
            // Tape-style playback takes the MultiTrack frames by where the block starts.
            const bool tape = trackPlayedLive[t] != 0 && (monitorMode == 2 || monitorMode == 3);
            // Silence has no end, so a silent block passes 0xFFFFFFFF as its available length
            // instead of the ring fill. Tape-style playback is excluded from runs because its
            // frames depend on where each block starts.
            frames = BeginStepRun(t, false, trackMixPosition[t], ChannelShortestLead(t), silent ? 0xFFFFFFFF : fill, frames,
                                  frames != step && !tape && StripTakesRuns(t), true);
            const std::uint32_t due = DueAutomation(m.automationNext);
            PublishStripBlock(t, trackMixPosition[t], frames);
            if (silent) std::memset(mixWorkBuffer, 0, std::size_t{frames} * sizeof(StereoFrame));
            else CopyFramesFromRing(trackSourceRings[t].liveRing, ringBytes, liveTrackRead[t], mixWorkBuffer, frames);
            RunInputStripHead(t, true, true, true);
            RunInputStripTail(t, false);
            EndStepRun();
            // A silent block consumed nothing, so the read offset stays where it is, while the
            // track position moves on and the track keeps pace with the mix.
            if (!silent) liveTrackRead[t] = RingAdvance(liveTrackRead[t], frames * 8, ringBytes);
            trackMixPosition[t] += frames;
            if (trackMixPosition[t] == due) AdvanceTrackAutomation(t);
        }
    }
    return 0;
}

// Tape style without play tracks: each armed track's strip plays what its
// record meter hears.
std::int32_t ProcessMonitoredRecordInputs() {
    // Tested before the lock is taken, so the other monitor modes pay nothing for this stage.
    if (recordMeterCount <= 0 || (monitorMode != 2 && monitorMode != 3)) return 0;
    std::lock_guard<plat::Lock> hold(engineLock);
    for (std::int32_t i = 0; i < recordMeterCount && i < kMaxRecordMeters && !Stopping(); ++i) {
        const std::int32_t meter = recordMeterOrder[i];
        // A negative entry ends the order list early; a meter whose track lies outside 0 to 47 is
        // merely passed over.
        if (meter < 0) break;
        const std::int32_t t = recordMeters[meter].track;
        if (t < 0 || t >= 48) continue;
        ChannelMixState& m = channelMix[t];
        while (!Stopping() && TrackNeedsMixing(t, mixBytes) != 0) {
            const std::uint32_t fill = RecordMonitorFramesWaiting(meter);
            const bool silent = fill == 0;
            const std::uint32_t step = silent ? mixFrames : std::min(fill, mixFrames);
            std::uint32_t frames = CutStep(trackMixPosition[t], DueAutomation(m.automationNext), step);
            // Input that comes meanwhile waits for the next step, as it would beyond a longer one.
            frames = BeginStepRun(t, false, trackMixPosition[t], ChannelShortestLead(t), fill, frames,
                                  frames != step && StripTakesRuns(t), true);
            const std::uint32_t due = DueAutomation(m.automationNext);
            PublishStripBlock(t, trackMixPosition[t], frames);
            // With no monitor frames waiting the strip runs on a cleared buffer, so the track's
            // outputs still receive a block and its position still advances.
            if (silent) std::memset(mixWorkBuffer, 0, std::size_t{frames} * sizeof(StereoFrame));
            else ReadRecordMonitorFrames(meter, mixWorkBuffer, frames);
            RunInputStripHead(t, true, false);
            RunInputStripTail(t, true, false);
            EndStepRun();
            trackMixPosition[t] += frames;
            if (trackMixPosition[t] == due) AdvanceTrackAutomation(t);
        }
    }
    return 0;
}

namespace {

// How far the aux master's output leads what it feeds; 0xFFFFFFFF when it feeds nothing.
std::uint32_t AuxMasterLead(std::int32_t bus) {
    // Value 0 of channel 48 + bus selects the target: 0 is the return of the same number, 1 to 12
    // a device pair. Any other value gives the largest lead, so AuxBusNeedsMixing answers 0 and
    // the master is left alone.
    const std::int32_t out = EngineValue(48 + bus, 0);
    if (out == 0) return RingLead(returnWriteOffset[bus], returnRings[bus].readOffset, kReturnRingBytes);
    if (out < 1 || out > 12) return 0xFFFFFFFF;
    return RingLead(auxMasterDeviceWrite[bus], deviceSumRings[out - 1].readOffset, kDeviceSumRingBytes);
}

}  // namespace

std::int32_t AuxBusNeedsMixing(std::int32_t bus, std::uint32_t bytes) { return AuxMasterLead(bus) < bytes ? 1 : 0; }

std::uint32_t AuxBusAvailableBytes(std::int32_t bus) {
    // The bus may be read only as far as its slowest sender has written, so the smallest lead
    // wins. If two tracks lead the read offset by 4096 and 2048 bytes, 2048 are available.
    // Channels whose send offset is unset are ignored; with no sender at all the result is 0, and
    // the master then plays silence.
    std::uint32_t lead = 0xFFFFFFFF;
    for (const std::int32_t* list : {static_cast<const std::int32_t*>(activePlayTracks), static_cast<const std::int32_t*>(liveInputTracks)})
        for (const std::int32_t* t = list; *t != -1; ++t) {
            const std::uint32_t w = channelMix[*t].auxSendWrite[bus];
            if (w >= kUnsetOffset) continue;
            const std::uint32_t l = RingLead(w, auxBusRings[bus].readOffset, kAuxBusRingBytes);
            if (l < lead) lead = l;
        }
    return lead == 0xFFFFFFFF ? 0 : lead;
}

void RouteAuxMasterOutput(std::int32_t bus) {
    if (Stopping() || stripBlock.frameCount == 0) return;
    const std::int32_t out = EngineValue(48 + bus, 0);
    if (out == 0) {
        if (EngineValue(48 + bus, kRetParamSource) != 0) return;
        // The return ring is overwritten, whereas the device ring below is added to, because other
        // sources sum into the same output pair. The device branch extends the high-water mark
        // before it adds, from the same write offset.
        CopyFramesToRing(returnRings[bus].base, kReturnRingBytes, returnWriteOffset[bus], stripBlock.frames, stripBlock.frameCount);
        returnWriteOffset[bus] = RingAdvance(returnWriteOffset[bus], stripBlock.byteCount, kReturnRingBytes);
    } else if (out <= 12) {
        SumRing& ring = deviceSumRings[out - 1];
        ExtendRingHighWater(ring, auxMasterDeviceWrite[bus], stripBlock.byteCount);
        AddFramesToRing(ring, auxMasterDeviceWrite[bus], stripBlock.frames, stripBlock.frameCount);
        auxMasterDeviceWrite[bus] = RingAdvance(auxMasterDeviceWrite[bus], stripBlock.byteCount, kDeviceSumRingBytes);
    }
}

// Mixes each listed aux master until it leads its target by mixBytes. Block lengths follow the
// senders, or a full mix block of silence when none has anything ready. The order matters as in a
// return strip: solo mode 1 taps before the fader, mode 2 after pan, then come meters and routing.
void ProcessAuxBusses() {
    for (const std::int32_t* n = auxBusList; *n != -1; ++n) {
        const std::int32_t bus = *n;
        SumRing& ring = auxBusRings[bus];
        // An aux master whose output takes nothing (its return listens to a device) would never catch up.
        if (EngineValue(48 + bus, 0) == 0 && EngineValue(48 + bus, kRetParamSource) != 0) continue;
        while (!Stopping() && AuxBusNeedsMixing(bus, mixBytes) != 0) {
            const std::uint32_t available = AuxBusAvailableBytes(bus) / 8;
            const bool silent = available == 0;
            const std::uint32_t step = silent ? mixFrames : std::min(available, mixFrames);
            std::uint32_t frames = CutStep(auxBusPosition[bus], DueAutomation(auxMasterAutomationNext[bus]), step);
            frames = BeginStepRun(48 + bus, true, auxBusPosition[bus], AuxMasterLead(bus), silent ? 0xFFFFFFFF : available,
                                  frames, frames != step, true);
            const std::uint32_t due = DueAutomation(auxMasterAutomationNext[bus]);
            PublishStripBlock(48 + bus, auxBusPosition[bus], frames);
            if (silent) std::memset(mixWorkBuffer, 0, std::size_t{frames} * sizeof(StereoFrame));
            else CopyFramesFromRing(ring.base, ring.bytes, ring.readOffset, mixWorkBuffer, frames);
            if (soloMode == 1) FeedSoloBusFromAuxMaster(bus);
            OverRunSteps(kRunStageFader, false, ApplyReturnFaderGain, bus);
            OverRunSteps(kRunStagePan, PanMovesInRun(48 + bus, true), ApplyAuxMasterPanGains, bus);
            if (soloMode == 2) FeedSoloBusFromAuxMaster(bus);
            CollectMeterPeaks(66 + bus);
            RouteAuxMasterOutput(bus);
            EndStepRun();
            // Moves only when the bus was really read. Advancing it after silence would skip
            // frames the senders have yet to write.
            if (!silent) ring.readOffset = RingAdvance(ring.readOffset, frames * 8, ring.bytes);
            auxBusPosition[bus] += frames;
            if (auxBusPosition[bus] == due) AdvanceAuxMasterAutomation(48 + bus);
        }
    }
}

// These returns depend on what feeds their rings, so an empty ring reports 1.
std::int32_t ProcessAuxReturns() { return ProcessReturns(returnList, true); }

// Copies device frames into the return rings with the same once-per-device amount and single
// read-offset move as CopyInputDeviceFrames, then mixes the returns.
std::int32_t ProcessFxReturns() {
    if (Stopping()) return 0;
    std::uint32_t amount[12];
    bool decided[12] = {};
    for (const std::int32_t* n = deviceReturnList; *n != -1; ++n) {
        const std::int32_t d = deviceReturnSource[*n];
        if (d < 0 || d >= 12) continue;
        if (!decided[d]) amount[d] = CaptureAmount(d), decided[d] = true;
        if (amount[d] != 0) CopyCaptureFrames(d, amount[d], returnRings[*n].base, kReturnRingBytes, returnWriteOffset[*n]);
    }
    for (std::int32_t d = 0; d < 12; ++d)
        if (decided[d] && amount[d] != 0)
            deviceCaptureReadOffset[d] = RingAdvance(deviceCaptureReadOffset[d], amount[d], deviceCaptureRingBytes);
    // While the preload counter is still running, an empty device return does not hold the cycle
    // back; once it reaches 0, it does.
    return ProcessReturns(deviceReturnList, preloadCounter == 0);
}
