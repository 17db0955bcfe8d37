// The time entry popup: five fields of a time code changed by value menus,
// typing, clicks or drags, in a topmost window with a modal loop of its own.
// It enters the SMPTE start offset and the MultiTrack's SMPTE goto.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "mixer/automation.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Runs a small modal popup that edits one time code in place and reports whether it was accepted.
// The caller fills smpteEntry and smpteEntryTitle, calls RunSmpteEntryWindow() and, on 0, reads
// the edited value back from smpteEntry. Menu choices, typed digits, clicks and drag steps go
// through storeValue(), which clamps, redraws and applies the drop-frame rule; CLR writes its
// zeros directly. During a drag PollSmpteFieldDrag() reads the cursor on the hover thread and
// posts the changes, so the fields are changed on the window's own thread. finish() sets the
// answer that ends the loop.
SmpteTime smpteEntry{};
char smpteEntryTitle[64] = {};
// Indexed by Field. Nonzero keeps clicks and the Tab chain off a field; the values must be 0 or 1,
// because a click toggles them with an exclusive or.
std::int32_t smpteFieldLocked[5] = {};
std::int32_t smpteAutoEdit = 0;
// While nonzero, clicks on the subframes lock are ignored, so a caller that forces that field
// locked keeps it so until the popup closes.
std::int32_t smpteSubframesLockFixed = 0;
plat::WindowH smpteEntryWindow = 0;

namespace {

enum Field : std::int32_t { kHours, kMinutes, kSeconds, kFrames, kSubframes };
constexpr std::uint32_t kFirstValueItem = 10000;
constexpr std::uint32_t kMsgDragStep = 0x0400 + 0x1A0;  // from the hover thread: wParam the signed change
// Pixels, with the top counted from below the title strip. Five fields of 62 from x = 10 end at
// 320, inside the 330 of the skin bitmap.
constexpr std::int32_t kFieldWidth = 62, kFieldsLeft = 10, kFieldsTop = 10, kFieldHeight = 40;
constexpr std::int32_t kBarHeight = 90, kButtonRowHeight = 26;

// 0 for accepted, 1 for cancelled; it counts only once running is false.
std::int32_t result = 0;
bool running = false;
// The field last stored or now being dragged, -1 before the first one. Drag steps and
// StoreSmpteField() act on it.
std::int32_t changedField = -1;
// Atomic because the hover thread reads these three while the window's thread writes them.
std::atomic<std::int32_t> dragging{0};
std::atomic<std::int32_t> anchorY{0};
std::atomic<std::int32_t> dragShift{0};
plat::CursorH cursorBefore = 0;

// Gives a writable pointer into smpteEntry. Anything but the first four values, -1 included, lands
// on subframes, so callers have to rule out a missing field first.
std::uint32_t* fieldWord(std::int32_t f) {
    switch (f) {
    case kHours: return &smpteEntry.hours;
    case kMinutes: return &smpteEntry.minutes;
    case kSeconds: return &smpteEntry.seconds;
    case kFrames: return &smpteEntry.frames;
    default: return &smpteEntry.subframes;
    }
}

// The highest value, counting from 0. Frames follow the current time format, so 30 frames per
// second give 29.
std::int32_t fieldMaximum(std::int32_t f) {
    switch (f) {
    case kHours: return 23;
    case kMinutes:
    case kSeconds: return 59;
    case kFrames: return std::int32_t(CurrentTimeFormat().framesPerSecond) - 1;
    default: return 79;
    }
}

std::int32_t title() { return kit::titleBarHeight(); }

plat::Rect fieldRect(std::int32_t f) {
    const std::int32_t x = kFieldsLeft + f * kFieldWidth;
    return plat::Rect{x, title() + kFieldsTop, x + kFieldWidth, title() + kFieldsTop + kFieldHeight};
}
// Switches are 30 wide at a pitch of 40, so the last one spans 170 to 200 and stays clear of CLR
// at 210.
plat::Rect lockRect(std::int32_t f) {
    const std::int32_t x = 10 + f * 40, y = title() + kBarHeight + 3;
    return plat::Rect{x, y, x + 30, y + 20};
}
plat::Rect clearRect() {
    const std::int32_t y = title() + kBarHeight + 3;
    return plat::Rect{210, y, 250, y + 20};
}
plat::Rect autoEditRect() {
    const std::int32_t y = title() + kBarHeight + 3;
    return plat::Rect{265, y, 315, y + 20};
}
plat::Rect closeRect(std::int32_t width) { return plat::Rect{width - kit::titleCloseWidth(), 0, width, title()}; }
plat::Rect okRect(std::int32_t width) {
    const std::int32_t right = width - kit::titleCloseWidth();
    return plat::Rect{right - kit::titleOkWidth(), 0, right, title()};
}
std::int32_t clientWidth() {
    plat::Rect c;
    plat::getClientRect(smpteEntryWindow, c);
    return c.right;
}

// The right and bottom edges are outside, so adjoining fields never both claim a pixel: hours end
// at x = 71 and minutes begin at 72.
bool inside(const plat::Rect& r, std::int32_t x, std::int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Puts the field's patch of the skin back first, since the digits are drawn transparently and
// would otherwise pile up on the old ones. The source rectangle is in bitmap coordinates, without
// the title height, which is passed separately.
void drawField(plat::DcH dc, std::int32_t f) {
    const plat::Rect r = fieldRect(f);
    BlitBitmapRect(plat::Rect{r.left, kFieldsTop, r.right, kFieldsTop + kFieldHeight},
                   SkinBitmap(skin::Audio_UserInput_Smpte), dc, 0, title());
    char text[8];
    std::snprintf(text, sizeof text, "%02u", *fieldWord(f) % 100);
    plat::setBkMode(dc, plat::kBkTransparent);
    const plat::Color old = plat::setTextColor(dc, smpteFieldLocked[f] != 0 ? plat::rgb(128, 128, 128)
                                                                              : kit::colorOr(activeTitleTextColor, plat::rgb(255, 255, 0)));
    plat::Rect box = r;
    plat::drawText(dc, text, box, plat::kDtSingleLine | plat::kDtCenter | plat::kDtVCenter | plat::kDtNoPrefix);
    plat::setTextColor(dc, old);
}

void redrawField(std::int32_t f) {
    if (smpteEntryWindow == 0) return;
    const plat::DcH dc = plat::getDC(smpteEntryWindow);
    if (dc == 0) return;
    drawField(dc, f);
    plat::releaseDC(smpteEntryWindow, dc);
}

void paint(plat::DcH dc) {
    const std::int32_t width = clientWidth();
    kit::drawTitleStrip(smpteEntryWindow, dc, true, true);
    plat::setBkMode(dc, plat::kBkTransparent);
    const plat::Color old = plat::setTextColor(dc, kit::colorOr(activeTitleTextColor, plat::rgb(255, 255, 0)));
    plat::Rect t{kit::kTitleTextInset, 0, width - kit::titleCloseWidth() - kit::titleOkWidth(), title()};
    plat::drawText(dc, smpteEntryTitle, t, plat::kDtSingleLine | plat::kDtVCenter | plat::kDtNoPrefix);
    plat::setTextColor(dc, old);
    BlitBitmapRect(plat::Rect{0, 0, 330, kBarHeight}, SkinBitmap(skin::Audio_UserInput_Smpte), dc, 0, title());
    kit::fillPopupBackground(dc, plat::Rect{0, title() + kBarHeight, width, title() + kBarHeight + kButtonRowHeight});
    // Has to stay in the order of Field, since f picks both the bitmap and the lock state.
    constexpr skin::Named kLocks[5] = {skin::Audio_UserInput_Smpte_Lock_Hrs, skin::Audio_UserInput_Smpte_Lock_Mins,
                                       skin::Audio_UserInput_Smpte_Lock_Secs, skin::Audio_UserInput_Smpte_Lock_Frames,
                                       skin::Audio_UserInput_Smpte_Lock_SFrames};
    for (std::int32_t f = 0; f < 5; ++f) {
        const plat::Rect r = lockRect(f);
        // A pressed switch is drawn one pixel down and right.
        const std::int32_t d = smpteFieldLocked[f] != 0 ? 1 : 0;
        BlitBitmapRect(plat::Rect{0, 0, 29, 19}, SkinBitmap(kLocks[f]), dc, r.left + d, r.top + d);
        drawField(dc, f);
    }
    const plat::Rect a = autoEditRect();
    const std::int32_t d = smpteAutoEdit != 0 ? 1 : 0;
    BlitBitmapRect(plat::Rect{0, 0, 49, 19}, SkinBitmap(skin::Audio_UserInput_Smpte_Sw_DefKey), dc, a.left + d,
                   a.top + d);
    kit::drawButton(dc, clearRect(), "CLR");
}

// Only records the answer. The window stays until the loop in RunSmpteEntryWindow() sees running
// false and closes it, so message handlers can call this while the window is still in use.
void finish(std::int32_t answer) {
    result = answer;
    running = false;
}

// The drop-frame rule: labels 00 and 01 of minutes not divisible by ten
// cannot be entered; a step down from 2 goes on to the last frame.
void applyDropFrameRule(std::int32_t field, std::uint32_t before) {
    if (CurrentTimeFormat().dropFrame == 0) return;
    SmpteTime& t = smpteEntry;
    if (t.frames >= 2 || t.seconds != 0 || t.minutes % 10 == 0) return;
    // At 30 frames per second and 00:01:00, stepping 2 down to 1 gives 29, while stepping 29 up
    // wraps to 0 and becomes 2. Moving minutes from 10 to 11 with seconds and frames at 0 also
    // gives 2.
    if (field == kFrames && t.frames == 1 && before == 2) t.frames = CurrentTimeFormat().framesPerSecond - 1;
    else t.frames = 2;
    // storeValue() drew before this correction, and the field it drew may have been another one,
    // so frames are drawn again.
    redrawField(kFrames);
}

// The common path for changing a single field. The 64-bit value lets a drag's sum go below zero
// before the clamp: 3 with a change of -5 becomes 0, and 75 typed for minutes becomes 59.
// changedField has to be set before StoreSmpteField(), which redraws that field, and the old value
// is kept for the drop-frame rule.
void storeValue(std::int32_t field, std::int64_t value) {
    std::uint32_t* w = fieldWord(field);
    const std::uint32_t before = *w;
    *w = std::uint32_t(std::clamp<std::int64_t>(value, 0, fieldMaximum(field)));
    changedField = field;
    StoreSmpteField();
    applyDropFrameRule(field, before);
}

// Returns -1 when the remaining fields are locked or from is already 5; typeInto() does nothing
// for -1.
std::int32_t nextUnlocked(std::int32_t from) {
    for (std::int32_t f = from; f < 5; ++f)
        if (smpteFieldLocked[f] == 0) return f;
    return -1;
}

// Typed entry over the field; Tab, or the second digit, goes on to the next
// smaller unlocked field and, from the last one, accepts the popup.
void typeInto(std::int32_t field) {
    while (field >= 0 && running) {
        const plat::Rect r = fieldRect(field);
        // The live field starts empty, so the two digits typed are the whole value.
        const std::int32_t answer = RunEditPrompt(&r, smpteEntryWindow, 2, 1, 1, 1);
        // 1 leaves without storing, 2 stores and moves on, and other answers store and stop.
        if (answer == 1) return;
        // Nothing typed keeps the value: Enter or Tab on an untouched field is no zero.
        if (textBuffer[0] != '\0') {
            // Reads up to the first character that is no digit. The cap of 999 at each step keeps
            // long input from overflowing, and storeValue() then brings the number down to the
            // field's maximum.
            std::uint64_t v = 0;
            for (const char* c = textBuffer; *c >= '0' && *c <= '9'; ++c)
                v = std::min<std::uint64_t>(v * 10 + std::uint64_t(*c - '0'), 999);
            storeValue(field, std::int64_t(v));
        }
        if (answer != 2) return;
        field = nextUnlocked(field + 1);
        if (field < 0) finish(0);
    }
}

// Item ids start at kFirstValueItem, so the 0 returned when nothing is chosen cannot be mistaken
// for the value 0; the range test at the end relies on this.
void chooseFromMenu(std::int32_t field) {
    const plat::MenuH menu = plat::createPopupMenu();
    if (menu == 0) return;
    const std::int32_t high = fieldMaximum(field);
    for (std::int32_t v = 0; v <= high; ++v) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d", v);
        std::uint32_t flags = plat::kMenuString;
        // A new column starts every 30 values, so minutes fill two columns and subframes three,
        // headed 00, 30 and 60.
        if (v > 0 && v % 30 == 0) flags |= plat::kMenuBreak;
        if (std::uint32_t(v) == *fieldWord(field)) flags |= plat::kMenuChecked;
        plat::appendMenu(menu, flags, kFirstValueItem + std::uint32_t(v), text);
    }
    plat::setMenuDefaultItem(menu, kFirstValueItem, false);
    plat::Point at{};
    plat::getCursorPos(at);
    popupMenuOpen = 1;
    const int chosen = plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x, at.y, smpteEntryWindow);
    popupMenuOpen = 0;
    plat::destroyMenu(menu);
    if (chosen >= int(kFirstValueItem) && chosen <= int(kFirstValueItem) + high)
        storeValue(field, chosen - std::int32_t(kFirstValueItem));
}

// Confines the cursor to a strip one pixel wide and as high as the field, so only vertical
// movement counts. With a height of 40 it can go 20 pixels up from the anchor but 19 down, as the
// clip's bottom edge is exclusive.
void startDrag(std::int32_t field) {
    const plat::Rect r = fieldRect(field);
    plat::Point anchor{r.right - 1, (r.top + r.bottom) / 2};
    plat::clientToScreen(smpteEntryWindow, anchor);
    plat::Point top{r.right - 1, r.top}, bottom{r.right, r.bottom};
    plat::clientToScreen(smpteEntryWindow, top);
    plat::clientToScreen(smpteEntryWindow, bottom);
    // Hidden while it jumps to the anchor and changes shape. The system counts these calls, so
    // each hide needs its matching show.
    plat::showCursor(false);
    plat::setCursorPos(anchor.x, anchor.y);
    const plat::Rect column{top.x, top.y, bottom.x, bottom.y};
    plat::clipCursor(&column);
    if (cursors.plusMinus == 0) cursors.plusMinus = plat::createNamedCursor("PlusMinusCursor", plat::Point{8, 8});
    cursorBefore = plat::setCursor(cursors.plusMinus);
    plat::showCursor(true);
    // The field and the anchor are set before dragging, because the hover thread uses anchorY as
    // soon as it sees that flag.
    changedField = field;
    anchorY = anchor.y;
    dragging = 1;
    plat::setCapture(smpteEntryWindow);
    WorkerThread& hover = workerThreads[kUiHoverThread];
    // Cleared before the thread is resumed, so that it does not wake to a standing suspend
    // request.
    hover.suspendRequest = 0;
    if (hover.handle != 0) plat::resumeThread(hover.handle);
}

// Returns at once when no drag is on, so button-up, right click and closing can all call it.
// Clearing dragging also makes onSmpteFieldDrag() drop steps that are still in the message queue.
void endDrag() {
    if (dragging == 0) return;
    dragging = 0;
    workerThreads[kUiHoverThread].suspendRequest = 1;
    plat::clipCursor(nullptr);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    plat::releaseCapture();
}

// One drag step: the distance from the anchor sets the change, up increases.
void onSmpteFieldDrag(std::int32_t change) {
    // Steps are posted, so one can arrive after the drag has ended and must be ignored. Unlike a
    // click, a drag stops at 0 and at the maximum instead of wrapping.
    if (dragging == 0 || changedField < 0 || change == 0) return;
    storeValue(changedField, std::int64_t(*fieldWord(changedField)) + change);
}

// The close box and OK are tested first because they lie in the title strip, which otherwise
// starts a window drag at the end. In a field, the upper left opens the menu, the lower left takes
// typing, and the right half steps or drags.
void onLeftButton(std::int32_t x, std::int32_t y) {
    const std::int32_t width = clientWidth();
    if (inside(closeRect(width), x, y)) return finish(1);
    if (inside(okRect(width), x, y)) return finish(0);
    if (inside(clearRect(), x, y)) {
        // The drop-frame rule is not needed here: minute 0 is divisible by ten, so its frame 00
        // exists.
        smpteEntry.hours = smpteEntry.minutes = smpteEntry.seconds = smpteEntry.frames = smpteEntry.subframes = 0;
        for (std::int32_t f = 0; f < 5; ++f) redrawField(f);
        return;
    }
    for (std::int32_t f = 0; f < 5; ++f) {
        const plat::Rect r = fieldRect(f);
        if (!inside(r, x, y)) continue;
        if (smpteFieldLocked[f] != 0) return;
        const bool right = x >= (r.left + r.right) / 2, upper = y < (r.top + r.bottom) / 2;
        if (right) {
            // A release within 200 ms counts as a click and steps by one; a button still held
            // starts a drag.
            if (WaitWithMessages(200, plat::kMsgLButtonUp) != 0) {
                const std::int32_t high = fieldMaximum(f);
                const std::int32_t v = std::int32_t(*fieldWord(f));
                // Wraps within the field and carries nothing into its neighbour: 59 seconds
                // stepped up gives 0 with the minutes unchanged.
                storeValue(f, upper ? (v >= high ? 0 : v + 1) : (v <= 0 ? high : v - 1));
            } else {
                startDrag(f);
            }
        } else if (upper) {
            chooseFromMenu(f);
        } else {
            typeInto(f);
        }
        return;
    }
    for (std::int32_t f = 0; f < 5; ++f) {
        if (!inside(lockRect(f), x, y)) continue;
        if (f == kSubframes && smpteSubframesLockFixed != 0) return;
        smpteFieldLocked[f] ^= 1;
        plat::invalidateRect(smpteEntryWindow, nullptr, false);
        return;
    }
    if (inside(autoEditRect(), x, y)) {
        smpteAutoEdit ^= 1;
        plat::invalidateRect(smpteEntryWindow, nullptr, false);
        if (smpteAutoEdit != 0) typeInto(nextUnlocked(0));
        return;
    }
    if (y < title()) StartWindowDrag(smpteEntryWindow);
}

bool ownMessage(const plat::Message& msg) {
    return msg.window != 0 && (msg.window == smpteEntryWindow || plat::isChild(smpteEntryWindow, msg.window));
}

}  // namespace

// Redraws the field changed last; the value is already in smpteEntry. Does nothing before the
// first change or without a window.
void StoreSmpteField() {
    if (changedField >= 0) redrawField(changedField);
}

// Returns 1, after a warning, when drop frame is on and the time is not on a ten-minute mark:
// 01:10:00:00 passes, 01:05:00:02 does not. Hours and subframes are not looked at.
std::int32_t CheckDropFrameStartOffset(const SmpteTime& t) {
    if (CurrentTimeFormat().dropFrame == 0) return 0;
    if (t.seconds == 0 && t.frames == 0 && t.minutes % 10 == 0) return 0;
    ShowMessageBox(mainHwnd,
                   "For Proper Operation,\nSmpte/Mtc Start Offset Must Be Set On An Even\n10 Min Boundary When Using "
                   "Drop Frame!",
                   "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
    return 1;
}

// Returns 0 once the popup is up, 1 if one is already open or creation fails. It does not wait for
// the answer: RunSmpteEntryWindow() adds the loop, and SmpteEntryAnswer() gives -1 until there is
// one. CloseSmpteEntryWindow() has to follow, or the views stay disabled.
std::int32_t OpenSmpteEntryWindow(plat::WindowH parent, std::int32_t x, std::int32_t y) {
    if (smpteEntryWindow != 0) return 1;
    const std::int32_t width = 330 + 2 * kit::dialogFrame().cx;
    const std::int32_t height = title() + kBarHeight + kButtonRowHeight + 2 * kit::dialogFrame().cy;
    // Keeps the popup 4 pixels inside the desktop. The inner max is needed because std::clamp is
    // undefined when the upper bound falls below the lower, as it would on a desktop narrower than
    // the popup.
    x = std::clamp(x, 4, std::max(4, desktopWidth - width - 4));
    y = std::clamp(y, 4, std::max(4, desktopHeight - height - 4));
    smpteEntryWindow = plat::createWindow(plat::kExStyleTopmost, "ZUNVORKEL_USERINPUTSMPTE", "",
                                          plat::kStylePopup | plat::kStyleVisible | plat::kStyleDialogFrame, x, y,
                                          width, height, parent, 0, 0, nullptr);
    if (smpteEntryWindow == 0) return 1;
    DisableAllViews();
    plat::setFocus(smpteEntryWindow);
    plat::updateWindow(smpteEntryWindow);
    running = true;
    result = 1;
    return 0;
}

std::int32_t RunSmpteEntryWindow(plat::WindowH parent, std::int32_t x, std::int32_t y) {
    if (OpenSmpteEntryWindow(parent, x, y) != 0) return 1;
    if (smpteAutoEdit != 0) typeInto(nextUnlocked(0));
    while (running) {
        plat::Message msg;
        if (!TakeModalMessage(msg)) {
            finish(1);
            break;
        }
        // Input for other windows is taken and dropped, which makes the popup modal. Paint
        // messages pass for all windows, since one left unanswered would keep coming back.
        if (msg.message == plat::kMsgPaint || ownMessage(msg)) {
            plat::translateMessage(msg);
            plat::dispatchMessage(msg);
        }
        // A window destroyed without finish() leaves running set, and the loop would go on without
        // it.
        if (!plat::isWindow(smpteEntryWindow)) finish(1);
    }
    const std::int32_t answer = result;
    CloseSmpteEntryWindow();
    return answer;
}

std::int32_t SmpteEntryAnswer() { return running ? -1 : result; }

// Ends a drag first, so the cursor clip and the capture do not outlive the window. A second call
// stops at the zero handle, so the views are enabled once for each opening.
void CloseSmpteEntryWindow() {
    endDrag();
    running = false;
    if (smpteEntryWindow == 0) return;
    EnableAllViews();
    if (plat::isWindow(smpteEntryWindow)) plat::destroyWindow(smpteEntryWindow);
    smpteEntryWindow = 0;
}

// The cursor is not put back to the anchor, so holding it away repeats the step and the distance
// sets the speed. Without Shift, 10 pixels up give 5 and a single pixel gives 0; with Shift, 3 up
// give 2 and 3 down give -4.
void PollSmpteFieldDrag() {
    if (dragging == 0 || smpteEntryWindow == 0) return;
    plat::Point at{};
    plat::getCursorPos(at);
    const std::int32_t d = anchorY - at.y;
    // With Shift the distance counts whole, rounded down to an even number.
    const std::int32_t change = dragShift != 0 ? (d >= 0 ? d & ~1 : -((-d + 1) & ~1)) : d / 2;
    if (change == 0) return;
    // The unsigned cast carries a negative change through wParam: -3 travels as 0xFFFFFFFD and the
    // window procedure turns it back into -3.
    plat::postMessage(smpteEntryWindow, kMsgDragStep, plat::WParam(std::uint32_t(change)), 0);
    // Small changes repeat at most about twelve times a second, so a single value can be hit;
    // larger ones are not slowed here.
    if (change >= -4 && change <= 4) plat::sleepMs(80);
}

plat::LResult SmpteEntryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                plat::LParam lParam) {
    // Sign-extended because a position left of or above the client area, possible under capture,
    // is negative: 0xFFFF is -1.
    const auto px = [&] { return std::int32_t(std::int16_t(lParam & 0xFFFF)); };
    const auto py = [&] { return std::int32_t(std::int16_t((lParam >> 16) & 0xFFFF)); };
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        // While createWindow() has not returned, smpteEntryWindow is still 0 and nothing is drawn;
        // beginPaint() and endPaint() run all the same, so the region is validated.
        if (window == smpteEntryWindow) paint(dc);
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgLButtonDown:
        mouseX = px(), mouseY = py();
        if (dragging == 0) onLeftButton(mouseX, mouseY);
        return 0;
    case plat::kMsgLButtonUp: endDrag(); return 0;
    case plat::kMsgRButtonDown:
        // A right click during a drag sets the field to 0. endDrag() comes first, so steps still
        // queued cannot move it off 0 again.
        if (dragging != 0) {
            endDrag();
            storeValue(changedField, 0);
        }
        return 0;
    case plat::kMsgKeyDown:
        dragShift = wParam == plat::kVkShift ? 1 : dragShift.load();
        if (wParam == plat::kVkReturn) finish(0);
        if (wParam == plat::kVkEscape) finish(1);
        return 0;
    case plat::kMsgKeyUp:
        if (wParam == plat::kVkShift) dragShift = 0;
        return 0;
    case plat::kMsgClose: finish(1); return 0;
    case kMsgDragStep: onSmpteFieldDrag(std::int32_t(std::uint32_t(wParam))); return 0;
    default: return plat::defWindowProc(window, message, wParam, lParam);
    }
}

void AskSmpteStartOffset() {
    // Saved because GotoSmptePosition() shares these globals and has to find the user's own lock
    // setting again.
    const std::int32_t lockWas = smpteFieldLocked[kSubframes], fixedWas = smpteSubframesLockFixed;
    smpteEntry = SmpteTime{0, 0, std::uint32_t(smpteStartOffset.frames), std::uint32_t(smpteStartOffset.seconds),
                           std::uint32_t(smpteStartOffset.minutes), std::uint32_t(smpteStartOffset.hours)};
    smpteFieldLocked[kSubframes] = 1;
    smpteSubframesLockFixed = 1;
    std::snprintf(smpteEntryTitle, sizeof smpteEntryTitle, "%s", "Enter Smpte Start Offset...");
    plat::Point at{};
    for (;;) {
        plat::getCursorPos(at);
        if (RunSmpteEntryWindow(mainHwnd, at.x, at.y) != 0) break;
        // A refused time stays in smpteEntry, so the popup reopens with it for correction;
        // cancelling or a valid time leaves the loop.
        if (CheckDropFrameStartOffset(smpteEntry) != 0) continue;
        // Subframes are locked in this popup, so the offset keeps the ones it had.
        SetSmpteStartOffset(SmpteOffset{smpteStartOffset.subframes, std::int32_t(smpteEntry.frames),
                                        std::int32_t(smpteEntry.seconds), std::int32_t(smpteEntry.minutes),
                                        std::int32_t(smpteEntry.hours)});
        if (timeDisplayMode == kDisplaySmpte) {
            ForceRedrawTimeDisplays();
            RedrawTimeRulers();
        } else {
            SetTimeDisplayMode(kDisplaySmpte);
        }
        break;
    }
    smpteFieldLocked[kSubframes] = lockWas;
    smpteSubframesLockFixed = fixedWas;
    FocusView(mtView.hwnd);
}

// Fills the popup from the current cursor, so the user can change one field and keep the rest. The
// locks are left as last set.
void GotoSmptePosition() {
    SamplesToSmpte(mtCursor.cursor, sessionSampleRate, &smpteEntry, 0);
    std::snprintf(smpteEntryTitle, sizeof smpteEntryTitle, "%s", "Goto Smpte Position...");
    plat::Point at{};
    plat::getCursorPos(at);
    if (RunSmpteEntryWindow(mainHwnd, at.x, at.y) == 0) {
        const std::uint32_t p = SmpteToSamples(smpteEntry, sessionSampleRate);
        // Play start moves with the cursor, and both are set before the view, the position display
        // and the automation are brought to the new place.
        mtCursor.cursor = mtCursor.playStart = p;
        CenterMtViewOnCursor();
        ShowPosition(p, sessionSampleRate, 0, 0, 0);
        RefreshAutomationState(p, 0);
        SelectCtrlTrackEntriesAt(p, 0);
    }
    FocusView(mtView.hwnd);
}
