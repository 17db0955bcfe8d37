// Start-up refusals, the teardown after a failure at every step, and the
// folders, windows and menu a clean start-up leaves.
#include "tests/app/app_fixture.h"

#include <filesystem>

#include "app/main_menu.h"
#include "app/program_folders.h"
#include "app/worker_threads.h"
#include "mixer/mixer_params.h"
#include "platform/fs/paths.h"
#include "platform/ui/menu.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "sync/stations.h"
#include "views/multitrack.h"

namespace {

// Named cursors and registered messages stay once made, so the baseline is
// taken after one full start-up and shutdown.
std::size_t handlesAfterWarmUp() {
    // The static is filled by the first call and kept for the whole process, so that first call
    // runs a full start-up and shutdown. Tests that set a fake machine or a failing step call this
    // function before doing so; with startupFailAtStep already set, the warm-up itself would fail
    // and its EXPECT_EQ would report it.
    static const std::size_t baseline = [] {
        EXPECT_EQ(InitApplication(), 0);
        ShutdownApplication();
        return plat::liveHandleCount();
    }();
    return baseline;
}

// Checks the state after a shutdown in two ways: the live handle count must equal the warmed-up
// baseline exactly, so a surplus and a shortfall both show, and the globals for windows, hook,
// buffers and worker threads must be back at zero or null.
void expectNothingLeft(const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(plat::liveHandleCount(), handlesAfterWarmUp());
    EXPECT_EQ(mainHwnd, 0u);
    EXPECT_EQ(mainAltWindow, 0u);
    EXPECT_EQ(plat::findWindow("ZUNVORKEL_MAIN", ""), 0u);
    EXPECT_EQ(keyboardHook, 0u);
    // The list holds copies of the pointers as they are now, so this loop tests that the globals
    // were reset.
    for (std::uint8_t* b : {sessionIoBuffer, scratchBufferA, scratchBufferB, scratchBufferC, waveformFrames,
                            waveformRawBuffer, waveformResampleBuffer, undoIndexBuffer}) {
        EXPECT_EQ(b, nullptr);
    }
    for (const WorkerThread& t : workerThreads) EXPECT_EQ(t.handle.load(), 0u);
}

using StartupRefusals = AppTest;

TEST_F(StartupRefusals, EachCheckRefusesWithItsTextAndWidthComesBeforeColourDepth) {
    handlesAfterWarmUp();
    struct Case {
        const char* name;
        FakeMachine machine;
        // String table number of the expected refusal, or 0 when start-up must pass.
        std::int32_t text;
    };
    // Limits are tested from both sides: 1023 is refused and 1024 passes, 127999999 is refused and
    // 128000000 passes. The rows that break several limits fix the order: {1023, 15, 127999999}
    // must give text 7, and with the width raised to 1280 the same row must give 6 rather than 9.
    const Case cases[] = {
        {"width 1023", {1023, 32, 512000000, 2}, 7},
        {"width 1024", {1024, 32, 512000000, 2}, 0},
        {"15 bits per pixel", {1280, 15, 512000000, 2}, 6},
        {"16 bits per pixel", {1280, 16, 512000000, 2}, 0},
        {"one byte short of 128000000", {1280, 32, 127999999, 2}, 9},
        {"exactly 128000000 bytes", {1280, 32, 128000000, 2}, 0},
        {"narrow and shallow: width first", {1023, 15, 127999999, 2}, 7},
        {"shallow and small: depth before memory", {1280, 15, 127999999, 2}, 6},
        {"oldest 32-bit platform", {1280, 32, 512000000, 0}, 8},
        {"the other platform passes", {1280, 32, 512000000, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useMachine(c.machine);
        if (c.text != 0) {
            // The answer has to be queued before WinMain, because the refusal box comes up inside
            // that call.
            plat::queueMessageBoxButton(plat::kIdOk);
            EXPECT_NE(WinMain(1, 0, "", plat::kShowNormal), 0);
            const auto shown = plat::takeDialogRequests();
            // Exactly one box is expected even when several limits are broken, so the first failed
            // check must end start-up. The assertion also guards the shown[0] reads below.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, LoadStringText(c.text));
            EXPECT_EQ(shown[0].title, "WARNING!");
        } else {
            // A passing machine goes through InitApplication and ShutdownApplication directly, so
            // no quit message has to be posted.
            EXPECT_EQ(InitApplication(), 0);
            ShutdownApplication();
        }
        expectNothingLeft(c.name);
    }
}

// Numbers 0 and 10 lie just outside the table's two ends and must give an empty string, not a null
// pointer.
TEST_F(StartupRefusals, StringTableHoldsTheNineTexts) {
    EXPECT_STREQ(LoadStringText(1), "Error Registering Window Class... Application Can Not Run!");
    EXPECT_STREQ(LoadStringText(5),
                 "Memory Allocation Error!\nTry Closing Other Applications To Free Some Additional RAM.");
    EXPECT_STREQ(LoadStringText(9), "This Program Needs A Min Of 128 Megs Of RAM To Run!");
    EXPECT_STREQ(LoadStringText(0), "");
    EXPECT_STREQ(LoadStringText(10), "");
}

// Four steps to a test: a sanitizer build takes minutes over all of them in
// one process.
constexpr std::int32_t kLastStartupStep = 37;
constexpr std::int32_t kStepsPerTest = 4;

// The parameter is the first step of a block; the test walks on from there by itself.
class StartupTeardown : public AppTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(StartupTeardown, AFailureAtAnyStepLeavesNothingAllocated) {
    handlesAfterWarmUp();
    const std::int32_t first = GetParam();
    // The second condition cuts the last block short: starting at 37 it runs step 37 alone instead
    // of going on to 40.
    for (std::int32_t step = first; step < first + kStepsPerTest && step <= kLastStartupStep; ++step) {
        SCOPED_TRACE(step);
        startupFailAtStep = step;
        EXPECT_EQ(InitApplication(), kStrMemory);
        // Shows that start-up stopped at the requested step, since the same error code from an
        // earlier step would otherwise pass unnoticed.
        EXPECT_EQ(startupStepReached, step);
        // Shutdown runs after a failed start-up too, so it must cope with only some of the
        // resources having been made.
        ShutdownApplication();
        expectNothingLeft("after the failed start-up");
    }
    // Back to 0 so that later tests in this process start without a forced failure.
    startupFailAtStep = 0;
}

// The end of Range is exclusive, hence the + 1. The blocks start at 1, 5, 9 and so on up to 37,
// which makes ten tests.
INSTANTIATE_TEST_SUITE_P(FromStep, StartupTeardown, ::testing::Range(1, kLastStartupStep + 1, kStepsPerTest));

using CleanStartup = AppTest;

TEST_F(CleanStartup, MakesTheNineFoldersTheMainWindowAndItsMenu) {
    start();
    for (const char* name : kProgramFolderNames) {
        std::string host;
        ASSERT_TRUE(plat::hostPathFromProgramPath(std::string(programFolder) + name, host));
        EXPECT_TRUE(std::filesystem::is_directory(host)) << name;
    }
    EXPECT_EQ(plat::findWindow("ZUNVORKEL_MAIN", "ZunVorkelVesk"), mainHwnd);
    EXPECT_EQ(plat::getWindowText(mainAltWindow), "MainAlt");
    ASSERT_NE(mainMenu, 0u);
    EXPECT_EQ(plat::getWindowMenu(mainHwnd), mainMenu);
    EXPECT_EQ(plat::getMenuItemCount(mainMenu), 13);
    // Position 0 is a plain command, so popup i sits at position i + 1; one command and twelve
    // popups make the 13 items.
    EXPECT_EQ(plat::getMenuItemId(mainMenu, 0), kCmdQdvLink);
    const char* const popups[] = {"&File", "&Edit", "&Regions", "&MultiTrack", "Mi&xer", "&Process/MixDown",
                                  "&Automation", "&View", "&TimeLine", "&Smpte/Midi", "&Options", "&Info"};
    for (int i = 0; i < kMainMenuPopupCount; ++i) {
        EXPECT_EQ(plat::getMenuText(mainMenu, static_cast<std::uint32_t>(i + 1), plat::kMenuByPosition), popups[i]);
        EXPECT_EQ(mainSubmenus[i], plat::getSubMenu(mainMenu, i + 1));
    }
    EXPECT_EQ(startupComplete.load(), 1);
}

// Tables of other subsystems that start-up puts into their start state,
// whatever an earlier run left in them.
TEST_F(CleanStartup, PutsTheSharedTablesIntoTheirStartState) {
    // Every table gets values that differ from its start state, so a table that start-up skipped
    // would show. The reversed order is its own inverse, which is why one value serves both order
    // tables.
    for (std::int32_t i = 0; i < kMixerChannels; ++i) {
        mixerChannelOrder[i] = mixerChannelOrderInverse[i] = kMixerChannels - 1 - i;
        groupGangList[i] = i;
        mixerSelection[i] = 1;
    }
    for (StationSlot& slot : stationSlots) slot = StationSlot{7, 2, 1, "stale"};
    trackSelection.labelSelected[67] = 1;
    trackSelection.numberSelected[0] = 1;
    start();
    for (std::int32_t i = 0; i < kMixerChannels; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mixerChannelOrder[i], i);
        EXPECT_EQ(mixerChannelOrderInverse[i], i);
        EXPECT_EQ(groupGangList[i], -1);
        EXPECT_EQ(mixerSelection[i], 0);
    }
    for (const StationSlot& slot : stationSlots) {
        EXPECT_EQ(slot.socket, 0u);
        EXPECT_EQ(slot.kind, 0);
        EXPECT_EQ(slot.ready, 0);
        EXPECT_STREQ(slot.name, "");
    }
    EXPECT_EQ(trackSelection.labelSelected[67], 0);
    EXPECT_EQ(trackSelection.numberSelected[0], 0);
}

TEST_F(CleanStartup, ExitItemAndCloseMessageBothEndTheLoop) {
    // Each way of leaving gets its own start-up and shutdown, because the first one ends the
    // message loop.
    for (std::uint32_t how : {plat::kMsgCommand, plat::kMsgClose}) {
        SCOPED_TRACE(how);
        start();
        plat::postMessage(mainHwnd, how, how == plat::kMsgCommand ? kCmdExit : 0, 0);
        plat::Message msg{};
        // getMessage gives 0 for the quit message and a negative value for an error. Both end the
        // loop, so the check on got tells them apart; wParam then holds the exit code.
        int got;
        while ((got = plat::getMessage(msg, plat::kNoHandle, 0, 0)) > 0) plat::dispatchMessage(msg);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(msg.wParam, 0u);
        EXPECT_EQ(shuttingDown.load(), 1);
        ShutdownApplication();
        // Cleared by hand so that the next pass and later tests do not begin with the flag this
        // pass checked as 1.
        shuttingDown = 0;
    }
}

// Items the menu starts greyed, and the check marks of the default settings.
TEST_F(CleanStartup, MenuStartsWithItsGreyItemsAndTheDefaultMarks) {
    start();
    struct Case {
        std::uint32_t id;
        bool grey;
        bool checked;
    };
    // Grey and checked are independent: 40187 is expected to have both, 40042 neither.
    const Case cases[] = {
        {40357, true, false}, {40170, true, false}, {40172, true, false}, {40352, true, false},
        {40353, true, false}, {40358, true, false}, {40125, true, false}, {40126, true, false},
        {40131, true, false}, {40145, true, false}, {40148, true, false}, {40040, true, false},
        {40041, true, false}, {40042, false, false}, {40277, true, false}, {40187, true, true},
        {40074, false, true},  // 44100
        {40081, false, false}, {40066, false, true}, {40219, false, true}, {40115, false, true},
        {40093, false, false}, {40247, false, true},  // box position 4: centre
        {40001, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::uint32_t state = plat::getMenuState(mainMenu, c.id, plat::kMenuByCommand);
        // A missing item is ruled out first, because the flag tests below mean nothing on that
        // return value.
        ASSERT_NE(state, plat::kMenuNoItem);
        // Either bit counts as grey, so the test does not depend on which of the two the menu
        // uses.
        EXPECT_EQ((state & (plat::kMenuGrayed | plat::kMenuDisabled)) != 0, c.grey);
        EXPECT_EQ((state & plat::kMenuChecked) != 0, c.checked);
    }
}

}  // namespace
