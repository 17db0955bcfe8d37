// The Automation Gallery in the started program: the list of a folder's
// presets, the selection rules of an insert, the preview and the window's
// menu item.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/locks.h"
#include "app/main_menu.h"
#include "mixer/automation.h"
#include "mixer/automation_presets.h"
#include "mixer/mixer_params.h"
#include "platform/controls/control_messages.h"
#include "platform/fs/paths.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/testing/testing.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "session/session_tables.h"
#include "tests/app/app_fixture.h"
#include "views/multitrack.h"

namespace {

// Drives the gallery window of the started program with preset files written to a temporary
// folder. The tests build presets in memory, write them out, load the folder through its pattern
// and then look at the list box, the hot track's entries or the pixels of the preview. Selection,
// keys and menu commands go through window messages, and queued messages are pumped before their
// effects are read. The list's sorted order decides which index stands for which preset. Message
// boxes are collected from the dialog queue, so each check sees those raised since the last
// collection.
constexpr std::int32_t kFader = 106;

// Fills in just the fields these presets need; the rest keep the values that empty braces give
// them.
AutomationEntry Fader(std::uint32_t position, std::int32_t value) {
    AutomationEntry e{};
    e.position = position;
    e.param = kFader;
    e.value = value;
    e.slope = 1000;
    return e;
}

class AutomationGallery : public AppTest {
protected:
    // The folder is made before the program starts, and the globals are set after it, so that
    // start-up cannot overwrite them.
    void SetUp() override {
        AppTest::SetUp();
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zvgalleryXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        start();
        {
            // The region-cache thread of the started program reads the rows.
            std::lock_guard<plat::Lock> hold(editDataLock);
            for (std::int32_t t = 0; t < kMtTrackCount; ++t) trackOrder[t] = t, trackLayer[t] = 0;
        }
        // Layer 0 is enough here, because the rows were all put on it above.
        for (std::int32_t t = 0; t < 66; ++t) ResetAutomationList(t, 0);
        automationMode = 1;
        prefs.autoEdlUndo = 0;
        hotTrack.hotRow = 2;
        mtMarks = MarkedArea{};
        plat::showWindow(automationGalleryView.hwnd, plat::kShowNormal);
        // Discards boxes from start-up so that the first check of a test does not find them.
        messages();
    }
    // The folder is removed last, after the program that may still be using it has been torn down.
    void TearDown() override {
        automationMode = 0;
        AppTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    // The stream closes on return, so the whole file is on disk before a loader reads it. Binary
    // mode keeps the bytes as they are.
    void write(const char* name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(folder_ + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The loader expects a program path with a backslash and a wildcard, so the host path is
    // converted first.
    std::string pattern() const { return plat::programPathFromHostPath(folder_) + "\\*.aut"; }
    static plat::WindowH list() { return automationGalleryView.listHwnd; }
    // The preview is the gallery's second child, right of the list.
    static plat::WindowH previewWindow() {
        plat::WindowH preview = 0;
        // Walks the sibling chain and keeps the child that is not the list. The result is 0 if
        // there is none, which callers check before use.
        for (plat::WindowH w = plat::getWindow(automationGalleryView.hwnd, plat::kGwChild); w != 0;
             w = plat::getWindow(w, plat::kGwNext))
            if (w != list()) preview = w;
        return preview;
    }
    static std::vector<std::string> items() {
        std::vector<std::string> texts;
        const auto count = plat::sendMessage(list(), plat::kListGetCount, 0, 0);
        for (plat::LResult i = 0; i < count; ++i) {
            // A fresh zeroed buffer is used for each item; a name has to fit in 259 characters and
            // the closing zero.
            char text[260] = {};
            plat::sendMessage(list(), plat::kListGetText, plat::WParam(i), reinterpret_cast<plat::LParam>(text));
            texts.push_back(text);
        }
        return texts;
    }
    static void select(std::int32_t first, std::int32_t last) {
        // An index of -1 addresses the whole list, so the old selection is cleared before the new
        // range is set. A negative first therefore leaves nothing selected.
        plat::sendMessage(list(), plat::kListSetSel, 0, plat::LParam(-1));
        // The first index goes in the low 16 bits and the last in the high ones: items 0 to 1
        // become 0 | 65536.
        if (first >= 0) plat::sendMessage(list(), plat::kListSelItemRange, 1, plat::LParam(first | (last << 16)));
    }
    static std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const plat::DialogRequest& r : plat::takeDialogRequests())
            if (r.kind == plat::DialogKind::MessageBox) texts.push_back(r.text);
        return texts;
    }
    static std::vector<std::uint32_t> positions(std::int32_t track) {
        std::vector<std::uint32_t> at;
        const AutomationList& l = automationLists[0][track];
        // Stops at the count or at an end marker, whichever comes first, so a marker is not
        // reported as a position.
        for (std::int32_t i = 0; i < l.count && l.entries[i].position != 0xFFFFFFFFu; ++i) at.push_back(l.entries[i].position);
        return at;
    }
    static bool checked(std::uint32_t id) {
        return (plat::getMenuState(mainMenu, id, plat::kMenuByCommand) & plat::kMenuChecked) != 0;
    }
    std::string folder_;
};

TEST_F(AutomationGallery, AFolderListsItsPresetsSortedAndAFolderWithoutAnyIsForgotten) {
    const auto preset = BuildAutomationPreset(kChannelInput, {Fader(0, 1), Fader(12000, 2), Fader(48000, 3)});
    // The files are written out of order to show the sorting, and "a.b.aut" shows that just the
    // last extension is cut off.
    for (const char* name : {"swell.aut", "duck.aut", "a.b.aut"}) write(name, preset);
    write("notes.txt", {1, 2, 3});
    LoadAutomationGalleryFolder(pattern().c_str());
    EXPECT_EQ(items(), (std::vector<std::string>{"a.b", "duck", "swell"}));
    EXPECT_STREQ(galleryFolder, pattern().c_str());
    EXPECT_STREQ(prefs.automationGalleryPattern, pattern().c_str());  // kept for the next start
    // Loading selects one item by itself, and the next check shows that it is the first.
    EXPECT_EQ(plat::sendMessage(list(), plat::kListGetSelCount, 0, 0), 1);
    EXPECT_NE(plat::sendMessage(list(), plat::kListGetSel, 0, 0), 0);

    std::filesystem::create_directory(folder_ + "/empty");
    // The folder exists but holds no preset, so both the current pattern and the one kept in the
    // preferences must be cleared.
    LoadAutomationGalleryFolder((plat::programPathFromHostPath(folder_ + "/empty") + "\\*.aut").c_str());
    EXPECT_TRUE(items().empty());
    EXPECT_STREQ(galleryFolder, "");
    EXPECT_STREQ(prefs.automationGalleryPattern, "");
}

TEST_F(AutomationGallery, InsertTakesExactlyOneSelectedPresetOfTheHotTracksKind) {
    write("swell.aut", BuildAutomationPreset(kChannelInput, {Fader(0, 1), Fader(12000, 2), Fader(48000, 3)}));
    write("out.aut", BuildAutomationPreset(kChannelOutput, {Fader(0, 1)}));
    LoadAutomationGalleryFolder(pattern().c_str());
    // The cases below go by index, so this order must hold: 0 is the output preset and 1 the input
    // preset.
    ASSERT_EQ(items(), (std::vector<std::string>{"out", "swell"}));
    struct Case {
        const char* what;
        std::int32_t first, last;
        std::string message;
        std::vector<std::uint32_t> after;
    } cases[] = {
        {"none selected", -1, -1, "No Currently Selected Item(s)!", {}},
        {"two selected", 0, 1, "Multiple Items Are Currently Selected!", {}},
        {"an output preset", 0, 0, "Channel Type MisMatch!", {}},
        {"the input preset", 1, 1, "", {100000, 112000, 148000}},
    };
    // Positions in a preset count from the cursor on insertion: 0, 12000 and 48000 become 100000,
    // 112000 and 148000.
    mtCursor.cursor = 100000;
    for (const Case& c : cases) {
        // Empties the track for each case, so entries found afterwards come from this insert
        // alone.
        ResetAutomationList(2, 0);
        select(c.first, c.last);
        InsertAutomationPresetFile();
        const auto shown = messages();
        // An empty message in the table stands for no box at all, not for a box without text.
        EXPECT_EQ(shown, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(positions(2), c.after) << c.what;
    }
    // The Insert key on the list inserts too, but not while the engine runs.
    ResetAutomationList(2, 0);
    // Key presses go to the window with the focus. The input preset is still selected from the
    // last case.
    plat::setFocus(list());
    plat::testing::pressKey(plat::kVkInsert);
    plat::pumpUntilIdle();
    EXPECT_EQ(positions(2).size(), 3u);
    ResetAutomationList(2, 0);
    engineRunning = 1;
    plat::testing::pressKey(plat::kVkInsert);
    plat::pumpUntilIdle();
    // Cleared before the check, so that a failure does not leave the engine marked as running.
    engineRunning = 0;
    EXPECT_TRUE(positions(2).empty());
    // Without a folder there is nothing to insert from.
    plat::sendMessage(list(), plat::kListResetContent, 0, 0);
    // With no folder the command returns silently, unlike the earlier case of a loaded folder with
    // nothing selected, which raises a box.
    galleryFolder[0] = '\0';
    InsertAutomationPresetFile();
    EXPECT_TRUE(messages().empty());
}

// A folder without presets leaves no curves of the last one in the preview.
TEST_F(AutomationGallery, AFolderWithoutPresetsEmptiesThePreview) {
    plat::moveWindow(automationGalleryView.hwnd, 0, 0, 600, 300, true);
    write("a.aut", BuildAutomationPreset(kChannelInput, {Fader(0, 40), Fader(48000, 200)}));
    const plat::WindowH preview = previewWindow();
    ASSERT_NE(preview, 0u);
    plat::Rect client;
    plat::getClientRect(preview, client);
    // Looks for any pixel in column 2, where an entry at position 0 is drawn, that differs from
    // the background. The background is sampled near the top right corner, so that spot must stay
    // free of curves.
    const auto drawn = [&] {
        const plat::DcH dc = plat::getDC(preview);
        const plat::Color background = plat::getPixel(dc, {client.right - 1, 1});
        bool any = false;
        for (std::int32_t y = 0; y < client.bottom && !any; ++y) any = plat::getPixel(dc, {2, y}) != background;
        plat::releaseDC(preview, dc);
        return any;
    };
    LoadAutomationGalleryFolder(pattern().c_str());
    plat::pumpUntilIdle();
    // The curve must be there first, or its absence after the second load would prove nothing.
    ASSERT_TRUE(drawn());
    std::filesystem::create_directory(folder_ + "/empty");
    LoadAutomationGalleryFolder((plat::programPathFromHostPath(folder_ + "/empty") + "\\*.aut").c_str());
    plat::pumpUntilIdle();
    EXPECT_FALSE(drawn());
}

TEST_F(AutomationGallery, SelectingAPresetThatFailsItsChecksLeavesThePreviewAsItWas) {
    plat::moveWindow(automationGalleryView.hwnd, 0, 0, 600, 300, true);
    std::vector<std::uint8_t> preset = BuildAutomationPreset(kChannelInput, {Fader(0, 40), Fader(48000, 200)});
    write("a.aut", preset);
    // The byte is changed after a.aut has been written, so just b.aut carries the unreadable
    // version. Both are listed, with a.aut first.
    preset[128] = 11;  // a newer version than this program reads
    write("b.aut", preset);
    LoadAutomationGalleryFolder(pattern().c_str());
    plat::pumpUntilIdle();
    const plat::WindowH preview = previewWindow();
    ASSERT_NE(preview, 0u);
    plat::Rect client;
    plat::getClientRect(preview, client);
    // Copies the whole client area row by row, so that a change anywhere in the preview shows up
    // in the comparison.
    const auto pixels = [&] {
        std::vector<plat::Color> out;
        const plat::DcH dc = plat::getDC(preview);
        for (std::int32_t y = 0; y < client.bottom; ++y)
            for (std::int32_t x = 0; x < client.right; ++x) out.push_back(plat::getPixel(dc, {x, y}));
        plat::releaseDC(preview, dc);
        return out;
    };
    const std::vector<plat::Color> shown = pixels();
    select(1, 1);
    // Sends the list's notice of a changed selection by hand, with the control's id in the low 16
    // bits, the notification code in the high ones and the list's handle as the last argument.
    plat::sendMessage(automationGalleryView.hwnd, plat::kMsgCommand,
                      plat::WParam(plat::getDlgCtrlId(list()) | (std::uint32_t{plat::kListNotifySelChange} << 16)),
                      plat::LParam(list()));
    plat::pumpUntilIdle();
    EXPECT_TRUE(pixels() == shown);
}

TEST_F(AutomationGallery, ThePreviewDrawsTheFirstSelectedPresetAcrossItsWidth) {
    plat::moveWindow(automationGalleryView.hwnd, 0, 0, 600, 300, true);
    plat::pumpUntilIdle();
    write("a.aut", BuildAutomationPreset(kChannelInput, {Fader(0, 40), Fader(24000, 200), Fader(48000, 100)}));
    write("b.aut", BuildAutomationPreset(kChannelInput, {Fader(0, 40)}));
    LoadAutomationGalleryFolder(pattern().c_str());
    // Both presets are selected, but a.aut comes first, so its three entries decide what is drawn
    // and not the single one of b.aut.
    select(0, 1);
    const plat::WindowH preview = previewWindow();
    ASSERT_NE(preview, 0u);
    plat::Rect client;
    plat::getClientRect(preview, client);
    // Keeps the divisor client.right - 4 below well above zero and leaves room for the columns to
    // be told apart.
    ASSERT_GT(client.right, 100);
    const plat::DcH dc = plat::getDC(preview);
    DrawAutomationPresetPreview(dc);
    // Marks at the first and last entries, the last one inside the right edge.
    auto columnDrawn = [&](std::int32_t x) {
        const plat::Color background = plat::getPixel(dc, {client.right - 1, 1});
        for (std::int32_t y = 0; y < client.bottom; ++y)
            if (plat::getPixel(dc, {x, y}) != background) return true;
        return false;
    };
    EXPECT_TRUE(columnDrawn(2));
    // The samples per column are rounded up so that the last mark stays inside the margins. With a
    // width of 404, 400 columns remain: (48000 + 399) / 400 gives 120, and 2 + 48000 / 120 puts
    // the last mark at 402.
    const std::int32_t lastX = 2 + std::int32_t(48000 / ((48000 + (client.right - 4) - 1) / (client.right - 4)));
    EXPECT_LT(lastX, client.right - 1);
    EXPECT_TRUE(columnDrawn(lastX));
    // The middle entry at 24000 lands near half the width, column 202 in that example. A column 20
    // further right holds no mark and must show plain background.
    EXPECT_FALSE(columnDrawn(client.right / 2 + 20));
    plat::releaseDC(preview, dc);
}

TEST_F(AutomationGallery, TheMenuItemShowsItAndClosingHidesItAndUnchecksTheItem) {
    // SetUp has already shown the window, so it is hidden first; otherwise the command would have
    // nothing to prove.
    plat::showWindow(automationGalleryView.hwnd, plat::kShowHide);
    plat::sendMessage(mainHwnd, plat::kMsgCommand, 40184, 0);
    plat::pumpUntilIdle();
    EXPECT_TRUE(plat::isWindowVisible(automationGalleryView.hwnd));
    EXPECT_TRUE(checked(40184));
    EXPECT_EQ(plat::getFocus(), list());
    // Closing has to act on the window and the menu item together, so that the check mark keeps
    // telling whether the gallery is visible.
    plat::sendMessage(automationGalleryView.hwnd, plat::kMsgClose, 0, 0);
    EXPECT_FALSE(plat::isWindowVisible(automationGalleryView.hwnd));
    EXPECT_FALSE(checked(40184));
}

}  // namespace
