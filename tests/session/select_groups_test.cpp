// Select groups recalled, added to and cleared; region groups cleared and
// shown in their menu.
#include "mt_edit_fixture.h"

#include "platform/ui/menu.h"

// Every select group is one bit in an entry's selectGroups word, and usedSelectGroupMask says
// which groups hold anything. The test builds group 4, recalls it, recalls it again, adds group 7
// with Shift latched and then clears group 4. Each step starts from the selection the step before
// left, so the order of the calls matters.
TEST_F(MtEditTest, RecallingASelectGroupSelectsItsEntriesOnce) {
    const std::int32_t r = region(0, 1000);
    for (std::uint32_t at : {0u, 2000u, 4000u}) ASSERT_EQ(add(0, at, r), 0);
    ASSERT_EQ(add(3, 1000, r), 0);
    selectMode = 1;
    entry(0, 1).selected = entry(3, 0).selected = 1;
    AddSelectedToSelectGroup(4);
    EXPECT_EQ(usedSelectGroupMask, 1u << 4);
    EXPECT_EQ(entry(0, 1).selectGroups, 1u << 4);
    DeselectAllMtEntries(0);
    entry(0, 0).selected = 1;
    // Without Shift the rest is deselected; recalled again nothing happens, also with Shift.
    RecallSelectGroup(4);
    EXPECT_EQ(selectedWords(0), (std::vector<std::int32_t>{0, 1, 0}));
    EXPECT_EQ(selectedWords(3), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(keyEntryStart, 2000u) << "the first entry found is the key";
    EXPECT_EQ(keyEntryRow, 0);
    EXPECT_EQ(currentSelectGroup, 4);
    entry(0, 1).selected = 0;
    latchedShift = 1;
    RecallSelectGroup(4);
    EXPECT_EQ(entry(0, 1).selected, 0) << "the same group twice does nothing";
    // With Shift another group adds to the selection.
    entry(0, 2).selected = 1;
    // Entry (3, 0) is still selected from the first recall, so it joins group 7 together with (0,
    // 2) and now carries bits 4 and 7. The check after ClearSelectGroup(4) relies on this.
    AddSelectedToSelectGroup(7);
    DeselectAllMtEntries(0);
    entry(0, 0).selected = 1;
    latchedShift = 1;
    RecallSelectGroup(7);
    EXPECT_EQ(selectedWords(0), (std::vector<std::int32_t>{1, 0, 1}));
    latchedShift = 0;
    ClearSelectGroup(4);
    EXPECT_EQ(usedSelectGroupMask & (1u << 4), 0u);
    EXPECT_EQ(entry(3, 0).selectGroups, 1u << 7) << "only group 4's bit goes";
    // Outside Select Mode the group operations refuse.
    selectMode = 0;
    // Drops earlier dialog requests, so that the refusal is the only text messages() can return.
    plat::takeDialogRequests();
    RecallSelectGroup(7);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Select Mode Is Not Currently Active!"}));
}

TEST_F(MtEditTest, AllGroupsClearsEveryBitAndShowsAllRegions) {
    const std::int32_t shownAll = region(0, 100);
    SelectRegionGroup(2);
    // A region takes the bit of the group shown when it is made, counted from bit 0: group 2 gives
    // 1u << 1. With all regions shown it gets bit 31 instead.
    const std::int32_t inTwo = region(0, 100);
    EXPECT_EQ(regionTable[shownAll].groupMask, 1u << 31);
    EXPECT_EQ(regionTable[inTwo].groupMask, 1u << 1);
    ClearRegionGroup(0);
    EXPECT_EQ(regionTable[shownAll].groupMask, 0u);
    EXPECT_EQ(regionTable[inTwo].groupMask, 0u);
    EXPECT_EQ(currentRegionGroup, 0);
    EXPECT_EQ(FindRegionListLine(inTwo) >= 0 && FindRegionListLine(shownAll) >= 0, true);
}

TEST_F(MtEditTest, RegionGroupMenuGreysOnlyUnnamedEmptyGroups) {
    const std::int32_t r = region(0, 100);
    selectInList(r);
    AddSelectedToRegionGroup(5);
    std::snprintf(regionGroupNames[9], sizeof regionGroupNames[9], "%s", "Drums");
    UpdateUsedRegionGroupMask();
    const plat::MenuH menu = BuildRegionGroupMenu();
    // Menu ids are 15000 plus the group number, with 15000 itself for All Regions.
    auto grey = [&](std::uint32_t id) { return (plat::getMenuState(menu, id, 0) & plat::kMenuGrayed) != 0; };
    EXPECT_FALSE(grey(15005)) << "holds a region";
    EXPECT_FALSE(grey(15009)) << "named, though empty";
    EXPECT_TRUE(grey(15010)) << "unnamed and empty";
    EXPECT_EQ(plat::getMenuText(menu, 15009, 0), "[Group 09] - Drums");
    EXPECT_NE(plat::getMenuState(menu, 15000, 0) & plat::kMenuChecked, 0u) << "All Regions is shown";
    plat::destroyMenu(menu);
    // regionGroupNames is global, so the name is taken out again before another test can meet it.
    regionGroupNames[9][0] = '\0';
}
