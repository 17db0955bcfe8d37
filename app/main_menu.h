// The main menu "MainMenu": the item on the bar, the twelve pop-ups with every
// item in order, and the command ids the program's own code refers to. Every
// check mark and grey state of the program goes through mainMenu.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

extern plat::MenuH mainMenu;
inline constexpr int kMainMenuPopupCount = 12;
// The pop-ups at bar positions 1 to 12, File through Info (index 0 is File).
extern plat::MenuH mainSubmenus[kMainMenuPopupCount];

inline constexpr std::uint32_t kFirstMenuCommand = 40001;
inline constexpr std::uint32_t kLastMenuCommand = 40367;
inline constexpr std::uint32_t kMenuCommandCount = kLastMenuCommand - kFirstMenuCommand + 1;

inline constexpr std::uint32_t kCmdExit = 40001;
inline constexpr std::uint32_t kCmdSaveAndUpdateSession = 40024;
inline constexpr std::uint32_t kCmdUndo = 40125;
inline constexpr std::uint32_t kCmdRedo = 40126;
inline constexpr std::uint32_t kCmdWideMixer = 40131;
inline constexpr std::uint32_t kCmdForceSingleCpu = 40163;
inline constexpr std::uint32_t kCmdAsioDriverSetup = 40277;
inline constexpr std::uint32_t kCmdForceHighPriority = 40344;
inline constexpr std::uint32_t kCmdForceRealtimePriority = 40345;
inline constexpr std::uint32_t kCmdQdvLink = 40357;  // on the bar; works while modal
inline constexpr std::uint32_t kCmdHostMode = 40211;
inline constexpr std::uint32_t kCmdSlaveMode = 40265;
inline constexpr std::uint32_t kCmdRemoteMode = 40269;
inline constexpr std::uint32_t kCmdVideoSlaveMode = 40359;

// Builds the whole menu bar; 0 when the menu system refuses.
plat::MenuH LoadMainMenu();
// Fills mainSubmenus from mainMenu.
void CacheMainSubmenus();

// Shows changed grey states of the bar items at once.
void RedrawMenuBar();

// Check or grey one item by command id.
void SetMenuCheck(std::uint32_t id, bool checked);
void SetMenuGrey(std::uint32_t id, bool grey);
// A new text for the item; its check and grey state stay.
void SetMenuItemText(std::uint32_t id, const char* text);
