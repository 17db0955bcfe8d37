// How the standard controls look: flat white fields with sunken edges, raised
// grey buttons, blue selection, as on the desktops people know. Every control
// is drawn from the few steps in controls_internal.h.
#include <algorithm>

#include "platform/controls/button.h"
#include "platform/controls/combobox.h"
#include "platform/controls/control_messages.h"
#include "platform/controls/controls_internal.h"
#include "platform/controls/edit.h"
#include "platform/controls/listbox.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"

namespace plat::controls_detail {

namespace {

Rect clientOf(WindowH window) {
    Rect r;
    getClientRect(window, r);
    return r;
}

// With by = 2, a rectangle 0,0,100,20 becomes 2,2,98,18. One narrower than twice the inset comes
// out with its edges crossed.
Rect inset(const Rect& r, std::int32_t by) { return Rect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

bool enabled(WindowH window) { return isWindowEnabled(window); }

}  // namespace

// An empty r draws nothing, so paintListRows can pass both bars without testing them. The track
// goes down first because the arrow buttons and the thumb are painted over it.
void paintScrollBar(DcH dc, const ScrollBarModel& bar, const Rect& r, bool vertical) {
    if (r.empty()) return;
    ScrollParts parts = bar.layout(r, vertical);
    fillSolid(dc, r, kColorTrack);
    bool active = bar.active();
    Color arrow = active ? kColorWindowText : kColorShadow;
    for (const Rect* a : {&parts.lineUp, &parts.lineDown}) {
        fillSolid(dc, *a, kColorFace);
        drawBevel(dc, *a, false);
    }
    drawArrow(dc, parts.lineUp, vertical ? ArrowDir::Up : ArrowDir::Left, arrow);
    drawArrow(dc, parts.lineDown, vertical ? ArrowDir::Down : ArrowDir::Right, arrow);
    if (!parts.thumb.empty()) {
        fillSolid(dc, parts.thumb, kColorFace);
        drawBevel(dc, parts.thumb, false);
    }
}

// With lit at -2 the rows show the model's selection and caret. Any other value lights just that
// row and hides the caret; -1 lights none. The combo's drop-down uses this second form and passes
// no window, so the id is 0, no parent is asked and nothing is greyed.
void paintListRows(WindowH window, ListBoxState& s, DcH dc, const ParentColors& colors, bool focused, int lit) {
    const ListBoxModel& m = s.model;
    fillWithBrush(dc, s.items, colors.brush);
    bool ownerDraw = (s.style & kListStyleOwnerDrawFixed) != 0;
    std::uint32_t id = window ? getDlgCtrlId(window) : 0;
    // One row beyond the page covers a row partly visible at the bottom. With top index 5, a page
    // of 10 and 40 rows, last is 16 and rows 5 to 15 are drawn.
    int last = std::min(m.count(), m.topIndex() + m.pageRows() + 1);
    std::int32_t average = fontAverageCharWidth(s.font);
    for (int i = m.topIndex(); i < last; ++i) {
        Rect row = intersect(s.itemRect(i), s.items);
        if (row.empty()) continue;
        bool selected = lit == -2 ? m.isSelected(i) : i == lit;
        bool caret = focused && i == m.caret() && lit == -2;
        if (ownerDraw) {
            // The row's full rectangle goes to the parent here, while the clipped one serves the
            // text drawn below.
            DrawItemRecord di{kOwnerDrawListBox, id, i, kDrawActionEntire,
                              (selected ? kDrawStateSelected : 0u) | (caret ? kDrawStateFocus : 0u),
                              window, dc, s.itemRect(i), m.data(i)};
            if (WindowH parent = parentOf(window)) sendMessage(parent, kMsgDrawItem, id, LParam(&di));
            continue;
        }
        Color text = colors.text;
        if (selected) {
            fillSolid(dc, row, kColorHighlight);
            text = kColorHighlightText;
        }
        // Comes after the selection's colour so that disabled wins: a selected row of a disabled
        // list has grey text on the highlight.
        if (window && !enabled(window)) text = kColorGrayText;
        // Scrolling sideways moves the text but not the row: at hscroll 30 a row starting at 0 has
        // its text at -28, clipped to the row, and the highlight still spans the full width.
        std::int32_t x = row.left + 2 - s.hscroll;
        std::int32_t y = row.top + 1;
        if (s.style & kListStyleUseTabStops) {
            auto runs = splitTabbedText(m.text(i), s.tabStops, average,
                                        [&](std::string_view t) { return textWidthIn(dc, s.font, t); }, s.tabEvery);
            for (const TabbedRun& run : runs) drawTextAt(dc, s.font, run.text, Point{x + run.x, y}, row, text);
        } else {
            drawTextAt(dc, s.font, m.text(i), Point{x, y}, row, text);
        }
        if (caret) frameSolid(dc, row, selected ? kColorHighlightText : kColorDarkShadow);
    }
    // An empty list has no row to carry the focus, so the parent gets one record with itemId -1
    // and a rectangle one row high at the top.
    if (ownerDraw && m.count() == 0 && focused) {
        DrawItemRecord di{kOwnerDrawListBox, id, -1, kDrawActionFocus, kDrawStateFocus, window, dc,
                          Rect{s.items.left, s.items.top, s.items.right, s.items.top + s.itemHeight}, 0};
        if (WindowH parent = parentOf(window)) sendMessage(parent, kMsgDrawItem, id, LParam(&di));
    }
    paintScrollBar(dc, s.vbar, s.vbarRect, true);
    paintScrollBar(dc, s.hbar, s.hbarRect, false);
    // The square where the two bars meet belongs to neither, so it is filled separately.
    if (s.showV && s.showH) fillSolid(dc, Rect{s.vbarRect.left, s.hbarRect.top, s.vbarRect.right, s.hbarRect.bottom}, kColorFace);
}

void paintListBox(WindowH window, ListBoxState& s, DcH dc) {
    // While redraw is off nothing is drawn, not even the background, and the parent is not asked
    // for colours.
    if (!s.redraw) return;
    ParentColors colors = askParentColors(window, dc, kMsgCtlColorListBox, kColorWindow);
    paintListRows(window, s, dc, colors, s.focused, -2);
}

void paintEdit(WindowH window, EditState& s, DcH dc) {
    Rect client = clientOf(window);
    // A disabled edit counts as read-only here, which selects both the static colour message and
    // the grey default background.
    bool readOnly = s.model.readOnly() || !enabled(window);
    ParentColors colors = askParentColors(window, dc, readOnly ? kMsgCtlColorStatic : kMsgCtlColorEdit,
                                          readOnly ? kColorFace : kColorWindow);
    fillWithBrush(dc, client, colors.brush);
    Rect text = editTextRect(window);
    const std::string& t = s.model.text();
    std::int32_t x0 = text.left - s.model.scroll();
    std::int32_t lineH = fontLineHeight(s.font);
    // Centres the line: a height of 30 and a line of 16 put it 7 down. In a box lower than the
    // line the offset stays 0, so the top of the text remains visible.
    std::int32_t y = text.top + std::max((text.height() - lineH) / 2, 0);
    if (!(s.style & kEditStyleAutoHScroll)) {
        std::int32_t w = textWidthIn(dc, s.font, t);
        // A width of 100 and text of 60 start it 20 in. Text wider than the box starts left of it
        // and is clipped at both ends.
        if (s.style & kEditStyleCenter) x0 = text.left + (text.width() - w) / 2;
        if (s.style & kEditStyleRight) x0 = text.right - w;
    }
    Color ink = enabled(window) ? colors.text : kColorGrayText;
    drawTextAt(dc, s.font, t, Point{x0, y}, text, ink);
    // Measures the text before pos from the same origin the text was drawn at, which keeps the
    // selection and caret on the glyphs. pos must not exceed the text's length, or substr throws.
    auto xAt = [&](std::size_t pos) { return x0 + textWidthIn(dc, s.font, std::string_view(t).substr(0, pos)); };
    if (s.model.hasSelection() && (s.focused || (s.style & kEditStyleNoHideSel))) {
        std::size_t a = s.model.selectionStart(), b = s.model.selectionEnd();
        // The selection is a second pass over text already drawn: its rectangle is filled, then
        // the selected part is drawn again in the highlight colour, clipped to that rectangle.
        Rect sel = intersect(Rect{xAt(a), y, xAt(b), y + lineH}, text);
        fillSolid(dc, sel, kColorHighlight);
        drawTextAt(dc, s.font, std::string_view(t).substr(a, b - a), Point{xAt(a), y}, sel, kColorHighlightText);
    }
    if (s.focused && !s.model.readOnly()) {
        // Keeps the caret inside the box: with text from 3 to 103, a caret at 103 is drawn at 102.
        // The inner max is needed because std::clamp requires its upper bound not to be below the
        // lower one, which a box of no width would break.
        std::int32_t cx = std::clamp(xAt(s.model.caret()), text.left, std::max(text.right - 1, text.left));
        // drawLine paints its end point too, so the -1 makes the caret exactly lineH pixels high.
        drawLine(dc, Point{cx, y}, Point{cx, y + lineH - 1}, colors.text);
    }
}

void paintCombo(WindowH window, ComboState& s, DcH dc) {
    Rect client = clientOf(window);
    bool on = enabled(window);
    ParentColors colors = askParentColors(window, dc, kMsgCtlColorListBox, kColorWindow);
    fillWithBrush(dc, client, colors.brush);
    drawBevel(dc, client, true);
    Rect inner = inset(client, 2);
    // In a very narrow combo the button takes the whole inner width and the field is left with
    // none.
    std::int32_t buttonW = std::min<std::int32_t>(kBarSize + 1, inner.width());
    Rect button{inner.right - buttonW, inner.top, inner.right, inner.bottom};
    Rect field{inner.left, inner.top, button.left, inner.bottom};
    int sel = s.list.model.currentSelection();
    Color ink = on ? colors.text : kColorGrayText;
    // The field is lit while the combo has focus and is closed. Once the drop-down opens, the
    // highlight is shown on its row instead.
    if (s.focused && !s.drop && on) {
        Rect lit = inset(field, 1);
        fillSolid(dc, lit, kColorHighlight);
        ink = kColorHighlightText;
    }
    // A negative selection means that no row is chosen, and the field stays blank.
    if (sel >= 0) {
        Rect textRect{field.left + 3, field.top, field.right - 2, field.bottom};
        drawTextLine(dc, s.list.font, s.list.model.text(sel), textRect, kTextLeft | kTextEllipsis, ink);
    }
    fillSolid(dc, button, kColorFace);
    drawBevel(dc, button, s.drop != kNoHandle);
    drawArrow(dc, button, ArrowDir::Down, on ? kColorWindowText : kColorShadow);
}

void paintComboDrop(WindowH drop, ComboState& s, DcH dc) {
    ParentColors colors;
    // Without a brush, fillWithBrush falls back to the white window colour; the parent is not
    // asked for the drop-down's colours.
    colors.brush = kNoHandle;
    Rect client = clientOf(drop);
    fillSolid(dc, client, kColorWindow);
    paintListRows(kNoHandle, s.list, dc, colors, false, s.highlight);
}

void paintButton(WindowH window, ButtonState& s, DcH dc) {
    Rect client = clientOf(window);
    std::string text = getWindowText(window);
    bool on = enabled(window);
    Color ink = on ? kColorWindowText : kColorGrayText;
    std::uint32_t kind = s.style & kButtonStyleTypeMask;
    if (kind == kButtonStylePush || kind == kButtonStyleDefPush) {
        fillSolid(dc, client, kColorFace);
        Rect face = client;
        // The black frame marks the default or focused button. The face then shrinks by one pixel
        // so that the bevel is drawn inside the frame and not over it.
        if (kind == kButtonStyleDefPush || s.focused) {
            frameSolid(dc, face, kColorWindowText);
            face = inset(face, 1);
        }
        drawBevel(dc, face, s.pressed);
        // The label moves one pixel right and down with the sunken bevel, which makes the press
        // visible.
        Rect label = s.pressed ? offsetRect(face, 1, 1) : face;
        drawTextLine(dc, s.font, text, label, kTextCenter | kTextMnemonic, ink);
        if (s.focused) frameSolid(dc, inset(face, 3), kColorShadow);
        return;
    }
    ParentColors colors = askParentColors(window, dc, kMsgCtlColorStatic, kColorFace);
    fillWithBrush(dc, client, colors.brush);
    if (kind == kButtonStyleGroupBox) {
        std::int32_t lineH = fontLineHeight(s.font);
        // The frame starts half a line down so that its top edge runs behind the middle of the
        // title: with a line of 16, at 8.
        Rect frame{client.left, client.top + lineH / 2, client.right, client.bottom};
        frameSolid(dc, frame, kColorShadow);
        std::int32_t w = textWidthIn(dc, s.font, text);
        Rect label{client.left + 8, client.top, client.left + 12 + w, client.top + lineH};
        // Wipes the frame's top edge behind the title, so it has to follow frameSolid. The label
        // is w + 4 wide, which leaves two pixels on either side of the text.
        fillWithBrush(dc, label, colors.brush);
        drawTextLine(dc, s.font, text, Rect{label.left + 2, label.top, label.right, label.bottom}, kTextLeft | kTextMnemonic, ink);
        return;
    }
    std::int32_t box = 13;
    // Centres the 13-pixel box: in a height of 21 it runs from 4 to 17. The bottom is set
    // afterwards because it depends on the top.
    Rect mark{client.left, client.top + (client.height() - box) / 2, client.left + box, 0};
    mark.bottom = mark.top + box;
    fillSolid(dc, mark, s.pressed ? kColorFace : kColorWindow);
    frameSolid(dc, mark, kColorDarkShadow);
    // A radio's mark is the 5 by 5 square left by an inset of 4. The tick gets 9 by 9, above the 5
    // pixels that drawCheckMark needs to draw at all.
    if (s.check) {
        if (kind == kButtonStyleRadio || kind == kButtonStyleAutoRadio)
            fillSolid(dc, inset(mark, 4), ink);
        else
            drawCheckMark(dc, inset(mark, 2), ink);
    }
    Rect label{mark.right + 5, client.top, client.right, client.bottom};
    drawTextLine(dc, s.font, text, label, kTextLeft | kTextMnemonic, ink);
    // The focus frame follows the text's width with two pixels to spare and stops at the client
    // edge when the label is too long.
    if (s.focused) frameSolid(dc, Rect{label.left - 2, label.top + 1, std::min(label.left + textWidthIn(dc, s.font, text) + 2, client.right), label.bottom - 1}, kColorShadow);
}

void paintStatic(WindowH window, ButtonState& s, DcH dc) {
    Rect client = clientOf(window);
    ParentColors colors = askParentColors(window, dc, kMsgCtlColorStatic, kColorFace);
    fillWithBrush(dc, client, colors.brush);
    std::uint32_t align = (s.style & 0x3) == kStaticStyleCenter ? kTextCenter
                          : (s.style & 0x3) == kStaticStyleRight ? kTextRight
                                                                 : kTextLeft;
    std::string text = getWindowText(window);
    std::int32_t lineH = fontLineHeight(s.font);
    std::int32_t y = client.top;
    std::size_t start = 0;
    // Using <= gives empty text one pass and a trailing newline a last blank line. For "a\nb",
    // start goes 0, 2, 4 and the loop ends, since 4 is past the size of 3.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Lines are aligned one by one, so centred text is centred per line. Long lines are
        // clipped, not wrapped.
        drawTextLine(dc, s.font, std::string_view(text).substr(start, end - start),
                     Rect{client.left, y, client.right, y + lineH}, align | kTextMnemonic, enabled(window) ? colors.text : kColorGrayText);
        y += lineH;
        start = end + 1;
    }
}

}  // namespace plat::controls_detail
