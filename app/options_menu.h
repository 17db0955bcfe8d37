// Options-menu handlers that the views reach directly.
#pragma once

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
