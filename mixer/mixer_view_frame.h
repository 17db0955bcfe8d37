// What the mixer views share below their window procedures: each view's back
// buffer and the resources a painter selects by window.
#pragma once

#include <cstdint>

#include "app/skin_drawing.h"
#include "mixer/mixer_views.h"

struct MixerBackBuffer {
    plat::BitmapH bitmap = 0;
    BitmapDescription info;
    std::int32_t capacity = 0;  // whole strips it holds
};
extern MixerBackBuffer fullMixerBack;
extern MixerBackBuffer zoomMixerBack;
extern MixerBackBuffer explodedMixerBack;
extern MixerBackBuffer wideMixerBack;

enum MixerViewId : std::int32_t { kMixerFull = 0, kMixerZoom, kMixerExploded, kMixerWide };

struct MixerViewFrame {
    MixerViewId id;
    MixerViewState* view;
    MixerBackBuffer* back;
    std::int32_t skinLook;  // strip backgrounds: 0 Full, 1 Zoom and Exploded, 2 Wide
    std::int32_t stripWidth;
};
// false for a window that is no mixer view.
bool FrameOfWindow(plat::WindowH window, MixerViewFrame& frame);
MixerViewFrame FrameOfView(MixerViewId id);
const BitmapDescription& StripBackground(std::int32_t skinLook, std::int32_t kind);
std::int32_t WideMixerStripWidth();

// Makes (or, when the skin's strips no longer fit, makes again) a back buffer
// of strips x strip size; false when the bitmap cannot be made.
bool EnsureBackBuffer(MixerBackBuffer& back, plat::DcH backDc, std::int32_t strips, std::int32_t stripWidth,
                      std::int32_t stripHeight);
void FreeBackBuffer(MixerBackBuffer& back);
// The window's DC, the memory DCs and the back buffer; the state forgets the window.
void FreeMixerViewResources(MixerViewState& view, MixerBackBuffer& back);
