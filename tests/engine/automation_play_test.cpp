// Automation played into the manual-clock capture device: a constant source at
// a quarter of full scale in 24 bits, so each captured sample is four times the
// gain in force at its frame; the gains are worked out here from the entries
// with the ramp rule, frame by frame.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "engine_play_fixture.h"
#include "engine/dynamics.h"
#include "engine/equaliser.h"
#include "mixer/automation.h"
#include "tests/support/sound_file_bytes.h"

namespace {

// One automation entry as the expected-gain model needs it: the frame it acts on, the parameter
// value it sets, and the slope, which is the ramp length in frames. A list of these has to be in
// rising order of position, since ExpectedGains walks it with one forward index.
struct Due {
    std::uint32_t position;
    std::int32_t value, slope;
};

// One gain as the engine moves it: each entry re-targets the ramp at its frame.
std::vector<std::uint32_t> ExpectedGains(std::int32_t staticValue, bool mute, const std::vector<Due>& due,
                                         std::uint32_t start, std::uint32_t frames) {
    // A mute has only two gains: any value but 0 silences, and 0 is unity. Other parameters go
    // through GainTable, with the value held to 0..400 so that the index stays inside the range
    // used here.
    const auto gainOf = [mute](std::int32_t v) { return mute ? (v != 0 ? 0u : kUnity) : GainTable[std::clamp(v, 0, 400)]; };
    RefRamp ramp{gainOf(staticValue), gainOf(staticValue), 1};
    const auto retarget = [&](const Due& d) {
        const std::uint32_t target = gainOf(d.value);
        // A slope of 0 or less counts as 1, and a length of 1 is a jump that sets the current gain
        // and the target together. The mute entry {7000, 1, 0} below therefore silences at frame
        // 7000 itself.
        const std::int32_t length = d.slope <= 0 ? 1 : d.slope;
        if (length == 1) {
            ramp.current = ramp.target = target;
            return;
        }
        const bool down = target < ramp.current;
        // A mute ramp takes its step from the whole of unity, even when it is turned round half
        // way, so its rate depends on the slope alone. A fader ramp takes its step from the
        // distance still to go, so the same slope moves faster over a larger change.
        const std::uint64_t span = mute ? kUnity : down ? ramp.current - target : target - ramp.current;
        // The integer division drops the remainder, and a span shorter than the length would give
        // a step of 0 and a ramp that never moves. The floor of 1 prevents that: a span of 300
        // over 2000 frames moves by 1 a frame.
        const std::int64_t step = std::max<std::int64_t>(1, std::int64_t(span / std::uint64_t(length)));
        ramp.target = target;
        ramp.step = down ? -step : step;
    };
    // Entries at or before the start are applied in order before the first frame, with no ramp
    // step between them. An entry {1000, 100, 3000} with start 2000 therefore begins its ramp at
    // frame 2000 from the static gain, and still takes the step of a full 3000 frames.
    std::size_t next = 0;
    while (next < due.size() && due[next].position <= start) retarget(due[next++]);
    std::vector<std::uint32_t> out;
    // Re-targeting comes before the frame's gain is taken, so an entry is already heard on its own
    // frame. The inner loop applies several entries of one frame in list order. It tests for
    // equality, so an entry out of order would hold back those after it.
    for (std::uint32_t i = 0; i < frames; ++i) {
        while (next < due.size() && due[next].position == start + i) retarget(due[next++]);
        out.push_back(ramp.Next());
    }
    // The result holds one gain for each frame, index 0 being position start.
    return out;
}

// Fixture for the automation tests: it starts each play from empty lists on layers 0 to 3, with
// the tracks on layer 0 and automation enabled. Add fills the lists, PlayConstant plays them over
// a constant source, and Gains turns the capture back into gains that can be compared with
// ExpectedGains.
class AutomationPlay : public EnginePlay {
protected:
    void SetUp() override {
        EnginePlay::SetUp();
        for (std::int32_t layer = 0; layer < 4; ++layer)
            for (std::int32_t t = 0; t < 66; ++t) ResetAutomationList(t, layer);
        for (std::int32_t t = 0; t < kMtTrackCount; ++t) trackLayer[t] = 0;
        automationDisabled = 0;
        // Gains shifts the captured samples down to 24 bits, so the session has to be set to that
        // depth before a play.
        sessionBits = 24;
    }
    void TearDown() override {
        EnginePlay::TearDown();
        for (auto& layer : automationLists)
            for (AutomationList& list : layer) {
                // The list is reset as soon as its entries are freed. The tests that call SetUp
                // and TearDown themselves in a loop may reach this a second time for the same
                // list, and a pointer left behind would then be freed twice.
                std::free(list.entries);
                list = AutomationList{};
            }
        // The flag is global, and DisabledAutomationPlaysTheStaticMix sets it, so it is cleared
        // here for the tests that follow.
        automationDisabled = 0;
    }
    static void Add(std::int32_t layer, std::int32_t track, std::int32_t param, const std::vector<Due>& due) {
        // Mind the argument order: appending takes the layer first and then the track, while
        // sorting and resetting take the track first. A failed ASSERT leaves only this helper, not
        // the test that called it.
        for (const Due& d : due) ASSERT_EQ(AppendAutomationEntry(layer, track, d.position, 0, param, d.value, 0, 400, d.slope), 0);
        SortAutomationList(track, layer);
    }
    // The captured gains of one side of a device, frame by frame.
    static std::vector<std::uint32_t> Gains(const std::vector<std::int32_t>& device, std::int32_t side) {
        // The device buffer holds left and right in turn, so side 0 or 1 picks the channel and two
        // samples make a frame. The shift by 8 brings the 32-bit sample down to 24 bits, and the
        // division by 4 gives the gain, so a unity mix reads back as kUnity. The device vector has
        // to hold at least 2 * kSessionFrames samples.
        std::vector<std::uint32_t> g(kSessionFrames);
        for (std::uint32_t i = 0; i < kSessionFrames; ++i) g[i] = static_cast<std::uint32_t>(device[2 * i + side] >> 8) / 4;
        return g;
    }
    void PlayConstant(std::vector<std::int32_t>* d1, std::vector<std::int32_t>* d2) {
        // Both sides carry the same constant and track 1 is silent, so a change in the captured
        // level can only come from a gain.
        FillTrack(0, [](std::uint32_t) { return StereoFrame{1 << 22, 1 << 22}; });
        FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
        Play([] {}, d1, d2);
    }
};

std::uint32_t FirstMismatch(const std::vector<std::uint32_t>& got, const std::vector<std::uint32_t>& want) {
    // The loop runs over the length of want, so got must be at least as long. The value returned
    // when all frames agree is the largest 32-bit number, which is never a frame index here.
    for (std::uint32_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i]) return i;
    return 0xFFFFFFFF;
}

TEST_F(AutomationPlay, EntriesActOnTheirExactSampleThroughEveryStage) {
    // One automated parameter and the device it is heard on. The mute flag picks the gain law in
    // ExpectedGains, and heard differs from due only where the entries lie on a layer that is not
    // playing.
    struct Case {
        const char* name;
        std::int32_t track, param, layer;
        bool mute;
        std::int32_t device;  // 1 or 2
        std::vector<Due> due;
        std::vector<Due> heard;  // what plays: the entries of the current layer
    };
    // The fader entries cover a jump, a ramp down to 0 that ends well before the next entry, a
    // jump back up from there, and a long ramp over a small change, where the step is at its
    // smallest.
    const std::vector<Due> fader = {{1500, 200, 1}, {3000, 0, 500}, {5000, 330, 1}, {6000, 320, 2000}};
    const Case cases[] = {
        {"input fader jumps and ramps", 0, 106, 0, false, 1, fader, fader},
        {"input mute on and off", 0, 103, 0, true, 1, {{2000, 1, 200}, {4100, 0, 1}, {7000, 1, 0}},
         {{2000, 1, 200}, {4100, 0, 1}, {7000, 1, 0}}},
        {"aux-master fader", 48, 5, 0, false, 2, fader, fader},
        {"output fader", 54, 36, 0, false, 1, fader, fader},
        {"a layer that is not current stays silent", 0, 106, 1, false, 1, fader, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh engine and empty lists, so entries of the case before
        // cannot be heard in this one.
        SetUp();
        Add(c.layer, c.track, c.param, c.due);
        std::vector<std::int32_t> d1, d2;
        PlayConstant(&d1, &d2);
        const auto got = Gains(c.device == 1 ? d1 : d2, 0);
        // The static value is read from the mixer table, so the expectation starts from what the
        // strip really holds. With an empty heard list it is the static gain on all frames, which
        // is how the layer case shows that its entries were ignored.
        const auto want = ExpectedGains(mixerStaticParams[c.track][c.param], c.mute, c.heard, 0, kSessionFrames);
        const std::uint32_t at = FirstMismatch(got, want);
        EXPECT_EQ(at, 0xFFFFFFFFu) << "frame " << at << ": " << (at < kSessionFrames ? got[at] : 0) << " against "
                                   << (at < kSessionFrames ? want[at] : 0);
        EXPECT_EQ(Gains(c.device == 1 ? d1 : d2, 1), got) << "both sides";
        TearDown();
    }
}

TEST_F(AutomationPlay, APanJumpSetsBothSidesAtItsSample) {
    Add(0, 0, 104, {{2500, 40, 1}, {6100, 300, 1}});
    std::vector<std::int32_t> d1, d2;
    PlayConstant(&d1, &d2);
    const auto left = Gains(d1, 0), right = Gains(d1, 1);
    for (std::uint32_t i = 0; i < kSessionFrames; ++i) {
        std::uint32_t l = 0, r = 0;
        // The expected pair comes from PanLawGains itself, so this checks the frame at which a pan
        // takes effect, not the law. Frame 2499 still has the static pan of 160, frame 2500 has
        // 40, and frame 6100 is the first with 300.
        PanLawGains(i < 2500 ? 160 : i < 6100 ? 40 : 300, &l, &r);
        ASSERT_EQ(left[i], l) << i;
        ASSERT_EQ(right[i], r) << i;
    }
}

TEST_F(AutomationPlay, AChaseRampsFromTheStaticValueOverTheEarlierEntrysSlope) {
    const std::vector<Due> due = {{1000, 100, 3000}, {9000, 0, 1}};
    Add(0, 0, 106, due);
    // Play starts between the two entries: the one at 1000 is already past and has to be chased,
    // and the one at 9000 is still to come.
    mtCursor.playStart = 2000;
    std::vector<std::int32_t> d1, d2;
    FillTrack(0, [](std::uint32_t) { return StereoFrame{1 << 22, 1 << 22}; });
    FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
    Play(
        [&] {
            // The display looks ahead of the start position, so its next entry is the second one,
            // index 1. The active track list holds track 0 alone and is closed by -1.
            EXPECT_EQ(automationDisplayNext[0].position, 9000u);
            EXPECT_EQ(automationDisplayNext[0].index, 1u);
            EXPECT_EQ(automationActiveTracks[0], 0);
            EXPECT_EQ(automationActiveTracks[1], -1);
        },
        &d1, &d2);
    const auto got = Gains(d1, 0);
    // The source plays from its ring's start; its frames are positions 2000 on.
    const auto want = ExpectedGains(320, false, due, 2000, kSessionFrames);
    EXPECT_EQ(FirstMismatch(got, want), 0xFFFFFFFFu);
    EXPECT_EQ(got[0], GainTable[320]) << "the ramp starts at the static value";
    EXPECT_LT(got[100], GainTable[320]);
    // The capture begins at position 2000, so the entry at 9000 falls on captured frame 9000 -
    // 2000 = 7000.
    EXPECT_EQ(got[7000], GainTable[0]) << "the later entry plays at 9000";
}

TEST_F(AutomationPlay, DisabledAutomationPlaysTheStaticMix) {
    // The entry would silence the track from frame 10 on, so unity on all frames shows that it was
    // not played.
    Add(0, 0, 106, {{10, 0, 1}});
    automationDisabled = 1;
    std::vector<std::int32_t> d1, d2;
    PlayConstant(&d1, &d2);
    EXPECT_EQ(automationActiveTracks[0], -1);
    for (std::uint32_t g : Gains(d1, 0)) ASSERT_EQ(g, kUnity);
}

}  // namespace

namespace {

// Writers on other threads grow and shift the lists the mix thread walks, while
// the display walk follows the play position: every list change and walk is
// under automationLock, so nothing is read half moved.
TEST_F(AutomationPlay, WritesAndTheDisplayWalkRunBesideTheMixThread) {
    // The checks at the end rest on the jump at frame 100. The writer's entries start at 5000 and
    // so cannot change the frames around it.
    Add(0, 0, 106, {{100, 300, 1}, {4000, 320, 1}});
    Add(0, 1, 103, {{200, 0, 1}});
    std::atomic<bool> done{false};
    std::thread writer, display;
    std::vector<std::int32_t> d1, d2;
    FillTrack(0, [](std::uint32_t) { return StereoFrame{1 << 22, 1 << 22}; });
    FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
    Play(
        [&] {
            // The writer adds 600 pan entries at positions 5000, 5005 and so on up to 7995. No two
            // share a position, so each one lengthens the list instead of replacing an entry.
            writer = std::thread([&] {
                for (std::uint32_t i = 0; i < 600; ++i)
                    WriteAutomationEntry(-1, 0, 5000 + i * 5, 1, 104, 100 + std::int32_t(i % 100), -1, -1);
            });
            display = std::thread([&] {
                while (!done.load()) {
                    playCursor.fetch_add(64);
                    DispatchAutomationDisplay();
                }
            });
        },
        &d1, &d2);
    // The writer is joined before done is set, so the display walk goes on for as long as entries
    // are being written. Both threads have to be joined before their std::thread objects go out of
    // scope.
    writer.join();
    done = true;
    display.join();
    // The two entries added at the start and the writer's 600 make 602.
    EXPECT_EQ(automationLists[0][0].count, 602);
    EXPECT_GE(automationLists[0][0].capacity, 603);
    const auto g = Gains(d1, 0);
    // Frame 99 is the last with the static gain, and frame 100 already has the gain of its entry.
    EXPECT_EQ(g[99], GainTable[320]);
    EXPECT_EQ(g[100], GainTable[300]);
}

}  // namespace

namespace {

// An entry together with its track and parameter, so one list can hold the automation of several
// strips.
struct TimedValue {
    std::int32_t track, param;
    std::uint32_t position;
    std::int32_t value, slope;
};

// Entries of one parameter from first to last every spacing frames, the values
// taking turns through a few levels.
std::vector<TimedValue> Every(std::int32_t track, std::int32_t param, std::uint32_t first, std::uint32_t spacing,
                              std::uint32_t last, std::int32_t slope, std::vector<std::int32_t> values) {
    std::vector<TimedValue> out;
    // The position in last is included, and the values start over when they run out. With first
    // and spacing 64 and last 8191 this makes 127 entries, the final one at 8128. The spacing must
    // not be 0 and values must not be empty.
    for (std::uint32_t at = first, i = 0; at <= last; at += spacing, ++i)
        out.push_back({track, param, at, values[i % values.size()], slope});
    return out;
}

// Puts the parts one after the other without ordering them by position, so the joined entries have
// to be sorted after they are appended.
std::vector<TimedValue> Join(std::vector<std::vector<TimedValue>> parts) {
    std::vector<TimedValue> out;
    for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The steps automation cuts, mixed as one block, give every sample the step by
// step mix gives: the equaliser and dynamics run on track 0 over a source with
// silent stretches, track 0's post-fader send feeds the second device.
TEST_F(AutomationPlay, StepsMixedAsOneBlockGiveTheStepByStepSamples) {
    // One scenario that is played twice, first step by step and then in blocks. The setup function
    // is optional and runs after the common static values are set, so it can add to them or
    // replace them.
    struct Case {
        const char* name;
        std::int32_t pan;  // track 0's static pan
        std::vector<TimedValue> entries;
        std::function<void(std::int32_t (*params)[kChannelParams])> setup;  // more of the static mix
    };
    // Track 0 to the XY pad, both outputs on its first row: they ramp its gains one after the other.
    const auto xyRowShared = +[](std::int32_t (*p)[kChannelParams]) {
        p[0][101] = 1;
        p[54][28] = 1;
        p[55][28] = 1;
    };
    // The rows apart: output 1 on the pad's first row, output 2 on the sub.
    const auto xyRowsApart = +[](std::int32_t (*p)[kChannelParams]) {
        p[0][101] = 1;
        p[0][98] = 0x00A000A0;
        p[54][28] = 1;
        p[55][32] = 1;
    };
    // The two outputs are panned equally far to either side of 160, at 90 and 230.
    const auto outputPans = +[](std::int32_t (*p)[kChannelParams]) { p[54][34] = 90, p[55][34] = 230; };
    // Track 0 listens to input pair 1 instead of playing its material, through a live ring of the test's.
    std::vector<StereoFrame> liveRing(kLiveTrackRingBytes / 8);
    // The ring belongs to the test and is declared outside the case loop, because the track's
    // source keeps bare pointers to its start and end while it plays.
    const auto liveTrack = [this, &liveRing](std::int32_t (*p)[kChannelParams]) {
        trackSourceRings[0].liveRing = liveRing.data();
        trackSourceRings[0].liveRingEnd = liveRing.data() + liveRing.size();
        std::vector<std::uint8_t> samples;
        // Two values make a frame, so the file lasts for kSessionFrames frames. The values run
        // from -15000 to 14999. The subtraction wraps as unsigned and the cast to 16 bits gives
        // the two's complement: index 0 gives 50536, which reads as -15000.
        for (std::uint32_t i = 0; i < 2 * kSessionFrames; ++i)
            zvtest::putLittle(samples, static_cast<std::uint16_t>(i * 7919u % 30000u - 15000), 2);
        zvtest::writeSoundFile(folder + "/in_01.wav", false, 48000, 16, 2, samples);
        prefs.waveInIds[0] = 0;
        prefs.inPreloadBuffers = 2;
        p[0][kInParamSource] = 1;
    };
    const std::vector<std::int32_t> pans = {20, 160, 300, 100, 250};
    const std::vector<std::int32_t> xy = {0x00A000A0, 0x00200130, 0x01300010, 0x00A00020, 0x01400140};
    // The levels include 0, so the fader passes through silence and comes back, besides moving up
    // and down.
    const std::vector<std::int32_t> levels = {200, 320, 250, 0, 380, 300};
    // The positions are chosen around blocks of 1024 frames: a spacing of 64 puts sixteen entries
    // in a block, and 1023, 1024 and 1025 lie around an edge. The runs from 3000 to 3400 have 401
    // entries for each of three parameters, which is more than one block takes.
    const Case cases[] = {
        {"faders every 64 frames, jumps", 100,
         Join({Every(0, 106, 64, 64, 8191, 1, levels), Every(1, 106, 32, 64, 8191, 1, {330, 280, 310})})},
        {"fader ramps longer than their spacing run across cycles", 160, Every(0, 106, 100, 300, 8191, 2500, {100, 330, 0, 400})},
        {"fader and mute", 200,
         Join({Every(0, 106, 64, 64, 8191, 1, levels),
               {{0, 103, 1000, 1, 200}, {0, 103, 2600, 0, 1}, {0, 103, 5000, 1, 0}, {0, 103, 5100, 0, 50}}})},
        {"pan across the centre while the fader moves", 100,
         Join({Every(0, 106, 100, 100, 8191, 1, levels),
               {{0, 104, 500, 250, 3000}, {0, 104, 4000, 40, 1}, {0, 104, 5000, 300, 900}}})},
        {"aux-send levels between fader entries", 160,
         Join({Every(0, 106, 128, 128, 8191, 1, levels), {{0, 45, 700, 200, 1}, {0, 45, 1900, 320, 1}, {0, 45, 4500, 0, 1}}})},
        {"entries at block edges", 130,
         {{0, 106, 1023, 200, 1}, {0, 106, 1024, 300, 700}, {0, 106, 1025, 250, 1}, {0, 106, 2047, 0, 3000},
          {0, 106, 2048, 380, 1}, {0, 106, 3072, 100, 1}, {0, 106, 4095, 320, 1}, {0, 106, 4096, 200, 400},
          {0, 106, 4097, 300, 1}, {0, 106, 8191, 0, 1}, {1, 106, 4096, 100, 1}, {1, 106, 5120, 320, 1}}},
        {"entries one frame apart and two on one frame", 250,
         Join({Every(0, 106, 3000, 1, 3012, 1, levels),
               {{0, 106, 3006, 100, 1}, {0, 103, 3005, 1, 1}, {0, 103, 3007, 0, 1}, {0, 104, 3003, 20, 1},
                {0, 106, 7000, 200, 1}, {0, 106, 7000, 330, 1}}})},
        {"sparse entries under a pan ramp across the centre", 100,
         Join({{{0, 104, 10, 260, 6000}}, Every(0, 106, 1500, 1500, 8191, 1, levels)})},
        {"more entries and steps than one block holds", 160,
         Join({Every(0, 106, 3000, 1, 3400, 1, levels), Every(0, 103, 3000, 1, 3400, 7, {0, 1}),
               Every(0, 104, 3000, 1, 3400, 1, {100, 200, 160})})},
        {"the XY switch keeps its step, the pad plays inside", 160,
         Join({Every(0, 106, 64, 64, 8191, 1, levels), {{0, 98, 2000, 0x00500120, 1}, {0, 101, 2000, 1, 1}}})},
        // Entries that play inside the block, on every strip kind that takes runs.
        {"aux-send levels every 64 frames, sixteen to a block", 160, Every(0, 45, 64, 64, 8191, 1, levels)},
        {"aux-send pans and switch among the levels", 100,
         Join({Every(0, 44, 50, 96, 8191, 1, pans), Every(0, 45, 70, 200, 8191, 1, levels),
               {{0, 46, 1500, 0, 1}, {0, 46, 2300, 1, 1}, {0, 46, 6001, 0, 1}, {0, 46, 6100, 1, 1}}})},
        {"send, fader and pan on every frame, more than a block of steps takes", 160,
         Join({Every(0, 45, 4500, 1, 4900, 1, levels), Every(0, 106, 4500, 1, 4900, 1, {250, 300, 330}),
               Every(0, 104, 4500, 1, 4900, 1, pans)})},
        {"XY pad jumps, two outputs on one row", 160, Every(0, 98, 64, 64, 8191, 1, xy), xyRowShared},
        {"XY pad ramps under fader entries, two outputs on one row", 160,
         Join({Every(0, 98, 300, 1100, 8191, 700, xy), Every(0, 106, 100, 100, 8191, 1, levels)}), xyRowShared},
        {"XY pad ramps, sub and centre levels, rows apart", 160,
         Join({Every(0, 98, 100, 400, 8191, 300, xy), Every(0, 99, 64, 128, 8191, 1, levels),
               Every(0, 100, 32, 128, 8191, 200, levels)}),
         xyRowsApart},
        {"return mute, fader and pan", 160,
         Join({Every(48, 47, 64, 64, 8191, 1, levels), Every(48, 45, 80, 160, 8191, 1, pans),
               {{48, 44, 1500, 1, 1}, {48, 44, 2500, 0, 300}, {48, 44, 5000, 1, 600}, {48, 44, 5200, 0, 1}}})},
        {"aux-master fader and pan", 160,
         Join({Every(48, 5, 64, 64, 8191, 1, levels), Every(48, 3, 500, 900, 8191, 1, pans),
               Every(48, 5, 3003, 1, 3050, 1, {280, 300})})},
        {"output mute, fader and pan on both outputs", 160,
         Join({Every(54, 36, 64, 64, 8191, 1, levels), Every(55, 36, 32, 96, 8191, 1, levels),
               Every(55, 34, 100, 700, 8191, 1, pans), {{54, 40, 1200, 1, 1}, {54, 40, 1900, 0, 400}, {55, 40, 4000, 1, 250}}}),
         outputPans},
        {"trim, polarity and swap of a track and of the return", 160,
         Join({Every(0, 1, 64, 64, 8191, 1, levels), Every(0, 2, 100, 300, 8191, 1, {0, 1, 2, 3}),
               Every(0, 3, 150, 500, 8191, 1, {1, 0}), Every(48, 9, 64, 128, 8191, 1, levels),
               Every(48, 10, 90, 400, 8191, 1, {2, 0, 3, 1}), Every(48, 11, 200, 600, 8191, 1, {1, 0})})},
        {"a live-input track's fader, pan and sends", 160,
         Join({Every(0, 106, 64, 64, 8191, 1, levels), Every(0, 104, 90, 300, 8191, 1, pans),
               Every(0, 45, 40, 128, 8191, 1, levels)}),
         liveTrack},
    };
    // The source is silent for 600 frames from 2000 and for 100 frames from 6000.
    const auto silentStretch = [](std::uint32_t i) { return (i >= 2000 && i < 2600) || (i >= 6000 && i < 6100); };
    // Plays one case from a fresh engine, so the two runs differ in nothing but the blocks flag,
    // and no filter or gate state passes from one to the other.
    const auto play = [&](const Case& c, bool blocks, std::vector<std::int32_t>* d1, std::vector<std::int32_t>* d2) {
        SetUp();
        std::int32_t* p = mixerStaticParams[0];
        p[kEqParamEqIn] = 1;
        p[EqBandParam(3) + 2] = 45;
        p[EqBandParam(1) + 2] = 20;
        p[kEqParamLowCutOn] = 1;
        p[kDynParamGateOn] = 1;
        p[kDynParamGateThreshold] = 220;
        p[kDynParamGateFloor] = 120;
        p[kDynParamCompOn] = 1;
        p[kDynParamCompThreshold] = 290;
        p[kDynParamCompRatio] = 5;
        p[104] = c.pan;
        p[47] = 1;  // the send to aux 1 after the fader
        // A case without a setup leaves the function empty, and calling an empty std::function
        // would throw.
        if (c.setup != nullptr) c.setup(mixerStaticParams);
        // The values used for parameter 98 on an input track are packed words, even the smallest
        // of them far above 400. Those entries are therefore given a limit of their own, equal to
        // the largest word in the xy list.
        for (const TimedValue& e : c.entries)
            ASSERT_EQ(AppendAutomationEntry(0, e.track, e.position, 0, e.param, e.value, 0,
                                            e.track < 48 && e.param == 98 ? 0x01400140 : 400, e.slope),
                      0);
        // Join left the entries grouped by parameter, so the lists are sorted once all of them are
        // in.
        for (std::int32_t t = 0; t < 66; ++t) SortAutomationList(t, 0);
        automationFastPaths.store(blocks);
        FillTrack(0, [&](std::uint32_t i) {
            const StereoFrame f = Pattern(i);
            return silentStretch(i) ? StereoFrame{0, 0} : StereoFrame{f.left / 4, f.right / 4};
        });
        // Track 1 has a sawtooth from 0 to 1499500 on the left and a constant on the right, so its
        // two sides are never alike.
        FillTrack(1, [](std::uint32_t i) { return StereoFrame{static_cast<std::int32_t>(i % 3000) * 500, -300000}; });
        Play([] {}, d1, d2);
        // The switch is global, so it is turned back on for whatever plays next.
        automationFastPaths.store(true);
        TearDown();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> stepped1, stepped2, block1, block2;
        play(c, false, &stepped1, &stepped2);
        // Without a rise in this counter the second run could have fallen back to single steps,
        // and the comparison below would pass without testing anything.
        const std::uint32_t runsBefore = automationStepRuns.load();
        play(c, true, &block1, &block2);
        EXPECT_GT(automationStepRuns.load(), runsBefore) << "steps were mixed as blocks";
        for (const auto& [got, want] : {std::pair{&block1, &stepped1}, std::pair{&block2, &stepped2}}) {
            // The sizes have to match first, because std::mismatch walks want for the length of
            // got and would run past a shorter one.
            ASSERT_EQ(got->size(), want->size());
            // With no difference the index equals the size. Otherwise it counts single samples,
            // not frames: 5001 is the right side of frame 2500.
            const auto at = std::mismatch(got->begin(), got->end(), want->begin()).first - got->begin();
            EXPECT_EQ(at, static_cast<std::ptrdiff_t>(got->size())) << "sample " << at << " of device " << (got == &block1 ? 1 : 2);
        }
    }
    // The last play ended with TearDown, so the fixture is set up once more for the TearDown that
    // the test framework runs after the body.
    SetUp();
}

}  // namespace
