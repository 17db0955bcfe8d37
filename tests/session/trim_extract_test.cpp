// Save-and-trim and extract: which audio is copied where, what the new session
// holds, and that a run which fails leaves every file and the session as they
// were.
#include "mt_edit_fixture.h"

#include <filesystem>
#include <fstream>

#include "mixer/mixer_params.h"
#include "session/peak_files.h"

namespace {

// These tests run save-and-trim and extract on real wave files in a temporary folder and check the
// copied audio, the new session and the files left behind. Each source frame holds a value made
// from its own number, so one sample read from a result tells which source frame landed there.
// Dialog answers are queued before the command runs, in the order in which it asks. The commands
// replace the open session on success, so most tests save "Song.edl" first and compare with it
// afterwards. Failing runs are compared with a snapshot taken just before.
const char* const kAskLayers =
    "Include All Layers?\n(If You Answer NO, Only The Current Top Layer Will Be Included.)";
const char* const kNoRoom = "Trouble Allocating Edl Buffers!";
constexpr std::uint32_t kRate = 48000;
// 48000 frames per second times 0.2 seconds. Every copied span has this much silence before and
// after it.
constexpr std::uint32_t kSilence = 9600;  // 200 ms at 48000

class TrimExtract : public MtEditTest {
protected:
    void SetUp() override {
        MtEditTest::SetUp();
        sessionSampleRate = kRate;
        take = rampWave("take.wav", 100000);
        // Answers "not aborted" to every poll; the test for Esc swaps in its own function for a
        // single run.
        pollUserAbort = [] { return 0; };
    }
    // The abort hook and the channel labels are globals, so they are cleared before the base class
    // tears down the rest.
    void TearDown() override {
        pollUserAbort = nullptr;
        std::memset(channelLabels, 0, sizeof channelLabels);
        MtEditTest::TearDown();
    }
    // 16-bit stereo at 48000 whose frame f holds f % 30000 in both channels.
    std::string rampWave(const std::string& name, std::uint32_t frames) {
        // The header and sizes come from writeWave; only the sample data is overwritten
        // afterwards, so the file length stays the same.
        std::string path = writeWave(name, 3, kRate, frames);
        std::fstream f(hostFolder + "/" + name, std::ios::in | std::ios::out | std::ios::binary);
        // The samples start after the 44-byte header of a canonical wave file.
        f.seekp(44);
        for (std::uint32_t i = 0; i < frames; ++i) {
            // The remainder keeps the value inside the 16-bit range, whose limit is 32767. It
            // repeats every 30000 frames, so frame 42000 reads as 12000, and expected values need
            // the same remainder.
            const std::int16_t v = std::int16_t(i % 30000);
            f.write(reinterpret_cast<const char*>(&v), 2);
            f.write(reinterpret_cast<const char*>(&v), 2);
        }
        return path;
    }
    // The left sample of frame f of a canonical 16-bit stereo file.
    std::int32_t sampleAt(const std::string& name, std::uint32_t frame) const {
        std::ifstream f(hostFolder + "/" + name, std::ios::binary);
        f.seekg(44 + std::streamoff(frame) * 4);
        // Starts at 0, so a read beyond the end of the file returns 0.
        std::int16_t v = 0;
        f.read(reinterpret_cast<char*>(&v), 2);
        return v;
    }
    // Takes everything after the 44-byte header as 4-byte frames, so it holds for files with
    // nothing behind the sample data.
    std::uint32_t framesOf(const std::string& name) const {
        return std::uint32_t((std::filesystem::file_size(hostFolder + "/" + name) - 44) / 4);
    }
    std::int32_t regionOf(const std::string& path, std::uint32_t start, std::uint32_t end, const char* name) {
        std::int32_t index = -1;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used
        // in a function that returns one. On failure the index is -1 unless the call has set it.
        EXPECT_EQ(CreateRegion(path.c_str(), name, start, end, -1, &index), 0);
        return index;
    }
    static std::int32_t place(std::int32_t layer, std::int32_t row, std::uint32_t start, std::int32_t r) {
        return AddMtEntry(layer, row, start, r, 0, 0, 0, -1, -1, -1, -1, -1, 1);
    }
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(hostFolder)) out.push_back(e.path().filename());
        // Directory iteration has no fixed order, so the names are sorted to make the list
        // repeatable.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Files still being written carry "~partial~" in their name. None may remain after a run,
    // whether it succeeded or failed.
    static bool anyPartial(const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.find("~partial~") != std::string::npos; });
    }
    static std::string fileOfRegion(std::int32_t r) {
        // Stored paths use backslashes. Without one, rfind gives npos, and npos + 1 wraps to 0, so
        // the whole string is returned.
        const std::string p = soundFileTable[regionTable[r].file].path;
        return p.substr(p.rfind('\\') + 1);
    }
    // Runs a trim answered by layers (6 Yes, 7 No) and the dialog's name.
    void trim(std::int32_t handleMs, int layers, const std::string& name) {
        // Discards messages from the setup, so that a later messages() call returns just those of
        // this run.
        messages();
        plat::queueMessageBoxButton(layers);
        queueName(name);
        SaveAndTrimSession(handleMs);
    }
    // A name for the next Save dialog, and Yes to its overwrite question when the file exists.
    void queueName(const std::string& name) const {
        plat::queueDialogPath(programPath(name));
        // Existence is tested when the answer is queued, not when the dialog appears, so files
        // must be in place before this call. An answer queued without need would go to the next
        // question instead.
        if (std::filesystem::exists(hostFolder + "/" + name)) plat::queueMessageBoxButton(6);
    }
    // Makes "Song.edl" the current session and clears the modified state, which the commands look
    // at before they start.
    void saveSession() {
        ASSERT_EQ(WriteSessionFile(programPath("Song.edl").c_str(), 1, 0, -1, -1), 0);
        messages();
    }

    std::string take;
};

TEST_F(TrimExtract, TrimCopiesEachUsedRegionWithItsHandlesIntoOneFilePerSource) {
    struct Case {
        std::int32_t handleMs;
        std::uint32_t regionStart, regionEnd;
        std::uint32_t startEdge, endEdge;  // the entry's soft edges in session samples
        std::uint32_t spanStart, spanEnd;  // what of the source is copied
    };
    // A handle of 1000 ms is 48000 frames on each side, limited to the source. Region 20000-30000
    // gives 0-78000, because only 20000 frames precede it; region 90000-95000 gives 42000-100000,
    // where the file ends. In the last case the handle is 0, but the entry's soft edges of 480 and
    // 960 samples still widen the copy.
    const Case cases[] = {
        {1000, 20000, 30000, 0, 0, 0, 78000},            // only 20000 frames precede it
        {0, 20000, 30000, 0, 0, 20000, 30000},
        {500, 50000, 60000, 0, 0, 26000, 84000},
        {1000, 90000, 95000, 0, 0, 42000, 100000},        // the file ends 5000 after it
        {0, 50000, 60000, 480, 960, 50000 - 480, 60000 + 960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handleMs);
        SCOPED_TRACE(c.regionStart);
        ResetEditTables();
        // The results of the previous case must go, or the Save dialog would ask about overwriting
        // and the message list would no longer hold just the layer question.
        std::filesystem::remove(hostFolder + "/take_Trim.wav");
        std::filesystem::remove(hostFolder + "/Song_Trim.edl");
        const std::int32_t r = regionOf(take, c.regionStart, c.regionEnd, "Take");
        ASSERT_EQ(AddMtEntry(0, 0, 1000, r, 0, 0, 0, std::int32_t(c.startEdge), std::int32_t(c.endEdge), -1, -1, -1, 1),
                  0);
        // No entry uses this region, so the trimmed session must not contain it; regionCount is 1
        // afterwards.
        const std::int32_t unused = regionOf(take, 0, 100, "Unused");
        (void)unused;
        saveSession();
        const std::vector<std::uint8_t> oldSession = bytesOf("Song.edl"), oldTake = bytesOf("take.wav");
        trim(c.handleMs, 6, "Song_Trim.edl");
        EXPECT_EQ(messages(), std::vector<std::string>{kAskLayers});
        EXPECT_EQ(std::string(sessionPath), programPath("Song_Trim.edl"));
        EXPECT_EQ(sessionModified, 0);
        EXPECT_EQ(bytesOf("Song.edl"), oldSession);
        EXPECT_EQ(bytesOf("take.wav"), oldTake);
        EXPECT_FALSE(anyPartial(filesInFolder()));
        ASSERT_EQ(regionCount, 1);
        ASSERT_EQ(soundFileCount, 1);
        const std::int32_t kept = mtEntryLists[0][0][0].region;
        EXPECT_EQ(fileOfRegion(kept), "take_Trim.wav");
        // The region begins after the leading silence and its handle. In the first case that is
        // 9600 + 20000 = 29600, and the new file has 9600 + 78000 + 9600 = 97200 frames.
        const std::uint32_t landed = kSilence + (c.regionStart - c.spanStart);
        EXPECT_EQ(regionTable[kept].start, landed);
        EXPECT_EQ(regionTable[kept].end, landed + (c.regionEnd - c.regionStart));
        EXPECT_EQ(framesOf("take_Trim.wav"), kSilence + (c.spanEnd - c.spanStart) + kSilence);
        EXPECT_EQ(sampleAt("take_Trim.wav", kSilence), std::int32_t(c.spanStart % 30000));
        EXPECT_EQ(sampleAt("take_Trim.wav", landed), std::int32_t(c.regionStart % 30000));
        // The last frame before the copied span is still silence, which pins the start of the
        // audio to the exact frame.
        EXPECT_EQ(sampleAt("take_Trim.wav", kSilence - 1), 0);
        EXPECT_EQ(spans(0), (std::vector<Span>{{1000, 1000 + c.regionEnd - c.regionStart}}));
    }
}

TEST_F(TrimExtract, TrimWithoutAllLayersDropsTheOtherLayersAndTheirRegions) {
    const std::string other = rampWave("other.wav", 20000);
    const std::int32_t shared = regionOf(take, 0, 1000, "Shared");
    const std::int32_t hidden = regionOf(other, 0, 1000, "Hidden");
    ASSERT_EQ(place(0, 0, 0, shared), 0);
    ASSERT_EQ(place(0, 3, 5000, shared), 0);
    ASSERT_EQ(place(1, 0, 0, hidden), 0);
    saveSession();
    // The answer 7 is No: only the current layer of each track is kept. Layer 1 held the only use
    // of other.wav, so that file is not copied at all.
    trim(0, 7, "Song_Trim.edl");
    EXPECT_EQ(regionCount, 1);
    EXPECT_EQ(soundFileCount, 1);
    EXPECT_EQ(mtEntryCount[1][0], 0);
    EXPECT_EQ(fileOfRegion(mtEntryLists[0][3][0].region), "take_Trim.wav");
    // Both entries shared one region before the trim and share one after it, so the audio they
    // have in common is copied only once.
    EXPECT_EQ(mtEntryLists[0][0][0].region, mtEntryLists[0][3][0].region);
    // Copied once: the file holds the region and its silence once.
    EXPECT_EQ(framesOf("take_Trim.wav"), 2 * kSilence + 1000);
    EXPECT_FALSE(std::filesystem::exists(hostFolder + "/other_Trim.wav"));
    // The layer clear was stored as an undo state of the session it came from.
    const std::vector<std::uint8_t> index = bytesOf("Song.u00");
    const std::string label = "_Clr-MTEntries";
    EXPECT_NE(std::search(index.begin(), index.end(), label.begin(), label.end()), index.end());
}

TEST_F(TrimExtract, AFailedTrimLeavesEveryFileAndTheSessionAsTheyWere) {
    struct Case {
        const char* what;
        bool escape;             // Esc during the second copy
        bool sessionUsesTarget;  // the session's own files include a trim destination
    };
    const Case cases[] = {
        {"cancelled with Esc", true, false},
        {"a destination that is a file of the session", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetEditTables();
        const std::string second = rampWave("second.wav", 20000);
        // queueName answers Yes to overwriting the session file, yet neither old file may change
        // unless the whole run succeeds.
        writeBytes("take_Trim.wav", {1, 2, 3, 4});  // an earlier trim's file, not this session's
        writeBytes("Song_Trim.edl", {5, 6, 7});
        std::string own;
        // second.wav would be trimmed into "second_Trim.wav", which this session is itself using
        // as a source. Writing there would destroy audio that the session still needs, so the run
        // must fail.
        if (c.sessionUsesTarget) own = rampWave("second_Trim.wav", 5000);
        ASSERT_EQ(place(0, 0, 0, regionOf(take, 100, 2000, "A")), 0);
        // With the answer No, this layer is dropped during the trim. The failed run has to bring
        // it back, which is why the snapshot also takes track 2 on layer 1.
        ASSERT_EQ(place(1, 2, 0, regionOf(take, 0, 50, "OtherLayer")), 0);
        ASSERT_EQ(place(0, 1, 0, regionOf(second, 10, 900, "B")), 0);
        if (c.sessionUsesTarget) {
            ASSERT_EQ(place(0, 4, 0, regionOf(own, 0, 100, "C")), 0);
        }
        saveSession();
        // Added after the save, so it exists only in memory. A restore from "Song.edl" alone would
        // lose it, and the session must still count as modified at the end.
        ASSERT_EQ(add(6, 0, regionOf(take, 0, 10, "Unsaved")), 0);
        const std::vector<std::uint8_t> ownBytes = c.sessionUsesTarget ? bytesOf("second_Trim.wav") : std::vector<std::uint8_t>{};
        struct Snapshot {
            std::vector<std::vector<Span>> tracks;
            std::vector<std::string> files;
            std::int32_t regions;
        };
        // Collects the spans of tracks 0 to 7 on layer 0 and of track 2 on layer 1, the sound-file
        // paths in table order, and the region count. Comparing paths in order also shows that the
        // records return to their old slots.
        auto snapshot = [&] {
            Snapshot s{{}, {}, regionCount};
            for (std::int32_t t = 0; t < 8; ++t) s.tracks.push_back(spans(t, 0));
            s.tracks.push_back(spans(2, 1));
            for (std::int32_t i = 0; i < soundFileCount; ++i) s.files.push_back(soundFileTable[i].path);
            return s;
        };
        const Snapshot before = snapshot();
        // Static, so that the lambda below can use it without a capture; a lambda with a capture
        // could not be stored in a plain function pointer. It is set back to 0 for each case.
        static std::int32_t polls;
        polls = 0;
        // The first poll lets the run go on and later ones abort it, so the run stops after work
        // has begun and has something to undo.
        if (c.escape) pollUserAbort = [] { return ++polls > 1 ? 1 : 0; };
        trim(500, 7, "Song_Trim.edl");
        pollUserAbort = [] { return 0; };
        const std::vector<std::string> shown = messages();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), kNoRoom);
        const Snapshot after = snapshot();
        EXPECT_EQ(after.tracks, before.tracks);
        EXPECT_EQ(after.files, before.files);
        EXPECT_EQ(after.regions, before.regions);
        EXPECT_EQ(sessionModified, 1);
        EXPECT_EQ(std::string(sessionPath), programPath("Song.edl"));
        EXPECT_EQ(bytesOf("take_Trim.wav"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
        EXPECT_EQ(bytesOf("Song_Trim.edl"), (std::vector<std::uint8_t>{5, 6, 7}));
        if (c.sessionUsesTarget) {
            EXPECT_EQ(bytesOf("second_Trim.wav"), ownBytes);
        }
        EXPECT_FALSE(anyPartial(filesInFolder()));
        // The restored session reads its files again.
        for (std::int32_t i = 0; i < soundFileCount; ++i) EXPECT_NE(soundFileTable[i].streamHandle, kMissingFileHandle);
    }
}

// Adds the extract command to the trim helpers. Extract asks two questions before the file name:
// whether to include all layers, and whether to move the start to zero.
class Extract : public TrimExtract {
protected:
    // Answers for layers, zero, then the dialog names in turn.
    void extract(int layers, int zero, const std::vector<std::string>& names) {
        messages();
        plat::queueMessageBoxButton(layers);
        plat::queueMessageBoxButton(zero);
        // More than one name may be queued, for a run in which the first is refused and the dialog
        // comes up again.
        for (const std::string& n : names) queueName(n);
        ExtractSession(0);
    }
};

TEST_F(Extract, UnmarkedWritesOneFilePerTrackNamedByItsLabelOrNumber) {
    const std::int32_t a = regionOf(take, 1000, 2000, "A");
    const std::int32_t b = regionOf(take, 5000, 5500, "B");
    ASSERT_EQ(place(0, 2, 0, a), 0);
    ASSERT_EQ(place(0, 2, 4000, b), 0);
    // Region a was met first on track 2, so its audio goes into that track's file and track 7
    // refers to it there. No file is made for track 7.
    ASSERT_EQ(place(0, 7, 100, a), 0);  // shared with track 2: copied there only
    ASSERT_EQ(place(2, 9, 300, b), 0);  // another layer, same region
    std::snprintf(channelLabels[9], 24, "%s", "Vocals");
    regionOf(take, 0, 10, "Unused");
    saveSession();
    extract(6, 7, {"Song_Extract.edl"});
    EXPECT_EQ(messages(), (std::vector<std::string>{kAskLayers, "Move Start Position to Zero On The TimeLine?"}));
    EXPECT_EQ(std::string(sessionPath), programPath("Song_Extract.edl"));
    EXPECT_EQ(spans(2), (std::vector<Span>{{0, 1000}, {4000, 4500}}));
    EXPECT_EQ(spans(7), (std::vector<Span>{{100, 1100}}));
    EXPECT_EQ(spans(9, 2), (std::vector<Span>{{300, 800}}));
    EXPECT_EQ(regionCount, 2);
    // File names count tracks from 1, so track index 2 becomes "Track_03".
    EXPECT_EQ(fileOfRegion(mtEntryLists[0][2][0].region), "Song_Extract_Track_03.wav");
    EXPECT_EQ(fileOfRegion(mtEntryLists[0][7][0].region), "Song_Extract_Track_03.wav");
    // Region b also belongs to track 2's file, so the label "Vocals" on track 9 names no file
    // here, even though the entry is on another layer.
    EXPECT_EQ(fileOfRegion(mtEntryLists[2][9][0].region), "Song_Extract_Track_03.wav");
    EXPECT_FALSE(std::filesystem::exists(hostFolder + "/Song_Extract_Track_08.wav"));
    EXPECT_FALSE(std::filesystem::exists(hostFolder + "/Song_Extract_Vocals.wav"));
    // Two regions with silence on both sides of each: 4 * 9600 + 1500 = 39900 frames.
    EXPECT_EQ(framesOf("Song_Extract_Track_03.wav"), 4 * kSilence + 1000 + 500);
    EXPECT_EQ(sampleAt("Song_Extract_Track_03.wav", regionTable[mtEntryLists[0][2][0].region].start), 1000);
    EXPECT_FALSE(anyPartial(filesInFolder()));

    // A track of its own region takes its label.
    ResetEditTables();
    ASSERT_EQ(place(0, 9, 300, regionOf(take, 7000, 7100, "V")), 0);
    // Makes "Song.edl" current again. After the first extract the current session was
    // "Song_Extract.edl", and extract refuses the session's own name.
    saveSession();
    extract(6, 7, {"Song_Extract.edl"});
    EXPECT_EQ(fileOfRegion(mtEntryLists[0][9][0].region), "Song_Extract_Vocals.wav");
}

TEST_F(Extract, AMarkSplitsAtBothEdgesAndMoveToZeroBringsTheRestToTheStart) {
    const std::int32_t a = regionOf(take, 0, 10000, "A");
    ASSERT_EQ(place(0, 0, 0, a), 0);
    ASSERT_EQ(place(0, 0, 20000, regionOf(take, 20000, 21000, "Late")), 0);
    ASSERT_EQ(place(0, 1, 6000, regionOf(take, 25000, 28000, "B")), 0);
    saveSession();
    struct Case {
        int zero;
        std::vector<Span> track0, track1;
    };
    // The marks 4000 to 8000 cut entry 0-10000 to 4000-8000 and entry 6000-9000 to 6000-8000; the
    // late entry falls outside and is dropped. Moving to zero subtracts the mark begin of 4000
    // from both, so the tracks keep their distance of 2000.
    const Case cases[] = {
        {7, {{4000, 8000}}, {{6000, 8000}}},
        {6, {{0, 4000}}, {{2000, 4000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zero);
        // The previous case left its extracted session open, so the original is read again and the
        // marks are set afterwards.
        ASSERT_EQ(ReadSessionFile(programPath("Song.edl").c_str()), 0);
        mtMarks.markBegin = 4000;
        mtMarks.markEnd = 8000;
        extract(6, c.zero, {"Cut.edl"});
        EXPECT_EQ(std::string(sessionPath), programPath("Cut.edl"));
        EXPECT_EQ(spans(0), c.track0);
        EXPECT_EQ(spans(1), c.track1);
        // Track 0 was cut 4000 frames into a region that starts at source frame 0, so its audio
        // begins at frame 4000. Track 1's entry starts inside the marks and keeps its source start
        // of 25000.
        EXPECT_EQ(sampleAt("Cut_Track_01.wav", regionTable[mtEntryLists[0][0][0].region].start), 4000);
        EXPECT_EQ(sampleAt("Cut_Track_02.wav", regionTable[mtEntryLists[0][1][0].region].start), 25000);
        // The wave files are removed so that the second case has to write its own and cannot pass
        // on the first one's audio.
        std::filesystem::remove(hostFolder + "/Cut_Track_01.wav");
        std::filesystem::remove(hostFolder + "/Cut_Track_02.wav");
    }
}

TEST_F(Extract, AsksToSaveFirstAndRefusesTheSessionsOwnName) {
    ASSERT_EQ(place(0, 0, 0, regionOf(take, 0, 1000, "A")), 0);
    saveSession();
    // "Song.edl" exists, so the dialog first asks about overwriting it and only then refuses it as
    // the session's own name. The second name is new and raises no question.
    extract(6, 7, {"Song.edl", "Other.edl"});
    EXPECT_EQ(messages(), (std::vector<std::string>{kAskLayers, "Move Start Position to Zero On The TimeLine?",
                                                    "File Already Exists!\nWould You Like To Overwrite The Existing File?\n\n",
                                                    "Extract Session Name Must Be Different From Current Session Name!"}));
    EXPECT_EQ(std::string(sessionPath), programPath("Other.edl"));

    // A changed session must be saved first; Cancel, or a save that fails, stops.
    ASSERT_EQ(ReadSessionFile(programPath("Song.edl").c_str()), 0);
    ASSERT_EQ(add(3, 0, regionOf(take, 0, 10, "New")), 0);
    // 2 is Cancel and 1 is OK. Cancel has to come first, because the OK round overwrites
    // sessionPath with a folder that does not exist. Both rounds leave the session modified, so
    // the second asks to save again without further setup.
    for (int answer : {2, 1}) {
        SCOPED_TRACE(answer);
        messages();
        plat::queueMessageBoxButton(6);
        plat::queueMessageBoxButton(7);
        plat::queueMessageBoxButton(answer);
        // A path whose folder is gone: the save fails.
        if (answer == 1) std::snprintf(sessionPath, sizeof sessionPath, "%s", programPath("gone/Song.edl").c_str());
        ExtractSession(0);
        const std::vector<std::string> shown = messages();
        // A failed save may add messages of its own, so only the first three are counted on.
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown[2], "You Must Save The Current Session File Before Continuing!");
        EXPECT_EQ(std::string(sessionPath), programPath(answer == 1 ? "gone/Song.edl" : "Song.edl"));
        EXPECT_EQ(sessionModified, 1);
        // All three queued answers were used, so the run got as far as the save question, and no
        // name dialog was answered.
        EXPECT_EQ(plat::queuedDialogAnswers(), 0u);
        EXPECT_FALSE(std::filesystem::exists(hostFolder + "/Song_Extract.edl"));
    }
}

}  // namespace
