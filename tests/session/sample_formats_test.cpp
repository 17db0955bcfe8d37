// The table of sample layouts: every row is self-consistent, a big-endian
// row's twin is the little-endian layout of the same samples, and the byte
// swap turns one into the other sample by sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "session/sample_formats.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SampleFormatTable, RowsAgreeWithTheirTwins) {
    for (std::int32_t code = 0; code < 40; ++code) {
        const SampleFormat* f = FindSampleFormat(code);
        const bool named = (code >= 1 && code <= 14) || (code >= 20 && code <= 25);
        ASSERT_EQ(f != nullptr, named) << code;
        if (f == nullptr) continue;
        EXPECT_EQ(f->frameBytes, f->sampleBytes * f->channels) << code;
        EXPECT_EQ(f->channels, (code >= 20 ? code % 2 == 0 : code % 2 == 1) ? 2 : 1) << code;
        const SampleFormat* twin = FindSampleFormat(f->waveTwin);
        ASSERT_NE(twin, nullptr) << code;
        EXPECT_EQ(twin->container, SampleContainer::Wave) << code;
        EXPECT_EQ(twin->frameBytes, f->frameBytes) << code;
        EXPECT_EQ(twin->bits, f->bits) << code;
        EXPECT_EQ(twin->bigEndian(), false) << code;
        // The twin decodes the swapped bytes to the same values.
        Bytes raw(f->frameBytes);
        for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = std::uint8_t(0x81 + 37 * i);
        Bytes swapped = raw;
        SwapSampleBytes(swapped.data(), std::uint32_t(swapped.size()), code);
        for (std::uint32_t s = 0; s < f->channels; ++s)
            EXPECT_EQ(LoadSampleOf(twin->encoding, swapped.data() + s * f->sampleBytes),
                      LoadSampleOf(f->encoding, raw.data() + s * f->sampleBytes))
                << code;
    }
}

TEST(SampleFormatTable, SwapReversesEachBigEndianSampleOnly) {
    struct Case {
        std::int32_t code;
        Bytes in, out;
    } cases[] = {
        {kFormatAiff16Stereo, {1, 2, 3, 4, 5}, {2, 1, 4, 3, 5}},
        {kFormatAiff16Mono, {1, 2, 3, 4}, {2, 1, 4, 3}},
        {kFormatAiff24Stereo, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 6, 5, 4, 7, 8}},
        {kFormatAiff20Mono, {1, 2, 3}, {3, 2, 1}},
        {kFormat24In3Stereo, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {kFormat16Stereo, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {17, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (Case& c : cases) {
        SwapSampleBytes(c.in.data(), std::uint32_t(c.in.size()), c.code);
        EXPECT_EQ(c.in, c.out) << c.code;
    }
}

}  // namespace
