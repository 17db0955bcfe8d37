// Level meter collection: the mix thread (and the record thread for record
// meters) measures peaks per fixed-length meter block and queues one
// time-stamped record per block, so the meter thread can show each value when
// its audio is heard. Meters 0-65 are the mixer channels, 66-71 the aux masters.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/meters.h"
#include "engine/recording.h"

inline constexpr std::int32_t kMeterCount = 72;

// Frames per meter block: 1024 x rate / 44100, rounded half up; set at each start.
extern std::uint32_t meterBlockFrames;
extern std::uint32_t recordMeterBlockFrames;
// Working falls per meter block (Full scale, 257-step scale) and the record
// meters' 257-step fall; the audio device setup may halve them.
extern std::int32_t engineMeterFallSteps[2];
extern std::int32_t recordMeterFallStep;

struct MeterCollector {
    std::uint32_t framesInBlock;
    std::int32_t peak[2];  // running magnitudes of the open block
    std::uint32_t nextPosition;
    std::int32_t fullStep[2];
    std::int32_t step257[2];
    std::int32_t clip[2];  // sticky for the run
    std::int32_t heldPeak;
};
extern MeterCollector meterCollectors[kMeterCount];
// Set by a clear while running; the mix thread then drops the sticky clips.
extern std::atomic<std::int32_t> meterClipClearPending[kMeterCount];
extern MeterBlockQueue meterQueues[kMeterCount];

// Record meters: the meter's side of its record ring (the capture writes the
// ring and moves writeOffset), and its queue of 24-byte records {position,
// 257 L, 257 R, clip L, clip R, held peak}.
inline constexpr std::uint32_t kRecordMeterBufferBytes = 6144;
struct RecordRingTap {
    const std::uint8_t* ring = nullptr;
    std::uint32_t ringBytes = 0;
    std::atomic<std::uint32_t> writeOffset{0};
    std::uint32_t meterReadOffset = 0;
};
extern RecordRingTap recordRingTaps[kMaxRecordMeters];
struct RecordMeterQueue {
    std::int32_t words[kRecordMeterBufferBytes / 4];
    std::atomic<std::uint32_t> writeOffset;
    std::atomic<std::uint32_t> readOffset;
};
extern RecordMeterQueue recordMeterQueues[kMaxRecordMeters];
extern MeterCollector recordMeterCollectors[kMaxRecordMeters];
// Set by a peak clear while running; the record thread then drops the sticky clips and held peak.
extern std::atomic<std::int32_t> recordMeterClipClearPending[kMaxRecordMeters];

// Writes one record of `words` words at the queue's write offset, end mark
// after it, then moves the offset. With a read offset, a full queue drops the
// record and keeps its end mark. The position word is written last, so a
// reader that stops at -1 never sees half a record.
void PublishQueueRecord(std::int32_t* queue, std::uint32_t queueBytes, std::atomic<std::uint32_t>& writeOffset,
                        const std::atomic<std::uint32_t>* readOffset, const std::int32_t* record,
                        std::uint32_t words);

void ResetChannelMeters(std::uint32_t startPosition);
void CollectMeterPeaks(std::int32_t meter);
// Running clear: the queued records' clips and held peaks, and the collector's
// sticky clips from its next block on. The caller holds mixerViewLock.
void ClearQueuedMeterPeaks(std::int32_t meter);
void ResetRecordMeters(std::uint32_t startPosition);
void CollectRecordMeterPeaks(std::int32_t meter);
