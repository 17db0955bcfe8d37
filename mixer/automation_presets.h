// Automation preset files: their bytes, their checked reading, and inserting
// one onto the hot track.
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/automation.h"

inline constexpr std::int32_t kPresetRead = 0;
inline constexpr std::int32_t kPresetCannotOpen = 1;
inline constexpr std::int32_t kPresetShort = 2;      // the header or a record ends early
inline constexpr std::int32_t kPresetBadFormat = 3;  // magic, version, record size, count, or no usable record

// The file of a channel kind's entries, positions made relative to the first.
std::vector<std::uint8_t> BuildAutomationPreset(std::int32_t kind, const std::vector<AutomationEntry>& entries);
std::int32_t ReadAutomationPreset(const char* path, std::int32_t* kind, std::vector<AutomationEntry>* entries);
// At the cursor, or into the marks stretched to fill them; 0 inserted, 1 after its message.
std::int32_t InsertAutomationPreset(const char* path);
