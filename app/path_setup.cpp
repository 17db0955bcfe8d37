// "Default File Path Setup": the seven default folders of the preferences.
// The edit boxes are the pending state; Ok stores them, each ending with a
// backslash, and the first four also become the folders last used.
#include <cstdio>
#include <cstring>

#include "app/file_dialogs.h"
#include "app/interface_kit.h"
#include "app/preferences.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "app/setup_window_frame.h"
#include "app/setup_windows.h"
#include "app/skin_drawing.h"
#include "app/text_helpers.h"
#include "engine/transport.h"
#include "platform/controls/control_messages.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/session_file.h"

// Runs the window that edits the default folders, one row of label and edit box per folder.
// OpenPathSetup binds the row table to the preference fields, creates the frame and fills the
// boxes; PathSetupWndProc then paints the labels and turns clicks and keys into button actions.
// Browse, last used and defaults change only the text in the boxes, and store writes the
// preferences on Ok, so closing the window drops the edits. Browse and last used act on the row
// whose box has the focus.
plat::WindowH pathSetupHwnd = 0;
plat::WindowH pathSetupEdits[kPathSetupRows] = {};

namespace {

constexpr char kClassName[] = "ZUNVORKEL_PATHSETUP";
// Box r gets id 1300 + 2 * r, so the seven rows use the even ids 1300 to 1312.
constexpr std::int32_t kFirstEditId = 1300;
// The fields hold 260 bytes: room for the backslash Ok may add and the end.
constexpr std::int32_t kMaxPathChars = 258;
// The order must match the Button enum below, since the index of the clicked rectangle is passed
// on as a Button value.
constexpr plat::Rect kButtons[] = {
    {3, 1, 84, 27},     // browse
    {88, 1, 212, 27},   // folder last used
    {521, 1, 581, 27},  // defaults
    {584, 1, 652, 27},  // close
    {656, 1, 690, 27},  // ok
};
enum Button { kBrowse, kLastUsed, kDefaults, kClose, kOk };

const SetupFrame kFrame{kClassName, PathSetupWndProc, skin::Audio_PS_Btn_Bar_Y, 274};

// The pointers refer to buffers owned elsewhere, so writing through field changes the preferences
// directly. Each buffer is treated as 260 bytes.
struct PathRow {
    const char* label;
    char* field;       // in prefs
    char* lastUsed;    // the folder last used, or null
};

PathRow rows[kPathSetupRows];
// Measured once on opening and used for both the boxes and the painted labels, so that the two
// line up.
std::int32_t labelWidth = 0;

// Has to run before anything reads rows. The last three folders have no last-used counterpart,
// which store and fillLastUsed test for.
void bindRows() {
    rows[0] = {"Session EDL Path", prefs.sessionFolder, lastSessionFolder};
    rows[1] = {"SoundFile Playback Path", prefs.soundFilePlaybackPath, lastSoundFileFolder};
    rows[2] = {"SoundFile Record Path", prefs.soundFileRecordPath, recordFolder};
    rows[3] = {"Mix Template Path", prefs.mixTemplatePath, lastMixTemplateFolder};
    rows[4] = {"Alternate PeakData Path", prefs.peakFolder, nullptr};
    rows[5] = {"EDL Undo Path", prefs.edlUndoPath, nullptr};
    rows[6] = {"SoundFile Undo Path", prefs.soundFileUndoPath, nullptr};
}

// A non-empty folder ends with one backslash; out holds 260 bytes.
void withBackslash(char* out, const char* folder) {
    CopyPath(out, folder);
    AppendBackslash(out);
}

// Closed boxes have handle 0, so without the test for a zero focus a thread with no focused window
// would match the first empty slot. -1 means that no row is selected.
std::int32_t focusedRow() {
    const plat::WindowH focus = plat::getFocus();
    for (std::int32_t r = 0; r < kPathSetupRows; ++r)
        if (focus != 0 && focus == pathSetupEdits[r]) return r;
    return -1;
}

void warnNoRow() {
    ShowMessageBox(pathSetupHwnd, "Please Select One Of The Path Choices First!", "WARNING!", kBoxWarningFlags, kBoxOk,
                   -1, -1);
    plat::setFocus(pathSetupHwnd);
}

void close() {
    // The boxes are children and go with the frame; clearing the handles keeps later code from
    // using destroyed windows.
    for (plat::WindowH& edit : pathSetupEdits) edit = 0;
    CloseSetupFrame(pathSetupHwnd, kClassName);
}

void store() {
    for (std::int32_t r = 0; r < kPathSetupRows; ++r) {
        char text[261] = {};
        plat::getWindowText(pathSetupEdits[r], text, sizeof text);
        // The box holds at most 258 characters, which leaves room in the 260-byte field for the
        // backslash and the end: "D:\Takes" is stored as "D:\Takes\".
        withBackslash(rows[r].field, text);
        // Copied from the finished field, not from the box, so the last-used folder also ends with
        // the backslash.
        if (rows[r].lastUsed != nullptr) std::snprintf(rows[r].lastUsed, 260, "%s", rows[r].field);
    }
}

void fillDefaults() {
    // A null name leaves the path empty, so the defaults clear both undo folders. The first three
    // rows share one folder.
    const char* const names[kPathSetupRows] = {"Audio", "Audio", "Audio", "Mix", "AltPeakData", nullptr, nullptr};
    for (std::int32_t r = 0; r < kPathSetupRows; ++r) {
        char path[260] = {};
        if (names[r] != nullptr) ProgramFolderPath(path, names[r]);
        AppendBackslash(path);
        plat::setWindowText(pathSetupEdits[r], path);
    }
}

void fillLastUsed() {
    const std::int32_t r = focusedRow();
    if (r < 0) {
        warnNoRow();
        return;
    }
    if (rows[r].lastUsed != nullptr) {
        char path[260];
        withBackslash(path, rows[r].lastUsed);
        plat::setWindowText(pathSetupEdits[r], path);
    }
    // The focus leaves the edit box, so the keys reach this window's own Return and Escape
    // handling. Another use of the row buttons needs a box selected again.
    plat::setFocus(pathSetupHwnd);
}

void browse() {
    const std::int32_t r = focusedRow();
    if (r < 0) {
        warnNoRow();
        return;
    }
    char folder[261] = {};
    plat::getWindowText(pathSetupEdits[r], folder, sizeof folder);
    static const char* const kFolders[] = {"All Folders  *..", "*..", nullptr};
    std::snprintf(titleBuffer, sizeof titleBuffer, "Browse For Folder");
    plat::Point mouse{};
    plat::getCursorPos(mouse);
    if (BrowseForFolder("Browse", folder, kFolders, 1, pathSetupHwnd, mouse.x + 20, mouse.y + 20, 1) == 0) return;
    // The picker returns a name inside the chosen folder; the folder is the path up to it.
    const std::size_t cut = fileDialog.nFileOffset;
    // nFileOffset is the index where the file name starts: for "D:\Takes\a.wav" it is 9, and
    // cutting there leaves "D:\Takes\". The test keeps the write inside the buffer.
    if (cut < sizeof dialogFilePath) dialogFilePath[cut] = '\0';
    plat::setWindowText(pathSetupEdits[r], dialogFilePath);
}

void runButton(std::int32_t button) {
    switch (button) {
    case kBrowse: browse(); break;
    case kLastUsed: fillLastUsed(); break;
    case kDefaults: fillDefaults(); break;
    case kClose: close(); break;
    case kOk:
        store();
        close();
        break;
    default: break;
    }
}

}  // namespace

void OpenPathSetup() {
    // Opens nothing while the engine runs, and a second request leaves the window that is already
    // open as it is.
    if (engineRunning != 0 || pathSetupHwnd != 0) return;
    bindRows();
    pathSetupHwnd = OpenSetupFrame(kFrame);
    if (pathSetupHwnd == 0) return;
    const char* labels[kPathSetupRows];
    for (std::int32_t r = 0; r < kPathSetupRows; ++r) labels[r] = rows[r].label;
    labelWidth = SetupLabelWidth(pathSetupHwnd, labels, kPathSetupRows);
    for (std::int32_t r = 0; r < kPathSetupRows; ++r) {
        pathSetupEdits[r] = CreateSetupEditBox(pathSetupHwnd, kFirstEditId + 2 * r, SetupRowY(r), labelWidth,
                                               kMaxPathChars);
        plat::setWindowText(pathSetupEdits[r], rows[r].field);
    }
    // Shown only after the boxes exist and are filled.
    plat::showWindow(pathSetupHwnd, plat::kShowShow);
    plat::setFocus(pathSetupHwnd);
}

plat::LResult PathSetupWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam) {
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        // A paint message can arrive before OpenSetupFrame has returned and pathSetupHwnd is set.
        // Nothing is drawn then, but beginPaint and endPaint still have to run, or the system
        // would keep sending the message.
        if (window == pathSetupHwnd) {
            SetupLabel labels[kPathSetupRows];
            for (std::int32_t r = 0; r < kPathSetupRows; ++r) labels[r] = {rows[r].label, SetupRowY(r)};
            PaintSetupFrame(window, dc, "Default File Path Setup", skin::Audio_PS_Btn_Bar_Y, labels, kPathSetupRows,
                            labelWidth);
        }
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgLButtonDown:
        if (window == pathSetupHwnd) {
            // The focused box is the row the buttons act on: read it before the
            // click moves the focus to the window.
            const plat::WindowH focus = plat::getFocus();
            const std::int32_t button = SetupFrameClick(window, lParam, kButtons, std::size(kButtons));
            // Only these two act on a row, so only they need the focus back in its box, where
            // focusedRow looks for it.
            if (button == kBrowse || button == kLastUsed) plat::setFocus(focus);
            runButton(button);
        }
        return 0;
    case plat::kMsgKeyDown:
        if (wParam == plat::kVkReturn) runButton(kOk);
        else if (wParam == plat::kVkEscape) close();
        return 0;
    case plat::kMsgClose:
        if (window == pathSetupHwnd) close();
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
