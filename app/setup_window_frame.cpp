// The shared frame of the setup windows.
#include "app/setup_window_frame.h"
#include "app/setup_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "platform/controls/control_messages.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/paint.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace {

// Gives several setup windows one common build: a title bar, a strip of buttons below it, then
// rows with a label plate on the left and a box on the right. OpenSetupFrame registers the class,
// makes the window and blocks the views; CloseSetupFrame undoes all of it, so each successful open
// needs one close. In between, SetupLabelWidth measures the label column, and the same width has
// to go to the box makers and to PaintSetupFrame for plates and boxes to line up. Row positions
// count from below the title bar, and SetupFrameClick sorts clicks by the same layout.
constexpr std::int32_t kMargin = 4;
constexpr std::int32_t kPlatePadding = 16;
constexpr std::int32_t kRowHeight = 24;
constexpr std::int32_t kDropHeight = 200;

std::int32_t clientWidth(plat::WindowH window) {
    plat::Rect client;
    plat::getClientRect(window, client);
    return client.width();
}

plat::WindowH createBox(plat::WindowH window, const char* className, std::uint32_t exStyle, std::uint32_t style,
                        std::int32_t id, std::int32_t y, std::int32_t labelWidth, std::int32_t height) {
    const std::int32_t x = kMargin + labelWidth;
    // The box fills what the label column leaves, less the right margin: a client width of 400 and
    // a label width of 120 give x 124 and width 272. The lower limit of 1 keeps a narrow window
    // from producing a negative width.
    const std::int32_t width = std::max(clientWidth(window) - kMargin - x, 1);
    const plat::WindowH box =
        plat::createWindow(exStyle, className, "", plat::kStyleChild | plat::kStyleVisible | style, x,
                           titleBarHeight + y, width, height, window, static_cast<std::uint32_t>(id), appInstance,
                           nullptr);
    // A new control uses the system font until told otherwise.
    if (box != 0) plat::sendMessage(box, plat::kMsgSetFont, plat::WParam(kit::font()), 0);
    return box;
}

// The plate's left part, then its last two columns at the plate's right end,
// so the bevel closes whatever the label width.
void drawLabelPlate(plat::DcH dc, const plat::Rect& plate) {
    const plat::BitmapH bitmap = SkinBitmap(skin::JUX_BkPlate_01);
    const std::int32_t bw = SkinWidth(skin::JUX_BkPlate_01);
    const std::int32_t h = std::min(SkinHeight(skin::JUX_BkPlate_01), plate.height());
    if (bitmap == 0 || bw < 4 || h <= 0) return;
    // The last two columns are kept for the closing bevel, so the body stops two short of the
    // plate or of the bitmap, whichever is narrower. The rectangles passed on name their last
    // pixel, hence the -1.
    const std::int32_t body = std::min(plate.width() - 2, bw - 2);
    BlitBitmapRect(plat::Rect{0, 0, body - 1, h - 1}, bitmap, dc, plate.left, plate.top);
    BlitBitmapRect(plat::Rect{bw - 2, 0, bw - 1, h - 1}, bitmap, dc, plate.right - bw, plate.top);
}

}  // namespace

plat::WindowH OpenSetupFrame(const SetupFrame& frame) {
    plat::WindowClass wc;
    // With its own DC the window keeps the font and background mode chosen below for its whole
    // life. That is why the DC is not released here and why SetupLabelWidth measures in the right
    // font without selecting it.
    wc.style = plat::kClassByteAlignClient | plat::kClassOwnDc;
    wc.proc = frame.proc;
    wc.instance = appInstance;
    wc.cursor = plat::loadCursor(plat::kCursorArrow);
    wc.background = panelBrushes[0];
    wc.className = frame.className;
    // Registering fails while the class name is still taken, so opening the same setup window a
    // second time returns 0 and leaves the first alone.
    if (plat::registerClass(wc) == 0) return 0;
    const std::int32_t width = dlgFrameWidth + SkinWidth(frame.buttonBar);
    const std::int32_t height = dlgFrameHeight + titleBarHeight + frame.heightBelowTitle;
    std::int32_t x = -1, y = -1;  // where the dialog-position option puts it
    PlaceDialogWindow(&x, &y, width, height);
    const plat::WindowH window =
        plat::createWindow(plat::kExStyleTopmost, frame.className, "", plat::kStylePopup | plat::kStyleDialogFrame, x,
                           y, width, height, mainHwnd, 0, appInstance, nullptr);
    if (window == 0) {
        // Without this the name would stay registered and the next attempt to open would fail at
        // registerClass.
        plat::unregisterClass(frame.className, appInstance);
        return 0;
    }
    const plat::DcH dc = plat::getDC(window);
    plat::selectObject(dc, kit::font());
    plat::setBkMode(dc, plat::kBkTransparent);
    // The rest of the program is blocked only once the window exists, so a failed open leaves
    // nothing to undo.
    DisableAllViews();
    modalActive = 1;
    fkeysBlocked = 1;
    return window;
}

void CloseSetupFrame(plat::WindowH& window, const char* className) {
    if (window == 0) return;
    const plat::WindowH closing = window;
    // The caller's handle is cleared before the window goes, so a second close reached from a
    // message during destruction returns at once.
    window = 0;
    plat::destroyWindow(closing);
    // A class cannot be unregistered while a window of it exists, so this has to follow
    // destroyWindow.
    plat::unregisterClass(className, appInstance);
    EnableAllViews();
    modalActive = 0;
    fkeysBlocked = 0;
}

std::int32_t SetupLabelWidth(plat::WindowH window, const char* const* labels, std::int32_t count) {
    const plat::DcH dc = plat::getDC(window);
    std::int32_t widest = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        plat::Size size{};
        if (plat::getTextExtent(dc, labels[i], size)) widest = std::max(widest, size.cx);
    }
    // With a widest label of 100 the result is 116: the plate runs from 4 to 116, its text from 12
    // to 112, and the box starts at 120. No labels at all gives 16.
    return widest + kPlatePadding;
}

plat::WindowH CreateSetupComboBox(plat::WindowH window, std::int32_t id, std::int32_t y, std::int32_t labelWidth) {
    // For a drop-down box the height given at creation includes the opened list, so kDropHeight
    // bounds the list and not the closed box.
    return createBox(window, "COMBOBOX", 0, plat::kComboStyleDropDownList | plat::kStyleVScroll, id, y, labelWidth,
                     kDropHeight);
}

plat::WindowH CreateSetupEditBox(plat::WindowH window, std::int32_t id, std::int32_t y, std::int32_t labelWidth,
                                 std::int32_t maxLength) {
    const plat::WindowH box =
        createBox(window, "EDIT", plat::kExStyleDialogModalFrame, plat::kEditStyleAutoHScroll | plat::kStyleBorder, id,
                  y, labelWidth, kRowHeight);
    // The limit applies to what the user types, not to text the program sets, so code that fills
    // the box must keep to the length itself.
    if (box != 0) plat::sendMessage(box, plat::kEditLimitText, plat::WParam(maxLength), 0);
    return box;
}

void PaintSetupFrame(plat::WindowH window, plat::DcH dc, const char* title, skin::Named buttonBar,
                     const SetupLabel* labels, std::int32_t count, std::int32_t labelWidth) {
    DrawViewTitleBar(window, dc, 1, 0);
    plat::setTextColor(dc, plat::rgb(255, 255, 255));
    plat::Rect titleText{kit::kTitleTextInset, 0, clientWidth(window) - kit::titleCloseWidth(), titleBarHeight};
    plat::drawText(dc, title, titleText, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
    const plat::Rect bar{0, 0, SkinWidth(buttonBar) - 1, SkinHeight(buttonBar) - 1};
    BlitBitmapRect(bar, SkinBitmap(buttonBar), dc, 0, titleBarHeight);
    // The DC keeps its text colour from one call to the next, so the title's white has to be
    // changed before the labels are drawn.
    plat::setTextColor(dc, plat::rgb(0, 0, 0));
    for (std::int32_t i = 0; i < count; ++i) {
        const plat::Rect plate{kMargin, titleBarHeight + labels[i].y, kMargin + labelWidth - kMargin,
                               titleBarHeight + labels[i].y + kRowHeight};
        drawLabelPlate(dc, plate);
        plat::Rect text = plate;
        text.left += kPlatePadding / 2;
        plat::drawText(dc, labels[i].text, text,
                       plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
    }
}

std::int32_t SetupFrameClick(plat::WindowH window, plat::LParam lParam, const plat::Rect* buttons,
                             std::int32_t count) {
    // The halves are read as signed 16-bit numbers because a point left of or above the client
    // area is negative: 0xFFFF means -1, not 65535. HitTestRect is handed no point, so both
    // globals are set before the buttons are tested.
    mouseX = static_cast<std::int16_t>(lParam & 0xFFFF);
    mouseY = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
    plat::setFocus(window);
    // Clicks from the first row down are dropped here and title clicks are dealt with next, so
    // only the button strip reaches the loop. The button rectangles are relative to that strip,
    // hence the titleBarHeight offset.
    if (mouseY >= titleBarHeight + SetupRowY(0)) return -1;
    if (mouseY < titleBarHeight) {
        if (mouseX >= clientWidth(window) - kit::titleCloseWidth()) {
            // Posted rather than sent, so the window is closed after this click has been handled
            // and not in the middle of it.
            plat::postMessage(window, plat::kMsgClose, 0, 0);
            return -1;
        }
        StartWindowDrag(window);
        return -1;
    }
    for (std::int32_t i = 0; i < count; ++i)
        if (HitTestRect(buttons[i], 0, titleBarHeight) != 0) return i;
    return -1;
}

// The flag is set for the object's lifetime and is not counted: the end of an inner object would
// clear it while an outer one still lives, so use one at a time.
SetupWaitCursor::SetupWaitCursor() {
    waitCursorActive = 1;
    plat::setCursor(plat::loadCursor(plat::kCursorWait));
}

SetupWaitCursor::~SetupWaitCursor() {
    waitCursorActive = 0;
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
}

void GetComboEntryText(plat::WindowH box, std::int32_t index, char* out, std::size_t size) {
    // Emptied first, so an entry that does not exist or is too long yields an empty text. size
    // must be at least 1.
    out[0] = '\0';
    const plat::LResult length = plat::sendMessage(box, plat::kComboGetLbTextLen, plat::WParam(index), 0);
    if (length < 0) return;
    char text[512] = {};
    // The message that fetches the text takes no buffer size, so the length is checked beforehand.
    // An entry that fits here but not in out is cut: 40 characters into a size of 32 leaves 31 and
    // the terminator.
    if (static_cast<std::size_t>(length) >= sizeof text) return;
    plat::sendMessage(box, plat::kComboGetLbText, plat::WParam(index), reinterpret_cast<plat::LParam>(text));
    std::size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

void FillSetupDeviceBox(plat::WindowH box, std::int32_t count,
                        const std::function<void(std::int32_t id, char (&name)[32])>& nameOf,
                        const SetupDevice& choice) {
    if (box == 0) return;
    plat::sendMessage(box, plat::kComboResetContent, 0, 0);
    // This entry takes index 0 and moves each device up by one: id 0 is entry 1, and an id of -1
    // selects "Not Assigned". Code reading the selection has to subtract 1, and the box must not
    // be sorted.
    plat::sendMessage(box, plat::kComboAddString, 0, reinterpret_cast<plat::LParam>("Not Assigned"));
    for (std::int32_t id = 0; id < count; ++id) {
        char name[32] = {};
        nameOf(id, name);
        name[sizeof name - 1] = '\0';
        plat::sendMessage(box, plat::kComboAddString, 0, reinterpret_cast<plat::LParam>(name));
    }
    // An id at or beyond count matches no entry, and the box then shows no selection.
    plat::sendMessage(box, plat::kComboSetCurSel, plat::WParam(choice.id + 1), 0);
}

void CopySetupDevice(SetupDevice& to, std::int32_t id, const char* name) {
    to.id = id;
    // The precision stops reading after 31 characters, so a full 32-byte name field without a
    // terminator is not read past its end.
    std::snprintf(to.name, sizeof to.name, "%.31s", name);
}

// The reverse of CopySetupDevice, with the same limit, so a name survives the trip both ways
// unchanged once it fits in 31 characters.
void StoreSetupDevice(const SetupDevice& from, std::int32_t& id, char (&name)[32]) {
    id = from.id;
    std::snprintf(name, sizeof name, "%.31s", from.name);
}
