// The numbers of the standard controls: their messages, styles, notification
// codes and the records that owner-drawn rows travel in. They keep the values
// the program was written against.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

// --- Messages the controls send their parent or answer for everyone -----------
inline constexpr std::uint32_t kMsgSetRedraw = 0x000B;
inline constexpr std::uint32_t kMsgSetFont = 0x0030;
inline constexpr std::uint32_t kMsgGetFont = 0x0031;
// paintListRows sends this with the control's id in wParam and a pointer to a DrawItemRecord in
// lParam. The record is a local of the painting loop, so a parent must not keep the pointer after
// it returns.
inline constexpr std::uint32_t kMsgDrawItem = 0x002B;
inline constexpr std::uint32_t kMsgMeasureItem = 0x002C;
inline constexpr std::uint32_t kMsgVKeyToItem = 0x002E;
inline constexpr std::uint32_t kMsgCharToItem = 0x002F;
inline constexpr std::uint32_t kMsgGetDialogCode = 0x0087;
inline constexpr std::uint32_t kMsgHScroll = 0x0114;
inline constexpr std::uint32_t kMsgVScroll = 0x0115;
// The control-colour messages carry the DC in wParam and the control in lParam. askParentColors
// takes a nonzero answer as the brush and then reads the text and background colours back from the
// DC; a zero answer leaves the control's defaults in force.
inline constexpr std::uint32_t kMsgCtlColorEdit = 0x0133;
// The closed box of a combo asks with this number too, so a parent that colours list boxes colours
// combos as well unless it checks lParam.
inline constexpr std::uint32_t kMsgCtlColorListBox = 0x0134;
inline constexpr std::uint32_t kMsgCtlColorButton = 0x0135;
inline constexpr std::uint32_t kMsgCtlColorScrollBar = 0x0137;
// Besides statics, paintEdit sends this for a read-only or disabled edit, and paintButton sends it
// for the kinds that are not push buttons.
inline constexpr std::uint32_t kMsgCtlColorStatic = 0x0138;
inline constexpr std::uint32_t kMsgCut = 0x0300;
inline constexpr std::uint32_t kMsgCopy = 0x0301;
inline constexpr std::uint32_t kMsgPaste = 0x0302;
inline constexpr std::uint32_t kMsgClear = 0x0303;

// --- Edit ------------------------------------------------------------------------
inline constexpr std::uint32_t kEditStyleLeft = 0x0000;
// Centre and right take effect in paintEdit when kEditStyleAutoHScroll is absent. Left is 0, so it
// cannot be tested with a bit mask; it is what remains when neither of the others is set.
inline constexpr std::uint32_t kEditStyleCenter = 0x0001;
inline constexpr std::uint32_t kEditStyleRight = 0x0002;
inline constexpr std::uint32_t kEditStyleMultiLine = 0x0004;
inline constexpr std::uint32_t kEditStyleAutoVScroll = 0x0040;
// With this bit paintEdit starts the text at the left edge less the scroll offset and ignores the
// alignment bits.
inline constexpr std::uint32_t kEditStyleAutoHScroll = 0x0080;
// Keeps the selection painted while the edit is without focus; otherwise paintEdit shows it for a
// focused edit alone.
inline constexpr std::uint32_t kEditStyleNoHideSel = 0x0100;
inline constexpr std::uint32_t kEditStyleReadOnly = 0x0800;
inline constexpr std::uint32_t kEditStyleNumber = 0x2000;

inline constexpr std::uint32_t kEditGetSel = 0x00B0;
inline constexpr std::uint32_t kEditSetSel = 0x00B1;
inline constexpr std::uint32_t kEditScroll = 0x00B5;
inline constexpr std::uint32_t kEditLineScroll = 0x00B6;
inline constexpr std::uint32_t kEditGetModify = 0x00B8;
inline constexpr std::uint32_t kEditSetModify = 0x00B9;
inline constexpr std::uint32_t kEditGetLineCount = 0x00BA;
inline constexpr std::uint32_t kEditReplaceSel = 0x00C2;
inline constexpr std::uint32_t kEditLimitText = 0x00C5;
inline constexpr std::uint32_t kEditSetReadOnly = 0x00CF;
inline constexpr std::uint32_t kEditGetFirstVisibleLine = 0x00CE;
inline constexpr std::uint32_t kEditGetLimitText = 0x00D5;

// Notification codes are 16 bits wide because notifyParent packs them into one wParam together
// with the control id.
inline constexpr std::uint16_t kEditNotifySetFocus = 0x0100;
inline constexpr std::uint16_t kEditNotifyKillFocus = 0x0200;
// Has the same value as kMsgCut. The two do not clash, since this one travels inside a command
// message's wParam and the other is a message number.
inline constexpr std::uint16_t kEditNotifyChange = 0x0300;
inline constexpr std::uint16_t kEditNotifyUpdate = 0x0400;
inline constexpr std::uint16_t kEditNotifyMaxText = 0x0501;

// --- List box --------------------------------------------------------------------
inline constexpr std::uint32_t kListStyleNotify = 0x0001;
inline constexpr std::uint32_t kListStyleSort = 0x0002;
inline constexpr std::uint32_t kListStyleNoRedraw = 0x0004;
inline constexpr std::uint32_t kListStyleMultipleSel = 0x0008;
// paintListRows draws no text for such a list: it fills the background and sends kMsgDrawItem for
// the rows in view.
inline constexpr std::uint32_t kListStyleOwnerDrawFixed = 0x0010;
inline constexpr std::uint32_t kListStyleHasStrings = 0x0040;
// Makes paintListRows split a row at its tabs and place the runs separately, instead of drawing
// the text in one piece.
inline constexpr std::uint32_t kListStyleUseTabStops = 0x0080;
inline constexpr std::uint32_t kListStyleNoIntegralHeight = 0x0100;
inline constexpr std::uint32_t kListStyleWantKeyboardInput = 0x0400;
inline constexpr std::uint32_t kListStyleExtendedSel = 0x0800;
inline constexpr std::uint32_t kListStyleDisableNoScroll = 0x1000;

inline constexpr std::uint32_t kListAddString = 0x0180;
inline constexpr std::uint32_t kListInsertString = 0x0181;
inline constexpr std::uint32_t kListDeleteString = 0x0182;
inline constexpr std::uint32_t kListResetContent = 0x0184;
inline constexpr std::uint32_t kListSetSel = 0x0185;
inline constexpr std::uint32_t kListSetCurSel = 0x0186;
inline constexpr std::uint32_t kListGetSel = 0x0187;
inline constexpr std::uint32_t kListGetCurSel = 0x0188;
inline constexpr std::uint32_t kListGetText = 0x0189;
inline constexpr std::uint32_t kListGetTextLen = 0x018A;
inline constexpr std::uint32_t kListGetCount = 0x018B;
inline constexpr std::uint32_t kListSelectString = 0x018C;
inline constexpr std::uint32_t kListGetTopIndex = 0x018E;
inline constexpr std::uint32_t kListFindString = 0x018F;
inline constexpr std::uint32_t kListGetSelCount = 0x0190;
inline constexpr std::uint32_t kListGetSelItems = 0x0191;
inline constexpr std::uint32_t kListSetTabStops = 0x0192;
inline constexpr std::uint32_t kListGetHorizontalExtent = 0x0193;
inline constexpr std::uint32_t kListSetHorizontalExtent = 0x0194;
inline constexpr std::uint32_t kListSetTopIndex = 0x0197;
inline constexpr std::uint32_t kListGetItemRect = 0x0198;
inline constexpr std::uint32_t kListGetItemData = 0x0199;
inline constexpr std::uint32_t kListSetItemData = 0x019A;
inline constexpr std::uint32_t kListSelItemRange = 0x019B;
inline constexpr std::uint32_t kListSetAnchorIndex = 0x019C;
inline constexpr std::uint32_t kListGetAnchorIndex = 0x019D;
inline constexpr std::uint32_t kListSetCaretIndex = 0x019E;
inline constexpr std::uint32_t kListGetCaretIndex = 0x019F;
inline constexpr std::uint32_t kListSetItemHeight = 0x01A0;
inline constexpr std::uint32_t kListGetItemHeight = 0x01A1;
inline constexpr std::uint32_t kListFindStringExact = 0x01A2;

// Negative, so it cannot be mistaken for a row index or a count, where 0 is a valid answer.
inline constexpr LResult kListErr = -1;
inline constexpr LResult kListErrSpace = -2;

// List and combo codes overlap without matching: 4 is set-focus from a list box but kill-focus
// from a combo. A parent has to know which control sent the command before it reads the code.
inline constexpr std::uint16_t kListNotifySelChange = 1;
inline constexpr std::uint16_t kListNotifyDblClk = 2;
inline constexpr std::uint16_t kListNotifySelCancel = 3;
inline constexpr std::uint16_t kListNotifySetFocus = 4;
inline constexpr std::uint16_t kListNotifyKillFocus = 5;

// --- Combo box -------------------------------------------------------------------
inline constexpr std::uint32_t kComboStyleSimple = 0x0001;
inline constexpr std::uint32_t kComboStyleDropDown = 0x0002;
// The three kinds are numbers, not flags: 3 has the bits of both 1 and 2. Compare the masked low
// bits for equality, because testing against kComboStyleDropDown with & also matches this kind.
inline constexpr std::uint32_t kComboStyleDropDownList = 0x0003;
inline constexpr std::uint32_t kComboStyleOwnerDrawFixed = 0x0010;
inline constexpr std::uint32_t kComboStyleAutoHScroll = 0x0040;
// Combo and list styles differ bit by bit, so one cannot be passed on as the other. 0x0100 sorts a
// combo but means kListStyleNoIntegralHeight to a list box, whose sort bit is 0x0002. The fixed
// owner-draw bit, 0x0010, is the same in both.
inline constexpr std::uint32_t kComboStyleSort = 0x0100;
inline constexpr std::uint32_t kComboStyleHasStrings = 0x0200;

// There is no constant distance to the matching list messages: adding is 0x0143 against 0x0180,
// deleting 0x0144 against 0x0182. Forwarding to list code needs a case for each message, not an
// offset.
inline constexpr std::uint32_t kComboAddString = 0x0143;
inline constexpr std::uint32_t kComboDeleteString = 0x0144;
inline constexpr std::uint32_t kComboGetCount = 0x0146;
inline constexpr std::uint32_t kComboGetCurSel = 0x0147;
inline constexpr std::uint32_t kComboGetLbText = 0x0148;
inline constexpr std::uint32_t kComboGetLbTextLen = 0x0149;
inline constexpr std::uint32_t kComboInsertString = 0x014A;
inline constexpr std::uint32_t kComboResetContent = 0x014B;
inline constexpr std::uint32_t kComboFindString = 0x014C;
inline constexpr std::uint32_t kComboSelectString = 0x014D;
inline constexpr std::uint32_t kComboSetCurSel = 0x014E;
inline constexpr std::uint32_t kComboShowDropDown = 0x014F;
inline constexpr std::uint32_t kComboGetItemData = 0x0150;
inline constexpr std::uint32_t kComboSetItemData = 0x0151;
inline constexpr std::uint32_t kComboGetDroppedState = 0x0157;
inline constexpr std::uint32_t kComboFindStringExact = 0x0158;

inline constexpr LResult kComboErr = -1;

inline constexpr std::uint16_t kComboNotifySelChange = 1;
inline constexpr std::uint16_t kComboNotifyDblClk = 2;
inline constexpr std::uint16_t kComboNotifySetFocus = 3;
inline constexpr std::uint16_t kComboNotifyKillFocus = 4;
inline constexpr std::uint16_t kComboNotifyDropDown = 7;
inline constexpr std::uint16_t kComboNotifyCloseUp = 8;
inline constexpr std::uint16_t kComboNotifySelEndOk = 9;
inline constexpr std::uint16_t kComboNotifySelEndCancel = 10;

// --- Button and static ------------------------------------------------------------
inline constexpr std::uint32_t kButtonStylePush = 0x0000;
inline constexpr std::uint32_t kButtonStyleDefPush = 0x0001;
inline constexpr std::uint32_t kButtonStyleCheckBox = 0x0002;
inline constexpr std::uint32_t kButtonStyleAutoCheckBox = 0x0003;
inline constexpr std::uint32_t kButtonStyleRadio = 0x0004;
inline constexpr std::uint32_t kButtonStyleGroupBox = 0x0007;
inline constexpr std::uint32_t kButtonStyleAutoRadio = 0x0009;
// Button kinds are numbers in the low four bits, so mask first and then compare.
// kButtonStyleAutoRadio is 9, which shares bit 0 with kButtonStyleDefPush, and a plain & test
// would confuse them.
inline constexpr std::uint32_t kButtonStyleTypeMask = 0x000F;

inline constexpr std::uint32_t kButtonGetCheck = 0x00F0;
inline constexpr std::uint32_t kButtonSetCheck = 0x00F1;
inline constexpr std::uint32_t kButtonClick = 0x00F5;
// Zero leaves the code half of the command's wParam empty, so a click arrives with wParam equal to
// the 16-bit control id.
inline constexpr std::uint16_t kButtonNotifyClicked = 0;
inline constexpr WParam kButtonUnchecked = 0;
// paintButton draws the mark for any nonzero check state, not just for this value.
inline constexpr WParam kButtonChecked = 1;

inline constexpr std::uint32_t kStaticStyleLeft = 0x0000;
// The alignments are values of the low two bits; paintStatic masks with 0x3 and compares, and
// anything but centre or right is drawn from the left.
inline constexpr std::uint32_t kStaticStyleCenter = 0x0001;
inline constexpr std::uint32_t kStaticStyleRight = 0x0002;
inline constexpr std::uint32_t kStaticStyleNotify = 0x0100;

// --- Scroll-bar control styles ------------------------------------------------------
inline constexpr std::uint32_t kScrollStyleHorizontal = 0x0000;
inline constexpr std::uint32_t kScrollStyleVertical = 0x0001;

// --- Owner-drawn rows --------------------------------------------------------------
inline constexpr std::uint32_t kOwnerDrawListBox = 2;
inline constexpr std::uint32_t kOwnerDrawComboBox = 3;
inline constexpr std::uint32_t kOwnerDrawButton = 4;

// paintListRows sends this for ordinary rows, which asks for the whole row to be drawn, and
// kDrawActionFocus for the single record of an empty focused list.
inline constexpr std::uint32_t kDrawActionEntire = 0x0001;
inline constexpr std::uint32_t kDrawActionSelect = 0x0002;
inline constexpr std::uint32_t kDrawActionFocus = 0x0004;

// State bits combine: a selected row that also holds the caret of a focused list arrives as 0x0001
// | 0x0010 = 0x0011.
inline constexpr std::uint32_t kDrawStateSelected = 0x0001;
inline constexpr std::uint32_t kDrawStateGrayed = 0x0002;
inline constexpr std::uint32_t kDrawStateDisabled = 0x0004;
inline constexpr std::uint32_t kDrawStateFocus = 0x0010;

// Sent in the draw-item message's lParam; itemId is -1 for an empty list.
struct DrawItemRecord {
    // paintListRows fills the record by position, so a field that is moved or inserted here shifts
    // the values given there.
    std::uint32_t controlType = 0;
    std::uint32_t controlId = 0;
    // The row's index from 0, signed so that -1 can mark the empty list.
    std::int32_t itemId = 0;
    std::uint32_t itemAction = 0;
    std::uint32_t itemState = 0;
    WindowH control = kNoHandle;
    DcH dc = kNoHandle;
    // The full row, not cut to the list's visible area. The last row in view may reach past the
    // bottom, so drawing that ignores the list's edge can spill over it.
    Rect itemRect;
    // The value stored with the row in the list model; 0 in the record sent for an empty list.
    std::uintptr_t itemData = 0;
};

// Sent once in the measure-item message's lParam when a fixed owner-drawn
// list is created; the parent sets itemHeight.
struct MeasureItemRecord {
    std::uint32_t controlType = 0;
    std::uint32_t controlId = 0;
    std::int32_t itemId = 0;
    std::uint32_t itemWidth = 0;
    // One height serves all rows, as the list state holds a single itemHeight.
    std::uint32_t itemHeight = 0;
    std::uintptr_t itemData = 0;
};

}  // namespace plat
