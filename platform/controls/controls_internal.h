// Shared by the control files: where a control keeps its state, how it tells
// its parent, and the look every control shares. Not for the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/types.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace plat::controls_detail {

// Each control class reserves one pointer of window extra bytes for its state.
inline constexpr std::int32_t kStateExtra = sizeof(void*);

template <class T>
T* stateOf(WindowH window) {
    return reinterpret_cast<T*>(getWindowLongPtr(window, 0));
}

// Answers a paint message: paint(dc) between beginning and ending the paint.
template <class F>
LResult paintWith(WindowH window, F paint) {
    PaintStruct ps;
    DcH dc = beginPaint(window, ps);
    if (dc) paint(dc);
    endPaint(window, ps);
    return 0;
}

// WM_COMMAND to the parent: the control id and the code in wParam, the
// control in lParam.
void notifyParent(WindowH control, std::uint16_t code);
// The parent, or the owner for a control shown as a popup (a combo's list).
WindowH parentOf(WindowH control);

bool shiftHeld();
bool ctrlHeld();

// Colours of the standard look, 0x00BBGGRR.
inline constexpr Color kColorWindow = 0x00FFFFFF;
inline constexpr Color kColorWindowText = 0x00000000;
inline constexpr Color kColorFace = 0x00F0F0F0;
inline constexpr Color kColorShadow = 0x00A0A0A0;
inline constexpr Color kColorDarkShadow = 0x00696969;
inline constexpr Color kColorHighlight = 0x00D77800;  // blue
inline constexpr Color kColorHighlightText = 0x00FFFFFF;
inline constexpr Color kColorGrayText = 0x006D6D6D;
inline constexpr Color kColorTrack = 0x00E8E8E8;

// The font controls start with: DejaVu Sans at the size the desktop uses.
FontH defaultControlFont();
// Height of one line of text in a font (a row of a list, an edit's line).
std::int32_t fontLineHeight(FontH font);
std::int32_t fontAverageCharWidth(FontH font);
// Width of text drawn in font through dc (the font is selected for the call only).
std::int32_t textWidthIn(DcH dc, FontH font, std::string_view text);

// The few drawing steps every control is made of, over the graphics layer.
void fillSolid(DcH dc, const Rect& r, Color c);
void frameSolid(DcH dc, const Rect& r, Color c);
void drawLine(DcH dc, Point from, Point to, Color c);  // the end point is drawn too
// A raised (buttons) or sunken (fields) two-pixel edge inside r.
void drawBevel(DcH dc, const Rect& r, bool sunken);
inline constexpr std::uint32_t kTextLeft = 0, kTextCenter = 1, kTextRight = 2, kTextEllipsis = 4;
inline constexpr std::uint32_t kTextMnemonic = 8;  // "&" underlines the next letter, as labels do
// One line, vertically centred in r, clipped to r.
void drawTextLine(DcH dc, FontH font, std::string_view text, const Rect& r, std::uint32_t align, Color c);
// Text at x, y (its top) clipped to clip.
void drawTextAt(DcH dc, FontH font, std::string_view text, Point at, const Rect& clip, Color c);
void drawCheckMark(DcH dc, const Rect& box, Color c);
enum class ArrowDir : std::uint8_t { Up, Down, Left, Right };
void drawArrow(DcH dc, const Rect& r, ArrowDir dir, Color c);
// The brush and colours a parent chooses through a control-colour message;
// fills background with the brush's colour when the parent gives one.
struct ParentColors {
    bool fromParent = false;
    BrushH brush = kNoHandle;
    Color text = kColorWindowText;
    Color back = kColorWindow;
};
ParentColors askParentColors(WindowH control, DcH dc, std::uint32_t message, Color defaultBack);
// A shared solid brush of a colour, kept for the process's life.
BrushH solidBrushFor(Color c);
void setDcTextColor(DcH dc, Color c);
void setDcBackColor(DcH dc, Color c);
Color dcTextColor(DcH dc);
Color dcBackColor(DcH dc);
void fillWithBrush(DcH dc, const Rect& r, BrushH brush);

}  // namespace plat::controls_detail
