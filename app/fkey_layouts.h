// F-key window layouts: which views are shown, where, and how scrolled.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

void StoreFKeyLayout(std::int32_t slot);
void ApplyFKeyLayout(std::int32_t slot, std::int32_t mixerOffset);

// 0 when a file was read and accepted, 1 otherwise; path null asks.
std::int32_t ReadFKeyFile(const char* path, std::int32_t useDefault, std::int32_t alternate);
void WriteFKeyFile(std::int32_t asDefault, std::int32_t alternate);
void ClearDefaultFKeyFiles();
// Where a layout slot of the normal set puts the main window.
plat::Rect FKeyMainWindowRect(std::int32_t slot);
