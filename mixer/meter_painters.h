// The level meters as the mixer views show them: a bar per side copied from
// the skin's lit meter strip over a dark one, the peak-hold marker, the clip
// lamp, and the gain-reduction bar. The meter display decides the values;
// these routines only find where a view shows a meter and paint it there.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

enum MeterViewId : std::int32_t { kMeterViewFull, kMeterViewZoom, kMeterViewExploded, kMeterViewWide, kMeterViewCount };

// One side of a meter as drawn: bar height in pixels, marker row (the held
// step; no marker when lineHeight is 0 or held is 0) and the clip lamp.
struct MeterSideDraw {
    std::int32_t step;
    std::int32_t held;
    std::int32_t clip;
};

// A meter's place in a strip, in strip coordinates: the bottom row of the
// bars, the left column of each side, the side width and the tallest bar;
// the clip lamp sits above the bars.
struct MeterColumnGeometry {
    std::int32_t left[2];
    std::int32_t bottom;
    std::int32_t width;
    std::int32_t height;
    std::int32_t lampHeight;
};
// By view and kind (input, return, output); row 3 is a return strip's aux
// master meter.
const MeterColumnGeometry& MeterGeometry(std::int32_t view, std::int32_t row);
// The gain-reduction bar of an input strip: from its top, growing downwards.
struct GrBarGeometry {
    std::int32_t left, top, width, height;
};
const GrBarGeometry& GrMeterGeometry(std::int32_t view);

// Paints one side into dc at (x, bottom): the lit bar, dark above it, the
// marker (lineHeight rows from the held step down) and the lamp above.
void PaintMeterColumn(plat::DcH dc, std::int32_t x, std::int32_t bottom, const MeterColumnGeometry& g,
                      const MeterSideDraw& side, std::int32_t lineHeight);
void PaintGrBar(plat::DcH dc, std::int32_t x, std::int32_t y, const GrBarGeometry& g, std::int32_t pixels);

// Where a view shows meter m (0-65 channels, 66-71 aux masters on their
// return strips) in its window's client: false when the view is hidden,
// rebuilding, its meters are off, or the strip is scrolled away.
bool LocateMeterInView(std::int32_t view, std::int32_t meter, plat::DcH* dc, std::int32_t* x, std::int32_t* bottom);
// Both sides of meter m in every view that shows it; Full takes the Full steps.
void PaintMeterInViews(std::int32_t meter, const MeterSideDraw full[2], const MeterSideDraw other[2],
                       std::int32_t lineHeight);
void PaintGrMeterInViews(std::int32_t channel, std::int32_t pixels);
