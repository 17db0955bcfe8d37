// The LISTBOX window class: the list model behind the list-box messages, the
// mouse and keyboard, the notifications to the parent, and both scroll bars,
// which the box draws inside its client area.
#include "platform/controls/listbox.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/controls/control_messages.h"
#include "platform/controls/controls_internal.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"

namespace plat {
namespace controls_detail {

// Turns window messages into calls on a list model, then brings the scroll bars and the screen
// back in step with it. Input handlers first let the model decide what is selected, then pass
// through one shared update step, which lays out or syncs the bars and invalidates the window. A
// change made by the user goes on to notify the parent, while one made through a list message does
// not. The same message handler also runs with a null window, for a list that has no window on
// screen. The state is created and freed by the window procedure, and the mouse handlers share its
// drag fields between press, move and release.
ListSelectMode selectModeOf(std::uint32_t style) {
    if (style & kListStyleExtendedSel) return ListSelectMode::Extended;
    if (style & kListStyleMultipleSel) return ListSelectMode::Multiple;
    return ListSelectMode::Single;
}

// Splits the client area into rows and bars, then gives the model its page size before the bars
// are synced, because that call may move the top index that the bars show.
void ListBoxState::layout(const Rect& client) {
    // Each bar appears only when its direction has more than fits, and one
    // bar may make the other needed.
    bool wantV = (style & kStyleVScroll) != 0, wantH = (style & kStyleHScroll) != 0;
    showV = showH = false;
    // The first pass assumes no bars and the second corrects for those it found. With a client of
    // 100 by 80, rows of 16, five items and an extent of 150, pass one fits five rows and shows
    // just the horizontal bar. Pass two has 64 pixels left, so four rows, and the vertical bar
    // appears too.
    for (int pass = 0; pass < 2; ++pass) {
        std::int32_t h = client.height() - (showH ? kBarSize : 0);
        std::int32_t w = client.width() - (showV ? kBarSize : 0);
        int rows = std::max(h / std::max(itemHeight, 1), 1);
        showV = wantV && (model.count() > rows || (style & kListStyleDisableNoScroll));
        showH = wantH && (horizontalExtent > w || (style & kListStyleDisableNoScroll && horizontalExtent > 0));
    }
    items = Rect{client.left, client.top, client.right - (showV ? kBarSize : 0), client.bottom - (showH ? kBarSize : 0)};
    model.setPageRows(std::max(items.height() / std::max(itemHeight, 1), 1));
    // Both bars stop at the edge of the item area, so when both show they leave the corner between
    // them free and do not overlap.
    vbarRect = showV ? Rect{items.right, client.top, client.right, items.bottom} : Rect{};
    hbarRect = showH ? Rect{client.left, items.bottom, items.right, client.bottom} : Rect{};
    syncBars();
}

// Ranges are inclusive, hence the count minus one, and an empty list or zero extent gives 0 to 0.
// The horizontal offset is read back so that the state and the bar hold the same position.
void ListBoxState::syncBars() {
    vbar.set({kScrollInfoAll, 0, std::max(model.count() - 1, 0), std::uint32_t(model.pageRows()), model.topIndex(), 0});
    std::int32_t width = std::max(items.width(), 1);
    hbar.set({kScrollInfoAll, 0, std::max(horizontalExtent - 1, 0), std::uint32_t(width), hscroll, 0});
    hscroll = hbar.pos();
}

// Returns -1 both outside the item area and in the blank space under the last item. With top index
// 10 and rows of 16, a point 40 pixels down gives 10 + 40 / 16 = 12.
int ListBoxState::itemAt(Point p) const {
    if (!items.contains(p)) return -1;
    int index = model.topIndex() + (p.y - items.top) / std::max(itemHeight, 1);
    return model.valid(index) ? index : -1;
}

// The result is not clipped: an item above the top index gets a rectangle above the item area, and
// one past the page gets a rectangle below it.
Rect ListBoxState::itemRect(int index) const {
    std::int32_t top = items.top + (index - model.topIndex()) * itemHeight;
    return Rect{items.left, top, items.right, top + itemHeight};
}

namespace {

LResult sendParent(WindowH window, std::uint32_t message, WParam w, LParam l) {
    WindowH parent = parentOf(window);
    return parent ? sendMessage(parent, message, w, l) : 0;
}

// The common last step after a change to the model. Pass layoutToo when the item count, row
// height, extent or client size may have changed, since those decide which bars exist; otherwise
// syncing positions is enough. With redraw off the geometry is still kept current and just the
// repaint is skipped.
void changed(WindowH window, ListBoxState& s, bool layoutToo) {
    if (!window) {  // a combo's list without its drop-down shown
        s.syncBars();
        return;
    }
    if (layoutToo) {
        Rect client;
        getClientRect(window, client);
        s.layout(client);
    } else {
        s.syncBars();
    }
    if (s.redraw) invalidateRect(window, nullptr, true);
}

// The notification comes last, after the state is up to date, so a parent that queries the list
// from its handler sees the new selection. Keep it last: the handler may destroy the window, which
// deletes s.
void selectionChangedByUser(WindowH window, ListBoxState& s) {
    changed(window, s, false);
    if (s.style & kListStyleNotify) notifyParent(window, kListNotifySelChange);
}

// Vertical positions count rows and horizontal ones count pixels, so a line step is one row or one
// average character width. Codes not listed return before the update and cause no repaint.
void scrollTo(WindowH window, ListBoxState& s, bool vertical, int code, std::int32_t thumb) {
    ScrollBarModel& bar = vertical ? s.vbar : s.hbar;
    std::int32_t line = vertical ? 1 : std::max(fontAverageCharWidth(s.font), 1);
    std::int32_t page = std::int32_t(bar.get().page);
    std::int32_t pos = bar.pos();
    switch (code) {
    case kScrollLineUp: pos -= line; break;
    case kScrollLineDown: pos += line; break;
    // A vertical page keeps one row of the old page in view: with five rows showing it moves four.
    // The floor of 1 keeps a one-row list moving.
    case kScrollPageUp: pos -= std::max(page - (vertical ? 1 : 0), 1); break;
    case kScrollPageDown: pos += std::max(page - (vertical ? 1 : 0), 1); break;
    case kScrollThumbTrack:
    case kScrollThumbPosition: pos = thumb; break;
    case kScrollTop: pos = 0; break;
    case kScrollBottom: pos = bar.maxPos(); break;
    default: return;
    }
    // The model clamps the top index itself, but the pixel offset is clamped here. An extent of
    // 300 in a 100 pixel wide area allows offsets 0 to 200.
    if (vertical)
        s.model.setTopIndex(pos);
    else
        s.hscroll = std::clamp(pos, 0, std::max(s.horizontalExtent - s.items.width(), 0));
    changed(window, s, false);
}

// A press on one of the bars: arrows and track repeat only per press here;
// the thumb follows the pointer while the button is down.
bool pressOnBar(WindowH window, ListBoxState& s, Point p) {
    for (bool vertical : {true, false}) {
        const Rect& r = vertical ? s.vbarRect : s.hbarRect;
        // A hidden bar has an empty rectangle and is passed over.
        if (r.empty() || !r.contains(p)) continue;
        ScrollBarModel& bar = vertical ? s.vbar : s.hbar;
        ScrollParts parts = bar.layout(r, vertical);
        int code = ScrollBarModel::hitTest(parts, p);
        if (code == kScrollThumbTrack) {
            s.dragBar = vertical ? 1 : 0;
            // Remembers how far into the thumb the press landed, so the thumb keeps that point
            // under the pointer and does not jump when the drag starts.
            s.dragGrip = vertical ? p.y - parts.thumb.top : p.x - parts.thumb.left;
            setCapture(window);
        } else if (code >= 0) {
            scrollTo(window, s, vertical, code, 0);
        }
        // True even when the press hit no working part of the bar, so the caller does not treat it
        // as a press on an item.
        return true;
    }
    return false;
}

void dragBar(WindowH window, ListBoxState& s, Point p) {
    bool vertical = s.dragBar == 1;
    const Rect& r = vertical ? s.vbarRect : s.hbarRect;
    ScrollBarModel& bar = vertical ? s.vbar : s.hbar;
    ScrollParts parts = bar.layout(r, vertical);
    // The thumb's offset is measured from the end of the first arrow. With the arrow ending at 16,
    // a grip of 5 and the pointer at 61, it is 61 - 5 - 16 = 40.
    std::int32_t offset = vertical ? p.y - s.dragGrip - parts.lineUp.bottom : p.x - s.dragGrip - parts.lineUp.right;
    scrollTo(window, s, vertical, kScrollThumbTrack, bar.posFromThumbOffset(parts, vertical, offset));
}

// The buffer must have room for the text and its terminating zero. The returned length leaves the
// terminator out, as does the answer to kListGetTextLen.
LResult copyText(const std::string& text, LParam buffer) {
    if (!buffer) return kListErr;
    std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
    return LResult(text.size());
}

}  // namespace

// In many of these messages w carries the item index, read once as a signed value so that -1
// survives; the cases that use w otherwise ignore that variable. The window may be null.
LResult listBoxMessage(WindowH window, ListBoxState& s, std::uint32_t message, WParam w, LParam l) {
    ListBoxModel& m = s.model;
    int index = int(std::intptr_t(w));
    switch (message) {
    case kListAddString:
    case kListInsertString: {
        const char* text = reinterpret_cast<const char*>(l);
        std::string_view t = text ? std::string_view(text) : std::string_view();
        // Adding lets a sorted list pick the place, while inserting uses the given index, with -1
        // meaning the end. A null pointer stores an empty text.
        int at = message == kListAddString ? m.add(t) : m.insert(index, t);
        if (at >= 0) changed(window, s, true);
        return at;
    }
    case kListDeleteString: {
        int left = m.remove(index);
        // The result is the number of items left, so 0 is a success: the last item went.
        if (left >= 0) changed(window, s, true);
        return left;
    }
    case kListResetContent:
        m.reset();
        s.hscroll = 0;
        changed(window, s, true);
        return 0;
    case kListGetCount: return m.count();
    case kListGetText:
        if (!m.valid(index)) return kListErr;
        return copyText(m.text(index), l);
    case kListGetTextLen: return m.valid(index) ? LResult(m.text(index).size()) : kListErr;
    case kListGetItemData: return m.valid(index) ? LResult(m.data(index)) : kListErr;
    case kListSetItemData: return m.setData(index, std::uintptr_t(l)) ? 0 : kListErr;
    case kListSetCurSel: {
        int r = m.setCurrentSelection(index);
        // Runs whatever the result, because the model clears the old selection even when the index
        // names no item.
        changed(window, s, false);
        return index == -1 ? kListErr : r;
    }
    case kListGetCurSel: return m.currentSelection();
    // Here the roles are swapped: w is the on or off flag and l the index. An l of -1 addresses
    // the whole list, so there is no single item for the caret and anchor to move to.
    case kListSetSel: {
        int r = m.setSelected(int(std::intptr_t(l)), w != 0);
        if (r == 0 && l != -1) {
            m.setCaret(int(std::intptr_t(l)));
            m.setAnchor(int(std::intptr_t(l)));
        }
        changed(window, s, false);
        return r;
    }
    case kListSelItemRange: {
        int r = m.selectRange(lowWord(std::uint64_t(l)), highWord(std::uint64_t(l)), w != 0);
        changed(window, s, false);
        return r;
    }
    case kListGetSel: return m.valid(index) ? (m.isSelected(index) ? 1 : 0) : kListErr;
    case kListGetSelCount: return m.selectionCount();
    case kListGetSelItems: {
        if (m.mode() == ListSelectMode::Single) return kListErr;
        std::vector<int> sel = m.selectedItems();
        // w is the room in the caller's array, counted in items. With five selected and room for
        // three, the first three are written and 3 is returned.
        std::size_t n = std::min<std::size_t>(sel.size(), w);
        auto* out = reinterpret_cast<std::int32_t*>(l);
        if (out)
            for (std::size_t i = 0; i < n; ++i) out[i] = sel[i];
        return LResult(out ? n : 0);
    }
    case kListGetTopIndex: return m.topIndex();
    case kListSetTopIndex:
        // Index 0 is accepted even in an empty list, where it names no item.
        if (!m.valid(index) && index != 0) return kListErr;
        m.setTopIndex(index);
        changed(window, s, false);
        return 0;
    case kListSetCaretIndex:
        if (!m.valid(index)) return kListErr;
        m.setCaret(index);
        m.ensureVisible(index);
        changed(window, s, false);
        return 0;
    case kListGetCaretIndex: return m.count() ? m.caret() : 0;
    case kListSetAnchorIndex:
        if (!m.valid(index)) return kListErr;
        m.setAnchor(index);
        return 0;
    case kListGetAnchorIndex: return m.anchor();
    case kListFindString:
    case kListFindStringExact:
    case kListSelectString: {
        const char* text = reinterpret_cast<const char*>(l);
        // The search starts after the given index, so passing the last hit finds the next one; -1
        // starts at the top.
        int found = m.find(index, text ? text : "", message == kListFindStringExact);
        if (message == kListSelectString && found >= 0) {
            if (m.mode() == ListSelectMode::Single)
                m.setCurrentSelection(found);
            else
                m.setSelected(found, true);
            changed(window, s, false);
        }
        return found;
    }
    case kListSetTabStops: {
        s.tabStops.clear();
        const auto* stops = reinterpret_cast<const std::int32_t*>(l);
        for (WParam i = 0; stops && i < w; ++i) s.tabStops.push_back(stops[i]);
        // One stop alone sets an even spacing.
        if (s.tabStops.size() == 1) {
            // One stop of 40 becomes a spacing of 40 with an empty stop list. Several stops leave
            // the spacing as it was, and a count of zero puts back 32.
            s.tabEvery = s.tabStops[0];
            s.tabStops.clear();
        } else if (w == 0) {
            s.tabEvery = 32;
        }
        changed(window, s, false);
        return 1;
    }
    case kListSetHorizontalExtent:
        s.horizontalExtent = std::int32_t(w);
        changed(window, s, true);
        return 0;
    case kListGetHorizontalExtent: return s.horizontalExtent;
    case kListGetItemRect: {
        if (!m.valid(index) || !l) return kListErr;
        *reinterpret_cast<Rect*>(l) = s.itemRect(index);
        return 1;
    }
    case kListSetItemHeight:
        // One height serves the whole list, so w is not used. Heights outside 1 to 255 are
        // refused, which also keeps zero out of the row divisions.
        if (lowWord(std::uint64_t(l)) == 0 || lowWord(std::uint64_t(l)) > 255) return kListErr;
        s.itemHeight = lowWord(std::uint64_t(l));
        changed(window, s, true);
        return 0;
    case kListGetItemHeight: return s.itemHeight;
    default: return kListErr;
    }
}

// The parent's reply is handled before the model sees the key, so a caret it moved is where the
// key starts from. The update runs even if the selection stayed the same, since the caret or top
// row may have moved.
void listBoxKey(WindowH window, ListBoxState& s, std::uint32_t vk) {
    if (s.style & kListStyleWantKeyboardInput) {
        // The parent may take the key (-2) or let the list handle it (-1).
        LResult r = sendParent(window, kMsgVKeyToItem, makeLong(std::uint16_t(vk), std::uint16_t(s.model.caret())),
                               LParam(window));
        if (r == -2) return;
        if (r >= 0 && s.model.valid(int(r))) s.model.setCaret(int(r));
    }
    if (s.model.key(vk, shiftHeld(), ctrlHeld()))
        selectionChangedByUser(window, s);
    else
        changed(window, s, false);
}

}  // namespace controls_detail

using namespace controls_detail;

// The state lives from kMsgNcCreate to kMsgNcDestroy in the window's slot 0. Messages outside that
// span find no state and get default handling.
LResult listBoxProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    ListBoxState* s = stateOf<ListBoxState>(window);
    if (message == kMsgNcCreate) {
        const auto* cs = reinterpret_cast<const CreateStruct*>(l);
        auto* state = new ListBoxState(cs->style);
        setWindowLongPtr(window, 0, std::intptr_t(state));
        state->font = defaultControlFont();
        state->itemHeight = fontLineHeight(state->font) + 2;
        if (cs->style & kListStyleOwnerDrawFixed) {
            MeasureItemRecord mi{kOwnerDrawListBox, getDlgCtrlId(window), 0, 0, std::uint32_t(state->itemHeight), 0};
            if (WindowH parent = parentOf(window)) sendMessage(parent, kMsgMeasureItem, mi.controlId, LParam(&mi));
            // The record starts with the height taken from the font, so a parent that leaves it
            // alone keeps that height. Replies outside 1 to 255 are ignored.
            if (mi.itemHeight > 0 && mi.itemHeight < 256) state->itemHeight = std::int32_t(mi.itemHeight);
        }
        state->redraw = !(cs->style & kListStyleNoRedraw);
        return defWindowProc(window, message, w, l);
    }
    if (!s) return defWindowProc(window, message, w, l);
    switch (message) {
    case kMsgNcDestroy:
        // The slot is emptied before the delete, so a message arriving during the default handling
        // finds no state instead of a dangling pointer.
        setWindowLongPtr(window, 0, 0);
        delete s;
        return defWindowProc(window, message, w, l);
    case kMsgSize: changed(window, *s, true); return 0;
    case kMsgSetFont:
        s->font = w ? FontH(w) : defaultControlFont();
        // Owner-drawn rows keep the height settled at creation; others follow the new font.
        if (!(s->style & kListStyleOwnerDrawFixed)) s->itemHeight = fontLineHeight(s->font) + 2;
        changed(window, *s, true);
        return 0;
    case kMsgGetFont: return LResult(s->font);
    case kMsgSetRedraw:
        s->redraw = w != 0;
        // Turning redraw back on lays out and repaints the whole box, which shows the changes made
        // while it was off.
        if (s->redraw) changed(window, *s, true);
        return 0;
    case kMsgPaint: return paintWith(window, [&](DcH dc) { paintListBox(window, *s, dc); });
    case kMsgEraseBackground: return 1;  // paint fills every pixel
    case kMsgSetFocus:
    case kMsgKillFocus:
        s->focused = message == kMsgSetFocus;
        if (s->style & kListStyleNotify)
            notifyParent(window, s->focused ? kListNotifySetFocus : kListNotifyKillFocus);
        invalidateRect(window, nullptr, false);
        return 0;
    case kMsgLButtonDown:
    case kMsgLButtonDblClk: {
        Point p{xFromParam(l), yFromParam(l)};
        if (getFocus() != window) setFocus(window);
        // Bars are tested before items, for double clicks as well, so quick presses on an arrow
        // each scroll.
        if (pressOnBar(window, *s, p)) return 0;
        int item = s->itemAt(p);
        if (message == kMsgLButtonDblClk) {
            // The first press of the pair has already done the selecting, so the second one just
            // notifies.
            if (item >= 0 && (s->style & kListStyleNotify)) notifyParent(window, kListNotifyDblClk);
            return 0;
        }
        if (item < 0) return 0;
        s->selecting = true;
        // With the capture held, moves outside the window still arrive and can scroll the list
        // during a drag.
        setCapture(window);
        if (s->model.click(item, (w & kMkShift) != 0, (w & kMkControl) != 0))
            selectionChangedByUser(window, *s);
        else
            changed(window, *s, false);
        return 0;
    }
    case kMsgMouseMove: {
        Point p{xFromParam(l), yFromParam(l)};
        if (s->dragBar >= 0) {
            dragBar(window, *s, p);
            return 0;
        }
        if (!s->selecting || s->model.count() == 0) return 0;
        // Dragging selects as it goes: a single list moves its selection, an
        // extended one grows the range from the anchor.
        int item = s->model.topIndex() + (p.y - s->items.top) / std::max(s->itemHeight, 1);
        // Division rounds toward zero, so 5 pixels above the area would still give the top row.
        // Taking the row before it instead, 9 when the top is 10, makes the list scroll up as the
        // drag goes on.
        if (p.y < s->items.top) item = s->model.topIndex() - 1;
        item = std::clamp(item, 0, s->model.count() - 1);
        // Moves within the caret's row change nothing. A multiple list is left out because click
        // toggles there, and a drag would flip the rows it crossed.
        if (item == s->model.caret() || s->model.mode() == ListSelectMode::Multiple) return 0;
        bool extend = s->model.mode() == ListSelectMode::Extended;
        // The second argument acts as Shift, so the range runs from the anchor set by the press;
        // Ctrl keeps what was selected elsewhere.
        if (s->model.click(item, extend, extend && (w & kMkControl)))
            selectionChangedByUser(window, *s);
        else
            changed(window, *s, false);
        return 0;
    }
    case kMsgLButtonUp:
        if (s->selecting || s->dragBar >= 0) releaseCapture();
        s->selecting = false;
        s->dragBar = -1;
        return 0;
    case kMsgCaptureChanged:
        // Losing the capture ends the drag just as a release does; otherwise later moves with no
        // button down would go on selecting.
        s->selecting = false;
        s->dragBar = -1;
        return 0;
    case kMsgMouseWheel: {
        // The high word is signed, positive for a turn away from the user. A value of 240 is two
        // notches and moves the top up by six rows.
        int notches = std::int16_t(highWord(w)) / 120;
        s->model.setTopIndex(s->model.topIndex() - 3 * notches);
        changed(window, *s, false);
        return 0;
    }
    case kMsgKeyDown: listBoxKey(window, *s, std::uint32_t(w)); return 0;
    case kMsgChar: {
        char c = char(w);
        if (static_cast<unsigned char>(c) < 32 || c == ' ') return 0;
        // Starting after the caret makes repeated presses of one letter step through the items
        // that begin with it, wrapping at the end.
        int found = s->model.find(s->model.caret(), std::string_view(&c, 1), false);
        if (found >= 0 && s->model.click(found, false, false)) selectionChangedByUser(window, *s);
        return 0;
    }
    case kMsgVScroll:
    case kMsgHScroll:
        // A nonzero l means the message comes from a separate scroll bar control, not from this
        // window's own scrolling.
        if (l == 0) scrollTo(window, *s, message == kMsgVScroll, lowWord(w), std::int16_t(highWord(w)));
        return 0;
    case kMsgGetDialogCode: return 0x0004;  // wants arrow keys
    default:
        // List messages are recognized by number, so a new one must lie between these two to reach
        // the handler.
        if (message >= kListAddString && message <= kListFindStringExact) return listBoxMessage(window, *s, message, w, l);
        return defWindowProc(window, message, w, l);
    }
}

}  // namespace plat
