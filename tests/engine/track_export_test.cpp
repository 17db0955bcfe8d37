// Export of tracks and regions as a user runs it: the questions answered,
// the files read back and compared with the material placed in the test.
#include "tests/engine/build_mix_fixture.h"

#include <filesystem>

#include "engine/recording.h"
#include "platform/controls/control_messages.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/dialog_answers.h"
#include "session/mt_edits.h"
#include "views/list_views.h"

namespace {

using namespace bmtest;

// Runs the track and region exports from start to finish with their dialogs scripted in advance. A
// test writes source files, places regions and entries in the session tables, queues the button
// answers and paths, and only then calls the export, since the questions come up inside that call.
// Results are judged from the files on disk, the message texts and the session state left behind.
// Ramp depends only on its count and salt, so a test can build the same material again for
// comparison, while different salts tell sources apart. The region tests also need a list window,
// which their fixture supplies.
std::vector<Frame16> Ramp(std::uint32_t count, std::int32_t salt) {
    std::vector<Frame16> f(count);
    for (std::uint32_t i = 0; i < count; ++i)
        f[i] = {static_cast<std::int16_t>(static_cast<std::int32_t>((i * 37u) % 16000u) - 8000 + salt),
                static_cast<std::int16_t>(5000 - static_cast<std::int32_t>((i * 53u) % 11000u) - salt)};
    return f;
}

// Takes samples from byte 44 on, so it holds only for files whose data starts right after a
// 44-byte header. The loop needs both bytes of a sample: a file of 44 bytes or fewer gives an
// empty vector, and a lone last byte is dropped.
std::vector<std::int16_t> ReadMono16(const std::string& path) {
    const std::vector<std::uint8_t> b = readBytes(path);
    std::vector<std::int16_t> out;
    for (std::size_t at = 44; at + 2 <= b.size(); at += 2) out.push_back(static_cast<std::int16_t>(word16(b, at)));
    return out;
}

class TrackExport : public BuildMixTest {
protected:
    // Yes or No to "Include All Layers?", then the base path.
    void answer(bool allLayers, const std::string& base) {
        plat::queueMessageBoxButton(allLayers ? kAnswerYes : kAnswerNo);
        // The dialog gets the path in the form program() gives, while the checks look for the same
        // file through host().
        plat::queueDialogPath(program(base));
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }
};

TEST_F(TrackExport, AllLayersNameEachLayerWithEntriesOnly) {
    writeWav("src.wav", Ramp(4000, 0), 44100);
    const std::int32_t r = region("src.wav", 0, 4000);
    entry(2, r, 0, 4000, 0);
    // Track and layer count from 0 here but from 1 in the file name, so track 2 with layer 2
    // becomes Track_03_03. Entries sit on layers 0 and 2, which leaves 02 as a gap inside the
    // range and 04 past it.
    entry(2, r, 1000, 5000, 2);
    // A layer other than 0, so that the last check can tell a restored layer from one reset to the
    // first.
    trackLayer[2] = 2;
    answer(true, "Song.wav");
    ExportTracksToSoundFiles(0);
    EXPECT_TRUE(exists("Song_Track_03_01.wav"));
    EXPECT_TRUE(exists("Song_Track_03_03.wav"));
    EXPECT_FALSE(exists("Song_Track_03_02.wav"));
    EXPECT_FALSE(exists("Song_Track_03_04.wav"));
    EXPECT_FALSE(exists("Song_Track_03_01.wpd"));  // the export writes no peaks
    // Layer 3 starts at 1000: its file runs from 0, silence first.
    const std::vector<Frame16> third = readFrames16(host("Song_Track_03_03.wav"));
    ASSERT_EQ(third.size(), 5000u);
    EXPECT_EQ(third[999].left, 0);
    EXPECT_EQ(third[1000].left, Ramp(4000, 0)[0].left);
    EXPECT_EQ(trackLayer[2], 2u);  // the track's own layer comes back
}

TEST_F(TrackExport, MixerProcessingDecidesWhetherAMutedTrackIsHeard) {
    const std::vector<Frame16> source = Ramp(6000, 3);
    writeWav("src.wav", source, 44100);
    entry(0, region("src.wav", 0, 6000), 0, 6000);
    channelLabels[0][0] = '\0';
    // Mute counts only together with the mixer: of the four combinations just {1, 1} is silent,
    // and a muted track exported without the mixer still gives its source frames unchanged.
    struct Case {
        std::int32_t withMixer, muted;
        bool silent;
    } cases[] = {{0, 1, false}, {1, 1, true}, {1, 0, false}, {0, 0, false}};
    // Each pass queues its own answers and writes the same Song_Track_01.wav. The first three
    // cases go from heard to silent to heard, so a file left over from the pass before would fail
    // the comparison.
    for (const Case& c : cases) {
        mixerStaticParams[0][kInParamMute] = c.muted;
        answer(false, "Song.wav");
        ExportTracksToSoundFiles(c.withMixer);
        const std::vector<Frame16> got = readFrames16(host("Song_Track_01.wav"));
        // Silence does not shorten the file: the muted case must still hold 6000 frames, all zero.
        ASSERT_EQ(got.size(), source.size()) << c.withMixer << c.muted;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const Frame16 want = c.silent ? Frame16{0, 0} : source[i];
            wrong += got[i].left != want.left || got[i].right != want.right;
        }
        EXPECT_EQ(wrong, 0u) << "mixer " << c.withMixer << " muted " << c.muted;
    }
    EXPECT_EQ(engineState.load(), kEngineIdle);
}

// The first entry in range is mono, so the whole file is: later stereo
// material is folded as (left >> 1) + (right >> 1).
TEST_F(TrackExport, MonoFirstEntryGivesAMonoFileFoldingLaterStereo) {
    std::vector<Frame16> monoFrames(3000);
    for (std::uint32_t i = 0; i < 3000; ++i) monoFrames[i] = {static_cast<std::int16_t>(i * 7 - 9000), 0};
    writeWav("mono.wav", monoFrames, 44100, true);
    const std::vector<Frame16> stereo = Ramp(2000, 11);
    writeWav("stereo.wav", stereo, 44100);
    entry(0, region("mono.wav", 0, 3000), 0, 3000);
    entry(0, region("stereo.wav", 0, 2000), 3000, 5000);
    answer(false, "Song.wav");
    ExportTracksToSoundFiles(0);
    const std::vector<std::uint8_t> b = readBytes(host("Song_Track_01.wav"));
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(word16(b, 22), 1);  // one channel
    const std::vector<std::int16_t> got = ReadMono16(host("Song_Track_01.wav"));
    ASSERT_EQ(got.size(), 5000u);
    for (std::uint32_t i = 0; i < 3000; i += 499) EXPECT_EQ(got[i], monoFrames[i].left) << i;
    for (std::uint32_t i = 0; i < 2000; i += 97) {
        // The fold is done on samples widened by 8 bits, so halving each side loses nothing before
        // the sum. For i = 0 the sides are -7989 and 4989: widened, halved and added they give
        // -384000, and >> 8 makes that -1500. Halving the 16-bit values first would give -3995 +
        // 2494 = -1501.
        const std::int32_t l = stereo[i].left << 8, r = stereo[i].right << 8;
        EXPECT_EQ(got[3000 + i], static_cast<std::int16_t>(((l >> 1) + (r >> 1)) >> 8)) << i;
    }
}

// The entry covers 1000 to 8000 and the mark 2000 to 60000, so 8000 - 2000 = 6000 frames are
// expected. Timeline 2000 lies 1000 frames into the entry, hence source[1000] comes first and
// source[6999] last, with no silence added up to the mark's end.
TEST_F(TrackExport, MarkPastTheLastEntryEndsWhereTheSourceEnds) {
    const std::vector<Frame16> source = Ramp(7000, 5);
    writeWav("src.wav", source, 44100);
    entry(0, region("src.wav", 0, 7000), 1000, 8000);
    mtMarks.markBegin = 2000;
    mtMarks.markEnd = 60000;
    answer(false, "Song.wav");
    ExportTracksToSoundFiles(0);
    const std::vector<Frame16> got = readFrames16(host("Song_Track_01.wav"));
    ASSERT_EQ(got.size(), 6000u);
    EXPECT_EQ(got[0].left, source[1000].left);
    EXPECT_EQ(got[5999].right, source[6999].right);
}

// The abort poll says yes from its first call, so the source must be long enough for that call to
// come before the end: a complete file would hold 200000 frames of 4 bytes. The abort ends the
// whole run and not just the current track, which is why the second track has no file.
TEST_F(TrackExport, EscKeepsTheFileAndStopsTheExport) {
    writeWav("src.wav", Ramp(200000, 1), 44100);
    const std::int32_t r = region("src.wav", 0, 200000);
    entry(0, r, 0, 200000);
    entry(1, r, 0, 200000);
    pollUserAbort = [] { return 1; };
    answer(false, "Song.wav");
    ExportTracksToSoundFiles(0);
    ASSERT_TRUE(exists("Song_Track_01.wav"));
    EXPECT_FALSE(exists("Song_Track_02.wav"));
    const std::vector<std::uint8_t> b = readBytes(host("Song_Track_01.wav"));
    ASSERT_GT(b.size(), 44u);
    EXPECT_LT(b.size(), 44u + 200000u * 4);
    EXPECT_EQ(word32(b, 40), b.size() - 44);  // the header tells the frames written
    // The size at byte 4 counts everything after itself, so it is the file length less 8 and must
    // shrink together with the data size at byte 40.
    EXPECT_EQ(word32(b, 4), b.size() - 8);
    EXPECT_EQ(engineState.load(), kEngineIdle);
}

// Only the path is asked again after the refusal, not the layer question. That makes two message
// boxes, the layer question and the refusal, and two save dialogs.
TEST_F(TrackExport, TheSessionsOwnNameIsRefusedAndAskedAgain) {
    writeWav("src.wav", Ramp(3000, 2), 44100);
    entry(0, region("src.wav", 0, 3000), 0, 3000);
    // Takes out requests from before the export, so that the counts below cover this run alone.
    plat::takeDialogRequests();
    plat::queueMessageBoxButton(kAnswerNo);
    plat::queueDialogPath(program("TAKE.WAV"));  // the session's name, another case
    plat::queueMessageBoxButton(kAnswerOk);
    plat::queueDialogPath(program("Other.wav"));
    ExportTracksToSoundFiles(0);
    std::vector<std::string> texts;
    std::int32_t saves = 0;
    for (const plat::DialogRequest& q : plat::takeDialogRequests()) {
        if (q.kind == plat::DialogKind::MessageBox) texts.push_back(q.text);
        if (q.kind == plat::DialogKind::Save) ++saves;
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Export Name And/Or Path Must Be Different From Current Session Name And/Or Path!");
    EXPECT_EQ(saves, 2);
    EXPECT_FALSE(exists("TAKE_Track_01.wav"));
    EXPECT_TRUE(exists("Other_Track_01.wav"));
}

// A name that falls on a file the session plays is skipped with the file
// message: the file and its peaks stay as they were.
TEST_F(TrackExport, NeverOverwritesAFileTheSessionUses) {
    writeWav("Song_Track_01.wav", Ramp(3000, 4), 44100);
    entry(0, region("Song_Track_01.wav", 0, 3000), 0, 3000);
    writeWav("other.wav", Ramp(3000, 9), 44100);
    entry(1, region("other.wav", 0, 3000), 0, 3000);
    { std::ofstream(host("Song_Track_01.wpd"), std::ios::binary) << "peaks"; }
    const std::vector<std::uint8_t> before = readBytes(host("Song_Track_01.wav"));
    plat::takeDialogRequests();
    answer(false, "Song.wav");
    ExportTracksToSoundFiles(0);
    EXPECT_EQ(readBytes(host("Song_Track_01.wav")), before);
    EXPECT_EQ(readBytes(host("Song_Track_01.wpd")).size(), 5u);
    EXPECT_TRUE(exists("Song_Track_02.wav"));
    const std::vector<std::string> texts = messageTexts();
    ASSERT_EQ(texts.size(), 2u);
    // rfind with position 0 matches only at the start, so the text may go on after this sentence.
    EXPECT_EQ(texts[1].rfind("Trouble Creating Or Opening File For Write Operation!", 0), 0u);
}

// The Regions list as a plain multiple-selection list when no view made one.
class RegionExport : public BuildMixTest {
protected:
    // A list that already exists is used as it is and ownList stays 0, which tells TearDown that
    // there is nothing of its own to destroy.
    void SetUp() override {
        BuildMixTest::SetUp();
        if (regionsView.listHwnd != 0) return;
        ASSERT_TRUE(plat::registerStandardControls());
        ownList = regionsView.listHwnd = plat::createWindow(
            0, "LISTBOX", "", plat::kStylePopup | plat::kListStyleMultipleSel | plat::kListStyleExtendedSel, 0, 0, 200,
            400, 0, 0, 0, nullptr);
        ASSERT_NE(ownList, 0u);
    }
    // Clears the shared handle along with the window; otherwise the next SetUp would see a nonzero
    // handle and take a destroyed window for a usable list.
    void TearDown() override {
        if (ownList != 0) {
            plat::destroyWindow(ownList);
            regionsView.listHwnd = 0;
        }
        BuildMixTest::TearDown();
    }
    plat::WindowH ownList = 0;
    bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }
    // Position -1 clears every line first, so each call replaces the earlier selection. Regions
    // are looked up by their line in the list, so FillRegionList has to run before this.
    void select(const std::vector<std::int32_t>& regions) {
        plat::sendMessage(regionsView.listHwnd, plat::kListSetSel, 0, plat::LParam(-1));
        for (std::int32_t r : regions) {
            const std::int32_t line = FindRegionListLine(r);
            ASSERT_GE(line, 0);
            plat::sendMessage(regionsView.listHwnd, plat::kListSetSel, 1, plat::LParam(line));
        }
    }
    // Wipes the whole field first so that nothing of a longer old name stays behind the new one;
    // snprintf cuts a name that does not fit and still ends it with a zero.
    static void rename(std::int32_t r, const char* name) {
        std::memset(regionTable[r].name, 0, sizeof regionTable[r].name);
        std::snprintf(regionTable[r].name, sizeof regionTable[r].name, "%s", name);
    }
};

TEST_F(RegionExport, SafeNamesAndTheOverwriteQuestionWithItsCtrlSkip) {
    const std::vector<Frame16> source = Ramp(5000, 6);
    writeWav("src.wav", source, 44100);
    // The regions hold 1000, 500 and 10 frames. The different lengths let the checks below tell
    // which region went into which file.
    const std::int32_t a = region("src.wav", 100, 1100), b = region("src.wav", 2000, 2500), c = region("src.wav", 0, 10);
    rename(a, "Verse: 1/2");
    rename(b, "Chorus?");
    rename(c, "Tag");
    std::filesystem::create_directory(host("out"));
    for (const char* name : {"out/Verse- 1-2.wav", "out/Chorus-.wav", "out/Tag.wav"})
        std::ofstream(host(name), std::ios::binary) << "old";
    FillRegionList();
    select({a, b, c});
    plat::takeDialogRequests();
    // Only the folder of this path counts: the files are named after their regions, and \"any\"
    // appears in none of them.
    plat::queueDialogPath(program("out/any"));
    plat::queueMessageBoxButton(kAnswerYes);  // peak files too
    // The first overwrite is answered with Ctrl held: no more questions.
    plat::testing::keyDown(plat::kVkControl);
    plat::queueMessageBoxButton(kAnswerOk);
    ExportRegionsToSoundFiles();
    plat::testing::keyUp(plat::kVkControl);
    const std::vector<std::string> texts = messageTexts();
    // All three targets exist, yet there is one overwrite question beside the peak question, so
    // the answer given with Ctrl held covered the other two files.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Create ZunVorkel PeakData Files Also?");
    EXPECT_EQ(texts[1].rfind("File Already Exists!", 0), 0u);
    const std::vector<Frame16> verse = readFrames16(host("out/Verse- 1-2.wav"));
    ASSERT_EQ(verse.size(), 1000u);
    EXPECT_EQ(verse[0].left, source[100].left);
    EXPECT_EQ(readFrames16(host("out/Chorus-.wav")).size(), 500u);
    EXPECT_EQ(readFrames16(host("out/Tag.wav")).size(), 10u);
    EXPECT_TRUE(exists("out/Chorus-.wpd"));
    EXPECT_STREQ(lastExportFolder, (program("out") + "\\").c_str());

    // Cancel on the question stops before the file is touched.
    select({a});
    plat::queueDialogPath(program("out/any"));
    plat::queueMessageBoxButton(kAnswerNo);
    plat::queueMessageBoxButton(kAnswerCancel);
    // Puts a four-byte file in place of the one exported above, so that any write before the
    // Cancel would show in its size.
    std::ofstream(host("out/Verse- 1-2.wav"), std::ios::binary) << "kept";
    ExportRegionsToSoundFiles();
    EXPECT_EQ(readBytes(host("out/Verse- 1-2.wav")).size(), 4u);
}

}  // namespace
