// The mixer menu's meter options (meters on per view family, peak hold, fall
// speed), the custom taper editor's opening, and the mixer's share of the
// preferences: what Open applies and what Save stores.
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/view_management.h"
#include "engine/meter_collection.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"

// Keeps the meter settings in step between three places: the atomics that the meter painting
// reads, the prefs record and the menu's check marks. The setters change all they concern in one
// call, while ApplyMixerPreferences and StoreMixerPreferences move values between the preferences
// and the live state. The taper editor is the Exploded mixer view, opened at its fader section and
// placed near the mouse.
std::atomic<std::int32_t> meterPeakHoldMode{50};
std::atomic<std::int32_t> meterPeakLineHeight{2};
std::atomic<std::int32_t> fullMixerMetersOn{1};
std::atomic<std::int32_t> otherMixerMetersOn{1};

namespace {

constexpr std::uint32_t kPeakHoldItems[4] = {40052, 40053, 40054, 40055};
// Paired by index with kPeakHoldItems, so both tables must keep the same order.
constexpr std::int32_t kPeakHoldModes[4] = {1, 2, 50, 20};
constexpr std::uint32_t kResponseItems[3] = {40056, 40057, 40058};
// One row per response mode, 1 to 3; each row doubles the steps of the one before.
constexpr std::uint32_t kFallSteps[3][2] = {{2, 4}, {4, 8}, {8, 16}};

void CheckPeakHold(std::int32_t mode, bool checked) {
    for (std::int32_t i = 0; i < 4; ++i)
        if (kPeakHoldModes[i] == mode) SetMenuCheck(kPeakHoldItems[i], checked);
}

// The running engine keeps the steps it started with.
void TakeFallSteps() {
    // A choice made while the engine runs stays in prefs until a later call finds it stopped.
    if (engineRunning.load(std::memory_order_relaxed) != 0) return;
    for (std::int32_t i = 0; i < 2; ++i) engineMeterFallSteps[i] = static_cast<std::int32_t>(prefs.meterFallSteps[i]);
}

}  // namespace

void ToggleMixerMetersActive(std::int32_t which) {
    std::atomic<std::int32_t>& word = which == 0 ? fullMixerMetersOn : otherMixerMetersOn;
    word = word != 0 ? 0 : 1;
    (which == 0 ? prefs.fullMixerMetersOn : prefs.otherMixerMetersOn) = static_cast<std::uint32_t>(word);
    SetMenuCheck(which == 0 ? 40060 : 40061, word != 0);
}

void SetMeterPeakHold(std::int32_t mode) {
    if (mode == meterPeakHoldMode) return;
    // Unknown modes are turned away before the old check mark is cleared; otherwise the menu would
    // be left with none.
    if (mode != 1 && mode != 2 && mode != 50 && mode != 20) return;
    CheckPeakHold(meterPeakHoldMode, false);
    meterPeakHoldMode = prefs.meterPeakHold = mode;
    // Mode 1 sets the line height to 0, and PaintMeterColumn then draws no marker.
    meterPeakLineHeight = prefs.meterPeakLineHeight = mode == 1 ? 0 : 2;
    CheckPeakHold(mode, true);
}

void SetMeterResponse(std::int32_t mode) {
    if (mode < 1 || mode > 3 || static_cast<std::uint32_t>(mode) == prefs.meterResponse) return;
    // The stored response is tested first because it serves as an index here, and 0 would read
    // before the table.
    if (prefs.meterResponse >= 1 && prefs.meterResponse <= 3) SetMenuCheck(kResponseItems[prefs.meterResponse - 1], false);
    prefs.meterResponse = static_cast<std::uint32_t>(mode);
    prefs.meterFallSteps[0] = kFallSteps[mode - 1][0];
    prefs.meterFallSteps[1] = kFallSteps[mode - 1][1];
    SetMenuCheck(kResponseItems[mode - 1], true);
    TakeFallSteps();
}

void ShowCustomTaperEditor() {
    if (customTaperEditing.load(std::memory_order_relaxed) != 0) return;
    customTaperEditing = 1;
    ShowExplodedMixerFaderSection();
    SetExplodedMixerChannel(0);
    const plat::WindowH window = explodedMixerView.hwnd;
    if (window == 0) return;
    plat::Rect own{}, main{};
    plat::getWindowRect(window, own);
    plat::getWindowRect(mainHwnd, main);
    const std::int32_t width = own.right - own.left, height = own.bottom - own.top;
    plat::Point mouse{};
    plat::getCursorPos(mouse);
    plat::Point top{0, 0};
    plat::clientToScreen(mainHwnd, top);
    const plat::Rect screen = plat::workArea();
    // The window's right edge goes to the mouse if it fits: width 300 with the mouse at 200 would
    // start at -100, so on a work area starting at 0 it goes to the main window's right edge
    // instead.
    std::int32_t x = mouse.x - width >= screen.left ? mouse.x - width : main.right;
    if (x + width > screen.right) x = screen.right - width;
    // The left limit is applied last, so a window wider than the work area keeps its left edge in
    // view; the top is treated likewise below.
    if (x < screen.left) x = screen.left;
    std::int32_t y = top.y;
    if (y + height > screen.bottom) y = screen.bottom - height;
    if (y < screen.top) y = screen.top;
    plat::moveWindow(window, x, y, width, height, true);
    plat::showWindow(window, plat::kShowShow);
    FocusView(window);
}

void ApplyMixerPreferences() {
    meterPeakHoldMode = prefs.meterPeakHold;
    meterPeakLineHeight = prefs.meterPeakLineHeight;
    TakeFallSteps();
    // The saved custom points go into slot 4 before SetFaderTaper runs, so that a choice of that
    // slot finds them there.
    for (std::int32_t i = 0; i < 12; ++i) faderTaperPresets[4][i] = prefs.customTaper[i];
    SetFaderTaper(prefs.faderTaper, 0);
}

void StoreMixerPreferences(PrefsRecord& record) {
    record.meterPeakHold = meterPeakHoldMode;
    record.meterPeakLineHeight = meterPeakLineHeight;
    record.faderTaper = faderTaperCode;
    for (std::int32_t i = 0; i < 12; ++i) record.customTaper[i] = faderTaperPresets[4][i];
}
