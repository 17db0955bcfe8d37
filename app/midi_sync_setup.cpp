// "Midi Device Setup" and "Sync Device Setup": the MIDI-control ports, and the
// time-code ports and audio devices. Unlike the audio slots, one device may
// serve two rows here (a MIDI input can be control input and MTC input).
#include <cstdio>
#include <cstring>

#include "app/preferences.h"
#include "app/setup_window_frame.h"
#include "app/setup_windows.h"
#include "app/skin_drawing.h"
#include "app/text_helpers.h"
#include "engine/transport.h"
#include "platform/controls/control_messages.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "sync/time_formats.h"

// Runs both setup windows through one set of functions, driven by a DeviceWindow table that names
// the rows, the state they edit and the steps that differ. Opening copies the preferences into
// pending devices, the combo boxes change those, and applying writes them back between closing and
// reopening the devices. Closing without applying leaves the preferences as they were.
MidiSetupState midiSetup;
SyncSetupState syncSetup;

namespace {

// The click result is switched on as a Button value, so these rectangles and the enum below must
// keep the same order.
constexpr plat::Rect kButtons[] = {
    {322, 1, 381, 27},  // clear
    {385, 1, 452, 27},  // close
    {456, 1, 490, 27},  // apply and close
};
enum Button { kClear, kClose, kApply };

// The pointers lead into midiSetup or syncSetup, so the shared code edits the right window's
// state. The boxId comes back in command messages and must be unique within its window.
struct DeviceRow {
    std::int32_t boxId;
    std::int32_t y;
    const char* label;
    plat::WindowH* box;
    SetupDevice* pending;
};

// One of the two windows: its frame, rows and the steps that differ.
struct DeviceWindow {
    // A zero behind hwnd means the window is closed. The label arrays in open and in painting have
    // the same limit of four as rows, so a fifth row means changing all three.
    SetupFrame frame;
    plat::WindowH* hwnd;
    DeviceRow rows[4];
    std::int32_t rowCount;
    void (*fill)();
    void (*apply)();
    void (*title)(char* out, std::size_t size);
    std::int32_t labelWidth;
};

// Built anew at each paint as well as on opening, so the template name in brackets follows the
// preference at the next repaint.
void midiTitle(char* out, std::size_t size) {
    const char* path = prefs.midiControlTemplatePath;
    if (path[0] == '\0') {
        std::snprintf(out, size, "Midi Device Setup");
        return;
    }
    char name[260];
    GetFileNamePart(path, name);
    std::snprintf(out, size, "Midi Device Setup  [ %s ]", name);
}

void syncTitle(char* out, std::size_t size) { std::snprintf(out, size, "Sync Device Setup"); }

DeviceWindow midiWindow{
    {"ZUNVORKEL_MIDISETUP", MidiSetupWndProc, skin::Audio_MS_Btn_Bar_Y, 114},
    &midiSetup.hwnd,
    {{1150, 40, "Midi-Control Device In", &midiSetup.inBox, &midiSetup.ctrlIn},
     {1200, 72, "Midi-Control Device Out", &midiSetup.outBox, &midiSetup.ctrlOut}},
    2,
    FillMidiDeviceCombos,
    ApplyMidiDeviceSetup,
    midiTitle,
    0,
};

// Rows within a pair are 32 apart and the pairs 64, which sets the SMPTE rows off from the MTC
// rows. The closing 0 is the label width, filled in by open.
DeviceWindow syncWindow{
    {"ZUNVORKEL_SYNCSETUP", SyncSetupWndProc, skin::Audio_MS_Btn_Bar_Y, 210},
    &syncSetup.hwnd,
    {{1210, 40, "MTC Device In 01 ", &syncSetup.mtcInBox, &syncSetup.mtcIn},
     {1212, 72, "MTC Device Out 01 ", &syncSetup.mtcOutBox, &syncSetup.mtcOut},
     {1214, 136, "SMPTE Device In 01 ", &syncSetup.smpteInBox, &syncSetup.smpteIn},
     {1216, 168, "SMPTE Device Out 01 ", &syncSetup.smpteOutBox, &syncSetup.smpteOut}},
    4,
    FillSyncDeviceCombos,
    ApplySyncDeviceSetup,
    syncTitle,
    0,
};

void open(DeviceWindow& w) {
    // Refused while the engine runs, and a second call does not create a second window.
    if (engineRunning != 0 || *w.hwnd != 0) return;
    *w.hwnd = OpenSetupFrame(w.frame);
    if (*w.hwnd == 0) return;
    const char* labels[4];
    for (std::int32_t r = 0; r < w.rowCount; ++r) labels[r] = w.rows[r].label;
    // Measured over the whole set of labels before the boxes are created, so they line up;
    // painting uses the same width later.
    w.labelWidth = SetupLabelWidth(*w.hwnd, labels, w.rowCount);
    for (std::int32_t r = 0; r < w.rowCount; ++r)
        *w.rows[r].box = CreateSetupComboBox(*w.hwnd, w.rows[r].boxId, w.rows[r].y, w.labelWidth);
    // Needs the boxes to exist. The window is shown after filling and titling, so it appears
    // complete.
    w.fill();
    char title[320];
    w.title(title, sizeof title);
    plat::setWindowText(*w.hwnd, title);
    plat::showWindow(*w.hwnd, plat::kShowShow);
    plat::setFocus(*w.hwnd);
}

void close(DeviceWindow& w) {
    // The box handles are forgotten before the frame goes, so none is left pointing at a destroyed
    // control.
    for (std::int32_t r = 0; r < w.rowCount; ++r) *w.rows[r].box = 0;
    CloseSetupFrame(*w.hwnd, w.frame.className);
}

void runButton(DeviceWindow& w, std::int32_t button) {
    switch (button) {
    case kClear:
        // Empties the pending devices and refills the boxes from them. The preferences and open
        // devices stay untouched until apply.
        for (std::int32_t r = 0; r < w.rowCount; ++r) *w.rows[r].pending = SetupDevice{};
        w.fill();
        break;
    case kClose: close(w); break;
    case kApply:
        w.apply();
        close(w);
        break;
    default: break;
    }
}

void boxChanged(DeviceWindow& w, std::int32_t id) {
    for (std::int32_t r = 0; r < w.rowCount; ++r) {
        const DeviceRow& row = w.rows[r];
        if (row.boxId != id) continue;
        const auto selection = static_cast<std::int32_t>(plat::sendMessage(*row.box, plat::kComboGetCurSel, 0, 0));
        // Entry 0 stands for no device, and a box with no selection reports a negative value; both
        // clear the row. Other entries are one above the device id, so selection 3 stores id 2.
        // The fill functions must keep that order.
        if (selection <= 0) {
            *row.pending = SetupDevice{};
        } else {
            row.pending->id = selection - 1;
            GetComboEntryText(*row.box, selection, row.pending->name, sizeof row.pending->name);
        }
        return;
    }
}

plat::LResult deviceWindowProc(DeviceWindow& w, plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam) {
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        // Messages that arrive during creation come before the handle is stored, so the shared
        // state is not used for them.
        if (window == *w.hwnd) {
            char title[320];
            w.title(title, sizeof title);
            SetupLabel labels[4];
            for (std::int32_t r = 0; r < w.rowCount; ++r) labels[r] = {w.rows[r].label, w.rows[r].y};
            PaintSetupFrame(window, dc, title, w.frame.buttonBar, labels, w.rowCount, w.labelWidth);
        }
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgLButtonDown:
        if (window == *w.hwnd) runButton(w, SetupFrameClick(window, lParam, kButtons, std::size(kButtons)));
        return 0;
    case plat::kMsgKeyDown:
        // Enter applies and closes; Esc closes and drops the pending choices.
        if (wParam == plat::kVkReturn) runButton(w, kApply);
        else if (wParam == plat::kVkEscape) close(w);
        return 0;
    case plat::kMsgCommand:
        // The high word is the notification and the low word the id of the box that sent it.
        if ((wParam >> 16) == plat::kComboNotifySelChange) boxChanged(w, static_cast<std::int32_t>(wParam & 0xFFFF));
        return 0;
    case plat::kMsgClose:
        // Handled here rather than by the default procedure, which would destroy the window
        // without clearing the box handles.
        if (window == *w.hwnd) close(w);
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}

}  // namespace

void OpenMidiDeviceSetup() {
    CopySetupDevice(midiSetup.ctrlIn, prefs.midiCtrlInDevice, prefs.midiCtrlInDeviceName);
    CopySetupDevice(midiSetup.ctrlOut, prefs.midiCtrlOutDevice, prefs.midiCtrlOutDeviceName);
    open(midiWindow);
}

void OpenSyncDeviceSetup() {
    CopySetupDevice(syncSetup.mtcIn, prefs.mtcInDevice, prefs.mtcInDeviceName);
    CopySetupDevice(syncSetup.mtcOut, prefs.mtcOutDevice, prefs.mtcOutDeviceName);
    CopySetupDevice(syncSetup.smpteIn, prefs.smpteInDevice, prefs.smpteInDeviceName);
    CopySetupDevice(syncSetup.smpteOut, prefs.smpteOutDevice, prefs.smpteOutDeviceName);
    open(syncWindow);
}

// The devices are closed before the preferences change and reopened after both are stored, so the
// reopening sees the new choice complete.
void ApplyMidiDeviceSetup() {
    SetupWaitCursor wait;
    CloseMidiDevices();
    StoreSetupDevice(midiSetup.ctrlOut, prefs.midiCtrlOutDevice, prefs.midiCtrlOutDeviceName);
    StoreSetupDevice(midiSetup.ctrlIn, prefs.midiCtrlInDevice, prefs.midiCtrlInDeviceName);
    OpenMidiDevices();
}

void ApplySyncDeviceSetup() {
    SetupWaitCursor wait;
    // Sync is switched off while its devices are exchanged, and the remembered mode is set again
    // once the new ones are open.
    const std::int32_t mode = syncMode;
    SetSyncMode(0);
    CloseSyncDevices();
    StoreSetupDevice(syncSetup.mtcOut, prefs.mtcOutDevice, prefs.mtcOutDeviceName);
    StoreSetupDevice(syncSetup.mtcIn, prefs.mtcInDevice, prefs.mtcInDeviceName);
    StoreSetupDevice(syncSetup.smpteOut, prefs.smpteOutDevice, prefs.smpteOutDeviceName);
    StoreSetupDevice(syncSetup.smpteIn, prefs.smpteInDevice, prefs.smpteInDeviceName);
    OpenSyncDevices();
    SetSyncMode(mode);
}

// Ties the window class to its table; this and SyncSetupWndProc differ in nothing else.
plat::LResult MidiSetupWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam) {
    return deviceWindowProc(midiWindow, window, message, wParam, lParam);
}

plat::LResult SyncSetupWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam) {
    return deviceWindowProc(syncWindow, window, message, wParam, lParam);
}
