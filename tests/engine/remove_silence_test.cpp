// Remove Silence over bursts and gaps made in the test: the prescan's
// detector and the splits it leaves on the track, against the positions the
// gate arithmetic gives.
#include "tests/engine/build_mix_fixture.h"

#include <cstdlib>

#include "engine/dynamics.h"
#include "session/undo.h"

namespace {

using namespace bmtest;

struct Span {
    std::uint32_t from, to;  // loud frames [from, to)
};

// Loud bursts (well above the default threshold of -20 dB) in silence.
std::vector<Frame16> Bursts(std::uint32_t length, const std::vector<Span>& loud) {
    std::vector<Frame16> f(length, Frame16{0, 0});
    for (const Span& s : loud)
        for (std::uint32_t i = s.from; i < s.to; ++i) f[i] = {std::int16_t(i % 2 ? 16000 : -16000), 12000};
    return f;
}

// The default gate: attack 5 ms, release 980 ms, at 44.1 kHz with a floor of 0.
constexpr std::uint32_t kUnity = 0x100000;
constexpr std::uint32_t kAttackStep = kUnity / (5 * 44100 / 1000);
constexpr std::uint32_t kReleaseStep = kUnity / (980 * 44100 / 1000);
// Frames from the first loud frame until the gate is open, and from the
// first quiet frame until it has closed.
constexpr std::uint32_t kAttack = (kUnity + kAttackStep - 1) / kAttackStep;
constexpr std::uint32_t kClose = (kGateHoldFrames - 1) + (kUnity + kReleaseStep - 1) / kReleaseStep - 1;

class RemoveSilenceRun : public BuildMixTest {
protected:
    static constexpr std::uint32_t kGap2 = 190000;  // a gap only just long enough to close
    std::uint32_t length = 0;

    void SetUp() override {
        BuildMixTest::SetUp();
        prefs.removeSilenceGate[0] = 5;
        prefs.removeSilenceGate[1] = 64;
        prefs.removeSilenceGate[2] = 240;
        // Leading silence, a long gap, a gap under the hold count, a gap that
        // closes the gate but opens again within the attack's pre-roll.
        length = kGap2 + kClose + 100 + 20000;
        writeWav("take.wav",
                 Bursts(length, {{20000, 50000}, {150000, 170000}, {170800, kGap2}, {kGap2 + kClose + 100, length}}),
                 44100);
        entry(0, region("take.wav", 0, length), 0, length);
        hotTrack.hotRow = 0;
    }

    static std::vector<std::pair<std::uint32_t, std::uint32_t>> Entries() {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (std::int32_t i = 0; i < mtEntryCount[0][0]; ++i) out.push_back({mtEntryLists[0][0][i].start, mtEntryLists[0][0][i].end});
        return out;
    }
    static std::vector<std::int32_t> Selected() {
        std::vector<std::int32_t> out;
        for (std::int32_t i = 0; i < mtEntryCount[0][0]; ++i) out.push_back(mtEntryLists[0][0][i].selected != 0 ? 1 : 0);
        return out;
    }
};

using Pieces = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST_F(RemoveSilenceRun, AutomaticRemovesTheSilentPiecesAndUndoRestores) {
    RemoveSilence(0);
    EXPECT_EQ(removeSilencePrescan, 0);
    // Sound begins a pre-roll before the first loud frame; the short gaps cut nothing.
    EXPECT_EQ(Entries(), (Pieces{{20000 - kAttack, 50000 + kClose}, {150000 - kAttack, length}}));
    EXPECT_EQ(std::string(pendingUndoLabel), "_Remove-Silence");
    EXPECT_EQ(trackSelection.numberSelected[0], 0);  // the hot track's selection came back
    UndoEdl(1);
    EXPECT_EQ(Entries(), (Pieces{{0, length}}));
}

TEST_F(RemoveSilenceRun, SplitMarkLeavesTheSilentPiecesSelected) {
    RemoveSilence(1);
    EXPECT_EQ(Entries(), (Pieces{{0, 20000 - kAttack},
                                 {20000 - kAttack, 50000 + kClose},
                                 {50000 + kClose, 150000 - kAttack},
                                 {150000 - kAttack, length}}));
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{1, 0, 1, 0}));
}

TEST_F(RemoveSilenceRun, NothingBeforeTheMarkBeginChanges) {
    mtMarks.markBegin = 30000;
    mtMarks.markEnd = 200000;
    RemoveSilence(0);
    EXPECT_EQ(Entries(), (Pieces{{0, 30000}, {30000, 50000 + kClose}, {150000 - kAttack, length}}));
}

// Without marks the prescan starts at the cursor: the split there keeps
// what lies before it.
TEST_F(RemoveSilenceRun, WithoutMarksItStartsAtTheCursor) {
    mtCursor.cursor = 10000;
    RemoveSilence(0);
    EXPECT_EQ(Entries(), (Pieces{{0, 10000}, {20000 - kAttack, 50000 + kClose}, {150000 - kAttack, length}}));
}

TEST_F(RemoveSilenceRun, ATracksOwnGateWins) {
    mixerStaticParams[0][kDynParamGateOn] = 1;
    mixerStaticParams[0][kDynParamGateThreshold] = 400;  // above every burst: never opens
    RemoveSilence(0);
    EXPECT_EQ(Entries(), (Pieces{{0, length}}));
}

// Two records a cycle until the list is full: nothing is written past its
// limit, and the list stays ended.
TEST(SilenceDetector, AFullListStopsRecording) {
    SilenceTrack& s = silenceTracks[7];
    s = SilenceTrack{};
    s.splits = static_cast<SilenceSplit*>(std::malloc(kSilenceSplitBytes));
    s.write = s.splits;
    s.write->position = 0;
    s.limit = reinterpret_cast<SilenceSplit*>(reinterpret_cast<std::uint8_t*>(s.splits) + kSilenceSplitBytes - 16);
    ChannelDynamics& d = channelDynamics[7];
    d.gateAttackStep = 0x40000;
    d.gateReleaseStep = 0x10000;
    d.gateThresholdLevel = 1000;
    d.gateGain[0] = 0;
    d.gateHold[0] = kGateHoldFrames;
    std::vector<StereoFrame> cycle(1000, StereoFrame{0, 0});
    for (std::uint32_t i = 0; i < 10; ++i) cycle[i] = {500000, -500000};
    std::uint32_t position = 1;
    while (s.full == 0 && position < 30000000) {
        DetectSilence(7, cycle.data(), 1000, position);
        position += 1000;
    }
    EXPECT_EQ(s.full, 1);
    EXPECT_EQ(s.write, s.limit);
    EXPECT_EQ(s.limit->position, 0u);
    // The first opening has no pre-roll before position 1, so silence begins first.
    EXPECT_EQ(s.splits[0].kind, 1u);
    EXPECT_EQ(s.splits[1].kind, 0u);
    std::free(s.splits);
    s = SilenceTrack{};
}

}  // namespace
