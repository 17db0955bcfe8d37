// The control track's and show control's list views and the control row at
// their sizes: 5000 control-track entries listed and drawn, 4764 show-control
// entries listed. Items are entries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/ui/paint.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "views/multitrack.h"

namespace {

// Times two list fills and one row drawing over large tables held in the program's global state.
// One Lists object fills the control-track and show-control tables and points mtView at an
// off-screen bitmap. Each benchmark calls lists() before its loop, so whichever runs first builds
// the fixture untimed and the others reuse it.
constexpr std::int32_t kCtrlEntries = 5000;
constexpr std::int32_t kShowEntries = 4764;

struct Lists {
    Lists() {
        InitEditSystem();
        GrowEditTable(kEditTableCtrlTrack, kCtrlEntries, 0, 0);
        for (std::int32_t i = 0; i < kCtrlEntries; ++i) {
            CtrlTrackEntry& e = ctrlTrackTable[i];
            // Filling with 0xFF turns every integer field not assigned below into -1.
            std::memset(&e, 0xFF, sizeof e);
            e.kind = kCtrlEntryKind;
            // Kinds rotate by index: 0 is a stop, 1 a cue location, 2 a note on, then 3 is a stop
            // again.
            e.command = i % 3 == 0 ? kCtrlStop : i % 3 == 1 ? kCtrlCueLocation : kCtrlMidiNoteOn;
            std::snprintf(e.name, sizeof e.name, "Entry %d", i);
            e.position = std::uint32_t(i) * 4410;
            e.paramLength = 3;
            e.params[0] = 0x90, e.params[1] = 60, e.params[2] = 100;
            e.triggerNote = i % 128;
            e.noteOffTrigger = 0;
        }
        ctrlTrackCount = kCtrlEntries;
        // The slot just past the last entry is set to 0xFF throughout, so it holds no leftover
        // data that could pass for an entry.
        std::memset(&ctrlTrackTable[kCtrlEntries], 0xFF, sizeof(CtrlTrackEntry));
        GrowShowCtrlTable(kShowEntries);
        for (std::int32_t i = 0; i < kShowEntries; ++i) {
            ShowCtrlEntry& e = showCtrlTable[i];
            std::memset(&e, 0xFF, sizeof e);
            e.kind = kShowCtrlEntryKind;
            // snprintf stops after the terminator, so without this clearing the rest of both
            // strings would stay 0xFF.
            std::memset(e.sessionPath, 0, sizeof e.sessionPath);
            std::memset(e.name, 0, sizeof e.name);
            std::snprintf(e.sessionPath, sizeof e.sessionPath, "Z:\\show\\session_%04d.edl", i);
            std::snprintf(e.name, sizeof e.name, "Cue %d", i);
            e.continueMode = i % 4;
            e.triggerNote = i % 128;
            e.noteOff = 0;
        }
        showCtrlCount = kShowEntries;
        std::memset(&showCtrlTable[kShowEntries], 0xFF, sizeof(ShowCtrlEntry));
        // The control row of a 1920-pixel lane at 4096 samples a pixel.
        const plat::DcH screen = plat::getDC(0);
        dc = plat::createCompatibleDc(screen);
        // Made from the screen rather than from dc, because in GDI a new memory DC holds a
        // one-pixel monochrome bitmap. The 2000-pixel width covers the lane's right edge at 1999.
        bitmap = plat::createCompatibleBitmap(screen, 2000, 100);
        plat::releaseDC(0, screen);
        plat::selectObject(dc, bitmap);
        const std::int32_t row = FindTrackRow(kControlTrackNumber);
        mtView.backDc = dc;
        mtView.topRow = row;
        mtView.visibleRows = 1;
        mtView.rowTopY[row] = 0;
        mtView.rowHeight = 64;
        mtView.lanesLeftX = 80;
        mtView.laneRect = plat::Rect{80, 0, 1999, 100};
        mtView.originSample = 0;
        mtView.samplesPerPixel = 4096;
    }
    ~Lists() { FreeEditSystem(); }
    plat::DcH dc = 0;
    plat::BitmapH bitmap = 0;
};

Lists& lists() {
    static Lists l;
    return l;
}

void BM_FillCtrlTrackList(benchmark::State& state) {
    lists();
    for (auto _ : state) FillCtrlTrackList(-1);
    // Scales by the table size, so the reported rate is entries a second, not calls.
    state.SetItemsProcessed(state.iterations() * kCtrlEntries);
}

void BM_DrawCtrlTrackRow(benchmark::State& state) {
    lists();
    for (auto _ : state) DrawCtrlTrackRow(0);
    state.SetItemsProcessed(state.iterations() * kCtrlEntries);
}

void BM_FillShowCtrlList(benchmark::State& state) {
    lists();
    for (auto _ : state) FillShowCtrlList();
    state.SetItemsProcessed(state.iterations() * kShowEntries);
}

BENCHMARK(BM_FillCtrlTrackList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCtrlTrackRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillShowCtrlList)->Unit(benchmark::kMillisecond);

}  // namespace
