// The take writer's conversion, peaks and write of 1,048,576-byte pieces of
// stereo frames into 16-bit, packed 24-bit and 4-byte 24-bit files. Reports
// megabytes of engine frames per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sound_file_writer.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/sample_formats.h"

namespace {

// Times WriteTakeFrames alone for three file formats. Each iteration creates fresh wave and peak
// files, starts the block writer on them and closes them with the clock stopped, and in between
// writes the same block of noise 64 times, or 64 MiB of engine frames.
constexpr std::uint32_t kPiece = 1048576;

void TakeWriter(benchmark::State& state, std::int32_t format) {
    char pattern[] = "/tmp/zvtakebenchXXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string wave = plat::programPathFromHostPath(folder + "/Take.wav");
    const std::string peak = plat::programPathFromHostPath(folder + "/Take.wpd");
    // A stereo frame is 8 bytes, so one piece holds 131,072 frames.
    std::vector<StereoFrame> frames(kPiece / 8);
    std::uint32_t seed = 1;
    for (auto& f : frames) {
        // The signed shift brings a full 32-bit value into the 24-bit range, -8388608 to 8388607,
        // keeping its sign.
        f.left = std::int32_t((seed = seed * 1664525u + 1013904223u)) >> 8;
        f.right = std::int32_t((seed = seed * 1664525u + 1013904223u)) >> 8;
    }
    std::int64_t pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        plat::FileH w = plat::createFile(wave, plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
        plat::FileH p = plat::createFile(peak, plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
        StartBlockWriter(0, w, p, format);
        state.ResumeTiming();
        // The last argument is true just for piece 63, the final one of the take.
        for (int i = 0; i < 64; ++i, ++pieces) benchmark::DoNotOptimize(WriteTakeFrames(0, frames.data(), kPiece, i == 63));
        state.PauseTiming();
        plat::closeHandle(w);
        plat::closeHandle(p);
        state.ResumeTiming();
    }
    // Counts the 8-byte frames going in, not the bytes stored, so the three formats compare on
    // equal input.
    state.SetBytesProcessed(pieces * kPiece);
    std::filesystem::remove_all(folder);
}
BENCHMARK_CAPTURE(TakeWriter, 16, std::int32_t(kFormat16Stereo))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TakeWriter, 24P, std::int32_t(kFormat24In3Stereo))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TakeWriter, 24U, std::int32_t(kFormat24In4Stereo))->Unit(benchmark::kMillisecond);

}  // namespace
