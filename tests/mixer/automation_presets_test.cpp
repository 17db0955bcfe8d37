// Automation preset files: the bytes saved from the marks, the checks of a
// read, and inserting at the cursor or stretched into the marks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "mixer/automation_presets.h"
#include "platform/fs/paths.h"
#include "session/byte_order.h"
#include "tests/mixer/automation_fixture.h"

namespace {

using P = AutomationFixture::Point;
constexpr std::int32_t kFader = 106, kPan = 104;

// Files live in a temporary folder and are reached in two forms: the tests read and write them by
// host path, while the program's calls and dialogs get the converted path.
class AutomationPresets : public AutomationFixture {
protected:
    void SetUp() override {
        AutomationFixture::SetUp();
        char pattern[] = "/tmp/zvpresetsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Queued dialog answers are global. They are cleared on both sides of a test so that a
        // path left unused, for instance by a save that was refused, cannot answer a dialog in
        // another test.
        plat::clearDialogAnswers();
    }
    void TearDown() override {
        plat::clearDialogAnswers();
        std::filesystem::remove_all(folder);
        AutomationFixture::TearDown();
    }
    std::string path(const char* name) const { return plat::programPathFromHostPath(folder + "/" + name); }
    // Reads the file back raw. If it cannot be opened the result is an empty vector, which the
    // size check in the caller then reports.
    std::vector<std::uint8_t> bytesOf(const char* name) const {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The trunc flag matters because cases reuse one file name: a shorter file must not keep the
    // tail of the longer one before it.
    void write(const char* name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Saves the marks of row 1 as name through the Save dialog.
    void save(const char* name) {
        hotTrack.hotRow = 1;
        // The answer has to be queued before the save runs, since the dialog takes it during that
        // call.
        plat::queueDialogPath(path(name));
        SaveAutomationPresetFile();
    }
    std::string folder;
};

TEST_F(AutomationPresets, TheMarkedEntriesAreSavedWithPositionsFromTheFirst) {
    // Marks at 48000 and 96000 are inclusive at both ends. Entries at 10000 and 96001 fall outside
    // and the pan entry at 50000 fails the filter, which leaves three to be saved.
    Put(1, {Entry(10000, kFader, 5), Entry(48000, kFader, 100), Entry(50000, kPan, 7), Entry(60000, kFader, 200),
            Entry(96000, kFader, 300), Entry(96001, kFader, 9)});
    mtMarks.markBegin = 48000;
    mtMarks.markEnd = 96000;
    automationTypeFilter = 1;
    // The filter is a pair: slot 0 holds the parameter and slot 1 the channel kind it belongs to.
    automationFilterType[0] = kFader;
    automationFilterType[1] = kChannelInput;
    save("fade.aut");
    const auto bytes = bytesOf("fade.aut");
    // The file is a 256-byte header followed by 64 bytes for each entry: 256 + 3 * 64 = 448.
    ASSERT_EQ(bytes.size(), 448u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "ZUNVORKEL - VIRTUAL - AUTOMATION PRESET");
    // The header words from byte 128 are the version, the entry count, the entry size and the
    // channel kind, stored little-endian. The damaged cases further down patch these same offsets.
    EXPECT_EQ(LoadLe32(bytes.data() + 128), 10u);
    EXPECT_EQ(LoadLe32(bytes.data() + 132), 3u);
    EXPECT_EQ(LoadLe32(bytes.data() + 136), 64u);
    EXPECT_EQ(LoadLe32(bytes.data() + 140), 0u);
    for (std::size_t at = 144; at < 256; ++at) ASSERT_EQ(bytes[at], 0) << at;
    // Positions are stored relative to the first saved entry: 48000, 60000 and 96000 become 0,
    // 12000 and 48000.
    const std::uint32_t positions[] = {0, 12000, 48000};
    for (std::size_t i = 0; i < 3; ++i) {
        // In a record, the position is at byte 4 and the parameter at byte 20.
        EXPECT_EQ(LoadLe32(bytes.data() + 256 + i * 64 + 4), positions[i]);
        EXPECT_EQ(LoadLe32(bytes.data() + 256 + i * 64 + 20), std::uint32_t(kFader));
    }
    EXPECT_STREQ(lastMixFolder, (plat::programPathFromHostPath(folder) + "\\").c_str());

    // Default marks mean that no area is marked, which is a different refusal from a marked area
    // without entries, tested next with 70000 to 80000.
    mtMarks = MarkedArea{};
    save("none.aut");
    // Each check expects just one message although two refusals follow each other, so messages()
    // hands over what was shown since the last call and starts again.
    EXPECT_EQ(messages(), std::vector<std::string>{"No Currently Marked MT Area!"});
    mtMarks.markBegin = 70000;
    mtMarks.markEnd = 80000;
    save("none.aut");
    EXPECT_EQ(messages(), std::vector<std::string>{"No Active Automation Entries In Range!"});
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.aut"));
}

TEST_F(AutomationPresets, InsertsLandAtTheCursorOrStretchIntoTheMarks) {
    Put(1, {Entry(48000, kFader, 100), Entry(60000, kFader, 200), Entry(96000, kFader, 300)});
    mtMarks.markBegin = 48000;
    mtMarks.markEnd = 96000;
    save("fade.aut");
    struct Case {
        const char* what;
        // With begin and end both 0, the cursor is the start: 100000 + 12000 = 112000. With marks,
        // the preset's span of 48000 is stretched to 296000 - 200000 = 96000, a factor of 2, so
        // 12000 becomes 24000 and lands on 224000. The cursor at 5 shows that the marks take
        // precedence.
        std::uint32_t cursor, begin, end;
        std::vector<P> after;
    } cases[] = {
        {"at the cursor", 100000, 0, 0, {{100000, kFader, 100}, {112000, kFader, 200}, {148000, kFader, 300}}},
        {"into the marks", 5, 200000, 296000, {{200000, kFader, 100}, {224000, kFader, 200}, {296000, kFader, 300}}},
    };
    for (const Case& c : cases) {
        Put(2, {});
        // The preset was saved from row 1 and goes into row 2, so the target is the current hot
        // row and not the row it came from.
        hotTrack.hotRow = 2;
        mtCursor.cursor = c.cursor;
        mtMarks.markBegin = c.begin;
        mtMarks.markEnd = c.end;
        EXPECT_EQ(InsertAutomationPreset(path("fade.aut").c_str()), 0) << c.what;
        EXPECT_EQ(Points(2), c.after) << c.what;
        const auto shown = messages();
        EXPECT_TRUE(shown.empty()) << c.what << ": " << (shown.empty() ? "" : shown[0]);
    }
    // A one-entry preset into marks: nothing to stretch, it stays at the start.
    write("one.aut", BuildAutomationPreset(kChannelInput, {Entry(7, kPan, 1)}));
    Put(2, {});
    mtMarks.markBegin = 1000;
    mtMarks.markEnd = 2000;
    // A single entry has a span of 0, so there is no ratio to stretch by. Its own position 7 is
    // not added to the start of the marks either.
    EXPECT_EQ(InsertAutomationPreset(path("one.aut").c_str()), 0);
    EXPECT_EQ(Points(2), (std::vector<P>{{1000, kPan, 1}}));
}

TEST_F(AutomationPresets, DamagedOrForeignPresetsAreRefusedAndChangeNothing) {
    const std::vector<std::uint8_t> good = BuildAutomationPreset(kChannelInput, {Entry(0, kFader, 1), Entry(10, kFader, 2)});
    // Makes a copy of the good preset with one 32-bit word replaced, so each such case differs
    // from an accepted file in a single header field.
    auto with = [&](std::size_t at, std::uint32_t word) {
        auto bytes = good;
        StoreLe32(bytes.data() + at, word);
        return bytes;
    };
    auto lower = good;
    // The first 40 bytes hold the 39 characters of the magic text and its closing zero, which
    // tolower leaves alone.
    for (std::size_t i = 0; i < 40; ++i) lower[i] = std::uint8_t(std::tolower(lower[i]));
    auto cut = good;
    // The header still counts two entries, but the file now ends 10 bytes into the second, so the
    // shortage shows only when the records are read. The whole insert is refused, including the
    // complete first record.
    cut.resize(256 + 64 + 10);
    const std::string badFormat = "Incorrect File Format!\nPossibly A Newer EDL Version.";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"lower-case magic is accepted", lower, ""},
        {"version 11", with(128, 11), badFormat},
        {"entry size 60", with(136, 60), badFormat},
        {"no entries", with(132, 0), badFormat},
        {"a count beyond 2 MB", with(132, 32753), badFormat},
        {"a negative count", with(132, 0xFFFFFFFF), badFormat},
        {"fewer records than counted", cut, "Trouble Reading File!"},
        {"a header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 100), "Trouble Reading File!"},
        {"an output preset on an input", with(140, kChannelOutput), "Channel Type MisMatch!"},
    };
    hotTrack.hotRow = 3;
    for (const Case& c : cases) {
        // The single pan entry lets a refusal prove that it left the row as it was. After an
        // accepted insert the count is 3: this entry plus the two from the preset.
        Put(3, {Entry(5, kPan, 9)});
        write("case.aut", c.bytes);
        EXPECT_EQ(InsertAutomationPreset(path("case.aut").c_str()), c.message.empty() ? 0 : 1) << c.what;
        const auto shown = messages();
        if (c.message.empty()) {
            EXPECT_TRUE(shown.empty()) << c.what;
            EXPECT_EQ(automationLists[0][3].count, 3) << c.what;
        } else {
            EXPECT_EQ(shown, std::vector<std::string>{c.message}) << c.what;
            EXPECT_EQ(Points(3), (std::vector<P>{{5, kPan, 9}})) << c.what;
        }
    }
    // A file that cannot be opened gives its own message, apart from the one for a file that opens
    // but ends too early.
    EXPECT_EQ(InsertAutomationPreset(path("missing.aut").c_str()), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Trouble Opening File!\n(File Possibly No Longer Exists)"});
}

// Records that name no parameter: the mix indexes its tables by an entry's
// param, so such records never reach a list.
AutomationEntry With(AutomationEntry e, std::int32_t param) {
    // Changes the parameter of a copy only, so the same base entry can be used in several cases.
    e.param = param;
    return e;
}

TEST_F(AutomationPresets, RecordsNamingNoParameterAreLeftOutAndAPresetOfNoneIsRefused) {
    const AutomationEntry good = Entry(0, kFader, 100), later = Entry(20, kFader, 200);
    const std::string badFormat = "Incorrect File Format!\nPossibly A Newer EDL Version.";
    // The limits are tested on both sides of kPluginAutomationParam: that number is the last one
    // accepted, the next is dropped, and so are negative numbers. The two extreme 32-bit values
    // check that the comparison holds for the whole signed range.
    struct Case {
        const char* what;
        std::vector<AutomationEntry> records;
        std::vector<P> after;  // row 1's list at cursor 1000, or empty with the message
        std::string message;
    } cases[] = {
        {"a param past the table", {good, Entry(10, 500, 5), later}, {{1000, kFader, 100}, {1020, kFader, 200}}, ""},
        {"the first param past the table", {good, Entry(10, kPluginAutomationParam + 1, 5)}, {{1000, kFader, 100}}, ""},
        {"a negative param", {good, Entry(10, -1, 5)}, {{1000, kFader, 100}}, ""},
        {"the plug-in param is kept", {good, Entry(10, kPluginAutomationParam, 5)},
         {{1000, kFader, 100}, {1010, kPluginAutomationParam, 5}}, ""},
        {"nothing but damage", {With(good, 0x7FFFFFFF), With(later, std::int32_t(0x80000000))}, {{7, kPan, 9}},
         badFormat},
    };
    hotTrack.hotRow = 1;
    mtCursor.cursor = 1000;
    for (const Case& c : cases) {
        Put(1, {Entry(7, kPan, 9)});
        write("case.aut", BuildAutomationPreset(kChannelInput, c.records));
        EXPECT_EQ(InsertAutomationPreset(path("case.aut").c_str()), c.message.empty() ? 0 : 1) << c.what;
        const auto shown = messages();
        if (c.message.empty()) {
            EXPECT_TRUE(shown.empty()) << c.what;
            // Surviving records are expected behind the entry already in the row, whose position 7
            // lies before the cursor at 1000, so this order is also the sorted one.
            std::vector<P> expected{{7, kPan, 9}};
            expected.insert(expected.end(), c.after.begin(), c.after.end());
            EXPECT_EQ(Points(1), expected) << c.what;
        } else {
            EXPECT_EQ(shown, std::vector<std::string>{c.message}) << c.what;
            EXPECT_EQ(Points(1), c.after) << c.what;
        }
        EXPECT_TRUE(EndMarkerAt(1)) << c.what;
    }
}

}  // namespace
