// The outputs around a job, its notices and preview, and the destination checks.
#include "videomodule/media_jobs.h"

#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/media/graph_builder.h"
#include "platform/media/system_filters.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "videomodule/module_startup.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_windows.h"

namespace ocellar {

// Clears the way for a job and tidies up after it: the live outputs go off and come back, the
// display shows a notice and later the frame again, and a destination is checked and removed
// before it is rewritten. SwitchOutputsOff fills the record that RestoreOutputs needs, so the two
// work as a pair on the same record. GraphPump pulls a graph's file from its own thread between
// start and stop.
void SwitchOutputsOff(OutputsSaved& s) {
    // Both states are read before either toggle is called, since the toggles flip an output rather
    // than set it.
    s.fireWire = fireWireOutputOn.load() != 0;
    s.overlay = overlayOutputOn.load() != 0;
    if (s.fireWire) ToggleFireWireRender();
    if (s.overlay) ToggleOverlayRender();
}

// Toggles only what was on before and is still off, then clears the record, so a second call does
// nothing.
void RestoreOutputs(OutputsSaved& s) {
    if (s.fireWire && fireWireOutputOn.load() == 0) ToggleFireWireRender();
    if (s.overlay && overlayOutputOn.load() == 0) ToggleOverlayRender();
    s = OutputsSaved{};
}

void DrawDisplayNotice(const char* text, std::int32_t top, std::int32_t height, bool clear) {
    if (displayWindow == plat::kNoHandle) return;
    std::lock_guard hold(viewerDcLock);
    const plat::DcH dc = plat::getDC(displayWindow);
    plat::Rect c;
    plat::getClientRect(displayWindow, c);
    if (clear) plat::fillRect(dc, c, gdi.black);
    plat::Rect r{0, top, c.right, height < 0 ? c.bottom : top + height};
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, plat::rgb(255, 255, 255));
    plat::drawText(dc, text, r, plat::kDtCenter | plat::kDtWordBreak);
    plat::releaseDC(displayWindow, dc);
}

void ShowFrameAgain() {
    ModuleHold hold(moduleLock);
    if (viewerEditMode.load() != 0)
        SeekEditFrame(editFrame.load());
    else
        SeekTimelineFrame(currentFrame.load(), true);
    InvalidateViewer();
}

void ReleasePreview(plat::VideoWindow*& window) {
    if (!window) return;
    window->putVisible(false);
    window->putOwner(plat::kNoHandle);
    plat::releaseAndClear(window);
}

namespace {

// An empty path matches nothing, so an edit path that is not set cannot block a destination.
bool SamePath(const std::string& a, const std::string& b) { return !a.empty() && plat::equalNoCase(a, b); }

bool ReadBySession(const std::string& path) {
    ModuleHold hold(moduleLock);
    if (SamePath(path, editFilePath)) return true;
    for (std::int32_t i = 0; i < fileCount && std::size_t(i) < fileTable.size(); ++i)
        if (SamePath(path, TextOf(fileTable[std::size_t(i)].path, sizeof fileTable[std::size_t(i)].path))) return true;
    return false;
}

bool Exists(const std::string& path) { return plat::getFileAttributes(path) != plat::kInvalidFileAttributes; }

}  // namespace

std::int32_t PrepareDestination(const std::string& path, bool withPeakFile) {
    if (ReadBySession(path)) {
        ShowWarning("Source And Destination Files Must Be Different!");
        return 1;
    }
    if (withPeakFile) {
        const std::size_t dot = path.rfind('.');
        // Swaps the extension: take.avi gives take.wpd, and a path without a dot just gets .wpd
        // added.
        const std::string peak = (dot == std::string::npos ? path : path.substr(0, dot)) + ".wpd";
        // Removed before the destination itself, so a peak file that is locked leaves the old
        // destination intact.
        if (Exists(peak) && !plat::deleteFile(peak)) {
            ShowWarning("Destination File Sharing Violation!");
            return 1;
        }
    }
    if (Exists(path) && !plat::deleteFile(path)) {
        ShowWarning("Destination File Sharing Violation!");
        return 1;
    }
    return 0;
}

void GraphPump::start(plat::FilterGraph* graph, plat::BaseFilter* filter, std::function<bool()> done) {
    // Assigning to a thread that is still joinable would end the program, so an earlier run is
    // joined first.
    stop();
    void* p = nullptr;
    if (!filter || plat::failed(filter->queryInterface(plat::FramePump::kIid, &p))) return;
    auto* pump = static_cast<plat::FramePump*>(p);
    void* e = nullptr;
    plat::MediaEventSink* sink =
        graph && plat::succeeded(graph->queryInterface(plat::MediaEventSink::kIid, &e)) ? static_cast<plat::MediaEventSink*>(e)
                                                                                         : nullptr;
    quit_.store(false);
    finished_.store(false);
    // The thread takes over both references and releases them as it ends. A result other than
    // kHrOk ends the pulling, but only a failure is reported as an abort.
    thread_ = std::thread([this, pump, sink, done = std::move(done)] {
        plat::HResult hr = plat::kHrOk;
        while (!quit_.load() && hr == plat::kHrOk && !(done && done())) hr = pump->pumpOne();
        // A delivery the graph refused (a destination it can no longer write, say) is no completion.
        if (!quit_.load() && sink) sink->notify(plat::failed(hr) ? plat::kEventErrorAbort : plat::kEventComplete, hr, 0);
        finished_.store(true);
        pump->release();
        if (sink) sink->release();
    });
}

// Waits for the pull in progress to return. It must not be called from the pump thread, done
// included, as a thread cannot join itself.
void GraphPump::stop() {
    quit_.store(true);
    if (thread_.joinable()) thread_.join();
}

}  // namespace ocellar
