// The outputs that mirror the shown frame (FireWire DV, the overlay and the
// second monitor), the position-follow and real-time output passes, the
// frame-number display of the counter and the seek-time test.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/time.h"
#include "platform/media/devices.h"
#include "platform/media/system_filters.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "videomodule/file_graphs.h"
#include "videomodule/frame_display.h"
#include "videomodule/frame_rings.h"
#include "videomodule/graph_services.h"
#include "videomodule/media_files.h"
#include "videomodule/module_startup.h"
#include "videomodule/own_filters.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"
#include "videomodule/viewer_windows.h"

namespace ocellar {

// Copies the frame being shown to a FireWire DV device, a hardware overlay or a second monitor.
// The toggles switch one output on and the other two off, and set how far ahead the playing
// timeline fetches. A follow pass takes the newest requested position, seeks to it, pushes it to
// the outputs and paints it; the overlay push draws whatever the last seek left, so the seek has
// to come first there. Flags are atomics tested without a lock, while graphs and surfaces are
// touched under the module lock, so a push tests its objects again after locking.
std::atomic<std::int32_t> fireWireOutputOn{0};
std::atomic<std::int32_t> overlayOutputOn{0};
std::atomic<std::int32_t> extendedMonitorOn{0};
std::atomic<std::int32_t> dvRenderArmed{0};
// Distance from the current frame to the one a playing pass seeks: 1 normally, the frame advance
// plus 1 while FireWire is on.
std::atomic<std::int32_t> framesAhead{1};
std::atomic<std::int32_t> fireWireFrameAdvance{3};
// Playing passes with FireWire on since the last periodic forced seek; FollowTimelinePosition
// resets it.
std::atomic<std::int32_t> pacingCounter{0};
ExtendedMonitor extMonitor;

namespace {

// The FireWire render graph, one at a time; guarded by the module lock.
struct FireWireRender {
    plat::FilterGraph* graph = nullptr;
    plat::MediaControl* control = nullptr;
    plat::BaseFilter* source = nullptr;
};
FireWireRender fireWire;
// Tells which of the two overlay surfaces is visible. A push draws into the other one, shows it
// and then flips this flag, so a half-drawn picture does not appear.
bool overlayShowsBack = false;

void FocusViewer() {
    if (frameWindow != plat::kNoHandle) plat::setFocus(frameWindow);
}

// The caller holds the module lock. The graph is stopped before its parts are released, and
// clearing the graph pointer matters because BuildFireWireRenderGraph takes a non-null one as
// already built.
void ReleaseFireWire() {
    if (fireWire.control) fireWire.control->stop();
    plat::releaseAndClear(fireWire.control);
    plat::releaseAndClear(fireWire.source);
    plat::releaseAndClear(fireWire.graph);
}

// Frames and the follow thread's fetch distance of the outputs now on.
void OutputsOff(bool fire, bool overlay, bool extended) {
    // The toggles flip state, so each is called only when its flag says on; otherwise this would
    // start the output it is meant to stop. The off branches of the FireWire and overlay toggles
    // return before they reach OutputsOff, which ends the mutual calls.
    if (fire && fireWireOutputOn.load() != 0) ToggleFireWireRender();
    if (overlay && overlayOutputOn.load() != 0) ToggleOverlayRender();
    if (extended && extendedMonitorOn.load() != 0) ToggleExtendedMonitor(false);
}

}  // namespace

// The DV frame of the shown frame n, or none.
std::vector<std::uint8_t> DvFrameOf(std::uint32_t n) {
    // Sources are tried in order: black when there is no frame, then the stored still, then the
    // ring that grabbed DV frames pass through. An empty result makes the FireWire push send
    // nothing.
    EnsureBlackDvFrame();
    const bool edit = viewerEditMode.load() != 0;
    const std::uint8_t* black = blackFrame.get();
    // Format 2 is PAL with 144000 bytes a frame; other values take the NTSC size of 120000. The
    // black frame must hold at least this many bytes, since they are copied without another check.
    const std::size_t blackBytes = viewerSettings.dvOutputFormat == 2 ? 144000 : 120000;
    if (edit ? editNoFrame != 0 : (seqCount() == 0 || seekState.noFrame != 0))
        return black ? std::vector<std::uint8_t>(black, black + blackBytes) : std::vector<std::uint8_t>{};
    if (edit && editStill != 0) return editStillFrame;
    if (!edit && seekState.stillEntry != 0 && seekState.file) return seekState.file->stillFrame;
    // The copy is made under the ring lock, so the returned bytes stay valid when the slot is
    // written again. In a FireWire push the module lock is already held here, which fixes the
    // order: module lock first, ring lock second.
    std::lock_guard hold(frameRingLock);
    // From the slot before the write position backwards over 15 slots.
    for (std::int32_t i = 1; i <= 15; ++i) {
        // Adding kRingSlots keeps the remainder from going negative: with the write position at 0
        // and i at 1 this gives the last slot, kRingSlots - 1.
        const std::int32_t slot = (dvRing.write - i + kRingSlots) % kRingSlots;
        // Searching newest first means that a frame number grabbed twice yields its latest copy.
        // Slots with another serial, no buffer or no length are passed over.
        if (dvRing.serials[slot] == std::int32_t(n) && dvRing.slots[slot] && dvRing.lengths[slot] > 0)
            return std::vector<std::uint8_t>(dvRing.slots[slot].get(), dvRing.slots[slot].get() + dvRing.lengths[slot]);
    }
    return {};
}


void ResetRingPositions() { ResetFrameRings(); }

// Largest centred rectangle of the picture's shape inside m. On a 1920x1080 monitor, 1280x640
// gives h = 960, w = 1920 and top = 60. 720x480 would need h = 1280, so h is cut to 1080, w
// becomes 1620 and left is 150. A zero or negative size returns m whole and avoids the division.
plat::Rect FitAspect(const plat::Rect& m, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return m;
    const double a = double(width) / double(height);
    std::int32_t h = std::int32_t(std::trunc(double(m.width()) / a));
    // A picture taller than the monitor's shape fits its height instead of being cut.
    if (h > m.height()) h = m.height();
    const std::int32_t w = std::int32_t(std::trunc(a * double(h)));
    // The monitor's own origin is added because a second monitor seldom starts at 0,0 on the
    // desktop.
    const std::int32_t left = m.left + (m.width() - w) / 2, top = m.top + (m.height() - h) / 2;
    return plat::Rect{left, top, left + w, top + h};
}

void PushFrameToFireWire(std::uint32_t n) {
    if (fireWireOutputOn.load() == 0) return;
    ModuleHold hold(moduleLock);
    // The output can be switched off between the flag test and the lock, and the flag is set
    // before the graph is built, so the source may still be null here.
    if (!fireWire.source) return;
    const std::vector<std::uint8_t> frame = DvFrameOf(n);
    if (!frame.empty()) DeliverSampleBuffer(fireWire.source, frame.data(), std::int32_t(frame.size()));
}

// The frame number is ignored: the picture comes from the surface of the current file record, so
// the caller must have finished its seek to that frame.
void PushFrameToOverlay(std::uint32_t) {
    if (overlayOutputOn.load() == 0) return;
    ModuleHold hold(moduleLock);
    if (!display.overlayFront || !display.overlayBack) return;
    plat::DdSurface* target = overlayShowsBack ? display.overlayFront : display.overlayBack;
    const bool edit = viewerEditMode.load() != 0;
    const FileMediaRecord* f = edit ? &editMedia : seekState.file;
    const bool frame = edit ? editNoFrame == 0 : (seqCount() != 0 && seekState.noFrame == 0);
    const std::int32_t w = viewerSettings.overlayWidth, h = viewerSettings.overlayHeight;
    if (frame && f && f->surface) {
        const plat::Rect src{0, 0, f->renderedWidth, f->renderedHeight};
        const plat::Rect dst{0, 0, w, h};
        BlitFrameToSurface(f->surface, target, display.work[1], edit ? editSurfaceFormat : timelineSurfaceFormat,
                           display.overlayFormat, src, dst);
    } else {
        // With no frame the back surface is cleared and still shown, so the previous picture does
        // not stay on the overlay.
        ClearSurface(target, display.overlayFormat, w, h);
    }
    const plat::Rect src{0, 0, w, h};
    target->updateOverlay(&src, display.primary, &display.displayRect, plat::kOverlayShow | plat::kOverlayKeyDestOverride);
    overlayShowsBack = !overlayShowsBack;
}

// Seeks with force even though the position has not changed, so that an output just switched on,
// or a changed aspect setting, gets a fresh frame.
void ShowCurrentFrame() {
    if (viewerEditMode.load() != 0) {
        const std::uint32_t f = editFrame.load();
        SeekEditFrameAt(std::int32_t(f), true);
        PushFrameToFireWire(f);
        PushFrameToOverlay(f);
        PaintEditFrame();
    } else {
        const std::uint32_t f = currentFrame.load();
        {
            ModuleHold hold(moduleLock);
            // No real frame has the number -1, so the remembered source frame cannot match the one
            // about to be sought. The lock is dropped again before the seek.
            seekState.lastSourceFrame = -1;
        }
        SeekTimelineFrameAt(std::int32_t(f), true);
        PushFrameToFireWire(f);
        PushFrameToOverlay(f);
        PaintTimelineFrame();
    }
}

// Connects push source, DV multiplexer and device in that order, then runs the graph. Returns 0
// when it runs or was already built; on failure everything is released, a warning is shown and the
// result is 1.
std::int32_t BuildFireWireRenderGraph() {
    ModuleHold hold(moduleLock);
    if (viewerSettings.fireWireName.empty()) {
        ShowWarning("No FireWire Device Selected!");
        return 1;
    }
    if (fireWire.graph) return 0;
    const bool pal = viewerSettings.dvOutputFormat == 2;
    plat::BaseFilter* device = nullptr;
    plat::BaseFilter* mux = nullptr;
    // The && chain stops at the first failure and leaves the later pointers null, which the
    // cleanup below relies on.
    bool ok = CreateFilterGraph(&fireWire.graph) == 0 &&
              AddDeviceFilter(fireWire.graph, plat::kCategoryVideoInput, viewerSettings.fireWireName,
                              viewerSettings.fireWireDevice, &device) == 0 &&
              AddScSrcFilter(fireWire.graph, &fireWire.source) == 0;
    if (ok) {
        // The format must be set before the pins are connected, because the source offers it as
        // its connection type.
        SetSourceFormat(fireWire.source, nullptr, pal ? kSourcePalDv : kSourceNtscDv, 720, pal ? 576 : 480);
        SetSourceQueue(fireWire.source, 0, 15, 2);
        ok = AddFilterByClsid(fireWire.graph, plat::kClsidDvMux, "DV Mux Filter", &mux) == 0 &&
             ConnectPins(fireWire.graph, plat::kMediaTypeAny, fireWire.source, mux) == 0 &&
             ConnectPins(fireWire.graph, plat::kMediaTypeAny, mux, device) == 0;
    }
    if (ok) {
        ResetFrameRings();
        void* p = nullptr;
        ok = plat::succeeded(fireWire.graph->queryInterface(plat::MediaControl::kIid, &p));
        fireWire.control = static_cast<plat::MediaControl*>(p);
    }
    if (ok) {
        // Without a clock the graph does not hold samples back until their time stamps fall due;
        // the pace comes from the pushes.
        ClearSyncSource(fireWire.graph);
        const double fps = framesPerSecond.load() > 0.0 ? framesPerSecond.load() : 29.97;
        // Times are in 100 ns units: 29.97 fps gives a period of 333667, so a sample lasts 667334
        // and the next one starts 333607 later. Each sample thus overlaps its successor. A rate of
        // zero or less falls back to 29.97.
        const std::int64_t period = std::int64_t(1e7 / fps);
        SetSampleTimes(fireWire.source, 0, 2 * period, period - 60);
        ok = plat::succeeded(fireWire.control->run());
    }
    // The device and the multiplexer belong to the graph.
    if (!ok) {
        ReleaseFireWire();
        ShowWarning("Trouble Building FW Render Graph!");
        FocusViewer();
        return 1;
    }
    return 0;
}

void ReleaseFireWireRenderGraph() {
    ModuleHold hold(moduleLock);
    ReleaseFireWire();
}

// Returns 0 after switching either way and 1 when the graph could not be built. When switching
// off, the flag is cleared before the graph goes, so new pushes turn back at their first test.
std::int32_t ToggleFireWireRender() {
    if (fireWireOutputOn.load() != 0) {
        fireWireOutputOn.store(0);
        grabbingEnabled.store(0);
        framesAhead.store(1);
        ReleaseFireWireRenderGraph();
        return 0;
    }
    // A rate other than 32000 or 48000 brings a warning, but the output is still switched on.
    if (sampleRate != 32000 && sampleRate != 48000) {
        plat::Point at{};
        plat::getCursorPos(at);
        ShowHostMessageBox("Your Current Audio SampleRate Does Not Conform To DV Spec!\nSome DV equipment Might Have "
                           "Trouble Supporting\nAudio Rates Other Than 32k or 48k.",
                           kWarningCaption, kBoxWarning, kButtonsOk, at.x - 10, at.y - 10);
        RefreshViewer();
    }
    OutputsOff(false, true, true);
    {
        // Made at the shown frame's push, the black frame would take its slot.
        ModuleHold hold(moduleLock);
        EnsureBlackDvFrame();
    }
    // Both flags are set ahead of the build and must be taken back if it fails, or later passes
    // would treat the output as running.
    fireWireOutputOn.store(1);
    grabbingEnabled.store(1);
    if (BuildFireWireRenderGraph() != 0) {
        fireWireOutputOn.store(0);
        grabbingEnabled.store(0);
        return 1;
    }
    // With the default advance of 3 the playing pass fetches 4 frames ahead, one beyond the frame
    // being sent to the device.
    framesAhead.store(fireWireFrameAdvance.load() + 1);
    ShowCurrentFrame();
    return 0;
}

void SetFireWireFrameAdvance() {
    plat::Point at{};
    plat::getCursorPos(at);
    const plat::Size screen = plat::screenSize();
    // Keeps the 360-wide prompt on screen: on a 1024-wide screen a cursor at 1000 gives 664 rather
    // than 1010. The inner max stops the upper bound from falling below 0, which std::clamp does
    // not allow.
    const std::int32_t x = std::clamp(at.x + 10, 0, std::max(0, screen.cx - 360));
    const std::int32_t y = std::clamp(at.y + 10, 0, std::max(0, screen.cy - 80));
    char text[16];
    std::snprintf(text, sizeof text, "%u", std::uint32_t(fireWireFrameAdvance.load()));
    std::string value = text;
    if (ShowHostTextPrompt(plat::Rect{x, y, x + 360, y + 80}, "Set FireWire Frame Advance...", "(~3 Win-2K, ~6 Win-Xp)",
                           value, 2, 1) != 0)
        return;
    // Text that is not a number reads as 0, and larger entries are cut to 30.
    const std::int32_t advance = std::clamp(std::atoi(value.c_str()), 0, 30);
    fireWireFrameAdvance.store(advance);
    // While FireWire is off the distance stays at 1; the next switch-on reads the new advance.
    if (fireWireOutputOn.load() != 0) framesAhead.store(advance + 1);
}

std::int32_t CreateOverlaySurfaces() {
    ModuleHold hold(moduleLock);
    if (!display.primary) return 1;
    plat::SurfaceDesc out;
    bool ok = CreateOverlaySurface(display.draw, &display.primaryDesc, &out, &display.overlayFront,
                                   viewerSettings.overlayWidth, viewerSettings.overlayHeight) == 0;
    if (ok) {
        display.overlayFormat = ClassifySurfaceFormat(out);
        // The back surface is not created separately but is the one attached to the front, so
        // failure here has to release the front as well.
        ok = plat::succeeded(display.overlayFront->getAttachedSurface(plat::kCapsBackBuffer, &display.overlayBack));
    }
    if (!ok) {
        plat::releaseAndClear(display.overlayBack);
        plat::releaseAndClear(display.overlayFront);
        ShowWarning("Trouble Building Overlay Render Graph!");
        FocusViewer();
        return 1;
    }
    return 0;
}

void ReleaseOverlaySurfaces() {
    ModuleHold hold(moduleLock);
    // The overlay is hidden while its surface still exists, then the attached back surface is
    // released before the front.
    if (display.overlayFront) display.overlayFront->updateOverlay(nullptr, display.primary, nullptr, plat::kOverlayHide);
    plat::releaseAndClear(display.overlayBack);
    plat::releaseAndClear(display.overlayFront);
}

std::int32_t ToggleOverlayRender() {
    if (overlayOutputOn.load() != 0) {
        overlayOutputOn.store(0);
        framesAhead.store(1);
        ReleaseOverlaySurfaces();
        return 0;
    }
    OutputsOff(true, false, true);
    overlayOutputOn.store(1);
    if (CreateOverlaySurfaces() != 0) {
        overlayOutputOn.store(0);
        return 1;
    }
    framesAhead.store(1);
    const std::uint32_t f = viewerEditMode.load() != 0 ? editFrame.load() : currentFrame.load();
    // Pushes alternate between the two surfaces, so three of them put the current frame in both
    // and leave one visible.
    for (int i = 0; i < 3; ++i) PushFrameToOverlay(f);
    return 0;
}

// Flips the second-monitor output. With fromShutdown set it neither invalidates the windows nor
// shows the frame again. Without a primary surface it does nothing.
void ToggleExtendedMonitor(bool fromShutdown) {
    if (!display.primary) return;
    OutputsOff(true, true, false);
    if (extendedMonitorOn.load() != 0) {
        extendedMonitorOn.store(0);
        framesAhead.store(1);
        if (extMonitor.hidden != plat::kNoHandle) plat::showWindow(extMonitor.hidden, plat::kShowHide);
        ModuleHold hold(moduleLock);
        // The clipper is shared with the viewer, so it is handed back to the display window.
        if (display.clipper) display.clipper->setWindow(displayWindow);
        if (!fromShutdown) plat::invalidateRect(plat::kNoHandle, nullptr, true);
        return;
    }
    EnumerateDisplayDevices();
    if (!displayDevices[1].present) {
        ShowWarning("No Extended Monitor Detected!");
        return;
    }
    plat::MonitorInfo info;
    if (!plat::getMonitorInfo(displayDevices[1].monitor, info)) {
        // If the monitor cannot be queried, the main screen's size at origin 0,0 stands in.
        const plat::Size s = plat::screenSize();
        info.monitor = plat::Rect{0, 0, s.cx, s.cy};
    }
    extMonitor.monitor = extMonitor.destination = info.monitor;
    {
        ModuleHold hold(moduleLock);
        // The draw object and the black surface are kept when the output goes off and reused at
        // the next switch-on; StopOutputsAndGraphs releases them.
        if (!extMonitor.draw) {
            const plat::Guid guid = displayDevices[1].guid;
            if (plat::failed(plat::directDrawCreate(&guid, &extMonitor.draw)) ||
                plat::failed(extMonitor.draw->setCooperativeLevel(hostWindow, plat::kCoopNormal))) {
                plat::releaseAndClear(extMonitor.draw);
                ShowWarning("Trouble Initializing Extended Monitor!");
                return;
            }
        }
        if (!extMonitor.black) {
            plat::SurfaceDesc out;
            if (CreateFrameSurface(extMonitor.draw, &display.primaryDesc, &out, &extMonitor.black, 320, 240) != 0) {
                ShowWarning("Trouble Creating Extended Monitor Surfaces!");
                return;
            }
            ClearSurface(extMonitor.black, ClassifySurfaceFormat(out), 320, 240);
        }
    }
    if (extMonitor.hidden != plat::kNoHandle) {
        plat::setWindowPos(extMonitor.hidden, plat::kInsertTopmost, info.monitor.left, info.monitor.top,
                           info.monitor.width(), info.monitor.height(), plat::kPosNoActivate);
        plat::showWindow(extMonitor.hidden, plat::kShowNoActivate);
    }
    // The flag must be set before ApplyExtAspect, which returns at once while the output is off.
    // The zeroed applied size makes it compute the rectangle anew.
    extendedMonitorOn.store(1);
    framesAhead.store(1);
    extMonitor.applied = plat::Size{};
    ApplyExtAspect();
    if (!fromShutdown) ShowCurrentFrame();
}

void ToggleKeepAspect() {
    if (viewerSettings.keepSourceAspect != 0) {
        viewerSettings.keepSourceAspect = 0;
        extMonitor.destination = extMonitor.monitor;
        extMonitor.applied = plat::Size{};
    } else {
        viewerSettings.keepSourceAspect = 1;
        // With the monitor off only the setting changes; ToggleExtendedMonitor applies it at the
        // next switch-on.
        if (extendedMonitorOn.load() == 0) return;
        extMonitor.destination = extMonitor.monitor;
        extMonitor.applied = plat::Size{};
        ApplyExtAspect();
    }
    if (extendedMonitorOn.load() != 0) ShowCurrentFrame();
}

void ApplyExtAspect() {
    if (extendedMonitorOn.load() == 0 || viewerSettings.keepSourceAspect == 0) return;
    ModuleHold hold(moduleLock);
    const FileMediaRecord* f = viewerEditMode.load() != 0 ? &editMedia : seekState.file;
    if (!f || f->renderedWidth == 0 || f->renderedHeight == 0) return;
    const plat::Rect d = FitAspect(extMonitor.monitor, f->renderedWidth, f->renderedHeight);
    const plat::Size size{d.width(), d.height()};
    // Repeated calls with an unchanged picture size stop here, so the monitor is not blacked out
    // again without need.
    if (size == extMonitor.applied) return;
    extMonitor.destination = d;
    extMonitor.applied = size;
    if (display.primary && display.clipper && extMonitor.black) {
        // A smaller or differently shaped picture would leave old edges: going from 1620x1080 to
        // 1920x960 leaves 60 rows above and below. The whole monitor is painted black first, with
        // the clipper moved to that monitor's window for the blit and then put back.
        display.clipper->setWindow(extMonitor.hidden);
        const plat::Rect src{0, 0, 320, 240};
        display.primary->blt(&extMonitor.monitor, extMonitor.black, &src);
        display.clipper->setWindow(displayWindow);
    }
}

// The second monitor is switched off first, while the primary surface and clipper its toggle needs
// still exist. The other flags are cleared before their objects are released, and the black
// surface goes before the draw object that made it.
void StopOutputsAndGraphs() {
    if (extendedMonitorOn.load() != 0) ToggleExtendedMonitor(true);
    fireWireOutputOn.store(0);
    overlayOutputOn.store(0);
    grabbingEnabled.store(0);
    framesAhead.store(1);
    ReleaseFireWireRenderGraph();
    ReleaseOverlaySurfaces();
    ModuleHold hold(moduleLock);
    plat::releaseAndClear(extMonitor.black);
    plat::releaseAndClear(extMonitor.draw);
}

void RestoreSavedOutputs() {
    static bool done = false;
    if (done) return;
    // Set before any toggle runs, so a failed or nested attempt is not repeated. The else chain
    // restores a single output, FireWire first, then the overlay, then the second monitor.
    done = true;
    if (viewerPrefs.fireWireWasOn != 0) ToggleFireWireRender();
    else if (viewerPrefs.overlayWasOn != 0) ToggleOverlayRender();
    else if (viewerPrefs.extendedWasOn != 0) ToggleExtendedMonitor(false);
}

void RealtimeOutputPass() {
    if (fireWireOutputOn.load() != 0) PushFrameToFireWire(realtimeFrame.load());
    if (overlayOutputOn.load() != 0) {
        ModuleHold hold(moduleLock);
        // Shows the visible surface again without drawing or flipping, so the flag stays in step
        // with PushFrameToOverlay.
        plat::DdSurface* shown = overlayShowsBack ? display.overlayBack : display.overlayFront;
        if (shown) {
            const plat::Rect src{0, 0, viewerSettings.overlayWidth, viewerSettings.overlayHeight};
            shown->updateOverlay(&src, display.primary, &display.displayRect, plat::kOverlayShow);
        }
    }
}

namespace {

// With neither viewer, FireWire nor overlay on, the position is just recorded. Otherwise it loops
// until the request stops changing: if 11 to 14 arrive while 10 is drawn, the next round goes
// straight to 14. A failed seek ends the loop.
void FollowEditPosition() {
    const bool shown = viewerVisible.load() != 0 || fireWireOutputOn.load() != 0 || overlayOutputOn.load() != 0;
    if (!shown) {
        editFrame.store(requestedEditFrame.load());
        return;
    }
    std::uint32_t f = requestedEditFrame.load();
    for (;;) {
        editFrame.store(f);
        if (SeekEditFrameAt(std::int32_t(f), true) != 0) break;
        PushFrameToFireWire(f);
        PushFrameToOverlay(f);
        PaintEditFrame();
        ShowFrameNumberLed(f, false);
        const std::uint32_t next = requestedEditFrame.load();
        if (next == f) break;
        f = next;
    }
}

void FollowTimelinePosition() {
    const bool outputs = fireWireOutputOn.load() != 0 || overlayOutputOn.load() != 0 || extendedMonitorOn.load() != 0;
    if (viewerVisible.load() == 0 && !outputs) {
        currentFrame.store(pendingFrame.load());
        return;
    }
    // In state 0 the position is chased as in edit mode, with a forced seek to the exact frame
    // each round and the dropped count reset.
    if (engineState.load() == 0) {
        std::uint32_t f = pendingFrame.load();
        for (;;) {
            droppedFrames.store(0);
            currentFrame.store(f);
            ShowTimecodeLed(true);
            DrawSlider(true);
            SeekTimelineFrameAt(std::int32_t(f), true);
            WakeRealtimeOutput(f);
            PushFrameToOverlay(f);
            PaintTimelineFrame();
            const std::uint32_t next = pendingFrame.load();
            if (next == f) break;
            f = next;
        }
        return;
    }
    ShowTimecodeLed(false);
    // Going from 100 to 104 gives 3 skipped frames, and to 101 gives 0. The 64-bit subtraction
    // lets a backward move come out negative instead of wrapping, so it adds nothing to the count.
    const std::int64_t skipped = std::int64_t(pendingFrame.load()) - std::int64_t(currentFrame.load()) - 1;
    if (skipped > 0) droppedFrames.fetch_add(std::uint32_t(skipped));
    if (droppedFrames.load() != 0) DrawDroppedFrames(droppedFrames.load());
    currentFrame.store(pendingFrame.load());
    const std::uint32_t now = currentFrame.load();
    // With an advance of 3, frame 100 asks for 103 here while the seek below fetches 104, which is
    // what the pass for 101 will ask for.
    WakeRealtimeOutput(now + std::uint32_t(fireWireFrameAdvance.load()));
    PushFrameToOverlay(now);
    PaintTimelineFrame();
    bool force = skipped > 0;
    if (fireWireOutputOn.load() != 0) {
        const std::int32_t count = pacingCounter.fetch_add(1) + 1;
        // With FireWire on, every fourth pass without a skip forces its seek. A pass that skipped
        // is forced anyway and leaves the counter standing, so the periodic seek follows on the
        // next even pass.
        if (skipped <= 0 && count >= 4) {
            pacingCounter.store(0);
            force = true;
        }
    }
    SeekTimelineFrameAt(std::int32_t(now + std::uint32_t(framesAhead.load())), force);
    DrawSlider(true);
}

}  // namespace

void FollowPass() {
    if (viewerEditMode.load() != 0)
        FollowEditPosition();
    else
        FollowTimelinePosition();
}

// Shows the smaller of the two numbers. During capture the dropped count is drawn only when it
// differs from the one last drawn.
void ShowFrameNumber(std::uint32_t a, std::uint32_t b) {
    static std::uint32_t shownDropped = 0;
    const std::uint32_t n = std::min(a, b);
    ShowFrameNumberLed(n, false);
    DrawSlider(true);
    if (captureRunning.load() != 0 && droppedFrames.load() != shownDropped) {
        shownDropped = droppedFrames.load();
        DrawDroppedFrames(shownDropped);
    }
}

// Times 180 frames of seeking, pushing and painting from the frame after the current one, then
// returns to the start position. It runs only from state 0.
void TestSeekTime(bool running) {
    if (engineState.load() != 0) return;
    const bool edit = viewerEditMode.load() != 0;
    std::uint32_t s = 0;
    if (edit) {
        s = editFrame.load();
        // The test seeks as far as s + 181. With 500 frames the last start allowed is 317, which
        // ends at 498, one short of the last frame.
        if (std::int64_t(s) + 180 >= std::int64_t(editTotalFrames) - 2) {
            ShowHostMessageBox("Start Position Too Close To End Of Video!", "NOTICE!", kBoxWarning, kButtonsOk);
            return;
        }
    } else {
        s = currentFrame.load();
        std::int32_t limit = 0;
        {
            ModuleHold hold(moduleLock);
            limit = TimelineLength();
        }
        if (std::int64_t(s) + 180 >= std::int64_t(limit) - 2) {
            ShowHostMessageBox("Start Position To Close To End Of Video!", "NOTICE!", kBoxWarning, kButtonsOk);
            return;
        }
    }
    // A nonzero state keeps a second test from starting and the follow pass out of its idle
    // branch; it is set back to 0 at the end.
    if (edit || running) engineState.store(-1);
    auto seek = [edit](std::uint32_t f, bool force) {
        return edit ? SeekEditFrameAt(force ? std::int32_t(f) : -1, force) : SeekTimelineFrameAt(std::int32_t(f), force);
    };
    std::uint32_t f = s + 1;
    const std::uint32_t start = plat::tickCount();
    std::int32_t done = 0;
    if (seek(f, true) == 0) {
        for (; done < 180; ++done) {
            if (edit) ShowFrameNumberLed(f, false);
            PushFrameToFireWire(f);
            PushFrameToOverlay(f);
            if (edit)
                PaintEditFrame();
            else
                PaintTimelineFrame();
            ++f;
            // A failed seek leaves before done is counted up, so even a failure on the last round
            // ends at 179 and is reported as aborted.
            if (seek(f, !running) != 0) break;
        }
    }
    // Unsigned subtraction gives the right span even if the tick count wraps during the test. 6000
    // ms over 180 frames is reported as 33.
    const std::uint32_t elapsed = plat::tickCount() - start;
    char text[200];
    if (done == 180)
        std::snprintf(text, sizeof text,
                      "Total Seek Time = %u ms For %u Frames \nAverage Seek Time Per Frame = %u\n\n(30fps = 33 ms, 25fps "
                      "= 40 ms, 24fps = 41 ms Per Frame)",
                      elapsed, 180u, elapsed / 180);
    else
        std::snprintf(text, sizeof text, "Seek Test Aborted!");
    ShowHostMessageBox(text, "NOTICE!", kBoxWarning, kButtonsOk);
    engineState.store(0);
    // The rings hold frames from the test run, so they are emptied before the seek back to the
    // start.
    ResetFrameRings();
    if (edit) {
        editFrame.store(s);
        SeekEditFrame(s);
    } else {
        currentFrame.store(s);
        SeekTimelineFrame(s, true);
    }
    RefreshViewer();
    FocusViewer();
}

}  // namespace ocellar
