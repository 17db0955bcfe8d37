// Options-menu handlers that the views reach directly.
#pragma once

#include <cstddef>
#include <cstdint>

void ChooseSoloBusLevel();
void ApplyScreenResolution();

// The Options and Mixer items that show a value after a tab.
void UpdateHotChannelColorMenuText();
void UpdateLoopbackLatencyMenuText();
void UpdateSoloBusDeviceMenuText();
void UpdateSoloBusLevelMenuText();
void UpdateScreenResolutionMenuText();
void UpdateShadesMenuText();
void ChooseSoloBusOutDevice();
void SetSoloMode(std::int32_t mode);
void SetHotChannelColor();
void SetRecordLoopbackLatency();
void SetMaxScreenResolution();

// form 1 "%u, %u, %u" (red, green, blue), form 0 the menu text; other forms write nothing.
void FormatHotChannelColor(std::uint32_t color, char* text, std::size_t size, std::int32_t form);
// Up to three numbers, each kept modulo 256; missing ones are 0.
std::uint32_t ParseHotChannelColor(const char* text);
