// MIDI devices: numbered input and output ports. An input delivers each
// message to a callback function (or a window) on the MIDI driver thread while
// it is started; an output sends short messages at once and long
// (system-exclusive) messages from prepared headers, each reported done on
// that thread. Which MIDI system stands behind the ports is the backend's
// business (midi_config.h).
#pragma once

#include <cstdint>

#include "platform/audio/wave.h"  // result codes, callback modes and DeviceCallback
#include "platform/base/types.h"

namespace plat {

using MidiInH = Handle;
using MidiOutH = Handle;

// Notifications. For input data parameter 1 is the message packed as status
// | data1 << 8 | data2 << 16 and parameter 2 its time in ms since the start;
// for a done long message parameter 1 is the header.
inline constexpr std::uint32_t kMidiInOpened = 961;
inline constexpr std::uint32_t kMidiInClosed = 962;
inline constexpr std::uint32_t kMidiInData = 963;
inline constexpr std::uint32_t kMidiInLongData = 964;
inline constexpr std::uint32_t kMidiInError = 965;
inline constexpr std::uint32_t kMidiInLongError = 966;
inline constexpr std::uint32_t kMidiOutOpened = 967;
inline constexpr std::uint32_t kMidiOutClosed = 968;
inline constexpr std::uint32_t kMidiOutDone = 969;

inline constexpr std::uint32_t kMidiHeaderDone = 0x1;
inline constexpr std::uint32_t kMidiHeaderPrepared = 0x2;
inline constexpr std::uint32_t kMidiHeaderInQueue = 0x4;

struct MidiHeader {
    char* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::uint32_t bytesRecorded = 0;
    std::uintptr_t user = 0;
    std::uint32_t flags = 0;
    MidiHeader* next = nullptr;
    std::uintptr_t reserved = 0;
    std::uint32_t offset = 0;
};

struct MidiCaps {
    std::uint16_t manufacturerId = 0;
    std::uint16_t productId = 0;
    std::uint32_t driverVersion = 0;
    char productName[kDeviceNameChars] = {};
    std::uint32_t support = 0;
};

std::uint32_t midiInDeviceCount();
std::uint32_t midiInGetCaps(std::uint32_t deviceId, MidiCaps* caps);
std::uint32_t midiInOpen(MidiInH* device, std::uint32_t deviceId, std::uintptr_t callback, std::uintptr_t instance,
                         std::uint32_t flags);
std::uint32_t midiInClose(MidiInH device);
std::uint32_t midiInStart(MidiInH device);
std::uint32_t midiInStop(MidiInH device);
std::uint32_t midiInReset(MidiInH device);

std::uint32_t midiOutDeviceCount();
std::uint32_t midiOutGetCaps(std::uint32_t deviceId, MidiCaps* caps);
std::uint32_t midiOutOpen(MidiOutH* device, std::uint32_t deviceId, std::uintptr_t callback, std::uintptr_t instance,
                          std::uint32_t flags);
std::uint32_t midiOutClose(MidiOutH device);
// message: status | data1 << 8 | data2 << 16; the status byte decides the length.
std::uint32_t midiOutShortMsg(MidiOutH device, std::uint32_t message);
std::uint32_t midiOutPrepareHeader(MidiOutH device, MidiHeader* header, std::uint32_t headerSize);
std::uint32_t midiOutUnprepareHeader(MidiOutH device, MidiHeader* header, std::uint32_t headerSize);
std::uint32_t midiOutLongMsg(MidiOutH device, MidiHeader* header, std::uint32_t headerSize);
std::uint32_t midiOutReset(MidiOutH device);
// True on the thread that runs the callbacks and done notices.
bool onMidiDriverThread();

}  // namespace plat
