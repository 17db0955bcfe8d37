// FireWire capture: the capture graph, the writer loop and the controls.
#include "videomodule/capture.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/com/object.h"
#include "platform/fs/file.h"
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
std::string captureFilePath;

namespace {

// The capture graph; made and released on the user-interface thread, or by
// the writer loop when a take ends, never both at once.
struct CaptureGraph {
    plat::FilterGraph* graph = nullptr;
    plat::MediaControl* control = nullptr;
    plat::VideoWindow* window = nullptr;
    plat::BaseFilter* grabber = nullptr;  // own filters: counted
    plat::BaseFilter* source = nullptr;
    plat::BaseFilter* counter = nullptr;
    OutputsSaved outputs;
};
CaptureGraph capture;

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

void ReleaseCaptureGraph(CaptureGraph& c) {
    if (c.control) {
        c.control->stop();
        WaitMs(200);
    }
    ReleasePreview(c.window);
    plat::releaseAndClear(c.control);
    plat::releaseAndClear(c.graph);
    plat::releaseAndClear(c.grabber);
    plat::releaseAndClear(c.source);
    plat::releaseAndClear(c.counter);
    FocusViewer();
    fireWireCaptureActive.store(0);
    analogCaptureActive.store(0);
    captureRunning.store(0);
    grabbingEnabled.store(0);
    RedrawTransport();
    RestoreOutputs(c.outputs);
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

// The slot of a serial, under the ring lock.
std::int32_t SlotOfSerial(std::uint32_t serial) {
    std::lock_guard hold(frameRingLock);
    return FindRingSerial(dvRing, std::int32_t(serial));
}

// The copy into the source's sample takes the ring lock itself.
void DeliverDvSlot(std::int32_t slot) {
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    {
        std::lock_guard hold(frameRingLock);
        if (slot < 0 || !dvRing.slots[slot] || !capture.source) return;
        data = dvRing.slots[slot].get();
        length = dvRing.lengths[slot];
    }
    DeliverSampleBuffer(capture.source, data, length);
}

// Whether writing has reached the stop frame: a take's end counts frames of the file.
bool StopReached() {
    const std::uint32_t stop = captureStopFrame.load();
    if (stop == kNoStopFrame) return false;
    if (captureStopInFileFrames.load() != 0) return framesWritten.load() > stop;
    return captureNextFrame.load() >= stop;
}

void FinishTakeIfEnded() {
    captureState.store(kCapturePaused);
    if (takeOutPosition.load() < 0) return;
    const std::uint32_t in = takeStartFrame.load(), out = captureStopFrame.load();
    const std::int32_t at = takeInPosition.load();
    StopCapture();
    {
        ModuleHold hold(moduleLock);
        std::int32_t index = -1;
        AddClipFromFile(captureFilePath, nullptr, std::int32_t(in), std::int32_t(out), at, &index, 1);
    }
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

std::int32_t StartFireWireCapture(std::int32_t dvType, bool muted) {
    if (fireWireCaptureActive.load() != 0 || analogCaptureActive.load() != 0) return 0;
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
    bool mismatch = false;
    if (!BuildFireWireGraph(capture, dvType, muted, &mismatch)) {
        if (mismatch) ShowWarning("The FireWire Device Output Format Does Not Match Your Selected Format!");
        ReleaseCaptureGraph(capture);
        ShowWarning("Trouble Building Capture Graph!");
        FocusViewer();
        return 1;
    }
    PlacePreview(capture);
    // The instructions in the display's top 60 pixels.
    DrawDisplayNotice("{Play Btn} To Capture/Pause\n{SpcBar} Or {> Btn} To Capture 1 Frame\n{Stop Btn} To Stop And Close", 0, 60,
                      false);
    RedrawTransport();
    const std::int64_t frame = viewerSettings.dvOutputFormat == 2 ? 400000 : 333667;
    SetSampleTimes(capture.source, 0, frame + 10000, frame);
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
    fireWireCaptureActive.store(1);
    captureRunning.store(1);
    counterFrame.store(0);
    counterLastFrame.store(-1);
    captureState.store(kCapturePaused);
    if (plat::failed(capture.control->run())) {
        ReleaseCaptureGraph(capture);
        ShowWarning("Trouble Building Capture Graph!");
        return 1;
    }
    WaitMs(1000);
    if (playbackCaptureThread.id != 0) plat::postThreadMessage(playbackCaptureThread.id, kThreadCaptureLoop, 0, 0);
    return 0;
}

void CaptureWriterLoop() {
    // A take's clip is described through the media layer from this thread.
    plat::comInitialize();
    WriteCaptureFrames();
    plat::comUninitialize();
}

namespace {

void WriteCaptureFrames() {
    for (;;) {
        if (captureState.load() == kCaptureStopping) return;
        if (fireWireCaptureActive.load() == 0) return;
        if (captureState.load() == kCapturePaused) {
            WaitMs(1);
            continue;
        }
        if (StopReached()) {
            FinishTakeIfEnded();
            WaitMs(1);
            continue;
        }
        const std::uint32_t next = captureNextFrame.load();
        const std::uint32_t newest = DvRingNextSerial();
        if (newest == 0 || next >= newest - 1) {
            WaitMs(1);
            continue;
        }
        std::int32_t slot = SlotOfSerial(next);
        if (slot < 0) {
            // Overwritten before it was written: the last frame again keeps one file frame per device frame.
            droppedFrames.fetch_add(1);
            slot = lastDeliveredSlot.load();
        }
        DeliverDvSlot(slot);
        captureNextFrame.store(next + 1);
        framesWritten.fetch_add(1);
        lastDeliveredSlot.store(slot);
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

void StopCapture() {
    captureState.store(kCaptureStopping);
    ReleaseCaptureGraph(capture);
    ShowFrameAgain();
}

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
