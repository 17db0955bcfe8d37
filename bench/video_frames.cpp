// The video module's frame paths on a 720 x 480 MPEG-4 clip made with the
// ffmpeg tool: frames in stream order and with a forced seek each, the same
// shown on the display window through the primary surface, a frame through
// the DV encoder, a frame of a file graph with its grab-and-encode chain
// (decode, grab, DV encode of the grabbed picture), and one frame's RGB 32 to
// YUY2 conversion. The frame period they are held against is 33.37 ms
// (29.97 fps): "period_share" is each frame's wall time over it.
//
// Pictures are decoded and encoded on the graphs' threads as well as the
// caller's, so the figures are wall time, and the encoder's cost depends on
// what it encodes (a noise picture takes it about twice as long as a clip's
// picture): the encode benchmark encodes the clip's own pictures, with the
// noise picture beside it as the encoder's worst case, and the chains count
// the frames they made, so a step that did nothing cannot pass for a fast one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/display/display.h"
#include "platform/media/graph_builder.h"
#include "platform/media/media_seeking.h"
#include "platform/media/system_filters.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "platform/video/multimedia_stream.h"
#include "videomodule/file_graphs.h"
#include "videomodule/frame_display.h"
#include "videomodule/frame_rings.h"
#include "videomodule/graph_services.h"
#include "videomodule/own_filters.h"
#include "videomodule/video_module.h"
#include "videomodule/viewer.h"

namespace {

using namespace ocellar;

constexpr double kFramePeriodSeconds = 1001.0 / 30000.0;

using Clock = std::chrono::steady_clock;

// The timed loop's wall time since start over the frame period, per frame.
void CountPeriodShare(benchmark::State& state, Clock::time_point start) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["period_share"] = benchmark::Counter(seconds / kFramePeriodSeconds, benchmark::Counter::kAvgIterations);
}

std::int32_t NextSerial(const FrameRing& ring) {
    std::lock_guard hold(frameRingLock);
    return ring.nextSerial;
}

const std::string& Clip() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "zv_bench_720x480.mp4").string();
        const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001 "
                                    "-t 4 -c:v mpeg4 -q:v 3 -g 15 -bf 2 " + p;
        return std::system(command.c_str()) == 0 ? p : std::string();
    }();
    return path;
}

// Pictures of the clip's pattern as 24-bit rows, the grabbed pictures' content.
const std::vector<std::uint8_t>& ClipPictures() {
    static const std::vector<std::uint8_t> pictures = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "zv_bench_720x480.bgr").string();
        const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001 "
                                    "-frames:v 8 -f rawvideo -pix_fmt bgr24 " + p;
        std::vector<std::uint8_t> bytes;
        if (std::system(command.c_str()) != 0) return bytes;
        bytes.resize(std::filesystem::file_size(p));
        if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
            std::fclose(f);
        }
        return bytes;
    }();
    return pictures;
}

struct OpenClip {
    plat::DirectDraw* draw = nullptr;
    FileMediaRecord r;
    bool ok = false;
    OpenClip() {
        plat::comInitialize();
        plat::startVideoLayer();
        plat::directDrawCreate(nullptr, &draw);
        plat::SurfaceDesc desc;
        if (Clip().empty() ||
            BuildStreamFileGraph(Clip(), draw, nullptr, &desc, &r.graph, &r.stream, &r.surface, &r.sample, false) != 0)
            return;
        r.framesPerSecond = 29.97;
        r.seekByFrames = 0;
        ClearSyncSource(r.graph);
        ok = plat::succeeded(r.stream->setState(plat::kStreamStateRun));
    }
    ~OpenClip() {
        ReleaseFileGraph(r);
        if (draw) draw->release();
    }
};

// Frames in stream order, from the start again after 110 of them; show()
// after each.
template <class Show>
void inStreamOrder(benchmark::State& state, FileMediaRecord& r, Show show) {
    std::int32_t v = 0;
    SeekAndUpdate(r, 0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        if (++v >= 110) {
            SeekAndUpdate(r, 0);
            v = 0;
        } else if (UpdateNext(r) != 0) {
            return state.SkipWithError("update failed");
        }
        show();
    }
    CountPeriodShare(state, start);
}

// A forced seek each, all over the clip, most frames not key frames.
template <class Show>
void withForcedSeeks(benchmark::State& state, FileMediaRecord& r, Show show) {
    std::int32_t v = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        v = (v + 7) % 110;
        if (SeekAndUpdate(r, v) != 0) return state.SkipWithError("seek failed");
        show();
    }
    CountPeriodShare(state, start);
}

void BM_FrameInStreamOrder(benchmark::State& state) {
    OpenClip c;
    if (!c.ok) return state.SkipWithError("no clip");
    inStreamOrder(state, c.r, [] {});
}
BENCHMARK(BM_FrameInStreamOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameWithForcedSeek(benchmark::State& state) {
    OpenClip c;
    if (!c.ok) return state.SkipWithError("no clip");
    withForcedSeeks(state, c.r, [] {});
}
BENCHMARK(BM_FrameWithForcedSeek)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clip opened against the module's own primary surface, with a display
// window of the clip's size on the (headless) screen.
struct ShownClip {
    plat::WindowH window = plat::kNoHandle;
    FileMediaRecord r;
    bool ok = false;
    ShownClip() {
        plat::comInitialize();
        setenv("ZV_DISPLAY", "headless", 0);
        if (!plat::startDisplay() || Clip().empty()) return;
        plat::WindowClass wc;
        wc.proc = plat::defWindowProc;
        wc.className = "ZV_BENCH_DISPLAY";
        plat::registerClass(wc);
        window = plat::createWindow(0, wc.className, "", plat::kStylePopup | plat::kStyleVisible, 40, 40, 720, 480,
                                    plat::kNoHandle, 0, plat::kNoHandle, nullptr);
        if (window == plat::kNoHandle || CreatePrimarySurface(window, window) != 0) return;
        plat::SurfaceDesc desc;
        if (BuildStreamFileGraph(Clip(), display.draw, &display.primaryDesc, &desc, &r.graph, &r.stream, &r.surface,
                                 &r.sample, false) != 0)
            return;
        r.framesPerSecond = 29.97;
        r.seekByFrames = 0;
        ClearSyncSource(r.graph);
        displayWindow = window;
        viewerVisible = 1;
        ok = plat::succeeded(r.stream->setState(plat::kStreamStateRun));
    }
    ~ShownClip() {
        viewerVisible = 0;
        displayWindow = plat::kNoHandle;
        ReleaseFileGraph(r);
        ReleaseDisplayObjects();
        if (window != plat::kNoHandle) plat::destroyWindow(window);
        plat::stopDisplay();
    }
};

void BM_SeekAndShowInStreamOrder(benchmark::State& state) {
    ShownClip c;
    if (!c.ok) return state.SkipWithError("no clip or display");
    inStreamOrder(state, c.r, [&c] { BlitToDisplay(c.r.surface, 720, 480); });
}
BENCHMARK(BM_SeekAndShowInStreamOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeekAndShowForced(benchmark::State& state) {
    ShownClip c;
    if (!c.ok) return state.SkipWithError("no clip or display");
    withForcedSeeks(state, c.r, [&c] { BlitToDisplay(c.r.surface, 720, 480); });
}
BENCHMARK(BM_SeekAndShowForced)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 720 x 480 picture through the DV encoder into the DV ring: the clip's
// pictures in turn (argument 0) or one noise picture (1).
void BM_DvEncodeFrame(benchmark::State& state) {
    plat::comInitialize();
    plat::startVideoLayer();
    plat::FilterGraph* g = nullptr;
    CreateFilterGraph(&g);
    plat::BaseFilter *src = nullptr, *sink = nullptr, *enc = nullptr;
    AddScSrcFilter(g, &src);
    AddScSnkFilter(g, &sink);
    SetSourceFormat(src, nullptr, kSourceRgb24, 720, 480);
    for (FrameRing* ring : {&dvRing, &grabRing})
        for (auto& slot : ring->slots) slot.reset(new std::uint8_t[kRingSlotBytes]);
    grabbingEnabled.store(1);
    const bool ok = AddFilterByClsid(g, plat::kClsidDvVideoEnc, "DV Video Encoder Filter", &enc) == 0 &&
                    ConnectPinsSmart(g, plat::kMediaTypeAny, src, enc) == 0 &&
                    ConnectPins(g, plat::kMediaTypeAny, enc, sink) == 0;
    void* p = nullptr;
    g->queryInterface(plat::MediaControl::kIid, &p);
    auto* control = static_cast<plat::MediaControl*>(p);
    constexpr std::size_t kPicture = 720 * 480 * 3;
    std::vector<std::uint8_t> pictures = ClipPictures();
    if (state.range(0) == 1) {
        pictures.assign(kPicture, 0);
        for (std::size_t i = 0; i < pictures.size(); ++i) pictures[i] = std::uint8_t(i * 31 + (i >> 9));
    }
    if (pictures.size() < kPicture) state.SkipWithError("no pictures");
    else if (!ok || plat::failed(control->run())) state.SkipWithError("no encoder chain");
    const std::int32_t first = NextSerial(dvRing);
    std::size_t at = 0;
    std::int64_t frames = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        if (plat::failed(DeliverSampleBuffer(src, pictures.data() + at, std::int32_t(kPicture)))) {
            state.SkipWithError("delivery failed");
            break;
        }
        at = (at + kPicture) % (pictures.size() / kPicture * kPicture);
        ++frames;
    }
    CountPeriodShare(state, start);
    if (NextSerial(dvRing) - first != frames) state.SkipWithError("a picture gave no DV frame");
    control->stop();
    control->release();
    src->release();
    sink->release();
    g->release();
    grabbingEnabled.store(0);
}
BENCHMARK(BM_DvEncodeFrame)->ArgName("noise")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrabAndEncodeFrame(benchmark::State& state) {
    plat::comInitialize();
    plat::startVideoLayer();
    for (FrameRing* ring : {&dvRing, &grabRing})
        for (auto& slot : ring->slots) slot.reset(new std::uint8_t[kRingSlotBytes]);
    // The primary surface wants a window to cooperate with.
    plat::WindowClass wc;
    wc.proc = plat::defWindowProc;
    wc.className = "ZvBenchHost";
    plat::registerClass(wc);
    hostWindow = plat::createWindow(0, "ZvBenchHost", "", 0, 0, 0, 10, 10, plat::kNoHandle, 0, plat::kNoHandle, nullptr);
    FileMediaRecord r;
    std::snprintf(r.path, sizeof r.path, "%s", Clip().c_str());
    grabbingEnabled.store(1);
    if (Clip().empty() || BuildFileGraph(r) != 0 || !r.encoderSource) {
        ReleaseFileGraph(r);
        return state.SkipWithError("no grab-and-encode chain");
    }
    const std::int32_t grabbedFirst = NextSerial(grabRing), encodedFirst = NextSerial(dvRing);
    std::int64_t frames = 0;
    bool delivered = true;
    inStreamOrder(state, r, [&] {
        // The grabbed picture through the file's DV encoder, as the DV output sends it.
        std::int32_t slot = 0, length = 0;
        {
            std::lock_guard hold(frameRingLock);
            slot = grabRing.lastWritten;
            length = grabRing.lengths[slot];
        }
        delivered = delivered && plat::succeeded(DeliverSampleBuffer(r.encoderSource, grabRing.slots[slot].get(), length));
        ++frames;
    });
    // Each step decoded and grabbed one picture (the first of a restart is
    // the seek's own) and encoded one DV frame.
    if (!delivered || NextSerial(dvRing) - encodedFirst != frames || NextSerial(grabRing) - grabbedFirst < frames)
        state.SkipWithError("a step grabbed or encoded nothing");
    grabbingEnabled.store(0);
    ReleaseFileGraph(r);
    ReleaseDisplayObjects();
    plat::destroyWindow(hostWindow);
    hostWindow = plat::kNoHandle;
}
BENCHMARK(BM_GrabAndEncodeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rgb32ToYuy2Frame(benchmark::State& state) {
    std::vector<std::uint8_t> in(720 * 480 * 4), out(720 * 480 * 2);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::uint8_t(i * 13);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        for (int y = 0; y < 480; ++y) ConvertRow(&in[std::size_t(y) * 2880], kFormatRgb32, &out[std::size_t(y) * 1440], kFormatYuy2, 720);
        benchmark::DoNotOptimize(out.data());
    }
    CountPeriodShare(state, start);
}
BENCHMARK(BM_Rgb32ToYuy2Frame)->Unit(benchmark::kMillisecond);

}  // namespace
