// The look the dialog windows share: the face colour, the controls' font and
// the message-box icons, drawn as plain shapes.
#include "platform/dialogs/dialog_window.h"

#include <mutex>

#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/window_class.h"

namespace plat {
namespace {

constexpr Color kFace = rgb(240, 240, 240);

BrushH brush(Color c) {
    // Few colours, each made once.
    static std::mutex lock;
    static auto* cache = new std::vector<std::pair<Color, BrushH>>;
    std::lock_guard guard(lock);
    for (auto& [color, b] : *cache)
        if (color == c) return b;
    BrushH b = createSolidBrush(c);
    cache->emplace_back(c, b);
    return b;
}

void fill(DcH dc, const Rect& r, Color c) { fillRect(dc, r, brush(c)); }

// A filled disc of radius 15 centred in the 32 x 32 icon, drawn as rows.
void disc(DcH dc, Color c) {
    for (std::int32_t y = 0; y < 31; ++y) {
        std::int32_t dy = y - 15, half = 0;
        while ((half + 1) * (half + 1) + dy * dy <= 15 * 15) ++half;
        fill(dc, Rect{16 - half - 1, y + 1, 16 + half, y + 2}, c);
    }
}

}  // namespace

BrushH dialogBackgroundBrush() { return brush(kFace); }

bool registerDialogClass(const char* name, WindowProc proc, std::int32_t windowExtra, bool plain) {
    WindowClass wc;
    wc.className = name;
    wc.proc = proc;
    wc.windowExtra = windowExtra;
    wc.background = plain ? kNoHandle : dialogBackgroundBrush();
    return registerClass(wc) != 0;
}

void paintMessageBoxIcon(DcH dc, std::uint32_t iconStyle) {
    fill(dc, Rect{0, 0, 32, 32}, kFace);
    const Color white = rgb(255, 255, 255);
    switch (iconStyle & 0xF0) {
    case 0x10:  // stop: a red disc with a white cross
        disc(dc, rgb(196, 43, 28));
        for (std::int32_t i = 0; i < 12; ++i) {
            fill(dc, Rect{10 + i, 10 + i, 12 + i, 12 + i}, white);
            fill(dc, Rect{20 - i, 10 + i, 22 - i, 12 + i}, white);
        }
        break;
    case 0x20:  // question: a blue disc with a question mark
        disc(dc, rgb(0, 102, 204));
        fill(dc, Rect{12, 8, 20, 10}, white);
        fill(dc, Rect{19, 9, 21, 15}, white);
        fill(dc, Rect{15, 14, 20, 16}, white);
        fill(dc, Rect{15, 15, 17, 19}, white);
        fill(dc, Rect{15, 21, 17, 24}, white);
        break;
    case 0x30:  // warning: a yellow triangle with an exclamation mark
        for (std::int32_t y = 2; y < 30; ++y) {
            std::int32_t half = (y - 2) / 2 + 1;
            fill(dc, Rect{16 - half, y, 16 + half, y + 1}, rgb(252, 196, 25));
        }
        fill(dc, Rect{15, 11, 17, 22}, rgb(0, 0, 0));
        fill(dc, Rect{15, 24, 17, 27}, rgb(0, 0, 0));
        break;
    default:  // information: a blue disc with an "i"
        disc(dc, rgb(0, 102, 204));
        fill(dc, Rect{15, 8, 17, 11}, white);
        fill(dc, Rect{15, 13, 17, 24}, white);
        break;
    }
}

}  // namespace plat
