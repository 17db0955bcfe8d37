// Skin drawing and the small windows: gradient bands, LED digits that copy
// only what changed, entry textures, the debug window's text, the file-type
// list and the checks of the Open and Save dialogs, and a help viewer that
// cannot start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file_dialogs.h"
#include "tests/app/app_fixture.h"
#include "app/fkey_layouts.h"
#include "app/help_windows.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/folders.h"
#include "platform/fs/paths.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ipc/process.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "views/multitrack.h"

namespace {

// A memory DC over a fresh 32-bit bitmap.
struct Surface {
    plat::DcH dc = 0;
    plat::BitmapH bitmap = 0;
    plat::GdiObjectH old = 0;
    // Opens a DC, gives it a bitmap of its own and keeps the object the bitmap pushed out. The
    // destructor needs that object to undo the steps in reverse.
    Surface(std::int32_t w, std::int32_t h) {
        dc = plat::createCompatibleDc(0);
        bitmap = plat::createCompatibleBitmap(0, w, h);
        old = plat::selectObject(dc, bitmap);
    }
    // The old object goes back first, because GDI does not delete a bitmap that is still selected
    // into a DC.
    ~Surface() {
        plat::selectObject(dc, old);
        plat::deleteObject(bitmap);
        plat::deleteDc(dc);
    }
    // Makes a brush for a single rectangle and deletes it again, so repeated fills in a test leave
    // no brushes behind.
    void fill(plat::Color c, const plat::Rect& r) {
        const plat::BrushH b = plat::createSolidBrush(c);
        plat::fillRect(dc, r, b);
        plat::deleteObject(b);
    }
};

// Gives the tests a loaded built-in skin, default preferences, and the pens and brushes the
// drawing code uses.
class SkinDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The help test appends a file name straight to this folder, so the text has to end in a
        // separator.
        std::snprintf(programFolder, sizeof programFolder, "%s", plat::executableFolder().c_str());
        prefs = PrefsRecord{};
        ASSERT_EQ(LoadSkin(""), 0);
        CreatePensAndBrushes();
        // Answers and requests are kept outside the fixture. Left over from an earlier test, they
        // would answer the wrong dialog or upset the counts below.
        plat::clearDialogAnswers();
        plat::takeDialogRequests();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: pens and brushes first, then the skin that was loaded before
        // them.
        DeletePensAndBrushes();
        UnloadSkin();
        plat::clearDialogAnswers();
    }
};

// Row y lies in band y / 3 and has the value 240 - 3 * (y / 3). Row 9 is in band 3, so 231; row
// 125 is in band 41, so 117. Row 127 is in band 42, so 114, a band cut to two rows by the end of
// the area.
TEST_F(SkinDrawingTest, GradientBandsDarkenInStepsOfTheLargestChannel) {
    Surface s(8, 128);
    FillVerticalGradient(s.dc, {0, 0, 8, 128}, 128, 240, 240, 240);
    struct Case {
        std::int32_t y;
        std::uint8_t value;
    };
    // 128 / 64 + 1 = 3-pixel bands; 240 / 64 = 3 a band.
    const Case cases[] = {{0, 240}, {2, 240}, {3, 237}, {5, 237}, {6, 234}, {9, 231}, {125, 240 - 41 * 3}, {127, 240 - 42 * 3}};
    for (const Case& c : cases) {
        const plat::Color px = plat::getPixel(s.dc, {4, c.y});
        EXPECT_EQ(px, plat::rgb(c.value, c.value, c.value)) << "y " << c.y;
    }
}

// Paints the window in a marker colour between calls. Where the marker survives, the call copied
// nothing, which is how skipped glyphs are told from redrawn ones.
TEST_F(SkinDrawingTest, LedDigitsCopyOnlyTheGlyphsThatChanged) {
    const std::int32_t w = plat::bitmapSize(skinBitmaps.ledSmall[0]).cx;
    const std::int32_t colon = plat::bitmapSize(skinBitmaps.ledSmall[10]).cx;
    const std::int32_t h = plat::bitmapSize(skinBitmaps.ledSmall[0]).cy;
    Surface window(200, 40), memory(4, 4);
    // Holds no values yet, so the first draw has to pass 1 as its sixth argument and redraw
    // without comparing against it.
    std::int32_t cache[kLedCacheSlots];
    const plat::Color marker = plat::rgb(255, 0, 255);
    const auto marked = [&](std::int32_t x) { return plat::getPixel(window.dc, {x + w / 2, h / 2}) == marker; };
    // Left edges for "12:34": two digits, the colon at 2 * w, then two digits moved on by the
    // colon's own width.
    const std::int32_t glyphX[5] = {0, w, 2 * w, 2 * w + colon, 3 * w + colon};

    DrawLedDigits(window.dc, memory.dc, "12:34", 0, 0, 1, cache);
    window.fill(marker, {0, 0, 200, 40});
    DrawLedDigits(window.dc, memory.dc, "12:35", 0, 0, 0, cache);
    // Going from "12:34" to "12:35" changes the last glyph alone, so the first four must keep the
    // marker.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(marked(glyphX[i])) << "glyph " << i << " was copied again";
    EXPECT_FALSE(marked(glyphX[4]));

    // The text is the same as in the previous call, so the reset argument is the sole reason for a
    // redraw.
    window.fill(marker, {0, 0, 200, 40});
    DrawLedDigits(window.dc, memory.dc, "12:35", 0, 0, 1, cache);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(marked(glyphX[i])) << "glyph " << i << " not redrawn on reset";

    // A space keeps its slot but takes no width: "1 5" puts the 5 at one glyph's width.
    window.fill(marker, {0, 0, 200, 40});
    DrawLedDigits(window.dc, memory.dc, "1 5", 0, 0, 1, cache);
    EXPECT_FALSE(marked(w));
    // The cache goes by position in the text, not on the screen: the space at index 1 is stored as
    // 255, and the 5 keeps index 2 although it is drawn at x = w.
    EXPECT_EQ(cache[1], 255);
    EXPECT_EQ(cache[2], 5);
}

TEST_F(SkinDrawingTest, EntryTextureOutOfRangeDrawsTextureZeroAndNarrowBoxesHaveNoLightEdge) {
    Surface s(64, 40);
    DrawEntryTexture(s.dc, {0, 0, 40, 30}, 25, 0);
    Surface ref(64, 40);
    DrawEntryTexture(ref.dc, {0, 0, 40, 30}, 0, 0);
    // Samples rows 1, 6, 11, 16, 21 and 26 in a column away from the side edges, so the texture is
    // compared and not the frame.
    for (std::int32_t y = 1; y < 28; y += 5)
        EXPECT_EQ(plat::getPixel(s.dc, {10, y}), plat::getPixel(ref.dc, {10, y}));
    EXPECT_EQ(plat::getPixel(s.dc, {39, 10}), plat::rgb(0, 0, 0));  // dark right edge
    // A near-black colour that is still not black, so an untouched pixel can be told from one
    // drawn by the black pen.
    s.fill(plat::rgb(1, 2, 3), {0, 0, 64, 40});
    DrawEntryTexture(s.dc, {50, 0, 51, 30}, 0, 0);
    EXPECT_NE(plat::getPixel(s.dc, {50, 5}), plat::rgb(1, 2, 3));
    // A 1-pixel box has no light edge: the black pen draws it over the texture.
    EXPECT_EQ(plat::getPixel(s.dc, {50, 5}), plat::rgb(0, 0, 0));
}

TEST_F(SkinDrawingTest, FileTypeListHasItsSeventeenEntries) {
    EXPECT_EQ(commonFileFilterCount, 17);
    // Labels and patterns alternate, and a null label ends the list. Entry n has its label at 2 *
    // n and its pattern at 2 * n + 1, so the last pattern is at index 33.
    int pairs = 0;
    while (commonFileFilters[2 * pairs] != nullptr) ++pairs;
    EXPECT_EQ(pairs, 17);
    EXPECT_STREQ(commonFileFilters[0], "All Files  *.*");
    EXPECT_STREQ(commonFileFilters[2 * 12], "Shades File  *.shd");
    EXPECT_STREQ(commonFileFilters[2 * 16 + 1], "*.wav; *.aif; *.aiff");
}

struct TempFolder {
    std::string host = "/tmp/zv_file_dialogs_test";
    std::string program;
    // Sets up one file that exists and one that does not, and builds the folder's program path:
    // "Z:" in front, slashes turned, and a closing backslash so that a name can be appended
    // directly.
    TempFolder() {
        std::filesystem::create_directories(host);
        std::ofstream(host + "/exists.edl") << "x";
        // A run that was cut short may have left this file, and the refusal would then not happen.
        std::filesystem::remove(host + "/missing.edl");
        program = "Z:" + host;
        for (char& c : program)
            if (c == '/') c = '\\';
        program += '\\';
    }
    ~TempFolder() { std::filesystem::remove_all(host); }
};

TEST_F(SkinDrawingTest, OpenRefusesAMissingFileAndSaveAsksBeforeOverwriting) {
    TempFolder t;
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Open EditList");
    modalActive = 5;  // a modal window of the caller's is open
    // Two answers for one call: the missing file brings the warning and a second question, which
    // the existing file then satisfies.
    plat::queueDialogPath(t.program + "missing.edl");
    plat::queueDialogPath(t.program + "exists.edl");
    EXPECT_NE(ShowOpenFileDialog(nullptr, t.program.c_str(), commonFileFilters, 3, ".edl", nullptr, 0, 1), 0);
    EXPECT_STREQ(dialogFilePath, (t.program + "exists.edl").c_str());
    EXPECT_EQ(modalActive, 5);
    // Taking the requests also empties the list, so the Save cases below start their counts from
    // zero.
    std::vector<plat::DialogRequest> asked = plat::takeDialogRequests();
    int refusals = 0;
    for (const plat::DialogRequest& r : asked)
        if (r.kind == plat::DialogKind::MessageBox) {
            EXPECT_EQ(r.text, "Trouble Opening File!\n(File Possibly No Longer Exists)");
            EXPECT_EQ(r.title, "WARNING!");
            ++refusals;
        }
    EXPECT_EQ(refusals, 1);

    struct Case {
        const char* name;
        std::int32_t askOverwrite;
        int answer;  // to the overwrite question, 0 none asked
        bool chosen;
    };
    // The question appears when the file exists and asking is on. No then cancels the save and Yes
    // accepts it; with asking off, or with a new name, the path is accepted at once.
    const Case cases[] = {{"exists.edl", 1, kAnswerNo, false},
                          {"exists.edl", 1, kAnswerYes, true},
                          {"exists.edl", 0, 0, true},
                          {"new.edl", 1, 0, true}};
    for (const Case& c : cases) {
        plat::queueDialogPath(t.program + c.name);
        // Queued just where a question is expected, so no unused button is left for the next case.
        if (c.answer != 0) plat::queueMessageBoxButton(c.answer);
        const std::int32_t result =
            ShowSaveFileDialog(nullptr, t.program.c_str(), commonFileFilters, 3, ".edl", c.askOverwrite, 0, 1, -1, -1);
        EXPECT_EQ(result != 0, c.chosen) << c.name << " ask " << c.askOverwrite;
        int questions = 0;
        for (const plat::DialogRequest& r : plat::takeDialogRequests())
            if (r.kind == plat::DialogKind::MessageBox) {
                EXPECT_EQ(r.text, "File Already Exists!\nWould You Like To Overwrite The Existing File?\n\n");
                ++questions;
            }
        EXPECT_EQ(questions, c.answer != 0 ? 1 : 0) << c.name;
        EXPECT_EQ(modalActive, 5);
    }
    // This global outlives the test, so it is put back for the tests that follow.
    modalActive = 0;
}

using DebugWindow = AppTest;

TEST_F(DebugWindow, ShowsHexValuesAndForgetsThemWhenClosed) {
    start();
    ShowDebugWindow();
    ASSERT_NE(debugHwnd, 0u);
    ShowDebugValues(255, 16, 0, 0, 'x');
    char text[256];
    FormatDebugValues(text, sizeof text);
    // The format matches printf's %#08x: the prefix counts toward the width of 8, so 255 gives
    // 0x0000ff, and zero has no prefix and gives eight zeros.
    EXPECT_NE(std::strstr(text, " Param1 = 0x0000ff               \n"), nullptr) << text;
    EXPECT_NE(std::strstr(text, " Param2 = 0x000010               \n"), nullptr) << text;
    EXPECT_NE(std::strstr(text, " Param3 = 00000000"), nullptr) << text;
    ShowDebugValues(-1, 0, 0, 0, 'i');
    FormatDebugValues(text, sizeof text);
    EXPECT_NE(std::strstr(text, " Param1 = -1                  \n"), nullptr) << text;
    plat::sendMessage(debugHwnd, plat::kMsgClose, 0, 0);
    EXPECT_EQ(debugHwnd, 0u);
    // Seven is in none of the earlier values, so a single 7 in the text would show that a closed
    // window still stores them.
    ShowDebugValues(7, 7, 7, 7, 'x');  // closed: nothing is kept
    FormatDebugValues(text, sizeof text);
    EXPECT_EQ(std::strstr(text, "7"), nullptr) << text;
}

TEST_F(SkinDrawingTest, MissingHelpFileOrViewerIsToldInsteadOfWaitedFor) {
    struct Case {
        bool helpFile;
        const char* message;
    };
    const Case cases[] = {{false, "Help File Not Found!\n(ZunVorkel.chm Is Missing From The Program Folder)"},
                          {true, "Help Viewer Could Not Be Started!"}};
    const std::string help = std::string(programFolder) + "ZunVorkel.chm";
    std::string hostHelp;
    plat::hostPathFromProgramPath(help, hostHelp);
    plat::setProgramCommand("hh.exe", "");
    // The cases differ in whether the help file is there: without it the file is reported, and
    // with it the call gets as far as the viewer.
    for (const Case& c : cases) {
        if (c.helpFile) std::ofstream(hostHelp) << "help";
        else std::filesystem::remove(hostHelp);
        // Drops what came before, so the single request asserted below belongs to this call.
        plat::takeDialogRequests();
        ShowHelpContents();
        std::vector<plat::DialogRequest> asked = plat::takeDialogRequests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, c.message);
    }
    std::filesystem::remove(hostHelp);
}

}  // namespace
