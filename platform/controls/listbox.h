// Inside the LISTBOX class (and the combo box's drop-down, which is one): the
// state a list box keeps beside its model, its window procedure and painter.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"
#include "platform/controls/control_messages.h"
#include "platform/controls/listbox_model.h"
#include "platform/controls/scrollbar_model.h"

namespace plat {

LResult listBoxProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);

namespace controls_detail {

inline constexpr std::int32_t kBarSize = 16;

ListSelectMode selectModeOf(std::uint32_t style);

struct ListBoxState {
    explicit ListBoxState(std::uint32_t s)
        : style(s), model((s & kListStyleSort) != 0, selectModeOf(s)) {}

    std::uint32_t style;
    ListBoxModel model;
    FontH font = kNoHandle;
    std::int32_t itemHeight = 16;
    bool redraw = true;
    bool focused = false;
    bool selecting = false;  // the left button went down on an item
    int dragBar = -1;        // 1 vertical thumb, 0 horizontal thumb, -1 none
    std::int32_t dragGrip = 0;
    std::vector<int> tabStops;  // dialog units
    int tabEvery = 32;
    std::int32_t horizontalExtent = 0;
    std::int32_t hscroll = 0;
    ScrollBarModel vbar, hbar;
    bool showV = false, showH = false;
    Rect items, vbarRect, hbarRect;  // client coordinates

    void layout(const Rect& client);
    void syncBars();
    int itemAt(Point p) const;
    Rect itemRect(int index) const;
};

// The list-box messages (add, insert, select, ...) on a state; shared with
// the combo box, which forwards its own list messages here.
LResult listBoxMessage(WindowH window, ListBoxState& s, std::uint32_t message, WParam wParam, LParam lParam);
void listBoxKey(WindowH window, ListBoxState& s, std::uint32_t virtualKey);
void paintListBox(WindowH window, ListBoxState& s, DcH dc);
struct ParentColors;
// Draws the rows and bars of a list into a context (the box's own or a combo's
// drop-down). lit is the row drawn selected in a drop-down; -2 draws the
// model's selection.
void paintListRows(WindowH window, ListBoxState& s, DcH dc, const ParentColors& colors, bool focused, int lit);
void paintScrollBar(DcH dc, const ScrollBarModel& bar, const Rect& r, bool vertical);

}  // namespace controls_detail
}  // namespace plat
