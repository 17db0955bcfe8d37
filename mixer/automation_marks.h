// The shapes and pens of automation marks, shared by the MultiTrack rows and
// the Automation Gallery's preview.
#pragma once

#include <cstdint>

#include "mixer/automation.h"
#include "platform/base/types.h"

enum MarkClass : std::int32_t {
    kMarkFaders,
    kMarkEqualiser,
    kMarkDynamics,
    kMarkMutes,  // and output switches
    kMarkAux,    // and the aux-master fader
    kMarkXy,     // XY pan, sub, centre
    kMarkPlugin,
    kMarkOthers,
    kMarkClasses
};

struct MarkShape {
    std::int32_t markClass;
    std::int32_t height;  // pixels above the reference line
    bool sloped;          // from the baseline to the slope's end, else straight up
    bool keepsSlope;      // drawn as wide as its slope
};

// usableHeight is at least 1.
MarkShape AutomationMarkShape(std::int32_t kind, const AutomationEntry& e, std::int32_t usableHeight);
plat::PenH AutomationMarkPen(std::int32_t markClass, bool pale);
void DrawAutomationMark(plat::DcH dc, const MarkShape& shape, std::int32_t x, std::int32_t baseline,
                        std::int32_t reference, std::int32_t slopeWidth, bool pale);
