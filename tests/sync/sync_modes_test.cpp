// The sync mode setter with its device checks and labels, the menu's choose
// again to switch off, and the trigger settings' prompts with their ranges and
// menu texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/main_menu.h"
#include "app/preferences.h"
#include "mixer/mixer_params.h"
#include "platform/ui/menu.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"
#include "tests/app/kit_fixture.h"
#include "tests/support/prompt_typist.h"

namespace {

// Each test starts with sync outputs unassigned (-1) and frame rate code 1. Preferences are copied
// at set-up and put back at the end, so tests may change them freely.
class SyncModes : public kit_test::KitDesktop {
protected:
    void SetUp() override {
        KitDesktop::SetUp();
        plat::setInteractiveDialogs(false);  // a warning is answered at once
        mainMenu = LoadMainMenu();
        prefsBefore_ = prefs;
        InitMixer();
        StoreFrameRateCode(1);
        syncSmpteOutSlot = -1;
        prefs.mtcOutDevice = -1;
        // Discards requests raised during set-up, so the first call of warnings() sees just what
        // the test caused.
        plat::takeDialogRequests();
    }
    void TearDown() override {
        // Sync goes off while the menu is still loaded, because the mode's check marks live in it.
        SetSyncMode(0);
        syncSmpteOutSlot = -1;
        StoreFrameRateCode(1);
        prefs = prefsBefore_;
        plat::destroyMenu(mainMenu);
        mainMenu = 0;
        KitDesktop::TearDown();
    }
    // Empties the request queue as it reads, so a second call returns only newer warnings.
    // Requests with other titles are dropped.
    static std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& r : plat::takeDialogRequests())
            if (r.title == "WARNING!") out.push_back(r.text);
        return out;
    }
    static std::string itemText(std::uint32_t id) {
        char text[96] = {};
        plat::getMenuString(mainMenu, id, text, sizeof text, plat::kMenuByCommand);
        return text;
    }
    static bool checked(std::uint32_t id) {
        return (plat::getMenuState(mainMenu, id, plat::kMenuByCommand) & plat::kMenuChecked) != 0;
    }
    PrefsRecord prefsBefore_;
};

TEST_F(SyncModes, EachModeNeedsItsDeviceAndARateOf30OrLower) {
    struct Case {
        const char* name;
        FrameRateCode rate;
        std::int32_t slot, mtcOut;
        std::int32_t mode;
        const char* warning;  // null: the mode is set
    };
    // In the slot and mtcOut columns -1 means unassigned and 0 is a valid first device. Rate code
    // 9 is refused while 8 still passes. The mode 3 row has its slot but no MTC output, so just
    // the MTC warning is expected.
    const Case cases[] = {
        {"60 fps refuses sync", 9, 0, 0, 5, "Sync Format Must Be 30N or Lower!"},
        {"LTC without its slot", 1, -1, 0, 1, "Sync Smpte Device Out Is Un-Assigned!"},
        {"MTC without its output", 1, 0, -1, 2, "Sync MTC Device Out Is Un-Assigned!"},
        {"both need both", 1, 0, -1, 3, "Sync MTC Device Out Is Un-Assigned!"},
        {"trigger needs no output", 1, -1, -1, 5, nullptr},
        {"LTC with its slot", 8, 0, -1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFrameRateCode(c.rate);
        syncSmpteOutSlot = c.slot;
        prefs.mtcOutDevice = c.mtcOut;
        SetSyncMode(c.mode);
        const auto shown = warnings();
        if (c.warning != nullptr) {
            EXPECT_EQ(shown, std::vector<std::string>{c.warning});
            EXPECT_EQ(syncMode, 0);
            EXPECT_EQ(smpteOutEnabled.load() + mtcOutEnabled.load() + mtcTriggerEnabled.load() + syncGenerateActive.load(), 0);
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(syncMode, c.mode);
            // Menu items follow the mode number: mode 1 is 40167 and mode 5 is 40171.
            EXPECT_TRUE(checked(40166 + static_cast<std::uint32_t>(c.mode)));
            EXPECT_EQ(timeDisplayMode.load(), kDisplaySmpte);
        }
        // Each case must start from mode 0, or a refused mode could not be told from one left by
        // the case before.
        SetSyncMode(0);
        plat::takeDialogRequests();
    }
    // A 60 fps rate chosen while sync is on switches sync off.
    prefs.mtcOutDevice = 0;
    // This mode is accepted because the last case left rate code 8, and the line above assigned
    // the MTC output that the case had left at -1.
    SetSyncMode(2);
    ASSERT_EQ(syncMode, 2);
    SetSmpteFrameRate(9);
    EXPECT_EQ(syncMode, 0);
    EXPECT_EQ(mtcOutEnabled.load(), 0);
}

// The same command is sent twice: the first switches trigger mode on, the second finds it current
// and returns to mode 0.
TEST_F(SyncModes, ChoosingTheCheckedModeAgainSwitchesSyncOff) {
    DispatchMenuCommand(40171);
    EXPECT_EQ(syncMode, 5);
    EXPECT_EQ(mtcTriggerEnabled.load(), 1);
    EXPECT_EQ(syncTriggerActive.load(), 1);
    DispatchMenuCommand(40171);
    EXPECT_EQ(syncMode, 0);
    EXPECT_EQ(syncTriggerActive.load(), 0);
    EXPECT_FALSE(checked(40171));
}

// Outputs start at column 4 of a mixer row, so slot 3 is column 7. Turning LTC on must move
// channel 57 from column 4 to column 7, and turning it off must clear the label again.
TEST_F(SyncModes, TheLtcOutputIsLabelledAndDrivesItsOwnDevice) {
    syncSmpteOutSlot = 3;
    mixerStaticParams[57][4] = mixerParams[57][4] = 1;  // a submix into output 1
    UpdateOutputSelfAssignFlags();
    SetSyncMode(1);
    EXPECT_STREQ(channelLabels[57], "Smpte LTC");
    EXPECT_EQ(outputSelfAssigned[3], 1);
    EXPECT_EQ(mixerParams[57][4], 0);
    EXPECT_EQ(mixerParams[57][7], 1);
    SetSyncMode(0);
    EXPECT_STREQ(channelLabels[57], "");
}

TEST_F(SyncModes, PromptsKeepTheirRangesAndShowTheValueInTheMenu) {
    struct Case {
        void (*ask)();
        const char* typed;
        // A pointer to member lets one loop check a different preference word for each prompt.
        std::uint32_t PrefsRecord::*word;
        std::uint32_t stored;
        std::uint32_t item;
        const char* text;
    };
    // Values typed just outside a range show its limits: advance 0 becomes 1 and 11 becomes 10,
    // delay 101 becomes 100, latency 401 becomes 400. Delay accepts 0 as it stands.
    const Case cases[] = {
        {AskMtcTriggerAdvance, "0", &PrefsRecord::mtcTriggerAdvanceSeconds, 1, 40204, "Mtc Trigger Sync Advance \t1 secs"},
        {AskMtcTriggerAdvance, "11", &PrefsRecord::mtcTriggerAdvanceSeconds, 10, 40204,
         "Mtc Trigger Sync Advance \t10 secs"},
        {AskMtcTriggerAdvance, "3", &PrefsRecord::mtcTriggerAdvanceSeconds, 3, 40204, "Mtc Trigger Sync Advance \t3 secs"},
        {AskMtcTriggerDelay, "101", &PrefsRecord::mtcTriggerDelayFrames, 100, 40205,
         "Mtc Trigger Sync Delay Frame Count \t100 Frames"},
        {AskMtcTriggerDelay, "0", &PrefsRecord::mtcTriggerDelayFrames, 0, 40205,
         "Mtc Trigger Sync Delay Frame Count \t0 Frames"},
        {AskMtcTriggerLatency, "401", &PrefsRecord::mtcTriggerLatencySubframes, 400, 40203,
         "Mtc Trigger Sync Latency Adjust \t400 SubFrames"},
    };
    test_support::PromptTypist typist;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        typist.answerNext(c.typed);
        c.ask();
        EXPECT_EQ(prefs.*c.word, c.stored);
        EXPECT_EQ(itemText(c.item), c.text);
    }
    // A cancelled prompt keeps the value.
    typist.answerNext("");
    // The 3 expected below was stored by the last advance row of the table, so reordering those
    // rows changes what must survive here.
    AskMtcTriggerAdvance();
    EXPECT_EQ(prefs.mtcTriggerAdvanceSeconds, 3u);
    // The switches flip with their check marks.
    const std::uint32_t before = prefs.syncAutoStopDetect;
    // The starting value is not assumed; the test asks only that it changes and that the check
    // mark agrees. TearDown restores the preference.
    ToggleSyncAutoStopDetect();
    EXPECT_NE(prefs.syncAutoStopDetect, before);
    EXPECT_EQ(checked(40214), prefs.syncAutoStopDetect != 0);
}

}  // namespace
