// The meter display: every 12 ms the meter thread takes from each queue the
// records whose audio is being heard, combines them, and hands bars, markers
// and lamps to the views; a meter whose source stopped falls block by block.
// The thread is the only reader of the queues and the only writer of the
// display state, which mixerViewLock guards against the clears.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "app/locks.h"
#include "engine/dynamics.h"
#include "engine/engine_preparation.h"
#include "engine/meter_collection.h"
#include "engine/meters.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/meter_painters.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "sync/stations.h"

// Turns queued meter records into bars, peak markers, clip lamps and control surface levels. A
// pass reads the play position once and takes from each listed meter's queue the records due by
// then, merged into one update; an empty queue lets the bar fall a block's worth at a time. Mixer
// passes run under mixerViewLock and record passes under recordMeterLock. On a host, updates are
// also batched for remote stations and flushed after the pass; on a remote, received levels go
// into the same state and the same marker rules.
MeterDisplayState meterDisplays[72]{};
// Record meters use steps 2 and 3 and the markers in other; the full-scale half of the state stays
// unused.
MeterDisplayState recordMeterDisplays[40]{};
// The last gain reduction value painted per track, kept so that a repaint needs no new record.
std::int32_t grMeterShown[48]{};
// Added to the play position for aux master meters, so their records come due that many frames
// earlier.
std::uint32_t auxBusLatencyFrames[6]{};
void (*meterCtrlOut)(std::int32_t, std::int32_t, std::int32_t, std::int32_t) = PostCtrlOut;

namespace {

// Counting starts at 0, so a silent meter gets 301 falls and is then left alone until a record
// arrives.
constexpr std::int32_t kIdleFalls = 300;  // falls happen while the count is at most this

std::int32_t LoadWord(std::int32_t& word) { return std::atomic_ref<std::int32_t>(word).load(std::memory_order_relaxed); }

// One side's marker after a drawn update: a step at or above the marker
// takes it and restarts the hold; otherwise the counter runs down and the
// marker then falls a step per update.
void UpdatePeakHold(std::int32_t step, std::int32_t& level, std::int32_t& hold) {
    const std::int32_t mode = EffectivePeakHoldMode();
    if (step >= level) {
        level = step;
        hold = mode;
        return;
    }
    // Modes 1 and 2 do not run down: the marker stays until a step reaches it or the marks are
    // reset.
    if (mode == 1 || mode == 2) return;
    // With mode 20, the first 19 lower updates leave the marker; the 20th brings the counter to 0
    // and lowers it one step in the same call, and further lower updates take one step each. As
    // the marker is above the step here, it cannot sink below the bar.
    if (hold > 0) --hold;
    if (hold == 0 && level > 0) --level;
}

bool RemotesListening() { return remoteCount.load(std::memory_order_relaxed) > 0; }

void QueueForRemotes(std::int32_t messageId, const std::int32_t* words, std::int32_t count) {
    // Short messages are padded with 0 and longer ones cut at 16 words. The words join a batch, so
    // a caller has to follow up with FlushRemotes, once per pass or directly after a lone reset.
    std::int32_t all[16]{};
    std::copy(words, words + std::min<std::int32_t>(count, 16), all);
    SendHostWords(messageId, 1, kToBatch, all);
}

void FlushRemotes() {
    if (RemotesListening()) SendHostMessage(MsgFlush, 0, kToBatch);
}

// The channel's strip lies in the control surface's bank.
bool InCtrlBank(std::int32_t channel) {
    const std::int32_t position = mixerChannelOrderInverse[channel];
    // The bank is counted in strip positions, not channel numbers, hence the look-up through the
    // inverse order. With offset 8 and 8 meters it covers positions 8 to 15.
    const std::int32_t first = ctrlBankOffset.load(std::memory_order_relaxed);  // one bank for both ends
    return position >= first && position < first + ctrlOutMeters[1].load(std::memory_order_relaxed);
}

void PaintMeter(std::int32_t meter, const MeterDisplayState& d) {
    // Steps 0 and 1 belong to the full scale, 2 and 3 to the 257-step scale; both views share the
    // clip lamps.
    const MeterSideDraw full[2] = {{d.steps[0], d.full.level[0], d.clip[0]}, {d.steps[1], d.full.level[1], d.clip[1]}};
    const MeterSideDraw other[2] = {{d.steps[2], d.other.level[0], d.clip[0]},
                                    {d.steps[3], d.other.level[1], d.clip[1]}};
    PaintMeterInViews(meter, full, other, meterPeakLineHeight);
}

// A drawn update: markers follow the steps, the views paint, the control
// surface hears the channel's level.
void DrawMeterUpdate(std::int32_t meter) {
    // The caller holds mixerViewLock. Markers move before painting, so a bar that has just risen
    // is not drawn above its own marker. Hold counters run per call, so an extra call for a meter
    // shortens its hold.
    MeterDisplayState& d = meterDisplays[meter];
    for (std::int32_t s = 0; s < 2; ++s) {
        UpdatePeakHold(d.steps[s], d.full.level[s], d.full.hold[s]);
        UpdatePeakHold(d.steps[2 + s], d.other.level[s], d.other.hold[s]);
    }
    ++d.updates;
    PaintMeter(meter, d);
    if (meter < 66 && ctrlOutMeters[0] != 0 && InCtrlBank(meter))
        meterCtrlOut(0, meter, 1019, d.steps[2] > d.steps[3] ? d.steps[2] : d.steps[3]);
}

// Takes the due records of a ring of words-per-record records into combined
// (maximum per field after the position); true when any was taken. Reading
// stops at the write offset as well as at the end mark, so it never enters a
// record the writer is still filling.
template <typename Offsets>
bool TakeDueRecords(std::int32_t* ring, std::uint32_t ringBytes, std::uint32_t recordWords, Offsets& q,
                    std::uint32_t due, std::int32_t* combined, bool lastWins, bool& later) {
    // The offset can be loaded relaxed because the reader is the one who moves it during a run.
    // The acquire load of the write offset pairs with the writer's release, making the records
    // before it visible.
    std::uint32_t read = q.readOffset.load(std::memory_order_relaxed);
    const std::uint32_t write = q.writeOffset.load(std::memory_order_acquire);
    bool took = false;
    later = false;
    while (read != write && read < ringBytes) {
        std::int32_t* record = ring + read / 4;
        const std::int32_t position = std::atomic_ref<std::int32_t>(record[0]).load(std::memory_order_acquire);
        if (position == -1) break;
        // Records lie in time order, so the first one still ahead ends the search. later tells the
        // callers that the source is alive, so the meter must hold its level instead of falling.
        if (static_cast<std::uint32_t>(position) > due) {
            later = true;
            break;
        }
        for (std::uint32_t w = 1; w < recordWords; ++w) {
            const std::int32_t v = LoadWord(record[w]);
            // The first record overwrites combined whatever it held. After that the larger value
            // wins, so a short peak survives when several blocks come due together; with lastWins
            // the newest value stands.
            if (!took || lastWins || v > combined[w]) combined[w] = v;
        }
        took = true;
        read += recordWords * 4;
        if (read + recordWords * 4 > ringBytes) read = 0;
    }
    // Moved once, after the words have been copied, because it hands the slots back to the writer.
    // When nothing was taken it stays as it was.
    if (took) q.readOffset.store(read, std::memory_order_release);
    return took;
}

// Reading one meter queue against its due position (channels and aux masters alike).
void ReadMeterQueue(std::int32_t meter, std::uint32_t due) {
    MeterBlockQueue& q = meterQueues[meter];
    if (q.blocks == nullptr) return;
    MeterDisplayState& d = meterDisplays[meter];
    std::int32_t combined[8] = {};
    bool later = false;
    if (TakeDueRecords(q.blocks[0].words, kMeterQueueBytes, 8, q, due, combined, false, later)) {
        for (std::int32_t i = 0; i < 4; ++i) d.steps[i] = combined[1 + i];
        d.clip[0] = combined[5];
        d.clip[1] = combined[6];
        d.heldPeak = combined[7];
        d.idleCount = 0;
        // Lets the first fall happen on the next pass that finds the queue empty; falls after that
        // are a meter block apart.
        d.nextIdleFall = due;
        DrawMeterUpdate(meter);
        if (RemotesListening()) {
            const std::int32_t words[8] = {meter, d.steps[0], d.steps[1], d.steps[2], d.steps[3], d.clip[0], d.clip[1], d.heldPeak};
            QueueForRemotes(meter < 66 ? MsgChannelMeterLevels : MsgAuxMasterMeterLevels, words, 8);
        }
        return;
    }
    // At 44100 a 1024-frame block lasts about 23 ms and a pass comes every 12 ms, so this is an
    // ordinary outcome. Falling here would make the bars flicker between records.
    if (later) return;  // the next record is not heard yet
    if (d.idleCount > kIdleFalls || due < d.nextIdleFall) return;
    ++d.idleCount;
    // Adds to the planned position rather than to due, so pass timing does not slow the fall. With
    // 1024-frame blocks and the last record taken at due 10000, falls are planned for 10000, 11024
    // and 12048, one per pass at most.
    d.nextIdleFall += meterBlockFrames;
    ApplyFallToMeterSteps(meter);
    DrawMeterUpdate(meter);
}

bool EngineStopping() { return engineStopReason.load(std::memory_order_relaxed) != kStopNone; }

// Both conditions are needed: a state other than idle counts as active even when engineRunning is
// 0.
bool EngineStopped() {
    return engineRunning.load(std::memory_order_relaxed) == 0 && engineState.load(std::memory_order_relaxed) == kEngineIdle;
}

void ClearMeterMarks(std::int32_t meter, bool force) {
    MeterDisplayState& d = meterDisplays[meter];
    const std::int32_t mode = EffectivePeakHoldMode();
    // Without force, a clear while the engine is active leaves the state alone and just paints an
    // empty bar with the present markers and lamps. The caller holds mixerViewLock.
    if (force || EngineStopped()) {
        // A view that asks to skip the clear keeps its markers; steps, clips and held peak are
        // shared and reset regardless.
        if (fullMixerView.skipMeterClear == 0) d.full = MeterPeakMarks{{0, 0}, {mode, mode}};
        if (zoomMixerView.skipMeterClear == 0) d.other = MeterPeakMarks{{0, 0}, {mode, mode}};
        d.clip[0] = d.clip[1] = 0;
        d.heldPeak = 0;
        for (std::int32_t& step : d.steps) step = 0;
    }
    // At rest: no bar, whatever markers remain.
    const MeterSideDraw full[2] = {{0, d.full.level[0], d.clip[0]}, {0, d.full.level[1], d.clip[1]}};
    const MeterSideDraw other[2] = {{0, d.other.level[0], d.clip[0]}, {0, d.other.level[1], d.clip[1]}};
    PaintMeterInViews(meter, full, other, meterPeakLineHeight);
    if (RemotesListening()) {
        const std::int32_t words[1] = {meter};
        QueueForRemotes(meter < 66 ? MsgClearChannelMeterPeaks : MsgClearAuxMasterMeterPeaks, words, 1);
        // Flushed here because a clear can come outside a meter pass, with no later flush to carry
        // it.
        FlushRemotes();
    }
}

// Maps the engine's lists, each ended by -1, to meter numbers: tracks as they are, returns from
// 48, outputs from 54, aux masters from 66. A meter named by two lists is visited twice, so visit
// must tolerate that.
template <typename Visit>
void ForEachActiveMeter(Visit visit) {
    for (const std::int32_t* t = activePlayTracks; *t != -1; ++t) visit(*t);
    for (const std::int32_t* t = liveInputTracks; *t != -1; ++t) visit(*t);
    for (const std::int32_t* r = returnList; *r != -1; ++r) visit(48 + *r);
    for (const std::int32_t* r = deviceReturnList; *r != -1; ++r) visit(48 + *r);
    for (const std::int32_t* o = outputList; *o != -1; ++o) visit(54 + *o);
    for (const std::int32_t* b = auxBusList; *b != -1; ++b) visit(66 + *b);
}

}  // namespace

std::int32_t EffectivePeakHoldMode() {
    const std::int32_t mode = meterPeakHoldMode;
    // 20 and 50 double as the hold length in drawn updates. Any other setting, 0 included, acts as
    // 50, so the hold counter does not start from an unusable value.
    return mode == 1 || mode == 2 || mode == 20 || mode == 50 ? mode : 50;
}

void ApplyFallToMeterSteps(std::int32_t meter) {
    MeterDisplayState& d = meterDisplays[meter];
    for (std::int32_t i = 0; i < 4; ++i) {
        // Uses the collector's fall steps, so a stopped source sinks at the pace of a playing one
        // that went quiet. With fall 8, step 20 goes to 12, 4 and 0.
        const std::int32_t fall = engineMeterFallSteps[i < 2 ? 0 : 1];
        d.steps[i] = d.steps[i] > fall ? d.steps[i] - fall : 0;
    }
}

// The caller holds mixerViewLock, as ReadMeterQueue changes the display state and the read offset.
void DrawChannelMeter(std::int32_t meter, std::uint32_t due) {
    if (meter < 0 || meter >= 66) return;
    ReadMeterQueue(meter, due);
}

void DrawAuxMasterMeter(std::int32_t meter, std::uint32_t due) {
    if (meter < 66 || meter >= kMeterCount) return;
    ReadMeterQueue(meter, due);
}

void DrawGainReductionMeter(std::int32_t channel, std::uint32_t due) {
    if (channel < 0 || channel >= 48) return;
    GrMeterQueue& q = grMeterQueues[channel];
    std::atomic_ref<std::int32_t> redraw(channelDynamics[channel].grRedraw);
    if (redraw.load(std::memory_order_acquire) != 0) {
        // The request is dropped before the queue is skipped, so one that arrives during this work
        // stays set for the next pass.
        redraw.store(0, std::memory_order_relaxed);
        // Discards what is queued, even records not yet due, and the last shown value is painted
        // again.
        q.readOffset.store(q.writeOffset.load(std::memory_order_acquire), std::memory_order_release);
        RedrawGainReductionMeter(channel);
        return;
    }
    std::int32_t taken[2] = {};
    bool later = false;
    // The last due record wins here instead of the largest, so the meter shows the current
    // reduction and not the deepest of the interval.
    if (TakeDueRecords(q.records, kGrMeterQueueBytes, 2, q, due, taken, true, later)) {
        grMeterShown[channel] = taken[1];
    } else if (later) {
        return;
    } else {
        // An empty queue means no reduction to show. The value drops to 0 at once, without the
        // gradual fall of the level meters.
        grMeterShown[channel] = 0;
    }
    PaintGrMeterInViews(channel, grMeterShown[channel]);
    if (RemotesListening()) {
        const std::int32_t words[2] = {channel, grMeterShown[channel]};
        QueueForRemotes(MsgGainReductionMeter, words, 2);
    }
}

void RedrawGainReductionMeter(std::int32_t channel) {
    if (channel < 0 || channel >= 48) return;
    PaintGrMeterInViews(channel, grMeterShown[channel]);
}

// Expects mixerViewLock to be held and flushes at once, as it may run outside a meter pass.
void ResetGainReductionMeter(std::int32_t channel) {
    if (channel < 0 || channel >= 48) return;
    grMeterShown[channel] = 0;
    PaintGrMeterInViews(channel, 0);
    if (RemotesListening()) {
        const std::int32_t words[1] = {channel};
        QueueForRemotes(MsgGainReductionMeterReset, words, 1);
        FlushRemotes();
    }
}

// For callers that do not hold the lock, such as the run reset; RedrawActiveChannelMeters already
// holds it and calls the plain reset.
void DrawGainReductionMeterAtRest(std::int32_t channel) {
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    ResetGainReductionMeter(channel);
}

void DrawPlayMeters() {
    {
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        // Tested with the lock held, so a pass that waited for the lock while a stop was being set
        // does not paint over the cleared meters.
        if (EngineStopping()) return;
        // One reading serves the whole pass, so the meters are compared with the same moment.
        const std::uint32_t cursor = playCursor.load(std::memory_order_relaxed);
        for (const std::int32_t* t = activePlayTracks; *t != -1; ++t) {
            // Live-played tracks are left to the live input list below. Drawing a meter twice in a
            // pass could find its queue already emptied and start a fall at once, because
            // nextIdleFall was just set to the same position.
            if (trackPlayedLive[*t] != 0) continue;
            DrawChannelMeter(*t, cursor);
            DrawGainReductionMeter(*t, cursor);
        }
        for (const std::int32_t* r = returnList; *r != -1; ++r) DrawChannelMeter(48 + *r, cursor);
        // With a latency of 256 frames, an output record stamped 10240 comes due when the cursor
        // reaches 9984.
        for (const std::int32_t* o = outputList; *o != -1; ++o) DrawChannelMeter(54 + *o, cursor + outputLatencyFrames);
        for (const std::int32_t* b = auxBusList; *b != -1; ++b)
            DrawAuxMasterMeter(66 + *b, cursor + auxBusLatencyFrames[*b]);
        for (const std::int32_t* t = liveInputTracks; *t != -1; ++t) {
            DrawChannelMeter(*t, cursor);
            DrawGainReductionMeter(*t, cursor);
        }
        for (const std::int32_t* r = deviceReturnList; *r != -1; ++r) DrawChannelMeter(48 + *r, cursor);
        if (smpteAudioOutput >= 0 && smpteAudioOutput < 12) DrawChannelMeter(54 + smpteAudioOutput, cursor);
    }
    // Outside the block above, so the lock is free again while the batch is sent.
    FlushRemotes();
}

void DrawRecordMeter(std::int32_t order, std::int32_t meter, std::uint32_t due) {
    if (meter < 0 || meter >= kMaxRecordMeters) return;
    // Follows ReadMeterQueue on the 257-step scale alone, with the caller holding recordMeterLock.
    // order is the place in the Record window, meter the index of queue and state; the two can
    // differ.
    RecordMeterQueue& q = recordMeterQueues[meter];
    MeterDisplayState& d = recordMeterDisplays[meter];
    std::int32_t combined[6] = {};
    bool later = false;
    if (TakeDueRecords(q.words, kRecordMeterBufferBytes, 6, q, due, combined, false, later)) {
        d.steps[2] = combined[1];
        d.steps[3] = combined[2];
        d.clip[0] = combined[3];
        d.clip[1] = combined[4];
        d.heldPeak = combined[5];
        d.idleCount = 0;
        d.nextIdleFall = due;
        if (RemotesListening()) {
            const std::int32_t words[6] = {meter, d.steps[2], d.steps[3], d.clip[0], d.clip[1], d.heldPeak};
            QueueForRemotes(MsgRecordMeterLevels, words, 6);
        }
    } else if (later || d.idleCount > kIdleFalls || due < d.nextIdleFall) {
        // Nothing changed, so the markers do not move and nothing is painted.
        return;
    } else {
        ++d.idleCount;
        d.nextIdleFall += recordMeterBlockFrames;
        for (std::int32_t i = 2; i < 4; ++i) d.steps[i] = d.steps[i] > recordMeterFallStep ? d.steps[i] - recordMeterFallStep : 0;
    }
    // Reached after a taken record as well as after a fall, so the hold counter also runs down
    // while the source is silent.
    for (std::int32_t s = 0; s < 2; ++s) UpdatePeakHold(d.steps[2 + s], d.other.level[s], d.other.hold[s]);
    ++d.updates;
    PaintRecordMeterBars(order, meter);
}

void DrawRecordMeters() {
    {
        std::lock_guard<plat::Lock> hold(recordMeterLock);
        if (EngineStopping()) return;
        const std::uint32_t cursor = playCursor.load(std::memory_order_relaxed);
        // Runs on each pass before the meters, with recordMeterLock held, and not once a stop
        // reason is set. Its timing therefore depends on this function being called regularly.
        RunAutomaticPunch();
        // A negative entry ends the display order early, and the limit of kMaxRecordMeters keeps a
        // larger count from reading past the array.
        for (std::int32_t r = 0; r < recordMeterCount && r < kMaxRecordMeters && recordMeterOrder[r] >= 0; ++r)
            DrawRecordMeter(r, recordMeterOrder[r], cursor);
    }
    FlushRemotes();
}

void ClearChannelMeterPeaks(std::int32_t meter) {
    if (meter < 0 || meter >= 66) return;
    // Takes the lock itself, so do not call it with mixerViewLock held. Clearing a running meter
    // also needs ClearQueuedMeterPeaks, since queued records still carry their clips.
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    ClearMeterMarks(meter, false);
}

void ClearAuxMasterMeterPeaks(std::int32_t meter) {
    if (meter < 66 || meter >= kMeterCount) return;
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    ClearMeterMarks(meter, false);
}

// --- a remote draws its host's meters by the same rules ---

namespace {

// The host's values, held to this station's own scales: its skin may differ.
void drawReceivedLevels(std::int32_t meter, const std::int32_t* words) {
    // words starts after the meter number of the host's message: two full-scale steps, two
    // 257-step ones, then the clips. The markers are worked out here from the local hold mode, not
    // sent by the host.
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    MeterDisplayState& d = meterDisplays[meter];
    for (std::int32_t s = 0; s < 2; ++s) {
        // Clamping keeps a received step within what the local painters can index, however large
        // or negative it arrives.
        d.steps[s] = std::clamp(words[s], 0, kFullMeterTopStep);
        d.steps[2 + s] = std::clamp(words[2 + s], 0, kMeterTopStep);
        d.clip[s] = words[4 + s] != 0 ? 1 : 0;
    }
    DrawMeterUpdate(meter);
}

}  // namespace

void DrawRemoteChannelMeter(std::int32_t meter, const std::int32_t* words) {
    if (meter >= 0 && meter < 66) drawReceivedLevels(meter, words);
}

void DrawRemoteAuxMasterMeter(std::int32_t meter, const std::int32_t* words) {
    if (meter >= 66 && meter < kMeterCount) drawReceivedLevels(meter, words);
}

void DrawRemoteGainReductionMeter(std::int32_t channel, std::int32_t pixels) {
    if (channel < 0 || channel >= 48) return;
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    // A negative amount counts as no reduction; there is no upper limit at this point.
    grMeterShown[channel] = std::max(pixels, 0);
    PaintGrMeterInViews(channel, grMeterShown[channel]);
}

namespace {

// The Record window paints a meter by its place in the display order.
void PaintReceivedRecordMeter(std::int32_t meter) {
    // Goes through the whole order without stopping at a match; a meter that is not in it keeps
    // its new state but is not painted.
    for (std::int32_t order = 0; order < recordMeterCount && order < kMaxRecordMeters; ++order)
        if (recordMeterOrder[order] == meter) PaintRecordMeterBars(order, meter);
}

}  // namespace

// The meter thread may be stepping the record displays while the mirror shows
// the host recording, so these take its lock.
void DrawRemoteRecordMeter(std::int32_t meter, const std::int32_t* words) {
    if (meter < 0 || meter >= kMaxRecordMeters) return;
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    MeterDisplayState& d = recordMeterDisplays[meter];
    for (std::int32_t s = 0; s < 2; ++s) {
        // The host's record message has the two 257-step values first and the clips after them,
        // without full-scale steps.
        d.steps[2 + s] = std::clamp(words[s], 0, kMeterTopStep);
        d.clip[s] = words[2 + s] != 0 ? 1 : 0;
        UpdatePeakHold(d.steps[2 + s], d.other.level[s], d.other.hold[s]);
    }
    ++d.updates;
    PaintReceivedRecordMeter(meter);
}

void ResetRemoteRecordMeter(std::int32_t meter) {
    if (meter < 0 || meter >= kMaxRecordMeters) return;
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    MeterDisplayState& d = recordMeterDisplays[meter];
    const std::int32_t mode = EffectivePeakHoldMode();
    // Sets the hold counters to the full mode value, as after a fresh peak.
    d.other = MeterPeakMarks{{0, 0}, {mode, mode}};
    d.steps[2] = d.steps[3] = 0;
    d.clip[0] = d.clip[1] = 0;
    d.heldPeak = 0;
    ++d.updates;
    PaintReceivedRecordMeter(meter);
}

void RedrawActiveChannelMeters() {
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    ForEachActiveMeter([](std::int32_t meter) {
        // Forced, because StopLiveInput calls this while the engine state is not yet idle, and an
        // unforced clear would then keep steps and clips.
        if (meter >= 0 && meter < kMeterCount) ClearMeterMarks(meter, true);
        // Gain reduction meters exist for the 48 tracks alone. This uses the version without a
        // lock, as the lock is already held here.
        if (meter >= 0 && meter < 48) ResetGainReductionMeter(meter);
    });
}

// Resets state without painting; ResetChannelMeters paints afterwards through the clears.
void ResetMeterDisplays(std::uint32_t startPosition) {
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    const std::int32_t mode = EffectivePeakHoldMode();
    for (MeterDisplayState& d : meterDisplays) {
        d = MeterDisplayState{};
        d.full.hold[0] = d.full.hold[1] = d.other.hold[0] = d.other.hold[1] = mode;
        // Falls are timed from the run's start. Left at 0 for a run starting at 441000, the
        // planned position would lag far behind, and an empty queue would cause a fall on each
        // pass instead of one per block.
        d.nextIdleFall = startPosition;
    }
    for (MeterDisplayState& d : recordMeterDisplays) {
        d = MeterDisplayState{};
        d.other.hold[0] = d.other.hold[1] = mode;
        d.nextIdleFall = startPosition;
    }
    for (std::int32_t& shown : grMeterShown) shown = 0;
}
