// The session's hot table paths: placing entries on a track that already holds
// many (AddMtEntry appends after a binary search), finding the entry at a
// position (FindMtEntryAt), and reading sound-file headers (one read of the
// header area per file), as session loads and the views call them.
#include <benchmark/benchmark.h>

#include "bench/bench_wave.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"

namespace {

constexpr std::int32_t kEntries = 10000;

struct Session {
    std::string folder;
    std::int32_t region = -1;
    Session() {
        char pattern[] = "/tmp/zvbenchXXXXXX";
        folder = mkdtemp(pattern);
        InitEditSystem();
        std::string path = plat::programPathFromHostPath(folder + "/a.wav");
        WriteBenchWave(path, 4410);
        CreateRegion(path.c_str(), nullptr, 0, 4410, -1, &region);
        confirmSuppressCount = 1;
    }
    ~Session() {
        FreeEditSystem();
        std::filesystem::remove_all(folder);
    }
};

Session& session() {
    static Session s;
    return s;
}

void clearTrack() {
    mtEntryCount[0][0] = 0;
    mtEntryLists[0][0][0].type = -1;
}

// 10000 butted entries added one after another on one track.
void BM_AddMtEntry(benchmark::State& state) {
    Session& s = session();
    for (auto _ : state) {
        clearTrack();
        for (std::int32_t i = 0; i < kEntries; ++i)
            AddMtEntry(0, 0, std::uint32_t(i) * 4410, s.region, 0, 0, 0, 0, 0, -1, -1, -1, 1);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_AddMtEntry)->Unit(benchmark::kMillisecond);

// Lookups spread over a track of 10000 entries.
void BM_FindMtEntryAt(benchmark::State& state) {
    Session& s = session();
    clearTrack();
    for (std::int32_t i = 0; i < kEntries; ++i)
        AddMtEntry(0, 0, std::uint32_t(i) * 4410, s.region, 0, 0, 0, 0, 0, -1, -1, -1, 1);
    std::uint32_t position = 0;
    MtEntryCursor cursor{};
    for (auto _ : state) {
        position = (position + 2654435761u) % (kEntries * 4410u);
        FindMtEntryAt(0, 0, position, &cursor);
        benchmark::DoNotOptimize(cursor.index);
    }
}
BENCHMARK(BM_FindMtEntryAt);

// The header reader over 1000 small WAVE files.
void BM_ReadSoundFileHeader(benchmark::State& state) {
    Session& s = session();
    std::vector<plat::FileH> files;
    for (int i = 0; i < 1000; ++i) {
        std::string path = plat::programPathFromHostPath(s.folder + "/h" + std::to_string(i) + ".wav");
        WriteBenchWave(path, 1000);
        files.push_back(plat::createFile(path, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0));
    }
    for (auto _ : state) {
        for (plat::FileH h : files) {
            SoundFileInfo info{};
            info.handle = h;
            ReadSoundFileHeader(&info);
            benchmark::DoNotOptimize(info.dataOffset);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    for (plat::FileH h : files) plat::closeHandle(h);
}
BENCHMARK(BM_ReadSoundFileHeader)->Unit(benchmark::kMillisecond);

}  // namespace
