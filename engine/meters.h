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
inline constexpr std::int32_t kMeterTopStep = 254;
inline constexpr std::int32_t kFullMeterTopStep = 102;
std::int32_t LookupMeterScaleStep(std::int32_t peak);
// Step 0-102 on the Full mixer's scale.
std::int32_t LookupFullMeterScaleStep(std::int32_t peak);

// --- the meter display (the meter thread is its only writer; mixerViewLock) ---

// A peak-hold marker per side: the held step and its hold counter.
struct MeterPeakMarks {
    std::int32_t level[2];
    std::int32_t hold[2];
};
// What one meter shows: the steps drawn last (Full left, right, 257-step left,
// right; an idle fall starts from them), the clip lamps and held peak of the
// records taken last, the markers of the Full mixer and of the 257-step views
// (Zoom, Exploded, Wide), and the idle falls since the last record.
struct MeterDisplayState {
    std::int32_t steps[4];
    std::int32_t clip[2];
    std::int32_t heldPeak;
    MeterPeakMarks full;
    MeterPeakMarks other;
    std::int32_t idleCount;
    std::uint32_t nextIdleFall;
    std::int32_t updates;  // updates drawn since the start
};
extern MeterDisplayState meterDisplays[72];
extern MeterDisplayState recordMeterDisplays[40];  // 257-step words and "other" marks only
// Gain-reduction bars in pixels (step x 8), by input channel.
extern std::int32_t grMeterShown[48];
// Frames by which an aux bus's master is heard after its meter stamps; every
// path behind a bus is delayed as the dry paths are, so 0 unless set.
extern std::uint32_t auxBusLatencyFrames[6];
// Where the meters' control-surface levels go; the display posts through it.
extern void (*meterCtrlOut)(std::int32_t bank, std::int32_t channel, std::int32_t item, std::int32_t value);

// The hold count of the peak-hold setting: 1 off, 2 infinite, 20 or 50;
// any other value (a damaged preferences file) counts as 50.
std::int32_t EffectivePeakHoldMode();
void DrawPlayMeters();
void DrawRecordMeters();
void DrawChannelMeter(std::int32_t meter, std::uint32_t due);
void DrawAuxMasterMeter(std::int32_t meter, std::uint32_t due);
void DrawGainReductionMeter(std::int32_t channel, std::uint32_t due);
void RedrawGainReductionMeter(std::int32_t channel);
void ResetGainReductionMeter(std::int32_t channel);
void DrawRecordMeter(std::int32_t order, std::int32_t meter, std::uint32_t due);
// The four current steps fall by the working fall values, not below 0.
void ApplyFallToMeterSteps(std::int32_t meter);
// Held peaks and clip marks of one channel meter (0-65) or aux master meter
// (66-71), cleared and redrawn at rest in every view.
void ClearChannelMeterPeaks(std::int32_t meter);
void ClearAuxMasterMeterPeaks(std::int32_t meter);
// After a stop and after a Full or Zoom strip rebuild: the active meters'
// peaks cleared, the gain-reduction meters at rest.
void RedrawActiveChannelMeters();
// A remote's meters from its host's messages: words are the Full steps left and
// right, the 257-step steps left and right and the two clip flags.
void DrawRemoteChannelMeter(std::int32_t meter, const std::int32_t* words);
void DrawRemoteAuxMasterMeter(std::int32_t meter, const std::int32_t* words);
void DrawRemoteGainReductionMeter(std::int32_t channel, std::int32_t pixels);
// A remote's record meters (0-39): words are the 257-step levels left and
// right and the two clip flags; the reset leaves levels, markers and lamps at rest.
void DrawRemoteRecordMeter(std::int32_t meter, const std::int32_t* words);
void ResetRemoteRecordMeter(std::int32_t meter);
// An input's gain-reduction meter drawn with no reduction.
void DrawGainReductionMeterAtRest(std::int32_t channel);
// Display steps, idle falls and markers back to rest for a start at position.
void ResetMeterDisplays(std::uint32_t startPosition);
void DrawCpuLoadCounter();
void DrawSourceBufferCounter();
void ResetCpuLoadCounter();
void ResetSourceBufferCounter();
