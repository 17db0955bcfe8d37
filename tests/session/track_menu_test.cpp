// The track header's popup: its items, labels and states for each kind of
// track and engine state, and what each command reaches.
#include "mt_edit_fixture.h"

#include "app/preferences.h"
#include "mixer/automation.h"
#include "platform/ui/menu.h"

namespace {

// The tests build the popup for a track row, flatten it into plain items and compare text, command
// id, and grey and check state with what the track and engine state call for. Command ids are a
// base plus an index, such as 14100 plus the layer or 14200 plus the texture, and
// RunTrackMenuCommand turns them back into edits. A built menu belongs to the caller, who destroys
// it after reading. Engine state and track switches are globals, so tests that change them put
// them back.
struct Item {
    std::string text;
    std::uint32_t id;
    bool grayed, checked, submenu;
};

// Separators are left out, so positions in the result count commands and submenus only. The
// submenu handle is reduced to a yes or no; submenuAt fetches the handle itself.
std::vector<Item> itemsOf(plat::MenuH menu) {
    std::vector<Item> out;
    for (const plat::MenuItemInfo& i : plat::menuItems(menu))
        if (!i.separator()) out.push_back({i.text, i.id, i.grayed(), i.checked(), i.submenu != 0});
    return out;
}

// The text must match in full. The result is 0 when no item matches or when the matching item has
// no submenu.
plat::MenuH submenuAt(plat::MenuH menu, const char* text) {
    for (const plat::MenuItemInfo& i : plat::menuItems(menu))
        if (i.text == text) return i.submenu;
    return 0;
}

}  // namespace

TEST_F(MtEditTest, TrackMenuListsEveryItemWithLayerMarksAndChecks) {
    ASSERT_EQ(add(3, 0, region(0, 1000)), 0);
    // Automation alone marks a layer as used: layer index 2 has no entries, yet its label below
    // reads "Layer 3 <>". Layer index 0 earns its mark through the entry added above.
    ASSERT_EQ(AppendAutomationEntry(2, 3, 500, 0, 106, 300, 0, 400, 1), 0);
    // The current layer is switched only after the entry was added, so the entry sits on a
    // background layer and the current layer is empty.
    trackLayer[3] = 1;
    // The texture is set for layer 1, the current one, because the menu checks the texture of the
    // layer being shown.
    entryTextures[1][3] = 7;
    trackDisabled[3] = 1;
    prefs.removeSilenceGate[0] = 5;
    prefs.removeSilenceGate[1] = 64;
    prefs.removeSilenceGate[2] = 240;
    const plat::MenuH menu = BuildTrackMenu(3);
    ASSERT_NE(menu, 0u);
    const std::vector<Item> items = itemsOf(menu);
    const std::vector<std::string> texts = {
        "Set MT-Entry Texture",
        "Copy Track (Or Marked Area) To",
        "Copy Selected MT-Entries To",
        "Copy Texture To",
        "Copy All (Or Marked) Automation To",
        "Clear All Entries On Current Layer",
        "Clear All Entries On All Background Layers",
        "Clear All Entries On All Layers",
        "Clear All (Or Marked) SoftEdges On Current Layer",
        "Clear All (Or Marked) SoftEdges On All Layers",
        "Slip Track To Cursor On Current Layer (Marked Area)",
        "Slip Track To Cursor On All Layers (Marked Area)",
        "Remove Silence From Track (Or Marked Area) - Automatic",
        "Remove Silence From Track (Or Marked Area) - Split/Mark",
        "Set Defaults From HotChan Gate [-",
        "Disable Track",
        "Enable Track FX Auto Bypass",
        "Layer 1 <>",
        "Layer 2",
        "Layer 3 <>",
        "Layer 4",
    };
    ASSERT_EQ(items.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Only the beginning is compared, because the gate item continues with values taken from
        // the preferences. Its full text is checked separately below.
        EXPECT_EQ(items[i].text.substr(0, texts[i].size()), texts[i]) << i;
        EXPECT_FALSE(items[i].grayed) << texts[i];
    }
    // Attack step 5 is 5 ms, release step 64 is 1 s, threshold 240 is -20 dB.
    EXPECT_EQ(items[14].text, "Set Defaults From HotChan Gate [-0.005 sec Att, 1.000 sec Rel, -20.00 db Thrsh]");
    EXPECT_EQ(items[15].id, 14670u);
    EXPECT_TRUE(items[15].checked) << "the track is disabled";
    EXPECT_FALSE(items[16].checked);
    // The four layer items follow the 17 other entries, so they start at index 17. Only the
    // current layer, index 1, carries a check.
    for (std::int32_t layer = 0; layer < 4; ++layer) {
        EXPECT_EQ(items[17 + layer].id, 14100u + layer);
        EXPECT_EQ(items[17 + layer].checked, layer == 1) << layer;
    }
    // Each layer submenu greys the current layer and carries the same labels.
    struct Sub {
        const char* text;
        std::uint32_t first;
    } subs[] = {{"Copy Track (Or Marked Area) To", 14300},
                {"Copy Selected MT-Entries To", 14400},
                {"Copy Texture To", 14500},
                {"Copy All (Or Marked) Automation To", 14600}};
    for (const Sub& s : subs) {
        const std::vector<Item> layers = itemsOf(submenuAt(menu, s.text));
        ASSERT_EQ(layers.size(), 4u) << s.text;
        for (std::int32_t layer = 0; layer < 4; ++layer) {
            EXPECT_EQ(layers[layer].id, s.first + layer) << s.text;
            // Copying a layer onto itself would do nothing, so the current layer is the one greyed
            // in each submenu.
            EXPECT_EQ(layers[layer].grayed, layer == 1) << s.text << " " << layer;
            EXPECT_EQ(layers[layer].text, items[17 + layer].text) << s.text;
        }
    }
    // Twenty textures behind four separators, the bar gone from the names.
    const plat::MenuH textures = submenuAt(menu, "Set MT-Entry Texture");
    const std::vector<Item> named = itemsOf(textures);
    ASSERT_EQ(named.size(), 20u);
    // Twenty names and four separators make 24 raw entries; itemsOf has dropped the separators
    // from the named list.
    EXPECT_EQ(plat::menuItems(textures).size(), 24u);
    EXPECT_EQ(named[0].text, "[Texture 00]\t- Teal Leather");
    EXPECT_EQ(named[4].text, "[Texture 04]\t- Gold Brushed Metal");
    EXPECT_EQ(named[19].text, "[Texture 19]\t- Purple Wood");
    for (std::int32_t t = 0; t < 20; ++t) {
        EXPECT_EQ(named[t].id, 14200u + t);
        EXPECT_EQ(named[t].checked, t == 7) << t;
    }
    plat::destroyMenu(menu);
}

TEST_F(MtEditTest, TrackMenuGreysWhatATrackOfItsKindOrARunningEngineCannotDo) {
    struct Case {
        const char* what;
        std::int32_t row;
        bool running;
        std::vector<std::string> grayed;
    };
    // On a track that is not an input track, seven of the 21 items stay enabled: the automation
    // copy, the two slips and the four layer choices.
    const std::vector<std::string> inputOnly = {
        "Set MT-Entry Texture", "Copy Track (Or Marked Area) To", "Copy Selected MT-Entries To", "Copy Texture To",
        "Clear All Entries On Current Layer", "Clear All Entries On All Background Layers",
        "Clear All Entries On All Layers", "Clear All (Or Marked) SoftEdges On Current Layer",
        "Clear All (Or Marked) SoftEdges On All Layers", "Remove Silence From Track (Or Marked Area) - Automatic",
        "Remove Silence From Track (Or Marked Area) - Split/Mark", "Set Defaults From HotChan Gate", "Disable Track",
        "Enable Track FX Auto Bypass"};
    // While the engine runs, the items that clear, slip, remove silence, change the gate defaults
    // or disable the track are greyed. Copying, textures, the effects bypass switch and the layer
    // choices stay open.
    const std::vector<std::string> whileRunning = {
        "Clear All Entries On Current Layer", "Clear All Entries On All Background Layers",
        "Clear All Entries On All Layers", "Clear All (Or Marked) SoftEdges On Current Layer",
        "Clear All (Or Marked) SoftEdges On All Layers", "Slip Track To Cursor On Current Layer (Marked Area)",
        "Slip Track To Cursor On All Layers (Marked Area)", "Remove Silence From Track (Or Marked Area) - Automatic",
        "Remove Silence From Track (Or Marked Area) - Split/Mark", "Set Defaults From HotChan Gate", "Disable Track"};
    const Case cases[] = {
        {"an output track", 54, false, inputOnly},
        {"an aux return", 50, false, inputOnly},
        {"an input track while playing", 0, true, whileRunning},
    };
    for (const Case& c : cases) {
        // The running flag and the state are set together, so that the menu sees a consistent
        // engine.
        engineRunning.store(c.running ? 1 : 0);
        engineState.store(c.running ? kEngineMtPlay : kEngineIdle);
        const plat::MenuH menu = BuildTrackMenu(c.row);
        ASSERT_NE(menu, 0u) << c.what;
        for (const Item& i : itemsOf(menu)) {
            bool expected = false;
            // Matches by prefix, since the gate item ends in its current values. An item matching
            // no listed prefix must be enabled, so an item greyed by mistake fails as well.
            for (const std::string& g : c.grayed) expected = expected || i.text.rfind(g, 0) == 0;
            EXPECT_EQ(i.grayed, expected) << c.what << ": " << i.text;
        }
        plat::destroyMenu(menu);
    }
    // Both are process-wide, and a later test would otherwise start with a running engine.
    engineRunning.store(0);
    engineState.store(kEngineIdle);
    // FindTrackRow turns the track number into the row that BuildTrackMenu expects. A result of 0
    // means that no menu was built, so there is nothing to destroy.
    EXPECT_EQ(BuildTrackMenu(FindTrackRow(kVideoTrackNumber)), 0u) << "the video track has its own menu";
    EXPECT_EQ(BuildTrackMenu(FindTrackRow(kControlTrackNumber)), 0u);
}

TEST_F(MtEditTest, TrackMenuCommandsReachTheirTrackAndLayer) {
    const std::int32_t r = region(0, 1000);
    // One entry on row 2 of each layer, so that every clear command below shows exactly which
    // layers it reached.
    for (std::int32_t layer = 0; layer < 4; ++layer)
        ASSERT_EQ(AddMtEntry(layer, 2, 0, r, 0, 0, 0, -1, -1, -1, -1, -1, 1), 0);
    hotTrack.hotRow = 2;
    // 14100 + 2 chooses layer index 2. The commands that follow work on that layer, so this one
    // has to come first.
    RunTrackMenuCommand(2, 14102);
    EXPECT_EQ(trackLayer[2], 2u);
    // 14200 + 5 sets texture 5 on the current layer only; layer 0 still reads 0.
    RunTrackMenuCommand(2, 14205);
    EXPECT_EQ(TrackTexture(2, 2), 5) << "the current layer's texture";
    EXPECT_EQ(TrackTexture(0, 2), 0);
    RunTrackMenuCommand(2, 14500);
    EXPECT_EQ(TrackTexture(0, 2), 5) << "copied to layer 1";
    // Clears the background layers, which leaves only the entry on layer 2. The next copy to layer
    // 0 therefore lands on an empty list.
    RunTrackMenuCommand(2, 14652);
    for (std::int32_t layer = 0; layer < 4; ++layer) EXPECT_EQ(mtEntryCount[layer][2], layer == 2 ? 1 : 0) << layer;
    RunTrackMenuCommand(2, 14300);
    EXPECT_EQ(spans(2, 0), spans(2, 2)) << "the current layer copied to layer 1";
    // Clears the current layer alone; the copy just made on layer 0 survives.
    RunTrackMenuCommand(2, 14650);
    EXPECT_EQ(mtEntryCount[2][2], 0);
    EXPECT_EQ(mtEntryCount[0][2], 1);
    RunTrackMenuCommand(2, 14670);
    RunTrackMenuCommand(2, 14672);
    EXPECT_EQ(trackDisabled[2], 1);
    EXPECT_EQ(trackFxAutoBypass[2], 1);
    EXPECT_EQ(trackDisabled[3], 0);
    // An id of 0 must change nothing: the copy on layer 0 is still there for the next command to
    // clear.
    RunTrackMenuCommand(2, 0);  // dismissed
    // Clears all layers, including layer 0, which is not the current one.
    RunTrackMenuCommand(2, 14654);
    EXPECT_EQ(mtEntryCount[0][2], 0);
    trackDisabled[2] = trackFxAutoBypass[2] = 0;
}
