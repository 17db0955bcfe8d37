// Build Mix as the user runs it: 24 stereo tracks of five minutes of 16-bit
// 44.1 kHz noise, each on its own file (written just before, so it is read
// from the page cache or the disk's own), mixed to one output pair into a 16-bit
// file, at the session rate and converted to 48 kHz at each build level.
// "x_realtime" is the session's 300 seconds over the build's wall time. The
// refills pace a build: at most 98304 bytes a track a call and 1 ms rests
// (one a loop, one after every 6 tracks) give 24 tracks about 0.28 s of
// audio every 5 ms, so the build cannot pass about 55 times real time;
// beside it, a plain read of the 24 files opened as the engine opens them
// (unbuffered: each block read leaves the cache), in its 524288-byte blocks. The
// writer alone (conversion, peaks and write-through writes of the build's
// 262144-byte chunks) runs beside a plain write-through write of the same
// file bytes in the same pieces; both report megabytes of file per second.
#include <benchmark/benchmark.h>

#include "bench/bench_program.h"
#include "bench/bench_wave.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "engine/build_mix.h"
#include "engine/engine_buffers.h"
#include "engine/sample_rate_converter.h"
#include "engine/sound_file_writer.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/ui/timers.h"
#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "views/multitrack.h"

namespace {

constexpr std::int32_t kTracks = 24;
constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kSeconds = 300;
constexpr std::uint32_t kFrames = kSeconds * kRate;

struct MixSession {
    std::string folder;
    std::string out, outPeaks;
    MixSession() {
        char pattern[] = "/tmp/zvbuildmixbenchXXXXXX";
        folder = mkdtemp(pattern);
        if (!StartedWithMixers()) return;
        pollUserAbort = [] { return 0; };
        sessionSampleRate = kRate;
        sessionBits = 16;
        const std::string song = plat::programPathFromHostPath(folder + "/Take.edl");
        std::snprintf(sessionPath, sizeof sessionPath, "%s", song.c_str());
        for (std::int32_t d = 0; d < 12; ++d) prefs.waveOutIds[d] = d == 0 ? 0 : -1, prefs.waveInIds[d] = -1;
        prefs.outBufferSamples = prefs.inBufferSamples = 1024;
        prefs.outPreloadBuffers = 4;
        AllocDeviceBuffers();
        buildMixBits = 16;
        buildMixDither = 0;
        ResetBuildMixSettings();
        mtMarks = MarkedArea{};
        for (std::int32_t t = 0; t < kTracks; ++t) {
            const std::string wave = plat::programPathFromHostPath(folder + "/track" + std::to_string(t) + ".wav");
            // Quiet noise, so the 24 tracks' sum stays clear of the limiter.
            std::uint32_t seed = 0x9E3779B9u * std::uint32_t(t + 1);
            WriteBenchWaveFilled(wave, kFrames, 3, kRate, [&seed](std::uint8_t* b, std::uint32_t n, std::uint64_t) {
                for (std::uint32_t i = 0; i + 1 < n; i += 2) {
                    seed = seed * 1664525u + 1013904223u;
                    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::int32_t(seed >> 21) - 1024));
                    b[i] = std::uint8_t(v);
                    b[i + 1] = std::uint8_t(v >> 8);
                }
            });
            std::int32_t region = -1;
            CreateRegion(wave.c_str(), nullptr, 0, kFrames, -1, &region);
            std::int32_t row = 0;
            while (row < kMtTrackCount && trackOrder[row] != t) ++row;
            AddMtEntry(0, row, 0, region, 0, 0, 0, 0, 0, -1, -1, -1, 1);
        }
        out = folder + "/Take_Mix.wav";
        outPeaks = folder + "/Take_Mix.wpd";
    }
    ~MixSession() { std::filesystem::remove_all(folder); }
};

MixSession& session() {
    static MixSession s;
    return s;
}

// The setup window's Enter, pressed from inside its own loop once it is up.
void PressOkWhenSetupShows(plat::WindowH, std::uint32_t, std::uintptr_t id, std::uint32_t) {
    if (buildMixSetupHwnd == 0) return;
    plat::killTimer(0, id);
    plat::testing::pressKey(plat::kVkReturn);
}

// First argument: the build rate; second: the build level (-1 at the session rate).
void BM_BuildMix(benchmark::State& state) {
    MixSession& s = session();
    if (!StartedWithMixers()) {
        state.SkipWithError("the workstation did not start");
        return;
    }
    if (state.range(1) >= 0) SetResampleQuality(1, std::int32_t(state.range(1)));
    std::uint64_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(s.out);
        std::filesystem::remove(s.outPeaks);
        buildMixRate = std::int32_t(state.range(0));
        plat::setTimer(0, 0, 1, PressOkWhenSetupShows);
        state.ResumeTiming();
        BuildMix(-1, -1);
        state.PauseTiming();
        size = std::filesystem::file_size(s.out);
        state.ResumeTiming();
    }
    const std::uint64_t expected = 44 + (std::uint64_t{kFrames} * state.range(0) * 2 / kRate + 1) / 2 * 4;
    if (size != expected) state.SkipWithError("the built file has the wrong length");
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = double(size) / 1e6;
}
BENCHMARK(BM_BuildMix)
    ->ArgNames({"rate", "level"})
    ->Args({44100, -1})
    ->Args({48000, 0})
    ->Args({48000, 1})
    ->Args({48000, 2})
    ->Args({48000, 3})
    ->Args({48000, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

void BM_PlainReadOfTheSources(benchmark::State& state) {
    MixSession& s = session();
    std::vector<std::uint8_t> block(524288);
    for (auto _ : state) {
        for (std::int32_t t = 0; t < kTracks; ++t) {
            const plat::FileH h = plat::createFile(
                plat::programPathFromHostPath(s.folder + "/track" + std::to_string(t) + ".wav"), plat::kGenericRead,
                plat::kShareRead | plat::kShareWrite, plat::kOpenExisting, plat::kFileFlagNoBuffering);
            for (std::uint32_t got = 1; got != 0;)
                if (!plat::readFile(h, block.data(), std::uint32_t(block.size()), &got)) break;
            plat::closeHandle(h);
        }
    }
    state.counters["MB/s"] =
        benchmark::Counter(double(kTracks) * kFrames * 4 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainReadOfTheSources)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

constexpr std::uint32_t kChunkBytes = 262144;  // the build's chunk of engine frames
constexpr double kFileBytes = double(kFrames) * 4;

plat::FileH CreateWriteThrough(const std::string& hostPath) {
    return plat::createFile(plat::programPathFromHostPath(hostPath), plat::kGenericRead | plat::kGenericWrite,
                            plat::kShareRead | plat::kShareWrite, plat::kCreateAlways, plat::kFileFlagWriteThrough);
}

std::vector<StereoFrame> NoiseChunk() {
    std::vector<StereoFrame> frames(kChunkBytes / 8);
    std::uint32_t seed = 7;
    for (StereoFrame& f : frames) {
        f.left = std::int32_t(seed = seed * 1664525u + 1013904223u) >> 8 & ~0xFF;
        f.right = std::int32_t(seed = seed * 1664525u + 1013904223u) >> 8 & ~0xFF;
    }
    return frames;
}

void BM_BuildMixWriter(benchmark::State& state) {
    MixSession& s = session();
    const std::vector<StereoFrame> frames = NoiseChunk();
    for (auto _ : state) {
        state.PauseTiming();
        const plat::FileH w = CreateWriteThrough(s.out), p = CreateWriteThrough(s.outPeaks);
        SoundFileInfo info{};
        info.handle = w;
        info.formatCode = 3;
        info.sampleRate = kRate;
        WriteWaveHeader(&info);
        StartBlockWriter(0, w, p, 3);
        state.ResumeTiming();
        for (std::uint64_t done = 0; done < kFrames; done += kChunkBytes / 8) {
            const auto n = static_cast<std::uint32_t>(kFrames - done < kChunkBytes / 8 ? kFrames - done : kChunkBytes / 8);
            if (WriteBuildMixFrames(0, frames.data(), n * 8, done + n >= kFrames ? 1 : 0) < 0) state.SkipWithError("write failed");
        }
        state.PauseTiming();
        FixWaveHeader(w);
        plat::closeHandle(w);
        plat::closeHandle(p);
        blockWriters[0].outFile = blockWriters[0].peakFile = 0;
        state.ResumeTiming();
    }
    state.counters["MB/s"] = benchmark::Counter(kFileBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildMixWriter)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The reference: the same file bytes written as they are, no conversion, no peaks.
void BM_PlainWriteOfTheSameBytes(benchmark::State& state) {
    MixSession& s = session();
    const std::vector<std::uint8_t> piece(kChunkBytes / 2, 0x5A);
    for (auto _ : state) {
        state.PauseTiming();
        const plat::FileH w = CreateWriteThrough(s.out);
        state.ResumeTiming();
        for (std::uint64_t done = 0; done < std::uint64_t{kFrames} * 4; done += piece.size()) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(piece.size(), std::uint64_t{kFrames} * 4 - done));
            std::uint32_t put = 0;
            if (!plat::writeFile(w, piece.data(), n, &put) || put != n) state.SkipWithError("write failed");
        }
        state.PauseTiming();
        plat::closeHandle(w);
        state.ResumeTiming();
    }
    state.counters["MB/s"] = benchmark::Counter(kFileBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainWriteOfTheSameBytes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
