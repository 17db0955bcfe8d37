// The link to the sibling mixing console QDV: a registered window message and a
// shared memory block.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"

extern std::atomic<std::int32_t> qdvLinkActive;
extern std::int32_t qdvLinkLatency;

void LinkToQdv();
void UnlinkFromQdv(std::int32_t notify);
void ToggleQdvLink();
void SetQdvInputTapPoint(std::int32_t tap);
void SwitchToQdvWindow();
void ExportMixDataToQdv();
void ImportQdvInputChannelMix();
void HandleQdvCommand(plat::WParam command, plat::LParam argument);
// The link's shared block; null while unlinked.
std::uint8_t* QdvSharedBlock();
// -1 and the link off when the console is not found.
std::int32_t SendQdvCommand(std::int32_t command, std::int32_t lParam);
void StartQdvSecondStream();
void StopQdvSecondStream();
