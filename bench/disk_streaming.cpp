// Disk streaming of 48 tracks against the least work the same audio needs.
// The tracks play 24-bit stereo files at 48 kHz, every fourth file at
// 44.1 kHz so its tracks convert (real-time level 2, the default); each
// iteration the mix side takes one second from every ring and the refill puts
// it back. Beside it, the same seconds read from the page cache in the
// refill's 524,288-byte blocks, widened to stereo frames and, for the
// converted tracks, converted: the ratio of the two is what the streaming
// itself costs. items_per_second counts seconds of 48-track audio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_wave.h"
#include "engine/disk_read_ahead.h"
#include "engine/engine_preparation.h"
#include "engine/entry_binding.h"
#include "engine/mix_rings.h"
#include "engine/region_cache.h"
#include "engine/source_fetch.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "platform/fs/paths.h"
#include "session/mt_edits.h"
#include "session/session_file.h"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFiles = 8;
constexpr std::uint32_t kSeconds = 40;
constexpr std::uint32_t kTracks = 48;
constexpr std::uint32_t kFrameBytes = 6;

std::uint32_t fileRate(std::uint32_t file) { return file % 4 == 3 ? 44100 : kRate; }

struct Fixture {
    std::string folder;
    std::string files[kFiles];
    Fixture() {
        char pattern[] = "/tmp/zvdiskbenchXXXXXX";
        folder = mkdtemp(pattern);
        sessionSampleRate = kRate;
        engineSampleRate = kRate;
        engineState = kEngineIdle;
        engineStopReason = kStopNone;
        confirmSuppressCount = 1;
        InitEditSystem();
        SetResampleQuality(0, 2);
        for (std::uint32_t f = 0; f < kFiles; ++f) {
            files[f] = plat::programPathFromHostPath(folder + "/track" + std::to_string(f) + ".wav");
            WriteBenchWaveAs(files[f], fileRate(f) * (kSeconds + 1), kFormat24In3Stereo, fileRate(f));
        }
        for (std::uint32_t t = 0; t < kTracks; ++t) {
            const std::uint32_t f = t % kFiles;
            std::int32_t region = -1;
            CreateRegion(files[f].c_str(), nullptr, t * 97, t * 97 + fileRate(f) * kSeconds, -1, &region);
            AddMtEntry(0, static_cast<std::int32_t>(t), 0, region, 0, 0, 0, -1, -1, -1, -1, -1, 1);
            activePlayTracks[t] = static_cast<std::int32_t>(t);
        }
        activePlayTracks[kTracks] = -1;
        activePlayTrackCount = kTracks;
    }
    ~Fixture() {
        ReleaseTrackSourceCaches();
        FreeRegionCache(-1);
        CollectRegionCacheGarbage();
        for (TrackSource& t : trackSources) t = {};
        FreeEditSystem();
        FreeRateConverterTable();
        std::filesystem::remove_all(folder);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Refills the track's ring to the threshold, as the disk thread's passes do.
void topUp(std::uint32_t t) {
    const auto track = static_cast<std::int32_t>(t);
    while (TrackSourceRingFill(track) < kRefillThreshold && sourceEnded[t].load() == 0)
        RefillSourceBuffers(track, 0);
}

// From the start, with the rings filled as the engine's preparation leaves them.
void startStreams() {
    PrepareRealtimeResampler();
    PositionTrackSources(0);
    for (std::uint32_t t = 0; t < kTracks; ++t) topUp(t);
}

void StreamFortyEightTracks(benchmark::State& state) {
    fixture();
    startStreams();
    std::uint32_t second = 0;
    for (auto _ : state) {
        // The rings run three seconds ahead; the entries end at kSeconds.
        if (++second + 4 >= kSeconds) {
            state.PauseTiming();
            startStreams();
            second = 0;
            state.ResumeTiming();
        }
        for (std::uint32_t t = 0; t < kTracks; ++t) {
            ringReadPos[t] = (ringReadPos[t] + kRate * 8) % kTrackSourceRingBytes;
            topUp(t);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The same seconds of every track: read, widened and, at 44.1 kHz, converted.
void ReadWidenConvert(benchmark::State& state) {
    Fixture& f = fixture();
    PrepareRealtimeResampler();
    std::vector<std::uint8_t> block(kReadBlockBytes);
    std::vector<StereoFrame> frames(kReadBlockBytes / kFrameBytes + 1);
    std::vector<StereoFrame> scratch(kReadBlockBytes / kFrameBytes + 2);
    std::vector<StereoFrame> converted(kReadBlockBytes / kFrameBytes * 2);
    plat::FileH handles[kTracks];
    ResamplerState converters[kTracks];
    std::uint64_t offsets[kTracks];
    auto start = [&] {
        for (std::uint32_t t = 0; t < kTracks; ++t) {
            offsets[t] = 44 + std::uint64_t(t) * 97 * kFrameBytes;
            converters[t] = ResamplerState{};
            if (fileRate(t % kFiles) != kRate) {
                converters[t].ratio = static_cast<std::uint32_t>(std::uint64_t(44100) * kUnitRatio / kRate);
                InitResampler(&converters[t], 44100, kRate, 0);
            }
        }
    };
    for (std::uint32_t t = 0; t < kTracks; ++t)
        handles[t] = plat::createFile(f.files[t % kFiles], plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
    start();
    std::uint32_t second = 0;
    for (auto _ : state) {
        if (++second + 4 >= kSeconds) {
            start();
            second = 0;
        }
        for (std::uint32_t t = 0; t < kTracks; ++t) {
            const std::uint32_t rate = fileRate(t % kFiles);
            for (std::uint32_t left = rate * kFrameBytes; left > 0;) {
                const std::uint32_t want = std::min(left, kReadBlockBytes / kFrameBytes * kFrameBytes);
                std::uint32_t got = 0;
                plat::setFilePointer(handles[t], static_cast<std::int64_t>(offsets[t]), plat::kFileBegin, nullptr);
                plat::readFile(handles[t], block.data(), want, &got);
                DecodeSourceFrames(kFormat24In3Stereo, block.data(), want / kFrameBytes, 0, frames.data());
                if (converters[t].ratio != 0) {
                    std::copy(frames.begin(), frames.begin() + want / kFrameBytes, converted.begin());
                    converters[t].inBuffer = converted.data();
                    converters[t].outBuffer = scratch.data();
                    converters[t].inBytes = want / kFrameBytes * 8;
                    ResampleBlock(&converters[t]);
                }
                benchmark::DoNotOptimize(frames.data());
                offsets[t] += want;
                left -= want;
            }
        }
    }
    for (plat::FileH h : handles) plat::closeHandle(h);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(StreamFortyEightTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadWidenConvert)->Unit(benchmark::kMillisecond);
