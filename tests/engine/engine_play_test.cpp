// The engine played over a small session into the manual-clock capture device:
// two input tracks whose source rings the test fills, an aux send to a return,
// two outputs on two device pairs; the captured samples are compared exactly
// with the level, pan and ramp arithmetic worked out here frame by frame.
#include "engine_play_fixture.h"

namespace {

TEST_F(EnginePlay, TrimMonoAndTheReturnPathMatchTheArithmeticOnBothDevices) {
    struct Case {
        const char* name;
        std::int32_t trim;
        std::int32_t mono;
    };
    const Case cases[] = {{"trim 320 bit-exact", 320, 0}, {"trim 0 silent", 0, 0},  {"trim 300", 300, 0},
                          {"mono 1", 320, 1},             {"mono 2", 320, 2},       {"mono 3", 320, 3},
                          {"mono 4", 320, 4},             {"mono 5", 320, 5},       {"mono 6", 320, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        mixerStaticParams[0][1] = c.trim;
        mixerStaticParams[0][4] = c.mono;
        FillTrack(0, Pattern);
        FillTrack(1, [](std::uint32_t i) { return StereoFrame{static_cast<std::int32_t>(i * 997u % 2000000u), -static_cast<std::int32_t>(i * 31u % 1000000u)}; });
        std::vector<std::int32_t> d1, d2;
        Play([] {}, &d1, &d2);
        std::uint32_t wrong1 = 0, wrong2 = 0;
        for (std::uint32_t i = 0; i < kSessionFrames; ++i) {
            const StereoFrame x = rings[0][i], y = rings[1][i];
            std::int32_t l = x.left, r = x.right;
            if (c.trim != 320) l = Q20(l, GainTable[c.trim]), r = Q20(r, GainTable[c.trim]);
            const std::int32_t ml = Mono(l, r, c.mono, true), mr = Mono(l, r, c.mono, false);
            if (d1[2 * i] != Clip16(ml) || d1[2 * i + 1] != Clip16(mr)) ++wrong1;
            const auto sum = [](std::int32_t a, std::int32_t b) {
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
            };
            if (d2[2 * i] != Clip16(sum(y.left, ml)) || d2[2 * i + 1] != Clip16(sum(y.right, mr))) ++wrong2;
        }
        EXPECT_EQ(wrong1, 0u);
        EXPECT_EQ(wrong2, 0u);
        if (c.trim == 0) {
            EXPECT_TRUE(std::all_of(d1.begin(), d1.end(), [](std::int32_t s) { return s == 0; }));
        }
        for (std::size_t i = 2 * kSessionFrames; i < d1.size(); ++i) ASSERT_EQ(d1[i], 0) << "after the session end";
        TearDown();
    }
}

// A module in track 0's pre-fader patch that halves what it is given: the
// devices hear the mix of a source half as loud, and the module sees the
// buffer words the engine wrote.
namespace halving {
std::int32_t calls = 0;
std::uint32_t firstPosition = 0xFFFFFFFFu;
std::int32_t bytesSeen = 0;
std::int32_t instanceSeen = 0;
void Process(std::int32_t instance, void* buffer) {
    if (calls++ == 0) firstPosition = fxCallBlock.bufferPosition;
    bytesSeen = fxCallBlock.bufferBytes;
    instanceSeen = instance;
    auto* f = static_cast<StereoFrame*>(buffer);
    for (std::int32_t i = 0; i < fxCallBlock.bufferBytes / 8; ++i) f[i] = StereoFrame{f[i].left >> 1, f[i].right >> 1};
}
std::int32_t Handle(std::int32_t) { return 0; }
// Hands back half the buffer it was given.
std::int32_t flaggedModule = -1, flaggedChannel = -1;
void Shorten(std::int32_t, void*) {
    // What an earlier pass flagged, as the title strip would show it during play.
    if (calls++ > 0) {
        flaggedModule = fxBufferChangeModule.load();
        flaggedChannel = fxBufferChangeChannel.load();
    }
    fxCallBlock.bufferBytes = fxCallBlock.bufferBytes / 16 * 8;
}
// A module of the test's own as entry 0 of the list, in one track's pre-fader
// patch for the life of the object.
class PatchedModule {
public:
    PatchedModule(std::int32_t track, std::int32_t instance, FxProcessBufferFn process) : track_(track) {
        fxModuleCount = 1;
        fxModules.kind[0] = kFxNative;
        fxModules.mainEntry[0] = Handle;
        fxModules.processEntry[0] = process;
        prePatchSlots[track][0] = FxPatchSlot{0, instance};
        prePatchSlots[track][1] = FxPatchSlot{-1, -1};
        mixerStaticParams[track][kInParamPreFxSwitch] = 1;
        AddFxUse(0);
        calls = 0;
    }
    ~PatchedModule() {
        prePatchSlots[track_][0] = FxPatchSlot{-1, -1};
        ReleaseFxUse(0);
        fxModules.mainEntry[0] = nullptr;
        fxModules.processEntry[0] = nullptr;
        fxModuleCount = 0;
    }
    PatchedModule(const PatchedModule&) = delete;
    PatchedModule& operator=(const PatchedModule&) = delete;

private:
    std::int32_t track_;
};
}  // namespace halving

TEST_F(EnginePlay, APreFaderModuleHalvesTheTrackItIsPatchedInto) {
    std::vector<std::int32_t> expect1, expect2;
    // The reference: the same session with the source itself halved.
    FillTrack(0, [](std::uint32_t i) { return StereoFrame{Pattern(i).left >> 1, Pattern(i).right >> 1}; });
    FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
    Play([] {}, &expect1, &expect2);
    TearDown();

    SetUp();
    std::vector<std::int32_t> d1, d2;
    {
        const halving::PatchedModule module(0, 100, halving::Process);
        FillTrack(0, Pattern);
        FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
        Play([] {}, &d1, &d2);
    }

    EXPECT_GT(halving::calls, 0);
    EXPECT_EQ(halving::instanceSeen, 100);
    EXPECT_EQ(halving::firstPosition, 0u);
    EXPECT_GT(halving::bytesSeen, 0);
    EXPECT_EQ(halving::bytesSeen % 8, 0);
    ASSERT_EQ(d1.size(), expect1.size());
    std::uint32_t wrong = 0;
    for (std::size_t i = 0; i < d1.size(); ++i) wrong += d1[i] != expect1[i] || d2[i] != expect2[i];
    EXPECT_EQ(wrong, 0u);
}

// A module that moves track 0's unity send to aux 1 from before the effects
// and the fader to after the fader while the strip runs: with fader and pan at
// unity and a module that leaves the audio alone both places carry the same
// block, so the devices must hear exactly the session without the module. A
// send handled at both places of that step would add its block twice and run
// a block ahead of the others from then on.
namespace moving {
void Process(std::int32_t, void*) {
    std::atomic_ref<std::int32_t>(mixerEngineParams[0][47]).store(1, std::memory_order_relaxed);
}
}  // namespace moving

TEST_F(EnginePlay, ASendMovedWhileTheStripRunsIsMixedOnceInThatStep) {
    std::vector<std::int32_t> expect1, expect2;
    mixerStaticParams[0][48] = 0;  // pre-effect
    FillTrack(0, Pattern);
    FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
    Play([] {}, &expect1, &expect2);
    TearDown();

    SetUp();
    mixerStaticParams[0][48] = 0;
    std::vector<std::int32_t> d1, d2;
    {
        const halving::PatchedModule module(0, 100, moving::Process);
        FillTrack(0, Pattern);
        FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
        Play([] {}, &d1, &d2);
    }
    ASSERT_EQ(d2.size(), expect2.size());
    std::uint32_t wrong = 0;
    for (std::size_t i = 0; i < d2.size(); ++i) wrong += d1[i] != expect1[i] || d2[i] != expect2[i];
    EXPECT_EQ(wrong, 0u);
}

TEST_F(EnginePlay, AModuleThatShortensItsBufferIsFlaggedOnceWithItsChannel) {
    ClearFxBufferChangeFlag();
    std::vector<std::int32_t> d1, d2;
    {
        const halving::PatchedModule module(1, 7, halving::Shorten);
        FillTrack(0, Pattern);
        FillTrack(1, Pattern);
        Play([] {}, &d1, &d2);
    }
    EXPECT_GT(halving::calls, 1);
    EXPECT_EQ(halving::flaggedModule, 0);
    EXPECT_EQ(halving::flaggedChannel, 1);
    EXPECT_EQ(fxBufferChangeModule.load(), -1);  // a stop forgets it
}

// Mute, fader and pan moves land on the first frame mixed after the preload;
// each gain follows its ramp and ends exactly on its target.
TEST_F(EnginePlay, MuteFaderAndPanRampsFollowTheirStepsOnTheDevice) {
    struct Case {
        const char* name;
        std::int32_t param;
        std::int32_t from, to;
    };
    const Case cases[] = {{"mute", 103, 0, 1}, {"fader 0 dB to -inf", 106, 320, 0}, {"pan 100 to 250", 104, 100, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        sessionBits = 24;  // the top 24 bits carry the sample: 2^22 x gain / 2^20 is four times the gain exactly
        mixerStaticParams[0][c.param] = c.from;
        FillTrack(0, [](std::uint32_t) { return StereoFrame{1 << 22, 1 << 22}; });
        FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
        std::vector<std::int32_t> d1, d2;
        Play(
            [&] {
                mixerEngineParams[0][c.param] = c.to;
                RampLiveGain(0, c.param, 0);
            },
            &d1, &d2);
        std::vector<std::uint32_t> gl(kSessionFrames), gr(kSessionFrames);
        for (std::uint32_t i = 0; i < kSessionFrames; ++i) {
            ASSERT_EQ(d1[2 * i] & 0xFF, 0) << "24 bits in the top of the word";
            gl[i] = static_cast<std::uint32_t>(d1[2 * i] >> 8) / 4;
            gr[i] = static_cast<std::uint32_t>(d1[2 * i + 1] >> 8) / 4;
        }
        for (std::uint32_t i = 0; i < kChange; ++i) ASSERT_EQ(gl[i], gl[0]) << "settled before the move, frame " << i;
        if (c.param == 103) {
            for (std::uint32_t k = 0; k < 201; ++k) ASSERT_EQ(gl[kChange + k], kUnity - 5242 * k) << "frame " << k + 1;
            EXPECT_EQ(gl[kChange + 200], 176u);
            for (std::uint32_t i = kChange + 201; i < kSessionFrames; ++i) ASSERT_EQ(gl[i], 0u) << "from frame 202";
        } else if (c.param == 106) {
            RefRamp fader{kUnity, 0, -static_cast<std::int64_t>(kUnity / 1000)};
            for (std::uint32_t i = kChange; i < kSessionFrames; ++i) ASSERT_EQ(gl[i], fader.Next()) << i;
            EXPECT_EQ(gl[kSessionFrames - 1], 0u);
            for (std::uint32_t i = kChange + 1; i < kSessionFrames; ++i) ASSERT_LE(gl[i], gl[i - 1]);
        } else {
            // Block by block: a side ramps only while the other side is at unity.
            RefRamp left{kUnity, PanTable[70], -static_cast<std::int64_t>((kUnity - PanTable[70]) / 1324)};
            RefRamp right{PanTable[100], kUnity, static_cast<std::int64_t>((kUnity - PanTable[100]) / 1324)};
            for (std::uint32_t block = kChange; block < kSessionFrames; block += kFrames) {
                const bool leftMoves = left.current != left.target && right.current == kUnity;
                for (std::uint32_t i = block; i < block + kFrames; ++i)
                    ASSERT_EQ(gl[i], leftMoves ? left.Next() : static_cast<std::uint32_t>(left.current)) << i;
                const bool rightMoves = right.current != right.target && left.current == kUnity;
                for (std::uint32_t i = block; i < block + kFrames; ++i)
                    ASSERT_EQ(gr[i], rightMoves ? right.Next() : static_cast<std::uint32_t>(right.current)) << i;
            }
            for (std::uint32_t i = 0; i < kSessionFrames; ++i) ASSERT_TRUE(gl[i] == kUnity || gr[i] == kUnity) << i;
            EXPECT_EQ(gl[kSessionFrames - 1], PanTable[70]);
            EXPECT_EQ(gr[kSessionFrames - 1], kUnity);
        }
        TearDown();
    }
}

// Track 0 routed by the XY pad alone (no out assign, no send) to the front
// pair of output 1 and the middle pair of output 2, in 24 bits.
static void RoutePadOnlyToFrontAndMiddle(std::int32_t xy, std::int32_t nodeOff) {
    sessionBits = 24;
    mixerStaticParams[0][74] = 0;
    mixerStaticParams[0][46] = 0;
    mixerStaticParams[0][101] = 1;
    mixerStaticParams[0][98] = xy;
    if (nodeOff != 0) mixerStaticParams[0][nodeOff] = 1;
    mixerStaticParams[54][28] = 1;
    mixerStaticParams[55][29] = 1;
    UpdateOutputSelfAssignFlags();
}

// A track panned on the XY pad reaches the front pair of output 1 and the
// middle pair of output 2 by the pad's gains, a node switched off silences
// its side, and the track's own out assigns play no part.
TEST_F(EnginePlay, TheXyPadSetsTheSurroundPairsAndANodeOffSilencesItsSide) {
    const std::uint32_t p0 = PanTable[0], p60 = PanTable[60];
    struct Case {
        const char* name;
        std::int32_t x, y, nodeOff;  // nodeOff: input parameter of the node switched off, or 0
        std::uint32_t frontCommon, frontLeft, frontRight, middleCommon, middleLeft, middleRight;
    } cases[] = {
        {"centre", 160, 160, 0, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity},
        {"top left", 0, 320, 0, kUnity, kUnity, p0, p0, kUnity, p0},
        {"bottom right", 320, 0, 0, p0, p0, kUnity, p0, p0, kUnity},
        {"low middle, left of centre", 60, 100, 0, PanTable[100], kUnity, p60, PanTable[100], kUnity, p60},
        {"centre without LF", 160, 160, 110, kUnity, 0, kUnity, kUnity, kUnity, kUnity},
        {"centre without RC", 160, 160, 114, kUnity, kUnity, kUnity, kUnity, kUnity, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        RoutePadOnlyToFrontAndMiddle((c.x << 16) | c.y, c.nodeOff);
        FillTrack(0, [](std::uint32_t) { return StereoFrame{1 << 22, 1 << 22}; });
        FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
        std::vector<std::int32_t> d1, d2;
        Play([] {}, &d1, &d2);
        // Common gain first, then the side gain, each a Q20 step of the sample.
        const auto through = [](std::uint32_t common, std::uint32_t side) { return Q20(Q20(1 << 22, common), side); };
        const struct {
            const std::vector<std::int32_t>& d;
            std::uint32_t common, left, right;
        } outputs[] = {{d1, c.frontCommon, c.frontLeft, c.frontRight}, {d2, c.middleCommon, c.middleLeft, c.middleRight}};
        for (const auto& o : outputs) {
            for (std::uint32_t i = 0; i < kSessionFrames; i += 97) {
                ASSERT_EQ(o.d[2 * i] >> 8, through(o.common, o.left)) << "left, frame " << i;
                ASSERT_EQ(o.d[2 * i + 1] >> 8, through(o.common, o.right)) << "right, frame " << i;
            }
        }
        TearDown();
    }
}

// At y = 160 the front and middle rows both pass at unity, so while the pad
// moves along x the two pairs carry the same side ramp frame for frame: each
// output of a cycle starts from the side gains the cycle began with.
TEST_F(EnginePlay, AnXyMoveRampsEverySurroundPairAlike) {
    RoutePadOnlyToFrontAndMiddle(0x00A000A0, 0);
    FillTrack(0, [](std::uint32_t) { return StereoFrame{1 << 22, 1 << 22}; });
    FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
    std::vector<std::int32_t> d1, d2;
    Play(
        [] {
            mixerEngineParams[0][98] = (40 << 16) | 160;
            RampLiveGain(0, 98, 0);
        },
        &d1, &d2);
    ASSERT_NE(d1[2 * (kSessionFrames - 1) + 1], d1[2 * kChange + 1]) << "the right side ramped";
    for (std::uint32_t i = 0; i < 2 * kSessionFrames; ++i) ASSERT_EQ(d2[i], d1[i]) << "frame " << i / 2;
}

TEST_F(EnginePlay, SoftClippingLimitsFullScaleOnBothDeviceFormats) {
    struct Case {
        std::uint32_t bits;
        std::int32_t top, bottom;
    };
    const Case cases[] = {{16, 32767, -32767}, {24, 8388607 * 256, -8388607 * 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        SetUp();
        sessionBits = c.bits;
        // Mono mode 2 doubles full scale: stages never clip, the device does.
        mixerStaticParams[0][4] = 2;
        FillTrack(0, [](std::uint32_t i) { return i % 2 ? StereoFrame{-8388608, -8388608} : StereoFrame{8388607, 8388607}; });
        FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
        std::vector<std::int32_t> d1, d2;
        Play([] {}, &d1, &d2);
        for (std::uint32_t i = 0; i < kSessionFrames; ++i) {
            ASSERT_EQ(d1[2 * i], i % 2 ? c.bottom : c.top) << i;
            ASSERT_EQ(d1[2 * i + 1], i % 2 ? c.bottom : c.top) << i;
        }
        TearDown();
    }
}

// Time code as audio on device pair 1: the pair plays the time code alone,
// from the first sample, while the other pair keeps its mix (track 1 through
// the aux return).
TEST_F(EnginePlay, GeneratedTimeCodeIsTheWholeSignalOfItsOutput) {
    FillTrack(0, Pattern);
    FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
    const std::int32_t modeBefore = syncMode;
    syncMode = kSyncGenerateSmpte;
    smpteOutEnabled = syncGenerateActive = 1;
    syncSmpteOutSlot = 0;
    std::vector<std::int32_t> d1, d2;
    Play([] {}, &d1, &d2);
    syncMode = modeBefore;
    smpteOutEnabled = syncGenerateActive = 0;
    syncSmpteOutSlot = -1;
    std::vector<std::int32_t> left;
    for (std::size_t i = 0; i < d1.size(); i += 2) {
        ASSERT_EQ(d1[i], d1[i + 1]);
        left.push_back(d1[i]);
    }
    ASSERT_EQ(left[0], kLtcLevel >> 8);
    const auto frames = ltc::decodeLtc(left);
    ASSERT_GE(frames.size(), 6u);
    for (std::uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(frames[f].frames(), f);
        EXPECT_EQ(frames[f].samples, 1600u);
    }
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < kSessionFrames; ++i)
        if (d2[2 * i] != Clip16(Pattern(i).left)) ++wrong;
    EXPECT_EQ(wrong, 0u);
}

// The texts the transport showed since `from`, oldest first.
std::vector<std::string> MessagesSince(std::int32_t from) {
    std::vector<std::string> out;
    for (std::int32_t i = from; i < engineMessageCount; ++i) out.emplace_back(engineMessageLog[i % kEngineMessageLogSize]);
    return out;
}

using TransportRules = EnginePlay;

TEST_F(TransportRules, AStopWhileIdleDoesNothing) {
    postStopAction = kAfterStopLocate;
    const std::int32_t before = engineMessageCount;
    StopEngine(kStopEndOfPlay);
    RequestEngineStop();
    FinishEngineStop();
    EXPECT_EQ(postStopAction, kAfterStopLocate);
    EXPECT_EQ(engineMessageCount, before);
    EXPECT_EQ(engineState.load(), 0);
    postStopAction = 0;
}

TEST_F(TransportRules, AUserStopDuringAPendingOverrunForcesTheShutdownThenShowsTheOverrun) {
    FillTrack(0, Pattern);
    FillTrack(1, Pattern);
    ASSERT_EQ(StartMultiTrackPlay(kEngineMtPlay), 0);
    ASSERT_NE(engineRunning.load(), 0);
    workerThreads[kTransportClockThread].busy = 1;
    engineStopReason = kStopPlayOverrun;
    const std::int32_t before = engineMessageCount;
    RequestEngineStop();
    workerThreads[kTransportClockThread].busy = 0;
    const std::vector<std::string> shown = MessagesSince(before);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Forcing Engine Shutdown...");
    EXPECT_EQ(shown[1], "Play Buffer OverRun... Data Not Processed Fast Enough!\n\n{Left-Click To Continue}");
    EXPECT_EQ(engineState.load(), 0);
    EXPECT_EQ(engineStopReason.load(), 0);
    EXPECT_EQ(engineRunning.load(), 0);
}

// A stop asked for in the round trip after the loop's end claimed its stop:
// the engine stops and stays stopped, the loop does not start again.
TEST_F(TransportRules, AStopAskedForAfterTheLoopsEndEndsTheLoop) {
    struct Case {
        const char* name;
        void (*stop)();
    };
    const Case cases[] = {
        {"the user's Stop", [] { RequestEngineStop(); }},
        {"a stop without an action (a host's, a show's)", [] { StopEngine(kStopEndOfPlay); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        FillTrack(0, Pattern);
        FillTrack(1, Pattern);
        mtMarks.markBegin = 1024;
        mtMarks.markEnd = 4096;
        ASSERT_EQ(StartMultiTrackPlay(kEngineLoopMarked), 0);
        workerThreads[kTransportClockThread].busy = 1;
        playCursor = loopEnd;
        ShowMtPlayPosition();
        ASSERT_EQ(engineStopReason.load(), kStopEndOfPlay) << "the loop's end claimed the stop";
        c.stop();
        if (engineState.load() != kEngineIdle) FinishEngineStop();  // the mix thread's report
        workerThreads[kTransportClockThread].busy = 0;
        EXPECT_EQ(engineState.load(), kEngineIdle);
        EXPECT_EQ(engineRunning.load(), 0);
        EXPECT_EQ(engineStopReason.load(), kStopNone);
    }
}

TEST_F(TransportRules, TheLoopEndRestartsFromTheLoopStartWithoutAMessage) {
    FillTrack(0, Pattern);
    FillTrack(1, Pattern);
    mtMarks.markBegin = 1024;
    mtMarks.markEnd = 4096;
    mtCursor.playStart = 2000;
    ASSERT_EQ(StartMultiTrackPlay(kEngineLoopMarked), 0);
    EXPECT_EQ(engineState.load(), kEngineLoopMarked);
    // What the position display does at the loop end, then the stop report.
    workerThreads[kTransportClockThread].busy = 1;
    postStopAction = kAfterStopLoopMarked;
    engineStopReason = kStopEndOfPlay;
    const std::int32_t before = engineMessageCount;
    FinishEngineStop();
    workerThreads[kTransportClockThread].busy = 0;
    EXPECT_EQ(engineMessageCount, before);
    EXPECT_EQ(postStopAction, 0);
    EXPECT_EQ(mtCursor.cursor, 1024u);
    EXPECT_EQ(mtCursor.playStart, 1024u);
}

TEST_F(TransportRules, PlayMarkedWithNothingMarkedPlaysTheMultiTrack) {
    FillTrack(0, Pattern);
    FillTrack(1, Pattern);
    ASSERT_EQ(StartMultiTrackPlay(kEnginePlayMarked), 0);
    EXPECT_EQ(engineState.load(), kEngineMtPlay);
}

TEST_F(TransportRules, StartsThatAreRefusedLeaveTheEngineIdleWithTheirText) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* text;  // nullptr: refused without a message
        std::uint32_t cursor;
    };
    const Case cases[] = {
        {"cursor past the session end", [] { mtCursor.playStart = mtCursor.cursor = 10000; }, nullptr, kSessionFrames},
        {"every active track empty", [] { mtEntryCount[0][0] = mtEntryCount[0][1] = 0; },
         "All Active Tracks Are Currently Empty!", 0},
        {"an output that names a submix",
         [] {
             mixerStaticParams[55][5] = 0;
             mixerStaticParams[55][6] = 1;
             UpdateOutputSelfAssignFlags();
         },
         "Output Track 2 Is Assigned To An InValid Destination!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FillTrack(0, Pattern);
        FillTrack(1, Pattern);
        c.arrange();
        const std::int32_t before = engineMessageCount;
        EXPECT_EQ(StartMultiTrackPlay(kEngineMtPlay), 1);
        EXPECT_EQ(engineState.load(), 0);
        EXPECT_EQ(engineRunning.load(), 0);
        EXPECT_EQ(OpenWaveDeviceCount(), 0);
        const std::vector<std::string> shown = MessagesSince(before);
        if (c.text == nullptr) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(mtCursor.cursor, c.cursor);
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], c.text);
        }
        TearDown();
    }
}

// A reason that a worker left while the engine was idle is shown and cleared
// by the next play instead of refusing it without a word.
TEST_F(TransportRules, AStaleStopReasonIsShownAndClearedAndPlayStarts) {
    FillTrack(0, Pattern);
    FillTrack(1, Pattern);
    engineStopReason = kStopSourceUnderrun;
    const std::int32_t before = engineMessageCount;
    ASSERT_EQ(StartMultiTrackPlay(kEngineMtPlay), 0);
    const std::vector<std::string> shown = MessagesSince(before);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Source Buffer UnderRun... Source Data Not Retrieved Fast Enough!\n\n{Left-Click To Continue}");
    EXPECT_EQ(engineState.load(), kEngineMtPlay);
}

TEST_F(TransportRules, TheCpuLoadWindowIsNeverShorterThanAMillisecond) {
    struct Case {
        std::uint32_t frames, cycles, windowMs;
    };
    const Case cases[] = {{16, 1, 1}, {1, 0, 1}, {1024, 10, 213}};
    engineSampleRate = 48000;
    for (const Case& c : cases) {
        cpuMeterCycles = c.cycles;
        PrepareEngineChannels(c.frames, c.frames, 0, 0);
        EXPECT_EQ(cpuLoadWindowMs, c.windowMs) << c.frames << " frames x " << c.cycles;
    }
    cpuMeterCycles = 10;
}

TEST(MixerParameters, StartUpWithoutATemplateLeavesTheKindDefaults) {
    InitMixer();
    const std::int32_t bandFrequencies[5] = {13, 33, 103, 133, 193};
    for (std::int32_t in = 0; in < 48; ++in) {
        const std::int32_t* p = mixerStaticParams[in];
        ASSERT_EQ(p[106], 320);
        ASSERT_EQ(p[104], 160);
        ASSERT_EQ(p[1], 320);
        for (std::int32_t band = 1; band <= 5; ++band) {
            ASSERT_EQ(p[5 + 3 * (5 - band) + 1], bandFrequencies[band - 1]) << "band " << band;
            ASSERT_EQ(p[5 + 3 * (5 - band)], 14);
            ASSERT_EQ(p[5 + 3 * (5 - band) + 2], 30);
        }
        for (std::int32_t n = 0; n < 6; ++n) {
            ASSERT_EQ(p[48 + 5 * n], 1) << "aux " << n + 1 << " post-FX";
            ASSERT_EQ(p[46 + 5 * n], 0);
            ASSERT_EQ(mixerOffsetParams[in][48 + 5 * n], 0) << "the offsets keep the plain default";
        }
        ASSERT_EQ(p[74], 1);
        for (std::int32_t k = 75; k <= 97; ++k) ASSERT_EQ(p[k], 0);
        ASSERT_EQ(p[98], 0x00A000A0);
    }
    for (std::int32_t k = 0; k < 12; ++k) {
        ASSERT_EQ(mixerStaticParams[54 + k][4], 1);
        ASSERT_EQ(mixerStaticParams[54 + k][36], 320);
        ASSERT_EQ(mixerStaticParams[54 + k][34], 160);
        ASSERT_EQ(outputSelfAssigned[k], k == 0 ? 1 : 0) << "outputs 2-12 are submixes into output 1";
    }
    for (const auto& record : mixerAutomationParams)
        for (std::int32_t w : record) ASSERT_EQ(w, -1);
    EXPECT_EQ(mixerStaticParams[0][118], 0) << "nothing past the end marker";
    EXPECT_EQ(kindParamMax[0][98], 0x01400140);
    EXPECT_EQ(kindParamMin[0][6], 1);
}

}  // namespace
