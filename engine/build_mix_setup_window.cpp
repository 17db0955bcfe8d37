// The Build Mix setup window: a topmost popup of its own class, registered for
// each showing, that edits copies of the output settings (rate, bits,
// dither, the base name with its Mono/Stereo choice, one file name and
// channel mode per output device pair) and runs its own loop until OK,
// Cancel, Enter or Esc. Only OK commits the copies.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/fkey_layouts.h"
#include "app/popup_painting.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/build_mix.h"
#include "engine/engine_preparation.h"
#include "engine/setup_window_fields.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/stock.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/session_file.h"

// Edits one global set of copies, buildMixSetup, through a modal window. RunBuildMixSetup fills
// the copies from the stored settings, creates the window and stays in RunPopupLoop until running
// is cleared, then takes the window down and returns the result. Meanwhile BuildMixSetupWndProc
// sends clicks through FieldAt to Click, which changes the copies and asks for a repaint.
// Painting, hit testing and popup placement share BuildMixFieldRect, so a field moved there moves
// for all three. OK and Enter run CreateBuildMixFiles before Finish records the outcome.
plat::WindowH buildMixSetupHwnd = 0;
BuildMixSetupState buildMixSetup;

namespace {

constexpr char kClassName[] = "ZUNVORKEL_BUILDMIXSETUP";
constexpr std::int32_t kRows = 6;

// Menu ids start well above 0 because the popup returns 0 when nothing is chosen, which must not
// read as "Off".
constexpr std::int32_t kDitherIds = 18020;
constexpr const char* kDitherTexts[4] = {"Off", "On - Type 1", "On - Type 2 (More Hi Freq Data)",
                                         "On - Type 3 (Most Hi Freq Data)"};
constexpr const char* kDitherNames[4] = {"Off", "Type 1", "Type 2", "Type 3"};

// Ends the popup loop when cleared. The separate done flag records that Finish ran, which tells a
// decided window from a loop that ended for another reason.
bool running = false;

// False for a mix to effects: rate, names and channel modes then ignore clicks and show "- - -",
// while bits and dither stay editable.
bool Files() { return buildMixSetup.mode != kBuildMixSetupFx; }

std::int32_t UsedCount() {
    std::int32_t n = 0;
    for (std::int32_t u : buildMixSetup.used) n += u != 0 ? 1 : 0;
    return n;
}

// Pair d's default name from the current base; k counts the used pairs before it.
void DefaultName(std::int32_t d, char* name) {
    char base[260];
    BuildMixDefaultBase(buildMixSetup.baseName, base);
    std::int32_t k = 0;
    // With pairs 0, 2 and 5 in use, pair 5 gets k = 2. Gaps between device pairs therefore leave
    // no gaps in the rows of a HotTrack build.
    for (std::int32_t i = 0; i < d; ++i) k += buildMixSetup.used[i] != 0 ? 1 : 0;
    BuildMixDefaultName(base, d, k, UsedCount(), buildMixTargetRow, name);
}

// With keepStored, used pairs keep the session's paths and only missing ones get a default.
// Without it every used pair is renamed, including names picked by hand. Unused pairs get an empty
// path, which OK then stores too.
void RebuildNames(bool keepStored) {
    for (std::int32_t d = 0; d < 12; ++d) {
        char* path = buildMixSetup.paths[d];
        if (buildMixSetup.used[d] == 0) path[0] = '\0';
        else if (!keepStored || buildMixPath[d][0] == '\0') DefaultName(d, path);
        else std::snprintf(path, 260, "%.259s", buildMixPath[d]);
    }
}

void Redraw() {
    // No background erase is requested, since Paint fills the whole client area itself.
    if (buildMixSetupHwnd != 0) plat::invalidateRect(buildMixSetupHwnd, nullptr, false);
}

// Popup at the field's lower left; the chosen id, 0 when none.
std::int32_t RunFieldPopup(plat::MenuH menu, std::int32_t field) {
    const plat::Rect r = BuildMixFieldRect(field);
    plat::Point at{r.left, r.bottom};
    plat::clientToScreen(buildMixSetupHwnd, at);
    // Set before the popup starts its own message loop. If another field's popup opens in the
    // meantime, the value changes, and the chooser that waited longer drops its answer.
    buildMixSetup.popupField = field;
    const std::int32_t id = plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x, at.y, buildMixSetupHwnd);
    // The menu belongs to this function from the call on; callers must not use it afterwards.
    plat::destroyMenu(menu);
    // Drops input left over from the popup, so that a key or click meant for the menu doesn't also
    // act on this window, where Enter means OK.
    FlushKeyboardMessages();
    FlushMouseMessages();
    return id;
}

void ChooseRate() {
    const std::int32_t id = RunFieldPopup(MakeRateMenu(buildMixSetup.rate), kBmFieldRate);
    if (buildMixSetup.popupField != kBmFieldRate) return;
    const std::int32_t rate = RateFromMenuChoice(id, buildMixSetup.rate, 1);
    // A negative rate means no usable choice and leaves the copy untouched.
    if (rate >= 0) buildMixSetup.rate = rate;
}

void ChooseBits() {
    BuildMixSetupState& e = buildMixSetup;
    const std::int32_t id = RunFieldPopup(MakeBitsMenu(e.bits, e.packing, 1), kBmFieldBits);
    if (e.popupField == kBmFieldBits) BitsFromMenuChoice(id, &e.bits, &e.packing);
}

void ChooseDither() {
    const plat::MenuH menu = plat::createPopupMenu();
    for (std::int32_t i = 0; i < 4; ++i)
        plat::appendMenu(menu, i == buildMixSetup.dither ? plat::kMenuChecked : plat::kMenuString,
                         std::uintptr_t(kDitherIds + i), kDitherTexts[i]);
    const std::int32_t id = RunFieldPopup(menu, kBmFieldDither);
    if (buildMixSetup.popupField != kBmFieldDither || id < kDitherIds || id > kDitherIds + 3) return;
    // Id 18022 gives 2, which is "Type 2" in kDitherNames.
    buildMixSetup.dither = id - kDitherIds;
}

bool AskPath(const char* title, const char* start, char* result) {
    return AskSetupFileName(title, start, buildMixSetupHwnd, result);
}

void ChooseBaseName() {
    // Shift-click forgets the chosen base; the empty text makes BuildMixDefaultBase derive one
    // from the session again.
    if (IsKeyDown(static_cast<std::int32_t>(plat::kVkShift)) != 0) {
        buildMixSetup.baseName[0] = '\0';
    } else {
        char base[260], chosen[260];
        BuildMixDefaultBase(buildMixSetup.baseName, base);
        if (!AskPath("Select BuildMix Base File", base, chosen)) return;
        char* name = std::strrchr(chosen, '\\');
        // The base is kept without its extension because each pair's name adds a suffix and ".wav"
        // to it: "E:\Mix\Song.wav" is stored as "E:\Mix\Song". The search starts at the last
        // backslash, so dots in folder names are left alone.
        if (char* dot = std::strrchr(name != nullptr ? name : chosen, '.')) *dot = '\0';
        std::snprintf(buildMixSetup.baseName, sizeof buildMixSetup.baseName, "%s", chosen);
    }
    RebuildNames(false);
}

void ChooseDeviceName(std::int32_t d) {
    // Shift-click returns this one pair to its default name and leaves the others as they are.
    if (IsKeyDown(static_cast<std::int32_t>(plat::kVkShift)) != 0) {
        DefaultName(d, buildMixSetup.paths[d]);
        return;
    }
    char title[64], chosen[260];
    std::snprintf(title, sizeof title, "Select BuildMix Device %02u File", static_cast<unsigned>(d + 1));
    if (AskPath(title, buildMixSetup.paths[d], chosen)) std::snprintf(buildMixSetup.paths[d], 260, "%s", chosen);
}

// Only records the outcome and lets the loop end; the window itself is destroyed by
// RunBuildMixSetup.
void Finish(std::int32_t result) {
    buildMixSetup.result = result;
    buildMixSetup.done = 1;
    running = false;
}

// A cancelled overwrite question or a refused file also ends the setup, with the same result as
// Cancel.
void Ok() { Finish(CreateBuildMixFiles() != 0 ? 1 : 0); }

std::int32_t FieldAt(std::int32_t x, std::int32_t y) {
    // Covers fields 0 to 20: nine fixed ones, then six rows of name and mode. Right and bottom
    // edges are exclusive, so a point on the edge between touching fields could match only one.
    for (std::int32_t f = kBmFieldRate; f < kBmFieldDeviceName + 2 * kRows; ++f) {
        const plat::Rect r = BuildMixFieldRect(f);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return f;
    }
    return kBmFieldNone;
}

// Cancel and OK return without a redraw because the window is about to close; the other fields
// fall through to the repaint at the end.
void Click(std::int32_t field) {
    BuildMixSetupState& e = buildMixSetup;
    switch (field) {
    case kBmFieldRate:
        if (Files()) ChooseRate();
        break;
    case kBmFieldBits: ChooseBits(); break;
    case kBmFieldDither: ChooseDither(); break;
    case kBmFieldPageUp: e.page = 0; break;
    case kBmFieldPageDown: e.page = 1; break;
    case kBmFieldCancel: Finish(1); return;
    case kBmFieldOk: Ok(); return;
    case kBmFieldBaseName:
        if (Files()) ChooseBaseName();
        break;
    case kBmFieldBaseMode:
        if (!Files()) break;
        e.baseMono = e.baseMono != 0 ? 0 : 1;
        // Overrides the individual choice of all twelve pairs, "None" included. It relies on
        // baseMono's 0 and 1 being the values of kBuildMixStereo and kBuildMixMono.
        for (std::int32_t& m : e.modes) m = e.baseMono;
        break;
    default: {
        if (field < kBmFieldDeviceName || !Files()) break;
        // Even offsets are names, odd ones modes. On page 1, field 14 has offset 5: row 2, so d =
        // 6 + 2 = 8, and the click changes the mode of the pair shown as "Dev 09".
        const std::int32_t row = (field - kBmFieldDeviceName) / 2;
        const std::int32_t d = e.page * kRows + row;
        if (e.used[d] == 0) break;
        if ((field - kBmFieldDeviceName) % 2 == 0) {
            ChooseDeviceName(d);
        } else {
            std::int32_t& m = e.modes[d];
            // Cycles Stereo, Mono, None and back to Stereo.
            m = m == kBuildMixStereo ? kBuildMixMono : (m == kBuildMixMono ? kBuildMixNone : kBuildMixStereo);
        }
        break;
    }
    }
    Redraw();
}

void DrawField(plat::DcH dc, std::int32_t field, const char* text, bool dim, std::uint32_t format) {
    DrawSetupField(dc, BuildMixFieldRect(field), text, dim, format);
}

void DrawLabel(plat::DcH dc, std::int32_t x, std::int32_t field, const char* text) {
    const plat::Rect f = BuildMixFieldRect(field);
    // The label ends 4 pixels left of its field, so a field's left edge also limits the room for
    // its label.
    plat::Rect r{x, f.top, f.left - 4, f.bottom};
    plat::setTextColor(dc, panelTextColor);
    plat::drawText(dc, text, r, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

const char* ModeText(std::int32_t mode) {
    return mode == kBuildMixMono ? "Mono" : (mode == kBuildMixNone ? "None" : "Stereo");
}

void Paint(plat::WindowH window, plat::DcH dc) {
    const BuildMixSetupState& e = buildMixSetup;
    plat::Rect client;
    plat::getClientRect(window, client);
    plat::fillRect(dc, client, panelBrushes[0]);
    kit::drawTitleStrip(window, dc, false, false);
    const char* title = !Files() ? "BuildMix To Fx Setup"
                                 : (buildMixTargetRow >= 0 ? "BuildMix To File / HotTrack Setup" : "BuildMix To File Setup");
    // Transparent first: the title stands on the strip, not on a box of its own.
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, kit::colorOr(activeTitleTextColor, plat::rgb(255, 255, 0)));
    plat::Rect titleText{kit::kTitleTextInset, 0, client.right, kit::titleBarHeight()};
    plat::drawText(dc, title, titleText, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);

    char text[300];
    if (Files()) std::snprintf(text, sizeof text, "%u ", static_cast<unsigned>(e.rate));
    else std::snprintf(text, sizeof text, "- - -");
    DrawLabel(dc, 10, kBmFieldRate, "Rate");
    DrawField(dc, kBmFieldRate, text, !Files(), 0);
    // Only depths above 16 bits have a packing to show: 24 bits with packing 3, four bytes a
    // sample, reads "24 (U)", and with packing 2 "24 (P)".
    std::snprintf(text, sizeof text, "%u%s", static_cast<unsigned>(e.bits),
                  e.bits > 16 ? (e.packing == 3 ? " (U)" : " (P)") : "");
    DrawLabel(dc, BuildMixFieldRect(kBmFieldRate).right + 16, kBmFieldBits, "Bits");
    DrawField(dc, kBmFieldBits, text, false, 0);
    DrawLabel(dc, BuildMixFieldRect(kBmFieldBits).right + 16, kBmFieldDither, "Dither");
    // The range check keeps the index inside the four names.
    DrawField(dc, kBmFieldDither, kDitherNames[e.dither >= 0 && e.dither <= 3 ? e.dither : 0], false, 0);
    kit::drawButton(dc, BuildMixFieldRect(kBmFieldPageUp), "Page Up");
    kit::drawButton(dc, BuildMixFieldRect(kBmFieldPageDown), "Page Dn");
    kit::drawButton(dc, BuildMixFieldRect(kBmFieldCancel), "Cancel");
    kit::drawButton(dc, BuildMixFieldRect(kBmFieldOk), "OK");

    char base[260];
    // Shows the base that names are built from, even while the stored copy is empty; the copy
    // itself stays empty, so the default keeps following the session.
    BuildMixDefaultBase(e.baseName, base);
    DrawLabel(dc, 10, kBmFieldBaseName, "Base");
    DrawField(dc, kBmFieldBaseName, Files() ? base : "- - -", !Files(), plat::kDtPathEllipsis);
    DrawField(dc, kBmFieldBaseMode, Files() ? (e.baseMono != 0 ? "Mono" : "Stereo") : "- - -", !Files(), 0);
    for (std::int32_t row = 0; row < kRows; ++row) {
        const std::int32_t d = e.page * kRows + row;
        std::snprintf(text, sizeof text, "Dev %02u", static_cast<unsigned>(d + 1));
        DrawLabel(dc, 10, kBmFieldDeviceName + 2 * row, text);
        const bool used = e.used[d] != 0;
        // A pair set to None still shows its path, only dimmed, so the name is there again when
        // the mode is switched back.
        const bool dim = !Files() || !used || e.modes[d] == kBuildMixNone;
        const char* name = !Files() ? "- - -" : (used ? e.paths[d] : "<Not Active>");
        DrawField(dc, kBmFieldDeviceName + 2 * row, name, dim, plat::kDtPathEllipsis);
        DrawField(dc, kBmFieldDeviceName + 2 * row + 1, Files() && used ? ModeText(e.modes[d]) : "- - -", dim, 0);
    }
}

}  // namespace

plat::Rect BuildMixFieldRect(std::int32_t field) {
    // All fields hang below the title strip, so a click inside the strip can't hit one.
    const std::int32_t t = kit::titleBarHeight();
    switch (field) {
    case kBmFieldRate: return {50, t + 8, 170, t + 30};
    case kBmFieldBits: return {230, t + 8, 350, t + 30};
    case kBmFieldDither: return {420, t + 8, 550, t + 30};
    case kBmFieldPageUp: return {10, t + 40, 80, t + 64};
    case kBmFieldPageDown: return {86, t + 40, 156, t + 64};
    case kBmFieldCancel: return {390, t + 40, 464, t + 64};
    case kBmFieldOk: return {470, t + 40, 550, t + 64};
    case kBmFieldBaseName: return {72, t + 76, 440, t + 98};
    case kBmFieldBaseMode: return {450, t + 76, 550, t + 98};
    default: break;
    }
    // An unknown field gets an empty rectangle, which no point can hit.
    if (field < kBmFieldDeviceName || field >= kBmFieldDeviceName + 2 * kRows) return {};
    const std::int32_t row = (field - kBmFieldDeviceName) / 2;
    // Rows are 30 pixels apart and 22 high: the last one, row 5, runs from t + 258 to t + 280.
    const std::int32_t top = t + 108 + 30 * row;
    if ((field - kBmFieldDeviceName) % 2 == 0) return {72, top, 440, top + 22};
    return {450, top, 550, top + 22};
}

std::int32_t RunBuildMixSetup(std::int32_t mode) {
    BuildMixSetupState& e = buildMixSetup;
    // Starts from fresh defaults, so the page, the done flag and the result of an earlier showing
    // don't carry over. The result begins as 1 and becomes 0 only through a successful OK.
    e = BuildMixSetupState{};
    e.mode = mode;
    // Settings a damaged session brought open with the session's own format.
    e.rate = buildMixRate >= kBuildMixRateMin && buildMixRate <= kBuildMixRateMax ? buildMixRate
                                                                                : static_cast<std::int32_t>(sessionSampleRate);
    e.bits = buildMixBits == 16 || buildMixBits == 20 || buildMixBits == 24 ? buildMixBits
                                                                            : static_cast<std::int32_t>(sessionBits);
    // Any packing other than 3 opens as 2, including the 0 left by ResetBuildMixSettings.
    e.packing = buildMixPacking == 3 ? 3 : 2;
    e.dither = buildMixDither >= 0 && buildMixDither <= 3 ? buildMixDither : 0;
    std::snprintf(e.baseName, sizeof e.baseName, "%s", buildMixBaseName);
    e.baseMono = buildMixBaseMono != 0 ? 1 : 0;
    // The list ends at -1. Entries beyond the twelve pairs are skipped, and a repeated one just
    // sets its flag again: 0, 1, 1, -1 counts as two used pairs.
    for (const std::int32_t* d = outputDeviceList; *d != -1; ++d)
        if (*d >= 0 && *d < 12) e.used[*d] = 1;
    for (std::int32_t d = 0; d < 12; ++d) {
        const std::int32_t m = buildMixChannelMode[d];
        e.modes[d] = m == kBuildMixMono || m == kBuildMixNone ? m : kBuildMixStereo;
    }
    // Must follow the base name and the used flags, since default names depend on both.
    RebuildNames(true);

    plat::WindowClass wc;
    // With its own device context the window keeps the font selected once after creation, so Paint
    // doesn't select one each time.
    wc.style = plat::kClassOwnDc;
    wc.proc = BuildMixSetupWndProc;
    wc.instance = appInstance;
    wc.cursor = plat::loadCursor(plat::kCursorArrow);
    wc.background = panelBrushes[0];
    wc.className = kClassName;
    // This exit and the one after a failed window creation come before the views are disabled and
    // the modal flags set, so there is nothing to restore.
    if (plat::registerClass(wc) == 0) return 1;
    const std::int32_t width = dlgFrameWidth + kBuildMixSetupWidth;
    const std::int32_t height = dlgFrameHeight + kit::titleBarHeight() + kBuildMixSetupHeight;
    std::int32_t x = -1, y = -1;
    PlaceDialogWindow(&x, &y, width, height);
    buildMixSetupHwnd = plat::createWindow(plat::kExStyleTopmost, kClassName, "",
                                           plat::kStylePopup | plat::kStyleDialogFrame, x, y, width, height, mainHwnd,
                                           0, appInstance, nullptr);
    if (buildMixSetupHwnd == 0) {
        plat::unregisterClass(kClassName, appInstance);
        return 1;
    }
    const plat::DcH dc = plat::getDC(buildMixSetupHwnd);
    plat::selectObject(dc, kit::font());
    DisableAllViews();
    // The old values are saved and put back rather than cleared, so a modal state that was already
    // active survives this window.
    const std::int32_t savedModal = modalActive, savedFkeys = fkeysBlocked;
    modalActive = 1;
    fkeysBlocked = 1;
    plat::showWindow(buildMixSetupHwnd, plat::kShowShow);
    plat::setFocus(buildMixSetupHwnd);
    // Has to be set before the loop starts, as Finish may already clear it during the first
    // message.
    running = true;
    if (!RunPopupLoop(buildMixSetupHwnd, running) && e.done == 0) e.result = 1;
    running = false;
    // The global handle is cleared before the window is destroyed: messages sent during
    // destruction then fail the handle checks in the window procedure and change nothing.
    const plat::WindowH closing = buildMixSetupHwnd;
    buildMixSetupHwnd = 0;
    if (plat::isWindow(closing)) plat::destroyWindow(closing);
    // Comes after destroyWindow, because a class can't be unregistered while a window of it
    // exists.
    plat::unregisterClass(kClassName, appInstance);
    EnableAllViews();
    modalActive = savedModal;
    fkeysBlocked = savedFkeys;
    return e.result;
}

plat::LResult BuildMixSetupWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                   plat::LParam lParam) {
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        // beginPaint and endPaint run even when nothing is drawn; otherwise the area would stay
        // invalid and paint messages would keep coming.
        if (window == buildMixSetupHwnd) Paint(window, dc);
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgLButtonDown: {
        // Once done is set, further clicks are swallowed, so a second OK can't create the files
        // again while the loop is ending.
        if (window != buildMixSetupHwnd || buildMixSetup.done != 0) return 0;
        // The 16-bit cast keeps the sign: a low word of 0xFFFF becomes -1, not 65535.
        const std::int32_t x = static_cast<std::int16_t>(lParam & 0xFFFF);
        const std::int32_t y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
        mouseX = x;
        mouseY = y;
        plat::setFocus(window);
        if (y < kit::titleBarHeight()) {
            StartWindowDrag(window);
            return 0;
        }
        Click(FieldAt(x, y));
        return 0;
    }
    case plat::kMsgKeyDown:
        if (window != buildMixSetupHwnd || buildMixSetup.done != 0) return 0;
        if (wParam == plat::kVkReturn) Ok();
        else if (wParam == plat::kVkEscape) Finish(1);
        return 0;
    case plat::kMsgClose:
        // Closing counts as Cancel. Returning 0 keeps the default handling from destroying the
        // window here, which is left to RunBuildMixSetup.
        if (window == buildMixSetupHwnd && buildMixSetup.done == 0) Finish(1);
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
