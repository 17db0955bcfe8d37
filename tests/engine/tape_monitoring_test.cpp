// The tape-style monitor of a play track: what the record meter hears against
// the playback, inside and outside the punch, read from a ring that wraps.
#include "recording_fixture.h"

#include <cstring>
#include <vector>

#include "engine/gain_stages.h"
#include "engine/meter_collection.h"
#include "engine/mix_stages.h"
#include "engine/recording.h"
#include "engine/strip_block.h"

namespace {

constexpr std::int32_t kTrack = 3;
constexpr std::uint32_t kBlock = 8;  // frames
constexpr std::uint32_t kPunchIn = 1000, kPunchOut = 2000;
// The monitor starts two stereo frames short of the ring's end, so every read wraps.
constexpr std::uint32_t kStart = recordRingBytes - 16;

StereoFrame Playback(std::uint32_t i) { return {1000 + std::int32_t(i), -1000 - std::int32_t(i)}; }
std::int32_t RingSample(std::uint32_t k) { return 10 + std::int32_t(k); }

enum class Expect { Playback, Input, Sum, Zero };

struct Case {
    const char* name;
    std::int32_t meters, mode, lamp, meterTrack;
    std::uint32_t position, waiting;
    bool mono;
    Expect expect;
    std::uint32_t frames;  // the block afterwards
    std::uint32_t consumed;
};

class TapeMonitoring : public ::testing::Test {
protected:
    std::vector<std::uint8_t> ring = std::vector<std::uint8_t>(recordRingBytes);
    StereoFrame block[kBlock]{};

    void TearDown() override {
        recordMeters[0].track = -1;
        recordMeters[0].inputWord = -1;
        recordMeters[0].ring = nullptr;
        recordRingTaps[0].writeOffset = 0;
        recordMeters[0].monitorReadOffset = 0;
        recordMeterCount = 0;
        recordMeterOrder[0] = -1;
        monitorMode = 0;
        recordLampState = 0;
        recordMarkIn[kTrack] = 0;
        recordMarkOut[kTrack] = 0;
        stripBlock = {};
    }

    void Arrange(const Case& c) {
        RecordMeter& m = recordMeters[0];
        m.track = c.meterTrack;
        m.inputWord = std::int32_t(c.mono ? kRecordInputLeft : kRecordInputMixerStereo);
        m.ring = ring.data();
        const std::uint32_t fb = c.mono ? 4 : 8;
        std::uint32_t at = kStart;
        for (std::uint32_t k = 0; k < c.waiting * fb / 4; ++k) {
            const std::int32_t v = RingSample(k);
            std::memcpy(ring.data() + at, &v, 4);
            at = (at + 4) % recordRingBytes;
        }
        m.monitorReadOffset = kStart;
        recordRingTaps[0].writeOffset = at;
        recordMeterCount = c.meters;
        recordMeterOrder[0] = c.meters > 0 ? 0 : -1;
        monitorMode = c.mode;
        recordLampState = c.lamp;
        recordMarkIn[kTrack] = kPunchIn;
        recordMarkOut[kTrack] = kPunchOut;
        for (std::uint32_t i = 0; i < kBlock; ++i) block[i] = Playback(i);
        stripBlock = {block, kBlock, kBlock * 8, c.position, kTrack};
    }
};

TEST_F(TapeMonitoring, InputAgainstPlaybackByModePunchAndArrival) {
    const std::uint32_t in = kPunchIn + 10, before = kPunchIn - kBlock, atOut = kPunchOut;
    const Case cases[] = {
        {"mode 2 punched in: input replaces", 1, 2, 2, kTrack, in, 8, false, Expect::Input, 8, 8},
        {"mode 3 punched in: input replaces", 1, 3, 2, kTrack, in, 20, false, Expect::Input, 8, 8},
        {"punch-in frame is inside", 1, 2, 2, kTrack, kPunchIn, 8, false, Expect::Input, 8, 8},
        {"mode 3 not punched: input added", 1, 3, 0, kTrack, in, 8, false, Expect::Sum, 8, 8},
        {"mode 3 before the punch: input added", 1, 3, 2, kTrack, before, 8, false, Expect::Sum, 8, 8},
        {"mode 3 at punch-out: outside, added", 1, 3, 2, kTrack, atOut, 8, false, Expect::Sum, 8, 8},
        {"mode 2 outside: playback, input passed", 1, 2, 2, kTrack, before, 8, false, Expect::Playback, 8, 8},
        {"input short: block shortened", 1, 2, 2, kTrack, in, 5, false, Expect::Input, 5, 5},
        {"no input yet: block unchanged", 1, 2, 2, kTrack, in, 0, false, Expect::Playback, 8, 0},
        {"one-sided input on both sides", 1, 3, 2, kTrack, in, 8, true, Expect::Input, 8, 8},
        {"mode 0 punched in: zeroed", 1, 0, 2, kTrack, in, 8, false, Expect::Zero, 8, 0},
        {"mode 1 outside: unchanged", 1, 1, 2, kTrack, before, 8, false, Expect::Playback, 8, 0},
        {"mode 1 not punched: unchanged", 1, 1, 0, kTrack, in, 8, false, Expect::Playback, 8, 0},
        {"mode 2, meter on another track, punched: zeroed", 1, 2, 2, kTrack + 1, in, 8, false, Expect::Zero, 8, 0},
        {"no record meters: unchanged", 0, 0, 2, kTrack, in, 8, false, Expect::Playback, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange(c);
        ApplyTapeStyleMonitoring(kTrack);
        ASSERT_EQ(stripBlock.frameCount, c.frames);
        EXPECT_EQ(stripBlock.byteCount, c.frames * 8);
        for (std::uint32_t i = 0; i < c.frames; ++i) {
            const StereoFrame p = Playback(i);
            const StereoFrame input = c.mono ? StereoFrame{RingSample(i), RingSample(i)}
                                             : StereoFrame{RingSample(2 * i), RingSample(2 * i + 1)};
            StereoFrame want = p;
            if (c.expect == Expect::Input) want = input;
            if (c.expect == Expect::Sum) want = {p.left + input.left, p.right + input.right};
            if (c.expect == Expect::Zero) want = {0, 0};
            EXPECT_EQ(block[i].left, want.left) << i;
            EXPECT_EQ(block[i].right, want.right) << i;
        }
        const std::uint32_t fb = c.mono ? 4 : 8;
        EXPECT_EQ(recordMeters[0].monitorReadOffset.load(), (kStart + c.consumed * fb) % recordRingBytes);
    }
}

}  // namespace

namespace {

// Recording without play: in tape style the armed track's strip plays what its
// meter hears, so output pair 1 carries the input after the silence the
// output was ahead by.
class TapeStyleRecording : public Recording {};

TEST_F(TapeStyleRecording, AnArmedTrackInTapeStylePlaysItsInputThroughItsStrip) {
    for (const std::int32_t mode : {2, 3}) {
        SCOPED_TRACE(mode);
        TearDown();
        SetUp();
        monitorMode = mode;
        ArmRecordTrack(0, 0, 0);
        ASSERT_EQ(StartRecording(), 0);
        ASSERT_EQ(engineState.load(), kEngineRecording);
        Run(60, true, true);
        ASSERT_EQ(engineStopReason.load(), kStopNone);
        ASSERT_EQ(StopRecordTransport(), 0);
        monitorMode = 0;
        const std::vector<std::uint8_t> played = ReadBytes(folder + "/out_01.wav");
        ASSERT_GT(played.size(), 44u + 40u * kFrames * 4);
        const std::uint32_t lead = 2 * preloadCount * kFrames;
        ASSERT_EQ(LeadingSilentFrames(played), lead);
        EXPECT_TRUE(std::equal(played.begin() + 44 + 4 * lead, played.end(), inputData.begin()));
    }
}

}  // namespace
