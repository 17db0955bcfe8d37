// Input routing: double clicks, the keyboard hook, key state and characters,
// routing by capture and z-order, and the move and size loops.
#include <gtest/gtest.h>

#include "platform/base/time.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/keyboard_hook.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_tree.h"
#include "ui_test_support.h"

namespace plat::test {
namespace {

// The helpers only inject input. Windows receive it when a test pumps or reads messages, and most
// checks then look at what recorder() has collected. A test that queues several strokes before
// pumping therefore checks how a backlog is taken.
class Input : public UiTest {
protected:
    static void click(Point p, PointerButton b = PointerButton::Left) {
        inputPointerButton(p, b, true);
        inputPointerButton(p, b, false);
    }
    // The scan code is 0x1E whatever the key, and the hook test reads that value back from bits 16
    // to 23 of the hook's lParam.
    static void key(std::uint32_t vk, bool down) { inputKey(vk, down, 0x1E, false); }
    static void tap(std::uint32_t vk) {
        key(vk, true);
        key(vk, false);
    }
};

TEST_F(Input, DoubleClicksComeOnlyToClassesThatAsk) {
    struct Case {
        const char* what;
        bool classAsks;
        // Added to the tick count before each click except the first.
        std::uint32_t gapMs;
        // Moves the second click only; a third click is back at x = 150.
        std::int32_t dx;
        int clicks;
        PointerButton button;
        std::vector<std::uint32_t> expected;
    };
    const std::uint32_t L = kMsgLButtonDown, LD = kMsgLButtonDblClk, R = kMsgRButtonDown, RD = kMsgRButtonDblClk;
    // 100 and 650 ms lie on either side of the time limit, 2 and 3 pixels on either side of the
    // distance limit. After a double click the pairing starts over, so three quick clicks give L,
    // LD, L and not L, LD, LD.
    const std::vector<Case> cases = {
        {"asks, quick and in place", true, 100, 0, 2, PointerButton::Left, {L, LD}},
        {"does not ask", false, 100, 0, 2, PointerButton::Left, {L, L}},
        {"too slow", true, 650, 0, 2, PointerButton::Left, {L, L}},
        {"two pixels away", true, 100, 2, 2, PointerButton::Left, {L, LD}},
        {"three pixels away", true, 100, 3, 2, PointerButton::Left, {L, L}},
        {"a third click starts again", true, 100, 0, 3, PointerButton::Left, {L, LD, L}},
        {"right button", true, 100, 0, 2, PointerButton::Right, {R, RD}},
    };
    for (const Case& c : cases) {
        // The window is new for each case and no time is added between cases, so the first click
        // must count as a plain press although the last case ended moments before at nearly the
        // same point.
        TestClass cls(c.classAsks ? kClassDoubleClicks : 0);
        WindowGuard w(makePopup(cls, Rect{100, 100, 300, 300}));
        pumpUntilIdle();
        recorder().clear();
        for (int i = 0; i < c.clicks; ++i) {
            // Moving the test clock instead of sleeping makes the gap exact and keeps the slow
            // case quick to run.
            if (i) shiftTickCountForTest(c.gapMs);
            click(Point{150 + (i == 1 ? c.dx : 0), 150}, c.button);
        }
        pumpUntilIdle();
        std::vector<std::uint32_t> downs;
        // The id range covers presses, releases and double clicks of both buttons. Dropping the
        // releases leaves the presses in their order of arrival.
        for (std::uint32_t id : recorder().ids(kMsgLButtonDown, kMsgRButtonDblClk))
            if (id != kMsgLButtonUp && id != kMsgRButtonUp) downs.push_back(id);
        EXPECT_EQ(downs, c.expected) << c.what;
        // Client coordinates in lParam, the button among the modifier bits.
        auto got = recorder().of(c.expected.front());
        ASSERT_FALSE(got.empty()) << c.what;
        // got[0] is the first click, which dx never moves, and the window starts at 100,100: 150 -
        // 100 = 50 on both axes.
        EXPECT_EQ(xFromParam(got[0].lParam), 50) << c.what;
        EXPECT_EQ(yFromParam(got[0].lParam), 50) << c.what;
        EXPECT_TRUE(got[0].wParam & (c.button == PointerButton::Left ? kMkLButton : kMkRButton)) << c.what;
    }
}

struct HookCall {
    WParam vk;
    LParam flags;
};
// The hook is a plain function without a context argument, so it shares its records with the test
// through these globals. The test sets both before it installs the hook.
std::vector<HookCall> hookCalls;
WParam swallowedKey = 0;

// The call is recorded before the result is chosen, so a swallowed key still counts. A result of 1
// swallows the key, 0 lets it through.
LResult recordingHook(int code, WParam wParam, LParam lParam) {
    EXPECT_EQ(code, kHookAction);
    hookCalls.push_back(HookCall{wParam, lParam});
    return wParam == swallowedKey ? 1 : 0;
}

TEST_F(Input, HookSeesEveryKeyOnceThroughAPeekThenGetLoopAndMaySwallow) {
    TestClass cls;
    WindowGuard w(makePopup(cls, Rect{0, 0, 100, 100}));
    setFocus(w);
    pumpUntilIdle();
    hookCalls.clear();
    swallowedKey = 'X';
    HookH hook = setKeyboardHook(recordingHook, 0);
    ASSERT_NE(hook, kNoHandle);
    struct Stroke {
        std::uint32_t vk;
        bool down;
        bool repeat;
    };
    // The repeat column is the expected previous state of the key: false only for a press of a key
    // that was up. B follows X, so a getMessage that swallows X still has a later key to return
    // and does not wait.
    const std::vector<Stroke> strokes = {{'A', true, false}, {'A', true, true},  {'A', false, true},
                                         {'X', true, false}, {'X', false, true}, {'B', true, false},
                                         {'B', false, true}};
    for (const Stroke& s : strokes) key(s.vk, s.down);
    recorder().clear();
    Message m;
    std::size_t peeks = 0;
    while (peekMessage(m, kNoHandle, 0, 0, kPeekNoRemove)) {
        std::size_t before = hookCalls.size();
        Message again;
        // The first peek left its message in the queue, so a second one with the same filter must
        // find a message too, again without a hook call.
        ASSERT_TRUE(peekMessage(again, kNoHandle, 0, 0, kPeekNoRemove));
        EXPECT_EQ(hookCalls.size(), before) << "a peek that leaves the key must not call the hook";
        ASSERT_EQ(getMessage(m, kNoHandle, 0, 0), 1);
        dispatchMessage(m);
        ++peeks;
    }
    ASSERT_EQ(hookCalls.size(), strokes.size());
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        EXPECT_EQ(hookCalls[i].vk, strokes[i].vk) << i;
        const std::uint64_t f = std::uint64_t(hookCalls[i].flags);
        // Bit 31 is set for a release and bit 30 if the key was already down. The second press of
        // A gives 0 and 1, its release 1 and 1, the first press of X 0 and 0.
        EXPECT_EQ((f >> 31) & 1, strokes[i].down ? 0u : 1u) << i;
        EXPECT_EQ((f >> 30) & 1, strokes[i].repeat ? 1u : 0u) << i;
        EXPECT_EQ(f & 0xFFFF, 1u) << i;           // repeat count
        EXPECT_EQ((f >> 16) & 0xFF, 0x1Eu) << i;  // scan code
    }
    // Seven strokes less the two of X leave five messages: A down twice, A up, B down and B up.
    // The loop does not translate, so no characters are involved.
    const std::vector<std::uint32_t> delivered = recorder().ids(kMsgKeyDown, kMsgKeyUp);
    EXPECT_EQ(delivered, (std::vector<std::uint32_t>{kMsgKeyDown, kMsgKeyDown, kMsgKeyUp, kMsgKeyDown, kMsgKeyUp}));
    for (const Received& r : recorder().of(kMsgKeyDown)) EXPECT_NE(r.wParam, WParam('X'));
    EXPECT_TRUE(removeKeyboardHook(hook));
    // With the hook removed the count must stay at seven, although C is pumped like any other key.
    tap('C');
    pumpUntilIdle();
    EXPECT_EQ(hookCalls.size(), strokes.size());
}

TEST_F(Input, KeyStateFollowsTheMessagesAndTranslationTypesUsLayout) {
    TestClass cls;
    WindowGuard w(makePopup(cls, Rect{0, 0, 100, 100}));
    setFocus(w);
    pumpUntilIdle();
    // A tap flips Caps Lock, so it is sent only if the toggle, bit 0 of the asynchronous state,
    // differs from what is wanted. The pump then brings the thread's own toggle into line.
    auto setCaps = [&](bool on) {
        if (((getAsyncKeyState(kVkCapital) & 1) != 0) != on) tap(kVkCapital);
        pumpUntilIdle();
    };
    // Caps Lock: the asynchronous toggle flips at once, the thread's when it
    // takes the key messages.
    setCaps(false);
    tap(kVkCapital);
    EXPECT_EQ(getAsyncKeyState(kVkCapital) & 1, 1);
    EXPECT_EQ(getKeyState(kVkCapital) & 1, 0);
    pumpUntilIdle();
    EXPECT_EQ(getKeyState(kVkCapital) & 1, 1);
    // The sign bit is set while a key is held. After the tap only the toggle bit is left, so the
    // value is not negative.
    EXPECT_GE(getKeyState(kVkCapital), 0) << "released";

    struct Case {
        bool shift;
        bool caps;
        std::uint32_t vk;
        char expected;
    };
    // Shift and Caps Lock cancel each other for letters, so A with both gives 'a'. Caps Lock
    // leaves digits alone: 1 stays '1' with it and becomes '!' only with Shift.
    const std::vector<Case> cases = {
        {false, false, 'A', 'a'},       {true, false, 'A', 'A'},        {false, true, 'A', 'A'},
        {true, true, 'A', 'a'},         {false, false, '1', '1'},       {true, false, '1', '!'},
        {false, true, '1', '1'},        {true, false, kVkOemComma, '<'}, {false, false, kVkOem7, '\''},
        {true, false, kVkOem2, '?'},    {false, false, kVkSpace, ' '},   {false, false, kVkReturn, '\r'},
        {false, false, kVkNumpad0 + 7, '7'},
    };
    // The handler overwrites this at each key down. Shift's own press comes first, so the value
    // left after the pump belongs to the key under test.
    std::int16_t shiftDuringKey = 0;
    recorder().handler = [&](WindowH, std::uint32_t m, WParam, LParam, LResult&) {
        if (m == kMsgKeyDown) shiftDuringKey = getKeyState(kVkShift);
        return false;
    };
    for (const Case& c : cases) {
        setCaps(c.caps);
        // Cleared after setCaps, because a Caps Lock tap leaves key messages of its own that would
        // be counted below.
        recorder().clear();
        // All of it queued before any is taken: the thread state still tells
        // what Shift was at the key.
        KeyInput in[4] = {{kVkLShift, 0x2A, 0}, {c.vk, 0, 0}, {c.vk, 0, kKeyInputKeyUp}, {kVkLShift, 0x2A, kKeyInputKeyUp}};
        // One array serves both cases: all four entries wrap the key in Shift, while the two from
        // in + 1 are the bare press and release.
        if (c.shift)
            sendKeyInput(in, 4);
        else
            sendKeyInput(in + 1, 2);
        pumpUntilIdle();
        auto chars = recorder().of(kMsgChar);
        // Neither Shift nor a release produces a character, so one key stroke gives exactly one.
        ASSERT_EQ(chars.size(), 1u) << c.vk;
        EXPECT_EQ(char(chars[0].wParam), c.expected) << "key " << c.vk << " shift " << c.shift << " caps " << c.caps;
        // Shift's release was already queued when the key was taken, so a negative value here
        // shows that the thread state follows the messages taken and not the latest input.
        EXPECT_EQ(shiftDuringKey < 0, c.shift);
        auto downs = recorder().of(kMsgKeyDown);
        ASSERT_FALSE(downs.empty());
        // With Shift the first press is Shift's own, which is what this checks; without it the
        // first press is the key itself.
        EXPECT_NE(downs.front().wParam, WParam(kVkLShift)) << "modifier keys arrive side-less";
    }
    setCaps(false);
    // The low byte is the virtual key and 0x100 means Shift is needed. '<' is Shift with the comma
    // key 0xBC, hence 0x1BC, while 's' is the plain key 'S'.
    EXPECT_EQ(vkKeyScan('<'), 0x1BC);
    EXPECT_EQ(vkKeyScan('>'), 0x1BE);
    EXPECT_EQ(vkKeyScan('s'), 'S');
    EXPECT_EQ(vkKeyScan('Y'), 0x100 | 'Y');
}

TEST_F(Input, PointerGoesToCaptureOrTheWindowOnTopOfTheTopmostBand) {
    TestClass cls;
    // Created first, so creation order alone would put it below a and c. The point 160,160 lies in
    // all three windows and shows which one is on top.
    WindowGuard topmost(makePopup(cls, Rect{100, 100, 300, 300}, kStylePopup | kStyleVisible, kExStyleTopmost));
    WindowGuard a(makePopup(cls, Rect{0, 0, 200, 200}));
    WindowGuard c(makePopup(cls, Rect{150, 150, 250, 250}));
    WindowGuard child(makeChild(cls, a, Rect{10, 10, 60, 60}));
    pumpUntilIdle();
    struct Probe {
        Point at;
        WindowH expected;
    };
    // An expected window of 0 means that no window lies at the point.
    auto check = [&](const char* what, std::vector<Probe> probes) {
        for (const Probe& p : probes)
            EXPECT_EQ(windowFromPoint(p.at), p.expected) << what << " at " << p.at.x << "," << p.at.y;
    };
    check("created later stays below the topmost band",
          {{{150, 50}, a}, {{120, 120}, topmost}, {{160, 160}, topmost}, {{20, 20}, child}, {{5, 5}, a}, {{400, 400}, 0}});
    // The flags keep position, size and activation as they are, so the zeros are ignored and only
    // the z-order changes.
    setWindowPos(c, kInsertTopmost, 0, 0, 0, 0, kPosNoMove | kPosNoSize | kPosNoActivate);
    check("made topmost, it is on top of the band", {{{160, 160}, c}, {{120, 120}, topmost}});
    setWindowPos(c, kInsertNoTopmost, 0, 0, 0, 0, kPosNoMove | kPosNoSize | kPosNoActivate);
    setWindowPos(a, kInsertTop, 0, 0, 0, 0, kPosNoMove | kPosNoSize | kPosNoActivate);
    check("out of the band again; a raised stays below it", {{{160, 160}, topmost}, {{190, 190}, topmost}, {{150, 50}, a}});
    // The order is now a, c, topmost. 160,160 is in all three and goes to a; 240,240 is beyond a's
    // edge at 200 and goes to c; 280,280 is beyond c's edge at 250 and reaches topmost.
    setWindowPos(topmost, kInsertBottom, 0, 0, 0, 0, kPosNoMove | kPosNoSize | kPosNoActivate);
    check("sent to the bottom, it leaves the band",
          {{{160, 160}, a}, {{240, 240}, c}, {{120, 120}, a}, {{280, 280}, topmost}});
    enableWindow(child, false);
    check("a disabled child passes the pointer to its parent", {{{20, 20}, a}});
    enableWindow(child, true);
    showWindow(child, kShowHide);
    check("so does a hidden one", {{{20, 20}, a}});
    // The child has to be visible again for the later click at 30,40, which must land in it to
    // notify the parent.
    showWindow(child, kShowShow);

    // Capture: everything goes to the capture window, in its client coordinates.
    recorder().clear();
    setCapture(a);
    // 280,280 is outside a, which ends at 200. As a starts at 0,0, its client x is 280 all the
    // same, a value beyond the window's own width.
    click(Point{280, 280});
    pumpUntilIdle();
    auto downs = recorder().of(kMsgLButtonDown);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, a.get());
    EXPECT_EQ(xFromParam(downs[0].lParam), 280);
    releaseCapture();
    // Looked for without another pump, so a message still waiting in the queue would not count.
    EXPECT_FALSE(recorder().of(kMsgCaptureChanged).empty());
    recorder().clear();
    click(Point{280, 280});
    pumpUntilIdle();
    downs = recorder().of(kMsgLButtonDown);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, topmost.get());
    // Without capture the window under the point gets the click: 280 - 100 = 180.
    EXPECT_EQ(xFromParam(downs[0].lParam), 180);
    // A click in a child tells the parent, in the parent's coordinates.
    recorder().clear();
    bringWindowToTop(a);
    click(Point{30, 40});
    pumpUntilIdle();
    auto notes = recorder().of(kMsgParentNotify);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].window, a.get());
    EXPECT_EQ(lowWord(notes[0].wParam), kMsgLButtonDown);
    // The child starts at 10,10, so 30 is the parent's x; in the child's own coordinates it would
    // be 20.
    EXPECT_EQ(xFromParam(notes[0].lParam), 30);
    // A disabled top-level window takes no input, and the one beneath gets none either.
    enableWindow(a, false);
    recorder().clear();
    click(Point{30, 40});
    pumpUntilIdle();
    // The point lies in the child, which is itself enabled, so this also shows that a disabled
    // parent keeps input from its children.
    EXPECT_TRUE(recorder().of(kMsgLButtonDown).empty());
    // Non-client presses are checked as well, since a click routed to a frame would arrive under
    // that id.
    EXPECT_TRUE(recorder().of(kMsgNcLButtonDown).empty());
}

TEST_F(Input, DraggingTheCaptionOrAnEdgeRunsTheMoveAndSizeLoop) {
    struct Case {
        const char* what;
        Point start;
        Point delta;
        bool escape;
        bool snapWidth;
        Rect expected;
        WParam edge;  // 0 for a move
    };
    // The window lies at 100,100 - 400,300 with a 4-pixel sizing frame and a caption.
    const std::vector<Case> cases = {
        {"caption moves", {200, 110}, {60, 40}, false, false, {160, 140, 460, 340}, 0},
        {"Escape puts it back", {200, 110}, {60, 40}, true, false, {100, 100, 400, 300}, 0},
        {"right edge", {399, 200}, {40, 0}, false, false, {100, 100, 440, 300}, kSizingRight},
        {"bottom-right corner", {399, 299}, {30, 20}, false, false, {100, 100, 430, 320}, kSizingBottomRight},
        {"left edge", {100, 200}, {-50, 0}, false, false, {50, 100, 400, 300}, kSizingLeft},
        {"top edge", {200, 100}, {0, 30}, false, false, {100, 130, 400, 300}, kSizingTop},
        {"minimum tracking size holds", {399, 200}, {-250, 0}, false, false, {100, 100, 250, 300}, kSizingRight},
        {"the procedure adjusts the rectangle", {399, 200}, {37, 0}, false, true, {100, 100, 400, 300}, kSizingRight},
    };
    for (const Case& c : cases) {
        TestClass cls;
        WindowGuard w(makePopup(cls, Rect{100, 100, 400, 300},
                                kStylePopup | kStyleVisible | kStyleCaption | kStyleThickFrame));
        pumpUntilIdle();
        recorder().clear();
        std::vector<WParam> edges;
        recorder().handler = [&](WindowH, std::uint32_t m, WParam wp, LParam lp, LResult& result) {
            if (m == kMsgGetMinMaxInfo) {
                // lp points to the loop's own structure, so the limit is written in place.
                reinterpret_cast<MinMaxInfo*>(lp)->minTrackSize = Point{150, 100};
                result = 0;
                return true;
            }
            if (m == kMsgSizing) {
                edges.push_back(wp);
                Rect* r = reinterpret_cast<Rect*>(lp);
                // Integer division rounds the width down to a multiple of 50: 337 / 50 * 50 = 300,
                // so the right edge returns to 400. The loop must use the rectangle as changed
                // here.
                if (c.snapWidth) r->right = r->left + r->width() / 50 * 50;
                result = 1;
                return true;
            }
            return false;
        };
        // The loop runs while the button press is being handled and takes the later input from the
        // queue itself. The moves, Escape and the release must therefore be queued before the
        // pump, or the loop would have nothing to end it.
        inputPointerMove(c.start);
        inputPointerButton(c.start, PointerButton::Left, true);
        inputPointerMove(Point{c.start.x + c.delta.x / 2, c.start.y + c.delta.y / 2});
        inputPointerMove(Point{c.start.x + c.delta.x, c.start.y + c.delta.y});
        // Escape follows both moves, so there is a change to undo, and the release that comes
        // after it must not move the window again.
        if (c.escape) tap(kVkEscape);
        inputPointerButton(Point{c.start.x + c.delta.x, c.start.y + c.delta.y}, PointerButton::Left, false);
        pumpUntilIdle();
        // The handler refers to edges, which is destroyed before the window guard, so it is
        // dropped while edges still exists.
        recorder().handler = nullptr;
        Rect r;
        getWindowRect(w, r);
        EXPECT_EQ(r, c.expected) << c.what << ": " << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        EXPECT_EQ(recorder().of(kMsgEnterSizeMove).size(), 1u) << c.what;
        EXPECT_EQ(recorder().of(kMsgExitSizeMove).size(), 1u) << c.what;
        // The loop must give up the capture on both ways out, release and Escape.
        EXPECT_EQ(getCapture(), kNoHandle) << c.what;
        if (c.edge) {
            ASSERT_FALSE(edges.empty()) << c.what;
            // The edge is fixed by where the drag began, so each sizing message of one drag must
            // name the same one.
            for (WParam e : edges) EXPECT_EQ(e, c.edge) << c.what;
        } else {
            EXPECT_TRUE(edges.empty()) << c.what;
            EXPECT_FALSE(recorder().of(kMsgMoving).empty()) << c.what;
        }
    }
}

}  // namespace
}  // namespace plat::test
