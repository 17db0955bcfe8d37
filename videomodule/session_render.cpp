// The session render to a DV AVI file: the module arms a graph of two push
// sources (DV video, PCM audio) into the AVI multiplexer and asks the host to
// render; the host's mix then arrives buffer by buffer and each frame's worth
// of audio goes out with the video frame at that position. The render's words
// are guarded by the module lock: the engine's start and stop commands hold
// it, and so does each buffer's pass on the mix thread.
#include "videomodule/session_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/fs/file.h"
#include "platform/media/system_filters.h"
#include "platform/ui/paint.h"
#include "videomodule/file_graphs.h"
#include "videomodule/frame_rings.h"
#include "videomodule/graph_services.h"
#include "videomodule/media_files.h"
#include "videomodule/media_jobs.h"
#include "videomodule/module_dialogs.h"
#include "videomodule/module_startup.h"
#include "videomodule/own_filters.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"

namespace ocellar {

RenderState render;

namespace {

struct RenderGraph {
    plat::FilterGraph* graph = nullptr;
    plat::MediaControl* control = nullptr;
    plat::BaseFilter* video = nullptr;  // own filters: counted
    plat::BaseFilter* audio = nullptr;
    OutputsSaved outputs;
    std::int32_t savedGrabbing = 0;
    std::int32_t savedResolution = 0;
    bool refused = false;  // the graph refused a frame: the file can take no more
};
RenderGraph renderGraph;

// A delivery the graph refused stops the render's feeding; the render is
// reported as failed when it is released.
void NoteDelivery(plat::HResult hr) {
    if (plat::failed(hr)) renderGraph.refused = true;
}

void ReleaseRenderGraph() {
    RenderGraph& r = renderGraph;
    // The last frames' audio is still queued when the host stops the engine.
    if (r.audio) NoteDelivery(DrainSourceQueue(r.audio));
    // The stop writes the index and the headers; a file with no room left
    // for them stays as it is, readable without them, and is reported too.
    if (r.control) NoteDelivery(r.control->stop());
    const bool refused = std::exchange(r.refused, false);
    plat::releaseAndClear(r.control);
    plat::releaseAndClear(r.graph);
    plat::releaseAndClear(r.video);
    plat::releaseAndClear(r.audio);
    const bool wasArmed = dvRenderArmed.exchange(0) != 0;
    if (!wasArmed) return;
    grabbingEnabled.store(r.savedGrabbing);
    if (r.savedResolution != 0 && r.savedResolution != viewerPrefs.dvDecoderResolution) SetDecoderResolution(r.savedResolution);
    RestoreOutputs(r.outputs);
    if (refused) ShowWarning("Trouble Writing File!");
}

bool BuildRenderGraph(std::int32_t dvType, const std::string& path) {
    RenderGraph& r = renderGraph;
    const bool pal = viewerSettings.dvOutputFormat == 2;
    plat::BaseFilter *aviMux = nullptr, *writer = nullptr, *dvMux = nullptr;  // the graph's
    if (CreateFilterGraph(&r.graph) != 0 || AddAviWriter(r.graph, path, &aviMux, &writer) != 0 ||
        AddScSrcFilter(r.graph, &r.video) != 0)
        return false;
    SetSourceFormat(r.video, nullptr, pal ? kSourcePalDv : kSourceNtscDv, 720, pal ? 576 : 480);
    plat::BaseFilter* mux = aviMux;
    if (dvType == 1) {
        if (AddFilterByClsid(r.graph, plat::kClsidDvMux, "DV Mux Filter", &dvMux) != 0 ||
            ConnectPins(r.graph, plat::kMediaTypeAny, dvMux, aviMux) != 0)
            return false;
        mux = dvMux;
    }
    if (ConnectPins(r.graph, plat::kMediaTypeVideo, r.video, mux) != 0 || AddScSrcFilter(r.graph, &r.audio) != 0) return false;
    SetSourceFormat(r.audio, nullptr, kSourcePcm, 0, 0);
    SetSourceQueue(r.audio, 1, 1, 8);
    if (ConnectPins(r.graph, plat::kMediaTypeAudio, r.audio, mux) != 0) return false;
    void* p = nullptr;
    if (plat::failed(r.graph->queryInterface(plat::MediaControl::kIid, &p))) return false;
    r.control = static_cast<plat::MediaControl*>(p);
    ClearSyncSource(r.graph);
    ResetFrameRings();
    const double fps = framesPerSecond.load() > 0.0 ? framesPerSecond.load() : 29.97;
    const std::int64_t f = std::int64_t(1e7 / fps);
    SetSampleTimes(r.video, 0, f, f);
    SetSampleTimes(r.audio, 0, f, f);
    render.fill = 0;
    return plat::succeeded(r.control->run());
}

// Hands frame bytes of audio and the current frame's picture to the graph,
// then moves on to the next frame. The sound goes first and its queue is
// drained before the picture follows, so a file that fills holds no picture
// without its sound.
void DeliverRenderFrame(std::int32_t frameBytes) {
    RenderState& s = render;
    if (renderGraph.audio && !renderGraph.refused) {
        NoteDelivery(DeliverSampleBuffer(renderGraph.audio, s.audio.data(), frameBytes));
        if (!renderGraph.refused) NoteDelivery(DrainSourceQueue(renderGraph.audio));
    }
    if (!renderGraph.refused) PushFrameToDvRender(std::uint32_t(s.currentFrame));
    ++s.currentFrame;
    SeekTimelineFrame(std::uint32_t(s.currentFrame), true);
    s.fill -= frameBytes;
    std::memmove(s.audio.data(), s.audio.data() + frameBytes, std::size_t(s.fill));
    s.delivered += s.forFrame;
    s.accumulator += s.step;
    s.forFrame = std::int32_t(std::trunc(s.accumulator)) - std::int32_t(s.delivered);
}

}  // namespace

std::int32_t StartSessionRender(std::int32_t dvType) {
    {
        ModuleHold hold(moduleLock);
        if (seqCount() == 0) return 1;
    }
    std::string path;
    if (SaveModuleFileDialog("Set Video Destination File", "All Files  *.*\0*.*\0\0", 1, ".avi", "", "", path) == 0)
        return 1;
    if (PrepareDestination(path, false) != 0) return 1;
    ModuleHold hold(moduleLock);
    ReleaseRenderGraph();
    RenderGraph& r = renderGraph;
    SwitchOutputsOff(r.outputs);
    r.savedResolution = viewerPrefs.dvDecoderResolution;
    if (r.savedResolution != 1000) SetDecoderResolution(1000);
    render.dvType = dvType;
    // Making the black frame runs its encoder through the DV ring: done while
    // the render's frames fill the ring, it would take the first one's place.
    EnsureBlackDvFrame();
    if (!BuildRenderGraph(dvType, path)) {
        dvRenderArmed.store(1);  // so the release gives back what was saved
        r.savedGrabbing = grabbingEnabled.load();
        ReleaseRenderGraph();
        ShowWarning("Trouble Building Render Graph!");
        return 1;
    }
    r.savedGrabbing = grabbingEnabled.exchange(1);
    dvRenderArmed.store(1);
    // Request 1 with 1 asks the host to render the session.
    PostRequest(kRequestPrescan, 1);
    return 0;
}

std::int32_t BeginSessionRender(std::int32_t start, std::int32_t end) {
    RenderState& s = render;
    s.firstFrame = SamplesToFrames(start);
    s.lastFrame = SamplesToFrames(end);
    if (frameWindow != plat::kNoHandle) plat::invalidateRect(frameWindow, nullptr, false);
    entryLookupStale = 1;
    SeekTimelineFrame(std::uint32_t(s.firstFrame), true);
    s.currentFrame = s.firstFrame;
    s.fill = 0;
    const double fps = framesPerSecond.load() > 0.0 ? framesPerSecond.load() : 29.97;
    s.step = (1000.0 / fps) * double(sampleRate) * 0.001;
    s.accumulator = s.step;
    s.delivered = 0;
    s.forFrame = std::int32_t(std::trunc(s.step));
    // Room for the largest host buffer and one frame beside it.
    s.audio.assign(std::size_t(std::max(maxBufferBytes, 0)) + std::size_t(4 * (s.forFrame + 1)), 0);
    return 0;
}

std::int32_t RenderAudioBuffer(void* buffer) {
    ModuleHold hold(moduleLock);
    RenderState& s = render;
    if (dvRenderArmed.load() == 0 || renderGraph.refused || !callBlock || !buffer) return 0;
    // A stereo frame of the host's samples: the audio source's block.
    const std::int32_t frameSize = 2 * std::max(callBlock->bytesPerSample, 1);
    const std::int32_t room = std::int32_t(s.audio.size()) - s.fill;
    const std::int32_t bytes = std::clamp(callBlock->bufferBytes & ~3, 0, std::max(room, 0));
    std::memcpy(s.audio.data() + s.fill, buffer, std::size_t(bytes));
    s.fill += bytes;
    // Every complete frame, so the buffer never grows beyond one frame.
    while (s.currentFrame < s.lastFrame && s.forFrame > 0 && s.fill >= frameSize * s.forFrame && !renderGraph.refused)
        DeliverRenderFrame(frameSize * s.forFrame);
    if (s.currentFrame >= s.lastFrame && s.fill > 0) {
        const std::int32_t rest = s.fill;
        s.fill = 0;
        if (!renderGraph.audio || renderGraph.refused) return 0;
        const plat::HResult hr = DeliverSampleBuffer(renderGraph.audio, s.audio.data(), rest);
        NoteDelivery(hr);
        return hr;
    }
    return s.fill;
}

void StopSessionRenderIfArmed() {
    ModuleHold hold(moduleLock);
    if (dvRenderArmed.load() == 0 && !renderGraph.graph) return;
    ReleaseRenderGraph();
}

void PushFrameToDvRender(std::uint32_t n) {
    if (dvRenderArmed.load() == 0 || !renderGraph.video) return;
    std::vector<std::uint8_t> frame = DvFrameOf(n);
    const std::size_t bytes = viewerSettings.dvOutputFormat == 2 ? 144000 : 120000;
    if (frame.empty() && blackFrame) frame.assign(blackFrame.get(), blackFrame.get() + bytes);
    if (!frame.empty()) NoteDelivery(DeliverSampleBuffer(renderGraph.video, frame.data(), std::int32_t(frame.size())));
}

std::int32_t StartDvRender() {
    if (!callBlock) return 0;
    return BeginSessionRender(std::int32_t(callBlock->startPosition), std::int32_t(callBlock->endPosition));
}
void FinishDvRender() { StopSessionRenderIfArmed(); }
std::int32_t FeedDvRenderAudio(void* buffer) { return RenderAudioBuffer(buffer); }

}  // namespace ocellar
