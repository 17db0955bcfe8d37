// Level meters: the time-stamped meter blocks and their queues, the meter
// scale, the meter-display steps and the two load counters of the MultiTrack.
#pragma once

#include <atomic>
#include <cstdint>

// A time-stamped meter record; 32 bytes in the queues: display position (-1
// marks the end of the queued data), Full steps left and right, 257-step steps
// left and right, clip flags left and right, held peak.
struct MeterBlock {
    std::int32_t words[8];
};
static_assert(sizeof(MeterBlock) == 32);

inline constexpr std::uint32_t kMeterQueueBlocks = 256;
inline constexpr std::uint32_t kMeterQueueBytes = kMeterQueueBlocks * sizeof(MeterBlock);
// One writer (the mix thread moves writeOffset) and one reader (the meter
// thread moves readOffset); offsets are bytes.
struct MeterBlockQueue {
    MeterBlock* blocks;  // kMeterQueueBlocks records, -1 end mark
    std::atomic<std::uint32_t> writeOffset;
    std::atomic<std::uint32_t> readOffset;
};

// Step 0-254 on the 257-step meter scale (record, SoundFile and mixer meters).
std::int32_t LookupMeterScaleStep(std::int32_t peak);
// Step 0-102 on the Full mixer's scale.
std::int32_t LookupFullMeterScaleStep(std::int32_t peak);
void DrawPlayMeters();
void DrawRecordMeters();
// Held peaks and clip marks of one channel meter (0-65) or aux master meter
// (66-71), cleared and redrawn at rest in every view.
void ClearChannelMeterPeaks(std::int32_t meter);
void ClearAuxMasterMeterPeaks(std::int32_t meter);
// An input's gain-reduction meter drawn with no reduction.
void DrawGainReductionMeterAtRest(std::int32_t channel);
void DrawCpuLoadCounter();
void DrawSourceBufferCounter();
void ResetCpuLoadCounter();
void ResetSourceBufferCounter();
