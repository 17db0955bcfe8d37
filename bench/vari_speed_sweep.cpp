// A vari-speed sweep from 100 % to 200 % over the first half of a ten-second
// entry: 100 pieces, each split off, sped up and shortened, with the rest of
// the entry and the 500 butted entries behind it pulled earlier every time.
// (Over the whole entry the faster pieces would use it up before the last.)
#include <benchmark/benchmark.h>

#include "bench/bench_wave.h"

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

constexpr std::int32_t kFollowers = 500;
constexpr std::uint32_t kSweptFrames = 441000;

struct SweepSession {
    std::string folder;
    std::string wave;
    std::vector<std::uint8_t> ioBuffer = std::vector<std::uint8_t>(sessionIoBufferSize);
    SweepSession() {
        char pattern[] = "/tmp/zvbenchXXXXXX";
        folder = mkdtemp(pattern);
        sessionIoBuffer = ioBuffer.data();
        prefs.autoEdlUndo = 0;
        InitEditSystem();
        sessionSampleRate = 44100;
        wave = plat::programPathFromHostPath(folder + "/a.wav");
        WriteBenchWave(wave, kSweptFrames);
    }
    ~SweepSession() {
        FreeEditSystem();
        sessionIoBuffer = nullptr;
        std::filesystem::remove_all(folder);
    }
    // The swept entry at 0 under the marks, its followers butted behind it.
    void fill() {
        ResetEditTables();
        confirmSuppressCount = 1;
        std::int32_t swept = -1, short_ = -1;
        CreateRegion(wave.c_str(), nullptr, 0, kSweptFrames, -1, &swept);
        CreateRegion(wave.c_str(), nullptr, 0, 441, -1, &short_);
        ++redrawBatchDepth;
        AddMtEntry(0, 0, 0, swept, 0, 0, 0, 0, 0, -1, -1, -1, 1);
        for (std::int32_t e = 0; e < kFollowers; ++e)
            AddMtEntry(0, 0, kSweptFrames + std::uint32_t(e) * 441, short_, 0, 0, 0, 0, 0, -1, -1, -1, 1);
        --redrawBatchDepth;
        confirmSuppressCount = 0;
        hotTrack.hotRow = 0;
        mtCursor.cursor = 0;
        mtMarks.markBegin = 0;
        mtMarks.markEnd = kSweptFrames / 2;
    }
};

SweepSession& session() {
    static SweepSession s;
    return s;
}

void BM_SweepVariSpeedBeforeButtedEntries(benchmark::State& state) {
    SweepSession& s = session();
    for (auto _ : state) {
        state.PauseTiming();
        s.fill();
        MtEntryCursor at{};
        FindMtEntryAt(0, 0, 0, &at);
        state.ResumeTiming();
        SweepVariSpeed(&at, 200000000);
    }
    state.counters["entries"] = double(mtEntryCount[0][0]);
}
BENCHMARK(BM_SweepVariSpeedBeforeButtedEntries)->Unit(benchmark::kMillisecond);

}  // namespace
