// Meter collection: one magnitude comparison per sample; scale look-ups and
// queue writes once per meter block.
#include "engine/mix_rings.h"
#include "engine/meter_collection.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/dynamics.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "engine/vector_loops.h"
#include "mixer/mixer_params.h"

// Measures sample runs into meter blocks and queues a time-stamped record for each finished block.
// A collector keeps the largest magnitude per side until its block is full, then turns it into
// scale steps that rise at once and fall slowly. Mixer meters read the current strip block, record
// meters the bytes added to their ring since the last call; both share the block splitter, the
// step look-up and the queue writer. A reset must come first, as it sets block length, positions
// and end marks. Clears reach a collector through pending flags, because the measuring thread owns
// it.
std::uint32_t meterBlockFrames = 1024;
std::uint32_t recordMeterBlockFrames = 1024;
std::int32_t engineMeterFallSteps[2] = {4, 8};
std::int32_t recordMeterFallStep = 8;
MeterCollector meterCollectors[kMeterCount]{};
std::atomic<std::int32_t> meterClipClearPending[kMeterCount]{};
MeterBlockQueue meterQueues[kMeterCount]{};
RecordRingTap recordRingTaps[kMaxRecordMeters]{};
RecordMeterQueue recordMeterQueues[kMaxRecordMeters]{};
std::atomic<std::int32_t> recordMeterClipClearPending[kMaxRecordMeters]{};
MeterCollector recordMeterCollectors[kMaxRecordMeters]{};

namespace {

// Storage behind meterQueues. ResetChannelMeters attaches row m to queue m; until then blocks is
// null, and collecting, clearing and display reading skip that queue.
MeterBlock meterQueueStore[kMeterCount][kMeterQueueBlocks];

// One corner of a scale curve: the step index and the smallest table magnitude stored there.
// Indexes must start at 0 and rise strictly, since a span of 0 would divide by zero, and
// magnitudes must not fall, or the halving search breaks.
struct Breakpoint {
    std::int32_t index;
    std::int32_t magnitude;
};

// Linear between breakpoints, rounded to the nearest count.
template <std::size_t N, std::size_t B>
std::array<std::int32_t, N> InterpolateScale(const Breakpoint (&points)[B]) {
    // Entries past the last breakpoint keep this 0. That is how the 257-entry table gets its
    // closing 0, as its breakpoints end at index 255.
    std::array<std::int32_t, N> scale{};
    for (std::size_t b = 0; b + 1 < B; ++b) {
        const Breakpoint lo = points[b], hi = points[b + 1];
        const std::int64_t span = hi.index - lo.index;
        // Both ends are inclusive, so neighbouring segments write their shared index twice with
        // the same value. Doubling the product and adding span rounds to nearest: between {1,
        // 8747} and {7, 17434}, index 2 gives (8687 * 2 + 6) / 12 = 1448, so 10195.
        for (std::int32_t i = lo.index; i <= hi.index; ++i)
            scale[i] = static_cast<std::int32_t>(
                lo.magnitude + (std::int64_t{hi.magnitude - lo.magnitude} * (i - lo.index) * 2 + span) / (2 * span));
    }
    return scale;
}

// The last index, 103, must stay one below the table size of 104. A larger one would write past
// the array; a smaller one would leave a 0 inside the range that the look-up searches as
// ascending.
constexpr Breakpoint kFullPoints[] = {{0, 0},         {1, 8747},     {7, 17434},    {13, 34746},
                                      {16, 51999},    {19, 69249},   {25, 138013},  {31, 266780},
                                      {37, 531692},   {43, 1059663}, {45, 1137521}, {50, 1332156},
                                      {51, 1384147},  {65, 2111909}, {66, 2193939}, {80, 3342275},
                                      {86, 4209035},  {89, 4946609}, {103, 8388607}};
// Index 255 is the last ascending entry. Look-ups on this table therefore search 256 entries, not
// 257; moving the last breakpoint means changing that count as well.
constexpr Breakpoint k257Points[] = {
    {0, 0},         {1, 8747},      {16, 17434},    {32, 34746},    {33, 36909},    {48, 69249},
    {50, 77841},    {64, 138013},   {80, 266780},   {96, 531692},   {99, 630689},   {112, 1059663},
    {115, 1110753}, {128, 1332156}, {144, 1492780}, {152, 1677085}, {160, 2111909}, {161, 2143806},
    {168, 2367050}, {176, 2658354}, {184, 2979627}, {192, 3342275}, {200, 3752771}, {208, 4209035},
    {209, 4282345}, {215, 4722175}, {224, 5298850}, {232, 5947106}, {240, 6671850}, {247, 7485503},
    {255, 8388607}};

// The 257-step scale ends with a 0 entry that bounds the search.
const std::array<std::int32_t, 104> fullMeterScale = InterpolateScale<104>(kFullPoints);
const std::array<std::int32_t, 257> meterScale257 = InterpolateScale<257>(k257Points);

// The first entry not below the peak, found by halving: the entries up to
// `ascending` never fall, so it is the one a walk from the start would meet.
template <std::size_t N>
std::int32_t LookupStep(const std::array<std::int32_t, N>& scale, std::size_t ascending, std::int32_t peak) {
    // The search needs a range that does not fall, which is why the closing 0 of the 257-entry
    // table is kept out of it by the ascending count.
    const auto at = std::lower_bound(scale.begin(), scale.begin() + static_cast<std::ptrdiff_t>(ascending), peak);
    if (at == scale.begin() + static_cast<std::ptrdiff_t>(ascending))
        return static_cast<std::int32_t>(N) - 3;  // only past full scale, which the collectors clamp
    const auto i = static_cast<std::int32_t>(at - scale.begin());
    // The step is one below the entry found, so a step is reached only when the peak exceeds its
    // entry. Peaks 0 to 8747 give step 0, 8748 finds index 2 and gives step 1, and 8388607 gives
    // 102 on the full scale and 254 on the 257-step one.
    return i == 0 ? 0 : i - 1;
}

// Scales the block with the rate so that it lasts about 23 ms at any rate; a rate of 0 or less
// counts as 44100. Adding half the divisor rounds: 48000 gives 49174050 / 44100 = 1115. The
// product is 64-bit so that high rates cannot overflow it.
std::uint32_t BlockFramesForRate() {
    const std::uint64_t rate = engineSampleRate > 0 ? static_cast<std::uint32_t>(engineSampleRate) : 44100;
    return static_cast<std::uint32_t>((1024 * rate + 22050) / 44100);
}

// Steps rise at once and fall by at most `fall` per block, never below 0.
std::int32_t Fallen(std::int32_t current, std::int32_t fresh, std::int32_t fall) {
    if (fresh >= current) return fresh;
    // With current 200 and fall 8 the floor is 192: a fresh step of 150 shows 192, one of 196
    // shows 196. With current 5 the floor is 0 rather than -3.
    const std::int32_t floor = current - fall < 0 ? 0 : current - fall;
    return fresh > floor ? fresh : floor;
}

// The largest magnitude of a run against the block's peak so far: a sample
// at clipFrom or above is always larger than the (clamped) peak, so the run's
// largest decides the clip as each sample in turn would.
void Measure(MeterCollector& c, std::int32_t side, std::uint32_t magnitude, std::int64_t clipFrom) {
    // The comparisons are 64-bit because a magnitude can reach 2147483648, which would turn
    // negative as a 32-bit signed value, and because the mixer's clip limit is one above full
    // scale.
    if (std::int64_t{magnitude} <= c.peak[side]) return;
    if (std::int64_t{magnitude} >= clipFrom) c.clip[side] = 1;
    // The peak is clamped after the clip test, so the overshoot is recorded as a clip while the
    // look-up still gets a value inside its table.
    c.peak[side] = magnitude > std::uint32_t{kFullScale} ? kFullScale : static_cast<std::int32_t>(magnitude);
}

// Measures n frames into meter blocks of blockFrames, calling complete() at
// each block end; peaksOf(first, count, left, right) gives a run's largest
// magnitudes.
template <typename PeaksOf, typename Complete>
void CollectFrames(MeterCollector& c, std::uint32_t blockFrames, std::uint32_t n, std::int64_t clipFrom,
                   PeaksOf peaksOf, Complete complete) {
    // Relies on framesInBlock being below blockFrames on entry; otherwise the unsigned subtraction
    // for the missing frames would wrap. Change a block length only together with a collector
    // reset, as the two reset functions do.
    std::uint32_t i = 0;
    while (i < n) {
        const std::uint32_t missing = blockFrames - c.framesInBlock;
        // Takes the frames left or the frames the open block lacks, whichever is fewer. With
        // 1024-frame blocks, 1000 already in and 512 new, the first run is 24 and completes the
        // block; the second is 488 and stays open for the next call.
        const std::uint32_t k = n - i < missing ? n - i : missing;
        std::uint32_t left = 0, right = 0;
        peaksOf(i, k, left, right);
        Measure(c, 0, left, clipFrom);
        Measure(c, 1, right, clipFrom);
        i += k;
        c.framesInBlock += k;
        // An unfilled block means that this run used up the remaining frames. The partial peak and
        // count stay in the collector.
        if (c.framesInBlock < blockFrames) return;
        for (std::int32_t s = 0; s < 2; ++s)
            if (c.peak[s] > c.heldPeak) c.heldPeak = c.peak[s];
        // The held peak has to be raised before this call and the side peaks zeroed after it,
        // because complete() reads them to build the record. The held peak and the clips carry
        // over into later blocks.
        complete();
        c.peak[0] = c.peak[1] = 0;
        c.framesInBlock = 0;
    }
}

void ResetCollector(MeterCollector& c, std::uint32_t startPosition) {
    c = MeterCollector{};
    // Positions are one past a block's first frame. Starting at 0 with 1024-frame blocks, the
    // records carry 1, 1025, 2049 and so on, so the first is not due until the play position has
    // moved off the start.
    c.nextPosition = startPosition + 1;
}

}  // namespace

// Maps a peak to a step of the 257-step scale, searching 256 entries so that the closing 0 stays
// outside the sorted range.
std::int32_t LookupMeterScaleStep(std::int32_t peak) { return LookupStep(meterScale257, 256, peak); }
std::int32_t LookupFullMeterScaleStep(std::int32_t peak) { return LookupStep(fullMeterScale, 104, peak); }

// Single-writer publish: the offset is loaded relaxed because this thread alone moves it during a
// run. The queue size must be a multiple of the record size, or the last record would run over the
// end.
void PublishQueueRecord(std::int32_t* queue, std::uint32_t queueBytes, std::atomic<std::uint32_t>& writeOffset,
                        const std::atomic<std::uint32_t>* readOffset, const std::int32_t* record,
                        std::uint32_t words) {
    const std::uint32_t at = writeOffset.load(std::memory_order_relaxed);
    std::uint32_t next = at + words * 4;
    // Record meters use 24-byte records in 6144 bytes, 256 slots: the one at 6120 ends at 6144, so
    // the next goes to 0.
    if (next >= queueBytes) next = 0;
    // One slot stays free, since equal offsets mean an empty queue; 256 slots hold at most 255
    // records. The test precedes the first store, so a dropped record leaves the queue untouched.
    if (readOffset != nullptr && next == readOffset->load(std::memory_order_acquire)) return;
    // Word stores are atomic: a clear may rewrite queued records' clip words meanwhile.
    for (std::uint32_t w = 1; w < words; ++w)
        std::atomic_ref<std::int32_t>(queue[at / 4 + w]).store(record[w], std::memory_order_relaxed);
    // The new end mark goes in before the position word replaces the old one. In the other order a
    // reader could step past this record into a stale one from the previous lap.
    std::atomic_ref<std::int32_t>(queue[next / 4]).store(-1, std::memory_order_release);
    std::atomic_ref<std::int32_t>(queue[at / 4]).store(record[0], std::memory_order_release);
    writeOffset.store(next, std::memory_order_release);
}

// Prepares the mixer and aux meters for a run starting at startPosition. Offsets, end marks and
// collectors are rewritten without a lock, so collecting must not be running. It must be called
// without mixerViewLock, which the display functions used here take themselves.
void ResetChannelMeters(std::uint32_t startPosition) {
    meterBlockFrames = BlockFramesForRate();
    // Must be set before the channel loop further down, which copies it into the gain reduction
    // countdowns.
    grSampleInterval = meterBlockFrames;
    for (std::int32_t m = 0; m < kMeterCount; ++m) {
        ResetCollector(meterCollectors[m], startPosition);
        MeterBlockQueue& q = meterQueues[m];
        q.blocks = meterQueueStore[m];
        q.writeOffset.store(0, std::memory_order_relaxed);
        q.readOffset.store(0, std::memory_order_relaxed);
        std::atomic_ref<std::int32_t>(q.blocks[0].words[0]).store(-1, std::memory_order_release);
    }
    for (auto& pending : meterClipClearPending) pending.store(0, std::memory_order_relaxed);
    // Comes before the clears below, which paint from the display state. While the engine is not
    // idle they leave that state as it is, so old markers would be painted again without this
    // reset.
    ResetMeterDisplays(startPosition);
    for (std::int32_t m = 0; m < kMeterCount; ++m) {
        if (m < 66) ClearChannelMeterPeaks(m);
        else ClearAuxMasterMeterPeaks(m);
    }
    for (std::int32_t channel = 0; channel < 48; ++channel) {
        ResetGrMeterQueue(channel);
        channelDynamics[channel].grCountdown = grSampleInterval;
        std::atomic_ref<std::int32_t>(channelDynamics[channel].grRedraw).store(0, std::memory_order_relaxed);
        DrawGainReductionMeterAtRest(channel);
    }
    for (std::int32_t output = 54; output < 66; ++output) channelMix[output].processed = 0;
}

void CollectMeterPeaks(std::int32_t meter) {
    if (meter < 0 || meter >= kMeterCount) return;
    const StripBlock& block = stripBlock;
    MeterCollector& c = meterCollectors[meter];
    // A plain look first: the exchange locks the bus, and a clear is rare.
    if (meterClipClearPending[meter].load(std::memory_order_relaxed) != 0 &&
        meterClipClearPending[meter].exchange(0, std::memory_order_acquire) != 0)
        c.clip[0] = c.clip[1] = 0;
    // With both meter views off nothing is measured or queued, and a partly filled block stays
    // open with its peak.
    if (fullMixerMetersOn == 0 && otherMixerMetersOn == 0) {
        // Positions stay in step, so switching meters on again shows current audio.
        c.nextPosition += block.frameCount;
        return;
    }
    MeterBlockQueue& q = meterQueues[meter];
    if (q.blocks == nullptr) return;
    CollectFrames(
        c, meterBlockFrames, block.frameCount, std::int64_t{kFullScale} + 1,
        [&](std::uint32_t first, std::uint32_t count, std::uint32_t& left, std::uint32_t& right) {
            PeakMagnitudes(block.frames + first, count, left, right);
        },
        [&] {
            for (std::int32_t s = 0; s < 2; ++s) {
                // The previous step is the starting point of the fall, so the collector's steps
                // persist between blocks. The two scales fall at their own rates, 4 and 8 steps by
                // default.
                c.fullStep[s] = Fallen(c.fullStep[s], LookupFullMeterScaleStep(c.peak[s]), engineMeterFallSteps[0]);
                c.step257[s] = Fallen(c.step257[s], LookupMeterScaleStep(c.peak[s]), engineMeterFallSteps[1]);
            }
            // The order is a contract with the display, which reads steps from words 1 to 4, clips
            // from 5 and 6 and the held peak from 7. ClearQueuedMeterPeaks zeroes words 5 to 7.
            const std::int32_t record[8] = {static_cast<std::int32_t>(c.nextPosition),
                                            c.fullStep[0], c.fullStep[1], c.step257[0], c.step257[1],
                                            c.clip[0], c.clip[1], c.heldPeak};
            PublishQueueRecord(q.blocks[0].words, kMeterQueueBytes, q.writeOffset, &q.readOffset, record, 8);
            // Advances even when a full queue dropped the record, so later records keep their true
            // times.
            c.nextPosition += meterBlockFrames;
        });
}

void ClearQueuedMeterPeaks(std::int32_t meter) {
    if (meter < 0 || meter >= kMeterCount) return;
    // The mix thread owns the collector: it clears the sticky clips at its next block.
    meterClipClearPending[meter].store(1, std::memory_order_release);
    MeterBlockQueue& q = meterQueues[meter];
    if (q.blocks == nullptr) return;
    const std::uint32_t end = q.writeOffset.load(std::memory_order_acquire);
    // Walks the records not yet displayed, 32 bytes each, wrapping as the writer does. The display
    // moves the read offset under mixerViewLock, so with that lock held the start of the walk
    // stays put.
    for (std::uint32_t at = q.readOffset.load(std::memory_order_acquire); at != end;
         at = at + 32 >= kMeterQueueBytes ? 0 : at + 32) {
        std::int32_t* words = q.blocks[at / 32].words;
        // Position and steps are left alone, so the bars go on moving in time while the clip lamps
        // and held peak clear.
        for (std::int32_t w = 5; w < 8; ++w) std::atomic_ref<std::int32_t>(words[w]).store(0, std::memory_order_relaxed);
    }
}

void ResetRecordMeters(std::uint32_t startPosition) {
    recordMeterBlockFrames = BlockFramesForRate();
    for (std::int32_t r = 0; r < kMaxRecordMeters; ++r) {
        ResetCollector(recordMeterCollectors[r], startPosition);
        RecordMeterQueue& q = recordMeterQueues[r];
        q.writeOffset.store(0, std::memory_order_relaxed);
        q.readOffset.store(0, std::memory_order_relaxed);
        std::atomic_ref<std::int32_t>(q.words[0]).store(-1, std::memory_order_release);
        RecordRingTap& tap = recordRingTaps[r];
        // Starts at the present write offset, so bytes captured before the reset are not metered
        // under the new positions.
        tap.meterReadOffset = tap.writeOffset.load(std::memory_order_acquire);
        recordMeterClipClearPending[r].store(0, std::memory_order_relaxed);
    }
}

void CollectRecordMeterPeaks(std::int32_t meter) {
    if (meter < 0 || meter >= kMaxRecordMeters) return;
    RecordRingTap& tap = recordRingTaps[meter];
    if (tap.ring == nullptr || tap.ringBytes == 0) return;
    const std::uint32_t end = tap.writeOffset.load(std::memory_order_acquire);
    const std::uint32_t start = tap.meterReadOffset;
    // Handles a write offset that has wrapped: in a 4096-byte ring, start 4000 and end 104 give
    // 200 bytes, or 25 stereo frames. Equal offsets count as nothing new, so this must run before
    // the capture gets a whole ring ahead.
    const std::uint32_t bytes = end >= start ? end - start : end + tap.ringBytes - start;
    tap.meterReadOffset = end;
    const auto word = static_cast<std::uint32_t>(recordMeters[meter].inputWord);
    // Input word 0 and the mixer stereo input have two 4-byte samples per frame; other inputs have
    // one, which is then shown on both sides.
    const bool mono = word != 0 && word != kRecordInputMixerStereo;
    const std::uint32_t frameBytes = mono ? 4 : 8;
    auto sampleAt = [&](std::uint32_t offset) {
        // One subtraction is enough, because both the start and the distance from it are below
        // ringBytes. The four bytes are read in one go, so a sample must not straddle the ring's
        // end.
        if (offset >= tap.ringBytes) offset -= tap.ringBytes;
        std::int32_t v;
        std::memcpy(&v, tap.ring + offset, 4);
        return v;
    };
    MeterCollector& c = recordMeterCollectors[meter];
    if (recordMeterClipClearPending[meter].exchange(0, std::memory_order_acquire) != 0) c.clip[0] = c.clip[1] = c.heldPeak = 0;
    RecordMeterQueue& q = recordMeterQueues[meter];
    // A record input of full scale already clips: the converter may have saturated it.
    CollectFrames(
        c, recordMeterBlockFrames, bytes / frameBytes, kFullScale,
        [&](std::uint32_t first, std::uint32_t count, std::uint32_t& left, std::uint32_t& right) {
            for (std::uint32_t i = first; i < first + count; ++i) {
                const std::uint32_t at = start + i * frameBytes;
                const std::int32_t l = sampleAt(at), r = mono ? l : sampleAt(at + 4);
                // Negates in unsigned arithmetic: the most negative sample, -2147483648, becomes
                // 2147483648, where signed negation would overflow.
                const std::uint32_t a = l < 0 ? 0u - std::uint32_t(l) : std::uint32_t(l);
                const std::uint32_t b = r < 0 ? 0u - std::uint32_t(r) : std::uint32_t(r);
                left = a > left ? a : left;
                right = b > right ? b : right;
            }
        },
        [&] {
            for (std::int32_t s = 0; s < 2; ++s)
                c.step257[s] = Fallen(c.step257[s], LookupMeterScaleStep(c.peak[s]), recordMeterFallStep);
            // Six words, without the full-scale steps of the mixer record, since record meters
            // keep the 257-step scale alone. DrawRecordMeter reads them in this order.
            const std::int32_t record[6] = {static_cast<std::int32_t>(c.nextPosition), c.step257[0], c.step257[1],
                                            c.clip[0], c.clip[1], c.heldPeak};
            PublishQueueRecord(q.words, kRecordMeterBufferBytes, q.writeOffset, &q.readOffset, record, 6);
            c.nextPosition += recordMeterBlockFrames;
        });
}
