// The Full mixer's three zone tables and its display items, in the strip
// coordinates of the 37 x 600 strip bitmaps.
#include "mixer/mixer_views.h"
#include "mixer/zone_rows.h"

using namespace zone_rows;

namespace {

// Lays out, at compile time, which rectangles of a mixer strip react to a click, a double click or
// a Ctrl-right click, and which sprites and labels are drawn where. Small builders fill in the
// arguments that rows of one sort share, and the rows are then copied into fixed-size tables
// padded with end rows. Boxes read left, top, right, bottom, and a row's first number is the strip
// kind it belongs to.
constexpr MixerZone Jump(std::int32_t kind, Box hit, std::int32_t target, MixerHandler handler) {
    return Zone(kind, hit, -1, 0, target, -1, handler);
}
// 320 and 400 are also level nodes of the fader taper tables, which pair them with 80 and 100. The
// hit box takes the mouse, and the smaller travel box is attached separately.
constexpr MixerZone Fader(std::int32_t kind, Box hit, Box travel, std::int32_t param) {
    return WithTravel(Zone(kind, hit, param, 0, 400, 320, kStartFaderDrag), travel);
}
constexpr MixerZone Meter(std::int32_t kind, Box hit, std::int32_t param) {
    return Zone(kind, hit, param, 0, 0, 0, kShowMeterPeakMenu);
}
// The maximum carries 18 for param 4 and 0 for the other labels; the matching LabelItem rows pass
// the same number as their offset, so change both together.
constexpr MixerZone Label(std::int32_t kind, Box hit, std::int32_t param, std::int32_t maximum) {
    return Zone(kind, hit, param, 0, maximum, -1, kPromptMixerChannelLabel);
}
constexpr MixerZone Switch(std::int32_t kind, Box hit, std::int32_t param, MixerHandler handler) {
    return Zone(kind, hit, param, 0, 1, -1, handler);
}

constexpr Box kFaderHit{3, 464, 23, 593};
// 100 rows high, starting 14 below the top of the hit box. The kind 1 rows for params 5 to 7 use
// the main fader and meter boxes moved up by 334: here 478 becomes 144 and 578 becomes 244.
constexpr Box kFaderTravel{12, 478, 14, 578};
constexpr Box kMeterLeft{28, 475, 30, 592};
constexpr Box kMeterRight{30, 475, 32, 592};
constexpr Box kSoloHit{5, 410, 33, 426};
constexpr Box kMuteHit{5, 434, 33, 450};
// Fills the gap between the mute hit box, which ends at 450, and the fader hit box, which starts
// at 464, so the three do not overlap.
constexpr Box kFaderJump{1, 452, 36, 462};

// N comes from the array, and the rest up to the capacity becomes end rows. The capacity has to
// stay above N: a longer table would lose its tail without an error, and one of exactly that
// length would have no end row.
template <int N>
constexpr Table<MixerZone, kFullZoneCapacity> Zones(const MixerZone (&rows)[N]) {
    Table<MixerZone, kFullZoneCapacity> t{};
    for (int i = 0; i < kFullZoneCapacity; ++i) t.rows[i] = i < N ? rows[i] : EndZone();
    return t;
}

// The first six jump boxes of kind 0 start 29 rows apart, at 2, 31, 60, 89, 118 and 147, and the
// first five of them enclose display items from kItemRows. Meters can be clicked here but have no
// row among those items.
constexpr MixerZone kClickRows[] = {
    Jump(0, {1, 2, 36, 23}, 240, kJumpMixersToSection),
    Jump(0, {1, 31, 36, 52}, 1168, kJumpMixersToSection),
    Jump(0, {1, 60, 36, 81}, 1898, kJumpMixersToSection),
    Jump(0, {1, 89, 36, 110}, 2026, kJumpMixersToSection),
    Jump(0, {1, 118, 36, 139}, 3090, kJumpMixersToSection),
    Jump(0, {1, 147, 36, 168}, 3433, kJumpMixersToSection),
    Switch(0, kSoloHit, 102, kToggleSoloSwitch),
    Switch(0, kMuteHit, 103, kToggleZoneSwitch),
    Label(0, {1, 180, 36, 397}, 105, 0),
    Jump(0, kFaderJump, 4293, kJumpMixersToSection),
    Fader(0, kFaderHit, kFaderTravel, 106),
    Meter(0, kMeterLeft, 107),
    Meter(0, kMeterRight, 108),
    Label(1, {1, 12, 36, 122}, 4, 18),
    Jump(1, {1, 123, 36, 129}, 2700, kJumpMixersToSection),
    Fader(1, {3, 130, 23, 259}, {12, 144, 14, 244}, 5),
    Meter(1, {28, 141, 30, 258}, 6),
    Meter(1, {30, 141, 32, 258}, 7),
    Label(1, {1, 286, 36, 397}, 46, 0),
    Switch(1, kSoloHit, 43, kToggleSoloSwitch),
    Switch(1, kMuteHit, 44, kToggleZoneSwitch),
    Jump(1, kFaderJump, 4293, kJumpMixersToSection),
    Fader(1, kFaderHit, kFaderTravel, 47),
    Meter(1, kMeterLeft, 48),
    Meter(1, kMeterRight, 49),
    Jump(2, {1, 118, 36, 139}, 3090, kJumpMixersToSection),
    Jump(2, {1, 147, 36, 168}, 3433, kJumpMixersToSection),
    Label(2, {1, 182, 36, 394}, 35, 0),
    Switch(2, kSoloHit, 39, kToggleSoloSwitch),
    Switch(2, kMuteHit, 40, kToggleZoneSwitch),
    Jump(2, kFaderJump, 4293, kJumpMixersToSection),
    Fader(2, kFaderHit, kFaderTravel, 36),
    Meter(2, kMeterLeft, 37),
    Meter(2, kMeterRight, 38),
};
// 13 rows of kind 0, 12 of kind 1 and 9 of kind 2; a row added or lost stops the build until the
// count is changed too.
static_assert(sizeof kClickRows / sizeof kClickRows[0] == 34);

constexpr MixerHandler kPop = kPopupExplodedMixerAtSection;
// No row covers the fader hit boxes or the solo and mute switches, so a double click there finds
// no jump: the boxes from 26 to 36 take the meter side alone, right of the fader's edge at 23.
constexpr MixerZone kDoubleClickRows[] = {
    Jump(0, {1, 2, 36, 23}, 240, kPop),     Jump(0, {1, 31, 36, 52}, 1168, kPop),
    Jump(0, {1, 60, 36, 81}, 1898, kPop),   Jump(0, {1, 89, 36, 110}, 2026, kPop),
    Jump(0, {1, 118, 36, 139}, 3090, kPop), Jump(0, {1, 147, 36, 168}, 3433, kPop),
    Jump(0, {1, 180, 36, 397}, 4293, kPop), Jump(0, {1, 452, 36, 462}, 4293, kPop),
    Jump(0, {26, 459, 36, 599}, 4293, kPop), Jump(1, {1, 12, 36, 122}, 2700, kPop),
    Jump(1, {26, 128, 36, 262}, 2700, kPop), Jump(1, {1, 286, 36, 397}, 4293, kPop),
    Jump(1, {1, 452, 36, 462}, 4293, kPop), Jump(1, {26, 459, 36, 599}, 4293, kPop),
    Jump(2, {1, 118, 36, 139}, 3090, kPop), Jump(2, {1, 147, 36, 168}, 3433, kPop),
    Jump(2, {1, 182, 36, 394}, 4293, kPop), Jump(2, {1, 452, 36, 462}, 4293, kPop),
    Jump(2, {26, 459, 36, 599}, 4293, kPop),
};
static_assert(sizeof kDoubleClickRows / sizeof kDoubleClickRows[0] == 19);

constexpr MixerHandler kZoomJump = kJumpZoomMixerToSection;
// These boxes run across the strip from 1 to 36, so the faders are covered here, unlike in the
// double-click rows. The solo and mute switches are covered for kinds 0 and 1 but not for kind 2.
constexpr MixerZone kCtrlRightRows[] = {
    Jump(0, {1, 2, 36, 23}, 240, kZoomJump),     Jump(0, {1, 31, 36, 52}, 1168, kZoomJump),
    Jump(0, {1, 60, 36, 81}, 1898, kZoomJump),   Jump(0, {1, 89, 36, 110}, 2026, kZoomJump),
    Jump(0, {1, 118, 36, 139}, 3090, kZoomJump), Jump(0, {1, 147, 36, 168}, 3433, kZoomJump),
    Jump(0, {1, 180, 36, 456}, 3945, kZoomJump), Jump(0, {1, 459, 36, 599}, 4293, kZoomJump),
    Jump(1, {1, 12, 36, 122}, 2356, kZoomJump),  Jump(1, {1, 128, 36, 262}, 2700, kZoomJump),
    Jump(1, {1, 288, 36, 396}, 3945, kZoomJump), Jump(1, {1, 407, 36, 456}, 3793, kZoomJump),
    Jump(1, {1, 459, 36, 599}, 4293, kZoomJump), Jump(2, {1, 118, 36, 139}, 3090, kZoomJump),
    Jump(2, {1, 147, 36, 168}, 3433, kZoomJump), Jump(2, {1, 182, 36, 394}, 3945, kZoomJump),
    Jump(2, {1, 459, 36, 599}, 4293, kZoomJump),
};
static_assert(sizeof kCtrlRightRows / sizeof kCtrlRightRows[0] == 17);

constexpr MixerDisplayItem Sw(std::int32_t kind, Box area, std::int32_t param, std::int32_t off, std::int32_t sprite) {
    return Item(kind, area, param, off, 1, sprite, kDrawSwitchItem);
}
// The last three arguments tie the item to a range of a param, so one spot can have several
// sprites: for param 42, sprite 8 goes with 0 to 1 and sprite 9 with 2.
constexpr MixerDisplayItem SwIf(std::int32_t kind, Box area, std::int32_t param, std::int32_t off, std::int32_t max,
                                std::int32_t sprite, std::int32_t cp, std::int32_t lo, std::int32_t hi) {
    return WithParamCondition(Item(kind, area, param, off, max, sprite, kDrawSwitchItem), cp, lo, hi);
}
constexpr MixerDisplayItem FaderItem(std::int32_t kind, Box area, Box draw, std::int32_t param, std::int32_t sprite) {
    return WithDraw(Item(kind, area, param, 0, 400, sprite, kDrawFaderItem), draw);
}
constexpr MixerDisplayItem LabelItem(std::int32_t kind, Box area, std::int32_t param, std::int32_t offset) {
    return Item(kind, area, param, 0, offset, -1, kDrawFullMixerLabelText);
}
constexpr Box kLampCentre{17, 3, 20, 22};
constexpr Box kLampLeft{4, 3, 7, 22};
constexpr Box kLampRight{30, 3, 33, 22};
constexpr Box kSoloArea{5, 410, 36, 433};
constexpr Box kMuteArea{5, 434, 36, 456};
constexpr Box kFaderArea{6, 470, 24, 591};
constexpr Box kFaderDraw{6, 470, 24, 569};

// Param 4 decides which lamp shows param 0: 0 to 2 and 5 to 6 the centre one, 3 the left, 4 the
// right. The last two rows place the same fader with sprite 3 or 4, depending on whether a global
// flag is 1 or 0.
constexpr MixerDisplayItem kItemRows[] = {
    Sw(0, kLampCentre, 0, -1, 14),
    Sw(0, kLampLeft, 0, -1, 14),
    Sw(0, kLampRight, 0, -1, 14),
    SwIf(0, kLampCentre, 0, 0, 1, 14, 4, 0, 2),
    SwIf(0, kLampCentre, 0, 0, 1, 14, 4, 5, 6),
    SwIf(0, kLampLeft, 0, 0, 1, 14, 4, 3, 3),
    SwIf(0, kLampRight, 0, 0, 1, 14, 4, 4, 4),
    Sw(0, {16, 31, 22, 52}, 25, 0, 5),
    Sw(0, {3, 60, 9, 81}, 34, 0, 6),
    Sw(0, {28, 60, 34, 81}, 41, 0, 7),
    SwIf(0, {3, 89, 9, 110}, 42, 0, 1, 8, 42, 0, 1),
    SwIf(0, {3, 89, 9, 110}, 42, 0, 2, 9, 42, 2, 2),
    SwIf(0, {28, 89, 34, 110}, 43, 0, 1, 10, 43, 0, 1),
    SwIf(0, {28, 89, 34, 110}, 43, 0, 2, 11, 43, 2, 2),
    Sw(0, {4, 119, 7, 138}, 46, 0, 14),
    Sw(0, {9, 119, 12, 138}, 51, 0, 14),
    Sw(0, {14, 119, 17, 138}, 56, 0, 14),
    Sw(0, {20, 119, 23, 138}, 61, 0, 14),
    Sw(0, {25, 119, 28, 138}, 66, 0, 14),
    Sw(0, {30, 119, 33, 138}, 71, 0, 14),
    LabelItem(0, {7, 192, 30, 390}, 105, 0),
    Sw(0, kSoloArea, 102, 0, 15),
    Sw(0, kMuteArea, 103, 0, 16),
    FaderItem(0, kFaderArea, kFaderDraw, 106, 0),
    LabelItem(1, {7, 20, 30, 116}, 4, 18),
    FaderItem(1, {6, 136, 24, 257}, {6, 136, 24, 235}, 5, 2),
    LabelItem(1, {7, 294, 30, 390}, 46, 0),
    Sw(1, kSoloArea, 43, 0, 15),
    Sw(1, kMuteArea, 44, 0, 16),
    FaderItem(1, kFaderArea, kFaderDraw, 47, 1),
    SwIf(2, {3, 118, 9, 139}, 1, 0, 1, 8, 1, 0, 1),
    SwIf(2, {3, 118, 9, 139}, 1, 0, 2, 9, 1, 2, 2),
    SwIf(2, {28, 118, 34, 139}, 2, 0, 1, 10, 2, 0, 1),
    SwIf(2, {28, 118, 34, 139}, 2, 0, 2, 11, 2, 2, 2),
    SwIf(2, {16, 118, 22, 139}, 3, 0, 1, 12, 3, 0, 1),
    SwIf(2, {16, 118, 22, 139}, 3, 0, 2, 13, 3, 2, 2),
    LabelItem(2, {7, 192, 30, 387}, 35, 0),
    Sw(2, kSoloArea, 39, 0, 15),
    Sw(2, kMuteArea, 40, 0, 16),
    WithGlobal(FaderItem(2, kFaderArea, kFaderDraw, 36, 3), kGlobalDrawOutputSelfAssigned, 1, 1),
    WithGlobal(FaderItem(2, kFaderArea, kFaderDraw, 36, 4), kGlobalDrawOutputSelfAssigned, 0, 0),
};
static_assert(sizeof kItemRows / sizeof kItemRows[0] == 41);

constexpr Table<MixerZone, kFullZoneCapacity> kClick = Zones(kClickRows);
constexpr Table<MixerZone, kFullZoneCapacity> kDoubleClick = Zones(kDoubleClickRows);
constexpr Table<MixerZone, kFullZoneCapacity> kCtrlRight = Zones(kCtrlRightRows);

constexpr Table<MixerDisplayItem, kFullItemCapacity> Items() {
    Table<MixerDisplayItem, kFullItemCapacity> t{};
    constexpr int n = sizeof kItemRows / sizeof kItemRows[0];
    for (int i = 0; i < kFullItemCapacity; ++i) t.rows[i] = i < n ? kItemRows[i] : EndItem();
    return t;
}
constexpr Table<MixerDisplayItem, kFullItemCapacity> kItems = Items();

}  // namespace

// These refer to the rows of the constant tables, so readers share one copy and the array size
// stays part of the type.
const MixerZone (&FullMixerClickZones)[kFullZoneCapacity] = kClick.rows;
const MixerZone (&FullMixerDoubleClickZones)[kFullZoneCapacity] = kDoubleClick.rows;
const MixerZone (&FullMixerCtrlRightZones)[kFullZoneCapacity] = kCtrlRight.rows;
const MixerDisplayItem (&FullMixerDisplayItems)[kFullItemCapacity] = kItems.rows;
