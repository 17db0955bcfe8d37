// What the display presents, laid over what it presented before, must be the
// desktop composed afresh after every change, while a drawing presents only
// the area it changed and the pointer only the arrow's old and new places.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "platform/display/compose.h"
#include "platform/display/display.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/clip.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_paint.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_tree.h"
#include "tests/support/menu_watchdog.h"

namespace plat {
// A failure names a rectangle by its edges.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace plat

namespace {

using namespace plat;

// The lit and dark colours differ, so going from one to the other changes every visible pixel of
// the lamp.
constexpr std::uint32_t kLit = 0xE0B000, kDark = 0x302010, kWindowFace = 0x406080, kOther = 0x80A040;

// Plays the part of a backend that keeps its own copy of the screen and updates only the areas it
// is told about. A test changes something, calls present() to carry the areas over, then compares
// the copy with a composition made from nothing.
class PartialPresent : public zvtest::SmallDesktop {
protected:
    // The backend is forced to headless before the display starts, whatever the caller's
    // environment says. The present() at the end copies the first screen into shown_, so that
    // later partial areas have something to lie on.
    void SetUp() override {
        SmallDesktop::SetUp();
        installMenuBarPainter();
        const char* chosen = std::getenv("ZV_DISPLAY");
        saved_ = chosen ? chosen : "";
        setenv("ZV_DISPLAY", "headless", 1);
        ASSERT_TRUE(startDisplay());
        present();
    }
    // The display stops before the base class destroys the windows. An empty saved value stands
    // for a variable that was unset.
    void TearDown() override {
        stopDisplay();
        if (saved_.empty()) unsetenv("ZV_DISPLAY");
        else setenv("ZV_DISPLAY", saved_.c_str(), 1);
        SmallDesktop::TearDown();
    }

    // Presents what changed and lays the presented areas over what a
    // backend would show; the areas, or none when nothing was presented.
    std::vector<Rect> present() {
        // An unchanged count means this turn presented nothing, so the areas of an earlier
        // presentation must not be read as new ones.
        const std::uint64_t before = presentationCount();
        presentIfChanged();
        if (presentationCount() == before) return {};
        const std::shared_ptr<Surface> screen = composeScreen();
        // Sizes the copy the first time, and again only if the screen's size changes.
        if (shown_.width != screen->width || shown_.height != screen->height) shown_.resizeLocked(screen->width, screen->height);
        const std::vector<Rect> areas = lastPresentedAreas();
        for (const Rect& a : areas) {
            // Cut to the screen so that the row copies stay inside both surfaces. The areas are
            // returned uncut, so tests compare exactly what the display reported.
            const Rect r = intersect(a, Rect{0, 0, screen->width, screen->height});
            for (std::int32_t y = r.top; y < r.bottom; ++y)
                std::copy(screen->row(y) + r.left, screen->row(y) + r.right, shown_.row(y) + r.left);
        }
        return areas;
    }

    // The shown screen, and the display's own (screenshots are taken from
    // it), against the whole desktop composed anew.
    void expectShownAsComposedAfresh(const std::string& step) {
        Surface fresh(kScreen.cx, kScreen.cy);
        PointerView pointer;
        // The position is asked for only when the pointer is visible, and the pointer is drawn
        // only if that call succeeds too.
        pointer.shown = cursorVisible() && getCursorPos(pointer.at);
        {
            // The guard's block closes before composeScreen below, so it covers only the test's
            // own composition.
            UncountedDrawing scratch;
            composeDesktop(fresh, snapshotWindows(), pointer);
        }
        const std::shared_ptr<Surface> screen = composeScreen();
        // The two results tell failures apart: if only the shown copy is wrong, the presented
        // areas were too small; if the composed screen is wrong as well, the composition itself
        // missed a change.
        for (const Surface* s : {&shown_, screen.get()}) {
            // Counts every wrong pixel, but the post-increment lets only the first one record its
            // position for the message.
            std::int32_t wrong = 0;
            Point first{-1, -1};
            for (std::int32_t y = 0; y < fresh.height; ++y)
                for (std::int32_t x = 0; x < fresh.width; ++x)
                    if (fresh.row(y)[x] != s->row(y)[x] && wrong++ == 0) first = Point{x, y};
            EXPECT_EQ(wrong, 0) << step << (s == &shown_ ? ", shown" : ", composed") << ": first wrong pixel at "
                                << first.x << "," << first.y;
        }
    }

    // Draws through a device context, unlike the fixture's fill, which writes the whole surface
    // directly. Callers pass {0, 0, 400, 400} to cover a whole client area: it is larger than the
    // 320x240 screen, and clipping cuts it down.
    static void paint(WindowH w, const Rect& r, std::uint32_t pixel) {
        DcH dc = getDC(w);
        BrushH brush = createSolidBrush(colorFromPixel(pixel));
        fillRect(dc, r, brush);
        deleteObject(brush);
        releaseDC(w, dc);
    }

    // The arrow's place with its hot spot at a point, as much of it as is on the screen.
    static Rect arrowAt(Point at) {
        // With the hot spot at the last pixel, 319,239, only {319, 239, 320, 240} remains of the
        // arrow.
        const Size arrow = pointerArrowSize();
        return intersect(Rect{at.x, at.y, at.x + arrow.cx, at.y + arrow.cy}, Rect{0, 0, kScreen.cx, kScreen.cy});
    }

    std::string saved_;
    // Written only from presented areas, so whatever the display fails to present stays stale here
    // and shows up as a wrong pixel.
    Surface shown_;
};

// The lamp, in its window's client pixels.
constexpr Rect kLamp{30, 24, 52, 36};

TEST_F(PartialPresent, BlinksAmongWindowChangesShowWhatAFullCompositionShows) {
    WindowH lampWindow = open(kStyleOverlapped | kStyleCaption | kStyleThickFrame, {20, 20, 200, 150});
    MenuH bar = createMenu();
    appendMenu(bar, kMenuString, 100, "&File");
    appendMenu(bar, kMenuString, 101, "&View");
    WindowH menuWindow = open(kStyleOverlapped | kStyleCaption, {180, 120, 300, 220});
    setWindowMenu(menuWindow, bar);
    WindowH over = open(kStylePopup | kStyleCaption, {240, 160, 310, 230});
    paint(lampWindow, Rect{0, 0, 400, 400}, kWindowFace);
    paint(menuWindow, Rect{0, 0, 400, 400}, kOther);
    paint(over, Rect{0, 0, 400, 400}, kOther);
    // Stays empty until a step below opens the child; blink captures it by reference and so sees
    // it from then on.
    WindowH child = kNoHandle;

    // A lamp a corner of which lies in a child: blinking, the child's own pixels change too.
    auto blink = [&](std::uint32_t pixel) {
        paint(lampWindow, kLamp, pixel);
        if (child != kNoHandle) paint(child, Rect{0, 0, 6, 6}, pixel);
    };
    // Worked out once, which holds for the steps that use it: the lamp's window is raised before
    // them but does not move until a later step.
    const Rect lampOnScreen = offsetRect(kLamp, clientOnScreen(lampWindow).left, clientOnScreen(lampWindow).top);

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps build on each other, each one changing the desktop the previous one left, so their
    // order matters.
    const Step steps[] = {
        {"the lamp alone", [] {}},
        {"a captioned window moved over part of the lamp",
         [&] { moveWindow(over, lampOnScreen.left + 8, lampOnScreen.top - 12, 70, 70, true); }},
        {"the lamp's window raised", [&] { bringWindowToTop(lampWindow); }},
        {"a menu bar across the lamp",
         [&] {
             const Rect c = clientOnScreen(lampWindow);
             // Starts 40 pixels into the client area and 6 above it. The lamp spans 30 to 52
             // across, so its left 10 pixels stay uncovered while the rest lies under the moved
             // window.
             moveWindow(menuWindow, c.left + kLamp.left + 10, c.top + kLamp.top - 30, 120, 100, true);
             bringWindowToTop(menuWindow);
             // And above the bar, away from the lamp, another window.
             moveWindow(over, c.left + kLamp.left + 80, c.top, 60, 60, true);
             // Raised last, so it ends up above the menu window that was brought to the top just
             // before.
             bringWindowToTop(over);
         }},
        {"a child over a corner of the lamp",
         [&] {
             child = open(kStyleChild | kStyleBorder, {kLamp.left - 4, kLamp.top - 4, kLamp.left + 8, kLamp.top + 8},
                          lampWindow);
             paint(child, Rect{0, 0, 40, 40}, kOther);
         }},
        {"the pointer over the lamp",
         [&] {
             // The fixture hides the pointer, so it must be shown before the move can put an arrow
             // on the lamp.
             showCursor(true);
             inputPointerMove(Point{lampOnScreen.left + 3, lampOnScreen.top + 2});
         }},
        {"the lamp's window moved half off the screen", [&] { moveWindow(lampWindow, -60, 100, 180, 130, true); }},
        {"text drawn across the lamp",
         [&] {
             // The text starts 10 pixels left of the lamp, so its area is not the one the blinks
             // have been changing.
             DcH dc = getDC(lampWindow);
             textOut(dc, kLamp.left - 10, kLamp.top, "lamp");
             releaseDC(lampWindow, dc);
         }},
    };
    // The change is presented and checked before any blink, so a failure names the half that
    // caused it. The first lit blink may repaint a lamp that is already lit from the step before;
    // the dark one after it is sure to change pixels.
    for (const Step& step : steps) {
        step.change();
        present();
        expectShownAsComposedAfresh(std::string(step.name) + ", changed");
        for (std::uint32_t pixel : {kLit, kDark, kLit}) {
            blink(pixel);
            present();
            expectShownAsComposedAfresh(std::string(step.name) + ", blinked");
        }
    }
}

TEST_F(PartialPresent, ABlinkPresentsOnlyTheLampsRectangle) {
    WindowH w = open(kStylePopup | kStyleBorder, {40, 40, 200, 160});
    // Covers the upper right corner of the lamp: it begins 11 pixels right of the lamp's left edge
    // and ends 7 below its top, give or take the border of the window underneath. The blink is
    // still expected to present the lamp's whole rectangle, hidden corner included.
    WindowH over = open(kStylePopup, {40 + kLamp.left + 11, 0, 240, 40 + kLamp.top + 7});
    paint(w, Rect{0, 0, 400, 400}, kWindowFace);
    paint(over, Rect{0, 0, 400, 400}, kOther);
    // Clears away the changes from opening and painting the windows, so the next present() reports
    // the blink alone.
    present();
    const Rect client = clientOnScreen(w);
    const Rect lamp = offsetRect(kLamp, client.left, client.top);

    for (std::uint32_t pixel : {kLit, kDark}) {
        paint(w, kLamp, pixel);
        EXPECT_EQ(present(), std::vector<Rect>{lamp});
        expectShownAsComposedAfresh("blink");
    }
    // Two lamps far apart go as two rectangles, not the box around both.
    const Rect second = offsetRect(kLamp, 90, 80);
    paint(w, kLamp, kLit);
    paint(w, second, kLit);
    const std::vector<Rect> both = present();
    ASSERT_EQ(both.size(), 2u);
    // Does not depend on the order of the two rectangles. Together they must span the box around
    // both lamps, while their areas add up to just two lamps, 2 * 22 * 12 = 528 pixels; a
    // rectangle grown beyond its lamp would break the sum.
    EXPECT_EQ(unite(both[0], both[1]), unite(lamp, offsetRect(second, client.left, client.top)));
    EXPECT_EQ(both[0].width() * both[0].height() + both[1].width() * both[1].height(), 2 * kLamp.width() * kLamp.height());
    expectShownAsComposedAfresh("two lamps");
    // A drawing wholly clipped away presents nothing; a window change all of it.
    DcH dc = getDC(w);
    // An empty rectangle as the clip leaves nowhere to draw, though fillRect is still called.
    const Rect nowhere{0, 0, 0, 0};
    selectClipRect(dc, &nowhere);
    BrushH brush = createSolidBrush(colorFromPixel(kLit));
    fillRect(dc, Rect{0, 0, 100, 100}, brush);
    deleteObject(brush);
    releaseDC(w, dc);
    EXPECT_TRUE(present().empty());
    moveWindow(over, 10, 10, 50, 50, true);
    // A moved window is presented as a single rectangle covering the whole screen.
    const std::vector<Rect> all{Rect{0, 0, kScreen.cx, kScreen.cy}};
    EXPECT_EQ(present(), all);
    expectShownAsComposedAfresh("moved");
}

TEST_F(PartialPresent, AChangeAScreenshotComposedFirstIsStillPresented) {
    WindowH w = open(kStylePopup, {40, 40, 200, 160});
    paint(w, Rect{0, 0, 400, 400}, kWindowFace);
    present();
    const Rect client = clientOnScreen(w);
    paint(w, kLamp, kLit);
    // Composes the lit lamp before anything has presented it. That must not use up the change:
    // present() still has to report the lamp's rectangle, or a backend would go on showing the old
    // pixels.
    ASSERT_TRUE(composeScreen());
    EXPECT_EQ(present(), std::vector<Rect>{offsetRect(kLamp, client.left, client.top)});
    expectShownAsComposedAfresh("after a screenshot");
}

// Points from one to the next, a few pixels apart, as a hand moves the pointer.
std::vector<Point> stepsThrough(const std::vector<Point>& through) {
    std::vector<Point> points;
    // Written as k + 1 < size because size() - 1 would wrap around for an empty list.
    for (std::size_t k = 0; k + 1 < through.size(); ++k) {
        const Point a = through[k], b = through[k + 1];
        // Takes the longer of the two distances, so neighbouring points are less than 8 pixels
        // apart on both axes: 240 pixels give 31 steps. The added 1 keeps the divisor above zero
        // even when both points are the same.
        const std::int32_t steps = std::max({std::abs(b.x - a.x), std::abs(b.y - a.y), 1}) / 8 + 1;
        // Both ends are included, so a point in the middle of a path appears twice running, and
        // the second time is a move that goes nowhere.
        for (std::int32_t i = 0; i <= steps; ++i)
            points.push_back(Point{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
    }
    return points;
}

TEST_F(PartialPresent, PointerMovesShowWhatAFullCompositionShows) {
    MenuH bar = createMenu();
    appendMenu(bar, kMenuString, 100, "&File");
    appendMenu(bar, kMenuString, 101, "&View");
    WindowH framed = open(kStyleOverlapped | kStyleCaption | kStyleThickFrame, {30, 30, 200, 170});
    setWindowMenu(framed, bar);
    WindowH child = open(kStyleChild | kStyleBorder, {20, 20, 80, 70}, framed);
    // Lies partly left of the screen, so the arrow also crosses a window whose own origin is off
    // the surface.
    WindowH offLeft = open(kStylePopup | kStyleCaption, {-50, 150, 60, 230});
    WindowH over = open(kStylePopup | kStyleBorder, {170, 60, 260, 140});
    paint(framed, Rect{0, 0, 400, 400}, kWindowFace);
    paint(child, Rect{0, 0, 400, 400}, kOther);
    paint(offLeft, Rect{0, 0, 400, 400}, kOther);
    paint(over, Rect{0, 0, 400, 400}, kDark);
    showCursor(true);
    inputPointerMove(Point{10, 10});
    present();
    expectShownAsComposedAfresh("shown");

    // Taken before any step moves the framed window; the paths below rely on these places.
    const Rect menuBar = menuBarRect(framed);
    const Rect inChild = clientOnScreen(child);
    struct Path {
        const char* name;
        std::vector<Point> through;
    };
    // The last path uses points outside the screen on all four sides, to test moves whose arrow is
    // held at or cut by an edge.
    const Path paths[] = {
        {"across the caption and the menu bar",
         {{10, menuBar.top - 8}, {250, menuBar.top - 8}, {250, menuBar.top + 2}, {10, menuBar.top + 2}}},
        {"into the child and out across its border",
         {{inChild.left - 20, inChild.top + 10}, {inChild.right + 20, inChild.top + 10},
          {inChild.left + 10, inChild.bottom + 15}}},
        {"from one window onto another above it", {{120, 100}, {240, 100}, {180, 150}}},
        {"over a window half off the screen", {{70, 190}, {0, 190}, {40, 239}}},
        {"along the screen's edges and into its corners",
         {{0, 0}, {kScreen.cx - 1, 0}, {kScreen.cx - 1, kScreen.cy - 1}, {0, kScreen.cy - 1}, {0, 0}}},
        {"past the screen's edges", {{-40, 60}, {100, -30}, {400, 120}, {200, 500}, {-10, -10}}},
    };
    for (const Path& path : paths)
        for (const Point& at : stepsThrough(path.through)) {
            // Each point is presented and checked by itself, because an arrow left behind at one
            // place could be painted over by a later move.
            inputPointerMove(at);
            present();
            expectShownAsComposedAfresh(std::string(path.name) + " at " + std::to_string(at.x) + "," +
                                        std::to_string(at.y));
        }

    // The pointer together with the other changes of the screen.
    const Rect lamp = offsetRect(kLamp, clientOnScreen(framed).left, clientOnScreen(framed).top);
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // Run in order on one desktop: the pointer is moved while hidden and only then shown, and it
    // is confined, set by the program, then freed again.
    const Step steps[] = {
        {"hidden", [] { showCursor(false); }},
        {"moved while hidden", [&] { inputPointerMove(Point{lamp.left + 2, lamp.top + 2}); }},
        {"shown over the lamp", [] { showCursor(true); }},
        {"a blink and a move in one turn",
         [&] {
             // Both changes wait for a single present(), so the drawn area and the arrow's two
             // places have to go out together.
             paint(framed, kLamp, kLit);
             inputPointerMove(Point{lamp.left + 6, lamp.top + 5});
         }},
        {"another shape", [] { setCursor(loadCursor(kCursorIBeam)); }},
        {"confined elsewhere", [] {
             // The box lies away from the lamp, where the pointer stands at this moment. The next
             // step asks for 0,0, a point outside the box, while the confinement still holds.
             const Rect box{250, 180, 300, 220};
             clipCursor(&box);
         }},
        {"set by the program", [] { setCursorPos(0, 0); }},
        {"set free", [] { clipCursor(nullptr); }},
        {"the window under it moved", [&] {
             inputPointerMove(Point{60, 60});
             moveWindow(framed, 40, 45, 170, 140, true);
         }},
        {"a move a screenshot composed before it was presented",
         [&] {
             inputPointerMove(Point{90, 80});
             // The display's own screen already has the arrow at its new place while the shown
             // copy has it at the old one, so the following present() must still cover both.
             ASSERT_TRUE(composeScreen());
         }},
        {"moved off the place the screenshot showed it", [&] { inputPointerMove(Point{95, 84}); }},
    };
    for (const Step& step : steps) {
        step.change();
        present();
        expectShownAsComposedAfresh(step.name);
    }
    // The fixture restores only the pointer's visibility, so its shape is put back here for the
    // tests that follow.
    setCursor(loadCursor(kCursorArrow));
    destroyMenu(bar);
}

TEST_F(PartialPresent, APointerChangePresentsOnlyTheArrowsOldAndNewPlaces) {
    WindowH w = open(kStylePopup | kStyleBorder, {40, 40, 280, 200});
    paint(w, Rect{0, 0, 400, 400}, kWindowFace);
    showCursor(true);
    inputPointerMove(Point{100, 100});
    present();
    // The one pixel of the arrow left on the screen when the pointer is sent to 500,500 and held
    // at 319,239.
    const Rect bottomRight{kScreen.cx - 1, kScreen.cy - 1, kScreen.cx, kScreen.cy};
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<Rect> presented;
    };
    // Every case begins where the one before left the pointer, so its old place is the previous
    // case's new one. The expected lists are ordered, old place first. Showing and hiding are
    // counted: after a second show, one hide leaves the pointer visible and presents nothing.
    const Case cases[] = {
        {"a move whose places do not touch", [] { inputPointerMove(Point{160, 130}); },
         {arrowAt({100, 100}), arrowAt({160, 130})}},
        {"a small move: the box around both places", [] { inputPointerMove(Point{163, 134}); },
         {unite(arrowAt({160, 130}), arrowAt({163, 134}))}},
        {"into the corner, the arrow cut by the screen's edges", [] { inputPointerMove(Point{500, 500}); },
         {arrowAt({163, 134}), bottomRight}},
        {"to the same point again", [] { inputPointerMove(Point{kScreen.cx - 1, kScreen.cy - 1}); }, {}},
        {"hidden: only the old place", [] { showCursor(false); }, {bottomRight}},
        {"moved while hidden", [] { inputPointerMove(Point{20, 30}); }, {}},
        {"shown: only the new place", [] { showCursor(true); }, {arrowAt({20, 30})}},
        {"shown once more, still shown", [] { showCursor(true); }, {}},
        {"hidden once, still shown", [] { showCursor(false); }, {}},
        {"another shape, the same arrow", [] { setCursor(loadCursor(kCursorHand)); }, {}},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(present(), c.presented) << c.what;
        expectShownAsComposedAfresh(c.what);
    }
    setCursor(loadCursor(kCursorArrow));
}

// Moves the pointer over an open popup at each of the menu loop's sleeps,
// checking what was presented before the next move; the walk ends with a
// click outside the menu, which closes it.
struct MenuWalk {
    // Called before the next move, so it judges the result of the move made at the sleep before.
    std::function<void()> check;
    std::vector<Point> points;
    // Index of the point to move to next; while check runs, the pointer stands at next - 1.
    std::size_t next = 0;
    bool closing = false;
};
// The idle hook takes no context argument, so it finds the walk here. Set only while the menu is
// being tracked.
MenuWalk* gMenuWalk = nullptr;

// Acts only when the loop is about to wait, that is, when it has dealt with the previous move.
// Each such turn checks that move and then queues one more.
IdleTurn moveAtEachSleep(bool aboutToWait) {
    if (!aboutToWait || !gMenuWalk || gMenuWalk->closing) return {};
    MenuWalk& walk = *gMenuWalk;
    walk.check();
    if (walk.next < walk.points.size()) {
        inputPointerMove(walk.points[walk.next++]);
    } else {
        // Set before the click, so that sleeps which come while the menu is closing neither check
        // nor move again.
        walk.closing = true;
        inputPointerButton(walk.points.back(), PointerButton::Left, true);
        inputPointerButton(walk.points.back(), PointerButton::Left, false);
    }
    return {};
}

TEST_F(PartialPresent, PointerMovesOverAnOpenMenuShowWhatAFullCompositionShows) {
    WindowH owner = open(kStylePopup | kStyleBorder, {10, 10, 300, 230});
    paint(owner, Rect{0, 0, 400, 400}, kWindowFace);
    MenuH popup = createPopupMenu();
    appendMenu(popup, kMenuString, 200, "&Open");
    appendMenu(popup, kMenuGrayed, 201, "&Greyed");
    appendMenu(popup, kMenuSeparator, 0, "");
    appendMenu(popup, kMenuString, 202, "&Close");
    showCursor(true);
    // The same point that last starts with below; the two must agree for the first comparison of
    // arrow places.
    inputPointerMove(Point{40, 40});
    present();

    // The walk is laid out at the first sleep, once the popup is open: into
    // each item and along it, then off the menu and back and off again.
    MenuWalk walk;
    // Runs parallel to walk.points, one flag for each point, so both lists must grow together.
    std::vector<bool> withinItem;  // a move that only the arrow shows
    Point last{40, 40};
    std::size_t checked = 0;
    walk.check = [&] {
        // The first call finds no points because the item rectangles exist only once the popup is
        // open. It lays out the walk, checks the opened menu and returns without counting, as no
        // move has been made yet.
        if (walk.points.empty()) {
            const std::vector<OpenMenuLevel> levels = openMenuLevels();
            ASSERT_EQ(levels.size(), 1u);
            const Rect menu = levels[0].rect;
            for (const Rect& item : levels[0].items) {
                // The middle of the item, then 7 pixels to the right in the same item: the first
                // move may change the highlight, the second should change nothing but the arrow.
                const Point mid{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
                walk.points.insert(walk.points.end(), {mid, Point{mid.x + 7, mid.y}});
                withinItem.insert(withinItem.end(), {false, true});
            }
            // Off to the right, back in near the top left corner, then off to the left. The last
            // point lies outside the menu, which makes it the place for the closing click.
            walk.points.insert(walk.points.end(), {Point{menu.right + 15, menu.bottom - 3},
                                                   Point{menu.left + 3, menu.top + 3}, Point{menu.left - 6, menu.top}});
            withinItem.insert(withinItem.end(), {false, false, false});
            present();
            expectShownAsComposedAfresh("the menu open");
            return;
        }
        // Cannot go below zero: the layout call returns early, and moveAtEachSleep advances next
        // straight after it.
        const std::size_t k = walk.next - 1;
        const Point at = walk.points[k];
        const std::vector<Rect> areas = present();
        const std::string where = "at " + std::to_string(at.x) + "," + std::to_string(at.y);
        expectShownAsComposedAfresh(where);
        // Only here is the exact area known, the box around the arrow's old and new places. Other
        // moves may repaint a highlighted item as well, so they are checked by pixels alone.
        if (withinItem[k]) {
            EXPECT_EQ(areas, std::vector<Rect>{unite(arrowAt(last), arrowAt(at))}) << where << ", within an item";
        }
        last = at;
        ++checked;
    };
    gMenuWalk = &walk;
    setMessageIdleHook(moveAtEachSleep);
    {
        zvtest::MenuWatchdog watchdog(std::chrono::seconds(20));
        // Does not return until the menu is closed, so the whole walk takes place in the idle hook
        // during this call.
        trackPopupMenu(popup, kPopupReturnCommand, 60, 50, owner);
    }
    // The hook and the pointer are cleared before the walk, and the locals its check captures by
    // reference, go out of scope.
    setMessageIdleHook(nullptr);
    gMenuWalk = nullptr;
    // Two points for each item and three at the end: at least 8 means that no fewer than three
    // items were walked.
    EXPECT_GE(walk.points.size(), 8u);
    // The last point is checked at the sleep that sends the closing click, so a complete walk
    // counts every point.
    EXPECT_EQ(checked, walk.points.size()) << "the walk did not finish";
    EXPECT_TRUE(openMenuLevels().empty());
    pumpUntilIdle();
    present();
    expectShownAsComposedAfresh("the menu closed");
    destroyMenu(popup);
}

}  // namespace
