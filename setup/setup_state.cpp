// The setup program's globals, defined once.
#include "setup/setup.h"

// Holds the state the setup's windows and install steps share, so that a step can find the
// windows, texts and results left by the ones before it; a window or bitmap handle of 0 means
// there is none.
char* scriptBuffer = nullptr;
const char* scriptEnd = nullptr;
const char* scriptCursor = nullptr;
std::uint8_t* copyBuffer = nullptr;

// Static storage starts zeroed, so each of these texts is empty until filled.
char installFolder[kPathSize];
std::int32_t installDrive = 0;
char programDirectory[kPathSize];
std::int32_t mustExist = 0;
char subDirectories[kSubDirectoryCount][kPathSize];
char installNewText[kSetupTextSize];
char pathText[kSetupTextSize];
char groupText[kSetupTextSize];
char completeText[kSetupTextSize];
char titleBitmapName[kPathSize];
char backgroundBitmapName[kPathSize];
char msgBackgroundBitmapName[kPathSize];
// Non-zero once the work has been given up; the window code reads it after RunInstall and
// CreateProgramGroup.
std::int32_t aborted = 0;
std::uint32_t yesKey = 0;
std::uint32_t noKey = 0;
std::int32_t layoutWidth = 0;
std::int32_t layoutHeight = 0;
std::int32_t captionHeight = 0;
std::int32_t dialogFrameWidth = 0;
std::int32_t dialogFrameHeight = 0;

plat::InstanceH setupInstance = 0;
plat::WindowH setupMainWindow = 0;
plat::WindowH welcomeWindow = 0;
plat::WindowH pathWindow = 0;
plat::WindowH groupWindow = 0;
plat::WindowH completeWindow = 0;
plat::WindowH progressWindow = 0;
plat::FontH setupFont = 0;
plat::BitmapH titleBitmap = 0;
plat::BitmapH backgroundBitmap = 0;
plat::BitmapH msgBackgroundBitmap = 0;
plat::BitmapH buttonBitmap = 0;
plat::WindowH setupMessageBox = 0;
const char* setupMessageBoxText = "";

// WaitForKey calls it with 0 for the window; null means no hook.
void (*setupModalIdleHook)(plat::WindowH modal) = nullptr;
std::int32_t setupScreenBitsForTest = 0;

ScriptList sourceList;
ScriptList destinationList;
ScriptList diskStart;
