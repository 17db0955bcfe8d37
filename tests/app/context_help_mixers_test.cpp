// The mixer views' zone help over their real zone tables: strips found as the
// mixers' own click handling finds them, texts and topics by channel kind and
// parameter, and the number band and title strip of each view.
#include <gtest/gtest.h>

#include <string>

#include "app/context_help.h"
#include "app/input_state.h"
#include "app/skin_drawing.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "tests/app/context_help_checks.h"


namespace {

using help_test::expectFrame;
using help_test::expectZone;
using help_test::shownTitle;

// Stands in each view's hwnd. Only three names are taken over from help_test, so this constant
// does not clash with the one of the same name there.
constexpr plat::WindowH kView = 0x7FFF0100u;

// The first row of a table for a kind and parameter (and handler, unless -2).
const MixerZone* findZone(const MixerZone* table, std::int32_t capacity, std::int32_t kind, std::int32_t param,
                          std::int32_t handler = -2) {
    // The table ends at its capacity or at the first row of kind -1, whichever comes first. The
    // wildcard for the handler is separate from param, where -1 is a real value that the tests
    // look up.
    for (std::int32_t i = 0; i < capacity && table[i].kind != -1; ++i) {
        const MixerZone& z = table[i];
        if (z.kind == kind && z.param == param && (handler == -2 || z.handler == handler)) return &z;
    }
    return nullptr;
}

// The first row under the zone's middle: the one the help must report.
const MixerZone* firstUnder(const MixerZone* table, std::int32_t capacity, std::int32_t kind, std::int32_t x,
                            std::int32_t y) {
    for (std::int32_t i = 0; i < capacity && table[i].kind != -1; ++i) {
        const MixerZone& z = table[i];
        // All four edges belong to the zone, so two zones that share an edge both match there and
        // the earlier row wins.
        if (z.kind == kind && x >= z.left && x <= z.right && y >= z.top && y <= z.bottom) return &z;
    }
    return nullptr;
}

// Gives the four views one common geometry, so the expected frames can be worked out by hand:
// strips start at (10, 60) under a 20-pixel title strip, Full strips are 40 wide and Zoom strips
// 90, with eight shown and no scrolling.
class MixerZones : public ::testing::Test {
protected:
    void SetUp() override {
        savedTitle_ = titleBarHeight;
        savedFull_ = fullMixerStripWidth;
        savedZoom_ = zoomMixerStripWidth;
        // Saves the channel order and makes it the identity, so a strip's position and its channel
        // are the same number. The expected hitStrip and hitChannel values rely on this.
        for (std::int32_t i = 0; i < kMixerChannels; ++i) savedOrder_[i] = mixerChannelOrder[i], mixerChannelOrder[i] = i;
        titleBarHeight = 20;
        fullMixerStripWidth = 40;
        zoomMixerStripWidth = 90;
        contextHelp = ContextHelpState{};
        contextHelp.helpMode = 3;
        for (MixerViewState* v : {&fullMixerView, &zoomMixerView, &explodedMixerView, &wideMixerView}) {
            v->hwnd = kView;
            v->stripOriginX = 10;
            v->stripOriginY = 60;
            v->scrollY = 0;
            v->firstStrip = 0;
            v->stripCount = 8;
            // The close zone starts where the title bar ends, at 900, so a point at 905 is in the
            // first and one at 100 in the second.
            v->closeRect = {900, 0, 920, 20};
            v->titleBarRect = {0, 0, 900, 20};
            v->clientRect = {0, 0, 920, 700};
        }
    }
    void TearDown() override {
        // The views go back to empty states, while the order, widths and title height return to
        // their saved values.
        for (MixerViewState* v : {&fullMixerView, &zoomMixerView, &explodedMixerView, &wideMixerView})
            *v = MixerViewState{};
        for (std::int32_t i = 0; i < kMixerChannels; ++i) mixerChannelOrder[i] = savedOrder_[i];
        titleBarHeight = savedTitle_;
        fullMixerStripWidth = savedFull_;
        zoomMixerStripWidth = savedZoom_;
        contextHelp = ContextHelpState{};
    }
    // The pointer on a zone's middle in visible strip column of a Full or Zoom view.
    static void pointOnZone(const MixerViewState& v, std::int32_t width, std::int32_t column, const MixerZone& z) {
        // Zone rectangles are relative to their strip, so the strip's own left edge is added. In
        // the Full view a zone from 4 to 24 in column 2 gives 10 + 40 * 2 + 14 = 104.
        mouseX = v.stripOriginX + width * column + (z.left + z.right) / 2;
        mouseY = v.stripOriginY - v.scrollY + (z.top + z.bottom) / 2;
    }
    // The first strip of each kind: inputs from 0, kind 1 from 48 and kind 2 from 54.
    static std::int32_t firstOfKind(std::int32_t kind) { return kind == 0 ? 0 : kind == 1 ? 48 : 54; }

private:
    std::int32_t savedTitle_ = 0, savedFull_ = 0, savedZoom_ = 0;
    std::int32_t savedOrder_[kMixerChannels] = {};
};

TEST_F(MixerZones, FullMixerControlsTakeTheirTopicFromTheChannelKind) {
    struct Case {
        std::int32_t kind, param;
        const char* title;
        const char* topic;
    };
    // One control has a different param for each kind, as solo has 102, 43 and 39, and its topic
    // follows the kind. The label and jump zones lead to the view's own topic instead, and the
    // meters to the mixer menu.
    const Case cases[] = {
        {0, 102, "Full Mixer Solo Switch", "routing_and_signal_flow.htm"},
        {1, 43, "Full Mixer Solo Switch", "return_aux_master_modules.htm"},
        {2, 39, "Full Mixer Solo Switch", "output_modules.htm"},
        {0, 103, "Full Mixer Mute Switch", "routing_and_signal_flow.htm"},
        {2, 40, "Full Mixer Mute Switch", "output_modules.htm"},
        {0, 106, "Full Mixer Fader", "routing_and_signal_flow.htm"},
        {1, 47, "Full Mixer Fader", "return_aux_master_modules.htm"},
        {1, 5, "Full Mixer Aux Master Fader", "return_aux_master_modules.htm"},
        {0, 105, "Full Mixer Label Zone", "full_view_mixer_window.htm"},
        {2, 35, "Full Mixer Label Zone", "full_view_mixer_window.htm"},
        {0, 107, "Full Mixer Meter Zones", "mixer_menu.htm"},
        {0, -1, "Full Mixer Jump Zones", "full_view_mixer_window.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.kind));
        // Looks the rectangle up in the real table, so a moved zone does not break the test, while
        // a removed one is reported and the other cases still run.
        const MixerZone* z = findZone(FullMixerClickZones, kFullZoneCapacity, c.kind, c.param);
        if (z == nullptr) {
            ADD_FAILURE() << "the Full mixer has no such zone";
            continue;
        }
        const std::int32_t cx = (z->left + z->right) / 2, cy = (z->top + z->bottom) / 2;
        // The help reports the first row under the pointer, so if an earlier row covered this
        // middle point the title below would belong to that other zone.
        ASSERT_EQ(firstUnder(FullMixerClickZones, kFullZoneCapacity, c.kind, cx, cy), z) << "a zone lies over it";
        contextHelp.helpZoneState = 0;
        // Scrolls the view to the first strip of this kind; column 2 is then that strip plus 2,
        // for instance 48 + 2 = 50 for kind 1.
        fullMixerView.firstStrip = firstOfKind(c.kind);
        pointOnZone(fullMixerView, fullMixerStripWidth, 2, *z);
        FullMixerZoneHelp();
        expectZone(c.title, c.topic);
        // The frame is already in window coordinates: 10 for the origin plus 80 for two strips of
        // 40 across, and 60 down. That is why the separate offset is expected to be zero.
        expectFrame({z->left + 10 + 80, z->top + 60, z->right + 10 + 80, z->bottom + 60}, 0, 0);
        EXPECT_EQ(hitStrip, firstOfKind(c.kind) + 2);
        EXPECT_EQ(hitChannel, firstOfKind(c.kind) + 2);
        EXPECT_EQ(hitKind, c.kind);
        EXPECT_EQ(currentZone.param, c.param);
    }
}

TEST_F(MixerZones, ZoomExplodedAndWideControlsShareTheConsoleSections) {
    struct Case {
        std::int32_t kind, param;
        const char* title;
    };
    const Case cases[] = {
        {0, 0, "Mixer Input Source"},       {1, 8, "Mixer Return Input Source"},  {0, 7, "Mixer Eq Gain"},
        {0, 19, "Mixer Eq Gain"},           {0, 14, "Mixer Eq Q (Bandwidth)"},    {0, 109, "Mixer Dynamics Gate Reverse Switch"},
        {0, 45, "Mixer Aux-Send Level"},    {0, 73, "Mixer Aux-Send Post Fx Switch"}, {0, -1, "Mixer Aux Popup Menu"},
        {2, 3, "Mixer Final Res Fx Switch"}, {1, 0, "Mixer Aux Master Out"},      {2, 30, "Mixer Output XY Pan Switch"},
        {0, 102, "Mixer Solo Switch"},      {1, 45, "Mixer Pan"},                 {2, 37, "Mixer Meter Zones"},
    };
    const char* const topics[] = {"routing_and_signal_flow.htm", "return_aux_master_modules.htm", "output_modules.htm"};
    struct View {
        MixerViewState* state;
        void (*help)();
        const MixerZone* table;
        bool strips;
    };
    // The Exploded mixer uses the Zoom mixer's table but shows a single strip, so its zones lie at
    // column 0 whatever the channel.
    const View views[] = {{&zoomMixerView, ZoomMixerZoneHelp, ZoomMixerClickZones, true},
                          {&explodedMixerView, ExplodedMixerZoneHelp, ZoomMixerClickZones, false},
                          {&wideMixerView, WideMixerZoneHelp, WideMixerClickZones, false}};
    std::int32_t checked = 0;
    for (const View& v : views) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.kind) + (v.strips ? " zoom" : " one strip"));
            const MixerZone* z = findZone(v.table, kZoomZoneCapacity, c.kind, c.param);
            // A missing or covered control is passed over here and not failed; the count after the
            // loops keeps this from hiding too much.
            if (z == nullptr) continue;  // not every view has every control
            const std::int32_t cx = (z->left + z->right) / 2, cy = (z->top + z->bottom) / 2;
            if (firstUnder(v.table, kZoomZoneCapacity, c.kind, cx, cy) != z) continue;
            contextHelp.helpZoneState = 0;
            // The second strip of the kind, reached in two ways: the Zoom view scrolls to the
            // first and points at column 1, while the one-strip views are given the position
            // directly.
            const std::int32_t position = firstOfKind(c.kind) + 1;
            std::int32_t dx = 10;
            if (v.strips) {
                v.state->firstStrip = firstOfKind(c.kind);
                pointOnZone(*v.state, zoomMixerStripWidth, 1, *z);
                // Column 1 adds one strip width, so the Zoom frame is shifted by 10 + 90 = 100 and
                // the others by 10.
                dx += zoomMixerStripWidth;
            } else {
                v.state->channel = v.state->position = position;
                pointOnZone(*v.state, 0, 0, *z);
            }
            v.help();
            expectZone(c.title, topics[c.kind]);
            expectFrame({z->left + dx, z->top + 60, z->right + dx, z->bottom + 60}, 0, 0);
            EXPECT_EQ(hitChannel, position);
            ++checked;
        }
    }
    // 15 controls in three views make 45 checks, so at most nine may be passed over.
    EXPECT_GE(checked, 36) << "most controls lie on each view's strip";
}

TEST_F(MixerZones, FaderTitlesFollowTheHandlerAndUnknownParametersChangeNothing) {
    struct Case {
        std::int32_t kind, param;
        MixerHandler handler;
        const char* title;
    };
    const Case cases[] = {
        {0, 106, kStepZoneValue, "Mixer Fader Inc/Dec Zone"},
        {1, 47, kStartReadoutDrag, "Mixer Fader Scroll Zone"},
        {2, 36, kStartFaderDrag, "Mixer Fader"},
        {1, 5, kStartFaderDrag, "Mixer Fader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        contextHelp.helpZoneState = 0;
        hitKind = c.kind;
        // Calls the text routine directly, so hitKind and currentZone, which a view's help fills
        // from the pointer, are set by hand. The reset keeps the previous case's values out.
        currentZone = MixerZone{};
        currentZone.kind = c.kind;
        currentZone.param = c.param;
        // The handler tells apart the parts of one fader: with a fader's param, a step zone, a
        // readout drag and a fader drag each give a title of their own.
        currentZone.handler = c.handler;
        MixerControlZoneHelp(plat::Rect{1, 2, 3, 4}, kView, 0);
        EXPECT_EQ(shownTitle(), c.title);
    }
    contextHelp.helpZoneState = 0;
    hitKind = currentZone.kind = 0;
    currentZone.param = 106;
    currentZone.handler = kStepZoneValue;
    MixerControlZoneHelp(plat::Rect{}, kView, 0);
    EXPECT_STREQ(contextHelp.zoneText,
                 "Mixer Fader Inc/Dec Zone - [Press {Esc} to continue]\r\n---- ---- ---- ----\r\n\r\n{Left-Clicking} "
                 "above or below the arrows in this zone will adjust the level in that direction one unit at a time.");
    currentZone.param = 37;
    currentZone.kind = hitKind = 2;
    // The state goes back to 0 before the next call, as before each new zone in these tests, so
    // that the new zone is the one shown.
    contextHelp.helpZoneState = 0;
    MixerControlZoneHelp(plat::Rect{}, kView, 0);
    EXPECT_STREQ(contextHelp.zoneText,
                 "Mixer Meter Zones - [Press {Esc} to continue]\r\n---- ---- ---- ----\r\n\r\n{Left-Clicking} this zone "
                 "displays a popup menu with options to clear meter peaks ");
    // 40 is the mute switch for kind 2 but gives nothing for an input, so a param has meaning only
    // together with its kind. The state staying 0 shows that no zone was set.
    for (std::int32_t param : {40, 119, -1}) {
        contextHelp.helpZoneState = 0;
        hitKind = 0;
        currentZone.param = param;
        currentZone.handler = kToggleZoneSwitch;
        if (param == -1) hitKind = 1;  // the aux popup is an input's only
        MixerControlZoneHelp(plat::Rect{}, kView, 0);
        EXPECT_EQ(contextHelp.helpZoneState, 0) << param;
    }
}

TEST_F(MixerZones, TitleStripNumberBandAndPointsOutsideTheStrips) {
    struct View {
        MixerViewState* state;
        void (*help)();
        const char* name;
        const char* topic;
        // For column 3 the band is 10 + 3 * 40 = 130 to 170 in the Full view and 10 + 3 * 90 = 280
        // to 370 in the Zoom view. The one-strip views start at 10 and are 90 and 920 wide.
        std::int32_t bandLeft, bandRight;  // the number band over strip column 3 (or the one strip)
    };
    const View views[] = {
        {&fullMixerView, FullMixerZoneHelp, "Full Mixer", "full_view_mixer_window.htm", 10 + 120, 10 + 160},
        {&zoomMixerView, ZoomMixerZoneHelp, "Zoom Mixer", "zoom_view_mixer_window.htm", 10 + 270, 10 + 360},
        {&explodedMixerView, ExplodedMixerZoneHelp, "Exploded Mixer", "exploded_view_mixer_window.htm", 10, 10 + 90},
        {&wideMixerView, WideMixerZoneHelp, "Wide Mixer", "wide_view_mixer_window.htm", 10, 10 + 920},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        const std::string name = v.name;
        // The one-strip views need a valid strip for their number band; the Full and Zoom views
        // find theirs from the pointer.
        v.state->channel = v.state->position = 4;
        contextHelp.helpZoneState = 0;
        mouseX = 905;
        mouseY = 5;
        v.help();
        expectZone((name + " Close Zone").c_str(), v.topic);
        expectFrame(v.state->closeRect, 0, 0);
        contextHelp.helpZoneState = 0;
        // Only x changes; y is still 5, so the point moves from the close zone to the title bar.
        mouseX = 100;
        v.help();
        expectZone((name + " TitleBar").c_str(), v.topic);
        contextHelp.helpZoneState = 0;
        mouseX = v.bandLeft + 5;
        // The number band fills the space between the title strip's end at 20 and the strips'
        // start at 60.
        mouseY = 40;
        v.help();
        expectZone((name + " Number Zone").c_str(), v.topic);
        expectFrame({v.bandLeft, 20, v.bandRight, 60}, 0, 0);
        // Left of the first strip the frame and the text stay.
        const char* const number = contextHelp.zoneText;
        mouseX = 5;
        mouseY = 200;
        v.help();
        // Both sides are char pointers, so this compares addresses: the zone must still point to
        // the very same text. The state was not reset before the call, so the 1 below is left from
        // the number zone.
        EXPECT_EQ(contextHelp.zoneText, number);
        EXPECT_EQ(contextHelp.helpZoneState, 1);
    }
    // The Full mixer's close zone text as it stands.
    contextHelp.helpZoneState = 0;
    mouseX = 905;
    mouseY = 5;
    FullMixerZoneHelp();
    EXPECT_STREQ(contextHelp.zoneText,
                 "Full Mixer Close Zone - [Press {Esc} to continue]\r\n---- ---- ---- ----\r\n\r\n{Left-Clicking} in "
                 "this zone closes the Full Mixer window.\r\n\r\n{Right-Clicking} in this zone will lock/unlock the "
                 "Full Mixer view and stop it from chasing channels as you move around the interface. A small padlock "
                 "icon appears in this zone when the view is locked.");
}

TEST_F(MixerZones, DamagedWidthsAndStripsPastTheShownOnesFrameNothing) {
    struct Case {
        const char* what;
        MixerViewState* state;
        void (*help)();
        // Points to the global width that the case changes. SetUp does not run between cases, so
        // each row carries every value that its view needs.
        std::int32_t* width;
        std::int32_t widthValue, stripCount, firstStrip, position, x;
    };
    // A zero width cannot be divided by to find a column, so it must frame nothing. In the second
    // row (335 - 10) / 40 = 8 is one past columns 0 to 7. In the third, column 5 is within the
    // eight shown, but 62 + 5 = 67 is past the last channel.
    const Case cases[] = {
        {"a Full strip width of 0", &fullMixerView, FullMixerZoneHelp, &fullMixerStripWidth, 0, 8, 0, 0, 50},
        {"past the Full strips shown", &fullMixerView, FullMixerZoneHelp, &fullMixerStripWidth, 40, 8, 0, 0, 10 + 40 * 8 + 5},
        {"past the last channel", &zoomMixerView, ZoomMixerZoneHelp, &zoomMixerStripWidth, 90, 8, 62, 0, 10 + 90 * 5 + 5},
        {"a Zoom strip width of 0", &zoomMixerView, ZoomMixerZoneHelp, &zoomMixerStripWidth, 0, 8, 0, 0, 50},
        {"an Exploded mixer showing no strip", &explodedMixerView, ExplodedMixerZoneHelp, &zoomMixerStripWidth, 90, 1,
         0, -1, 50},
        {"a Wide mixer past the strips", &wideMixerView, WideMixerZoneHelp, &zoomMixerStripWidth, 90, 1, 0, 66, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *c.width = c.widthValue;
        c.state->stripCount = c.stripCount;
        c.state->firstStrip = c.firstStrip;
        c.state->channel = c.state->position = c.position;
        // Starts with a zone shown, so the 0 expected afterwards proves that the call cleared it.
        // This differs from a point left of the first strip, where the shown zone stays.
        contextHelp.helpZoneState = 1;
        mouseX = c.x;
        mouseY = 300;
        c.help();
        EXPECT_EQ(contextHelp.helpZoneState, 0);
    }
}

}  // namespace
