// Peak building against a plain read of the same file: a 10-minute 48 kHz
// 24-bit stereo WAVE, read in the build's 196,608-byte blocks. Both report
// megabytes of audio per second; the difference is the reducer's cost, and
// the paired runs give it as a share of the read within each iteration. The
// build's argument is its instruction set: 0 the baseline, 1 AVX2, 2 AVX-512
// (each as far as the processor has it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/vector_loops.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/peak_files.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "views/soundfile.h"

namespace {

constexpr std::uint32_t kFrames = 48000u * 600u;
constexpr std::uint32_t kBlock = 0x30000;

// The build rewrites its peak file every iteration. On a disk, rewriting a
// file whose last version is still being written back stalls each write for
// milliseconds, which times the disk rather than the build, so the files live
// in memory where the machine has room for them there.
std::string fixturePattern() {
    std::error_code e;
    const std::filesystem::space_info shm = std::filesystem::space("/dev/shm", e);
    return !e && shm.available > (std::uint64_t{512} << 20) ? "/dev/shm/zvpeakbenchXXXXXX" : "/tmp/zvpeakbenchXXXXXX";
}

struct Fixture {
    std::string folder;
    std::string wave;
    std::string peak;
    Fixture() {
        std::string pattern = fixturePattern();
        folder = mkdtemp(pattern.data());
        wave = plat::programPathFromHostPath(folder + "/Ten.wav");
        peak = plat::programPathFromHostPath(folder + "/Ten.wpd");
        plat::FileH h = plat::createFile(wave, plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
        SoundFileInfo info{};
        info.handle = h;
        info.formatCode = kFormat24In3Stereo;
        info.sampleRate = 48000;
        WriteWaveHeader(&info);
        plat::setFilePointer(h, 0, plat::kFileEnd, nullptr);
        std::vector<std::uint8_t> block(kBlock);
        std::uint32_t seed = 1;
        for (auto& b : block) b = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        for (std::uint64_t left = std::uint64_t(kFrames) * 6; left > 0;) {
            std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(left, kBlock)), done = 0;
            plat::writeFile(h, block.data(), n, &done);
            left -= n;
        }
        FixWaveHeader(h);
        plat::closeHandle(h);
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// One plain read of the whole file; the bytes read.
std::uint64_t plainReadOnce(const Fixture& f, std::vector<std::uint8_t>& block) {
    std::uint64_t bytes = 0;
    plat::FileH h = plat::createFile(f.wave, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
    std::uint32_t got = 0;
    while (plat::readFile(h, block.data(), kBlock, &got) && got > 0) bytes += got;
    plat::closeHandle(h);
    return bytes;
}

// One peak build of the whole file; its audio bytes, 0 when it failed.
std::uint64_t buildOnce(const Fixture& f) {
    sfView.info = SoundFileInfo{};
    sfView.info.handle =
        plat::createFile(f.wave, plat::kGenericRead, plat::kShareRead | plat::kShareWrite, plat::kOpenExisting, 0);
    ReadSoundFileHeader(&sfView.info);
    char peakPath[260];
    std::snprintf(peakPath, sizeof peakPath, "%s", f.peak.c_str());
    plat::FileH peak = BuildPeakDataFile(peakPath);
    const std::uint64_t bytes = peak != 0 ? sfView.info.dataBytes : 0;
    if (peak != 0) plat::closeHandle(peak);
    plat::closeHandle(sfView.info.handle);
    sfView.info.handle = 0;
    return bytes;
}

// The instruction set of the build's argument for as long as it lives.
class InstructionSet {
public:
    explicit InstructionSet(std::int64_t level) : wide_(engineWideVectors.load()), widest_(engineWidestVectors.load()) {
        engineWideVectors.store(wide_ && level >= 1);
        engineWidestVectors.store(widest_ && level >= 2);
    }
    ~InstructionSet() {
        engineWideVectors.store(wide_);
        engineWidestVectors.store(widest_);
    }
    InstructionSet(const InstructionSet&) = delete;
    InstructionSet& operator=(const InstructionSet&) = delete;

private:
    bool wide_, widest_;
};

void PlainSequentialRead(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<std::uint8_t> block(kBlock);
    std::uint64_t bytes = 0;
    for (auto _ : state) bytes += plainReadOnce(f, block);
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BuildPeakData(benchmark::State& state) {
    Fixture& f = fixture();
    const InstructionSet set(state.range(0));
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const std::uint64_t built = buildOnce(f);
        if (built == 0) state.SkipWithError("the build failed");
        bytes += built;
    }
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

// A build and a plain read in every iteration: on a shared machine whose
// speed swings, only their ratio within one iteration is worth comparing.
// of_read is the median of the build's speed as a share of the read's.
void PairedPeakBuild(benchmark::State& state) {
    Fixture& f = fixture();
    const InstructionSet set(state.range(0));
    std::vector<std::uint8_t> block(kBlock);
    std::vector<double> shares;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (buildOnce(f) == 0) {
            state.SkipWithError("the build failed");
            return;
        }
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainReadOnce(f, block));
        const auto t2 = std::chrono::steady_clock::now();
        const double build = std::chrono::duration<double>(t1 - t0).count();
        shares.push_back(std::chrono::duration<double>(t2 - t1).count() / build);
        state.SetIterationTime(build);
    }
    std::sort(shares.begin(), shares.end());
    state.counters["of_read"] = shares.empty() ? 0.0 : shares[shares.size() / 2];
}

}  // namespace

BENCHMARK(PlainSequentialRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildPeakData)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(PairedPeakBuild)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);
