// The MIDI devices behind the control surface, the sync time code and the
// soft-synth ports: their handles and buffers, the driver-thread callbacks,
// the control-in ring and its parser, and the incoming MTC decoder.
#pragma once

#include <atomic>
#include <cstdint>

#include "mixer/ctrl_surfaces.h"
#include "platform/base/types.h"
#include "platform/midi/midi.h"
#include "sync/time_formats.h"

inline constexpr std::uint32_t kCtrlInRingBytes = 3072;  // 1024 three-byte messages
inline constexpr std::uint32_t kCtrlOutLongBytes = 2048;
inline constexpr std::int32_t kMidiPortIds = 100;
inline constexpr std::int32_t kMidiPortRings = kMidiPortIds;  // every port id has its ring
inline constexpr std::uint32_t kPortRingBytes = 3072;  // 384 events of 8 bytes
inline constexpr std::int32_t kSoftSynthSlots = 16;
inline constexpr std::int32_t kVirtualMidiPortFirst = 100;

// Handles (0 when closed), set on the user-interface thread and read by the
// driver thread.
extern std::atomic<plat::Handle> midiCtrlInHandle;
extern std::atomic<plat::Handle> midiCtrlOutHandle;
extern std::atomic<plat::Handle> mtcInHandle;
extern std::atomic<plat::Handle> mtcOutHandle;
extern std::atomic<plat::Handle> midiPortHandles[kMidiPortIds];

// One writer (the callback) and one reader (the parser) each; null while the
// devices are closed. The memory behind them stays, so a callback or a parse
// still running while they close never reads freed memory.
extern std::atomic<std::uint8_t*> ctrlInRing;
extern std::atomic<std::uint32_t> ctrlInWritePos;
extern std::atomic<std::uint32_t> ctrlInReadPos;
extern std::atomic<std::uint8_t*> midiPortRings;  // kMidiPortRings rings of kPortRingBytes
extern std::atomic<std::uint32_t> midiPortWritePos[kMidiPortRings];
extern std::uint32_t softSynthReadPos[kSoftSynthSlots];
extern std::atomic<plat::MidiHeader*> ctrlOutLongHeader;
inline constexpr std::uint32_t kMtcOutLongBytes = 512;
extern std::atomic<plat::MidiHeader*> mtcOutLongHeader;
extern std::atomic<char*> mtcOutLongData;

// Long messages go out through headers used in turn: the platform keeps a
// header queued until its done notice and refuses it meanwhile, so each send
// takes the next header, and the done notice (on the driver thread) frees it.
struct MidiLongRing {
    plat::MidiHeader* headers = nullptr;
    std::atomic<std::int32_t>* queued = nullptr;
    std::int32_t count = 0;
    char* data = nullptr;  // count slots of slotBytes
    std::uint32_t slotBytes = 0;
    std::int32_t next = 0;                // the sender's alone
    std::atomic<std::uint32_t> refused{0};  // sends that found the next header still queued
};
inline constexpr std::int32_t kMtcOutHeaders = 64;  // 8 bytes each of the 512
extern MidiLongRing mtcOutRing;
// The control-out device's long messages (the control track's bytes), each up
// to kCtrlOutLongBytes; senders hold midiOutLock.
inline constexpr std::int32_t kCtrlOutHeaders = 16;
extern MidiLongRing ctrlOutRing;
// 0 sent; 1 refused (too long, next header still queued, or the port refused).
// With waitMs a queued header is waited for that long (never on the driver
// thread, whose done notices would be the ones waited for).
std::int32_t SendMidiLong(MidiLongRing& ring, plat::Handle out, const std::uint8_t* bytes, std::uint32_t count,
                          std::uint32_t waitMs = 0);
// The output ports' notices: a done header is free again.
void MidiOutCallback(plat::Handle device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                     std::uintptr_t param2);
// The engine device slots (0-11) that carry the SMPTE time code out and in;
// -1 when no assigned slot has the sync device's name.
extern std::atomic<std::int32_t> syncSmpteOutSlot;
extern std::atomic<std::int32_t> syncSmpteInSlot;
extern std::atomic<char*> ctrlOutLongData;

// What a matched control-in entry hands its action: the caught data (-1 when
// not caught), the one-shot option flags and the controller's latches.
extern std::int32_t ctrlInData;
extern std::int32_t ctrlInDataMsb;
// Set by the matcher and the commands on the MIDI-control-in thread, read and
// cleared there; a command handed to the main window takes its value along.
extern std::atomic<std::int32_t> ctrlLatchesClearAfter;
extern std::int32_t ctrlEchoOnly;
// The MIDI-control-in thread latches them; the interface resends them to the surface.
extern std::atomic<std::int32_t> ctrlShiftLatch;
extern std::atomic<std::int32_t> ctrlCtrlLatch;
extern std::atomic<std::int32_t> ctrlAltLatch;

// The control-in actions by entry action number, the
// words the entry conditions test, and the note triggers of the pre-pass
// (each returns non-zero when it took the note).
inline constexpr std::int32_t kCtrlInActions = 14;
inline constexpr std::int32_t kCtrlInConditions = 12;
using CtrlInAction = void (*)();
using CtrlInWord = std::int32_t (*)();
using CtrlInNoteHandler = std::int32_t (*)(std::int32_t channel, std::int32_t note, std::int32_t velocity);
extern CtrlInAction ctrlInActions[kCtrlInActions];
extern CtrlInWord ctrlInConditionWords[kCtrlInConditions];
extern CtrlInWord ctrlInRecordingWord;
struct CtrlInNoteTrigger {
    CtrlInWord active;   // null or 0: no trigger
    CtrlInWord channel;  // 0-15
    CtrlInNoteHandler noteOn;
    CtrlInNoteHandler noteOff;
};
// Show control first, then the control track.
extern CtrlInNoteTrigger ctrlInNoteTriggers[2];
// An entry's condition: minimum <= word <= maximum compared unsigned, or with
// maximum -9 word != minimum. The control-out side reads condition 4 as the
// hot strip's place in the bank.
bool CtrlConditionHolds(const CtrlMapEntry& entry, bool outSide);
// Messages the control-in callback dropped because the ring was full.
extern std::atomic<std::uint32_t> ctrlInDropped;

// The incoming MTC: the time packed hours << 24 | minutes << 16 | seconds << 8
// | frames goes to incomingMtcTime.
struct MtcReader {
    std::uint8_t pieces[8] = {};
    std::int32_t expectedPiece = 0;
    std::int32_t fullFrame = 0;
    std::int32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    std::int32_t lastRateNibble = -1;
    FrameRateCode rate = 7;
};
extern MtcReader mtcReader;
extern std::atomic<FrameRateCode> incomingFrameRate;

std::int32_t OpenMidiInDevice();
std::int32_t OpenMidiOutDevice();
void CloseMidiInDevice();
void CloseMidiOutDevice();
std::int32_t OpenSoftSynthMidiIn(std::int32_t device, std::int32_t slot);
void CloseSoftSynthMidiIn(std::int32_t device, std::int32_t slot);
std::int32_t OpenSyncMtcIn();
void CloseSyncMtcIn();

void MidiControlInCallback(plat::Handle device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                           std::uintptr_t param2);
void MidiPortInCallback(plat::Handle device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                        std::uintptr_t param2);
void MtcInCallback(plat::Handle device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                   std::uintptr_t param2);
// One quarter-frame data byte into the decoder.
void DecodeMtcQuarterFrame(std::uint8_t data);
