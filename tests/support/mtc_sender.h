// MIDI time code as a device sends it, for the tests: pieces 0-3 of the
// latched time in one frame, 4-7 in the next, into a virtual input port.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/midi/virtual_ports.h"

namespace mtc_test {

struct Sender {
    std::uint32_t port = 1;
    std::uint32_t frame = 0, latched = 0, piece = 0;

    void from(std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t f, std::uint32_t fps = 30) {
        frame = ((h * 60 + m) * 60 + s) * fps + f;
        piece = 0;
    }
    // One frame's four pieces; rateNibble is piece 7's rate bits (0x6: 30, 0x2: 25).
    void sendFrame(std::int32_t rateNibble = 0x6) {
        const std::uint32_t fps = rateNibble == 0x2 ? 25 : rateNibble == 0x0 ? 24 : 30;
        if (piece == 0) latched = frame;
        const std::uint32_t f = latched % fps, s = latched / fps % 60, m = latched / fps / 60 % 60,
                            h = latched / fps / 3600;
        const std::uint32_t low[8] = {f & 15, f >> 4, s & 15, s >> 4, m & 15, m >> 4, h & 15,
                                      static_cast<std::uint32_t>(rateNibble) | (h >> 4 & 1)};
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t p = piece; p < piece + 4; ++p) {
            bytes.push_back(0xF1);
            bytes.push_back(static_cast<std::uint8_t>(p << 4 | low[p]));
        }
        piece ^= 4;
        ++frame;
        plat::injectMidiInput(port, bytes, 0);
    }
};

}  // namespace mtc_test
