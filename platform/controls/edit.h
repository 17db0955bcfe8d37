// Inside the EDIT class: its state, window procedure and painter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/controls/edit_model.h"
#include "platform/controls/scrollbar_model.h"

namespace plat {

LResult editProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);

namespace controls_detail {

// A multi-line edit shows a long text read-only, wrapped to its width, and
// scrolls it by lines and pages.
struct MultiLineState {
    std::string text;
    std::vector<std::string> lines;
    std::int32_t wrappedFor = -1;  // the width the lines were wrapped to
    int top = 0;                   // first line shown
    int dragGrip = -1;             // where the thumb was taken, -1 when not dragging
    ScrollBarModel vbar;
    Rect textRect, barRect;
};

struct EditState {
    std::uint32_t style = 0;
    std::unique_ptr<MultiLineState> multi;  // set for a multi-line edit
    EditModel model;
    FontH font = kNoHandle;
    bool focused = false;
    bool selecting = false;
};

// The text area inside the control: a margin so the text does not touch the border.
Rect editTextRect(WindowH window);
void paintEdit(WindowH window, EditState& s, DcH dc);
LResult multiLineEditMessage(WindowH window, EditState& s, std::uint32_t message, WParam wParam, LParam lParam);

}  // namespace controls_detail
}  // namespace plat
