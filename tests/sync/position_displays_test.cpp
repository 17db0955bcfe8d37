// The readouts in each time display mode, their captions and the text form of
// positions; the play clock and the display-follow steps of the transport
// threads, driven by moving the clock's start instead of waiting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/fkey_layouts.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "engine/transport.h"
#include "platform/base/time.h"
#include "platform/fs/folders.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/png.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/lines_rects.h"
#include "session/session_file.h"
#include "session/snap_grid.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

// These tests work on the program's globals, so SetUp gives the readouts one known state. At 44100
// samples a second, 120 beats a minute and 4/4, a beat is 22050 samples and a measure 88200; the
// tempo rows below are worked out from those two numbers.
class Readouts : public ::testing::Test {
protected:
    void SetUp() override {
        sessionSampleRate = 44100;
        // The tempo is held in thousandths of a beat a minute: this one reads "120.000" in the
        // tempo caption.
        prefs.defaultTempo = 120000;
        prefs.defaultNumerator = prefs.defaultDenominator = 4;
        // Held in tenths, so a quarter has 480 ticks and half a beat, 11025 samples, reads as tick
        // 240.
        prefs.defaultTicksPerQuarterX10 = 4800;
        ResetTempoMap();
        StoreFrameRateCode(1);
        zeroLocate = displayZero = 0;
        mtMarks = MarkedArea{};
        mtCursor = MtCursorState{};
    }
    // The globals outlive the fixture, so the ones that tests change here go back. windowDc
    // matters most: the drawing tests delete the DC they stored there, and a later readout must
    // not draw into it.
    void TearDown() override {
        SetTimeDisplayMode(kDisplayTime);
        StoreFrameRateCode(1);
        snapGridSize = 0;
        syncMode = 0;
        zeroLocate = displayZero = 0;
        mtMarks = MarkedArea{};
        mtCursor = MtCursorState{};
        mtView.windowDc = 0;
    }
    // The readout leaves its text in a global buffer that the next call overwrites; returning a
    // std::string takes a copy and makes the comparison one of characters, not of pointers.
    static std::string shown(std::uint32_t p) {
        ShowPosition(p, 44100, 1, 0, 0);
        return positionDisplayText;
    }
    // The marks are left set on purpose of nothing but the readout: the next call overwrites both,
    // and TearDown clears them.
    static std::string length(std::uint32_t begin, std::uint32_t end) {
        mtMarks.markBegin = begin;
        mtMarks.markEnd = end;
        ShowMarkedLength(44100, 1, 0, 0);
        return markedLengthText;
    }
};

TEST_F(Readouts, PositionsAndLengthsTakeTheFormOfEachMode) {
    struct Case {
        std::int32_t mode;
        std::uint32_t zero, position;
        const char* position_text;
        std::uint32_t begin, end;
        const char* length_text;
    };
    // A position before the display zero reads as zero, and equal marks give dashes. 44100 * 61 +
    // 441 is 61 seconds and 10 ms. The SMPTE row ignores the display zero; its extra 1470 samples
    // are one frame at 30 a second. In tempo mode 33075 is one and a half beats, so measure 1,
    // beat 2, tick 240. Measure 10000 does not fit four digits and shows 0000 with '<'. Positions
    // count measures and beats from 1, lengths from 0.
    const Case cases[] = {
        {kDisplayTime, 44100, 441, "00:00:00.000", 0, 0, "--:--:--.---"},
        {kDisplaySamples, 44100, 441, "0000000000", 0, 0, "----------"},
        {kDisplayTime, 0, 44100 * 61 + 441, "00:01:01.010", 0, 44100 * 3600, "01:00:00.000"},
        {kDisplaySmpte, 44100, 44100, "00:00:01:00.00", 100, 100 + 44100 + 1470, "00:00:01:01.00"},
        {kDisplaySamples, 1000, 45100, "0000044100", 5, 17, "0000000012"},
        {kDisplayTempo, 0, 33075, "0001>02>0240", 0, 0, "----->-->---"},
        {kDisplayTempo, 0, 9999u * 88200, "0000<01>0000", 0, 88200 + 22050, "0001>01>0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position_text);
        SetTimeDisplayMode(c.mode);
        displayZero = c.zero;
        EXPECT_EQ(shown(c.position), c.position_text);
        EXPECT_EQ(length(c.begin, c.end), c.length_text);
    }
    // Lists show whole measure numbers; tempo positions count from the zero locate.
    SetTimeDisplayMode(kDisplayTempo);
    char text[32];
    // The same position that the readout had to cut to 0000 keeps its five digits here.
    FormatPositionText(9999u * 88200, text);
    EXPECT_STREQ(text, "10000>01>0000");
    zeroLocate = 88200;
    // 110250 less the zero locate of 88200 leaves 22050 samples, one beat, hence measure 1, beat
    // 2.
    FormatPositionText(88200 + 22050, text);
    EXPECT_STREQ(text, "0001>02>0000");
}

TEST_F(Readouts, CaptionsNameTheModeRateAndSync) {
    struct Case {
        std::int32_t mode, code, sync, snap;
        const char* caption;
    };
    // A snap grid puts bars around the caption. In SMPTE mode the rate code gives the middle part,
    // "xx" for code 7, and the sync mode changes the words on either side of it; without sync only
    // "Smpte" and the rate remain.
    const Case cases[] = {
        {kDisplayTime, 1, 0, 0, "Current Time"},     {kDisplayTime, 1, 0, 1, "|Current Time|"},
        {kDisplaySamples, 1, 0, 1, "|Samples|"},      {kDisplaySmpte, 4, 0, 0, "Smpte 29D"},
        {kDisplaySmpte, 10, 3, 0, "S/M 59N Gen"},     {kDisplaySmpte, 8, 5, 0, "Mtc 23N Trig"},
        {kDisplaySmpte, 7, 6, 0, "Smpte xx Chse"},    {kDisplayTempo, 1, 0, 1, "|120.000 - 4/4|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        SetTimeDisplayMode(c.mode);
        StoreFrameRateCode(c.code);
        syncMode = c.sync;
        snapGridSize = c.snap;
        DrawTimeModeCaption();
        EXPECT_STREQ(timeModeCaptionText, c.caption);
    }
    // 1 is the state of relative time before its first showing. That call moves it to 2 and
    // switches the caption, and later calls find it at 2.
    relativeTimeActive = 1;
    ShowRelativeTime(1000, 44100, 1);
    EXPECT_EQ(relativeTimeActive, 2);
    EXPECT_STREQ(markedTimeCaptionText, "Relative Time");
    // The origin lies after the position: 1000 - 45100 is -44100, shown as a sign followed by the
    // usual ten digits.
    relativeTimeOrigin = 45100;
    SetTimeDisplayMode(kDisplaySamples);
    ShowRelativeTime(1000, 44100, 1);
    EXPECT_STREQ(markedLengthText, "-0000044100");
    relativeTimeActive = 0;
    // Clearing the flag does not touch the text; the caption changes back when it is drawn again.
    DrawMarkedTimeCaption();
    EXPECT_STREQ(markedTimeCaptionText, "Marked Time");
}

// The readout is covered with a marker colour between two calls. A digit cell still in that colour
// afterwards was not drawn again, so one pixel from the middle of a cell is enough to tell.
TEST_F(Readouts, TheLargeReadoutDrawsOnlyTheDigitsThatChanged) {
    // The program folder has to be set before LoadSkin, which looks for the skin from there. The
    // test cannot go on without the digit bitmaps, hence the ASSERT.
    std::snprintf(programFolder, sizeof programFolder, "%s", plat::executableFolder().c_str());
    ASSERT_EQ(LoadSkin(""), 0);
    const plat::DcH dc = plat::createCompatibleDc(0);
    const plat::BitmapH bitmap = plat::createCompatibleBitmap(0, 400, 120);
    // The bitmap that was selected before is kept, because the test's own has to be selected out
    // of the DC before it is deleted.
    const plat::GdiObjectH old = plat::selectObject(dc, bitmap);
    mtView.windowDc = dc;
    mtView.frameInsetX = 0;
    const plat::Color marker = plat::rgb(255, 0, 255);
    const plat::BrushH brush = plat::createSolidBrush(marker);
    const std::int32_t w = plat::bitmapSize(skinBitmaps.ledMedium[0]).cx;
    // Half the digit height is added so that the sample falls in the middle of the cell, away from
    // its edges.
    const std::int32_t y = titleBarHeight + 6 + 2 + plat::bitmapSize(skinBitmaps.ledMedium[0]).cy / 2;
    // Samples mode: ten digits from x = 10 + 24.
    const auto marked = [&](std::int32_t digit) { return plat::getPixel(dc, {34 + digit * w + w / 2, y}) == marker; };
    SetTimeDisplayMode(kDisplaySamples);
    // The third argument, 1, draws the whole readout and sets the text that the next call is
    // compared with. From 0000012345 to 0000012346 only digit 9 differs.
    ShowPosition(12345, 44100, 1, 0, 0);
    plat::fillRect(dc, {0, 0, 400, 120}, brush);
    ShowPosition(12346, 44100, 0, 0, 0);
    for (std::int32_t d = 0; d < 9; ++d) EXPECT_TRUE(marked(d)) << d;
    EXPECT_FALSE(marked(9));
    plat::fillRect(dc, {0, 0, 400, 120}, brush);
    // The text is the same as before, so without the forced draw no digit would be due; with it
    // the marker is gone from the ten cells.
    ShowPosition(12346, 44100, 1, 0, 0);
    for (std::int32_t d = 0; d < 10; ++d) EXPECT_FALSE(marked(d)) << d;
    plat::deleteObject(brush);
    plat::selectObject(dc, old);
    plat::deleteObject(bitmap);
    plat::deleteDc(dc);
    UnloadSkin();
}

// The tool bar's readouts in the four modes, one strip each, written as a
// PNG to ZV_SCREENSHOT_DIR (or a temporary folder) for review.
TEST_F(Readouts, TheFourModesAreDrawnAndWrittenAsAPicture) {
    std::snprintf(programFolder, sizeof programFolder, "%s", plat::executableFolder().c_str());
    ASSERT_EQ(LoadSkin(""), 0);
    mtView.frameInsetX = 0;
    const std::int32_t stripHeight = titleBarHeight + 70, width = 450;
    const plat::DcH sheet = plat::createCompatibleDc(0);
    const plat::BitmapH sheetBitmap = plat::createCompatibleBitmap(0, width, 4 * stripHeight);
    // Two DCs are in use: the readouts draw into a single strip, and the finished strip is copied
    // to its row of the sheet.
    const plat::GdiObjectH sheetOld = plat::selectObject(sheet, sheetBitmap);
    const plat::DcH dc = plat::createCompatibleDc(0);
    const plat::BitmapH bitmap = plat::createCompatibleBitmap(0, width, stripHeight);
    const plat::GdiObjectH old = plat::selectObject(dc, bitmap);
    mtView.windowDc = dc;
    // The cursor stands at 205.5 seconds, 3:25.5. The marks span 64 seconds and 10290 samples, so
    // the fields of the readouts are mostly not zero and a misplaced digit shows.
    mtCursor.cursor = 44100 * 205 + 22050;
    mtMarks.markBegin = 44100;
    mtMarks.markEnd = 44100 * 65 + 1470 * 7;
    StoreFrameRateCode(4);
    SetSmpteStartOffset(SmpteOffset{0, 0, 0, 0, 1});
    const std::int32_t modes[4] = {kDisplayTime, kDisplaySmpte, kDisplayTempo, kDisplaySamples};
    for (std::int32_t i = 0; i < 4; ++i) {
        // The same strip serves the four modes, so the skin's background is laid over the digits
        // of the previous mode first.
        BlitBitmapRect(plat::Rect{0, 0, width, 70}, SkinBitmap(skin::Audio_MT_Btn_Bar_Y), dc, 0, titleBarHeight);
        // A plain frame behind, so the strip can be told from its neighbours.
        const plat::BrushH frame = plat::createSolidBrush(plat::rgb(40, 40, 40));
        plat::fillRect(dc, plat::Rect{0, 0, width, titleBarHeight}, frame);
        plat::deleteObject(frame);
        SetTimeDisplayMode(modes[i]);
        // The background has just covered the old digits. Drawing only what changed would leave
        // gaps where two modes share a digit, so a full redraw is asked for.
        ForceRedrawTimeDisplays();
        BlitLocked(sheet, 0, i * stripHeight, width, stripHeight, dc, 0, 0, plat::kSrcCopy);
    }
    const std::string folder = [] {
        // A variable that is set but empty counts as not set; otherwise the picture would go to
        // the root folder.
        const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
        return std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp");
    }();
    // Only the writing is checked. What the picture shows is left to whoever opens it.
    EXPECT_TRUE(plat::writeBitmapPng(sheetBitmap, folder + "/time_readouts.png"));
    plat::selectObject(dc, old);
    plat::deleteObject(bitmap);
    plat::deleteDc(dc);
    plat::selectObject(sheet, sheetOld);
    plat::deleteObject(sheetBitmap);
    plat::deleteDc(sheet);
    // TearDown does not reset the start offset, so it goes back here, before later tests format
    // SMPTE positions.
    SetSmpteStartOffset(SmpteOffset{});
    UnloadSkin();
}

// No device runs in these tests. They set the engine's state and the clock's globals by hand and
// call single steps of the transport threads, so results depend on the numbers given and not on
// timing.
class PlayClock : public ::testing::Test {
protected:
    void SetUp() override {
        playClockRate = 44100;
        engineSampleRate = 44100;
        ResetPlayClock();
        mtView.samplesPerPixel = 1024;
        mtView.originSample = 0;
        mtView.lanesLeftX = 100;
        // The lanes start at x = 100 in a client area 1100 wide, leaving 1000 columns; at 1024
        // samples each the view covers 1024000 samples.
        mtView.clientRect = plat::Rect{0, 0, 1100, 600};
        mtCursor = MtCursorState{};
        // An end this far out keeps a play from reaching it in the tests that do not set an end of
        // their own.
        mtCursor.playEnd = 0xF0000000u;
        mtCursorSuspended = 0;
    }
    // The engine was never started, only marked as playing, so the state is put back by hand
    // before other tests look at it.
    void TearDown() override {
        engineState = kEngineIdle;
        engineRunning = 0;
        engineStopReason = kStopNone;
        postStopAction = 0;
        playClockLatency = 0;
        clockStartPosition = 0;
        tempoPositionOffset = 0;
        playCursor = 0;
        mtCursor = MtCursorState{};
        mtView.originSample = 0;
        mtView.samplesPerPixel = 4096;
        mtCursorSuspended = 0;
    }
    // The clock as it stands ms milliseconds after its start, read within one tick.
    template <typename Step>
    static void after(std::uint32_t ms, Step step) {
        // If the tick changes while the step runs, the step may have seen ms + 1, so it is
        // repeated with a new start. A step must therefore give the same result when run more than
        // once.
        for (;;) {
            const std::uint32_t now = plat::tickCount();
            // Unsigned arithmetic: when ms is larger than the tick count the start wraps round,
            // and the difference from now is still ms.
            clockStartMs = now - ms;
            step();
            if (plat::tickCount() == now) return;
        }
    }
};

TEST_F(PlayClock, TheCursorWaitsOutTheLatencyThenCountsFromTheStart) {
    playClockLatency = 441;
    clockStartPosition = 100000;
    struct Case {
        std::uint32_t ms;
        std::int32_t correction;
        std::uint32_t cursor;
        std::int32_t record;
    };
    // The latency of 441 samples is 10 ms. After 5 ms the play cursor is still 0, while the record
    // clock gives 221 - 441 = -220 without the start position. After 20 ms, 882 - 441 is added to
    // 100000. The last row is over 24 days, more samples than 32 bits hold, so the cursor stops at
    // the last position.
    const Case cases[] = {
        {5, 0, 0, -220},  // 220.5 rounds up to 221
        {10, 0, 100000, 100000},
        {20, 0, 100441, 100441},
        {1000, 50, 100000 + 44100 - 441 + 50, 0},
        {0xFFFFFFFFu / 2, 0, 0, 0},  // far on: the tick count's difference, not a wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        // Cleared so that the value of the previous row cannot pass for this one.
        playCursor = 0;
        playClockCorrection = recordClockCorrection = c.correction;
        after(c.ms, AdvancePlayClock);
        if (c.ms == 0xFFFFFFFFu / 2) {
            EXPECT_EQ(playCursor, kLastTimePosition);
            continue;
        }
        EXPECT_EQ(playCursor, c.cursor);
        if (c.correction != 0) continue;
        std::int32_t record = 0;
        after(c.ms, [&] { record = AdvanceRecordClock(); });
        EXPECT_EQ(record, c.record);
    }
}

TEST_F(PlayClock, PlayRunsASecondPastItsEndAndLoopsAskToPlayAgain) {
    engineState = kEngineMtPlay;
    mtCursor.playEnd = 44100;
    struct Case {
        std::uint32_t cursor, shown;
        std::int32_t reason;
    };
    // The position shown stops at the end, 44100, but the stop is asked for only when the cursor
    // is more than one second of samples past it: 88200 is still allowed, 88201 is not.
    const Case cases[] = {{40000, 40000, 0}, {44100 + 44100, 44100, 0}, {44100 + 44101, 44100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        playCursor = c.cursor;
        ShowMtPlayPosition();
        EXPECT_EQ(mtCursor.playPosition, c.shown);
        EXPECT_EQ(engineStopReason, c.reason);
    }
    engineStopReason = kStopNone;
    engineState = kEngineLoopMarked;
    // A marked loop goes by loopEnd, not by playEnd, which is still 44100. It gets no extra second
    // either: 100 samples past the end already ask for the stop, with the action that starts the
    // loop again.
    loopEnd = 88200;
    playCursor = 88300;
    ShowMtPlayPosition();
    EXPECT_EQ(mtCursor.playPosition, 88200u);
    EXPECT_EQ(engineStopReason, kStopEndOfPlay);
    EXPECT_EQ(postStopAction, kAfterStopLoopMarked);

    // SoundFile loops pull the clock back to the loop start instead of stopping.
    engineStopReason = kStopNone;
    engineState = kEngineSfLoopMarked;
    sfView.loopBegin = 1000;
    sfView.loopEnd = 5000;
    sfView.playRate = 44100;
    playClockOffset = 0;
    // The cursor is 100 past the end of a loop of 4000 samples. The view keeps that overrun, 5100
    // - 4000 = 1100, while the clock offset becomes 1000 - 5100 = -4100.
    playCursor = 5100;
    ShowSoundFilePlayPosition();
    EXPECT_EQ(sfView.cursor, 1100u);
    EXPECT_EQ(playClockOffset, -4100);
    EXPECT_EQ(engineStopReason, kStopNone);
    sfView.cursor = 0;
    sfView.loopBegin = sfView.loopEnd = 0;
}

TEST_F(PlayClock, ThePageFlipsWhenTheCursorLeavesTheViewAndWaitsForItsRedraw) {
    engineState = kEngineMtPlay;
    engineRunning = 1;
    // 1000 columns of 1024 samples are on screen.
    playCursor = 500 * 1024;
    FollowMtPlayCursor();
    EXPECT_EQ(mtCursor.cursor, 500u * 1024);
    EXPECT_EQ(mtView.originSample, 0u);
    // Column 1001 is past the 1000 on screen, so the view takes the cursor itself as its new
    // origin and suspends cursor moves until the page is drawn.
    playCursor = 1001 * 1024;
    FollowMtPlayCursor();
    EXPECT_EQ(mtView.originSample, 1001u * 1024);
    EXPECT_EQ(mtCursorSuspended, 1);
    playCursor = 1010 * 1024;
    FollowMtPlayCursor();
    EXPECT_EQ(mtCursor.cursor, 1001u * 1024) << "moved while the page was being redrawn";
    // Stands in for the end of the redraw. The next step goes straight to the clock's current
    // place, so the time spent waiting is not lost.
    mtCursorSuspended = 0;
    FollowMtPlayCursor();
    EXPECT_EQ(mtCursor.cursor, 1010u * 1024);
    // A module's tempo offset moves what is followed, not the clock.
    tempoPositionOffset = 2048;
    FollowMtPlayCursor();
    EXPECT_EQ(mtCursor.cursor, 1012u * 1024);
    EXPECT_EQ(playCursor, 1010u * 1024);
    // Zoomed in below 64 samples a pixel the view never scrolls.
    tempoPositionOffset = 0;
    mtView.samplesPerPixel = 32;
    const std::uint32_t origin = mtView.originSample;
    // The view now covers 32000 samples from 1025024, so these positions lie before it or after it
    // and would make a scrolling view move.
    for (std::uint32_t p : {0u, 5000000u, 90000000u}) {
        playCursor = p;
        FollowMtPlayCursor();
        EXPECT_EQ(mtView.originSample, origin);
    }
    // Once the devices stopped, a late step leaves the cursor where the stop put it.
    engineRunning = 0;
    // engineState still says playing, so it is engineRunning that holds the step back.
    mtCursor.cursor = 3000;
    playCursor = 77777;
    FollowMtPlayCursor();
    EXPECT_EQ(mtCursor.cursor, 3000u);
}

}  // namespace
