/*
 * Drives a menu tracker with direct pointer, key and character calls, so no window or message
 * queue is needed. A session begins with startBar or startPopup, takes events in order, and ends
 * when done() turns true; chosen() then gives the command, or 0 if the menu was left without one.
 * The open popups form a stack in levels(), with the outermost first and a submenu after its
 * parent. Pointer positions are in screen coordinates, so the tests add the bar's or popup's
 * origin to the item rectangles.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_tracker.h"

namespace {

using namespace plat;

constexpr std::uint32_t kReturn = 0x0D, kAlt = 0x12, kEscape = 0x1B, kLeft = 0x25, kUp = 0x26, kRight = 0x27,
                        kDown = 0x28, kF10 = 0x79;

std::int32_t measure(std::string_view s, bool) { return std::int32_t(s.size()) * 7; }

// The mnemonics differ within the bar but recur in the popups: x is Mixer here and Exit in File, o
// is Options here and Open Session in a popup.
const char* const kTitles[12] = {"&File", "&Edit",       "&Regions",  "&MultiTrack", "Mi&xer", "&Process/MixDown",
                                 "&Automation", "&View", "&TimeLine", "&Smpte/Midi", "&Options", "&Info"};

// A greyed command on the bar, then twelve popups. Popup k holds ids 41000+100k+i;
// File also holds a submenu (position 2) and a greyed item (position 3).
struct MainBar {
    MenuH bar = createMenu();
    MenuH sub = createPopupMenu();
    Rect barRect{100, 50, 1700, 70};
    std::vector<Rect> items;
    MainBar() {
        appendMenu(bar, kMenuGrayed, 40357, "[QDV - &Link]");
        for (int k = 0; k < 12; ++k) {
            MenuH p = createPopupMenu();
            appendMenu(p, kMenuString, 41000 + 100 * k, "&Open Session");
            appendMenu(p, kMenuString, 41001 + 100 * k, "&Blend Session\t{Ctrl - B}");
            // File's positions become 0 and 1 for the common commands, 2 for the submenu, 3 for
            // the greyed item, 4 for the separator and 5 for Exit. The scripts below count on this
            // order.
            if (k == 0) {
                appendMenu(sub, kMenuString, 40070, "11025");
                appendMenu(sub, kMenuString, 40071, "22050");
                appendMenu(p, kMenuPopup, sub, "Sample&Rate");
                appendMenu(p, kMenuGrayed, 40170, "&Greyed");
                appendMenu(p, kMenuSeparator, 0, "");
                appendMenu(p, kMenuString, 40001, "E&xit");
            }
            appendMenu(bar, kMenuPopup, p, kTitles[k]);
        }
        // The layout starts at the bar's own corner, so the rectangles are then moved by 100,50 to
        // match the screen points given to the tracker.
        items = layoutMenuBar(menuItems(bar), Size{barRect.width(), barRect.height()}, MenuMetrics{}, measure);
        for (Rect& r : items) r = offsetRect(r, barRect.left, barRect.top);
    }
    // The popups and the submenu are attached to the bar and go with it.
    ~MainBar() { destroyMenu(bar); }
    static Point centre(Rect r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // Item rectangles are relative to their popup, and the level's origin turns them into screen
    // coordinates. The level must be open at the time of the call, since it is looked up in the
    // tracker.
    Point itemCentre(const MenuTracker& t, std::size_t level, int item) const {
        const MenuTracker::Level& l = t.levels()[level];
        return centre(offsetRect(l.layout.items[std::size_t(item)], l.origin.x, l.origin.y));
    }
};

TEST(MenuTracker, BarOfTwelvePopupsOpensWithTheMouseAndChooses) {
    MainBar m;
    // A thirteenth title that did not fit would have an empty rectangle, and clicks at its centre
    // would prove nothing.
    ASSERT_FALSE(m.items[12].empty());  // all thirteen titles fit
    for (int k = 0; k < 12; ++k) {
        MenuTracker t(MenuMetrics{}, measure, Size{1920, 1080});
        t.startBar(m.bar, m.items, -1, false);
        // Bar item 0 is the greyed command, so popup k belongs to item k + 1. Starting with -1
        // opens no popup, which leaves the opening to this press.
        t.pointerDown(MainBar::centre(m.items[std::size_t(k + 1)]));
        ASSERT_TRUE(t.barDropped()) << k;
        EXPECT_EQ(t.levels()[0].menu, getSubMenu(m.bar, k + 1));
        EXPECT_EQ(t.levels()[0].origin, (Point{m.items[std::size_t(k + 1)].left, m.barRect.bottom}));
        t.pointerUp(MainBar::centre(m.items[std::size_t(k + 1)]));  // the release on the title chooses nothing
        EXPECT_FALSE(t.done());
        // Worked out only now because the item has no rectangle until its popup is open.
        Point second = m.itemCentre(t, 0, 1);
        t.pointerMove(second);
        t.pointerDown(second);
        t.pointerUp(second);
        EXPECT_TRUE(t.done());
        // The second item of popup k, so for k = 3 the id is 41301.
        EXPECT_EQ(t.chosen(), std::uint32_t(41001 + 100 * k));
    }
}

TEST(MenuTracker, KeyboardScripts) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> keys;  // virtual keys
        const char* chars;                // typed after the keys
        bool done;
        std::uint32_t chosen;
    };
    // Down on a bar title opens its popup with the first item selected. In the first script Right
    // goes from the greyed command to File, Down opens it at item 0, the next Down reaches item 1,
    // and Enter chooses 41001. Left from item 0 wraps to the twelfth popup, k = 11, hence 42100.
    // With a popup open its own mnemonics come first, so x after f is Exit and not Mixer.
    const Case cases[] = {
        {"Alt lights the bar, Right Down Down Enter", {kRight, kDown, kDown, kReturn}, "", true, 41001},
        {"Enter on the greyed bar command does nothing", {kReturn}, "", false, 0},
        {"Left wraps to Info", {kLeft, kDown, kReturn}, "", true, 42100},
        {"Right with a popup open moves to Edit", {kRight, kDown, kRight, kReturn}, "", true, 41100},
        {"Submenu by Right, chosen by Enter", {kRight, kDown, kDown, kDown, kRight, kDown, kReturn}, "", true, 40071},
        {"Left closes the submenu only", {kRight, kDown, kDown, kDown, kRight, kLeft, kUp, kReturn}, "", true, 41001},
        {"Up wraps past the separator to Exit", {kRight, kDown, kUp, kReturn}, "", true, 40001},
        {"Greyed item: Enter leaves the menu open", {kRight, kDown, kDown, kDown, kDown, kReturn}, "", false, 0},
        {"Esc backs out to the bar, a second Esc leaves", {kRight, kDown, kEscape, kEscape}, "", true, 0},
        {"F10 leaves at once", {kRight, kDown, kF10}, "", true, 0},
        {"Alt again leaves", {kAlt}, "", true, 0},
        {"Mnemonics: f then x", {}, "fx", true, 40001},
        {"Mnemonics: i drops Info, o chooses", {}, "io", true, 42100},
        {"Mnemonic of a submenu opens it", {}, "fr", false, 0},
        {"Greyed mnemonic is not chosen", {}, "fg", false, 0},
    };
    for (const Case& c : cases) {
        // Each script gets a new bar and tracker, so nothing selected or opened by one script
        // carries over to the next.
        MainBar m;
        MenuTracker t(MenuMetrics{}, measure, Size{1920, 1080});
        t.startBar(m.bar, m.items, -1, false);
        // Starting with -1 lights item 0 although it is greyed, which is why the scripts need one
        // Right to reach File.
        EXPECT_EQ(t.barHot(), 0) << c.name;
        for (std::uint32_t k : c.keys) t.key(k);
        for (const char* p = c.chars; *p; ++p) t.character(*p);
        EXPECT_EQ(t.done(), c.done) << c.name;
        EXPECT_EQ(t.chosen(), c.chosen) << c.name;
    }
}

TEST(MenuTracker, PointerOpensSubmenusAndGreyedItemsCannotBeChosen) {
    MainBar m;
    MenuTracker t(MenuMetrics{}, measure, Size{1920, 1080});
    // Starting with an item index instead of -1 opens that popup at once, so File is already on
    // the stack.
    t.startBar(m.bar, m.items, 1, false);
    ASSERT_EQ(t.levels().size(), 1u);
    t.pointerMove(m.itemCentre(t, 0, 2));  // passing over the submenu item opens it
    ASSERT_EQ(t.levels().size(), 2u);
    EXPECT_EQ(t.levels()[1].menu, m.sub);
    // The submenu opens at the right edge of its item, top aligned with it.
    Rect parentItem = offsetRect(t.levels()[0].layout.items[2], t.levels()[0].origin.x, t.levels()[0].origin.y);
    // The submenu overlaps its parent by one frame width, so the two borders coincide.
    EXPECT_EQ(t.levels()[1].origin.x, parentItem.right - MenuMetrics{}.frame);
    t.pointerMove(m.itemCentre(t, 0, 3));  // over the greyed item: the submenu closes
    EXPECT_EQ(t.levels().size(), 1u);
    // A full click on a greyed item neither chooses nor cancels: the menu stays open for the steps
    // that follow.
    t.pointerDown(m.itemCentre(t, 0, 3));
    t.pointerUp(m.itemCentre(t, 0, 3));
    EXPECT_FALSE(t.done());
    t.pointerUp(m.itemCentre(t, 0, 4));  // the separator neither
    EXPECT_FALSE(t.done());
    // Bar item 5 is Mixer, the fifth popup. The move alone replaces File in level 0, with no
    // button press.
    t.pointerMove(MainBar::centre(m.items[5]));  // sliding along the bar switches popups
    EXPECT_EQ(t.levels()[0].menu, getSubMenu(m.bar, 5));
    t.pointerDown(MainBar::centre(m.items[5]));  // a click on the open title closes
    EXPECT_TRUE(t.done());
    EXPECT_EQ(t.chosen(), 0u);
}

TEST(MenuTracker, PopupAtAPointAsksItsOwnerFirstAndCancelsOutside) {
    MenuH p = createPopupMenu();
    // Breaks fall before items 32 and 64, so 68 items make columns of 32, 32 and 4.
    for (int i = 0; i < 68; ++i)
        appendMenu(p, (i > 0 && i % 32 == 0) ? kMenuBreak : kMenuString, std::uintptr_t(10000 + i),
                   "Track " + std::to_string(i + 1));
    int asked = 0;
    // The position is -1 because this popup does not hang from a bar item.
    MenuTracker t(MenuMetrics{}, measure, Size{1920, 1080}, [&](MenuH menu, int position) {
        ++asked;
        EXPECT_EQ(menu, p);
        EXPECT_EQ(position, -1);
        checkMenuItem(p, 10005, kMenuChecked);  // the owner updates the popup as it opens
    });
    // Only 80 pixels remain below y = 1000, far too few for 32 rows, so the popup must move up to
    // stay on the screen.
    t.startPopup(p, Point{1900, 1000}, kPopupRightAlign | kPopupReturnCommand);
    ASSERT_EQ(t.levels().size(), 1u);
    EXPECT_EQ(asked, 1);
    // The check mark set in the callback shows in the level's items, so the owner must be asked
    // before the tracker reads them from the menu.
    EXPECT_TRUE(t.levels()[0].items[5].checked());
    EXPECT_EQ(t.levels()[0].layout.columnCounts, (std::vector<std::int32_t>{32, 32, 4}));
    Rect r = t.levels()[0].screenRect();
    EXPECT_EQ(r.right, 1900);  // right-aligned at the point
    EXPECT_LE(r.bottom, 1080);
    // Five pixels left of the popup is outside every open level, so the press ends the session
    // with nothing chosen.
    t.pointerDown(Point{r.left - 5, r.top});
    EXPECT_TRUE(t.done());
    EXPECT_EQ(t.chosen(), 0u);
    destroyMenu(p);
}

}  // namespace
