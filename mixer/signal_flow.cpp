// The stage-order options of the input strips: the pre-fader patch before the
// equaliser and dynamics, dynamics before the equaliser (each per input), and
// the record tap before the equaliser and dynamics (for all channels).
#include <cstdio>

#include "app/input_state.h"
#include "app/main_menu.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_popup.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "session/session_file.h"

std::int32_t preFxBeforeEqDyn[48]{};
std::int32_t dynBeforeEq[48]{};
std::int32_t recordTapBeforeEqDyn{};

namespace {

constexpr std::uint32_t kRecordTapItem = 40347;

// Reopens at the same point after every choice until it is dismissed or the
// title is chosen, so several inputs can be set in one go.
void RunSignalFlowMenu(const char* title, std::int32_t (&flags)[48]) {
    plat::Point at{};
    plat::getCursorPos(at);
    for (;;) {
        MixerPopup popup = BeginMixerPopup();
        AddMixerPopupItem(popup, 10000, title);
        AddMixerPopupSeparator(popup);
        for (std::int32_t i = 0; i < 48; ++i) {
            char text[48];
            if (channelLabels[i][0] != '\0') std::snprintf(text, sizeof text, "[Input %.02d] - %.23s", i + 1, channelLabels[i]);
            else std::snprintf(text, sizeof text, "[Input %.02d]", i + 1);
            AddMixerPopupItem(popup, 10001 + i, text, flags[i] != 0);
        }
        const std::int32_t chosen = TrackMixerPopupAt(popup, at);
        if (chosen < 10001 || chosen > 10048) return;
        const std::int32_t i = chosen - 10001;
        const std::int32_t value = flags[i] != 0 ? 0 : 1;
        if (IsKeyDown(plat::kVkControl) != 0) {
            for (std::int32_t& f : flags) f = value;
        } else {
            flags[i] = value;
        }
        sessionModified = 1;
    }
}

}  // namespace

void ShowPreFxSignalFlowMenu() { RunSignalFlowMenu("Pre-Fx Patch Routed Before Eq / Dyn", preFxBeforeEqDyn); }

void ShowEqDynSignalFlowMenu() { RunSignalFlowMenu("Dyn Routed Before Eq", dynBeforeEq); }

void SetRecordTapBeforeEqDyn(std::int32_t on) {
    recordTapBeforeEqDyn = on != 0 ? 1 : 0;
    SetMenuCheck(kRecordTapItem, recordTapBeforeEqDyn != 0);
}

void ToggleRecordTapBeforeEqDyn() { SetRecordTapBeforeEqDyn(recordTapBeforeEqDyn != 0 ? 0 : 1); }
