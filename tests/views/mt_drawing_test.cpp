// What the MultiTrack draws into its back buffer: entry boxes open at the
// edges, textures, rows off screen, disabled tracks, headers and the title,
// a title drawn again over another text or colour, and the load counters of
// the top bar.
#include "tests/views/mt_fixture.h"

#include <functional>

#include "app/preferences.h"
#include "app/view_management.h"
#include "engine/disk_read_ahead.h"
#include "engine/meters.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace {

// Sets the MultiTrack's global state, calls its drawing functions directly and then reads single
// pixels or whole strips back. Where the result is a plain colour it is compared with a constant
// such as this empty lane; titles are compared with a fresh paint of the same state, and counters
// with the digit bitmaps. Few of these globals belong to one test alone, so several tests put
// theirs back at the end.
constexpr std::uint32_t kInputLane = 0x5A5A5A;  // RGB(90, 90, 90)

using MtDrawing = MtFixture;

TEST_F(MtDrawing, AnEntryAcrossBothEdgesIsOneBoxOverTheWholeLane) {
    waveDisplay = 0;
    const std::int32_t r = addRegion("long", kMissingFile, 0, 100);
    // The view starts at sample 409600 and the entry ends at 8192000, 1900 pixels further right at
    // 4096 samples each. In any narrower lane both ends are off screen.
    addEntry(0, r, 1000, 4096u * 2000);
    mtView.samplesPerPixel = 4096;
    mtView.originSample = 4096u * 100;
    mtView.topRow = 0;
    // Keeps the hot row away from rows 0 and 1, whose pixels are checked.
    hotTrack.hotRow = 5;
    RedrawMtTracks(-1, 0);
    const std::int32_t y = rowTop(0) + mtView.rowHeight / 2;
    // Probes the first two columns and one near the right edge: a box that skipped an edge because
    // its end is off screen would show the lane there.
    for (std::int32_t x : {mtView.lanesLeftX, mtView.lanesLeftX + 1, mtView.rowsRect.right - 2})
        EXPECT_NE(pixel(x, y), kInputLane) << x;
    // Row 1 holds nothing: its lane shows.
    EXPECT_EQ(pixel(mtView.lanesLeftX + 10, rowTop(1) + mtView.rowHeight / 2), kInputLane);
}

TEST_F(MtDrawing, ATextureNumberPastTheLastIsDrawnAndStoredAsZero) {
    // 20 is the highest number kept. Drawing itself writes the 0 back for 21, so a redraw can
    // change the stored texture.
    entryTextures[0][2] = 21;
    entryTextures[0][3] = 20;
    RedrawMtTracks(-1, 0);
    EXPECT_EQ(entryTextures[0][2], 0);
    EXPECT_EQ(entryTextures[0][3], 20);
}

TEST_F(MtDrawing, ARowOffScreenDrawsNothingNotEvenTheRuler) {
    mtView.topRow = 10;
    RedrawMultiTrack();
    // The whole back buffer gets a colour that the view does not use, so any later drawing shows
    // as a changed pixel.
    const plat::BrushH marker = plat::createSolidBrush(plat::rgb(1, 2, 3));
    plat::fillRect(mtView.backDc, mtView.clientRect, marker);
    plat::deleteObject(marker);
    DrawMtTrackRows(5, 0);
    EXPECT_EQ(pixel(mtView.lanesLeftX + 3, rowTop(0) + 10), 0x010203u);
    EXPECT_EQ(pixel(mtView.lanesLeftX + 3, mtView.rulerTopY + 10), 0x010203u);
    // Row 10 is the first visible row and lands at rowTop(0). That this call does paint there
    // proves that the marker check above could have failed.
    DrawMtTrackRows(10, 0);
    EXPECT_EQ(pixel(mtView.lanesLeftX + 3, rowTop(0) + 10), kInputLane);
}

TEST_F(MtDrawing, ADisabledTrackIsCrossedEveryTwentyPixels) {
    waveDisplay = 1;
    trackDisabled[0] = 1;
    RedrawMtTracks(0, 0);
    // The crosses keep 4 pixels away from the top and bottom of the row.
    const std::int32_t top = rowTop(0) + 4, bottom = rowTop(0) + mtView.rowHeight - 4;
    const std::int32_t mid = (top + 1 + bottom - 1) / 2;
    // Cells 0, 1 and 5 start 0, 20 and 100 pixels into the lane, which checks that the pattern
    // repeats.
    for (std::int32_t cell : {0, 1, 5}) {
        SCOPED_TRACE(cell);
        const std::int32_t x0 = mtView.lanesLeftX + 20 * cell;
        // The two diagonals of a cell cross at its middle.
        EXPECT_EQ(pixel(x0 + 10, mid), 0u);
        // Just inside the upper left corner, on the diagonal that runs down to the right.
        EXPECT_EQ(pixel(x0 + 1, top + 2), 0u);
    }
    // Halfway across the cell but near its top, between the two diagonals, the lane must still
    // show: the cell is crossed, not filled.
    EXPECT_EQ(pixel(mtView.lanesLeftX + 10, top + 2), kInputLane);
    trackDisabled[0] = 0;
}

TEST_F(MtDrawing, HeadersNumberEachKindAndTheTitleNamesTheSession) {
    struct Case {
        std::int32_t track;
        const char* text;
    };
    // Numbers start at 1 again for each kind of track: index 2 is "3", while 49 is the second of
    // its kind and 57 the fourth of the next.
    const Case cases[] = {{2, "3"}, {49, "2<"}, {57, "4>"}, {66, "1V"}, {67, "1C"}};
    for (const Case& c : cases) {
        char text[16];
        FormatMtTrackNumber(c.track, text);
        EXPECT_STREQ(text, c.text);
    }
    std::snprintf(sessionPath, sizeof sessionPath, "C:\\S\\a.edl");
    sessionSampleRate = 44100;
    sessionBits = 24;
    prefs.ditherType = 0;
    DrawMultiTrackTitle(1);
    EXPECT_STREQ(mtTitleText, "MultiTrack  [ C:\\S\\a.edl - 44100 Hz, 24 Bits, Dither Off ]");
    // With no path the title drops the dash along with it and starts at the sample rate.
    sessionPath[0] = '\0';
    prefs.ditherType = 2;
    DrawMultiTrackTitle(0);
    EXPECT_STREQ(mtTitleText, "MultiTrack  [ 44100 Hz, 24 Bits, Dither Type-2 ]");
    prefs.ditherType = 0;
}

TEST_F(MtDrawing, ATitleDrawnOverAnotherTextOrColourReadsAsAFreshPaint) {
    sessionSampleRate = 44100;
    sessionBits = 16;
    prefs.ditherType = 0;
    // Reads the window itself, not the back buffer, since the title's leftovers would be seen
    // there.
    const auto strip = [] {
        std::vector<plat::Color> pixels;
        const plat::Rect& r = mtView.titleBarRect;
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x) pixels.push_back(plat::getPixel(mtView.windowDc, {x, y}));
        return pixels;
    };
    struct Case {
        const char* what;
        const char* path;  // the session's path and the view's focus, first
        bool focused;
        const char* pathAfter;  // and when the title is drawn again
        bool focusedAfter;
    };
    // Each case paints the first state in full, draws the second over it, and compares that with a
    // full paint of the second. The unchanged case catches text that grows heavier when it is
    // drawn twice.
    const Case cases[] = {
        {"a session path comes", "", true, "Z:\\tmp\\a much longer session name.edl", true},
        {"the path goes", "Z:\\tmp\\a much longer session name.edl", true, "", true},
        {"the view loses the focus", "Z:\\tmp\\s.edl", true, "Z:\\tmp\\s.edl", false},
        {"nothing changed", "Z:\\tmp\\s.edl", true, "Z:\\tmp\\s.edl", true},
    };
    for (const Case& c : cases) {
        std::snprintf(sessionPath, sizeof sessionPath, "%s", c.path);
        // The focus is set in the variable alone, so no focus message repaints the title between
        // the steps.
        focusedView = c.focused ? mtView.hwnd : 0;
        DrawMultiTrackTitle(1);
        std::snprintf(sessionPath, sizeof sessionPath, "%s", c.pathAfter);
        focusedView = c.focusedAfter ? mtView.hwnd : 0;
        DrawMultiTrackTitle(0);
        const std::vector<plat::Color> over = strip();
        DrawMultiTrackTitle(1);
        EXPECT_TRUE(over == strip()) << c.what;
    }
    sessionPath[0] = '\0';
}

// Whether two LED digits of text stand side by side somewhere in an
// (inclusive) zone of the top bar, as the window shows it.
bool showsDigits(const plat::Rect& zone, const char* text) {
    const plat::Size digit = plat::bitmapSize(skinBitmaps.ledSmall[0]);
    const plat::DcH glyphs[2] = {plat::createCompatibleDc(mtView.windowDc), plat::createCompatibleDc(mtView.windowDc)};
    plat::GdiObjectH old[2];
    // The text must be two decimal digits, as each character picks its bitmap by its distance from
    // '0'.
    for (int i = 0; i < 2; ++i) old[i] = plat::selectObject(glyphs[i], skinBitmaps.ledSmall[text[i] - '0']);
    // Zones are relative to the top bar, so the frame inset and the title height turn them into
    // window coordinates.
    const plat::Rect z{mtView.frameInsetX + zone.left, titleBarHeight + zone.top, mtView.frameInsetX + zone.right,
                       titleBarHeight + zone.bottom};
    bool found = false;
    // The zone's last row and column belong to it, hence the + 1: in a zone from 0 to 19 with
    // digits 8 wide, x may be 4, as 4 + 16 = 20.
    for (std::int32_t y = z.top; !found && y + digit.cy <= z.bottom + 1; ++y)
        for (std::int32_t x = z.left; !found && x + 2 * digit.cx <= z.right + 1; ++x) {
            bool same = true;
            // The column picks the digit and the place within it: at width 8, column 11 is column
            // 3 of the second digit.
            for (std::int32_t gy = 0; same && gy < digit.cy; ++gy)
                for (std::int32_t gx = 0; same && gx < 2 * digit.cx; ++gx)
                    same = plat::getPixel(mtView.windowDc, {x + gx, y + gy}) ==
                           plat::getPixel(glyphs[gx / digit.cx], {gx % digit.cx, gy});
            found = same;
        }
    for (int i = 0; i < 2; ++i) {
        // The old object goes back before the context is deleted, so the shared skin bitmaps are
        // not left selected in it.
        plat::selectObject(glyphs[i], old[i]);
        plat::deleteDc(glyphs[i]);
    }
    return found;
}

TEST_F(MtDrawing, TheLoadCountersShowTheirValuesInTheirZones) {
    const plat::Rect cpuZone = mtViewRects[17], bufferZone = mtViewRects[18];
    const auto show = [](std::int32_t cpu, std::int32_t buffer) {
        // The lock covers both the new values and their drawing, so nothing else that takes it can
        // change them in between.
        std::lock_guard<plat::Lock> hold(timeDisplayLock);
        cpuLoadShown = cpu;
        sourceBufferShown = buffer;
        DrawCpuLoadCounter();
        DrawSourceBufferCounter();
    };
    const auto repaint = [] {
        plat::invalidateRect(mtView.hwnd, nullptr, false);
        plat::pumpUntilIdle();
    };
    struct Case {
        const char* what;
        std::function<void()> step;
        const char *cpu, *buffer;
    };
    // The steps run in order on one display: the reset must replace 42 and 07. The last one draws
    // 61 and 99 and then repaints with the engine stopped, so the zeros come from the paint and
    // not from the stored values.
    const Case cases[] = {
        {"a change of value", [&] { show(42, 7); }, "42", "07"},
        {"a reset", [] { ResetCpuLoadCounter(), ResetSourceBufferCounter(); }, "00", "00"},
        {"a paint while the engine runs", [&] { show(61, 99), engineRunning = 1, repaint(); }, "61", "99"},
        {"a paint at rest", [&] { show(61, 99), engineRunning = 0, repaint(); }, "00", "00"},
    };
    for (const Case& c : cases) {
        c.step();
        EXPECT_TRUE(showsDigits(cpuZone, c.cpu)) << c.what;
        EXPECT_TRUE(showsDigits(bufferZone, c.buffer)) << c.what;
    }
}

}  // namespace
