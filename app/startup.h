// The workstation's entry and exit: WinMain, the start-up routine with its
// system checks and the order every subsystem comes up in, the measured window
// frames and program folders, the window classes, the main menu's start-up
// states, the two registered messages, and the teardown that undoes exactly
// what start-up made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

extern std::int32_t isNtPlatform;  // chooses the weight of the 12-pixel font
extern std::int32_t workAreaLeft;
extern std::int32_t workAreaTop;
extern std::int32_t workAreaWidthLoss;  // screen minus work area, 0 when equal
extern std::int32_t workAreaHeightLoss;
extern std::int32_t thickFrameWidth;  // both borders of a sizing pop-up
extern std::int32_t thickFrameHeight;
extern std::int32_t dlgFrameWidth;  // both borders of a dialog-framed pop-up
extern std::int32_t dlgFrameHeight;
extern std::int32_t systemCaptionHeight;
extern std::int32_t systemMenuBarHeight;

inline constexpr std::size_t kScratchBufferBytes = 2097152;
extern std::uint8_t* scratchBufferA;
extern std::uint8_t* scratchBufferB;
extern std::uint8_t* scratchBufferC;
// The undo index file's image: a 64-byte head and 100 lines of 96 bytes.
inline constexpr std::size_t kUndoIndexBufferBytes = 9664;
extern std::uint8_t* undoIndexBuffer;

// Labels shorter than these are drawn centred.
extern std::int32_t mtLabelCenterLimit;     // 14, MultiTrack track labels
extern std::int32_t mixerLabelCenterLimit;  // 18, Zoom and Exploded mixer names

extern plat::CursorH sampleEditCursor;  // "SampleEditCursor"
extern plat::CursorH helpCursor;        // the system help cursor
extern plat::DcH mainDc;                // kept for the program's life with uiFont selected
extern plat::HookH keyboardHook;
extern std::int32_t fontResourceAdded;  // "JUXFonts.dll" was added

// Virtual-key codes of "<", ">", "s", "y", "n" and "h" in the keyboard layout.
enum LayoutKey : std::int32_t { kKeyLess, kKeyGreater, kKeyS, kKeyY, kKeyN, kKeyH, kLayoutKeyCount };
extern std::int32_t layoutKeyCodes[kLayoutKeyCount];

// The registered message ids; 0 when registration failed, and then no message
// is taken for them.
extern std::uint32_t qdvExecuteMessage;  // "QdvExecuteFunction"

// Start-up failure texts, by string id 1 to 9; "" for any other id.
const char* LoadStringText(std::int32_t id);
inline constexpr std::int32_t kStrClassRegistration = 1;
inline constexpr std::int32_t kStrWindowCreation = 2;
inline constexpr std::int32_t kStrIncompleteInstall = 3;
inline constexpr std::int32_t kStrGraphicInit = 4;
inline constexpr std::int32_t kStrMemory = 5;
inline constexpr std::int32_t kStrColourDepth = 6;
inline constexpr std::int32_t kStrResolution = 7;
inline constexpr std::int32_t kStrPlatform = 8;
inline constexpr std::int32_t kStrPhysicalMemory = 9;

int WinMain(plat::InstanceH instance, plat::InstanceH previous, const char* commandLine, int showState);
void ShutdownApplication();
void MeasureWindowFrames();
// The desktop size the system reports: all monitors when it knows them.
void ReadSystemDesktopSize();
void InitMenuStates();
void RefreshMenuStates();
void RegisterSharedMessages();
// The view windows in their shutdown order; those never made are skipped.
void DestroyViewWindows();
// Registered classes go with the windows, so a later start-up registers anew.
void UnregisterWindowClasses();

// Seams for tests: a nonzero step makes InitApplication fail with kStrMemory
// when it reaches that step (1 to 38); a nonzero depth replaces the screen's
// bits per pixel; a nonzero platform id replaces the system's.
extern std::int32_t startupFailAtStep;
extern std::int32_t screenBitsPerPixelForTest;
extern std::int32_t platformIdForTest;
// The step InitApplication reached last (38 when it completed).
extern std::int32_t startupStepReached;
