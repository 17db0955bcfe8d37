// The back buffers of the mixer views and the resources a painter finds by
// the window it paints.
#include "mixer/mixer_view_frame.h"

#include "mixer/mixer_params.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/gfx.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

// Holds one back buffer per mixer view and ties a window handle to its view state, buffer, skin
// look and strip width. FrameOfView is the single mapping, and FrameOfWindow searches it by
// handle. EnsureBackBuffer has to succeed before strips are drawn, and FreeMixerViewResources
// undoes both the DCs and the buffer.
MixerBackBuffer fullMixerBack;
MixerBackBuffer zoomMixerBack;
MixerBackBuffer explodedMixerBack;
MixerBackBuffer wideMixerBack;

namespace {

const BitmapDescription kNoBackground{};

}  // namespace

std::int32_t WideMixerStripWidth() { return skinBitmaps.moduleStripInfo[2][0].width; }

MixerViewFrame FrameOfView(MixerViewId id) {
    switch (id) {
    case kMixerFull: return {id, &fullMixerView, &fullMixerBack, 0, fullMixerStripWidth};
    case kMixerZoom: return {id, &zoomMixerView, &zoomMixerBack, 1, zoomMixerStripWidth};
    case kMixerExploded: return {id, &explodedMixerView, &explodedMixerBack, 1, zoomMixerStripWidth};
    default: return {kMixerWide, &wideMixerView, &wideMixerBack, 2, WideMixerStripWidth()};
    }
}

bool FrameOfWindow(plat::WindowH window, MixerViewFrame& frame) {
    // A view without a window has hwnd 0, so a zero handle would otherwise match the first such
    // view.
    if (window == 0) return false;
    for (const MixerViewId id : {kMixerFull, kMixerZoom, kMixerExploded, kMixerWide}) {
        const MixerViewFrame f = FrameOfView(id);
        if (f.view->hwnd == window) {
            frame = f;
            return true;
        }
    }
    return false;
}

MixerViewState* MixerViewOfWindow(plat::WindowH window) {
    MixerViewFrame frame{};
    return FrameOfWindow(window, frame) ? frame.view : nullptr;
}

const BitmapDescription& StripBackground(std::int32_t skinLook, std::int32_t kind) {
    // The fallback is a namespace-scope object, so the returned reference stays valid for
    // out-of-range arguments too.
    if (skinLook < 0 || skinLook > 2 || kind < 0 || kind > 2) return kNoBackground;
    return skinBitmaps.moduleStripInfo[skinLook][kind];
}

bool EnsureBackBuffer(MixerBackBuffer& back, plat::DcH backDc, std::int32_t strips, std::int32_t stripWidth,
                      std::int32_t stripHeight) {
    if (strips < 1 || stripWidth < 1 || stripHeight < 1) return false;
    // A skin with larger strips than the buffer was made for gets a new buffer.
    if (back.bitmap != 0 && back.info.width >= strips * stripWidth && back.info.height >= stripHeight &&
        back.capacity >= strips)
        return true;
    plat::DibHeader header;
    header.width = strips * stripWidth;
    header.height = stripHeight;
    header.bitCount = 24;
    const plat::BitmapH bitmap = plat::createDibSection(header);
    if (bitmap == 0) return false;
    // GDI does not delete a bitmap that is still selected into a DC, so the new one is selected
    // before the old one goes.
    if (backDc != 0) plat::selectObject(backDc, bitmap);
    if (back.bitmap != 0) plat::deleteObject(back.bitmap);
    back.bitmap = bitmap;
    back.capacity = strips;
    plat::BitmapInfo info;
    plat::getBitmapInfo(bitmap, info);
    back.info = BitmapDescription{info.type, info.width, info.height, info.widthBytes, info.planes, info.bitsPixel,
                                  info.bits};
    return true;
}

void FreeBackBuffer(MixerBackBuffer& back) {
    if (back.bitmap != 0) plat::deleteObject(back.bitmap);
    back = MixerBackBuffer{};
}

void FreeMixerViewResources(MixerViewState& view, MixerBackBuffer& back) {
    if (view.hwnd != 0 && view.windowDc != 0 && plat::isWindow(view.hwnd)) plat::releaseDC(view.hwnd, view.windowDc);
    // The memory DCs go before the back buffer, which is still selected into backDc. The handles
    // are zeroed at the end, so a second call releases nothing.
    if (view.backDc != 0) plat::deleteDc(view.backDc);
    if (view.clientDc != 0) plat::deleteDc(view.clientDc);
    FreeBackBuffer(back);
    view.hwnd = 0;
    view.windowDc = view.backDc = view.clientDc = 0;
}
