// The link to the sibling mixing console QDV: a registered window message for
// commands both ways, and a shared memory block that QDV creates, holding the
// answers, the stream rings and their offsets. While linked, QDV owns the
// audio hardware: the engine opens no device and streams through the block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"
#include "shared/stereo_frame.h"

// The block's fixed fields as QDV lays them out; the rings follow wherever
// QDV's offset tables say. Every word is little-endian int32.
struct QdvLinkBlock {
    std::int32_t reply;            // QDV's answer to most queries
    std::int32_t words[5];         // words 2-6: counts, frames per buffer, latency
    std::int32_t reserved[2];
    char nameText[256];            // labels and names, NUL-terminated
    std::int32_t mainWindow;       // the workstation's main window, written at link time
    std::int32_t recordSlots[128]; // per console input: the record meter recording it, -1 none
    std::int32_t playSlots[256];   // per mixer channel: the slot of its tap stream, -1 none
    std::int32_t offsetTable1[128];  // record rings by meter; mix data: values, labels, order
    std::int32_t offsetTable2[128];  // tap rings by play slot
    std::int32_t offsetTable3[128];  // play rings by output device; mix data: used channels
    std::int32_t recordStreamActive;
    std::int32_t playStreamActive;
    std::int32_t recordWriteOffset;  // QDV's
    std::int32_t recordReadOffset;   // ours
    std::int32_t playWriteOffset;    // ours
    std::int32_t playReadOffset;     // QDV's
    std::int32_t recordRingBytes;
    std::int32_t playRingBytes;
};
static_assert(sizeof(QdvLinkBlock) == 3396);
static_assert(offsetof(QdvLinkBlock, words) == 4);
static_assert(offsetof(QdvLinkBlock, nameText) == 32);
static_assert(offsetof(QdvLinkBlock, mainWindow) == 288);
static_assert(offsetof(QdvLinkBlock, recordSlots) == 292);
static_assert(offsetof(QdvLinkBlock, playSlots) == 804);
static_assert(offsetof(QdvLinkBlock, offsetTable1) == 1828);
static_assert(offsetof(QdvLinkBlock, offsetTable2) == 2340);
static_assert(offsetof(QdvLinkBlock, offsetTable3) == 2852);
static_assert(offsetof(QdvLinkBlock, recordStreamActive) == 3364);
static_assert(offsetof(QdvLinkBlock, playWriteOffset) == 3380);
static_assert(offsetof(QdvLinkBlock, playRingBytes) == 3392);

inline constexpr char kQdvMessageName[] = "QdvExecuteFunction";
inline constexpr char kQdvSharedName[] = "QdvSharedMemMapName";
// While linked the engine runs on the link's buffers: this many frames a
// buffer and this many buffers ahead, in place of the device preferences.
inline constexpr std::uint32_t kQdvLinkBufferFrames = 1024;
inline constexpr std::uint32_t kQdvLinkBufferCount = 4;
// Bytes of one exported input record in QDV's values block.
inline constexpr std::uint32_t kQdvInputRecordBytes = 680;

extern std::atomic<std::int32_t> qdvLinkActive;
// The mapped view while linked, else null; the mix thread uses it only inside
// mixCycleLock, which the unlink takes before it unmaps.
extern std::atomic<QdvLinkBlock*> qdvShared;
extern std::uint32_t qdvSharedBytes;  // the mapped size
extern std::int32_t qdvLinkLatency;
extern std::int32_t qdvRecordLatency;
extern std::atomic<std::int32_t> qdvTapPoint;  // 0 at the source, 1 after the pre-fader patch, 2 after the fader

void LinkToQdv();
// notify 1 tells QDV (command 102).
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
void UpdateQdvMenus();
// priorityClass -1 asks QDV (command 122).
void ApplyQdvPriorities(std::int32_t priorityClass);
void RestoreThreadPriorities();

// The block's words, read and written whole (QDV reads and writes beside us).
std::int32_t QdvWord(const std::int32_t& field);
void SetQdvWord(std::int32_t& field, std::int32_t value);
// The part of the view from offset for bytes, or null when any of it lies
// outside the mapped view (offsets come from the other program).
std::uint8_t* QdvBlockArea(std::int32_t offset, std::uint32_t bytes);

// Every engine start while linked: QDV's engine must be live (116) and run
// at the session's rate (118); play starts also take QDV's latency (124).
// 0 when the start may go on, 1 after the warning.
std::int32_t CheckQdvEngineStart(std::int32_t takeLatency);

// The link as the engine's device model.
void QdvPrime();
void QdvStart();
void QdvStop();
// The record stream and the play ("second") stream.
void StartQdvStream();
void StopQdvStream();
void StartQdvSecondStream();
void StopQdvSecondStream();

// At preparation: every slot word cleared, then each listed track published
// as its own play slot.
void PublishQdvPlaySlots();
// Bytes between our write and QDV's read offset in the play rings.
std::uint32_t QdvPlayFill();
// SoundFile play's one pair while linked: the slots and the play stream's
// offsets cleared, the device entered as its own slot.
void PublishQdvSoundFileSlot(std::int32_t device);
// Frames into the device's play ring at the shared write offset, which then
// moves on by them.
void WriteQdvDeviceFrames(std::int32_t device, const StereoFrame* frames, std::uint32_t count);
// The device pairs' sums, unconverted, into their play rings; the shared
// write offset then moves one mix buffer on.
void WriteQdvPlayRings();
// The strip block into the channel's tap ring, when tap is the chosen point.
void TapChannelToQdv(std::int32_t channel, std::int32_t tap);
