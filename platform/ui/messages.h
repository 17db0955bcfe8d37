// The numbers the program's window procedures switch on: message ids, the
// bits and codes that travel in their parameters, window and class style
// bits, show commands, position flags, hit-test codes and virtual keys. They
// keep the values the program was written against; this is their one home.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

// --- Window messages -------------------------------------------------------
inline constexpr std::uint32_t kMsgNull = 0x0000;
inline constexpr std::uint32_t kMsgCreate = 0x0001;
inline constexpr std::uint32_t kMsgDestroy = 0x0002;
inline constexpr std::uint32_t kMsgMove = 0x0003;
inline constexpr std::uint32_t kMsgSize = 0x0005;
inline constexpr std::uint32_t kMsgActivate = 0x0006;
inline constexpr std::uint32_t kMsgSetFocus = 0x0007;
inline constexpr std::uint32_t kMsgKillFocus = 0x0008;
inline constexpr std::uint32_t kMsgEnable = 0x000A;
inline constexpr std::uint32_t kMsgSetText = 0x000C;
inline constexpr std::uint32_t kMsgGetText = 0x000D;
inline constexpr std::uint32_t kMsgGetTextLength = 0x000E;
inline constexpr std::uint32_t kMsgPaint = 0x000F;
inline constexpr std::uint32_t kMsgClose = 0x0010;
inline constexpr std::uint32_t kMsgQuit = 0x0012;
inline constexpr std::uint32_t kMsgEraseBackground = 0x0014;
inline constexpr std::uint32_t kMsgShowWindow = 0x0018;
inline constexpr std::uint32_t kMsgActivateApp = 0x001C;
inline constexpr std::uint32_t kMsgSetCursor = 0x0020;
inline constexpr std::uint32_t kMsgMouseActivate = 0x0021;
inline constexpr std::uint32_t kMsgGetMinMaxInfo = 0x0024;
inline constexpr std::uint32_t kMsgNcCreate = 0x0081;
inline constexpr std::uint32_t kMsgNcDestroy = 0x0082;
inline constexpr std::uint32_t kMsgNcHitTest = 0x0084;
inline constexpr std::uint32_t kMsgNcActivate = 0x0086;
// The ids 0x00A0 to 0x00A9 follow the order of the client-area mouse ids from 0x0200, so adding
// 0x0160 turns one into the other: 0x00A1 + 0x0160 = 0x0201, the left button press. There is no
// partner here for the wheel at 0x020A.
inline constexpr std::uint32_t kMsgNcMouseMove = 0x00A0;
inline constexpr std::uint32_t kMsgNcLButtonDown = 0x00A1;
inline constexpr std::uint32_t kMsgNcLButtonUp = 0x00A2;
inline constexpr std::uint32_t kMsgNcLButtonDblClk = 0x00A3;
inline constexpr std::uint32_t kMsgNcRButtonDown = 0x00A4;
inline constexpr std::uint32_t kMsgNcRButtonUp = 0x00A5;
inline constexpr std::uint32_t kMsgNcRButtonDblClk = 0x00A6;
inline constexpr std::uint32_t kMsgNcMButtonDown = 0x00A7;
inline constexpr std::uint32_t kMsgNcMButtonUp = 0x00A8;
inline constexpr std::uint32_t kMsgNcMButtonDblClk = 0x00A9;
// Lower end of an inclusive range test, with the same value as kMsgKeyDown. A switch that lists
// both as case labels does not compile.
inline constexpr std::uint32_t kMsgKeyFirst = 0x0100;
inline constexpr std::uint32_t kMsgKeyDown = 0x0100;
inline constexpr std::uint32_t kMsgKeyUp = 0x0101;
inline constexpr std::uint32_t kMsgChar = 0x0102;
// The system variants lie 4 above the plain ones: 0x0100, 0x0101 and 0x0102 become 0x0104, 0x0105
// and 0x0106. On Windows they stand for keys pressed while Alt is held, and for F10.
inline constexpr std::uint32_t kMsgSysKeyDown = 0x0104;
inline constexpr std::uint32_t kMsgSysKeyUp = 0x0105;
inline constexpr std::uint32_t kMsgSysChar = 0x0106;
// The range up to here also takes in 0x0103, 0x0107 and 0x0108, which have no message name of
// their own in this list, so a range test can let through ids that a switch does not name.
inline constexpr std::uint32_t kMsgKeyLast = 0x0108;
inline constexpr std::uint32_t kMsgCommand = 0x0111;
inline constexpr std::uint32_t kMsgSysCommand = 0x0112;
inline constexpr std::uint32_t kMsgTimer = 0x0113;
// Equal to kMsgMouseMove, as kMsgMouseLast is to kMsgMouseWheel. The inclusive range holds
// client-area ids; the non-client mouse ids at 0x00A0 need a second test.
inline constexpr std::uint32_t kMsgMouseFirst = 0x0200;
inline constexpr std::uint32_t kMsgMouseMove = 0x0200;
inline constexpr std::uint32_t kMsgLButtonDown = 0x0201;
inline constexpr std::uint32_t kMsgLButtonUp = 0x0202;
inline constexpr std::uint32_t kMsgLButtonDblClk = 0x0203;
inline constexpr std::uint32_t kMsgRButtonDown = 0x0204;
inline constexpr std::uint32_t kMsgRButtonUp = 0x0205;
inline constexpr std::uint32_t kMsgRButtonDblClk = 0x0206;
inline constexpr std::uint32_t kMsgMButtonDown = 0x0207;
inline constexpr std::uint32_t kMsgMButtonUp = 0x0208;
inline constexpr std::uint32_t kMsgMButtonDblClk = 0x0209;
inline constexpr std::uint32_t kMsgMouseWheel = 0x020A;
inline constexpr std::uint32_t kMsgMouseLast = 0x020A;
inline constexpr std::uint32_t kMsgParentNotify = 0x0210;
inline constexpr std::uint32_t kMsgSizing = 0x0214;
inline constexpr std::uint32_t kMsgCaptureChanged = 0x0215;
inline constexpr std::uint32_t kMsgMoving = 0x0216;
inline constexpr std::uint32_t kMsgEnterSizeMove = 0x0231;
inline constexpr std::uint32_t kMsgExitSizeMove = 0x0232;
// Private messages of a window class start here.
inline constexpr std::uint32_t kMsgUser = 0x0400;
// Messages made by registerWindowMessage lie in this range.
inline constexpr std::uint32_t kMsgRegisteredFirst = 0xC000;
// Inclusive end, so the range holds 0x4000 ids. They are handed out at run time and cannot be case
// labels; compare the message with the id that was returned.
inline constexpr std::uint32_t kMsgRegisteredLast = 0xFFFF;

// --- Parameters of those messages -------------------------------------------
// Modifier and button bits in the word parameter of pointer messages.
inline constexpr WParam kMkLButton = 0x0001;
// Each of these is a single bit and several can be set at once: a left drag with Shift held
// carries 0x0001 + 0x0004 = 0x0005. Test with &, since == fails as soon as a second button or key
// is down.
inline constexpr WParam kMkRButton = 0x0002;
inline constexpr WParam kMkShift = 0x0004;
inline constexpr WParam kMkControl = 0x0008;
inline constexpr WParam kMkMButton = 0x0010;

// Size message kinds.
inline constexpr WParam kSizeRestored = 0;
// Whole values, not bits: compare with ==.
inline constexpr WParam kSizeMinimized = 1;
inline constexpr WParam kSizeMaximized = 2;

// Activate message states.
inline constexpr WParam kActivateInactive = 0;
// Both active states are nonzero, so a test against kActivateInactive covers activation by click
// as well as by other means.
inline constexpr WParam kActivateActive = 1;
inline constexpr WParam kActivateClick = 2;

// Mouse-activate answers.
inline constexpr LResult kMouseActivate = 1;
// An answer settles two things at once: whether the window is activated, and whether the click is
// still delivered. 1 is yes and deliver, 2 yes and discard, 3 no and deliver, 4 no and discard.
inline constexpr LResult kMouseActivateAndEat = 2;
inline constexpr LResult kMouseNoActivate = 3;
inline constexpr LResult kMouseNoActivateAndEat = 4;

// Sizing edges, in the word parameter of kMsgSizing.
inline constexpr WParam kSizingLeft = 1;
// A corner is the sum of its two edges: top 3 + left 1 = 4, top 3 + right 2 = 5, bottom 6 + left 1
// = 7, bottom 6 + right 2 = 8. The values are still codes rather than bits, because right 2 + left
// 1 would read as top.
inline constexpr WParam kSizingRight = 2;
inline constexpr WParam kSizingTop = 3;
inline constexpr WParam kSizingTopLeft = 4;
inline constexpr WParam kSizingTopRight = 5;
inline constexpr WParam kSizingBottom = 6;
inline constexpr WParam kSizingBottomLeft = 7;
inline constexpr WParam kSizingBottomRight = 8;

// System commands (low four bits carry extra detail and are masked off).
inline constexpr WParam kScSize = 0xF000;
// Mask with 0xFFF0 before comparing: 0xF012 & 0xFFF0 = 0xF010, a move. Without the mask a command
// that carries detail in its low bits matches none of these values.
inline constexpr WParam kScMove = 0xF010;
inline constexpr WParam kScMinimize = 0xF020;
inline constexpr WParam kScMaximize = 0xF030;
inline constexpr WParam kScClose = 0xF060;
inline constexpr WParam kScKeyMenu = 0xF100;
inline constexpr WParam kScRestore = 0xF120;

// Non-client hit-test codes.
inline constexpr LResult kHitError = -2;
// The two negative codes must keep their sign on the way through a result. Cut to 16 bits and
// widened without sign, -1 would turn into 65535 and match nothing here.
inline constexpr LResult kHitTransparent = -1;
inline constexpr LResult kHitNowhere = 0;
inline constexpr LResult kHitClient = 1;
inline constexpr LResult kHitCaption = 2;
inline constexpr LResult kHitSysMenu = 3;
inline constexpr LResult kHitMenu = 5;
inline constexpr LResult kHitMinButton = 8;
inline constexpr LResult kHitMaxButton = 9;
// The eight codes from here to kHitBottomRight are the sizing edges plus 9: left 1 + 9 = 10,
// bottom right 8 + 9 = 17. Keep both lists in the same order, or that conversion breaks.
inline constexpr LResult kHitLeft = 10;
inline constexpr LResult kHitRight = 11;
inline constexpr LResult kHitTop = 12;
inline constexpr LResult kHitTopLeft = 13;
inline constexpr LResult kHitTopRight = 14;
inline constexpr LResult kHitBottom = 15;
inline constexpr LResult kHitBottomLeft = 16;
inline constexpr LResult kHitBottomRight = 17;
// Outside the run of sizing codes: 18 - 9 = 9 is no sizing edge. A test for a sizable edge must
// stop at 17.
inline constexpr LResult kHitBorder = 18;
inline constexpr LResult kHitClose = 20;

// Hook codes: a hook sees kHookAction for every key a loop takes out.
inline constexpr int kHookAction = 0;

// Key-message lParam bits.
inline constexpr LParam kKeyExtendedBit = LParam(1) << 24;
// Bit 29 is 0x20000000. On Windows it is set when Alt was down as the key message was made, which
// tells an Alt combination from a system key sent for lack of a focus window.
inline constexpr LParam kKeyAltContextBit = LParam(1) << 29;
// Set when the key was already down before the message. On a key-down message this marks
// auto-repeat, so code that must act once per press checks that the bit is clear.
inline constexpr LParam kKeyPreviousStateBit = LParam(1) << 30;
// The shift is done on an unsigned 32-bit one, because bit 31 is the sign bit of a 32-bit int. The
// sign of the result depends on the width of LParam, so test it with & and compare with zero for
// inequality, not with greater than.
inline constexpr LParam kKeyReleaseBit = LParam(std::uint32_t(1) << 31);

// --- Styles -----------------------------------------------------------------
inline constexpr std::uint32_t kStyleOverlapped = 0x00000000;
// Uses the top bit, so style words must stay unsigned. kStyleOverlapped is zero and cannot be
// tested with &: an overlapped window is one with neither this bit nor kStyleChild.
inline constexpr std::uint32_t kStylePopup = 0x80000000;
inline constexpr std::uint32_t kStyleChild = 0x40000000;
inline constexpr std::uint32_t kStyleMinimize = 0x20000000;
inline constexpr std::uint32_t kStyleVisible = 0x10000000;
inline constexpr std::uint32_t kStyleDisabled = 0x08000000;
inline constexpr std::uint32_t kStyleClipSiblings = 0x04000000;
inline constexpr std::uint32_t kStyleClipChildren = 0x02000000;
inline constexpr std::uint32_t kStyleMaximize = 0x01000000;
// Two bits, 0x00800000 + 0x00400000, so a nonzero & is not enough: a window with a plain border
// would pass. Compare the masked value with the whole constant, as nonClientInsets does.
inline constexpr std::uint32_t kStyleCaption = 0x00C00000;  // border and dialog frame
inline constexpr std::uint32_t kStyleBorder = 0x00800000;
// Part of kStyleCaption, so a captioned window without a sizing frame gets the dialog frame width
// in nonClientInsets, not the thin border.
inline constexpr std::uint32_t kStyleDialogFrame = 0x00400000;
inline constexpr std::uint32_t kStyleVScroll = 0x00200000;
inline constexpr std::uint32_t kStyleHScroll = 0x00100000;
inline constexpr std::uint32_t kStyleSysMenu = 0x00080000;
// Takes precedence over the other frame bits in nonClientInsets.
inline constexpr std::uint32_t kStyleThickFrame = 0x00040000;
// On Windows this bit and the next mean something else on child controls, where they mark group
// starts and tab stops. Check kStyleChild before reading them as caption buttons.
inline constexpr std::uint32_t kStyleMinimizeBox = 0x00020000;
inline constexpr std::uint32_t kStyleMaximizeBox = 0x00010000;

// These belong to a separate word from the styles above. Both words are plain 32-bit integers, so
// the compiler does not catch one passed for the other: 0x00000100 is an edge here and no named
// style there.
inline constexpr std::uint32_t kExStyleDialogModalFrame = 0x00000001;
inline constexpr std::uint32_t kExStyleNoParentNotify = 0x00000004;
inline constexpr std::uint32_t kExStyleTopmost = 0x00000008;
inline constexpr std::uint32_t kExStyleTransparent = 0x00000020;
inline constexpr std::uint32_t kExStyleToolWindow = 0x00000080;
inline constexpr std::uint32_t kExStyleWindowEdge = 0x00000100;
inline constexpr std::uint32_t kExStyleClientEdge = 0x00000200;

// Class styles.
inline constexpr std::uint32_t kClassVRedraw = 0x0001;
// A third word with its own meanings: 0x0020 is kClassOwnDc here but kExStyleTransparent among the
// extended styles, and 0x0200 is kClassNoClose here but kExStyleClientEdge there.
inline constexpr std::uint32_t kClassHRedraw = 0x0002;
// On Windows a window gets the double-click messages only if its class has this bit; otherwise the
// second press arrives as an ordinary button-down.
inline constexpr std::uint32_t kClassDoubleClicks = 0x0008;
inline constexpr std::uint32_t kClassOwnDc = 0x0020;
inline constexpr std::uint32_t kClassClassDc = 0x0040;
inline constexpr std::uint32_t kClassParentDc = 0x0080;
inline constexpr std::uint32_t kClassNoClose = 0x0200;
inline constexpr std::uint32_t kClassSaveBits = 0x0800;
inline constexpr std::uint32_t kClassByteAlignClient = 0x1000;
inline constexpr std::uint32_t kClassByteAlignWindow = 0x2000;
inline constexpr std::uint32_t kClassGlobal = 0x4000;

// createWindow: let the system choose the position or the size.
inline constexpr std::int32_t kUseDefault = std::int32_t(0x80000000u);

// --- Show commands ------------------------------------------------------------
inline constexpr int kShowHide = 0;
// Consecutive values, not bits: 3 is maximized, not normal plus minimized. Compare with ==.
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMinimized = 2;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShowNoActivate = 4;
inline constexpr int kShowShow = 5;
inline constexpr int kShowMinimize = 6;
// With kShowNoActivate and kShowNa, one of the commands that on Windows change visibility without
// moving activation to the window.
inline constexpr int kShowMinNoActive = 7;
inline constexpr int kShowNa = 8;
inline constexpr int kShowRestore = 9;
inline constexpr int kShowDefault = 10;

// --- setWindowPos --------------------------------------------------------------
// Insert-after values besides a real window.
inline constexpr WindowH kInsertTop = 0;
// Shares its type with real window handles, so code that takes an insert-after value must sort out
// these four before it looks the value up as a window.
inline constexpr WindowH kInsertBottom = 1;
// The same number as kThreadMessagesOnly; which one is meant depends on the parameter it is passed
// in.
inline constexpr WindowH kInsertTopmost = 0xFFFFFFFFu;
inline constexpr WindowH kInsertNoTopmost = 0xFFFFFFFEu;

// Most of these bits switch something off, so zero asks for move, size and reorder together. To
// refresh just the frame, combine 0x0001 + 0x0002 + 0x0004 + 0x0020 = 0x0027.
inline constexpr std::uint32_t kPosNoSize = 0x0001;
inline constexpr std::uint32_t kPosNoMove = 0x0002;
inline constexpr std::uint32_t kPosNoZOrder = 0x0004;
inline constexpr std::uint32_t kPosNoRedraw = 0x0008;
inline constexpr std::uint32_t kPosNoActivate = 0x0010;
inline constexpr std::uint32_t kPosFrameChanged = 0x0020;
inline constexpr std::uint32_t kPosShowWindow = 0x0040;
inline constexpr std::uint32_t kPosHideWindow = 0x0080;
inline constexpr std::uint32_t kPosNoCopyBits = 0x0100;
inline constexpr std::uint32_t kPosNoOwnerZOrder = 0x0200;
inline constexpr std::uint32_t kPosNoSendChanging = 0x0400;

// --- Window and class slots ------------------------------------------------------
inline constexpr int kWindowLongProc = -4;
// The fixed slots are negative, which on Windows leaves offsets from zero up for the extra bytes a
// class reserves per window.
inline constexpr int kWindowLongInstance = -6;
inline constexpr int kWindowLongParent = -8;
inline constexpr int kWindowLongId = -12;
inline constexpr int kWindowLongStyle = -16;
inline constexpr int kWindowLongExStyle = -20;
inline constexpr int kWindowLongUserData = -21;

// Numbers repeat between the two slot families: -8 is the parent of a window but the menu name of
// a class, and -12, -16 and -20 clash too. Use each family with its own accessor.
inline constexpr int kClassLongMenuName = -8;
inline constexpr int kClassLongBackground = -10;
inline constexpr int kClassLongCursor = -12;
inline constexpr int kClassLongIcon = -14;
inline constexpr int kClassLongInstance = -16;
inline constexpr int kClassLongWindowExtra = -18;
inline constexpr int kClassLongClassExtra = -20;
inline constexpr int kClassLongProc = -24;
inline constexpr int kClassLongStyle = -26;

// --- Message retrieval --------------------------------------------------------
inline constexpr std::uint32_t kPeekNoRemove = 0x0000;
// Test this bit with &: combined with kPeekNoYield the word is 3. kPeekNoRemove is zero and just
// means that this bit is missing.
inline constexpr std::uint32_t kPeekRemove = 0x0001;
inline constexpr std::uint32_t kPeekNoYield = 0x0002;
// As the window filter of get/peek: only messages posted to the thread itself.
inline constexpr WindowH kThreadMessagesOnly = 0xFFFFFFFFu;

// --- Virtual keys -------------------------------------------------------------------
inline constexpr std::uint32_t kVkLButton = 0x01;
// Mouse buttons share the key numbering, but 0x03 between them is kVkCancel, so 1 to 4 is not a
// pure button range.
inline constexpr std::uint32_t kVkRButton = 0x02;
inline constexpr std::uint32_t kVkCancel = 0x03;
inline constexpr std::uint32_t kVkMButton = 0x04;
inline constexpr std::uint32_t kVkBack = 0x08;
inline constexpr std::uint32_t kVkTab = 0x09;
inline constexpr std::uint32_t kVkClear = 0x0C;
inline constexpr std::uint32_t kVkReturn = 0x0D;
inline constexpr std::uint32_t kVkShift = 0x10;
inline constexpr std::uint32_t kVkControl = 0x11;
inline constexpr std::uint32_t kVkMenu = 0x12;  // Alt
inline constexpr std::uint32_t kVkPause = 0x13;
inline constexpr std::uint32_t kVkCapital = 0x14;  // Caps Lock
inline constexpr std::uint32_t kVkEscape = 0x1B;
inline constexpr std::uint32_t kVkSpace = 0x20;
inline constexpr std::uint32_t kVkPrior = 0x21;  // Page Up
inline constexpr std::uint32_t kVkNext = 0x22;   // Page Down
inline constexpr std::uint32_t kVkEnd = 0x23;
inline constexpr std::uint32_t kVkHome = 0x24;
// The arrows run left, up, right, down from 0x25 to 0x28, so the code minus 0x25 can index a table
// of directions.
inline constexpr std::uint32_t kVkLeft = 0x25;
inline constexpr std::uint32_t kVkUp = 0x26;
inline constexpr std::uint32_t kVkRight = 0x27;
inline constexpr std::uint32_t kVkDown = 0x28;
inline constexpr std::uint32_t kVkSnapshot = 0x2C;
inline constexpr std::uint32_t kVkInsert = 0x2D;
// Key codes are not characters: 0x2E is Delete here but a full stop as a character, and the full
// stop key is kVkOemPeriod. Take text from kMsgChar, not from kMsgKeyDown.
inline constexpr std::uint32_t kVkDelete = 0x2E;
inline constexpr std::uint32_t kVkHelp = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A, as their characters.
inline constexpr std::uint32_t kVkNumpad0 = 0x60;
// The digit is the code minus 0x60: 0x65 gives 5.
inline constexpr std::uint32_t kVkNumpad9 = 0x69;
// From here to kVkDivide, subtracting 0x40 gives the ASCII character: 0x6A becomes 0x2A, an
// asterisk, and 0x6F becomes 0x2F, a slash.
inline constexpr std::uint32_t kVkMultiply = 0x6A;
inline constexpr std::uint32_t kVkAdd = 0x6B;
inline constexpr std::uint32_t kVkSeparator = 0x6C;
inline constexpr std::uint32_t kVkSubtract = 0x6D;
inline constexpr std::uint32_t kVkDecimal = 0x6E;
inline constexpr std::uint32_t kVkDivide = 0x6F;
inline constexpr std::uint32_t kVkF1 = 0x70;
// Function keys are contiguous, Fn being 0x70 + n - 1: F4 is 0x73 and F24 is 0x70 + 23 = 0x87.
// Keys without a name here can be computed the same way.
inline constexpr std::uint32_t kVkF4 = 0x73;
inline constexpr std::uint32_t kVkF10 = 0x79;
inline constexpr std::uint32_t kVkF12 = 0x7B;
inline constexpr std::uint32_t kVkF24 = 0x87;
inline constexpr std::uint32_t kVkNumLock = 0x90;
inline constexpr std::uint32_t kVkScroll = 0x91;
// The sided codes come in pairs in the order of kVkShift, kVkControl and kVkMenu. The left one is
// 0xA0 + 2 * (code - 0x10) and the right one follows it: Control 0x11 gives 0xA2 and 0xA3.
inline constexpr std::uint32_t kVkLShift = 0xA0;
inline constexpr std::uint32_t kVkRShift = 0xA1;
inline constexpr std::uint32_t kVkLControl = 0xA2;
inline constexpr std::uint32_t kVkRControl = 0xA3;
inline constexpr std::uint32_t kVkLMenu = 0xA4;
inline constexpr std::uint32_t kVkRMenu = 0xA5;
// The characters noted here are those of a US keyboard. On Windows the numbered keys change with
// the layout, while plus, comma, minus and period keep their codes.
inline constexpr std::uint32_t kVkOem1 = 0xBA;       // ;:
inline constexpr std::uint32_t kVkOemPlus = 0xBB;    // =+
inline constexpr std::uint32_t kVkOemComma = 0xBC;   // ,<
inline constexpr std::uint32_t kVkOemMinus = 0xBD;   // -_
inline constexpr std::uint32_t kVkOemPeriod = 0xBE;  // .>
inline constexpr std::uint32_t kVkOem2 = 0xBF;       // /?
inline constexpr std::uint32_t kVkOem3 = 0xC0;       // `~
inline constexpr std::uint32_t kVkOem4 = 0xDB;       // [{
inline constexpr std::uint32_t kVkOem5 = 0xDC;       // \|
inline constexpr std::uint32_t kVkOem6 = 0xDD;       // ]}
inline constexpr std::uint32_t kVkOem7 = 0xDE;       // '"

}  // namespace plat
