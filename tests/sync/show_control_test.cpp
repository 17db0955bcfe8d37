// Show control through the running edit system: the ".shw" file, going,
// continuing by mode, stopping, the note triggers, edits and the list lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/app_fixture.h"
#include "tests/support/prompt_typist.h"

#include "app/interface_kit.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "engine/transport.h"
#include "platform/base/time.h"
#include "platform/controls/control_messages.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/paths.h"
#include "platform/gfx/dc.h"
#include "platform/testing/testing.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/byte_order.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "views/multitrack.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Taking the requests also empties the store, so a call returns the texts since the previous one.
// Called for that effect alone, it discards what came before.
std::vector<std::string> said() {
    std::vector<std::string> out;
    for (const auto& r : plat::takeDialogRequests()) out.push_back(r.text);
    return out;
}

// Runs show control inside the started edit system. Notes and triggers travel as posted messages,
// so a test has to pump before it looks at their effect; plays() does that itself. The transport
// is replaced at commandProbe, where its play request is recorded and not carried out.
class ShowControl : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        // The process id and the test's name keep runs side by side out of each other's folder;
        // the removal that follows clears what an aborted run left under the same name.
        folder_ = fs::temp_directory_path() / ("zv_show_" + std::to_string(getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::snprintf(sessionPath, sizeof sessionPath, "%s", "Z:\\show\\intro.edl");
        showCtrlSettings = ShowCtrlSettings{};
        (void)said();
        // Show control's own messages run; the transport's play is only noted.
        commandProbe = [](const char* routine, const std::int64_t* args, int count) {
            // Arguments arrive as 64-bit values and are narrowed to what the handlers take. A
            // routine not named here is dropped without a record.
            const std::string r(routine);
            if (r == "HandleShowCtrlNote") HandleShowCtrlNote(std::int32_t(args[0]), std::int32_t(args[1]));
            else if (r == "TriggerShowCtrlEntry") TriggerShowCtrlEntry(std::int32_t(args[0]), std::int32_t(args[1]));
            else if (r == "PlayMultiTrackButton")
                ownerCalls.push_back({routine, std::vector<std::int64_t>(args, args + count)});
        };
    }
    void TearDown() override {
        commandProbe = nullptr;
        // A show still marked as modified would be offered for saving when the system closes, so
        // the flag is cleared before AppTest tears down.
        showCtrlModified = 0;
        showRunning = 0;
        engineStopReason = kStopNone;
        postStopAction = 0;
        sessionPath[0] = '\0';
        AppTest::TearDown();
        fs::remove_all(folder_);
    }
    // Entries of the current session, so going to one loads nothing.
    void entries(std::initializer_list<std::int32_t> modes) {
        // Builds the table as an opened file would leave it, then brings the triggers and the list
        // in line with it. An ASSERT that fails here ends this helper only, not the test that
        // called it.
        std::int32_t i = 0;
        for (std::int32_t mode : modes) {
            ASSERT_EQ(GrowShowCtrlTable(std::uint32_t(i + 1)), 0);
            // Taken after the table has grown, so that it refers to the table in its present
            // place.
            ShowCtrlEntry& e = showCtrlTable[i];
            std::memset(&e, 0xFF, sizeof e);
            e.kind = 9;
            std::memset(e.sessionPath, 0, sizeof e.sessionPath);
            std::memset(e.name, 0, sizeof e.name);
            // Same session as sessionPath but in other letter case; going to the entry counts as
            // staying in the session only if the paths are compared without regard to case.
            std::snprintf(e.sessionPath, sizeof e.sessionPath, "%s", "z:\\SHOW\\intro.edl");
            std::snprintf(e.name, sizeof e.name, "Cue %d", i + 1);
            e.continueMode = mode;
            // -1 means no trigger note; the list shows it as "- - -".
            e.triggerNote = -1;
            e.noteOff = 0;
            ++i;
        }
        showCtrlCount = i;
        // The record after the last is filled with 0xFF as the end mark. The table must therefore
        // have room for one record more than showCtrlCount.
        std::memset(&showCtrlTable[i], 0xFF, sizeof(ShowCtrlEntry));
        // Both are made from the table and do not follow it by themselves. The list has to be
        // filled before a line can be selected.
        BuildShowCtrlTriggers();
        FillShowCtrlList();
        SelectShowCtrlLine(0);
    }
    std::vector<std::string> lines() const {
        // The result includes the closing "[End Of List]" line, so it has one line more than the
        // show has entries.
        std::vector<std::string> out;
        const plat::WindowH list = showCtrlView.listHwnd;
        const auto n = std::int32_t(plat::sendMessage(list, plat::kListGetCount, 0, 0));
        for (std::int32_t r = 0; r < n; ++r) {
            // The message passes only a pointer and no size, so the buffer must hold the longest
            // line: number, name, note and a full session path.
            char text[600] = {};
            plat::sendMessage(list, plat::kListGetText, plat::WParam(r), reinterpret_cast<plat::LParam>(text));
            out.emplace_back(text);
        }
        return out;
    }
    // The play requests the show posted, as (routine, preload) pairs.
    std::vector<std::pair<std::string, std::int32_t>> plays() {
        // The requests are still in the message queue at this point; without the pump the list of
        // calls would be empty.
        plat::testing::pumpUntilIdle();
        std::vector<std::pair<std::string, std::int32_t>> out;
        // The preload flag is read after the pump, so calls gathered in one batch share its last
        // value. It tells the kind of play reliably when there is one play per call, as in the
        // tests here.
        for (const OwnerCall& c : ownerCalls) out.push_back({c.routine, preloadPromptPending});
        ownerCalls.clear();
        preloadPromptPending = 0;
        return out;
    }
    fs::path folder_;
};

TEST_F(ShowControl, TheFileIsWrittenWholeAndReadBackFieldForField) {
    entries({1, 2, 3});
    showCtrlTable[1].triggerNote = 60;
    showCtrlTable[1].noteOff = 1;
    showCtrlSettings.midiChannel = 4;
    showCtrlSettings.playNote = 36;
    showCtrlSettings.fadeMs = 750;
    // BuildShowCtrlImage gets no size, so the buffer has to be larger than any image made here;
    // the return value is the length in use.
    Bytes image(2 * 1024 * 1024);
    // A header of 280 bytes and four records of 440: the three entries and the end mark, 280 +
    // 1760 = 2040.
    ASSERT_EQ(BuildShowCtrlImage(image.data()), 2040u);
    EXPECT_EQ(LoadLe32(image.data() + 128), 12u);
    // The title's 15 characters and its zero fill bytes 256 to 271, right up to the count at 272.
    // That count, 4, includes the end mark, while showCtrlCount is 3 after reading.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 256)), "SHOW CTRL DATA ");
    EXPECT_EQ(LoadLe32(image.data() + 272), 4u);
    EXPECT_EQ(LoadLe32(image.data() + 276), 440u);
    EXPECT_TRUE(std::all_of(image.begin() + 280 + 3 * 440, image.begin() + 2040, [](std::uint8_t b) { return b == 0xFF; }));
    image.resize(2040);
    const Bytes written = image;

    // The settings go back to their defaults, so the values checked next must have come out of the
    // image.
    showCtrlSettings = ShowCtrlSettings{};
    ASSERT_EQ(ReadShowCtrlImage(image.data(), image.size()), 0);
    ASSERT_EQ(showCtrlCount, 3);
    EXPECT_EQ(showCtrlSettings.midiChannel, 4);
    EXPECT_EQ(showCtrlSettings.playNote, 36);
    EXPECT_EQ(showCtrlSettings.fadeMs, 750);
    EXPECT_STREQ(showCtrlTable[1].name, "Cue 2");
    EXPECT_EQ(showCtrlTable[1].triggerNote, 60);
    EXPECT_EQ(showCtrlTable[2].continueMode, 3);
    Bytes again(2 * 1024 * 1024);
    EXPECT_EQ(BuildShowCtrlImage(again.data()), 2040u);
    again.resize(2040);
    // Equality of the whole image also covers the bytes that the field checks above leave out.
    EXPECT_EQ(again, written);

    // A lower-case magic is the same file; version 10 has no global notes and keeps the fade.
    Bytes older = written;
    for (std::size_t i = 0; i < 36; ++i) older[i] = std::uint8_t(std::tolower(older[i]));
    StoreLe32(older.data() + 128, 10);
    // Differs from both the 750 in the file and the value set by the save, so it shows that
    // reading version 10 leaves the fade alone.
    showCtrlSettings.fadeMs = 1234;
    ASSERT_EQ(ReadShowCtrlImage(older.data(), older.size()), 0);
    EXPECT_EQ(showCtrlSettings.playNote, -1);
    EXPECT_EQ(showCtrlSettings.fadeMs, 1234);

    struct Case {
        const char* what;
        std::uint32_t at, value;
        std::size_t size;
    };
    // Each row changes one 32-bit value and then the length. The last row writes the count that is
    // already there, so only the cut counts: 2000 bytes end 400 bytes into the fourth record,
    // after 280 + 3 * 440 = 1600.
    const Case refused[] = {
        {"version 13", 128, 13, 2040},     {"record size 441", 276, 441, 2040}, {"count 0", 272, 0, 2040},
        {"count 5000", 272, 5000, 2040},   {"cut inside a record", 272, 4, 2000},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        Bytes bad = written;
        StoreLe32(bad.data() + c.at, c.value);
        bad.resize(c.size);
        // A list of one entry is open before the read, unlike the three in the file, so a count of
        // 1 afterwards means the refused file did not replace it.
        entries({1});
        EXPECT_EQ(ReadShowCtrlImage(bad.data(), bad.size()), 1);
        EXPECT_EQ(said(), std::vector<std::string>{"Incorrect File Format!\nPossibly A Newer EDL Version."});
        EXPECT_EQ(showCtrlCount, 1);
    }
}

TEST_F(ShowControl, SavingReplacesTheFileOrKeepsTheOldOne) {
    entries({1, 0});
    const std::string path = plat::programPathFromHostPath((folder_ / "a.shw").string());
    ASSERT_EQ(WriteShowCtrlFile(path.c_str(), 1, -1, -1), 0);
    // Two entries and the end mark make three records.
    EXPECT_EQ(fs::file_size(folder_ / "a.shw"), 280u + 3 * 440);
    EXPECT_STREQ(showCtrlFilePath, path.c_str());
    showCtrlModified = 0;
    // Four entries now, so the count of 2 below can only come from the file.
    entries({1, 1, 1, 1});
    ASSERT_EQ(ReadShowCtrlFile(path.c_str()), 0);
    EXPECT_EQ(showCtrlCount, 2);
    EXPECT_EQ(lines().back(), "[End Of List]");
    // A save that cannot be made says so and keeps the open file's path.
    const std::string nowhere = plat::programPathFromHostPath((folder_ / "missing" / "b.shw").string());
    // The folder "missing" was never made, so the file cannot be created. The failure is returned
    // as 1 and told in one dialog.
    EXPECT_EQ(WriteShowCtrlFile(nowhere.c_str(), 1, -1, -1), 1);
    EXPECT_STREQ(showCtrlFilePath, path.c_str());
    EXPECT_EQ(said().size(), 1u);
}

TEST_F(ShowControl, AnEndedEntryContinuesByItsOwnMode) {
    struct Case {
        std::int32_t endedMode;
        bool plays, preload, stops;
    };
    // Yes plays the next entry and PreLoad plays it with the preload flag set. Wait moves the
    // selection on and keeps the show running without a play. No ends the show and leaves the
    // selection on the entry that ended.
    const Case cases[] = {
        {kShowYes, true, false, false},
        {kShowPreload, true, true, false},
        {kShowWait, false, false, false},
        {kShowNo, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endedMode);
        // The next entry's own mode is Wait: it must not decide.
        entries({c.endedMode, kShowWait});
        GoShowCtrlEntry(0, 0);
        EXPECT_EQ(showRunning, 1);
        // Also empties the record, so what the next plays() returns was caused by ContinueShowCtrl
        // alone.
        EXPECT_EQ(plays().size(), 1u);
        ContinueShowCtrl();
        const auto p = plays();
        EXPECT_EQ(p.size(), c.plays ? 1u : 0u);
        if (c.plays) {
            EXPECT_EQ(p[0].second, c.preload ? 1 : 0);
        }
        EXPECT_EQ(showRunning, c.stops ? 0 : 1);
        EXPECT_EQ(ShowCtrlSelectedLine(), c.stops ? 0 : 1);
        showRunning = 0;
    }
    // After the last entry the first follows.
    entries({kShowYes, kShowYes});
    GoShowCtrlEntry(0, 1);
    (void)plays();
    ContinueShowCtrl();
    EXPECT_EQ(ShowCtrlSelectedLine(), 0);
    EXPECT_EQ(plays().size(), 1u);
    // The stop ends the show with reason 5 (no continue).
    StopShowCtrl();
    EXPECT_EQ(showRunning, 0);
}

TEST_F(ShowControl, NotesTriggerTheLaterEntryAndTheGlobalsActOnTheList) {
    entries({1, 1, 1});
    showCtrlTable[0].triggerNote = 60;
    showCtrlTable[2].triggerNote = 60;
    showCtrlTable[1].triggerNote = 62;
    showCtrlTable[1].noteOff = 1;
    // The note handlers look notes up in the tables made here, so notes changed in the entries
    // have no effect until they are built again. Entries are entered in order, which lets entry 2
    // replace entry 0 on note 60.
    BuildShowCtrlTriggers();
    EXPECT_EQ(showNoteEntry[60].load(), 2);
    EXPECT_EQ(showNoteOff[62].load(), 1);
    showCtrlSettings.triggerActive = 1;
    showCtrlSettings.midiChannel = 0;
    showCtrlSettings.nextNote = 40;
    // A return of 0 means the note was not taken: the first is on another channel, the second
    // belongs to no entry and no global.
    EXPECT_EQ(OnShowCtrlNoteOn(1, 60, 100), 0);
    EXPECT_EQ(OnShowCtrlNoteOn(0, 61, 100), 0);
    EXPECT_EQ(OnShowCtrlNoteOn(0, 60, 100), 1);
    // The note handler only posts the trigger; the selection moves when the message is run.
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(ShowCtrlSelectedLine(), 2);
    EXPECT_EQ(plays().size(), 1u);
    // The note-off entry: its note-on preloads, its note-off confirms.
    EXPECT_EQ(OnShowCtrlNoteOn(0, 62, 100), 1);
    plat::testing::pumpUntilIdle();
    const auto p = plays();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].second, 1);
    EXPECT_EQ(OnShowCtrlNoteOff(0, 62, 0), 1);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(autoConfirmNextMessage, 1);
    // A flag left set would answer the next message box of some later test.
    autoConfirmNextMessage = 0;
    showRunning = 0;
    // Next moves the selection and stops at the last entry.
    SelectShowCtrlLine(1);
    EXPECT_EQ(OnShowCtrlNoteOn(0, 40, 100), 1);
    EXPECT_EQ(OnShowCtrlNoteOn(0, 40, 100), 1);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(ShowCtrlSelectedLine(), 2);
    // A trigger with a negative entry does nothing.
    TriggerShowCtrlEntry(-1, 0);
    EXPECT_TRUE(plays().empty());
}

// Ins on "[End Of List]" appends and keeps the end line selected, so a
// second Ins appends after the first rather than before it.
TEST_F(ShowControl, InsAtTheEndAppendsEachNewEntryAfterTheLast) {
    std::vector<std::string> sessions;
    for (const char* name : {"cue1.edl", "cue2.edl"}) {
        // Real session files are written, because adding an entry works from a session that the
        // user picks.
        sessions.push_back(plat::programPathFromHostPath((folder_ / name).string()));
        ASSERT_EQ(WriteSessionFile(sessions.back().c_str(), 1, 0, -1, -1), 0);
    }
    entries({kShowYes});
    plat::sendMessage(showCtrlView.listHwnd, plat::kListSetSel, 0, plat::LParam(-1));
    plat::sendMessage(showCtrlView.listHwnd, plat::kListSetSel, 1, 1);
    for (const std::string& session : sessions) {
        // Answers the file dialog in advance, as nobody is there to pick a file.
        plat::queueDialogPath(session);
        // The entry popup runs its own loop: its OK comes from outside it.
        std::thread ok([] {
            // AddShowCtrlEntry does not return until its popup is closed, so this thread is
            // started before the call. It looks for the window about once a millisecond, at most
            // 5000 times, and presses Return.
            for (std::int32_t tries = 0; tries < 5000; ++tries) {
                if (const plat::WindowH popup = plat::findWindow("ZUNVORKEL_USERINPUTSHOWCTRL", "")) {
                    plat::postMessage(popup, plat::kMsgKeyDown, plat::kVkReturn, 0);
                    return;
                }
                plat::sleepMs(1);
            }
        });
        AddShowCtrlEntry();
        // Joined before the next round, so that two threads never wait for the same popup.
        ok.join();
    }
    ASSERT_EQ(showCtrlCount, 3);
    EXPECT_STREQ(showCtrlTable[0].name, "Cue 1");
    EXPECT_STREQ(showCtrlTable[1].name, "cue1");
    EXPECT_STREQ(showCtrlTable[2].name, "cue2");
    EXPECT_EQ(ShowCtrlSelectedLine(), 3);
    EXPECT_EQ(lines().back(), "[End Of List]");
}

TEST_F(ShowControl, EditsAreRefusedOnALockedFileAndTheListShowsEachEntry) {
    entries({1, 2});
    showCtrlTable[0].triggerNote = 60;
    std::snprintf(showCtrlTable[0].name, sizeof showCtrlTable[0].name, "%s", "Intro");
    std::snprintf(showCtrlTable[0].sessionPath, sizeof showCtrlTable[0].sessionPath, "%s", "Z:\\show\\intro.edl");
    FillShowCtrlList();
    const std::vector<std::string> shown = lines();
    ASSERT_EQ(shown.size(), 3u);
    // Note 60 is named C5, and "[On]" stands for an entry triggered by its note-on. Without a note
    // both columns are left blank or dashed, as the next line shows.
    EXPECT_EQ(shown[0], "001)  Intro\tC5\t[On]\tYes\tZ:\\show\\intro.edl");
    EXPECT_EQ(shown[1], "002)  Cue 2\t- - -\t\tPreLoad\tz:\\SHOW\\intro.edl");
    showCtrlSettings.fileLocked = 1;
    SelectShowCtrlLine(0);
    DeleteShowCtrlEntries();
    MoveShowCtrlEntry(0);
    EXPECT_EQ(showCtrlCount, 2);
    // One message for the delete and one for the move: each edit checks the lock for itself.
    EXPECT_EQ(said(), (std::vector<std::string>{"This File Is Currently Locked!\nNo Modifications Are Allowed.",
                                                "This File Is Currently Locked!\nNo Modifications Are Allowed."}));
    EXPECT_EQ(showCtrlModified, 0);
    showCtrlSettings.fileLocked = 0;
    MoveShowCtrlEntry(0);
    // The entry moved one place down and the selection went with it, so the delete further on
    // removes this entry.
    EXPECT_STREQ(showCtrlTable[1].name, "Intro");
    EXPECT_EQ(ShowCtrlSelectedLine(), 1);
    EXPECT_EQ(showCtrlModified, 1);  // a reordered show is offered for saving on close
    // Cleared so that the delete has to set it again by itself.
    showCtrlModified = 0;
    DeleteShowCtrlEntries();
    EXPECT_EQ(showCtrlCount, 1);
    EXPECT_EQ(showCtrlModified, 1);
    EXPECT_EQ(lines().size(), 2u);

    // The prompts keep their ranges.
    struct Case {
        const char* typed;
        std::int32_t channel, fade;
    };
    // The fade is held within 1 to 10000 ms and the stored channel within 0 to 15. The typed 17 is
    // over the channel's range but inside the fade's, so the two limits are seen apart.
    for (const Case& c : {Case{"0", 0, 1}, Case{"17", 15, 17}, Case{"20000", 15, 10000}}) {
        test_support::PromptTypist typist;
        // The answer is prepared before the call, because the prompt waits for it and the call
        // returns only afterwards.
        typist.answerNext(c.typed);
        SetShowCtrlMidiChannel();
        typist.answerNext(c.typed);
        SetShowCtrlFadeTime();
        EXPECT_EQ(showCtrlSettings.midiChannel, c.channel) << c.typed;
        EXPECT_EQ(showCtrlSettings.fadeMs, c.fade) << c.typed;
    }
}

TEST_F(ShowControl, ALockedFileShowsTheLockInPlaceOfTheCloseButton) {
    const ListViewState& v = showCtrlView;
    ASSERT_NE(v.hwnd, 0u);
    ASSERT_NE(v.windowDc, 0u);
    ASSERT_GT(titleBarHeight, 0);
    plat::Rect client;
    plat::getClientRect(v.hwnd, client);
    // The wider of the two pictures sets the area compared, so neither button can have pixels
    // outside it.
    const std::int32_t width = std::max(SkinWidth(skin::JUX_TitleBar_Close), SkinWidth(skin::JUX_TitleBar_Lock));
    // Draws the title bar anew on every call and then reads its right end, so what is compared
    // follows the lock flag at that moment.
    const auto buttonPixels = [&] {
        DrawViewTitleBar(v.hwnd, v.windowDc, 1, 0);
        std::vector<plat::Color> out;
        for (std::int32_t y = 0; y < titleBarHeight; ++y)
            for (std::int32_t x = client.right - width; x < client.right; ++x) out.push_back(plat::getPixel(v.windowDc, {x, y}));
        return out;
    };
    const std::vector<plat::Color> closeButton = buttonPixels();
    showCtrlSettings.fileLocked = 1;
    EXPECT_NE(buttonPixels(), closeButton);
    showCtrlSettings.fileLocked = 0;
    // Unlocking gives back the very same pixels: nothing of the lock picture remains under the
    // close button.
    EXPECT_EQ(buttonPixels(), closeButton);
}

}  // namespace
