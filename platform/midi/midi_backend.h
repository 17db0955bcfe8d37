// What a MIDI backend provides, and the entry through which it hands received
// messages to the core. The virtual ports (virtual/) are the reference; the
// real ones stand on RtMidi (rtmidi/).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat::midi {

struct InPort;  // midi.cpp

// A received message, packed; timeMs is the backend's own stamp in ms since
// the start, or kStampNow to have the core stamp it.
inline constexpr std::uint32_t kStampNow = 0xFFFFFFFFu;
void deliver(InPort& port, std::uint32_t packed, std::uint32_t timeMs);

// Runs job on the MIDI driver thread; with wait, returns when it has run.
void runOnDriverThread(std::function<void()> job, bool wait);

// Bytes of a message with this status byte (0 for no short message).
std::uint32_t shortLength(std::uint8_t status);

// The system RtMidi chose ("alsa", "jack"), once it started.
std::string rtmidiApiName();

struct MidiBackend {
    const char* name;
    bool (*init)(std::string_view argument);
    void (*quit)();
    std::uint32_t (*count)(bool input);
    bool (*portName)(bool input, std::uint32_t id, std::string* name);
    std::uint32_t (*openIn)(std::uint32_t id, InPort* port, void** handle);
    void (*closeIn)(void* handle);  // no deliver runs or starts after it
    std::uint32_t (*openOut)(std::uint32_t id, void** handle);
    void (*closeOut)(void* handle);
    std::uint32_t (*send)(void* handle, const std::uint8_t* bytes, std::uint32_t count);
};

}  // namespace plat::midi
