// The recent-file lists: adding, removing and loading keep the raw 7800-byte
// images in step with memory, and the popup's Shift choice removes an entry
// and reopens at the same place.
#include "session_file_fixture.h"

#include <filesystem>

#include "app/input_state.h"
#include "app/safe_save.h"
#include "app/text_helpers.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/send_post.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "session/recent_files.h"

namespace {

// Drives the recent-file lists through their add, remove, load and menu functions and compares the
// global recentFileLists with the files under Configuration. The fixture redirects programFolder
// to a test folder and zeroes the lists, so each test starts empty. Most tests fill the session
// list with numbered paths, make one change, then check the entries in memory and the file's bytes
// or existence. The menu tests queue a choice or install a hook before showing a popup, because
// the show call returns only after the popup has closed.
std::string nameOf(std::int32_t n) { return "Z:\\songs\\take" + std::to_string(n) + ".edl"; }

class RecentFiles : public SessionFileTest {
protected:
    // The base set-up runs first, as the folder used here belongs to its environment.
    // programFolder is a global, so its old value is saved before being overwritten and TearDown
    // puts it back.
    void SetUp() override {
        SessionFileTest::SetUp();
        CopyPath(savedProgramFolder, programFolder);
        CopyPath(programFolder, programPath("").c_str());
        AppendBackslash(programFolder);
        std::filesystem::create_directory(hostFolder + "/Configuration");
        for (auto& l : recentFileLists) std::memset(&l, 0, sizeof l);
        // Discards popups recorded earlier, so that the counts in a test cover only its own.
        plat::takeTrackedPopups();
        plat::setScreenSize({1280, 1024});  // popups open on a screen
    }
    void TearDown() override {
        // The write failure and the latched Shift are global state too; left set, they would reach
        // into the next test.
        plat::failWritesPast("", 0);
        latchedShift = 0;
        CopyPath(programFolder, savedProgramFolder);
        SessionFileTest::TearDown();
    }
    std::string listFile(const char* name) const { return hostFolder + "/Configuration/" + name; }
    // Entries 0..n-1 of the session list hold take0..take(n-1), as if added newest last.
    void fillSessions(std::int32_t n) {
        // Each add goes to the front, so counting down leaves take0 first: n = 3 adds take2,
        // take1, take0 and gives entries 0, 1, 2 in number order.
        for (std::int32_t i = n - 1; i >= 0; --i) AddRecentSession(nameOf(i).c_str());
    }
    static std::string entry(std::int32_t list, std::int32_t i) { return recentFileLists[list].entries[i]; }

    char savedProgramFolder[260] = {};
};

TEST_F(RecentFiles, AddingMovesToTheFrontAndKeepsTheFileTheImageOfTheList) {
    struct Case {
        const char* what;
        std::int32_t filled;
        std::string added;
        std::vector<std::string> expected;  // entries 0.., "" empty; entries past the list unchecked
        std::int32_t lastEmpty;             // entry 29 ends empty
    };
    // Holds 29 names for entries 0 to 28: take5, take0 to take4, then take6 to take28. Entry 29 is
    // covered by lastEmpty.
    std::vector<std::string> shifted{nameOf(5)};
    for (std::int32_t i = 0; i < 5; ++i) shifted.push_back(nameOf(i));
    for (std::int32_t i = 6; i < 29; ++i) shifted.push_back(nameOf(i));
    // Fills all 30 entries: the new path, then take0 to take28, so take29 is the one that falls
    // off.
    std::vector<std::string> dropped{"Z:\\new.edl"};
    for (std::int32_t i = 0; i < 29; ++i) dropped.push_back(nameOf(i));
    const Case cases[] = {
        {"into an empty list", 0, "Z:\\a.edl", {"Z:\\a.edl", ""}, 1},
        {"entry 5 of a full list", 30, nameOf(5), shifted, 1},
        {"a 31st distinct path drops the oldest", 30, "Z:\\new.edl", dropped, 0},
        {"entry 2 of three", 3, nameOf(2), {nameOf(2), nameOf(0), nameOf(1), ""}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& l : recentFileLists) std::memset(&l, 0, sizeof l);
        fillSessions(c.filled);
        AddRecentSession(c.added.c_str());
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(entry(0, std::int32_t(i)), c.expected[i]) << i;
        if (c.lastEmpty) {
            EXPECT_EQ(entry(0, 29), "");
        }
        const auto bytes = bytesOf("Configuration/RecentSessionList.ini");
        ASSERT_EQ(bytes.size(), kRecentListBytes);
        // Compares the whole struct, so bytes behind each string's end must match as well as the
        // text.
        EXPECT_EQ(std::memcmp(bytes.data(), &recentFileLists[0], kRecentListBytes), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(listFile("RecentSoundFileList.ini"))) << "only the changed list is written";
}

TEST_F(RecentFiles, TheFrontEntryInOtherCaseWritesNothingAndTheThreeListsKeepTheirFiles) {
    AddRecentSoundFile("Z:\\Audio\\Kick.wav");
    // With the file gone, any write by the next call would show up as a new file.
    std::filesystem::remove(listFile("RecentSoundFileList.ini"));
    AddRecentSoundFile("z:\\audio\\KICK.WAV");
    EXPECT_FALSE(std::filesystem::exists(listFile("RecentSoundFileList.ini")));
    // The spelling stored first stays; the path in other case does not replace it.
    EXPECT_EQ(entry(kRecentSoundFiles, 0), "Z:\\Audio\\Kick.wav");

    AddRecentShowCtrlFile("Z:\\cues.shw");
    AddRecentSession("Z:\\song.edl");
    // The sound file list is left out because its file was deleted above and nothing has written
    // it since.
    for (const char* name : {"RecentSessionList.ini", "RecentShowCtrlList.ini"})
        EXPECT_EQ(std::filesystem::file_size(listFile(name)), kRecentListBytes) << name;
    EXPECT_EQ(entry(kRecentShowCtrlFiles, 0), "Z:\\cues.shw");
    EXPECT_EQ(entry(kRecentSessions, 0), "Z:\\song.edl");
}

TEST_F(RecentFiles, RemovingClosesTheGapAndWritesEvenWhenNotFound) {
    struct Case {
        const char* what;
        std::string removed;
        std::int32_t list;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the middle entry, other case", "z:\\SONGS\\TAKE1.EDL", 0, {nameOf(0), nameOf(2), ""}},
        {"a path not listed", "Z:\\other.edl", 0, {nameOf(0), nameOf(1), nameOf(2), ""}},
        {"list 3 is no list", nameOf(0), 3, {nameOf(0), nameOf(1), nameOf(2), ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& l : recentFileLists) std::memset(&l, 0, sizeof l);
        fillSessions(3);
        // fillSessions has just written this file; deleting it makes its existence show whether
        // the removal itself wrote.
        std::filesystem::remove(listFile("RecentSessionList.ini"));
        RemoveRecentFileEntry(c.removed.c_str(), c.list);
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(entry(0, std::int32_t(i)), c.expected[i]) << i;
        // An unlisted path in list 0 still writes the file, while list 3 neither changes the
        // entries nor writes.
        EXPECT_EQ(std::filesystem::exists(listFile("RecentSessionList.ini")), c.list == 0);
    }
}

TEST_F(RecentFiles, LoadingCopiesWhatTheFileHoldsAndEndsEveryEntry) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool present;
        std::vector<std::string> expected;
    };
    std::vector<std::uint8_t> one(260, 0);
    std::memcpy(one.data(), "Z:\\one.edl", 10);
    // No zero byte anywhere, so each string ends only if loading puts an end into the last byte of
    // its 260.
    std::vector<std::uint8_t> unended(kRecentListBytes, 'x');
    std::vector<std::uint8_t> longer(kRecentListBytes + 500, 0);
    // Byte 260 is where entry 1 starts; entry 0 stays all zeros and so reads as empty.
    std::memcpy(longer.data() + 260, "Z:\\second.edl", 13);
    const Case cases[] = {
        {"a missing file leaves the list empty", {}, false, {"", ""}},
        {"260 bytes fill only entry 0", one, true, {"Z:\\one.edl", ""}},
        {"entries without an end are cut at 259", unended, true, {std::string(259, 'x'), std::string(259, 'x')}},
        {"only the first 7800 bytes count", longer, true, {"", "Z:\\second.edl", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(listFile("RecentSessionList.ini"));
        if (c.present) writeBytes("Configuration/RecentSessionList.ini", c.bytes);
        // Old contents that loading must replace: any entry it failed to clear would read as a run
        // of q.
        std::memset(&recentFileLists[0], 'q', sizeof recentFileLists[0]);
        LoadRecentFileLists();
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(entry(0, std::int32_t(i)), c.expected[i]) << i;
        // The first letter of the description picks the unended case, the only one starting with
        // e. Rewording a case can therefore change what is expected here.
        EXPECT_EQ(entry(0, 29), c.what[0] == 'e' ? std::string(259, 'x') : "");
        EXPECT_EQ(entry(kRecentSoundFiles, 0), "");
    }
}

TEST_F(RecentFiles, AFailedWriteKeepsTheOldFile) {
    fillSessions(2);
    const auto before = bytesOf("Configuration/RecentSessionList.ini");
    // The new list is first written under a temporary name. Failing that write after 100 of the
    // 7800 bytes leaves the real file untouched.
    plat::failWritesPast(programPath(std::string("Configuration/RecentSessionList.ini") + ReplacingTempSuffix()), 100);
    AddRecentSession("Z:\\third.edl");
    EXPECT_EQ(entry(0, 0), "Z:\\third.edl") << "memory changes all the same";
    EXPECT_EQ(bytesOf("Configuration/RecentSessionList.ini"), before);
    EXPECT_TRUE(messages().empty()) << "list writes fail silently";
}

// What each tracked popup showed: the texts and whether each item was greyed.
struct MenuSeen {
    // One inner vector per popup opened, holding its items from top to bottom.
    std::vector<std::vector<plat::MenuItemInfo>> opened;
};
// Runs as the menu-opened hook, with the test's MenuSeen passed as context. It copies the items
// while the menu is still open, since they are read from the live menu.
void ReadMenu(void* context) {
    auto* seen = static_cast<MenuSeen*>(context);
    const auto levels = plat::openMenuLevels();
    if (levels.empty()) return;
    seen->opened.push_back(plat::menuItems(levels.front().menu));
    // Nothing else runs here to wake the menu's loop: Escape leaves it.
    plat::postMessage(levels.front().window, plat::kMsgKeyDown, plat::kVkEscape, 0);
}

TEST_F(RecentFiles, ShiftChoosingEntry3RemovesItAndReopensAtTheSamePlace) {
    fillSessions(30);
    plat::setCursorPos(321, 234);
    latchedShift = 1;
    // Item ids start at 10001 for the first entry, so 10003 is array index 2. The second queued
    // choice, 0, picks nothing and ends the reopened popup.
    plat::queuePopupChoice(10003);  // entry 3 is take2
    plat::queuePopupChoice(0);
    ShowRecentSessionMenu();
    const auto popups = plat::takeTrackedPopups();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].at.x, popups[1].at.x);
    EXPECT_EQ(popups[0].at.y, popups[1].at.y);
    EXPECT_EQ(entry(0, 1), nameOf(1));
    EXPECT_EQ(entry(0, 2), nameOf(3)) << "entries 4 to 30 move up";
    // take29 moves from index 29 to 28, which leaves the last entry empty.
    EXPECT_EQ(entry(0, 28), nameOf(29));
    EXPECT_EQ(entry(0, 29), "");
    EXPECT_EQ(bytesOf("Configuration/RecentSessionList.ini").size(), kRecentListBytes);
}

TEST_F(RecentFiles, TheMenusNumberEveryEntryAndGreyTheEmptyOnes) {
    struct Case {
        void (*show)();
        void (*add)(const char*);
        const char* title;
        const char* first;
        const char* empty;
    };
    const Case cases[] = {
        {ShowRecentSessionMenu, AddRecentSession, "Recent Session FileList", "[Session 01] - Z:\\a", "[Session 02]"},
        {ShowRecentSoundFileMenu, AddRecentSoundFile, "Recent SoundFile FileList", "[SoundFile 01] - Z:\\a",
         "[SoundFile 02]"},
        {ShowRecentShowCtrlMenu, AddRecentShowCtrlFile, "Recent Show Control FileList",
         "[Show Control File 01] - Z:\\a", "[Show Control File 02]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.add("Z:\\a");
        MenuSeen seen;
        plat::setMenuOpenedHook(ReadMenu, &seen);
        c.show();
        // The hook holds a pointer to seen, which dies at the end of this pass, so it is removed
        // first.
        plat::setMenuOpenedHook(nullptr, nullptr);
        EXPECT_EQ(plat::takeTrackedPopups().size(), 1u);
        ASSERT_EQ(seen.opened.size(), 1u);
        const auto& items = seen.opened[0];
        // A title, a separator and 30 entries, so entry n sits at index n + 1 and the last is item
        // 31 with id 10030.
        ASSERT_EQ(items.size(), 32u);
        EXPECT_EQ(items[0].text, c.title);
        EXPECT_TRUE(items[1].separator());
        EXPECT_EQ(items[2].text, c.first);
        EXPECT_EQ(items[2].flags & plat::kMenuGrayed, 0u);
        EXPECT_EQ(items[3].text, c.empty);
        EXPECT_NE(items[3].flags & plat::kMenuGrayed, 0u);
        EXPECT_EQ(items[31].id, 10030u);
        EXPECT_TRUE(messages().empty());
    }
}

}  // namespace
