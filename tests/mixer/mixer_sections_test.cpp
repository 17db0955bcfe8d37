// The section jumps' names against the Zoom strip: a button named for a
// section brings that section's controls into view, for every kind it serves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mixer/mixer_sections.h"
#include "mixer/mixer_views.h"

namespace {

struct Case {
    std::int32_t kind;
    const char* name;
    std::vector<std::int32_t> params;  // controls that tell the section
};

// The section a jump shows ends at its target and begins below the kind's
// next lower target, so each telling control's rows lie between the two.
TEST(MixerSections, EveryMultiTrackButtonShowsTheSectionItsNameSays) {
    const Case cases[] = {
        {0, "IN", {0, 1, 2, 3, 4}},
        {0, "EQ", {5, 8, 11, 14, 17, 20, 21, 25}},
        {0, "DYN", {26, 27, 28, 30, 33, 35, 38, 41}},
        {0, "FX", {42, 43}},
        {0, "AUX", {45, 50, 55, 60, 65, 70}},
        {0, "OUT", {74, 85, 97}},
        {0, "PAN", {98, 101}},
        {0, "FDR", {106}},
        {1, "AUX", {3, 5}},
        {1, "FX", {13, 14}},
        {1, "OUT", {15, 26}},
        {1, "FDR", {47}},
        {2, "FX", {0, 1, 2, 3}},
        {2, "OUT", {4, 15}},
        {2, "FDR", {36}},
    };
    for (const Case& c : cases) {
        std::int32_t target = -1;
        std::vector<std::int32_t> targets;
        for (std::int32_t b = 1; b <= 8; ++b) {
            const std::int32_t t = kMtSectionOffsets[b - 1][c.kind];
            if (t < 0) continue;
            targets.push_back(t);
            if (std::strcmp(MtSectionButtonName(b), c.name) == 0) {
                EXPECT_STREQ(MixerSectionName(c.kind, t), c.name) << "button " << b << " kind " << c.kind;
                target = t;
            }
        }
        ASSERT_GE(target, 0) << c.name << " kind " << c.kind << ": no button of that name serves the kind";
        std::int32_t below = 0;
        for (const std::int32_t t : targets)
            if (t < target) below = std::max(below, t);
        for (const std::int32_t param : c.params) {
            bool found = false;
            for (std::int32_t i = 0; i < kZoomZoneCapacity && ZoomMixerClickZones[i].kind != -1; ++i) {
                const MixerZone& z = ZoomMixerClickZones[i];
                if (z.kind != c.kind || z.param != param) continue;
                found = true;
                EXPECT_GT(z.top, below) << c.name << " kind " << c.kind << " param " << param;
                EXPECT_LE(z.bottom, target) << c.name << " kind " << c.kind << " param " << param;
            }
            EXPECT_TRUE(found) << c.name << " kind " << c.kind << " param " << param;
        }
    }
}

}  // namespace
