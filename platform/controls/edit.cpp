// The EDIT window class, single line: the edit model behind the edit
// messages, keys, characters and the mouse, with the change notifications.
// The program may put its own procedure in front (and call this one for the
// rest), so everything here goes through messages.
#include "platform/controls/edit.h"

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

// The right edge is held at or beyond the left one: a client 3 wide gives left 2 and right 2, a
// width of 0 rather than -1.
Rect editTextRect(WindowH window) {
    Rect r;
    getClientRect(window, r);
    return Rect{r.left + 2, r.top + 1, std::max(r.right - 2, r.left + 2), r.bottom - 1};
}

}  // namespace controls_detail

namespace {

// Common tail of the operations that may move the caret or change the text. The scroll is settled
// first, then the window text, and the parent is told last, so a parent that reads the text from
// its handler finds the new one. Passing an empty result only scrolls and repaints, without
// notifications.
EditResult afterEdit(WindowH window, EditState& s, EditResult r) {
    Rect text = editTextRect(window);
    if (s.style & kEditStyleAutoHScroll)
        s.model.keepCaretVisible(text.width(), [&](std::string_view t) {
            DcH dc = getDC(window);
            std::int32_t width = textWidthIn(dc, s.font, t);
            releaseDC(window, dc);
            return width;
        });
    if (r.changed) {
        // Other threads read the window text without a send; keep it current.
        defWindowProc(window, kMsgSetText, 0, LParam(s.model.text().c_str()));
        notifyParent(window, kEditNotifyUpdate);
        notifyParent(window, kEditNotifyChange);
    }
    if (r.maxText) notifyParent(window, kEditNotifyMaxText);
    invalidateRect(window, nullptr, false);
    return r;
}

// Turns the x of a mouse message into a character position. Only the margin is taken off here;
// positionFromX adds the scroll itself. The font must be the one the text is drawn with, or clicks
// land beside the intended character.
std::size_t positionAt(WindowH window, EditState& s, LParam l) {
    Rect text = editTextRect(window);
    DcH dc = getDC(window);
    std::size_t pos = s.model.positionFromX(xFromParam(l) - text.left,
                                            [&](std::string_view t) { return textWidthIn(dc, s.font, t); });
    releaseDC(window, dc);
    return pos;
}

}  // namespace

// The state lives in window slot 0 from kMsgNcCreate to kMsgNcDestroy; messages outside that span
// find none and get the default handling. With the multi-line style, everything except these two
// messages goes to multiLineEditMessage.
LResult editProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    EditState* s = stateOf<EditState>(window);
    if (message == kMsgNcCreate) {
        const auto* cs = reinterpret_cast<const CreateStruct*>(l);
        auto* state = new EditState;
        state->style = cs->style;
        state->font = defaultControlFont();
        state->model.setNumbersOnly((cs->style & kEditStyleNumber) != 0);
        state->model.setReadOnly((cs->style & kEditStyleReadOnly) != 0);
        state->model.setText(cs->name ? cs->name : "");
        // The multi-line state keeps its own full copy of the text, because the model has already
        // cut its copy at the first line break.
        if (cs->style & kEditStyleMultiLine) {
            state->multi = std::make_unique<MultiLineState>();
            state->multi->text = cs->name ? cs->name : "";
        }
        setWindowLongPtr(window, 0, std::intptr_t(state));
        return defWindowProc(window, message, w, l);
    }
    if (!s) return defWindowProc(window, message, w, l);
    // kMsgNcDestroy is held back from the multi-line handler because the state is deleted below
    // for both kinds of edit.
    if (s->multi && message != kMsgNcDestroy) return multiLineEditMessage(window, *s, message, w, l);
    EditModel& m = s->model;
    switch (message) {
    case kMsgNcDestroy:
        // The slot is cleared before the delete, so a message that arrives during the default
        // handling finds no state instead of a freed one.
        setWindowLongPtr(window, 0, 0);
        delete s;
        return defWindowProc(window, message, w, l);
    case kMsgSetText:
        m.setText(l ? reinterpret_cast<const char*>(l) : "");
        // The default procedure receives the model's text, not the caller's, so both hold the same
        // single line. The empty result below means that text set by message raises no change
        // notification.
        defWindowProc(window, message, w, LParam(m.text().c_str()));
        afterEdit(window, *s, {});
        return 1;
    case kMsgGetText: {
        if (w == 0 || !l) return 0;
        // w counts the terminator too: with w = 4 and the text "hello", 3 characters are copied, a
        // zero follows and 3 is returned.
        std::size_t n = std::min<std::size_t>(m.text().size(), w - 1);
        std::memcpy(reinterpret_cast<char*>(l), m.text().data(), n);
        reinterpret_cast<char*>(l)[n] = '\0';
        return LResult(n);
    }
    case kMsgGetTextLength: return LResult(m.text().size());
    case kMsgSetFont:
        s->font = w ? FontH(w) : defaultControlFont();
        if (l) invalidateRect(window, nullptr, true);
        return 0;
    case kMsgGetFont: return LResult(s->font);
    // The pointers receive full 32-bit positions. The return value packs start low and end high in
    // 16 bits each, so a position of 70000 is reported there as 65535.
    case kEditGetSel: {
        auto start = std::uint32_t(m.selectionStart()), end = std::uint32_t(m.selectionEnd());
        if (w) *reinterpret_cast<std::uint32_t*>(w) = start;
        if (l) *reinterpret_cast<std::uint32_t*>(l) = end;
        return LResult(makeLong(std::uint16_t(std::min<std::uint32_t>(start, 0xFFFF)),
                                std::uint16_t(std::min<std::uint32_t>(end, 0xFFFF))));
    }
    case kEditSetSel:
        m.setSelection(int(std::intptr_t(w)), int(std::intptr_t(l)));
        afterEdit(window, *s, {});
        return 0;
    case kEditReplaceSel:
        // Passing false skips the digits-only rule for text set by the program; the length limit
        // and the cut at a line break still apply.
        afterEdit(window, *s, m.replaceSelection(l ? reinterpret_cast<const char*>(l) : "", false));
        return 0;
    // A limit of 0 restores the default one. Text already longer than a new limit is kept; the
    // limit acts on later insertions.
    case kEditLimitText: m.setLimit(std::size_t(w)); return 0;
    case kEditGetLimitText: return LResult(m.limit());
    case kEditSetReadOnly:
        // Read-only is held twice, in the model, which refuses edits, and in the style bits. Both
        // must change together.
        m.setReadOnly(w != 0);
        s->style = w ? (s->style | kEditStyleReadOnly) : (s->style & ~kEditStyleReadOnly);
        invalidateRect(window, nullptr, true);
        return 1;
    case kEditGetModify: return m.modified() ? 1 : 0;
    case kEditSetModify: m.setModified(w != 0); return 0;
    case kMsgCut: afterEdit(window, *s, m.cut()); return 0;
    case kMsgCopy: m.copy(); return 0;
    case kMsgPaste: afterEdit(window, *s, m.paste()); return 0;
    case kMsgClear:
        // Read-only is tested here because replaceSelection does not look at it. With nothing
        // selected the call changes nothing.
        if (!m.readOnly()) afterEdit(window, *s, m.replaceSelection({}, false));
        return 0;
    case kMsgKeyDown: afterEdit(window, *s, m.key(std::uint32_t(w), shiftHeld(), ctrlHeld())); return 0;
    case kMsgChar: {
        // Single line: Enter, Tab and Esc belong to the parent; of the control
        // characters only Backspace and the clipboard chords (Ctrl+A, C, V, X) act.
        auto c = static_cast<unsigned char>(w);
        // The character was made unsigned above, so bytes from 128 up count as large values and
        // pass, instead of being dropped as negative ones.
        if (c < 32 && c != 8 && c != 1 && c != 3 && c != 22 && c != 24) return 0;
        if (c == 127) return 0;  // Ctrl+Backspace
        afterEdit(window, *s, m.typeChar(char(c)));
        return 0;
    }
    case kMsgSetFocus:
    case kMsgKillFocus:
        s->focused = message == kMsgSetFocus;
        notifyParent(window, s->focused ? kEditNotifySetFocus : kEditNotifyKillFocus);
        invalidateRect(window, nullptr, false);
        return 0;
    case kMsgLButtonDown:
        if (getFocus() != window) setFocus(window);
        // Shift keeps the old anchor, so the click extends the selection; without it both ends
        // move to the click. The capture taken below keeps the drag alive when the pointer leaves
        // the window.
        m.clickAt(positionAt(window, *s, l), (w & kMkShift) != 0);
        s->selecting = true;
        setCapture(window);
        afterEdit(window, *s, {});
        return 0;
    case kMsgMouseMove:
        if (s->selecting) {
            // Always extends, so the anchor stays where the press put it while the caret follows
            // the pointer.
            m.clickAt(positionAt(window, *s, l), true);
            afterEdit(window, *s, {});
        }
        return 0;
    case kMsgLButtonUp:
        if (s->selecting) releaseCapture();
        s->selecting = false;
        return 0;
    // Losing the capture ends the drag even if no button-up arrives; otherwise later moves would
    // go on selecting.
    case kMsgCaptureChanged: s->selecting = false; return 0;
    case kMsgLButtonDblClk:
        m.selectWordAt(positionAt(window, *s, l));
        afterEdit(window, *s, {});
        return 0;
    case kMsgPaint: return paintWith(window, [&](DcH dc) { paintEdit(window, *s, dc); });
    // Reports the background as erased without touching it, which leaves all drawing to kMsgPaint.
    case kMsgEraseBackground: return 1;
    case kMsgGetDialogCode: return 0x0089;  // arrows, characters, selects all on entry
    default: return defWindowProc(window, message, w, l);
    }
}

}  // namespace plat
