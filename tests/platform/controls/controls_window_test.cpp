// The standard controls as the program uses them: made with createWindow,
// driven by their messages and by pointer and key input through the window
// system, reporting to their parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/control_messages.h"
#include "platform/controls/controls.h"
#include "platform/controls/scrollbar_model.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/paint.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_tree.h"

namespace {

using namespace plat;

// The parent: records the notifications and answers the key-to-item question.
struct ParentLog {
    std::vector<std::pair<std::uint32_t, std::uint16_t>> notes;  // control id, code
    // What the parent returns when a list asks about a key; the starting -1 leaves the key to the
    // list.
    LResult keyAnswer = -1;
    std::vector<std::uint32_t> keysAsked;
    std::vector<std::int32_t> drawn;  // owner-drawn rows
    std::uint32_t measured = 0;
    BrushH listBrush = kNoHandle;  // answered to the list's colour message
    int count(std::uint32_t id, std::uint16_t code) const {
        int n = 0;
        for (auto& [i, c] : notes) n += (i == id && c == code) ? 1 : 0;
        return n;
    }
};
// The window procedure is a free function and cannot reach the fixture, so the running test's log
// is published here. It is null between tests, which is why parentProc checks it before use.
ParentLog* gLog = nullptr;

// Stands in for the program's window. A command is recorded only if l is non-zero, and its w holds
// the control id in the low word and the notification code in the high word.
LResult parentProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    switch (message) {
    case kMsgCommand:
        if (gLog && l) gLog->notes.emplace_back(lowWord(w), highWord(w));
        return 0;
    case kMsgVKeyToItem:
        if (gLog) gLog->keysAsked.push_back(lowWord(w));
        return gLog ? gLog->keyAnswer : -1;
    case kMsgMeasureItem:
        if (gLog) ++gLog->measured;
        // The height is answered even without a log. The owner-drawn test counts on 24 for its row
        // arithmetic.
        reinterpret_cast<MeasureItemRecord*>(l)->itemHeight = 24;
        return 1;
    case kMsgDrawItem:
        if (gLog) gLog->drawn.push_back(reinterpret_cast<DrawItemRecord*>(l)->itemId);
        return 1;
    case kMsgCtlColorListBox:
        // Without a brush from the test the default colours apply. With one, the text colour is
        // set on the list's own device context and the returned brush fills behind the rows.
        if (!gLog || !gLog->listBrush) return defWindowProc(window, message, w, l);
        setTextColor(DcH(w), rgb(255, 255, 255));
        return LResult(gLog->listBrush);
    default: return defWindowProc(window, message, w, l);
    }
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(registerStandardControls());
        // A window class outlives the fixture, which is built anew for each test, so the parent's
        // class is registered only the first time.
        static bool registered = false;
        if (!registered) {
            WindowClass wc;
            wc.className = "ControlsTestParent";
            wc.proc = parentProc;
            ASSERT_NE(registerClass(wc), 0);
            registered = true;
        }
        gLog = &log;
        parent = createWindow(0, "ControlsTestParent", "parent", kStylePopup | kStyleVisible, 100, 100, 600, 400,
                              kNoHandle, 0, kNoHandle, nullptr);
        ASSERT_NE(parent, kNoHandle);
        pumpUntilIdle();
    }
    // The order matters: the parent and its children go while the log is still published, since
    // they may report on the way out. The pointer is cleared before the fixture's log member is
    // destroyed.
    void TearDown() override {
        destroyWindow(parent);
        pumpUntilIdle();
        gLog = nullptr;
        // Leave no key held for the next test.
        for (std::uint32_t k : {kVkShift, kVkControl}) inputKey(k, false);
        pumpUntilIdle();
    }
    // The rectangle gives edges in the parent's client area, while createWindow takes a size.
    // Pumping afterwards lets the creation's messages finish, so a test starts from a settled
    // control.
    WindowH child(const char* cls, std::uint32_t style, std::uint32_t id, Rect r, const char* text = "") {
        WindowH h = createWindow(0, cls, text, kStyleChild | kStyleVisible | style, r.left, r.top, r.width(),
                                 r.height(), parent, id, kNoHandle, nullptr);
        pumpUntilIdle();
        return h;
    }
    // The conversion changes its point in place; since that is this function's own copy, the
    // caller's point stays as it was.
    static Point screenOf(WindowH w, Point client) {
        clientToScreen(w, client);
        return client;
    }
    // Both presses of a double click are put in before the queue is pumped, so they arrive close
    // enough together to count as one.
    static void click(Point screen, bool twice = false) {
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            inputPointerButton(screen, PointerButton::Left, true);
            inputPointerButton(screen, PointerButton::Left, false);
        }
        pumpUntilIdle();
    }
    // Modifiers are not touched here: a caller that wants Shift or Ctrl presses it with inputKey
    // before and releases it after.
    static void key(std::uint32_t vk) {
        inputKey(vk, true);
        inputKey(vk, false);
        pumpUntilIdle();
    }
    // Works for letters, digits and spaces, whose virtual key codes equal their upper-case ASCII
    // codes: 'o' becomes 0x4F, and 'V' is 0x56 with Shift held. key() pumps before Shift goes up,
    // so the letter is still handled as a capital.
    static void type(const std::string& s) {
        for (char c : s) {
            bool upper = c >= 'A' && c <= 'Z';
            std::uint32_t vk = (c >= 'a' && c <= 'z') ? std::uint32_t(c - 'a' + 'A') : std::uint32_t(c);
            if (upper) inputKey(kVkShift, true);
            key(vk);
            if (upper) inputKey(kVkShift, false);
        }
        pumpUntilIdle();
    }
    // Asks for each length first so the string has the right size before the list writes into it;
    // a closing zero falls on the string's own terminator.
    static std::vector<std::string> lines(WindowH list) {
        std::vector<std::string> out;
        LResult n = sendMessage(list, kListGetCount, 0, 0);
        for (LResult i = 0; i < n; ++i) {
            std::string t(std::size_t(sendMessage(list, kListGetTextLen, WParam(i), 0)), '\0');
            sendMessage(list, kListGetText, WParam(i), LParam(t.data()));
            out.push_back(t);
        }
        return out;
    }
    // Reads at most 64 indexes, more than these tests select. A zero or negative answer gives an
    // empty vector.
    static std::vector<std::int32_t> selected(WindowH list) {
        std::vector<std::int32_t> out(64);
        LResult n = sendMessage(list, kListGetSelItems, WParam(out.size()), LParam(out.data()));
        out.resize(n > 0 ? std::size_t(n) : 0);
        return out;
    }
    // Aims at the middle of a row, counted from the top of the view, so it fits only a list that
    // has not been scrolled. With rows 16 high, row 4 gives y = 4 * 16 + 8 = 72.
    Point rowPoint(WindowH list, int row) {
        auto h = std::int32_t(sendMessage(list, kListGetItemHeight, 0, 0));
        return screenOf(list, Point{20, row * h + h / 2});
    }

    ParentLog log;
    WindowH parent = kNoHandle;
};

constexpr std::uint32_t kRegionsList = 1000;

TEST_F(Controls, SortedListBoxReturnsInsertionIndexesForAParallelArray) {
    WindowH list = child("LISTBOX", kListStyleSort | kListStyleNotify | kListStyleExtendedSel | kStyleVScroll,
                         kRegionsList, Rect{10, 10, 210, 210});
    ASSERT_NE(list, kNoHandle);
    std::vector<std::string> parallel;
    // Each returned index is used at once to insert into the parallel array. Order ignores case
    // first and then puts the capital before the small letter: "b" goes to 0, "A" to 0, "c" to 2,
    // "a" to 1 and "B" to 2, ahead of the "b" that came earlier.
    for (const char* s : {"b", "A", "c", "a", "B"}) {
        LResult at = sendMessage(list, kListAddString, 0, LParam(s));
        ASSERT_GE(at, 0);
        parallel.insert(parallel.begin() + at, s);
    }
    EXPECT_EQ(lines(list), (std::vector<std::string>{"A", "a", "B", "b", "c"}));
    EXPECT_EQ(lines(list), parallel);
    EXPECT_EQ(sendMessage(list, kListInsertString, 0, LParam("zz")), 0);  // insert never sorts
    // Deleting answers with the number of rows left: five sorted ones plus "zz" make six, less
    // one.
    EXPECT_EQ(sendMessage(list, kListDeleteString, 0, 0), 5);
    EXPECT_EQ(sendMessage(list, kListGetText, 9, 0), kListErr);
    sendMessage(list, kListResetContent, 0, 0);
    EXPECT_EQ(sendMessage(list, kListGetCount, 0, 0), 0);
}

TEST_F(Controls, ExtendedSelectionWithShiftAndCtrlNotifiesTheParent) {
    WindowH list = child("LISTBOX", kListStyleNotify | kListStyleExtendedSel | kStyleVScroll | kStyleBorder,
                         kRegionsList, Rect{10, 10, 210, 310});
    for (int i = 0; i < 8; ++i) sendMessage(list, kListAddString, 0, LParam(("line " + std::to_string(i)).c_str()));
    click(rowPoint(list, 1));
    EXPECT_EQ(selected(list), (std::vector<std::int32_t>{1}));
    // A plain click sets the anchor at row 1, and a Shift click selects everything from there to
    // the clicked row.
    inputKey(kVkShift, true);
    click(rowPoint(list, 4));
    inputKey(kVkShift, false);
    EXPECT_EQ(selected(list), (std::vector<std::int32_t>{1, 2, 3, 4}));
    // A Ctrl click toggles one row and leaves the others: 6 is added and 2 taken out. It also
    // moves the anchor, so row 2 is the anchor for the Shift+Down below although it is no longer
    // selected.
    inputKey(kVkControl, true);
    click(rowPoint(list, 6));
    click(rowPoint(list, 2));
    inputKey(kVkControl, false);
    EXPECT_EQ(selected(list), (std::vector<std::int32_t>{1, 3, 4, 6}));
    EXPECT_EQ(getFocus(), list);
    inputKey(kVkShift, true);
    key(kVkDown);  // extends from the anchor (row 2) to row 3
    inputKey(kVkShift, false);
    EXPECT_EQ(selected(list), (std::vector<std::int32_t>{2, 3}));
    // One for each user action so far: the plain click, the Shift click, two Ctrl clicks and
    // Shift+Down.
    EXPECT_EQ(log.count(kRegionsList, kListNotifySelChange), 5);
    EXPECT_EQ(log.count(kRegionsList, kListNotifySetFocus), 1);
    click(rowPoint(list, 5), true);
    EXPECT_EQ(log.count(kRegionsList, kListNotifyDblClk), 1);
    // Selections made by messages are not notified.
    sendMessage(list, kListSetSel, 1, -1);
    EXPECT_EQ(sendMessage(list, kListGetSelCount, 0, 0), 8);
    // The double click added one change to the five before it; selecting all eight rows by message
    // added none.
    EXPECT_EQ(log.count(kRegionsList, kListNotifySelChange), 6);
}

TEST_F(Controls, WantKeyboardListAsksTheParentFirst) {
    WindowH list = child("LISTBOX", kListStyleNotify | kListStyleWantKeyboardInput, kRegionsList,
                         Rect{10, 10, 210, 210});
    for (const char* s : {"one", "two", "three"}) sendMessage(list, kListAddString, 0, LParam(s));
    sendMessage(list, kListSetCurSel, 0, 0);
    setFocus(list);
    log.keyAnswer = -2;  // the parent takes the key
    key(kVkDown);
    EXPECT_EQ(sendMessage(list, kListGetCurSel, 0, 0), 0);
    log.keyAnswer = -1;  // the list does its own
    key(kVkDown);
    EXPECT_EQ(sendMessage(list, kListGetCurSel, 0, 0), 1);
    // The parent is asked both times, whatever it answers, but only the key it handed back moved
    // the selection and was notified.
    EXPECT_EQ(log.keysAsked, (std::vector<std::uint32_t>{kVkDown, kVkDown}));
    EXPECT_EQ(log.count(kRegionsList, kListNotifySelChange), 1);
}

TEST_F(Controls, OwnerDrawnFixedRowsAreMeasuredOnceAndDrawnByTheParent) {
    // Without the no-integral-height style the list could shrink to whole rows, 96 pixels, and the
    // partly visible fifth row would not be there to draw.
    WindowH list = child("LISTBOX", kListStyleOwnerDrawFixed | kListStyleNoIntegralHeight, kRegionsList,
                         Rect{10, 10, 210, 110});
    EXPECT_EQ(log.measured, 1u);
    EXPECT_EQ(sendMessage(list, kListGetItemHeight, 0, 0), 24);
    for (int i = 0; i < 10; ++i) sendMessage(list, kListAddString, 0, LParam("x"));
    // Drops whatever was drawn earlier, so the record holds this one paint only.
    log.drawn.clear();
    updateWindow(list);
    pumpUntilIdle();
    // 100 pixels of client show rows 0 to 4 (the last one partly).
    EXPECT_EQ(log.drawn, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    Rect r;
    ASSERT_EQ(sendMessage(list, kListGetItemRect, 2, LParam(&r)), 1);
    // Row 2 starts below two rows of 24 pixels and ends 24 further down.
    EXPECT_EQ(r.top, 48);
    EXPECT_EQ(r.bottom, 72);
}

TEST_F(Controls, ListPaintsInTheParentsColoursWithBothBarsAndHoldsOffWhileRedrawIsOff) {
    const Color back = rgb(10, 20, 30);
    // Set before the list exists, because child() already pumps messages and the list may ask for
    // its colours then.
    log.listBrush = createSolidBrush(back);
    WindowH list = child("LISTBOX", kStyleVScroll | kStyleHScroll | kListStyleUseTabStops | kListStyleNoIntegralHeight,
                         1020, Rect{10, 10, 310, 210});
    // Thirty rows are more than 200 pixels can show, and the extent of 1600 set below is wider
    // than the list, so both bars have something to scroll.
    for (int i = 0; i < 30; ++i) sendMessage(list, kListAddString, 0, LParam(("001) Audio\t 44100 Hz\t" + std::to_string(i)).c_str()));
    const std::int32_t stops[4] = {50, 110, 210, 270};
    sendMessage(list, kListSetTabStops, 4, LParam(stops));
    sendMessage(list, kListSetHorizontalExtent, 1600, 0);
    updateWindow(list);
    auto surface = windowSurface(list);
    ASSERT_TRUE(surface);
    Rect c;
    getClientRect(list, c);
    auto at = [&](std::int32_t x, std::int32_t y) { return surface->row(y)[x]; };
    // The first sample lies on the top row, right of the text and left of the vertical bar. The
    // next two lie 8 pixels in from the right and bottom edges, on the bars themselves.
    EXPECT_EQ(at(c.right - 40, 1), pixelFromColor(back));  // the parent's brush behind the rows
    EXPECT_NE(at(c.right - 8, c.height() / 2), pixelFromColor(back));  // the vertical bar
    EXPECT_NE(at(c.width() / 2, c.bottom - 8), pixelFromColor(back));  // the horizontal bar
    bool whiteText = false;
    // Looks for a single pure white pixel where the first row's text begins, so the check does not
    // depend on the exact shape of the letters.
    for (std::int32_t x = 0; x < 60 && !whiteText; ++x)
        for (std::int32_t y = 0; y < 14; ++y) whiteText |= at(x, y) == 0xFFFFFF;
    EXPECT_TRUE(whiteText);  // in the parent's text colour

    // A copy, since the surface goes on showing later paints. The rows are then replaced with
    // different text, so any drawing that slipped through would change the pixels.
    std::vector<std::uint32_t> before = surface->pixels;
    sendMessage(list, kMsgSetRedraw, 0, 0);
    sendMessage(list, kListResetContent, 0, 0);
    for (int i = 0; i < 30; ++i) sendMessage(list, kListAddString, 0, LParam("other"));
    invalidateRect(list, nullptr, true);
    updateWindow(list);
    EXPECT_EQ(surface->pixels, before);  // nothing drawn while redraw is off
    sendMessage(list, kMsgSetRedraw, 1, 0);
    updateWindow(list);
    EXPECT_NE(surface->pixels, before);
    deleteObject(log.listBrush);
}

TEST_F(Controls, NumbersOnlyEditIgnoresLettersAndReportsChanges) {
    WindowH edit = child("EDIT", kEditStyleNumber | kEditStyleAutoHScroll | kStyleBorder, 77, Rect{10, 10, 110, 34},
                         "12");
    setFocus(edit);
    // Selects the whole "12", so the first accepted digit replaces it. That counts as one change,
    // and with the 5 and the 6 makes three; the refused letters report nothing.
    sendMessage(edit, kEditSetSel, 0, -1);
    type("4a5B6");
    EXPECT_EQ(getWindowText(edit), "456");
    EXPECT_EQ(log.count(77, kEditNotifyChange), 3);
    sendMessage(edit, kEditLimitText, 4, 0);
    // With a limit of four only the 7 still fits after "456"; the 8 and 9 are refused and reported
    // as too much text.
    type("789");
    EXPECT_EQ(getWindowText(edit), "4567");
    EXPECT_GE(log.count(77, kEditNotifyMaxText), 1);
    // Select all and copy, then paste at the end: the limit still holds.
    inputKey(kVkControl, true);
    // The clipboard now holds "4567". End drops the selection, Backspace leaves "456", and with
    // room for one more character the paste adds just its first, giving "4564".
    key('A');
    key('C');
    inputKey(kVkControl, false);
    key(kVkEnd);
    key(kVkBack);
    inputKey(kVkControl, true);
    key('V');
    inputKey(kVkControl, false);
    EXPECT_EQ(getWindowText(edit), "4564");
}

// The prompt's way: a procedure in front of the edit's own takes Enter.
WindowProc gEditProc = nullptr;
int gEnters = 0;
// Returning 0 keeps Enter from the edit. Every other message goes on to the saved procedure, which
// must therefore be stored in gEditProc before any message arrives here.
LResult promptSubclass(WindowH window, std::uint32_t message, WParam w, LParam l) {
    if (message == kMsgKeyDown && w == kVkReturn) {
        ++gEnters;
        return 0;
    }
    return callWindowProc(gEditProc, window, message, w, l);
}

TEST_F(Controls, EditKeepsWorkingBehindAReplacedProcedure) {
    WindowH edit = child("EDIT", kEditStyleAutoHScroll, 78, Rect{10, 10, 110, 34}, "Take");
    // Swapping the procedure returns the earlier one, and that is what the subclass forwards to.
    gEditProc = reinterpret_cast<WindowProc>(setWindowLongPtr(edit, kWindowLongProc, std::intptr_t(&promptSubclass)));
    ASSERT_NE(gEditProc, nullptr);
    setFocus(edit);
    sendMessage(edit, kEditSetSel, 0, -1);
    type("Vox 2");
    key(kVkReturn);
    EXPECT_EQ(getWindowText(edit), "Vox 2");
    EXPECT_EQ(gEnters, 1);
    // Both start at 9, which the right answer cannot be, so a query that writes nothing is
    // noticed. Equal ends mean no selection, with the caret after the five characters of "Vox 2".
    std::uint32_t start = 9, end = 9;
    sendMessage(edit, kEditGetSel, WParam(&start), LParam(&end));
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 5u);
}

TEST_F(Controls, MultiLineReadOnlyEditWrapsAndScrollsByLinesAndPages) {
    WindowH help = child("EDIT", kEditStyleMultiLine | kEditStyleReadOnly | kEditStyleNoHideSel | kStyleVScroll |
                                     kStyleBorder, 1330, Rect{10, 10, 310, 110});
    std::string text;
    for (int i = 0; i < 20; ++i) text += "Line " + std::to_string(i) + "\r\n";
    text += std::string(40, 'x') + " " + std::string(40, 'y');  // wider than the view: wraps
    setWindowText(help, text);
    // Wrapping affects only the display: the text read back has no added line breaks.
    EXPECT_EQ(getWindowText(help), text);
    LResult lines = sendMessage(help, kEditGetLineCount, 0, 0);
    // Twenty short lines, plus at least two for the last one, which is too wide for the view.
    EXPECT_GE(lines, 22);
    EXPECT_EQ(sendMessage(help, kEditGetFirstVisibleLine, 0, 0), 0);
    sendMessage(help, kMsgVScroll, kScrollLineDown, 0);
    EXPECT_EQ(sendMessage(help, kEditGetFirstVisibleLine, 0, 0), 1);
    LResult moved = sendMessage(help, kEditScroll, kScrollPageDown, 0);
    int page = std::int16_t(lowWord(std::uint64_t(moved)));
    EXPECT_GT(page, 2);
    EXPECT_EQ(sendMessage(help, kEditGetFirstVisibleLine, 0, 0), 1 + page);
    sendMessage(help, kMsgVScroll, kScrollBottom, 0);
    EXPECT_EQ(sendMessage(help, kEditGetFirstVisibleLine, 0, 0), lines - page);  // the last page fills the view
    setFocus(help);
    type("abc");  // read-only: nothing typed
    EXPECT_EQ(getWindowText(help), text);
    key(kVkHome);
    EXPECT_EQ(sendMessage(help, kEditGetFirstVisibleLine, 0, 0), 0);
}

TEST_F(Controls, DropDownListSelectsByMouseAndKeys) {
    WindowH combo = child("COMBOBOX", kComboStyleDropDownList | kStyleVScroll, 1100, Rect{10, 10, 210, 210});
    Rect wr;
    getWindowRect(combo, wr);
    EXPECT_LT(wr.height(), 40);  // the box closes to one line; 200 is the drop-down's reach
    for (const char* s : {"Not Assigned", "Out 1", "Out 2", "Out 3"})
        ASSERT_GE(sendMessage(combo, kComboAddString, 0, LParam(s)), 0);
    EXPECT_EQ(sendMessage(combo, kComboGetCurSel, 0, 0), kComboErr);
    // Row 1 is "Out 1", which gives the click and the arrow key below a known place to move from.
    sendMessage(combo, kComboSetCurSel, 1, 0);
    EXPECT_EQ(log.count(1100, kComboNotifySelChange), 0);  // set by a message: no notification
    click(Point{wr.left + 20, wr.top + wr.height() / 2});
    ASSERT_EQ(sendMessage(combo, kComboGetDroppedState, 0, 0), 1);
    EXPECT_EQ(log.count(1100, kComboNotifyDropDown), 1);
    // The list opens below the box; its third row is "Out 2".
    auto row = std::int32_t(wr.height() - 6);
    // From the bottom edge of the box this goes 1 pixel down, then past two whole rows and half of
    // the third. A box 24 high gives rows of 18, so the click lands 1 + 36 + 9 = 46 pixels below
    // it.
    click(Point{wr.left + 20, wr.bottom + 1 + 2 * row + row / 2});
    EXPECT_EQ(sendMessage(combo, kComboGetDroppedState, 0, 0), 0);
    EXPECT_EQ(sendMessage(combo, kComboGetCurSel, 0, 0), 2);
    EXPECT_EQ(log.count(1100, kComboNotifySelChange), 1);
    EXPECT_EQ(log.count(1100, kComboNotifyCloseUp), 1);
    // The clicks left the focus on the combo box, so the key reaches it without a setFocus call.
    key(kVkDown);  // closed: the arrow changes the selection at once
    EXPECT_EQ(sendMessage(combo, kComboGetCurSel, 0, 0), 3);
    EXPECT_EQ(log.count(1100, kComboNotifySelChange), 2);
    key(kVkF4);  // F4 drops, Up moves the lit row, Esc leaves the selection alone
    key(kVkUp);
    key(kVkEscape);
    // Up while the list is open only moves the highlight, so after Esc the choice is still row 3.
    EXPECT_EQ(sendMessage(combo, kComboGetCurSel, 0, 0), 3);
    std::string text(std::size_t(sendMessage(combo, kComboGetLbTextLen, 3, 0)), '\0');
    sendMessage(combo, kComboGetLbText, 3, LParam(text.data()));
    EXPECT_EQ(text, "Out 3");
}

TEST_F(Controls, ButtonsClickOnReleaseInsideAndCheckBoxesToggle) {
    WindowH ok = child("BUTTON", kButtonStyleDefPush, 1, Rect{10, 10, 90, 36}, "Ok");
    WindowH box = child("BUTTON", kButtonStyleAutoCheckBox, 5, Rect{10, 50, 150, 70}, "Loop");
    Point inOk = screenOf(ok, Point{10, 10});
    click(inOk);
    EXPECT_EQ(log.count(1, kButtonNotifyClicked), 1);
    // Pressed inside, released outside: no click. (Input is routed as it
    // comes, so the press is handled before the pointer leaves.)
    inputPointerButton(inOk, PointerButton::Left, true);
    pumpUntilIdle();
    // 300 pixels to the right is well outside the 80-pixel button. The button still has to learn
    // of the release there, and must give up the capture without reporting a click.
    inputPointerMove(Point{inOk.x + 300, inOk.y});
    inputPointerButton(Point{inOk.x + 300, inOk.y}, PointerButton::Left, false);
    pumpUntilIdle();
    EXPECT_EQ(log.count(1, kButtonNotifyClicked), 1);
    EXPECT_EQ(getCapture(), kNoHandle);
    click(screenOf(box, Point{5, 10}));
    // The box toggles by itself: the parent only records the notification and never sets the
    // check.
    EXPECT_EQ(sendMessage(box, kButtonGetCheck, 0, 0), LResult(kButtonChecked));
    // The click gave the box the focus, so Space goes to it and toggles it back. Mouse and key
    // each notify once, which makes the two clicks counted below.
    key(kVkSpace);
    EXPECT_EQ(sendMessage(box, kButtonGetCheck, 0, 0), LResult(kButtonUnchecked));
    EXPECT_EQ(log.count(5, kButtonNotifyClicked), 2);
}

}  // namespace
