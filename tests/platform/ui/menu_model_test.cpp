/*
 * Builds small menu trees through handles and checks how items are found, changed and freed, then
 * checks how item lists become popup rectangles. An item is addressed by command id, which
 * searches down through submenus, or by position, which counts within one menu. Destroying a menu
 * frees the popups attached to it, while a popup removed from its parent has to be destroyed
 * separately. The layout tests use plain item values and a fixed text width, so they need no menu
 * handle, window or font.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/handles.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"

namespace {

using namespace plat;

// A bar with File (two commands, a separator, a checked submenu item) and Edit.
struct TwoMenuBar {
    MenuH bar = createMenu();
    MenuH file = createPopupMenu();
    MenuH sub = createPopupMenu();
    MenuH edit = createPopupMenu();
    // The handle of a popup takes the place of the command id when it is attached. The greyed
    // command comes first on the bar, so File is at position 1 and Edit at 2; within File the
    // submenu is at 2 and Exit at 3.
    TwoMenuBar() {
        appendMenu(sub, kMenuString, 40070, "11025");
        appendMenu(sub, kMenuChecked, 40071, "22050");
        appendMenu(file, kMenuString, 40002, "&Open Session");
        appendMenu(file, kMenuSeparator, 0, "");
        appendMenu(file, kMenuPopup, sub, "SampleRate");
        appendMenu(file, kMenuGrayed, 40001, "E&xit");
        appendMenu(edit, kMenuString, 40125, "&Undo EDL\t{Ctrl - <}");
        appendMenu(bar, kMenuGrayed, 40357, "[QDV - &Link]");
        appendMenu(bar, kMenuPopup, file, "&File");
        appendMenu(bar, kMenuPopup, edit, "&Edit");
    }
    // Freeing the bar takes File and Edit with it, and the submenu through File, so none of them
    // may be destroyed separately while attached.
    ~TwoMenuBar() { destroyMenu(bar); }
};

TEST(MenuModel, CommandIdsAreFoundThroughTheWholeTree) {
    TwoMenuBar m;
    struct Case {
        std::uint32_t id;
        std::uint32_t checkedBefore;  // previous state returned by checkMenuItem
    };
    // Item 40357 is greyed, yet its previous state is 0: checkMenuItem reports the check bit
    // alone. Only 40071 starts out checked.
    const Case cases[] = {{40071, kMenuChecked}, {40070, kMenuUnchecked}, {40125, kMenuUnchecked}, {40357, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(checkMenuItem(m.bar, c.id, kMenuChecked), c.checkedBefore) << c.id;
        EXPECT_EQ(getMenuState(m.bar, c.id, kMenuByCommand) & kMenuChecked, kMenuChecked) << c.id;
    }
    EXPECT_EQ(checkMenuItem(m.bar, 49999, kMenuChecked), kMenuNoItem);
    // The return value is the state before the call, so this reports greyed and the next call
    // reports enabled. That next call also greys the item again for the check by position.
    EXPECT_EQ(enableMenuItem(m.bar, 40001, kMenuEnabled), kMenuGrayed);
    EXPECT_EQ(enableMenuItem(m.bar, 40001, kMenuGrayed), kMenuEnabled);
    EXPECT_EQ(getMenuState(m.file, 3, kMenuByPosition) & kMenuGrayed, kMenuGrayed);

    MenuH holder = kNoHandle;
    int position = -1;
    // The search starts at the bar and goes through File into the submenu. It reports the menu
    // that directly holds the item and the position in that menu, not a position on the bar.
    ASSERT_TRUE(findMenuCommand(m.bar, 40070, holder, position));
    EXPECT_EQ(holder, m.sub);
    EXPECT_EQ(position, 0);
}

TEST(MenuModel, QueriesByPositionAndSubmenuState) {
    TwoMenuBar m;
    EXPECT_EQ(getMenuItemCount(m.bar), 3);
    EXPECT_EQ(getMenuItemId(m.bar, 0), 40357u);
    EXPECT_EQ(getMenuItemId(m.bar, 1), kMenuNoItem);  // a submenu has no command id
    // A position past the end gives the same result as a submenu item, so kMenuNoItem alone does
    // not tell the two apart.
    EXPECT_EQ(getMenuItemId(m.bar, 7), kMenuNoItem);
    EXPECT_EQ(getSubMenu(m.bar, 1), m.file);
    EXPECT_EQ(getSubMenu(m.file, 2), m.sub);
    EXPECT_EQ(getSubMenu(m.bar, 0), kNoHandle);
    // A submenu item's state carries the submenu's item count in its high byte.
    EXPECT_EQ(getMenuState(m.file, 2, kMenuByPosition) >> 8, 2u);
    EXPECT_EQ(getMenuState(m.file, 1, kMenuByPosition) & kMenuSeparator, kMenuSeparator);

    char small[6];
    // Six bytes hold five characters and the terminator. The text is cut to fit and the result
    // counts the characters without the terminator.
    EXPECT_EQ(getMenuString(m.file, 40002, small, sizeof small, kMenuByCommand), 5);
    EXPECT_STREQ(small, "&Open");
    EXPECT_EQ(getMenuText(m.edit, 0, kMenuByPosition), "&Undo EDL\t{Ctrl - <}");
    EXPECT_EQ(getMenuText(m.edit, 5, kMenuByPosition), "");
    // A value that is no menu handle gives -1, which keeps it distinct from an empty menu with 0
    // items.
    EXPECT_EQ(getMenuItemCount(0x12345), -1);
}

TEST(MenuModel, InsertModifyDeleteKeepTheOrderAndFreeSubmenus) {
    // Taken before the bar exists and compared after the inner block has destroyed it, so a
    // submenu left alive by any of the edits would show as a higher count.
    std::size_t before = liveHandleCount();
    {
        TwoMenuBar m;
        // Insert before a command that lives in a submenu lands in that submenu.
        ASSERT_TRUE(insertMenu(m.bar, 40071, kMenuString, 40072, "32000"));
        // The submenu had two items. The new one takes position 1, where 40071 was, and 40071
        // moves to 2.
        EXPECT_EQ(getMenuItemCount(m.sub), 3);
        EXPECT_EQ(getMenuItemId(m.sub, 1), 40072u);
        ASSERT_TRUE(insertMenu(m.edit, 0, kMenuByPosition | kMenuString, 40126, "&Redo"));
        EXPECT_EQ(getMenuItemId(m.edit, 0), 40126u);
        // A position past the end appends: with Redo and Undo at 0 and 1, the new item lands at 2.
        ASSERT_TRUE(insertMenu(m.edit, 99, kMenuByPosition | kMenuString, 40127, "Last"));
        EXPECT_EQ(getMenuItemId(m.edit, 2), 40127u);

        // No item has the id 40081 yet, so this fails. The next call gives that id to the item
        // that was 40070.
        ASSERT_TRUE(modifyMenu(m.bar, 40081, kMenuByCommand, 40081, "x") == false);
        // The item is found from the bar by its old id and replaced where it stands. Id, text and
        // check state all change, but it stays at position 0 of the submenu.
        ASSERT_TRUE(modifyMenu(m.bar, 40070, kMenuByCommand | kMenuChecked, 40081, "Custom: 12345"));
        EXPECT_EQ(getMenuText(m.sub, 0, kMenuByPosition), "Custom: 12345");
        EXPECT_EQ(getMenuState(m.sub, 40081, kMenuByCommand) & kMenuChecked, kMenuChecked);

        // removeMenu keeps the submenu alive, deleteMenu frees it.
        MenuH kept = getSubMenu(m.bar, 2);
        ASSERT_TRUE(removeMenu(m.bar, 2, kMenuByPosition));
        EXPECT_TRUE(isMenu(kept));
        // Position 1 is File, and its submenu is freed along with it. Only the greyed command is
        // left on the bar.
        ASSERT_TRUE(deleteMenu(m.bar, 1, kMenuByPosition));
        EXPECT_FALSE(isMenu(m.file));
        EXPECT_FALSE(isMenu(m.sub));
        EXPECT_EQ(getMenuItemCount(m.bar), 1);
        // Open Session went with File, so its id is no longer found from the bar.
        EXPECT_FALSE(deleteMenu(m.bar, 40002, kMenuByCommand));
        // Once removed, Edit no longer belongs to the bar. Without this call its handle would
        // outlive the block and the count would not match.
        destroyMenu(kept);
    }
    EXPECT_EQ(liveHandleCount(), before);
}

TEST(MenuModel, OneDefaultItemPerMenu) {
    MenuH p = createPopupMenu();
    for (std::uint32_t i = 0; i < 5; ++i) appendMenu(p, kMenuString, 10000 + i, std::to_string(i));
    EXPECT_EQ(getMenuDefaultItem(p, false), kMenuNoItem);
    ASSERT_TRUE(setMenuDefaultItem(p, 10003, false));
    // The first call names the item by id and this one by position. Setting position 1 must clear
    // the mark on position 3, since a menu has at most one default item.
    ASSERT_TRUE(setMenuDefaultItem(p, 1, true));
    EXPECT_EQ(getMenuDefaultItem(p, false), 10001u);
    EXPECT_EQ(getMenuDefaultItem(p, true), 1u);
    EXPECT_FALSE(menuItems(p)[3].isDefault());
    // Five items give positions 0 to 4, so 9 is refused.
    EXPECT_FALSE(setMenuDefaultItem(p, 9, true));
    // Passing kMenuNoItem clears the default and counts as success.
    ASSERT_TRUE(setMenuDefaultItem(p, kMenuNoItem, true));
    EXPECT_EQ(getMenuDefaultItem(p, true), kMenuNoItem);
    destroyMenu(p);
}

TEST(MenuModel, TextSplitsIntoLabelShortcutAndMnemonic) {
    struct Case {
        const char* text;
        const char* label;
        const char* shortcut;
        // Counts in the label, after the ampersands are taken out; -1 if there is no mnemonic.
        int index;
        char mnemonic;
    };
    // The tab separates label and shortcut and is dropped, but spaces after it are kept. A double
    // ampersand stands for one literal '&' and marks nothing, and a single one at the end
    // disappears. The mnemonic is given in lower case, so "&Open" yields 'o' at index 0.
    const Case cases[] = {
        {"&Open Session", "Open Session", "", 0, 'o'},
        {"E&xit", "Exit", "", 1, 'x'},
        {"&Undo EDL\t{Ctrl - <}", "Undo EDL", "{Ctrl - <}", 0, 'u'},
        {"Fx && Mix", "Fx & Mix", "", -1, 0},
        {"Plain", "Plain", "", -1, 0},
        {"Sequential Append Format\t  {001}", "Sequential Append Format", "  {001}", -1, 0},
        {"trailing&", "trailing", "", -1, 0},
    };
    for (const Case& c : cases) {
        MenuText t = parseMenuText(c.text);
        EXPECT_EQ(t.label, c.label) << c.text;
        EXPECT_EQ(t.shortcut, c.shortcut) << c.text;
        EXPECT_EQ(t.mnemonicIndex, c.index) << c.text;
        EXPECT_EQ(t.mnemonic, c.mnemonic) << c.text;
    }
}

// Every character 7 pixels wide, so widths are easy to check by hand.
std::int32_t fixedMeasure(std::string_view s, bool bold) { return std::int32_t(s.size()) * 7 + (bold ? 1 : 0); }

TEST(MenuLayout, BreakBitsMakeColumns) {
    struct Case {
        int items;
        int every;  // a break before every n-th item
        std::vector<std::int32_t> columns;
    };
    // With a break every 32 items, 66 items break at 32 and 64, giving 32, 32 and 2; 243 items
    // fill seven columns, 224 in all, and leave 19. Thirty items with a break every 30 stay in one
    // column, since item 30 does not exist.
    const Case cases[] = {
        {68, 32, {32, 32, 4}}, {66, 32, {32, 32, 2}}, {243, 32, {32, 32, 32, 32, 32, 32, 32, 19}},
        {30, 30, {30}},        {31, 30, {30, 1}},     {0, 32, {}},
    };
    for (const Case& c : cases) {
        std::vector<MenuItemInfo> items;
        for (int i = 0; i < c.items; ++i) {
            MenuItemInfo it;
            it.id = std::uint32_t(10000 + i);
            // Item 0 is left out because 0 % every is 0 and would put a break before the first
            // item.
            it.flags = (i > 0 && i % c.every == 0) ? kMenuBreak : 0;
            it.text = "Item " + std::to_string(i);
            items.push_back(it);
        }
        MenuMetrics metrics;
        PopupLayout l = layoutPopup(items, metrics, fixedMeasure);
        EXPECT_EQ(l.columnCounts, c.columns) << c.items;
        if (c.items == 68) {
            // Item 32 starts the second column at the top, right of the first.
            EXPECT_EQ(l.items[32].top, metrics.frame);
            EXPECT_EQ(l.items[32].left, l.items[31].right);
            // The tallest column sets the height, here 32 rows with a frame above and below.
            EXPECT_EQ(l.size.cy, 32 * metrics.itemHeight + 2 * metrics.frame);
            EXPECT_EQ(l.columnOf[67], 2);
        }
    }
}

TEST(MenuLayout, ColumnWidthHoldsLabelShortcutAndSeparators) {
    std::vector<MenuItemInfo> items(3);
    items[0].text = "&Undo EDL\t{Ctrl - <}";  // label 8 chars, shortcut 10 chars
    items[1].flags = kMenuSeparator;
    items[2].text = "Recover EDL &Last Undo";  // label 21 chars
    items[2].flags = kMenuDefault;
    MenuMetrics m;
    PopupLayout l = layoutPopup(items, m, fixedMeasure);
    // The widest label and the widest shortcut add up although they come from different rows: 21 *
    // 7 + 1 = 148 from the bold default item and 10 * 7 = 70 from the first one.
    std::int32_t width = m.checkGutter + (21 * 7 + 1) + m.shortcutGap + 10 * 7 + m.arrowGutter;
    EXPECT_EQ(l.items[0].width(), width);
    EXPECT_EQ(l.items[1].height(), m.separatorHeight);
    EXPECT_EQ(l.size, (Size{width + 2 * m.frame, 2 * m.itemHeight + m.separatorHeight + 2 * m.frame}));
    // Shortcuts of one column share a left edge, placed after the widest label and the gap, so the
    // short label in row 0 does not pull its shortcut to the left.
    EXPECT_EQ(l.shortcutX[0], m.frame + m.checkGutter + 21 * 7 + 1 + m.shortcutGap);
    EXPECT_EQ(itemAtPoint(l.items, {l.items[2].left + 1, l.items[2].top}), 2);
    // The corner belongs to the popup's frame and not to an item.
    EXPECT_EQ(itemAtPoint(l.items, {0, 0}), -1);
}

TEST(MenuLayout, PopupPlacementFollowsAlignmentAndStaysOnScreen) {
    const Size screen{1920, 1080};
    const Size popup{200, 300};
    struct Case {
        Point at;
        std::uint32_t flags;
        Point expect;
    };
    // Right alignment gives 500 - 200 = 300; centre with bottom gives 500 - 100 = 400 and 400 -
    // 300 = 100. At x = 1850 the popup would end at 2050, past 1920, so it moves to 1850 - 200 =
    // 1650. Right-aligned at 100 it would start at -100 and is held at 0.
    const Case cases[] = {
        {{500, 400}, kPopupLeftAlign, {500, 400}},
        {{500, 400}, kPopupRightAlign, {300, 400}},
        {{500, 400}, kPopupCenterAlign | kPopupBottomAlign, {400, 100}},
        {{1850, 400}, kPopupLeftAlign, {1650, 400}},  // flips left of the point
        {{500, 1000}, kPopupLeftAlign, {500, 700}},   // flips above the point
        {{100, 400}, kPopupRightAlign, {0, 400}},     // never off the left edge
    };
    for (const Case& c : cases) EXPECT_EQ(placePopup(popup, c.at, c.flags, screen), c.expect) << c.at.x;
}

TEST(MenuLayout, KeyboardStepsSkipSeparatorsAndWrap) {
    std::vector<MenuItemInfo> items(4);
    items[1].flags = kMenuSeparator;
    items[3].flags = kMenuGrayed;  // greyed items can be reached, not chosen
    struct Case {
        int from, step, expect;
    };
    // From -1, nothing selected, a step forward gives the first item and a step back the last.
    // From 0 the separator at 1 is skipped to reach 2, and from 3 the search wraps to 0.
    const Case cases[] = {{-1, 1, 0}, {-1, -1, 3}, {0, 1, 2}, {2, -1, 0}, {3, 1, 0}, {0, -1, 3}};
    for (const Case& c : cases) EXPECT_EQ(nextSelectableItem(items, c.from, c.step), c.expect) << c.from;
    // With nothing but separators the search has to stop after going round once and report -1
    // instead of running on.
    std::vector<MenuItemInfo> none(2);
    none[0].flags = none[1].flags = kMenuSeparator;
    EXPECT_EQ(nextSelectableItem(none, -1, 1), -1);
}

}  // namespace
