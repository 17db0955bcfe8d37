// Save-and-trim of 48 tracks of 20 regions, each track on its own 24-bit
// stereo 48 kHz file, beside a plain copy of the same audio bytes through the
// file layer: the trim's throughput and what its region walk, peak data and
// session save and reopen cost over the bare copy.
#include <benchmark/benchmark.h>

#include "bench/bench_wave.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "app/program_resources.h"
#include "platform/base/handles.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "views/multitrack.h"

namespace {

// Compares SaveAndTrimSession with a bare read and write loop over the same number of bytes, so
// that the two MB/s counters can be set side by side. The first call of session() makes the wave
// files, regions, entries and saved song, and both benchmarks then share them. Each trim pass
// first reopens the song and deletes the results of the pass before, with the clock stopped. The
// copy needs just the wave files, and its opening, closing and deleting of files is timed along
// with the data.
constexpr std::int32_t kTracks = 48;
constexpr std::int32_t kRegionsPerTrack = 20;
constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFileFrames = 10 * kRate;   // 10 s files: 48 of 10 minutes would not fit the disk
constexpr std::uint32_t kRegionFrames = kRate * 4 / 10;  // 8 of each file's 10 s are used
// Two channels of three bytes each.
constexpr std::uint32_t kFrameBytes = 6;

struct TrimSession {
    std::string folder;
    std::string song;
    std::vector<std::string> waves;
    std::vector<std::uint8_t> ioBuffer = std::vector<std::uint8_t>(sessionIoBufferSize);
    TrimSession() {
        char pattern[] = "/tmp/zvbenchXXXXXX";
        folder = mkdtemp(pattern);
        // The global points into this object's vector, so it is set before any session file is
        // written and cleared in the destructor before the vector goes.
        sessionIoBuffer = ioBuffer.data();
        prefs.autoEdlUndo = 0;
        // Answers every abort poll with zero, so no user input is consulted during a run.
        pollUserAbort = [] { return 0; };
        sessionSampleRate = kRate;
        InitEditSystem();
        confirmSuppressCount = 1;
        // Held above zero while the 960 entries go in and lowered again afterwards; the two steps
        // must stay paired.
        ++redrawBatchDepth;
        for (std::int32_t t = 0; t < kTracks; ++t) {
            const std::string wave = plat::programPathFromHostPath(folder + "/track" + std::to_string(t) + ".wav");
            WriteBenchWaveAs(wave, kFileFrames, 7, kRate);
            waves.push_back(wave);
            for (std::int32_t r = 0; r < kRegionsPerTrack; ++r) {
                std::int32_t region = -1;
                // Starts are 24000 frames apart and a region is 19200 long, which leaves 4800
                // unused frames after each one. The last region runs from 456000 to 475200, inside
                // the file's 480000.
                const std::uint32_t start = std::uint32_t(r) * (kFileFrames / kRegionsPerTrack);
                CreateRegion(wave.c_str(), nullptr, start, start + kRegionFrames, -1, &region);
                // The entry sits on the track at the same position its region has in the file, so
                // the gaps between regions are gaps on the track too.
                AddMtEntry(0, t, start, region, 0, 0, 0, 0, 0, -1, -1, -1, 1);
            }
        }
        --redrawBatchDepth;
        confirmSuppressCount = 0;
        song = plat::programPathFromHostPath(folder + "/Song.edl");
        WriteSessionFile(song.c_str(), 1, 0, -1, -1);
    }
    ~TrimSession() {
        FreeEditSystem();
        sessionIoBuffer = nullptr;
        std::filesystem::remove_all(folder);
    }
};

TrimSession& session() {
    static TrimSession s;
    return s;
}

// 48 tracks * 20 regions * 19200 frames * 6 bytes = 110,592,000 bytes per pass, counting the audio
// inside regions and not the gaps or headers.
constexpr double kCopiedBytes = double(kTracks) * kRegionsPerTrack * kRegionFrames * kFrameBytes;

void BM_SaveAndTrim(benchmark::State& state) {
    TrimSession& s = session();
    const std::string trimmed = plat::programPathFromHostPath(s.folder + "/Song_Trim.edl");
    for (auto _ : state) {
        state.PauseTiming();
        sessionModified = 0;
        ReadSessionFile(s.song.c_str());
        for (const std::string& w : s.waves) {
            std::string t = w;
            // Puts the suffix before the four characters of ".wav", so track0.wav becomes
            // track0_Trim.wav.
            t.insert(t.size() - 4, "_Trim");
            plat::deleteFile(t);
        }
        plat::deleteFile(trimmed);
        // The button and the path are queued anew for each pass, before the clock resumes, so that
        // they are waiting when the trim starts.
        plat::queueMessageBoxButton(6);
        plat::queueDialogPath(trimmed);
        state.ResumeTiming();
        SaveAndTrimSession(0);
    }
    // The counter takes the bytes of one pass and the library scales them by the number of
    // iterations; with UseRealTime the rate is per second of wall time, which includes waiting for
    // the disk.
    state.counters["MB/s"] = benchmark::Counter(kCopiedBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["regions"] = double(regionCount);
}
BENCHMARK(BM_SaveAndTrim)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same bytes read and written through the file layer in 1 MB blocks.
void BM_PlainCopyOfTheSameBytes(benchmark::State& state) {
    TrimSession& s = session();
    std::vector<std::uint8_t> block(1 << 20);
    // 2,304,000 bytes per file, read in one run from the file's start, so the amount matches the
    // regions' audio although the bytes are not picked from the regions' positions. It takes two
    // full 1 MB blocks and one of 206,848 bytes.
    const std::uint64_t perFile = std::uint64_t(kRegionsPerTrack) * kRegionFrames * kFrameBytes;
    for (auto _ : state) {
        for (const std::string& w : s.waves) {
            const std::string out = w + ".copy";
            plat::FileH in = plat::createFile(w, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
            plat::FileH to = plat::createFile(out, plat::kGenericWrite, 0, plat::kCreateAlways, 0);
            for (std::uint64_t done = 0; done < perFile;) {
                const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(block.size(), perFile - done));
                std::uint32_t got = 0, put = 0;
                plat::readFile(in, block.data(), n, &got);
                plat::writeFile(to, block.data(), got, &put);
                // A read that yields nothing would leave done unchanged and the loop endless, so
                // it ends the file here.
                if (got == 0) break;
                done += got;
            }
            plat::closeHandle(in);
            plat::closeHandle(to);
            plat::deleteFile(out);
        }
    }
    state.counters["MB/s"] = benchmark::Counter(kCopiedBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainCopyOfTheSameBytes)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
