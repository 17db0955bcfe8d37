// Blending a full session into an empty one beside opening the same file:
// 48 tracks of 500 butted entries each over 500 regions, which the blend
// makes anew as the open reads them.
#include <benchmark/benchmark.h>

#include "bench/bench_wave.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "app/program_resources.h"
#include "platform/fs/paths.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "views/multitrack.h"

namespace {

// Times BlendSessionFile and ReadSessionFile on one session file, which a static BlendSession
// builds and saves on first use and both benchmarks share. The blend empties the edit tables
// before each pass with the clock stopped, while the open runs over whatever the pass before it
// left loaded. Both read regionCount after their loop, so the counter shows the state after the
// last pass.
constexpr std::int32_t kTracks = 48;
constexpr std::int32_t kEntriesPerTrack = 500;

struct BlendSession {
    std::string folder;
    std::string file;
    // Owned here and lent out through the global sessionIoBuffer, so it must stay allocated while
    // session files are read or written; the destructor clears the global before this vector is
    // freed.
    std::vector<std::uint8_t> ioBuffer = std::vector<std::uint8_t>(sessionIoBufferSize);
    BlendSession() {
        char pattern[] = "/tmp/zvbenchXXXXXX";
        folder = mkdtemp(pattern);
        sessionIoBuffer = ioBuffer.data();
        prefs.autoEdlUndo = 0;
        InitEditSystem();
        const std::string wave = plat::programPathFromHostPath(folder + "/a.wav");
        WriteBenchWave(wave, 441000);
        confirmSuppressCount = 1;
        std::vector<std::int32_t> regions(kEntriesPerTrack, -1);
        // All 500 regions cover the same samples, 0 to 441, and each call hands its region's
        // number back through the last argument.
        for (std::int32_t& region : regions) CreateRegion(wave.c_str(), nullptr, 0, 441, -1, &region);
        ++redrawBatchDepth;  // the rows are drawn once, not per entry
        // Entry e starts at e * 441, exactly where the one before it ends: entry 499 runs from
        // 220059 to 220500.
        for (std::int32_t t = 0; t < kTracks; ++t)
            for (std::int32_t e = 0; e < kEntriesPerTrack; ++e)
                AddMtEntry(0, t, std::uint32_t(e) * 441, regions[std::size_t(e)], 0, 0, 0, 0, 0, -1, -1, -1, 1);
        --redrawBatchDepth;
        file = plat::programPathFromHostPath(folder + "/big.edl");
        WriteSessionFile(file.c_str(), 0, 0, -1, -1);
    }
    ~BlendSession() {
        FreeEditSystem();
        sessionIoBuffer = nullptr;
        std::filesystem::remove_all(folder);
    }
};

BlendSession& session() {
    static BlendSession s;
    return s;
}

void BM_BlendIntoEmptySession(benchmark::State& state) {
    BlendSession& s = session();
    for (auto _ : state) {
        state.PauseTiming();
        ResetEditTables();
        // Row and cursor go back to zero so that every blend starts from the same place.
        hotTrack.hotRow = 0;
        mtCursor.cursor = 0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(BlendSessionFile(s.file.c_str()));
    }
    state.counters["regions"] = double(regionCount);
}
BENCHMARK(BM_BlendIntoEmptySession)->Unit(benchmark::kMillisecond);

void BM_OpenTheSameSession(benchmark::State& state) {
    BlendSession& s = session();
    for (auto _ : state) {
        sessionModified = 0;
        benchmark::DoNotOptimize(ReadSessionFile(s.file.c_str()));
    }
    state.counters["regions"] = double(regionCount);
}
BENCHMARK(BM_OpenTheSameSession)->Unit(benchmark::kMillisecond);

}  // namespace
