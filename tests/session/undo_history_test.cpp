// The EDL Undo History window as a user meets it: its rows, a recall by
// double-click or Enter, and closing it from its title strip.
#include <string>

#include "session_file_fixture.h"
#include "app/skin_drawing.h"
#include "platform/controls/control_messages.h"
#include "platform/controls/controls.h"
#include "platform/testing/testing.h"
#include "platform/ui/menu.h"
#include "platform/ui/send_post.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

class UndoHistoryWindow : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        ASSERT_TRUE(plat::registerStandardControls());
        mainMenu = LoadMainMenu();
        std::snprintf(sessionPath, sizeof sessionPath, "%s", programPath("Mix.edl").c_str());
        const char* labels[] = {"_Split-Keep-MT-Entry", "_Clear-Unused-Regions", "_Move-MT-Entries"};
        for (std::int32_t n = 0; n < 3; ++n) {
            locatePositions[0] = n + 1;  // tells the states apart
            std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", labels[n]);
            ASSERT_EQ(SaveEdlUndoState(0, kUndoFull), 0);
        }
        locatePositions[0] = 4;
        titleBarHeight = 18;  // a title strip to close the window from
    }
    void TearDown() override {
        CloseUndoHistory();
        titleBarHeight = 0;
        plat::destroyMenu(mainMenu);
        mainMenu = 0;
        SessionFileTest::TearDown();
    }
    static std::string row(std::int32_t n) {
        char text[200]{};
        plat::sendMessage(undoHistoryList, plat::kListGetText, plat::WParam(n), reinterpret_cast<plat::LParam>(text));
        return text;
    }
    static plat::Point rowPoint(std::int32_t n) {
        plat::Rect r{};
        plat::sendMessage(undoHistoryList, plat::kListGetItemRect, plat::WParam(n), reinterpret_cast<plat::LParam>(&r));
        plat::Point p{r.left + 20, (r.top + r.bottom) / 2};
        plat::clientToScreen(undoHistoryList, p);
        return p;
    }
};

TEST_F(UndoHistoryWindow, ListsTheStatesNewestFirstAndRecallsTheChosenOne) {
    ShowUndoHistory();
    ASSERT_NE(undoHistoryWindow, 0u);
    plat::testing::pumpUntilIdle();
    ASSERT_EQ(plat::sendMessage(undoHistoryList, plat::kListGetCount, 0, 0), 3);
    const char* expected[] = {"01: ", "_Move-MT-Entries", "02: ", "_Clear-Unused-Regions", "03: ",
                              "_Split-Keep-MT-Entry"};
    for (std::int32_t n = 0; n < 3; ++n) {
        const std::string text = row(n);
        EXPECT_EQ(text.rfind(expected[2 * n], 0), 0u) << text;
        EXPECT_NE(text.find(std::string(" - Before") + expected[2 * n + 1]), std::string::npos) << text;
    }
    // Directly after a save the current slot has no row.
    EXPECT_EQ(plat::sendMessage(undoHistoryList, plat::kListGetCurSel, 0, 0), plat::kListErr);

    // The second row is the state before "_Clear-Unused-Regions": the one marked 2.
    const plat::Point second = rowPoint(1);
    plat::testing::clickAt(second);
    plat::testing::clickAt(second);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(locatePositions[0], 2);
    EXPECT_EQ(undoCurrentSlot, 2);
    EXPECT_EQ(redoPointValid, 1);  // state 4 was kept before the recall
    ASSERT_NE(undoHistoryWindow, 0u);
    EXPECT_EQ(plat::sendMessage(undoHistoryList, plat::kListGetCurSel, 0, 0), 1);

    // Enter on the row below recalls the oldest state.
    plat::testing::clickAt(rowPoint(2));
    plat::testing::pressKey(plat::kVkReturn);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(locatePositions[0], 1);
    EXPECT_EQ(undoCurrentSlot, 1);

    // The close button at the right end of the title strip.
    plat::Rect client{};
    plat::getClientRect(undoHistoryWindow, client);
    plat::Point close{client.right - 3, titleBarHeight / 2};
    plat::clientToScreen(undoHistoryWindow, close);
    plat::testing::clickAt(close);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(undoHistoryWindow, 0u);
    EXPECT_EQ(undoHistoryPath[0], '\0');
}
