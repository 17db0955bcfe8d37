// The program's colour table and its pens and brushes: the solid ones made
// once at start-up, the four pattern brushes made from skin bitmaps and
// remade around every skin change.
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "platform/gfx/brush_pen.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_class.h"

// Fills the shared colour table and owns the pens and brushes that drawing code reaches through
// globals. CreatePensAndBrushes makes everything and DeletePensAndBrushes releases it, while the
// pattern brushes have their own pair so that they can be remade alone. Several handles are only
// second names for entries of an array, and just one of the names may be deleted. The preferences
// must be loaded before creation, because one brush takes its colour from them.
plat::Color activeTitleTextColor = 0;
plat::Color titleTextColor = 0;
plat::Color panelTextColor = 0;
plat::Color messageCaptionColor = 0;
plat::Color dimTextColor = 0;
plat::Color contemporaryTextColor = 0;
plat::Color darkTextColor = 0;
plat::Color highlightTextColor = 0;
plat::Color mtEdgeLightColor = 0;
plat::Color mtEdgeDarkColor = 0;
plat::Color listBackgroundColors[kListColourCount] = {};
plat::Color fxListItemColors[4] = {};

plat::PenH skinPens[kSkinPenCount] = {};
// blackPen and whitePen are second names for skinPens 0 and 2; the array owns the pens.
plat::PenH blackPen = 0;
plat::PenH whitePen = 0;
// Owns the solid brushes: 13 fixed ones first, then one per list colour. The named solid brushes
// below, such as mixerBrush, point into this array.
plat::BrushH solidBrushes[kSolidBrushCount] = {};
plat::BrushH darkBackgroundBrush = 0;
plat::BrushH listBackgroundBrush = 0;
plat::BrushH mixerBrush = 0;
plat::BrushH hotChannelBrush = 0;
plat::BrushH soundFileBrush = 0;
plat::BrushH videoTrackBrush = 0;
// Second names for the entries of solidBrushes from slot 13 on, not brushes of their own.
plat::BrushH listBrushes[kListColourCount] = {};
plat::BrushH mainBackgroundBrush = 0;
plat::BrushH noticeBackgroundBrush = 0;
plat::BrushH panelBrushes[2] = {};
plat::BrushH skinPatternBrush = 0;

namespace {

using plat::rgb;

struct PenSpec {
    plat::Color color;
    int width;
};
// A pen is known by its index, so reordering the table changes what is drawn; entries 0 and 2 must
// stay black and white for blackPen and whitePen.
constexpr PenSpec kPens[kSkinPenCount] = {
    {rgb(0, 0, 0), 1},       {rgb(0, 0, 0), 2},       {rgb(255, 255, 255), 1}, {rgb(255, 255, 255), 2},
    {rgb(160, 160, 160), 1}, {rgb(128, 128, 128), 1}, {rgb(200, 0, 0), 1},     {rgb(0, 200, 0), 1},
    {rgb(255, 255, 255), 1}, {rgb(0, 0, 0), 1},       {rgb(128, 128, 128), 1}, {rgb(0, 0, 0), 1},
    {rgb(128, 0, 0), 1},     {rgb(255, 255, 64), 1},  {rgb(255, 64, 64), 1},   {rgb(64, 255, 64), 1},
    {rgb(64, 64, 255), 1},   {rgb(64, 255, 255), 1},  {rgb(255, 64, 255), 1},  {rgb(255, 160, 64), 1},
    {rgb(192, 192, 160), 1}, {rgb(192, 160, 160), 1}, {rgb(160, 192, 160), 1}, {rgb(160, 160, 192), 1},
    {rgb(160, 192, 192), 1}, {rgb(192, 160, 192), 1}, {rgb(192, 160, 64), 1},  {rgb(255, 64, 64), 1},
    {rgb(240, 240, 240), 1}, {rgb(64, 255, 64), 1},   {rgb(255, 255, 255), 1}, {rgb(255, 255, 160), 1},
    {rgb(0, 0, 0), 1},       {rgb(200, 0, 0), 1},     {rgb(255, 255, 255), 1},
};

constexpr plat::Color kListColours[kListColourCount] = {
    rgb(255, 240, 212), rgb(220, 255, 220), rgb(234, 245, 255), rgb(255, 240, 230), rgb(240, 255, 240),
    rgb(200, 255, 200), rgb(30, 30, 30),    rgb(255, 255, 223), rgb(255, 250, 210), rgb(255, 225, 225)};

// Index 4 is the hot-channel colour, taken from the preferences when made.
constexpr std::int32_t kHotChannelSlot = 4;
constexpr plat::Color kFixedBrushes[13] = {
    rgb(20, 20, 20), rgb(64, 64, 64), rgb(64, 0, 0),   rgb(68, 68, 76), rgb(255, 0, 0),
    rgb(60, 60, 60), rgb(90, 90, 90), rgb(75, 75, 75), rgb(60, 60, 60), rgb(60, 60, 60),
    rgb(60, 60, 60), rgb(255, 255, 255), rgb(60, 60, 60)};

// Clears the caller's handle through the reference, so deleting the same variable twice does
// nothing the second time.
void deleteBrush(plat::BrushH& b) {
    if (b != 0) plat::deleteObject(b);
    b = 0;
}

}  // namespace

void CreatePensAndBrushes() {
    activeTitleTextColor = rgb(255, 255, 0);
    titleTextColor = rgb(200, 200, 200);
    panelTextColor = rgb(0, 0, 0);
    messageCaptionColor = rgb(255, 255, 255);
    dimTextColor = rgb(128, 128, 128);
    contemporaryTextColor = rgb(200, 200, 200);
    darkTextColor = rgb(64, 64, 64);
    highlightTextColor = rgb(255, 255, 0);
    mtEdgeLightColor = rgb(225, 225, 225);
    mtEdgeDarkColor = rgb(165, 165, 165);
    for (int i = 0; i < kListColourCount; ++i) listBackgroundColors[i] = kListColours[i];
    fxListItemColors[0] = rgb(100, 100, 100);
    fxListItemColors[1] = rgb(190, 190, 255);
    fxListItemColors[2] = rgb(255, 190, 190);
    fxListItemColors[3] = rgb(190, 255, 190);

    for (int i = 0; i < kSkinPenCount; ++i) skinPens[i] = plat::createPen(plat::kPenSolid, kPens[i].width, kPens[i].color);
    blackPen = skinPens[0];
    whitePen = skinPens[2];

    for (int i = 0; i < 13; ++i) {
        // Slot 4 takes the saved colour in place of the table's, so the user's choice applies from
        // start-up.
        const plat::Color c = i == kHotChannelSlot ? static_cast<plat::Color>(prefs.hotChannelColor) : kFixedBrushes[i];
        solidBrushes[i] = plat::createSolidBrush(c);
    }
    // One handle goes into two arrays: list colour 0 is also solid slot 13, and list colour 9 is
    // slot 22.
    for (int i = 0; i < kListColourCount; ++i) solidBrushes[13 + i] = listBrushes[i] = plat::createSolidBrush(kListColours[i]);
    darkBackgroundBrush = solidBrushes[0];
    listBackgroundBrush = solidBrushes[1];
    mixerBrush = solidBrushes[3];
    hotChannelBrush = solidBrushes[kHotChannelSlot];
    soundFileBrush = solidBrushes[5];
    videoTrackBrush = solidBrushes[9];
    CreatePatternBrushes();
}

void DeletePensAndBrushes() {
    DeletePatternBrushes();
    for (plat::PenH& p : skinPens) {
        if (p != 0) plat::deleteObject(p);
        p = 0;
    }
    blackPen = whitePen = 0;
    for (plat::BrushH& b : solidBrushes) deleteBrush(b);
    // Only cleared: the loop above has already deleted these brushes through solidBrushes, and
    // deleting them here would free them twice.
    for (plat::BrushH& b : listBrushes) b = 0;
    darkBackgroundBrush = listBackgroundBrush = mixerBrush = hotChannelBrush = soundFileBrush = videoTrackBrush = 0;
}

void DeletePatternBrushes() {
    deleteBrush(mainBackgroundBrush);
    deleteBrush(noticeBackgroundBrush);
    deleteBrush(panelBrushes[0]);
    deleteBrush(panelBrushes[1]);
    // Was the same handle as panelBrushes[0], which is already deleted, so it is only cleared.
    skinPatternBrush = 0;
}

// Overwrites the handles without releasing them, so on a skin change DeletePatternBrushes has to
// run first.
void CreatePatternBrushes() {
    const auto pattern = [](skin::Named n) -> plat::BrushH {
        const plat::BitmapH b = SkinBitmap(n);
        // A skin without the bitmap gives brush 0, which the delete routines skip.
        return b != 0 ? plat::createPatternBrush(b) : 0;
    };
    mainBackgroundBrush = pattern(skin::JUX_Main_Bkgrnd);
    noticeBackgroundBrush = pattern(skin::JUX_Bkgrnd_03);
    panelBrushes[0] = pattern(skin::JUX_Bkgrnd_02);
    // Made from the same bitmap as panelBrushes[0] but as a separate brush, so each of the two can
    // be deleted on its own.
    panelBrushes[1] = pattern(skin::JUX_Bkgrnd_02);
    skinPatternBrush = panelBrushes[0];
    // The window class keeps its own copy of the handle, so a remade brush has to be passed on to
    // it. At start-up the main window may not exist yet, and the step is skipped.
    if (mainHwnd != 0 && mainBackgroundBrush != 0)
        plat::setClassLongPtr(mainHwnd, plat::kClassLongBackground, mainBackgroundBrush);
}

// The interface fonts and the program's cursors are made by the start-up.
plat::FontH uiFont = 0;
plat::FontH smallFont = 0;
plat::FontH labelFont = 0;
ProgramCursors cursors;

void ReplaceHotChannelBrush(plat::Color color) {
    // The new brush is made before the old one is deleted; if that fails, the old brush and its
    // colour stay in use.
    const plat::BrushH brush = plat::createSolidBrush(color);
    if (brush == 0) return;
    deleteBrush(solidBrushes[kHotChannelSlot]);
    // Both names must change together, or hotChannelBrush would still refer to the deleted brush.
    solidBrushes[kHotChannelSlot] = hotChannelBrush = brush;
}
