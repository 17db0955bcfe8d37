// Text measures of the dialogs, in the font the standard controls draw with.
#include <mutex>

#include "platform/controls/controls.h"
#include "platform/dialogs/dialog_window.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"

namespace plat {
namespace {

struct Measurer {
    std::mutex lock;
    DcH dc = createCompatibleDc(kNoHandle);
    Measurer() { selectObject(dc, standardControlFont()); }
};
Measurer& measurer() {
    static Measurer* m = new Measurer;
    return *m;
}

}  // namespace

std::int32_t measureDialogText(std::string_view text) {
    Measurer& m = measurer();
    std::lock_guard guard(m.lock);
    Size size;
    getTextExtent(m.dc, text, size);
    return size.cx;
}

std::int32_t dialogTextLineHeight() {
    Measurer& m = measurer();
    std::lock_guard guard(m.lock);
    TextMetrics tm;
    getTextMetrics(m.dc, tm);
    return tm.height;
}

}  // namespace plat
