// The ruler strip below the MultiTrack rows: the time axis of the lanes in the
// current display mode (clock time, SMPTE, measures or samples) with minor,
// middle and labelled ticks, labels spaced so they never overlap.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "app/skin_drawing.h"
#include "app/text_helpers.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/clip.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "session/session_file.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack/mt_internal.h"
#include "views/timeline_axis.h"

// Draws a time axis by walking grid positions from near the view's origin to the strip's right
// end, turning each into an x and choosing a minor, middle or labelled tick. DrawTimelineRuler
// gathers the MultiTrack's view state into a TimelineAxis, and DrawTimelineAxis sets up the device
// context and picks the walk for the display mode. The clock, SMPTE and sample walks share
// RulerWalk for tick and label choice, while the measure walk steps through the tempo map and
// counts for itself. The labels drawn are also recorded here, emptied at the start of each ruler
// draw.
MtRulerLabels mtRulerLabels{};

namespace {

void noteLabel(MtRulerLabels* labels, std::int32_t x, const char* text, std::size_t n) {
    // An axis drawn without a label table passes null and simply records nothing.
    if (labels == nullptr) return;
    MtRulerLabels& l = *labels;
    // Labels beyond the table's size are still drawn, just not recorded.
    if (l.count >= std::int32_t(std::size(l.x))) return;
    l.x[l.count] = x;
    // n is a precision, so the text need not end at n; at most 19 characters are copied, and the
    // size argument bounds the write.
    std::snprintf(l.text[l.count], sizeof l.text[0], "%.*s", int(std::min<std::size_t>(n, 19)), text);
    ++l.count;
}

// These tables have one column for each zoom from 2^0 to 2^21 samples per pixel, picked by
// zoomIndex. The minor tables give the step between ticks, the others how many steps lie between
// label candidates.
constexpr std::uint32_t kTimeMinorMs[22] = {1,    2,    4,    8,     10,    20,    40,     100,    200,    200,    400,
                                            1000, 2000, 3000, 6000, 15000, 30000, 60000, 120000, 240000, 450000, 900000};
constexpr std::uint32_t kTimePerLabel[22] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 5, 5, 5, 4, 4};
constexpr std::uint32_t kSmpteMinor[22] = {1, 5, 10, 20, 40, 80, 160, 400, 800, 1, 1,
                                           2, 5, 10, 20, 30, 60, 120, 240, 480, 960, 1920};
constexpr std::uint32_t kSmptePerLabel[22] = {10, 4, 4, 4, 4, 5, 5, 3, 3, 2, 5, 5, 4, 3, 3, 4, 5, 5, 5, 5, 5, 5};
constexpr std::uint32_t kSampleMinor[22] = {10,     20,     50,      100,     200,     500,     1000,    2000,
                                            5000,   10000,  20000,   50000,   100000,  200000,  500000,  1000000,
                                            2000000, 5000000, 10000000, 20000000, 50000000, 100000000};
constexpr std::uint32_t kSamplePerLabel[22] = {10, 10, 10, 10, 10, 10, 10, 10, 5, 5, 5,
                                               5,  5,  5,  5,  5,  5,  5,  5,  5, 5, 5};

std::int32_t zoomIndex(std::uint32_t spp) {
    // Counts the halvings down to 1, so 512 gives 9. The cap at 21 keeps the index inside the
    // 22-column tables.
    std::int32_t i = 0;
    while (spp > 1 && i < 21) spp >>= 1, ++i;
    return i;
}

// The walk over grid positions shared by every mode: x of each position,
// the label candidates every n-th step and the spacing between labels.
struct RulerWalk {
    const TimelineAxis& ax;
    plat::DcH dc;
    std::int32_t bottom, height, right;
    std::uint32_t perLabel;
    std::uint32_t counter;
    std::int32_t lastLabelX = 0;

    // x of a position; false once the walk has passed the strip's end.
    bool xOf(std::uint64_t s, std::int32_t& x) const {
        // Every walk relies on a false result here to end.
        if (s > kTimelineEnd) return false;
        const std::uint64_t spp = std::max<std::uint32_t>(ax.samplesPerPixel, 1);
        const std::uint64_t p = ax.pixelsPerSample;
        if (s >= ax.originSample) {
            const std::uint64_t d = s - ax.originSample;
            // Magnified, a sample covers p pixels and the distance is multiplied; otherwise
            // several samples share a pixel and it is divided.
            const std::uint64_t dx = p != 0 ? d * p : d / spp;
            // Compared in 64 bits before the narrowing, so a far position cannot wrap into a
            // visible x.
            if (dx > std::uint64_t(right)) return false;
            x = ax.leftX + std::int32_t(dx);
        } else {
            const std::uint64_t d = ax.originSample - s;
            // Positions left of the origin are still walked, because the grid starts at or before
            // the view. The cap keeps the subtraction within 32 bits; such an x is off the strip
            // and is clipped away.
            x = ax.leftX - std::int32_t(std::min<std::uint64_t>(p != 0 ? d * p : d / spp, 0x3FFFFFFF));
        }
        return x <= right;
    }
    void tick(std::int32_t x, std::int32_t fromTop) const {
        // fromTop is where the tick begins, so a smaller value gives a longer tick. On a strip 30
        // high, 26 draws 4 pixels, 24 draws 6 and 20 draws 10.
        plat::moveTo(dc, {x, bottom - height + fromTop});
        plat::lineTo(dc, {x, bottom});
    }
    // True at a label candidate (the counter restarts); elsewhere a minor tick.
    bool candidate(std::int32_t x) {
        // The walks start the counter at perLabel, so their first position is a candidate. With 5
        // per label, it restarts at 1, four minor ticks bring it back to 5, and the next position
        // is a candidate again.
        if (counter >= perLabel) {
            counter = 1;
            return true;
        }
        ++counter;
        tick(x, 26);
        return false;
    }
    // At a candidate: a labelled tick with the text when the last label is far enough, else a middle tick.
    void label(std::int32_t x, std::uint32_t spacing, const char* text, std::size_t count) {
        // The distance is compared unsigned, so an x left of lastLabelX gives a very large value
        // and passes. lastLabelX moves only when a label is drawn, so skipped candidates do not
        // push the next label away.
        if (std::uint32_t(x - lastLabelX) < spacing) {
            tick(x, 24);
            return;
        }
        lastLabelX = x;
        tick(x, 20);
        // snprintf returns the length it wanted, so the count is limited to what the buffer holds.
        count = std::min(count, std::char_traits<char>::length(text));
        plat::textOut(dc, x, bottom - height + 4, std::string_view(text, count));
        noteLabel(ax.labels, x, text, count);
    }
};

// g moved onto the grid of step k through the zero locate's millisecond or sample z.
std::uint64_t alignTo(std::uint64_t g, std::uint64_t z, std::uint64_t k) {
    // The two branches keep the unsigned difference from wrapping. With z 30, step 50 and g 200
    // the result is 30 + 50 * 3 = 180, so that z itself falls on the grid and gets a label.
    if (z < g) return z + k * ((g - z) / k);
    return z - k * ((z - g) / k);
}

void drawClock(RulerWalk& w, std::int32_t i, std::uint32_t rate) {
    const std::uint32_t spp = w.ax.samplesPerPixel;
    const std::uint32_t spacing = spp < 512 ? 110 : 60;
    // Doubled until a step covers at least 16 pixels. At 22050 Hz and 1024 samples per pixel the
    // table's 400 ms is 8820 samples, short of 16384, so 800 ms is used. The upper bound on t ends
    // the loop when the conversion no longer grows.
    std::uint64_t t = kTimeMinorMs[i];
    while (MsToSamples(std::uint32_t(std::min<std::uint64_t>(t, 0xFFFFFFFF)), rate) < 16ull * spp && t < 0x80000000ull) t *= 2;
    // Magnified, every millisecond is a main tick.
    const std::uint32_t perLabel = w.ax.pixelsPerSample != 0 ? 1 : kTimePerLabel[i];
    if (w.ax.pixelsPerSample != 0) t = 1;
    // The walk begins on a multiple of the label distance, not just of the tick step. Labels then
    // stay on the same times as the view scrolls.
    const std::uint64_t k = t * perLabel;
    std::uint64_t g = SamplesToMs(w.ax.originSample, rate) / k * k;
    const std::uint32_t z = w.ax.zero;
    if (z != 0) {
        std::uint64_t zm = SamplesToMs(z, rate);
        // When the zero locate lies between two milliseconds, the later one is used: its position
        // is not before z, so it shows as a time and not as dashes.
        if (MsToSamples(std::uint32_t(zm), rate) != z) ++zm;
        g = alignTo(g, zm, k);
    }
    w.perLabel = perLabel;
    w.counter = w.perLabel;
    for (std::uint64_t last = 0, first = g;; g += t) {
        // The conversion takes 32 bits, so a larger value would wrap and start the axis over.
        if (g > 0xFFFFFFFFull) break;
        const std::uint32_t s = MsToSamples(std::uint32_t(g), rate);
        // Past the timeline's end the conversion stays on the end: the walk is done.
        if (g != first && s <= last) break;
        last = s;
        std::int32_t x = 0;
        if (!w.xOf(s, x)) break;
        if (!w.candidate(x)) continue;
        char text[40];
        std::size_t n;
        // Positions before the zero locate have no time to show, and s - z would wrap.
        if (s < z) {
            n = std::size_t(std::snprintf(text, sizeof text, "-:--:--"));
        } else {
            ClockTime c{};
            SamplesToTime(s - z, rate, &c);
            // Finer than 512 samples per pixel the milliseconds are shown, 13 characters in all,
            // which is why the spacing above is 110 and not 60.
            n = spp < 512 ? std::size_t(std::snprintf(text, sizeof text, "%02u:%02u:%02u .%03u", c.hours, c.minutes,
                                                      c.seconds, c.milliseconds))
                          : std::size_t(std::snprintf(text, sizeof text, "%02u:%02u:%02u", c.hours, c.minutes, c.seconds));
            n = std::min<std::size_t>(n, spp < 512 ? 13 : 8);
        }
        w.label(x, spacing, text, n);
    }
}

void drawSmpte(RulerWalk& w, std::int32_t i, std::uint32_t rate) {
    std::uint64_t k = kSmpteMinor[i];
    // Above 256 samples per pixel the table's numbers count in units of framesPerSecond * 80
    // subframes: at 25 frames a second an entry of 1 becomes 2000.
    if (w.ax.samplesPerPixel > 256) k *= std::uint64_t(CurrentTimeFormat().framesPerSecond) * 80;
    const std::uint64_t spp = w.ax.samplesPerPixel;
    const bool magnified = w.ax.pixelsPerSample != 0;
    if (magnified) k = 1;  // every subframe a main tick
    // The same 16-pixel minimum as in drawClock; a magnified axis skips it and keeps single
    // subframes.
    while (!magnified && SubframesToSamples(std::uint32_t(std::min<std::uint64_t>(k, 0xFFFFFFFF)), rate) < 16 * spp &&
           k < 0x80000000ull)
        k *= 2;
    const std::uint32_t perLabel = magnified ? 1 : kSmptePerLabel[i];
    const std::uint64_t step = k * perLabel;
    // No alignment to the zero locate here: SMPTE labels are absolute positions.
    std::uint64_t g = SamplesToSubframes(w.ax.originSample, rate) / step * step;
    w.perLabel = perLabel;
    w.counter = w.perLabel;
    for (std::uint64_t last = 0, first = g;; g += k) {
        if (g > 0xFFFFFFFFull) break;
        const std::uint32_t s = SubframesToSamples(std::uint32_t(g), rate);
        if (g != first && s <= last) break;
        last = s;
        std::int32_t x = 0;
        if (!w.xOf(s, x)) break;
        if (!w.candidate(x)) continue;
        SmpteTime t{};
        SamplesToSmpte(s, rate, &t, 0);
        char text[40];
        const int n = std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u .%02u", t.hours, t.minutes, t.seconds,
                                    t.frames, t.subframes);
        // Two-digit fields make exactly 15 characters, so a wider field is cut at the end of the
        // text.
        w.label(x, 110, text, std::min<std::size_t>(std::size_t(n), 15));
    }
}

void drawSamples(RulerWalk& w, std::int32_t i) {
    // Magnified, the step and the ticks per label both shrink by p / 4.
    const std::uint64_t shrink = std::max<std::uint32_t>(w.ax.pixelsPerSample / 4, 1);
    // The floor of 1 keeps the walk moving and, with the one below, keeps m from being a zero
    // divisor.
    const std::uint64_t j = std::max<std::uint64_t>(kSampleMinor[i] / shrink, 1);
    const std::uint32_t perLabel = std::uint32_t(std::max<std::uint64_t>(kSamplePerLabel[i] / shrink, 1));
    const std::uint64_t m = j * perLabel;
    std::uint64_t g = w.ax.originSample / m * m;
    const std::uint32_t z = w.ax.zero;
    if (z != 0) g = alignTo(g, z, m);
    w.perLabel = perLabel;
    w.counter = w.perLabel;
    // Steps in samples grow strictly, so unlike the converted modes this walk needs no test for a
    // repeated position; xOf ends it.
    for (;; g += j) {
        std::int32_t x = 0;
        if (!w.xOf(g, x)) break;
        if (!w.candidate(x)) continue;
        char text[40];
        const int n = g < z ? std::snprintf(text, sizeof text, "-:--:--")
                            : std::snprintf(text, sizeof text, "%010u", unsigned(g - z));
        w.label(x, 100, text, std::size_t(n));
    }
}

// Whether the position a label would wait for lies on the label grid.
bool onLabelGrid(const TempoSegment& seg, std::uint32_t counter) {
    // Beat grids take their first label at the start of a measure. Kinds other than 2 and 3 accept
    // any position.
    if (seg.gridKind == 2) return seg.positionBeat == 0;
    if (seg.gridKind != 3) return true;
    const double perLabel = counter * seg.gridStepTicks;
    // The labels are more than a beat apart, so the rest of the measure must divide into whole
    // label distances. With 4 beats of 480 ticks, a step of 240 and a counter of 4, labels are 2
    // beats apart: beat index 2 leaves 2 and fits, index 1 leaves 3 and does not.
    if (perLabel > seg.ticksPerBeat) {
        if (seg.positionTick != 0) return false;
        const std::int64_t beatsPer = std::int64_t(perLabel / seg.ticksPerBeat);
        const std::int64_t left = std::int64_t(seg.numerator) - std::int64_t(seg.positionBeat);
        return beatsPer != 0 && left / beatsPer * beatsPer == left;
    }
    const std::int64_t l = std::int64_t(perLabel);
    // Within a beat the same test runs on the ticks left: 240 between labels fits at tick 240 of
    // 480, but at tick 120 the remaining 360 does not.
    const std::int64_t left = std::int64_t(seg.ticksPerBeat - seg.positionTick);
    return l != 0 && left / l * l == left;
}

void drawMeasures(RulerWalk& w, TempoSegment seg) {
    const std::int32_t zoom = std::int32_t(w.ax.samplesPerPixel);
    LoadTempoSegment(0, &seg, 0, zoom);
    const std::uint32_t z = w.ax.zero;
    // The tempo map counts from the zero locate, so z is taken off here and added back to each
    // sample position in the loop. A view that starts before z begins at the map's start.
    const std::uint32_t p = w.ax.originSample > z ? w.ax.originSample - z : 0;
    SeekTempoSegmentByPosition(p, &seg, 0, zoom);
    // The conversion works relative to the segment's origin, and AddTempoSegmentOrigin then makes
    // the position absolute again.
    SamplesToTempoPosition(p - std::min(p, seg.originSample), &seg);
    AddTempoSegmentOrigin(&seg);
    // The position is rounded down to the grid so the walk starts at or before the view's left
    // edge: to the measure, to a beat step, or to a tick step, where tick 500 with step 240
    // becomes 480. Zero steps are skipped, as they would divide by zero.
    if (seg.gridKind == 1) {
        seg.positionBeat = 0;
        seg.positionTick = 0;
    } else if (seg.gridKind == 2) {
        if (seg.gridStepBeats != 0) seg.positionBeat = seg.positionBeat / seg.gridStepBeats * seg.gridStepBeats;
        seg.positionTick = 0;
    } else if (seg.gridKind == 3 && seg.gridStepTicks != 0) {
        seg.positionTick = FloorWithTolerance(seg.positionTick / seg.gridStepTicks) * seg.gridStepTicks;
    }
    // Magnified, one small tick per main tick.
    if (w.ax.pixelsPerSample != 0) seg.gridLabelEvery = 1;
    std::uint32_t counter = seg.gridLabelEvery;
    bool firstLabel = true;
    std::uint64_t last = 0;
    // A hard limit on the steps, beside the position tests that normally end the walk.
    for (std::int32_t guard = 0; guard < 100000; ++guard) {
        SeekTempoSegmentByTempoPosition(&seg, 0, zoom);
        // The subtraction and the addition below are a pair around the conversion, which needs a
        // position relative to the segment. Leaving one out would shift every later step.
        SubtractTempoSegmentOrigin(&seg);
        std::uint64_t s = std::uint64_t(TempoPositionToSamples(&seg)) + seg.originSample;
        AddTempoSegmentOrigin(&seg);
        s += z;
        // A grid step that does not move the position would never reach the strip's end.
        if (s > kTimelineEnd || (guard > 0 && s <= last)) break;
        last = s;
        std::int32_t x = 0;
        if (!w.xOf(s, x)) break;
        if (counter < seg.gridLabelEvery) {
            ++counter;
            // Off the left side the drawing is skipped but the counting goes on, so the pattern of
            // labels does not depend on where the view starts.
            if (x >= 0) w.tick(x, 26);
        } else if (firstLabel && !onLabelGrid(seg, counter)) {
            // The counter is left full here, so every following step is tested again until one
            // lies on the label grid. From that first label on, counting alone decides.
            if (x >= 0) w.tick(x, 26);
        } else {
            counter = 1;
            firstLabel = false;
            if (x >= 0) {
                w.tick(x, 20);
                char text[40];
                // The tempo map stops counting at measure 99998, so the number as
                // shown decides: past 99998 it would no longer fit its five digits.
                const std::int64_t measure = std::int64_t(seg.positionMeasure) - seg.measureOffset + 1;
                if (measure > 99998 || measure < 0) std::snprintf(text, sizeof text, ">");
                else if (seg.gridKind == 1) std::snprintf(text, sizeof text, "%05u>", unsigned(measure));
                else if (seg.gridKind == 2) std::snprintf(text, sizeof text, "%05u>%02u>", unsigned(measure), seg.positionBeat + 1);
                else
                    std::snprintf(text, sizeof text, "%05u>%02u>%04u", unsigned(measure), seg.positionBeat + 1,
                                  unsigned(FloorWithTolerance(seg.positionTick)));
                // No pixel spacing is tested here, unlike RulerWalk::label; the distance between
                // labels comes from gridLabelEvery.
                plat::textOut(w.dc, x, w.bottom - w.height + 4, text);
                noteLabel(w.ax.labels, x, text, std::char_traits<char>::length(text));
            }
        }
        // Only the tempo position advances; the seek at the top of the loop then finds the segment
        // it has moved into.
        AddTempoPosition(&seg, seg.gridStepMeasures, seg.gridStepBeats, seg.gridStepTicks);
    }
}

}  // namespace

void DrawTimelineAxis(const TimelineAxis& ax, std::int32_t mode, const TempoSegment& seg) {
    // Returns before the device context is touched, so there is nothing to restore.
    if (mode < 0 || mode > 3 || ax.strip.empty()) return;
    plat::selectClipRect(ax.dc, &ax.strip);
    const plat::GdiObjectH oldPen = plat::selectObject(ax.dc, blackPen);
    const plat::GdiObjectH oldFont = plat::selectObject(ax.dc, smallFont != 0 ? smallFont : uiFont);
    const plat::Color oldColour = plat::setTextColor(ax.dc, plat::rgb(0, 0, 0));
    // The two ones are starting values that the first three walks replace; drawMeasures keeps its
    // own counter.
    RulerWalk w{ax, ax.dc, ax.strip.bottom, ax.height, ax.strip.right, 1, 1};
    const std::int32_t i = zoomIndex(ax.samplesPerPixel);
    if (mode == kDisplayTime) drawClock(w, i, ax.rate);
    else if (mode == kDisplaySmpte) drawSmpte(w, i, ax.rate);
    else if (mode == kDisplaySamples) drawSamples(w, i);
    else drawMeasures(w, seg);
    // The caller's colour, font and pen go back in reverse order, and a null rectangle lifts the
    // clip.
    plat::setTextColor(ax.dc, oldColour);
    plat::selectObject(ax.dc, oldFont);
    plat::selectObject(ax.dc, oldPen);
    plat::selectClipRect(ax.dc, nullptr);
}

void DrawTimelineRuler(std::int32_t blit) {
    MtViewState& v = mtView;
    if (v.skipRuler != 0 || v.backDc == 0) return;
    const plat::Rect strip{v.lanesLeftX, v.clientRect.bottom - v.rulerHeight + 1, v.clientRect.right, v.clientRect.bottom};
    if (strip.empty()) return;
    // The segment is copied under timeDisplayLock before the pass takes
    // backBufferLock: the paint takes them in that order too.
    TempoSegment seg;
    // Filled in tempo display only, since the other modes do not read it.
    if (timeDisplayMode == kDisplayTempo) CopyTempoSegment(&seg);
    MtDrawPass pass;
    // Emptied inside the draw pass, just before the labels are drawn again, so the table matches
    // the strip and does not pile up over redraws.
    mtRulerLabels.count = 0;
    plat::fillRect(v.backDc, strip, panelBrushes[1] != 0 ? panelBrushes[1] : solidBrushes[5]);
    TimelineAxis ax;
    ax.dc = v.backDc;
    ax.strip = strip;
    ax.height = v.rulerHeight;
    ax.leftX = v.lanesLeftX;
    ax.originSample = v.originSample;
    ax.samplesPerPixel = v.samplesPerPixel;
    ax.rate = sessionSampleRate;
    ax.zero = zeroLocate;
    ax.labels = &mtRulerLabels;
    DrawTimelineAxis(ax, timeDisplayMode, seg);
    // With blit 0 the strip is finished in the back buffer but not copied to the window by this
    // call.
    if (blit != 0) BlitMtRect(strip, 0, 0);
}
