// The Regions view, a Library view listing a folder and the File view on a
// real X server. The screens go to ZV_SCREENSHOT_DIR, or to a temporary
// folder, as PNG files for review.
#include "tests/app/app_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "platform/controls/control_messages.h"
#include "platform/fs/paths.h"
#include "platform/gfx/surface.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "session/library_slots.h"
#include "session/mt_edits.h"
#include "tests/support/screen_shot.h"
#include "tests/support/sound_file_bytes.h"
#include "tests/support/xvfb.h"
#include "views/list_views.h"

namespace {

namespace fs = std::filesystem;
using XvfbListViews = AppTest;

// A zone of the button bar (inclusive, relative to the bar) on the screen.
plat::Rect barZoneOnScreen(plat::WindowH window, std::int32_t clientX, const plat::Rect& zone) {
    // The bar starts right below the title bar, so its top left corner is the client point
    // (clientX, titleBarHeight); clientToScreen turns that point into screen pixels in place.
    plat::Point o{clientX, titleBarHeight};
    plat::clientToScreen(window, o);
    // The zone's right and bottom are its last pixels, while the result ends one past them: 6 to
    // 136 becomes 131 pixels wide and 24 to 41 becomes 18 high.
    return {o.x + zone.left, o.y + zone.top, o.x + zone.right + 1, o.y + zone.bottom + 1};
}

std::int32_t listTopOnScreen(plat::WindowH list) {
    plat::Rect r;
    plat::getWindowRect(list, r);
    return r.top;
}

// One row of the table the test walks, so that both views go through the same checks. The titles
// are strings of their own, copied when the row is made.
struct Shown {
    const char* what;
    const char* file;
    plat::WindowH window;
    plat::WindowH list;
    std::int32_t clientX;
    plat::Rect nameZone;  // the bar's text, empty for none
    std::string title;
    std::string wantTitle;
    std::int32_t lines;
};

TEST_F(XvfbListViews, RegionsLibraryFolderAndFileViewsShowTheirLinesAndTheWholeGroupName) {
    ZV_NEEDS_PROGRAM(xvfb::toolsPresent(), "Xvfb or xwd");
    // The process id keeps test runs going on at the same time out of each other's folder, and a
    // leftover folder of that name is removed first, since an extra file could change the number
    // of lines.
    const fs::path folder = fs::temp_directory_path() / ("zv_lists_screen_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::uint8_t> data;
    // One second of 16 bit mono at 44100 Hz: a ramp that rises by 37 a frame and wraps at 65536,
    // about every 1771 frames.
    for (std::uint32_t f = 0; f < 44100; ++f) zvtest::putLittle(data, (f * 37) & 0xFFFF, 2);
    for (const char* name : {"kick.wav", "snare.wav"})
        zvtest::writeSoundFile((folder / name).string(), false, 44100, 16, 1, data);
    zvtest::writeSoundFile((folder / "pad.aif").string(), true, 44100, 16, 1, data);

    xvfb::Server server;
    ASSERT_TRUE(screenshot::showOnXvfb(server)) << "Xvfb or the display did not start";
    start();
    const std::string kick = plat::programPathFromHostPath((folder / "kick.wav").string());
    const char* names[] = {"Verse", "Chorus", "Bridge"};
    // The three regions use the same file and do not overlap: 0 to 3000, 4000 to 7000 and 8000 to
    // 11000, all within its 44100 frames.
    for (std::int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(CreateRegion(kick.c_str(), names[i], 4000u * std::uint32_t(i), 4000u * std::uint32_t(i) + 3000, -1,
                               nullptr),
                  0);
    // The mask names only *.wav, yet the table below expects three lines under "Audio Files", as
    // many as the folder has files, pad.aif among them.
    const std::string mask = plat::programPathFromHostPath(folder.string()) + "\\*.wav";
    OpenLibraryFolder(0, mask.c_str());

    // The windows stand side by side, the first ending at x 350 and the second starting at 370, so
    // neither covers the other when the screen is read.
    plat::moveWindow(regionsView.hwnd, 30, 60, 320, 300, true);
    plat::moveWindow(libraryViews.hwnd[0], 370, 60, 300, 300, true);
    for (plat::WindowH w : {regionsView.hwnd, libraryViews.hwnd[0]}) plat::showWindow(w, plat::kShowShow);
    LayoutRegionsList();
    LayoutLibraryList(0);
    plat::pumpUntilIdle();
    DrawRegionsTitle(1, 1);
    DrawLibraryTitle(1, 0);
    plat::pumpUntilIdle();

    const std::string shots = screenshot::folder("zv_lists_screen_");
    const plat::Rect regionsName{6, 24, 136, 41};
    const plat::Rect libraryName{6, 24, 210, 41};
    // The title texts are copied here, so this has to follow the layout and the title drawing
    // above.
    std::vector<Shown> views = {
        {"Regions", "regions_view.png", regionsView.hwnd, regionsView.listHwnd, regionsView.clientX, regionsName,
         regionsTitleText, "Regions - 3 / P-0%", 3},
        {"Library 1 in folder mode", "library_folder.png", libraryViews.hwnd[0], libraryViews.libraryListBoxes[0],
         libraryViews.clientX, libraryName, libraryTitleText[0],
         "Library 1 - 3 [" + plat::programPathFromHostPath(folder.string()) + "\\Audio Files]", 3},
    };
    for (const Shown& v : views) {
        SCOPED_TRACE(v.what);
        EXPECT_EQ(v.title, v.wantTitle);
        EXPECT_EQ(plat::sendMessage(v.list, plat::kListGetCount, 0, 0), v.lines);
        const screenshot::Shot shot = screenshot::shootWindow(server.display(), v.window, shots, v.file);
        ASSERT_TRUE(shot.taken);
        // A window left blank or filled plainly would show only a few colours.
        EXPECT_GT(shot.colours, 8u);
        const plat::Rect zone = barZoneOnScreen(v.window, v.clientX, v.nameZone);
        // The group name is drawn whole: the list starts below its zone.
        EXPECT_GT(listTopOnScreen(v.list), zone.bottom - 1);
        // The screen is read afresh for each view, after its window was shot.
        const auto root = xvfb::readRoot(server.display());
        ASSERT_TRUE(root.has_value());
        // The mask leaves the 24 colour bits of the pixel value. More than 20 pixels in the text
        // colour are enough to tell drawn letters from an empty bar.
        EXPECT_GT(screenshot::countColour(*root, zone, plat::pixelFromColor(panelTextColor) & 0xFFFFFF), 20)
            << "the group name's text shows";
    }

    // The File view comes up over the rest, alone usable, with the file the regions use.
    ShowFileView();
    plat::pumpUntilIdle();
    ASSERT_TRUE(plat::isWindowVisible(fileView.hwnd));
    EXPECT_STREQ(fileViewTitleText, "File - 1");
    // The list writes its text into this buffer, which starts as zeros. One line is expected
    // although there are three regions, as they share kick.wav; its 44100 frames at 44100 Hz give
    // 00:00:01.000.
    char line[400] = {};
    plat::sendMessage(fileView.listHwnd, plat::kListGetText, 0, plat::LParam(line));
    EXPECT_EQ(std::string(line), "001) Audio\t 44100 Hz\t16 Bit Mono\t00:00:01.000\t" + kick);
    const screenshot::Shot file = screenshot::shootWindow(server.display(), fileView.hwnd, shots, "file_view.png");
    ASSERT_TRUE(file.taken);
    EXPECT_GT(file.colours, 8u);
    HideFileView();
    plat::pumpUntilIdle();

    // The application goes first, while its display is still there, then the connection; the
    // server itself ends when the test returns.
    ShutdownApplication();
    plat::stopDisplay();
    fs::remove_all(folder);
}

}  // namespace
