// Record Setup: a small modal window of its own class that edits pending
// copies of the record rate, bits and packing and of the take names (the base
// of every MultiTrack take, or one file per meter), and applies them only on
// OK. It runs its own loop with the views disabled.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "engine/setup_window_fields.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/stock.h"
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
#include "platform/fs/file.h"
#include "platform/base/handles.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "sync/stations.h"

// Edits copies of the record settings and writes them back on OK. ShowRecordSetup fills
// recordSetup and each open meter's pendingTakePath from the live values, disables the views and
// runs a popup loop; clicks go from the window procedure through FieldAt to Click, and Finish ends
// the loop. ApplyRecordSetup copies the pending values to the live ones. RecordSetupFieldRect is
// the shared source of field positions for painting, hit testing and menus, and sfRecordArmed
// decides whether it lays out the one sound-file meter or pages of eight meters.
plat::WindowH recordSetupHwnd = 0;
// Reset at each opening. done tells that a choice was made and result holds it, 0 for OK and 1 for
// cancel, so a loop that ends without a choice can still count as cancelled.
RecordSetupState recordSetup;

namespace {

constexpr char kClassName[] = "ZUNVORKEL_RECORDSETUP";
constexpr std::int32_t kRows = 8;
constexpr std::int32_t kWidth = 420;
bool running = false;

bool SoundFileSetup() { return sfRecordArmed.load() != 0; }

// Eight rows of 26 make 330, which holds the last row: its top is 116 + 7 * 26 = 298 and its
// bottom 320. The sound-file window has a single row that ends at 112.
std::int32_t Height() { return SoundFileSetup() ? 122 : 122 + kRows * 26; }

void Redraw() {
    if (recordSetupHwnd != 0) plat::invalidateRect(recordSetupHwnd, nullptr, false);
}

// Ignores case, as Windows file names usually do. The loop stops at the shorter string's end, so
// the last comparison is true only if both ended: A.WAV equals a.wav, but a does not equal a.wav.
// The casts matter because tolower is undefined for most negative values.
bool SamePath(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// "_a" before the extension until no other open meter's pending path is the
// same; with earlierOnly, only the meters before it in display order count.
void MakePendingUnique(std::int32_t meter, bool earlierOnly) {
    char* path = recordMeters[meter].pendingTakePath;
    std::int32_t others[kMaxRecordMeters];
    std::int32_t count = 0;
    // Display order ends at the first negative entry. With earlierOnly the walk stops at the meter
    // itself, so the first meter keeps its name and later ones give way.
    for (std::int32_t d = 0; d < recordMeterCount && d < kMaxRecordMeters && recordMeterOrder[d] >= 0; ++d) {
        if (recordMeterOrder[d] == meter) {
            if (earlierOnly) break;
            continue;
        }
        others[count++] = recordMeterOrder[d];
    }
    // Each round adds two characters and tests all the others again, so it ends with a free name
    // or at the length limit. If take.wav and take_a.wav are taken, take.wav becomes take_a.wav
    // and then take_a_a.wav.
    for (;;) {
        bool taken = false;
        for (std::int32_t i = 0; i < count && !taken; ++i) taken = SamePath(recordMeters[others[i]].pendingTakePath, path);
        if (!taken) return;
        const char* slash = std::strrchr(path, '\\');
        // The dot is sought after the last backslash, so a dot in a folder name is no extension:
        // D:\v1.2\take becomes D:\v1.2\take_a.
        const char* dot = std::strrchr(slash != nullptr ? slash : path, '.');
        const std::size_t at = dot != nullptr ? std::size_t(dot - path) : std::strlen(path);
        char extended[260];
        // snprintf returns the length it needed, so 260 or more means the name was cut; an empty
        // path is left rather than a truncated one that could name another file.
        if (std::snprintf(extended, sizeof extended, "%.*s_a%s", int(at), path, path + at) >= int(sizeof extended)) {
            path[0] = '\0';
            return;
        }
        std::memcpy(path, extended, sizeof extended);
    }
}

// Takes over the menu and destroys it. The two flushes drop keys and clicks left over from the
// menu, which could otherwise act on the window. popupField is set before the menu opens, and
// callers discard the choice if it names another field by then.
std::int32_t PopupAtField(plat::MenuH menu, std::int32_t field) {
    const plat::Rect r = RecordSetupFieldRect(field);
    plat::Point at{r.left, r.bottom};
    plat::clientToScreen(recordSetupHwnd, at);
    recordSetup.popupField = field;
    const std::int32_t id = plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x, at.y, recordSetupHwnd);
    plat::destroyMenu(menu);
    FlushKeyboardMessages();
    FlushMouseMessages();
    return id;
}

void ChooseRate() {
    RecordSetupState& e = recordSetup;
    const std::int32_t id = PopupAtField(MakeRateMenu(std::int32_t(e.rate)), kRsFieldRate);
    if (e.popupField != kRsFieldRate) return;
    const std::int32_t rate = RateFromMenuChoice(id, std::int32_t(e.rate), 0);
    if (rate < 0) return;
    e.rate = std::uint32_t(rate);
    RefreshAllTakeFileNames(1);
}

void ChooseBits() {
    RecordSetupState& e = recordSetup;
    const std::int32_t id = PopupAtField(MakeBitsMenu(std::int32_t(e.bits), e.packing, 0), kRsFieldBits);
    std::int32_t bits = std::int32_t(e.bits);
    // popupField is tested first, so packing, which BitsFromMenuChoice gets by address, stays
    // untouched when the choice is dropped.
    if (e.popupField != kRsFieldBits || !BitsFromMenuChoice(id, &bits, &e.packing)) return;
    e.bits = std::uint32_t(bits);
    RefreshAllTakeFileNames(1);
}

bool AskPath(const char* title, const char* start, char* result) {
    return AskSetupFileName(title, start, recordSetupHwnd, result);
}

// Maps a visible row to a meter through the display order: page 8, row 2 is entry 10. A negative
// result means no meter, which is drawn as Not Active.
std::int32_t MeterOfRow(std::int32_t row) {
    const std::int32_t d = recordSetup.page + row;
    return d < recordMeterCount && d < kMaxRecordMeters ? recordMeterOrder[d] : -1;
}

// Just ends the loop; ShowRecordSetup destroys the window once RunPopupLoop returns. Until then
// done makes the window procedure drop further clicks and keys.
void Finish(std::int32_t result) {
    recordSetup.result = result;
    recordSetup.done = 1;
    running = false;
}

// Walks the field numbers in order and takes the first hit. Right and bottom edges are exclusive,
// so the empty rectangle of a field that is not laid out holds no point.
std::int32_t FieldAt(std::int32_t x, std::int32_t y) {
    for (std::int32_t f = kRsFieldDrag; f < kRsFieldMeterFile + 2 * kRows; ++f) {
        const plat::Rect r = RecordSetupFieldRect(f);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return f;
    }
    return kRsFieldNone;
}

void Click(std::int32_t field) {
    RecordSetupState& e = recordSetup;
    switch (field) {
    case kRsFieldDrag: StartWindowDrag(recordSetupHwnd); return;
    case kRsFieldPageBack:
        // Pages start at 0, 8, 16, 24 and 32 and wrap: back from 0 gives 32, and forward from 32
        // would reach 40, past 39, so it gives 0.
        if (!SoundFileSetup()) e.page = e.page == 0 ? 32 : e.page - kRows;
        break;
    case kRsFieldPageForward:
        if (!SoundFileSetup()) e.page = e.page + kRows > 39 ? 0 : e.page + kRows;
        break;
    case kRsFieldCancel: Finish(1); return;
    case kRsFieldOk: Finish(ApplyRecordSetup() != 0 ? 1 : 0); return;
    case kRsFieldRate: ChooseRate(); break;
    case kRsFieldBits: ChooseBits(); break;
    case kRsFieldBaseFile:
        if (!SoundFileSetup()) ChooseRecordFile(-1);
        break;
    default:
        if (field >= kRsFieldMeterFile && (field - kRsFieldMeterFile) % 2 == 0) {
            const std::int32_t meter = SoundFileSetup() ? FindMeterOfTrack(kSoundFileMeterTrack)
                                                        : MeterOfRow((field - kRsFieldMeterFile) / 2);
            if (meter >= 0) ChooseRecordFile(meter);
        }
        break;
    }
    Redraw();
}

void DrawField(plat::DcH dc, std::int32_t field, const char* text, bool dim, std::uint32_t format) {
    DrawSetupField(dc, RecordSetupFieldRect(field), text, dim, format);
}

void DrawRowLabel(plat::DcH dc, std::int32_t field, const char* text) {
    const plat::Rect f = RecordSetupFieldRect(field);
    plat::Rect r{10, f.top, f.left - 4, f.bottom};
    plat::setTextColor(dc, panelTextColor);
    plat::drawText(dc, text, r, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

// Clips the bitmap to the height given, so a plate cannot run past its band; an empty bitmap or no
// room left draws nothing.
void PutSkin(plat::DcH dc, skin::Named n, std::int32_t y, std::int32_t height) {
    const std::int32_t w = SkinWidth(n), h = std::min(SkinHeight(n), height);
    if (w > 0 && h > 0) BlitBitmapRect({0, 0, w - 1, h - 1}, SkinBitmap(n), dc, 0, y);
}

const char* ModeText(std::int32_t meter) {
    if (meter < 0) return "- - -";
    const auto w = static_cast<std::uint32_t>(recordMeters[meter].inputWord);
    // An input word of -1 shows dashes, as a row without a meter does. It has to be caught before
    // the stereo test, where whatever is not stereo reads Mono.
    if (recordMeters[meter].inputWord == -1) return "- - -";
    return w == kRecordInputStereo || w == kRecordInputMixerStereo ? "Stereo" : "Mono";
}

}  // namespace

plat::Rect RecordSetupFieldRect(std::int32_t field) {
    switch (field) {
    case kRsFieldDrag: return {0, 0, 196, 40};
    case kRsFieldPageBack: return {200, 8, 232, 32};
    case kRsFieldPageForward: return {236, 8, 268, 32};
    case kRsFieldCancel: return {272, 8, 340, 32};
    case kRsFieldOk: return {344, 8, 410, 32};
    case kRsFieldRate: return {50, 50, 150, 72};
    case kRsFieldBits: return {200, 50, 300, 72};
    case kRsFieldThird: return {320, 50, 410, 72};
    case kRsFieldBaseFile: return SoundFileSetup() ? plat::Rect{} : plat::Rect{78, 90, 330, 112};
    case kRsFieldBaseMode: return SoundFileSetup() ? plat::Rect{} : plat::Rect{336, 90, 410, 112};
    default: break;
    }
    if (field < kRsFieldMeterFile || field >= kRsFieldMeterFile + 2 * kRows) return {};
    // Field numbers go in pairs, two to a row: offset 6 gives row 3 with top 116 + 78 = 194 and is
    // the file name; offset 7 is the mode beside it.
    const std::int32_t row = (field - kRsFieldMeterFile) / 2;
    if (SoundFileSetup() && row > 0) return {};
    const std::int32_t top = SoundFileSetup() ? 90 : 116 + 26 * row;
    if ((field - kRsFieldMeterFile) % 2 == 0) return {78, top, 330, top + 22};
    return {336, top, 410, top + 22};
}

void DrawRecordSetup(plat::DcH dc) {
    const RecordSetupState& e = recordSetup;
    plat::Rect client{};
    plat::getClientRect(recordSetupHwnd, client);
    plat::fillRect(dc, client, panelBrushes[0]);
    PutSkin(dc, skin::Audio_BMS_Btn_Bar_Y, 0, 40);
    PutSkin(dc, skin::Audio_BMS_BkPlate_01, 40, 42);
    PutSkin(dc, skin::Audio_BMS_BkPlate_02, 82, client.bottom - 82);
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, plat::rgb(255, 255, 255));
    plat::Rect title{kit::kTitleTextInset, 0, 196, 40};
    plat::drawText(dc, SoundFileSetup() ? "SF Record Setup" : "MT Record Setup", title,
                   plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);

    char text[300];
    std::snprintf(text, sizeof text, "%u ", static_cast<unsigned>(e.rate));
    plat::Rect label{10, 50, 48, 72};
    plat::setTextColor(dc, panelTextColor);
    plat::drawText(dc, "Rate", label, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine);
    DrawField(dc, kRsFieldRate, text, false, 0);
    // Packing is shown above 16 bits: 24 with packing 2 reads 24 (P), with packing 3 it reads 24
    // (U), and 16 stands alone.
    std::snprintf(text, sizeof text, "%u%s", static_cast<unsigned>(e.bits),
                  e.bits > 16 ? (e.packing == 2 ? " (P)" : " (U)") : "");
    plat::Rect bitsLabel{160, 50, 198, 72};
    plat::setTextColor(dc, panelTextColor);
    plat::drawText(dc, "Bits", bitsLabel, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine);
    DrawField(dc, kRsFieldBits, text, false, 0);
    DrawField(dc, kRsFieldThird, "- - -", true, 0);
    if (SoundFileSetup()) {
        const std::int32_t meter = FindMeterOfTrack(kSoundFileMeterTrack);
        DrawRowLabel(dc, kRsFieldMeterFile, "Mtr 01");
        DrawField(dc, kRsFieldMeterFile, meter >= 0 ? recordMeters[meter].pendingTakePath : "<Not Active>", meter < 0,
                  plat::kDtPathEllipsis);
        DrawField(dc, kRsFieldMeterFile + 1, ModeText(meter), meter < 0, 0);
        return;
    }
    DrawRowLabel(dc, kRsFieldBaseFile, "Base");
    DrawField(dc, kRsFieldBaseFile, recordSetup.base, false, plat::kDtPathEllipsis);
    DrawField(dc, kRsFieldBaseMode, "- - -", true, 0);
    for (std::int32_t row = 0; row < kRows; ++row) {
        const std::int32_t meter = MeterOfRow(row);
        std::snprintf(text, sizeof text, "Mtr %02u", static_cast<unsigned>(e.page + row + 1));
        DrawRowLabel(dc, kRsFieldMeterFile + 2 * row, text);
        DrawField(dc, kRsFieldMeterFile + 2 * row, meter >= 0 ? recordMeters[meter].pendingTakePath : "<Not Active>",
                  meter < 0, plat::kDtPathEllipsis);
        DrawField(dc, kRsFieldMeterFile + 2 * row + 1, ModeText(meter), meter < 0, 0);
    }
}

void ChooseRecordFile(std::int32_t meter) {
    char chosen[260];
    if (meter < 0) {
        char start[272];
        // The base is kept without an extension, so one is added for the dialog and cut off again
        // from the answer.
        std::snprintf(start, sizeof start, "%s.wav", recordSetup.base);
        if (!AskPath("Select Record Base File", start, chosen)) return;
        char* name = std::strrchr(chosen, '\\');
        if (char* dot = std::strrchr(name != nullptr ? name : chosen, '.')) *dot = '\0';
        std::snprintf(recordSetup.base, sizeof recordSetup.base, "%s", chosen);
        std::int32_t last = -1;
        // All paths are built before any is compared; then each gives way to the ones before it,
        // whose names are final by then.
        for (std::int32_t d = 0; d < recordMeterCount && d < kMaxRecordMeters; ++d) {
            const std::int32_t m = recordMeterOrder[d];
            if (m < 0) break;
            BuildTakePath(m, 1);
            last = m;
        }
        // Every meter, not only the last, gets a name of its own.
        for (std::int32_t d = 0; d < recordMeterCount && d < kMaxRecordMeters && recordMeterOrder[d] >= 0; ++d)
            MakePendingUnique(recordMeterOrder[d], true);
        if (last >= 0) AdoptTakeFileFormat(last, 1);
        Redraw();
        return;
    }
    if (meter >= kMaxRecordMeters || recordMeters[meter].track == -1) return;
    char title[64];
    std::snprintf(title, sizeof title, "Select Record Meter %02u File", static_cast<unsigned>(meter + 1));
    if (!AskPath(title, recordMeters[meter].pendingTakePath, chosen)) return;
    std::snprintf(recordMeters[meter].pendingTakePath, 260, "%s", chosen);
    // Compared with the open meters on both sides of it in display order, because the others keep
    // their names. The lines below then use the final path.
    MakePendingUnique(meter, false);
    if (recordMeters[meter].track == kSoundFileMeterTrack) {
        AdoptTakeFileFormat(meter, 1);
        std::snprintf(sfRecordFileName, sizeof sfRecordFileName, "%s", recordMeters[meter].pendingTakePath);
    }
    Redraw();
}

// Takes rate, bits and packing from the header of a file that already exists. If it cannot be
// opened, or the header yields no data offset, rate or bit count, the settings stay as they were.
// With pending set the values go to the edit copies, otherwise to the live settings.
void AdoptTakeFileFormat(std::int32_t meter, std::int32_t pending) {
    if (meter < 0 || meter >= kMaxRecordMeters) return;
    CloseMeterTakeFiles(meter);
    const char* path = pending != 0 ? recordMeters[meter].pendingTakePath : recordMeters[meter].takePath;
    const plat::FileH h = plat::createFile(path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite, plat::kOpenExisting, 0);
    if (h == plat::kInvalidFile) return;
    SoundFileInfo info{};
    info.index = -3;
    info.handle = h;
    ReadSoundFileHeader(&info);
    plat::closeHandle(h);
    if (info.dataOffset <= 0 || info.sampleRate == 0 || info.bits == 0) return;
    const std::int32_t packing = info.formatCode >= 9 && info.formatCode <= 12 ? 3 : 2;
    if (pending != 0) {
        recordSetup.rate = info.sampleRate;
        recordSetup.bits = info.bits;
        recordSetup.packing = packing;
        return;
    }
    recordPacking = packing;
    if (recordMeters[meter].track == kSoundFileMeterTrack) {
        sfRecordRate = info.sampleRate;
        sfRecordBits = info.bits;
    } else {
        sessionSampleRate = info.sampleRate;
        sessionBits = info.bits;
    }
}

// Take files are closed before takePath changes, so that none stays open under a path its meter no
// longer holds. Packing is applied in both modes, while rate and bits go to either the sound-file
// or the session settings.
std::int32_t ApplyRecordSetup() {
    const RecordSetupState& e = recordSetup;
    CloseTakeFiles();
    std::snprintf(takeBaseName, sizeof takeBaseName, "%s", recordSetup.base);
    // The same test as when ShowRecordSetup filled the copies: a meter with track -1 got no fresh
    // copy then, so it keeps its path.
    for (RecordMeter& m : recordMeters)
        if (m.track != -1) std::memcpy(m.takePath, m.pendingTakePath, sizeof m.takePath);
    recordPacking = e.packing;
    if (SoundFileSetup()) {
        sfRecordRate = e.rate;
        sfRecordBits = e.bits;
    } else {
        SetSessionBitDepth(e.bits, 1);
        SetSessionSampleRate(e.rate, 1, 1);
    }
    RedrawRecordWindow();
    retakeAvailable = 0;
    return 0;
}

// Returns 0 when the settings were applied and 1 when they were cancelled, refused or the window
// could not be made. It blocks until the window closes.
std::int32_t ShowRecordSetup() {
    if (stationMode.load() == kStationRemote && stationsActive.load() != 0) {
        plat::Point p{};
        plat::getCursorPos(p);
        ShowMessageBox(mainHwnd, "Not Available From A Remote Station!", "WARNING!", kBoxWarningFlags, kBoxOk, p.x + 10,
                       p.y + 10);
        return 1;
    }
    if (recordSetupHwnd != 0) return 1;
    RecordSetupState& e = recordSetup;
    e = RecordSetupState{};
    e.rate = SoundFileSetup() ? sfRecordRate : sessionSampleRate;
    e.bits = SoundFileSetup() ? sfRecordBits : sessionBits;
    e.packing = recordPacking == 3 ? 3 : 2;
    std::snprintf(recordSetup.base, sizeof recordSetup.base, "%s", takeBaseName);
    if (recordSetup.base[0] == '\0' && !ComputeTakeBaseName(recordSetup.base)) recordSetup.base[0] = '\0';
    for (RecordMeter& m : recordMeters)
        if (m.track != -1) std::memcpy(m.pendingTakePath, m.takePath, sizeof m.takePath);

    plat::WindowClass known;
    if (!plat::getClassInfo(kClassName, known)) {
        plat::WindowClass wc;
        wc.style = plat::kClassOwnDc;
        wc.proc = RecordSetupWindowProc;
        wc.instance = appInstance;
        wc.cursor = plat::loadCursor(plat::kCursorArrow);
        wc.background = panelBrushes[0];
        wc.className = kClassName;
        if (plat::registerClass(wc) == 0) return 1;
    }
    const std::int32_t width = dlgFrameWidth + kWidth, height = dlgFrameHeight + Height();
    recordSetupHwnd = plat::createWindow(plat::kExStyleTopmost, kClassName, "", plat::kStylePopup | plat::kStyleDialogFrame,
                                         (desktopWidth - width) / 2, 50, width, height, mainHwnd, 0, appInstance, nullptr);
    // The failures up to here return before DisableAllViews, so no early exit leaves the views
    // disabled.
    if (recordSetupHwnd == 0) return 1;
    MoveWindowToCursor(recordSetupHwnd, 10, 10);
    const plat::DcH dc = plat::getDC(recordSetupHwnd);
    plat::selectObject(dc, kit::font());
    DisableAllViews();
    plat::showWindow(recordSetupHwnd, plat::kShowShow);
    plat::setFocus(recordSetupHwnd);
    running = true;
    if (!RunPopupLoop(recordSetupHwnd, running) && e.done == 0) e.result = 1;
    running = false;
    // The handle is cleared first: messages sent during destruction then go to the default handler
    // and Redraw does nothing. The views are enabled after that.
    const plat::WindowH closing = recordSetupHwnd;
    recordSetupHwnd = 0;
    if (plat::isWindow(closing)) plat::destroyWindow(closing);
    EnableAllViews();
    UpdateAllViews();
    return e.done != 0 ? e.result : 1;
}

plat::LResult RecordSetupWindowProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    if (window != recordSetupHwnd) return plat::defWindowProc(window, message, wParam, lParam);
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        DrawRecordSetup(dc);
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgLButtonDown: {
        if (recordSetup.done != 0) return 0;
        const std::int32_t x = static_cast<std::int16_t>(lParam & 0xFFFF);
        const std::int32_t y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
        mouseX = x;
        mouseY = y;
        plat::setFocus(window);
        Click(FieldAt(x, y));
        return 0;
    }
    case plat::kMsgKeyDown:
        if (recordSetup.done != 0) return 0;
        if (wParam == plat::kVkReturn) Finish(ApplyRecordSetup() != 0 ? 1 : 0);
        else if (wParam == plat::kVkEscape) Finish(1);
        return 0;
    case plat::kMsgClose:
        // Counts as cancel. Not passing it on keeps the default handler from destroying the window
        // under the running loop.
        if (recordSetup.done == 0) Finish(1);
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
