// The setup program: its state, the script readers, the windows and message
// box, the copying and the group and module-list steps. One install runs at a
// time on the one thread that runs SetupWinMain; nothing here is shared with
// another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/types.h"

// ---- Script and install state -------------------------------------------------
inline constexpr std::size_t kScriptBufferSize = 65535;
inline constexpr std::size_t kScriptMaxRead = 61440;
inline constexpr std::size_t kCopyBufferSize = 65535;
inline constexpr std::uint32_t kCopyBlock = 8192;
inline constexpr std::size_t kPathSize = 260;
inline constexpr std::size_t kSetupTextSize = 4096;
inline constexpr std::int32_t kSubDirectoryCount = 9;

extern char* scriptBuffer;
extern const char* scriptEnd;
extern const char* scriptCursor;
extern std::uint8_t* copyBuffer;

extern char installFolder[kPathSize];
extern std::int32_t installDrive;
extern char programDirectory[kPathSize];
extern std::int32_t mustExist;
extern char subDirectories[kSubDirectoryCount][kPathSize];
extern char installNewText[kSetupTextSize];
extern char pathText[kSetupTextSize];
extern char groupText[kSetupTextSize];
extern char completeText[kSetupTextSize];
extern char titleBitmapName[kPathSize];
extern char backgroundBitmapName[kPathSize];
extern char msgBackgroundBitmapName[kPathSize];
extern std::int32_t aborted;
extern std::uint32_t yesKey;
extern std::uint32_t noKey;
extern std::int32_t layoutWidth;
extern std::int32_t layoutHeight;
extern std::int32_t captionHeight;
extern std::int32_t dialogFrameWidth;
extern std::int32_t dialogFrameHeight;

// ---- Windows and drawing objects ----------------------------------------------
extern plat::InstanceH setupInstance;
extern plat::WindowH setupMainWindow;
extern plat::WindowH welcomeWindow;
extern plat::WindowH pathWindow;
extern plat::WindowH groupWindow;
extern plat::WindowH completeWindow;
extern plat::WindowH progressWindow;
extern plat::FontH setupFont;
extern plat::BitmapH titleBitmap;
extern plat::BitmapH backgroundBitmap;
extern plat::BitmapH msgBackgroundBitmap;
extern plat::BitmapH buttonBitmap;

// A test's turn inside a modal loop (the message box, the wait for a key):
// called whenever the loop has nothing left to do, with the box or 0.
extern void (*setupModalIdleHook)(plat::WindowH modal);
// A test's screen depth in place of the display's; 0 takes the display's.
extern std::int32_t setupScreenBitsForTest;

// ---- Start-up and loop (setup_frame.cpp) ----------------------------------------
int SetupWinMain(plat::InstanceH instance, plat::InstanceH previous, const char* commandLine, int show);
// 0, or the id of the start-up failure text.
std::int32_t InitSetup();
const char* SetupStartupText(std::int32_t id);
// Frees what start-up made: buffers, bitmaps, font, windows and classes.
void ShutdownSetup();
// Ends the program as the main window's close does.
void EndSetup();
void RepaintMainWindow();

// ---- Script (script_reader.cpp) -----------------------------------------------
// A list's own reading place: it finds its section from `at` on the first
// read, then takes one line per read until the first empty line.
struct ScriptList {
    const char* at = nullptr;
    bool inSection = false;
    bool ended = false;
};
std::int32_t LoadSetupIni();
// Every section, in reading order, each found after the one before.
bool ScriptHasAllSections();
void ReadIniValue(char* buffer, std::size_t size, const char* name);
void ReadIniText(char* buffer, std::size_t size, const char* name);
void ReadProgramDirectories();
// The length of the line read into buffer, 0 at the end of the list.
std::int32_t ReadNextSectionLine(ScriptList& list, const char* name, char* buffer, std::size_t size);
// The next source and destination lines; false when either is empty.
bool ReadNextFilePair(char* source, char* destination);
std::int32_t ReadNextGroupIcon(ScriptList& list, char* buffer);
extern ScriptList sourceList;
extern ScriptList destinationList;
extern ScriptList diskStart;

// ---- Windows (step_windows.cpp, setup_message_box.cpp, bitmap_files.cpp) ------
plat::LResult SetupMainWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
plat::LResult SetupMsgWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
plat::LResult SetupMsgBoxWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                 plat::LParam lParam);
bool ShowWelcomeWindow();
void ShowPathWindow();
void ShowCompleteWindow();
// A step window of the class with its text, at the size and height given.
plat::WindowH CreateStepWindow(std::int32_t width, std::int32_t height, std::int32_t y);
plat::WindowH AddStepButton(plat::WindowH step, const char* caption, std::uint32_t id, std::int32_t x);
plat::WindowH AddStepEdit(plat::WindowH step, const char* text);
std::int32_t MainClientHeight();
void CloseStepWindow(plat::WindowH& window);
std::int32_t TranslateSetupKey(std::uint32_t key, plat::WindowH window);
void WaitForKey();
plat::BitmapH LoadBmpFile(plat::DcH dc, const char* fileName);
plat::BitmapH LoadButtonBitmap();
void TileBitmap(plat::DcH dc, plat::BitmapH bitmap, const plat::Rect& area);
std::int32_t ShowSetupMessageBox(plat::WindowH owner, const char* text, const char* caption, std::uint32_t flags,
                                 std::int32_t type);
// The box on screen now and its text; 0 and "" when none.
extern plat::WindowH setupMessageBox;
extern const char* setupMessageBoxText;

// ---- Copying (file_copying.cpp, progress_window.cpp) -------------------------------
struct ProgressBarLayout {
    std::int32_t pixelsPerStep = 0;
    std::int32_t blocksPerStep = 0;
    std::int32_t width = 0;
};
ProgressBarLayout LayoutProgressBar(std::uint64_t totalBytes);
void RunInstall();
void ShowProgressWindow();
void CloseProgressWindow();
void AdvanceProgressBar();
void CompleteProgressBar();
void ClearProgressText();
void SetProgressText(const std::string& text);
void RedrawProgressWindow();
// What the progress window shows now.
extern std::string progressText;
// How far the bar is drawn, in the progress window's client x.
extern std::int32_t progressBarLeft;
extern std::int32_t progressBarEnd;
extern ProgressBarLayout progressBar;
std::uint64_t SumSourceSizes();
void CopyProgramFiles();
void CopyWindowsDirFiles();
void CopySystemDirFiles();
// A script's relative name that stays inside its folder: no "..", no root,
// no drive.
bool StaysInside(const char* relative);
void ShowNotFound(const std::string& path);
std::string WindowsFolder();
std::string WindowsSystemFolder();

// ---- Group and module list (program_group.cpp) --------------------------------------
std::int32_t UpdateFxIniFile();
void ShowGroupWindow();
void CreateProgramGroup();
std::int32_t SendProgmanCommand(const char* text);
