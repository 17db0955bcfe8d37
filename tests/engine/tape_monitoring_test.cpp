// The tape-style monitor of a play track: what the record meter hears against
// the playback, inside and outside the punch, read from a ring that wraps.
#include "recording_fixture.h"

#include <cstring>
#include <vector>

#include "engine/gain_stages.h"
#include "engine/meter_collection.h"
#include "engine/mix_rings.h"
#include "engine/engine_preparation.h"
#include "engine/mix_stages.h"
#include "engine/recording.h"
#include "engine/strip_block.h"
#include "mixer/automation.h"

namespace {

constexpr std::int32_t kTrack = 3;
constexpr std::uint32_t kBlock = 8;  // frames
// The punch-in frame belongs to the punch and the punch-out frame does not, so the range is 1000
// to 1999.
constexpr std::uint32_t kPunchIn = 1000, kPunchOut = 2000;
// The monitor starts two stereo frames short of the ring's end, so every read wraps.
constexpr std::uint32_t kStart = recordRingBytes - 16;

// The sides have opposite signs, so a swapped or doubled side shows up: frame 2 is 1002 and -1002.
StereoFrame Playback(std::uint32_t i) { return {1000 + std::int32_t(i), -1000 - std::int32_t(i)}; }
// Here k counts single 4-byte samples and not frames. In a stereo ring frame i is made of the
// samples 2i and 2i + 1.
std::int32_t RingSample(std::uint32_t k) { return 10 + std::int32_t(k); }

// What the block must hold after the call: the playback as it was, the ring's input, both added,
// or silence.
enum class Expect { Playback, Input, Sum, Zero };

// One row of the table. The first fields are the state Arrange sets up, with waiting as the number
// of frames in the ring; expect, frames and consumed are what the call must leave behind.
struct Case {
    const char* name;
    std::int32_t meters, mode, lamp, meterTrack;
    std::uint32_t position, waiting;
    bool mono;
    Expect expect;
    std::uint32_t frames;  // the block afterwards
    // Frames the monitor's read offset moves on. It is checked apart from the sound, because input
    // can be passed over without being heard.
    std::uint32_t consumed;
};

// The block starts with the playback and the record ring holds the input; TapePlayback below has
// them the other way round.
class TapeMonitoring : public ::testing::Test {
protected:
    // The global meter gets a bare pointer to this storage, so TearDown has to clear it before the
    // vector goes away.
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

    // Sets every value the monitor is tested against, because the cases run in one loop with no
    // TearDown between them and would otherwise inherit from the row before.
    void Arrange(const Case& c) {
        RecordMeter& m = recordMeters[0];
        m.track = c.meterTrack;
        m.inputWord = std::int32_t(c.mono ? kRecordInputLeft : kRecordInputMixerStereo);
        m.ring = ring.data();
        // A one-sided ring holds one 4-byte sample per frame, a stereo ring two.
        const std::uint32_t fb = c.mono ? 4 : 8;
        std::uint32_t at = kStart;
        // Writes the samples one by one so that the wrap falls between two of them. Eight stereo
        // frames are 16 samples: four fill the last 16 bytes, twelve go to the front, and the
        // write offset ends at 48.
        for (std::uint32_t k = 0; k < c.waiting * fb / 4; ++k) {
            const std::int32_t v = RingSample(k);
            std::memcpy(ring.data() + at, &v, 4);
            at = (at + 4) % recordRingBytes;
        }
        // The distance from the read offset to the write offset is the input that has arrived.
        // With nothing waiting both are kStart.
        m.monitorReadOffset = kStart;
        recordRingTaps[0].writeOffset = at;
        recordMeterCount = c.meters;
        // With no meters the order list starts with -1, in keeping with the count of 0.
        recordMeterOrder[0] = c.meters > 0 ? 0 : -1;
        monitorMode = c.mode;
        recordLampState = c.lamp;
        recordMarkIn[kTrack] = kPunchIn;
        recordMarkOut[kTrack] = kPunchOut;
        for (std::uint32_t i = 0; i < kBlock; ++i) block[i] = Playback(i);
        // The block points at the member array, so the results are read from block itself after
        // the call.
        stripBlock = {block, kBlock, kBlock * 8, c.position, kTrack};
    }
};

TEST_F(TapeMonitoring, InputAgainstPlaybackByModePunchAndArrival) {
    // Block positions around the punch: 1010 lies inside, the block from 992 ends with frame 999
    // just ahead of it, and 2000 is the first frame outside again.
    const std::uint32_t in = kPunchIn + 10, before = kPunchIn - kBlock, atOut = kPunchOut;
    // The rows vary one condition at a time. A lamp of 2 at a position within the marks is punched
    // in, while a lamp of 0 at the same position is not. Rows with 20 frames waiting show that no
    // more than the block's 8 are taken, and those with 5 and 0 tell a short ring from an empty
    // one.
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
        // A wrong length ends the test here, as the samples compared below are counted by the
        // expected one.
        ASSERT_EQ(stripBlock.frameCount, c.frames);
        EXPECT_EQ(stripBlock.byteCount, c.frames * 8);
        for (std::uint32_t i = 0; i < c.frames; ++i) {
            const StereoFrame p = Playback(i);
            // A one-sided input puts the same sample on both sides; a stereo ring alternates left
            // and right.
            const StereoFrame input = c.mono ? StereoFrame{RingSample(i), RingSample(i)}
                                             : StereoFrame{RingSample(2 * i), RingSample(2 * i + 1)};
            StereoFrame want = p;
            if (c.expect == Expect::Input) want = input;
            // The sum is plain, with no scaling: frame 0 gives 1000 + 10 = 1010 on the left and
            // -1000 + 11 = -989 on the right.
            if (c.expect == Expect::Sum) want = {p.left + input.left, p.right + input.right};
            if (c.expect == Expect::Zero) want = {0, 0};
            EXPECT_EQ(block[i].left, want.left) << i;
            EXPECT_EQ(block[i].right, want.right) << i;
        }
        const std::uint32_t fb = c.mono ? 4 : 8;
        // The expected offset wraps with the ring. Eight stereo frames are 64 bytes, which leads
        // from 16 before the end to 48; eight one-sided frames are 32 bytes and lead to 16.
        EXPECT_EQ(recordMeters[0].monitorReadOffset.load(), (kStart + c.consumed * fb) % recordRingBytes);
    }
}

// A live-input track with MultiTrack material in tape style: the playback
// from its source ring against the input in the block, the ring starting two
// frames short of its end so every read wraps.
constexpr std::uint32_t kRingFrames = kTrackSourceRingBytes / 8;
constexpr std::uint32_t kRingStart = kTrackSourceRingBytes - 16;

// The input is small and the queued playback is around 500000, so a sample tells its origin and a
// sum differs from both: frame 0 adds up to 499950 and -499930.
StereoFrame Input(std::uint32_t i) { return {-50 - std::int32_t(i), 70 + std::int32_t(i)}; }
StereoFrame Queued(std::uint32_t k) { return {500000 + std::int32_t(k), -500000 - std::int32_t(k)}; }

// The block starts with the live input and the track's source ring holds the playback. The ring
// positions, the end flags and the count of tracks at their end are globals, which TearDown sets
// back.
class TapePlayback : public ::testing::Test {
protected:
    std::vector<StereoFrame> ring = std::vector<StereoFrame>(kRingFrames);
    StereoFrame block[kBlock]{};

    void TearDown() override {
        trackSourceRings[kTrack] = TrackSourceRing{};
        trackPlayedLive[kTrack] = 0;
        trackAtEnd[kTrack] = 0;
        sourceEnded[kTrack] = 0;
        ringReadPos[kTrack] = 0;
        ringWritePos[kTrack] = 0;
        tracksAtEnd = 0;
        monitorMode = 0;
        recordLampState = 0;
        recordMarkIn[kTrack] = 0;
        recordMarkOut[kTrack] = 0;
        stripBlock = {};
    }

    // Builds one case from scratch, including the end flags a previous case may have set.
    void Arrange(std::int32_t mode, std::int32_t lamp, bool playedLive, std::uint32_t position, std::uint32_t queued,
                 bool ended) {
        trackSourceRings[kTrack].playRing = ring.data();
        trackSourceRings[kTrack].playRingEnd = ring.data() + ring.size();
        // Positions are bytes but the ring is indexed by frame, hence the division by 8. Of 20
        // queued frames two fill the last places and 18 go to the front, so the write position
        // becomes 144.
        for (std::uint32_t k = 0; k < queued; ++k) ring[(kRingStart / 8 + k) % kRingFrames] = Queued(k);
        ringReadPos[kTrack] = kRingStart;
        ringWritePos[kTrack] = (kRingStart + queued * 8) % kTrackSourceRingBytes;
        sourceEnded[kTrack] = ended ? 1 : 0;
        trackAtEnd[kTrack] = 0;
        tracksAtEnd = 1;  // another track already consumed
        trackPlayedLive[kTrack] = playedLive ? 1 : 0;
        monitorMode = mode;
        recordLampState = lamp;
        recordMarkIn[kTrack] = kPunchIn;
        recordMarkOut[kTrack] = kPunchOut;
        for (std::uint32_t i = 0; i < kBlock; ++i) block[i] = Input(i);
        stripBlock = {block, kBlock, kBlock * 8, position, kTrack};
    }
};

TEST_F(TapePlayback, PlaybackAgainstInputByModePunchAndRingFill) {
    // What the block must hold: the input as it was, the playback in its place, or both added.
    enum class Heard { Input, Playback, Sum };
    // The expectations cover two calls in a row: atEnd holds after the first and atEndAfterNext
    // after the second, since a ring can be emptied by one block and found empty only by the next.
    struct PlaybackCase {
        const char* name;
        std::int32_t mode, lamp;
        bool playedLive;
        std::uint32_t position, queued;
        bool ended;
        Heard heard;
        std::uint32_t consumed;
        bool atEnd, atEndAfterNext;
    };
    const std::uint32_t in = kPunchIn + 10, before = kPunchIn - kBlock;
    // While punched in, the input stays but the ring is still read on, so the playback keeps its
    // place for the punch-out. In modes 0 and 1, and without MultiTrack material, the ring is not
    // touched and even an ended source is not counted.
    const PlaybackCase cases[] = {
        {"mode 2 outside: playback replaces", 2, 2, true, before, 20, false, Heard::Playback, 8, false, false},
        {"mode 3 outside: playback added", 3, 2, true, before, 20, false, Heard::Sum, 8, false, false},
        {"mode 2 not recording: playback", 2, 0, true, in, 20, false, Heard::Playback, 8, false, false},
        {"mode 2 at punch-out: outside", 2, 2, true, kPunchOut, 20, false, Heard::Playback, 8, false, false},
        {"mode 2 punched in: input stays", 2, 2, true, in, 20, false, Heard::Input, 8, false, false},
        {"mode 3 at punch-in: input stays", 3, 2, true, kPunchIn, 20, false, Heard::Input, 8, false, false},
        {"mode 2 short ring: the rest zeroed", 2, 0, true, in, 5, false, Heard::Playback, 5, false, false},
        {"mode 3 short ring: the rest left", 3, 0, true, in, 5, false, Heard::Sum, 5, false, false},
        {"short ring, source ended: not yet at its end", 2, 0, true, in, 5, true, Heard::Playback, 5, false, true},
        {"mode 2 empty ring: zeroed", 2, 0, true, in, 0, false, Heard::Playback, 0, false, false},
        {"mode 3 empty ring, ended: input, at its end", 3, 0, true, in, 0, true, Heard::Input, 0, true, true},
        {"mode 2 empty ring, ended, punched in: at its end", 2, 2, true, in, 0, true, Heard::Input, 0, true, true},
        {"mode 1: untouched", 1, 0, true, in, 20, false, Heard::Input, 0, false, false},
        {"mode 0: untouched", 0, 0, true, in, 20, true, Heard::Input, 0, false, false},
        {"no MultiTrack material: untouched", 2, 0, false, in, 20, false, Heard::Input, 0, false, false},
    };
    for (const PlaybackCase& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange(c.mode, c.lamp, c.playedLive, c.position, c.queued, c.ended);
        ApplyTapeStylePlayback(kTrack);
        // Unlike the record monitor above, a short ring does not shorten this block.
        ASSERT_EQ(stripBlock.frameCount, kBlock) << "the live block keeps its length";
        for (std::uint32_t i = 0; i < kBlock; ++i) {
            // Past the queued frames the playback counts as silence, and one formula then serves
            // both modes. With 5 queued, frames 5 to 7 are zero when playback replaces the input
            // and the input alone when it is added.
            const StereoFrame x = Input(i), p = i < c.queued ? Queued(i) : StereoFrame{0, 0};
            StereoFrame want = x;
            if (c.heard == Heard::Playback) want = p;
            if (c.heard == Heard::Sum) want = {x.left + p.left, x.right + p.right};
            EXPECT_EQ(block[i].left, want.left) << i;
            EXPECT_EQ(block[i].right, want.right) << i;
        }
        EXPECT_EQ(ringReadPos[kTrack].load(), (kRingStart + c.consumed * 8) % kTrackSourceRingBytes);
        EXPECT_EQ(trackAtEnd[kTrack], c.atEnd ? 1 : 0);
        // The count starts at 1 in Arrange, so 2 means that this track was added.
        EXPECT_EQ(tracksAtEnd, c.atEnd ? 2 : 1);
        // The next block finds an ended ring empty; a consumed track is counted once.
        ApplyTapeStylePlayback(kTrack);
        // With 5 frames queued and the source ended, the first call takes the 5 and leaves the
        // count at 1; the second finds nothing and makes it 2. A track already counted by the
        // first call stays at 2.
        EXPECT_EQ(tracksAtEnd, c.atEndAfterNext ? 2 : 1);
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
        // The framework has already run SetUp, so each round first takes that down and builds a
        // fresh state. The calls stay paired, with the last TearDown left to the framework.
        TearDown();
        SetUp();
        // The mode is set after SetUp and before the start, so the whole recording runs in it.
        monitorMode = mode;
        ArmRecordTrack(0, 0, 0);
        ASSERT_EQ(StartRecording(), 0);
        ASSERT_EQ(engineState.load(), kEngineRecording);
        Run(60, true, true);
        ASSERT_EQ(engineStopReason.load(), kStopNone);
        ASSERT_EQ(StopRecordTransport(), 0);
        monitorMode = 0;
        const std::vector<std::uint8_t> played = ReadBytes(folder + "/out_01.wav");
        // The header takes 44 bytes and a 16-bit stereo frame 4. More than 40 blocks must have
        // been played, so that the comparison below covers real sound.
        ASSERT_GT(played.size(), 44u + 40u * kFrames * 4);
        // The silence is two times the preloaded blocks: a preloadCount of 4 would give 8 blocks
        // of kFrames frames.
        const std::uint32_t lead = 2 * preloadCount * kFrames;
        ASSERT_EQ(LeadingSilentFrames(played), lead);
        // Compares everything after the header and the silence with the input from its first byte,
        // so a shift by a single frame fails too.
        EXPECT_TRUE(std::equal(played.begin() + 44 + 4 * lead, played.end(), inputData.begin()));
    }
}

// Fader, pan and send entries on the armed track, every 64 frames: its steps
// mixed as one block play what the step-by-step strip plays, sample for sample.
TEST_F(TapeStyleRecording, AnArmedTracksStepsMixedAsOneBlockGiveTheStepByStepSamples) {
    // Records once with the same automation and returns the captured file; the argument alone
    // decides whether the fast paths are on. The checks are EXPECT because the lambda returns a
    // value.
    const auto record = [&](bool blocks) {
        TearDown();
        SetUp();
        monitorMode = 2;
        // The values move around within a range, as the remainder is taken before the addition:
        // for i = 5 the fader is 220 + 185 % 160 = 245 at frame 384. The offsets 20 and 7 put pan
        // and send entries between the fader's, which makes steps of uneven length.
        for (std::uint32_t at = 64, i = 0; at < 40 * kFrames; at += 64, ++i) {
            AppendAutomationEntry(0, 0, at, 0, kInParamFader, std::int32_t(220 + i * 37 % 160), 0, 400, 1);
            if (i % 3 == 0) AppendAutomationEntry(0, 0, at + 20, 0, kInParamPan, std::int32_t(i * 53 % 320), 0, 400, 1);
            if (i % 5 == 0) AppendAutomationEntry(0, 0, at + 7, 0, 45, std::int32_t(i * 41 % 400), 0, 400, 1);
        }
        // The entries were not appended in order of position: the first round adds 64, 84 and then
        // 71.
        SortAutomationList(0, 0);
        ArmRecordTrack(0, 0, 0);
        automationFastPaths.store(blocks);
        ChaseAutomation(0);  // recording alone walks on from where play left the walk
        EXPECT_EQ(StartRecording(), 0);
        Run(60, true, true);
        // The switch is global, so it is turned on again for the next run and for other tests.
        automationFastPaths.store(true);
        EXPECT_EQ(engineStopReason.load(), kStopNone);
        EXPECT_EQ(StopRecordTransport(), 0);
        monitorMode = 0;
        // The list has to be emptied before the chase below, or the chase would find the old
        // entries again.
        ResetAutomationList(0, 0);
        ChaseAutomation(0);  // no pair left for the tests after
        return ReadBytes(folder + "/out_01.wav");
    };
    const std::vector<std::uint8_t> stepped = record(false);
    // The counter keeps running over all recordings, so it is read between the two and only the
    // second can raise it. Without this check, equal files could also mean that the fast path was
    // never taken.
    const std::uint32_t runsBefore = automationStepRuns.load();
    const std::vector<std::uint8_t> block = record(true);
    EXPECT_GT(automationStepRuns.load(), runsBefore) << "steps were mixed as blocks";
    ASSERT_GT(stepped.size(), 44u + 40u * kFrames * 4);
    // Equal sizes are required first, because the mismatch search walks the second file by the
    // length of the first.
    ASSERT_EQ(block.size(), stepped.size());
    // The result is the index of the first differing byte, or the full size if there is none, so a
    // failure names the place.
    const auto at = std::mismatch(block.begin(), block.end(), stepped.begin()).first - block.begin();
    EXPECT_EQ(at, static_cast<std::ptrdiff_t>(block.size())) << "byte " << at;
}

}  // namespace
