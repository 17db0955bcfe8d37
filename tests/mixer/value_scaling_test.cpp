// Values to travel pixels and controller data and back, through the fader
// taper for level faders and linearly for the rest.
#include "mixer/value_scaling.h"

#include <gtest/gtest.h>

#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"

namespace {

// Builds a zone whose travel is exactly length pixels, so with a length of 100 a pixel result
// reads as a percentage of travel.
MixerZone Zone(std::int32_t kind, std::int32_t param, std::int32_t length, std::int32_t minimum,
               std::int32_t maximum) {
    MixerZone z{};
    z.kind = kind;
    z.param = param;
    // The top is deliberately not zero: the tests expect value 0 to give pixel 0, so results must
    // be distances along the travel rather than window coordinates.
    z.travelTop = 20;
    z.travelBottom = 20 + length;
    z.minimum = minimum;
    z.maximum = maximum;
    return z;
}

// Fills only the words that name the parameter and give its value and data ranges; the rest stay
// zero. The indices must match the ones the conversions read.
CtrlMapEntry Entry(std::int32_t kind, std::int32_t param, std::int32_t valueMin, std::int32_t valueMax,
                   std::int32_t dataMin, std::int32_t dataMax) {
    CtrlMapEntry e{};
    e.words[17] = kind;
    e.words[18] = param;
    e.words[19] = valueMin;
    e.words[20] = valueMax;
    e.words[21] = dataMin;
    e.words[22] = dataMax;
    return e;
}

class ValueScalingTest : public ::testing::Test {
protected:
    // The taper table is global and some tests overwrite it, so it is set before and after each
    // test.
    void SetUp() override { SetFaderTaper(0, 0); }
    void TearDown() override { SetFaderTaper(0, 0); }
};

TEST_F(ValueScalingTest, FaderTravelFollowsTheStandardTaperWithItsTruncation) {
    const MixerZone fader = Zone(kChannelInput, 106, 100, 0, 400);
    struct Case {
        std::int32_t value, pixel;
    } toPixel[] = {{320, 79}, {400, 99}, {272, 57}, {0, 0}, {999, 100}};
    for (const Case& c : toPixel) EXPECT_EQ(ValueToPixel(fader, c.value), c.pixel) << c.value;
    struct Back {
        std::int32_t pixel, value;
    } toValue[] = {{80, 320}, {100, 400}, {79, 317}, {58, 272}, {0, 0}};
    // Pixel 79 lies between the nodes 58 (272) and 80 (320): 272 + 21 * 48 / 22 is 317.8, cut to
    // 317.
    for (const Back& c : toValue) EXPECT_EQ(PixelToValue(fader, c.pixel), c.value) << c.pixel;
}

TEST_F(ValueScalingTest, OnlyLevelFadersUseTheTaper) {
    struct Case {
        std::int32_t kind, param, taper;
    } cases[] = {{0, 106, 1}, {0, 45, 1}, {0, 70, 1}, {0, 46, 0}, {0, 104, 0}, {0, 39, 0},
                 {1, 5, 1},   {1, 47, 1}, {1, 45, 0}, {2, 36, 1}, {2, 34, 0}, {2, 106, 0}};
    // The parameter number alone does not decide: 45 is tapered for kind 0 but not for kind 1, and
    // 106 for kind 0 but not for kind 2.
    for (const Case& c : cases) EXPECT_EQ(IsTaperParam(c.kind, c.param), c.taper) << c.kind << "/" << c.param;
    // A linear level (the compressor gain) spreads evenly.
    EXPECT_EQ(ValueToPixel(Zone(kChannelInput, 39, 100, 0, 400), 320), 80);
    EXPECT_EQ(ValueToPixel(Zone(kChannelInput, 104, 64, 0, 320), 160), 32);
    EXPECT_EQ(PixelToValue(Zone(kChannelInput, 104, 64, 0, 320), 32), 160);
}

TEST_F(ValueScalingTest, ControllerDataMapsBothWaysWithTheEndsPinned) {
    const CtrlMapEntry fader = Entry(kChannelInput, 106, 0, 400, 0, 127);
    const CtrlMapEntry pan = Entry(kChannelInput, 104, 0, 320, 0, 127);
    struct Case {
        const CtrlMapEntry* entry;
        std::int32_t data, value;
    } toValue[] = {{&fader, 127, 400}, {&fader, 0, 0},  {&fader, 100, 318}, {&fader, 101, 320},
                   {&fader, 102, 321}, {&pan, 64, 161}, {&pan, 127, 320}};
    // Pan is linear: 64 * 320 / 127 is 161.3, cut to 161.
    for (const Case& c : toValue) EXPECT_EQ(ControllerToValue(*c.entry, c.data), c.value) << c.data;
    struct Back {
        const CtrlMapEntry* entry;
        std::int32_t value, data;
    } toData[] = {{&fader, 320, 100}, {&fader, 321, 101}, {&fader, 399, 126}, {&fader, 400, 127},
                  {&pan, 160, 64},    {&pan, 320, 127},   {&pan, 0, 0}};
    // The trip is not exact: 320 sends 100, which reads back as 318. Pan 160 works out at 63.5 and
    // sends 64, so this direction does not simply truncate. On the fader 399 stops at 126, leaving
    // 127 to the maximum.
    for (const Back& c : toData) EXPECT_EQ(ValueToController(*c.entry, c.value), c.data) << c.value;
}

TEST_F(ValueScalingTest, CodedMaximaReadAsFortyEightAndNinetySix) {
    const CtrlMapEntry keySource = Entry(kChannelInput, 26, 0, -0x30000, 0, 127);
    EXPECT_EQ(ControllerToValue(keySource, 127), 48);
    const CtrlMapEntry wide = Entry(kChannelInput, 26, 0, 200, 0, -0x40000);
    EXPECT_EQ(ControllerToValue(wide, 96), 200);
    // Feedback compares with the stored words.
    EXPECT_EQ(ValueToController(Entry(kChannelInput, 26, 0, -0x30000, 0, 127), -0x30000), 127);
}

TEST_F(ValueScalingTest, PresetsAndDegenerateTapersMapWithoutDividingByZero) {
    SetFaderTaper(3, 0);  // Linear: 0 dB at 80 %
    // Entries 0 to 5 hold values and 6 to 11 their pixels, so entry 8 belongs to value 272, and
    // 272 / 400 is 68 %.
    EXPECT_EQ(FaderTaper[8].load(), 68);
    EXPECT_EQ(PixelToValue(Zone(kChannelInput, 106, 100, 0, 400), 80), 320);
    SetFaderTaper(7, 0);  // unknown codes keep the table
    EXPECT_EQ(FaderTaper[8].load(), 68);
    // Two equal pixel nodes, as while a custom taper is being edited.
    const std::int32_t nodes[12] = {0, 176, 272, 320, 344, 400, 0, 40, 40, 80, 92, 100};
    for (std::int32_t i = 0; i < 12; ++i) FaderTaper[i] = nodes[i];
    const MixerZone fader = Zone(kChannelInput, 106, 100, 0, 400);
    // Values 176 and 272 share pixel 40, so that segment has no width to divide by. Only the range
    // is checked across the sweep.
    for (std::int32_t pixel = 0; pixel <= 100; ++pixel) {
        const std::int32_t v = PixelToValue(fader, pixel);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 400);
    }
    EXPECT_EQ(ValueToPixel(fader, 272), 40);
    // The result is 10 * 64 / 1, which is not limited to the 64 pixels of travel.
    EXPECT_EQ(ValueToPixel(Zone(kChannelInput, 104, 64, 0, 0), 10), 640);  // empty range: divisor 1
}

}  // namespace
