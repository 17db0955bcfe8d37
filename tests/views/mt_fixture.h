// A started workstation, headless, with the MultiTrack shown at a known size
// and a session of a few entries made in the test.
#pragma once

#include "tests/app/app_fixture.h"

#include <cstring>

#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "engine/transport.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "views/multitrack.h"

class MtFixture : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        ASSERT_NE(mtView.hwnd, 0u);
        place(600);
    }
    void TearDown() override {
        engineRunning = 0;
        engineState = kEngineIdle;
        ResetMtDrawHold();
        redrawBatchDepth = 0;
        AppTest::TearDown();
    }
    // Shows the view with lanes of the given width and rows for the whole window.
    static void place(std::int32_t laneWidth, std::int32_t rows = 8) {
        const std::int32_t w = mtView.lanesLeftX + laneWidth + thickFrameWidth;
        const std::int32_t h = thickFrameHeight + rows * mtView.rowHeight + mtView.rulerHeight + mtView.rowsTopY;
        plat::moveWindow(mtView.hwnd, 0, 0, w, h, false);
        plat::showWindow(mtView.hwnd, plat::kShowShow);
        LayoutMultiTrackWindow(nullptr);
        plat::pumpUntilIdle();
    }
    // The view at its start, at the given zoom: origin, top row, hot row and cursor 0.
    static void homeView(std::uint32_t samplesPerPixel) {
        mtView.samplesPerPixel = samplesPerPixel;
        mtView.originSample = 0;
        mtView.topRow = 0;
        hotTrack.hotRow = 0;
        mtCursor.cursor = mtCursor.playStart = 0;
    }
    // The colour of a back-buffer pixel, 0x00RRGGBB.
    static std::uint32_t pixel(std::int32_t x, std::int32_t y) {
        const BitmapDescription* d = mtView.backInfo;
        if (d == nullptr || x < 0 || y < 0 || x >= d->width || y >= d->height) return 0xFFFFFFFFu;
        const std::int32_t stride = (d->widthBytes + 3) / 4 * 4;
        const auto* p = static_cast<const std::uint8_t*>(d->bits) + std::int64_t(stride) * (d->height - 1 - y) + 3 * x;
        return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
    static std::int32_t rowTop(std::int32_t visible) { return mtView.rowsTopY + visible * mtView.rowHeight; }
};

// Session records made straight in the tables.
inline std::int32_t addRegion(const char* name, std::int32_t file, std::uint32_t start, std::uint32_t end) {
    std::lock_guard<plat::Lock> hold(editDataLock);  // the region-cache thread walks the table
    const std::int32_t i = regionCount;
    EXPECT_EQ(GrowEditTable(kEditTableRegions, std::uint32_t(i), 0, 0), 0);
    RegionRecord r{};
    r.state = kStateRegion;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.start = start;
    r.end = end;
    r.file = file;
    r.zoom = r.scale = r.timeStamp = -1;
    regionTable[i] = r;
    regionTable[i + 1].state = kTableEnd;
    regionCount = i + 1;
    return i;
}
inline std::int32_t addEntry(std::int32_t track, std::int32_t region, std::uint32_t start, std::uint32_t end,
                             std::uint32_t layer = 0) {
    std::lock_guard<plat::Lock> hold(editDataLock);
    const std::int32_t i = mtEntryCount[layer][track];
    EXPECT_EQ(GrowEditTable(kEditTableMtEntries, std::uint32_t(i + 1), std::int32_t(layer), track), 0);
    MtEntry e{};
    e.type = kStateMtEntry;
    e.region = region;
    e.start = start;
    e.end = end;
    e.variSpeed = e.offset = e.reverse = -1;
    mtEntryLists[layer][track][i] = e;
    mtEntryLists[layer][track][i + 1].type = kTableEnd;
    mtEntryCount[layer][track] = i + 1;
    return i;
}
