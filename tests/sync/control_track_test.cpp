// The control track's entries through the running edit system: the parameter
// texts, the table edits and their list lines, the custom list, the note
// triggers, the view's options and the entry popup driven by keys.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"
#include "tests/support/prompt_typist.h"

#include "app/interface_kit.h"
#include "app/popup_painting.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "platform/controls/control_messages.h"
#include "platform/fs/paths.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/stock.h"
#include "platform/gfx/text.h"
#include "platform/testing/testing.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Drives the control track inside the running application and checks its table, list lines, note
// triggers, entry popup and playback output. The tests work on the program's own globals:
// ControlTrack puts them in a known state, and ControlTrackPlay adds a virtual MIDI output.
// Entries go in through add, and results come back as positions, list lines, dialog texts or sent
// bytes. A popup runs its own message loop, so InLoop queues the keys before the call that opens
// it. Playback is cued with CueCtrlTrackFrom and then stepped with RunDueCtrlTrackEntries.
std::string hex(const std::uint8_t* b, std::int32_t n) {
    std::string out;
    // Room for the longest piece: a space, two digits and the terminator.
    char one[4];
    for (std::int32_t i = 0; i < n; ++i) {
        std::snprintf(one, sizeof one, i == 0 ? "%02X" : " %02X", unsigned(b[i]));
        out += one;
    }
    return out;
}

// Taking the requests also empties them, so a call returns the texts raised since the call before.
// A check that leaves its warnings untaken would pass them on to the next one.
std::vector<std::string> warnings() {
    std::vector<std::string> out;
    for (const auto& r : plat::takeDialogRequests()) out.push_back(r.text);
    return out;
}

// Runs a step inside whatever loop takes the thread's messages next: the
// entry popup's own, or a prompt's opened from it.
class InLoop {
public:
    // The class outlives the object, so a later InLoop in the same process finds it registered and
    // creates just its window.
    InLoop() {
        plat::WindowClass wc;
        if (!plat::getClassInfo("TEST_CTRL_IN_LOOP", wc)) {
            wc.className = "TEST_CTRL_IN_LOOP";
            wc.proc = proc;
            plat::registerClass(wc);
        }
        window_ = plat::createWindow(0, "TEST_CTRL_IN_LOOP", "", plat::kStylePopup, 0, 0, 1, 1, 0, 0, 0, nullptr);
    }
    ~InLoop() { plat::destroyWindow(window_); }
    // Call this before the call that opens the popup, since that one does not return until the
    // popup closes. There is a single slot: a second step given before the first has run replaces
    // it, and the message left over finds the slot empty and does nothing.
    void then(std::function<void()> step) {
        step_() = std::move(step);
        plat::postMessage(window_, kRun, 0, 0);
    }

private:
    static constexpr std::uint32_t kRun = 0x8124;
    // Static because the window procedure has no object to ask. All instances therefore share the
    // one slot.
    static std::function<void()>& step_() {
        static std::function<void()> s;
        return s;
    }
    static plat::LResult proc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
        if (m == kRun && step_()) {
            // The step is moved out and the slot cleared before it runs. A step may open a prompt
            // with a loop of its own, or queue another step, and must not be found and run a
            // second time from there.
            auto s = std::move(step_());
            step_() = nullptr;
            s();
        }
        return plat::defWindowProc(w, m, wp, lp);
    }
    plat::WindowH window_ = 0;
};

// Looked up again on each call, as the window exists just while the popup is open. The result is 0
// when there is none.
plat::WindowH entryPopup() { return plat::testing::findWindow("ZUNVORKEL_USERINPUTCTRLTRACK", ""); }

// Sent rather than posted, so the popup has handled the key when this returns and several keys in
// one step act in their order.
void keyToPopup(std::uint32_t key) { plat::sendMessage(entryPopup(), plat::kMsgKeyDown, key, 0); }

// Starts the application with a folder of its own per test, a rate of 44100, times shown as clock
// time and the cursor at 0. The expected texts and positions in the tests rest on these values.
class ControlTrack : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        // Process id and test name together keep test programs that run side by side out of each
        // other's folder. A folder left by an earlier process with the same id is removed first.
        folder_ = fs::temp_directory_path() / ("zv_ctrl_" + std::to_string(getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // programFolder is a global buffer, so its old text is kept here for TearDown to put back.
        savedFolder_ = programFolder;
        std::snprintf(programFolder, sizeof programFolder, "%s\\",
                      plat::programPathFromHostPath(folder_.string()).c_str());
        // Valid as long as the view keeps this list window. A test that makes the view build its
        // window anew has to fetch the handle again.
        list = ctrlTrackView.listHwnd;
        ASSERT_NE(list, 0u);
        sessionSampleRate = 44100;
        SetTimeDisplayMode(kDisplayTime);
        // Dialogs raised while the application started are dropped along with this, so that
        // warnings() answers for the test's own steps.
        mtCursor.cursor = 0;
        (void)warnings();
    }
    // The program folder is restored even though the application ends here: the global lives on,
    // and the next test in this process would otherwise begin with a folder that has been deleted.
    void TearDown() override {
        std::snprintf(programFolder, sizeof programFolder, "%s", savedFolder_.c_str());
        AppTest::TearDown();
        fs::remove_all(folder_);
    }
    // An entry of the command at p, as the Q key adds it (defaults, no popup).
    void add(std::int32_t command, std::uint32_t p) {
        // The new entry takes its position from the cursor, which then stays there. A test that
        // needs the cursor elsewhere sets it after its last add.
        mtCursor.cursor = p;
        AddCtrlTrackEntry(command, 1);
    }
    // Given in table order and not sorted here, so comparing the result also checks the order the
    // table keeps.
    std::vector<std::uint32_t> positions() const {
        std::vector<std::uint32_t> out;
        for (std::int32_t i = 0; i < ctrlTrackCount; ++i) out.push_back(ctrlTrackTable[i].position);
        return out;
    }
    // Asks the list window rather than the table, so a table changed by hand shows up here after
    // FillCtrlTrackList has run. The end line is included, which makes one line more than there
    // are entries.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        const auto n = std::int32_t(plat::sendMessage(list, plat::kListGetCount, 0, 0));
        for (std::int32_t r = 0; r < n; ++r) {
            // The message carries no buffer size, so this has to be larger than the longest line
            // the list can hold.
            char text[600] = {};
            plat::sendMessage(list, plat::kListGetText, plat::WParam(r), reinterpret_cast<plat::LParam>(text));
            out.emplace_back(text);
        }
        return out;
    }
    // Row -1 addresses every row, which clears the selection first. With no rows given the list
    // ends up with nothing selected.
    void selectOnly(std::initializer_list<std::int32_t> rows) const {
        plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
        for (std::int32_t r : rows) plat::sendMessage(list, plat::kListSetSel, 1, plat::LParam(r));
    }
    // The commands on the marked area act while the control track's row is the hot one, so tests
    // call this before them. The row is looked up because a track's number and its row need not
    // agree.
    void makeControlTrackHot() {
        const std::int32_t row = FindTrackRow(kControlTrackNumber);
        ASSERT_LT(row, kMtTrackCount);
        hotTrack.hotRow = row;
    }
    plat::WindowH list = 0;
    fs::path folder_;
    std::string savedFolder_;
};

// Each text goes through ParseCtrlTrackParams and, when accepted, back through
// FormatCtrlTrackParams. The text shown differs from the one typed where a value was held to its
// range or has a fixed form.
TEST_F(ControlTrack, ParameterTextsBecomeBytesAndReadBackTheSame) {
    struct Case {
        std::int32_t command;
        const char* typed;
        const char* bytes;  // "" when refused
        const char* shown;
    };
    // MIDI channels are typed from 1 and stored from 0 in the low half of the status byte, held to
    // 1 to 16: 2 gives 91, 17 gives 9F and 0 gives 90. A time is held to 23:59:59, so 25:70:70
    // becomes 17 3B 3B. In ASCII text a caret makes a control code, ^m being 0D, while a caret at
    // the very end has no letter to change and stays 5E.
    const Case cases[] = {
        {kCtrlMidiNoteOn, "2, 60, 100", "91 3C 64", "2, 60, 100"},
        {kCtrlMidiNoteOn, "17, 60, 100", "9F 3C 64", "16, 60, 100"},
        {kCtrlMidiNoteOn, "0, 60, 100", "90 3C 64", "1, 60, 100"},
        {kCtrlMidiHex, "a0, ff", "A0 FF", "A0, FF"},
        {kCtrlMidiHex, "1:2", "", ""},
        {kCtrlCueWaitForTime, "12:30", "0C 1E", "12:30"},
        {kCtrlCueWaitForTime, "25:70:70", "17 3B 3B", "23:59:59"},
        {kCtrlMidiBankProgram, "3, 5, 9", "B2 00 00 B2 20 05 C2 09", "3, 5, 9"},
        {kCtrlMidiBank, "16, 300", "BF 00 00 BF 20 2C", "16, 44"},
        {kCtrlMidiNoteOnOff, "1, 64, 127", "90 40 7F 80 40 7F", "1, 64, 127"},
        // A data byte never carries the status bit, or the receiver would take it for a new message.
        {kCtrlMidiProgram, "1, 200", "C0 7F", "1, 127"},
        {kCtrlMidiNoteOnOff, "1, 128, 255", "90 7F 7F 80 7F 7F", "1, 127, 127"},
        {kCtrlMidiBankProgram, "2, 130, 129", "B1 00 00 B1 20 7F C1 7F", "2, 127, 127"},
        {kCtrlMidiDec, "240, 1, 247", "F0 01 F7", "240, 1, 247"},
        {kCtrlMidiAscii, "A^m", "41 0D", "A^m"},
        {kCtrlMidiAscii, "go^J^", "67 6F 0A 5E", "go^j^"},
        {kCtrlLinkRecallByName, "Verse", "56 65 72 73 65", "Verse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::uint8_t bytes[64] = {};
        // A value no case produces, so that a refused text can be seen to leave the length as it
        // was.
        std::int32_t length = 99;
        const std::int32_t failed = ParseCtrlTrackParams(c.typed, c.command, bytes, &length);
        if (c.bytes[0] == '\0') {
            EXPECT_EQ(failed, 1);
            EXPECT_EQ(length, 99);
            EXPECT_EQ(warnings(), std::vector<std::string>{"Incorrect Format!"});
            continue;
        }
        ASSERT_EQ(failed, 0);
        EXPECT_EQ(hex(bytes, length), c.bytes);
        char shown[256];
        FormatCtrlTrackParams(c.command, length, bytes, shown);
        EXPECT_STREQ(shown, c.shown);
    }
    // An empty text is no bytes; more than the entry holds is refused whole.
    std::uint8_t bytes[64] = {1, 2, 3};
    // Starts at 3 so that the 0 expected below must have been written by the call.
    std::int32_t length = 3;
    EXPECT_EQ(ParseCtrlTrackParams("", kCtrlMidiHex, bytes, &length), 0);
    EXPECT_EQ(length, 0);
    std::string many;
    // 65 values are one more than the 64 bytes an entry holds. The old length and the old first
    // byte must both survive the refusal.
    for (int i = 0; i < 65; ++i) many += "7f ";
    length = 3;
    EXPECT_EQ(ParseCtrlTrackParams(many.c_str(), kCtrlMidiHex, bytes, &length), 1);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Incorrect Format!"});
    // A stored length past the field is clamped, never read beyond it.
    char shown[256];
    FormatCtrlTrackParams(kCtrlMidiDec, 500, bytes, shown);
    // The length of 500 is cut to 64 values, and 64 values have 63 commas between them.
    EXPECT_EQ(std::count(shown, shown + std::strlen(shown), ','), 63);
}

TEST_F(ControlTrack, EntriesKeepTheirOrderAndListAsLines) {
    // An empty table still lists its end line, and new entries are listed above it.
    EXPECT_EQ(lines(), std::vector<std::string>{"[End Of List]"});
    add(kCtrlStop, 100);
    add(kCtrlCueLocation, 100);
    add(kCtrlMidiNoteOn, 100);
    add(kCtrlStop, 50);
    ASSERT_EQ(ctrlTrackCount, 4);
    // 50 was added last but goes to the front. The three entries at 100 keep the order in which
    // they were added, which the next lines check by command.
    EXPECT_EQ(positions(), (std::vector<std::uint32_t>{50, 100, 100, 100}));
    EXPECT_EQ(ctrlTrackTable[1].command, kCtrlStop);
    EXPECT_EQ(ctrlTrackTable[2].command, kCtrlCueLocation);
    EXPECT_EQ(ctrlTrackTable[3].command, kCtrlMidiNoteOn);
    // The slot after the last entry is marked with a kind of -1, and the mark has to move along as
    // entries come and go.
    EXPECT_EQ(ctrlTrackTable[4].kind, -1);
    EXPECT_EQ(sessionModified, 1);

    // The worked line: a Note On with note 60 on, one second in at 44100.
    ClearMarks(0, 0);
    // -1 as the command matches all of them, and the range spans every position 32 bits can hold,
    // so this empties the table.
    RemoveCtrlTrackEntriesInRange(-1, 0, 0xFFFFFFFFu);
    FillCtrlTrackList(-1);
    add(kCtrlMidiNoteOn, 44100);
    std::uint8_t bytes[64] = {};
    std::int32_t length = 0;
    ASSERT_EQ(ParseCtrlTrackParams("2, 60, 100", kCtrlMidiNoteOn, bytes, &length), 0);
    // Writing straight into the table skips what an edit would do afterwards. The list and the
    // trigger maps are derived from the table, so FillCtrlTrackList and BuildCtrlTrackTriggers
    // must run before either is looked at.
    std::memcpy(ctrlTrackTable[0].params, bytes, 64);
    ctrlTrackTable[0].paramLength = length;
    ctrlTrackTable[0].triggerNote = 60;
    ctrlTrackTable[0].noteOffTrigger = 0;
    add(kCtrlCueTriggerPlay, 88200);
    ctrlTrackTable[1].triggerNote = 200;  // a file's note past the top counts as 127
    ctrlTrackTable[1].noteOffTrigger = 1;
    FillCtrlTrackList(-1);
    BuildCtrlTrackTriggers();
    const std::vector<std::string> shown = lines();
    ASSERT_EQ(shown.size(), 3u);
    // Octaves are counted from 0 in steps of 12 notes: 60 is 5 times 12, so C5, and 127 is 10
    // times 12 plus 7, so G10. Position 44100 at 44100 samples a second is 00:00:01.000.
    EXPECT_EQ(shown[0], ">     Midi Note On\tC5  \t[On]\t00:00:01.000\t2, 60, 100");
    EXPECT_EQ(shown[1], "@   Cue Location / Trigger Play\tG10 \t[Off]\t00:00:02.000\t");
    EXPECT_EQ(shown[2], "[End Of List]");
    // ctrlNoteEntry gives the table index for a note, with -1 for none because 0 is a valid index.
    // ctrlNoteOffFlag is -1 for an entry that starts on the note-on and 1 for one that waits for
    // the note-off.
    EXPECT_EQ(ctrlNoteEntry[60].load(), 0);
    EXPECT_EQ(ctrlNoteOffFlag[60].load(), -1);
    EXPECT_EQ(ctrlNoteEntry[127].load(), 1);
    EXPECT_EQ(ctrlNoteOffFlag[127].load(), 1);

    // Deleting the end line alone deletes nothing.
    selectOnly({2});
    DeleteSelectedCtrlTrackEntries();
    EXPECT_EQ(ctrlTrackCount, 2);
    // The end line is selected together with a real one: the entry goes and the end line is passed
    // over.
    selectOnly({0, 2});
    DeleteSelectedCtrlTrackEntries();
    ASSERT_EQ(ctrlTrackCount, 1);
    EXPECT_EQ(ctrlTrackTable[0].command, kCtrlCueTriggerPlay);
    // The deletion moves the second entry down to index 0, and the maps have to follow: note 60
    // has no entry now and note 127 leads to 0 instead of 1. A stale map would trigger the wrong
    // entry.
    EXPECT_EQ(ctrlNoteEntry[60].load(), -1);
    EXPECT_EQ(ctrlNoteEntry[127].load(), 0);
    // One entry is left, so 1 is just past the end and -1 lies before the start. Both are refused
    // with a result of 1.
    EXPECT_EQ(DeleteCtrlTrackEntry(1), 1);
    EXPECT_EQ(DeleteCtrlTrackEntry(-1), 1);
}

// The range's two ends, the distance, the direction and copy or move are the arguments of
// ShiftCtrlTrackEntries after the command filter. It returns 0 when something was shifted and 1
// when nothing matched.
TEST_F(ControlTrack, BlocksMoveAndCopyWithoutTheirTriggers) {
    for (std::uint32_t p : {0u, 10u, 20u}) add(kCtrlMidiNoteOn, p);
    for (std::int32_t i = 0; i < 3; ++i) ctrlTrackTable[i].triggerNote = 40 + i;
    // Copied forward by less than its own span: exactly one copy of each.
    EXPECT_EQ(ShiftCtrlTrackEntries(-1, 0, 20, 5, 0, 1), 0);
    // The copies at 5 and 15 fall inside the range being copied, 0 to 20. Were they taken for
    // originals, further copies would land on 10 and 20.
    EXPECT_EQ(positions(), (std::vector<std::uint32_t>{0, 5, 10, 15, 20, 25}));
    // Even rows are the originals with notes 40, 41 and 42; odd rows are the copies with -1. A
    // note leads to one entry, so a copy may not claim the same one.
    for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(ctrlTrackTable[i].triggerNote, i % 2 == 0 ? 40 + i / 2 : -1) << i;
    // A move keeps the order by position; a filter moves only its command.
    EXPECT_EQ(ShiftCtrlTrackEntries(kCtrlStop, 0, 100, 5, 0, 0), 1);
    EXPECT_EQ(ShiftCtrlTrackEntries(-1, 0, 5, 100, 0, 0), 0);
    // The entries at 0 and 5 went to 100 and 105, past the four that stayed. The call filtered on
    // kCtrlStop moved nothing, since the table holds Note On entries alone.
    EXPECT_EQ(positions(), (std::vector<std::uint32_t>{10, 15, 20, 25, 100, 105}));
    // Never below the timeline's start.
    EXPECT_EQ(ShiftCtrlTrackEntries(-1, 10, 10, 50, 1, 0), 0);
    // 10 moved back by 50 is held at 0. Positions are unsigned, so a plain subtraction would wrap
    // to a huge value and sort the entry last.
    EXPECT_EQ(positions().front(), 0u);

    // The marked block moved so it starts, then ends, at the cursor.
    RemoveCtrlTrackEntriesInRange(-1, 0, 0xFFFFFFFFu);
    for (std::uint32_t p : {1000u, 1500u, 3000u}) add(kCtrlStop, p);
    makeControlTrackHot();
    mtMarks.markBegin = 1000;
    mtMarks.markEnd = 2000;
    mtCursor.cursor = 4000;
    // The marks cover 1000 and 1500 but not 3000. The block shifts by 3000 so that it starts at
    // 4000, and the marks move with it to 4000 and 5000.
    MoveMarkedCtrlTrackEntriesToCursor(0, 0);
    EXPECT_EQ(positions(), (std::vector<std::uint32_t>{3000, 4000, 4500}));
    EXPECT_EQ(mtMarks.markBegin, 4000u);
    EXPECT_EQ(mtMarks.markEnd, 5000u);
    mtCursor.cursor = 4500;
    MoveMarkedCtrlTrackEntriesToCursor(1, 1);  // a copy, ending at the cursor
    // The marked area is 1000 long, so ending at 4500 puts its start at 3500. The copies land at
    // 3500 and 4000, 500 before their originals at 4000 and 4500.
    EXPECT_EQ(positions(), (std::vector<std::uint32_t>{3000, 3500, 4000, 4000, 4500}));
    EXPECT_EQ(mtMarks.markBegin, 3500u);
    // Cleared: both ends of the marked area count.
    mtMarks.markBegin = 3500;
    mtMarks.markEnd = 4000;
    ClearMarkedCtrlTrackEntries();
    // 3500 and both entries at 4000 are gone, as each lies on an end of the marked area.
    EXPECT_EQ(positions(), (std::vector<std::uint32_t>{3000, 4500}));
    // Not while another track is hot.
    hotTrack.hotRow = 0;
    mtMarks.markBegin = 0;
    mtMarks.markEnd = 10000;
    // The marks cover both remaining entries, so a count still at 2 shows that the hot row alone
    // held the command back.
    ClearMarkedCtrlTrackEntries();
    EXPECT_EQ(ctrlTrackCount, 2);
}

TEST_F(ControlTrack, CursorMovesSelectAndJumpBetweenEntries) {
    for (std::uint32_t p : {100u, 200u, 200u, 300u}) add(kCtrlStop, p);
    // Nothing lies at 250, so the selection falls back to the nearest earlier position, 200, and
    // takes both entries there.
    SelectCtrlTrackEntriesAt(250, -1);
    std::vector<std::int32_t> rows;
    ASSERT_EQ(GetListSelections(list, rows), 2);
    EXPECT_EQ(rows, (std::vector<std::int32_t>{1, 2}));
    mtCursor.cursor = 200;
    // 0 jumps forward and 1 back. Past the last entry the cursor stays where it is, and going
    // back, the two entries at 200 count as one stop.
    JumpToAdjacentCtrlTrackEntry(0);
    EXPECT_EQ(mtCursor.cursor, 300u);
    JumpToAdjacentCtrlTrackEntry(0);
    EXPECT_EQ(mtCursor.cursor, 300u);
    JumpToAdjacentCtrlTrackEntry(1);
    EXPECT_EQ(mtCursor.cursor, 200u);
    JumpToAdjacentCtrlTrackEntry(1);
    EXPECT_EQ(mtCursor.cursor, 100u);
    EXPECT_EQ(mtCursor.playStart, 100u);

    // The list's selection answers, with their warnings.
    selectOnly({});
    EXPECT_EQ(GetSingleListSelection(list), -1);
    EXPECT_EQ(GetListSelections(list, rows), -1);
    EXPECT_EQ(warnings(), (std::vector<std::string>{"No Currently Selected Item(s)!", "No Currently Selected Item(s)!"}));
    selectOnly({0, 3});
    EXPECT_EQ(GetSingleListSelection(list), -1);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Multiple Items Are Currently Selected!"});
    // A selected line locates the cursor there; with Alt the marks stretch to it.
    mtCursor.cursor = 0;
    selectOnly({3});
    // The 1 stands for Alt. The marks run from where the cursor was, 0, to the entry at 300.
    LocateToSelectedCtrlTrackEntry(1);
    EXPECT_EQ(mtCursor.cursor, 300u);
    EXPECT_EQ(mtMarks.markBegin, 0u);
    EXPECT_EQ(mtMarks.markEnd, 300u);
}

TEST_F(ControlTrack, TheCustomListIsKeptInItsFile) {
    add(kCtrlMidiProgram, 10);
    add(kCtrlStop, 20);
    selectOnly({0});
    AddSelectionToCustomList();
    selectOnly({1});
    AddSelectionToCustomList();
    ASSERT_EQ(customCtrlCount, 2);
    const fs::path file = folder_ / "ZunVorkelCustomCtrl.dat";
    // The file is a 256-byte head and records of 248 bytes, one more of them than there are
    // entries: two entries make 256 + 744 = 1000 bytes. The file is already up to date after each
    // change, with no separate save.
    EXPECT_EQ(fs::file_size(file), 256u + 3 * 248);
    RemoveCustomCtrlEntry(1);
    EXPECT_EQ(customCtrlCount, 1);
    EXPECT_EQ(fs::file_size(file), 256u + 2 * 248);
    // Cursor 15 lies between the two entries, so the inserted one must take its position from the
    // cursor and not from the 10 it had when it was put on the custom list.
    mtCursor.cursor = 15;
    InsertCustomCtrlEntry(0);
    EXPECT_EQ(positions(), (std::vector<std::uint32_t>{10, 15, 20}));
    EXPECT_EQ(ctrlTrackTable[1].command, kCtrlMidiProgram);
    EXPECT_STREQ(ctrlTrackTable[1].name, "Midi Program Change");
}

// Every command's name, caption and hint are the system's own texts: each
// shows whole in its popup field, in the font the popup draws with.
TEST_F(ControlTrack, EveryCommandsTextsFitTheirPopupFields) {
    InLoop loop;
    std::int32_t commands = 0;
    // The ids have gaps, so a whole range is tried and unknown ones are skipped. The count after
    // the loop fails if a command lies outside the range, which would leave its texts unmeasured.
    for (std::int32_t id = 0; id < 1000; ++id) {
        if (FindCtrlTrackCommand(id) == nullptr) continue;
        ++commands;
        SCOPED_TRACE(id);
        // Runs once AddCtrlTrackEntry below has opened the popup and its loop takes messages. The
        // Return at the end closes the popup, and without it that call would not come back.
        loop.then([] {
            const plat::WindowH popup = entryPopup();
            ASSERT_NE(popup, 0u);
            plat::Rect client{};
            plat::getClientRect(popup, client);
            const plat::DcH dc = plat::getDC(popup);
            const plat::GdiObjectH old = plat::selectObject(dc, kit::font());
            struct Field {
                std::int32_t field;
                const char* text;
            } fields[] = {{kCtrlFieldName, ctrlEntryPopup.name},
                          {kCtrlFieldCommand, ctrlEntryPopup.commandCaption},
                          {kCtrlFieldCommand, "Stop / Cue Next / Live Play"},
                          {kCtrlFieldHint, ctrlEntryPopup.hint}};
            for (const Field& f : fields) {
                plat::Rect extent{0, 0, 10000, 100};
                // Measures without drawing. The rectangle is far wider than a field so that it
                // does not limit the width, and with no prefix handling an ampersand counts as a
                // character.
                plat::drawText(dc, f.text, extent, plat::kDtCalcRect | plat::kDtSingleLine | plat::kDtNoPrefix);
                const plat::Rect box = CtrlTrackEntryFieldBox(f.field);
                EXPECT_LE(extent.width(), box.width()) << f.text;
                EXPECT_LE(box.right, client.right) << f.text;
            }
            // The old font goes back before the device context is released.
            plat::selectObject(dc, old);
            plat::releaseDC(popup, dc);
            keyToPopup(plat::kVkReturn);
        });
        AddCtrlTrackEntry(id, 0);
    }
    EXPECT_EQ(commands, kCtrlTrackCommandCount);
}

TEST_F(ControlTrack, APopupAcceptsWithEnterAndFieldsFollowTheCommand) {
    struct Case {
        std::int32_t command;
        bool noteOpen, noteOffOpen, paramsOpen;
    };
    const Case cases[] = {
        {kCtrlMidiNoteOn, false, false, true},   {kCtrlCueTriggerPlay, true, true, false},
        {kCtrlCueLocation, true, false, false},  {kCtrlCueWaitForTime, false, false, true},
        {kCtrlLinkRecallScene, false, false, false},
    };
    InLoop loop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::int32_t before = ctrlTrackCount;
        loop.then([] { keyToPopup(plat::kVkReturn); });
        AddCtrlTrackEntry(c.command, 0);
        EXPECT_EQ(ctrlTrackCount, before + 1);
        // ctrlEntryPopup keeps the state of the last popup after it has closed, so the fields can
        // be checked here, outside its loop.
        EXPECT_EQ(ctrlEntryPopup.disabled[kCtrlFieldNote] == 0, c.noteOpen);
        EXPECT_EQ(ctrlEntryPopup.disabled[kCtrlFieldNoteOff] == 0, c.noteOffOpen);
        EXPECT_EQ(ctrlEntryPopup.disabled[kCtrlFieldParams] == 0, c.paramsOpen);
        EXPECT_EQ(ctrlEntryPopup.disabled[kCtrlFieldCommand], 1);
        EXPECT_EQ(ctrlEntryPopup.disabled[kCtrlFieldPosition], 1);
    }
    EXPECT_STREQ(ctrlEntryPopup.title, "Enter Control Track Cmd Information...");
    EXPECT_EQ(entryPopup(), 0u);
    // Esc cancels: nothing is added.
    const std::int32_t before = ctrlTrackCount;
    loop.then([] { keyToPopup(plat::kVkEscape); });
    AddCtrlTrackEntry(kCtrlStop, 0);
    EXPECT_EQ(ctrlTrackCount, before);

    // P opens the parameter prompt; the typed text is parsed into the entry.
    // A disabled field's key does nothing (T on a Note On).
    RemoveCtrlTrackEntriesInRange(-1, 0, 0xFFFFFFFFu);
    FillCtrlTrackList(-1);
    test_support::PromptTypist typist;
    loop.then([&] {
        keyToPopup('T');
        // The answer has to be lined up before the key, because P opens the prompt and does not
        // return until the prompt is done.
        typist.answerNext("3, 61, 90");
        keyToPopup('P');
        keyToPopup(plat::kVkReturn);
    });
    AddCtrlTrackEntry(kCtrlMidiNoteOn, 0);
    ASSERT_EQ(ctrlTrackCount, 1);
    // Channel 3 is stored as 2 in the status byte 92, 61 is 3D and 90 is 5A. The trigger note
    // checked next is still -1, as T had no effect.
    EXPECT_EQ(hex(ctrlTrackTable[0].params, ctrlTrackTable[0].paramLength), "92 3D 5A");
    EXPECT_EQ(ctrlTrackTable[0].triggerNote, -1);
    // Changed through the popup: its position stays; O flips the note-off switch of 22 only.
    mtCursor.cursor = 500;
    loop.then([&] {
        typist.answerNext("Renamed");
        keyToPopup('N');
        keyToPopup('O');
        keyToPopup(plat::kVkReturn);
    });
    selectOnly({0});
    ChangeCtrlTrackEntry();
    EXPECT_STREQ(ctrlEntryPopup.title, "Change Control Track Cmd Information...");
    EXPECT_STREQ(ctrlTrackTable[0].name, "Renamed");
    // The cursor was moved to 500 before the change, so a position of 0 shows that changing an
    // entry does not read the cursor the way adding one does.
    EXPECT_EQ(ctrlTrackTable[0].position, 0u);
    EXPECT_EQ(ctrlEntryPopup.noteOff, 0);
}

TEST_F(ControlTrack, TheViewsOptionsAndOwner) {
    struct Case {
        const char* typed;
        std::int32_t channel;
    };
    // Channels are typed from 1 to 16 and stored from 0 to 15. 0 is held at the lowest and 20 at
    // the highest, while 7 is stored as 6.
    for (const Case& c : {Case{"0", 0}, Case{"20", 15}, Case{"7", 6}}) {
        test_support::PromptTypist typist;
        typist.answerNext(c.typed);
        AskCtrlTriggerChannel();
        EXPECT_EQ(ctrlTrackMidiSettings.receiveChannel, c.channel) << c.typed;
    }
    // A cue base name names new cue entries, not others.
    {
        test_support::PromptTypist typist;
        typist.answerNext("Verse");
        AskCueBaseName();
    }
    add(kCtrlCueLocation, 0);
    add(kCtrlStop, 0);
    EXPECT_STREQ(ctrlTrackTable[0].name, "Verse");
    EXPECT_STREQ(ctrlTrackTable[1].name, "Stop");
    // The base name is a global, and left set it would name the cue entries of later tests in this
    // process.
    ctrlCueBaseName[0] = '\0';

    // Detached: no owner, the main window minimised; attached again: restored.
    ASSERT_FALSE(CtrlTrackViewDetached());
    ToggleCtrlTrackViewOwner();
    EXPECT_TRUE(CtrlTrackViewDetached());
    EXPECT_EQ(plat::getWindow(ctrlTrackView.hwnd, plat::kGwOwner), 0u);
    EXPECT_TRUE(plat::isIconic(mainHwnd));
    // Toggling gave the view a new list window, so the fixture's handle must be renewed before
    // lines() can ask it. Two entries and the end line make the 3.
    list = ctrlTrackView.listHwnd;
    EXPECT_EQ(lines().size(), 3u);  // the new list is filled
    ToggleCtrlTrackViewOwner();
    EXPECT_FALSE(CtrlTrackViewDetached());
    EXPECT_EQ(plat::getWindow(ctrlTrackView.hwnd, plat::kGwOwner), mainHwnd);
    EXPECT_FALSE(plat::isIconic(mainHwnd));
}

}  // namespace

namespace {

// Out-of-order entries and notes below -1 in a file: sorted, and no trigger.
TEST_F(ControlTrack, ASessionsEntriesAreReadInOrderOfPosition) {
    add(kCtrlStop, 300);
    add(kCtrlCueLocation, 100);
    add(kCtrlMidiNoteOn, 200);
    // The adds have sorted the table to 100, 200 and 300, so index 0 is the cue. Moving it to 900
    // by hand leaves the table out of order.
    ctrlTrackTable[0].position = 900;  // as a file may hold them
    ctrlTrackTable[1].triggerNote = -7;
    ctrlTrackTable[2].triggerNote = 64;
    const std::string file = plat::programPathFromHostPath((folder_ / "c.edl").string());
    ASSERT_EQ(WriteSessionFile(file.c_str(), 1, 0, -1, -1), 0);
    // Emptied, so that what is checked below can have come from nowhere but the file.
    RemoveCtrlTrackEntriesInRange(-1, 0, 0xFFFFFFFFu);
    sessionModified = 0;
    const std::int32_t read = ReadSessionFile(file.c_str());
    // Taken before the assertion, so that a failed read prints the program's own reason.
    const std::vector<std::string> said = warnings();
    ASSERT_EQ(read, 0) << (said.empty() ? "" : said.front());
    EXPECT_EQ(positions(), (std::vector<std::uint32_t>{200, 300, 900}));
    EXPECT_EQ(ctrlTrackTable[0].triggerNote, -7);  // the bytes are kept
    EXPECT_EQ(ctrlTrackTable[1].triggerNote, 64);
    // The entry at 300 was written as index 2 and is index 1 after sorting, so the map must have
    // been built after the sort.
    EXPECT_EQ(ctrlNoteEntry[64].load(), 1);
    std::int32_t triggers = 0;
    for (std::int32_t n = 0; n < 128; ++n) triggers += ctrlNoteEntry[n].load() >= 0 ? 1 : 0;
    // Neither the -7 nor the cue's unset note may appear in the map, which leaves note 64 alone. A
    // negative note used as an index would fall outside the 128 slots.
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(lines().size(), 4u);
}

// The marks in the control row at height 48 and 64 samples a pixel.
TEST_F(ControlTrack, TheControlRowDrawsOneSlantedMarkPerEntry) {
    // The row is drawn into a bitmap off screen, whose pixels can be read back without other
    // windows in the way.
    const plat::DcH screen = plat::getDC(0);
    const plat::DcH dc = plat::createCompatibleDc(screen);
    const plat::BitmapH bitmap = plat::createCompatibleBitmap(screen, 800, 100);
    plat::releaseDC(0, screen);
    const plat::GdiObjectH old = plat::selectObject(dc, bitmap);
    // The whole view state is kept and put back before the device context is deleted, so that the
    // view is not left holding it.
    const MtViewState saved = mtView;
    const std::int32_t row = FindTrackRow(kControlTrackNumber);
    mtView.backDc = dc;
    // The row shown first on screen: its top is that of visible row 0.
    mtView.topRow = row;
    mtView.visibleRows = 1;
    mtView.rowTopY[0] = 10;
    // A different top under the track's own row number. Marks placed by that number instead of the
    // visible row would land 50 lines lower and miss the checks.
    mtView.rowTopY[row] = 60;
    mtView.rowHeight = 48;
    mtView.lanesLeftX = 100;
    mtView.laneRect = plat::Rect{100, 0, 799, 100};
    mtView.originSample = 6400;
    mtView.samplesPerPixel = 64;
    // x is 100 for the lanes' left edge plus (position - 6400) / 64, so 12800 gives 100 + 100 =
    // 200. 10 samples more are less than a pixel.
    add(kCtrlStop, 6400 + 64 * 100);     // x 200
    add(kCtrlStop, 6400 + 64 * 100 + 10);  // the same x and command: skipped
    add(kCtrlCueLocation, 6400 + 64 * 300);  // x 400
    add(kCtrlMidiNoteOn, 6400 + 64 * 500);   // x 600
    add(kCtrlMidiNoteOn, 100);               // left of the view
    plat::Rect all{0, 0, 800, 100};
    // On a black ground, a pixel of another colour has been drawn, whatever colour the mark uses.
    plat::fillRect(dc, all, plat::BrushH(plat::getStockObject(plat::kBlackBrush)));
    DrawCtrlTrackRow(0);
    const auto at = [&](std::int32_t x, std::int32_t y) { return plat::getPixel(dc, plat::Point{x, y}) != plat::rgb(0, 0, 0); };
    // A slanted line's pixel may fall one column either way.
    const auto lit = [&](std::int32_t x, std::int32_t y) { return at(x - 1, y) || at(x, y) || at(x + 1, y); };
    // Stop: straight up from (200, top+42) to top+14; cue: to (404, top+20); MIDI: to (609, top+25).
    EXPECT_TRUE(lit(200, 10 + 42));
    EXPECT_TRUE(lit(200, 10 + 15));
    EXPECT_FALSE(lit(200, 10 + 12));
    EXPECT_TRUE(lit(400, 10 + 42));
    EXPECT_TRUE(lit(403, 10 + 22));
    EXPECT_FALSE(lit(400, 10 + 18));
    EXPECT_TRUE(lit(600, 10 + 42));
    EXPECT_TRUE(lit(608, 10 + 26));
    EXPECT_FALSE(lit(600, 10 + 24));
    std::int32_t columns = 0;
    // Counted with the exact test, as the tolerant one would count a line's neighbours too. Three
    // columns show that neither the repeated Stop nor the entry left of the view added a mark.
    for (std::int32_t x = 0; x < 800; ++x) columns += at(x, 10 + 42) ? 1 : 0;
    EXPECT_EQ(columns, 3);
    mtView = saved;
    // The bitmap has to be out of the device context before it is deleted.
    plat::selectObject(dc, old);
    plat::deleteObject(bitmap);
    plat::deleteDc(dc);
}

}  // namespace

// --- play -----------------------------------------------------------------------------

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>

#include <thread>

#include "app/command_dispatch.h"
#include "app/main_menu.h"
#include "platform/ui/menu.h"
#include "app/preferences.h"
#include "app/worker_threads.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "platform/base/time.h"
#include "platform/midi/midi_config.h"
#include "platform/midi/virtual_ports.h"
#include "platform/serial/serial.h"
#include "sync/midi_devices.h"

namespace {

// The program's serial port is the slave of a pseudo-terminal; the test reads the master.
struct Pty {
    int master = -1;
    std::string slave;
    // slave stays empty when a step fails, which a test can assert on. The environment variable
    // tells the program which device COM1 is, so a Pty must exist before OpenCommPort(1) is
    // called.
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
        setenv("ZV_COM1", slave.c_str(), 1);
    }
    ~Pty() {
        unsetenv("ZV_COM1");
        // A test may close the master itself and set it to -1, and the descriptor must not be
        // closed twice.
        if (master >= 0) close(master);
    }
    // Each read() of the master is what one or more writes gave; a short wait ends it.
    std::string take() {
        // 200 ms of silence ends the collecting, so an empty result costs that long as well.
        std::string got;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, std::size_t(n));
        }
        return got;
    }
};

// Adds a working MIDI output to the fixture. Device 1 of three virtual ports receives what the
// control track sends, and sent() reads it back.
class ControlTrackPlay : public ControlTrack {
protected:
    void SetUp() override {
        ControlTrack::SetUp();
        ASSERT_TRUE(plat::setMidiConfiguration("virtual:3"));
        midiControlOutActive = 1;
        prefs.midiCtrlOutDevice = 1;
        // The device is chosen above, before it is opened. Anything that opening it sends is
        // discarded afterwards, so the first sent() starts from nothing.
        ASSERT_EQ(OpenMidiOutDevice(), 0);
        (void)plat::takeMidiOutput(1);
    }
    void TearDown() override {
        CloseCommPort();
        CloseMidiOutDevice();
        midiControlOutActive = 0;
        prefs.midiCtrlOutDevice = -1;
        engineStopReason = kStopNone;
        postStopAction = 0;
        postStopArgs[0] = 0;
        ctrlOutputBypass = 0;
        commandProbe = nullptr;
        // -1 returns the program to the machine's real time of day.
        plat::setLocalTimeOfDayForTest(-1);
        ControlTrack::TearDown();
    }
    // An entry with its parameter text, as typed into the popup.
    void addWith(std::int32_t command, std::uint32_t p, const char* params) {
        add(command, p);
        // Finds the entry just added: the last one at or before p. An entry goes in behind others
        // at its position, so with two at 100 the second call writes to the second one.
        std::int32_t i = 0;
        while (i + 1 < ctrlTrackCount && ctrlTrackTable[i + 1].position <= p) ++i;
        ASSERT_EQ(ParseCtrlTrackParams(params, command, ctrlTrackTable[i].params, &ctrlTrackTable[i].paramLength), 0);
    }
    static std::vector<Bytes> sent() {
        plat::injectMidiInput(2, {}, 0);  // the driver thread has run what was queued before
        std::vector<Bytes> out;
        for (const auto& m : plat::takeMidiOutput(1)) out.push_back(m.bytes);
        return out;
    }
    // Checks what a stop command left behind, then clears it so that the next run can claim a stop
    // of its own. A next position of 0xFFFFFFFF means that nothing more falls due.
    void stopped(std::int32_t action, std::int32_t argument) {
        EXPECT_EQ(engineStopReason.load(), kStopThreadStart);
        EXPECT_EQ(postStopAction, action);
        EXPECT_EQ(postStopArgs[0], argument);
        EXPECT_EQ(ctrlNextDuePosition.load(), 0xFFFFFFFFu);
        engineStopReason = kStopNone;
        postStopAction = 0;
        postStopArgs[0] = 0;
    }
};

TEST_F(ControlTrackPlay, DueEntriesSendTheirBytesTogetherAndStopCommandsChainTheirAction) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    OpenCommPort(1);
    ASSERT_EQ(prefs.ctrlTrackCommPort, 1);
    addWith(kCtrlMidiNoteOn, 100, "1, 60, 100");
    addWith(kCtrlMidiProgram, 100, "2, 7");
    add(kCtrlStopCueNextPlay, 200);
    add(kCtrlMidiNoteOn, 250);  // not a cue: passed over by the search
    add(kCtrlCueLocation, 300);
    CueCtrlTrackFrom(0);
    EXPECT_EQ(ctrlNextDuePosition.load(), 100u);
    RunDueCtrlTrackEntries(99);
    EXPECT_TRUE(sent().empty());
    // Both entries at 100 are due by 150, and their bytes leave as a single message of five. The
    // serial port gets the same bytes.
    RunDueCtrlTrackEntries(150);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 0x3C, 0x64, 0xC1, 0x07}}));
    EXPECT_EQ(pty.take(), std::string("\x90\x3C\x64\xC1\x07", 5));
    EXPECT_EQ(ctrlNextDuePosition.load(), 200u);
    // 260 is past the command at 200, which stops play and looks for the next cue. The search
    // skips the note at 250 and finds 300, the argument expected below.
    RunDueCtrlTrackEntries(260);
    stopped(kAfterStopLocatePlay, 300);
    EXPECT_EQ(ctrlTrackStopped.load(), 1);
    // Without a cue after it play just stops.
    CueCtrlTrackFrom(260);
    EXPECT_EQ(ctrlTrackStopped.load(), 0);
    RemoveCtrlTrackEntriesInRange(kCtrlCueLocation, 0, 1000);
    // Starting from 150 leaves out the entries at 100, so the stop command at 200 is the first one
    // due.
    CueCtrlTrackFrom(150);
    RunDueCtrlTrackEntries(400);
    stopped(kAfterStopNothing, 0);
    EXPECT_EQ(ctrlTrackStopped.load(), 0);

    // The commands and what they chain.
    struct Case {
        std::int32_t command;
        const char* params;
        // A time is packed with the hour from bit 16, the minute from bit 8 and the second in the
        // low byte.
        std::int32_t action, argument;
    };
    const Case cases[] = {
        {kCtrlStop, "", kAfterStopNothing, 0},
        {kCtrlStopPreload, "", kAfterStopPlayPreload, 0},
        {kCtrlCueBeginningPlay, "", kAfterStopRestartPlay, 0},
        {kCtrlCueWaitForTime, "14:30:00", kAfterStopWaitForTime, 14 << 16 | 30 << 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        RemoveCtrlTrackEntriesInRange(-1, 0, 0xFFFFFFFFu);
        addWith(c.command, 10, c.params);
        add(kCtrlMidiNoteOn, 20);
        CueCtrlTrackFrom(0);
        // The note at 20 is due by 30 as well, but the command at 10 ends the run, so no bytes may
        // be sent.
        RunDueCtrlTrackEntries(30);
        stopped(c.action, c.argument);
        EXPECT_TRUE(sent().empty());
    }
    // A wait entry without its three bytes is passed; the rest still runs.
    RemoveCtrlTrackEntriesInRange(-1, 0, 0xFFFFFFFFu);
    // Without seconds the text parses to two bytes, 0E 1E, which is one short of a time to wait
    // for.
    addWith(kCtrlCueWaitForTime, 10, "14:30");
    add(kCtrlMidiNoteOn, 20);
    CueCtrlTrackFrom(0);
    RunDueCtrlTrackEntries(30);
    EXPECT_EQ(engineStopReason.load(), kStopNone);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 0x40, 0x7F}}));
}

// The transport-clock thread's stops (the loop's end, the control track's
// commands) beside a press on the interface thread that chains its own
// action: whichever claims the stop first, what follows it is the press's
// action with its own position, never the clock's words or half of each.
TEST_F(ControlTrackPlay, AClockStopBesideAPressLeavesThePressesActionWhole) {
    // The table holds the clock's command at 100, then cues at 3000 and 5000. Index 2 is therefore
    // the cue at 5000, and row 1, selected before each press, is the one at 3000.
    const auto trigger = [] { TriggerCtrlTrackEntry(2, 0); };
    const auto locate = [] { LocateToSelectedCtrlTrackEntry(0); };
    struct Case {
        const char* name;
        std::int32_t state, clockCommand;
        bool loopEnd;  // else the control track's entry at 100 runs
        void (*press)();
        std::int32_t action, argument, relocate;  // relocate -1: not set
    };
    const Case cases[] = {
        {"the loop's end and a triggered cue", kEngineLoopMarked, kCtrlStop, true, trigger, kAfterStopLocatePlay, 5000, -1},
        {"a stop and cue next and a triggered cue", kEngineMtPlay, kCtrlStopCueNext, false, trigger, kAfterStopLocatePlay,
         5000, -1},
        {"a cue to the beginning and a cue picked in the list", kEngineMtPlay, kCtrlCueBeginningPlay, false, locate,
         kAfterStopRestartPlay, 0, 3000},
    };
    // The clock comes a little later each round, from well before the press
    // to well after it, so its claim meets every step of the press.
    constexpr std::int32_t kRounds = 200;
    // Zero or negative steps return at once, so one side waits at most. In round 0 the press spins
    // 100 steps and the clock none, in round 100 neither spins, and in round 199 the clock spins
    // 99. Counting on an atomic keeps the loop from being optimised away.
    const auto spinFor = [](std::int32_t steps) {
        std::atomic<std::int32_t> spin{0};
        while (spin.fetch_add(1, std::memory_order_relaxed) < steps * 5000) {
        }
    };
    // Nothing really plays here. These globals make the program take the transport for running, so
    // both sides go through the claim of a stop, and they are put back after the last case.
    workerThreads[kTransportClockThread].busy = 1;
    engineRunning = 1;
    loopEnd = 88200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveCtrlTrackEntriesInRange(-1, 0, 0xFFFFFFFFu);
        add(c.clockCommand, 100);
        add(kCtrlCueLocation, 3000);
        add(kCtrlCueTriggerPlay, 5000);
        ASSERT_EQ(ctrlTrackCount, 3);
        engineState = c.state;
        std::int32_t wrong = 0;
        for (std::int32_t round = 0; round < kRounds; ++round) {
            engineStopReason = kStopNone;
            postStopAction = 0;
            postStopArgs[0] = 0;
            // -1 cannot be a position, so a press that set no restart place can be told from one
            // that did.
            relocatePosition = -1;
            CueCtrlTrackFrom(0);
            selectOnly({1});
            // Puts the play position at the loop's end, which is what ShowMtPlayPosition must see
            // to stop there.
            playCursor = loopEnd;
            std::atomic<bool> ready{false}, go{false};
            std::thread clock([&ready, &go, &c, &spinFor, round] {
                // The thread reports in and then waits for go, so the time it takes to start does
                // not blur the delay between the two sides.
                ready = true;
                while (!go.load()) {
                }
                spinFor(round - kRounds / 2);
                if (c.loopEnd) ShowMtPlayPosition();
                else RunDueCtrlTrackEntries(150);
            });
            while (!ready.load()) {
            }
            go = true;
            spinFor(kRounds / 2 - round);
            c.press();
            clock.join();
            EXPECT_NE(engineStopReason.load(), kStopNone);
            if (postStopAction != c.action || postStopArgs[0] != c.argument ||
                (c.relocate != -1 && relocatePosition != c.relocate)) {
                // The first wrong round of a case is reported in detail and the rest are counted,
                // which keeps a failing run readable.
                if (wrong++ == 0)
                    ADD_FAILURE() << "round " << round << ": action " << postStopAction << " with " << postStopArgs[0]
                                  << ", restart at " << relocatePosition;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    engineState = kEngineIdle;
    engineRunning = 0;
    workerThreads[kTransportClockThread].busy = 0;
    relocatePosition = 0;
}

TEST_F(ControlTrackPlay, ManyDueBytesGoInWholeEntriesAndBypassSendsNothingButFollows) {
    Pty pty;
    OpenCommPort(1);
    std::string hex;
    for (int i = 0; i < 64; ++i) hex += "7f, ";
    for (int i = 0; i < 33; ++i) addWith(kCtrlMidiHex, 1000, hex.c_str());
    CueCtrlTrackFrom(0);
    RunDueCtrlTrackEntries(1000);
    const std::vector<Bytes> messages = sent();
    // 33 entries of 64 bytes are 2112. 32 of them fill a message of 2048 and the last goes alone,
    // so no entry is split between two messages. The serial port gets the full 2112.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].size(), 2048u);
    EXPECT_EQ(messages[1].size(), 64u);
    EXPECT_EQ(pty.take().size(), 33u * 64);

    ctrlOutputBypass = 1;
    RemoveCtrlTrackEntriesInRange(-1, 0, 0xFFFFFFFFu);
    add(kCtrlMidiNoteOn, 100);
    add(kCtrlStop, 200);
    add(kCtrlMidiNoteOn, 300);
    FillCtrlTrackList(-1);
    CueCtrlTrackFrom(0);
    RunDueCtrlTrackEntries(250);
    // With the bypass on, the Stop at 200 is passed like the note before it: no bytes and no stop.
    EXPECT_EQ(engineStopReason.load(), kStopNone);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(pty.take().empty());
    // The list follows through a message to the interface thread, so the selection is right after
    // pumping. By 250 the entry at 200, row 1, is the last one passed.
    plat::testing::pumpUntilIdle();
    std::vector<std::int32_t> rows;
    ASSERT_EQ(GetListSelections(list, rows), 1);
    EXPECT_EQ(rows.front(), 1);
}

TEST_F(ControlTrackPlay, ACommPortTakesItsSettingsAndAFailedOneSaysSo) {
    Pty pty;
    UpdateCommPortMenuText();
    char text[80] = {};
    plat::getMenuString(mainMenu, 40275, text, sizeof text, plat::kMenuByCommand);
    EXPECT_STREQ(text, "Comm Port Setup\t9600, 8, 1, No");
    prefs.commBaud = 19200;
    prefs.commParity = 2;
    // The menu text is made from the preferences at this moment, so it has to be updated after
    // they change.
    UpdateCommPortMenuText();
    plat::getMenuString(mainMenu, 40275, text, sizeof text, plat::kMenuByCommand);
    EXPECT_STREQ(text, "Comm Port Setup\t19200, 8, 1, Even");
    OpenCommPort(1);
    EXPECT_EQ(prefs.ctrlTrackCommPort, 1);
    // The open port chosen again closes it; the line keeps what it was given.
    OpenCommPort(1);
    EXPECT_EQ(prefs.ctrlTrackCommPort, 0);
    // Opened past the program's own code, to read from the device which settings OpenCommPort gave
    // it.
    const plat::SerialH again = plat::serialOpen("COM1");
    ASSERT_NE(again, 0u);
    plat::SerialState line{};
    ASSERT_TRUE(plat::serialGetState(again, &line));
    EXPECT_EQ(line.baudRate, 19200u);
    EXPECT_EQ(line.byteSize, 8);
    plat::serialClose(again);
    // A write that fails closes the port, with one warning from the interface thread.
    OpenCommPort(1);
    ASSERT_EQ(prefs.ctrlTrackCommPort, 1);
    // With the master gone, writes to the slave fail. The -1 keeps the Pty from closing the
    // descriptor again.
    close(pty.master);
    pty.master = -1;
    add(kCtrlMidiNoteOn, 10);
    add(kCtrlMidiNoteOn, 20);
    CueCtrlTrackFrom(0);
    RunDueCtrlTrackEntries(10);
    RunDueCtrlTrackEntries(20);
    // The warning is raised on the interface thread, so messages are pumped before it is looked
    // for. Two entries fell due and one warning is expected, as the first failure has already
    // closed the port.
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(prefs.ctrlTrackCommPort, 0);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Comm Port Not Available Or Currently In Use!"});
    // Names a device that does not exist, so that opening it fails on every machine.
    setenv("ZV_COM2", "/dev/zv-no-such-tty", 1);
    OpenCommPort(2);
    unsetenv("ZV_COM2");
    EXPECT_EQ(prefs.ctrlTrackCommPort, 0);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Comm Port Not Available Or Currently In Use!"});
}

TEST_F(ControlTrackPlay, NotesOnTheReceiveChannelStartStopAndTriggerEntries) {
    ctrlTrackMidiSettings.triggerActive = 1;
    ctrlTrackMidiSettings.receiveChannel = 2;
    ctrlTrackMidiSettings.playNote = 36;
    ctrlTrackMidiSettings.stopNote = 37;
    add(kCtrlCueTriggerPlay, 4410);
    ctrlTrackTable[0].triggerNote = 60;
    ctrlTrackTable[0].noteOffTrigger = 1;
    // The trigger fields were written by hand, and the note handlers find entries through the maps
    // that this builds.
    BuildCtrlTrackTriggers();
    // The handlers return 1 when the control track takes the note and 0 when it leaves it. The
    // receive channel is stored from 0, so 2 matches and 3 does not.
    EXPECT_EQ(OnCtrlTrackNoteOn(3, 60, 100), 0);  // another channel
    EXPECT_EQ(OnCtrlTrackNoteOn(2, 61, 100), 0);  // no entry
    EXPECT_EQ(OnCtrlTrackNoteOn(2, 200, 100), 1);  // taken and ignored
    // Pumped before the probe is set, so that nothing from these notes is counted among the calls
    // noted later.
    plat::testing::pumpUntilIdle();
    // The control track's own messages run; the transport's calls are only noted.
    commandProbe = [](const char* routine, const std::int64_t* args, int count) {
        if (std::string(routine) == "HandleCtrlTrackMessage") HandleCtrlTrackMessage(std::int32_t(args[0]), std::int32_t(args[1]));
        else ownerCalls.push_back({routine, std::vector<std::int64_t>(args, args + count)});
    };
    ownerCalls.clear();
    // The note-off trigger: the note-on preloads, its note-off confirms.
    mtCursor.cursor = 0;
    EXPECT_EQ(OnCtrlTrackNoteOn(2, 60, 100), 1);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(mtCursor.cursor, 4410u);
    ASSERT_EQ(ownerCalls.size(), 1u);
    EXPECT_EQ(ownerCalls[0].routine, "PlayMultiTrackButton");
    EXPECT_EQ(preloadPromptPending, 1);
    // The note-off of another note is not taken and must not confirm the waiting prompt.
    EXPECT_EQ(OnCtrlTrackNoteOff(2, 61, 0), 0);
    EXPECT_EQ(OnCtrlTrackNoteOff(2, 60, 0), 1);
    plat::testing::pumpUntilIdle();
    EXPECT_EQ(autoConfirmNextMessage, 1);
    // These flags would otherwise answer, or hold up, a prompt that comes later.
    autoConfirmNextMessage = 0;
    preloadPromptPending = 0;
    // The global play note plays, or record-plays with armed tracks.
    ownerCalls.clear();
    EXPECT_EQ(OnCtrlTrackNoteOn(2, 36, 100), 1);
    plat::testing::pumpUntilIdle();
    // The same note now has to start recording, because a track is armed.
    trackRecordArmed[4] = 1;
    EXPECT_EQ(OnCtrlTrackNoteOn(2, 36, 100), 1);
    plat::testing::pumpUntilIdle();
    trackRecordArmed[4] = 0;
    ASSERT_EQ(ownerCalls.size(), 2u);
    EXPECT_EQ(ownerCalls[0].routine, "PlayMultiTrackButton");
    EXPECT_EQ(ownerCalls[1].routine, "PlayRecordTransport");
    EXPECT_EQ(ctrlLastMidiNote.load(), 36);
    ctrlTrackMidiSettings = CtrlTrackMidiSettings{0, -1, -1, 0};
}

TEST_F(ControlTrackPlay, AWaitEndsAtItsTimeOrWithEsc) {
    // One second short of the time waited for. The thread steps the test's clock on after 50 ms,
    // so the test need not wait a real second.
    plat::setLocalTimeOfDayForTest(14 * 3600 + 29 * 60 + 59);
    std::thread clock([] {
        plat::sleepMs(50);
        plat::setLocalTimeOfDayForTest(14 * 3600 + 30 * 60);
    });
    EXPECT_EQ(WaitForTimeText("14:30:00"), 1);
    clock.join();
    // The notice shown during the wait must be closed however the wait ends, and this is checked
    // again after Esc.
    EXPECT_EQ(noticeHwnd, 0u);
    // Input given before the wait is flushed; Esc during it ends it.
    plat::setLocalTimeOfDayForTest(10 * 3600);
    // The time now stands at 10:00 and does not move, so Esc alone can end the wait, with 0
    // instead of 1. The thread keeps pressing the key until the wait has returned and the flag is
    // set.
    std::atomic<bool> ended{false};
    std::thread user([&] {
        // Until the wait sees one: a key that comes before its flush is dropped.
        while (!ended) {
            plat::sleepMs(20);
            plat::testing::pressKey(plat::kVkEscape);
        }
    });
    EXPECT_EQ(WaitForTimeText("14:30:00"), 0);
    ended = true;
    user.join();
    EXPECT_EQ(noticeHwnd, 0u);
}

}  // namespace
