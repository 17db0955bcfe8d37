// A full SoundFile waveform redraw (RedrawSoundFileWaveform (0)) of a 1600-pixel
// view of a 10-minute 48 kHz 24-bit stereo file: from the samples at 1 and 255
// samples per pixel, from the peak file at 256 and 65536.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_resources.h"
#include "app/startup.h"
#include "platform/base/handles.h"
#include "platform/base/memory.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"
#include "session/sample_formats.h"
#include "session/sound_files.h"
#include "views/soundfile.h"

namespace fs = std::filesystem;

namespace {

// Measures RedrawSoundFileWaveform at four zoom levels on one window and one generated file. The
// first call of view() starts the application without a screen, writes the wave file, sizes the
// window and opens the file; later calls reuse it. Each benchmark goes through redraw(), which
// sets the zoom and origin directly in sfView before its loop, so the order of the benchmarks does
// not matter to those settings.
constexpr std::uint32_t kFrames = 48000u * 600u;
// 196,608 bytes, or 32,768 whole frames of 6 bytes, so repeating the block never splits a frame.
constexpr std::uint32_t kBlock = 0x30000;

struct View {
    // Stays false if start-up, opening or layout fails; redraw() checks it before touching the
    // view.
    bool ready = false;
    fs::path dir;
    View() {
        // The last argument of zero keeps a value already set in the environment, so a run can
        // still choose another display or audio driver.
        setenv("ZV_DISPLAY", "headless", 0);
        setenv("ZV_AUDIO", "null", 0);
        plat::setScreenSize({1920, 1080});
        screenBitsPerPixelForTest = 32;
        plat::setPhysicalMemoryForTest(4000000000ull, 4000000000ull);
        platformIdForTest = 3;
        if (InitApplication() != 0) return;
        dir = fs::temp_directory_path() / ("zv_sfbench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string wave = plat::programPathFromHostPath((dir / "Ten.wav").string());
        plat::FileH h = plat::createFile(wave, plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
        SoundFileInfo info{};
        info.handle = h;
        info.formatCode = kFormat24In3Stereo;
        info.sampleRate = 48000;
        WriteWaveHeader(&info);
        plat::setFilePointer(h, 0, plat::kFileEnd, nullptr);
        std::vector<std::uint8_t> block(kBlock);
        std::uint32_t seed = 1;
        // Takes the top byte of a generator that wraps at 32 bits. The fixed seed gives the same
        // noise on every run.
        for (auto& b : block) b = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        // 172,800,000 bytes in all: 878 full blocks, then one of 178,176 bytes.
        for (std::uint64_t left = std::uint64_t(kFrames) * 6; left > 0;) {
            std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(left, kBlock)), done = 0;
            plat::writeFile(h, block.data(), n, &done);
            left -= n;
        }
        // The header was written before any samples existed, so it is fixed up once the data is
        // complete and before the file is opened for viewing.
        FixWaveHeader(h);
        plat::closeHandle(h);
        plat::moveWindow(sfView.hwnd, 0, 0, sfView.waveLeft + 1600 + thickFrameWidth, 500, false);
        plat::showWindow(sfView.hwnd, plat::kShowShow);
        LayoutSoundFileWindow(nullptr);
        // The width is checked as well because the timings are meant for exactly 1600 pixels, and
        // the layout decides what the waveform area really gets.
        ready = OpenSoundFile(wave.c_str(), 0, 1) == 0 && sfView.waveRect.width() == 1600;
    }
    ~View() { fs::remove_all(dir); }
};

View& view() {
    static View v;
    return v;
}

void redraw(benchmark::State& state, std::uint32_t samplesPerPixel) {
    View& v = view();
    if (!v.ready) {
        state.SkipWithError("the view did not open its file");
        return;
    }
    sfView.pixelsPerSample = 0;
    sfView.samplesPerPixel = samplesPerPixel;
    // Starts at frame 7,200,000, 150 seconds in; at 256 samples per pixel the view then spans
    // 409,600 frames.
    sfView.originSample = kFrames / 4;
    for (auto _ : state) RedrawSoundFileWaveform(0);
}

void BM_FromSamplesAt1(benchmark::State& s) { redraw(s, 1); }
// One below the next case, so the pair shows the cost on either side of the change from samples to
// peaks.
void BM_FromSamplesAt255(benchmark::State& s) { redraw(s, 255); }
void BM_FromPeaksAt256(benchmark::State& s) { redraw(s, 256); }
void BM_FromPeaksAt65536(benchmark::State& s) { redraw(s, 65536); }

}  // namespace

BENCHMARK(BM_FromSamplesAt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromSamplesAt255)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromPeaksAt256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromPeaksAt65536)->Unit(benchmark::kMillisecond);
