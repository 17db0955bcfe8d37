// The modal loop of an open menu. Each open popup is a topmost window of our
// own class; the tracker decides, this loop only turns the thread's input
// messages into tracker events (pointer positions are taken in screen
// coordinates from the message itself) and keeps the windows in step.
#include "platform/ui/menu_track.h"

#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/gfx/surface.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_paint.h"
#include "platform/ui/menu_tracker.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace plat {
namespace {

constexpr const char* kPopupClass = "ZvMenuPopup";

// State of one open menu, held on the stack of runBar or trackPopupMenu. Other threads reach it
// through TrackState::active, so it must stay alive from beginTracking until endTracking has
// cleared that pointer. The vectors windows and paintedHot run in parallel, indexed by level.
struct Tracking {
    MenuTracker* tracker = nullptr;
    std::vector<WindowH> windows;  // one per open level
    std::vector<int> paintedHot;   // the lit item each window was last asked to show
    WindowH barWindow = kNoHandle;
    std::atomic<int> barHot{-1};     // what the compositor's bar painter reads
    // Set by endMenu; runLoop tests it at the top of each turn.
    std::atomic<bool> cancel{false};
};

// Guards the test hooks and which menu is being tracked. The tracker and the
// popup windows belong to the tracking thread; other threads see only barHot.
struct TrackState {
    std::mutex lock;
    // Answers queued by queuePopupChoice, oldest first; each trackPopupMenu call on a valid menu
    // uses up one.
    std::deque<std::uint32_t> choices;
    std::vector<TrackedPopup> tracked;
    MenuOpenedHook opened = nullptr;
    void* openedContext = nullptr;
    Tracking* active = nullptr;  // one menu at a time for the desktop
};

TrackState& trackState() {
    static TrackState* s = new TrackState;
    return *s;
}

LResult popupProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    switch (message) {
    case kMsgPaint: {
        PaintStruct ps;
        DcH dc = beginPaint(window, ps);
        Tracking* t;
        {
            std::lock_guard guard(trackState().lock);
            t = trackState().active;
        }
        // Popups paint on the tracking thread, so the tracker is not changing meanwhile.
        if (dc && t)
            for (std::size_t i = 0; i < t->windows.size() && i < t->tracker->levels().size(); ++i)
                if (t->windows[i] == window) paintMenuPopup(dc, t->tracker->levels()[i]);
        // Runs even when no menu is tracked or the window matches no level, so that every
        // beginPaint has its endPaint.
        endPaint(window, ps);
        return 0;
    }
    // Claims the erase as done: paintMenuPopup fills the whole popup itself, and an erase before
    // it would only flicker.
    case kMsgEraseBackground: return 1;
    // A click in a popup must not take the activation away from the owner's window.
    case kMsgMouseActivate: return kMouseNoActivate;
    default: return defWindowProc(window, message, w, l);
    }
}

void registerPopupClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WindowClass wc;
        wc.className = kPopupClass;
        wc.proc = popupProc;
        wc.style = kClassSaveBits;
        registerClass(wc);
    });
}

// Two separate ranges count, client-area and non-client mouse messages, because the pointer may be
// over a title bar or border while the menu is open.
bool isPointerMessage(std::uint32_t m) {
    return (m >= kMsgMouseFirst && m <= kMsgMouseLast) || (m >= kMsgNcMouseMove && m <= kMsgNcMButtonDblClk);
}

// Makes the popup windows match the tracker's levels; true when one opened.
bool syncWindows(Tracking& t) {
    const auto& levels = t.tracker->levels();
    bool opened = false;
    // A level whose menu or place changed gets a new window.
    for (std::size_t i = 0; i < t.windows.size(); ++i) {
        Rect r;
        bool same = i < levels.size() && getWindowRect(t.windows[i], r) && r == levels[i].screenRect();
        if (!same) {
            // Deeper levels hang off this one, so they go too, deepest first. With three windows
            // and a mismatch at index 1, windows 2 and 1 are destroyed and window 0 stays.
            for (std::size_t k = t.windows.size(); k-- > i;) destroyWindow(t.windows[k]);
            t.windows.resize(i);
            t.paintedHot.resize(i);
            break;
        }
    }
    // The loop above left at most one window per level, so this adds the missing ones at the end.
    // Afterwards windows, paintedHot and levels have equal length, which the indexing in the last
    // loop relies on.
    for (std::size_t i = t.windows.size(); i < levels.size(); ++i) {
        Rect r = levels[i].screenRect();
        WindowH w = createWindow(kExStyleTopmost | kExStyleToolWindow, kPopupClass, "", kStylePopup, r.left, r.top,
                                 r.width(), r.height(), kNoHandle, 0, kNoHandle, nullptr);
        t.windows.push_back(w);
        t.paintedHot.push_back(levels[i].hot);
        // Shown without activation, so the owner keeps the focus while the menu is open.
        if (w) showWindow(w, kShowNoActivate);
        opened = true;
    }
    // Only a popup whose lit item moved is painted again: repainting them all
    // on every turn would keep the loop from ever waiting.
    for (std::size_t i = 0; i < t.windows.size(); ++i)
        if (opened || t.paintedHot[i] != levels[i].hot) {
            t.paintedHot[i] = levels[i].hot;
            invalidateRect(t.windows[i], nullptr, false);
        }
    return opened;
}

// Any of the three buttons can press, but only a left release chooses, or a right one when the
// caller allowed it. The second press of a quick left pair arrives as a double click and has to
// count as a press as well.
void feed(MenuTracker& tracker, const Message& msg, bool rightButton) {
    Point p = msg.pt;
    switch (msg.message) {
    case kMsgMouseMove:
    case kMsgNcMouseMove: tracker.pointerMove(p); break;
    case kMsgLButtonDown:
    case kMsgLButtonDblClk:
    case kMsgNcLButtonDown:
    case kMsgNcLButtonDblClk:
    case kMsgRButtonDown:
    case kMsgNcRButtonDown:
    case kMsgMButtonDown:
    case kMsgNcMButtonDown: tracker.pointerDown(p); break;
    case kMsgLButtonUp:
    case kMsgNcLButtonUp: tracker.pointerUp(p); break;
    case kMsgRButtonUp:
    case kMsgNcRButtonUp:
        if (rightButton) tracker.pointerUp(p);
        break;
    default: break;
    }
}

// Runs the loop until the tracker is done; returns the chosen id.
std::uint32_t runLoop(Tracking& t, bool rightButton) {
    MenuTracker& tracker = *t.tracker;
    // Remembered so that the clean-up can tell the menu's own capture from one that was there
    // before.
    WindowH previousCapture = getCapture();
    while (!tracker.done() && !t.cancel) {
        bool opened = syncWindows(t);
        // With the capture on the first popup, pointer messages from outside the menu's windows
        // reach this loop too, which lets the tracker see a click elsewhere. Checked on every
        // turn, since a dispatched message may have moved the capture or syncWindows replaced the
        // window. A bar with no popup dropped has no window to hold it.
        if (!t.windows.empty() && getCapture() != t.windows.front()) setCapture(t.windows.front());
        // The exchange yields the value the bar was last drawn with, so a new composition is asked
        // for only when the lit item changed.
        if (t.barHot.exchange(tracker.barHot()) != tracker.barHot()) noteDrawn();
        if (opened) {
            // The hook is promised a drawn popup, so paint before calling it.
            for (WindowH w : t.windows) updateWindow(w);
            MenuOpenedHook hook;
            void* context;
            {
                // Hook and context are copied under the lock and the hook is called after its
                // release: a hook that calls openMenuLevels takes the same mutex and would
                // otherwise deadlock.
                std::lock_guard guard(trackState().lock);
                hook = trackState().opened;
                context = trackState().openedContext;
            }
            if (hook) hook(context);
        }
        Message msg;
        int r = getMessage(msg, kNoHandle, 0, 0);
        // Zero means a quit message and a negative value a failure; both end the menu.
        if (r <= 0) {
            if (r == 0) postQuitMessage(int(msg.wParam));  // the real loop still has to see it
            tracker.cancel();
            break;
        }
        // Pointer messages stop here and are not dispatched, so the windows beneath do not react
        // to clicks meant for the menu.
        if (isPointerMessage(msg.message)) {
            feed(tracker, msg, rightButton);
            continue;
        }
        if (msg.message == kMsgKeyDown || msg.message == kMsgSysKeyDown) {
            auto vk = std::uint32_t(msg.wParam);
            // Virtual-key codes of letters and digits equal their upper-case ASCII codes, so 'F'
            // (70) is passed on as 'f'. Other keys, such as arrows, Enter and Escape, go to the
            // tracker as key codes.
            bool letter = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
            if (letter)
                tracker.character(char(std::tolower(int(vk))));
            else
                tracker.key(vk);
            continue;
        }
        if (msg.message == kMsgKeyUp || msg.message == kMsgSysKeyUp || msg.message == kMsgChar ||
            msg.message == kMsgSysChar)
            continue;  // the menu has the keyboard
        translateMessage(msg);
        // Paint messages of the popups come through here to popupProc, as do timers and posts of
        // the thread's other windows.
        dispatchMessage(msg);
    }
    for (std::size_t k = t.windows.size(); k-- > 0;) destroyWindow(t.windows[k]);
    t.windows.clear();
    t.paintedHot.clear();
    // Destroying the popups may have ended the capture already, so it is released only if one
    // remains and it is not the earlier one.
    if (getCapture() && getCapture() != previousCapture) releaseCapture();
    // A loop left through endMenu has a tracker that is not done, and so reports 0.
    return tracker.done() ? tracker.chosen() : 0;
}

// Applies to a queued choice the limits a user would meet: the id must name an item that is
// neither disabled nor a separator and opens no submenu. The search gives back the menu that
// really holds the item, which may be a submenu of the one passed in. Id 0 stands for no choice.
bool enabledCommand(MenuH menu, std::uint32_t id) {
    MenuH holder = kNoHandle;
    int position = -1;
    if (id == 0 || !findMenuCommand(menu, id, holder, position)) return false;
    MenuItemInfo it = menuItems(holder)[std::size_t(position)];
    return !it.grayed() && !it.separator() && it.submenu == kNoHandle;
}

// Claims the single slot. False means a menu is open already, perhaps one whose loop dispatched
// the message that led here; the caller then skips its loop and reports nothing chosen.
bool beginTracking(Tracking& t) {
    std::lock_guard guard(trackState().lock);
    if (trackState().active) return false;
    trackState().active = &t;
    return true;
}

void endTracking(WindowH barWindow) {
    {
        std::lock_guard guard(trackState().lock);
        // Cleared before the redraw is asked for, so that activeBarItem answers -1 and the bar is
        // drawn with no lit item.
        trackState().active = nullptr;
    }
    if (barWindow) drawMenuBar(barWindow);
}

std::uint32_t runBar(WindowH window, int item, bool keyboard, char mnemonic) {
    MenuH bar = getWindowMenu(window);
    if (!bar) return 0;
    // The owner is told before the items are counted and measured, because its handler may change
    // the bar's items.
    sendMessage(window, kMsgEnterMenuLoop, 0, 0);
    sendMessage(window, kMsgInitMenu, WParam(bar), 0);
    std::vector<Rect> items;
    int n = getMenuItemCount(bar);
    for (int i = 0; i < n; ++i) items.push_back(menuBarItemRect(window, i));
    MenuTracker tracker(menuMetrics(), menuMeasure(), screenSize(), [&](MenuH popup, int position) {
        // The low word carries the popup's position and the high word stays 0.
        sendMessage(window, kMsgInitMenuPopup, WParam(popup), LParam(makeLong(std::uint16_t(position), 0)));
    });
    Tracking t;
    t.tracker = &tracker;
    t.barWindow = window;
    std::uint32_t chosen = 0;
    if (beginTracking(t)) {
        tracker.startBar(bar, items, item, keyboard);
        if (mnemonic) tracker.character(mnemonic);
        // Stored before the loop starts, so the first composition can already show the lit title.
        t.barHot = tracker.barHot();
        noteDrawn();
        chosen = runLoop(t, false);
        endTracking(window);
    }
    sendMessage(window, kMsgExitMenuLoop, 0, 0);
    // The command is posted after the exit message was sent, so the owner handles it once the menu
    // loop is over. Only the low 16 bits of the id travel: 0x12345 would arrive as 0x2345.
    if (chosen) postMessage(window, kMsgCommand, WParam(chosen & 0xFFFF), 0);
    return chosen;
}

}  // namespace

int trackPopupMenu(MenuH menu, std::uint32_t flags, std::int32_t x, std::int32_t y, WindowH owner) {
    if (!isMenu(menu)) return 0;
    registerPopupClass();
    bool notify = !(flags & kPopupNoNotify) && owner;
    // An empty optional means wait for real input, while a queued 0 means answer as if cancelled.
    std::optional<std::uint32_t> queued;
    {
        std::lock_guard guard(trackState().lock);
        if (!trackState().choices.empty()) {
            queued = trackState().choices.front();
            trackState().choices.pop_front();
        }
    }
    // The 1 marks a popup menu's loop; runBar sends 0 for the bar's.
    if (notify) sendMessage(owner, kMsgEnterMenuLoop, 1, 0);
    std::uint32_t chosen = 0;
    if (queued) {
        // Sent before the choice is checked, so enabledCommand judges the items as the owner has
        // just updated them.
        if (notify) sendMessage(owner, kMsgInitMenuPopup, WParam(menu), 0);
        chosen = enabledCommand(menu, *queued) ? *queued : 0;
    } else {
        MenuTracker tracker(menuMetrics(), menuMeasure(), screenSize(), [&](MenuH popup, int position) {
            // The tracker may report a negative position, which is sent as 0 because a cast to 16
            // bits would turn -1 into 65535.
            if (notify)
                sendMessage(owner, kMsgInitMenuPopup, WParam(popup),
                            LParam(makeLong(std::uint16_t(position < 0 ? 0 : position), 0)));
        });
        Tracking t;
        t.tracker = &tracker;
        if (beginTracking(t)) {
            tracker.startPopup(menu, Point{x, y}, flags);
            chosen = runLoop(t, (flags & kPopupRightButton) != 0);
            endTracking(kNoHandle);
        }
    }
    // Sent on every path, including a cancelled menu or a slot already taken, so it pairs with the
    // enter message.
    if (notify) sendMessage(owner, kMsgExitMenuLoop, 1, 0);
    {
        std::lock_guard guard(trackState().lock);
        // Kept for tests to read; a program that never reads keeps only the latest.
        auto& tracked = trackState().tracked;
        if (tracked.size() >= 256) tracked.erase(tracked.begin());
        tracked.push_back(TrackedPopup{menu, flags, Point{x, y}, owner, chosen});
    }
    if (flags & kPopupReturnCommand) return int(chosen);
    // Posted rather than sent, so the owner runs the command after this call has returned.
    if (chosen && owner) postMessage(owner, kMsgCommand, WParam(chosen & 0xFFFF), 0);
    return chosen ? 1 : 0;
}

// The lock keeps the Tracking object from ending between the test and the store, since endTracking
// needs the same lock. The loop notices the flag when it next tests its condition.
bool endMenu() {
    std::lock_guard guard(trackState().lock);
    if (!trackState().active) return false;
    trackState().active->cancel = true;
    return true;
}

bool defaultMenuHandling(WindowH window, std::uint32_t message, WParam w, LParam l, LResult& result) {
    // Alt opens the bar when it is released with no other key pressed meanwhile.
    thread_local bool altAlone = false;
    result = 0;
    auto keyMenu = [&](char c) {
        WindowH top = getTopLevel(window);
        // The cast through unsigned char keeps letters above 127 from turning into negative
        // parameters.
        sendMessage(top ? top : window, kMsgSysCommand, kScKeyMenu, LParam(static_cast<unsigned char>(c)));
    };
    switch (message) {
    case kMsgNcLButtonDown:
        if (LResult(w) != kHitMenu) return false;
        trackMenuBarClick(window, Point{xFromParam(l), yFromParam(l)});
        return true;
    case kMsgSysKeyDown:
    case kMsgKeyDown:
        if (w == kVkMenu) {
            // Auto-repeat sends further Alt presses with the previous-state bit set. Ignoring
            // those keeps Alt, X, Alt-repeat from counting as Alt alone again.
            if (!(std::uint64_t(l) & std::uint64_t(kKeyPreviousStateBit))) altAlone = true;
            return message == kMsgSysKeyDown;
        }
        altAlone = false;
        if (w == kVkF10 && message == kMsgSysKeyDown) {
            keyMenu(0);
            return true;
        }
        return false;
    case kMsgSysKeyUp:
        if (w != kVkMenu || !altAlone) return false;
        altAlone = false;
        keyMenu(0);
        return true;
    case kMsgSysChar:
        // Control characters and Alt+Space are left to the caller; the latter is the usual key for
        // the window's system menu.
        if (w < 32 || w == ' ') return false;
        keyMenu(char(w));
        return true;
    case kMsgSysCommand:
        // The low four bits of a system command are reserved for the system, so they are masked
        // off before comparing.
        if ((w & 0xFFF0) != kScKeyMenu) return false;
        trackMenuBarKey(window, char(l));
        return true;
    default: return false;
    }
}

// True means an item was under the point, whether or not something was chosen from it; runBar has
// posted any command itself.
bool trackMenuBarClick(WindowH window, Point screen) {
    registerPopupClass();
    int n = getMenuItemCount(getWindowMenu(window));
    for (int i = 0; i < n; ++i)
        if (menuBarItemRect(window, i).contains(screen)) {
            runBar(window, i, false, 0);
            return true;
        }
    return false;
}

bool trackMenuBarKey(WindowH window, char mnemonic) {
    if (!getWindowMenu(window)) return false;
    registerPopupClass();
    // Lower case matches what runLoop passes to the tracker for typed letters. Item -1 with the
    // keyboard flag leaves the starting item to the tracker.
    runBar(window, -1, true, mnemonic ? char(std::tolower(static_cast<unsigned char>(mnemonic))) : 0);
    return true;
}

bool drawMenuBar(WindowH window) {
    if (!getWindowMenu(window)) return false;
    noteDrawn();
    return true;
}

Rect menuBarRect(WindowH window) {
    if (!getWindowMenu(window)) return {};
    Rect wr;
    if (!getWindowRect(window, wr)) return {};
    auto style = std::uint32_t(getWindowLong(window, kWindowLongStyle));
    auto exStyle = std::uint32_t(getWindowLong(window, kWindowLongExStyle));
    Insets in = nonClientInsets(style, exStyle, true);
    // The bar takes the last kMenuBarHeight rows of the top inset, directly above the client area.
    // With a window top of 100, an inset of 50 and a bar height of 20, it spans 130 to 150.
    return Rect{wr.left + in.left, wr.top + in.top - kMenuBarHeight, wr.right - in.right, wr.top + in.top};
}

Rect menuBarItemRect(WindowH window, int position) {
    Rect bar = menuBarRect(window);
    MenuH menu = getWindowMenu(window);
    std::vector<MenuItemInfo> items = menuItems(menu);
    if (bar.empty() || position < 0 || std::size_t(position) >= items.size()) return {};
    // Uses the same layout, metrics and measure as paintMenuBar, so the area that takes a click is
    // the one drawn.
    std::vector<Rect> rects = layoutMenuBar(items, Size{bar.width(), bar.height()}, menuMetrics(), menuMeasure());
    Rect r = rects[std::size_t(position)];
    // An item that did not fit stays an empty rectangle instead of being moved to the bar's
    // corner.
    return r.empty() ? Rect{} : offsetRect(r, bar.left, bar.top);
}

int activeBarItem(WindowH window) {
    // Held through the read of barHot, since the Tracking object may be gone once endTracking has
    // had the lock.
    std::lock_guard guard(trackState().lock);
    Tracking* t = trackState().active;
    if (!t || t->barWindow != window) return -1;
    return t->barHot.load();
}

void queuePopupChoice(std::uint32_t id) {
    std::lock_guard guard(trackState().lock);
    trackState().choices.push_back(id);
}

std::vector<TrackedPopup> takeTrackedPopups() {
    std::lock_guard guard(trackState().lock);
    std::vector<TrackedPopup> out;
    out.swap(trackState().tracked);
    return out;
}

std::vector<OpenMenuLevel> openMenuLevels() {
    std::lock_guard guard(trackState().lock);
    std::vector<OpenMenuLevel> out;
    Tracking* t = trackState().active;
    if (!t) return out;
    const auto& levels = t->tracker->levels();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        OpenMenuLevel l;
        l.menu = levels[i].menu;
        // A level the tracker has just opened may have no window until syncWindows runs, and then
        // gets no handle.
        l.window = i < t->windows.size() ? t->windows[i] : kNoHandle;
        l.rect = levels[i].screenRect();
        for (const Rect& r : levels[i].layout.items) l.items.push_back(offsetRect(r, levels[i].origin.x, levels[i].origin.y));
        l.hot = levels[i].hot;
        out.push_back(std::move(l));
    }
    return out;
}

void setMenuOpenedHook(MenuOpenedHook hook, void* context) {
    std::lock_guard guard(trackState().lock);
    // Both change under one lock, so the loop cannot pair a new hook with an old context.
    trackState().opened = hook;
    trackState().openedContext = context;
}

}  // namespace plat
