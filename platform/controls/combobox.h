// Inside the COMBOBOX class (drop-down list): the closed box showing the
// selection, and the drop-down, a popup list that shares the box's list.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "platform/controls/listbox.h"

namespace plat {

LResult comboBoxProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);
LResult comboDropProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);

namespace controls_detail {

inline constexpr const char* kComboDropClass = "ZvComboDropDown";

struct ComboState {
    explicit ComboState(std::uint32_t style);
    std::uint32_t style;
    ListBoxState list;  // single selection, the list's rows
    std::int32_t droppedHeight = 200;  // the height the box was created with
    std::int32_t closedHeight = 0;
    WindowH drop = kNoHandle;  // the drop-down while shown
    int highlight = -1;        // the row lit in the drop-down
    bool focused = false;
};

std::int32_t comboClosedHeight(const ComboState& s);
void paintCombo(WindowH window, ComboState& s, DcH dc);
void paintComboDrop(WindowH drop, ComboState& s, DcH dc);

}  // namespace controls_detail
}  // namespace plat
