// The Zoom and Wide strip layouts: where each group of controls sits, and the
// one builder that turns a layout into the zone and display-item tables. The
// skin generator reads the same tables to draw the strips, so drawn controls,
// zones and display rows agree. Both layouts hold the same rows in the same
// order; only the group origins differ (the Wide one drops the taper row and
// keeps the key-source readout live while the engine runs).
#pragma once

#include "mixer/zone_rows.h"

namespace strip_layouts {

using zone_rows::Box;

// Turns a set of control origins into two flat tables, one of mouse zones and one of display
// items, at compile time if wanted. BuildStripTables hands a StripLayout to a Builder, which
// appends the rows for inputs, returns and outputs in that order and then fills both tables with
// end rows. Small helpers place each control relative to its origin and usually add its zone and
// item together, so both use the same boxes. Boxes include their right and bottom edges. Where
// zones overlap, the row meant to be in front is added first.
struct Point {
    std::int32_t x, y;
};

// Sprite sizes the layouts leave room for (the skin draws them at these).
inline constexpr Point kZoomSwitchSprite{21, 17};
// The width of 29 matches the fader column in faderRows, and half the height gives the line on
// which the cap shows its value.
inline constexpr Point kZoomFaderKnob{29, 20};
// Its width is taken off the right end of slider and pan travel, because travel places the left
// edge of the knob.
inline constexpr Point kZoomHorzKnob{12, 14};
// Used for the narrower pan sliders of the aux sends.
inline constexpr Point kZoomSmallHorzKnob{9, 12};
// Its width matches the 29 pixels of the send level column, x + 5 to x + 33.
inline constexpr Point kZoomVertKnob{29, 10};
// Half of 9 rounds down to 4, the offset from a marker's corner to its middle.
inline constexpr Point kZoomPointer{9, 9};
// Sets the size of both the solo and mute boxes; mute starts 40 pixels after solo, leaving a gap
// of 5.
inline constexpr Point kZoomSoloSprite{35, 20};
inline constexpr Point kFullFaderKnob{19, 23};

// The zoom fader ends at 3945 + 31 + 295 = 4271, inside the height of 4293.
inline constexpr Point kZoomStrip{95, 4293};
// The last send starts at x 844 and reaches 932, inside the width of 940.
inline constexpr Point kWideStrip{940, 640};
inline constexpr Point kFullStrip{37, 600};

// Describes a grid of 24 switches, two to a row, inside a larger block that opens a menu.
struct OutAssignLayout {
    // Should enclose the whole grid, since the block's menu takes the clicks between the switches.
    Box block;
    Point first;
    // A size in pixels, so the far edges of a switch box lie at first + size - 1.
    Point size;
    // Distance between left edges, not the gap: 35 with switches 21 wide leaves 14 pixels free.
    std::int32_t columnPitch;
    std::int32_t rowPitch;
};

// Initialised by position, so a member added or moved here needs the same change in both layouts.
// Members such as outAssign, xy, soloMute, pan, labelHit and fader are shared by more than one
// strip kind.
struct StripLayout {
    // inputs
    Point source;      // source, attenuator, phase, swap, mono
    // Index 0 takes parameters 5 to 7 and index 4 takes 17 to 19.
    Point bands[5];    // Eq band 5 .. band 1
    Point cuts;        // high cut, low cut, reset, in
    Point key;         // key source, key Eq, listen
    Point gate;
    Point comp;
    Point fx;          // FX pre, post (and final resolution on outputs)
    // Index 0 is send 1, although input() adds the sends from 6 down to 1.
    Point sends[6];    // aux send 1 .. 6
    Box allSends;
    OutAssignLayout outAssign;
    Point xy;
    Point soloMute;
    Point pan;
    // The area that takes the click; labelArea is the slightly smaller one the text is drawn in.
    Box labelHit;
    Box labelArea;
    Point fader;       // readout, fader, step, taper, meters
    // Height of the fader's mouse area below o.y + 31; the travel itself is fixed in faderRows.
    std::int32_t faderHitHeight;
    // returns
    Point auxMaster;   // aux master out readout
    Point auxPan;
    Box auxLabelHit;
    Box auxLabelArea;
    Point auxFader;
    Point returnSource;
    Point returnFx;
    // outputs
    Point outputTop;   // mono, FX pre, post, final resolution
    Point outputXy;    // the six XY assign switches
    // Adds the taper node rows to the input strip; returns and outputs leave them out in both
    // layouts.
    bool withTaper;
    // When true, the key source can be changed only while stopped.
    bool keySourceStopped;
};

// One tall column for each kind. Return controls reuse heights that input controls occupy, which
// works because the kinds are never on the same strip: the aux fader at 2360 lies among the
// input's sends.
inline constexpr StripLayout kZoomLayout = {
    {10, 10},
    {{8, 244}, {8, 404}, {8, 564}, {8, 724}, {8, 884}},
    {10, 1046},
    {10, 1176},
    {10, 1276},
    {10, 1420},
    {10, 1910},
    {{4, 2879}, {4, 2719}, {4, 2559}, {4, 2399}, {4, 2239}, {4, 2079}},
    {4, 3050, 90, 3080},
    {{1, 3105, 94, 3420}, {20, 3109}, {21, 17}, 35, 26},
    {0, 3440},
    {10, 3730},
    {4, 3814},
    {1, 3876, 94, 3942},
    {4, 3878, 90, 3940},
    {0, 3945},
    295,
    {10, 2140},
    {4, 2166},
    {1, 2230, 94, 2350},
    {4, 2232, 90, 2348},
    {0, 2360},
    {10, 2710},
    {10, 2840},
    {10, 2910},
    {0, 3450},
    true,
    true,
};

// Spreads the controls sideways, with the fader column kept at the left edge. The two closing
// false values leave out the taper rows and the stopped condition on the key source.
inline constexpr StripLayout kWideLayout = {
    {205, 10},
    {{340, 28}, {420, 28}, {500, 28}, {580, 28}, {660, 28}},
    {750, 28},
    {344, 200},
    {444, 200},
    {544, 200},
    {644, 200},
    {{344, 507}, {444, 507}, {544, 507}, {644, 507}, {744, 507}, {844, 507}},
    {200, 507, 290, 537},
    {{98, 17, 190, 337}, {116, 26}, {21, 16}, 35, 26},
    {96, 345},
    {10, 150},
    {4, 176},
    {1, 238, 94, 296},
    {4, 240, 90, 294},
    {0, 298},
    296,
    {205, 10},
    {200, 36},
    {200, 98, 330, 150},
    {203, 100, 327, 148},
    {210, 160},
    {344, 200},
    {644, 200},
    {205, 10},
    {96, 345},
    false,
    false,
};

// What the builder makes: the rows of each table and where each kind begins.
struct StripTables {
    // The zoom layout fills 312 of the 320 rows and the wide one 311, so new controls may need a
    // larger table here and in the fill loop.
    MixerZone zones[320];
    // The zoom layout fills 239 of the 270 rows.
    MixerDisplayItem items[270];
    std::int32_t zoneCount;
    std::int32_t itemCount;
    // Index of the first row of each kind: 0, 189 and 262 for zoom zones. The wide layout has one
    // input row fewer, so its later starts are 188 and 261.
    std::int32_t zoneKindStart[3];
    std::int32_t itemKindStart[3];
};

namespace detail {

using namespace zone_rows;

// Two axes packed into one value, 16 bits each: 0x0140 is 320, the same maximum as the plain pan.
constexpr std::int32_t kXyMax = 0x01400140;
// 0x00A0 is 160 on each axis, the middle of 0 to 320.
constexpr std::int32_t kXyCentre = 0x00A000A0;

// Holds the tables being built and the current kind. Rows land in the order of the calls, so
// moving a call can change which of two overlapping zones is in front.
struct Builder {
    // Value-initialised, so both counts start at 0.
    StripTables t{};
    std::int32_t kind = 0;
    // Must be set before input(), returns() or outputs(), which read it without a check.
    const StripLayout* layout = nullptr;

    // Appends without a bounds test; in constant evaluation a row past the end stops the compile.
    constexpr void zone(const MixerZone& z) { t.zones[t.zoneCount++] = z; }
    constexpr void item(const MixerDisplayItem& d) { t.items[t.itemCount++] = d; }
    // Call before the first row of a kind: it records where the kind starts and sets the kind each
    // later row carries.
    constexpr void beginKind(std::int32_t k) {
        kind = k;
        t.zoneKindStart[k] = t.zoneCount;
        t.itemKindStart[k] = t.itemCount;
    }

    // A readout box 76 x 20: the right half drags or steps the value, the left
    // half lists the values (or runs the given menu).
    struct Readout {
        std::int32_t param;
        std::int32_t minimum;
        std::int32_t maximum;
        std::int32_t defaultValue;
        MixerTextTable texts;
    };
    // At x 10 with width 76, the zone covers 48 to 85 and its travel box is the last ten pixels,
    // 76 to 85.
    constexpr MixerZone readoutZone(Point at, const Readout& r, std::int32_t width = 76) const {
        return WithTexts(WithTravel(Zone(kind, {at.x + width / 2, at.y, at.x + width - 1, at.y + 19}, r.param, r.minimum,
                                         r.maximum, r.defaultValue, kStartReadoutDrag),
                                    {at.x + width - 10, at.y, at.x + width - 1, at.y + 19}),
                         r.texts);
    }
    // A bound of -2 means the readout's own bound; menus that need other arguments pass them here.
    // The box ends at x + 37, just before the drag zone begins at x + 38.
    constexpr MixerZone listZone(Point at, const Readout& r, MixerHandler handler = kShowValueListMenu,
                                 std::int32_t minimum = -2, std::int32_t maximum = -2) const {
        // The list shows the readout's default in bold.
        return WithTexts(Zone(kind, {at.x, at.y, at.x + 37, at.y + 19}, r.param, minimum == -2 ? r.minimum : minimum,
                              maximum == -2 ? r.maximum : maximum, r.defaultValue, handler),
                         r.texts);
    }
    // Covers both halves, since the value text is drawn across the whole readout.
    constexpr MixerDisplayItem textItem(Point at, const Readout& r, std::int32_t width = 76) const {
        return WithTexts(Item(kind, {at.x, at.y, at.x + width - 1, at.y + 19}, r.param, r.minimum, r.maximum, -1,
                              kDrawValueTextItem),
                         r.texts);
    }
    // Readout with its value list.
    constexpr void readout(Point at, const Readout& r) {
        zone(readoutZone(at, r));
        zone(listZone(at, r));
        item(textItem(at, r));
    }
    // Leaves out the list zone, so the left half of the box takes no clicks.
    constexpr void readoutOnly(Point at, const Readout& r) {
        zone(readoutZone(at, r));
        item(textItem(at, r));
    }
    // A readout whose left half opens a menu; both live only while stopped when asked.
    constexpr void readoutMenu(Point at, const Readout& r, MixerHandler handler, std::int32_t minimum,
                               std::int32_t maximum, bool stopped) {
        // Both zones are built first and wrapped together, so the drag and the menu are live under
        // the same condition. The text is added without it and stays visible.
        MixerZone a = readoutZone(at, r);
        MixerZone b = listZone(at, r, handler, minimum, maximum);
        zone(stopped ? Stopped(a) : a);
        zone(stopped ? Stopped(b) : b);
        item(textItem(at, r));
    }

    // Inclusive edges at +20 and +16 give the 21 x 17 of the switch sprite.
    constexpr Box switchBox(Point at) const { return {at.x, at.y, at.x + 20, at.y + 16}; }
    // Zone and item share one box. The redraw argument names another parameter to redraw after a
    // toggle, and -1 means none.
    constexpr void switchControl(Point at, std::int32_t param, std::int32_t sprite, std::int32_t redraw = -1,
                                 bool stopped = false) {
        MixerZone z = WithRedraws(Zone(kind, switchBox(at), param, 0, 1, -1, kToggleZoneSwitch), redraw, -1);
        zone(stopped ? Stopped(z) : z);
        item(Item(kind, switchBox(at), param, 0, 1, sprite, kDrawSwitchItem));
    }
    // A switch with its mode menu beside it.
    constexpr void modeSwitch(Point at, std::int32_t param, std::int32_t sprite, std::int32_t modes,
                              MixerTextTable texts, std::int32_t redraw) {
        zone(WithRedraws(Zone(kind, switchBox(at), param, 0, 1, -1, kToggleZoneSwitch), redraw, -1));
        // The menu works on the same parameter as the switch, but with the full range: 4 modes
        // give 0 to 3. It starts 3 pixels after the switch ends.
        zone(WithRedraws(WithTexts(Zone(kind, {at.x + 24, at.y, at.x + 75, at.y + 16}, param, 0, modes - 1, -1,
                                        kShowModeListMenu),
                                   texts),
                         redraw, -1));
        item(Item(kind, switchBox(at), param, 0, 1, sprite, kDrawSwitchItem));
    }
    // Patch state 1 and 2 toggle; with no patch the row behind opens the patch window.
    constexpr void fxSwitch(Point at, std::int32_t param, std::int32_t onSprite, std::int32_t bypassSprite,
                            MixerHandler window) {
        // Must come before the wider row below, which covers the same box. The condition drops
        // this row at state 0, so the click then falls to the window row.
        zone(WithParamCondition(Zone(kind, switchBox(at), param, 1, 2, -1, kToggleZoneSwitch), param, 1, 2));
        zone(Zone(kind, {at.x, at.y, at.x + 75, at.y + 16}, param, 0, 2, -1, window));
        // The two items share a box but not a state: this one draws states 0 and 1, the next draws
        // state 2.
        item(WithParamCondition(Item(kind, switchBox(at), param, 0, 1, onSprite, kDrawSwitchItem), param, 0, 1));
        item(WithParamCondition(Item(kind, switchBox(at), param, 0, 2, bypassSprite, kDrawSwitchItem), param, 2, 2));
    }
    // A horizontal slider 76 wide whose knob runs along its draw rectangle.
    constexpr void slider(Point at, std::int32_t param, std::int32_t maximum, std::int32_t defaultValue,
                          std::int32_t sprite, std::int32_t width, Point knob) {
        const Box hit{at.x, at.y, at.x + width - 1, at.y + 14};
        // For width 76 and a knob 12 wide, travel ends at x + 64, so the knob covers x + 64 to x +
        // 75 and stays inside the hit box.
        const Box travel{at.x, at.y + 1, at.x + width - knob.x, at.y + 1};
        zone(WithTravel(Zone(kind, hit, param, 0, maximum, defaultValue, kStartSliderDrag), travel));
        item(WithDraw(Item(kind, hit, param, 0, maximum, sprite, kDrawSliderItem), travel));
    }
    // The travel slot carries the step zone's arguments rather than a knob path: a dividing x for
    // horizontal zones or a dividing y for vertical ones.
    constexpr MixerZone stepZone(Box hit, std::int32_t param, std::int32_t maximum, std::int32_t defaultValue,
                                 Box arguments) const {
        return WithTravel(Zone(kind, hit, param, 0, maximum, defaultValue, kStepZoneValue), arguments);
    }

    // Takes three parameters in a row from q: Q, frequency and gain. The frequency default of -1
    // lies outside 1 to 243, so no listed value matches it.
    constexpr void eqBand(Point at, std::int32_t q) {
        readout({at.x + 2, at.y + 94}, {q, 0, 29, 14, kTextQ});
        readout({at.x + 2, at.y + 116}, {q + 1, 1, 243, -1, kTextFrequency});
        readout({at.x + 2, at.y + 138}, {q + 2, 0, 60, 30, kTextEqGain});
        // The graph sets the same parameter as the gain readout, so both need the same 0 to 60
        // range and default of 30.
        const Box graph{at.x + 21, at.y, at.x + 34, at.y + 91};
        zone(WithTravel(Zone(kind, graph, q + 2, 0, 60, 30, kStartFaderDrag), {at.x + 27, at.y, at.x + 28, at.y + 91}));
        item(Item(kind, graph, q + 2, 0, 60, -1, kDrawEqGainBarItem));
    }

    constexpr void auxSend(Point at, std::int32_t n) {
        // Each send owns five parameters: send 1 has 44 to 48 and send 6 has 69 to 73, directly
        // before the assign switches at 74.
        const std::int32_t base = 44 + 5 * (n - 1);
        const Box panHit{at.x + 20, at.y, at.x + 86, at.y + 14};
        // Ends at x + 86 - 9 + 1 = x + 78, so the knob's last pixel lies on the hit box's right
        // edge.
        const Box panTravel{at.x + 20, at.y + 2, at.x + 86 - kZoomSmallHorzKnob.x + 1, at.y + 2};
        zone(WithTravel(Zone(kind, panHit, base, 0, 320, 160, kStartSliderDrag), panTravel));
        // The dividing line x + 53 is the middle of x + 20 to x + 86.
        zone(stepZone({at.x + 20, at.y + 16, at.x + 86, at.y + 30}, base, 320, 160, {at.x + 53, 0, at.x + 53, 0}));
        // There is no parameter here; the minimum slot carries the send number to the menu.
        zone(Zone(kind, {at.x, at.y, at.x + 16, at.y + 30}, -1, n, 0, -1, kShowAuxSendMenu));
        // Reaches 10 pixels above and 12 below the drawn travel, so the knob can be caught at both
        // ends.
        const Box levelHit{at.x + 5, at.y + 34, at.x + 33, at.y + 120};
        const Box levelDraw{at.x + 5, at.y + 44, at.x + 33, at.y + 108};
        zone(WithTravel(Zone(kind, levelHit, base + 1, 0, 400, 0, kStartFaderDrag), {at.x + 18, at.y + 44, at.x + 20, at.y + 108}));
        zone(WithTexts(WithTravel(Zone(kind, {at.x + 60, at.y + 34, at.x + 88, at.y + 52}, base + 1, 0, 400, 0,
                                       kStartReadoutDrag),
                                  {at.x + 79, at.y + 34, at.x + 88, at.y + 52}),
                       kTextLevel));
        // Steps the level around y + 88, halfway between y + 56 and y + 120.
        zone(stepZone({at.x + 36, at.y + 56, at.x + 54, at.y + 120}, base + 1, 400, 0, {0, at.y + 88, 4, at.y + 88}));
        zone(Zone(kind, switchBox({at.x + 62, at.y + 58}), base + 2, 0, 1, -1, kToggleZoneSwitch));
        zone(Zone(kind, switchBox({at.x + 62, at.y + 80}), base + 3, 0, 1, -1, kToggleZoneSwitch));
        zone(Zone(kind, switchBox({at.x + 62, at.y + 102}), base + 4, 0, 1, -1, kToggleZoneSwitch));
        // The items below repeat the boxes and parameters of the zones above, so a control that
        // moves must be changed in both.
        item(WithDraw(Item(kind, panHit, base, 0, 320, 27, kDrawSliderItem), panTravel));
        item(WithDraw(Item(kind, levelHit, base + 1, 0, 400, 28, kDrawFaderItem), levelDraw));
        item(WithTexts(Item(kind, {at.x + 38, at.y + 34, at.x + 88, at.y + 52}, base + 1, 0, 400, -1, kDrawValueTextItem),
                       kTextLevel));
        item(Item(kind, switchBox({at.x + 62, at.y + 58}), base + 2, 0, 1, 39, kDrawSwitchItem));
        item(Item(kind, switchBox({at.x + 62, at.y + 80}), base + 3, 0, 1, 40, kDrawSwitchItem));
        item(Item(kind, switchBox({at.x + 62, at.y + 102}), base + 4, 0, 1, 41, kDrawSwitchItem));
    }

    constexpr Box outAssignBox(std::int32_t i) const {
        const OutAssignLayout& o = layout->outAssign;
        // Even indexes fall in the left column and odd ones in the right. In the zoom layout index
        // 23 starts at x 20 + 35 = 55 and y 3109 + 11 * 26 = 3395.
        const std::int32_t x = o.first.x + (i % 2) * o.columnPitch, y = o.first.y + (i / 2) * o.rowPitch;
        return {x, y, x + o.size.x - 1, y + o.size.y - 1};
    }
    // 24 switches, then the block's menu behind them.
    constexpr void outAssigns(std::int32_t first, bool output) {
        for (std::int32_t i = 0; i < 24; ++i) {
            // Assignments change only while stopped, and outputs use a toggle handler of their
            // own.
            MixerZone z = Stopped(Zone(kind, outAssignBox(i), first + i, 0, 1, -1,
                                       output ? kToggleOutputAssign : kToggleZoneSwitch));
            // 36 and 34 are the output's fader and pan, whose knob sprites depend on whether the
            // output is assigned to itself.
            zone(output ? WithRedraws(z, 36, 34) : z);
        }
        // Added after the switches it covers, so it gets the clicks that miss them.
        MixerZone block = Stopped(Zone(kind, layout->outAssign.block, first, 0, 2, 1, kShowDeviceRouteMenu));
        zone(output ? WithRedraws(block, 36, 34) : block);
    }
    // Kept apart from the zones; the left and right columns use different sprites.
    constexpr void outAssignItems(std::int32_t first) {
        for (std::int32_t i = 0; i < 24; ++i)
            item(Item(kind, outAssignBox(i), first + i, 0, 1, i % 2 == 0 ? 42 : 43, kDrawSwitchItem));
    }

    // XY nodes around the pad, the pad, its readouts and its in switch.
    constexpr void xyPan(std::int32_t nodes, std::int32_t pad, std::int32_t sub, std::int32_t xyIn) {
        const Point o = layout->xy;
        // Offsets of the 9 x 9 nodes: three above the pad, one at each side and three below,
        // numbered in that order.
        constexpr Point kNodes[8] = {{4, 41}, {43, 41}, {82, 41}, {1, 95}, {86, 95}, {4, 140}, {43, 140}, {82, 140}};
        for (std::int32_t i = 0; i < 8; ++i) {
            const Box b{o.x + kNodes[i].x, o.y + kNodes[i].y, o.x + kNodes[i].x + 8, o.y + kNodes[i].y + 8};
            // Eight parameters in a row from nodes: 110 to 117 on inputs and 50 to 57 on returns.
            zone(Zone(kind, b, nodes + i, 0, 1, -1, kToggleZoneSwitch));
            item(Item(kind, b, nodes + i, 0, 1, 30, kDrawSwitchItem));
        }
        // Extends 6 pixels past the travel on each side, so the extreme positions are still easy
        // to grab.
        const Box padHit{o.x + 12, o.y + 59, o.x + 85, o.y + 135};
        zone(WithTravel(Zone(kind, padHit, pad, 0, kXyMax, kXyCentre, kStartXyPanDrag),
                        {o.x + 18, o.y + 65, o.x + 79, o.y + 129}));
        const Box text{o.x + 10, o.y + 152, o.x + 88, o.y + 182};
        // x on the left half of the readout, y on the right; each steps by its upper and lower halves.
        zone(WithTexts(WithTravel(Zone(kind, text, pad, 0, kXyMax, kXyCentre, kStartXyReadoutDrag), text), kTextXyAxis));
        // This rectangle is the travel moved up and left by 4, half the 9-pixel marker, so the
        // marker's middle lies on the travel point.
        item(WithDraw(Item(kind, padHit, pad, 0, kXyMax, 29, kDrawXyPanItem),
                      {o.x + 14, o.y + 61, o.x + 75, o.y + 125}));
        item(WithTexts(Item(kind, text, pad, 0, kXyMax, -1, kDrawXyPanTextItem), kTextXyAxis));
        readoutOnly({o.x + 10, o.y + 188}, {sub, 0, 400, 0, kTextLevel});
        readoutOnly({o.x + 10, o.y + 212}, {sub + 1, 0, 400, 0, kTextLevel});
        // The XY in switch works only while stopped, unlike the nodes and the pad.
        switchControl({o.x + 37, o.y + 238}, xyIn, 44, -1, true);
    }

    constexpr void soloMute(std::int32_t solo, std::int32_t mute) {
        const Point o = layout->soloMute;
        const Box s{o.x, o.y, o.x + kZoomSoloSprite.x - 1, o.y + kZoomSoloSprite.y - 1};
        const Box m{o.x + 40, o.y, o.x + 40 + kZoomSoloSprite.x - 1, o.y + kZoomSoloSprite.y - 1};
        // Solo needs its own handler because it also changes other state, while mute is a plain
        // toggle.
        zone(Zone(kind, s, solo, 0, 1, -1, kToggleSoloSwitch));
        zone(Zone(kind, m, mute, 0, 1, -1, kToggleZoneSwitch));
        item(Item(kind, s, solo, 0, 1, 45, kDrawSwitchItem));
        item(Item(kind, m, mute, 0, 1, 46, kDrawSwitchItem));
    }

    // Readout above, slider, step below.
    struct PanRows {
        // The rows are returned rather than appended, so outputs() can add the slider item twice
        // with different conditions.
        MixerZone slider, readout, step;
        MixerDisplayItem sliderItem, text;
    };
    constexpr PanRows panRows(Point o, std::int32_t param, std::int32_t sprite) const {
        const Readout r{param, 0, 320, 160, kTextPan};
        const Point box{o.x + 6, o.y};
        const Box hit{o.x, o.y + 24, o.x + 87, o.y + 40};
        // The hit box is 88 wide and the knob 12, so travel ends at o.x + 76.
        const Box travel{o.x, o.y + 25, o.x + 88 - kZoomHorzKnob.x, o.y + 25};
        // Filled by position, so the order must follow the members of PanRows.
        return {WithTravel(Zone(kind, hit, param, 0, 320, 160, kStartSliderDrag), travel), readoutZone(box, r),
                stepZone({o.x, o.y + 42, o.x + 87, o.y + 58}, param, 320, 160, {o.x + 44, 0, o.x + 44, 0}),
                WithDraw(Item(kind, hit, param, 0, 320, sprite, kDrawSliderItem), travel), textItem(box, r)};
    }
    constexpr void pan(Point o, std::int32_t param, std::int32_t sprite) {
        const PanRows p = panRows(o, param, sprite);
        zone(p.slider);
        zone(p.readout);
        zone(p.step);
        item(p.sliderItem);
        item(p.text);
    }
    // The maximum slot carries the offset to both the prompt and the drawing: 18 for the aux label
    // of a return, 0 elsewhere.
    constexpr void label(Box hit, Box area, std::int32_t param, std::int32_t offset) {
        zone(Zone(kind, hit, param, 0, offset, -1, kPromptMixerChannelLabel));
        item(Item(kind, area, param, 0, offset, -1, kDrawChannelLabelText));
    }

    // All rows a fader can have; each kind appends the ones it uses, in the order it needs.
    struct FaderRows {
        MixerZone fader, readout, step, taper, meterLeft, meterRight;
        MixerDisplayItem faderItem, text, taperItem;
    };
    constexpr FaderRows faderRows(Point o, std::int32_t param, std::int32_t sprite) const {
        // In the zoom layout this is 3945 + 31 + 295 = 4271; the fader, step, taper and meter
        // areas all end here.
        const std::int32_t bottom = o.y + 31 + layout->faderHitHeight;
        const Box hit{o.x + 5, o.y + 31, o.x + 33, bottom};
        // A travel of 256 pixels carries the 400 steps, so one pixel covers more than one step.
        const Box draw{o.x + 5, o.y + 50, o.x + 33, o.y + 306};
        FaderRows f{};
        // Travel has the same top and bottom as the draw box, so the knob follows the mouse; the
        // narrow x range marks the column.
        f.fader = WithTravel(Zone(kind, hit, param, 0, 400, 320, kStartFaderDrag), {o.x + 18, o.y + 50, o.x + 20, o.y + 306});
        f.readout = WithTexts(WithTravel(Zone(kind, {o.x + 48, o.y + 4, o.x + 80, o.y + 24}, param, 0, 400, 320,
                                              kStartReadoutDrag),
                                         {o.x + 71, o.y + 4, o.x + 80, o.y + 24}),
                              kTextLevel);
        // The dividing line is y + 104, well above the middle of the zone.
        f.step = stepZone({o.x + 36, o.y + 31, o.x + 50, bottom}, param, 400, 320, {0, o.y + 104, 4, o.y + 104});
        // A cap hangs below its travel point and shows it by its middle line;
        // each node marker sits on that line, and a node drag holds it there.
        const std::int32_t capLine = kZoomFaderKnob.y / 2;
        // 10 - 4 = 6: a marker 9 high that starts 6 below the travel point has its middle on the
        // cap's line.
        const std::int32_t markerTop = capLine - kZoomPointer.y / 2;
        // Parameter 118 is fixed here, not derived from param. The row is live only while custom
        // taper editing is on.
        f.taper = WithGlobal(WithTravel(Zone(kind, {o.x + 42, o.y + 31, o.x + 52, bottom}, 118, 0, 400, -1,
                                             kStartTaperNodeDrag),
                                        {o.x + 42, o.y + 50 + capLine, o.x + 52, o.y + 306 + capLine}),
                             kGlobalCustomTaperEditing, 1, 1);
        // The two meters take the parameters after the fader: 107 and 108 for a fader at 106.
        f.meterLeft = Zone(kind, {o.x + 58, o.y + 31, o.x + 66, bottom}, param + 1, 0, 0, 0, kShowMeterPeakMenu);
        f.meterRight = Zone(kind, {o.x + 68, o.y + 31, o.x + 76, bottom}, param + 2, 0, 0, 0, kShowMeterPeakMenu);
        f.faderItem = WithDraw(Item(kind, hit, param, 0, 400, sprite, kDrawFaderItem), draw);
        f.text = WithTexts(Item(kind, {o.x + 14, o.y + 4, o.x + 80, o.y + 24}, param, 0, 400, -1, kDrawValueTextItem),
                           kTextLevel);
        // Starts at y + 56 where the drag zone's travel starts at y + 60; the 4 pixels are half a
        // marker.
        f.taperItem = WithGlobal(WithDraw(Item(kind, {o.x + 42, o.y + 31, o.x + 52, bottom}, 118, 0, 400, 29,
                                               kDrawTaperNodesItem),
                                          {o.x + 43, o.y + 50 + markerTop, o.x + 51, o.y + 306 + markerTop}),
                                 kGlobalCustomTaperEditing, 1, 1);
        return f;
    }

    constexpr void input() {
        const StripLayout& g = *layout;
        beginKind(0);
        const Point s = g.source;
        // The limits 1 and 3 go to the route menu, while the readout itself runs from 0 to 12.
        readoutMenu(s, {0, 0, 12, 0, kTextInputSource}, kShowDeviceRouteMenu, 1, 3, true);
        readout({s.x, s.y + 26}, {1, 0, 320, 320, kTextLevel});
        modeSwitch({s.x, s.y + 56}, 2, 31, 4, kTextPhaseMode, -1);
        switchControl({s.x, s.y + 80}, 3, 31);
        // Redraws parameter 0, the source readout, after a change of mono mode.
        modeSwitch({s.x, s.y + 104}, 4, 31, 7, kTextMonoMode, 0);
        // The bands take 5 to 19, so the cuts follow at 20.
        for (std::int32_t b = 0; b < 5; ++b) eqBand(g.bands[b], 5 + 3 * b);
        const Point c = g.cuts;
        readout(c, {20, 1, 243, 193, kTextFrequency});
        switchControl({c.x, c.y + 22}, 22, 32);
        readout({c.x, c.y + 42}, {21, 1, 243, 13, kTextFrequency});
        switchControl({c.x, c.y + 64}, 23, 32);
        // Runs a reset instead of the usual toggle, so it is built by hand rather than with
        // switchControl.
        zone(Zone(kind, switchBox({c.x, c.y + 84}), 24, 0, 1, -1, kResetEqGains));
        item(Item(kind, switchBox({c.x, c.y + 84}), 24, 0, 1, 33, kDrawSwitchItem));
        switchControl({c.x + 30, c.y + 84}, 25, 34);
        const Point k = g.key;
        readoutMenu(k, {26, 0, 48, 0, kTextKeySource}, kShowKeySourceMenu, 0, 48, g.keySourceStopped);
        readout({k.x, k.y + 24}, {27, 0, 243, 0, kTextFrequency});
        readout({k.x, k.y + 48}, {28, 0, 243, 0, kTextFrequency});
        switchControl({k.x, k.y + 74}, 29, 35);
        const Point gt = g.gate;
        readout(gt, {30, 0, 120, 0, kTextAttack});
        readout({gt.x, gt.y + 24}, {31, 0, 73, 48, kTextRelease});
        readout({gt.x, gt.y + 48}, {32, 0, 320, 0, kTextLevel});
        slider({gt.x, gt.y + 72}, 33, 320, 320, 23, 76, kZoomHorzKnob);
        // Shares parameter 33 with the slider above, so range and default must agree.
        readoutOnly({gt.x, gt.y + 90}, {33, 0, 320, 320, kTextLevel});
        switchControl({gt.x, gt.y + 116}, 34, 37);
        switchControl({gt.x + 30, gt.y + 116}, 109, 36);
        const Point cp = g.comp;
        readout(cp, {35, 0, 120, 0, kTextAttack});
        readout({cp.x, cp.y + 24}, {36, 0, 73, 48, kTextRelease});
        readout({cp.x, cp.y + 48}, {37, 0, 20, 2, kTextRatio});
        slider({cp.x, cp.y + 72}, 38, 320, 320, 23, 76, kZoomHorzKnob);
        readoutOnly({cp.x, cp.y + 90}, {38, 0, 320, 320, kTextLevel});
        readout({cp.x, cp.y + 114}, {39, 0, 400, 320, kTextLevel});
        switchControl({cp.x, cp.y + 140}, 41, 38);
        fxSwitch(g.fx, 42, 50, 51, kShowFxPrePatchesWindow);
        fxSwitch({g.fx.x, g.fx.y + 24}, 43, 50, 51, kShowFxPostPatchesWindow);
        // Runs from 6 down to 1, which is top to bottom in the zoom layout.
        for (std::int32_t n = 6; n >= 1; --n) auxSend(g.sends[n - 1], n);
        // Carries -1 where a single send passes its number, so the menu can tell them apart.
        zone(Zone(kind, g.allSends, -1, -1, 0, -1, kShowAuxSendMenu));
        outAssigns(74, false);
        outAssignItems(74);
        xyPan(110, 98, 99, 101);
        soloMute(102, 103);
        pan(g.pan, 104, 22);
        label(g.labelHit, g.labelArea, 105, 0);
        const FaderRows f = faderRows(g.fader, 106, 17);
        if (g.withTaper) {
            // Goes before the step zone, which it overlaps from x + 42 to x + 50. When taper
            // editing is off its condition fails and the step zone gets the click.
            zone(f.taper);
            item(f.taperItem);
        }
        zone(f.fader);
        zone(f.readout);
        zone(f.step);
        zone(f.meterLeft);
        zone(f.meterRight);
        item(f.faderItem);
        item(f.text);
    }

    constexpr void returns() {
        const StripLayout& g = *layout;
        // A return strip has two sections: an aux master on parameters 0 to 7 and the return
        // itself from 8 on.
        beginKind(1);
        // The menu minimum is 0 here but 1 for the return source below.
        readoutMenu(g.auxMaster, {0, 0, 12, 0, kTextVirtualSource}, kShowDeviceRouteMenu, 0, 3, true);
        pan(g.auxPan, 3, 26);
        label(g.auxLabelHit, g.auxLabelArea, 4, 18);
        // The taper rows are built as well but not added, whatever withTaper says.
        const FaderRows a = faderRows(g.auxFader, 5, 19);
        zone(a.fader);
        zone(a.readout);
        zone(a.step);
        zone(a.meterLeft);
        zone(a.meterRight);
        item(a.faderItem);
        item(a.text);
        const Point s = g.returnSource;
        readoutMenu(s, {8, 0, 12, 0, kTextVirtualSource}, kShowDeviceRouteMenu, 1, 3, true);
        readout({s.x, s.y + 26}, {9, 0, 320, 320, kTextLevel});
        modeSwitch({s.x, s.y + 56}, 10, 47, 4, kTextPhaseMode, -1);
        switchControl({s.x, s.y + 80}, 11, 47);
        modeSwitch({s.x, s.y + 104}, 12, 47, 7, kTextMonoMode, -1);
        fxSwitch(g.returnFx, 13, 50, 51, kShowFxPrePatchesWindow);
        fxSwitch({g.returnFx.x, g.returnFx.y + 24}, 14, 50, 51, kShowFxPostPatchesWindow);
        // Assign switches start at 15 on returns, the column the output solo also reads.
        outAssigns(15, false);
        outAssignItems(15);
        xyPan(50, 39, 40, 42);
        soloMute(43, 44);
        pan(g.pan, 45, 23);
        label(g.labelHit, g.labelArea, 46, 0);
        const FaderRows f = faderRows(g.fader, 47, 18);
        zone(f.fader);
        zone(f.readout);
        zone(f.step);
        zone(f.meterLeft);
        zone(f.meterRight);
        item(f.faderItem);
        item(f.text);
    }

    constexpr void outputs() {
        const StripLayout& g = *layout;
        beginKind(2);
        const Point o = g.outputTop;
        modeSwitch(o, 0, 48, 7, kTextMonoMode, -1);
        fxSwitch({o.x, o.y + 24}, 1, 50, 51, kShowFxPrePatchesWindow);
        fxSwitch({o.x, o.y + 48}, 2, 50, 51, kShowFxPostPatchesWindow);
        fxSwitch({o.x, o.y + 72}, 3, 52, 53, kShowFxFinalResPatchesWindow);
        // The true flag selects the output toggle and makes each change redraw fader and pan.
        outAssigns(4, true);
        outAssignItems(4);
        for (std::int32_t i = 0; i < 6; ++i)
            switchControl({g.outputXy.x + 4 + (i % 3) * 33, g.outputXy.y + (i / 3) * 24}, 28 + i, 49, -1, true);
        soloMute(39, 40);
        const PanRows p = panRows(g.pan, 34, 24);
        zone(p.slider);
        zone(p.readout);
        zone(p.step);
        item(p.text);
        // Two copies of the slider with opposite conditions, so exactly one is drawn and the
        // sprite follows the self-assigned setting.
        item(WithGlobal(p.sliderItem, kGlobalDrawOutputSelfAssigned, 1, 1));
        MixerDisplayItem light = WithGlobal(p.sliderItem, kGlobalDrawOutputSelfAssigned, 0, 0);
        // Changed on the copy before it is appended, so the row already in the table keeps its
        // sprite.
        light.sprite = 25;
        item(light);
        label(g.labelHit, g.labelArea, 35, 0);
        const FaderRows f = faderRows(g.fader, 36, 20);
        zone(f.fader);
        zone(f.readout);
        zone(f.step);
        zone(f.meterLeft);
        zone(f.meterRight);
        item(f.text);
        // The fader knob has the same pair of conditions as the pan; zones are not doubled because
        // both looks handle alike.
        item(WithGlobal(f.faderItem, kGlobalDrawOutputSelfAssigned, 1, 1));
        MixerDisplayItem lightFader = WithGlobal(f.faderItem, kGlobalDrawOutputSelfAssigned, 0, 0);
        lightFader.sprite = 21;
        item(lightFader);
    }
};

}  // namespace detail

// Gives the same tables for the same layout, so the skin generator and the mixer agree. The
// builder keeps only a pointer to layout, and the result does not refer to it.
constexpr StripTables BuildStripTables(const StripLayout& layout) {
    detail::Builder b;
    b.layout = &layout;
    b.input();
    b.returns();
    b.outputs();
    // Fills the tail with end rows, so a scan that stops at the first one never reads an empty
    // zone; the zoom layout gets 8.
    for (std::int32_t i = b.t.zoneCount; i < 320; ++i) b.t.zones[i] = zone_rows::EndZone();
    // The limit must equal the size of items, as the zone loop's must equal the size of zones.
    for (std::int32_t i = b.t.itemCount; i < 270; ++i) b.t.items[i] = zone_rows::EndItem();
    return b.t;
}

}  // namespace strip_layouts
