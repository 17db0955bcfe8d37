// The Record window on the started program: shown with the first meter and
// grown by a column per meter, the keys, clicks and Ctrl-close, the track,
// input and level popups read while they are open, and the peak menu.
#include <mutex>
#include <string>
#include <vector>

#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/startup.h"
#include "app/skin_drawing.h"
#include "engine/engine_buffers.h"
#include "engine/meter_collection.h"
#include "engine/meters.h"
#include "engine/recording.h"
#include "engine/record_window.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "platform/testing/testing.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/session_tables.h"
#include "tests/app/app_fixture.h"

namespace {

// Drives the Record window of the started program through window messages and reads back what it
// shows. The fixture gives the program four capture devices, the tests arm tracks to make meters,
// and Click turns a display column and an offset into a packed mouse position. A popup is either
// observed, by a hook that copies the menu while it is open and then ends it, or answered, by a
// choice queued before the press. The meters, levels, labels and mixer order are globals of the
// program, so what a test changes there is put back by the test or by TearDown.
plat::LParam At(std::int32_t x, std::int32_t y) {
    return static_cast<plat::LParam>((static_cast<std::uint32_t>(y) << 16) | (static_cast<std::uint32_t>(x) & 0xFFFF));
}

// A copy of the menu's content, since the menu itself is gone by the time the click that opened it
// returns. Items without a submenu add nothing to submenus, so an index there counts only the
// items that have one.
struct MenuSeen {
    std::vector<plat::MenuItemInfo> items;
    std::vector<std::vector<plat::MenuItemInfo>> submenus;  // by the items' order
};
// Runs as the menu-opened hook with a MenuSeen as its context. Submenus are read through their
// handles, so none has to be opened.
void ReadMenu(void* context) {
    auto* seen = static_cast<MenuSeen*>(context);
    const auto levels = plat::openMenuLevels();
    if (!levels.empty()) {
        seen->items = plat::menuItems(levels.front().menu);
        for (const plat::MenuItemInfo& item : seen->items)
            if (item.submenu != plat::kNoHandle) seen->submenus.push_back(plat::menuItems(item.submenu));
    }
    // Ends the menu whether or not a level was read, so the press that opened it can return to the
    // test.
    plat::endMenu();
}

// Returns the first item with the id, or null. The pointer leads into the caller's vector and is
// good only while that vector is unchanged.
const plat::MenuItemInfo* Item(const std::vector<plat::MenuItemInfo>& items, std::uint32_t id) {
    for (const plat::MenuItemInfo& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

class RecordWindow : public AppTest {
protected:
    void SetUp() override {
        // The program starts before the inputs are filled in, so the values below replace whatever
        // the start left in the preferences.
        AppTest::SetUp();
        start();
        for (std::int32_t d = 0; d < 12; ++d) {
            // Devices 0 to 3 exist and 4 to 11 are absent, marked by -1. All twelve are named,
            // numbered from 1, so device 0 is "Capture In 01".
            prefs.waveInIds[d] = d < 4 ? d : -1;
            std::snprintf(prefs.waveInNames[d], sizeof prefs.waveInNames[d], "Capture In %02d", d + 1);
        }
        // Forgets the inputs that tracks used before; otherwise arming with -1, -1 could bring one
        // of them back instead of choosing afresh.
        ResetRecordInputMemory();
    }
    void TearDown() override {
        // The hook's context is a MenuSeen on a test's stack, so the hook goes first, before
        // anything else here could open a menu.
        plat::setMenuOpenedHook(nullptr, nullptr);
        for (std::int32_t t = 0; t < 48; ++t)
            if (trackRecordArmed[t] != 0) DisarmRecordTrack(t);
        // The SoundFile meter has its own armed flag outside the 48 tracks, so the loop above does
        // not reach it.
        if (sfRecordArmed.load() != 0) DisarmRecordTrack(kSoundFileMeterTrack);
        // Labels appear in popup texts and would carry over into the next test.
        for (auto& label : channelLabels) label[0] = '\0';
        AppTest::TearDown();
    }
    // Counts the whole columns right of the window's left strip; the integer division drops a
    // partly visible one.
    static std::int32_t Columns() {
        plat::Rect r{};
        plat::getClientRect(recordView.hwnd, r);
        return (r.right - recordView.clientX) / recordView.meterWidth;
    }
    // A press at (x, y) of display column c.
    static void Click(std::int32_t c, std::int32_t x, std::int32_t y) {
        // The press is sent, not posted, so a popup it opens has opened and closed when Click goes
        // on. Open and Choose both depend on this.
        plat::sendMessage(recordView.hwnd, plat::kMsgLButtonDown, 0,
                          At(recordView.clientX + c * recordView.meterWidth + x, recordView.clientY + y));
        plat::sendMessage(recordView.hwnd, plat::kMsgLButtonUp, 0, 0);
    }
    // Returns what the click's popup held. If no popup opens, the hook never runs and the result
    // is empty, which is how tests check that a spot does nothing.
    static MenuSeen Open(std::int32_t column, std::int32_t x, std::int32_t y) {
        MenuSeen seen;
        plat::setMenuOpenedHook(ReadMenu, &seen);
        Click(column, x, y);
        // The hook must not outlive this call, because it points at the local seen.
        plat::setMenuOpenedHook(nullptr, nullptr);
        return seen;
    }
    // Queues the choice before the click, since the popup opens and waits for its answer inside
    // the click itself.
    static void Choose(std::uint32_t id, std::int32_t column, std::int32_t x, std::int32_t y) {
        plat::queuePopupChoice(id);
        Click(column, x, y);
    }
};

TEST_F(RecordWindow, ShownWithTheFirstMeterGrowingAColumnPerMeterAndHiddenWithTheLast) {
    ASSERT_NE(recordView.hwnd, 0u);
    EXPECT_EQ(plat::testing::findWindow("ZUNVORKEL_RECORD", "Record"), recordView.hwnd);
    EXPECT_FALSE(plat::isWindowVisible(recordView.hwnd));
    // The two -1 values leave the input to the automatic choice.
    ArmRecordTrack(0, -1, -1);
    EXPECT_TRUE(plat::isWindowVisible(recordView.hwnd));
    EXPECT_EQ(Columns(), 1);
    ArmRecordTrack(1, -1, -1);
    ArmRecordTrack(2, -1, -1);
    EXPECT_EQ(Columns(), 3);
    plat::Rect w{};
    plat::getWindowRect(recordView.hwnd, w);
    // The outer height is made of the client top, one meter's height and the frame, whatever the
    // number of meters.
    EXPECT_EQ(w.height(), recordView.clientY + recordMeterHeight + thickFrameHeight) << "the height is fixed";
    DisarmRecordTrack(2);
    EXPECT_EQ(Columns(), 2) << "one column more than the meters left shrinks";
    DisarmRecordTrack(1);
    DisarmRecordTrack(0);
    EXPECT_FALSE(plat::isWindowVisible(recordView.hwnd));
}

TEST_F(RecordWindow, KeysScrollByColumnAndPageAndAClickPastTheMetersDoesNothing) {
    // Ten meters are more than the four devices can feed with stereo pairs; a meter is made even
    // when no input is left for it.
    for (std::int32_t t = 0; t < 10; ++t) ArmRecordTrack(t, -1, -1);
    ASSERT_EQ(recordMeterCount, 10);
    plat::Rect w{};
    plat::getWindowRect(recordView.hwnd, w);
    // Makes the window exactly four columns wide, so a page is four meters and the last possible
    // first meter is 10 - 4 = 6.
    plat::moveWindow(recordView.hwnd, w.left, w.top, recordView.clientX + 4 * recordView.meterWidth + thickFrameWidth,
                     w.height(), true);
    recordView.firstMeter = 0;
    plat::setFocus(recordView.hwnd);
    plat::testing::keyDown(plat::kVkShift);
    // With Shift, Right moves a page: 0 to 4, then 8 is held at 6, and a further press stays
    // there.
    const std::int32_t firsts[] = {4, 6, 6};
    for (std::int32_t want : firsts) {
        plat::sendMessage(recordView.hwnd, plat::kMsgKeyDown, plat::kVkRight, 0);
        EXPECT_EQ(recordView.firstMeter, want);
    }
    plat::testing::keyUp(plat::kVkShift);
    // Without Shift the step is one column, 6 to 5.
    plat::sendMessage(recordView.hwnd, plat::kMsgKeyDown, plat::kVkLeft, 0);
    EXPECT_EQ(recordView.firstMeter, 5);
    // The wheel's turn sits in the high word; 120 is one notch forward, which scrolls one column
    // back, 5 to 4.
    plat::sendMessage(recordView.hwnd, plat::kMsgMouseWheel, plat::WParam(std::uint32_t(120) << 16), 0);
    EXPECT_EQ(recordView.firstMeter, 4);

    // Three meters in four columns: the fourth column holds none.
    for (std::int32_t t = 3; t < 10; ++t) DisarmRecordTrack(t);
    recordView.firstMeter = 0;
    // Disarming shrinks the window, so it is widened again to leave an empty fourth column.
    plat::moveWindow(recordView.hwnd, w.left, w.top, recordView.clientX + 4 * recordView.meterWidth + thickFrameWidth,
                     w.height(), true);
    // Points of this height open the track popup, and those near 200 the peak menu, on a column
    // that has a meter.
    MenuSeen seen = Open(3, 20, 20);
    EXPECT_TRUE(seen.items.empty());
    seen = Open(3, 35, 200);
    EXPECT_TRUE(seen.items.empty());
}

TEST_F(RecordWindow, CtrlClosingRemembersThePatternThatArmingRecreates) {
    for (std::int32_t t : {0, 1, 4}) ArmRecordTrack(t, -1, -1);
    // The input indexes are read now because closing the window removes the meters.
    const std::int32_t words[3] = {recordMeters[FindMeterOfTrack(0)].inputIndex, recordMeters[FindMeterOfTrack(1)].inputIndex,
                                   recordMeters[FindMeterOfTrack(4)].inputIndex};
    plat::testing::keyDown(plat::kVkControl);
    // A point just inside the close box, pressed while Ctrl is held.
    plat::sendMessage(recordView.hwnd, plat::kMsgLButtonDown, 0, At(recordView.closeRect.left + 2, 4));
    plat::testing::keyUp(plat::kVkControl);
    EXPECT_EQ(recordMeterCount, 0);
    EXPECT_FALSE(plat::isWindowVisible(recordView.hwnd));
    ASSERT_EQ(recordTemplate.count, 3);
    ArmTrackForRecord(9);
    // The remembered tracks 0, 1 and 4 keep their distances when armed from track 9: 9, 10 and 13.
    const std::int32_t tracks[3] = {9, 10, 13};
    for (std::int32_t i = 0; i < 3; ++i) {
        const std::int32_t meter = FindMeterOfTrack(tracks[i]);
        ASSERT_GE(meter, 0) << tracks[i];
        EXPECT_EQ(recordMeters[meter].inputIndex, words[i]);
    }
}

TEST_F(RecordWindow, InputPopupListsDevicesHalvesAndChannelsWithTakenGreyAndTheCurrentTicked) {
    // Track 0 takes both halves of device 0, track 1 only the left half of device 1; the grey
    // states below follow from this.
    ArmRecordTrack(0, std::int32_t(kRecordInputStereo), 0);
    ArmRecordTrack(1, std::int32_t(kRecordInputLeft), 1);
    std::snprintf(channelLabels[4], sizeof channelLabels[4], "Vox");
    // The mixer shows channel 5 first.
    std::swap(mixerChannelOrder[0], mixerChannelOrder[4]);
    const MenuSeen seen = Open(0, 30, 64);
    ASSERT_EQ(seen.submenus.size(), 3u);
    EXPECT_EQ(seen.items[0].text, "Stereo Devices");
    EXPECT_EQ(seen.items[1].text, "Mono Devices");
    EXPECT_EQ(seen.items[2].text, "Mixer Channels");
    const auto& stereo = seen.submenus[0];
    ASSERT_EQ(stereo.size(), 12u);
    EXPECT_EQ(stereo[0].text, "[01-02]  (Dev 01) - Capture In 01");
    // Ids tell the kinds apart: 19100 plus the device for stereo, 19200 plus twice the device plus
    // 1 for the right half, and 19300 plus the display position for mixer channels.
    EXPECT_EQ(stereo[0].id, 19100u);
    EXPECT_TRUE(stereo[0].checked());
    EXPECT_FALSE(stereo[0].grayed()) << "its own input";
    EXPECT_TRUE(stereo[1].grayed()) << "device 2's left half is taken";
    EXPECT_TRUE(stereo[4].grayed()) << "no device 5";
    const auto& mono = seen.submenus[1];
    ASSERT_EQ(mono.size(), 24u);
    EXPECT_EQ(mono[0].text, "[01]  (Dev 01L) - Capture In 01");
    EXPECT_EQ(mono[0].id, 19200u);
    EXPECT_EQ(mono[1].text, "[02]  (Dev 01R) - Capture In 01");
    EXPECT_EQ(mono[1].id, 19201u);
    // Entry 2 is device 2's left half, taken by track 1; entry 3, its right half, is still free.
    EXPECT_TRUE(mono[2].grayed());
    EXPECT_FALSE(mono[3].grayed());
    const auto& channels = seen.submenus[2];
    ASSERT_EQ(channels.size(), 48u);
    EXPECT_EQ(channels[0].text, "[Chan 05] - Vox");
    EXPECT_EQ(channels[0].id, 19300u);
    ASSERT_NE(Item(seen.items, 19002), nullptr);
    EXPECT_EQ(Item(seen.items, 19002)->text, "Adjust Input Level\t 00.00 db");

    // The first item chooses channel 5, back through the mixer's order.
    Choose(19300, 0, 30, 64);
    // A reference, so the checks after each choice read the meter's input as it is then.
    const RecordMeter& m = recordMeters[FindMeterOfTrack(0)];
    EXPECT_EQ(static_cast<std::uint32_t>(m.inputWord), kRecordInputMixerStereo);
    // Position 0 shows channel 5, so the index stored is 4, the channel, and not the position.
    EXPECT_EQ(m.inputIndex, 4);
    Choose(19201, 0, 30, 64);
    EXPECT_EQ(static_cast<std::uint32_t>(m.inputWord), kRecordInputRight);
    EXPECT_EQ(m.inputIndex, 0);
    recordInputLevels[0] = 100;
    Choose(19004, 0, 30, 64);
    // Item 19004 puts the level back to 320, which is 0 dB.
    EXPECT_EQ(recordInputLevels[0], 320);
    // The mixer's order is a global, so the swap is undone.
    std::swap(mixerChannelOrder[0], mixerChannelOrder[4]);
}

TEST_F(RecordWindow, TheSoundFileMetersInputPopupHasNoChannelSubmenu) {
    ArmRecordTrack(kSoundFileMeterTrack, -1, -1);
    ASSERT_EQ(recordMeterCount, 1);
    const MenuSeen seen = Open(0, 30, 64);
    // One submenu fewer than a track's meter offers: the stereo and mono devices remain.
    ASSERT_EQ(seen.submenus.size(), 2u);
    for (const plat::MenuItemInfo& item : seen.items) EXPECT_NE(item.text, "Mixer Channels");
    const MenuSeen track = Open(0, 30, 20);
    EXPECT_TRUE(track.items.empty()) << "the SoundFile meter has no track popup";
}

TEST_F(RecordWindow, TrackPopupGreysArmedTracksAndMovesTheMeter) {
    std::snprintf(channelLabels[2], sizeof channelLabels[2], "Vox");
    ArmRecordTrack(0, -1, -1);
    ArmRecordTrack(1, -1, -1);
    const MenuSeen seen = Open(0, 30, 20);
    ASSERT_EQ(seen.items.size(), 48u);
    EXPECT_EQ(seen.items[0].text, "[Track 01]");
    EXPECT_TRUE(seen.items[0].checked());
    // Track 2 has a meter of its own, so the first meter cannot move there.
    EXPECT_TRUE(seen.items[1].grayed());
    EXPECT_EQ(seen.items[2].text, "[Track 03] - Vox");
    EXPECT_FALSE(seen.items[2].grayed());
    EXPECT_TRUE(seen.items[32].breaksColumn());
    Choose(seen.items[2].id, 0, 30, 20);
    // Choosing a track moves the armed flag with the meter: track 1 loses it and track 3 gains it.
    EXPECT_EQ(trackRecordArmed[0], 0);
    EXPECT_EQ(trackRecordArmed[2], 1);
    EXPECT_GE(FindMeterOfTrack(2), 0);
}

TEST_F(RecordWindow, LevelPopupListsEverySecondLevelAndSetsTheTracksLevel) {
    ArmRecordTrack(3, -1, -1);
    MenuSeen seen;
    plat::setMenuOpenedHook(ReadMenu, &seen);
    // The popup is called directly, so the hook is set by hand and Open is not used.
    ShowRecordLevelPopup(FindMeterOfTrack(3));
    plat::setMenuOpenedHook(nullptr, nullptr);
    // Levels 0 to 400 in steps of 2 make 201 items, each with the id 10000 plus its level. Item
    // 160 is therefore level 320, or 0 dB.
    ASSERT_EQ(seen.items.size(), 201u);
    EXPECT_EQ(seen.items[0].text, "-inf db");
    EXPECT_EQ(seen.items[0].id, 10000u);
    EXPECT_EQ(seen.items[200].id, 10400u);
    EXPECT_TRUE(seen.items[160].checked()) << "0 dB, the current level";
    EXPECT_TRUE(seen.items[160].isDefault());
    // Starts at 1 because the first column has no item that breaks to it.
    std::int32_t columns = 1;
    for (const auto& item : seen.items) columns += item.breaksColumn() ? 1 : 0;
    EXPECT_EQ(columns, 7);
    // Id 10300 stands for level 300.
    plat::queuePopupChoice(10300);
    ShowRecordLevelPopup(FindMeterOfTrack(3));
    EXPECT_EQ(recordInputLevels[3], 300);
    recordInputLevels[3] = 320;
}

TEST_F(RecordWindow, PeakMenuClearsOneMeterOrAll) {
    ArmRecordTrack(0, -1, -1);
    ArmRecordTrack(1, -1, -1);
    // Gives the first two columns clip marks, levels and a held peak, under the lock that guards
    // the display state. recordMeterOrder turns a display column into its meter.
    auto mark = [] {
        std::lock_guard<plat::Lock> hold(recordMeterLock);
        for (std::int32_t d = 0; d < 2; ++d) {
            MeterDisplayState& s = recordMeterDisplays[recordMeterOrder[d]];
            s.clip[0] = s.clip[1] = 1;
            s.other.level[0] = s.other.level[1] = 200;
            s.heldPeak = 5000;
        }
    };
    auto cleared = [](std::int32_t d) {
        std::lock_guard<plat::Lock> hold(recordMeterLock);
        const MeterDisplayState& s = recordMeterDisplays[recordMeterOrder[d]];
        return s.clip[0] == 0 && s.clip[1] == 0 && s.other.level[0] == 0 && s.other.level[1] == 0 && s.heldPeak == 0;
    };
    mark();
    const MenuSeen seen = Open(1, 35, 200);
    ASSERT_EQ(seen.items.size(), 2u);
    EXPECT_EQ(seen.items[0].text, "Clear Current Rec Meter Peaks");
    EXPECT_EQ(seen.items[1].text, "Clear All Rec Meter Peaks");
    Choose(seen.items[0].id, 1, 35, 200);
    // The first item clears only the clicked column, so column 0 keeps its marks.
    EXPECT_FALSE(cleared(0));
    EXPECT_TRUE(cleared(1));
    // Marks both again, so that the second item, chosen on column 0, has something to clear in
    // column 1 too.
    mark();
    Choose(seen.items[1].id, 0, 35, 200);
    EXPECT_TRUE(cleared(0));
    EXPECT_TRUE(cleared(1));
}

}  // namespace
