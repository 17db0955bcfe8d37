// What the zone handlers share: where the clicked strip lies in its window
// and on the screen, the cursor holds of the drags, and the change sequence
// with the current zone's range.
#pragma once

#include <cstdint>

#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/base/types.h"

struct ZoneFrame {
    MixerViewState* view = nullptr;
    std::int32_t offsetX = 0;      // the clicked strip's x in the view's strip area
    std::int32_t frameHeight = 0;  // frame below the client area
};
// False when the handler was not called from one of the four mixer views.
bool ZoneFrameOfHit(ZoneFrame& frame);
plat::Point ZoneToWindow(const ZoneFrame& frame, std::int32_t sx, std::int32_t sy);
plat::Point WindowToScreen(const ZoneFrame& frame, plat::Point p);
// Screen y of the window's bottom edge less its frame: nothing below it is grabbed.
std::int32_t VisibleBottom(const ZoneFrame& frame);
// The clicked channel and zone parameter name a value slot.
bool ZoneSlotValid();
std::int32_t ZoneValue();
std::int32_t ClampToZone(std::int64_t value);

// Hides the cursor, puts it at a window point, captures it to the view with
// the given cursor shape and shows it again.
void GrabCursorAt(const ZoneFrame& frame, plat::Point window, plat::CursorH shape);
// Confines the cursor to a window rectangle (right and bottom outside), its
// bottom no lower than the visible bottom.
void ClipToWindowRect(const ZoneFrame& frame, plat::Rect window);

// A hit as the hover thread keeps it while the interface thread goes on.
struct ZoneHit {
    MixerZone zone;
    std::int32_t channel;
    std::int32_t kind;
    std::int32_t strip;
};
ZoneHit CurrentHit();
// The change sequence on the hit channel with the zone's range and redraws.
void ChangeHitValue(const ZoneHit& hit, std::int32_t value, MixerGangStep gang, std::int32_t running,
                    std::int32_t gangUnchanged = 0);
void ChangeZoneValue(std::int32_t value, MixerGangStep gang, std::int32_t running, std::int32_t gangUnchanged = 0);
// With Shift on an input, the key filter's other frequency moves by the same delta.
void LinkKeyFilter(const ZoneHit& hit, std::int32_t delta);
// The readout drag's step on the hover thread for a cursor at window y.
void DragReadout(std::int32_t cursorY);
// The input source rule: the device taken for a request going up or down
// from the old source, or -1 when the change is dropped.
std::int32_t PickFreeInputSource(std::int32_t kind, std::int32_t oldSource, std::int32_t requested);
void SetInputSourceMarks(std::int32_t kind, std::int32_t oldSource, std::int32_t newSource);
// A channel's mono mode decides which record inputs it feeds and which halves of its device it uses.
void RefreshAfterMonoMode(std::int32_t kind, std::int32_t param);
// 1 while the zone is an input-source readout.
extern std::int32_t zoneSourceMode;
