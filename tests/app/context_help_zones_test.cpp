// The zone help of the views, each with its state record filled here: the
// title, see-also text and topic of every zone, the frame it draws, and the
// layouts whose damaged indexes frame nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/context_help.h"
#include "app/input_state.h"
#include "app/locks.h"
#include "app/skin_drawing.h"
#include "engine/recording.h"
#include "mixer/automation.h"
#include "plugins/directx/directx_host.h"
#include "plugins/fx_modules.h"
#include "plugins/vst/vst_host.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"
#include "tests/app/context_help_checks.h"


namespace {

using namespace help_test;

// Checks the zone help without a running window: the fixtures fill the views' global state records
// by hand, with kView as the window handle. A case clears the last frame, places the pointer,
// calls the view's zone function and compares title, topic and frame held in contextHelp. Where
// nothing may be framed, helpZoneState is mostly set to 1 first, so that a 0 afterwards shows the
// call cleared it. Records and tables are shared by the whole process, so each fixture's TearDown
// resets or restores what its tests change.
class MultiTrackZones : public ZoneHelp {
protected:
    void SetUp() override {
        ZoneHelp::SetUp();
        ASSERT_EQ(AllocEditTables(), 0);
        // Row i shows track i, so tests can name a row by its track. The old order is saved in the
        // same step, before it is overwritten.
        for (std::int32_t i = 0; i < kMtTrackCount; ++i) savedOrder_[i] = trackOrder[i], trackOrder[i] = i;
        MtViewState& m = mtView;
        m.hwnd = kView;
        m.frameInsetX = 32;
        // Rows start at y 100 and are 30 high. The rows area ends at 339, just above the ruler
        // header at 340, so rows 0 to 7 lie in view.
        m.rowsTopY = 100;
        m.lanesLeftX = 210;
        m.rowHeight = 30;
        m.topRow = 0;
        m.rulerTopY = 340;
        m.rulerRect = {210, 341, 900, 380};
        m.rowsRect = {210, 100, 900, 339};
        m.closeRect = {880, 0, 900, 20};
        m.titleBarRect = {0, 0, 880, 20};
        // Every row gets a top, even those far below the view: row 2 is at 160, which the header
        // cases use, and row 7 at 310.
        for (std::int32_t r = 0; r < 68; ++r) m.rowTopY[r] = 100 + 30 * r;
        // With origin 0 a sample lies at x = 210 + sample / 100, so sample 10000 is at 310.
        m.samplesPerPixel = 100;
        m.originSample = 0;
    }
    void TearDown() override {
        {
            // The tables are freed under the lock that guards the edit data; the inner block
            // releases it before the rest of the teardown.
            std::lock_guard<plat::Lock> hold(editDataLock);
            FreeEditTables();
        }
        for (std::int32_t i = 0; i < kMtTrackCount; ++i) trackOrder[i] = savedOrder_[i];
        mtView = MtViewState{};
        ZoneHelp::TearDown();
    }
    // Appends an entry to a track's list. Entries stay in the order of the calls, nothing sorts
    // them, and start and end are in samples.
    static void addEntry(std::int32_t track, std::uint32_t start, std::uint32_t end) {
        std::lock_guard<plat::Lock> hold(editDataLock);
        const std::int32_t i = mtEntryCount[0][track];
        // Growing comes before the writes below, since the list has to have room for the new entry
        // and its end mark.
        ASSERT_EQ(GrowEditTable(kEditTableMtEntries, std::uint32_t(i + 1), 0, track), 0);
        MtEntry e{};
        e.type = kStateMtEntry;
        e.start = start;
        e.end = end;
        e.variSpeed = e.offset = e.reverse = -1;
        mtEntryLists[0][track][i] = e;
        // The list ends with a mark behind the last entry. The next call overwrites it: a second
        // entry goes to index 1, where the first call put its mark, and a new mark goes to index
        // 2.
        mtEntryLists[0][track][i + 1].type = kTableEnd;
        mtEntryCount[0][track] = i + 1;
    }

private:
    std::int32_t savedOrder_[kMtTrackCount] = {};
};

TEST_F(MultiTrackZones, EveryZoneOfTheFrameToolbarHeadersAndRulerHasItsTitleAndTopic) {
    struct Case {
        std::int32_t rect;  // -1: the point below
        std::int32_t x, y;
        const char* title;
        const char* topic;
    };
    // Names the corner from which a rectangle of mtViewRects is counted. The loop below turns it
    // into offsets: the left frame has no inset, the others are moved right by 32. Downwards it is
    // the title bar height for the frame and toolbar, 340 for the ruler header and 160 for row 2.
    enum Origin { kLeftFrame, kToolbar, kRulerHeader, kRow2 };
    struct RectCase {
        // Index into mtViewRects. Several indexes may share one help text, so titles such as the
        // Mixer Link Zones occur twice with different rectangles.
        std::int32_t rect;
        Origin origin;
        const char* title;
        const char* topic;
    };
    const RectCase rects[] = {
        {4, kLeftFrame, "MultiTrack Track Locator Zone", "multitrack_view_window.htm"},
        {5, kLeftFrame, "MultiTrack Mixer Link Zones", "multitrack_view_window.htm"},
        {12, kLeftFrame, "MultiTrack Mixer Link Zones", "multitrack_view_window.htm"},
        {29, kToolbar, "MultiTrack Transport Stop Button", "multitrack_top_client_area.htm"},
        {31, kToolbar, "MultiTrack Transport Play Button", "multitrack_top_client_area.htm"},
        {33, kToolbar, "MultiTrack Transport PlayMark Button", "multitrack_top_client_area.htm"},
        {35, kToolbar, "MultiTrack Transport PlayLoop Button", "multitrack_top_client_area.htm"},
        {37, kToolbar, "MultiTrack Transport AutoRewind Button", "multitrack_top_client_area.htm"},
        {39, kToolbar, "MultiTrack Select Mode Switch", "multitrack_operation_select_mo.htm"},
        {41, kToolbar, "MultiTrack Wave Display Switch", "multitrack_waveform_display_ar.htm"},
        {43, kToolbar, "MultiTrack Automation Mode Switch", "multitrack_operation_automatio.htm"},
        {45, kToolbar, "MultiTrack Offset Mode Switch", "multitrack_operation_offset_mo.htm"},
        {27, kToolbar, "MultiTrack Solo Mode Light", "multitrack_top_client_area.htm"},
        {19, kToolbar, "MultiTrack Locate Point Zones", "multitrack_top_client_area.htm"},
        {23, kToolbar, "MultiTrack Locate Point Zones", "multitrack_top_client_area.htm"},
        {28, kToolbar, "MultiTrack Sync Light", "smpte_midi_menu.htm"},
        {13, kToolbar, "MultiTrack Position Readout Zone", "multitrack_top_client_area.htm"},
        {15, kToolbar, "MultiTrack Grid Zone", "multitrack_top_client_area.htm"},
        {14, kToolbar, "MultiTrack Marked Time / Relative Time Readout Zone", "multitrack_top_client_area.htm"},
        {17, kToolbar, "MultiTrack MT-Load Display", "multitrack_top_client_area.htm"},
        {18, kToolbar, "MultiTrack Src-Load Display", "multitrack_top_client_area.htm"},
        {49, kRulerHeader, "MultiTrack Zoom Buttons", "multitrack_editing_and_contro1.htm"},
        {51, kRulerHeader, "MultiTrack Zoom Buttons", "multitrack_editing_and_contro1.htm"},
        {24, kRulerHeader, "MultiTrack Section Jump Zones", "multitrack_view_window.htm"},
        {26, kRulerHeader, "MultiTrack Section Jump Zones", "multitrack_view_window.htm"},
        {0, kRow2, "MultiTrack Number Zone", "multitrack_editing_and_contro1.htm"},
        {1, kRow2, "MultiTrack Label Zone", "multitrack_editing_and_contro1.htm"},
        {2, kRow2, "MultiTrack Return To Zero (RTZ) Zone", "quick_reference_guide.htm"},
        {47, kRow2, "MultiTrack Record Button", "multitrack_record_setup.htm"},
    };
    for (const RectCase& c : rects) {
        SCOPED_TRACE(c.title);
        const std::int32_t dx = c.origin == kLeftFrame ? 0 : mtView.frameInsetX;
        const std::int32_t dy = c.origin == kLeftFrame || c.origin == kToolbar ? titleBarHeight
                                : c.origin == kRulerHeader                   ? mtView.rulerTopY
                                                                             : mtView.rowTopY[2];
        // Cleared before each case, because neighbours such as 49 and 51 expect the same title,
        // and a text left from the one before would pass for a fresh result.
        unframe();
        pointInto(mtViewRects[c.rect], dx, dy);
        MultiTrackZoneHelp();
        expectZone(c.title, c.topic);
        // The frame is checked with the offsets used for the pointer, so a zone that is found
        // correctly but framed from the wrong corner still fails.
        expectFrame(mtViewRects[c.rect], dx, dy);
    }
    const Case points[] = {
        {-1, 5, 5, "MultiTrack TitleBar", "multitrack_editing_and_contro1.htm"},
        {-1, 880, 5, "MultiTrack Close Zone", "quick_reference_guide.htm"},
        {-1, 500, 350, "MultiTrack TimeLine Ruler", "multitrack_waveform_display_ar.htm"},
        {-1, 500, 165, "MultiTrack Wave Display", "multitrack_waveform_display_ar.htm"},
    };
    // These zones are given by a point in the view. At x 880 the title bar's right edge and the
    // close zone's left edge meet, and the close zone is expected to win. At y 165 the pointer is
    // in row 2, which has no entries, so the whole display answers.
    for (const Case& c : points) {
        SCOPED_TRACE(c.title);
        unframe();
        pointAt(c.x, c.y);
        MultiTrackZoneHelp();
        expectZone(c.title, c.topic);
    }
    // The ruler is framed one pixel inside its right and bottom edges.
    unframe();
    pointAt(500, 350);
    MultiTrackZoneHelp();
    expectFrame({210, 341, 899, 379}, 0, 0);
}

TEST_F(MultiTrackZones, TheToolbarGapClearsAndMovingOnFramesTheNextButton) {
    pointInto(mtViewRects[29], mtView.frameInsetX, titleBarHeight);
    MultiTrackZoneHelp();
    ASSERT_EQ(shownTitle(), "MultiTrack Transport Stop Button");
    // One pixel right of Stop's right edge; the edge itself would still count as Stop.
    pointAt(mtView.frameInsetX + mtViewRects[29].right + 1, titleBarHeight + mtViewRects[29].top + 2);
    MultiTrackZoneHelp();
    EXPECT_EQ(contextHelp.helpZoneState, 0) << "the gap between Stop and Play";
    // The exact corner of Play, with nothing added, to test the edge rather than the inside.
    pointAt(mtView.frameInsetX + mtViewRects[31].left, titleBarHeight + mtViewRects[31].top);
    MultiTrackZoneHelp();
    EXPECT_EQ(shownTitle(), "MultiTrack Transport Play Button") << "edges belong to the zone";
    // Within a framed zone the texts stay; a shown text stays over any zone.
    const char* const play = contextHelp.zoneText;
    pointInto(mtViewRects[31], mtView.frameInsetX, titleBarHeight);
    MultiTrackZoneHelp();
    // The same address as before shows that moving within the zone set no new text.
    EXPECT_EQ(contextHelp.zoneText, play);
    // A point left of or above the view changes nothing.
    pointAt(-1, 50);
    MultiTrackZoneHelp();
    EXPECT_EQ(contextHelp.zoneText, play);
    // Unlike the gap, which clears the frame, a point outside the view leaves both frame and text
    // as they were.
    EXPECT_EQ(contextHelp.helpZoneState, 1);
}

TEST_F(MultiTrackZones, LanesFrameTheEntryUnderThePointerElseTheWholeLanesArea) {
    addEntry(1, 10000, 30000);    // x 310 to 510 at 100 samples a pixel
    // The end would fall at x 210 + 20000 = 20210, far beyond the lanes' right edge at 900.
    addEntry(3, 10000, 2000000);  // past the lanes' right edge
    // These two rows show no track entries, so the pointer over them has to get the whole lanes
    // area.
    trackOrder[4] = 66;            // the video row
    trackOrder[5] = 67;            // the control-track row
    struct Case {
        const char* what;
        std::int32_t row, x;
        std::uint32_t origin;
        bool entry;
        plat::Rect frame;
    };
    // The frame expected wherever no entry lies under the pointer.
    const plat::Rect lanes = mtView.rowsRect;
    // Row 1 starts at y 130 and its entry's frame runs from 134 to 156, that is 4 to 26 below the
    // row's top; row 3 gives 194 to 216 in the same way. With the origin at 20000, the first entry
    // starts off screen and is cut at the lanes' left edge 210, while its end moves to 210 +
    // (30000 - 20000) / 100 = 310.
    const Case cases[] = {
        {"the gap before the entry", 1, 260, 0, false, lanes},
        {"on the entry", 1, 360, 0, true, {310, 134, 510, 156}},
        {"its first pixel", 1, 310, 0, true, {310, 134, 510, 156}},
        {"past its end", 1, 515, 0, false, lanes},
        {"started before the origin", 1, 230, 20000, true, {210, 134, 310, 156}},
        {"clipped at the lanes' right edge", 3, 600, 0, true, {310, 194, 900, 216}},
        {"an empty track", 2, 330, 0, false, lanes},
        {"the video row", 4, 330, 0, false, lanes},
        {"the control-track row", 5, 330, 0, false, lanes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unframe();
        mtView.originSample = c.origin;
        // Ten pixels below the row's top, within the entry's height: y 140 in row 1, between 134
        // and 156.
        pointAt(c.x, mtView.rowTopY[c.row] + 10);
        MultiTrackZoneHelp();
        // Both outcomes share one topic, so the title and the frame are what tell an entry from
        // the empty display.
        expectZone(c.entry ? "MultiTrack Entry" : "MultiTrack Wave Display", "multitrack_waveform_display_ar.htm");
        expectFrame(c.frame, 0, 0);
    }
}

TEST_F(MultiTrackZones, DamagedLayoutsAndRowsPastTheLastTrackFrameNothing) {
    struct Case {
        const char* what;
        std::int32_t rowHeight, topRow;
        std::uint32_t samplesPerPixel;
        std::int32_t x, y;
    };
    // The track is the top row plus the row under the pointer. At y 315 that is row 7, so a top
    // row of 61 gives 68, one past 67, the last track. At y 165 it is row 2, so a top row of -3
    // gives -1. Both have to be refused before they index the track order.
    const Case cases[] = {
        {"no row height", 0, 0, 100, 500, 165},
        {"a row past the last track", 30, 61, 100, 500, 100 + 30 * 7 + 5},
        {"a negative top row", 30, -3, 100, 500, 165},
        {"no zoom", 30, 0, 0, 500, 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unframe();
        contextHelp.helpZoneState = 1;  // as though a zone were framed
        mtView.rowHeight = c.rowHeight;
        mtView.topRow = c.topRow;
        mtView.samplesPerPixel = c.samplesPerPixel;
        pointAt(c.x, c.y);
        MultiTrackZoneHelp();
        // The zoom case differs from the others: the row is valid and just the entry search is
        // impossible, so the display's own text is shown instead of nothing.
        if (c.samplesPerPixel == 0) {
            EXPECT_EQ(shownTitle(), "MultiTrack Wave Display") << "no entry can be found without a zoom";
        } else {
            EXPECT_EQ(contextHelp.helpZoneState, 0);
        }
    }
}

// Covers the Record, Record Remote, SoundFile, Sample Info and plugin windows. The two plugin
// slots used, 5 and 7, are freed again one by one, the rest of their tables being left alone.
class WindowZones : public ZoneHelp {
protected:
    void TearDown() override {
        recordView = RecordViewState{};
        recordRemoteView = RecordRemoteViewState{};
        // Just the handle is reset. The rectangles a test wrote stay in sfView, so a test has to
        // set every one it relies on.
        sfView.hwnd = 0;
        sampleInfo = SampleInfoWindow{};
        dxPatches[5].window = 0;
        dxPatches[5].stripOffsetX = 0;
        vstPatches[7].window = 0;
        vstPatches[7].stripOffsetX = 0;
        recordMeterCount = savedMeters_;
        ZoneHelp::TearDown();
    }
    // Read when the fixture object is built, before a test changes the count, so TearDown has the
    // true value to put back.
    std::int32_t savedMeters_ = recordMeterCount;
};

TEST_F(WindowZones, RecordAndRecordRemoteZonesFollowTheirColumnsAndButtons) {
    RecordViewState& r = recordView;
    r.hwnd = kView;
    r.clientX = 10;
    r.clientY = 20;
    // Meters stand side by side in columns of this width, and one set of zone rectangles, counted
    // from a column's left edge, serves them all.
    r.meterWidth = 60;
    r.firstMeter = 0;
    r.closeRect = {280, 0, 300, 20};
    r.titleBarRect = {0, 0, 280, 20};
    r.trackZoneRect = {12, 12, 55, 28};
    r.inputZoneRect = {12, 58, 55, 73};
    r.meterZoneRect = {30, 104, 42, 372};
    // Two meters make columns 0 and 1 valid; column 2 is used below as the first without one.
    recordMeterCount = 2;
    struct Case {
        const char* title;
        const plat::Rect* rect;  // null: the point is x, y
        std::int32_t column, x, y;
    };
    const Case cases[] = {
        {"Record TitleBar", nullptr, 0, 50, 5},        {"Record Close Zone", nullptr, 0, 285, 5},
        {"Record Track Zone", &r.trackZoneRect, 0},    {"Record Input Zone", &r.inputZoneRect, 1},
        {"Record Meter Zone", &r.meterZoneRect, 1},
    };
    // A zone's column adds its width to the offset. For the input zone in column 1 that is 10 + 60
    // = 70 across and 20 down, so the rectangle from 12 to 55 lies at x 82 to 125.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        unframe();
        if (c.rect == nullptr) pointAt(c.x, c.y);
        else pointInto(*c.rect, r.clientX + c.column * r.meterWidth, r.clientY);
        RecordZoneHelp();
        expectZone(c.title, "multitrack_record_setup.htm");
        // The title bar and close zone are given by points, and their frames are not checked here.
        if (c.rect != nullptr) expectFrame(*c.rect, r.clientX + c.column * r.meterWidth, r.clientY);
    }
    // The title bar's text stands as given, its trailing blank too.
    unframe();
    pointAt(50, 5);
    RecordZoneHelp();
    EXPECT_STREQ(contextHelp.zoneText,
                 "Record TitleBar - [Press {Esc} to continue]\r\n---- ---- ---- ----\r\n\r\n{Left-Dragging} in the "
                 "titlebar allows you to move the window to a different position. ");
    // A column without a meter, or a damaged meter width, frames nothing; left of the meters nothing changes.
    pointInto(r.trackZoneRect, r.clientX + 2 * r.meterWidth, r.clientY);
    RecordZoneHelp();
    EXPECT_EQ(contextHelp.helpZoneState, 0);
    contextHelp.helpZoneState = 1;
    // A width of 0 leaves no column to work out from the pointer, so the zone has to be dropped
    // before it is used as a divisor.
    r.meterWidth = 0;
    pointInto(r.trackZoneRect, r.clientX, r.clientY);
    RecordZoneHelp();
    EXPECT_EQ(contextHelp.helpZoneState, 0);
    contextHelp.helpZoneState = 1;
    // x 5 is left of clientX 10. The width is still 0 here and the state stays 1 all the same, so
    // this test of the position comes ahead of the one of the width.
    pointAt(5, 100);
    RecordZoneHelp();
    EXPECT_EQ(contextHelp.helpZoneState, 1);

    // Uses the same handle as the Record window. That does no harm, since the test calls each
    // window's function directly and no lookup by handle takes part.
    RecordRemoteViewState& rr = recordRemoteView;
    rr.hwnd = kView;
    rr.clientX = 4;
    rr.clientY = 22;
    rr.setupRect = {0, 0, 30, 20};
    rr.retakeRect = {32, 0, 62, 20};
    rr.stopRect = {64, 0, 94, 20};
    rr.srpRect = {96, 0, 126, 20};
    rr.recordRect = {128, 0, 158, 20};
    rr.recordReadyRect = {160, 0, 190, 20};
    struct Button {
        const plat::Rect* rect;
        const char* title;
        const char* topic;
    };
    const Button buttons[] = {
        {&rr.setupRect, "Record Remote Setup Zone", "multitrack_record_setup.htm"},
        {&rr.retakeRect, "Record Remote Retake Zone", "activating_record_in_the_multi.htm"},
        {&rr.stopRect, "Record Remote Stop Button", "activating_record_in_the_multi.htm"},
        {&rr.srpRect, "Record Remote SRP Button", "activating_record_in_the_multi.htm"},
        {&rr.recordRect, "Record Remote Record Button", "activating_record_in_the_multi.htm"},
        {&rr.recordReadyRect, "Record Remote Record/Ready Button", "activating_record_in_the_multi.htm"},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.title);
        unframe();
        pointInto(*b.rect, rr.clientX, rr.clientY);
        RecordRemoteZoneHelp();
        expectZone(b.title, b.topic);
        // The whole text is compared, not just its start: these buttons have the heading and the
        // dashed line but no description after it.
        EXPECT_EQ(std::string(contextHelp.zoneText),
                  std::string(b.title) + " - [Press {Esc} to continue]\r\n---- ---- ---- ----\r\n\r\n");
        expectFrame(*b.rect, rr.clientX, rr.clientY);
    }
}

TEST_F(WindowZones, SoundFileZonesNameTheButtonBarByMeaning) {
    SoundFileViewState& s = sfView;
    s.hwnd = kView;
    // The button bar starts at the wave's left edge, so this is also the x offset of its zones
    // below.
    s.waveLeft = 120;
    s.waveTop = 60;
    s.contentRect = {120, 60, 800, 400};
    s.waveRect = {120, 60, 800, 380};
    s.stripRect = {120, 381, 800, 400};
    s.closeRect = {780, 0, 800, 20};
    s.titleBarRect = {0, 0, 780, 20};
    // In the order of the bar: full detail, zoom in, zoom out, fit file, lock,
    // scale up, reset, scale down, the marks, the device and record.
    const char* const bar[12] = {"SoundFile Zoom-In Full Button", "SoundFile Zoom-In Button",
                                 "SoundFile Zoom-Out Button",     "SoundFile Zoom-Out Full Button",
                                 "SoundFile Lock Zone",           "SoundFile Up Button",
                                 "SoundFile 0db Button",          "SoundFile Down Button",
                                 "SoundFile Mark Begin Button",   "SoundFile Mark End Button",
                                 "SoundFile Out Zone",            "SoundFile Record Button"};
    // Titles and rectangles are paired by index alone, so the list above has to keep the order of
    // sfButtonBarZones.
    for (std::int32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(bar[i]);
        unframe();
        pointInto(sfButtonBarZones[i], s.waveLeft, titleBarHeight);
        SoundFileZoneHelp();
        // The record button, last in the bar, is the one with a topic of its own.
        expectZone(bar[i], i == 11 ? "soundfile_view_record_setup.htm" : "soundfile_view_top_client_area.htm");
        expectFrame(sfButtonBarZones[i], s.waveLeft, titleBarHeight);
        EXPECT_EQ(std::string(contextHelp.zoneText),
                  std::string(bar[i]) + " - [Press {Esc} to continue]\r\n---- ---- ---- ----\r\n\r\n");
    }
    struct Case {
        std::int32_t x, y;
        const char* title;
        const char* topic;
        plat::Rect frame;
    };
    // The rectangles the frames are compared with. The Sample Info area takes what is left of the
    // wave: its frame starts below the title bar at 20 and ends two pixels short of waveLeft 120
    // and of the content's bottom 400. The ruler's frame is the strip less one pixel at the right
    // and bottom, 799 and 399, as in the MultiTrack.
    const Case cases[] = {
        {5, 5, "SoundFile TitleBar", "soundfile_view_top_client_area.htm", s.titleBarRect},
        {790, 5, "SoundFile Close Zone", "soundfile_view_top_client_area.htm", s.closeRect},
        {50, 200, "SoundFile Sample Info View", "soundfile_view_left_client_are.htm", {0, 20, 118, 398}},
        {300, 200, "SoundFile Wave Display", "soundfile_view_editing_and_con.htm", s.waveRect},
        {300, 390, "SoundFile TimeLine Ruler", "soundfile_view_editing_and_con.htm", {120, 381, 799, 399}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        unframe();
        pointAt(c.x, c.y);
        SoundFileZoneHelp();
        expectZone(c.title, c.topic);
        expectFrame(c.frame, 0, 0);
    }

    // This window has its own record and function, apart from the SoundFile view's, though it
    // shares the topic of the view's Sample Info area.
    sampleInfo.hwnd = kView;
    sampleInfo.closeRect = {180, 0, 200, 20};
    sampleInfo.titleBarRect = {0, 0, 180, 20};
    unframe();
    pointAt(190, 4);
    SampleInfoZoneHelp();
    expectZone("SoundFile Sample Info Close Zone", "soundfile_view_left_client_are.htm");
    // Searches within the text, so the heading before this sentence is left to expectZone.
    EXPECT_NE(std::strstr(contextHelp.zoneText, "\r\n\r\n{Left-Clicking} in this zone closes the window."), nullptr);
    unframe();
    pointAt(20, 4);
    SampleInfoZoneHelp();
    expectZone("SoundFile Sample Info TitleBar", "soundfile_view_left_client_are.htm");
    // No clearing before this step: the title bar is still framed from the check above, and moving
    // down to y 50 has to remove that frame.
    pointAt(20, 50);
    SampleInfoZoneHelp();
    EXPECT_EQ(contextHelp.helpZoneState, 0) << "below its title strip";
}

TEST_F(WindowZones, PluginWindowsTestTheirStripAtItsOffsetAndCheckTheSlot) {
    // Slot and offset differ between the two kinds, 5 with 10 and 7 with 30, so reading the other
    // kind's table or offset would miss the zone.
    dxPatches[5].window = kView;
    dxPatches[5].stripOffsetX = 10;
    vstPatches[7].window = kView;
    vstPatches[7].stripOffsetX = 30;
    struct Case {
        bool vst;
        const plat::Rect* rect;
        const char* title;
    };
    const Case cases[] = {
        {false, &dxBypassZone, "DirectX Bypass Zone"},   {false, &dxCloseZone, "DirectX Close Zone"},
        {false, &dxPresetsZone, "DirectX Options Zone"}, {false, &dxPageMenuZone, "DirectX Page Zone"},
        {true, &vstBypassZone, "VST Bypass Zone"},       {true, &vstCloseZone, "VST Close Zone"},
        {true, &vstOptionsZone, "VST Options Zone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        unframe();
        // The zones move with the strip, so pointer and frame get the same offset; the strip sits
        // at the window's top, hence 0 downwards.
        const std::int32_t dx = c.vst ? 30 : 10;
        pointInto(*c.rect, dx, 0);
        if (c.vst) VstEditorZoneHelp(7);
        else DirectXPageZoneHelp(5);
        expectZone(c.title, "directx_vst_plug_ins.htm");
        expectFrame(*c.rect, dx, 0);
    }
    // One value below the table and two above it. The state is set to 1 again before the second
    // function, because the first one has just cleared it.
    for (std::int32_t slot : {-1, 128, 1000}) {
        contextHelp.helpZoneState = 1;
        DirectXPageZoneHelp(slot);
        EXPECT_EQ(contextHelp.helpZoneState, 0) << slot;
        contextHelp.helpZoneState = 1;
        VstEditorZoneHelp(slot);
        EXPECT_EQ(contextHelp.helpZoneState, 0) << slot;
    }
}

class ListZones : public ZoneHelp {
protected:
    void TearDown() override {
        // Resets every list view, used or not, so a view added to the tests has to be added to
        // kViews as well.
        for (ListViewState* v : kViews) *v = ListViewState{};
        libraryViews = LibraryViewsState{};
        showCtrlRunLampRect = savedLamp_;
        ZoneHelp::TearDown();
    }
    // Gives any list view the same geometry, so one set of expected points and frames fits them
    // all. The list box starts at 2, 60; the title strip is 20 high, with the close zone in its
    // last 20 pixels.
    static void lay(ListViewState& v) {
        v.hwnd = kView;
        v.clientX = 2;
        v.clientY = 60;
        v.clientRect = {0, 0, 300, 400};
        v.closeRect = {280, 0, 300, 20};
        v.titleBarRect = {0, 0, 280, 20};
    }
    static constexpr ListViewState* kViews[] = {&regionsView,          &fxChoicesView,        &fxPrePatchesView,
                                                &fxPostPatchesView,    &fxFinalResPatchesView, &automationGalleryView,
                                                &ctrlTrackView,        &showCtrlView};
    // The lamp's rectangle is a global outside showCtrlView, so resetting the record would not
    // bring it back.
    plat::Rect savedLamp_ = showCtrlRunLampRect;
};

TEST_F(ListZones, ListBoxTitleStripAndButtonBarOfEveryListView) {
    struct View {
        ListViewState* state;
        // The argument tells which window the pointer is over: 1 for the list box, 0 for the view
        // window around it.
        void (*help)(std::int32_t);
        const char* name;
        const char* listTopic;
        const char* stripTopic;
    };
    const View views[] = {
        {&regionsView, RegionsZoneHelp, "Regions", "regions_view_editing_and_contr.htm", "regions_view_overview.htm"},
        {&fxChoicesView, FxChoicesZoneHelp, "FX Choices", "effects_view_editing_and_contr.htm",
         "effects_view_overview.htm"},
        {&fxPrePatchesView, FxPrePatchZoneHelp, "FX Pre Patch", "effects_view_editing_and_contr.htm",
         "effects_view_overview.htm"},
        {&fxPostPatchesView, FxPostPatchZoneHelp, "FX Post Patch", "effects_view_editing_and_contr.htm",
         "effects_view_overview.htm"},
        {&fxFinalResPatchesView, FxFinalResPatchZoneHelp, "FX Final Resolution Patch",
         "effects_view_editing_and_contr.htm", "effects_view_overview.htm"},
        {&automationGalleryView, AutomationGalleryZoneHelp, "Automation Gallery", "automation_gallery_editing_and.htm",
         "automation_gallery_view_overvi.htm"},
        {&ctrlTrackView, ControlTrackZoneHelp, "Control Track", "control_track_view_editing_and.htm",
         "control_track_view_overview.htm"},
        {&showCtrlView, ShowControlZoneHelp, "Show Control", "show_control_view_operation.htm",
         "show_control_view_overview.htm"},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        lay(*v.state);
        const std::string name = v.name;
        // The whole list box is one zone, whatever lies under the pointer.
        for (plat::Point p : {plat::Point{3, 3}, plat::Point{150, 200}}) {
            unframe();
            pointAt(p.x, p.y);
            v.help(1);
            expectZone((name + " ListBox").c_str(), v.listTopic);
            expectFrame({2, 60, 298, 398}, 0, 0);
        }
        unframe();
        pointAt(10, 5);
        // From here on the view window itself is asked, so the position counts: x 10 is in the
        // title strip and x 285 in the close zone.
        v.help(0);
        expectZone((name + " TitleBar").c_str(), v.stripTopic);
        unframe();
        pointAt(285, 5);
        v.help(0);
        expectZone((name + " Close Zone").c_str(), v.stripTopic);
        EXPECT_NE(std::strstr(contextHelp.zoneText, "{Left-Clicking} in this zone closes the window."), nullptr);
        contextHelp.helpZoneState = 1;
        // The point that gave the list box above with argument 1 has to give nothing with 0.
        pointAt(150, 200);
        v.help(0);
        EXPECT_EQ(contextHelp.helpZoneState, 0) << "the view window below its bar";
    }

    // Set before the table below is built, because the table copies the rectangle; set later, the
    // copy would still hold the old value.
    showCtrlRunLampRect = {60, 8, 80, 28};
    struct Bar {
        void (*help)(std::int32_t);
        plat::Rect rect;
        // The height at which the rectangle's own coordinates begin: 20 for bars counted from
        // below the title strip, 0 for the Automation Gallery, whose functions return rectangles
        // that need no shift.
        std::int32_t dy;
        const char* title;
        const char* topic;
    };
    // The patch views share the four rectangles of fxPatchBarZones, in the order add, remove,
    // clear, FX. Each is tried through one of the views, and the title shows that the view's own
    // name was put before the zone's.
    const Bar bars[] = {
        {FxChoicesZoneHelp, fxChoicesGroupZone, 20, "FX Choices Group Zone", "effects_view_top_client_area_1.htm"},
        {FxPrePatchZoneHelp, fxPatchBarZones[0], 20, "FX Pre Patch Add Zone", "effects_view_top_client_area_f.htm"},
        {FxPostPatchZoneHelp, fxPatchBarZones[1], 20, "FX Post Patch Remove Zone",
         "effects_view_top_client_area_f.htm"},
        {FxFinalResPatchZoneHelp, fxPatchBarZones[2], 20, "FX Final Resolution Patch Clear Zone",
         "effects_view_top_client_area_f.htm"},
        {FxPrePatchZoneHelp, fxPatchBarZones[3], 20, "FX Pre Patch FX Zone", "effects_view_top_client_area_f.htm"},
        {AutomationGalleryZoneHelp, AutomationGalleryFileZone(), 0, "Automation Gallery File Zone",
         "automation_gallery_top_client_.htm"},
        {AutomationGalleryZoneHelp, AutomationGalleryInsertZone(), 0, "Automation Gallery Insert To MT Zone",
         "automation_gallery_top_client_.htm"},
        {ControlTrackZoneHelp, ctrlTrackBarZones[0], 20, "Control Track Built-In Commands Zone",
         "control_track_top_client_area.htm"},
        {ControlTrackZoneHelp, ctrlTrackBarZones[1], 20, "Control Track Custom Commands Zone",
         "control_track_top_client_area.htm"},
        {ControlTrackZoneHelp, ctrlTrackBarZones[2], 20, "Control Track Link Zone",
         "control_track_top_client_area.htm"},
        {ControlTrackZoneHelp, ctrlTrackBarZones[3], 20, "Control Track Options Zone",
         "control_track_view_editing_and.htm"},
        {ShowControlZoneHelp, showCtrlMenuZone, 20, "Show Control Options Zone", "show_control_top_client_area.htm"},
        {ShowControlZoneHelp, showCtrlRunLampRect, 20, "Show Control Show Light", "show_control_top_client_area.htm"},
    };
    for (const Bar& b : bars) {
        SCOPED_TRACE(b.title);
        unframe();
        // The bars start at the window's left edge, so clientX, the list box's inset of 2, is not
        // added.
        pointInto(b.rect, 0, b.dy);
        b.help(0);
        expectZone(b.title, b.topic);
        expectFrame(b.rect, 0, b.dy);
    }
}

TEST_F(ListZones, BothLibraryViewsShareTheirTextsAndUnlaidZonesMatchNothing) {
    // One record holds both views: the client origin and the bar's zones are common, while
    // handles, client, close and title rectangles exist once per view.
    LibraryViewsState& l = libraryViews;
    l.clientX = 2;
    l.clientY = 60;
    l.fileZoneRect = {4, 4, 60, 30};
    l.linkZoneRect = {64, 4, 120, 30};
    for (std::int32_t i = 0; i < 2; ++i) {
        // Two different handles, so that the check of zoneView below can tell which view was
        // framed.
        l.hwnd[i] = kView + std::uint32_t(i);
        l.clientRect[i] = {0, 0, 300, 400};
        l.closeRect[i] = {280, 0, 300, 20};
        l.titleBarRect[i] = {0, 0, 280, 20};
    }
    for (std::int32_t view = 0; view < 2; ++view) {
        SCOPED_TRACE(view);
        struct Case {
            std::int32_t listBox, x, y;
            const char* title;
            const char* topic;
        };
        // Bar points are written as offset plus place in the bar: 2 + 30 across and 20 + 10 down
        // fall in the file zone, 4 to 60 by 4 to 30, and 2 + 90 falls in the link zone, 64 to 120.
        const Case cases[] = {
            {1, 40, 100, "Library ListBox", "library_view_editing_and_contr.htm"},
            {0, 10, 5, "Library TitleBar", "library_view_overview.htm"},
            {0, 290, 5, "Library Close Zone", "library_view_overview.htm"},
            {0, 2 + 30, 20 + 10, "Library File Zone", "library_view_top_client_area.htm"},
            {0, 2 + 90, 20 + 10, "Library Link Zone", "library_view_top_client_area.htm"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title);
            unframe();
            pointAt(c.x, c.y);
            LibraryZoneHelp(c.listBox, view);
            expectZone(c.title, c.topic);
            // Titles and topics are the same for both views, so the handle is what shows that the
            // view argument was followed.
            EXPECT_EQ(contextHelp.zoneView, l.hwnd[view]);
        }
        // The Import and Group zones are not laid out: the bar there matches nothing.
        contextHelp.helpZoneState = 1;
        // 150 in the bar's coordinates, past the link zone's right edge at 120.
        pointAt(2 + 150, 20 + 10);
        LibraryZoneHelp(0, view);
        EXPECT_EQ(contextHelp.helpZoneState, 0);
    }
}

}  // namespace
