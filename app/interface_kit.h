// The interface kit every view uses: the message box, the timed notice, the
// one-line prompt, the progress window, the Open/Save dialogs and the folder
// picker, window placement, drags, hit tests and cursor clipping.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// Message box: flags are style words (0x42030 warning, 0x42020 question,
// 0x42010 stop); button sets and answers keep the system's numbers.
inline constexpr std::int32_t kBoxOk = 0;
inline constexpr std::int32_t kBoxOkCancel = 1;
inline constexpr std::int32_t kBoxYesNoCancel = 3;
inline constexpr std::int32_t kBoxYesNo = 4;
inline constexpr std::int32_t kAnswerOk = 1;
inline constexpr std::int32_t kAnswerCancel = 2;
inline constexpr std::int32_t kAnswerYes = 6;
inline constexpr std::int32_t kAnswerNo = 7;
inline constexpr std::uint32_t kBoxWarningFlags = 0x42030;
inline constexpr std::uint32_t kBoxQuestionFlags = 0x42020;
inline constexpr std::uint32_t kBoxStopFlags = 0x42010;

// x, y of -1, -1 let the placement rule choose.
std::int32_t ShowMessageBox(plat::WindowH owner, const char* text, const char* caption,
                            std::uint32_t flags, std::int32_t buttons, std::int32_t x,
                            std::int32_t y);
// The "WARNING!" box with its Ok button over the main window.
void ShowWarning(const char* text);
extern std::int32_t messageBoxShowing;
// Set, the next box is answered as Enter would answer it. A trigger arms it
// just before the command that will ask and disarms it right after, so the
// answer never reaches a box it was not meant for; a box shown on another
// station clears it too.
extern std::int32_t autoConfirmNextMessage;
void ArmAutoConfirm();
void DisarmAutoConfirm();
void PaintMessageBox(plat::DcH dc);
// The open box's layout in its client area; a zone whose left edge is 0 is
// absent.
extern plat::Rect messageTextRect;
extern plat::Rect okButtonZone;
extern plat::Rect cancelButtonZone;
extern plat::Rect yesButtonZone;
extern plat::Rect noButtonZone;
// Class "ZUNVORKEL_MESSAGE", shared with the "SF Sample Info" popup.
plat::LResult MessageWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                             plat::LParam lParam);

// Notice popup and prompt: callers fill the texts before the call.
extern char noticeTitle[260];
extern char noticeText[1024];
extern char textBuffer[260];  // the prompt's initial value and result
extern plat::WindowH noticeHwnd;  // 0 when no notice is up
// time -1 leaves the notice up; else it blocks for the time, or until a
// message of id closeMessage arrives when that is not -1.
void ShowNoticePopup(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                     std::int32_t milliseconds, std::int32_t closeMessage);
void CloseNoticePopup();
void PaintNoticePopup(plat::DcH dc);
// 0 Enter or the title's Ok (accepted), 1 Esc, the close button or a press
// elsewhere (cancelled, textBuffer unchanged), 2 Tab or, in live-limit mode,
// the field full.
std::int32_t PromptForText(const plat::Rect* screenRect, plat::WindowH parent,
                           std::int32_t maxLength, std::int32_t numbersOnly);
// The prompt of the given size 10 pixels right of and below the mouse, off a
// monitor seam and pushed back inside the desktop, owned by the main window,
// titled and hinted (textBuffer holds the initial text); answers as PromptForText.
std::int32_t PromptAtMouse(const char* title, const char* hint, std::int32_t width, std::int32_t height,
                           std::int32_t maxLength, std::int32_t numbersOnly);
// The same, offset pixels right of and below the mouse.
std::int32_t PromptNearMouse(std::int32_t offset, const char* title, const char* hint, std::int32_t width,
                             std::int32_t height, std::int32_t maxLength, std::int32_t numbersOnly);
// rect in the parent's client coordinates.
std::int32_t RunEditPrompt(const plat::Rect* rect, plat::WindowH parent, std::int32_t maxLength,
                           std::int32_t bordered, std::int32_t numbersOnly, std::int32_t liveLimit);
void CloseEditPrompt();
void PaintTextPrompt(plat::DcH dc);
extern plat::WindowH promptHwnd;
extern plat::WindowH promptEditHwnd;
extern std::int32_t textPromptOpen;  // 1 while the prompt's loop runs

extern char progressText[260];
extern plat::WindowH progressHwnd;
extern char progressPercentText[16];  // "%02u" of the last percentage shown
// 0, or 2 when the window cannot be made; once, hidden, at start-up.
std::int32_t CreateProgressBar();
void ShowProgressBar(std::uint32_t start, std::uint32_t end);
void UpdateProgressBar(std::uint32_t position);
void HideProgressBar();

// File dialogs: the title comes from titleBuffer; non-zero when chosen, 0 on
// cancel or while another file dialog is open.
extern char titleBuffer[1024];
extern char dialogFilePath[260];  // result of the last Open dialog
extern char saveFileName[260];    // result of the last Save dialog
extern const char* const commonFileFilters[];
extern const std::int32_t commonFileFilterCount;
std::int32_t ShowOpenFileDialog(const char* initialName, const char* initialFolder,
                                const char* const* filters, std::int32_t filterIndex,
                                const char* defaultExtension, std::int32_t* multiSelect,
                                plat::WindowH owner, std::int32_t modal);
std::int32_t ShowSaveFileDialog(const char* initialName, const char* initialFolder,
                                const char* const* filters, std::int32_t filterIndex,
                                const char* defaultExtension, std::int32_t askOverwrite,
                                plat::WindowH owner, std::int32_t modal, std::int32_t x,
                                std::int32_t y);
std::int32_t BrowseForFolder(const char* initialName, const char* initialFolder,
                             const char* const* filters, std::int32_t filterIndex,
                             plat::WindowH owner, std::int32_t x, std::int32_t y,
                             std::int32_t modal);

// Placement of custom windows.
extern std::int32_t desktopWidth;
extern std::int32_t desktopHeight;
extern std::int32_t dlgBorderWidth;
extern std::int32_t dlgBorderHeight;
void PlaceDialogWindow(std::int32_t* x, std::int32_t* y, std::int32_t width, std::int32_t height);
// With one monitor nothing moves.
void AvoidMonitorSeam(plat::Rect* rect, std::int32_t* x, std::int32_t* y, std::int32_t width,
                      std::int32_t height);
void StartWindowDrag(plat::WindowH window);
void MoveWindowToCursor(plat::WindowH window, std::int32_t dx, std::int32_t dy);
// Edges inclusive: the last mouse-down point against the rectangle moved by dx, dy.
std::int32_t HitTestRect(const plat::Rect& rect, std::int32_t dx, std::int32_t dy);
void ClipCursorRect(const plat::Rect* screenRect);
void ClipCursorToWindowRect(plat::WindowH window, const plat::Rect* clientRect);

// Class "ZUNVORKEL_PROGRESSBAR".
plat::LResult ProgressBarWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                 plat::LParam lParam);
void DestroyProgressBar();
// Class "JUX_DEBUG": the debug value window.
plat::LResult DebugWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                           plat::LParam lParam);
// The window of the open message box, 0 when none.
extern plat::WindowH messageBoxWindow;
void SetDialogPositionOption(std::int32_t option);
void SetMonitorConfiguration(std::int32_t configuration);
