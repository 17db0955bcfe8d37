// Conversion of the edit file's range to DV and extraction of its audio: the
// DV file holds one 120000-byte frame per frame of the range, each the
// picture of its source frame; the WAV file holds the source's samples (DV
// sound too, from a raw file and from a Type-1 file converted from it); a
// destination the session reads is refused before anything is touched; the
// parts of a run are numbered.
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/file.h"
#include "platform/media/media_layer.h"
#include "tests/videomodule/avi_chunks.h"
#include "tests/videomodule/dv_sound.h"
#include "tests/videomodule/media_decode.h"
#include "tests/videomodule/module_fixture.h"
#include "videomodule/conversion.h"
#include "videomodule/frame_rings.h"
#include "videomodule/module_startup.h"
#include "videomodule/viewer_prefs.h"

namespace vmtest {
namespace {

using namespace ocellar;

// Mean absolute difference of two BGR0 pictures of one size.
double Difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // Pictures that can't be compared, such as an empty one from a failed decode, get a huge
    // difference instead of 0, so they can't pass as a match. For the others the unused fourth
    // byte of each pixel is skipped, and the sum is divided by three bytes per pixel.
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size() / 4 * 3);
}

// Prepares the media layer, settings and frame rings that a job needs. A test opens an edit file
// with its marks, starts a job, and must let finish() run it to its end before reading the output.
class Conversion : public ModuleTables {
protected:
    void SetUp() override {
        ModuleTables::SetUp();
        plat::startMediaLayer();
        // These settings are module-wide variables that tests change, so they are given known
        // values before each test.
        sampleRate = 48000;
        bitsPerSample = 16;
        SetDefaultViewerPrefs();
        viewerSettings = ViewerSettings{};
        viewerPrefs.editModeAudio = 0;
        viewerPrefs.dvDecoderResolution = 1000;
        screenMetrics.width = 640;
        screenMetrics.height = 480;
        MakeFrameRings();
        ResetFrameRings();
        plat::clearDialogAnswers();
    }
    void TearDown() override {
        // A failed ASSERT leaves a test early, perhaps with a write limit set or a job still
        // running. The limit is lifted and both kinds of job are ended before the edit file is
        // closed and the rings are freed.
        plat::failWritesPast("", 0);
        EndConversion();
        EndAudioExtraction();
        {
            ModuleHold hold(moduleLock);
            CloseVideoFile(false);
        }
        FreeFrameRings();
        ModuleTables::TearDown();
    }
    // The marks are frame numbers and both ends count: 3 to 12 is ten frames. They are stored
    // after the file has been opened. A failed ASSERT here leaves this helper but not the calling
    // test.
    void openEdit(const std::string& key, std::int32_t in, std::int32_t out) {
        ModuleHold hold(moduleLock);
        ASSERT_EQ(OpenVideoOrImageFile(programPath(MediaFixturePath(key)).c_str(), false), 0);
        viewerEditMode.store(1);
        editInMark.store(in);
        editOutMark.store(out);
    }
    // The mp4 clip's frames in to out converted to DV in a file of the folder, started.
    fs::path startDvConversion(std::int32_t in, std::int32_t out, const char* name) {
        // Returns once the job has started, not when it is done, so the file at the returned path
        // is incomplete until finish() has returned true.
        openEdit("mp4", in, out);
        viewerSettings.customVideoCodec = "DV Video Encoder";
        const fs::path path = folder / name;
        EXPECT_EQ(StartConversion(2, true, programPath(path)), 0);
        return path;
    }
    // Lets the graph's events in until the job has ended.
    bool finish() {
        // The job's end is noticed by HandleConversionEvents, which this loop has to call; waiting
        // on conversionActive alone would not do. The 30-second limit turns a job that hangs into
        // a failed test. Conversions and audio extractions both end this way.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (conversionActive.load() != 0) {
            HandleConversionEvents();
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

TEST_F(Conversion, AnMpeg4RangeBecomesOneDvFramePerFrameEachItsSourcesPicture) {
    ZV_NEEDS_FFMPEG();
    const fs::path out = startDvConversion(3, 12, "range.avi");
    ASSERT_TRUE(finish());
    EXPECT_EQ(warnings(), std::vector<std::string>{"Conversion Complete!"});
    std::vector<std::string> streams;
    std::int32_t frames = 0;
    for (const AviChunk& c : MoviChunks(out, &streams)) {
        EXPECT_EQ(c.data.size(), 120000u);
        // Adds 1 for a picture chunk and 0 for another, so frames counts pictures.
        frames += c.id == "00dc";
    }
    EXPECT_EQ(streams, std::vector<std::string>{"vids"});
    // Frames 3 to 12 inclusive make ten. This is an ASSERT because the loop below decodes as many
    // frames as were counted.
    ASSERT_EQ(frames, 10);
    const std::string source = MediaFixturePath("mp4");
    for (int i = 0; i < frames; ++i) {
        SCOPED_TRACE(i);
        int w = 0, h = 0, sw = 0, sh = 0;
        const std::vector<std::uint8_t> made = DecodeFrame(out.string(), i, &w, &h);
        EXPECT_EQ(w, 720);
        EXPECT_EQ(h, 480);
        // Output frame i comes from source frame 3 + i, so 0 pairs with 3 and 9 with 12. DV is
        // lossy, hence a limit on the mean difference instead of equality. The neighbours compared
        // below lie two frames away, so a conversion shifted that far would fail.
        const double own = Difference(made, DecodeFrame(source, 3 + i, &sw, &sh));
        EXPECT_LT(own, 12.0);
        // Nearer its own source frame than to the frames beside it.
        EXPECT_LT(own, Difference(made, DecodeFrame(source, 3 + i + 2, &sw, &sh)));
        if (i >= 2) {
            EXPECT_LT(own, Difference(made, DecodeFrame(source, 3 + i - 2, &sw, &sh)));
        }
    }
}

TEST_F(Conversion, ADestinationTheSessionReadsIsRefusedBeforeAnythingIsTouched) {
    ZV_NEEDS_FFMPEG();
    // No edit file is open yet, so this call is refused for want of a source.
    EXPECT_EQ(StartConversion(2, true, programPath(folder / "none.avi")), 1);
    EXPECT_EQ(warnings(), std::vector<std::string>{"No Edit Mode Source File Present!"});
    const fs::path copy = folder / "source.avi";
    // Works on a copy in the test's folder, since the file is offered as its own destination and a
    // mistake would overwrite it.
    fs::copy_file(MediaFixturePath("avi"), copy);
    {
        ModuleHold hold(moduleLock);
        ASSERT_EQ(OpenVideoOrImageFile(programPath(copy).c_str(), false), 0);
    }
    viewerEditMode.store(1);
    const auto before = fs::file_size(copy);
    const auto stamp = fs::last_write_time(copy);
    // Drops the warning of the first call, so that the loop at the end sees just those of the
    // refused destinations.
    host.clear();
    // Another letter case names the same file.
    std::string upper = programPath(copy);
    // The cast is needed because toupper is undefined for negative values, which a plain char may
    // hold.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& p : {programPath(copy), upper}) {
        EXPECT_EQ(StartConversion(2, true, p), 1);
        // The save dialog asks before the file is chosen; yes is answered.
        plat::queueDialogPath(p);
        plat::queueMessageBoxButton(6);
        EXPECT_EQ(ExtractAudio(false, "", 0), 1);
    }
    EXPECT_EQ(fs::file_size(copy), before);
    EXPECT_EQ(fs::last_write_time(copy), stamp);
    // A refused start must not leave a job marked as running.
    EXPECT_EQ(conversionActive.load(), 0);
    for (const std::string& w : warnings()) EXPECT_EQ(w, "Source And Destination Files Must Be Different!");
}

TEST_F(Conversion, ExtractedAudioHoldsTheSourcesSamples) {
    ZV_NEEDS_FFMPEG();
    openEdit("avi", 0, 49);
    const fs::path out = folder / "sound.wav";
    plat::queueDialogPath(out.string());
    ASSERT_EQ(ExtractAudio(false, "", 0), 0);
    ASSERT_TRUE(finish());
    std::ifstream in(out, std::ios::binary);
    std::vector<std::uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    // The header takes 44 bytes and its last word, at offset 40, is the length of the samples that
    // follow.
    EXPECT_EQ(Le32(&wav[40]), wav.size() - 44);
    const std::vector<std::uint8_t> source = LibrarySound(MediaFixturePath("avi"));
    // The sizes must agree before std::equal runs, because it reads as many bytes from the WAV as
    // the source has.
    ASSERT_EQ(wav.size() - 44, source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), wav.begin() + 44));
}

// A destination that fills up ends the job with its message instead of
// "Conversion Complete!", and what it holds is whole: a WAV of the first
// samples, an AVI of the first frames.
TEST_F(Conversion, ADestinationThatCanTakeNoMoreEndsTheJobWithItsMessage) {
    ZV_NEEDS_FFMPEG();
    const std::vector<std::uint8_t> sound = LibrarySound(MediaFixturePath("avi"));
    ASSERT_GT(sound.size(), 8000u);
    struct Case {
        const char* name;
        std::uint64_t room;
    };
    // The WAV gets room for its header and half of the sound. In the AVI a frame takes 120008
    // bytes, an 8-byte chunk header and 120000 of data, so the extra 60000 bytes are too few for a
    // fourth: three whole frames must remain.
    const Case cases[] = {{"part.wav", 44 + sound.size() / 2}, {"part.avi", 2060 + 3 * 120008 + 60000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clear();
        const fs::path out = folder / c.name;
        // The limit is set before the job starts, so it covers the output from the first byte.
        plat::failWritesPast(programPath(out), c.room);
        if (out.extension() == ".wav") {
            openEdit("avi", 0, 49);
            plat::queueDialogPath(out.string());
            ASSERT_EQ(ExtractAudio(false, "", 0), 0);
        } else {
            openEdit("mp4", 0, 12);
            viewerSettings.customVideoCodec = "DV Video Encoder";
            ASSERT_EQ(StartConversion(2, true, programPath(out)), 0);
        }
        ASSERT_TRUE(finish());
        plat::failWritesPast("", 0);
        EXPECT_EQ(warnings(), std::vector<std::string>{"Trouble Writing File!"});
        std::ifstream in(out, std::ios::binary);
        std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(b.size(), 44u);
        if (out.extension() == ".wav") {
            // Both length words must fit the shortened file: the one at offset 4 counts what
            // follows the first 8 bytes, the one at 40 the samples after the header. The samples
            // kept are the beginning of the source's sound.
            EXPECT_EQ(Le32(&b[4]), b.size() - 8);
            EXPECT_EQ(Le32(&b[40]), b.size() - 44);
            EXPECT_LT(b.size() - 44, sound.size());
            EXPECT_TRUE(std::equal(b.begin() + 44, b.end(), sound.begin()));
        } else {
            std::int32_t frames = 0;
            for (const AviChunk& ch : MoviChunks(out, nullptr)) frames += ch.id == "00dc";
            EXPECT_EQ(frames, 3);
            EXPECT_TRUE(AviIsWhole(out));
        }
    }
}

// A DV destination with room for every frame but not for the index ends with
// the same message, not "Conversion Complete!", and keeps its frames.
TEST_F(Conversion, ADestinationWithNoRoomForItsIndexEndsTheJobWithItsMessage) {
    ZV_NEEDS_FFMPEG();
    viewerSettings.customVideoCodec = "DV Video Encoder";
    const fs::path whole = folder / "whole.avi";
    // A first run without a limit measures a complete file; the second, with the same edit file
    // and marks, is then cut off exactly where the index would begin.
    openEdit("mp4", 0, 12);
    ASSERT_EQ(StartConversion(2, true, programPath(whole)), 0);
    ASSERT_TRUE(finish());
    EXPECT_EQ(warnings(), std::vector<std::string>{"Conversion Complete!"});
    ASSERT_TRUE(MainHeaderOf(whole).indexed);
    const std::uint32_t pictures = ChunkCount(whole, "00dc");
    // The index is one chunk at the end: an 8-byte header and 16 bytes for each chunk it lists.
    // For 13 chunks that is 8 + 16 * 13 = 216 bytes.
    const std::uintmax_t withoutIndex = fs::file_size(whole) - 8 - 16 * std::uintmax_t(MoviChunks(whole, nullptr).size());

    host.clear();
    const fs::path out = folder / "noindex.avi";
    plat::failWritesPast(programPath(out), withoutIndex);
    ASSERT_EQ(StartConversion(2, true, programPath(out)), 0);
    ASSERT_TRUE(finish());
    plat::failWritesPast("", 0);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Trouble Writing File!"});
    // The limit is the last size still allowed, so the data in front of the index fits exactly and
    // none of the index is written.
    EXPECT_EQ(fs::file_size(out), withoutIndex);
    EXPECT_EQ(ChunkCount(out, "00dc"), pictures);
    EXPECT_TRUE(AviIsWhole(out));
    EXPECT_FALSE(MainHeaderOf(out).indexed) << "no index is claimed";
}

TEST_F(Conversion, DvSoundSurvivesConversionToTypeOneAndExtractionFromIt) {
    ZV_NEEDS_FFMPEG();
    const std::string raw = MediaFixturePath("dv");
    const std::vector<std::uint8_t> source = LibrarySound(raw);
    // The comparisons below need this: wavData gives an empty result for a missing or short file,
    // which would equal an empty source.
    ASSERT_FALSE(source.empty());
    const auto wavData = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::vector<std::uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return wav.size() > 44 ? std::vector<std::uint8_t>(wav.begin() + 44, wav.end()) : std::vector<std::uint8_t>{};
    };
    // Raw DV has no container around its frames, so the file's size divided by 120000 is the frame
    // count. The out mark is inclusive and therefore one less.
    const std::int32_t frames = std::int32_t(fs::file_size(raw) / 120000);
    openEdit("dv", 0, frames - 1);
    const fs::path fromRaw = folder / "raw.wav";
    plat::queueDialogPath(fromRaw.string());
    ASSERT_EQ(ExtractAudio(false, "", 0), 0) << (warnings().empty() ? "" : warnings().back());
    ASSERT_TRUE(finish());
    // Compared inside EXPECT_TRUE so that a failure doesn't print both sample buffers.
    EXPECT_TRUE(wavData(fromRaw) == source);

    viewerSettings.customVideoCodec = "DV Video Encoder";
    const fs::path typeOne = folder / "type1.avi";
    // The edit file and marks are still those of the raw DV file. In the result sound and picture
    // share one "iavs" stream, so there is one chunk per frame and no separate audio chunks.
    ASSERT_EQ(StartConversion(1, false, programPath(typeOne)), 0);
    ASSERT_TRUE(finish());
    std::vector<std::string> streams;
    EXPECT_EQ(MoviChunks(typeOne, &streams).size(), std::size_t(frames));
    EXPECT_EQ(streams, std::vector<std::string>{"iavs"});
    // The sound is read back in two ways, through LibrarySound and through SplitterSound, and both
    // must give the samples of the raw file.
    EXPECT_TRUE(LibrarySound(typeOne.string()) == source);
    EXPECT_TRUE(SplitterSound(typeOne.string()) == source);

    {
        ModuleHold hold(moduleLock);
        // Makes the converted file the edit file, so the last extraction reads the Type-1 sound
        // instead of the raw file's. The marks are stored again for the newly opened file.
        ASSERT_EQ(OpenVideoOrImageFile(programPath(typeOne).c_str(), false), 0);
    }
    editInMark.store(0);
    editOutMark.store(frames - 1);
    const fs::path fromTypeOne = folder / "type1.wav";
    plat::queueDialogPath(fromTypeOne.string());
    ASSERT_EQ(ExtractAudio(false, "", 0), 0);
    ASSERT_TRUE(finish());
    EXPECT_TRUE(wavData(fromTypeOne) == source);
}

// An out mark at the last frame a word counts (a loaded clip's may be):
// the conversion runs to the file's end without its stop frame wrapping.
TEST_F(Conversion, AnOutMarkAtTheLastFrameAWordCountsConvertsToTheFilesEnd) {
    ZV_NEEDS_FFMPEG();
    const fs::path out = startDvConversion(3, 2147483647, "to_end.avi");
    const std::int32_t fileFrames = editTotalFrames;
    // One past the out mark would wrap to a negative number, so the stop frame stays at
    // 2147483647. The file's end then stops the job, and the count is the file's frames less the
    // three before the in mark.
    EXPECT_EQ(teeStopFrame.load(), 2147483647);
    ASSERT_TRUE(finish());
    EXPECT_EQ(warnings(), std::vector<std::string>{"Conversion Complete!"});
    std::int32_t frames = 0;
    for (const AviChunk& c : MoviChunks(out, nullptr)) frames += c.id == "00dc";
    EXPECT_EQ(frames, fileFrames - 3);
}

TEST_F(Conversion, AMultiTrackRunPlacesEachEntrysAudioAsNumberedParts) {
    ZV_NEEDS_FFMPEG();
    const fs::path clipFile = folder / "take.avi";
    fs::copy_file(MediaFixturePath("avi"), clipFile);
    // Three clips of one file, ten frames each and placed 20 frames apart, leave gaps in the
    // layer. So the run needs three pieces instead of one continuous file.
    for (std::int32_t start : {0, 20, 40}) {
        EntryDescription e;
        e.clip = clip(programPath(clipFile), 0, 9);
        e.start = start;
        ASSERT_EQ(AddEntry(e, true, false, false), 0);
    }
    host.sessionPath = programPath(folder / "song.edl");
    inputTrackCount = 4;
    hotTrack = 1;
    // Equal marks: the whole layer.
    host.block.markBegin = host.block.markEnd = 0;
    // One path is queued for the whole run: the first piece uses it, and the names of the later
    // ones are made from it.
    plat::queueDialogPath(programPath(folder / "song_AudioExtract.wav"));
    ASSERT_EQ(ExtractAudioToMt(), 0);
    // Each piece is a job of its own, and ContinueAudioExtraction either starts the next or ends
    // the run, so it is called after finish(). The cap of five rounds keeps a run that doesn't end
    // from looping forever; the check after the loop then fails.
    for (int piece = 0; piece < 5 && extractToMtState != 0; ++piece) {
        ASSERT_TRUE(finish());
        ContinueAudioExtraction();
    }
    EXPECT_EQ(extractToMtState, 0);
    std::vector<std::string> placed;
    for (const Request& r : host.requestsOf(kRequestAddFile)) {
        placed.push_back(r.text0);
        // The request carries the track for the file, here the hot track set above.
        EXPECT_EQ(r.value, 1);
    }
    EXPECT_EQ(placed, (std::vector<std::string>{programPath(folder / "song_AudioExtract.wav"),
                                                programPath(folder / "song_AudioExtract_001.wav"),
                                                programPath(folder / "song_AudioExtract_002.wav")}));
    for (const char* name : {"song_AudioExtract.wav", "song_AudioExtract_001.wav", "song_AudioExtract_002.wav"})
        EXPECT_GT(fs::file_size(folder / name), 44u) << name;
    const std::vector<std::string> shown = warnings();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Audio Extraction Complete!");
}

// A loaded entry may start anywhere before the marks: its piece is cut
// there without its in frame wrapping, and the run still ends.
TEST_F(Conversion, AMultiTrackRunCutsAnEntryStartingFarBeforeTheMarks) {
    ZV_NEEDS_FFMPEG();
    const fs::path clipFile = folder / "take.avi";
    fs::copy_file(MediaFixturePath("avi"), clipFile);
    EntryDescription e;
    e.clip = clip(programPath(clipFile), 0, 9);
    e.start = 0;
    ASSERT_EQ(AddEntry(e, true, false, false), 0);
    // Written straight into the table, as a loaded session might hold it. The lowest 32-bit value
    // is spelled as a subtraction because 2147483648 doesn't fit an int.
    seqTable()[0].start = -2147483647 - 1;
    host.sessionPath = programPath(folder / "song.edl");
    inputTrackCount = 4;
    hotTrack = 1;
    host.block.markBegin = 1600 * 5;
    host.block.markEnd = 1600 * 8;
    plat::queueDialogPath(programPath(folder / "song_AudioExtract.wav"));
    ASSERT_EQ(ExtractAudioToMt(), 0);
    // The distance from the entry's start to the marks is more than a 32-bit frame number can
    // hold, so the in mark stops at the largest value instead of wrapping to a negative frame.
    EXPECT_EQ(editInMark.load(), 2147483647);
    for (int piece = 0; piece < 3 && extractToMtState != 0; ++piece) {
        ASSERT_TRUE(finish());
        ContinueAudioExtraction();
    }
    EXPECT_EQ(extractToMtState, 0);
}

TEST_F(Conversion, AMultiTrackRunNeedsAnInputHotTrack) {
    // With two input tracks, hot track 5 lies outside them, and the run is refused with a warning.
    inputTrackCount = 2;
    hotTrack = 5;
    EXPECT_EQ(ExtractAudioToMt(), 1);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Destination HotTrack Must Be An Input Track!"});
}

TEST_F(Conversion, LaterPartsOfARunAreNumberedAndAnExistingOneIsAskedFor) {
    std::string base = programPath(folder / "song_AudioExtract.wav");
    struct Case {
        std::int32_t part;
        const char* name;
    };
    // The number has three digits and goes before the extension. The same base is used for each
    // part, and the numbers don't pile up: part 2 gives "_002", not "_001_002". No dialog answer
    // is queued because none of these files exists.
    for (const Case& c : {Case{1, "song_AudioExtract_001.wav"}, Case{2, "song_AudioExtract_002.wav"},
                          Case{12, "song_AudioExtract_012.wav"}}) {
        std::string destination;
        ASSERT_EQ(PromptAudioDestination(base, c.part, destination), 0);
        EXPECT_EQ(destination, programPath(folder / c.name));
    }
    std::ofstream(folder / "song_AudioExtract_003.wav") << "taken";
    // Empties the record of dialogs, so that the count below covers the next call alone.
    plat::takeDialogRequests();
    // Part 3 already exists, so a dialog asks for another name instead of overwriting it.
    // Cancelling that dialog makes the call return 1.
    plat::queueDialogCancel();
    std::string destination;
    EXPECT_EQ(PromptAudioDestination(base, 3, destination), 1);
    const auto asked = plat::takeDialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "File Exists...Set New Audio Destination File");
}

}  // namespace
}  // namespace vmtest
