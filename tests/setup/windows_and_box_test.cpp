// The step windows' keys, the own message box, the bitmap loader and the
// start-up failures, with the program started in a disk folder of the test's.
#include <cstring>
#include <memory>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

using SetupWindows = SetupTest;

TEST_F(SetupWindows, EscapeOnTheCompletionWindowDoesNothingAndEnterEnds) {
    Script s;
    // With an empty PATH_TEXT and no group name, the run has to get from the welcome window to
    // completion without a path or group step; the driver sends no key for either.
    s.pathText = {};
    s.programDirectory = "0," + programPath(target / "JUX");
    writeScript(s);
    // Static, so that the driver needs no captures. They keep their values between runs of the
    // test and are therefore set again below.
    static int escapes;
    static bool stillThere;
    escapes = 0;
    stillThere = false;
    driver() = [] {
        // escapes is the state of the script of keys: 0 at the start, -1 after Enter on the
        // welcome window, 1 after Escape on the completion window, 2 after the final Enter. Each
        // tick sends at most one key.
        if (welcomeWindow != 0 && escapes == 0) {
            escapes = -1;
            plat::testing::pressKey(plat::kVkReturn);
        } else if (completeWindow != 0 && escapes <= 0) {
            escapes = 1;
            plat::testing::pressKey(plat::kVkEscape);
        } else if (completeWindow != 0 && escapes == 1) {
            // Reached only on a tick after the one that sent Escape, so finding the window here
            // proves that Escape did not close it.
            stillThere = true;
            escapes = 2;
            plat::testing::pressKey(plat::kVkReturn);
        }
    };
    EXPECT_EQ(runSetup(), 0);
    EXPECT_TRUE(stillThere);
    EXPECT_EQ(escapes, 2);
    EXPECT_TRUE(seen().boxes.empty());
}

TEST_F(SetupWindows, EscapeOnTheWelcomeWindowEndsWithoutInstalling) {
    Script s;
    s.programDirectory = "0," + programPath(target / "JUX");
    writeScript(s);
    driver() = [] {
        // The driver has no other branch: if Escape led on to another step instead of ending the
        // program, the run would not finish.
        if (welcomeWindow != 0) plat::testing::pressKey(plat::kVkEscape);
    };
    EXPECT_EQ(runSetup(), 0);
    EXPECT_FALSE(fs::exists(target / "JUX"));
}

TEST_F(SetupWindows, EscapeOnTheGroupWindowSkipsTheGroupAndCompletes) {
    Script s;
    s.pathText = {};
    s.programDirectory = "0," + programPath(target / "JUX");
    s.groupName = "JUX Audio";
    // The line has a closing quote but no opening one: the program comes before it and the icon's
    // name after the comma.
    s.groupIcons = {"ZunVorkel.exe\",ZunVorkel"};
    writeScript(s);
    static bool completed;
    completed = false;
    driver() = [] {
        if (welcomeWindow != 0) plat::testing::pressKey(plat::kVkReturn);
        // Escape here must give up the group alone. The completion window still has to appear, and
        // completed records that it did.
        if (groupWindow != 0) plat::testing::pressKey(plat::kVkEscape);
        if (completeWindow != 0) {
            completed = true;
            plat::testing::pressKey(plat::kVkReturn);
        }
    };
    EXPECT_EQ(runSetup(), 0);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(seen().boxes.empty());
    // A group would be a folder below data/applications, so the absence of that folder shows that
    // none was made.
    EXPECT_FALSE(fs::exists(root / "data" / "applications"));
}

class MessageBox : public SetupTest {
protected:
    // InitSetup alone makes the main window and the font without running the program's loop, so a
    // test can open a box directly. The base SetUp comes first because the script is written to
    // its disk folder.
    void SetUp() override {
        SetupTest::SetUp();
        writeScript(Script{});
        ASSERT_EQ(InitSetup(), 0);
    }
};

TEST_F(MessageBox, KeysAndClicksChooseOnlyTheButtonsTheBoxHas) {
    enum Input { Enter, Space, Escape, KeyY, KeyN, ClickOk, ClickCaption };
    struct Case {
        const char* name;
        // As the cases use them, 0 is Ok, 1 Ok-Cancel, 3 Yes-No-Cancel and 4 Yes-No. The results
        // are 1 for Ok, 2 for Cancel, 6 for Yes and 7 for No.
        std::int32_t type;
        std::vector<Input> inputs;  // one per turn of the box's loop
        std::int32_t result;
    } cases[] = {
        {"Enter closes an Ok box", 0, {Enter}, 1},
        {"Space closes an Ok box", 0, {Space}, 1},
        {"Escape leaves an Ok box open", 0, {Escape, KeyY, KeyN, Enter}, 1},
        {"a click on Ok", 0, {ClickCaption, ClickOk}, 1},
        {"Escape cancels an Ok-Cancel box", 1, {Escape}, 2},
        {"Enter is Yes where there is no Ok", 3, {Enter}, 6},
        {"y answers Yes", 4, {Escape, KeyY}, 6},
        {"n answers No", 4, {KeyN}, 7},
        {"Escape cancels a Yes-No-Cancel box", 3, {Escape}, 2},
    };
    // Static, because the answer function captures nothing and still has to keep its place between
    // idle turns.
    static std::vector<Input> pending;
    static int turns;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pending = c.inputs;
        turns = 0;
        modalAnswer() = [](plat::WindowH box) {
            ASSERT_NE(box, 0u);
            ASSERT_FALSE(pending.empty()) << "the box stayed open after its last input";
            // One input is used per idle turn, so an input the box ignores simply leads to another
            // turn.
            const Input in = pending.front();
            pending.erase(pending.begin());
            ++turns;
            plat::Rect r;
            plat::getWindowRect(box, r);
            // The Ok button's middle: the window's width and height place it.
            plat::Point ok{r.width() / 2, r.height() - 40 - 12};
            // The point is built in the box's own coordinates, while clickAt takes screen
            // coordinates, as the caption click below shows.
            plat::clientToScreen(box, ok);
            switch (in) {
            case Enter: plat::testing::pressKey(plat::kVkReturn); break;
            case Space: plat::testing::pressKey(plat::kVkSpace); break;
            case Escape: plat::testing::pressKey(plat::kVkEscape); break;
            case KeyY: plat::testing::pressKey('Y'); break;
            case KeyN: plat::testing::pressKey('N'); break;
            case ClickOk: plat::testing::clickAt(ok); break;
            case ClickCaption: plat::testing::clickAt({r.left + 30, r.top + 10}); break;
            }
        };
        EXPECT_EQ(ShowSetupMessageBox(setupMainWindow, "Choose.", "", 0x20, c.type), c.result);
        // The count shows that the box closed on its last input and no earlier: Escape, Y, N,
        // Enter on an Ok box must take four turns and still return 1.
        EXPECT_EQ(turns, int(c.inputs.size()));
        EXPECT_EQ(setupMessageBox, 0u);
    }
    // The stored function outlives this test, and a later box would be answered from an empty
    // list.
    modalAnswer() = nullptr;
}

TEST_F(MessageBox, ItsSizeFollowsTheMeasuredTextAndItsBandsDarkenByThree) {
    static plat::Rect window;
    static std::vector<std::uint32_t> column;
    modalAnswer() = [](plat::WindowH box) {
        plat::getWindowRect(box, window);
        const std::shared_ptr<plat::Surface> surface = plat::windowSurface(box);
        column.clear();
        // The column next to the right edge is clear of the text and the button, so it shows the
        // background alone. It is copied while the box is open, because the surface belongs to the
        // window.
        for (std::int32_t y = 0; y < surface->height; ++y) column.push_back(surface->row(y)[surface->width - 2]);
        plat::testing::pressKey(plat::kVkReturn);
    };
    const char* text = "File Z:\\disk\\NOPE.EX_\nNot Found... Aborting Install!";
    ASSERT_EQ(ShowSetupMessageBox(setupMainWindow, text, "", 0x10, 0), 1);
    modalAnswer() = nullptr;

    const plat::DcH dc = plat::createCompatibleDc(0);
    // The measurement must use the box's own font, or the sizes expected below would not match.
    plat::selectObject(dc, setupFont);
    // The text may be up to 600 wide before it wraps. With kDtCalcRect nothing is drawn and the
    // rectangle is changed to the size needed.
    plat::Rect measured{0, 0, 600, 0};
    plat::drawText(dc, text, measured, plat::kDtCalcRect | plat::kDtWordBreak | plat::kDtNoPrefix);
    plat::deleteDc(dc);
    EXPECT_EQ(window.width(), 2 * 3 + measured.width() + 70);
    EXPECT_EQ(window.height(), 2 * 3 + 20 + measured.height() + 80);
    EXPECT_EQ(window.left, (1920 - window.width()) / 2);
    // Bands of client height / 64 + 1 rows from 240 down by 3.
    const std::int32_t band = std::int32_t(column.size()) / 64 + 1;
    // The factor 0x010101 repeats a grey level in all three channels: 240, 237 and 234 give
    // 0xF0F0F0, 0xEDEDED and 0xEAEAEA. A column of 130 rows would have bands of 130 / 64 + 1 = 3,
    // sampled at rows 0, 3 and 6.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(column[std::size_t(i * band)], 0x010101u * std::uint32_t(240 - 3 * i)) << i;
}

using BitmapFiles = SetupTest;

TEST_F(BitmapFiles, OnlyUncompressedImagesThatFitTheirFileLoad) {
    // 2 x 2, 1 bit, core header: a 3-byte table of red and blue.
    Bytes core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 1, 0,
                  0, 0, 255, 255, 0, 0, 0x80, 0, 0, 0, 0x40, 0, 0, 0};
    // Rows are stored bottom first and the high bit is the left pixel. 0x80 is blue, red at the
    // bottom and 0x40 is red, blue on top, which is the order the case expects.
    core[2] = std::uint8_t(core.size());
    Bytes rle = bmp24(4, 4, 0, 0);
    // Only the compression field changes, so the refusal can have no other cause.
    rle[30] = 1;
    Bytes truncated = bmp24(4, 4, 0, 0);
    // One pixel is missing: the headers promise 54 + 48 = 102 bytes and 99 remain.
    truncated.resize(truncated.size() - 3);
    Bytes farOffset = bmp24(4, 4, 0, 0);
    // The offset becomes 0xFFF0, or 65520, in a file of 102 bytes.
    farOffset[10] = 0xF0, farOffset[11] = 0xFF;
    // 8 bits with two colours in use: the table holds two entries, then the pixels.
    Bytes counted = {'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0};
    counted.insert(counted.end(), 16, 0);                           // compression, size, resolution
    counted.insert(counted.end(), {2, 0, 0, 0, 0, 0, 0, 0});        // two colours used
    // The pixels start at 54 + 2 * 4 = 62 of 66 bytes. A loader that assumed a full table of 256
    // entries would run past the end.
    counted.insert(counted.end(), {0, 0, 0, 0, 0, 255, 0, 0});      // black, green
    counted.insert(counted.end(), {1, 0, 0, 0});                    // one green pixel
    // A header size that wraps past zero once the file header is added.
    Bytes hugeHeader = {'B', 'M', 18, 0, 0, 0, 0, 0, 0, 0, 18, 0, 0, 0, 0xF2, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* name;
        Bytes file;
        bool loads;
        std::vector<std::uint32_t> pixels;  // top row first, 0x00RRGGBB
    } cases[] = {
        {"1-bit core header", core, true, {0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000}},
        {"8 bits, two colours used", counted, true, {0x00FF00}},
        {"run-length compressed", rle, false, {}},
        {"pixels cut short", truncated, false, {}},
        {"pixel offset past the end", farOffset, false, {}},
        {"not a bitmap", Bytes{'P', 'K', 3, 4}, false, {}},
        {"header size past the end", hugeHeader, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file. The bare name is enough for the loader because disk
        // is the current folder.
        writeBytes(disk / "PIC.BMP", c.file);
        const plat::BitmapH b = LoadBmpFile(0, "PIC.BMP");
        ASSERT_EQ(b != 0, c.loads);
        if (b == 0) continue;
        const plat::Size size = plat::bitmapSize(b);
        const plat::DcH dc = plat::createCompatibleDc(0);
        plat::selectObject(dc, b);
        std::vector<std::uint32_t> pixels;
        for (std::int32_t y = 0; y < size.cy; ++y)
            for (std::int32_t x = 0; x < size.cx; ++x) {
                const plat::Color c2 = plat::getPixel(dc, {x, y});
                // The channels are put together by hand, so the comparison does not depend on how
                // plat::Color orders them.
                pixels.push_back(std::uint32_t(plat::redOf(c2)) << 16 | std::uint32_t(plat::greenOf(c2)) << 8 |
                                 plat::blueOf(c2));
            }
        // The context goes first, since the bitmap is still selected into it.
        plat::deleteDc(dc);
        plat::deleteObject(b);
        EXPECT_EQ(pixels, c.pixels);
    }
}

using StartupFailures = SetupTest;

TEST_F(StartupFailures, EachFailureShowsItsTextAndEndsTheProgram) {
    struct Case {
        const char* name;
        // Sets up one cause of failure in the disk folder it is given, which holds no script at
        // that point.
        std::function<void(const fs::path&)> prepare;
        std::string text;
    } cases[] = {
        {"no script", [](const fs::path&) {}, "Initialization Error... Application Can Not Run!"},
        {"a script short of a section",
         [](const fs::path& d) {
             Script s;
             s.leaveOut = {"GROUP_ICONS"};
             writeText(d / "SETUP.INI", s.text());
         },
         "Initialization Error... Application Can Not Run!"},
        {"a bitmap that is not there",
         [](const fs::path& d) {
             Script s;
             s.titleBitmap = "NONE.BMP";
             writeText(d / "SETUP.INI", s.text());
         },
         "Initialization Error... Application Can Not Run!"},
        {"a screen of 256 colours",
         [](const fs::path& d) {
             // The script itself is good here, so the colour depth is the only thing start-up can
             // object to.
             writeText(d / "SETUP.INI", Script{}.text());
             setupScreenBitsForTest = 8;
         },
         "Setup Needs A Min Of 65000 Colors To Run. Try Adjusting Your Video Resolution."},
        {"a class name taken",
         [](const fs::path& d) {
             writeText(d / "SETUP.INI", Script{}.text());
             plat::WindowClass wc;
             wc.proc = plat::defWindowProc;
             // Taking one of the program's own class names beforehand makes its registration fail.
             wc.className = "JUXSETUP32MSGBOX";
             plat::registerClass(wc);
         },
         "Error Registering Window Class!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(disk / "SETUP.INI");
        c.prepare(disk);
        plat::takeDialogRequests();
        // The program returns 0 after a failed start as well, so the message shown is what tells
        // the cases apart.
        EXPECT_EQ(runSetup(), 0);
        // The forced depth and the taken class name are process-wide. Both are undone after each
        // case, or the next would fail for the wrong reason.
        setupScreenBitsForTest = 0;
        plat::unregisterClass("JUXSETUP32MSGBOX", 0);
        const std::vector<plat::DialogRequest> shown = plat::takeDialogRequests();
        // Start-up errors appear in the platform's message box, not the program's own, so they are
        // found among the dialog requests and not in seen().boxes.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, plat::DialogKind::MessageBox);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].title, "");
        EXPECT_EQ(setupMainWindow, 0u);
        // Everything start-up made is gone again: a good script starts now.
        EXPECT_TRUE(plat::getClassInfo("JUXSETUP32MAIN", *std::make_unique<plat::WindowClass>()) == false);
    }
}

TEST_F(StartupFailures, AWideDesktopCentresTheWindowsInItsLeftHalf) {
    writeScript(Script{});
    // At twice the usual width, the layout must use 3840 / 2 = 1920. A window 400 wide then starts
    // at (1920 - 400) / 2 = 760, with its top at 1080 - 340 = 740.
    plat::setScreenSize({3840, 1080});
    ASSERT_EQ(InitSetup(), 0);
    plat::Rect r;
    // The position is taken before ShutdownSetup, while the window still exists.
    plat::getWindowRect(welcomeWindow, r);
    ShutdownSetup();
    // The screen size is shared by all tests in the process, and others expect a width of 1920.
    plat::setScreenSize({1920, 1080});
    EXPECT_EQ(layoutWidth, 1920);
    EXPECT_EQ(r.left, (1920 - 400) / 2);
    EXPECT_EQ(r.top, 1080 - 340);
}

}  // namespace
}  // namespace setuptest
