// Screenshots of an open menu and of the Open dialog, composed as the display
// shows them. They go to ZV_SCREENSHOT_DIR (a temporary folder when unset);
// run with ZV_DISPLAY=sdl under an X server to see them in the SDL window:
//   xvfb-run -a env ZV_DISPLAY=sdl ZV_SCREENSHOT_DIR=/tmp/shots test_platform_dialogs --gtest_filter='Screenshots*'
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dialogs/dialog_answers.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/display/display.h"
#include "platform/fs/paths.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_tree.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

// Menu handling gets each message first. When it claims one, the result it left in r is returned
// and defWindowProc never sees the message; r lives only inside the if.
LResult mainProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    if (LResult r; defaultMenuHandling(window, message, w, l, r)) return r;
    return defWindowProc(window, message, w, l);
}

// Handed to the hooks as their void* context, so it must outlive the modal call that fires them.
// The path is set beforehand; the other two fields are filled in by paintAndShoot.
struct Shot {
    std::string path;
    bool taken = false;
    std::shared_ptr<Surface> screen;
};

// Runs inside a hook, while a menu or dialog holds control, so it updates every enumerated window
// itself before presenting instead of leaving that to a message loop.
void paintAndShoot(Shot& shot) {
    enumWindows([](WindowH w) {
        updateWindow(w);
        return true;
    });
    presentIfChanged();
    shot.taken = screenshotPng(shot.path);
    // Keeps the composed pixels, so the test can examine them after the menu has closed again.
    shot.screen = composeScreen();
}

void press(std::uint32_t vk) {
    inputKey(vk, true);
    inputKey(vk, false);
}

TEST(Screenshots, AnOpenMenuAndTheOpenDialog) {
    const char* env = std::getenv("ZV_SCREENSHOT_DIR");
    // An unset and an empty variable both lead to the temporary folder, whose name carries the
    // process id so that runs side by side do not share it.
    fs::path dir = env && *env ? fs::path(env) : fs::temp_directory_path() / ("zv_screens_" + std::to_string(getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(startDisplay());
    setScreenSize(Size{1024, 768});

    WindowClass wc;
    wc.className = "ScreenshotMain";
    wc.proc = mainProc;
    wc.background = kNoHandle;
    ASSERT_NE(registerClass(wc), 0);
    MenuH bar = createMenu();
    // This greyed entry takes position 0 of the bar, which puts the File title at position 1.
    appendMenu(bar, kMenuGrayed, 40357, "[QDV - &Link]");
    const char* titles[] = {"&File", "&Edit", "&Regions", "&MultiTrack", "Mi&xer", "&Process/MixDown",
                            "&Automation", "&View", "&TimeLine", "&Smpte/Midi", "&Options", "&Info"};
    MenuH file = createPopupMenu(), rates = createPopupMenu();
    appendMenu(rates, kMenuString, 40071, "22050");
    appendMenu(rates, kMenuChecked, 40074, "44100");
    appendMenu(file, kMenuString, 40002, "&Open Session");
    appendMenu(file, kMenuString, 40218, "Blend Session");
    appendMenu(file, kMenuString, 40024, "&Save And Update Session \t{Ctrl - S}");
    appendMenu(file, kMenuSeparator, 0, "");
    appendMenu(file, kMenuChecked, 40051, "MultiTrack Soft-Clipping");
    appendMenu(file, kMenuGrayed, 40040, "Preferences File Open");
    appendMenu(file, kMenuPopup, rates, "SampleRate");
    appendMenu(file, kMenuSeparator, 0, "");
    appendMenu(file, kMenuString, 40001, "E&xit");
    // The item is named by position, so 0 means the Open Session entry and not a command id.
    setMenuDefaultItem(file, 0, true);
    appendMenu(bar, kMenuPopup, file, titles[0]);
    // Starts at 1 because titles[0] already has its full popup; the others get one item each, with
    // ids 41001 to 41011.
    for (int k = 1; k < 12; ++k) {
        MenuH p = createPopupMenu();
        appendMenu(p, kMenuString, std::uintptr_t(41000 + k), "Item");
        appendMenu(bar, kMenuPopup, p, titles[k]);
    }
    WindowH main = createWindow(0, "ScreenshotMain", "ZunVorkel", kStylePopup | kStyleCaption | kStyleVisible |
                                kStyleThickFrame | kStyleSysMenu, 20, 10, 980, 700, kNoHandle, bar, kNoHandle, nullptr);
    ASSERT_NE(main, kNoHandle);
    pumpUntilIdle();

    Shot menuShot{(dir / "menu.png").string()};
    // Tracking returns only once the menu is closed, so the picture has to be taken from this
    // hook. The taken flag makes later calls do nothing, and two Escapes are sent so that tracking
    // ends even if the first closes only the popup.
    setMenuOpenedHook(
        [](void* context) {
            auto* shot = static_cast<Shot*>(context);
            if (shot->taken) return;
            paintAndShoot(*shot);
            press(kVkEscape);
            press(kVkEscape);
        },
        &menuShot);
    Rect title = menuBarItemRect(main, 1);
    // The click lands 4 pixels inside the title. By the time this returns the hook has run, so
    // menuShot can be checked right after.
    ASSERT_TRUE(trackMenuBarClick(main, Point{title.left + 4, title.top + 4}));
    setMenuOpenedHook(nullptr, nullptr);
    ASSERT_TRUE(menuShot.taken);
    ASSERT_TRUE(menuShot.screen);
    // The open title is lit in the bar while the popup shows.
    EXPECT_EQ(menuShot.screen->row(title.top + 2)[title.left + 2], pixelFromColor(rgb(0, 120, 215)));

    fs::path folder = dir / "Session Folder";
    fs::create_directories(folder / "Audio");
    for (const char* n : {"Vocals Take 1.wav", "Vocals Take 2.wav", "Mix.edl", "Drums.wav"})
        std::ofstream(folder / n) << "x";
    // The dialog record takes a path in the program's form, not the host's. The string stays in a
    // local because the record keeps only the pointer from c_str().
    std::string programFolder = programPathFromHostPath(folder.string());
    Shot dialogShot{(dir / "open_dialog.png").string()};
    setInteractiveDialogs(true);
    setDialogShownHook(
        [](WindowH, DialogKind, void* context) {
            auto* shot = static_cast<Shot*>(context);
            paintAndShoot(*shot);
            press(kVkEscape);
        },
        &dialogShot);
    // Holds the name the dialog starts with and is also the record's file buffer, so its full size
    // is passed along.
    char buffer[260] = "Vocals Take 1.wav";
    FileDialogRecord r;
    r.owner = main;
    // Pairs of description and pattern, each ended by a null; the literal's own terminator adds
    // the second null that ends the list. The index below counts from 1, so it picks the *.wav
    // pair, which Mix.edl does not match.
    r.filter = "Wave File  *.wav\0*.wav\0All Files  *.*\0*.*\0";
    r.filterIndex = 1;
    r.file = buffer;
    r.fileSize = sizeof buffer;
    r.initialDir = programFolder.c_str();
    r.title = "Open SoundFile";
    r.flags = kFileDialogExplorer | kFileDialogHideReadOnly | kFileDialogFileMustExist;
    EXPECT_EQ(getOpenFileName(r), 0);  // Esc
    setDialogShownHook(nullptr, nullptr);
    setInteractiveDialogs(false);
    EXPECT_TRUE(dialogShot.taken);
    EXPECT_GT(fs::file_size(dialogShot.path), 1000u);

    destroyWindow(main);
    destroyMenu(bar);
    pumpUntilIdle();
    stopDisplay();
    if (!env) fs::remove_all(dir);
}

}  // namespace
