/*
 * Measures the tick and the sleep against each other, once across the tick's 32-bit wrap and once
 * with the finer performance counter.
 */
#include "platform/base/time.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

TEST(Time, TickWrapsPastTheTopAndDifferencesStayRight) {
    // Puts the tick 16 ms below its wrap, so the 25 ms sleep has to cross it.
    const std::uint32_t shift = 0xFFFFFFF0u - plat::tickCount();
    plat::shiftTickCountForTest(shift);
    std::uint32_t before = plat::tickCount();
    plat::sleepMs(25);
    std::uint32_t after = plat::tickCount();
    // The shift is taken back before the checks, so a failing one cannot leave it on for later
    // tests.
    plat::shiftTickCountForTest(0u - shift);
    EXPECT_GE(before, 0xFFFFFFF0u);
    EXPECT_LT(after, before) << "the tick did not wrap";
    // Unsigned subtraction works modulo 2^32: from 0xFFFFFFF0 to 0x0000000A gives 0x1A, 26 ms.
    std::uint32_t elapsed = after - before;
    EXPECT_GE(elapsed, 25u);
    EXPECT_LT(elapsed, 1000u);
}

TEST(Time, SleepsHaveMillisecondResolution) {
    const std::int64_t freq = plat::performanceFrequency();
    ASSERT_GT(freq, 0);
    EXPECT_LE(freq, 0xFFFFFFFFll);  // the program keeps it in 32 bits too
    for (std::uint32_t ms : {1u, 2u, 5u}) {
        // The shortest of many, so a loaded machine's late wake-ups do not count.
        double shortest = 1e9;
        for (int i = 0; i < 20; ++i) {
            std::int64_t t0 = plat::performanceCounter();
            plat::sleepMs(ms);
            std::int64_t t1 = plat::performanceCounter();
            ASSERT_GE(t1, t0);
            shortest = std::min(shortest, double(t1 - t0) * 1000.0 / double(freq));
        }
        EXPECT_GE(shortest, double(ms)) << ms;
        EXPECT_LT(shortest, double(ms) + 2.0) << ms;
    }
    EXPECT_TRUE(plat::beginTimerPeriod(1));
    EXPECT_TRUE(plat::endTimerPeriod(1));
    EXPECT_FALSE(plat::beginTimerPeriod(0));
}

}  // namespace
