// A whole MultiTrack redraw (DrawMultiTrackView (1, 1)) of 48 visible input
// rows on a 1920 x 1800 desktop with 100 one-second entries a track, 4800
// boxes in view: wave display off, waveforms from peak files, from the
// regions' peak caches, and at 128 samples a pixel from the audio; with 1000
// entries a track, most past the right edge; and a one-row scroll. A frame of
// 60 Hz is 16.7 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/startup.h"
#include "engine/region_cache.h"
#include "platform/base/memory.h"
#include "platform/fs/paths.h"
#include "platform/ui/metrics.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "views/multitrack.h"

namespace fs = std::filesystem;

namespace {

// Times the MultiTrack view's drawing over a program started headless with one generated tone.
// Session does the setup once, on first use, and sets ready only if every step succeeded and at
// least 48 rows fit; otherwise the benchmarks skip with an error. Every entry refers to the same
// region, so switching that region's peak cache changes the waveform source for the whole view.
// Each benchmark fills the entry lists and sets the view's globals before its loop, because
// earlier runs leave their own values there.
constexpr std::uint32_t kRate = 44100;

// Appends the low bytes of v, least significant first, as WAVE files store numbers: 44100 in two
// bytes becomes 44 AC in hex.
void put(std::vector<std::uint8_t>& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// One second of a 16-bit mono tone as a WAVE file.
std::string writeTone(const fs::path& dir) {
    std::vector<std::uint8_t> b;
    const std::uint32_t data = kRate * 2;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of header plus 88200 of samples,
    // for a file of 88244 bytes.
    put(b, 36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(b, 16, 4);
    put(b, 1, 2);
    put(b, 1, 2);
    put(b, kRate, 4);
    put(b, kRate * 2, 4);
    put(b, 2, 2);
    put(b, 16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(b, data, 4);
    // The peak of 20000 stays inside the 16-bit range, and a step of 0.03 radians a sample gives a
    // tone of about 211 Hz.
    for (std::uint32_t i = 0; i < kRate; ++i) put(b, std::uint16_t(std::int16_t(20000 * std::sin(i * 0.03))), 2);
    const fs::path p = dir / "tone.wav";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return plat::programPathFromHostPath(p.string());
}

struct Session {
    bool ready = false;
    std::int32_t region = -1;
    std::uint32_t peakSlot = 0;

    Session() {
        // The final 0 keeps a value already set in the environment, so a caller can choose another
        // display or audio driver.
        setenv("ZV_DISPLAY", "headless", 0);
        setenv("ZV_AUDIO", "null", 0);
        plat::setScreenSize({1920, 1800});
        screenBitsPerPixelForTest = 32;
        plat::setPhysicalMemoryForTest(4000000000ull, 4000000000ull);
        platformIdForTest = 3;
        if (InitApplication() != 0) return;
        const fs::path dir = fs::temp_directory_path() / ("zv_mtbench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::int32_t file = FindOrAddSoundFile(writeTone(dir).c_str(), 1);
        if (file < 0) return;
        if (CreateRegion(soundFileTable[file].path, "Tone", 0, kRate, -1, &region) != 0) return;
        // The region's peak cache: the peak file's bytes in memory.
        std::ifstream in(dir / "tone.wpd", std::ios::binary);
        std::vector<char> peaks((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The block is handed to the region cache and not freed here; the slot returned is what
        // redraw later puts in the region.
        auto* block = static_cast<std::uint8_t*>(std::malloc(peaks.size()));
        std::memcpy(block, peaks.data(), peaks.size());
        peakSlot = StoreRegionCacheBlock(block, std::uint32_t(peaks.size()));
        plat::showWindow(mtView.hwnd, plat::kShowShow);
        const std::int32_t height = thickFrameHeight + 48 * mtView.rowHeight + mtView.rulerHeight + mtView.rowsTopY;
        plat::moveWindow(mtView.hwnd, 0, 0, 1920, height, false);
        // Laid out after the resize, so that the row count tested next belongs to the new height.
        LayoutMultiTrackWindow(nullptr);
        ready = mtView.visibleRows >= 48;
    }
    void fill(std::int32_t perTrack) {
        for (std::int32_t t = 0; t < kInputTracks; ++t) {
            // One slot more than the entries, for the end marker written after them.
            GrowEditTable(kEditTableMtEntries, std::uint32_t(perTrack + 1), 0, t);
            for (std::int32_t i = 0; i < perTrack; ++i) {
                MtEntry e{};
                e.type = kStateMtEntry;
                e.region = region;
                // Entries follow each other without gaps: entry 2 runs from 88200 to 132300.
                e.start = std::uint32_t(i) * kRate;
                e.end = e.start + kRate;
                e.variSpeed = e.offset = e.reverse = -1;
                mtEntryLists[0][t][i] = e;
            }
            mtEntryLists[0][t][perTrack].type = kTableEnd;
            mtEntryCount[0][t] = perTrack;
        }
    }
};

Session& session() {
    static Session s;
    return s;
}

// At 4096 samples a pixel, 1920 pixels span about 178 seconds, so 100 one-second entries fit and
// most of 1000 do not. At 128 the same width spans under 6 seconds, so only a few entries a row
// are in view.
void redraw(benchmark::State& state, std::int32_t wave, std::uint32_t spp, bool peakCache, std::int32_t perTrack) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("the view did not start");
        return;
    }
    s.fill(perTrack);
    // Written in both cases, since the region is shared and would otherwise keep the slot from an
    // earlier run; 0 means no cache.
    regionTable[s.region].peakCache = peakCache ? s.peakSlot : 0;
    waveDisplay = wave;
    mtView.samplesPerPixel = spp;
    mtView.originSample = 0;
    mtView.topRow = 0;
    for (auto _ : state) DrawMultiTrackView(1, 1);
}

void BM_WaveDisplayOff(benchmark::State& s) { redraw(s, 0, 4096, false, 100); }
void BM_FromPeakFiles(benchmark::State& s) { redraw(s, 1, 4096, false, 100); }
void BM_FromRegionPeakCaches(benchmark::State& s) { redraw(s, 1, 4096, true, 100); }
void BM_FromAudioAt128(benchmark::State& s) { redraw(s, 1, 128, false, 100); }
void BM_ThousandEntriesATrack(benchmark::State& s) { redraw(s, 1, 4096, false, 1000); }

void BM_OneRowScroll(benchmark::State& state) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("the view did not start");
        return;
    }
    s.fill(100);
    waveDisplay = 1;
    mtView.samplesPerPixel = 4096;
    mtView.topRow = 0;
    // One full draw outside the loop, so that the first scroll starts from a drawn view.
    DrawMultiTrackView(1, 1);
    bool down = true;
    for (auto _ : state) {
        // The top row changes before the matching shift is called, and it swings between 0 and 1,
        // so it never drifts however many iterations run.
        mtView.topRow += down ? 1 : -1;
        if (down) ShiftMtRowsDown();
        else ShiftMtRowsUp();
        down = !down;
    }
}

BENCHMARK(BM_WaveDisplayOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromPeakFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromRegionPeakCaches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromAudioAt128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandEntriesATrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRowScroll)->Unit(benchmark::kMillisecond);

}  // namespace
