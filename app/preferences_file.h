// The preferences file's steps as separate routines, for the menu routines in
// preferences_file.cpp and for tests: the defaults, the byte image, the range
// checks and the load and save of one named file.
#pragma once

#include <cstdint>

#include "app/preferences.h"

// The file name part of the last preferences file read by name or chosen.
extern char prefsFileName[260];

// Table defaults with the program's folders, and for the fields whose default
// is the setting in force, that setting.
void ResetPreferencesRecord(PrefsRecord& record);
// The 4432-byte in-memory image, field by field, little-endian.
void EncodePreferencesImage(const PrefsRecord& record, std::uint8_t* image);
// Every text ends inside its field afterwards.
void DecodePreferencesImage(const std::uint8_t* image, PrefsRecord& record);
// Each value outside its range takes the one from fallback.
void KeepPreferencesInRange(PrefsRecord& record, const PrefsRecord& fallback);

inline constexpr std::int32_t kPrefsRead = 0;
inline constexpr std::int32_t kPrefsMissing = 1;   // no message: the defaults serve
inline constexpr std::int32_t kPrefsReadFailed = 2;
inline constexpr std::int32_t kPrefsOutdated = 3;  // also a file too short for its version
// Resets `prefs`, then lays the file over it; messages as the menu shows them.
std::int32_t LoadPreferencesFrom(const char* path);
// Copies the record into the settings other subsystems own, and sets the
// dialogs' folders, the tempo map, the conversion quality and the desktop size.
void ApplyPreferences();
// Refreshes `prefs` from the running program and saves its 4400-byte file
// image; a failure keeps the old file and shows its message. A kSave* code.
std::int32_t SavePreferencesTo(const char* path);
