// The module's tables with the viewer's windows made as at start-up: the
// classes, the skin bitmaps from the build's graphics file, the brushes,
// the rings and the black frame, and the frame and display windows.
#pragma once

#include <memory>

#include "platform/gfx/brush_pen.h"
#include "platform/gfx/gfx.h"
#include "platform/media/devices.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window_class.h"
#include "tests/videomodule/module_fixture.h"
#include "videomodule/frame_rings.h"
#include "videomodule/module_startup.h"
#include "videomodule/viewer_prefs.h"
#include "videomodule/viewer_windows.h"

namespace vmtest {

using namespace ocellar;

// Prepares the viewer's global state for a test and takes it down again. SetUp runs the base
// tables first, then the metrics, window classes, skin bitmaps, brushes, ring memory and default
// settings, and creates the windows last, once all of that exists. TearDown goes the other way:
// outputs and graphs stop before the windows, bitmaps and ring buffers they may use are released.
class ViewerWindows : public ModuleTables {
protected:
    void SetUp() override {
        ModuleTables::SetUp();
        screenMetrics.width = plat::screenSize().cx;
        screenMetrics.height = plat::screenSize().cy;
        screenMetrics.dialogFrameWidth = plat::getSystemMetrics(plat::kSmCxDlgFrame);
        RegisterViewerClasses();
        LoadViewerBitmaps(programPath(fs::path(ZV_BIN_DIR) / "Native_PlugIns") + "\\");
        gdi.black = plat::createSolidBrush(plat::rgb(0, 0, 0));
        gdi.darkRed = plat::createSolidBrush(plat::rgb(192, 0, 0));
        gdi.blackPen = plat::createPen(0, 1, plat::rgb(0, 0, 0));
        for (FrameRing* ring : {&dvRing, &grabRing})
            for (auto& slot : ring->slots) slot.reset(new std::uint8_t[kRingSlotBytes]);
        // The trailing parentheses zero this buffer, while the ring slots above keep whatever
        // their memory held.
        blackFrame.reset(new std::uint8_t[kBlackFrameBytes]());
        // With the third word zero, the layout test finds the frame centred at its minimum size
        // plus 240 by 160, whatever rectangle an earlier test left here.
        viewerRect[2] = 0;
        viewerSettings = ViewerSettings{};
        SetDefaultViewerPrefs();
        viewerEditMode.store(0);
        fireWireFrameAdvance.store(3);
        framesAhead.store(1);
        sampleRate = 44100;
        CreateViewerWindows();
        viewerVisible.store(1);
    }
    void TearDown() override {
        StopOutputsAndGraphs();
        viewerVisible.store(0);
        DestroyViewerWindows();
        plat::clearExtraDevices();
        for (auto& [name, b] : viewerBitmaps) plat::deleteObject(b.bitmap);
        viewerBitmaps.clear();
        for (plat::GdiObjectH o : {gdi.black, gdi.darkRed, gdi.blackPen}) plat::deleteObject(o);
        // Clears the deleted handles so that nothing later can pick them up.
        gdi = GdiObjects{};
        for (FrameRing* ring : {&dvRing, &grabRing})
            for (auto& slot : ring->slots) slot.reset();
        blackFrame.reset();
        ModuleTables::TearDown();
        // The classes go after their windows are destroyed, and must go so that the next SetUp can
        // register the same names.
        for (const char* name : {"FX_PLUGIN_MSG", "FX_PLUGIN", "FX_VIDEO_DISPLAY"}) plat::unregisterClass(name, moduleInstance);
    }
    plat::Size bitmap(const char* name) { return viewerBitmaps[name].size; }
};

}  // namespace vmtest
