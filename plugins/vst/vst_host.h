// The VST host's operations as the command layer reaches them; each reads its
// arguments from the FxCallBlock like a native module.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "plugins/fx_modules.h"

void AddVstPatch(FxModuleIndex module);  // answers in newInstance
void RemoveVstPatch(std::int32_t instance);
void ShowVstEditor(FxModuleIndex module, std::int32_t instance, plat::WindowH owner);
// 0 when accepted.
std::int32_t LoadVstPatchState(FxModuleIndex module, std::int32_t instance, std::int32_t size,
                               const std::uint8_t* data);
std::int32_t SaveVstPatchState(FxModuleIndex module, std::int32_t instance, std::uint8_t* buffer);
void StartVstPatch();
void StopVstPatch(std::int32_t instance);
void ProcessVstPatch(std::int32_t instance, void* buffer);
void SetVstSampleRate(FxModuleIndex module, std::int32_t rate);
void EnableVstWindows(FxModuleIndex module, std::int32_t enable);
void FreeVstLibrary(FxModuleIndex module);
// Commands 100-105 of control 0, the bypass switch; 102 answers.
std::int32_t VstAutomation(std::int32_t command);
