// The main window's shared words: its handles, the registered module message,
// the private messages by which workers and sockets report back, and the
// program-wide state flags the window procedure and the views test.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"

extern plat::InstanceH appInstance;
extern plat::WindowH mainHwnd;       // owner of every plug-in page window
extern plat::WindowH mainAltWindow;  // the 12 x 12 "MainAlt" companion; the modules' hostWindow
extern std::uint32_t registeredFxMessage;  // "ZunFxExecuteFunction"

// Private main-window messages that other subsystems post.
inline constexpr std::uint32_t MsgEngineStopRequest = 1024;
inline constexpr std::uint32_t MsgPlayRequest = 1025;  // w: preload prompt, l: 10/26/27/other
inline constexpr std::uint32_t MsgRecordRequest = 1026;  // l: 1 record, 2 ready, 3 record play
inline constexpr std::uint32_t MsgRedrawMixerParam = 1030;
inline constexpr std::uint32_t MsgAsioReset = 1036;
inline constexpr std::uint32_t MsgShowCtrlTrigger = 1041;
inline constexpr std::uint32_t MsgCtrlTrack = 1047;
inline constexpr std::uint32_t MsgShowCtrlNote = 1048;  // w: the note, l: what show control made of it  // w: what the control track asks, l: its value
inline constexpr std::uint32_t MsgMidiControlCommand = 1044;
inline constexpr std::uint32_t MsgSetStationMode = 1054;
inline constexpr std::uint32_t MsgFocusView = 1064;
inline constexpr std::uint32_t MsgStationAccept = 1074;
inline constexpr std::uint32_t MsgStationSocket = 1075;
inline constexpr std::uint32_t MsgRestartHost = 1076;
inline constexpr std::uint32_t MsgReconnectSlave = 1077;
inline constexpr std::uint32_t MsgReconnectRemote = 1078;
// The sync monitor's reports: the sync light, the trigger time reached, time
// code steady enough to prepare the start, time code stopped (auto stop), a
// new incoming frame rate (w: the code).
inline constexpr std::uint32_t MsgSyncLight = 1038;
inline constexpr std::uint32_t MsgSyncTriggerReached = 1039;
inline constexpr std::uint32_t MsgSyncTriggerStart = 1042;
inline constexpr std::uint32_t MsgSyncAutoStop = 1043;
inline constexpr std::uint32_t MsgSyncFrameRate = 1046;

plat::LResult MainWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                          plat::LParam lParam);
// The close of the program: asks to save, stops the engine, closes the
// session and posts the quit message; nothing while a modal window is open
// or when the save question is cancelled.
void CloseMainWindow(plat::WindowH window);
// A running engine is stopped and its stop message handled (at most a few
// seconds) before anything it reads is torn down; nothing when it is idle.
void StopEngineBeforeExit();
void HandleMainTitleClick();
void PaintMainTitleBar(plat::DcH dc);

extern std::atomic<std::int32_t> shuttingDown;     // every worker pass skips its work while set
extern std::atomic<std::int32_t> startupComplete;  // ctrl-out and the redraw thread wait for it
extern std::int32_t modalActive;      // menu commands and the close are ignored while set
extern std::int32_t modalFlags[2];    // module request 51 sets and clears both
extern std::int32_t mainMinimizedForView;  // F-key layouts are not applied while set
extern std::int32_t snapshotUndo;     // 1 while a snapshot undo state is taken
extern std::int32_t titlesFrozen;     // views leave their title texts alone while set
extern std::int32_t mainClientHeight; // height of the main window's strip
