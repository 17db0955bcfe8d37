// The Library views in the started program: folder mode, a loaded library
// session with its groups, the selection limit, adding to the MultiTrack and
// the insert source of the close box.
#include "tests/views/mt_fixture.h"
#include "tests/app/running_program.h"
#include "tests/support/sound_file_bytes.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/view_management.h"
#include "app/preferences.h"
#include "app/threads.h"
#include "platform/controls/control_messages.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/paths.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/gfx/surface.h"
#include "platform/testing/testing.h"
#include "platform/ui/paint.h"
#include "app/skin_drawing.h"
#include "session/library_slots.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/undo.h"
#include "session/sound_files.h"
#include "views/list_views.h"
#include "views/soundfile.h"

namespace fs = std::filesystem;

namespace {

// Drives the two Library views with list box messages and direct calls, and checks the lines,
// titles and drawn pixels against the shared slot, region and MultiTrack state. SetUp pauses the
// region cache thread and shows Library 1, and TearDown clears the views before it lets the thread
// resume. Most of the state is global and outlives a test, so a test that changes something
// TearDown does not cover puts it back itself. Tests that need a library session write it with
// writeLibrarySession, which closes the session again so that loading starts from no regions.
class LibraryViews : public MtFixture {
protected:
    void SetUp() override {
        MtFixture::SetUp();
        ASSERT_NE(libraryViews.hwnd[0], 0u);
        ASSERT_NE(libraryViews.hwnd[1], 0u);
        PauseRegionCacheThread();
        // The process id keeps test programs running side by side out of each other's folder, and
        // the removal clears what an aborted run with the same id left.
        folder = fs::temp_directory_path() / ("zv_library_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "aif");
        fs::create_directories(folder / "none");
        plat::showWindow(libraryViews.hwnd[0], plat::kShowShow);
        plat::pumpUntilIdle();
        homeView(64);
        undoSuppressCount = 0;
        // Requests raised while starting are dropped, so messages() returns only what the test
        // itself caused.
        plat::takeDialogRequests();
    }
    void TearDown() override {
        // The latched keys are global: the Ctrl that the Insert test latches would otherwise
        // change what the keys do in the next test.
        latchedShift = latchedCtrl = latchedAlt = 0;
        libraryInsertSource = 0;
        ClearLibraryViews();
        ResumeRegionCacheThread();
        MtFixture::TearDown();
        fs::remove_all(folder);
    }
    std::string programPath(const fs::path& p) const { return plat::programPathFromHostPath(p.string()); }
    static std::int32_t lines(std::int32_t index) {
        return std::int32_t(plat::sendMessage(libraryViews.libraryListBoxes[index], plat::kListGetCount, 0, 0));
    }
    static std::string line(std::int32_t index, std::int32_t at) {
        char text[260] = {};
        plat::sendMessage(libraryViews.libraryListBoxes[index], plat::kListGetText, plat::WParam(at), plat::LParam(text));
        return text;
    }
    static void selectAll(std::int32_t index) {
        plat::sendMessage(libraryViews.libraryListBoxes[index], plat::kListSelItemRange, 1,
                          plat::LParam(std::uint32_t(lines(index) - 1) << 16));
    }
    // Taking the requests empties the queue, so each call returns only the messages since the one
    // before. Requests of other kinds, such as file dialogs, are dropped along the way.
    static std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const plat::DialogRequest& r : plat::takeDialogRequests())
            if (r.kind == plat::DialogKind::MessageBox) texts.push_back(r.text);
        return texts;
    }
    // A library session: three regions of one file, "Bravo" in group 2 and "Alpha" in group 5.
    std::string writeLibrarySession() {
        running::writeWave(folder / "lib.wav", 44100);
        const std::string wave = programPath(folder / "lib.wav");
        const char* names[] = {"Charlie", "Alpha", "Bravo"};
        // Group g is bit g - 1 of the mask, so 1u << 4 is group 5 and 1u << 1 is group 2.
        // "Charlie" has no group and can be listed only while no group filter is set.
        const std::uint32_t groups[] = {0, 1u << 4, 1u << 1};
        for (std::int32_t i = 0; i < 3; ++i) {
            std::int32_t made = -1;
            // The regions cover 0 to 400, 1000 to 1400 and 2000 to 2400 of the file. The index of
            // the new region comes back in made and is needed to set its group.
            EXPECT_EQ(CreateRegion(wave.c_str(), names[i], 1000u * std::uint32_t(i), 1000u * std::uint32_t(i) + 400, -1, &made), 0);
            regionTable[made].groupMask = groups[i];
        }
        // Names are indexed by the group number itself, not by its bit: index 2 names the group
        // with mask 1u << 1.
        std::snprintf(regionGroupNames[2], sizeof regionGroupNames[2], "%s", "Drums");
        const std::string path = programPath(folder / "lib.edl");
        EXPECT_EQ(WriteSessionFile(path.c_str(), 0, 0, -1, -1), 0);
        // Closing removes the three regions from the session, so the regions a test counts later
        // come from the library.
        EXPECT_EQ(CloseSession(1, 1, 1), 0);
        return path;
    }

    fs::path folder;
};

TEST_F(LibraryViews, FolderModeListsAiffFilesAndAnEmptyFolderClearsThePath) {
    // The two names differ in extension and letter case, and both must be listed although the mask
    // says *.wav. The text file shows that the folder is not simply listed whole.
    zvtest::writeSoundFile((folder / "aif" / "kick.aif").string(), true, 44100, 16, 2, std::vector<std::uint8_t>(400));
    zvtest::writeSoundFile((folder / "aif" / "Snare.AIFF").string(), true, 44100, 16, 2, std::vector<std::uint8_t>(400));
    std::ofstream(folder / "aif" / "notes.txt") << "x";
    struct Case {
        const char* what;
        std::string mask;
        std::int32_t lines;
        std::int32_t folderMode;
    };
    // The cases run in this order on one slot: the empty folder comes after a loaded one, so it
    // also shows that the earlier path, mode and lines are gone.
    const Case cases[] = {
        {"only .aif files", programPath(folder / "aif") + "\\*.wav", 2, 1},
        {"a stored folder without its pattern", programPath(folder / "aif") + "\\", 2, 1},
        {"no matching files", programPath(folder / "none") + "\\*.wav", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenLibraryFolder(0, c.mask.c_str());
        EXPECT_EQ(lines(0), c.lines);
        EXPECT_EQ(librarySlots[0].folderMode, c.folderMode);
        if (c.folderMode != 0) {
            EXPECT_EQ(line(0, 0), "kick.aif");
            // The title holds the line count and the folder, with "Audio Files" where the mask had
            // its pattern.
            EXPECT_EQ(std::string(libraryTitleText[0]),
                      "Library 1 - 2 [" + programPath(folder / "aif") + "\\Audio Files]");
        } else {
            EXPECT_EQ(librarySlots[0].libraryPath[0], '\0');
            // Without a path the bracketed part is left out, but the space after the count stays.
            EXPECT_STREQ(libraryTitleText[0], "Library 1 - 0 ");
        }
    }
}

TEST_F(LibraryViews, ALibrarySessionListsItsRegionsSortedAndItsGroupMenuGreysUnusedGroups) {
    const std::string path = writeLibrarySession();
    ASSERT_EQ(LoadLibraryEdl(0, path.c_str()), 0);
    ASSERT_EQ(lines(0), 3);
    EXPECT_EQ(line(0, 0), "Alpha");
    EXPECT_EQ(line(0, 2), "Charlie");
    EXPECT_EQ(std::string(libraryTitleText[0]), "Library 1 - 3 [" + path + "]");
    // The order array follows the sorted lines.
    const LibrarySlot& s = librarySlots[0];
    // The list box sorts by name while the regions keep their own positions, so a line number must
    // go through listOrder before it can index regions.
    for (std::int32_t l = 0; l < 3; ++l) EXPECT_EQ(line(0, l), s.regions[s.listOrder[l]].name) << l;

    struct Seen {
        std::vector<plat::MenuItemInfo> items;
    } seen;
    // The menu is read while it is open, from inside ShowLibraryGroupMenu. The posted Escape then
    // closes it; without that key the call would go on waiting for a choice.
    plat::setMenuOpenedHook(
        [](void* context) {
            const auto levels = plat::openMenuLevels();
            if (levels.empty()) return;
            static_cast<Seen*>(context)->items = plat::menuItems(levels.front().menu);
            plat::postMessage(levels.front().window, plat::kMsgKeyDown, plat::kVkEscape, 0);
        },
        &seen);
    ShowLibraryGroupMenu(0);
    // The hook holds a pointer to the local seen, so it must be removed before the test returns.
    plat::setMenuOpenedHook(nullptr, nullptr);
    // "All Regions" and 30 groups make 31 items, so an item's index is its group number.
    ASSERT_EQ(seen.items.size(), 31u);
    EXPECT_EQ(seen.items[0].text, "All Regions");
    EXPECT_TRUE(seen.items[0].checked());
    EXPECT_EQ(seen.items[2].text, "[Group 02] - Drums");
    // Groups 2 and 5 hold a region each and stay enabled; 1 and 30 hold none and are grayed.
    EXPECT_FALSE(seen.items[2].grayed());
    EXPECT_FALSE(seen.items[5].grayed());
    EXPECT_TRUE(seen.items[1].grayed());
    EXPECT_TRUE(seen.items[30].grayed());

    struct Case {
        std::int32_t group;
        std::int32_t filter;
        std::int32_t lines;
    };
    // Each step starts from the filter the one before left. Choosing group 5 again keeps it, and
    // the empty group 7 is refused, so filter 5 and its one line stay. Group 0 brings back all
    // three lines.
    const Case cases[] = {{5, 5, 1}, {5, 5, 1}, {7, 5, 1}, {0, 0, 3}, {2, 2, 1}};
    for (const Case& c : cases) {
        SelectLibraryGroup(c.group, 0);
        EXPECT_EQ(librarySlots[0].groupFilter, c.filter) << c.group;
        EXPECT_EQ(lines(0), c.lines) << c.group;
    }
}

TEST_F(LibraryViews, InsertPutsEachItemOnTheNextRowAndCtrlInsertAllOnTheHotRowThenGoesToTheEnd) {
    const std::string path = writeLibrarySession();
    ASSERT_EQ(LoadLibraryEdl(0, path.c_str()), 0);
    selectAll(0);
    hotTrack.hotRow = 0;
    mtCursor.cursor = 100;
    // This is the message a list box sends its parent for a key press, so the view handles Insert
    // as if it were typed in the list.
    plat::sendMessage(libraryViews.hwnd[0], plat::kMsgVKeyToItem, plat::kVkInsert, 0);
    // Rows are turned into tracks through trackOrder. Three selected items from hot row 0 give one
    // entry each on rows 0, 1 and 2, all at the cursor.
    for (std::int32_t row = 0; row < 3; ++row) {
        ASSERT_EQ(mtEntryCount[0][trackOrder[row]], 1) << row;
        EXPECT_EQ(mtEntryLists[0][trackOrder[row]][0].start, 100u);
    }
    EXPECT_EQ(regionCount, 3) << "each item became a session region";

    // The latched flag stands in for a held Ctrl key, as the message carries only the key itself.
    latchedCtrl = 1;
    // Row 4 lies below the rows filled by the first Insert, so its three entries can only come
    // from the second.
    hotTrack.hotRow = 4;
    plat::sendMessage(libraryViews.hwnd[0], plat::kMsgVKeyToItem, plat::kVkInsert, 0);
    EXPECT_EQ(mtEntryCount[0][trackOrder[4]], 3);
    EXPECT_EQ(mtEntryCount[0][trackOrder[5]], 0);
    // Only the first six rows can hold entries here, so the latest end among them is the end of
    // the session.
    std::uint32_t end = 0;
    for (std::int32_t row = 0; row < 6; ++row)
        for (std::int32_t i = 0; i < mtEntryCount[0][trackOrder[row]]; ++i)
            end = std::max(end, mtEntryLists[0][trackOrder[row]][i].end);
    EXPECT_EQ(mtCursor.cursor, end) << "the cursor went to the session end";
    EXPECT_TRUE(messages().empty());
}

TEST_F(LibraryViews, MoreThan5000SelectedLinesUseTheFirst5000AfterTheWarning) {
    // Marking the slot as a folder and filling the list box directly spares the test from creating
    // 6000 files.
    librarySlots[0].folderMode = 1;
    for (std::int32_t i = 0; i < 6000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.wav", i);
        plat::sendMessage(libraryViews.libraryListBoxes[0], plat::kListAddString, 0, plat::LParam(name));
    }
    selectAll(0);
    EXPECT_EQ(GetLibrarySelections(0), 5000);
    EXPECT_EQ(messages(), std::vector<std::string>{"Maximum Selection Limit Exceeded!\nOnly The First 5000 Items Will Be Used."});
    EXPECT_EQ(LibrarySelectionItems()[4999], 4999);
    // Line -1 addresses the whole list, so this clears the selection. An empty selection is
    // reported as -1 with a message, not as a count of 0.
    plat::sendMessage(libraryViews.libraryListBoxes[0], plat::kListSetSel, 0, -1);
    EXPECT_EQ(GetLibrarySelections(0), -1);
    EXPECT_EQ(messages(), std::vector<std::string>{"No Currently Selected Item(s)!"});
    librarySlots[0].folderMode = 0;
}

TEST_F(LibraryViews, ImportCopiesOnlyTheMarkedPartOfTheItemOpenInTheSoundFileView) {
    fs::create_directories(folder / "items");
    running::writeWave(folder / "items" / "take.wav", 5000);
    running::writeWave(folder / "items" / "other.wav", 3000);
    const auto source = running::framesOfCapture(folder / "items" / "take.wav");
    ASSERT_EQ(source.size(), 5000u);
    OpenLibraryFolder(0, (programPath(folder / "items") + "\\*.wav").c_str());
    ASSERT_EQ(lines(0), 2);
    ASSERT_EQ(line(0, 1), "take.wav");
    // The copy pads the audio with 200 ms of silence on each side.
    const std::uint32_t pad = 200 * 44100 / 1000;
    struct Case {
        const char* what;
        const char* inView;
        std::uint32_t markBegin, markEnd;
        std::uint32_t first, length;  // of the item's frames copied
    };
    // Marks count only when the file in the view is the imported item: 1000 to 3000 copies 2000
    // frames from frame 1000. Equal marks, or marks in another file, leave the whole item of 5000
    // frames to be copied.
    const Case cases[] = {
        {"the item in the view with marks", "take.wav", 1000, 3000, 1000, 2000},
        {"the item in the view without marks", "take.wav", 0, 0, 0, 5000},
        {"another file in the view with marks", "other.wav", 100, 200, 0, 5000},
    };
    std::int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(OpenSoundFile(programPath(folder / "items" / c.inView).c_str(), 0, 1), 0);
        // The marks are set after the file is opened, so that opening it cannot replace them.
        sfView.markBegin = c.markBegin;
        sfView.markEnd = c.markEnd;
        plat::sendMessage(libraryViews.libraryListBoxes[0], plat::kListSetSel, 0, -1);
        plat::sendMessage(libraryViews.libraryListBoxes[0], plat::kListSetSel, 1, 1);
        const fs::path destination = folder / ("import_" + std::to_string(++n) + ".wav");
        // The queued path answers the file dialog of the import. Each case gets a new name so that
        // no import meets a file written earlier.
        plat::queueDialogPath(programPath(destination));
        const std::int32_t regionsBefore = regionCount;
        ImportLibraryRegions(0);
        ASSERT_EQ(regionCount, regionsBefore + 1);
        const RegionRecord& made = regionTable[regionCount - 1];
        EXPECT_EQ(std::string(made.name).rfind("take", 0), 0u) << made.name;
        // The new region leaves out the silence: with the marks it runs from 8820 to 10820 in a
        // file of 8820 * 2 + 2000 = 19640 frames.
        EXPECT_EQ(made.start, pad);
        EXPECT_EQ(made.end, pad + c.length);
        EXPECT_TRUE(plat::equalNoCase(soundFileTable[made.file].path, programPath(destination)));
        const auto copied = running::framesOfCapture(destination);
        ASSERT_EQ(copied.size(), std::size_t(pad * 2 + c.length));
        // Differences are counted and checked once, so a wrong offset gives one failure instead of
        // thousands.
        std::uint32_t differ = 0;
        for (std::uint32_t k = 0; k < c.length; ++k) differ += copied[pad + k] != source[c.first + k];
        EXPECT_EQ(differ, 0u);
        // The frame just before the audio must be silent in both channels, which catches a copy
        // that begins too early.
        EXPECT_EQ(copied[pad - 1], (std::pair<std::int32_t, std::int32_t>{0, 0}));
        EXPECT_TRUE(messages().empty());
    }
    lastImportDestination[0] = '\0';
}

TEST_F(LibraryViews, FunctionKeyLayoutsKeepBothLibraryViewsPlacesShownStatesAndFocus) {
    struct Case {
        const char* what;
        std::uint32_t key;
        bool shown[2];
        std::int32_t focus;  // the view index, -1 the MultiTrack
        std::int32_t viewId;
    };
    // Each case stores its layout under its own function key, so the three do not overwrite one
    // another.
    const Case cases[] = {
        {"Library 1 shown and focused", plat::kVkF4, {true, false}, 0, kViewLibrary1},
        {"both shown, Library 2 focused", plat::kVkF4 + 1, {true, true}, 1, kViewLibrary2},
        {"Library 2 alone, the MultiTrack focused", plat::kVkF4 + 2, {false, true}, -1, kViewMultiTrack},
    };
    std::int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::Rect placed[2];
        for (std::int32_t v = 0; v < 2; ++v) {
            // Place and size depend on the view and the case, so a layout taken from the wrong key
            // or view shows up: in the third case Library 2 is at 580, 460 and 280 wide.
            plat::moveWindow(libraryViews.hwnd[v], 300 + 280 * v, 420 + 20 * n, 260 + 10 * n, 220, true);
            plat::showWindow(libraryViews.hwnd[v], c.shown[v] ? plat::kShowShow : plat::kShowHide);
            // The expected place is measured, not taken from the requested numbers, since the
            // window may adjust them.
            plat::getWindowRect(libraryViews.hwnd[v], placed[v]);
        }
        FocusView(c.focus >= 0 ? libraryViews.hwnd[c.focus] : mtView.hwnd);
        EXPECT_EQ(GetFocusedViewId(), c.viewId);
        HandleFunctionKey(c.key, 1, 0, 0);  // Shift stores the layout

        // Everything the layout should bring back is changed first: place, size, shown state and
        // focus. A key that did nothing would then fail the checks.
        for (std::int32_t v = 0; v < 2; ++v) {
            plat::moveWindow(libraryViews.hwnd[v], 40, 40, 240, 150, true);
            plat::showWindow(libraryViews.hwnd[v], c.shown[v] ? plat::kShowHide : plat::kShowShow);
        }
        FocusView(c.focus >= 0 ? mtView.hwnd : libraryViews.hwnd[1]);
        HandleFunctionKey(c.key, 0, 0, 0);
        plat::pumpUntilIdle();
        for (std::int32_t v = 0; v < 2; ++v) {
            plat::Rect now;
            plat::getWindowRect(libraryViews.hwnd[v], now);
            EXPECT_EQ(now.left, placed[v].left) << v;
            EXPECT_EQ(now.top, placed[v].top) << v;
            EXPECT_EQ(now.width(), placed[v].width()) << v;
            EXPECT_EQ(now.height(), placed[v].height()) << v;
            EXPECT_EQ(plat::isWindowVisible(libraryViews.hwnd[v]), c.shown[v]) << v;
            // The list follows the window.
            plat::Rect list, client;
            plat::getWindowRect(libraryViews.libraryListBoxes[v], list);
            plat::getClientRect(libraryViews.hwnd[v], client);
            // The list is 4 pixels narrower than the client area, so this fails if restoring moves
            // the window without laying out its list again.
            EXPECT_EQ(list.width(), client.width() - 4) << v;
        }
        EXPECT_EQ(GetFocusedViewId(), c.viewId);
        ++n;
    }
}

TEST_F(LibraryViews, AFocusChangeRepaintsTheTitleStripsOfBothViews) {
    plat::showWindow(libraryViews.hwnd[1], plat::kShowShow);
    // Reads the first 200 pixels of the title strip from the captured screen, so it compares what
    // is really visible there.
    auto strip = [](plat::WindowH w) {
        const std::shared_ptr<plat::Surface> screen = plat::testing::captureScreen();
        plat::Point o{0, 0};
        plat::clientToScreen(w, o);
        std::vector<std::uint32_t> pixels;
        for (std::int32_t y = o.y; y < o.y + titleBarHeight; ++y)
            for (std::int32_t x = o.x; x < o.x + 200; ++x) pixels.push_back(screen->row(y)[x]);
        return pixels;
    };
    // The title leaving the focused colour shows no edge of the old glyphs.
    const plat::WindowH order[] = {libraryViews.hwnd[0], libraryViews.hwnd[1], mtView.hwnd};
    for (const plat::WindowH focus : order) {
        FocusView(focus);
        plat::pumpUntilIdle();
        for (std::int32_t v = 0; v < 2; ++v) {
            const std::vector<std::uint32_t> drawn = strip(libraryViews.hwnd[v]);
            // The strip is taken before this forced repaint, which serves as the reference. A
            // difference means that the focus change left pixels a full paint would not have.
            plat::invalidateRect(libraryViews.hwnd[v], nullptr, true);
            plat::pumpUntilIdle();
            EXPECT_TRUE(drawn == strip(libraryViews.hwnd[v])) << "view " << v << " after focusing " << focus;
        }
    }
}

TEST_F(LibraryViews, TheGroupNameRedrawnInPlaceMatchesAFullRepaint) {
    // Gives the first mask a file to list, so the view really enters folder mode before the empty
    // folder ends it.
    running::writeWave(folder / "aif" / "one.wav", 4410);
    // Reads the 22 rows that begin 22 pixels below the title, 212 pixels wide, where the group
    // name stands.
    auto nameStrip = []() {
        const std::shared_ptr<plat::Surface> screen = plat::testing::captureScreen();
        plat::Point o{0, 0};
        plat::clientToScreen(libraryViews.hwnd[0], o);
        std::vector<std::uint32_t> pixels;
        for (std::int32_t y = o.y + titleBarHeight + 22; y < o.y + titleBarHeight + 44; ++y)
            for (std::int32_t x = o.x; x < o.x + 212; ++x) pixels.push_back(screen->row(y)[x]);
        return pixels;
    };
    // "Audio Files" replaces "All Regions" and a folder left behind puts it back:
    // no glyph of the earlier name may show through.
    const std::string masks[] = {programPath(folder / "aif") + "\\*.wav", programPath(folder / "none") + "\\*.wav"};
    for (const std::string& mask : masks) {
        SCOPED_TRACE(mask);
        OpenLibraryFolder(0, mask.c_str());
        plat::pumpUntilIdle();
        const std::vector<std::uint32_t> drawn = nameStrip();
        plat::invalidateRect(libraryViews.hwnd[0], nullptr, true);
        plat::pumpUntilIdle();
        EXPECT_TRUE(drawn == nameStrip());
    }
}

TEST_F(LibraryViews, TheCloseBoxRightClickedArmsAndDisarmsTheInsertSource) {
    plat::showWindow(libraryViews.hwnd[1], plat::kShowShow);
    // The click goes 2 pixels inside the left edge of the close box, with x in the low word and y
    // in the high word.
    auto rightClickClose = [](std::int32_t index) {
        const plat::Rect& close = libraryViews.closeRect[index];
        plat::sendMessage(libraryViews.hwnd[index], plat::kMsgRButtonDown, 0,
                          plat::LParam((2u << 16) | std::uint32_t(close.left + 2)));
    };
    struct Case {
        std::int32_t view;
        std::int32_t source;
    };
    // The steps build on one another. A click on the armed view disarms it, as in the second,
    // while a click on the other view moves the source there directly, from 1 to 2 in the fourth.
    const Case cases[] = {{0, 1}, {0, 0}, {0, 1}, {1, 2}, {1, 0}};
    for (const Case& c : cases) {
        rightClickClose(c.view);
        EXPECT_EQ(libraryInsertSource, c.source);
        // The stored source is the view index plus one, with 0 for none, so the armed index is one
        // less and -1 means nothing is armed.
        EXPECT_EQ(ArmedLibraryInsertSource(), c.source - 1);
    }
}

}  // namespace
