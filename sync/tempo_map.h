// The tempo map and the working segment through which positions convert to
// measures, beats and ticks. Positions count from the zero locate point.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kTempoMapCapacity = 500;
inline constexpr std::uint32_t kMinTempo = 20000;   // thousandths of a beat per minute
inline constexpr std::uint32_t kMaxTempo = 350000;
inline constexpr std::uint32_t kMaxTempoMeasure = 99998;

struct TempoPosition {
    std::uint32_t measure;  // 0-based, at most 99998
    std::uint32_t beat;     // 0-based
    double tick;
};

// One row per change, in nine parallel columns in the session's row order;
// the first row whose startSample is -1 ends the map. Row 0 always starts at
// 0>0>0 with no measure renumbering; the start samples of later rows derive
// from their positions.
struct TempoMap {
    std::int32_t startSample[kTempoMapCapacity];  // from the zero locate point
    std::int32_t measureOffset[kTempoMapCapacity];
    std::uint32_t measure[kTempoMapCapacity];
    std::uint32_t beat[kTempoMapCapacity];
    std::uint32_t tick[kTempoMapCapacity];
    std::uint32_t tempo[kTempoMapCapacity];
    std::uint32_t numerator[kTempoMapCapacity];
    std::uint32_t denominator[kTempoMapCapacity];
    std::int32_t measureCountChange[kTempoMapCapacity];  // -1, or the new 0-based measure number
};
extern TempoMap tempoMap;
inline constexpr std::int32_t kTempoRowWords = 9;

// The working record of every conversion between samples and measures,
// beats and ticks: one row's tempo and signature, their scale, the ruler grid
// and the position last converted.
struct TempoSegment {
    std::uint32_t tempo;
    std::uint32_t numerator;
    std::uint32_t denominator;
    std::uint32_t ticksPerQuarterX10;  // one value for the whole session
    double samplesPerQuarter;
    double samplesPerBeat;
    double ticksPerBeat;
    std::int32_t entryIndex;
    std::int32_t pendingMeasureCountChange;
    std::uint32_t pendingMeasure;
    std::uint32_t pendingBeat;
    double pendingTick;
    std::int32_t nextStartSample;  // -1 for the last row
    std::uint32_t spanStartSample;
    std::uint32_t originSample;
    std::int32_t measureOffset;
    std::uint32_t originMeasure;
    std::uint32_t originBeat;
    double originTick;
    std::int32_t gridKind;  // 1 measures, 2 beats, 3 ticks
    std::uint32_t gridLabelEvery;
    std::uint32_t gridStepMeasures;
    std::uint32_t gridStepBeats;
    double gridStepTicks;
    double gridStepTickCount;
    std::uint32_t positionMeasure;
    std::uint32_t positionBeat;
    double positionTick;
    double positionTickCount;
};
// The current segment. The position-display thread converts through it under
// timeDisplayLock; other threads work on a copy taken by CopyTempoSegment.
extern TempoSegment tempoSegment;
extern std::int32_t tempoNotifySuppressed;
void CopyTempoSegment(TempoSegment* out);

// The eleven tick resolutions, ticks per quarter note.
inline constexpr std::uint32_t kTickResolutions[11] = {48, 72, 96, 120, 144, 192, 240, 384, 480, 768, 960};
// The nearest allowed value of each tempo word.
std::uint32_t KeepTempo(std::int64_t tempo);
std::uint32_t KeepNumerator(std::int64_t numerator);
std::uint32_t KeepDenominator(std::int64_t denominator);
// Ticks per quarter x 10; a value that is no resolution gives the fallback.
std::uint32_t KeepTicksPerQuarterX10(std::int64_t ticksX10, std::uint32_t fallback);

// The map as the session stores it: row 0's words and the rows up to the end
// row. Taking a table checks every word: tempo words are brought into range,
// row 0 keeps its invariants, and a row out of order or out of range ends the
// map; the map is then re-timed and row 0 loaded.
void TakeTempoWords(std::int32_t tempo, std::int32_t numerator, std::int32_t denominator,
                    std::int32_t ticksPerQuarterX10);
void TakeTempoMapRows(const std::uint8_t* rows, std::int32_t count);
// Makes the row the end row: every column -1.
void EndTempoMapAt(std::int32_t row);
void CopyTempoMapRow(std::int32_t to, std::int32_t from);
// Rows written: the used rows and the end row, or all 500 when full.
std::int32_t TempoMapRowCount();

// The typed forms of the tempo and signature prompts: 0, or 1 for a text that
// is not of the form. Numbers saturate and land in the words' ranges.
std::int32_t ParseTempoText(const char* text, std::uint32_t* tempo);
std::int32_t ParseTimeSignatureText(const char* text, std::uint32_t* numerator, std::uint32_t* denominator);

void ComputeRulerGrid(TempoSegment* segment, std::int32_t zoom);
std::int32_t SeekTempoSegmentForGoto(TempoSegment* segment, std::int32_t redrawCaption, std::int32_t zoom);
void ComputeTempoLength(std::uint32_t from, std::uint32_t to, TempoSegment* segment);
void InsertTempoMapEntry();
// 0 allowed, 1 refused after its warning.
std::int32_t CheckTempoMapChangePosition(std::int32_t kind);
void GotoTempoPosition();
// 0 outside tempo mode, so the key keeps its other meaning.
std::int32_t GotoNextTempoMapEntry();
std::int32_t GotoPrevTempoMapEntry();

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
