// The record progress over the MultiTrack rows: the span from the take's start
// to the play column on every recording track's row, inset 4 pixels top and
// bottom, drawn only while the take runs.
#include "mt_fixture.h"

#include "app/input_state.h"
#include "engine/recording.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/lines_rects.h"
#include "sync/time_formats.h"

namespace {

constexpr std::uint32_t kProgress = 0xB02020;

class RecordProgress : public MtFixture {
protected:
    void TearDown() override {
        recordProgressShown = 0;
        waitCursorActive = 0;
        takeStart = kNoPosition;
        for (std::int32_t t : {1, 3}) DisarmRecordTrack(t);
        MtFixture::TearDown();
    }

    // The first and one past the last column of the bar on a visible row, -1 none.
    static std::pair<std::int32_t, std::int32_t> BarOf(std::int32_t visible) {
        const std::int32_t y = rowTop(visible) + 4;
        std::int32_t first = -1, end = -1;
        for (std::int32_t x = mtView.lanesLeftX; x < mtView.rowsRect.right + 2; ++x) {
            if (pixel(x, y) != kProgress) continue;
            if (first < 0) first = x;
            end = x + 1;
        }
        return {first, end};
    }
};

TEST_F(RecordProgress, TheBarRunsFromTheTakeToThePlayColumnOnRecordingRowsOnly) {
    struct Case {
        const char* name;
        std::uint32_t zoom, origin, start, play;
        std::int32_t drawnColumn;  // the cursor line's x, for fine zooms
        std::int32_t waitCursor;
        std::int32_t wantFirst, wantEnd;  // lane columns, -1 nothing
    };
    const Case cases[] = {
        {"coarse zoom: to the play column", 1024, 0, 10240, 51200, -1, 0, 10, 50},
        {"the take began off screen", 1024, 20480, 10240, 51200, -1, 0, 0, 30},
        {"past the lanes: clipped", 1024, 0, 10240, 0x7FFFFFF, -1, 0, 10, 600},
        {"fine zoom: to the drawn cursor", 16, 0, 160, 4000, 200, 0, 10, 200},
        {"the take is being finished", 1024, 0, 10240, 51200, -1, 1, -1, -1},
    };
    ArmRecordTrack(1, 0, 0);
    ArmRecordTrack(3, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        homeView(c.zoom);
        mtView.originSample = c.origin;
        recordProgressShown = 0;
        RedrawMultiTrack();
        plat::pumpUntilIdle();
        takeStart = c.start;
        playCursor = c.play;
        mtCursor.drawnColumn = c.drawnColumn < 0 ? -1 : mtView.lanesLeftX + c.drawnColumn;
        waitCursorActive = c.waitCursor;
        recordProgressShown = 1;
        ForgetRecordProgressSpan();
        DrawRecordProgress(1);
        const std::int32_t lanes = mtView.lanesLeftX;
        for (std::int32_t row : {1, 3}) {
            const auto [first, end] = BarOf(row);
            EXPECT_EQ(first, c.wantFirst < 0 ? -1 : lanes + c.wantFirst) << "row " << row;
            EXPECT_EQ(end, c.wantEnd < 0 ? -1 : lanes + c.wantEnd) << "row " << row;
        }
        EXPECT_EQ(BarOf(0).first, -1) << "a track not recording";
        EXPECT_EQ(BarOf(2).first, -1);
        if (c.wantFirst >= 0) {
            const std::int32_t x = lanes + c.wantFirst;
            EXPECT_NE(pixel(x, rowTop(1) + 3), kProgress) << "inset at the top";
            EXPECT_EQ(pixel(x, rowTop(1) + mtView.rowHeight - 5), kProgress);
            EXPECT_NE(pixel(x, rowTop(1) + mtView.rowHeight - 4), kProgress) << "inset at the bottom";
        }
    }
}

// The play follow draws only what changed; a row draw paints its lane over
// and draws the bar again.
TEST_F(RecordProgress, AnUnchangedSpanIsNotDrawnAgainButARowRedrawRestoresIt) {
    ArmRecordTrack(1, 0, 0);
    homeView(1024);
    RedrawMultiTrack();
    plat::pumpUntilIdle();
    takeStart = 10240;
    playCursor = 51200;
    recordProgressShown = 1;
    ForgetRecordProgressSpan();
    DrawRecordProgress(1);
    ASSERT_EQ(BarOf(1).first, mtView.lanesLeftX + 10);
    const plat::Rect lane{mtView.lanesLeftX, rowTop(1), mtView.rowsRect.right, rowTop(1) + mtView.rowHeight};
    const plat::BrushH black = plat::createSolidBrush(plat::rgb(0, 0, 0));
    plat::fillRect(mtView.backDc, lane, black);
    plat::deleteObject(black);
    DrawRecordProgress(1);
    EXPECT_EQ(BarOf(1).first, -1) << "same span: nothing drawn";
    DrawMtRow(1, 0);
    EXPECT_EQ(BarOf(1).first, mtView.lanesLeftX + 10);
    EXPECT_EQ(BarOf(1).second, mtView.lanesLeftX + 50);
}

}  // namespace
