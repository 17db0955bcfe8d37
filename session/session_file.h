// The session document as a whole: its path, format and modified flag, the
// session file writer and readers, closing and blending, the format setters and
// the recent-file lists.
#pragma once

#include <cstdint>

extern std::int32_t sessionModified;
extern char sessionPath[260];  // empty when untitled
extern char lastSessionFolder[260];
extern char lastImportPath[260];
extern std::uint32_t sessionSampleRate;
extern std::uint32_t sessionBits;  // 16, 20 or 24

// 0 when written, 1 when the save dialog was cancelled.
std::int32_t WriteSessionFile(const char* path, std::int32_t adopt, std::int32_t word,
                              std::int32_t x, std::int32_t y);
std::int32_t ReadSessionFile(const char* path);
std::int32_t ReadUndoSessionFile(const char* path);
std::int32_t BlendSessionFile(const char* path);
std::int32_t CloseSession(std::int32_t ask, std::int32_t a, std::int32_t b);
void SetSessionBitDepth(std::uint32_t bits, std::int32_t flag);
void SetSessionSampleRate(std::uint32_t rate, std::int32_t a, std::int32_t b);

void AddRecentSession(const char* path);
void AddRecentShowCtrlFile(const char* path);
void ShowRecentShowCtrlMenu();

// The session format's menu routines: the custom rate, the dither type and options.
void AskCustomSampleRate();
void UpdateCustomRateMenuItem();  // "Custom = %u" on 40081
void SetDitherType(std::int32_t type);
void ToggleDitherNonCorrelated();
void ToggleDitherRandom();
// Save-and-trim and extract keep this much of each region's file around it.
void SaveAndTrimSession(std::int32_t handleMs);
void ExtractSession(std::int32_t handleMs);
void RepathSession();
// An edit list of the older products as a new session; 0 imported, 1 not.
std::int32_t ImportLegacyEditList(const char* path);
// The recent session and sound-file lists in the "Configuration" folder.
void LoadRecentFileLists();
void ShowRecentSessionMenu();
void ShowRecentSoundFileMenu();
