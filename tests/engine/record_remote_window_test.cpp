// The Record-Remote window on the started program: its zones in the order they
// are tested, Play and Record pressed during a record-play run, the pressed
// images, and stand-alone mode there and back.
#include <string>
#include <utility>
#include <vector>

#include "app/input_state.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/worker_threads.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/gfx/lines_rects.h"
#include "platform/testing/testing.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/time_formats.h"
#include "tests/app/app_fixture.h"
#include "tests/support/prompt_typist.h"
#include "views/multitrack.h"

namespace {

// Packs a client position as mouse messages carry it, y in the high 16 bits and x in the low.
// At(170, 50) gives 50 * 65536 + 170 = 3276970. The mask keeps the sign bits of a negative x out
// of the y half.
plat::LParam At(std::int32_t x, std::int32_t y) {
    return static_cast<plat::LParam>((static_cast<std::uint32_t>(y) << 16) | (static_cast<std::uint32_t>(x) & 0xFFFF));
}

// Both messages are sent, not posted, so their handlers have run when this returns and a test can
// check the result on its next line. Only the button-down carries the position. The handle is read
// again for the release, which therefore goes to whatever window the view has after the down
// message.
void Press(std::int32_t x, std::int32_t y) {
    plat::sendMessage(recordRemoteView.hwnd, plat::kMsgLButtonDown, 0, At(x, y));
    plat::sendMessage(recordRemoteView.hwnd, plat::kMsgLButtonUp, 0, 0);
}

class RecordRemote : public AppTest {
protected:
    // The inputs are set after start(), so whatever start-up left in the preferences is
    // overridden: devices 0 and 1 are inputs 0 and 1, the other ten are off.
    void SetUp() override {
        AppTest::SetUp();
        start();
        for (std::int32_t d = 0; d < 12; ++d) prefs.waveInIds[d] = d < 2 ? d : -1;
        ResetRecordInputMemory();
    }
    // The tests write the transport's global state directly, so it is put back directly too. The
    // engine is made idle and the meters' take states cleared before any track is disarmed, so
    // that disarming and the base class's tear-down do not meet a run in progress.
    void TearDown() override {
        plat::setMenuOpenedHook(nullptr, nullptr);
        for (RecordMeter& m : recordMeters) m.takeState = 0;
        waitCursorActive = 0;
        engineState = kEngineIdle;
        srpLampState = recordLampState = readyLampState = 0;
        punchInWaiting = 0;
        recordPunchIn = recordPunchOut = kNoPosition;
        for (std::int32_t t = 0; t < 48; ++t)
            if (trackRecordArmed[t] != 0) DisarmRecordTrack(t);
        AppTest::TearDown();
    }
    // A record-play run as its start leaves it, without devices.
    static void EnterRecordPlay(std::uint32_t punchIn, std::uint32_t punchOut) {
        // Lamp state 2 is lit and 0 is dark: play with record is on, but nothing is punched in
        // yet. Either punch position may be kNoPosition for a run without that mark. The start at
        // 1000 lies before the play positions the tests set afterwards.
        engineState = kEngineRecordingWithPlay;
        srpLampState = 2;
        recordLampState = 0;
        clockStartPosition = 1000;
        recordPunchIn = punchIn;
        recordPunchOut = punchOut;
        waitCursorActive = 0;
        autoPunchOutDone = 0;
    }
};

// The points sit mostly on zone corners, to pin down that the edges are inclusive: x 78 still
// belongs to Stop and x 79 to nothing, and x 300 is the last column of Ready. Moving a zone by one
// pixel fails here.
TEST_F(RecordRemote, ZonesAreHitInTheTablesOrder) {
    struct Case {
        std::int32_t x, y, zone;
    } cases[] = {
        {15, 41, kRemoteZoneStop},  {78, 73, kRemoteZoneStop},       {79, 50, kRemoteZoneNone},
        {89, 41, kRemoteZonePlay},  {152, 73, kRemoteZonePlay},      {163, 60, kRemoteZoneRecord},
        {300, 73, kRemoteZoneReady}, {301, 73, kRemoteZoneNone},     {10, 8, kRemoteZoneStandAlone},
        {49, 28, kRemoteZoneStandAlone}, {53, 8, kRemoteZoneSetup},  {101, 28, kRemoteZoneSetup},
        {105, 11, kRemoteZoneRetake}, {200, 25, kRemoteZoneRetake}, {150, 30, kRemoteZoneNone},
    };
    for (const Case& c : cases) EXPECT_EQ(RecordRemoteZoneAt(c.x, c.y), c.zone) << c.x << "," << c.y;
}

// The window exists from start-up but stays hidden until a track is armed, and disarming the only
// armed track hides it again. Its client area has to match the skin image exactly, because the
// zones are fixed pixel positions.
TEST_F(RecordRemote, ShownWithTheRecordWindowOnTopAndOwnedByTheMainWindow) {
    ASSERT_NE(recordRemoteView.hwnd, 0u);
    EXPECT_EQ(plat::testing::findWindow("ZUNVORKEL_RECORDREMOTE", "Record-Remote Transport"), recordRemoteView.hwnd);
    EXPECT_EQ(recordRemoteView.owner, mainHwnd);
    EXPECT_FALSE(plat::isWindowVisible(recordRemoteView.hwnd));
    ArmRecordTrack(0, -1, -1);
    EXPECT_TRUE(plat::isWindowVisible(recordRemoteView.hwnd));
    plat::Rect client{};
    plat::getClientRect(recordRemoteView.hwnd, client);
    EXPECT_EQ(client.width(), SkinWidth(skin::Audio_Record_Remote));
    EXPECT_EQ(client.height(), SkinHeight(skin::Audio_Record_Remote));
    DisarmRecordTrack(0);
    EXPECT_FALSE(plat::isWindowVisible(recordRemoteView.hwnd));
}

TEST_F(RecordRemote, PlayPunchesOutAtOnceAndRecordWhileBlinkingPunchesInAtOnce) {
    ArmRecordTrack(0, -1, -1);
    // Record while the lamp waits for the mark punches in where play is.
    EnterRecordPlay(5000, kNoPosition);
    // 3000 is short of the punch-in mark at 5000, so StartRecording only leaves the punch waiting.
    playCursor = 3000;
    ASSERT_EQ(StartRecording(), 0);
    ASSERT_EQ(punchInWaiting.load(), 1);
    // The cursor moves on before the press, so a take start of 3100 can only come from the moment
    // of the press, not from the earlier request at 3000 or the mark at 5000.
    playCursor = 3100;
    Press(170, 50);
    EXPECT_EQ(recordLampState, 2);
    EXPECT_EQ(takeStart.load(), 3100u);
    EXPECT_EQ(punchInWaiting.load(), 0);

    // Play with a punch-out mark ahead punches out now.
    recordPunchOut = 9000;
    // The mark at 9000 is still ahead, so an end of 4000 shows that the press decided it. The mark
    // must also be gone afterwards, or it would still be pending for a take that has already
    // ended.
    playCursor = 4000;
    Press(100, 50);
    EXPECT_EQ(recordLampState, 0);
    EXPECT_EQ(takeEnd.load(), 4000u);
    EXPECT_EQ(recordPunchOut.load(), kNoPosition);
}

// The Record button of a track's header shows the arming on the window at
// once, pressed while armed and released after, wherever its meter moves.
TEST_F(RecordRemote, ArmingDisarmingAndMovingShowTheRecordButtonsOnTheMultiTrack) {
    mtView.topRow = 0;
    // The rows are redrawn and pending messages handled before any pixel is read, so that the
    // first reading is a settled picture of the released button.
    RedrawMtTracks(-1, 1);
    plat::pumpUntilIdle();
    const plat::Rect& zone = mtViewRects[48];
    // The button's middle in the window and in the back buffer, which holds what the header shows.
    const auto shows = [&zone](std::int32_t track) {
        // A track's row is its place in trackOrder, not its number. The search has no bound, so
        // the track asked for must be in the table.
        std::int32_t row = 0;
        while (trackOrder[row] != track) ++row;
        // The zone is relative to its row, so the row's top is added: with topRow 0, the track in
        // row 2 is read two row heights below rowsTopY.
        const plat::Point at{mtView.clientRect.left + (zone.left + zone.right) / 2,
                             mtView.rowsTopY + (row - mtView.topRow) * mtView.rowHeight + (zone.top + zone.bottom) / 2};
        return std::pair{plat::getPixel(mtView.windowDc, at), plat::getPixel(mtView.backDc, at)};
    };
    // The released colour is the reference for all later checks. Window and back buffer must agree
    // here, or a later difference between them would prove nothing.
    const auto released = shows(0);
    ASSERT_EQ(released.first, released.second);
    ArmRecordTrack(0, -1, -1);
    const auto armed = shows(0);
    EXPECT_NE(armed.second, released.second) << "the back buffer holds the pressed button";
    EXPECT_EQ(armed.first, armed.second) << "the window shows it";
    MoveRecordMeterToTrack(recordMeterOrder[0], 2);
    EXPECT_EQ(shows(0).first, released.first) << "the old track's button is released";
    EXPECT_EQ(shows(2).first, armed.first) << "the new track's button is pressed";
    // The meter now belongs to track 2, so that is the track to disarm; track 0 gave up its arming
    // with the move.
    DisarmRecordTrack(2);
    EXPECT_EQ(shows(2).first, released.first);
}

// ReTake to the last start puts the cursor back there: its line stands on the
// MultiTrack after the rows are redrawn, and the display shows that position.
TEST_F(RecordRemote, ReTakeToTheLastStartLeavesTheCursorLineAndPositionWhereTheRunStarted) {
    ArmRecordTrack(0, -1, -1);
    // No meter has an earlier take to go back over, which leaves the cursor's return as the effect
    // under test.
    for (RecordMeter& m : recordMeters) m.lastTakeRegion = -1;
    // At 1024 samples a pixel, both positions fall on whole pixels: the run's start at 60 * 1024
    // lies 140 pixels left of the place where it stopped, at 200 * 1024.
    mtView.samplesPerPixel = 1024;
    mtView.originSample = 0;
    RedrawMtTracks(-1, 1);
    mtCursor.cursor = mtCursor.playStart = 200 * 1024;
    MoveMtCursorLine();
    lastRecordStart = 60 * 1024;
    playCursor = 200 * 1024;  // the play clock stands where the run stopped
    retakeAvailable = 1;
    // The answer is queued before the call that asks for it, since nobody is there to click.
    plat::queueDialogAnswer({false, {}, 1});
    ShowRetakeMenu(0);
    plat::pumpUntilIdle();
    ASSERT_EQ(mtCursor.cursor, 60u * 1024);
    const std::int32_t x = MtXOfSample(mtCursor.cursor);
    EXPECT_EQ(mtCursor.drawnColumn, x);
    const std::int32_t y = mtView.rowsTopY + mtView.rowHeight / 2;
    // The cursor line is drawn on the window only and the back buffer holds the rows without it,
    // so differing pixels at the cursor's column mean that the line is there.
    EXPECT_NE(plat::getPixel(mtView.windowDc, {x, y}), plat::getPixel(mtView.backDc, {x, y})) << "no cursor line";
    // The text is copied first because ShowPosition writes the same buffer. If the display already
    // showed the cursor's position, writing it again changes nothing.
    const std::string shown = positionDisplayText;
    ShowPosition(mtCursor.cursor, sessionSampleRate, 0, 0, 0);
    EXPECT_EQ(shown, positionDisplayText);
}

TEST_F(RecordRemote, StandAloneTwiceComesBackOwnedAtTheSamePlaceAndSize) {
    ArmRecordTrack(0, -1, -1);
    plat::Rect shown{};
    plat::getWindowRect(recordRemoteView.hwnd, shown);
    // The window is moved away from where it was first shown, so coming back to the same rectangle
    // cannot be mistaken for a return to the default place.
    plat::moveWindow(recordRemoteView.hwnd, 300, 200, shown.width(), shown.height(), true);
    plat::Rect before{};
    plat::getWindowRect(recordRemoteView.hwnd, before);
    // This point lies in the stand-alone zone. The first press cuts the window loose from the main
    // window and minimizes that; the second, at the same point, undoes both.
    Press(20, 15);
    ASSERT_NE(recordRemoteView.hwnd, 0u);
    EXPECT_EQ(recordRemoteView.owner, 0u);
    EXPECT_EQ(plat::getWindow(recordRemoteView.hwnd, plat::kGwOwner), 0u);
    EXPECT_TRUE(plat::isWindowVisible(recordRemoteView.hwnd));
    EXPECT_TRUE(plat::isIconic(mainHwnd));
    EXPECT_EQ(mainMinimizedForView, 1);
    Press(20, 15);
    EXPECT_EQ(recordRemoteView.owner, mainHwnd);
    EXPECT_EQ(plat::getWindow(recordRemoteView.hwnd, plat::kGwOwner), mainHwnd);
    EXPECT_FALSE(plat::isIconic(mainHwnd));
    EXPECT_EQ(mainMinimizedForView, 0);
    plat::Rect after{};
    plat::getWindowRect(recordRemoteView.hwnd, after);
    EXPECT_EQ(after, before);
}

TEST_F(RecordRemote, ActivationIsAPressWhereTheCursorIs) {
    ArmRecordTrack(0, -1, -1);
    plat::Point standAlone{20, 15};
    // The cursor is set in screen coordinates, while the zones are in client coordinates.
    plat::clientToScreen(recordRemoteView.hwnd, standAlone);
    plat::setCursorPos(standAlone.x, standAlone.y);
    plat::sendMessage(recordRemoteView.hwnd, plat::kMsgActivateApp, 1, 0);
    EXPECT_EQ(recordRemoteView.owner, 0u) << "the stand-alone zone was pressed";
    plat::Rect before{};
    plat::getWindowRect(recordRemoteView.hwnd, before);
    plat::setCursorPos(before.right + 50, before.bottom + 50);
    // Neither an activation with the cursor outside nor a deactivation may press anything. A stray
    // press on the stand-alone zone would show as an owner, since the window has none at this
    // point.
    plat::sendMessage(recordRemoteView.hwnd, plat::kMsgActivateApp, 1, 0);
    plat::sendMessage(recordRemoteView.hwnd, plat::kMsgActivateApp, 0, 0);
    EXPECT_EQ(recordRemoteView.owner, 0u) << "outside the window nothing is pressed";
    plat::Rect after{};
    plat::getWindowRect(recordRemoteView.hwnd, after);
    EXPECT_EQ(after, before);
    Press(20, 15);
    EXPECT_EQ(recordRemoteView.owner, mainHwnd);
}

std::vector<plat::MenuItemInfo> seenItems;
// Runs while the popup is open, copies the items of its first level and closes it. Without endMenu
// the press that opened the menu would not return. With no level open, seenItems keeps what it
// had, so the test clears it before the first reading.
void ReadMenu(void*) {
    const auto levels = plat::openMenuLevels();
    if (!levels.empty()) seenItems = plat::menuItems(levels.front().menu);
    plat::endMenu();
}

TEST_F(RecordRemote, TheReTakeMenuGreysWithoutATakeAndSetsTheLoopOptions) {
    ArmRecordTrack(0, -1, -1);
    retakeAvailable = 0;
    multiTakeMode = 0;
    seenItems.clear();
    plat::setMenuOpenedHook(ReadMenu, nullptr);
    Press(150, 18);
    plat::setMenuOpenedHook(nullptr, nullptr);
    std::vector<std::string> texts;
    for (const plat::MenuItemInfo& item : seenItems) texts.push_back(item.separator() ? "-" : item.text);
    const std::vector<std::string> want{"ReTake To Last Record Position\t{Backspace}", "-",
                                        "ReTake To Current MT Cursor Position\t{Shift-Backspace}", "-", "-", "-",
                                        "ReTake All\t{Ctrl-Backspace}", "-", "-", "-", "Multi-Take Loop Record",
                                        "Multi-Take Layer Loop Record", "Multi-Take Loop Record Count\t1"};
    // The later checks index into the list by these places, so a wrong list has to end the test
    // here. Separators count as items: the ReTake entries are 0, 2 and 6, the loop modes 10 and
    // 11.
    ASSERT_EQ(texts, want);
    EXPECT_TRUE(seenItems[0].grayed());
    EXPECT_TRUE(seenItems[2].grayed());
    EXPECT_FALSE(seenItems[6].grayed());

    // Each row starts from the mode the row before it left, so their order matters. Choosing the
    // other mode switches straight over, 1 to 2, and choosing the current one again turns it off,
    // 2 to 0.
    const struct {
        std::uint32_t id;
        std::int32_t mode;
    } toggles[] = {{10003, 1}, {10004, 2}, {10004, 0}, {10003, 1}, {10003, 0}};
    for (const auto& t : toggles) {
        plat::queuePopupChoice(t.id);
        Press(150, 18);
        EXPECT_EQ(multiTakeMode, t.mode) << t.id;
    }
    // The mode is set directly, not through the menu, to show that the check marks are taken from
    // it when the menu opens.
    multiTakeMode = 2;
    plat::setMenuOpenedHook(ReadMenu, nullptr);
    Press(150, 18);
    plat::setMenuOpenedHook(nullptr, nullptr);
    ASSERT_EQ(seenItems.size(), 13u);
    EXPECT_FALSE(seenItems[10].checked());
    EXPECT_TRUE(seenItems[11].checked());
    multiTakeMode = 0;

    test_support::PromptTypist typist;
    // The count is held between 1 and 100: 250 becomes 100, 0 becomes 1, and 7 is kept.
    const struct {
        const char* typed;
        std::int32_t count;
    } counts[] = {{"250", 100}, {"0", 1}, {"7", 7}};
    for (const auto& c : counts) {
        // The typed text and the menu choice are both prepared before the press, because the press
        // returns only after the menu and its prompt are done.
        typist.answerNext(c.typed);
        plat::queuePopupChoice(10005);
        Press(150, 18);
        EXPECT_EQ(multiTakePassCount, c.count) << c.typed;
    }
    multiTakePassCount = 1;
}

}  // namespace
