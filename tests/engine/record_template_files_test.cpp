// Record template files byte for byte: the file three meters make, reading it
// back, the files that are refused whole (and leave the template as it was),
// a file without gaps, a missing file, and a failed write that keeps the old
// file; and the two session chunks that carry the same template.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/safe_save.h"
#include "engine/recording.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "app/main_window.h"
#include "session/session_file.h"
#include "tests/app/app_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteBytes(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
// Reads four bytes, lowest first. The top byte is made unsigned before the shift so that FF there
// does not overflow a signed int; FF FF FF FF comes out as -1. The caller makes sure that at + 3
// is inside b.
std::int32_t Word(const Bytes& b, std::size_t at) {
    return std::int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24);
}
void PutWord(Bytes& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
}
// The field is 16 bytes, filled up with zeros. Both tags used here have 15 characters, which
// leaves one zero at the end; more than 16 would write past the field.
void PutTag(Bytes& b, const char* tag) {
    char field[16] = {};
    std::memcpy(field, tag, std::strlen(tag));
    b.insert(b.end(), field, field + 16);
}

// A template file as another writer may have made it.
Bytes MakeFile(const char* magic, std::int32_t version, std::int32_t count,
               const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs, const std::vector<std::int32_t>* gaps) {
    // The header is 256 bytes, with the magic at 0, the version at 128 and the count at 132; the
    // pairs' tag follows at 256 and the first pair at 272. The count is written as given and not
    // taken from the pairs, so a test can pass a bad one.
    Bytes b(256, 0);
    std::memcpy(b.data(), magic, std::strlen(magic));
    Bytes words;
    PutWord(words, version);
    PutWord(words, count);
    std::copy(words.begin(), words.end(), b.begin() + 128);
    PutTag(b, "RECORD TEMPLATE");
    for (const auto& [word, index] : pairs) {
        PutWord(b, word);
        PutWord(b, index);
    }
    PutWord(b, -1);
    if (gaps != nullptr) {
        PutTag(b, "RT TRACK OFFSET");
        for (std::int32_t g : *gaps) PutWord(b, g);
        PutWord(b, -1);
    }
    return b;
}

// Empties the request list as it reads it, so the next call shows just what came after this one.
// Requests of other kinds are lost too, so a test that wants the file dialogs has to call
// takeDialogRequests itself.
std::vector<std::string> MessageTexts() {
    std::vector<std::string> out;
    for (const plat::DialogRequest& r : plat::takeDialogRequests())
        if (r.kind == plat::DialogKind::MessageBox) out.push_back(r.text);
    return out;
}

constexpr char kBadFormat[] = "Incorrect File Format!\nPossibly A Newer EDL Version.";

class RecordTemplateFiles : public AppTest {
protected:
    std::string folder;
    void SetUp() override {
        AppTest::SetUp();
        start();
        folder = (std::filesystem::temp_directory_path() /
                  ("zv_mrt_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                     .string();
        // The folder carries the test's name; whatever an interrupted run left in it is removed
        // before use.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Set after start(), so the test's template is the last one written; the messages of the
        // start are dropped next.
        recordTemplate = ThreeMeters();
        MessageTexts();
    }
    void TearDown() override {
        recordTemplate = RecordTemplate{};
        AppTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    std::string Program(const std::string& name) const { return plat::programPathFromHostPath(folder + "/" + name); }
    // The inputs differ between the entries and just the middle one has an offset, so swapped
    // entries or shifted fields show up.
    static RecordTemplate ThreeMeters() {
        RecordTemplate t{};
        t.count = 3;
        t.meters[0] = {kRecordInputStereo, 0, 0};
        t.meters[1] = {kRecordInputLeft, 1, 2};
        t.meters[2] = {kRecordInputMixerRight, 4, 0};
        return t;
    }
    // Entries past the count are ignored, so leftovers there do not make two templates differ.
    static bool Same(const RecordTemplate& a, const RecordTemplate& b) {
        if (a.count != b.count) return false;
        for (std::int32_t e = 0; e < a.count; ++e)
            if (a.meters[e].inputWord != b.meters[e].inputWord || a.meters[e].inputIndex != b.meters[e].inputIndex ||
                a.meters[e].trackOffset != b.meters[e].trackOffset)
                return false;
        return true;
    }
};

TEST_F(RecordTemplateFiles, ThreeMetersMakeA332ByteFileThatReadsBackEqual) {
    ASSERT_EQ(WriteRecordTemplate(Program("three.mrt").c_str()), 0);
    const Bytes b = ReadBytes(folder + "/three.mrt");
    // The header's 256, a tag of 16, three pairs of 8 and an end mark of 4 make 300; a second tag
    // of 16, three gaps of 4 and an end mark of 4 make 332.
    ASSERT_EQ(b.size(), 332u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "ZUNVORKEL - VIRTUAL - RECORD TEMPLATE");
    for (std::size_t at = 37; at < 128; ++at) ASSERT_EQ(b[at], 0) << at;
    EXPECT_EQ(Word(b, 128), 10);
    EXPECT_EQ(Word(b, 132), 3);
    for (std::size_t at = 136; at < 256; ++at) ASSERT_EQ(b[at], 0) << at;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 256)), "RECORD TEMPLATE");
    EXPECT_EQ(b[271], 0);
    const std::int32_t pairs[6] = {0, 0, 0x10000000, 1, 0x50000000, 4};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(Word(b, 272 + 4 * i), pairs[i]) << i;
    EXPECT_EQ(Word(b, 296), -1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 300)), "RT TRACK OFFSET");
    const std::int32_t gaps[3] = {0, 2, 0};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Word(b, 316 + 4 * i), gaps[i]) << i;
    EXPECT_EQ(Word(b, 328), -1);

    // Cleared first, so that the equality below can come from the file alone.
    recordTemplate = RecordTemplate{};
    ASSERT_EQ(ReadRecordTemplate(Program("three.mrt").c_str()), 0);
    EXPECT_TRUE(Same(recordTemplate, ThreeMeters()));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(RecordTemplateFiles, DamagedFilesAreRefusedWholeAndTheTemplateStays) {
    const std::vector<std::int32_t> gaps3{1, 1, 1};
    const std::vector<std::pair<std::int32_t, std::int32_t>> three{{0, 0}, {0, 1}, {0, 2}};
    const std::vector<std::pair<std::int32_t, std::int32_t>> many(41, {0, 0});
    // The 41 entries come with 41 pairs and 41 gaps, so that the count itself is the one thing
    // left to refuse.
    const std::vector<std::int32_t> gaps41(41, 0);
    Bytes wrongTag = MakeFile("ZUNVORKEL - VIRTUAL - RECORD TEMPLATE", 10, 3, three, nullptr);
    wrongTag[256] = 'r';
    Bytes cutGaps = MakeFile("ZUNVORKEL - VIRTUAL - RECORD TEMPLATE", 10, 3, three, &gaps3);
    // 332 - 12 = 320 bytes, which leaves one gap of three and no end mark.
    cutGaps.resize(cutGaps.size() - 12);
    Bytes cutPairs = MakeFile("ZUNVORKEL - VIRTUAL - RECORD TEMPLATE", 10, 3, three, nullptr);
    // 300 - 8 = 292 bytes, a cut inside the third pair: its word stays, its index and the end mark
    // are gone.
    cutPairs.resize(cutPairs.size() - 8);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"41 entries", MakeFile("ZUNVORKEL - VIRTUAL - RECORD TEMPLATE", 10, 41, many, &gaps41)},
        {"a negative count", MakeFile("ZUNVORKEL - VIRTUAL - RECORD TEMPLATE", 10, -1, {}, nullptr)},
        {"version 11", MakeFile("ZUNVORKEL - VIRTUAL - RECORD TEMPLATE", 11, 3, three, &gaps3)},
        {"another magic", MakeFile("ZUNVORKEL - VIRTUAL - MIX TEMPLATE", 10, 3, three, &gaps3)},
        {"the pairs' tag in other letters", wrongTag},
        {"the gaps cut short", cutGaps},
        {"the pairs cut short", cutPairs},
    };
    for (const Case& c : cases) {
        WriteBytes(folder + "/bad.mrt", c.file);
        // Set again for each file, so one failing case does not spoil the next. The files'
        // contents differ from this template, so a partly loaded file would show.
        recordTemplate = ThreeMeters();
        EXPECT_EQ(ReadRecordTemplate(Program("bad.mrt").c_str()), 1) << c.name;
        EXPECT_TRUE(Same(recordTemplate, ThreeMeters())) << c.name;
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{kBadFormat}) << c.name;
    }
    EXPECT_EQ(ReadRecordTemplate(Program("missing.mrt").c_str()), 1);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Trouble Opening File!\n(File Possibly No Longer Exists)"});
}

TEST_F(RecordTemplateFiles, LowerCaseMagicAndNoGapsLoadAndUnknownInputsArmAutomatically) {
    // Entry 1 has an unknown input word, entry 2 a known word with the index 200 out of range.
    // Both load with word and index at -1 while entry 0 keeps its values: a bad input does not
    // refuse the file as a bad count does.
    const std::vector<std::pair<std::int32_t, std::int32_t>> pairs{{0x10000000, 1}, {0x70000000, 2}, {0, 200}};
    WriteBytes(folder + "/nogaps.mrt", MakeFile("zunvorkel - virtual - record template", 9, 3, pairs, nullptr));
    ASSERT_EQ(ReadRecordTemplate(Program("nogaps.mrt").c_str()), 0);
    ASSERT_EQ(recordTemplate.count, 3);
    EXPECT_EQ(recordTemplate.meters[0].inputWord, kRecordInputLeft);
    EXPECT_EQ(recordTemplate.meters[0].inputIndex, 1);
    for (std::int32_t e : {1, 2}) {
        EXPECT_EQ(recordTemplate.meters[e].inputWord, std::uint32_t(-1)) << e;
        EXPECT_EQ(recordTemplate.meters[e].inputIndex, -1) << e;
    }
    for (std::int32_t e = 0; e < 3; ++e) EXPECT_EQ(recordTemplate.meters[e].trackOffset, 0);
}

TEST_F(RecordTemplateFiles, AFailedWriteKeepsTheFileThatWasThere) {
    // One meter with index 3 makes a file unlike the three-meter template, so an overwrite would
    // show in the byte comparison.
    const Bytes old = MakeFile("ZUNVORKEL - VIRTUAL - RECORD TEMPLATE", 10, 1, {{0, 3}}, nullptr);
    WriteBytes(folder + "/kept.mrt", old);
    plat::failWritesPast(Program("kept.mrt") + ReplacingTempSuffix(), 100);  // the replacing save writes beside it first
    EXPECT_EQ(WriteRecordTemplate(Program("kept.mrt").c_str()), 1);
    plat::failWritesPast("", 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Trouble Writing File!"});
    EXPECT_EQ(ReadBytes(folder + "/kept.mrt"), old);
}

TEST_F(RecordTemplateFiles, TheMenusAskForThePathWithTheirTitles) {
    plat::queueDialogPath(Program("asked.mrt"));
    // A null path makes the function ask, and the queued path answers the dialog, so it has to be
    // queued first.
    ASSERT_EQ(WriteRecordTemplate(nullptr), 0);
    EXPECT_EQ(ReadBytes(folder + "/asked.mrt").size(), 332u);
    plat::queueDialogPath(Program("asked.mrt"));
    recordTemplate = RecordTemplate{};
    ASSERT_EQ(ReadRecordTemplate(nullptr), 0);
    EXPECT_TRUE(Same(recordTemplate, ThreeMeters()));
    std::vector<std::string> titles;
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) {
        titles.push_back(r.title);
        EXPECT_EQ(r.defaultExt, "mrt");
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Save Record Template File", "Open Record Template File"}));
}

TEST_F(RecordTemplateFiles, TheSessionCarriesTheSameTwoBodies) {
    ASSERT_EQ(WriteSessionFile(Program("song.edl").c_str(), 0, 0, -1, -1), 0);
    const Bytes b = ReadBytes(folder + "/song.edl");
    auto find = [&](const char* tag) {
        // Built with the length, so zeros inside the file do not end the text. The tag is searched
        // for with its closing zero, so a longer text that begins with the same letters does not
        // match.
        const std::string text(reinterpret_cast<const char*>(b.data()), b.size());
        return text.find(std::string(tag) + '\0');
    };
    const std::size_t pairs = find("RECORD TEMPLATE");
    ASSERT_NE(pairs, std::string::npos);
    // In the session the count stands right after the pairs' tag, so the pairs start at + 20; a
    // template file keeps it in the header. The gaps have no count and start at + 16.
    EXPECT_EQ(Word(b, pairs + 16), 3);
    const std::int32_t words[7] = {0, 0, 0x10000000, 1, 0x50000000, 4, -1};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(Word(b, pairs + 20 + 4 * i), words[i]) << i;
    const std::size_t gaps = find("RT TRACK OFFSET");
    ASSERT_NE(gaps, std::string::npos);
    const std::int32_t offsets[4] = {0, 2, 0, -1};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Word(b, gaps + 16 + 4 * i), offsets[i]) << i;
    recordTemplate = RecordTemplate{};
    ASSERT_EQ(ReadSessionFileAdopting(Program("song.edl").c_str(), 0), 0);
    EXPECT_TRUE(Same(recordTemplate, ThreeMeters()));
}

// Kept outside the test because the hook is a plain function and is given null as its data.
std::string typedPath;
void TypePath(plat::WindowH, plat::DialogKind, void*) {
    plat::pumpUntilIdle();
    plat::testing::typeText(typedPath);
    plat::testing::pressKey(plat::kVkReturn);
}

TEST_F(RecordTemplateFiles, TheFileMenusSaveWritesTheTemplateToATypedPath) {
    typedPath = folder + "/typed.mrt";
    plat::setInteractiveDialogs(true);
    plat::setDialogShownHook(TypePath, nullptr);
    // The hook has to be in place before this call, as the dialog opens and closes inside it.
    plat::sendMessage(mainHwnd, plat::kMsgCommand, 40142, 0);
    // Both settings outlast the test; left on, a later file dialog would get this path typed into
    // it.
    plat::setDialogShownHook(nullptr, nullptr);
    plat::setInteractiveDialogs(false);
    const Bytes b = ReadBytes(typedPath);
    ASSERT_EQ(b.size(), 332u);
    EXPECT_EQ(Word(b, 132), 3);
    EXPECT_EQ(Word(b, 328), -1);
}

}  // namespace
