// The DV output format: the black DV frame pushed when there is no picture,
// encoded by the system's DV encoder, and the switch between NTSC and PAL.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"
#include "videomodule/file_graphs.h"
#include "videomodule/frame_rings.h"
#include "videomodule/graph_services.h"
#include "videomodule/media_files.h"
#include "videomodule/module_startup.h"
#include "videomodule/own_filters.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"

namespace ocellar {

namespace {

// An all-black RGB picture is pushed through a short-lived graph of source, DV encoder and sink;
// the encoded frame lands in the DV ring and is copied from there into blackFrame. An output
// format of 2 means PAL, and any other value is treated as NTSC. Changing the format first toggles
// off the outputs that are running, then remakes the frame and reopens the file graphs under the
// module lock, and last toggles those outputs on again.
constexpr std::int32_t kBlackWidth = 360, kBlackHeight = 240;
// The format the black frame holds, 0 before it is first made: it is made
// when an output first needs it, so a session without DV output starts no
// encoder.
std::int32_t blackFrameFormat = 0;

// The members stay null until their build step succeeds, so the destructor can clean up after an
// early return of BuildBlackGraph. The graph is stopped before the references to its filters are
// dropped.
struct BlackGraph {
    plat::FilterGraph* graph = nullptr;
    plat::MediaControl* control = nullptr;
    plat::BaseFilter* source = nullptr;
    plat::BaseFilter* sink = nullptr;
    ~BlackGraph() {
        if (control) control->stop();
        plat::releaseAndClear(control);
        plat::releaseAndClear(source);
        plat::releaseAndClear(sink);
        plat::releaseAndClear(graph);
    }
};

bool BuildBlackGraph(BlackGraph& b, bool pal) {
    plat::BaseFilter* encoder = nullptr;  // the graph's
    if (CreateFilterGraph(&b.graph) != 0 || AddScSrcFilter(b.graph, &b.source) != 0 ||
        AddScSnkFilter(b.graph, &b.sink) != 0)
        return false;
    SetSourceFormat(b.source, nullptr, kSourceRgb24, kBlackWidth, kBlackHeight);
    SetSinkMode(b.sink, kRingModeDv);
    if (AddFilterByClsid(b.graph, plat::kClsidDvVideoEnc, "DV Video Encoder Filter", &encoder) != 0 ||
        ConnectPinsSmart(b.graph, plat::kMediaTypeAny, b.source, encoder) != 0)
        return false;
    void* p = nullptr;
    if (plat::failed(encoder->queryInterface(plat::DvEncoderSettings::kIid, &p))) return false;
    auto* settings = static_cast<plat::DvEncoderSettings*>(p);
    // The standard is set before the encoder's output is joined to the sink, so that the link is
    // negotiated for the right frame size.
    const bool set = plat::succeeded(settings->putFormatResolution(pal ? plat::kDvEncPal : plat::kDvEncNtsc,
                                                                   plat::kDvEncDvsd, plat::kDvEncFullResolution,
                                                                   false, nullptr));
    settings->release();
    if (!set || ConnectPins(b.graph, plat::kMediaTypeAny, encoder, b.sink) != 0) return false;
    p = nullptr;
    if (plat::failed(b.graph->queryInterface(plat::MediaControl::kIid, &p))) return false;
    b.control = static_cast<plat::MediaControl*>(p);
    // Without a reference clock no sample waits for its presentation time.
    ClearSyncSource(b.graph);
    return true;
}

}  // namespace

std::int32_t BuildBlackDvFrame() {
    if (!blackFrame) return 1;
    const bool pal = viewerSettings.dvOutputFormat == 2;
    BlackGraph b;
    if (!BuildBlackGraph(b, pal)) return 1;
    // The earlier value is kept and put back at the end, whether or not the encoding worked.
    const std::int32_t grabbing = grabbingEnabled.exchange(1);
    std::vector<std::uint8_t> picture(std::size_t(kBlackWidth) * kBlackHeight * 3, 0);
    bool ok = plat::succeeded(b.control->pause());
    if (ok) {
        {
            std::lock_guard hold(frameRingLock);
            // Writing restarts at slot 0, so the encoded frame is looked for in that slot after
            // the delivery.
            dvRing.write = 0;
            if (grabRing.slots[0]) std::memset(grabRing.slots[0].get(), 0, picture.size());
        }
        ok = plat::succeeded(DeliverSampleBuffer(b.source, picture.data(), std::int32_t(picture.size())));
    }
    if (ok) {
        std::lock_guard hold(frameRingLock);
        const std::int32_t n = dvRing.lengths[0];
        // A PAL frame is kept whole: its last 24000 bytes are pictures too.
        ok = n > 0 && dvRing.slots[0];
        if (ok) std::memcpy(blackFrame.get(), dvRing.slots[0].get(), std::min<std::size_t>(std::size_t(n), kBlackFrameBytes));
    }
    grabbingEnabled.store(grabbing);
    // The format is recorded on success alone; after a failure EnsureBlackDvFrame still sees a
    // mismatch and tries again at its next call.
    if (ok) blackFrameFormat = pal ? 2 : 1;
    return ok ? 0 : 1;
}

void EnsureBlackDvFrame() {
    if (blackFrameFormat != (viewerSettings.dvOutputFormat == 2 ? 2 : 1)) BuildBlackDvFrame();
}

void SetDvOutputFormat(std::int32_t format) {
    if (viewerSettings.dvOutputFormat == format) return;
    viewerSettings.dvOutputFormat = format;
    // Both states are read before anything is toggled, since the calls below flip them and the
    // same answers decide what is switched back on.
    const bool fireWire = fireWireOutputOn.load() != 0, overlay = overlayOutputOn.load() != 0;
    if (fireWire) ToggleFireWireRender();
    if (overlay) ToggleOverlayRender();
    {
        ModuleHold hold(moduleLock);
        entryLookupStale = 1;
        BuildBlackDvFrame();
        ReopenEditFile();
        ReopenAllFileGraphs();
    }
    if (fireWire) ToggleFireWireRender();
    if (overlay) ToggleOverlayRender();
}

}  // namespace ocellar
