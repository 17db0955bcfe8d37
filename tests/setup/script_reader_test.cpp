// The script readers and the bar's layout: the edge cases of a script read
// forward only, and how many pixels a disk's blocks move the bar.
#include <cstring>

#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

// The readers share scriptCursor and move it forward only, so a test calls load first and then
// reads the sections in the order the script holds them.
class ScriptReader : public SetupTest {
protected:
    void load(const Script& s) {
        writeScript(s);
        // Filling with 1s instead of zeros means the end of the text has to come from
        // LoadSetupIni. It also wipes what the previous case left behind.
        buffer.assign(kScriptBufferSize + 1, 1);
        scriptBuffer = buffer.data();
        ASSERT_EQ(LoadSetupIni(), 0);
        std::strcpy(programDirectory, "C:\\JUX");
        std::memset(subDirectories, 0, sizeof subDirectories);
        sourceList = destinationList = ScriptList{scriptCursor};
    }
    void TearDown() override {
        // The script memory belongs to this fixture's vector, so the pointers into it are cleared
        // before the base class calls ShutdownSetup.
        scriptBuffer = nullptr;
        scriptEnd = scriptCursor = nullptr;
        SetupTest::TearDown();
    }
    // Everything the program reads, in its order.
    struct Read {
        std::string title, background, texts[4];
        std::vector<std::string> subs;
        std::string firstSource, firstDestination;
        bool all = false;
    };
    Read readAll() {
        Read r;
        // The check comes first and must leave the readers able to start at TITLE_BITMAP, even
        // when it reports a section as absent.
        r.all = ScriptHasAllSections();
        char v[kPathSize];
        ReadIniValue(v, sizeof v, "TITLE_BITMAP");
        r.title = v;
        ReadIniValue(v, sizeof v, "BACKGROUND_BITMAP");
        r.background = v;
        // This value is read to keep the program's order and is not recorded.
        ReadIniValue(v, sizeof v, "MSG_BACKGROUND_BITMAP");
        const char* names[] = {"INSTALL_NEW_TEXT", "PATH_TEXT", "GROUP_TEXT", "COMPLETE_TEXT"};
        char text[kSetupTextSize];
        for (int i = 0; i < 4; ++i) {
            ReadIniText(text, sizeof text, names[i]);
            r.texts[i] = text;
        }
        // The results arrive in globals: "1,D:\\Audio\\JUX" sets mustExist to 1 and
        // programDirectory to the folder, and the names go to subDirectories.
        ReadProgramDirectories();
        for (const auto& s : subDirectories)
            if (s[0] != '\0') r.subs.push_back(s);
        // The file lists begin where the directory sections ended, so both are set again from the
        // cursor.
        sourceList = destinationList = ScriptList{scriptCursor};
        char src[kPathSize], dst[kPathSize];
        // When no pair is found, both strings stay empty, which is what the case without
        // GROUP_TEXT expects.
        if (ReadNextFilePair(src, dst)) r.firstSource = src, r.firstDestination = dst;
        return r;
    }
    std::vector<char> buffer;
};

TEST_F(ScriptReader, ReadsEachSectionForwardAndAMissingOneEmptiesTheRest) {
    Script full;
    full.titleBitmap = "TITLE.BMP";
    full.backgroundBitmap = "BACK.BMP";
    // Quotes are dropped and lines are joined with nothing between them, so the space before
    // "installation." has to be inside its quotes. The empty pair "" becomes the line break.
    full.installNewText = {"\"Welcome to the\"", "\" installation.\"", "\"\"", "\"Press Install.\""};
    full.programDirectory = "1,D:\\Audio\\JUX";
    // Ten names are written and nine are expected back: S10 is dropped.
    full.subDirectories = {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10"};
    full.sourceFiles = {"1 ZUNVORK.EX_"};
    full.destinationFiles = {"ZunVorkel.exe"};

    Script noGroupText = full;
    // The search for GROUP_TEXT uses up the script, so COMPLETE_TEXT, though present, also reads
    // as empty and the folder stays at the C:\\JUX that load put there.
    noGroupText.leaveOut = {"GROUP_TEXT"};
    Script emptyTitle = full;
    emptyTitle.titleBitmap = "";

    struct Case {
        const char* name;
        Script script;
        Read expected;
        std::string folder;
        std::int32_t mustExist;
    } cases[] = {
        {"every section",
         full,
         {"TITLE.BMP", "BACK.BMP",
          {"Welcome to the installation.\nPress Install.", "Type the program folder.", "Name the program group.",
           "Setup is complete."},
          {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"},
          "1 ZUNVORK.EX_", "ZunVorkel.exe", true},
         "D:\\Audio\\JUX", 1},
        {"no GROUP_TEXT",
         noGroupText,
         {"TITLE.BMP", "BACK.BMP",
          {"Welcome to the installation.\nPress Install.", "Type the program folder.", "", ""}, {}, "", "", false},
         "C:\\JUX", 0},
        {"an empty line after TITLE_BITMAP",
         emptyTitle,
         {"", "BACK.BMP",
          {"Welcome to the installation.\nPress Install.", "Type the program folder.", "Name the program group.",
           "Setup is complete."},
          {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"},
          "1 ZUNVORK.EX_", "ZunVorkel.exe", true},
         "D:\\Audio\\JUX", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // load does not reset mustExist, so the 1 from the first case would otherwise still stand
        // in the second, which expects 0.
        mustExist = 0;
        load(c.script);
        const Read r = readAll();
        EXPECT_EQ(r.all, c.expected.all);
        EXPECT_EQ(r.title, c.expected.title);
        EXPECT_EQ(r.background, c.expected.background);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.texts[i], c.expected.texts[i]) << i;
        EXPECT_EQ(r.subs, c.expected.subs);
        EXPECT_EQ(r.firstSource, c.expected.firstSource);
        EXPECT_EQ(r.firstDestination, c.expected.firstDestination);
        EXPECT_STREQ(programDirectory, c.folder.c_str());
        EXPECT_EQ(mustExist, c.mustExist);
    }
}

TEST_F(ScriptReader, TextsAreCutAtTheirBufferAndLfOnlyLinesRead) {
    Script s;
    // The text is longer than the buffer: kSetupTextSize - 1 characters and the terminator fit.
    // The cut must not lose the reader's place, so PATH_TEXT is read next.
    s.installNewText = {"\"" + std::string(5000, 'x') + "\""};
    std::string text = s.text();
    load(s);
    char buffer[kSetupTextSize];
    ReadIniValue(buffer, sizeof buffer, "TITLE_BITMAP");
    ReadIniValue(buffer, sizeof buffer, "BACKGROUND_BITMAP");
    ReadIniValue(buffer, sizeof buffer, "MSG_BACKGROUND_BITMAP");
    ReadIniText(buffer, sizeof buffer, "INSTALL_NEW_TEXT");
    EXPECT_EQ(std::string(buffer), std::string(kSetupTextSize - 1, 'x'));
    ReadIniText(buffer, sizeof buffer, "PATH_TEXT");
    EXPECT_STREQ(buffer, "Type the program folder.");

    // The same script with bare LF line ends.
    std::string lf;
    for (char ch : text)
        if (ch != '\r') lf += ch;
    writeText(disk / "SETUP.INI", lf);
    ASSERT_EQ(LoadSetupIni(), 0);
    EXPECT_TRUE(ScriptHasAllSections());
    // INSTALL_NEW_TEXT is passed over here, since a reader may skip forward across sections it was
    // not asked for.
    ReadIniText(buffer, sizeof buffer, "PATH_TEXT");
    EXPECT_STREQ(buffer, "Type the program folder.");
}

// Blocks are 8192 bytes, rounded up, on a bar of at most 500 pixels. 1000000 bytes make 123
// blocks, 500 / 123 = 4 pixels each, and 123 * 4 = 492. From 500 blocks on, a step covers blocks /
// 500 + 1 of them: 5000 blocks give 11 a step and 5000 / 11 = 454 pixels. Zero bytes are laid out
// like one block.
TEST(ProgressBar, BlocksOfADiskSetTheStepAndTheWidth) {
    struct Case {
        std::uint64_t bytes;
        std::int32_t pixelsPerStep, blocksPerStep, width;
    } cases[] = {
        {0, 500, 1, 500},
        {4096, 500, 1, 500},
        {1000000, 4, 1, 492},
        {499ull * 8192, 1, 1, 499},
        {500ull * 8192, 1, 2, 250},
        {5000ull * 8192, 1, 11, 454},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const ProgressBarLayout bar = LayoutProgressBar(c.bytes);
        EXPECT_EQ(bar.pixelsPerStep, c.pixelsPerStep);
        EXPECT_EQ(bar.blocksPerStep, c.blocksPerStep);
        EXPECT_EQ(bar.width, c.width);
    }
}

}  // namespace
}  // namespace setuptest
