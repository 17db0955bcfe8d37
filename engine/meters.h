// Level meters: the time-stamped meter blocks and their queues, the meter
// scale, the meter-display steps and the two load counters of the MultiTrack.
#pragma once

#include <cstdint>

// A time-stamped meter record; 32 bytes in the queues.
struct MeterBlock {
    std::int32_t words[8];
};
static_assert(sizeof(MeterBlock) == 32);

inline constexpr std::uint32_t kMeterQueueBlocks = 256;
struct MeterBlockQueue {
    MeterBlock* blocks;  // kMeterQueueBlocks records, -1 end mark
    std::uint32_t writeOffset;
    std::uint32_t readOffset;
};

// Step 0-256 on the 257-step meter scale.
std::int32_t LookupMeterScaleStep(std::int32_t peak);
void DrawPlayMeters();
void DrawRecordMeters();
void DrawCpuLoadCounter();
void DrawSourceBufferCounter();
void ResetCpuLoadCounter();
void ResetSourceBufferCounter();
