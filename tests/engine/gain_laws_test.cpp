// The level and pan laws against values written down here, not taken from the
// tables they check: a wrong curve, a row off by one or a misplaced breakpoint
// fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/gain_stages.h"
#include "engine/strip_block.h"

namespace {

constexpr std::uint32_t kUnity = 1048576;

double decibels(std::uint32_t q20) { return 20.0 * std::log10(q20 / double(kUnity)); }

TEST(GainLaws, LevelTableKeepsItsStoredRowsAndFollowsQuarterDecibels) {
    struct Row {
        std::int32_t level;
        std::uint32_t gain;
    };
    const Row rows[] = {{0, 0},        {1, 108},      {2, 111},       {8, 131},
                        {316, 934281}, {319, 1018167}, {320, 1048576}, {321, 1078985},
                        {400, 10485760}};
    for (const Row& r : rows) EXPECT_EQ(GainTable[r.level], r.gain) << "level " << r.level;
    // Every other row is within the stored tolerance of a quarter decibel a
    // step from 0 dB at 320: 0.07 dB below level 80, 0.03 dB above.
    for (std::int32_t v = 1; v <= 400; ++v) {
        const double wanted = (v - 320) / 4.0;
        EXPECT_NEAR(decibels(GainTable[v]), wanted, v < 80 ? 0.07 : 0.03) << "level " << v;
    }
}

TEST(GainLaws, PanTableMeetsItsBreakpointsAndRunsStraightBetweenThem) {
    struct Point {
        std::int32_t index;
        std::uint32_t value;
    };
    const Point low[] = {{0, 0},       {1, 331},      {2, 1049},     {3, 3314},    {8, 10486},
                         {16, 33135},  {17, 35140},   {36, 104858},  {37, 110864}, {38, 117441}};
    for (const Point& p : low) EXPECT_EQ(PanTable[p.index], p.value) << "index " << p.index;
    const Point breaks[] = {{39, 124722},  {40, 139965},  {50, 166725},  {60, 209715},  {70, 263195},
                            {73, 278927},  {75, 289413},  {80, 329142},  {85, 346167},  {90, 374542},
                            {92, 404698},  {100, 525338}, {130, 730870}, {131, 741466}, {160, 1048576}};
    for (std::size_t b = 0; b < std::size(breaks); ++b) {
        EXPECT_EQ(PanTable[breaks[b].index], breaks[b].value) << "breakpoint " << breaks[b].index;
        if (b + 1 == std::size(breaks)) break;
        const Point a = breaks[b], z = breaks[b + 1];
        for (std::int32_t i = a.index; i <= z.index; ++i) {
            const double line = a.value + double(z.value - a.value) * (i - a.index) / (z.index - a.index);
            EXPECT_NEAR(double(PanTable[i]), line, 2.0) << "index " << i;
        }
    }
}

TEST(GainLaws, BalanceLowersOneSideOnlyAndMirrorsAroundTheCentre) {
    struct Case {
        std::int32_t pan;
        std::uint32_t left, right;
    };
    const Case cases[] = {
        {0, kUnity, 0},         {1, kUnity, 331},       {70, kUnity, 263195},  {130, kUnity, 730870},
        {160, kUnity, kUnity},  {250, 263195, kUnity},  {319, 331, kUnity},    {320, 0, kUnity},
        {-5, kUnity, 0},        {999, 0, kUnity},  // out of range: held at the ends
    };
    for (const Case& c : cases) {
        std::uint32_t left = 1, right = 1;
        PanLawGains(c.pan, &left, &right);
        EXPECT_EQ(left, c.left) << "pan " << c.pan;
        EXPECT_EQ(right, c.right) << "pan " << c.pan;
    }
}

}  // namespace
