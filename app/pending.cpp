// The application frame's services as the other subsystems see them, with the
// least behaviour they rely on until each one is built in its own file: windows
// that do not exist yet do nothing, questions take their default answer,
// dialogs are cancelled, and the pure helpers already do their whole job.
#include <cstring>
#include <ctime>

#include "app/command_line.h"
#include "app/config_files.h"
#include "app/context_help.h"
#include "app/fkey_layouts.h"
#include "app/help_windows.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/options_menu.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/setup_windows.h"
#include "app/skin_drawing.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/gfx/brush_pen.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"

// --- main window -------------------------------------------------------------

plat::InstanceH appInstance = 0;
plat::WindowH mainHwnd = 0;
plat::WindowH mainAltWindow = 0;
std::atomic<std::int32_t> shuttingDown{0};
std::atomic<std::int32_t> startupComplete{0};
std::int32_t modalActive = 0;
std::int32_t modalFlags[2] = {0, 0};
std::int32_t mainMinimizedForView = 0;
std::int32_t snapshotUndo = 0;
std::int32_t titlesFrozen = 0;

// --- views -------------------------------------------------------------------

plat::WindowH focusedView = 0;
plat::WindowH keyFocusView = 0;

std::int32_t FocusView(plat::WindowH window) {
    if (window != 0) focusedView = window;
    return 0;
}
void UpdateAllViews() {}
void UpdateOtherViews(std::int32_t) {}
void DisableAllViews() {}
void EnableAllViews() {}
void HideAllViews() {}
void ReleaseTopmostWindows() {}
void RestoreTopmostWindows() {}

// --- input -------------------------------------------------------------------

std::int32_t mouseX = 0;
std::int32_t mouseY = 0;
std::int32_t mouseDragActive = 0;
std::int32_t lastClickInTitle = 0;
std::int32_t altTapPending = 0;
std::int32_t latchedShift = 0;
std::int32_t latchedCtrl = 0;
std::int32_t latchedAlt = 0;
std::int32_t popupMenuOpen = 0;
std::atomic<std::int32_t> waitCursorActive{0};

namespace {
constexpr std::int32_t kVkShift = 16;
constexpr std::int32_t kVkControl = 17;
constexpr std::int32_t kVkMenu = 18;

std::int32_t takeLatch(std::int32_t& latch) {
    if (latch == 0) return 0;
    latch = 0;
    return 1;
}
}  // namespace

// No keyboard is asked yet: only the latches report a held key.
std::int32_t IsKeyDown(std::int32_t virtualKey) {
    switch (virtualKey) {
    case kVkShift: return takeLatch(latchedShift);
    case kVkControl: return takeLatch(latchedCtrl);
    case kVkMenu: return takeLatch(latchedAlt);
    default: return 0;
    }
}
std::int32_t PollUserAbort() { return 0; }
std::int32_t PollUserAbortQuiet() { return 0; }
void FlushKeyboardMessages() {}
void FlushMouseMessages() {}
std::int32_t WaitWithMessages(std::uint32_t, std::uint32_t) { return 0; }
void TypeKeystroke(std::int32_t, std::int32_t, std::uint32_t) {}
plat::LResult KeyboardHookProc(std::int32_t, plat::WParam, plat::LParam) { return 0; }

// --- interface kit -------------------------------------------------------------

std::int32_t messageBoxShowing = 0;
std::int32_t autoConfirmNextMessage = 0;
char noticeTitle[260] = {};
char noticeText[1024] = {};
char textBuffer[260] = {};
char progressText[260] = {};
std::int32_t desktopWidth = 1920;
std::int32_t desktopHeight = 1080;
std::int32_t dlgBorderWidth = 0;
std::int32_t dlgBorderHeight = 0;

// Answers as Enter would: Ok where there is one, else Yes.
// A scripted answer (tests) is taken first.
std::int32_t ShowMessageBox(plat::WindowH, const char* text, const char* caption, std::uint32_t flags,
                            std::int32_t buttons, std::int32_t, std::int32_t) {
    autoConfirmNextMessage = 0;
    plat::DialogRequest request;
    request.kind = plat::DialogKind::MessageBox;
    request.title = caption != nullptr ? caption : "";
    request.text = text != nullptr ? text : "";
    request.flags = flags;
    plat::DialogAnswer answer;
    request.answered = plat::takeDialogAnswer(plat::DialogKind::MessageBox, answer);
    plat::recordDialogRequest(request);
    if (request.answered && answer.button != 0) return answer.button;
    return (buttons == kBoxYesNoCancel || buttons == kBoxYesNo) ? kAnswerYes : kAnswerOk;
}
plat::LResult MessageWndProc(plat::WindowH, std::uint32_t, plat::WParam, plat::LParam) { return 0; }
void ShowNoticePopup(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t) {}
void CloseNoticePopup() {}
std::int32_t PromptForText(const plat::Rect*, plat::WindowH, std::int32_t, std::int32_t) { return 1; }
std::int32_t RunEditPrompt(const plat::Rect*, plat::WindowH, std::int32_t, std::int32_t) { return 1; }
void ShowProgressBar(std::uint32_t, std::uint32_t) {}
void UpdateProgressBar(std::uint32_t) {}
void HideProgressBar() {}
void DestroyProgressBar() {}
plat::LResult ProgressBarWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                 plat::LParam lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}
std::int32_t BrowseForFolder(const char*, const char*, const char* const*, std::int32_t,
                             plat::WindowH, std::int32_t, std::int32_t, std::int32_t) {
    return 0;
}

// Centred on the desktop until the monitor layout is known.
void PlaceDialogWindow(std::int32_t* x, std::int32_t* y, std::int32_t width, std::int32_t height) {
    if (*x == -1 && *y == -1) {
        *x = (desktopWidth - width) / 2;
        *y = (desktopHeight - height) / 2;
    }
}
void AvoidMonitorSeam(plat::Rect*, std::int32_t*, std::int32_t*, std::int32_t, std::int32_t) {}
void StartWindowDrag(plat::WindowH) {}
void MoveWindowToCursor(plat::WindowH, std::int32_t, std::int32_t) {}
std::int32_t HitTestRect(const plat::Rect& rect, std::int32_t dx, std::int32_t dy) {
    return mouseX >= rect.left + dx && mouseX <= rect.right + dx && mouseY >= rect.top + dy &&
                   mouseY <= rect.bottom + dy
               ? 1
               : 0;
}
void ClipCursorRect(const plat::Rect*) {}

// --- skin and drawing ------------------------------------------------------------

void CopyBitmapRect(BitmapDescription*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    const BitmapDescription*, std::int32_t, std::int32_t) {}
std::int32_t BlitLocked(plat::DcH, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        plat::DcH, std::int32_t, std::int32_t, std::uint32_t) {
    return 0;
}

// --- program resources, layouts, files, options ----------------------------------

char programFolder[260] = {};
char nativePlugInsFolder[260] = {};
char directXPresetsFolder[260] = {};
char vstPlugInsFolder[260] = {};
char vstPresetsFolder[260] = {};
char commandLineThirdFKeyFile[260] = {};
std::uint8_t* sessionIoBuffer = nullptr;
std::uint8_t* waveformFrames = nullptr;
std::uint8_t* waveformRawBuffer = nullptr;
std::uint8_t* waveformResampleBuffer = nullptr;

char commandLinePrefsFile[260] = {};
char commandLineFKeyFile[260] = {};
char commandLineAltFKeyFile[260] = {};
void ParseCommandLinePrefs() {}
void ParseCommandLineFKeys() {}
void OpenCommandLineFiles() {}
void UpdateHotChannelColorMenuText() {}
void UpdateLoopbackLatencyMenuText() {}
void UpdateSoloBusDeviceMenuText() {}
void UpdateSoloBusLevelMenuText() {}
void UpdateScreenResolutionMenuText() {}
void UpdateShadesMenuText() {}
void ChooseSoloBusLevel() {}
void ApplyScreenResolution() {}

// --- text, path and memory helpers ------------------------------------------------

namespace {
constexpr std::size_t kPathChars = 260;

bool endsWithBackslash(const char* path) {
    std::size_t n = std::strlen(path);
    return n > 0 && path[n - 1] == '\\';
}
}  // namespace

void AppendBackslash(char* path) {
    std::size_t n = std::strlen(path);
    if (endsWithBackslash(path) || n + 1 >= kPathChars) return;
    path[n] = '\\';
    path[n + 1] = '\0';
}

void StripFileName(char* path) {
    char* cut = std::strrchr(path, '\\');
    if (cut != nullptr) {
        cut[1] = '\0';
    } else if (path[0] == '\0') {
        std::strcpy(path, "C:\\");
    }
}

void GetFileNamePart(const char* path, char* out) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == ':') name = p + 1;
    }
    std::strcpy(out, name);
}

const char* FindLastChar(const char* text, char character) { return std::strrchr(text, character); }

void SanitizeFileName(char* text) {
    static constexpr char kRefused[] = "\\/:*?\"<>|";
    for (std::size_t i = 0; i < 512 && text[i] != '\0'; ++i) {
        if (std::strchr(kRefused, text[i]) != nullptr) text[i] = '-';
    }
}

void FormatDateTime(char* text, std::int32_t form) {
    text[0] = '\0';
    if (form != 1) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (std::tm* t = std::localtime(&now)) local = *t;
    std::strftime(text, 32, "%m%d%y-%H%M%S", &local);
}

void GetDriveRoot(const char* path, char* out) {
    out[0] = '\0';
    if (path[0] != '\0' && path[1] == ':' && path[2] == '\\') {
        std::memcpy(out, path, 3);
        out[3] = '\0';
        return;
    }
    if (path[0] == '\\' && path[1] == '\\') {
        int backslashes = 0;
        for (std::size_t i = 0; path[i] != '\0'; ++i) {
            if (path[i] == '\\' && ++backslashes == 4) {
                std::memcpy(out, path, i + 1);
                out[i + 1] = '\0';
                return;
            }
        }
    }
}

// Shares are unknown until the stations read them: paths stay as they are.
void MapDriveToNetworkPath(char*) {}
void MapNetworkPathToDrive(char*) {}
void MapRootToHostPath(char*) {}

std::int32_t FloorWithTolerance(double x) {
    double f = x + 1e-9;
    std::int32_t n = static_cast<std::int32_t>(f);
    if (static_cast<double>(n) > f) --n;
    return n;
}

std::int32_t RoundToNearest(double x) {
    std::int32_t n = FloorWithTolerance(x);
    return x - n >= 0.5 ? n + 1 : n;
}

void CopyBytes(void* dest, const void* src, std::uint32_t count) { std::memmove(dest, src, count); }
void CopyBytesForward(void* dest, const void* src, std::uint32_t count) {
    std::memmove(dest, src, count);
}
void CopyBytesBackward(void* dest, const void* src, std::uint32_t count) {
    std::memmove(dest, src, count);
}
void CopyDwords(void* dest, const void* src, std::uint32_t bytes) {
    std::memmove(dest, src, bytes / 4 * 4);
}
void FillDwords(void* dest, std::uint32_t value, std::uint32_t bytes) {
    auto* d = static_cast<std::uint8_t*>(dest);
    for (std::uint32_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(d + i, &value, 4);
}

// --- menu commands of the frame's own windows and options ------------------------

plat::WindowH messageBoxWindow = 0;
plat::WindowH previousFocusedView = 0;
plat::WindowH lastWorkView = 0;
plat::WindowH activationFocusView = 0;
std::int32_t contextHelpActive = 0;
std::int32_t contextHelpSubState = 0;
plat::WindowH helpTextWindow = 0;

void ChooseSoloBusOutDevice() {}
void SetSoloMode(std::int32_t) {}
void SetHotChannelColor() {}
void SetRecordLoopbackLatency() {}
void SetMaxScreenResolution() {}
void SetDialogPositionOption(std::int32_t) {}
void SetMonitorConfiguration(std::int32_t) {}
void OpenAudioDeviceSetup() {}
void OpenMidiDeviceSetup() {}
void OpenSyncDeviceSetup() {}
void OpenPathSetup() {}
void ToggleContextHelp() {}
void ClearHelpZone() {}
void HandleHelpMouse(std::uint32_t, plat::WParam, plat::LParam) {}
void ScrollHelpText(std::int32_t) {}
