// The edit system with undo states, a real LISTBOX as the Regions list, and
// the MultiTrack state the edits read (hot row, cursor, marks, selections,
// latched modifiers) set by each test; every case must leave the nesting
// counters at 0.
#pragma once

#include <string>
#include <vector>

#include "session_file_fixture.h"
#include "app/input_state.h"
#include "engine/transport.h"
#include "platform/controls/control_messages.h"
#include "platform/controls/controls.h"
#include "app/interface_kit.h"
#include "platform/ui/send_post.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "session/mt_edits.h"
#include "session/snap_grid.h"
#include "sync/stations.h"
#include "views/list_views.h"

// A half-open stretch of the timeline: end is the first sample after it, so butted spans share a
// number. The defaulted comparison lets whole lists be checked with one EXPECT_EQ.
struct Span {
    std::uint32_t start, end;
    bool operator==(const Span&) const = default;
};

// Lets a failed comparison print spans as readable ranges.
inline std::ostream& operator<<(std::ostream& o, const Span& s) { return o << "[" << s.start << "," << s.end << ")"; }

class MtEditTest : public SessionFileTest {
protected:
    // The standard controls must be registered before the LISTBOX can be created. A failed ASSERT
    // returns at once, and the test body is then skipped, though TearDown still runs.
    void SetUp() override {
        SessionFileTest::SetUp();
        std::snprintf(sessionPath, sizeof sessionPath, "%s", programPath("Mix.edl").c_str());
        ASSERT_TRUE(plat::registerStandardControls());
        // The multiple-selection style is needed by selectInList, since the set-selection message
        // works only on such lists.
        regionsView.listHwnd = plat::createWindow(
            0, "LISTBOX", "", plat::kStylePopup | plat::kListStyleMultipleSel | plat::kListStyleExtendedSel, 0, 0,
            200, 400, 0, 0, 0, nullptr);
        ASSERT_NE(regionsView.listHwnd, 0u);
        resetViewState();
        // 441000 frames at 44100 per second, the 10 s file that region() cuts from.
        wave = writeWave("a.wav", 3, 44100, 441000);
    }
    // The counters are checked before resetViewState, which would zero them and hide a raise left
    // behind.
    void TearDown() override {
        EXPECT_EQ(undoSuppressCount, 0) << "undo suppression left raised";
        EXPECT_EQ(redrawBatchDepth, 0) << "redraw batch left raised";
        EXPECT_EQ(confirmSuppressCount, 0);
        resetViewState();
        plat::destroyWindow(regionsView.listHwnd);
        regionsView.listHwnd = 0;
        // Removes answers a test queued but did not use, so they cannot answer a question in the
        // next one.
        plat::clearDialogAnswers();
        SessionFileTest::TearDown();
    }
    // Runs around each test and also between table cases. It clears selections, modes, latches and
    // half-done drags but not entries or regions, so cases that rebuild a track call
    // ResetEditTables as well.
    static void resetViewState() {
        hotTrack.hotRow = 0;
        mtCursor = MtCursorState{};
        mtMarks = MarkedArea{};
        trackSelection = TrackSelection{};
        selectMode = 0;
        automationMode = 0;
        latchedShift = latchedCtrl = latchedAlt = 0;
        stationMode.store(0);
        netExecuting = 0;
        engineRunning.store(0);
        editWhileRunning = 0;
        prefs.autoZeroCross = 0;
        prefs.includeOrphanAutomation = 0;
        snapGridSize = 0;
        mtMove = MtEntryMove{};
        mtSlide = MtEntrySlide{};
        entryAdjust = EntryAdjust{};
        ForgetKeyEntry();
        keyEntryCursorOffset = 0;
        // The reference is needed to clear the rows themselves and not copies.
        for (auto& row : mtView.dirtyRows) row = 0;
        undoSuppressCount = redrawBatchDepth = confirmSuppressCount = 0;
    }

    // A region over frames [start, end) of the 10 s file.
    std::int32_t region(std::uint32_t start, std::uint32_t end, const char* name = nullptr) {
        // EXPECT is used because ASSERT cannot return from a function with a result. If creation
        // fails the caller may get -1.
        std::int32_t index = -1;
        EXPECT_EQ(CreateRegion(wave.c_str(), name, start, end, -1, &index), 0);
        return index;
    }
    // Takes a row, whereas spans and entry take a track; the tests here use the same number for
    // both. Returns 0 on success.
    static std::int32_t add(std::int32_t row, std::uint32_t start, std::int32_t r) {
        return AddMtEntry(0, row, start, r, 0, 0, 0, -1, -1, -1, -1, -1, 1);
    }
    static std::vector<Span> spans(std::int32_t track, std::int32_t layer = 0) {
        std::vector<Span> out;
        for (std::int32_t i = 0; i < mtEntryCount[layer][track]; ++i)
            out.push_back({mtEntryLists[layer][track][i].start, mtEntryLists[layer][track][i].end});
        return out;
    }
    // A reference into the live list, so writes change the entry itself. The index is not checked
    // against the count.
    static MtEntry& entry(std::int32_t track, std::int32_t i) { return mtEntryLists[0][track][i]; }
    static std::vector<std::int32_t> selectedWords(std::int32_t track) {
        std::vector<std::int32_t> out;
        for (std::int32_t i = 0; i < mtEntryCount[0][track]; ++i) out.push_back(mtEntryLists[0][track][i].selected);
        return out;
    }
    // Undo states stored since the slot, and the label of the newest.
    static std::int32_t statesSince(std::int32_t slot) { return (undoCurrentSlot - slot + undoLevels) % undoLevels; }
    static std::string newestLabel() {
        // undoCurrentSlot is the slot to be filled next and slots run from 1 to undoLevels, so the
        // one before slot 1 is the last.
        const std::int32_t slot = undoCurrentSlot == 1 ? undoLevels : undoCurrentSlot - 1;
        const std::string line = undoHistoryLines[slot];
        // The marker is 9 characters long, so what follows it is the label, such as
        // "_Adjust-MTEntry". A line without the marker comes back whole.
        const std::size_t at = line.find(" - Before");
        return at == std::string::npos ? line : line.substr(at + 9);
    }
    void selectInList(std::int32_t r) {
        // An index of -1 addresses every line, so the old selection is cleared before the one line
        // is selected.
        plat::sendMessage(regionsView.listHwnd, plat::kListSetSel, 0, plat::LParam(-1));
        const std::int32_t line = FindRegionListLine(r);
        ASSERT_GE(line, 0);
        plat::sendMessage(regionsView.listHwnd, plat::kListSetSel, 1, plat::LParam(line));
    }

    std::string wave;
};
