// The EDIT class with the multi-line style: a read-only text view wrapped to
// its width, with a vertical bar, scrolled by the bar, the wheel, the keys
// and the scroll messages.
#include <algorithm>
#include <cstring>

#include "platform/controls/control_messages.h"
#include "platform/controls/controls_internal.h"
#include "platform/controls/edit.h"
#include "platform/controls/listbox.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace plat::controls_detail {
namespace {

// At least 1, because pageLines divides by it and the paint loop advances by it.
std::int32_t lineHeight(const EditState& s) { return std::max(fontLineHeight(s.font), 1); }

// Counts whole lines only: a height of 100 with lines of 15 gives 6. The minimum of 1 keeps paging
// moving in a very low view.
int pageLines(const EditState& s) { return std::max(s.multi->textRect.height() / lineHeight(s), 1); }

// Brings rectangles, wrapped lines, first line and bar into agreement. It must run after a change
// of text, font, size or top, since scrolling and hit testing use what it leaves behind.
void relayout(WindowH window, EditState& s) {
    MultiLineState& m = *s.multi;
    Rect client;
    getClientRect(window, client);
    bool bar = (s.style & kStyleVScroll) != 0;
    m.barRect = bar ? Rect{client.right - kBarSize, client.top, client.right, client.bottom} : Rect{};
    m.textRect = Rect{client.left + 2, client.top + 1, (bar ? m.barRect.left : client.right) - 2, client.bottom - 1};
    // Wrapping measures the text many times, so it is redone only for a new width. Code that
    // changes the text or the font sets wrappedFor to -1 to force it.
    if (m.wrappedFor != m.textRect.width()) {
        m.wrappedFor = m.textRect.width();
        m.lines = wrapLines(m.text, m.textRect.width(), [&](std::string_view t) { return textWidthIn(kNoHandle, s.font, t); });
    }
    // With 20 lines and a page of 6, the last top is 14, so the final page is full. A text shorter
    // than the page stays at 0.
    int lastTop = std::max(int(m.lines.size()) - pageLines(s), 0);
    m.top = std::clamp(m.top, 0, lastTop);
    // The bar's range is the line indexes, 0 to 19 for 20 lines, with the page as thumb size. By
    // the usual scroll bar rule the highest position is 19 - 6 + 1 = 14, the same as lastTop.
    m.vbar.set({kScrollInfoAll, 0, std::max(int(m.lines.size()) - 1, 0), std::uint32_t(pageLines(s)), m.top, 0});
}

// Scrolls by a number of lines; returns how many it moved.
int scrollBy(WindowH window, EditState& s, int lines) {
    MultiLineState& m = *s.multi;
    int before = m.top;
    // May overshoot in either direction; relayout clamps it. From top 12 with a last top of 14, a
    // request for 6 lines ends at 14 and returns 2.
    m.top += lines;
    relayout(window, s);
    if (m.top != before) invalidateRect(window, nullptr, false);
    return m.top - before;
}

// The bar, the scroll messages and kEditScroll share this mapping. Each code becomes a relative
// move for scrollBy; thumb, an absolute first line, is read only for the two thumb codes.
int scrollCode(WindowH window, EditState& s, int code, int thumb) {
    switch (code) {
    case kScrollLineUp: return scrollBy(window, s, -1);
    case kScrollLineDown: return scrollBy(window, s, 1);
    case kScrollPageUp: return scrollBy(window, s, -pageLines(s));
    case kScrollPageDown: return scrollBy(window, s, pageLines(s));
    case kScrollTop: return scrollBy(window, s, -s.multi->top);
    // The line count is more than can be scrolled, and the clamp turns it into the last page.
    case kScrollBottom: return scrollBy(window, s, int(s.multi->lines.size()));
    case kScrollThumbTrack:
    case kScrollThumbPosition: return scrollBy(window, s, thumb - s.multi->top);
    default: return 0;
    }
}

void paintMultiLine(WindowH window, EditState& s, DcH dc) {
    MultiLineState& m = *s.multi;
    // Nothing is wrapped at creation, so the first paint may be what produces the lines.
    relayout(window, s);
    Rect client;
    getClientRect(window, client);
    ParentColors colors = askParentColors(window, dc, kMsgCtlColorStatic, kColorWindow);
    // Fills the whole client area, because the erase message below reports success without
    // clearing anything.
    fillWithBrush(dc, client, colors.brush);
    std::int32_t h = lineHeight(s);
    // Runs while a line's top is inside the text area, so a partly visible last line is drawn too
    // and cut off by the clip rectangle.
    for (int i = m.top, y = m.textRect.top; i < int(m.lines.size()) && y < m.textRect.bottom; ++i, y += h)
        drawTextAt(dc, s.font, m.lines[std::size_t(i)], Point{m.textRect.left, y}, m.textRect, colors.text);
    paintScrollBar(dc, m.vbar, m.barRect, true);
}

}  // namespace

LResult multiLineEditMessage(WindowH window, EditState& s, std::uint32_t message, WParam w, LParam l) {
    MultiLineState& m = *s.multi;
    switch (message) {
    case kMsgSetText:
        m.text = l ? reinterpret_cast<const char*>(l) : "";
        // The width is likely unchanged, so without this relayout would keep the lines of the old
        // text.
        m.wrappedFor = -1;
        m.top = 0;
        defWindowProc(window, message, w, LParam(m.text.c_str()));
        relayout(window, s);
        invalidateRect(window, nullptr, false);
        return 1;
    case kMsgGetText: {
        if (w == 0 || !l) return 0;
        std::size_t n = std::min<std::size_t>(m.text.size(), w - 1);
        std::memcpy(reinterpret_cast<char*>(l), m.text.data(), n);
        reinterpret_cast<char*>(l)[n] = '\0';
        return LResult(n);
    }
    case kMsgGetTextLength: return LResult(m.text.size());
    case kMsgSetFont:
        s.font = w ? FontH(w) : defaultControlFont();
        // Line breaks depend on the font's widths, so a new font needs new wrapping at the same
        // width.
        m.wrappedFor = -1;
        relayout(window, s);
        invalidateRect(window, nullptr, true);
        return 0;
    case kMsgGetFont: return LResult(s.font);
    case kMsgSize:
        relayout(window, s);
        invalidateRect(window, nullptr, false);
        return 0;
    case kMsgVScroll: scrollCode(window, s, lowWord(w), std::int16_t(highWord(w))); return 0;
    case kEditScroll: {
        int moved = scrollCode(window, s, int(w), 0);
        // The low word holds the lines really moved, as a signed 16-bit value: three lines up is
        // 0xFFFD. The high word is 1.
        return LResult(makeLong(std::uint16_t(std::int16_t(moved)), 1));
    }
    // Only the vertical amount in l is used, as wrapped text has no horizontal scroll. It is
    // signed, negative meaning up.
    case kEditLineScroll: scrollBy(window, s, int(std::intptr_t(l))); return 1;
    // Lays out first, so a count asked for before any paint or resize covers the current text.
    case kEditGetLineCount: relayout(window, s); return LResult(std::max<std::size_t>(m.lines.size(), 1));
    case kEditGetFirstVisibleLine: return m.top;
    case kMsgKeyDown:
        switch (w) {
        case kVkUp: scrollBy(window, s, -1); break;
        case kVkDown: scrollBy(window, s, 1); break;
        case kVkPrior: scrollBy(window, s, -pageLines(s)); break;
        case kVkNext: scrollBy(window, s, pageLines(s)); break;
        case kVkHome: scrollBy(window, s, -m.top); break;
        case kVkEnd: scrollBy(window, s, int(m.lines.size())); break;
        default: break;
        }
        return 0;
    // A wheel notch is 120 and moves three lines. Turning away from the user is positive and
    // scrolls up: 120 gives -3, and -240 gives 6.
    case kMsgMouseWheel: scrollBy(window, s, -3 * (std::int16_t(highWord(w)) / 120)); return 0;
    case kMsgLButtonDown: {
        if (getFocus() != window) setFocus(window);
        Point p{xFromParam(l), yFromParam(l)};
        // A click in the text only takes the focus; the rest concerns the bar.
        if (m.barRect.empty() || !m.barRect.contains(p)) return 0;
        ScrollParts parts = m.vbar.layout(m.barRect, true);
        int code = ScrollBarModel::hitTest(parts, p);
        if (code == kScrollThumbTrack) {
            // Remembers how far below the thumb's top it was taken, so the thumb does not jump
            // under the pointer at the first move.
            m.dragGrip = p.y - parts.thumb.top;
            setCapture(window);
        } else {
            scrollCode(window, s, code, 0);
        }
        return 0;
    }
    case kMsgMouseMove:
        if (m.dragGrip >= 0) {
            ScrollParts parts = m.vbar.layout(m.barRect, true);
            // Subtracting the grip gives the thumb's top, and subtracting the arrow's bottom makes
            // it relative to the track: y = 80, grip 5 and an arrow ending at 17 give 58. The bar
            // turns that into a line, and scrollBy gets the difference from the current top.
            int pos = m.vbar.posFromThumbOffset(parts, true, yFromParam(l) - m.dragGrip - parts.lineUp.bottom);
            scrollBy(window, s, pos - m.top);
        }
        return 0;
    case kMsgLButtonUp:
        // Releases the capture only if a thumb drag took it; a press on an arrow or the track
        // never does.
        if (m.dragGrip >= 0) releaseCapture();
        m.dragGrip = -1;
        return 0;
    // Ends the drag when the capture goes elsewhere, so later moves no longer scroll.
    case kMsgCaptureChanged: m.dragGrip = -1; return 0;
    case kMsgSetFocus:
    case kMsgKillFocus:
        s.focused = message == kMsgSetFocus;
        notifyParent(window, s.focused ? kEditNotifySetFocus : kEditNotifyKillFocus);
        return 0;
    case kMsgPaint: return paintWith(window, [&](DcH dc) { paintMultiLine(window, s, dc); });
    case kMsgEraseBackground: return 1;
    case kMsgChar: return 0;  // read-only
    default: return defWindowProc(window, message, w, l);
    }
}

}  // namespace plat::controls_detail
