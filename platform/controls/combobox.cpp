// The COMBOBOX window class as a drop-down list. The box keeps the height it
// is closed at and remembers the height it was made with as the drop-down's
// reach. While closed, Up and Down change the selection at once; while
// dropped, they move the lit row and Enter or a click takes it, Esc or a
// click elsewhere leaves the selection as it was.
#include "platform/controls/combobox.h"

#include <algorithm>
#include <cstring>

#include "platform/controls/control_messages.h"
#include "platform/controls/controls_internal.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"

namespace plat {

using namespace controls_detail;

namespace controls_detail {

// Runs two windows on one ComboState: the box, which owns it, and a popup created at each opening
// and destroyed at closing. The items live in s.list, which has no window of its own; combo
// messages are translated to list messages and applied to it. Opening copies the selection into
// highlight, keys and mouse then move highlight, and closeDrop either makes it the selection or
// leaves the old one. The popup reaches the state through the box's handle in its slot 0.
ComboState::ComboState(std::uint32_t s)
    : style(s), list(((s & kComboStyleSort) ? kListStyleSort : 0) | kStyleVScroll) {}

// With a font line of 16, itemHeight is 18 and the closed box 24.
std::int32_t comboClosedHeight(const ComboState& s) { return s.list.itemHeight + 6; }

}  // namespace controls_detail

namespace {

// The list-box message that does the same job as a combo-box message.
std::uint32_t listMessageFor(std::uint32_t m) {
    // Zero stands for no match and sends comboBoxProc on to its own switch.
    switch (m) {
    case kComboAddString: return kListAddString;
    case kComboInsertString: return kListInsertString;
    case kComboDeleteString: return kListDeleteString;
    case kComboResetContent: return kListResetContent;
    case kComboGetCount: return kListGetCount;
    case kComboGetCurSel: return kListGetCurSel;
    case kComboSetCurSel: return kListSetCurSel;
    case kComboGetLbText: return kListGetText;
    case kComboGetLbTextLen: return kListGetTextLen;
    case kComboFindString: return kListFindString;
    case kComboFindStringExact: return kListFindStringExact;
    case kComboSelectString: return kListSelectString;
    case kComboGetItemData: return kListGetItemData;
    case kComboSetItemData: return kListSetItemData;
    default: return 0;
    }
}

// Ends the drop-down; take says whether the lit row becomes the selection. On a closed box it does
// nothing, so callers needn't check first.
void closeDrop(WindowH window, ComboState& s, bool take) {
    if (!s.drop) return;
    WindowH drop = s.drop;
    // Cleared before the capture and the window go, since both steps can send messages to
    // comboDropProc: its test of s->drop then fails and a nested close returns at once.
    s.drop = kNoHandle;
    // Capture may already have passed to another window, which must keep it.
    if (getCapture() == drop) releaseCapture();
    destroyWindow(drop);
    bool changedSel = false;
    // With selection 2 and row 2 lit, no change is reported, but the two closing notifications
    // still go out. The model is updated before the first of them, so the parent reads the new
    // selection.
    if (take && s.highlight >= 0 && s.highlight != s.list.model.currentSelection()) {
        s.list.model.setCurrentSelection(s.highlight);
        changedSel = true;
    }
    invalidateRect(window, nullptr, false);
    if (changedSel) notifyParent(window, kComboNotifySelChange);
    notifyParent(window, take ? kComboNotifySelEndOk : kComboNotifySelEndCancel);
    notifyParent(window, kComboNotifyCloseUp);
}

void openDrop(WindowH window, ComboState& s) {
    if (s.drop) return;
    // Sent before the rows are counted, so a parent that fills the list on this notification gets
    // a popup sized for the new items.
    notifyParent(window, kComboNotifyDropDown);
    Rect r;
    getWindowRect(window, r);
    std::int32_t rows = std::max(s.list.model.count(), 1);
    // droppedHeight includes the box itself. Made 200 high with a closed height of 24, it leaves
    // 176: five rows of 18 take 92, twenty would need 362 and are cut to 176. There is room for
    // one row at least.
    std::int32_t reach = std::max(s.droppedHeight - r.height(), s.list.itemHeight + 2);
    std::int32_t height = std::min(rows * s.list.itemHeight + 2, reach);
    s.highlight = s.list.model.currentSelection();
    s.drop = createWindow(kExStyleTopmost | kExStyleToolWindow, kComboDropClass, "", kStylePopup | kStyleBorder,
                          r.left, r.bottom, r.width(), height, window, 0, kNoHandle, nullptr);
    if (!s.drop) return;
    // Until the slot holds the box, comboDropProc gives messages the default handling, those sent
    // during createWindow among them.
    setWindowLongPtr(s.drop, 0, std::intptr_t(window));
    Rect client;
    getClientRect(s.drop, client);
    // Layout comes first because the rows in view depend on it, and the bars last because
    // ensureVisible may move the top row.
    s.list.layout(client);
    if (s.highlight >= 0) s.list.model.ensureVisible(s.highlight);
    s.list.syncBars();
    // Shown without activation: if the box lost focus, its kMsgKillFocus would close the list
    // again.
    showWindow(s.drop, kShowNoActivate);
    // With the capture, presses outside the popup reach comboDropProc too, which closes on them.
    setCapture(s.drop);
    invalidateRect(window, nullptr, false);
}

// Dropped, this moves only the lit row and notifies nobody; closed, it changes the selection and
// reports it. Targets beyond the ends are clamped: Down on row 9 of 10 asks for 10, gets 9 and,
// when closed, stops without a notification.
void moveSelection(WindowH window, ComboState& s, int to) {
    ListBoxModel& m = s.list.model;
    if (m.count() == 0) return;
    to = std::clamp(to, 0, m.count() - 1);
    if (s.drop) {
        s.highlight = to;
        m.ensureVisible(to);
        s.list.syncBars();
        invalidateRect(s.drop, nullptr, false);
        return;
    }
    if (to == m.currentSelection()) return;
    m.setCurrentSelection(to);
    invalidateRect(window, nullptr, false);
    notifyParent(window, kComboNotifySelChange);
}

void comboKey(WindowH window, ComboState& s, std::uint32_t vk) {
    // May be -1 for no row; Down then leads to row 0.
    int current = s.drop ? s.highlight : s.list.model.currentSelection();
    // One row less than a page, so a row stays in view for orientation: 8 visible rows step by 7.
    int page = std::max(s.list.model.pageRows() - 1, 1);
    switch (vk) {
    case kVkUp: moveSelection(window, s, current < 0 ? 0 : current - 1); break;
    case kVkDown: moveSelection(window, s, current + 1); break;
    case kVkPrior: moveSelection(window, s, current - page); break;
    case kVkNext: moveSelection(window, s, current + page); break;
    case kVkHome: moveSelection(window, s, 0); break;
    case kVkEnd: moveSelection(window, s, s.list.model.count() - 1); break;
    case kVkF4:  // opens and closes, as Alt+Down does
        // Closing by this key takes the lit row, unlike Esc.
        if (s.drop)
            closeDrop(window, s, true);
        else
            openDrop(window, s);
        break;
    case kVkReturn:
        if (s.drop) closeDrop(window, s, true);
        break;
    case kVkEscape:
        if (s.drop) closeDrop(window, s, false);
        break;
    default: break;
    }
}

}  // namespace

LResult comboBoxProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    ComboState* s = stateOf<ComboState>(window);
    if (message == kMsgNcCreate) {
        const auto* cs = reinterpret_cast<const CreateStruct*>(l);
        auto* state = new ComboState(cs->style);
        state->list.font = defaultControlFont();
        state->list.itemHeight = fontLineHeight(state->list.font) + 2;
        // The full height asked for, kept before kMsgCreate shrinks the box.
        state->droppedHeight = cs->cy;
        setWindowLongPtr(window, 0, std::intptr_t(state));
        return defWindowProc(window, message, w, l);
    }
    if (!s) return defWindowProc(window, message, w, l);
    if (std::uint32_t lm = listMessageFor(message)) {
        // The drop-down is only a view: the list's messages work on the box.
        LResult r = listBoxMessage(kNoHandle, s->list, lm, w, l);
        // The list was given no window to repaint, so the box redraws its shown selection here.
        if (message == kComboSetCurSel || message == kComboResetContent || message == kComboSelectString ||
            message == kComboDeleteString)
            invalidateRect(window, nullptr, false);
        if (r == kListErrSpace) return kComboErr;
        return r;
    }
    switch (message) {
    case kMsgCreate: {
        Rect r;
        getWindowRect(window, r);
        s->closedHeight = comboClosedHeight(*s);
        // The size message this brings finds the height equal to closedHeight and leaves
        // droppedHeight alone.
        setWindowPos(window, kNoHandle, 0, 0, r.width(), s->closedHeight, kPosNoMove | kPosNoZOrder | kPosNoActivate);
        return 0;
    }
    case kMsgSize: {
        // A box moved with a taller height keeps its closed height and takes
        // the new one as the drop-down's reach.
        Rect r;
        getWindowRect(window, r);
        // A closedHeight of 0 means kMsgCreate hasn't run yet. Moved to height 150 with a closed
        // height of 24, the box records 150 and shrinks back; the nested size message then sees 24
        // and stops.
        if (s->closedHeight && r.height() != s->closedHeight) {
            s->droppedHeight = r.height();
            setWindowPos(window, kNoHandle, 0, 0, r.width(), s->closedHeight,
                         kPosNoMove | kPosNoZOrder | kPosNoActivate);
        }
        return 0;
    }
    case kMsgNcDestroy:
        // The popup goes while the state its procedure reads still exists.
        if (s->drop) destroyWindow(s->drop);
        setWindowLongPtr(window, 0, 0);
        delete s;
        return defWindowProc(window, message, w, l);
    case kMsgSetFont:
        s->list.font = w ? FontH(w) : defaultControlFont();
        s->list.itemHeight = fontLineHeight(s->list.font) + 2;
        invalidateRect(window, nullptr, true);
        return 0;
    case kMsgGetFont: return LResult(s->list.font);
    case kComboShowDropDown:
        if (w)
            openDrop(window, *s);
        else
            closeDrop(window, *s, false);
        return 1;
    case kComboGetDroppedState: return s->drop ? 1 : 0;
    case kMsgLButtonDown:
        if (getFocus() != window) setFocus(window);
        if (s->drop)
            closeDrop(window, *s, false);
        else
            openDrop(window, *s);
        return 0;
    case kMsgSysKeyDown:
        if (w == kVkDown || w == kVkUp) {
            // Alt with an arrow arrives as a system key and toggles the list the way F4 does, so
            // closing takes the lit row.
            comboKey(window, *s, kVkF4);
            return 0;
        }
        return defWindowProc(window, message, w, l);
    case kMsgKeyDown: comboKey(window, *s, std::uint32_t(w)); return 0;
    case kMsgChar: {
        char c = char(w);
        // Drops control characters such as Enter and Esc, whose key-down messages have already
        // acted, and the space.
        if (static_cast<unsigned char>(c) <= 32) return 0;
        // The search starts from the row that moveSelection would move: the lit one when dropped,
        // else the selected one.
        int from = s->drop ? s->highlight : s->list.model.currentSelection();
        int found = s->list.model.find(from, std::string_view(&c, 1), false);
        if (found >= 0) moveSelection(window, *s, found);
        return 0;
    }
    case kMsgSetFocus:
    case kMsgKillFocus:
        s->focused = message == kMsgSetFocus;
        // Tabbing away from an open list keeps the old selection, and the closing notifications
        // precede the loss of focus.
        if (!s->focused) closeDrop(window, *s, false);
        notifyParent(window, s->focused ? kComboNotifySetFocus : kComboNotifyKillFocus);
        invalidateRect(window, nullptr, false);
        return 0;
    case kMsgEnable: invalidateRect(window, nullptr, false); return 0;
    case kMsgPaint: return paintWith(window, [&](DcH dc) { paintCombo(window, *s, dc); });
    case kMsgEraseBackground: return 1;
    case kMsgGetDialogCode: return 0x0001;  // arrows
    default: return defWindowProc(window, message, w, l);
    }
}

LResult comboDropProc(WindowH drop, std::uint32_t message, WParam w, LParam l) {
    auto box = WindowH(getWindowLongPtr(drop, 0));
    ComboState* s = box ? stateOf<ComboState>(box) : nullptr;
    // Turns away messages from before the slot is filled and from after closeDrop has cleared
    // s.drop.
    if (!s || s->drop != drop) return defWindowProc(drop, message, w, l);
    Point p{xFromParam(l), yFromParam(l)};
    switch (message) {
    case kMsgMouseMove: {
        if (s->list.dragBar >= 0) return 0;
        int item = s->list.itemAt(p);
        // Off the rows the last lit row stays lit.
        if (item >= 0 && item != s->highlight) {
            s->highlight = item;
            invalidateRect(drop, nullptr, false);
        }
        return 0;
    }
    case kMsgLButtonDown: {
        Rect client;
        getClientRect(drop, client);
        if (!client.contains(p)) {
            closeDrop(box, *s, false);  // a press anywhere else closes without choosing
            return 0;
        }
        for (bool vertical : {true}) {
            const Rect& r = s->list.vbarRect;
            if (!r.empty() && r.contains(p)) {
                ScrollParts parts = s->list.vbar.layout(r, vertical);
                int code = ScrollBarModel::hitTest(parts, p);
                int top = s->list.model.topIndex();
                int page = std::max(s->list.model.pageRows() - 1, 1);
                if (code == kScrollLineUp) top -= 1;
                // Arrows move by one row and the trough by a page less one: with 10 rows in view
                // and top at 20, paging down asks for 29. Other parts leave the top where it is.
                if (code == kScrollLineDown) top += 1;
                if (code == kScrollPageUp) top -= page;
                if (code == kScrollPageDown) top += page;
                s->list.model.setTopIndex(top);
                s->list.syncBars();
                invalidateRect(drop, nullptr, false);
                return 0;
            }
        }
        // A press on a row chooses nothing yet; the release does.
        return 0;
    }
    case kMsgLButtonUp: {
        int item = s->list.itemAt(p);
        // The release of the click that opened the list also lands here through the capture; it is
        // off the rows, so the list stays open.
        if (item >= 0) {
            // The release may come without a move over this row before it.
            s->highlight = item;
            closeDrop(box, *s, true);
        }
        return 0;
    }
    case kMsgMouseWheel: {
        // The cast restores the sign and 120 is one notch: 120 scrolls up 3 rows, -240 down 6.
        // Less than a full notch divides to 0.
        int notches = std::int16_t(highWord(w)) / 120;
        s->list.model.setTopIndex(s->list.model.topIndex() - 3 * notches);
        s->list.syncBars();
        invalidateRect(drop, nullptr, false);
        return 0;
    }
    case kMsgCaptureChanged:
        // The parameter names the window gaining capture; losing it to another one closes the list
        // without choosing.
        if (WindowH(l) != drop && s->drop == drop) closeDrop(box, *s, false);
        return 0;
    case kMsgPaint: return paintWith(drop, [&](DcH dc) { paintComboDrop(drop, *s, dc); });
    case kMsgEraseBackground: return 1;
    // A click on the list must not activate it, or the box would lose focus and close it before
    // the release.
    case kMsgMouseActivate: return kMouseNoActivate;
    default: return defWindowProc(drop, message, w, l);
    }
}

}  // namespace plat
