// The paint cycle and timers: when paint and timer messages come, what
// begin-paint hands out, and timers driven by the shifted tick.
#include <gtest/gtest.h>

#include "platform/base/time.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/surface.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/timers.h"
#include "ui_test_support.h"

namespace plat::test {
namespace {

// Checks painting and timers on real windows by queuing work, draining the thread's queue and
// comparing what came out. The drain helper returns the ids in the order they were taken, while
// the recorder keeps what the window procedures received, so order is read from the first and
// delivery from the second. Tests clear the recorder between phases so that earlier messages do
// not count in later ones. Timer tests mostly shift the tick instead of sleeping, and the last one
// really waits.
class PaintAndTimers : public UiTest {
protected:
    // Takes and dispatches everything, returning the ids in the order taken.
    static std::vector<std::uint32_t> drain() {
        std::vector<std::uint32_t> ids;
        Message m;
        // Peeking returns false on an empty queue instead of waiting, which ends the loop.
        // Messages that a procedure causes during dispatch are picked up by the same drain.
        while (peekMessage(m, kNoHandle, 0, 0, kPeekRemove)) {
            ids.push_back(m.message);
            dispatchMessage(m);
        }
        return ids;
    }
    static std::size_t count(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
        return std::size_t(std::count(ids.begin(), ids.end(), id));
    }
};

TEST_F(PaintAndTimers, PaintComesAfterPostedMessagesAndErasesWithTheClassBrush) {
    BrushH brush = createSolidBrush(rgb(20, 20, 20));
    TestClass cls(0, 0, brush);
    WindowGuard w(makePopup(cls, Rect{10, 10, 110, 90}));
    for (WParam i = 0; i < 3; ++i) postMessage(w, kMsgUser, i, 0);
    const std::vector<std::uint32_t> ids = drain();
    const std::vector<std::uint32_t> expected = {kMsgUser, kMsgUser, kMsgUser, kMsgPaint};
    std::vector<std::uint32_t> relevant;
    // Other messages may turn up in the drain, so only the two kinds whose order matters are
    // compared.
    for (std::uint32_t id : ids)
        if (id == kMsgUser || id == kMsgPaint) relevant.push_back(id);
    EXPECT_EQ(relevant, expected) << "one paint, and only once the posted messages are gone";
    EXPECT_EQ(recorder().of(kMsgEraseBackground).size(), 1u);
    auto surface = windowSurface(w);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->row(0)[0], pixelFromColor(rgb(20, 20, 20)));
    // The window is 110 - 10 = 100 wide and 90 - 10 = 80 high, so column 99 of row 79 is the last
    // pixel; with the first one checked above, the erase must reach both corners.
    EXPECT_EQ(surface->row(79)[99], pixelFromColor(rgb(20, 20, 20)));

    // A part invalidated without erase: begin-paint reports it and erases nothing.
    PaintStruct seen;
    int paints = 0;
    recorder().handler = [&](WindowH, std::uint32_t m, WParam, LParam, LResult& r) {
        if (m != kMsgPaint) return false;
        ++paints;
        beginPaint(w, seen);
        endPaint(w, seen);
        r = 0;
        return true;
    };
    // Drops the erase recorded by the first paint, which would otherwise fail the check below that
    // nothing was erased.
    recorder().clear();
    Rect part{10, 10, 20, 20};
    invalidateRect(w, &part, false);
    Rect more{30, 10, 40, 20};
    invalidateRect(w, &more, false);
    drain();
    EXPECT_EQ(paints, 1);
    // Spans 10 to 20 and 30 to 40 join into 10 to 40, so the gap from 20 to 30 is reported too
    // although nobody invalidated it.
    EXPECT_EQ(seen.paint, (Rect{10, 10, 40, 20})) << "the bounding rectangle of what was invalidated";
    EXPECT_FALSE(seen.erase);
    EXPECT_TRUE(recorder().of(kMsgEraseBackground).empty());

    // A procedure that ignores its paint message is asked once, not for ever.
    recorder().handler = [&](WindowH, std::uint32_t m, WParam, LParam, LResult& r) {
        if (m != kMsgPaint) return false;
        ++paints;
        r = 0;
        return true;
    };
    paints = 0;
    invalidateRect(w, nullptr, true);
    // This handler never calls beginPaint. If the paint message kept coming back, the drain would
    // not return at all.
    drain();
    EXPECT_EQ(paints, 1);

    // updateWindow paints at once, without the loop.
    paints = 0;
    invalidateRect(w, nullptr, false);
    updateWindow(w);
    EXPECT_EQ(paints, 1);
    updateWindow(w);
    EXPECT_EQ(paints, 1) << "a valid window is not painted";
    // The handler holds references to locals declared after the window, which end before the
    // window guard does, so it is removed before the window is destroyed.
    recorder().handler = nullptr;
    deleteObject(brush);
}

TEST_F(PaintAndTimers, HiddenWindowsWaitAndChildrenShareTheirParentsInvalidArea) {
    TestClass cls;
    // Created without the visible style, so the invalid area has to wait until showWindow.
    WindowGuard parent(makePopup(cls, Rect{0, 0, 200, 200}, kStylePopup));
    WindowGuard child(makeChild(cls, parent, Rect{50, 50, 100, 100}));
    invalidateRect(parent, nullptr, true);
    std::vector<std::uint32_t> ids = drain();
    EXPECT_EQ(count(ids, kMsgPaint), 0u) << "a hidden window is not painted";
    showWindow(parent, kShowShow);
    drain();
    recorder().clear();
    // Lies inside the child, which covers 50 to 100 both ways, so both windows are expected to
    // paint, the parent first.
    Rect over{60, 60, 70, 70};
    invalidateRect(parent, &over, false);
    drain();
    std::vector<WindowH> painted;
    for (const Received& r : recorder().of(kMsgPaint)) painted.push_back(r.window);
    EXPECT_EQ(painted, (std::vector<WindowH>{parent.get(), child.get()}));
    recorder().clear();
    // Starts at 150, beyond the child's edge at 100, so only the parent paints.
    Rect away{150, 150, 160, 160};
    invalidateRect(parent, &away, false);
    drain();
    painted.clear();
    for (const Received& r : recorder().of(kMsgPaint)) painted.push_back(r.window);
    EXPECT_EQ(painted, (std::vector<WindowH>{parent.get()}));
}

TEST_F(PaintAndTimers, ContextsOfOwnDcClassesAreKept) {
    TestClass own(kClassOwnDc);
    TestClass plain;
    WindowGuard a(makePopup(own, Rect{0, 0, 50, 50}));
    WindowGuard b(makePopup(plain, Rect{0, 0, 50, 50}));
    DcH a1 = getDC(a), a2 = getDC(a);
    // Without this check, two failed calls would both give kNoHandle and pass as equal.
    EXPECT_NE(a1, kNoHandle);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(releaseDC(a, a1), 1);
    EXPECT_EQ(getDC(a), a1) << "still the same after a release";
    PaintStruct ps;
    invalidateRect(a, nullptr, false);
    EXPECT_EQ(beginPaint(a, ps), a1);
    endPaint(a, ps);
    DcH b1 = getDC(b), b2 = getDC(b);
    EXPECT_NE(b1, b2);
    EXPECT_EQ(releaseDC(b, b1), 1);
    EXPECT_EQ(releaseDC(b, b2), 1);
    EXPECT_EQ(releaseDC(b, b2), 0) << "released twice";
}

// Kept at namespace scope because the timer callback is a plain function with no context argument
// to carry a test's own list.
std::vector<std::uintptr_t> callbackIds;
void timerCallback(WindowH, std::uint32_t message, std::uintptr_t id, std::uint32_t) {
    EXPECT_EQ(message, kMsgTimer);
    callbackIds.push_back(id);
}

TEST_F(PaintAndTimers, TimersFireWhenTheTickIsDueAndCoalesce) {
    TestClass cls;
    WindowGuard w(makePopup(cls, Rect{0, 0, 10, 10}, kStylePopup));
    drain();
    ASSERT_EQ(setTimer(w, 5, 60000, nullptr), 5u);
    struct Step {
        const char* what;
        std::uint32_t advance;
        std::size_t expected;
    };
    // Each advance adds to the ones before it. After the late message, 30000 is only half of the
    // 60000 period, and the next 30000 completes it. The long period also keeps the test's own
    // running time from making the timer due.
    const std::vector<Step> steps = {
        {"not yet due", 0, 0},
        {"due", 60000, 1},
        {"ten periods late still gives one", 600000, 1},
        {"the period counts from the message", 30000, 0},
        {"and is due again after it", 30000, 1},
    };
    for (const Step& s : steps) {
        shiftTickCountForTest(s.advance);
        recorder().clear();
        drain();
        auto timers = recorder().of(kMsgTimer);
        EXPECT_EQ(timers.size(), s.expected) << s.what;
        for (const Received& r : timers) EXPECT_EQ(r.wParam, 5u);
    }
    // A timer message yields to posted ones.
    postMessage(w, kMsgUser, 0, 0);
    shiftTickCountForTest(60000);
    std::vector<std::uint32_t> ids = drain();
    // The ids are not filtered here, so the window has to stay hidden: a paint message would make
    // a third.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], kMsgUser);
    EXPECT_EQ(ids[1], kMsgTimer);
    EXPECT_TRUE(killTimer(w, 5));
    shiftTickCountForTest(600000);
    EXPECT_EQ(count(drain(), kMsgTimer), 0u);
    EXPECT_FALSE(killTimer(w, 5));

    // A thread timer calls its callback through dispatch.
    callbackIds.clear();
    // With no window the id passed in is not the one to rely on; the returned id is what the
    // callback receives and what killTimer needs.
    std::uintptr_t id = setTimer(kNoHandle, 0, 50000, timerCallback);
    ASSERT_NE(id, 0u);
    shiftTickCountForTest(50000);
    drain();
    EXPECT_EQ(callbackIds, std::vector<std::uintptr_t>{id});
    EXPECT_TRUE(killTimer(kNoHandle, id));

    // A loop waiting for messages wakes for a due timer.
    setTimer(w, 9, 10, nullptr);
    Message m;
    // The tick is not shifted this time, so getMessage has to wait out the 10 milliseconds itself.
    // The filter admits only this window's timer messages, and 1 means a message other than quit
    // was taken.
    ASSERT_EQ(getMessage(m, w, kMsgTimer, kMsgTimer), 1);
    EXPECT_EQ(m.wParam, 9u);
    killTimer(w, 9);
}

}  // namespace
}  // namespace plat::test
