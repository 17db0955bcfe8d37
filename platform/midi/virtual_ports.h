// The test side of the virtual MIDI ports: bytes go into an input as if a
// keyboard had sent them, and what the program sent to an output is kept,
// with the time it was sent.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

// Parses the bytes into messages (running status, real-time bytes between
// data bytes; system-exclusive bytes are dropped) and delivers each to the
// input's callback with the given time, if the port is open and started.
// Returns when the callback has run, on the MIDI driver thread.
void injectMidiInput(std::uint32_t port, const std::vector<std::uint8_t>& bytes, std::uint32_t timeMs);

struct SentMidi {
    std::uint32_t timeMs = 0;  // since the output was opened
    std::vector<std::uint8_t> bytes;
};
// Everything sent to an output since the last call, one entry per message.
std::vector<SentMidi> takeMidiOutput(std::uint32_t port);

}  // namespace plat
