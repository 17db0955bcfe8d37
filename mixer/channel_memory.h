// Channel memory: four cells that hold one channel's settings with its effect
// patches, stored and recalled by section, and the channel template files
// that carry a cell.
#pragma once

#include <cstdint>

#include "mixer/mixer_params.h"
#include "platform/base/types.h"

inline constexpr std::int32_t kMemoryCells = 4;
inline constexpr std::int32_t kCellFxSlots = 64;
inline constexpr std::uint32_t kCellStateBytes = 2097152;

enum ChannelSection : std::int32_t {
    kSectionAll = 0,
    kSectionEq = 1,
    kSectionDyn = 2,
    kSectionFx = 3,
    kSectionAux = 4,
};

struct CellFxEntry {
    std::int32_t module;      // -1 ends the directory
    std::int32_t patchPoint;  // 0 pre-fader, 1 post-fader, 2 final-resolution
    std::int32_t stateOffset;  // into the cell's state buffer, -1 none
    std::int32_t stateSize;
};
struct ChannelMemoryCell {
    MixerChannelRecord values;
    std::int32_t kind;
    CellFxEntry fx[kCellFxSlots + 1];
    std::uint8_t* states;  // kCellStateBytes, back to back as {size, bytes}
    std::uint32_t statesUsed;
};
extern ChannelMemoryCell channelMemoryCells[kMemoryCells];
extern std::uint8_t* channelStateScratch;

// The first and last word of a section for a kind; false where it is refused.
bool ChannelSectionRange(std::int32_t kind, std::int32_t section, std::int32_t& first, std::int32_t& last);
// Routing and source words that stay while the engine runs.
bool IsRunLockedParam(std::int32_t kind, std::int32_t param);

void ShowChannelMemoryMenu(plat::WindowH view);
void StoreChannelToCell(std::int32_t channel, std::int32_t cell, std::int32_t section);
// 0 recalled, 1 nothing done.
std::int32_t RecallChannelFromCell(std::int32_t channel, std::int32_t cell, std::int32_t section, std::int32_t group);
// The menu commands act on the hot strip's channel.
void ClearMixerChannelAt(std::int32_t channel);
void SnapshotChannelToAutomationAt(std::int32_t channel);

inline constexpr std::int32_t kTemplateDone = 0;
inline constexpr std::int32_t kTemplateCancelled = 1;
inline constexpr std::int32_t kTemplateFailed = 2;
std::int32_t WriteChannelTemplate(std::int32_t channel, std::int32_t cell, std::int32_t dialog);
std::int32_t ReadChannelTemplate(std::int32_t channel, std::int32_t cell, std::int32_t dialog);
void StoreChannelsToFiles(std::int32_t channel);
void RecallChannelsFromFiles(std::int32_t channel);
