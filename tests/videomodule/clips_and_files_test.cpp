// Clips and files: naming, copies, deletion freeing files, the file queries,
// the file-information text and the AVI frame-rate stamp.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/dialogs/dialog_answers.h"
#include "session/byte_order.h"
#include "tests/support/byte_mutator.h"
#include "tests/support/outside_programs.h"
#include "tests/videomodule/module_fixture.h"
#include "videomodule/media_files.h"
#include "videomodule/session_block.h"

namespace vmtest {
namespace {

using namespace ocellar;

// Adds nothing to ModuleTables; deriving from it gives these tests a suite name of their own.
class ClipsAndFiles : public ModuleTables {};

TEST_F(ClipsAndFiles, ClipsAreNamedFromTheirFileTheirNumberOrTheirCopy) {
    const std::string a = file("a.avi");
    const std::int32_t first = clip(a, 0, 9);
    // The second clip has the same file and range as the first, so its name needs a number to stay
    // distinct: "[a.avi]" is followed by "[a.avi] {002}". Both clips share one file record, which
    // is why fileCount stays at 1.
    const std::int32_t second = clip(a, 0, 9);
    EXPECT_EQ(TextOf(clipTable[static_cast<std::size_t>(first)].name, 128), "[a.avi]");
    EXPECT_EQ(TextOf(clipTable[static_cast<std::size_t>(second)].name, 128), "[a.avi] {002}");
    EXPECT_EQ(fileCount, 1);
    // Fixing the counter makes the copies' numbers predictable. A number at the end of a name is
    // replaced, so "X | #003" becomes "X | #009"; a name without one gets it appended. The bar
    // inside "A|B" survives, so the first bar of a name must not be taken for the separator.
    nextClipNumber = 9;
    struct Case {
        const char* name;
        const char* copy;
    } cases[] = {{"X | #003", "X | #009"}, {"X", "X | #009"}, {"A|B | #002", "A|B | #009"}};
    for (const Case& c : cases) EXPECT_EQ(NameCopiedClip(c.name), c.copy);
    EXPECT_FALSE(ClipNameExists(""));
    // The lookup ignores letter case: the stored name is "[a.avi]".
    EXPECT_TRUE(ClipNameExists("[A.AVI]"));

    // A clip made from the edit marks is offered its number.
    viewerEditMode.store(1);
    editFilePath = a;
    nextClipNumber = 1;
    // The answer is queued before the call because the prompt is answered from inside
    // CreateClipFromMarks. The cancel gives -1, yet the recorded request still shows what was
    // offered: nextClipNumber 1, padded to three digits.
    host.answer(1);  // cancelled
    EXPECT_EQ(CreateClipFromMarks(0), -1);
    const auto prompts = host.requestsOf(kRequestTextPrompt);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text0, "Create New Clip");
    EXPECT_EQ(prompts[0].text1, "Clip #001");
}

TEST_F(ClipsAndFiles, DeletingAFilesLastClipFreesTheFile) {
    const std::string a = file("a.avi"), b = file("b.avi");
    // File a gets record 0 because its clip is made first, and the checks below rely on that
    // index. Two clips share file a, so deleting the first must leave the record in use.
    const std::int32_t a1 = clip(a, 0, 9), a2 = clip(a, 10, 19), b1 = clip(b, 0, 9);
    entries({});
    EntryDescription e;
    e.clip = a1;
    e.start = 0;
    ASSERT_EQ(AddEntry(e, true, false, false), 0);
    DeleteClip(a1, 0);
    EXPECT_EQ(fileTable[0].state, kFileUsed);  // a2 still uses it
    EXPECT_EQ(seqCount(), 0);                  // its entry went with it
    DeleteClip(a2, 0);
    // With a2 gone nothing refers to file a. Its record is marked free in place, so b's record
    // keeps its index while fileCount drops from 2 to 1 and clipCount from 3 to 1.
    EXPECT_EQ(fileTable[0].state, kStateFree);
    EXPECT_EQ(fileCount, 1);
    EXPECT_EQ(clipCount, 1);
    EXPECT_EQ(clipTable[static_cast<std::size_t>(b1)].state, kClipUsed);
    // A new file takes the free record.
    clip(file("c.avi"), 0, 1);
    EXPECT_EQ(TextOf(fileTable[0].path, 256), programPath(folder / "c.avi"));
}

TEST_F(ClipsAndFiles, FileQueriesAnswerEndsFreeRecordsAndPaths) {
    VideoFileQuery q{};
    // The commands take their argument through dataPtr: the test writes q.index and RunCommand
    // fills in the other fields of the same object. Assigning q = {} before a query clears old
    // answers without moving q, so the pointer stays good.
    host.block.dataPtr = &q;
    q.index = 0;
    RunCommand(kVideoFileInfo);
    EXPECT_EQ(q.pastEnd, 1);
    const std::string a = file("a.avi");
    clip(a, 0, 9);
    clip(file("b.avi"), 0, 9);
    fileTable[0] = {};
    // Frees record 0 by hand while record 1 stays in use. A query for it must then answer isFree
    // and not pastEnd, since the table still reaches beyond index 0.
    std::fill_n(reinterpret_cast<std::int32_t*>(&fileTable[0]), 98, kStateFree);
    q = {};
    q.index = 0;
    RunCommand(kVideoFileInfo);
    EXPECT_EQ(q.isFree, 1);
    EXPECT_EQ(q.pastEnd, 0);
    q = {};
    q.index = 1;
    RunCommand(kVideoFileInfo);
    EXPECT_EQ(q.path, programPath(folder / "b.avi"));
    EXPECT_EQ(q.notOpen, 0);
    // Closing the streams keeps the record: its query still returns the address of the table
    // entry, and now notOpen is 1 where it was 0.
    CloseFileStreams(1);
    q = {};
    q.index = 1;
    RunCommand(kVideoFileInfo);
    EXPECT_EQ(q.notOpen, 1);
    EXPECT_EQ(q.record, &fileTable[1]);
    EXPECT_EQ(q.recordWord, 0u);
    // The query block doubles as the argument of the next command. Its index is still 1 from the
    // query above, so the new path goes to b's record.
    std::snprintf(q.path, sizeof q.path, "E:\\moved\\b.avi");
    RunCommand(kVideoSetFilePath);
    EXPECT_EQ(TextOf(fileTable[1].path, 256), "E:\\moved\\b.avi");
    const std::string folderText = "F:\\media\\";
    // From here dataPtr points at plain text instead of a query. Repathing swaps the folder and
    // keeps the file name, so "E:\\moved\\b.avi" becomes "F:\\media\\b.avi". The string is a named
    // variable so that it outlives the command.
    host.block.dataPtr = const_cast<char*>(folderText.c_str());
    RunCommand(kVideoRepathFiles);
    EXPECT_EQ(TextOf(fileTable[1].path, 256), "F:\\media\\b.avi");
}

TEST_F(ClipsAndFiles, TheFileInformationReadsLineByLine) {
    // A local record filled by hand and not entered in the tables, so the session counts at the
    // end of the text are 0.
    VideoFileRecord f{};
    std::snprintf(f.path, sizeof f.path, "C:\\clips\\a.avi");
    f.hasVideo = 1;
    f.isDv = 1;
    f.dvType1 = 1;
    // The code is stored low byte first: 64, 76, 73, 64 in hex reads "dvsd".
    f.fourCC = 0x64737664;  // "dvsd"
    f.frameRate = 29.97;
    // 3723.5 seconds is 3600 + 120 + 3.5, printed as 1 hour, 2 minutes and 3.50 seconds.
    f.duration = 3723.5;
    f.totalFrames = 111594;
    f.seeksByFrame = 1;
    f.nativeWidth = 720;
    f.nativeHeight = 480;
    f.renderedWidth = 360;
    f.renderedHeight = 240;
    f.hasAudio = 1;
    f.audioRate = 48000;
    f.audioBits = 16;
    f.audioChannels = 2;
    EXPECT_EQ(FileInfoText(f),
              "C:\\clips\\a.avi\n\nVideo Stream:\nDV Type 1 - Interleaved\nCompression: dvsd\nFrameRate: 29.970"
              "\nTotal Time: 1 Hrs, 2 Mins, 3.50 Secs\nTotal Frames: 111594\nSeeking Mode: By Frames"
              "\nNative Size: 720 x 480\nRendered Size: 360 x 240\nOffSreenSurface Type:\n\nAudio Stream:"
              "\nSampleRate: 48000\nBit Resolution: 16\nChannels: 2\n\nCurrent Session Info:\nFiles: 0\nClips: 0"
              "\nUnused Clips: 0\nCur Layer Sequence Entries: 0");
    // Without a rate and without video the text changes to its image form. The audio section is
    // left out too, although hasAudio is still 1, and the last line has a different label.
    f.frameRate = 0.0;
    f.hasVideo = 0;
    EXPECT_EQ(FileInfoText(f),
              "C:\\clips\\a.avi\n\nImage Stream:\nNone\n\nCurrent Session Info:\nFiles: 0\nClips: 0\nSequence Entries: 0");
}

TEST_F(ClipsAndFiles, TheFileInformationOfADamagedRecordReadsInsideItsFields) {
    // A record comes back from a session as it was stored; a file that no
    // longer opens keeps its stored words.
    VideoFileRecord good{};
    std::snprintf(good.path, sizeof good.path, "C:\\clips\\a.avi");
    good.state = kFileUsed;
    good.hasVideo = good.hasAudio = 1;
    good.frameRate = 25.0;
    good.duration = 4000.0;
    good.totalFrames = 100000;
    struct Case {
        double duration;
        const char* time;
    } cases[] = {
        {-5.0, "Total Time: 0 Hrs, 0 Mins, 0.00 Secs"},
        {std::nan(""), "Total Time: 0 Hrs, 0 Mins, 0.00 Secs"},
        {-HUGE_VAL, "Total Time: 0 Hrs, 0 Mins, 0.00 Secs"},
        {HUGE_VAL, "Total Time: 0 Hrs, 0 Mins, 0.00 Secs"},
        {1e300, "Total Time: 4294967295 Hrs, 59 Mins, 59.00 Secs"},
        {3723.5, "Total Time: 1 Hrs, 2 Mins, 3.50 Secs"},
    };
    // Negative, NaN and infinite durations read as zero time. A finite one too large to count,
    // such as 1e300, stops at 4294967295 hours, the largest 32-bit unsigned value, with 59 minutes
    // and 59 seconds. The last case shows that an ordinary duration is unaffected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        VideoFileRecord f = good;
        f.duration = c.duration;
        EXPECT_NE(FileInfoText(f).find(c.time), std::string::npos) << FileInfoText(f);
    }
    std::uint8_t encoded[sizeof(VideoFileRecord)];
    EncodeFileRecord(good, encoded);
    // The fixed seed repeats the same 400 damaged records on each run, so the round number printed
    // on failure identifies the input. Each round damages a new copy of the encoding, so damage
    // doesn't pile up.
    std::mt19937 rng(0xF11E1Fu);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> bytes(encoded, encoded + sizeof encoded);
        test_support::mutateBytes(bytes, rng);
        // DecodeFileRecord gets a pointer without a length, so the buffer must be exactly one
        // encoded record long whatever the mutation did to its size. Missing bytes are filled with
        // 0xFF.
        bytes.resize(sizeof encoded, 0xFF);
        VideoFileRecord f{};
        DecodeFileRecord(bytes.data(), f);
        // Damage can remove the path's terminator, and the text functions need one inside the
        // field.
        f.path[sizeof f.path - 1] = '\0';
        const std::string text = FileInfoText(f);
        // rfind with position 0 can match at the start alone, so this checks that the text begins
        // with the path.
        ASSERT_EQ(text.rfind(TextOf(f.path, sizeof f.path), 0), 0u) << round;
    }
}

// Makes a small AVI with ffmpeg and reads files back as raw bytes, so that a test can compare a
// file before and after StampAviFile.
class AviStamp : public ModuleTables {
protected:
    std::vector<std::uint8_t> bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // 30000/1001 is about 29.970 frames a second. The -y option overwrites the file, so each call
    // gives an unstamped one. The exit status is checked with EXPECT because ASSERT can't be used
    // in a function that returns a value.
    fs::path ntscFile() {
        const fs::path p = folder / "ntsc.avi";
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=30000/1001 -t 0.5 " + p.string();
        EXPECT_EQ(std::system(command.c_str()), 0);
        return p;
    }
    // The stream header's scale and rate.
    std::pair<std::uint32_t, std::uint32_t> scaleAndRate(const std::vector<std::uint8_t>& b) {
        // Looks for the first "strh" tag. After the 4-byte tag and 4-byte length come 20 bytes of
        // header fields, which puts the scale 28 bytes and the rate 32 bytes past the tag.
        for (std::size_t i = 0; i + 32 <= b.size(); ++i)
            if (std::memcmp(b.data() + i, "strh", 4) == 0) return {LoadLe32(b.data() + i + 28), LoadLe32(b.data() + i + 32)};
        return {0, 0};
    }
};

TEST_F(AviStamp, TheFirstStreamHeaderTakesTheNewRateAndNothingElseChanges) {
    ZV_NEEDS_PROGRAM(zvtest::onPath("ffmpeg"), "ffmpeg");
    // The rate is written in thousandths over a scale of 1000, so 29.97 becomes 29970/1000. Typing
    // 60 gives 30000/1000, which shows that the rate is held at 30 frames a second.
    struct Case {
        const char* typed;
        std::uint32_t rate;
    } cases[] = {{"29.97", 29970}, {"23.976", 23976}, {"60", 30000}};
    for (const Case& c : cases) {
        // Each case needs a new file: the prompt offers the file's present rate, which would no
        // longer be 29.970 after an earlier stamp.
        const fs::path p = ntscFile();
        const std::vector<std::uint8_t> before = bytes(p);
        host.clear();
        host.answerPrompt(0, c.typed);
        EXPECT_EQ(StampAviFile(programPath(p)), 0) << c.typed;
        const auto prompts = host.requestsOf(kRequestTextPrompt);
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].text0, "Set New File FrameRate...");
        EXPECT_EQ(prompts[0].text1, "29.970");
        const std::vector<std::uint8_t> after = bytes(p);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(scaleAndRate(after), std::make_pair(1000u, c.rate)) << c.typed;
        std::size_t changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
        // Scale and rate are two 4-byte words, so at most 8 bytes differ; bytes that already had
        // the new value don't count.
        EXPECT_LE(changed, 8u);
    }
}

TEST_F(AviStamp, ARateThatIsNoNumberOrRoundsToNothingLeavesTheFileAlone) {
    ZV_NEEDS_PROGRAM(zvtest::onPath("ffmpeg"), "ffmpeg");
    const fs::path p = ntscFile();
    const std::vector<std::uint8_t> before = bytes(p);
    // One file serves all the cases because none may write to it. "0.0004" is a positive number,
    // but in thousandths it is 0.4 and rounds to a rate of 0.
    for (const char* typed : {"", "fast", "-5", "0", "nan", "0.0004"}) {
        host.clear();
        host.answerPrompt(0, typed);
        EXPECT_EQ(StampAviFile(programPath(p)), 1) << typed;
        EXPECT_EQ(bytes(p), before) << typed;
    }
}

TEST_F(AviStamp, ADamagedAviIsStampedOnlyInsideItsStreamHeader) {
    ZV_NEEDS_PROGRAM(zvtest::onPath("ffmpeg"), "ffmpeg");
    const fs::path good = ntscFile();
    const std::vector<std::uint8_t> valid = bytes(good);
    const fs::path p = folder / "damaged.avi";
    // Where the walk must find the scale: inside a "strh" chunk that holds it.
    const auto insideAStreamHeader = [](const std::vector<std::uint8_t>& b, std::size_t at) {
        return at >= 28 && at + 8 <= b.size() && std::memcmp(b.data() + at - 28, "strh", 4) == 0 &&
               LoadLe32(b.data() + at - 24) >= 28;
    };
    std::mt19937 rng(0xA71u);
    std::uint64_t stamped = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::uint8_t> before = valid;
        test_support::mutateBytes(before, rng);
        if (round % 3 == 0) {
            // The stream header's length word at the values a damaged file holds.
            for (std::size_t i = 0; i + 8 <= before.size() && i < 65536; ++i)
                if (std::memcmp(before.data() + i, "strh", 4) == 0) {
                    StoreLe32(before.data() + i + 4, std::uint32_t(test_support::interestingWord(rng)));
                    break;
                }
        }
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before StampAviFile opens the file.
        std::ofstream(p, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(before.data()), std::streamsize(before.size()));
        host.clear();
        host.answerPrompt(0, "25");
        plat::clearDialogAnswers();
        // A refusal may show a message box, so an answer is ready in each round; clearing first
        // drops one that an earlier round didn't use.
        plat::queueMessageBoxButton(1);
        const std::int32_t result = StampAviFile(programPath(p));
        plat::takeDialogRequests();
        const std::vector<std::uint8_t> after = bytes(p);
        ASSERT_EQ(after.size(), before.size());
        // These starting values mean "no difference": first stays at the file's size unless some
        // byte changed.
        std::size_t first = after.size(), last = 0;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) first = std::min(first, i), last = i;
        if (result != 0) {
            ASSERT_EQ(first, after.size()) << "a refused file changed";
            continue;
        }
        ++stamped;
        if (first == after.size()) continue;  // it held the same words already
        ASSERT_LT(last - first, 8u);
        std::size_t at = std::string::npos;
        // The first changed byte can lie up to 7 bytes into the pair. If the scale already was
        // 1000, for example, the first difference is in the rate, 4 bytes on. So each start that
        // could cover both first and last is tried, against the bytes as they were before
        // stamping.
        for (std::size_t c = first >= 7 ? first - 7 : 0; c <= first; ++c)
            if (insideAStreamHeader(before, c) && c + 8 > last) at = c;
        ASSERT_NE(at, std::string::npos) << "written at " << first;
        EXPECT_EQ(LoadLe32(after.data() + at), 1000u);
        EXPECT_EQ(LoadLe32(after.data() + at + 4), 25000u);
    }
    // Without this the test would pass even if each round were refused.
    EXPECT_GT(stamped, 0u);
}

TEST_F(AviStamp, AFileThatIsNotAnAviIsLeftAlone) {
    const fs::path p = folder / "not.avi";
    // The tag is "RIFX" where an AVI has "RIFF". The refusal must come before the rate is asked
    // for, hence the check below that no text prompt was requested.
    std::ofstream(p, std::ios::binary) << "RIFX0000WAVEfmt nothing here at all";
    const std::vector<std::uint8_t> before = bytes(p);
    plat::clearDialogAnswers();
    plat::takeDialogRequests();
    plat::queueMessageBoxButton(1);
    EXPECT_EQ(StampAviFile(programPath(p)), 1);
    const auto shown = plat::takeDialogRequests();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Not Proper Avi Format!");
    EXPECT_EQ(shown[0].title, "WARNING!");
    EXPECT_TRUE(host.requestsOf(kRequestTextPrompt).empty());
    EXPECT_EQ(bytes(p), before);
}

}  // namespace
}  // namespace vmtest
