// Inside the window system: the window and class records, the per-thread
// queues, and the routines the facility's files share. Not for use outside
// platform/ui.
//
// Locks, outermost first: the window table lock (uiLock) guards every window
// and class record and the focus, capture and activation words; a queue's
// lock guards that queue only. Nothing waits and no window procedure runs
// while either is held, and no routine takes uiLock while holding a queue
// lock, so no two threads can hold each other up inside the layer: the only
// waits are a sender waiting for its reply (answering sends meanwhile) and a
// loop waiting for messages.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/gfx/surface.h"
#include "platform/ui/metrics.h"
#include "platform/ui/timers.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_tree.h"

namespace plat::ui_detail {

struct ClassObject {
    WindowClass wc;
    std::string key;  // lower-case name
    std::uint16_t atom = 0;
    int windows = 0;  // live windows of the class
};

struct ThreadQueue;

struct WindowObject : HandleObject {
    WindowH handle = kNoHandle;
    std::shared_ptr<ClassObject> cls;
    std::shared_ptr<ThreadQueue> queue;
    std::uint32_t threadId = 0;
    WindowProc proc = nullptr;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t id = 0;  // child id
    InstanceH instance = kNoHandle;
    std::intptr_t userData = 0;
    std::string text;
    WindowH parent = kNoHandle;  // children only
    WindowH owner = kNoHandle;   // top-level windows only
    std::vector<WindowH> children;  // bottom to top
    MenuH menu = kNoHandle;
    Rect rect;        // window rectangle in the parent's client coordinates (screen for top level)
    Rect normalRect;  // where restore puts it
    bool minimized = false;
    bool maximized = false;
    bool restoreMaximized = false;  // minimised from the maximised state
    std::vector<std::uint8_t> extra;
    Rect invalid;  // client coordinates; empty when valid
    bool erasePending = false;
    std::shared_ptr<Surface> surface;  // client area
    DcH ownDc = kNoHandle;
    bool painting = false;       // between beginPaint and endPaint
    bool paintHandled = false;   // validated since its paint message was dispatched
    Rect paintClip;
    bool destroying = false;
};

// A message sent to a window of another thread. The reply fields are guarded
// by the sender's queue lock; a notification has no sender.
struct SentMessage {
    WindowH window = kNoHandle;
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    std::shared_ptr<ThreadQueue> sender;
    LResult result = 0;
    bool done = false;
};

// Raw input waiting in a thread's queue. It is turned into its message
// ("cooked": hit test, set-cursor, double clicks) by the owning thread when a
// loop first looks at it, in order.
struct InputEvent {
    enum class Kind : std::uint8_t { Key, Move, Button, Wheel };
    enum class State : std::uint8_t { Raw, Cooking, Cooked };
    Kind kind = Kind::Move;
    State state = State::Raw;
    std::uint64_t seq = 0;
    WindowH target = kNoHandle;
    bool captured = false;
    Point screen;
    PointerButton button = PointerButton::None;
    bool down = false;
    std::int32_t wheel = 0;
    WParam modifiers = 0;          // kMk* bits at input time
    std::uint32_t physicalKey = 0;  // the key as reported (left/right variants kept)
    std::uint32_t time = 0;
    Message msg;  // valid once cooked
};

struct Timer {
    WindowH window = kNoHandle;
    std::uintptr_t id = 0;
    std::uint32_t elapse = 0;
    std::uint32_t due = 0;
    TimerProc proc = nullptr;
};

struct ThreadQueue {
    explicit ThreadQueue(std::uint32_t tid) : threadId(tid) {}
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;
    const std::uint32_t threadId;

    std::mutex lock;
    std::condition_variable wake;
    std::uint64_t serial = 0;  // bumped by everything that may make a message retrievable
    // The loop of the display's thread sleeps in poll() on the backend's
    // descriptor and this event descriptor instead of on the condition;
    // while it does, a wake is also written here.
    int wakeFd = -1;
    bool pollSleeping = false;
    // Bumps the serial and wakes the loop however it sleeps; caller holds lock.
    void signalLocked();
    bool alive = true;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<Message> posted;
    std::deque<InputEvent> input;
    std::uint64_t nextInputSeq = 1;
    bool quitPending = false;
    WParam quitCode = 0;
    std::vector<Timer> timers;
    std::uintptr_t nextThreadTimerId = 0x7FFF;

    // Touched only by the owning thread.
    std::uint8_t keyState[256] = {};
    struct Click {
        WindowH window = kNoHandle;
        PointerButton button = PointerButton::None;
        std::uint32_t time = 0;
        Point at;
    } lastClick;
    std::uint32_t lastMessageTime = 0;
    Point lastMessagePos;
};

struct UiState {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<ClassObject>> classes;
    std::uint16_t nextAtom = 0xC000;
    std::vector<WindowH> topLevel;  // bottom to top; the topmost band last
    WindowH focus = kNoHandle;
    WindowH active = kNoHandle;
    WindowH capture = kNoHandle;
    WindowH activeBeforeDeactivation = kNoHandle;
    bool appActive = false;
    // While a button is held, pointer input stays with the thread that took
    // the press, so a drag that leaves every window still reaches the loop
    // that is tracking it.
    std::weak_ptr<ThreadQueue> pointerGrab;
    MenuBarPainter menuBarPainter = nullptr;
};

UiState& ui();
std::mutex& uiLock();

// The record behind a live window handle, or null.
std::shared_ptr<WindowObject> windowObject(WindowH window);
// The same under uiLock, also null for a window being torn down past its
// WM_NCDESTROY.
WindowObject* windowLocked(WindowH window);

std::shared_ptr<ClassObject> findClassLocked(std::string_view name);

// --- Geometry (uiLock held) -------------------------------------------------
Insets insetsOf(const WindowObject& w);
Size clientSizeOf(const WindowObject& w);
// Screen position of the client area's top-left and of the window's top-left.
Point clientOriginLocked(const WindowObject& w);
Point windowOriginLocked(const WindowObject& w);
bool shownLocked(const WindowObject& w);  // visible with every ancestor, not minimised
bool enabledLocked(const WindowObject& w);
WindowH topLevelOfLocked(WindowH window);
bool isDescendantLocked(WindowH ancestor, WindowH window);  // or equal
// The deepest shown window under a screen point; disabled children are passed
// over (their parent takes the input). With forInput, a disabled top-level
// window stops the search and 0 comes back.
WindowH windowAtLocked(Point screen, bool forInput);
void invalidateLocked(WindowObject& w, const Rect* r, bool erase, bool children);

// --- Queues ---------------------------------------------------------------------
std::shared_ptr<ThreadQueue> currentQueue();
std::shared_ptr<ThreadQueue> queueOfThread(std::uint32_t threadId);
// Bumps the queue's serial and wakes its waiting loop.
void wakeQueue(ThreadQueue& q);
bool postToQueue(ThreadQueue& q, const Message& m);
// A message stamped with the tick and the pointer position.
Message stampedMessage(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);
void pushInput(ThreadQueue& q, InputEvent e);

// Runs one message sent from another thread, if any; true when one ran.
bool processOneSent(ThreadQueue& q);
void runSent(const std::shared_ptr<SentMessage>& s);
void removeHooksOfThread(std::uint32_t threadId);

// Runs a window procedure on the calling thread (which must own the window).
LResult callProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);
// A system notification: a direct call on the owning thread, else queued as a
// sent message nobody waits for, so the layer itself never blocks on another thread.
void sendOrNotify(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);

// --- Retrieval helpers shared by the queue, paint, timers and input files --------
struct Filter {
    WindowH window = kNoHandle;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::vector<WindowH> accepted;  // the window and its descendants
    bool rangeMatches(std::uint32_t m) const { return (first == 0 && last == 0) || (m >= first && m <= last); }
    bool windowMatches(WindowH w) const;
};

// The first window of the calling thread that needs painting, within the filter.
WindowH findPaintWindow(const ThreadQueue& q, const Filter& f);
// A due timer within the filter, as its message; with remove it is rescheduled.
bool takeDueTimer(ThreadQueue& q, const Filter& f, bool remove, Message& out);
// Milliseconds until the next timer of the queue is due; kInfinite when none.
std::uint32_t msUntilNextTimer(ThreadQueue& q, const Filter& f);
void dropTimersOfWindow(ThreadQueue& q, WindowH window);

// Turns raw input into its message on the owning thread; false drops it.
bool cookInput(ThreadQueue& q, InputEvent& e);
// Side effects of taking input out of the queue (key state, activation on click,
// parent notification); false when the message is eaten.
bool onInputRemoved(ThreadQueue& q, const InputEvent& e);
// The thread's keyboard hooks for a key message being taken out; true swallows.
bool keyboardHookSwallows(std::uint32_t threadId, const Message& m);
void noteKeyRemoved(ThreadQueue& q, std::uint32_t physicalKey, const Message& m);
void noteButtonRemoved(ThreadQueue& q, const Message& m);
void initThreadKeyState(ThreadQueue& q);
// The character a key gives on the US layout, 0 for none.
std::uint32_t characterForKey(std::uint32_t vk, const std::uint8_t* keyState);
WParam asyncModifiers();
// Records a key or button change in the asynchronous state; returns whether
// the key was down before.
bool noteAsyncKey(std::uint32_t physicalKey, bool down);
void noteAsyncButton(PointerButton button, bool down);
// Key messages carry the side-less key (Shift, not left Shift).
std::uint32_t messageKeyOf(std::uint32_t physicalKey);
// Puts the pointer at p, kept inside the clip rectangle and the screen;
// returns where it went.
Point moveCursorTo(Point p);
// The calling thread's queue if it has one yet.
std::shared_ptr<ThreadQueue> existingQueue();

// Window-system defaults for the move and size loops and activation.
void runMoveSizeLoop(WindowH window, LResult hit, Point start);
void activateWindow(WindowH window, WParam how);
void activateNextAfter(WindowH leaving);
void forgetWindow(WindowH window);  // focus, capture and activation words

// Geometry changes and their notifications: the record is changed under
// uiLock, the messages go out after it is released.
struct GeometryChange {
    WindowH window = kNoHandle;
    bool moved = false;
    bool sized = false;
    Point clientPos;  // in the parent's client coordinates (screen for top level)
    Size clientSize;
    WParam sizeKind = 0;
};
void applyRectLocked(WindowObject& w, const Rect& r, bool redraw, GeometryChange& change);
void sendGeometryChange(const GeometryChange& change);
// Takes the focus away from a window that is hidden, disabled or destroyed
// (or holds it in a descendant), telling the old focus window.
void dropFocusWithin(WindowH window);
// Silently tears down every window of a thread that ends.
void destroyWindowsOfThread(std::uint32_t threadId);

// A device context on the window's surface: following the paint clip while
// the window paints (its own context), or clipped to a fixed client rectangle.
DcH makeWindowDc(const std::shared_ptr<WindowObject>& w, bool followPaint, const Rect* fixedClip);

// Ensures the window's surface matches its client size; returns whether it changed.
void resizeSurfaceLocked(WindowObject& w);
// Notes that the window tree changed, for the compositor.
void noteTreeChanged();

}  // namespace plat::ui_detail
