// The tempo map and the working segment through which positions convert to
// measures, beats and ticks. Positions count from the zero locate point.
#pragma once

#include <cstdint>

struct TempoPosition {
    std::uint32_t measure;  // 0-based, at most 99998
    std::uint32_t beat;
    double tick;
};

struct TempoSegment {
    std::int32_t numerator;
    std::int32_t ticksPerQuarterX10;
    double ticksPerBeat;
    std::int32_t entryIndex;
    std::uint32_t startSample;  // relative to zeroLocate
    double samplesPerBeat;
    double samplesPerTick;
    TempoPosition step;  // shared with the ruler grid
    double stepTicks;
    TempoPosition position;
    double positionTicks;
};
extern TempoSegment tempoSegment;
extern std::int32_t tempoNotifySuppressed;

void ComputeTempoScale(TempoSegment* segment);
void RetimeTempoMap(TempoSegment* segment);
void ComputeMeasureOffsets(TempoSegment* segment);
void LoadTempoSegment(std::int32_t entry, TempoSegment* segment, std::int32_t redrawCaption,
                      std::int32_t zoom);
std::int32_t SeekTempoSegmentByPosition(std::uint32_t position, TempoSegment* segment,
                                        std::int32_t redrawCaption, std::int32_t zoom);
std::int32_t SeekTempoSegmentByTempoPosition(TempoSegment* segment, std::int32_t redrawCaption,
                                             std::int32_t zoom);
void SamplesToTempoPosition(std::uint32_t samples, TempoSegment* segment);
std::uint32_t TempoPositionToSamples(TempoSegment* segment);
// which 1 the step, 0 the position.
double TempoPositionToTicks(TempoSegment* segment, std::int32_t which);
void TicksToTempoPosition(TempoSegment* segment, std::int32_t which);
void AddTempoPosition(TempoSegment* segment, std::uint32_t measures, std::uint32_t beats,
                      double ticks);
void SubtractTempoPosition(TempoSegment* segment, std::uint32_t measures, std::uint32_t beats,
                           double ticks);
void AddTempoSegmentOrigin(TempoSegment* segment);
void SubtractTempoSegmentOrigin(TempoSegment* segment);
void ResetTempoMap();
void ClearTempoMap(std::int32_t silent);
void ClearTempoMapEntry();
void SetTempoMapTempo();
void SetTempoMapTimeSignature();
void SetTempoMapToMarkedMeasures();
void SetTempoMapMeasureCount();
void AskTempo(std::int32_t forEntry);
void AskTempoFromMarkedMeasures(std::int32_t forEntry);
void AskTimeSignature(std::int32_t forEntry);
void ShowTicksPerQuarterMenu();
