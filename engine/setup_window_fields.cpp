// The rate and bits popups, the text field and the file-name dialog of the
// engine's setup windows.
#include "engine/setup_window_fields.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/interface_kit.h"
#include "app/skin_drawing.h"
#include "app/text_helpers.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/stock.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"

namespace {

// These bounds hold only typed rates. The prompt text in RateFromMenuChoice repeats both numbers,
// so change them together.
constexpr std::int32_t kRateMin = 3000;
constexpr std::int32_t kRateMax = 400000;
// Shares its order with kRateTexts, and the index is also the menu id's offset from kRateMenuIds.
// A new rate needs an entry in both arrays and a new count wherever 13 stands.
constexpr std::int32_t kRates[13] = {11025, 22050, 32000, 44056, 44100, 44144, 47952,
                                     48000, 48048, 88200, 96000, 176400, 192000};
constexpr const char* kRateTexts[13] = {"11025",        "22050", "32000",        "44056 PullDn", "44100",
                                        "44144 PullUp", "47952 PullDn", "48000", "48048 PullUp", "88200",
                                        "96000",        "176400",       "192000"};
// BitsMenuItem and BitsFromMenuChoice both rely on this order.
constexpr const char* kBitsTexts[6] = {"8 Bits",           "16 Bits",        "20 Bits Packed",
                                       "20 Bits UnPacked", "24 Bits Packed", "24 Bits UnPacked"};
const char* const kFilters[] = {"All Files  *.*", "*.*", nullptr};

}  // namespace

// The menu is handed to the caller and is not destroyed here.
plat::MenuH MakeRateMenu(std::int32_t rate) {
    const plat::MenuH menu = plat::createPopupMenu();
    bool listed = false;
    for (std::int32_t i = 0; i < 13; ++i) {
        const bool on = kRates[i] == rate;
        listed = listed || on;
        plat::appendMenu(menu, on ? plat::kMenuChecked : plat::kMenuString, std::uintptr_t(kRateMenuIds + i), kRateTexts[i]);
    }
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    char custom[40];
    std::snprintf(custom, sizeof custom, "Custom = %u", static_cast<unsigned>(rate));
    plat::appendMenu(menu, listed ? plat::kMenuString : plat::kMenuChecked, std::uintptr_t(kRateMenuIds + 13), custom);
    return menu;
}

std::int32_t RateFromMenuChoice(std::int32_t id, std::int32_t rate, std::int32_t numbersOnly) {
    // Ids outside 18000-18013 change nothing.
    if (id < kRateMenuIds || id > kRateMenuIds + 13) return -1;
    // For example, id 18004 gives kRates[4], 44100.
    if (id < kRateMenuIds + 13) return kRates[id - kRateMenuIds];
    // The prompt works through the shared textBuffer: the current rate goes in first and the typed
    // text is read back from it.
    std::snprintf(textBuffer, sizeof textBuffer, "%u", static_cast<unsigned>(rate));
    if (PromptAtMouse("Set Custom SampleRate...", "(3000 - 400000)", 360, 80, 6, numbersOnly) != 0) return -1;
    const long typed = std::strtol(textBuffer, nullptr, 10);
    // Typing 500 gives 3000 and 999999 gives 400000.
    return static_cast<std::int32_t>(std::clamp<long>(typed, kRateMin, kRateMax));
}

// Depths above 8 other than 16 and 20 count as 24, and packing 3 picks the unpacked item: 24 with
// 3 gives 5.
std::int32_t BitsMenuItem(std::int32_t bits, std::int32_t packing) {
    if (bits <= 8) return 0;
    if (bits == 16) return 1;
    return (bits == 20 ? 2 : 4) + (packing == 3 ? 1 : 0);
}

plat::MenuH MakeBitsMenu(std::int32_t bits, std::int32_t packing, std::int32_t tickAbove16) {
    const plat::MenuH menu = plat::createPopupMenu();
    const std::int32_t current = BitsMenuItem(bits, packing);
    for (std::int32_t i = 0; i < 6; ++i) {
        std::uint32_t flags = i == current && (i < 2 || tickAbove16 != 0) ? plat::kMenuChecked : plat::kMenuString;
        // Added to the flags, not set in their place, so a current depth of 8 keeps its tick.
        if (i == 0) flags |= plat::kMenuGrayed;
        plat::appendMenu(menu, flags, std::uintptr_t(kBitsMenuIds + i), kBitsTexts[i]);
    }
    return menu;
}

bool BitsFromMenuChoice(std::int32_t id, std::int32_t* bits, std::int32_t* packing) {
    // The lower bound leaves out 18010 itself, the grey item.
    if (id <= kBitsMenuIds || id > kBitsMenuIds + 5) return false;
    const std::int32_t item = id - kBitsMenuIds;
    *bits = item == 1 ? 16 : (item <= 3 ? 20 : 24);
    // Even items are packed (2), odd ones unpacked (3): id 18015 is item 5, so 24 bits with
    // packing 3.
    if (item > 1) *packing = item % 2 == 0 ? 2 : 3;
    return true;
}

void DrawSetupField(plat::DcH dc, plat::Rect r, const char* text, bool dim, std::uint32_t format) {
    // Made on the first draw and kept for all later ones.
    static plat::BrushH fieldBrush = 0;
    if (fieldBrush == 0) fieldBrush = plat::createSolidBrush(plat::rgb(24, 24, 32));
    plat::fillRect(dc, r, fieldBrush);
    plat::frameRect(dc, r, plat::BrushH(plat::getStockObject(plat::kGrayBrush)));
    plat::setTextColor(dc, dim ? dimTextColor : highlightTextColor);
    // Inset only after the fill and the frame are drawn, so the text stays clear of the border.
    r.left += 4;
    r.right -= 4;
    // Without kDtNoPrefix an & in a file name would underline the next letter.
    plat::drawText(dc, text, r, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix | format);
}

// result is written only when a name was chosen, so a cancel keeps the caller's old text.
bool AskSetupFileName(const char* title, const char* start, plat::WindowH owner, char* result) {
    char folder[260], name[260] = {};
    // StripFileName works in place, so it gets a copy and start stays whole.
    std::snprintf(folder, sizeof folder, "%s", start);
    GetFileNamePart(start, name);
    StripFileName(folder);
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", title);
    plat::Point mouse{};
    plat::getCursorPos(mouse);
    if (ShowSaveFileDialog(name, folder, kFilters, 1, ".wav", 0, owner, 1, mouse.x + 20, mouse.y + 20) == 0) return false;
    // Copied out of the shared saveFileName at once, cut to 259 characters if longer.
    std::snprintf(result, 260, "%s", saveFileName);
    return true;
}
