// The Regions view as the started program makes it: its title with the cache
// shares, its keys and clicks reaching the region edits while idle, and the
// engine keys during SoundFile play.
#include "tests/views/mt_fixture.h"
#include "tests/app/running_program.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/input_state.h"
#include "app/preferences.h"
#include "app/threads.h"
#include "engine/region_cache.h"
#include "platform/controls/control_messages.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/gfx/surface.h"
#include "platform/testing/testing.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "session/mt_edits.h"
#include "session/sound_files.h"
#include "session/undo.h"
#include "views/list_views.h"
#include "views/soundfile.h"

namespace {

// Drives the Regions window with the messages that keys and clicks would send it and checks the
// global tables, counters and texts that result. SetUp writes one wave file, makes three regions
// of it and fills the list; a test then selects a line with selectOnly and sends a key, command or
// mouse message to the view's window. Results are read from regionTable, mtEntryLists,
// undoCurrentSlot, the engine's stop fields and the recorded dialogs. All of these outlive a
// single message, so cases reset what they compare, and TearDown clears the latches and stop
// fields before the program is taken down.
class RegionsView : public MtFixture {
protected:
    void SetUp() override {
        MtFixture::SetUp();
        ASSERT_NE(regionsView.hwnd, 0u);
        ASSERT_NE(regionsView.listHwnd, 0u);
        PauseRegionCacheThread();  // the title reads the counts the cache pass writes
        // The process id keeps test processes that run side by side out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("zv_regions_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        running::writeWave(folder / "a.wav", 44100);
        path = plat::programPathFromHostPath((folder / "a.wav").string());
        const char* names[] = {"Alpha", "Bravo", "Charlie"};
        // Region i starts at 1000 * i and is 500 frames long: Alpha 0 to 500, Bravo 1000 to 1500,
        // Charlie 2000 to 2500. Later tests rely on these numbers and on the order of regions[].
        for (std::int32_t i = 0; i < 3; ++i)
            ASSERT_EQ(CreateRegion(path.c_str(), names[i], 1000u * std::uint32_t(i), 1000u * std::uint32_t(i) + 500, -1,
                                   &regions[i]),
                      0);
        FillRegionList();
        plat::showWindow(regionsView.hwnd, plat::kShowShow);
        plat::pumpUntilIdle();
        homeView(64);
        // Undo states are on by default here, so Delete goes through without a question; the test
        // of the question turns autoEdlUndo off again.
        undoSuppressCount = 0;
        prefs.autoEdlUndo = 1;
        // Drops whatever dialogs came up so far, so that messages() reports only those of the test
        // itself.
        plat::takeDialogRequests();
    }
    void TearDown() override {
        postStopAction = 0;
        engineStopReason = 0;
        latchedShift = latchedCtrl = latchedAlt = 0;
        ResumeRegionCacheThread();
        MtFixture::TearDown();
        std::filesystem::remove_all(folder);
    }
    // Sends what a list box sends its owner when a key is pressed in it. An answer of -2 tells the
    // list box that the owner dealt with the key and that it should do nothing more.
    static plat::LResult key(std::uint32_t k) {
        return plat::sendMessage(regionsView.hwnd, plat::kMsgVKeyToItem, k, plat::LParam(regionsView.listHwnd));
    }
    // Selects exactly the line naming the region.
    static void selectOnly(const char* name) {
        const plat::WindowH list = regionsView.listHwnd;
        // Index -1 with a selection flag of 0 clears every line, since the list allows several to
        // be selected at once.
        plat::sendMessage(list, plat::kListSetSel, 0, -1);
        // The search starts before the first line and matches the beginning of a line, so the
        // region names must differ from their first letters on. A failed assertion below leaves
        // only this helper, not the test that called it.
        const auto line = plat::sendMessage(list, plat::kListFindString, plat::WParam(-1), plat::LParam(name));
        ASSERT_GE(line, 0) << name;
        plat::sendMessage(list, plat::kListSetSel, 1, line);
    }
    static std::int32_t lines() {
        return std::int32_t(plat::sendMessage(regionsView.listHwnd, plat::kListGetCount, 0, 0));
    }
    // Walks the table up to its end mark and counts only slots in the region state, so a slot
    // freed by a delete is passed over rather than taken for the end.
    static std::int32_t usedRegions() {
        std::int32_t n = 0;
        for (std::uint32_t i = 0; regionTable[i].state != kTableEnd; ++i) n += regionTable[i].state == kStateRegion;
        return n;
    }
    // Taking the requests also empties the record, so each call returns only the message boxes
    // shown since the last one.
    static std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const plat::DialogRequest& r : plat::takeDialogRequests())
            if (r.kind == plat::DialogKind::MessageBox) texts.push_back(r.text);
        return texts;
    }

    // The title strip's pixels as the screen shows them.
    static std::vector<std::uint32_t> titleStrip() {
        // Reads the composed screen, not the view's own buffer, and stops at the left edge of the
        // close box so that only the text's part of the strip is compared.
        const std::shared_ptr<plat::Surface> screen = plat::testing::captureScreen();
        plat::Point o{0, 0};
        plat::clientToScreen(regionsView.hwnd, o);
        std::vector<std::uint32_t> pixels;
        for (std::int32_t y = o.y; y < o.y + titleBarHeight; ++y)
            for (std::int32_t x = o.x; x < o.x + regionsView.closeRect.left; ++x) pixels.push_back(screen->row(y)[x]);
        return pixels;
    }

    std::filesystem::path folder;
    std::string path;
    std::int32_t regions[3] = {-1, -1, -1};
};

// The counts are set by hand, which holds only while the cache thread is paused; otherwise its
// pass could write them between the setting and the drawing.
TEST_F(RegionsView, TitleCountsTheLinesAndTheCacheSharesOfActiveRegions) {
    struct Case {
        std::uint32_t peaks, audio;
        std::int32_t active, cachedPeaks, cachedAudio;
        const char* title;
    };
    // A share is cached * 100 / active with the fraction cut off: 2 of 3 gives 66, 1 of 3 gives
    // 33. No active region gives 0% rather than a division by zero, and 7 of 3 stays at 100%. A
    // share whose caching is switched off is left out whatever its count. Neighbouring cases need
    // different titles, because the strip must change each time.
    const Case cases[] = {
        {0, 0, 4, 1, 1, "Regions - 3"},
        {1, 1, 0, 0, 0, "Regions - 3 / P-0% / N-0%"},
        {1, 0, 4, 1, 3, "Regions - 3 / P-25%"},
        {0, 1, 3, 0, 7, "Regions - 3 / N-100%"},
        {1, 1, 3, 2, 1, "Regions - 3 / P-66% / N-33%"},
    };
    for (const Case& c : cases) {
        prefs.peakDataCaching = c.peaks;
        prefs.regionAudioCaching = c.audio;
        activeRegionCount = c.active;
        cachedPeakRegionCount = c.cachedPeaks;
        cachedAudioRegionCount = c.cachedAudio;
        const std::vector<std::uint32_t> drawn = titleStrip();
        DrawRegionsTitle();
        EXPECT_STREQ(regionsTitleText, c.title);
        // The new text replaces the old one: the strip reads as a fresh paint.
        const std::vector<std::uint32_t> changed = titleStrip();
        // Forces a full repaint with the background erased, the reference that the direct draw has
        // to match pixel for pixel.
        plat::invalidateRect(regionsView.hwnd, nullptr, true);
        plat::pumpUntilIdle();
        EXPECT_TRUE(changed == titleStrip()) << c.title;
        EXPECT_FALSE(changed == drawn) << c.title;
    }
    // The cache thread resumes in TearDown and should not find made-up counts.
    activeRegionCount = cachedPeakRegionCount = cachedAudioRegionCount = 0;
}

TEST_F(RegionsView, KeysReachTheirEditsWhileIdle) {
    // Insert puts the selected region at the cursor on the hot row.
    selectOnly("Bravo");
    mtCursor.cursor = 5000;
    EXPECT_EQ(key(plat::kVkInsert), -2);
    ASSERT_EQ(mtEntryCount[0][0], 1);
    EXPECT_EQ(mtEntryLists[0][0][0].region, regions[1]);
    EXPECT_EQ(mtEntryLists[0][0][0].start, 5000u);

    // Tab steps the cursor to the region's next use.
    mtCursor.cursor = 0;
    // Bravo is still selected, so Tab looks for its entries after frame 0 and finds the one
    // inserted at 5000.
    EXPECT_EQ(key(plat::kVkTab), -2);
    EXPECT_EQ(mtCursor.cursor, 5000u);

    // The three Delete keys remove without asking and keep an undo state each.
    struct Case {
        const char* what;
        std::int32_t* latch;
    };
    // The latch is the modifier flag to set before the key; a null pointer means Delete alone.
    const Case cases[] = {{"Delete", nullptr}, {"Shift+Delete", &latchedShift}, {"Ctrl+Delete", &latchedCtrl}};
    std::int32_t remaining = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::sendMessage(regionsView.listHwnd, plat::kListSetSel, 0, -1);
        // Takes whichever region is on the first line now. After three passes all are gone, Bravo
        // with its entry included, which the check after the loop needs.
        plat::sendMessage(regionsView.listHwnd, plat::kListSetSel, 1, 0);
        const std::int32_t before = undoCurrentSlot;
        if (c.latch != nullptr) *c.latch = 1;
        EXPECT_EQ(key(plat::kVkDelete), -2);
        --remaining;
        EXPECT_EQ(usedRegions(), remaining);
        EXPECT_EQ(lines(), remaining);
        EXPECT_NE(undoCurrentSlot, before) << "the undo state is stored";
        EXPECT_TRUE(messages().empty());
    }
    EXPECT_EQ(mtEntryCount[0][0], 0) << "the entry went with its region";
}

TEST_F(RegionsView, DeleteAsksWhenNoUndoStateWillBeKept) {
    prefs.autoEdlUndo = 0;
    selectOnly("Alpha");
    // The message box is answered from a queue, so the answer has to be there before the key is
    // sent.
    plat::queueMessageBoxButton(2);  // Cancel
    key(plat::kVkDelete);
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Are You Sure?"), std::string::npos);
    EXPECT_EQ(usedRegions(), 3);
}

TEST_F(RegionsView, EngineKeysDuringSoundFilePlayStopAndEnterReplays) {
    struct Case {
        const char* what;
        std::uint32_t message;
        std::uint32_t k;
        std::int32_t afterStop;
    };
    const Case cases[] = {
        {"Enter replays the new selection", plat::kMsgVKeyToItem, plat::kVkReturn, kAfterStopPlayRegions},
        {"Space only stops", plat::kMsgVKeyToItem, plat::kVkSpace, 0},
        {"the right button only stops", plat::kMsgRButtonDown, 0, 0},
        {"a right click in the list replays", plat::kMsgParentNotify, plat::kMsgRButtonDown, kAfterStopPlayRegions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the state variables say that the engine runs; no sound is played. Both stop fields
        // are cleared for each case, since the one before has set them.
        engineRunning = 1;
        engineState = kEngineSfPlay;
        postStopAction = 0;
        engineStopReason = 0;
        // Only the key message names the list box in its last parameter. The parent notification
        // carries the button message in its first parameter instead, which is how a click inside
        // the list reaches the view.
        const plat::LParam l = c.message == plat::kMsgVKeyToItem ? plat::LParam(regionsView.listHwnd) : 0;
        EXPECT_EQ(plat::sendMessage(regionsView.hwnd, c.message, c.k, l), c.message == plat::kMsgVKeyToItem ? -2 : 0);
        EXPECT_EQ(engineStopReason.load(), 1);
        EXPECT_EQ(postStopAction, c.afterStop);
    }
    // A double-click while running opens nothing.
    char before[260];
    // A copy is needed, as sfView.path would otherwise be compared with itself.
    std::snprintf(before, sizeof before, "%s", sfView.path);
    // The low word is the list's control id, 1000, and the high word the notification.
    plat::sendMessage(regionsView.hwnd, plat::kMsgCommand,
                      plat::WParam(1000 | (plat::kListNotifyDblClk << 16)), plat::LParam(regionsView.listHwnd));
    EXPECT_STREQ(sfView.path, before);
    engineRunning = 0;
    engineState = kEngineIdle;
}

// Charlie is region 2, so its marks are 2 * 1000 and 500 frames further on.
TEST_F(RegionsView, IdleDoubleClickOpensTheRegionInTheSoundFileView) {
    selectOnly("Charlie");
    plat::sendMessage(regionsView.hwnd, plat::kMsgCommand, plat::WParam(1000 | (plat::kListNotifyDblClk << 16)),
                      plat::LParam(regionsView.listHwnd));
    plat::pumpUntilIdle();
    EXPECT_TRUE(plat::equalNoCase(sfView.path, path));
    EXPECT_EQ(sfView.markBegin, 2000u) << "the region is marked";
    EXPECT_EQ(sfView.markEnd, 2500u);
}

}  // namespace

namespace {

// Packs y into the high and x into the low 16 bits; the mask keeps the sign bits of a negative x
// out of y's half.
plat::LParam at(std::int32_t x, std::int32_t y) { return plat::LParam((std::uint32_t(y) << 16) | std::uint32_t(x & 0xFFFF)); }

TEST_F(RegionsView, ButtonBarInsertsAndOpensTheGroupMenu) {
    const std::int32_t top = titleBarHeight;
    ASSERT_GT(regionsView.clientY, top) << "the bar lies between the title and the list";
    selectOnly("Alpha");
    mtCursor.cursor = 7000;
    plat::sendMessage(regionsView.hwnd, plat::kMsgLButtonDown, 0, at(10, top + 10));
    ASSERT_EQ(mtEntryCount[0][0], 1);
    EXPECT_EQ(mtEntryLists[0][0][0].start, 7000u);

    // With Alt the region is inserted at the cursor: later entries are not moved, and an undo state is kept.
    const std::int32_t before = undoCurrentSlot;
    latchedAlt = 1;
    // 7100 lies inside the 500 frames that start at 7000, so the second entry overlaps the first
    // and both must still be there.
    mtCursor.cursor = 7100;
    plat::sendMessage(regionsView.hwnd, plat::kMsgLButtonDown, 0, at(10, top + 10));
    EXPECT_NE(undoCurrentSlot, before);
    ASSERT_EQ(mtEntryCount[0][0], 2);
    EXPECT_EQ(mtEntryLists[0][0][1].start, 7100u);

    plat::takeTrackedPopups();
    // Choice 0 closes the menu with nothing picked. It is queued before the click because the menu
    // is tracked inside the click's handling.
    plat::queuePopupChoice(0);
    plat::sendMessage(regionsView.hwnd, plat::kMsgLButtonDown, 0, at(100, top + 10));
    EXPECT_EQ(plat::takeTrackedPopups().size(), 1u) << "the region-group menu";

    // The close box hides the view.
    plat::sendMessage(regionsView.hwnd, plat::kMsgLButtonDown, 0, at(regionsView.closeRect.left + 2, 2));
    EXPECT_FALSE(plat::isWindowVisible(regionsView.hwnd));
}

}  // namespace
