// F-key window layouts: which views are shown, where, and how scrolled.
#pragma once

#include <cstdint>

void StoreFKeyLayout(std::int32_t slot);
void ApplyFKeyLayout(std::int32_t slot, std::int32_t mixerOffset);
