// Inside the EDIT class: its state, window procedure and painter.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "platform/controls/edit_model.h"

namespace plat {

LResult editProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);

namespace controls_detail {

struct EditState {
    std::uint32_t style = 0;
    EditModel model;
    FontH font = kNoHandle;
    bool focused = false;
    bool selecting = false;
};

// The text area inside the control: a margin so the text does not touch the border.
Rect editTextRect(WindowH window);
void paintEdit(WindowH window, EditState& s, DcH dc);

}  // namespace controls_detail
}  // namespace plat
