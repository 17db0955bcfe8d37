// The DirectX filter host's operations as the command layer reaches them; each
// reads its arguments from the FxCallBlock like a native module.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "plugins/fx_modules.h"

void AddDirectXPatch(FxModuleIndex module);  // answers in newInstance
void RemoveDirectXPatch(std::int32_t instance);
void ShowDirectXPropertyPage(FxModuleIndex module, std::int32_t instance, plat::WindowH owner);
// 0 when accepted.
std::int32_t LoadDirectXPatchState(FxModuleIndex module, std::int32_t instance, std::int32_t size,
                                   const std::uint8_t* data);
std::int32_t SaveDirectXPatchState(FxModuleIndex module, std::int32_t instance, std::uint8_t* buffer);
void StartDirectXPatch();
void StopDirectXPatch(std::int32_t instance);
void ProcessDirectXPatch(std::int32_t instance, void* buffer);
void SetDirectXSampleRate(FxModuleIndex module, std::int32_t rate);
void SetDirectXBitDepth(FxModuleIndex module, std::int32_t bits);
void EnableDirectXWindows(FxModuleIndex module, std::int32_t enable);
// Commands 100-105 of control 0, the bypass switch; 102 answers.
std::int32_t DirectXAutomation(std::int32_t command);
