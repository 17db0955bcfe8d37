// Build Mix run as a user runs it: the command, its setup window answered
// from inside its own loop, the files it writes read back byte by byte and
// compared with the mix the test computes.
#include "tests/engine/build_mix_fixture.h"

#include <algorithm>

#include "app/locks.h"
#include "app/main_window.h"
#include "session/mt_edits.h"
#include "session/undo.h"

namespace {

using namespace bmtest;

// Runs BuildMix from end to end and checks the finished file against a mix worked out in the test.
// A typical test writes source files from Pattern, places them as track entries through the
// fixture, and queues its answers on an InsideLoop before it calls BuildMix. That order matters,
// because BuildMix opens its setup window and runs a loop of its own, so nothing after the call
// executes until the build is over. The results are then read back from disk and from the session
// tables, which are globals shared with the code under test.
Frame16 Pattern(std::uint32_t i, std::uint32_t salt) {
    // Left runs from -10000 to 9999 and right from -5999 to 6000; frame 0 with salt 1 is (131 -
    // 10000, 6000 - 1) = (-9869, 5999). One such track doubled plus another still fits in 16 bits.
    return {static_cast<std::int16_t>(((i * 7919u + salt * 131u) % 20000u) - 10000),
            static_cast<std::int16_t>(6000 - static_cast<std::int32_t>((i * 104729u + salt) % 12000u))};
}

std::vector<Frame16> PatternFrames(std::uint32_t count, std::uint32_t salt) {
    std::vector<Frame16> f(count);
    for (std::uint32_t i = 0; i < count; ++i) f[i] = Pattern(i, salt);
    return f;
}

class BuildMixRun : public BuildMixTest {};

TEST_F(BuildMixRun, ConvertedBuildHasExactLengthHeaderAndTheProgramsPeaks) {
    // 441000 frames at 44100 Hz last 10 seconds, so the build at 48000 Hz must hold exactly 480000
    // frames.
    writeWav("src.wav", PatternFrames(441000, 1), 44100);
    entry(0, region("src.wav", 0, 441000), 0, 441000);
    buildMixRate = 48000;
    InsideLoop inside;
    const std::string expected = program("Take_Mix.wav");
    // The path check has to sit in the queued answer, since it looks at the setup window's state
    // before OK is pressed.
    inside.then([expected] {
        EXPECT_STREQ(buildMixSetup.paths[0], expected.c_str());  // one pair: no suffix
        pressOk();
    });
    BuildMix(-1, -1);
    EXPECT_EQ(inside.pending(), 0u);
    EXPECT_EQ(engineState.load(), kEngineIdle);
    const std::vector<std::uint8_t> wav = readBytes(host("Take_Mix.wav"));
    ASSERT_EQ(wav.size(), 44u + 480000u * 4);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(word32(wav, 4), 36u + 480000u * 4);
    EXPECT_EQ(word16(wav, 20), 1);      // PCM
    EXPECT_EQ(word16(wav, 22), 2);      // stereo
    EXPECT_EQ(word32(wav, 24), 48000u);
    EXPECT_EQ(word16(wav, 32), 4);
    EXPECT_EQ(word16(wav, 34), 16);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(word32(wav, 40), 480000u * 4);

    const std::vector<std::uint8_t> peaks = readBytes(host("Take_Mix.wpd"));
    // One 4-byte peak record stands for 256 frames: 480000 / 256 = 1875.
    ASSERT_EQ(peaks.size(), 1875u * 4);
    // The program's own peak build of the finished file.
    const std::string rebuilt = program("rebuilt.wpd");
    plat::FileH out = plat::createFile(rebuilt, plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
    ASSERT_NE(out, plat::kInvalidFile);
    StartPeakReducer(1, out, 3, 0);
    // Feeds the sample data past the 44-byte header in blocks of 65536 bytes, with the last
    // argument 1 on the final block alone. The 1920000 bytes make 29 full blocks and one of 19456.
    for (std::size_t at = 44; at < wav.size(); at += 65536) {
        const std::size_t n = std::min<std::size_t>(65536, wav.size() - at);
        ReducePeakBlock(1, wav.data() + at, static_cast<std::uint32_t>(n), at + n == wav.size() ? 1 : 0);
    }
    plat::closeHandle(out);
    EXPECT_EQ(readBytes(host("rebuilt.wpd")), peaks);
}

// Two tracks, track 1 playing its second layer, a soft edge, and track 0's
// aux send coming back through its return: the built file is the sum, frame
// for frame.
TEST_F(BuildMixRun, SessionRateBuildEqualsTheComputedMix) {
    // The soft edge lies before the entry, so b is heard from frame 1500 and reads its source from
    // frame 1000 - 500 = 500. The region start must stay at or above the edge length for that
    // index not to wrap below zero.
    constexpr std::uint32_t kLength = 30000, kA = 2000, kLin = 500, kRegionStart = 1000;
    writeWav("a.wav", PatternFrames(kLength, 1), 44100);
    writeWav("b.wav", PatternFrames(kLength, 2), 44100);
    writeWav("c.wav", PatternFrames(kLength, 3), 44100);
    entry(0, region("a.wav", 0, kLength), 0, kLength);
    // Layer 0 of track 1 does not play; layer 1 does, with a soft start.
    entry(1, region("c.wav", 0, kLength), 0, kLength, 0);
    entry(1, region("b.wav", kRegionStart, kRegionStart + 20000), kA, kA + 20000, 1, kLin);
    trackLayer[1] = 1;
    mixerStaticParams[0][45] = 320;  // aux 1 at unity
    mixerStaticParams[0][46] = 1;
    mixerStaticParams[48][15] = 1;  // its return to output 1
    InsideLoop inside;
    inside.then(pressOk);
    BuildMix(-1, -1);
    const std::vector<Frame16> built = readFrames16(host("Take_Mix.wav"));
    ASSERT_EQ(built.size(), kLength);

    const std::vector<Frame16> a = PatternFrames(kLength, 1), b = PatternFrames(kLength, 2);
    // The fade-in starts at 0 a soft edge before the entry and adds its step every frame.
    std::uint32_t interval = 1;
    while (std::uint64_t{525337} * interval / kLin < 5) interval += 5;
    // The expected gain below steps on every frame, which holds only for an interval of 1; here
    // 525337 / 500 is already above 5.
    ASSERT_EQ(interval, 1u);
    // 525337 / 500 is 1050, so the step is 1051. The gain is 525500 at the entry's own start,
    // about half of full, and reaches the 0x100000 cap 998 frames into the edge, at frame 2498.
    const std::int64_t step = 525337 / kLin + 1;
    std::size_t wrong = 0;

    for (std::uint32_t t = 0; t < kLength && wrong < 5; ++t) {
        // Track 0 counts twice, once direct and once through the aux return at unity. The shift by
        // 8 lifts 16-bit samples to the 24-bit scale the sum is kept in.
        std::int64_t l = 2 * (std::int64_t{a[t].left} << 8), r = 2 * (std::int64_t{a[t].right} << 8);
        if (t >= kA - kLin && t < kA + 20000) {
            const Frame16 s = b[kRegionStart + t - kA];
            const std::int64_t g = std::min<std::int64_t>((t - (kA - kLin)) * step, 0x100000);
            l += ((std::int64_t{s.left} << 8) * g) >> 20;
            r += ((std::int64_t{s.right} << 8) * g) >> 20;
        }
        const auto clip = [](std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v >> 8, -32767, 32767)); };
        if (built[t].left != clip(l) || built[t].right != clip(r)) {
            ADD_FAILURE() << "frame " << t << ": " << built[t].left << "," << built[t].right << " expected " << clip(l) << ","
                          << clip(r);
            ++wrong;
        }
    }
}

TEST_F(BuildMixRun, MarkedAreaPastTheLastEntryRendersSilenceToTheMarkEnd) {
    writeWav("src.wav", PatternFrames(10000, 1), 44100);
    entry(0, region("src.wav", 0, 10000), 0, 10000);
    // The marks span 12000 frames, of which the source covers 6000: built frame 0 is source frame
    // 4000, built frame 5999 is source frame 9999, and the rest has no entry under it.
    mtMarks.markBegin = 4000;
    mtMarks.markEnd = 16000;
    InsideLoop inside;
    inside.then(pressOk);
    BuildMix(-1, -1);
    const std::vector<Frame16> built = readFrames16(host("Take_Mix.wav"));
    ASSERT_EQ(built.size(), 12000u);
    const std::vector<Frame16> src = PatternFrames(10000, 1);
    EXPECT_EQ(built[0].left, src[4000].left);
    EXPECT_EQ(built[5999].right, src[9999].right);
    EXPECT_TRUE(std::all_of(built.begin() + 6000, built.end(), [](Frame16 f) { return f.left == 0 && f.right == 0; }));
}

// Output 2 drives the second device pair: two files, on the hot row and the row below.
TEST_F(BuildMixRun, TwoPairsToTheHotTrackGoOnTheHotRowAndTheRowBelow) {
    writeWav("src.wav", PatternFrames(8000, 1), 44100);
    entry(0, region("src.wav", 0, 8000), 0, 8000);
    mixerStaticParams[0][75] = 1;
    mixerStaticParams[55][5] = 1;
    UpdateOutputSelfAssignFlags();
    // BuildMix gets this row as its second argument and the second pair takes the next one, so the
    // tracks are trackOrder[4] and trackOrder[5].
    hotTrack.hotRow = 4;
    InsideLoop inside;
    inside.then([] {
        EXPECT_EQ(buildMixSetup.used[0], 1);
        EXPECT_EQ(buildMixSetup.used[1], 1);
        pressOk();
    });
    BuildMix(-1, hotTrack.hotRow);
    for (std::int32_t k = 0; k < 2; ++k) {
        const std::int32_t track = trackOrder[4 + k];
        char name[32];
        std::snprintf(name, sizeof name, "Take_Mix_Track%02d .wav", track + 1);
        EXPECT_EQ(readFrames16(host(name)).size(), 8000u) << name;
        ASSERT_EQ(mtEntryCount[trackLayer[track]][track], 1) << "row " << 4 + k;
        const MtEntry& e = mtEntryLists[trackLayer[track]][track][0];
        EXPECT_EQ(e.start, 0u);
        EXPECT_EQ(e.end, 8000u);
        EXPECT_EQ(regionTable[e.region].start, 0u);
        EXPECT_EQ(regionTable[e.region].timeStamp, 0);
        EXPECT_EQ(buildMixPath[k][0], '\0');  // named anew next time
    }
}

TEST_F(BuildMixRun, AppendingMakesTheRegionOverTheAppendedFramesOnly) {
    writeWav("src.wav", PatternFrames(6000, 1), 44100);
    entry(0, region("src.wav", 0, 6000), 0, 6000);
    {
        InsideLoop inside;
        inside.then(pressOk);
        BuildMix(-1, -1);
    }
    const std::int32_t row = 3, track = trackOrder[row];
    // Naming the existing file here is what makes the second build meet it and ask; a hot-track
    // build would otherwise take a name with a track suffix.
    std::snprintf(buildMixPath[0], 260, "%s", program("Take_Mix.wav").c_str());
    plat::queueMessageBoxButton(kAnswerNo);  // append
    {
        InsideLoop inside;
        inside.then(pressOk);
        BuildMix(-1, row);
    }
    EXPECT_EQ(readFrames16(host("Take_Mix.wav")).size(), 12000u);
    ASSERT_EQ(mtEntryCount[trackLayer[track]][track], 1);
    const MtEntry& e = mtEntryLists[trackLayer[track]][track][0];
    // The file holds 6000 old frames followed by 6000 new ones, so the region starts at 6000, not
    // 0.
    EXPECT_EQ(regionTable[e.region].start, 6000u);
    EXPECT_EQ(regionTable[e.region].end, 12000u);
    EXPECT_EQ(std::string(pendingUndoLabel), "_BuildMix-To-Cur-HotTrack");
}

TEST_F(BuildMixRun, EscInAHotTrackBuildStillPlacesThePartRendered) {
    writeWav("src.wav", PatternFrames(100000, 1), 44100);
    entry(0, region("src.wav", 0, 100000), 0, 100000);
    static std::int32_t polls;
    polls = 0;
    // Reports an abort from the 40th poll on, so that some frames are written before the build
    // ends.
    pollUserAbort = [] { return ++polls >= 40 ? 1 : 0; };
    const std::int32_t row = 2, track = trackOrder[row];
    InsideLoop inside;
    inside.then(pressOk);
    BuildMix(-1, row);
    const std::size_t frames = readFrames16(host("Take_Mix_Track03 .wav").c_str()).size();
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, 100000u);
    ASSERT_EQ(mtEntryCount[trackLayer[track]][track], 1);
    EXPECT_EQ(mtEntryLists[trackLayer[track]][track][0].end, frames);
}

TEST_F(BuildMixRun, LayerPromptTakesOneToFour) {
    writeWav("src.wav", PatternFrames(3000, 1), 44100);
    entry(0, region("src.wav", 0, 3000), 0, 3000);
    struct Case {
        const char* typed;
        std::uint32_t layer;
    };
    // The prompt counts layers from 1 while the tables count from 0. A typed 0 is raised to 1 and
    // lands in layer 0, 9 is lowered to 4 and lands in layer 3, and 2 lands in layer 1.
    for (const Case c : {Case{"0", 0}, Case{"9", 3}, Case{"2", 1}}) {
        const std::int32_t row = 5, track = trackOrder[row];
        InsideLoop inside;
        const std::string typed = c.typed;
        inside.then([typed] {
            EXPECT_EQ(std::string(noticeText).find("(1 - 4)") != std::string::npos ||
                          std::string(noticeTitle).find("Select Destination Layer...") != std::string::npos,
                      true);
            plat::testing::typeText(typed);
            plat::testing::pressKey(plat::kVkReturn);
        });
        // The second answer waits for the setup window to exist, since the layer prompt comes
        // first.
        inside.then(pressOk, [] { return buildMixSetupHwnd != 0; });
        BuildMix(-6, row);
        EXPECT_EQ(mtEntryCount[c.layer][track], 1) << c.typed;
        // The region-cache thread walks these lists under the lock.
        std::lock_guard<plat::Lock> hold(editDataLock);
        // Empties the track in all four layers before the next case. The count and the end mark
        // are reset together, and a layer may have no list yet.
        for (std::uint32_t l = 0; l < 4; ++l) {
            mtEntryCount[l][track] = 0;
            if (mtEntryLists[l][track] != nullptr) mtEntryLists[l][track][0].type = kTableEnd;
        }
    }
}

TEST_F(BuildMixRun, RefusalsComeInTheirOrderWithTheirTexts) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int32_t row;
        const char* text;
    };
    const Case cases[] = {
        {"return row", [] { trackOrder[1] = 50, trackOrder[50] = 1; }, 1, "Sequence Entries May Only Be Placed On Input Tracks!"},
        {"live input", [] { mixerStaticParams[0][0] = 1; }, -1,
         "No Live Device Inputs Allowed In A Build Mix Operation!"},
        {"no output", [] { mixerStaticParams[0][74] = 0; }, -1, "No Active Track Is Assigned To A Valid Output!"},
        {"xy", [] { mixerStaticParams[54][28] = 1; }, -1,
         "There Are Active XY-Pan Assigned Outputs With No Active XY-Pan Assigned Inputs!"},
        {"empty", [] {
             std::lock_guard<plat::Lock> hold(editDataLock);
             mtEntryCount[0][0] = 0;
             mtEntryLists[0][0][0].type = kTableEnd;
             mixerStaticParams[48][15] = 1;  // a return still feeds output 1
         },
         -1,
         "All Active Tracks Are Currently Empty!"},
        {"marks past the end", [] { mtMarks.markBegin = 5000, mtMarks.markEnd = 6000; }, -1,
         "All Active Tracks Are Currently Empty Within Marked Range!"},
    };
    writeWav("src.wav", PatternFrames(3000, 1), 44100);
    const std::int32_t r = region("src.wav", 0, 3000);
    for (const Case& c : cases) {
        InitMixer();
        for (std::int32_t i = 0; i < kMtTrackCount; ++i) trackOrder[i] = i;
        mtMarks = MarkedArea{};
        {
            std::lock_guard<plat::Lock> hold(editDataLock);
            // Without this the entry added next would pile up behind the one left by the previous
            // case.
            mtEntryCount[0][0] = 0;
        }
        entry(0, r, 0, 3000);
        c.arrange();
        UpdateOutputSelfAssignFlags();
        // The result is dropped on purpose, so that the list read after the build holds that
        // build's text alone.
        messageTexts();
        // No answer is queued, because each refusal has to come before the setup window opens.
        BuildMix(-1, c.row);
        const std::vector<std::string> texts = messageTexts();
        ASSERT_EQ(texts.size(), 1u) << c.name;
        EXPECT_EQ(texts[0], c.text) << c.name;
        EXPECT_EQ(engineState.load(), kEngineIdle) << c.name;
    }
}

TEST_F(BuildMixRun, BuildMixToFxRunsAtTheSessionRate) {
    writeWav("src.wav", PatternFrames(5000, 1), 44100);
    entry(0, region("src.wav", 0, 5000), 0, 5000);
    // A rate other than the session's, so the check for 44100 after the build shows that it was
    // replaced.
    buildMixRate = 96000;
    InsideLoop inside;
    inside.then([] {
        EXPECT_EQ(buildMixSetup.mode, kBuildMixSetupFx);
        pressOk();
    });
    BuildMixToFx();
    EXPECT_EQ(buildMixRate, 44100);
    EXPECT_EQ(inside.pending(), 0u);
    EXPECT_FALSE(std::filesystem::exists(host("Take_Mix.wav")));
}

// Any stop reason during a render ends it as Esc does, with its text.
TEST_F(BuildMixRun, AStopReasonEndsTheBuildWithItsText) {
    writeWav("src.wav", PatternFrames(100000, 1), 44100);
    entry(0, region("src.wav", 0, 100000), 0, 100000);
    static std::int32_t polls;
    polls = 0;
    pollUserAbort = [] {
        // Sets the reason once and still returns 0, so the build ends through the stop reason and
        // not through the user's abort.
        if (++polls == 10) engineStopReason = kStopRateOutOfRange;
        return 0;
    };
    const std::int32_t before = engineMessageCount;
    InsideLoop inside;
    inside.then(pressOk);
    // The click that closes the notice.
    inside.then([] { plat::postMessage(noticeHwnd, plat::kMsgLButtonDown, 0, 0); }, [] { return noticeHwnd != 0; });
    BuildMix(-1, -1);
    EXPECT_EQ(engineStopReason.load(), kStopNone);
    ASSERT_EQ(engineMessageCount, before + 1);
    // The log is used as a ring, so the message count from before the build, modulo its size, is
    // the slot the new text went into.
    EXPECT_STREQ(engineMessageLog[before % kEngineMessageLogSize], "VariSpeed/Rate Conversion Is Out Of Range!");
    const std::size_t frames = readFrames16(host("Take_Mix.wav")).size();
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, 100000u);
}

}  // namespace
