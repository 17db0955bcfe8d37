// "Audio Device Setup": the 12 output and 12 input device slots, six rows at a
// time, with the preload count and buffer size of each direction. Nothing
// reaches the preferences record until apply.
#include <cstdio>
#include <cstring>

#include "app/interface_kit.h"
#include "app/options_menu.h"
#include "app/preferences.h"
#include "app/setup_window_frame.h"
#include "app/setup_windows.h"
#include "app/skin_drawing.h"
#include "engine/devices.h"
#include "engine/engine_buffers.h"
#include "engine/transport.h"
#include "platform/controls/control_messages.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "sync/time_formats.h"

// Edits a working copy of the device settings and writes it back only when the user applies.
// OpenAudioDeviceSetup loads the copy from the preferences and builds the window; the window
// procedure turns clicks, keys and combo box picks into changes to the copy; ApplyAudioDeviceSetup
// stores it and reopens the devices. One set of controls serves both directions and both halves of
// the slots, so inputPage and firstShown decide which data a control stands for. Code that changes
// either must refill the boxes and repaint the labels, as refill does.
AudioSetupState audioSetup;

namespace {

constexpr char kClassName[] = "ZUNVORKEL_AUDIOSETUP";
// Control ids must not overlap: the six device rows take 1100 to 1105, right up against the
// preload box at 1106.
constexpr std::int32_t kFirstDeviceBox = 1100;
constexpr std::int32_t kPreloadBox = 1106;
constexpr std::int32_t kBufferBox = 1107;
constexpr std::int32_t kPreloadY = 264;
constexpr std::int32_t kBufferY = 296;
constexpr std::uint32_t kBufferSizes[] = {64, 128, 256, 512, 1024, 2048, 4096};
// The order must match the Button enum below, because runButton switches on the index of the
// rectangle that was hit.
constexpr plat::Rect kButtons[] = {
    {1, 1, 33, 27},     // devices 1-6 / 7-12
    {37, 1, 97, 27},    // output / input page
    {322, 1, 381, 27},  // clear
    {385, 1, 452, 27},  // close
    {456, 1, 490, 27},  // apply and close
};
enum Button { kRows, kPage, kClear, kClose, kApply };

const SetupFrame kFrame{kClassName, AudioSetupWndProc, skin::Audio_AS_Btn_Bar_Y, 338};

// Measured once per opening. The combo boxes are placed by it and paint uses it again for the
// labels and the grey box, so both must see the same value.
std::int32_t labelWidth = 0;

SetupDevice* pageDevices() { return audioSetup.inputPage != 0 ? audioSetup.inputs : audioSetup.outputs; }
// Returns a reference, so the command handler can assign through it to whichever page is shown.
std::uint32_t& pagePreload() {
    return audioSetup.inputPage != 0 ? audioSetup.inPreloadBuffers : audioSetup.outPreloadBuffers;
}
std::uint32_t& pageBufferSize() {
    return audioSetup.inputPage != 0 ? audioSetup.inBufferSamples : audioSetup.outBufferSamples;
}
bool asioModel() { return prefs.asioProtocol != 0; }

void fillPreloadAndBufferBoxes() {
    plat::sendMessage(audioSetup.preloadBox, plat::kComboResetContent, 0, 0);
    for (int n = 1; n <= 10; ++n) {
        char text[4];
        std::snprintf(text, sizeof text, "%d", n);
        plat::sendMessage(audioSetup.preloadBox, plat::kComboAddString, 0, reinterpret_cast<plat::LParam>(text));
    }
    const std::uint32_t preload = pagePreload();
    plat::sendMessage(audioSetup.preloadBox, plat::kComboSetCurSel,
                      preload >= 1 && preload <= 10 ? plat::WParam(preload - 1) : 0, 0);
    plat::sendMessage(audioSetup.bufferBox, plat::kComboResetContent, 0, 0);
    // Entry 0, 64 samples, stays selected when the working size is not in the list.
    plat::WParam selected = 0;
    for (plat::WParam i = 0; i < std::size(kBufferSizes); ++i) {
        char text[24];
        std::snprintf(text, sizeof text, "%u Samples", kBufferSizes[i]);
        plat::sendMessage(audioSetup.bufferBox, plat::kComboAddString, 0, reinterpret_cast<plat::LParam>(text));
        if (kBufferSizes[i] == pageBufferSize()) selected = i;
    }
    plat::sendMessage(audioSetup.bufferBox, plat::kComboSetCurSel, selected, 0);
    // With an ASIO driver the box takes no input, since paint shows the driver's own size in its
    // place.
    plat::enableWindow(audioSetup.bufferBox, !asioModel());
}

void refill() {
    FillAudioDeviceCombos();
    fillPreloadAndBufferBoxes();
    plat::invalidateRect(audioSetup.hwnd, nullptr, true);
}

void copySlots(SetupDevice* to, const std::int32_t* ids, const char (*names)[32]) {
    for (int d = 0; d < 12; ++d) CopySetupDevice(to[d], ids[d], names[d]);
}

void storeSlots(const SetupDevice* from, std::int32_t* ids, char (*names)[32]) {
    for (int d = 0; d < 12; ++d) StoreSetupDevice(from[d], ids[d], names[d]);
}

// Row is the position on screen and d the slot behind it: row 2 with firstShown at 6 edits slot 8,
// labelled 09.
void deviceBoxChanged(std::int32_t row) {
    const plat::WindowH box = audioSetup.deviceBoxes[row];
    const std::int32_t d = audioSetup.firstShown + row;
    SetupDevice* devices = pageDevices();
    const auto selection = static_cast<std::int32_t>(plat::sendMessage(box, plat::kComboGetCurSel, 0, 0));
    // Entry 0 stands for no device, and a combo box reports a negative value when nothing is
    // selected; both empty the slot.
    if (selection <= 0) {
        devices[d] = SetupDevice{};
        return;
    }
    for (int other = 0; other < 12; ++other) {
        // Entries are offset by one from device ids, so entry 3 means id 2. All twelve slots of
        // the page are searched, including the six not on screen.
        if (other != d && devices[other].id == selection - 1) {
            ShowMessageBox(audioSetup.hwnd, "You Can Not Select The Same Driver For Two Different Devices!",
                           "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
            // The slot was not touched yet, so its id still gives the entry to go back to. Setting
            // the selection from code sends no change notification, so this handler is not entered
            // again.
            plat::sendMessage(box, plat::kComboSetCurSel, plat::WParam(devices[d].id + 1), 0);
            return;
        }
    }
    devices[d].id = selection - 1;
    GetComboEntryText(box, selection, devices[d].name, sizeof devices[d].name);
}

void close() {
    for (plat::WindowH& box : audioSetup.deviceBoxes) box = 0;
    audioSetup.preloadBox = audioSetup.bufferBox = 0;
    CloseSetupFrame(audioSetup.hwnd, kClassName);
}

void formatTitle(char (&title)[96]) {
    if (asioModel()) std::snprintf(title, sizeof title, "Audio Device Setup - %s", prefs.asioDriverName);
    else std::snprintf(title, sizeof title, "Audio Device Setup");
}

void paint(plat::DcH dc) {
    char title[96];
    formatTitle(title);
    const bool input = audioSetup.inputPage != 0;
    char rows[kSetupDeviceRows][32];
    SetupLabel labels[kSetupDeviceRows + 2];
    for (int r = 0; r < kSetupDeviceRows; ++r) {
        std::snprintf(rows[r], sizeof rows[r], input ? "Wave Device In %02u " : "Wave Device Out %02u ",
                      unsigned(audioSetup.firstShown + r + 1));
        labels[r] = {rows[r], SetupRowY(r)};
    }
    labels[kSetupDeviceRows] = {input ? "In Preload Buffers" : "Out Preload Buffers", kPreloadY};
    labels[kSetupDeviceRows + 1] = {input ? "In Buffer Size" : "Out Buffer Size", kBufferY};
    PaintSetupFrame(audioSetup.hwnd, dc, title, skin::Audio_AS_Btn_Bar_Y, labels, kSetupDeviceRows + 2, labelWidth);
    if (!asioModel()) return;
    // The driver sets the buffer size; it is shown, not chosen.
    const plat::Rect box{4 + labelWidth, titleBarHeight + kBufferY, 4 + labelWidth + 150, titleBarHeight + kBufferY + 24};
    const plat::BrushH grey = plat::createSolidBrush(plat::rgb(160, 160, 160));
    plat::fillRect(dc, box, grey);
    plat::deleteObject(grey);
    char size[24];
    std::snprintf(size, sizeof size, "%u Samples ", unsigned(asioBufferSamples));
    plat::Rect text = box;
    text.left += 6;
    plat::setTextColor(dc, plat::rgb(0, 0, 0));
    plat::drawText(dc, size, text, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

// Rows and page only switch the view, so edits made on the other page or rows are kept in the
// working copy.
void runButton(std::int32_t button) {
    switch (button) {
    case kRows:
        audioSetup.firstShown = audioSetup.firstShown == 0 ? 6 : 0;
        refill();
        break;
    case kPage:
        audioSetup.inputPage = audioSetup.inputPage == 0 ? 1 : 0;
        refill();
        break;
    case kClear:
        // Empties all twelve slots of the current direction, not just the six visible ones. The
        // labels, preload count and buffer size do not change, so only the device boxes are
        // refilled.
        for (int d = 0; d < 12; ++d) pageDevices()[d] = SetupDevice{};
        FillAudioDeviceCombos();
        break;
    case kClose: close(); break;
    case kApply:
        ApplyAudioDeviceSetup();
        close();
        break;
    default: break;
    }
}

}  // namespace

void OpenAudioDeviceSetup() {
    // The engine must be stopped, and a second call while the window is open must not overwrite
    // edits in progress.
    if (engineRunning != 0 || audioSetup.hwnd != 0) return;
    audioSetup.inputPage = 0;
    audioSetup.firstShown = 0;
    // The copy is loaded anew at each opening, so edits dropped by an earlier close do not come
    // back.
    copySlots(audioSetup.outputs, prefs.waveOutIds, prefs.waveOutNames);
    copySlots(audioSetup.inputs, prefs.waveInIds, prefs.waveInNames);
    audioSetup.outBufferSamples = prefs.outBufferSamples;
    audioSetup.outPreloadBuffers = prefs.outPreloadBuffers;
    audioSetup.inBufferSamples = prefs.inBufferSamples;
    audioSetup.inPreloadBuffers = prefs.inPreloadBuffers;
    audioSetup.hwnd = OpenSetupFrame(kFrame);
    if (audioSetup.hwnd == 0) return;
    // These are candidates for the widest label on either page. Measuring both directions keeps
    // the boxes in place when the page is switched.
    const char* const widest[] = {"Wave Device Out 12 ", "Out Preload Buffers", "In Preload Buffers"};
    labelWidth = SetupLabelWidth(audioSetup.hwnd, widest, 3);
    for (int r = 0; r < kSetupDeviceRows; ++r)
        audioSetup.deviceBoxes[r] = CreateSetupComboBox(audioSetup.hwnd, kFirstDeviceBox + r, SetupRowY(r), labelWidth);
    audioSetup.preloadBox = CreateSetupComboBox(audioSetup.hwnd, kPreloadBox, kPreloadY, labelWidth);
    audioSetup.bufferBox = CreateSetupComboBox(audioSetup.hwnd, kBufferBox, kBufferY, labelWidth);
    if (asioModel()) plat::showWindow(audioSetup.bufferBox, plat::kShowHide);
    FillAudioDeviceCombos();
    fillPreloadAndBufferBoxes();
    char title[96];
    formatTitle(title);
    plat::setWindowText(audioSetup.hwnd, title);
    plat::showWindow(audioSetup.hwnd, plat::kShowShow);
    // Key messages go to the window with the focus, so the frame needs it for Return and Escape to
    // reach the window procedure.
    plat::setFocus(audioSetup.hwnd);
}

void ApplyAudioDeviceSetup() {
    SetupWaitCursor wait;
    // The record is written before the calls below, which take no arguments and so can only work
    // from shared state.
    prefs.outBufferSamples = audioSetup.outBufferSamples;
    prefs.outPreloadBuffers = audioSetup.outPreloadBuffers;
    prefs.inBufferSamples = audioSetup.inBufferSamples;
    prefs.inPreloadBuffers = audioSetup.inPreloadBuffers;
    storeSlots(audioSetup.outputs, prefs.waveOutIds, prefs.waveOutNames);
    storeSlots(audioSetup.inputs, prefs.waveInIds, prefs.waveInNames);
    // The solo bus item names the device of its slot, which may have changed.
    UpdateSoloBusDeviceMenuText();
    AllocDeviceBuffers();
    if (asioModel()) {
        // The running driver is closed before it is opened again, and the sync devices further
        // down get the same treatment.
        CloseAsioDriver();
        OpenAsioDriver();
    }
    CloseSyncDevices();
    OpenSyncDevices();
    // Works without the window too; only the title and repaint need it. The title is built after
    // the driver has been reopened, so it shows the name as it then stands.
    if (audioSetup.hwnd != 0) {
        char title[96];
        formatTitle(title);
        plat::setWindowText(audioSetup.hwnd, title);
        plat::invalidateRect(audioSetup.hwnd, nullptr, true);
    }
}

plat::LResult AudioSetupWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                plat::LParam lParam) {
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        // The handle is stored only once the frame has been created, so earlier paint messages
        // draw nothing. Begin and end still run, because otherwise Windows would keep asking for
        // the same area to be painted.
        if (window == audioSetup.hwnd) paint(dc);
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgLButtonDown:
        if (window == audioSetup.hwnd) runButton(SetupFrameClick(window, lParam, kButtons, std::size(kButtons)));
        return 0;
    case plat::kMsgKeyDown:
        if (wParam == plat::kVkReturn) runButton(kApply);
        else if (wParam == plat::kVkEscape) close();
        return 0;
    case plat::kMsgCommand: {
        // The high word holds the notification and the low word the control id. Other
        // notifications from the boxes are ignored.
        if ((wParam >> 16) != plat::kComboNotifySelChange) return 0;
        const auto id = static_cast<std::int32_t>(wParam & 0xFFFF);
        if (id >= kFirstDeviceBox && id < kFirstDeviceBox + kSetupDeviceRows) {
            deviceBoxChanged(id - kFirstDeviceBox);
        } else if (id == kPreloadBox) {
            const auto s = plat::sendMessage(audioSetup.preloadBox, plat::kComboGetCurSel, 0, 0);
            if (s >= 0) pagePreload() = static_cast<std::uint32_t>(s + 1);
        } else if (id == kBufferBox) {
            const auto s = plat::sendMessage(audioSetup.bufferBox, plat::kComboGetCurSel, 0, 0);
            if (s >= 0 && s < static_cast<plat::LResult>(std::size(kBufferSizes)))
                pageBufferSize() = 64u << static_cast<std::uint32_t>(s);
        }
        return 0;
    }
    case plat::kMsgClose:
        if (window == audioSetup.hwnd) close();
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
