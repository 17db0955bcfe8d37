// FireWire and analog capture: the capture graphs, the writer loop and the
// controls.
#include "videomodule/capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/object.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/media/devices.h"
#include "platform/media/system_filters.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "videomodule/file_graphs.h"
#include "videomodule/frame_display.h"
#include "videomodule/frame_rings.h"
#include "videomodule/graph_services.h"
#include "videomodule/media_jobs.h"
#include "videomodule/module_dialogs.h"
#include "videomodule/module_startup.h"
#include "videomodule/own_filters.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"
#include "videomodule/viewer_windows.h"

namespace ocellar {

std::atomic<std::int32_t> fireWireCaptureActive{0};
std::atomic<std::int32_t> analogCaptureActive{0};
std::atomic<std::int32_t> captureState{kCapturePaused};
std::atomic<std::uint32_t> captureNextFrame{0};
std::atomic<std::uint32_t> captureStopFrame{kNoStopFrame};
std::atomic<std::int32_t> captureStopInFileFrames{0};
std::atomic<std::uint32_t> framesWritten{0};
std::atomic<std::int32_t> lastDeliveredSlot{0};
std::atomic<std::uint32_t> takeStartFrame{0};
std::atomic<std::int32_t> takeInPosition{-1};
std::atomic<std::int32_t> takeOutPosition{-1};
std::atomic<std::uint32_t> audioNextChunk{0};
std::atomic<std::uint32_t> audioFramesDone{0};
std::string captureFilePath;

namespace {

// The capture graph; made and released on the user-interface thread, or by
// the writer loop when a take ends or a frame is refused, never both at once.
// What such a release leaves to do is the user-interface thread's.
struct CaptureGraph {
    plat::FilterGraph* graph = nullptr;
    plat::MediaControl* control = nullptr;
    plat::VideoWindow* window = nullptr;
    plat::BaseFilter* grabber = nullptr;  // own filters: counted
    plat::BaseFilter* source = nullptr;
    plat::BaseFilter* counter = nullptr;
    plat::BaseFilter* sink = nullptr;         // the analog audio's, with its source
    plat::BaseFilter* audioSource = nullptr;
    OutputsSaved outputs;
};
CaptureGraph capture;

// The analog audio between the grab ring and the audio source: whole chunks
// go in, one video frame's samples go out. Only the writer loop touches it
// once the capture runs. It holds the largest chunk plus a frame, so a chunk
// always fits once every complete frame has gone.
struct AnalogAudio {
    std::vector<std::uint8_t> buffer;
    std::size_t fill = 0;
    std::size_t lostBytes = 0;  // of chunks overwritten before they were taken; they play as silence
    double step = 0, accumulator = 0;
    std::uint64_t samplesDelivered = 0;
    std::uint32_t samplesForFrame = 0;
};
AnalogAudio analogAudio;
std::atomic<bool> analogWithAudio{false};
constexpr std::uint32_t kAnalogRate = 44100;
constexpr std::uint32_t kAnalogFrameBytes = 4;
constexpr double kAnalogFramesPerSecond = 30;

constexpr char kSaveFilter[] = "All Files  *.*\0*.*\0\0";

void WaitMs(std::int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void FocusViewer() {
    if (frameWindow != plat::kNoHandle) plat::setFocus(frameWindow);
}

void RedrawTransport() {
    if (frameWindow != plat::kNoHandle) plat::invalidateRect(frameWindow, nullptr, false);
}

void PlacePreview(CaptureGraph& c) {
    if (!c.window) return;
    plat::Rect d{0, 0, 0, 0};
    if (displayWindow != plat::kNoHandle) plat::getClientRect(displayWindow, d);
    c.window->putAutoShow(false);
    c.window->putVisible(false);
    std::uint32_t style = 0;
    c.window->getWindowStyle(&style);
    // A child of the display: no caption, border or frame of its own.
    style = (style & ~(plat::kStyleCaption | plat::kStyleBorder | plat::kStyleThickFrame)) | plat::kStyleChild;
    c.window->putWindowStyle(style);
    c.window->putOwner(displayWindow);
    c.window->setWindowPosition(14, 60, d.width() - 28, d.height() - 60);
    c.window->putVisible(true);
}

// False when the file could not be finished: its index or headers found no
// room at the stop. The file stays as it is, readable without them. The
// outputs the capture switched off go to outputs, for the caller to bring back.
bool ReleaseCaptureGraph(CaptureGraph& c, OutputsSaved& outputs) {
    bool finished = true;
    if (c.control) {
        finished = plat::succeeded(c.control->stop());
        WaitMs(200);
    }
    ReleasePreview(c.window);
    plat::releaseAndClear(c.control);
    plat::releaseAndClear(c.graph);
    plat::releaseAndClear(c.grabber);
    // The writer loop takes the sources under the ring lock, so they leave under it.
    plat::BaseFilter *source = nullptr, *audioSource = nullptr;
    {
        std::lock_guard hold(frameRingLock);
        std::swap(source, c.source);
        std::swap(audioSource, c.audioSource);
    }
    plat::releaseAndClear(source);
    plat::releaseAndClear(audioSource);
    plat::releaseAndClear(c.counter);
    plat::releaseAndClear(c.sink);
    FocusViewer();
    fireWireCaptureActive.store(0);
    analogCaptureActive.store(0);
    captureRunning.store(0);
    grabbingEnabled.store(0);
    RedrawTransport();
    outputs = std::exchange(c.outputs, OutputsSaved{});
    return finished;
}

// What a stop leaves after the graph's release: the outputs back and the
// frame shown again when the release was this stop's, "Trouble Writing File!",
// and a take's clip.
struct StopRemainder {
    bool released = false;
    OutputsSaved outputs;
    bool trouble = false;
    bool take = false;
    std::int32_t in = 0, out = 0, at = -1;
};

// The remainder rides in the message whole: the take's frames in the first
// word, its place and the flags in the second.
static_assert(sizeof(plat::WParam) >= 8 && sizeof(plat::LParam) >= 8);
constexpr std::uint64_t kLeftReleased = 1, kLeftFireWire = 2, kLeftOverlay = 4, kLeftTrouble = 8, kLeftTake = 16;

void PostStopRemainder(const StopRemainder& r) {
    const auto flag = [](bool on, std::uint64_t bit) { return on ? bit : 0; };
    const std::uint64_t flags = flag(r.released, kLeftReleased) | flag(r.outputs.fireWire, kLeftFireWire) |
                                flag(r.outputs.overlay, kLeftOverlay) | flag(r.trouble, kLeftTrouble) |
                                flag(r.take, kLeftTake);
    const std::uint64_t frames = std::uint64_t(std::uint32_t(r.in)) | std::uint64_t(std::uint32_t(r.out)) << 32;
    const std::uint64_t place = std::uint64_t(std::uint32_t(r.at)) | flags << 32;
    plat::postMessage(frameWindow, kMsgCaptureStopped, plat::WParam(frames), plat::LParam(place));
}

StopRemainder StopRemainderOf(plat::WParam w, plat::LParam l) {
    const auto frames = std::uint64_t(w), place = std::uint64_t(l), flags = place >> 32;
    StopRemainder r;
    r.released = (flags & kLeftReleased) != 0;
    r.outputs.fireWire = (flags & kLeftFireWire) != 0;
    r.outputs.overlay = (flags & kLeftOverlay) != 0;
    r.trouble = (flags & kLeftTrouble) != 0;
    r.take = (flags & kLeftTake) != 0;
    r.in = std::int32_t(std::uint32_t(frames));
    r.out = std::int32_t(std::uint32_t(frames >> 32));
    r.at = std::int32_t(std::uint32_t(place));
    return r;
}

void FinishStopHere(StopRemainder r) {
    if (r.released) {
        RestoreOutputs(r.outputs);
        ShowFrameAgain();
    }
    if (r.trouble) ShowWarning("Trouble Writing File!");
    if (r.take) {
        ModuleHold hold(moduleLock);
        std::int32_t index = -1;
        AddClipFromFile(captureFilePath, nullptr, r.in, r.out, r.at, &index, 1);
    }
}

// The remainder on the thread that stopped: from the writer loop it is handed
// to the viewer frame, so only the user-interface thread fills the call block,
// waits for the host and rebuilds the render graphs. (Without a viewer frame
// there is no such thread to hand it to, and it is done where it was found.)
void FinishStop(const StopRemainder& r) {
    if (frameWindow != plat::kNoHandle && plat::getWindowThreadId(frameWindow) != plat::currentThreadId()) {
        PostStopRemainder(r);
        return;
    }
    FinishStopHere(r);
}

// Only the first of the stops releases the graph: a refused frame may have
// stopped it already, from the writer loop, or the user at a take's end. A
// take's clip is added whichever it was.
void EndCapture(StopRemainder r) {
    if (captureState.exchange(kCaptureStopping) != kCaptureStopping) {
        r.released = true;
        r.trouble = !ReleaseCaptureGraph(capture, r.outputs) || r.trouble;
    }
    if (r.released || r.take) FinishStop(r);
}

// The device's signal against the chosen output format; true when they agree.
bool SignalMatches(plat::BaseFilter* device) {
    auto* transport = QueryAs<plat::ExtTransport>(device);
    if (!transport) return true;
    std::int32_t signal = 0;
    const bool read = plat::succeeded(transport->getTransportBasicParameters(plat::kTransportInputSignal, &signal));
    transport->release();
    if (!read) return true;
    const bool pal = viewerSettings.dvOutputFormat == 2;
    if (signal == 5038 || signal == 5039) return !pal;
    if (signal == 5040 || signal == 5041) return pal;
    return true;
}

// 1 when the user cancelled.
std::int32_t PromptCaptureFile(std::string& path) {
    return SaveModuleFileDialog("Set Video Capture File", kSaveFilter, 1, ".avi", "", "", path) != 0 ? 0 : 1;
}

bool BuildFireWireGraph(CaptureGraph& c, std::int32_t dvType, bool muted, bool* formatMismatch) {
    plat::BaseFilter *device = nullptr, *renderer = nullptr, *aviMux = nullptr, *writer = nullptr,
                     *splitter = nullptr, *dvMux = nullptr;  // the graph's
    if (CreateFilterGraph(&c.graph) != 0 ||
        AddDeviceFilter(c.graph, plat::kCategoryVideoInput, viewerSettings.fireWireName, viewerSettings.fireWireDevice,
                        &device) != 0)
        return false;
    if (!SignalMatches(device)) {
        *formatMismatch = true;
        return false;
    }
    if (UseDeviceClock(c.graph, device) != 0 || AddScFilter(c.graph, &c.grabber) != 0) return false;
    SetGrabMode(c.grabber, kRingModeDv);
    if (ConnectPins(c.graph, plat::kMediaTypeInterleaved, device, c.grabber) != 0 ||
        AddFilterByClsid(c.graph, plat::kClsidVideoRenderer, "Video Renderer Filter", &renderer) != 0 ||
        ConnectPinsSmart(c.graph, plat::kMediaTypeAny, c.grabber, renderer) != 0 ||
        AddAviWriter(c.graph, captureFilePath, &aviMux, &writer) != 0 || AddScSrcFilter(c.graph, &c.source) != 0)
        return false;
    SetSourceFormat(c.source, c.grabber, kSourceCopy, 0, 0);
    SetSourceQueue(c.source, 0, 15, 32);
    if (AddScCounterFilter(c.graph, &c.counter) != 0 ||
        ConnectPins(c.graph, plat::kMediaTypeAny, c.source, c.counter) != 0 ||
        AddFilterByClsid(c.graph, plat::kClsidDvSplitter, "DV Splitter Filter", &splitter) != 0 ||
        ConnectPins(c.graph, plat::kMediaTypeAny, c.counter, splitter) != 0)
        return false;
    plat::BaseFilter* mux = aviMux;
    if (dvType == 1) {
        if (AddFilterByClsid(c.graph, plat::kClsidDvMux, "DV Mux Filter", &dvMux) != 0 ||
            ConnectPins(c.graph, plat::kMediaTypeAny, dvMux, aviMux) != 0)
            return false;
        mux = dvMux;
    }
    if (ConnectPins(c.graph, plat::kMediaTypeVideo, splitter, mux) != 0) return false;
    if (!muted && ConnectPins(c.graph, plat::kMediaTypeAudio, splitter, mux) != 0) return false;
    c.control = QueryAs<plat::MediaControl>(c.graph);
    c.window = QueryAs<plat::VideoWindow>(renderer);
    return c.control != nullptr;
}

// A compressor connected to the mux, with a colour converter put in front of
// it when the mux refuses what it makes.
bool CompressorToMux(plat::FilterGraph* g, plat::BaseFilter* compressor, plat::BaseFilter* mux) {
    if (ConnectPinsSmart(g, plat::kMediaTypeVideo, compressor, mux) == 0) return true;
    plat::BaseFilter* converter = nullptr;
    return AddFilterByClsid(g, plat::kClsidColour, "Color Space Converter Filter", &converter) == 0 &&
           InsertFilterBefore(g, plat::kMediaTypeVideo, plat::kMediaTypeVideo, compressor, converter) == 0 &&
           ConnectPinsSmart(g, plat::kMediaTypeVideo, compressor, mux) == 0;
}

// dvType 1 or 2 encodes DV; 0 is the custom capture with the panel's codecs.
bool BuildAnalogGraph(CaptureGraph& c, std::int32_t dvType, bool muted) {
    plat::BaseFilter *device = nullptr, *renderer = nullptr, *aviMux = nullptr, *writer = nullptr,
                     *dvMux = nullptr;  // the graph's
    if (CreateFilterGraph(&c.graph) != 0 ||
        AddFilterByName(c.graph, plat::kCategoryVideoInput, viewerSettings.analogVideoName, &device) != 0 ||
        AddScFilter(c.graph, &c.grabber) != 0)
        return false;
    SetGrabMode(c.grabber, kRingModeDv);
    if (ConnectPins(c.graph, plat::kMediaTypeVideo, device, c.grabber) != 0 ||
        AddFilterByClsid(c.graph, plat::kClsidVideoRenderer, "Video Renderer Filter", &renderer) != 0 ||
        ConnectPinsSmart(c.graph, plat::kMediaTypeAny, c.grabber, renderer) != 0 ||
        AddAviWriter(c.graph, captureFilePath, &aviMux, &writer) != 0 || AddScSrcFilter(c.graph, &c.source) != 0)
        return false;
    SetSourceFormat(c.source, c.grabber, kSourceCopy, 0, 0);
    SetSourceQueue(c.source, 0, 2, 8);
    if (AddScCounterFilter(c.graph, &c.counter) != 0 ||
        ConnectPins(c.graph, plat::kMediaTypeAny, c.source, c.counter) != 0)
        return false;
    auto addDvMux = [&] {
        return AddFilterByClsid(c.graph, plat::kClsidDvMux, "DV Mux Filter", &dvMux) == 0 &&
               ConnectPins(c.graph, plat::kMediaTypeAny, dvMux, aviMux) == 0;
    };
    plat::BaseFilter* mux = aviMux;
    if (dvType == 1 || dvType == 2) {
        plat::BaseFilter* encoder = nullptr;
        if (AddFilterByClsid(c.graph, plat::kClsidDvVideoEnc, "DV Video Encoder Filter", &encoder) != 0 ||
            ConnectPinsSmart(c.graph, plat::kMediaTypeAny, c.counter, encoder) != 0)
            return false;
        if (dvType == 1) {
            if (!addDvMux()) return false;
            mux = dvMux;
        }
        if (!CompressorToMux(c.graph, encoder, mux)) return false;
    } else if (viewerSettings.customVideoCodec.empty()) {
        if (ConnectPinsSmart(c.graph, plat::kMediaTypeVideo, c.counter, aviMux) != 0) return false;
    } else {
        plat::BaseFilter* compressor = nullptr;
        if (AddFilterByName(c.graph, plat::kCategoryVideoCompressor, viewerSettings.customVideoCodec, &compressor) != 0 ||
            ConnectPinsSmart(c.graph, plat::kMediaTypeAny, c.counter, compressor) != 0)
            return false;
        if (plat::equalNoCase(viewerSettings.customVideoCodec, "DV Video Encoder") && viewerSettings.customDvType == 1) {
            if (!addDvMux()) return false;
            mux = dvMux;
        }
        if (!CompressorToMux(c.graph, compressor, mux)) return false;
    }
    if (!muted && !viewerSettings.analogAudioName.empty()) {
        const std::string codec =
            dvType == 0 && !viewerSettings.customAudioCodec.empty() ? viewerSettings.customAudioCodec : "PCM";
        plat::BaseFilter *audioDevice = nullptr, *pcm = nullptr;
        if (AddFilterByName(c.graph, plat::kCategoryAudioInput, viewerSettings.analogAudioName, &audioDevice) != 0 ||
            AddFilterByName(c.graph, plat::kCategoryAudioCompressor, codec, &pcm) != 0 ||
            ConnectPins(c.graph, plat::kMediaTypeAudio, audioDevice, pcm) != 0 || AddScSnkFilter(c.graph, &c.sink) != 0)
            return false;
        SetSinkMode(c.sink, kRingModeGrab);
        if (ConnectPins(c.graph, plat::kMediaTypeAudio, pcm, c.sink) != 0 || AddScSrcFilter(c.graph, &c.audioSource) != 0)
            return false;
        SetSourceFormat(c.audioSource, c.sink, kSourceCopy, 0, 0);
        SetSourceQueue(c.audioSource, 0, 2, 8);
        if (ConnectPins(c.graph, plat::kMediaTypeAudio, c.audioSource, mux) != 0) return false;
    }
    c.control = QueryAs<plat::MediaControl>(c.graph);
    c.window = QueryAs<plat::VideoWindow>(renderer);
    return c.control != nullptr;
}

// The slot of a serial, under the ring lock.
std::int32_t SlotOfSerial(std::uint32_t serial) {
    std::lock_guard hold(frameRingLock);
    return FindRingSerial(dvRing, std::int32_t(serial));
}

// What became of bytes handed to a source: the graph took them, refused them
// (the file can take no more), or the graph was already released.
enum class Delivery { Taken, Refused, NoGraph };

// The bytes to a source of the capture graph, counted while they go: the
// copy into its sample takes the ring lock itself.
Delivery DeliverToSource(plat::BaseFilter* CaptureGraph::*which, const std::uint8_t* data, std::int32_t length) {
    plat::BaseFilter* source = nullptr;
    {
        std::lock_guard hold(frameRingLock);
        source = capture.*which;
        if (source) source->addRef();
    }
    if (!source) return Delivery::NoGraph;
    const plat::HResult hr = DeliverSampleBuffer(source, data, length);
    source->release();
    return plat::succeeded(hr) ? Delivery::Taken : Delivery::Refused;
}

// The slot's buffer is allocated once, so its address outlives the lock.
Delivery DeliverDvSlot(std::int32_t slot) {
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    {
        std::lock_guard hold(frameRingLock);
        if (slot < 0 || !dvRing.slots[slot]) return Delivery::NoGraph;
        data = dvRing.slots[slot].get();
        length = dvRing.lengths[slot];
    }
    return DeliverToSource(&CaptureGraph::source, data, length);
}

// The graph refused a frame: the capture file can take no more. The capture
// ends there, as Stop would end it, and says so; the file keeps the frames
// counted. Only the first of this and Stop releases the graph.
void StopAfterRefusedFrame() {
    StopRemainder r;
    r.trouble = true;
    EndCapture(r);
}

// Whether writing has reached the stop frame: a take's end counts frames of the file.
bool StopReached() {
    const std::uint32_t stop = captureStopFrame.load();
    if (stop == kNoStopFrame) return false;
    if (captureStopInFileFrames.load() != 0) return framesWritten.load() > stop;
    return captureNextFrame.load() >= stop;
}

void FinishTakeIfEnded() {
    // A stop meanwhile has the graph, and the state stays its.
    std::int32_t writing = kCaptureWriting;
    if (!captureState.compare_exchange_strong(writing, kCapturePaused)) return;
    if (takeOutPosition.load() < 0) return;
    StopRemainder r;
    r.take = true;
    r.in = std::int32_t(takeStartFrame.load());
    r.out = std::int32_t(captureStopFrame.load());
    r.at = takeInPosition.load();
    EndCapture(r);
    takeInPosition.store(-1);
    takeOutPosition.store(-1);
    captureStopFrame.store(kNoStopFrame);
    captureStopInFileFrames.store(0);
}

void WriteCaptureFrames();

}  // namespace

std::uint32_t DvRingNextSerial() {
    std::lock_guard hold(frameRingLock);
    return std::uint32_t(dvRing.nextSerial);
}

namespace {

// The file chosen, the edit file closed and the real-time outputs off; 1 when
// the user gave up.
std::int32_t PrepareCapture() {
    std::string path;
    if (PromptCaptureFile(path) != 0) return 1;
    // The dialog asked before an existing file was chosen.
    if (PrepareDestination(path, false) != 0) return 1;
    {
        ModuleHold hold(moduleLock);
        CloseVideoFile(false);
    }
    captureFilePath = path;
    SwitchOutputsOff(capture.outputs);
    return 0;
}

void FailCapture() {
    OutputsSaved outputs;
    ReleaseCaptureGraph(capture, outputs);
    RestoreOutputs(outputs);
    ShowWarning("Trouble Building Capture Graph!");
    FocusViewer();
}

// Preview, instructions, rings and counters, then the graph runs and the
// writer loop is started; active is the capture kind's flag.
std::int32_t RunCapture(std::atomic<std::int32_t>& active) {
    PlacePreview(capture);
    // The instructions in the display's top 60 pixels.
    DrawDisplayNotice("{Play Btn} To Capture/Pause\n{SpcBar} Or {> Btn} To Capture 1 Frame\n{Stop Btn} To Stop And Close", 0, 60,
                      false);
    RedrawTransport();
    ResetFrameRings();
    {
        std::lock_guard hold(frameRingLock);
        dvRing.nextSerial = grabRing.nextSerial = 0;
    }
    grabbingEnabled.store(1);
    droppedFrames.store(0);
    lastDeliveredSlot.store(0);
    framesWritten.store(0);
    captureNextFrame.store(0);
    captureStopFrame.store(kNoStopFrame);
    captureStopInFileFrames.store(0);
    active.store(1);
    captureRunning.store(1);
    counterFrame.store(0);
    counterLastFrame.store(-1);
    captureState.store(kCapturePaused);
    if (plat::failed(capture.control->run())) {
        FailCapture();
        return 1;
    }
    WaitMs(1000);
    if (playbackCaptureThread.id != 0) plat::postThreadMessage(playbackCaptureThread.id, kThreadCaptureLoop, 0, 0);
    return 0;
}

}  // namespace

std::int32_t StartFireWireCapture(std::int32_t dvType, bool muted) {
    if (fireWireCaptureActive.load() != 0 || analogCaptureActive.load() != 0) return 0;
    if (PrepareCapture() != 0) return 1;
    bool mismatch = false;
    if (!BuildFireWireGraph(capture, dvType, muted, &mismatch)) {
        if (mismatch) ShowWarning("The FireWire Device Output Format Does Not Match Your Selected Format!");
        FailCapture();
        return 1;
    }
    const std::int64_t frame = viewerSettings.dvOutputFormat == 2 ? 400000 : 333667;
    SetSampleTimes(capture.source, 0, frame + 10000, frame);
    return RunCapture(fireWireCaptureActive);
}

std::int32_t StartAnalogCapture(std::int32_t dvType, bool muted) {
    if (fireWireCaptureActive.load() != 0 || analogCaptureActive.load() != 0) return 0;
    if (PrepareCapture() != 0) return 1;
    if (!BuildAnalogGraph(capture, dvType, muted)) {
        FailCapture();
        return 1;
    }
    for (plat::BaseFilter* source : {capture.source, capture.audioSource})
        if (source) SetSampleTimes(source, 0, 666666, 333333);
    UseDefaultClock(capture.graph);
    AnalogAudio& a = analogAudio;
    // Room for the largest chunk a ring slot holds plus one frame of samples.
    const std::size_t frameMost = (kAnalogRate / std::size_t(kAnalogFramesPerSecond) + 2) * kAnalogFrameBytes;
    a.buffer.assign(kRingSlotBytes + frameMost, 0);
    a.fill = 0;
    a.lostBytes = 0;
    a.step = (1000.0 / kAnalogFramesPerSecond) * double(kAnalogRate) * 0.001;
    a.accumulator = a.step;
    a.samplesDelivered = 0;
    a.samplesForFrame = std::uint32_t(a.step);
    audioNextChunk.store(0);
    audioFramesDone.store(0);
    analogWithAudio.store(capture.audioSource != nullptr);
    return RunCapture(analogCaptureActive);
}

void CaptureWriterLoop() {
    // A take's clip is described through the media layer from this thread.
    plat::comInitialize();
    WriteCaptureFrames();
    plat::comUninitialize();
}

namespace {

// Writes the next video frame when the device is a frame ahead of it; false
// when it is not yet, or when the graph did not take it (a refused frame
// ends the capture).
bool WriteNextVideoFrame() {
    const std::uint32_t next = captureNextFrame.load();
    const std::uint32_t newest = DvRingNextSerial();
    if (newest == 0 || next >= newest - 1) return false;
    std::int32_t slot = SlotOfSerial(next);
    // Overwritten before it was written: the last frame again keeps one file frame per device frame.
    const bool repeated = slot < 0;
    if (repeated) slot = lastDeliveredSlot.load();
    const Delivery d = DeliverDvSlot(slot);
    if (d == Delivery::Refused) StopAfterRefusedFrame();
    if (d != Delivery::Taken) return false;
    if (repeated) droppedFrames.fetch_add(1);
    captureNextFrame.store(next + 1);
    framesWritten.fetch_add(1);
    lastDeliveredSlot.store(slot);
    return true;
}

// Moves the grab ring's finished chunks into the audio buffer while they fit.
// A chunk overwritten before it was taken is skipped for the oldest one still
// in the ring, each skipped chunk counted as dropped, so the loop never waits
// for a chunk that cannot come; the skipped samples become silence, so the
// audio frames keep their place beside the video.
void TakeAudioChunks() {
    AnalogAudio& a = analogAudio;
    std::lock_guard hold(frameRingLock);
    while (a.lostBytes == 0) {
        const std::uint32_t newest = std::uint32_t(grabRing.nextSerial);
        const std::uint32_t chunk = audioNextChunk.load();
        if (newest == 0 || chunk >= newest - 1) return;
        const std::int32_t slot = FindRingSerial(grabRing, std::int32_t(chunk));
        if (slot < 0) {
            std::int32_t oldest = -1;
            for (std::int32_t s : grabRing.serials)
                if (s >= 0 && std::uint32_t(s) > chunk && (oldest < 0 || s < oldest)) oldest = s;
            if (oldest < 0) return;
            const std::size_t chunkBytes = std::size_t(grabRing.lengths[FindRingSerial(grabRing, oldest)]) & ~std::size_t(3);
            droppedFrames.fetch_add(std::uint32_t(oldest) - chunk);
            a.lostBytes = std::size_t(std::uint32_t(oldest) - chunk) * chunkBytes;
            audioNextChunk.store(std::uint32_t(oldest));
            return;
        }
        const std::size_t length = std::size_t(grabRing.lengths[slot]) & ~std::size_t(3);
        if (a.fill + length > a.buffer.size()) return;
        std::memcpy(a.buffer.data() + a.fill, grabRing.slots[slot].get(), length);
        a.fill += length;
        audioNextChunk.store(chunk + 1);
    }
}

// Every complete audio frame of the buffer: written with its video frame
// while writing and in step with the video, else dropped. False when a frame
// waits for its video.
bool ConsumeAudioFrames() {
    AnalogAudio& a = analogAudio;
    for (;;) {
        const std::size_t frameBytes = std::size_t(a.samplesForFrame) * kAnalogFrameBytes;
        if (a.fill < frameBytes && a.lostBytes > 0) {
            // The samples that were lost follow what came before them.
            const std::size_t n = std::min(frameBytes - a.fill, a.lostBytes);
            std::memset(a.buffer.data() + a.fill, 0, n);
            a.fill += n;
            a.lostBytes -= n;
        }
        if (a.fill < frameBytes || frameBytes == 0) return true;
        if (captureState.load() == kCaptureWriting && audioFramesDone.load() >= captureNextFrame.load()) {
            if (StopReached()) return true;
            if (!WriteNextVideoFrame()) return false;
            if (DeliverToSource(&CaptureGraph::audioSource, a.buffer.data(), std::int32_t(frameBytes)) == Delivery::Refused) {
                StopAfterRefusedFrame();
                return false;
            }
            a.samplesDelivered += a.samplesForFrame;
            a.accumulator += a.step;
            a.samplesForFrame = std::uint32_t(std::uint64_t(a.accumulator) - a.samplesDelivered);
        }
        std::memmove(a.buffer.data(), a.buffer.data() + frameBytes, a.fill - frameBytes);
        a.fill -= frameBytes;
        audioFramesDone.fetch_add(1);
    }
}

void WriteCaptureFrames() {
    for (;;) {
        if (captureState.load() == kCaptureStopping) return;
        const bool analog = analogCaptureActive.load() != 0;
        if (fireWireCaptureActive.load() == 0 && !analog) return;
        if (captureState.load() == kCaptureWriting && StopReached()) {
            FinishTakeIfEnded();
            WaitMs(1);
            continue;
        }
        if (analog && analogWithAudio.load()) {
            // The audio goes on while paused: its frames are dropped, not kept.
            TakeAudioChunks();
            ConsumeAudioFrames();
            WaitMs(1);
            continue;
        }
        if (captureState.load() != kCaptureWriting || !WriteNextVideoFrame()) WaitMs(1);
    }
}

}  // namespace

void RunCaptureLoop() { CaptureWriterLoop(); }

void ToggleCapturePause() {
    if (fireWireCaptureActive.load() == 0 && analogCaptureActive.load() == 0) return;
    if (captureState.load() == kCaptureWriting) {
        captureStopInFileFrames.store(0);
        captureStopFrame.store(DvRingNextSerial() + 1);
    } else if (captureState.load() == kCapturePaused) {
        captureStopFrame.store(kNoStopFrame);
        captureStopInFileFrames.store(0);
        captureNextFrame.store(DvRingNextSerial() + 1);
        captureState.store(kCaptureWriting);
    }
    RedrawTransport();
}

void CaptureOneFrame() {
    if (fireWireCaptureActive.load() == 0 && analogCaptureActive.load() == 0) return;
    if (captureState.load() != kCapturePaused) return;
    const std::uint32_t next = DvRingNextSerial() + 1;
    captureNextFrame.store(next);
    captureStopInFileFrames.store(0);
    captureStopFrame.store(next + 1);
    captureState.store(kCaptureWriting);
}

void StopCapture() { EndCapture(StopRemainder{}); }

void FinishCaptureStop(plat::WParam w, plat::LParam l) { FinishStopHere(StopRemainderOf(w, l)); }

void TakeStart(std::int32_t position) {
    takeInPosition.store(position);
    if (fireWireCaptureActive.load() == 0 && analogCaptureActive.load() == 0) return;
    if (captureState.load() != kCapturePaused) return;
    takeStartFrame.store(framesWritten.load() + 7);
    captureStopFrame.store(kNoStopFrame);
    captureStopInFileFrames.store(0);
    captureNextFrame.store(DvRingNextSerial());
    captureState.store(kCaptureWriting);
}

std::int32_t TakeEnd(std::int32_t position) {
    takeOutPosition.store(position);
    if (captureState.load() == kCaptureWriting && takeInPosition.load() >= 0) {
        captureStopInFileFrames.store(1);
        captureStopFrame.store(takeStartFrame.load() + std::uint32_t(position - takeInPosition.load()));
    }
    return position;
}

}  // namespace ocellar
