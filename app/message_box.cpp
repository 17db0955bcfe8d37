// The one routine through which the workstation asks and warns: a topmost,
// skinned popup with a caption, an icon, word-wrapped text and one to three
// buttons, run in its own loop until a button is chosen. On linked stations
// the question goes to the station it belongs to and the answer comes back.
// Also the window procedure of the kit's plain popups, which paints each
// with its own painter.
#include <cstdio>
#include <cstring>

#include "app/fkey_layouts.h"
#include "app/help_windows.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "platform/base/sync.h"
#include "platform/base/time.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "sync/stations.h"
#include "views/soundfile.h"

// Gets an answer in one of three ways: from another station, from a script or headless default, or
// from the user through a window with its own message loop. ShowMessageBox tries them in that
// order. For the window it fills the text rectangle, the button zones and the text pointers before
// creating it, because painting, clicks and keys all read that shared state. A zone whose left is
// 0 is a button outside the set, so the zones are both the layout and the list of possible
// answers. An answer of 0 means none yet and keeps the loop running.
plat::WindowH messageBoxWindow = 0;
plat::DcH messageBoxDc = 0;
std::int32_t messageBoxShowing = 0;
std::int32_t messageBoxResult = 0;
std::int32_t autoConfirmNextMessage = 0;
plat::Rect messageTextRect;
plat::Rect okButtonZone;
plat::Rect cancelButtonZone;
plat::Rect yesButtonZone;
plat::Rect noButtonZone;

namespace {

constexpr std::int32_t kMaxTextWidth = 600;
constexpr std::uint32_t kTextMeasure = plat::kDtWordBreak | plat::kDtNoClip | plat::kDtCalcRect | plat::kDtNoPrefix;

// Borrowed from the caller, not copied: PaintMessageBox reads them at each repaint, so the
// caller's strings must live until ShowMessageBox returns. They are null while no box is up.
const char* boxText = nullptr;
const char* boxCaption = nullptr;
std::uint32_t boxFlags = 0;

enum class Icon { None, Warning, Question, Error };

// The warning value 0x30 contains both other bits, so it is tested first and as a whole. With the
// 0x20 test in front, 0x30 would come out as Question.
Icon iconFor(std::uint32_t flags) {
    if ((flags & 0x30) == 0x30) return Icon::Warning;
    if ((flags & 0x20) != 0) return Icon::Question;
    if ((flags & 0x10) != 0) return Icon::Error;
    return Icon::None;
}

bool present(const plat::Rect& zone) { return zone.left != 0; }

// What Esc gives for a button set: the refusal wherever there is one.
std::int32_t escapeAnswer() {
    // Cancel comes before No, so Esc in a Yes/No/Cancel box gives Cancel. A box with Ok alone
    // gives Ok.
    if (present(cancelButtonZone)) return kAnswerCancel;
    if (present(noButtonZone)) return kAnswerNo;
    if (present(okButtonZone)) return kAnswerOk;
    if (present(yesButtonZone)) return kAnswerYes;
    return 0;
}

// The default choice: Ok for the sets that have it, Yes for the two Yes/No sets. It serves the
// Enter and Space keys and also answerFor.
std::int32_t enterAnswer() {
    if (present(okButtonZone)) return kAnswerOk;
    if (present(yesButtonZone)) return kAnswerYes;
    return 0;
}

std::int32_t keyAnswer(std::uint32_t vk) {
    // The scan result holds the virtual key in its low byte and the shift state above it, hence
    // the mask. Both keys are looked up once, at the first key press, and follow the keyboard
    // layout rather than a fixed code.
    static const std::uint32_t yesKey = std::uint32_t(plat::vkKeyScan('y')) & 0xFF;
    static const std::uint32_t noKey = std::uint32_t(plat::vkKeyScan('n')) & 0xFF;
    if (vk == plat::kVkReturn || vk == plat::kVkSpace) return enterAnswer();
    if (vk == plat::kVkEscape) return escapeAnswer();
    // Y or N in a box without that button gives 0, so the key is ignored and the box stays.
    if (vk == yesKey) return present(yesButtonZone) ? kAnswerYes : 0;
    if (vk == noKey) return present(noButtonZone) ? kAnswerNo : 0;
    return 0;
}

// Zones for the button set (0, 1, 3, 4; any other set shows Ok alone) below
// text of height h and width w.
void layoutButtons(std::int32_t buttons, std::int32_t w, std::int32_t h) {
    const plat::Size b = kit::buttonSize();
    // Zones end at h + 120 in a client area h + 130 high, which leaves 10 below them. For text of
    // 300 by 40 and buttons of 80 by 24, the client area is 370 by 170, the zones run from 136 to
    // 160, and their left edges are 10, 145 and 280.
    auto zoneAt = [&](std::int32_t left) { return plat::Rect{left, h + 120 - b.cy, left + b.cx, h + 120}; };
    const plat::Rect left = zoneAt(10);
    const plat::Rect right = zoneAt(w + 60 - b.cx);
    const plat::Rect centre = zoneAt((w + 70 - b.cx) / 2);
    // Cleared before the set is chosen, so a button of the previous box does not stay present in
    // this one.
    okButtonZone = cancelButtonZone = yesButtonZone = noButtonZone = plat::Rect{};
    switch (buttons) {
    case kBoxOkCancel: okButtonZone = left, cancelButtonZone = right; break;
    case kBoxYesNoCancel: yesButtonZone = left, noButtonZone = centre, cancelButtonZone = right; break;
    case kBoxYesNo: yesButtonZone = left, noButtonZone = right; break;
    default: okButtonZone = centre; break;
    }
}

// The answer Esc would give for a set, without showing anything.
std::int32_t refusalFor(std::int32_t buttons) {
    // The size does not matter here; the layout is run just to mark which buttons the set has, so
    // the answer comes from the same rule as the Esc key. The zones are shared, so this wipes any
    // layout made before it.
    layoutButtons(buttons, 0, 0);
    std::int32_t answer = escapeAnswer();
    okButtonZone = cancelButtonZone = yesButtonZone = noButtonZone = plat::Rect{};
    return answer;
}

// The counterpart of refusalFor for Enter: Ok/Cancel gives Ok, Yes/No gives Yes. It clears the
// shared zones in the same way.
std::int32_t answerFor(std::int32_t buttons) {
    layoutButtons(buttons, 0, 0);
    std::int32_t answer = enterAnswer();
    okButtonZone = cancelButtonZone = yesButtonZone = noButtonZone = plat::Rect{};
    return answer;
}

// A box that belongs to another station: shown there while this station
// shows the waiting notice. A wait that fails is a refusal, never consent.
std::int32_t forwardBox(const char* text, const char* caption, std::uint32_t flags, std::int32_t buttons,
                        bool toHost, std::int32_t socket, plat::WindowH returnFocus) {
    // Static, so the caption passed on through netText2 stays in place after the return. The next
    // forwarded box overwrites it, and a caption too long for the buffer is cut.
    static char fullCaption[512];
    if (toHost) {
        if (stationNumber != 0) {
            std::snprintf(fullCaption, sizeof fullCaption, "%s - From Slave - %u", caption,
                          static_cast<unsigned>(stationNumber));
        } else {
            std::snprintf(fullCaption, sizeof fullCaption, "%s - From Slave", caption);
        }
    } else {
        std::snprintf(fullCaption, sizeof fullCaption, "%s - From Host", caption);
    }
    // The parameters and texts must be in place before the send below, which is given just the
    // message numbers and the socket.
    netParams[0] = static_cast<std::int32_t>(flags);
    netParams[1] = buttons;
    netText = text;
    netText2 = fullCaption;
    // Cleared first, so the answer to an earlier box cannot be taken for this one.
    netBoxAnswer = 0;
    noticeTitle[0] = '\0';
    std::snprintf(noticeText, sizeof noticeText, "%s",
                  toHost ? "Waiting For Host Msg Reply!\nPress {Shift-Esc} To Override!"
                         : "Waiting For Remote Msg Reply!\nPress {Shift-Esc} To Override!");
    ShowNoticePopup(-1, -1, 300, 64, -1, -1);
    const std::int32_t failed = toHost ? SendSlaveMessageAndWait(MsgMessageBoxAnswer + kFromSlave, MsgSlaveBoxAnswer)
                                       : SendHostMessageAndWait(MsgMessageBox, MsgMessageBoxAnswer, socket);
    CloseNoticePopup();
    // A nonzero result means no answer came: Yes/No then gives No and Ok/Cancel gives Cancel,
    // whatever netBoxAnswer holds.
    if (failed != 0) return refusalFor(buttons);
    FocusView(returnFocus);
    return netBoxAnswer;
}

// Draws straight to the box's held device context and then blocks for 60 ms, so the pressed button
// is seen before the box closes. It needs messageBoxDc to be live.
void pressAnimation(const plat::Rect& zone) {
    AnimateButtonPressRop(zone, 0, messageBoxDc, 0, 0);
    plat::sleepMs(60);
}

std::int32_t clickAnswer(plat::LParam lParam) {
    // The coordinates are two signed 16-bit halves, so the casts keep positions left of or above
    // the client area negative. They go to the shared mouse position first, since HitTestRect is
    // given no point.
    mouseX = static_cast<std::int16_t>(lParam & 0xFFFF);
    mouseY = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
    const struct {
        const plat::Rect& zone;
        std::int32_t answer;
    } zones[] = {{okButtonZone, kAnswerOk},
                 {cancelButtonZone, kAnswerCancel},
                 {yesButtonZone, kAnswerYes},
                 {noButtonZone, kAnswerNo}};
    for (const auto& z : zones) {
        if (present(z.zone) && HitTestRect(z.zone, 0, 0) != 0) {
            pressAnimation(z.zone);
            return z.answer;
        }
    }
    // A press outside the buttons drags the box by its whole surface and gives no answer.
    StartWindowDrag(messageBoxWindow);
    return 0;
}

bool isButtonUp(std::uint32_t m) {
    return m == plat::kMsgLButtonUp || m == plat::kMsgRButtonUp || m == plat::kMsgMButtonUp ||
           m == plat::kMsgNcLButtonUp || m == plat::kMsgNcRButtonUp || m == plat::kMsgNcMButtonUp;
}

// Until a button is chosen: paint goes everywhere, the main window keeps
// its worker reports, other windows keep only their button releases (so a
// capture they hold ends); the rest of their input is dropped.
std::int32_t runBoxLoop() {
    // Kept locally, so the checks below still concern this box if a handler run by a dispatch
    // changes the global.
    const plat::WindowH box = messageBoxWindow;
    std::int32_t result = 0;
    while (result == 0) {
        plat::Message msg;
        // The real loop ends the program; the box gives way with a refusal.
        if (!TakeModalMessage(msg)) return escapeAnswer();
        // Tested before the window, so a repaint of the main window does not go through the focus
        // call of the next branch.
        if (msg.message == plat::kMsgPaint) {
            plat::dispatchMessage(msg);
        } else if (msg.window != 0 && msg.window == mainHwnd) {
            plat::translateMessage(msg);
            plat::dispatchMessage(msg);
            // A main window handler may have moved the focus, and keys sent to another window
            // would be dropped here, leaving the box deaf to the keyboard. The handler may also
            // have destroyed the box, hence the check.
            if (plat::isWindow(box)) plat::setFocus(box);
        } else if (msg.window == box) {
            // Left clicks and key presses on the box are turned into answers here and are not
            // dispatched, so MessageWndProc does not see them from this loop.
            if (msg.message == plat::kMsgLButtonDown) {
                result = clickAnswer(msg.lParam);
            } else if (msg.message == plat::kMsgKeyDown) {
                result = keyAnswer(static_cast<std::uint32_t>(msg.wParam));
            } else {
                plat::translateMessage(msg);
                plat::dispatchMessage(msg);
            }
        } else if (isButtonUp(msg.message)) {
            plat::dispatchMessage(msg);
        }
        // Any dispatch above may have destroyed the box. An answer already chosen still counts;
        // otherwise the loop ends with the refusal instead of waiting for a window that is gone.
        if (!plat::isWindow(box)) return result != 0 ? result : escapeAnswer();
    }
    return result;
}

}  // namespace

// Works once: the next call of ShowMessageBox uses up the flag, whether or not it opens a window.
void ArmAutoConfirm() { autoConfirmNextMessage = 1; }
void DisarmAutoConfirm() { autoConfirmNextMessage = 0; }

void ShowWarning(const char* text) { ShowMessageBox(mainHwnd, text, "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1); }

// Blocks until there is an answer, while handlers of the main window may run inside it. The window
// is created under mainHwnd whatever window the caller names.
std::int32_t ShowMessageBox(plat::WindowH, const char* text, const char* caption, std::uint32_t flags,
                            std::int32_t buttons, std::int32_t x, std::int32_t y) {
    if (text == nullptr) text = "";
    if (caption == nullptr) caption = "";
    ClipCursorRect(nullptr);
    // Noted before the box takes the focus, so it can be given back at the end.
    const plat::WindowH returnFocus = focusedView;

    // A box that is not shown here is not the one an armed answer was for.
    if (stationMode == kStationHost && netTransportOwner != 0) {
        DisarmAutoConfirm();
        return forwardBox(text, caption, flags, buttons, false, netTransportOwner, returnFocus);
    }
    // Here the box goes to the socket the command came from; the value 2 below sends it to the
    // host instead.
    if (netExecuting == 1) {
        DisarmAutoConfirm();
        return forwardBox(text, caption, flags, buttons, false, netSourceSocket, returnFocus);
    }
    if (netExecuting == 2) {
        DisarmAutoConfirm();
        // With this preference set nothing is shown or sent, and the caller gets the refusal at
        // once.
        if (prefs.slaveNoWarnings != 0) return refusalFor(buttons);
        return forwardBox(text, caption, flags, buttons, true, 0, returnFocus);
    }

    // Read and cleared before the scripted answers, so a box answered by a script uses it up too
    // and a later box does not inherit it.
    const bool autoConfirm = autoConfirmNextMessage != 0;
    autoConfirmNextMessage = 0;

    // Scripted answers, and headless runs that nobody answers, take the
    // answer without a window: queued first, else what Enter would give.
    plat::DialogRequest request;
    request.kind = plat::DialogKind::MessageBox;
    request.title = caption;
    request.text = text;
    request.flags = flags;
    plat::DialogAnswer scripted;
    if (plat::takeDialogAnswer(plat::DialogKind::MessageBox, scripted)) {
        request.answered = true;
        plat::recordDialogRequest(request);
        // A button named by the script wins over its cancel flag. Without one, cancel gives the
        // refusal and anything else the Enter answer.
        if (scripted.button != 0) return scripted.button;
        return scripted.cancel ? refusalFor(buttons) : answerFor(buttons);
    }
    plat::recordDialogRequest(request);
    // An armed confirmation opens the window even in a headless run, where the posted Enter then
    // closes it.
    if (!plat::interactiveDialogs() && !autoConfirm) return answerFor(buttons);

    plat::Rect measured{0, 0, kMaxTextWidth, 20};
    {
        // No window exists yet, so the text is measured in a memory context. It must use the font
        // that PaintMessageBox selects, or the lines would break differently from the measured
        // ones. The old font goes back before the context is deleted.
        plat::DcH dc = plat::createCompatibleDc(0);
        plat::GdiObjectH oldFont = plat::selectObject(dc, kit::font());
        plat::drawText(dc, text, measured, kTextMeasure);
        plat::selectObject(dc, oldFont);
        plat::deleteDc(dc);
    }
    const std::int32_t w = measured.right;
    const std::int32_t h = measured.bottom;
    // The extra 70 is 60 on the left for the icon and 10 on the right.
    const std::int32_t clientW = w + 70;
    const std::int32_t clientH = h + 130;
    PlaceDialogWindow(&x, &y, clientW, clientH);
    const std::int32_t title = kit::titleBarHeight();
    // The caption strip is painted inside the client area, so the text starts below it, and right
    // of the icon that covers 10 to 42. The text stays clear of the buttons while title height
    // plus button height is at most 100.
    messageTextRect = plat::Rect{60, title + 20, w + 60, title + 20 + h};
    layoutButtons(buttons, w, h);
    boxText = text;
    boxCaption = caption;
    boxFlags = flags;

    const plat::Size frame = kit::dialogFrame();
    messageBoxWindow = plat::createWindow(plat::kExStyleTopmost, "ZUNVORKEL_MESSAGE", "",
                                          plat::kStylePopup | plat::kStyleVisible | plat::kStyleDialogFrame, x, y,
                                          clientW + frame.cx, clientH + frame.cy, mainHwnd, 0, appInstance, nullptr);
    // Nothing has been disabled or announced yet, so dropping the text pointers is the whole
    // cleanup.
    if (messageBoxWindow == 0) {
        boxText = boxCaption = nullptr;
        return refusalFor(buttons);
    }
    messageBoxDc = plat::getDC(messageBoxWindow);
    plat::setBkMode(messageBoxDc, plat::kBkTransparent);
    // Paints at once, now that messageBoxWindow is set: MessageWndProc recognises the box by that
    // handle.
    plat::updateWindow(messageBoxWindow);
    plat::setFocus(messageBoxWindow);

    // A box opened over another modal window finds modalActive set and leaves the views and
    // function keys alone, both here and at the end, so closing it does not release them too
    // early.
    const bool disabledViews = modalActive == 0;
    if (disabledViews) {
        DisableAllViews();
        modalActive = 1;
        fkeysBlocked = 1;
    }
    messageBoxShowing = 1;
    if (stationMode == kStationHost) SendHostMessage(MsgHostModalOpen, 0, kToAllRemotes);
    // Posted, not sent: the loop below picks it up as a key press and takes the Enter answer. Sent
    // directly it would reach MessageWndProc, which does not answer boxes.
    if (autoConfirm) plat::postMessage(messageBoxWindow, plat::kMsgKeyDown, plat::kVkReturn, 0);
    plat::notifyDialogShown(messageBoxWindow, plat::DialogKind::MessageBox);

    messageBoxResult = runBoxLoop();

    messageBoxShowing = 0;
    if (stationMode == kStationHost) SendHostMessage(MsgHostModalClosed, 0, kToAllRemotes);
    // Released while the handle is still known, before the window is destroyed.
    plat::releaseDC(messageBoxWindow, messageBoxDc);
    messageBoxDc = 0;
    if (plat::isWindow(messageBoxWindow)) plat::destroyWindow(messageBoxWindow);
    messageBoxWindow = 0;
    boxText = boxCaption = nullptr;
    if (disabledViews) {
        EnableAllViews();
        modalActive = 0;
        fkeysBlocked = 0;
    }
    // Comes last, when the box is gone and any views it disabled are enabled again.
    FocusView(returnFocus);
    return messageBoxResult;
}

namespace {

// Fills a 32 by 32 square and centres one character in it, black on the yellow warning and white
// on the others. The font and transparent background are those the caller has set.
void drawIcon(plat::DcH dc, Icon icon, std::int32_t x, std::int32_t y) {
    if (icon == Icon::None) return;
    const plat::Color fill = icon == Icon::Warning    ? plat::rgb(240, 200, 0)
                             : icon == Icon::Question ? plat::rgb(40, 90, 200)
                                                      : plat::rgb(200, 30, 30);
    plat::BrushH brush = plat::createSolidBrush(fill);
    plat::Rect r{x, y, x + 32, y + 32};
    plat::fillRect(dc, r, brush);
    plat::deleteObject(brush);
    plat::Color old = plat::setTextColor(dc, icon == Icon::Warning ? plat::rgb(0, 0, 0) : plat::rgb(255, 255, 255));
    plat::drawText(dc, icon == Icon::Warning ? "!" : icon == Icon::Question ? "?" : "X", r,
                   plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine);
    plat::setTextColor(dc, old);
}

}  // namespace

void PaintMessageBox(plat::DcH dc) {
    plat::Rect client;
    plat::getClientRect(messageBoxWindow, client);
    FillVerticalGradient(dc, client, client.bottom, 240, 240, 240);
    kit::drawTitleStrip(messageBoxWindow, dc, false, false);
    plat::GdiObjectH oldFont = plat::selectObject(dc, kit::font());
    plat::setBkMode(dc, plat::kBkTransparent);
    // This first call returns the colour to restore at the end; the later change to black is not
    // saved.
    plat::Color oldColor = plat::setTextColor(dc, kit::colorOr(messageCaptionColor, plat::rgb(255, 255, 255)));
    plat::Rect captionRect{kit::kTitleTextInset, 0, client.right - 4, kit::titleBarHeight()};
    plat::drawText(dc, boxCaption != nullptr ? boxCaption : "", captionRect,
                   plat::kDtSingleLine | plat::kDtVCenter | plat::kDtNoPrefix);
    plat::setTextColor(dc, plat::rgb(0, 0, 0));
    drawIcon(dc, iconFor(boxFlags), 10, kit::titleBarHeight() + 10);
    // A copy, because drawText takes the rectangle by reference and the shared one must serve the
    // next repaint. Word breaking and the literal ampersand match the measuring flags.
    plat::Rect textRect = messageTextRect;
    plat::drawText(dc, boxText != nullptr ? boxText : "", textRect, plat::kDtWordBreak | plat::kDtNoPrefix);
    const struct {
        const plat::Rect& zone;
        const char* label;
    } buttons[] = {{okButtonZone, "Ok"}, {cancelButtonZone, "Cancel"}, {yesButtonZone, "Yes"}, {noButtonZone, "No"}};
    for (const auto& b : buttons) {
        if (present(b.zone)) kit::drawButton(dc, b.zone, b.label);
    }
    plat::setTextColor(dc, oldColor);
    plat::selectObject(dc, oldFont);
}

// Tells the popups apart by comparing handles, so a popup's global must be set before its painter
// can run.
plat::LResult MessageWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    if (message == plat::kMsgPaint) {
        plat::PaintStruct ps;
        plat::DcH dc = plat::beginPaint(window, ps);
        if (window == sampleInfo.hwnd) {
            PaintSfSampleInfo(dc);
        } else if (window == promptHwnd) {
            PaintTextPrompt(dc);
        } else if (window == noticeHwnd) {
            PaintNoticePopup(dc);
        } else if (window == messageBoxWindow) {
            PaintMessageBox(dc);
        } else if (window == aboutHwnd) {
            PaintAboutBox(dc);
        }
        // Reached for an unknown window as well: without the begin and end pair the area would
        // stay invalid and paint messages would keep coming.
        plat::endPaint(window, ps);
        return 0;
    }
    if (message == plat::kMsgLButtonDown) {
        mouseX = static_cast<std::int16_t>(lParam & 0xFFFF);
        mouseY = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
        // In the sample information window a click counts just within the title strip; elsewhere
        // the press merely updates the mouse position.
        if (window == sampleInfo.hwnd && mouseY < kit::titleBarHeight()) HandleSfSampleInfoClick();
        return 0;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
