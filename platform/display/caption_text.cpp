// The caption's title goes through the same text drawing as any window's, on
// a context over the screen being composed, clipped to what shows of the
// caption.
#include "platform/display/caption_text.h"

#include <memory>
#include <string>

#include "platform/display/compose.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"
#include "platform/ui/window.h"

namespace plat {
namespace {

FontH captionFont() {
    static const FontH font = createFont(14, 0, kWeightBold, false, false, kFamilySwiss, "");
    return font;
}

}  // namespace

void drawCaptionText(Surface& screen, WindowH window, const Rect& caption, const Rect& clip) {
    const Rect shown = intersect(caption, clip);
    if (shown.empty()) return;
    const std::string title = getWindowText(window);
    if (title.empty()) return;
    // Not owning: the context lives only for this call, the screen longer.
    std::shared_ptr<Surface> target(std::shared_ptr<Surface>(), &screen);
    DcH dc = createWindowDc(kNoHandle, [target, shown] { return DcTarget{target, Point{0, 0}, shown}; });
    if (dc == kNoHandle) return;
    selectObject(dc, captionFont());
    setTextColor(dc, colorFromPixel(kCaptionTextPixel));
    setBkMode(dc, kBkTransparent);
    Rect r{caption.left + 4, caption.top, caption.right - 4, caption.bottom};
    drawText(dc, title, r, kDtSingleLine | kDtVCenter | kDtEndEllipsis | kDtNoPrefix);
    deleteDc(dc);
}

}  // namespace plat
