// A Library view in the program as a user runs it: a session that names a
// library session opens with it, the menu shows Library 1, Insert adds its
// region to the MultiTrack and Ctrl-S saves the new region and entry.
#include "tests/app/app_fixture.h"
#include "tests/app/running_program.h"

#include <filesystem>
#include <string>

#include "app/command_dispatch.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "platform/controls/control_messages.h"
#include "platform/testing/testing.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/library_slots.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "platform/fs/paths.h"
#include "session/session_tables.h"
#include "views/list_views.h"
#include "views/multitrack.h"

namespace fs = std::filesystem;
using namespace running;

namespace {

using LibraryInProgram = RunningProgram;

// Builds a library session with one region and an empty song that names it, then runs the program
// on that song and reads back what was saved. The files are made by direct calls in a first start,
// which is shut down before runProgram begins the run under test. The callback only records values
// and the expectations follow once the run has ended, so one wrong value does not stop the later
// steps.
constexpr std::uint32_t kMenuLibrary1 = 40143;

struct Seen {
    std::int32_t slotLoaded = 0;
    // Starts at -1 because 0 is the expected count: a callback that never ran must not pass.
    std::int32_t regionsBefore = -1;
    bool shown = false;
    std::int32_t lines = 0;
    std::string firstLine;
    std::int32_t regionsAfter = 0;
    std::int32_t hotRowEntries = 0;
    bool focusInList = false;
};
// The callback captures nothing, so its results travel through this object, which is reset just
// before the run.
Seen seen;

TEST_F(LibraryInProgram, ASessionNamingALibraryShowsItsRegionAndInsertThenCtrlSSavesTheNewRegionAndEntry) {
    OwnProgramFolder program(folder / "program");
    const fs::path wave = folder / "lib.wav";
    const fs::path library = folder / "lib.edl";
    const fs::path song = folder / "song.edl";
    writeWave(wave, 20000);
    start();
    ownUndoFolder();
    ASSERT_EQ(CreateRegion(programPath(wave).c_str(), "Loop", 1000, 9000, -1, nullptr), 0);
    ASSERT_EQ(WriteSessionFile(programPath(library).c_str(), 0, 0, -1, -1), 0);
    ASSERT_EQ(CloseSession(1, 1, 1), 0);
    // The song holds nothing of its own: only its library data names lib.edl.
    LoadLibraryEdl(0, programPath(library).c_str());
    ASSERT_EQ(librarySlots[0].loaded, 1);
    ASSERT_EQ(WriteSessionFile(programPath(song).c_str(), 1, 0, -1, -1), 0);
    ShutdownApplication();
    plat::pumpUntilIdle();
    // Drops the requests raised while preparing, so the check after the run reports only dialogs
    // of the run itself.
    plat::takeDialogRequests();

    seen = Seen{};
    runProgram({song.string()}, [] {
        seen.slotLoaded = librarySlots[0].loaded;
        seen.regionsBefore = regionCount;
        plat::postMessage(mainHwnd, plat::kMsgCommand, kMenuLibrary1, 0);
        plat::testing::pumpUntilIdle();
        const plat::WindowH list = libraryViews.libraryListBoxes[0];
        seen.shown = plat::isWindowVisible(libraryViews.hwnd[0]);
        // Insert is pressed below as a key, not sent to a chosen window, so it matters that the
        // menu command left the focus in the list.
        seen.focusInList = plat::getFocus() == list;
        seen.lines = std::int32_t(plat::sendMessage(list, plat::kListGetCount, 0, 0));
        char text[260] = {};
        plat::sendMessage(list, plat::kListGetText, 0, plat::LParam(text));
        seen.firstLine = text;
        hotTrack.hotRow = 0;
        // The region is 9000 - 1000 = 8000 samples long, so an entry placed at cursor 500 must end
        // at 8500 in the saved file.
        mtCursor.cursor = 500;
        plat::testing::pressKey(plat::kVkInsert);
        plat::testing::pumpUntilIdle();
        seen.regionsAfter = regionCount;
        seen.hotRowEntries = mtEntryCount[0][trackOrder[0]];
        pressCtrlS();
    });
    EXPECT_EQ(seen.slotLoaded, 1) << "the session's library data loaded Library 1";
    EXPECT_EQ(seen.regionsBefore, 0);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.focusInList);
    EXPECT_EQ(seen.lines, 1);
    EXPECT_EQ(seen.firstLine, "Loop");
    EXPECT_EQ(seen.regionsAfter, 1);
    EXPECT_EQ(seen.hotRowEntries, 1);
    // The whole run should ask nothing, so each request found becomes a failure that carries its
    // title and text.
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) ADD_FAILURE() << "asked: " << r.title << r.text;

    // What Ctrl-S wrote, read back as the next run reads it.
    start();
    ASSERT_EQ(ReadSessionFile(programPath(song).c_str()), 0);
    ASSERT_EQ(regionCount, 1);
    EXPECT_STREQ(regionTable[0].name, "Loop");
    EXPECT_EQ(regionTable[0].start, 1000u);
    EXPECT_EQ(regionTable[0].end, 9000u);
    // The stored path may differ from the test's path in letter case and still name the same file.
    EXPECT_TRUE(plat::equalNoCase(soundFileTable[regionTable[0].file].path, programPath(wave).c_str()));
    const std::int32_t track = trackOrder[0];
    ASSERT_EQ(mtEntryCount[0][track], 1);
    EXPECT_EQ(mtEntryLists[0][track][0].region, 0);
    EXPECT_EQ(mtEntryLists[0][track][0].start, 500u);
    EXPECT_EQ(mtEntryLists[0][track][0].end, 8500u);
    EXPECT_EQ(librarySlots[0].loaded, 1) << "the library stays named in the saved session";
}

}  // namespace
