// Inside the BUTTON and STATIC classes: their state, procedures and painters.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

LResult buttonProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);
LResult staticProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);

namespace controls_detail {

struct ButtonState {
    std::uint32_t style = 0;
    FontH font = kNoHandle;
    WParam check = 0;
    bool pressed = false;   // the button is held down over it
    bool tracking = false;  // the button went down on it
    bool focused = false;
};

void paintButton(WindowH window, ButtonState& s, DcH dc);
void paintStatic(WindowH window, ButtonState& s, DcH dc);

}  // namespace controls_detail
}  // namespace plat
