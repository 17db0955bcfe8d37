// Layback to the FireWire device: file source, AVI splitter and the device,
// with a DV multiplexer between them for a Type-2 file.
#include "videomodule/layback.h"

#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/media/devices.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"
#include "platform/ui/window.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/paint.h"
#include "videomodule/file_graphs.h"
#include "videomodule/graph_services.h"
#include "videomodule/media_jobs.h"
#include "videomodule/module_startup.h"
#include "videomodule/module_dialogs.h"
#include "videomodule/video_module.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"
#include "videomodule/viewer_windows.h"

namespace ocellar {

// Cues a DV AVI file to the FireWire device and plays it from the viewer's buttons. StartLayback
// clears any earlier graph, saves and switches off the live outputs, then builds and pauses a new
// graph; ToggleLaybackPause runs or pauses it together with the pump that pulls the file. Stopping
// and a failed build both go through ReleaseLaybackGraph, which also brings the outputs back.
std::atomic<std::int32_t> laybackActive{0};
std::atomic<std::int32_t> laybackPlaying{0};

namespace {

// Made, played and released on the user-interface thread.
struct LaybackGraph {
    plat::FilterGraph* graph = nullptr;
    plat::MediaControl* control = nullptr;
    plat::BaseFilter* splitter = nullptr;  // the graph's
    OutputsSaved outputs;
    GraphPump pump;
};
LaybackGraph layback;

// The pump thread is joined first because it still pulls from the splitter; only then is the graph
// stopped and its references dropped. With nothing built there is nothing to undo, so StartLayback
// can call it unconditionally.
void ReleaseLaybackGraph() {
    LaybackGraph& l = layback;
    l.pump.stop();
    if (l.control) l.control->stop();
    plat::releaseAndClear(l.control);
    plat::releaseAndClear(l.graph);
    l.splitter = nullptr;
    laybackActive.store(0);
    laybackPlaying.store(0);
    RestoreOutputs(l.outputs);
}

// On false a half-built graph is left in place, and the caller has to release it.
bool BuildLaybackGraph(const std::string& path) {
    LaybackGraph& l = layback;
    plat::BaseFilter *source = nullptr, *device = nullptr, *mux = nullptr;  // the graph's
    if (CreateFilterGraph(&l.graph) != 0 || AddFileSource(l.graph, path, &source) != 0 ||
        AddFilterByClsid(l.graph, plat::kClsidAviSplitter, "Avi Splitter Filter", &l.splitter) != 0 ||
        ConnectPins(l.graph, plat::kMediaTypeAny, source, l.splitter) != 0 ||
        AddDeviceFilter(l.graph, plat::kCategoryVideoInput, viewerSettings.fireWireName, viewerSettings.fireWireDevice,
                        &device) != 0)
        return false;
    StreamKinds kinds;
    ProbeStreamKinds(l.splitter, kinds);
    if (kinds.dv == 0) return false;
    // An interleaved stream already carries sound and picture together and goes straight to the
    // device; otherwise the multiplexer has to join them first.
    if (kinds.interleaved != 0) {
        if (ConnectPins(l.graph, plat::kMediaTypeAny, l.splitter, device) != 0) return false;
    } else {
        if (AddFilterByClsid(l.graph, plat::kClsidDvMux, "DV Mux Filter", &mux) != 0 ||
            ConnectPins(l.graph, plat::kMediaTypeVideo, l.splitter, mux) != 0 ||
            ConnectPins(l.graph, plat::kMediaTypeAny, mux, device) != 0)
            return false;
        // A file without sound lays back its pictures alone.
        if (kinds.audio != 0 && ConnectPins(l.graph, plat::kMediaTypeAudio, l.splitter, mux) != 0) return false;
    }
    void* p = nullptr;
    if (plat::failed(l.graph->queryInterface(plat::MediaControl::kIid, &p))) return false;
    l.control = static_cast<plat::MediaControl*>(p);
    UseDeviceClock(l.graph, device);
    return plat::succeeded(l.control->pause());
}

}  // namespace

std::int32_t StartLayback(const std::string& given) {
    std::string path = given;
    // A cancelled dialog returns before a layback already cued is touched.
    if (path.empty() && OpenModuleFileDialog("Open DV/Avi Video File", "All Files  *.*\0*.*\0\0", 1, ".avi", path) == 0)
        return 1;
    // Released before the outputs are saved: the release restores and clears the old record, so
    // the save below sees the true state.
    ReleaseLaybackGraph();
    SwitchOutputsOff(layback.outputs);
    if (!BuildLaybackGraph(path)) {
        ReleaseLaybackGraph();
        ShowWarning("Trouble Building LayBack Graph!\n(FileType Must Be A DV Type-1 Or DV Type-2 Avi Format)");
        if (frameWindow != plat::kNoHandle) plat::setFocus(frameWindow);
        return 1;
    }
    DrawDisplayNotice("LayBack To FW Active\n\nPress The {Play Btn} To Play/Pause\nPress The {Stop Btn} To Stop", 20, -1,
                      true);
    laybackPlaying.store(0);
    laybackActive.store(1);
    return 0;
}

void ToggleLaybackPause() {
    LaybackGraph& l = layback;
    if (laybackActive.load() == 0 || !l.control) return;
    if (laybackPlaying.load() != 0) {
        // Pulling ends before the graph pauses, and on play it begins only once the graph has been
        // told to run.
        l.pump.stop();
        l.control->pause();
        laybackPlaying.store(0);
    } else {
        l.control->run();
        l.pump.start(l.graph, l.splitter);
        laybackPlaying.store(1);
    }
}

void StopLayback() {
    ReleaseLaybackGraph();
    ShowFrameAgain();
}

// The playing flag is needed too, since the pump also counts as finished after a pause has stopped
// it.
bool LaybackSent() { return laybackPlaying.load() != 0 && layback.pump.finished(); }

}  // namespace ocellar
