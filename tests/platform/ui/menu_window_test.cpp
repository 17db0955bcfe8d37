// Menus on real windows: the bar of a main window opened with the pointer and
// with the keyboard, popups tracked at a point, and the scripted choice.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/ui/menu.h"
#include "platform/gfx/dc.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_paint.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_tree.h"
#include "tests/support/menu_watchdog.h"

namespace {

using namespace plat;

struct OwnerLog {
    std::vector<std::uint32_t> commands;
    std::vector<std::uint32_t> sequence;  // the menu messages in order
    std::vector<MenuH> initPopups;
};
OwnerLog* gLog = nullptr;

LResult ownerProc(WindowH window, std::uint32_t message, WParam w, LParam l) {
    // What the default procedure does with menu input, asked for here so the
    // test holds whether or not the default procedure asks it too.
    if (LResult r; defaultMenuHandling(window, message, w, l, r)) return r;
    switch (message) {
    case kMsgCommand:
        if (gLog) gLog->commands.push_back(lowWord(w));
        return 0;
    case kMsgInitMenuPopup:
        if (gLog) gLog->initPopups.push_back(MenuH(w));
        [[fallthrough]];
    case kMsgInitMenu:
    case kMsgEnterMenuLoop:
    case kMsgExitMenuLoop:
        if (gLog) gLog->sequence.push_back(message);
        return 0;
    default: return defWindowProc(window, message, w, l);
    }
}

const char* const kTitles[12] = {"&File", "&Edit",       "&Regions",  "&MultiTrack", "Mi&xer", "&Process/MixDown",
                                 "&Automation", "&View", "&TimeLine", "&Smpte/Midi", "&Options", "&Info"};

Point centre(Rect r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            WindowClass wc;
            wc.className = "MenuTestMain";
            wc.proc = ownerProc;
            ASSERT_NE(registerClass(wc), 0);
            registered = true;
        }
        gLog = &log;
        bar = createMenu();
        appendMenu(bar, kMenuGrayed, 40357, "[QDV - &Link]");
        for (int k = 0; k < 12; ++k) {
            MenuH p = createPopupMenu();
            appendMenu(p, kMenuString, std::uintptr_t(41000 + 100 * k), "&Open Session");
            appendMenu(p, kMenuGrayed, std::uintptr_t(41001 + 100 * k), "&Greyed Item");
            appendMenu(p, kMenuChecked, std::uintptr_t(41002 + 100 * k), "&Checked Item\t{Ctrl - S}");
            appendMenu(bar, kMenuPopup, p, kTitles[k]);
        }
        main = createWindow(0, "MenuTestMain", "main", kStylePopup | kStyleCaption | kStyleVisible, 50, 40, 1400,
                            600, kNoHandle, bar, kNoHandle, nullptr);
        ASSERT_NE(main, kNoHandle);
        ASSERT_EQ(getWindowMenu(main), bar);
        pumpUntilIdle();
        takeTrackedPopups();
    }
    void TearDown() override {
        setMenuOpenedHook(nullptr, nullptr);
        destroyWindow(main);
        destroyMenu(bar);
        pumpUntilIdle();
        gLog = nullptr;
    }
    OwnerLog log;
    MenuH bar = kNoHandle;
    WindowH main = kNoHandle;
};

// Clicks the item named in context once its popup is open.
struct ClickPlan {
    int item = 0;
    int fired = 0;
};
void clickItemWhenOpen(void* context) {
    auto* plan = static_cast<ClickPlan*>(context);
    if (plan->fired++) return;
    std::vector<OpenMenuLevel> levels = openMenuLevels();
    ASSERT_FALSE(levels.empty());
    Point p = centre(levels.back().items[std::size_t(plan->item)]);
    inputPointerMove(p);
    inputPointerButton(p, PointerButton::Left, true);
    inputPointerButton(p, PointerButton::Left, false);
}

TEST_F(Menus, BarOfTwelvePopupsOpensWithThePointerAndSendsTheCommand) {
    for (int k = 0; k < 12; ++k) {
        Rect title = menuBarItemRect(main, k + 1);
        ASSERT_FALSE(title.empty()) << k;
        ClickPlan plan;
        setMenuOpenedHook(clickItemWhenOpen, &plan);
        Point p = centre(title);
        inputPointerButton(p, PointerButton::Left, true);
        inputPointerButton(p, PointerButton::Left, false);
        pumpUntilIdle();
        EXPECT_EQ(plan.fired, 1) << k;
    }
    std::vector<std::uint32_t> expect;
    for (int k = 0; k < 12; ++k) expect.push_back(std::uint32_t(41000 + 100 * k));
    EXPECT_EQ(log.commands, expect);
    // Each opening: enter, init menu, init popup, exit.
    ASSERT_GE(log.sequence.size(), 4u);
    EXPECT_EQ(log.sequence[0], kMsgEnterMenuLoop);
    EXPECT_EQ(log.sequence[1], kMsgInitMenu);
    EXPECT_EQ(log.sequence[2], kMsgInitMenuPopup);
    EXPECT_EQ(log.sequence[3], kMsgExitMenuLoop);
    EXPECT_EQ(log.initPopups[4], getSubMenu(bar, 5));
}

// What the menu loop showed each time it went to sleep: a loop that never
// sleeps (painting its popups again and again) would keep a real display's
// events and presentation from ever getting their turn.
struct SleepPlan {
    std::vector<Point> clicks;          // one per sleep, at its item's centre
    std::vector<std::size_t> openLevels;  // what was open at each sleep
};
SleepPlan* gSleepPlan = nullptr;
IdleTurn clickAtEachSleep(bool aboutToWait) {
    if (!aboutToWait) return {};
    SleepPlan& plan = *gSleepPlan;
    plan.openLevels.push_back(openMenuLevels().size());
    if (plan.openLevels.size() > plan.clicks.size()) return {};
    Point p = plan.clicks[plan.openLevels.size() - 1];
    inputPointerMove(p);
    inputPointerButton(p, PointerButton::Left, true);
    inputPointerButton(p, PointerButton::Left, false);
    return {};
}

TEST_F(Menus, AClickedTitleStaysOpenWhileTheLoopSleepsAndAClickedItemChooses) {
    const Rect file = menuBarItemRect(main, 1);
    // The first item of the File popup, where the popup opens under its
    // title; looked at from the title's edge, so the next click there is no double click.
    Point item;
    {
        const Point edge{file.left + 2, file.top + 2};
        setMenuOpenedHook(
            [](void* context) {
                auto* at = static_cast<Point*>(context);
                *at = centre(openMenuLevels().at(0).items.at(0));
                endMenu();
            },
            &item);
        inputPointerButton(edge, PointerButton::Left, true);
        inputPointerButton(edge, PointerButton::Left, false);
        pumpUntilIdle();
        setMenuOpenedHook(nullptr, nullptr);
    }
    struct Case {
        const char* what;
        std::vector<Point> clicks;
        std::vector<std::size_t> openLevels;
        std::vector<std::uint32_t> commands;
    };
    const Case cases[] = {
        {"an item", {item}, {1}, {41000}},
        {"outside every menu", {Point{1300, 500}}, {1}, {}},
        {"the open title again", {centre(file)}, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.commands.clear();
        SleepPlan plan;
        plan.clicks = c.clicks;
        gSleepPlan = &plan;
        setMessageIdleHook(clickAtEachSleep);
        {
            zvtest::MenuWatchdog watchdog(std::chrono::seconds(10));
            inputPointerButton(centre(file), PointerButton::Left, true);
            inputPointerButton(centre(file), PointerButton::Left, false);
            pumpUntilIdle();
        }
        setMessageIdleHook(nullptr);
        gSleepPlan = nullptr;
        EXPECT_EQ(plan.openLevels, c.openLevels);
        EXPECT_EQ(log.commands, c.commands);
        EXPECT_TRUE(openMenuLevels().empty());
    }
}

TEST_F(Menus, AltOpensTheBarAndArrowsChoose) {
    // Alt lights the bar; Right to File, Down drops it, Down twice skips the
    // greyed item to the checked one, Enter chooses.
    for (std::uint32_t k : {kVkMenu}) {
        inputKey(k, true);
        inputKey(k, false);
    }
    for (std::uint32_t k : {kVkRight, kVkDown, kVkDown, kVkDown, kVkReturn}) {
        inputKey(k, true);
        inputKey(k, false);
    }
    pumpUntilIdle();
    EXPECT_EQ(log.commands, (std::vector<std::uint32_t>{41002}));
    // Alt+E drops Edit; Enter on its greyed item chooses nothing; Esc twice leaves.
    inputKey(kVkMenu, true);
    inputKey('E', true);
    inputKey('E', false);
    inputKey(kVkMenu, false);
    for (std::uint32_t k : {kVkDown, kVkReturn, kVkEscape, kVkEscape}) {
        inputKey(k, true);
        inputKey(k, false);
    }
    pumpUntilIdle();
    EXPECT_EQ(log.commands, (std::vector<std::uint32_t>{41002}));
    EXPECT_EQ(log.sequence.back(), kMsgExitMenuLoop);
}

TEST_F(Menus, PopupReturnsTheChosenIdOrPostsItsCommand) {
    MenuH p = createPopupMenu();
    for (int i = 0; i < 68; ++i)
        appendMenu(p, (i > 0 && i % 32 == 0) ? kMenuBreak : kMenuString, std::uintptr_t(10000 + i),
                   "Track " + std::to_string(i + 1));
    enableMenuItem(p, 10003, kMenuGrayed);
    struct Case {
        std::uint32_t queued;
        std::uint32_t flags;
        int result;
        std::vector<std::uint32_t> commands;
        bool notified;
    };
    const Case cases[] = {
        {10005, kPopupReturnCommand | kPopupNoNotify, 10005, {}, false},
        {10003, kPopupReturnCommand | kPopupNoNotify, 0, {}, false},  // greyed: not chosen
        {0, kPopupReturnCommand, 0, {}, true},                         // cancelled
        {10067, kPopupRightAlign, 1, {10067}, true},                   // posted as the command message
        {99999, 0, 0, {}, true},                                       // not in the menu
    };
    for (const Case& c : cases) {
        log.commands.clear();
        log.sequence.clear();
        queuePopupChoice(c.queued);
        EXPECT_EQ(trackPopupMenu(p, c.flags, 600, 300, main), c.result) << c.queued;
        pumpUntilIdle();
        EXPECT_EQ(log.commands, c.commands) << c.queued;
        EXPECT_EQ(!log.sequence.empty(), c.notified) << c.queued;
    }
    auto tracked = takeTrackedPopups();
    ASSERT_EQ(tracked.size(), 5u);
    EXPECT_EQ(tracked[3].menu, p);
    EXPECT_EQ(tracked[3].flags, kPopupRightAlign);
    EXPECT_EQ(tracked[3].chosen, 10067u);

    // Tracked for real: the popup lays out in columns of 32, 32 and 4, right
    // aligned at the point, and a click in the third column chooses.
    struct Plan {
        std::vector<std::int32_t> columns;
        Rect rect;
        int fired = 0;
    } plan;
    setMenuOpenedHook(
        [](void* context) {
            auto* pl = static_cast<Plan*>(context);
            if (pl->fired++) return;
            OpenMenuLevel l = openMenuLevels().at(0);
            pl->rect = l.rect;
            std::int32_t x = -1;
            for (const Rect& r : l.items) {
                if (r.left != x) pl->columns.push_back(0);
                x = r.left;
                ++pl->columns.back();
            }
            Point at = centre(l.items[66]);
            inputPointerMove(at);
            inputPointerButton(at, PointerButton::Left, true);
            inputPointerButton(at, PointerButton::Left, false);
        },
        &plan);
    EXPECT_EQ(trackPopupMenu(p, kPopupReturnCommand | kPopupRightAlign, 1500, 100, main), 10066);
    EXPECT_EQ(plan.columns, (std::vector<std::int32_t>{32, 32, 4}));
    EXPECT_EQ(plan.rect.right, 1500);
    EXPECT_EQ(plan.rect.top, 100);
    destroyMenu(p);
}

}  // namespace

namespace {

using namespace plat;

// Darkest pixel and count of pixels unlike the background in a rectangle.
struct Ink {
    int darkest = 255 * 3;
    int marked = 0;
};
Ink inkIn(const Surface& s, const Rect& r, std::uint32_t background) {
    Ink ink;
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x) {
            std::uint32_t p = s.row(y)[x];
            if (p == background) continue;
            ++ink.marked;
            ink.darkest = std::min(ink.darkest, int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF));
        }
    return ink;
}

TEST(MenuPainting, CheckedGreyedLitAndPlainItemsDrawDifferently) {
    MenuTracker::Level level;
    level.items.resize(4);
    const char* texts[4] = {"&Plain Item", "&Checked Item", "&Greyed Item", "&Lit Item"};
    for (int i = 0; i < 4; ++i) level.items[std::size_t(i)].text = texts[i];
    level.items[1].flags = kMenuChecked;
    level.items[2].flags = kMenuGrayed;
    level.hot = 3;
    level.layout = layoutPopup(level.items, menuMetrics(), menuMeasure());
    auto surface = std::make_shared<Surface>(level.layout.size.cx, level.layout.size.cy);
    DcH dc = createWindowDc(kNoHandle, [surface] {
        return DcTarget{surface, Point{0, 0}, Rect{0, 0, surface->width, surface->height}};
    });
    paintMenuPopup(dc, level);
    deleteDc(dc);
    const std::uint32_t back = surface->row(level.layout.items[0].top + 1)[level.layout.items[0].left + 2];
    const MenuMetrics m = menuMetrics();
    auto gutter = [&](int i) {
        Rect r = level.layout.items[std::size_t(i)];
        return Rect{r.left + 2, r.top + 1, r.left + m.checkGutter - 2, r.bottom - 1};
    };
    auto text = [&](int i) {
        Rect r = level.layout.items[std::size_t(i)];
        return Rect{r.left + m.checkGutter, r.top, r.right - m.arrowGutter, r.bottom};
    };
    EXPECT_EQ(inkIn(*surface, gutter(0), back).marked, 0);    // no mark beside a plain item
    EXPECT_GT(inkIn(*surface, gutter(1), back).marked, 10);   // a tick beside the checked one
    Ink plain = inkIn(*surface, text(0), back), greyed = inkIn(*surface, text(2), back);
    EXPECT_GT(plain.marked, 40);  // the text is there
    EXPECT_GT(greyed.marked, 40);
    EXPECT_LT(plain.darkest, 120);   // black text
    EXPECT_GT(greyed.darkest, 250);  // grey text, nowhere near black
    // The lit item's row is filled with the selection colour.
    Rect lit = level.layout.items[3];
    EXPECT_EQ(surface->row(lit.top + 1)[lit.left + 3], pixelFromColor(rgb(0, 120, 215)));
}

}  // namespace
