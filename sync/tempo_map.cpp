// The tempo map and the working segment: conversions between samples and
// measures, beats and ticks, the ruler grid, re-timing, and the map as the
// session stores it. Positions count from the zero locate point; every floor
// allows 1e-9 below an integer, so a position computed back from its samples
// lands on the same tick.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "app/locks.h"
#include "app/preferences.h"
#include "app/text_helpers.h"
#include "plugins/fx_modules.h"
#include "session/byte_order.h"
#include "session/session_file.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

namespace {

// Before the preferences are applied the map is the built-in default: 120
// BPM in 4/4 at 480 ticks per quarter, and nothing after row 0.
TempoMap defaultTempoMap() {
    // Value initialisation leaves row 0 at sample 0, position 0>0>0, so the loop starts at row 1
    // and writes the same all-ones pattern there as EndTempoMapAt.
    TempoMap m{};
    for (std::int32_t row = 1; row < kTempoMapCapacity; ++row) {
        m.startSample[row] = m.measureOffset[row] = m.measureCountChange[row] = -1;
        m.measure[row] = m.beat[row] = m.tick[row] = 0xFFFFFFFFu;
        m.tempo[row] = m.numerator[row] = m.denominator[row] = 0xFFFFFFFFu;
    }
    m.tempo[0] = 120000;
    m.numerator[0] = m.denominator[0] = 4;
    m.measureCountChange[0] = -1;
    return m;
}

// The derived fields are written out and must agree with ComputeTempoScale at 44100 samples a
// second: 44100 x 60 / 120 = 22050 samples per quarter, and in 4/4 the beat is that same quarter.
TempoSegment defaultTempoSegment() {
    TempoSegment s{};
    s.tempo = 120000;
    s.numerator = s.denominator = 4;
    s.ticksPerQuarterX10 = 4800;
    s.samplesPerQuarter = 22050;
    s.samplesPerBeat = 22050;
    s.ticksPerBeat = 480;
    s.pendingMeasureCountChange = -1;
    s.nextStartSample = -1;
    return s;
}

}  // namespace

TempoMap tempoMap = defaultTempoMap();
TempoSegment tempoSegment = defaultTempoSegment();
// A depth count, not a flag: each holder adds one and takes one away, so nested holders do not
// release each other's suppression.
std::int32_t tempoNotifySuppressed{};

namespace {

constexpr double kTolerance = 1e-9;

// FloorWithTolerance for sample counts, which pass 31 bits.
std::int64_t floorSamples(double x) {
    // The tolerance can carry x up to the next integer, 2.9999999995 giving 3, so x minus the
    // result may be slightly negative; callers that need a remainder of at least 0 clamp it
    // themselves.
    const double n = std::floor(x + kTolerance);
    return std::int64_t(n);
}
// Rounds halves up and saturates at kLastTimePosition. The negated test sends NaN to 0 together
// with zero and negative values.
std::uint32_t roundSamples(double x) {
    if (!(x > 0)) return 0;
    const std::int64_t n = floorSamples(x);
    const std::int64_t r = x - double(n) >= 0.5 ? n + 1 : n;
    return r > std::int64_t(kLastTimePosition) ? kLastTimePosition : std::uint32_t(r);
}

bool isEndRow(std::int32_t row) { return tempoMap.startSample[row] == -1; }

// Row a's start position before row b's (measure, then beat, then tick).
bool startsBefore(std::uint32_t m, std::uint32_t b, double t, std::uint32_t m2, std::uint32_t b2, double t2) {
    // The order is strict: equal positions give false. The seeks rely on this to put a position
    // exactly on a row's start into that row, and the table reader to refuse a repeated position.
    if (m != m2) return m < m2;
    if (b != b2) return b < b2;
    return t < t2;
}

// The address decides: work on a copied segment may load row after row without the effects hearing
// of it, while a load into the shared segment announces the tempo unless suppressed.
void notifyTempoUnlessSuppressed(const TempoSegment* segment) {
    if (segment == &tempoSegment && tempoNotifySuppressed == 0) NotifyFxTempo();
}

}  // namespace

// The start sample alone marks the end, and the scans stop at the first such row, so anything
// stored in later rows is out of the map.
void EndTempoMapAt(std::int32_t row) {
    tempoMap.startSample[row] = -1;
    tempoMap.measureOffset[row] = -1;
    tempoMap.measure[row] = tempoMap.beat[row] = tempoMap.tick[row] = 0xFFFFFFFFu;
    tempoMap.tempo[row] = tempoMap.numerator[row] = tempoMap.denominator[row] = 0xFFFFFFFFu;
    tempoMap.measureCountChange[row] = -1;
}

// The end mark is copied like any other start sample, so shifting rows must include the end row to
// keep the map terminated. Neither index is checked; both must lie in 0 to 499.
void CopyTempoMapRow(std::int32_t to, std::int32_t from) {
    tempoMap.startSample[to] = tempoMap.startSample[from];
    tempoMap.measureOffset[to] = tempoMap.measureOffset[from];
    tempoMap.measure[to] = tempoMap.measure[from];
    tempoMap.beat[to] = tempoMap.beat[from];
    tempoMap.tick[to] = tempoMap.tick[from];
    tempoMap.tempo[to] = tempoMap.tempo[from];
    tempoMap.numerator[to] = tempoMap.numerator[from];
    tempoMap.denominator[to] = tempoMap.denominator[from];
    tempoMap.measureCountChange[to] = tempoMap.measureCountChange[from];
}

// The whole record is copied under one hold of the lock, so the tempo, scale and position in the
// copy belong together.
void CopyTempoSegment(TempoSegment* out) {
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    *out = tempoSegment;
}

// The 64-bit parameter keeps the sign of whatever word comes in: a signed -1 gives the minimum
// 20000, an unsigned 0xFFFFFFFF the maximum 350000.
std::uint32_t KeepTempo(std::int64_t tempo) {
    return std::uint32_t(std::clamp<std::int64_t>(tempo, kMinTempo, kMaxTempo));
}
std::uint32_t KeepNumerator(std::int64_t numerator) { return std::uint32_t(std::clamp<std::int64_t>(numerator, 1, 16)); }
// Values between the powers of two go down to the lower one: 3 gives 2, 7 gives 4, 12 gives 8.
// Below 2 the result is 2, above 16 it is 16.
std::uint32_t KeepDenominator(std::int64_t d) {
    if (d <= 3) return 2;
    if (d <= 7) return 4;
    if (d < 16) return 8;
    return 16;
}
// Matches exactly and never rounds: 4800 is accepted as 480 ticks, while 4805 returns the fallback
// unchanged, so the fallback must itself be a valid resolution times ten.
std::uint32_t KeepTicksPerQuarterX10(std::int64_t ticksX10, std::uint32_t fallback) {
    for (std::uint32_t t : kTickResolutions)
        if (ticksX10 == std::int64_t(t) * 10) return t * 10;
    return fallback;
}

void ComputeTempoScale(TempoSegment* s) {
    // Words set from outside pass through the same ranges, so no scale is 0.
    s->tempo = KeepTempo(s->tempo);
    // The conversions divide by these words and by the scales made from them, so this must run
    // after any of the four words or the session rate changes and before the next conversion.
    s->numerator = KeepNumerator(s->numerator);
    s->denominator = KeepDenominator(s->denominator);
    s->ticksPerQuarterX10 = KeepTicksPerQuarterX10(s->ticksPerQuarterX10, 4800);
    // With no session rate yet, 44100 stands in, which keeps the divisions below defined.
    const double rate = sessionSampleRate == 0 ? 44100.0 : double(sessionSampleRate);
    // The tempo counts quarter notes whatever the denominator. At 120000 and 44100 a quarter is
    // 22050 samples; in 6/8 the beat is then 11025 samples and 240 ticks, so a tick keeps its
    // length of 45.9375 samples.
    s->samplesPerQuarter = rate * 60.0 / (double(s->tempo) * 0.001);
    s->samplesPerBeat = s->samplesPerQuarter * 4.0 / double(s->denominator);
    s->ticksPerBeat = double(s->ticksPerQuarterX10) * 0.1 * 4.0 / double(s->denominator);
}

// The samples count from the segment's origin, and so does the result; callers subtract
// originSample first and call AddTempoSegmentOrigin afterwards. In 4/4 at 22050 samples per beat,
// 100000 samples are 4 whole beats and 11800 samples over, so 1>0>256.87.
void SamplesToTempoPosition(std::uint32_t samples, TempoSegment* s) {
    const std::int64_t beats = std::max<std::int64_t>(floorSamples(double(samples) / s->samplesPerBeat), 0);
    // When the tolerance has rounded up to the next beat, the remainder falls just below zero; the
    // clamp turns that into tick 0 of the new beat.
    const double rest = std::max(double(samples) - double(beats) * s->samplesPerBeat, 0.0);
    const std::int64_t measure = beats / s->numerator;
    // Beyond the largest measure the position is pinned to that measure's first tick, so it stops
    // there instead of running on through beats.
    if (measure > std::int64_t(kMaxTempoMeasure)) {
        s->positionMeasure = kMaxTempoMeasure;
        s->positionBeat = 0;
        s->positionTick = 0;
        return;
    }
    s->positionMeasure = std::uint32_t(measure);
    s->positionBeat = std::uint32_t(beats - measure * s->numerator);
    s->positionTick = rest * s->ticksPerBeat / s->samplesPerBeat;
}

// Finds the first sample, from a rounded estimate upward, that SamplesToTempoPosition reads back
// as the wanted tick. For 0>0>10 at 45.9375 samples per tick the estimate 459.375 rounds to 459,
// which reads back as tick 9.99; 460 reads as 10.01 and is returned.
std::uint32_t TempoPositionToSamples(TempoSegment* s) {
    const double wanted = s->positionTick;
    double tick = wanted;
    std::uint64_t b = std::uint64_t(s->positionMeasure) * s->numerator + s->positionBeat;
    // The forward conversion reports ticks below a full beat, so a tick equal to ticksPerBeat
    // would never be matched; it is carried into the next beat before the search.
    if (tick >= s->ticksPerBeat) tick -= s->ticksPerBeat, ++b;
    std::uint32_t n = roundSamples(double(b) * s->samplesPerBeat + tick * s->samplesPerBeat / s->ticksPerBeat);
    const std::int64_t wantedWhole = floorSamples(tick);
    const double wantedTick = tick;
    // The estimate lies within a sample of the answer unless the tick has a
    // fraction, when the search walks at most one tick of samples.
    const std::uint64_t limit = std::uint64_t(s->samplesPerBeat / s->ticksPerBeat) + 4;
    // With no match the loop ends at the step limit, 49 at the default scale, or at the last time
    // position, and the sample reached is returned.
    for (std::uint64_t step = 0; n < kLastTimePosition && step <= limit; ++step, ++n) {
        SamplesToTempoPosition(n, s);
        if (floorSamples(s->positionTick) == wantedWhole && s->positionTick + kTolerance >= wantedTick) break;
    }
    // Each trial above overwrote the position fields, so the tick that was asked for is put back
    // in place of the one measured at the found sample.
    s->positionTick = wanted;
    return n;
}

// A nonzero which converts the grid step, zero the position. In 4/4 at 480 ticks a count of 2500
// gives one measure of 1920, one beat of 480 and 100 ticks. The whole count is read in this one
// segment's signature.
void TicksToTempoPosition(TempoSegment* s, std::int32_t which) {
    const double t = which != 0 ? s->gridStepTickCount : s->positionTickCount;
    const double m = double(s->numerator) * s->ticksPerBeat;
    const std::int64_t measures = std::max<std::int64_t>(floorSamples(t / m), 0);
    const double r = t - double(measures) * m;
    const std::int64_t beats = std::max<std::int64_t>(floorSamples(r / s->ticksPerBeat), 0);
    const double tick = r - double(beats) * s->ticksPerBeat;
    if (which != 0) {
        s->gridStepMeasures = std::uint32_t(measures);
        s->gridStepBeats = std::uint32_t(beats);
        s->gridStepTicks = tick;
    } else {
        // The cap applies to the position alone, since a grid step is a distance and not a place
        // in the map.
        s->positionMeasure = std::uint32_t(std::min<std::int64_t>(measures, kMaxTempoMeasure));
        s->positionBeat = std::uint32_t(beats);
        s->positionTick = tick;
    }
}

// The inverse of TicksToTempoPosition: 1>1>100 in 4/4 at 480 ticks gives 1920 + 480 + 100 = 2500.
// The count is also stored in the segment, so the returned value may be ignored.
double TempoPositionToTicks(TempoSegment* s, std::int32_t which) {
    const double perMeasure = double(s->numerator) * s->ticksPerBeat;
    if (which != 0) {
        s->gridStepTickCount =
            s->gridStepBeats * s->ticksPerBeat + s->gridStepMeasures * perMeasure + s->gridStepTicks;
        return s->gridStepTickCount;
    }
    s->positionTickCount = s->positionBeat * s->ticksPerBeat + s->positionMeasure * perMeasure + s->positionTick;
    return s->positionTickCount;
}

// Turns a position relative to the row into one in the map. Ticks carry before beats because that
// carry can fill the measure: 1>1>300 from an origin of 4>2>240 in 4/4 makes tick 540, then beat
// 4, and ends as 6>0>60.
void AddTempoSegmentOrigin(TempoSegment* s) {
    double tick = s->positionTick + s->originTick;
    std::uint64_t beat = std::uint64_t(s->positionBeat) + s->originBeat;
    std::uint64_t measure = std::uint64_t(s->positionMeasure) + s->originMeasure;
    if (tick >= s->ticksPerBeat) tick -= s->ticksPerBeat, ++beat;
    if (beat >= s->numerator) beat -= s->numerator, ++measure;
    s->positionTick = tick;
    s->positionBeat = std::uint32_t(beat);
    s->positionMeasure = std::uint32_t(std::min<std::uint64_t>(measure, kMaxTempoMeasure));
}

// The reverse of AddTempoSegmentOrigin: 6>0>60 less 4>2>240 borrows a beat and then a measure and
// gives 1>1>300. The position should not precede the origin; if it does, the measure and beat are
// held at 0 because the fields are unsigned.
void SubtractTempoSegmentOrigin(TempoSegment* s) {
    double tick = s->positionTick - s->originTick;
    std::int64_t beat = std::int64_t(s->positionBeat) - s->originBeat;
    std::int64_t measure = std::int64_t(s->positionMeasure) - s->originMeasure;
    if (tick < 0) tick += s->ticksPerBeat, --beat;
    if (beat < 0) beat += s->numerator, --measure;
    s->positionTick = tick;
    s->positionBeat = std::uint32_t(std::max<std::int64_t>(beat, 0));
    s->positionMeasure = std::uint32_t(std::max<std::int64_t>(measure, 0));
}

// Each field carries once at most, so ticks should be below a beat and beats below a measure;
// larger distances belong in the measures argument.
void AddTempoPosition(TempoSegment* s, std::uint32_t measures, std::uint32_t beats, double ticks) {
    double tick = s->positionTick + ticks;
    std::uint64_t beat = std::uint64_t(s->positionBeat) + beats;
    std::uint64_t measure = std::uint64_t(s->positionMeasure) + measures;
    if (tick >= s->ticksPerBeat) tick -= s->ticksPerBeat, ++beat;
    if (beat >= s->numerator) beat -= s->numerator, ++measure;
    s->positionTick = tick;
    s->positionBeat = std::uint32_t(beat);
    s->positionMeasure = std::uint32_t(std::min<std::uint64_t>(measure, kMaxTempoMeasure));
}

// The amount may have been counted in another row's signature, so one borrow may not be enough. In
// 2/4, 9>0>0 less 3>5>0 starts at beat -5, borrows three measures to reach beat 1, and leaves 9 -
// 3 - 3 = 3 measures.
void SubtractTempoPosition(TempoSegment* s, std::uint32_t measures, std::uint32_t beats, double ticks) {
    double tick = s->positionTick - ticks;
    std::int64_t beat = std::int64_t(s->positionBeat) - beats;
    std::int64_t measure = s->positionMeasure;
    // Bounded: a tick borrow costs a beat, a beat borrow a measure.
    while (tick < 0 && s->ticksPerBeat > 0) tick += s->ticksPerBeat, --beat;
    while (beat < 0) beat += s->numerator, measure = std::max<std::int64_t>(measure - 1, 0);
    measure = std::max<std::int64_t>(measure - measures, 0);
    s->positionTick = tick;
    s->positionBeat = std::uint32_t(beat);
    s->positionMeasure = std::uint32_t(measure);
}

// Zoom is samples per pixel, and -1 leaves the grid as it was. The unit is measures while a
// measure is under 32 pixels, beats while a beat is, and ticks otherwise.
void ComputeRulerGrid(TempoSegment* s, std::int32_t zoom) {
    if (zoom == -1) return;
    const double tpx = double(std::max(zoom, 1)) * s->ticksPerBeat / s->samplesPerBeat;
    const double measureTicks = double(s->numerator) * s->ticksPerBeat;
    // Doubles the number of grid lines per label until labels stand at least the wanted pixels
    // apart. The limit of 0x10000 ends the loop even for a tiny step.
    auto labelEvery = [](double stepPixels, double wanted) {
        std::uint32_t l = 1;
        while (l < 0x10000 && double(l) * stepPixels < wanted) l *= 2;
        return l;
    };
    // At zoom 4410 a default 4/4 measure of 88200 samples is 20 pixels, so each measure gets a
    // line, and labels come every 4 lines because 40 pixels are still below 64.
    if (measureTicks / tpx < 32) {
        std::uint32_t step = 1;
        while (step < 0x10000 && step * measureTicks / tpx <= 16) step *= 2;
        s->gridKind = 1;
        s->gridStepMeasures = step;
        s->gridStepBeats = 0;
        s->gridStepTicks = 0;
        s->gridLabelEvery = labelEvery(step * measureTicks / tpx, 64);
    } else if (s->ticksPerBeat / tpx < 32) {
        std::uint32_t beats = 1;
        // A count that does not divide the measure is passed over by one more beat, so in 3/4 a
        // step goes from 1 to 3 and keeps to the bar lines.
        while (beats < 0x10000 && beats * s->ticksPerBeat / tpx <= 16) {
            ++beats;
            if (s->numerator % beats != 0) ++beats;
        }
        s->gridKind = 2;
        s->gridStepMeasures = 0;
        s->gridStepBeats = beats;
        s->gridStepTicks = 0;
        s->gridLabelEvery = labelEvery(beats * s->ticksPerBeat / tpx, 72);
    } else {
        // Halves the step while the half still spans 16 pixels and at least one tick. At zoom 100
        // and the default scale it goes 240, 120, 60; 30 ticks would be under 14 pixels. Labels
        // then come every 8 lines, which is one beat.
        double g = s->ticksPerBeat * 0.5;
        const double samplesPerTick = s->samplesPerBeat / s->ticksPerBeat;
        while (g * 0.5 >= 1 && g * samplesPerTick * 0.5 >= double(std::max(zoom, 1)) * 16) g *= 0.5;
        g = std::max(g, 1.0);
        s->gridKind = 3;
        s->gridStepMeasures = 0;
        s->gridStepBeats = 0;
        s->gridStepTicks = g;
        s->gridLabelEvery = labelEvery(g / tpx, 112);
    }
    // Sums the step fields into gridStepTickCount, which is why every branch zeroes the units it
    // does not use.
    TempoPositionToTicks(s, 1);
}

// Makes one row current. An end row falls back to row 0, and the position fields are left alone so
// that a seek can load the row its own position led to. The tick resolution belongs to the session
// and is not taken from the row.
void LoadTempoSegment(std::int32_t row, TempoSegment* s, std::int32_t redrawCaption, std::int32_t zoom) {
    row = std::clamp(row, 0, kTempoMapCapacity - 1);
    if (isEndRow(row)) row = 0;
    s->spanStartSample = s->originSample = std::uint32_t(tempoMap.startSample[row]);
    s->measureOffset = tempoMap.measureOffset[row];
    s->originMeasure = tempoMap.measure[row];
    s->originBeat = tempoMap.beat[row];
    s->originTick = tempoMap.tick[row];
    s->tempo = tempoMap.tempo[row];
    s->numerator = tempoMap.numerator[row];
    s->denominator = tempoMap.denominator[row];
    s->nextStartSample = row + 1 < kTempoMapCapacity ? tempoMap.startSample[row + 1] : -1;
    s->entryIndex = row;
    // The scale comes before the grid, since the grid divides by the new samples per beat.
    ComputeTempoScale(s);
    ComputeRulerGrid(s, zoom);
    if (redrawCaption != 0) DrawTimeModeCaption();
    notifyTempoUnlessSuppressed(s);
}

std::int32_t SeekTempoSegmentByPosition(std::uint32_t sample, TempoSegment* s, std::int32_t redrawCaption,
                                        std::int32_t zoom) {
    if (timeDisplayMode != kDisplayTempo) return 0;
    // As an unsigned number the -1 of the last row is the largest sample, so the last span is
    // open-ended and needs no separate case.
    if (sample >= s->spanStartSample && sample < std::uint32_t(s->nextStartSample)) return 0;
    // The scan stops at the first later start, so row - 1 is the last row at or before the sample;
    // of rows sharing a start sample the last one is chosen. The result is 1 when another row was
    // loaded.
    std::int32_t row = 1;
    while (row < kTempoMapCapacity && !isEndRow(row) && std::uint32_t(tempoMap.startSample[row]) <= sample) ++row;
    if (row - 1 == s->entryIndex) return 0;
    LoadTempoSegment(row - 1, s, redrawCaption, zoom);
    return 1;
}

// Same scan as by sample, but on the map position in the segment, which is not changed. It works
// in every display mode.
std::int32_t SeekTempoSegmentByTempoPosition(TempoSegment* s, std::int32_t redrawCaption, std::int32_t zoom) {
    std::int32_t row = 1;
    while (row < kTempoMapCapacity && !isEndRow(row) &&
           !startsBefore(s->positionMeasure, s->positionBeat, s->positionTick, tempoMap.measure[row],
                         tempoMap.beat[row], tempoMap.tick[row]))
        ++row;
    if (row - 1 == s->entryIndex) return 0;
    LoadTempoSegment(row - 1, s, redrawCaption, zoom);
    return 1;
}

std::int32_t SeekTempoSegmentForGoto(TempoSegment* s, std::int32_t redrawCaption, std::int32_t zoom) {
    // Walks back to the row that began the current stretch of measure numbering, or to row 0, so
    // the target is sought within that stretch.
    std::int32_t start = std::clamp(s->entryIndex, 0, kTempoMapCapacity - 1);
    while (start > 0 && tempoMap.measureCountChange[start] == -1) --start;
    std::int32_t chosen = start;
    for (std::int32_t row = start + 1; row < kTempoMapCapacity && !isEndRow(row); ++row) {
        if (tempoMap.measureCountChange[row] != -1) {
            // A goto stops at the start of a renumbered stretch.
            if (tempoMap.measure[row] <= s->positionMeasure) {
                // With a renumbering at measure 8, a goto from row 0 to measure 10 ends at 8>0>0.
                // The row before the boundary stays chosen, so that point is still expressed in
                // the stretch it was asked in.
                s->positionMeasure = tempoMap.measure[row];
                s->positionBeat = 0;
                s->positionTick = 0;
                chosen = row - 1;
            }
            break;
        }
        if (startsBefore(s->positionMeasure, s->positionBeat, s->positionTick, tempoMap.measure[row],
                         tempoMap.beat[row], tempoMap.tick[row]))
            break;
        chosen = row;
    }
    if (chosen == s->entryIndex) return 0;
    LoadTempoSegment(chosen, s, redrawCaption, zoom);
    return 1;
}

// Rebuilds the start samples from the musical positions, front to back, because each load reads
// the start just written for the row before. At 44100, 120 BPM for two 4/4 measures puts row 1 at
// 176400; 60 BPM for two more puts row 2 at 529200. The segment is left on an earlier row with a
// changed position.
void RetimeTempoMap(TempoSegment* s) {
    ++tempoNotifySuppressed;
    for (std::int32_t row = 1; row < kTempoMapCapacity && !isEndRow(row); ++row) {
        LoadTempoSegment(row - 1, s, 0, -1);
        s->positionMeasure = tempoMap.measure[row];
        s->positionBeat = tempoMap.beat[row];
        s->positionTick = tempoMap.tick[row];
        SubtractTempoSegmentOrigin(s);
        const std::uint64_t start = std::uint64_t(TempoPositionToSamples(s)) + s->originSample;
        // The cap keeps the stored start non-negative, so a far row cannot turn into -1 and end
        // the map.
        tempoMap.startSample[row] = std::int32_t(std::min<std::uint64_t>(start, 0x7FFFFFFF));
    }
    --tempoNotifySuppressed;
}

// The offset is the map measure less its new number, and rows without a change inherit it: measure
// 8 renumbered to 0 gives 8 from there on. Rows must be visited in order for the inheritance to
// work.
void ComputeMeasureOffsets(TempoSegment*) {
    tempoMap.measureOffset[0] = 0;
    for (std::int32_t row = 1; row < kTempoMapCapacity && !isEndRow(row); ++row) {
        tempoMap.measureOffset[row] = tempoMap.measureCountChange[row] == -1
                                          ? tempoMap.measureOffset[row - 1]
                                          : std::int32_t(tempoMap.measure[row]) - tempoMap.measureCountChange[row];
    }
}

// Leaves the distance in the segment's position fields. Each end is converted in its own row and
// then moved to map positions, so the span may cross tempo changes; the difference is expressed in
// the signature of the row holding the end.
void ComputeTempoLength(std::uint32_t from, std::uint32_t to, TempoSegment* s) {
    const std::uint32_t relFrom = from > zeroLocate ? from - zeroLocate : 0;
    const std::uint32_t relTo = to > zeroLocate ? to - zeroLocate : 0;
    SeekTempoSegmentByPosition(relFrom, s, 0, -1);
    // The inner minimum holds the unsigned difference at 0 when the loaded row starts after the
    // sample, which can happen because the seek does nothing outside tempo mode.
    SamplesToTempoPosition(relFrom - std::min(relFrom, s->originSample), s);
    AddTempoSegmentOrigin(s);
    const std::uint32_t keptMeasure = s->positionMeasure, keptBeat = s->positionBeat;
    const double keptTick = s->positionTick;
    SeekTempoSegmentByPosition(relTo, s, 0, -1);
    SamplesToTempoPosition(relTo - std::min(relTo, s->originSample), s);
    AddTempoSegmentOrigin(s);
    SubtractTempoPosition(s, keptMeasure, keptBeat, keptTick);
    // A tick of 479.7 would round to 480, a full beat, so it becomes tick 0 of the next beat, and
    // AddTempoPosition carries on into the measure if needed.
    if (RoundToNearest(s->positionTick) == RoundToNearest(s->ticksPerBeat)) {
        s->positionTick = 0;
        AddTempoPosition(s, 0, 1, 0);
    }
}

void ResetTempoMap() {
    TempoSegment& s = tempoSegment;
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    tempoMap.startSample[0] = 0;
    tempoMap.measureOffset[0] = 0;
    tempoMap.measure[0] = tempoMap.beat[0] = tempoMap.tick[0] = 0;
    tempoMap.tempo[0] = KeepTempo(prefs.defaultTempo);
    tempoMap.numerator[0] = KeepNumerator(prefs.defaultNumerator);
    tempoMap.denominator[0] = KeepDenominator(prefs.defaultDenominator);
    tempoMap.measureCountChange[0] = -1;
    for (std::int32_t row = 1; row < kTempoMapCapacity; ++row) EndTempoMapAt(row);
    // Clearing the whole record also drops the old grid, position and origin and selects row 0;
    // the words are then set again and the scale is computed last from them.
    s = TempoSegment{};
    s.tempo = tempoMap.tempo[0];
    s.numerator = tempoMap.numerator[0];
    s.denominator = tempoMap.denominator[0];
    s.ticksPerQuarterX10 = KeepTicksPerQuarterX10(prefs.defaultTicksPerQuarterX10, 4800);
    s.pendingMeasureCountChange = -1;
    s.nextStartSample = -1;
    ComputeTempoScale(&s);
}

// Sets the words without the scale. It comes before TakeTempoMapRows, which checks ticks against
// this resolution and computes the scale when it loads row 0. An unknown resolution keeps the
// current one.
void TakeTempoWords(std::int32_t tempo, std::int32_t numerator, std::int32_t denominator,
                    std::int32_t ticksPerQuarterX10) {
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    tempoMap.tempo[0] = KeepTempo(tempo);
    tempoMap.numerator[0] = KeepNumerator(numerator);
    tempoMap.denominator[0] = KeepDenominator(denominator);
    tempoSegment.tempo = tempoMap.tempo[0];
    tempoSegment.numerator = tempoMap.numerator[0];
    tempoSegment.denominator = tempoMap.denominator[0];
    tempoSegment.ticksPerQuarterX10 = KeepTicksPerQuarterX10(ticksPerQuarterX10, tempoSegment.ticksPerQuarterX10);
}

void TakeTempoMapRows(const std::uint8_t* rows, std::int32_t count) {
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    // The buffer must hold 36 bytes for each row taken, nine little-endian words; rows beyond the
    // capacity are not read.
    const std::int32_t taken = std::clamp(count, 0, kTempoMapCapacity);
    std::int32_t row = 0;
    for (; row < taken; ++row) {
        std::int32_t w[kTempoRowWords];
        for (std::int32_t i = 0; i < kTempoRowWords; ++i) w[i] = std::int32_t(LoadLe32(rows + 36 * row + 4 * i));
        if (w[0] == -1) break;
        if (row == 0) {
            // Row 0 holds the words the tempo chunk gave; its position is fixed.
            tempoMap.startSample[0] = 0;
            tempoMap.measure[0] = tempoMap.beat[0] = tempoMap.tick[0] = 0;
            tempoMap.tempo[0] = KeepTempo(w[5]);
            tempoMap.numerator[0] = KeepNumerator(w[6]);
            tempoMap.denominator[0] = KeepDenominator(w[7]);
            tempoMap.measureCountChange[0] = -1;
            continue;
        }
        // Negative words become very large unsigned numbers, so the upper bounds below refuse them
        // too.
        const std::uint32_t measure = std::uint32_t(w[2]), beat = std::uint32_t(w[3]), tick = std::uint32_t(w[4]);
        const std::int32_t prev = row - 1;
        // The start is counted in the previous row's signature and resolution.
        const double prevTicksPerBeat = double(tempoSegment.ticksPerQuarterX10) * 0.4 / tempoMap.denominator[prev];
        const bool inOrder = startsBefore(tempoMap.measure[prev], tempoMap.beat[prev], tempoMap.tick[prev],
                                          measure, beat, tick);
        // The tick limit uses the resolution times ten, hence 0.4 for 4 / 10: 4800 over a
        // denominator of 8 allows ticks below 240. A new measure number may not exceed the map
        // measure, which keeps the offset from that row at 0 or more.
        const bool inRange = measure <= kMaxTempoMeasure && beat < tempoMap.numerator[prev] &&
                             double(tick) < prevTicksPerBeat && w[8] >= -1 && (w[8] == -1 || std::uint32_t(w[8]) <= measure);
        if (!inOrder || !inRange) break;
        // A provisional value that the re-timing replaces; it has to be non-negative so that the
        // re-timing does not take the row for the end.
        tempoMap.startSample[row] = std::max(w[0], 0);
        tempoMap.measure[row] = measure;
        tempoMap.beat[row] = beat;
        tempoMap.tick[row] = tick;
        tempoMap.tempo[row] = KeepTempo(w[5]);
        tempoMap.numerator[row] = KeepNumerator(w[6]);
        tempoMap.denominator[row] = KeepDenominator(w[7]);
        tempoMap.measureCountChange[row] = w[8];
    }
    if (row == 0) {
        // No row 0 at all: the chunk's words stand alone.
        tempoMap.startSample[0] = 0;
        tempoMap.measure[0] = tempoMap.beat[0] = tempoMap.tick[0] = 0;
        tempoMap.measureCountChange[0] = -1;
        row = 1;
    }
    // Also wipes the rows a longer earlier map left behind.
    for (std::int32_t r = row; r < kTempoMapCapacity; ++r) EndTempoMapAt(r);
    RetimeTempoMap(&tempoSegment);
    ComputeMeasureOffsets(&tempoSegment);
    ++tempoNotifySuppressed;
    // Re-timing stops on another row, so row 0 is loaded afterwards, when the next row's start is
    // final.
    LoadTempoSegment(0, &tempoSegment, 0, -1);
    --tempoNotifySuppressed;
}

// The end row is counted as well, so a map with row 0 alone gives 2.
std::int32_t TempoMapRowCount() {
    for (std::int32_t row = 1; row < kTempoMapCapacity; ++row)
        if (isEndRow(row)) return row + 1;
    return kTempoMapCapacity;
}
