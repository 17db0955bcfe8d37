// Select Mode's heaviest edit: every entry of 48 tracks of 500 selected and
// moved to the cursor, with the conflict check and with overwrite (each
// target span cleared first). Items are entries moved.
#include <benchmark/benchmark.h>

#include "bench/bench_wave.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "views/multitrack.h"

namespace {

// Times one bulk move over a session built in a temporary folder around a single short wave file.
// The session is made on first use and shared by both benchmarks, which differ only in the
// overwrite flag. Since a move changes the entry lists, fill rebuilds them before every iteration
// while the clock is paused.
constexpr std::int32_t kTracks = 48;
constexpr std::int32_t kEntries = 500;
constexpr std::uint32_t kLength = 4410;

struct Session {
    std::string folder;
    std::int32_t region = -1;
    Session() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/zvbenchXXXXXX";
        folder = mkdtemp(pattern);
        InitEditSystem();
        prefs.autoEdlUndo = 0;
        const std::string path = plat::programPathFromHostPath(folder + "/a.wav");
        WriteBenchWave(path, kLength);
        CreateRegion(path.c_str(), nullptr, 0, kLength, -1, &region);
    }
    ~Session() {
        FreeEditSystem();
        std::filesystem::remove_all(folder);
    }
    // 48 tracks of 500 entries, one region shared by all, everything selected.
    void fill() const {
        // Empties each list by zeroing its count and ending it at slot 0, then adds entries 4510
        // samples apart: 4410 of sound and a gap of 100. The cursor at 441000 falls inside entry
        // 97, which runs from 437470 to 441880, so the moved entries meet existing ones.
        for (std::int32_t t = 0; t < kTracks; ++t) {
            mtEntryCount[0][t] = 0;
            mtEntryLists[0][t][0].type = -1;
            for (std::int32_t i = 0; i < kEntries; ++i)
                AddMtEntry(0, t, std::uint32_t(i) * (kLength + 100), region, 0, 0, 0, 0, 0, -1, -1, -1, 1);
        }
        SelectAllMtEntries(0);
        hotTrack.hotRow = 0;
        mtCursor.cursor = 441000;
    }
};

Session& session() {
    static Session s;
    return s;
}

void moveAll(benchmark::State& state, std::int32_t overwrite) {
    Session& s = session();
    for (auto _ : state) {
        state.PauseTiming();
        s.fill();
        state.ResumeTiming();
        MoveSelectedMtEntriesToCursor(0, overwrite, 0);
    }
    // 48 times 500 gives 24000 items per iteration.
    state.SetItemsProcessed(state.iterations() * kTracks * kEntries);
}

void BM_MoveAllSelectedToCursor(benchmark::State& state) { moveAll(state, 0); }
void BM_MoveAllSelectedToCursorOverwriting(benchmark::State& state) { moveAll(state, 1); }
BENCHMARK(BM_MoveAllSelectedToCursor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveAllSelectedToCursorOverwriting)->Unit(benchmark::kMillisecond);

}  // namespace
