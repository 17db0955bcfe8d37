// Text in the menu font: DejaVu Sans, bold for default items, measured
// through one memory context of our own so the compositor's thread and the
// menu's thread can both measure.
#include <mutex>

#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"
#include "platform/ui/menu_paint.h"

namespace plat {
namespace {

FontH menuFont(bool bold) {
    static FontH normal = createFont(-12, 0, kWeightNormal, false, false, kPitchVariable | kFamilySwiss, "DejaVu Sans");
    static FontH heavy = createFont(-12, 0, kWeightBold, false, false, kPitchVariable | kFamilySwiss, "DejaVu Sans");
    return bold ? heavy : normal;
}

struct Measurer {
    std::mutex lock;
    DcH dc = createCompatibleDc(kNoHandle);
    TextMetrics metrics;
    Measurer() {
        selectObject(dc, menuFont(false));
        getTextMetrics(dc, metrics);
    }
};
Measurer& measurer() {
    static Measurer* m = new Measurer;
    return *m;
}

}  // namespace

std::int32_t menuTextWidth(std::string_view text, bool bold) {
    Measurer& m = measurer();
    std::lock_guard guard(m.lock);
    selectObject(m.dc, menuFont(bold));
    Size size;
    getTextExtent(m.dc, text, size);
    return size.cx;
}

std::int32_t menuTextHeight() { return measurer().metrics.height; }
std::int32_t menuTextAscent() { return measurer().metrics.ascent; }

void menuTextOut(DcH dc, std::string_view text, Point topLeft, bool bold, Color c) {
    GdiObjectH old = selectObject(dc, menuFont(bold));
    Color oldColor = setTextColor(dc, c);
    int oldMode = setBkMode(dc, kBkTransparent);
    textOut(dc, topLeft.x, topLeft.y, text);
    setBkMode(dc, oldMode);
    setTextColor(dc, oldColor);
    if (old) selectObject(dc, old);
}

}  // namespace plat
