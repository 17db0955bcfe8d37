// The null backend in real time: twelve outputs at 48 kHz with 1024-frame
// buffers for ten seconds, no done message later than the tolerance. It runs
// only where ZV_REALTIME_TESTS is set (its own CTest entry, label realtime),
// so the parallel suite does not wait for it twice.

#include <gtest/gtest.h>

#include <cstdlib>

#include "realtime_run.h"

namespace {

TEST(NullRealTime, TwelveOutputsRunTenSecondsWithoutALateCallback) {
    if (!std::getenv("ZV_REALTIME_TESTS")) GTEST_SKIP() << "set ZV_REALTIME_TESTS to run the ten-second run";
    audiotest::RealtimeResult r = audiotest::RealtimeRun::run(12, 1024, 48000, 10.0);
    ASSERT_TRUE(r.opened);
    // 10 s of 1024-frame buffers is 468 per device.
    EXPECT_GE(r.callbacks, 12u * 466);
    // Late is later than the next buffer's due time minus a margin: by then a
    // device with one buffer queued would have run dry.
    EXPECT_LT(r.maxLateMs, 15.0);
    EXPECT_EQ(r.shortfall, 0u);
    RecordProperty("max_late_ms", std::to_string(r.maxLateMs));
    RecordProperty("mean_jitter_us", std::to_string(r.meanAbsJitterUs));
    RecordProperty("max_jitter_us", std::to_string(r.maxAbsJitterUs));
}

}  // namespace
