// The fader taper: five six-node tables that spread the level scale along a
// fader's travel, the active copy the value mappings read, and the choice of
// table from the mixer menu.
#include <atomic>

#include "app/main_menu.h"
#include "app/preferences.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "views/multitrack.h"

std::atomic<std::int32_t> FaderTaper[12] = {0, 176, 272, 320, 344, 400, 0, 40, 58, 80, 92, 100};
std::int32_t faderTaperCode{};
std::int32_t faderTaperPresets[5][12] = {
    {0, 176, 272, 320, 344, 400, 0, 40, 58, 80, 92, 100},
    {0, 176, 272, 320, 344, 400, 0, 30, 48, 80, 96, 100},
    {0, 176, 272, 320, 344, 400, 0, 44, 62, 80, 90, 100},
    {0, 176, 272, 320, 344, 400, 0, 44, 68, 80, 86, 100},
    {0, 176, 272, 320, 344, 400, 0, 40, 58, 80, 92, 100},
};
std::atomic<std::int32_t> customTaperEditing{};

namespace {

// Menu items in preset order.
constexpr std::uint32_t kTaperItems[5] = {40192, 40195, 40196, 40193, 40194};

}  // namespace

void SetFaderTaper(std::int32_t code, std::int32_t refresh) {
    if (code < 0 || code > 4) return;
    for (std::int32_t i = 0; i < 12; ++i) FaderTaper[i].store(faderTaperPresets[code][i], std::memory_order_relaxed);
    if (customTaperEditing.load(std::memory_order_relaxed) == 0) {
        for (std::int32_t i = 0; i < 5; ++i) SetMenuCheck(kTaperItems[i], i == code);
        faderTaperCode = code;
        prefs.faderTaper = code;
    }
    if (refresh != 0) {
        RefreshAutomationState(mtCursor.cursor, 0);
        SendCtrlOutBank(-1, -1);
    }
}
