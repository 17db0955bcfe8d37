// The session document as a whole: its path, format and modified flag, the
// session file writer and readers, closing and blending, the format setters and
// the recent-file lists.
#pragma once

#include <atomic>
#include <cstdint>

// Set by every edit, also by the hover thread's readout drags and the
// MIDI-control-in thread's mixer changes; read by the interface.
extern std::atomic<std::int32_t> sessionModified;
extern char sessionPath[260];  // empty when untitled
extern char lastSessionFolder[260];
extern char lastImportPath[260];
extern std::uint32_t sessionSampleRate;
extern std::uint32_t sessionBits;  // 16, 20 or 24
// The session rate's bounds; the dither type lives in prefs.ditherType.
inline constexpr std::uint32_t kLowestSessionRate = 3000;
inline constexpr std::uint32_t kHighestSessionRate = 400000;

// path null asks with the Save dialog; adoptPath 1 makes the file the current
// session; undoKindPlusOne 0 for a save, else an undo state of that kind + 1.
// 0 when written (or handed to the host), 1 when cancelled or refused; a
// failed save leaves the file that was there before.
std::int32_t WriteSessionFile(const char* path, std::int32_t adoptPath, std::int32_t undoKindPlusOne,
                              std::int32_t x, std::int32_t y);
// Opens the file as the current session, adopting its path; null asks.
std::int32_t ReadSessionFile(const char* path);
// The same with adoptPath 0 for undo, redo and recovery: the session keeps its path.
std::int32_t ReadSessionFileAdopting(const char* path, std::int32_t adoptPath);
// Restores an undo state over the open session; 1, with the session as it
// was, when the state cannot be read.
std::int32_t ReadUndoSessionFile(const char* path);
std::int32_t BlendSessionFile(const char* path);
// quiet 1 asks only about saving a changed session; clearPath 1 forgets the
// path; loadDefaultMix 1 resets the mixer to its default. 1 when kept.
std::int32_t CloseSession(std::int32_t quiet, std::int32_t clearPath, std::int32_t loadDefaultMix);
// Set by a reader around its opening close: the reader redraws the views once
// the file is read (or refused), so the close leaves the drawing to it.
extern std::int32_t closeRedrawsDeferred;
// Rescales every position to the new rate; rates beyond 3000-400000 are bounded.
void SetSessionSampleRate(std::uint32_t rate, std::int32_t redraw, std::int32_t refreshTakes);
void SetSessionBitDepth(std::uint32_t bits, std::int32_t refreshTakes);
// 1 when a path a peer station asks to save or open lies inside the session
// folders (the preferences' session folder, the last one used, the open
// session's own) and climbs out of none of them.
std::int32_t IsPeerSessionPathAllowed(const char* path);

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
// The index of the path's record in the run's list of new files, -1 when the list cannot grow.
std::int32_t AddTrimmedFileName(const char* path);
void RepathSession();
// An edit list of the older products as a new session; 0 imported, 1 not.
std::int32_t ImportLegacyEditList(const char* path);
// The recent session and sound-file lists in the "Configuration" folder.
void LoadRecentFileLists();
void ShowRecentSessionMenu();
void ShowRecentSoundFileMenu();
